#include "data/Compaction.h"

#include "data/AlbumCheck.h"
#include "data/AlbumGate.h"
#include "platform/db/Database.h"
#include "platform/base/FileLock.h"
#include "platform/base/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CompactFailure &failure()
{
    static CompactFailure current;
    return current;
}

QString injected(const QString &liveName, CompactStep step)
{
    return failure() ? failure()(liveName, step) : QString();
}

// A reason ends the sentence it is put in.
QString plain(QString reason)
{
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

// Gives copy the permission bits of original (never following a link in copy's place).
void keepPermissions(const QString &original, const QString &copy)
{
    struct stat was = {};
    if (::stat(QFile::encodeName(original).constData(), &was) != 0)
        return;
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fchmod(fd, was.st_mode & 07777);
    ::close(fd);
}

void removeCopy(const QString &path)
{
    QFile::remove(path);
    for (const char *companion : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(companion));
}

} // namespace

const QList<CompactionFile> &CompactionFiles()
{
    static const QList<CompactionFile> files{
        {QStringLiteral("PhotoDB.mdb"), QStringLiteral("PhotoDB2.MDB"), QStringLiteral("PhotoDB.MD2")},
        {QStringLiteral("PhoHlpDB.MDB"), QStringLiteral("PhoHlpDB2.MDB"), QStringLiteral("PhoHlpDB.MD2")},
    };
    return files;
}

QStringList RemoveCompactionLeftovers(const QString &folder)
{
    const QDir dir(folder);
    QStringList removed;
    for (const CompactionFile &file : CompactionFiles()) {
        for (const QString &name : {file.temp, file.backup}) {
            for (const char *companion : {"", "-journal", "-wal", "-shm"}) {
                const QString path = dir.filePath(name + QLatin1String(companion));
                // Only a file of that name: a folder or anything else someone put there stays.
                const QFileInfo info(path);
                if ((info.isFile() || info.isSymLink()) && QFile::remove(path))
                    removed << name + QLatin1String(companion);
            }
        }
    }
    return removed;
}

void SetCompactFailure(CompactFailure newFailure)
{
    failure() = std::move(newFailure);
}

namespace {

// Why a step of the compaction failed: in a user's words where there are some (another program
// holds or changed the file, the disk is full), the engine's or the system's own words as the
// detail.
struct Reason
{
    QString words;
    QString detail;
    bool busy = false;
    bool isEmpty() const { return words.isEmpty() && detail.isEmpty() && !busy; }
};

Reason fromError(const DbError &e)
{
    if (e.number() == DbErr::Busy)
        return Reason{QString(), e.detail().isEmpty() ? e.description() : e.detail(), true};
    if (!e.detail().isEmpty())
        return Reason{e.description(), e.detail()};
    return Reason{QString(), e.description()};
}

StepResult notCompacted(const QString &liveName, const QString &what, const Reason &reason)
{
    QString message = QStringLiteral("The database %1 was not compacted and is left as it is: ").arg(liveName);
    if (reason.busy)
        message += QStringLiteral("another program (a running screen saver, say) has it open. A later exit compacts "
                                  "it.");
    else
        message += what + (reason.words.isEmpty() ? QString() : QLatin1Char(' ') + reason.words);
    return StepResult::failure(message, plain(reason.detail));
}

} // namespace

StepResult CompactDatabaseFile(const QString &folder, const QString &liveName, const QString &tempName,
                               const QString &backupName)
{
    const QDir dir(folder);
    const QString live = dir.filePath(liveName);
    const QString temp = dir.filePath(tempName);
    const Reason changed{QStringLiteral("Another program changed it while it was being compacted; its change is kept.")};

    // The album's check ends off the window's thread once the album has closed: its connection
    // is gone and its stamp written before the file is copied and replaced.
    WaitForEndedAlbumChecks();

    // From here until the copy has the live file's name no other program of ours opens the
    // file: one that did would read or write a file about to be replaced (and its log would
    // then be taken for the new file's). Users that keep it open for writing hold the lock
    // shared, so the compaction waits a moment for them and otherwise leaves the file as it is.
    FileLock::Outcome outcome = FileLock::Outcome::Unavailable;
    QString why;
    const std::unique_ptr<FileLock> lock =
        FileLock::take(DatabaseLockPath(live), FileLock::Mode::Exclusive, CompactLockWaitMs, true, outcome, why);
    if (!lock) {
        const bool busy = outcome == FileLock::Outcome::Busy;
        return notCompacted(liveName, QStringLiteral("the lock beside it could not be taken."),
                            Reason{QString(), busy ? QString() : why, busy});
    }

    removeCopy(temp);
    QFile::remove(dir.filePath(backupName));

    // Copy. A file in write-ahead-log mode first folds its log in and goes back to the
    // rollback journal, so that no log of the old file is left to be read with the new one;
    // that needs the only connection, and a file still open elsewhere (a running screen saver)
    // is left as it is.
    Reason reason{QString(), injected(liveName, CompactStep::Copy)};
    if (reason.isEmpty()) {
        try {
            const DatabasePtr own = Database::open(live, false, false);
            if (!own->useRollbackJournal())
                reason.busy = true;
            own->close();
        } catch (const DbError &e) {
            reason = fromError(e);
        }
    }
    // What the file is when the copy is made: every commit of any program (one that takes no
    // notice of the lock above, too) changes it, so a stamp that is the same before and after
    // the copy is the copy's, and the same again before the rename means nothing was written
    // that the copy lacks.
    QByteArray copied;
    if (reason.isEmpty()) {
        try {
            // The album copied whole, its password rows with it.
            const ChangePermit permit = PermitForOwnWork(GateWork::Compaction);
            const DatabasePtr source = Database::open(live, false, true);
            copied = source->changeStamp();
            source->vacuumInto(temp);
            if (source->changeStamp() != copied)
                reason = changed;
            source->close();
        } catch (const DbError &e) {
            reason = fromError(e);
        }
    }
    // The copy takes the live file's permissions (the engine makes it with its own): an album
    // kept to its user stays so.
    if (reason.isEmpty())
        keepPermissions(live, temp);
    // On the disk before the check, so that the rename never makes a copy the live file before
    // the copy is complete there.
    if (reason.isEmpty())
        reason.detail = SafeWrite::syncPath(temp);
    if (!reason.isEmpty()) {
        removeCopy(temp);
        return notCompacted(liveName, QStringLiteral("its compacted copy %1 could not be made.").arg(tempName), reason);
    }

    // Check.
    reason = Reason{QString(), injected(liveName, CompactStep::Check)};
    if (reason.isEmpty()) {
        try {
            const DatabasePtr copy = Database::open(temp, true, true);
            const QString result = copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            copy->close();
            if (result != QLatin1String("ok"))
                reason.detail = result.isEmpty() ? QStringLiteral("no result") : result;
        } catch (const DbError &e) {
            // The copy is this program's own: nobody else has it open.
            reason = fromError(e);
            reason.busy = false;
        }
    }
    if (!reason.isEmpty()) {
        removeCopy(temp);
        return notCompacted(liveName, QStringLiteral("its compacted copy %1 failed the engine's check.").arg(tempName),
                            reason);
    }

    // Replace: one rename, so the folder holds either the old file or the compacted one. A log
    // beside the live file now is another program's that took no notice of the lock: it would
    // be read with the new file, so the file stays as it is. While the stamp is compared and
    // the copy renamed, this program holds the file's write lock: no program commits in
    // between, and one that writes later meets a file that was replaced (the engine refuses
    // that write) instead of losing it without a word.
    reason = Reason{QString(), injected(liveName, CompactStep::Replace)};
    if (reason.isEmpty() && QFileInfo(live + QLatin1String("-wal")).size() > 0)
        reason.busy = true;
    if (reason.isEmpty()) {
        DatabasePtr guard;
        try {
            guard = Database::open(live, false, false);
            guard->beginTransaction();
            if (guard->changeStamp() != copied)
                reason = changed;
            else
                reason.detail = SafeWrite::replaceWith(temp, live);
        } catch (const DbError &e) {
            reason = fromError(e);
        }
        if (guard) {
            try {
                if (guard->inTransaction())
                    guard->rollback();
            } catch (const DbError &) {
            }
            try {
                guard->close();
            } catch (const DbError &) {
            }
        }
    }
    if (!reason.isEmpty()) {
        removeCopy(temp);
        return notCompacted(liveName, QStringLiteral("its compacted copy %1 could not take its place.").arg(tempName),
                            reason);
    }
    return StepResult::success();
}
