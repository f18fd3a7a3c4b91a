// Speed of the access layer's table cursor against SQLite run directly. Lays a new album
// database down in a temporary folder, fills 100,000 photos in 1,000 subjects through
// AddNew/Update, then times MoveNext over index PicName next to a plain prepared statement that
// steps through the same index order in one go (every column copied out, as a cursor step
// copies its row), and Seek "=" (full key) and ">" (AlbumID, SubjectID) next to the one keyed
// query each seek is; each with the ratio.

#include "data/AccessCommon.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSubjects = 1000;
constexpr int kPerSubject = 100;
constexpr int kSubjectsPerAlbum = 100;
constexpr int kSeeks = 20000;
constexpr int kRounds = 3;

// 37 and 100 share no factor, so p from 0 to 99 gives 100 different numbers and no name occurs
// twice in a subject. For example, p = 1 gives 37, odd, hence img_0037.jpg; p = 2 gives 74, even,
// hence IMG_0074.JPG.
QString picName(int p)
{
    // Names not in insertion order, in mixed case, so the index order is not the stored one.
    const int n = (p * 37) % kPerSubject;
    return (n % 2 ? QStringLiteral("img_%1.jpg") : QStringLiteral("IMG_%1.JPG")).arg(n, 4, 10, QLatin1Char('0'));
}

// Best of a few rounds, in nanoseconds per operation.
double bestPerOp(int ops, const std::function<void()> &round)
{
    // Starts above any real time, so the first round always replaces it. Taking the smallest round
    // drops those slowed by cold caches or other processes. ops must be the number of operations
    // one round does, since the time is divided by it.
    double best = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        round();
        best = std::min(best, double(t.nsecsElapsed()) / ops);
    }
    return best;
}

// The persistent flag tells SQLite that the statement will be kept and reused many times. The
// caller owns the result and must finalize it; a statement that does not compile ends the program,
// so no caller checks for null.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return s;
}

void report(const char *what, double layer, double direct)
{
    std::printf("%-40s layer %8.0f ns   direct %8.0f ns   ratio %.2fx\n", what, layer, direct, layer / direct);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString reason;
    if (!dir.isValid() || !LayDownDatabases(dir.path(), reason)) {
        std::fprintf(stderr, "cannot lay the databases down: %s\n", qPrintable(reason));
        return 1;
    }
    try {
        DatabasePtr db = Database::open(dir.filePath(QStringLiteral("PhotoDB.mdb")), false, false);
        std::printf("Album database: %d photos in %d subjects (%d albums)\n\n", kSubjects * kPerSubject, kSubjects,
                    kSubjects / kSubjectsPerAlbum);

        // ---- fill through AddNew/Update in one transaction
        {
            // The block gives this recordset and the transaction a scope of their own, so both are
            // gone before the timed reading opens its own cursor.
            RecordsetPtr rs = db->openTable(QStringLiteral("Photo"));
            QElapsedTimer t;
            t.start();
            Transaction tx(*db);
            for (int s = 0; s < kSubjects; ++s) {
                // Integer division puts 100 subjects in a row into one album: s = 0 to 99 go to
                // album 1, s = 999 to album 10. The seek keys below repeat this formula and must
                // change with it.
                const int album = 1 + s / kSubjectsPerAlbum;
                for (int p = 0; p < kPerSubject; ++p) {
                    rs->addNew();
                    rs->setField(QStringLiteral("AlbumID"), album);
                    rs->setField(QStringLiteral("SubjectID"), s + 1);
                    rs->setField(QStringLiteral("PicName"), picName(p));
                    // The day stays within 1 to 28, so it is valid in every month. For p = 99 this
                    // gives 2004-04-16, and the time below is 03:39.
                    rs->setField(QStringLiteral("PicDate"), QDate(2004, 1 + p % 12, 1 + p % 28));
                    rs->setField(QStringLiteral("PicTime"), QTime(p % 24, p % 60));
                    rs->setField(QStringLiteral("PathID"), 1);
                    rs->setField(QStringLiteral("SeqNo"), p);
                    rs->setField(QStringLiteral("PicDesc"), QStringLiteral("A photo of subject %1").arg(s + 1));
                    rs->update();
                }
            }
            tx.commit();
            // Taken after the commit, so the cost of writing the transaction out is part of the
            // fill time.
            const double ms = double(t.nsecsElapsed()) / 1e6;
            std::printf("Fill via AddNew/Update (one transaction): %.0f ms total, %.1f us per photo\n\n", ms,
                        ms * 1000.0 / (kSubjects * kPerSubject));
        }

        // The direct statements run on the layer's own connection, so both sides share one page
        // cache and the same settings.
        sqlite3 *h = db->handle();
        RecordsetPtr rs = db->openTable(QStringLiteral("Photo"));
        rs->setIndex(QStringLiteral("PicName"));

        // ---- MoveNext over the whole table, and a plain statement stepping the same index
        const char *walkSql = "SELECT rowid, * FROM \"Photo\" INDEXED BY \"Photo_PicName\" "
                              "ORDER BY \"AlbumID\", \"SubjectID\", \"PicName\", rowid";
        int layerSteps = 0;
        qint64 layerSum = 0;
        // The counters are reset in every round, so what is compared afterwards is the last round
        // alone and not the sum of all three.
        const double layerNext = bestPerOp(kSubjects * kPerSubject, [&] {
            layerSteps = 0;
            layerSum = 0;
            rs->moveFirst();
            while (!rs->eof()) {
                ++layerSteps;
                // Adding up every 997th bookmark checks that both walks meet the same rows in the
                // same order, at little cost: 100 samples in 100,000 steps. The direct walk
                // samples its rowid at the same steps.
                if (layerSteps % 997 == 0)
                    layerSum += rs->bookmark();
                rs->moveNext();
            }
        });

        // INDEXED BY makes SQLite reject the statement if that index cannot be used, so a missing
        // index stops the program here instead of quietly timing another plan.
        sqlite3_stmt *walk = prepare(h, walkSql);
        int directSteps = 0;
        qint64 directSum = 0;
        // Declared outside the rounds so that its buffer is reused; clearing it for each row does
        // not normally give the memory back.
        std::string bytes;
        const double directNext = bestPerOp(kSubjects * kPerSubject, [&] {
            directSteps = 0;
            directSum = 0;
            qint64 ignored = 0;
            while (sqlite3_step(walk) == SQLITE_ROW) {
                ++directSteps;
                // Every column copied out, as a cursor step copies its row.
                bytes.clear();
                const int columns = sqlite3_column_count(walk);
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(walk, c) == SQLITE_TEXT)
                        bytes.append(reinterpret_cast<const char *>(sqlite3_column_text(walk, c)),
                                     size_t(sqlite3_column_bytes(walk, c)));
                    else
                        ignored += sqlite3_column_int64(walk, c);
                }
                if (directSteps % 997 == 0)
                    directSum += sqlite3_column_int64(walk, 0);
            }
            // Puts the finished statement back at its start for the next round.
            sqlite3_reset(walk);
            // Uses the sum of the numeric columns, so that the compiler cannot drop reading them
            // as work without effect.
            bytes.push_back(char(ignored & 1));
        });
        sqlite3_finalize(walk);
        std::printf("MoveNext on index PicName: %d steps (layer) / %d (statement), rows agree: %s\n", layerSteps,
                    directSteps, layerSum == directSum && layerSteps == directSteps ? "yes" : "NO");
        std::printf("  plain statement: %s\n", walkSql);
        report("per MoveNext", layerNext, directNext);
        std::printf("\n");

        // ---- Seek "=" with the full key, and ">" with (AlbumID, SubjectID)
        QRandomGenerator rng(20040305);
        // Everything a seek needs is built before the timing starts, so neither side pays for
        // making strings or lists. utf8 holds the same name as the last part of full, in the form
        // SQLite binds.
        struct Key
        {
            int album, subject;
            QString name;
            QByteArray utf8;
            QVariantList full, partial;
        };
        // The generator has a fixed seed, so each run of the program seeks the same keys in the
        // same order.
        std::vector<Key> keys(kSeeks);
        for (Key &k : keys) {
            // Drawn from the ranges used in the fill, so each key names a stored photo. s = 250,
            // for instance, gives album 3 and subject 251.
            const int s = rng.bounded(kSubjects);
            k.album = 1 + s / kSubjectsPerAlbum;
            k.subject = s + 1;
            k.name = picName(rng.bounded(kPerSubject));
            if (rng.bounded(2))
                k.name = k.name.toLower(); // found without regard to case
            k.utf8 = k.name.toUtf8();
            k.full = {k.album, k.subject, k.name};
            k.partial = {k.album, k.subject};
        }

        const char *eqSql = "SELECT rowid, * FROM \"Photo\" INDEXED BY \"Photo_PicName\" "
                            "WHERE \"AlbumID\" = ? AND \"SubjectID\" = ? AND \"PicName\" = ? "
                            "ORDER BY \"AlbumID\", \"SubjectID\", \"PicName\", rowid LIMIT 1";
        // The counterpart of the partial-key ">" is written with >=, comparing the pair from left
        // to right. For (3, 251) it lands on the first photo of subject 251 itself, IMG_0000.JPG,
        // not on the next subject.
        const char *gtSql = "SELECT rowid, * FROM \"Photo\" INDEXED BY \"Photo_PicName\" "
                            "WHERE (\"AlbumID\", \"SubjectID\") >= (?, ?) "
                            "ORDER BY \"AlbumID\", \"SubjectID\", \"PicName\", rowid LIMIT 1";
        sqlite3_stmt *eq = prepare(h, eqSql);
        sqlite3_stmt *gt = prepare(h, gtSql);

        // Times one kind of seek on both sides over the same keys and returns layer time divided
        // by direct time. full must fit the statement passed in: true for three parameters, false
        // for two.
        auto seekCase = [&](const char *title, const char *op, bool full, sqlite3_stmt *direct, const char *sql) {
            qint64 layerFound = 0, directFound = 0;
            const double layer = bestPerOp(kSeeks, [&] {
                layerFound = 0;
                for (const Key &k : keys) {
                    rs->seek(QString::fromLatin1(op), full ? k.full : k.partial);
                    // A seek without a match adds nothing, so a row missed by one side shows as a
                    // difference between the two sums.
                    if (!rs->noMatch())
                        layerFound += rs->bookmark();
                }
            });
            const double directNs = bestPerOp(kSeeks, [&] {
                directFound = 0;
                for (const Key &k : keys) {
                    sqlite3_bind_int64(direct, 1, k.album);
                    sqlite3_bind_int64(direct, 2, k.subject);
                    // SQLITE_STATIC means SQLite does not copy the text, so the bytes must stay
                    // put until the step is done; they belong to keys, which outlives both
                    // statements.
                    if (full)
                        sqlite3_bind_text(direct, 3, k.utf8.constData(), int(k.utf8.size()), SQLITE_STATIC);
                    if (sqlite3_step(direct) == SQLITE_ROW)
                        directFound += sqlite3_column_int64(direct, 0);
                    // SQLite refuses new bindings on a statement that has been stepped but not
                    // reset, so this must come before the next key.
                    sqlite3_reset(direct);
                }
            });
            std::printf("Seek \"%s\" on index PicName, %s: %d seeks, rows agree: %s\n", op, title, kSeeks,
                        layerFound == directFound ? "yes" : "NO");
            std::printf("  direct query: %s\n", sql);
            report((QStringLiteral("per Seek \"") + QLatin1String(op) + QStringLiteral("\"")).toLatin1().constData(),
                   layer, directNs);
            std::printf("\n");
            return layer / directNs;
        };
        const double eqRatio = seekCase("full key (AlbumID, SubjectID, PicName)", "=", true, eq, eqSql);
        const double gtRatio = seekCase("partial key (AlbumID, SubjectID)", ">", false, gt, gtSql);

        // Statements made on the raw handle are unknown to the layer and have to be finalized
        // before the connection closes.
        sqlite3_finalize(eq);
        sqlite3_finalize(gt);
        rs->close();
        db->close();

        const double nextRatio = layerNext / directNext;
        // All three ratios must pass; one at 3.2 is enough for "NO". The verdict is only printed
        // and does not change the exit code.
        const bool within = nextRatio <= 3.0 && eqRatio <= 3.0 && gtRatio <= 3.0;
        std::printf("Within 3x of SQLite run directly: %s\n", within ? "yes" : "NO");
    } catch (const DbError &e) {
        std::fprintf(stderr, "engine error %d: %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    return 0;
}
