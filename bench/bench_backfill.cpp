// Speed of the sequence-number back-fill: opening an album database of an older release
// (no table IDs) whose 100,000 files all have SeqNo 0, so the opening's upgrade numbers
// every file; and, for comparison, a second opening of the same database, which runs no block.

#include "data/AccessCommon.h"
#include "runtime/Global.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kSubjects = 1000;
constexpr int kPhotosPerSubject = 100;

// Returns false every time, so a caller can report a failure and pass it on in one return
// statement.
bool fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    return false;
}

bool prepare(const QString &folder)
{
    QString reason;
    if (!LayDownDatabases(folder, reason))
        return fail("lay down", reason);
    try {
        DatabasePtr db = Database::open(folder + QStringLiteral("/PhotoDB.mdb"), false, false);
        db->execute(QStringLiteral("DROP TABLE IDs"));
        // One transaction around all the inserts; otherwise SQLite would commit each of the
        // 100,000 separately, which is far slower.
        db->beginTransaction();
        // Subjects are spread over albums 1 to 10 by remainder: subject 9 goes to album 10,
        // subject 10 to album 1. The names p0.jpg to p99.jpg repeat in each subject.
        for (int s = 1; s <= kSubjects; ++s) {
            for (int p = 0; p < kPhotosPerSubject; ++p) {
                db->execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, "
                                           "PathID, Link_AdrID, SeqNo) VALUES (?, ?, ?, '2004-03-05', "
                                           "'12:00:00', 1, 0, 0)"),
                            {1 + s % 10, s, QStringLiteral("p%1.jpg").arg(p)});
            }
        }
        db->commit();
        // Closed here so that the timed opening starts with no connection left over from the
        // preparation.
        db->close();
    } catch (const DbError &e) {
        return fail("prepare", e.description());
    }
    return true;
}

bool timedOpen(const char *label)
{
    QElapsedTimer timer;
    timer.start();
    qint16 errNo = 0;
    QString errMsg;
    OpenDatabases(errNo, errMsg);
    // Read before the result is checked, so neither printing nor closing counts in the time.
    const qint64 ms = timer.elapsed();
    // A read-only opening counts as a failure even when errNo is 0, because numbering the files
    // means writing to the database.
    if (errNo != 0 || AlbumView.ReadOnlyDB)
        return fail("open", errMsg + ReadOnlyReason);
    std::printf("%-34s %8lld ms\n", label, static_cast<long long>(ms));
    CloseDatabases(errNo, errMsg);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    SetSettingsFolder(tmp.path() + QStringLiteral("/settings"));
    const QString folder = tmp.path() + QStringLiteral("/album");
    // OpenDatabases takes no path, so the database is named through these globals; they must match
    // the folder and file name that prepare uses.
    AlbumDir = folder;
    DBName = QStringLiteral("PhotoDB.mdb");
    ModalSeam::setAutoAnswer(true, 1);
    if (!prepare(folder))
        return 1;

    std::printf("files: %d\n", kSubjects * kPhotosPerSubject);
    if (!timedOpen("open with back-fill"))
        return 1;
    if (!timedOpen("open again (nothing to upgrade)"))
        return 1;
    try {
        DatabasePtr db = Database::open(folder + QStringLiteral("/PhotoDB.mdb"), false, false);
        std::printf("numbered files: %d, next number: %d\n",
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SeqNo > 0")).toInt(),
                    db->scalar(QStringLiteral("SELECT NextID FROM IDs")).toInt());
        db->close();
    } catch (const DbError &e) {
        // fail returns false, so this yields exit code 1.
        return fail("check", e.description()) ? 0 : 1;
    }
    return 0;
}
