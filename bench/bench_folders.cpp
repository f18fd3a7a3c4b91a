// Speed of the folder lookups: GetOrAddPathID finding a folder that has its row and adding one
// that has none, among 2,000 and among 64,000 folder rows; a lookup is a keyed query, so the
// time per call should not grow with the table (ratio 64,000 / 2,000 at most 1.5).

#include "BenchAlbum.h"

#include "data/AlbumRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCalls = 2000;
constexpr int kRounds = 3;

QString folderText(int n)
{
    return QStringLiteral("Album %1/Subject %2/").arg(n / 50, 4, 10, QLatin1Char('0')).arg(n % 50);
}

// Grows the table to `rows` folder rows with plain statements.
void growTo(Database &db, int rows)
{
    const int have = db.scalar(QStringLiteral("SELECT count(*) FROM PathID")).toInt();
    Transaction tx(db);
    for (int n = have; n < rows; ++n)
        db.execute(QStringLiteral("INSERT INTO PathID (AlbumPath) VALUES (?)"), {folderText(n)});
    tx.commit();
}

struct Figures
{
    double findUs = 0;
    double addUs = 0;
};

// Best of a few rounds: finding existing folders (given without their trailing separator, so
// the second search finds them) and adding new ones (removed again after each round).
Figures measure(Database &db, int rows, bool &ok)
{
    Figures best{1e300, 1e300};
    static int fresh = 0;
    for (int r = 0; r < kRounds; ++r) {
        qint16 err = 0;
        QString msg;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kCalls; ++i) {
            qint32 id = 0;
            const QString text = folderText((i * 7919) % rows);
            GetOrAddPathID(err, text.left(text.size() - 1), id, msg);
            ok = ok && err == 0 && id > 0;
        }
        best.findUs = std::min(best.findUs, double(t.nsecsElapsed()) / 1000.0 / kCalls);

        const qint64 before = db.scalar(QStringLiteral("SELECT max(PathID) FROM PathID")).toLongLong();
        t.restart();
        for (int i = 0; i < kCalls; ++i) {
            qint32 id = 0;
            GetOrAddPathID(err, QStringLiteral("New %1/Folder/").arg(++fresh), id, msg);
            ok = ok && err == 0 && id > before;
        }
        best.addUs = std::min(best.addUs, double(t.nsecsElapsed()) / 1000.0 / kCalls);
        db.execute(QStringLiteral("DELETE FROM PathID WHERE PathID > ?"), {before});
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    Database &db = *AlbumView.DbPhoto;
    bool ok = true;
    try {
        growTo(db, 2000);
        const Figures small = measure(db, 2000, ok);
        growTo(db, 64000);
        const Figures large = measure(db, 64000, ok);
        const double findRatio = large.findUs / small.findUs;
        const double addRatio = large.addUs / small.addUs;
        std::printf("GetOrAddPathID, %d calls a case, best of %d rounds:\n", kCalls, kRounds);
        std::printf("  find existing:  2,000 rows %7.1f us/call   64,000 rows %7.1f us/call   ratio %.2f (limit 1.5)  %s\n",
                    small.findUs, large.findUs, findRatio, findRatio <= 1.5 ? "ok" : "OVER");
        std::printf("  add new:        2,000 rows %7.1f us/call   64,000 rows %7.1f us/call   ratio %.2f (limit 1.5)  %s\n",
                    small.addUs, large.addUs, addRatio, addRatio <= 1.5 ? "ok" : "OVER");
        std::printf("  results correct: %s\n", ok ? "yes" : "NO");
        ok = ok && findRatio <= 1.5 && addRatio <= 1.5;
    } catch (const DbError &e) {
        return fail("engine error", e.description()), 1;
    }
    qint16 errNo = 0;
    QString errMsg;
    CloseDatabases(errNo, errMsg);
    return ok ? 0 : 1;
}
