// Speed of stepping a live table cursor: MoveNext over 100,000 photos on index PicName next to a
// plain prepared statement that steps through the same index order in one go (every column
// read, as the cursor reads it), in the same run, with the rollback journal and again with the
// write-ahead log (goal there: 1.5x); then the same walk while another connection
// changes a row every 10,000 steps, with the steps that follow a change (the keyed query that
// re-reads from the current row) timed apart.

#include "BenchAlbum.h"

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int kSubjects = 1000;
constexpr int kPerSubject = 100;
constexpr int kPhotos = kSubjects * kPerSubject;
constexpr int kRounds = 3;
constexpr int kChangeEvery = 10000;

void fill(Database &db)
{
    Transaction tx(db);
    for (int s = 0; s < kSubjects; ++s) {
        for (int p = 0; p < kPerSubject; ++p) {
            const int n = (p * 37) % kPerSubject;
            db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                      "PicDesc, Link_AdrID, SeqNo) VALUES (?, ?, ?, ?, ?, 1, ?, 0, ?)"),
                       {1 + s / 100, s + 1, QStringLiteral("img_%1.jpg").arg(n, 4, 10, QLatin1Char('0')),
                        QStringLiteral("2004-%1-01").arg(1 + p % 12, 2, 10, QLatin1Char('0')),
                        QStringLiteral("12:00:00"), QStringLiteral("A photo of subject %1").arg(s + 1), p});
        }
    }
    tx.commit();
}

double best(const std::function<double()> &round)
{
    double b = 1e300;
    for (int r = 0; r < kRounds; ++r)
        b = std::min(b, round());
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    try {
        Database &db = *AlbumView.DbPhoto;
        fill(db);
        std::printf("Album database: %d photos in %d subjects\n\n", kPhotos, kSubjects);

        RecordsetPtr rs = db.openTable(QStringLiteral("Photo"));
        rs->setIndex(QStringLiteral("PicName"));

        // The walk over the index by the cursor and by a plain statement, in the same run; in
        // the journal mode the file has now.
        const auto walk = [&](const char *mode, double goal) {
            qint64 layerSum = 0;
            int layerRows = 0;
            const double layer = best([&] {
                QElapsedTimer t;
                t.start();
                layerRows = 0;
                layerSum = 0;
                for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                    ++layerRows;
                    if (layerRows % 997 == 0)
                        layerSum += rs->bookmark();
                }
                return double(t.nsecsElapsed()) / std::max(layerRows, 1);
            });

            sqlite3 *h = db.handle();
            sqlite3_stmt *plain = nullptr;
            const char *plainSql = "SELECT rowid, * FROM \"Photo\" INDEXED BY \"Photo_PicName\" "
                                   "ORDER BY \"AlbumID\", \"SubjectID\", \"PicName\", rowid";
            if (sqlite3_prepare_v3(h, plainSql, -1, SQLITE_PREPARE_PERSISTENT, &plain, nullptr) != SQLITE_OK)
                return fail("prepare", QString::fromUtf8(sqlite3_errmsg(h))), -1.0;
            qint64 plainSum = 0;
            int plainRows = 0;
            std::string bytes;
            const double direct = best([&] {
                QElapsedTimer t;
                t.start();
                plainRows = 0;
                plainSum = 0;
                while (sqlite3_step(plain) == SQLITE_ROW) {
                    ++plainRows;
                    // Every column copied out, as a cursor step copies its row.
                    bytes.clear();
                    const int columns = sqlite3_column_count(plain);
                    for (int c = 0; c < columns; ++c) {
                        switch (sqlite3_column_type(plain, c)) {
                        case SQLITE_TEXT:
                            bytes.append(reinterpret_cast<const char *>(sqlite3_column_text(plain, c)),
                                         size_t(sqlite3_column_bytes(plain, c)));
                            break;
                        default:
                            plainSum += 0 * sqlite3_column_int64(plain, c);
                            break;
                        }
                    }
                    if (plainRows % 997 == 0)
                        plainSum += sqlite3_column_int64(plain, 0);
                }
                sqlite3_reset(plain);
                return double(t.nsecsElapsed()) / std::max(plainRows, 1);
            });
            sqlite3_finalize(plain);

            const double ratio = layer / direct;
            std::printf("MoveNext on index PicName, nothing changed, %s: %d rows (cursor) / %d (statement), rows agree: %s\n",
                        mode, layerRows, plainRows, layerSum == plainSum && layerRows == plainRows ? "yes" : "NO");
            std::printf("  plain statement: %s\n", plainSql);
            std::printf("  per MoveNext %7.0f ns   per statement step %7.0f ns   ratio %.2fx (goal <= %.1f)  %s\n\n",
                        layer, direct, ratio, goal, ratio <= goal ? "ok" : "OVER");
            return direct;
        };
        const double direct = walk("rollback journal", 2.0);
        if (direct < 0)
            return 1;

        // Another connection changes a row every kChangeEvery steps.
        const auto changing = [&](const char *mode, double statementNs) {
            DatabasePtr other = Database::open(db.path(), false, false);
            using Clock = std::chrono::steady_clock;
            double walkNs = 0;
            double fallbackNs = 0;
            int fallbacks = 0;
            int rows = 0;
            int changes = 0;
            rs->moveFirst();
            while (!rs->eof()) {
                ++rows;
                const bool change = rows % kChangeEvery == 0;
                if (change) {
                    other->execute(QStringLiteral("UPDATE Photo SET PicDesc = ? WHERE PhotoID = ?"),
                                   {QStringLiteral("changed %1").arg(rows), 1 + (rows * 7) % kPhotos});
                    ++changes;
                }
                const auto t0 = Clock::now();
                rs->moveNext();
                const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
                walkNs += ns;
                if (change) {
                    fallbackNs += ns;
                    ++fallbacks;
                }
            }
            other->close();
            const double perStep = walkNs / std::max(rows, 1);
            const double changedRatio = perStep / statementNs;
            std::printf("MoveNext while another connection changes a row every %d steps, %s: %d rows, %d changes\n",
                        kChangeEvery, mode, rows, changes);
            std::printf("  per MoveNext %7.0f ns (whole walk)   ratio %.2fx to the statement step (goal <= 2)  %s\n",
                        perStep, changedRatio, changedRatio <= 2.0 ? "ok" : "OVER");
            std::printf("  the step after a change (keyed query from the current row): %.0f ns mean over %d\n\n",
                        fallbackNs / std::max(fallbacks, 1), fallbacks);
        };
        changing("rollback journal", direct);

        // The album program keeps its album file with the write-ahead log: there a step looks at
        // the log's shared index for others' changes.
        if (!db.useWriteAheadLog())
            return fail("write-ahead log", QStringLiteral("the file stays with its rollback journal")), 1;
        const double directLog = walk("write-ahead log", 1.5);
        if (directLog < 0)
            return 1;
        changing("write-ahead log", directLog);
        rs->close();
    } catch (const DbError &e) {
        return fail("engine error", e.description()), 1;
    }
    qint16 errNo = 0;
    QString errMsg;
    CloseDatabases(errNo, errMsg);
    return 0;
}
