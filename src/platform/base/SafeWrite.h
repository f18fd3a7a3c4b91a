#pragma once

// The one way a file of the user's or of the album is replaced: the new content is written to
// a file of its own in the target's folder, forced to the disk, renamed over the target in one
// step and the folder forced to the disk, so that whenever the program or the machine stops the
// target is either the old file or the whole new one. And the one rename that never replaces a
// file already there.
//
// Everything here runs on any thread; nothing waits on the window's thread's behalf.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace SafeWrite {

// What commit does with a file already under the target's name: replaces it, or keeps it (the
// new file is then dropped, and existed() tells).
enum class Place { Replace, KeepExisting };

// A replacement of `target` under way. open() makes the temporary file beside the target (a
// hidden name of its own, the target's permissions when it is there; a link in the target's
// place is replaced, never written through); write through device(),
// or let another writer (a database engine) fill tempPath(); commit() puts it in place. A
// replacement not committed removes its temporary file when it ends; the target stays as it was.
class File
{
public:
    explicit File(const QString &target);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // newMode: the permissions of a new file (less the umask; a file replaced keeps its own).
    bool open(mode_t newMode = 0666);
    QFile &device() { return m_file; }
    QString tempPath() const { return m_tempPath; }
    QString target() const { return m_target; }
    // Syncs the temporary file (open or closed), renames it over the target and syncs the
    // folder. False with errorString() when any step fails; the temporary file is then gone.
    bool commit(Place place = Place::Replace);
    // After commit(Place::KeepExisting): a file had the name, and stays.
    bool existed() const { return m_existed; }
    // Gives the replacement up: the temporary file goes, the target stays.
    void cancel();
    QString errorString() const { return m_error; }
    // The errno value of the last failure (ENOSPC: the disk is full), 0 when none is known.
    int errorNumber() const { return m_errno; }

private:
    QString m_target;
    QFile m_file;
    QString m_tempPath;
    QString m_error;
    bool m_made = false;
    bool m_existed = false;
    int m_errno = 0;
};

// The whole content at once. Empty text when it is in place (or, keeping an existing file, when
// a file has the name), else why not.
QString writeWhole(const QString &target, const QByteArray &content, Place place = Place::Replace,
                   mode_t newMode = 0666);

// How a copy went.
enum class CopyResult { Copied, Failed, DiskFull };

// Writes a piece of a copy into its new file; false with errno's value in error (ENOSPC: the
// disk is full) when it could not.
using WriteCall = std::function<bool(QFileDevice &file, const char *data, qint64 size, int &error)>;

// Copies source over target through a replacement (File above): target is the old file or the
// whole copy, never a part of it, and nothing half-written stays. Only a regular file is copied
// (a link is followed: its contents are copied, never the link; a device or a pipe is refused). write: the file's own write
// when empty (tests stand in a slow disk or one that fills). why, when given: the reason a copy
// did not happen.
CopyResult copyFile(const QString &source, const QString &target, const WriteCall &write = {},
                    QString *why = nullptr);

// A file made whole by other means (`made`, in the target's folder) put in the target's place:
// synced, renamed over it, the folder synced. Empty text when done, else why not (`made` is
// then left for the caller to remove).
QString replaceWith(const QString &made, const QString &target);

// Forces a file's or folder's content (a folder: its names) to the disk. Empty text or why not.
QString syncPath(const QString &path);
QString syncFolderOf(const QString &path);

// Makes each missing folder of path, readable by the user alone (folders already there are
// left as they are), for what is the user's own (the settings, the thumbnail cache); true when
// path is a folder.
bool makePrivateFolder(const QString &path);

// The file system calls a rename without replace makes, so that a test can stand in a file
// system unlike the one it runs on (one that folds letter case, one without no-replace renames
// or links, one whose rename drops the entry). Each returns what the system call returns and
// leaves errno set.
struct RenameCalls
{
    std::function<int(const char *from, const char *to)> link;
    // renameat2 relative to the current folder; flags as renameat2 takes them.
    std::function<int(const char *from, const char *to, unsigned flags)> renameNoReplace;
    std::function<int(const char *path, struct stat *st)> lstat;
    std::function<int(const char *path)> unlink;
    // open(2), for the copy a disk without links renames by.
    std::function<int(const char *path, int flags, mode_t mode)> open;
    // rename(2), for a whole copy under a name of ours to take its final name where the disk
    // has neither no-replace renames nor links (only once no file has that name).
    std::function<int(const char *from, const char *to)> rename;
};
RenameCalls systemRenameCalls();

// Whether two names (with what lstat gave for each) reach one directory entry: names alike but
// for letter case, in one folder, on a file system that folds case. A second link of the file
// under the new name is another entry: the file then has more than one link and the folder
// lists the new name as it is written. The names decide where the disk gives each spelling an
// inode number of its own: the folder lists the old spelling and not the new one.
bool sameEntry(const QString &from, const QString &to, const struct stat &was, const struct stat &there);

// Renames `from` to `to` without ever replacing a file that is there: renameat2 with
// RENAME_NOREPLACE; where the file system lacks it, a link under the new name and the old name
// unlinked (never when both names are the same file); where it keeps no links either (a FAT
// disk, whose driver's plain rename may drop the entry and still fail), the whole file written
// under the new name (copyNoReplace) and only then the old name removed. A new name that
// differs from the old only in letter case, on a file system that folds case (both names reach
// one entry), renames the entry in place through a free name beside it. Returns 0 or the errno
// value of the failure (EEXIST: the target is there). The folder is synced after a rename.
int renameNoReplace(const QString &from, const QString &to, const RenameCalls &calls = systemRenameCalls());

// Gives one directory entry a new spelling of its name (`to` differs from `from` only in letter
// case, on a file system that folds case) through a free name beside it, with no rename at all
// (a FAT card's driver may drop the entry on a rename and still fail): each step gives the file
// a second name first, a link or a whole copy. 0 or the errno value of the failure, the entry
// then under its old name.
int renameInPlace(const QString &from, const QString &to, const RenameCalls &calls = systemRenameCalls());

// Writes the whole file `from` under the new name `to` (never replacing a file there), with its
// permissions and times, forced to the disk; the old name stays. The copy is written under a
// temporary name beside (besideName) and takes the new name in one step once whole: a run
// killed half way leaves no part of it under the new name. 0, or the errno value of the
// failure, nothing left under the new name.
int copyNoReplace(const QString &from, const QString &to, const RenameCalls &calls = systemRenameCalls());

// ---- temporary names ------------------------------------------------------------------------

// The one form of the names a file takes beside its final name while it is being written
// ("part") or while it is kept aside for another to take its name ("aside"): hidden, and short
// whatever the final name (".mnemora-", eight hex digits of its own, the kind), so that every
// name the disk allows has one beside it. A fresh name each call, in target's folder.
QString besideName(const QString &target, const char *kind = "part");
// Whether a file's name (no folder) is a temporary one a run killed half way may have left: the
// form above, or the older ones (".<name>.<8 hex>.part", ".<name>.replaced<n>"), with the
// journal a database engine may have made beside it.
bool isLeftover(const QString &fileName);
// The leftovers in folder (its subfolders too with recursive; links are not followed): removed
// (only those last changed before `before`, seconds since the epoch: none a write of this run
// is making), or only listed; each as a path.
QStringList removeLeftovers(const QString &folder, bool recursive, qint64 before);
QStringList leftoversIn(const QString &folder);

// Whether a file (a link not followed) is at path, as calls see it.
bool there(const QString &path, const RenameCalls &calls = systemRenameCalls());

} // namespace SafeWrite
