#pragma once

// Advisory locks that the programs sharing an album folder respect: a lock file locked whole with
// flock(), held until the FileLock is destroyed or the program ends, however it ends. A lock
// file is removed only while held exclusively (RemoveLockFileIfFree), and a lock taken on a
// file that has meanwhile left its name is taken again on the file under the name, so two
// holders never lock two different files.
//
// The lock file is someone else's file as much as ours (a received album folder): it is opened
// without following a link and without waiting, and only a regular file is locked.

#include <QString>

#include <memory>

class FileLock
{
public:
    enum class Mode {
        Shared,    // many holders at once (users of a database)
        Exclusive, // one holder, no shared ones (the compaction, the album program's claim)
    };
    enum class Outcome {
        Taken,
        Busy,        // others hold it past the wait
        Unavailable, // no lock file can be had there (read-only folder, no file and none made)
        NotAFile,    // the lock file's name is taken by something that is no regular file (a folder,
                     // a link, a device, a pipe): nobody can lock it, so it guards nothing
    };

    // Takes the lock on the file at path, trying again until waitMs have passed (0: once).
    // create makes the file when it is missing. On Busy, Unavailable and NotAFile, error says why.
    static std::unique_ptr<FileLock> take(const QString &path, Mode mode, int waitMs, bool create,
                                          Outcome &outcome, QString &error);

    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    QString path() const { return m_path; }

private:
    FileLock(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QString m_path;
    int m_fd = -1;
};

// Removes the lock file at path when nobody holds it (taken exclusively without waiting, then
// removed while held); one that another holds stays. For a lock file made by work of the
// program's own in a folder that is not its album (an export's target), not to be left there.
void RemoveLockFileIfFree(const QString &path);

// The lock file beside a database file: its users hold it shared, its compaction alone.
QString DatabaseLockPath(const QString &databasePath);
