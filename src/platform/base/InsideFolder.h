#pragma once

// Writing inside a folder without ever going through a symbolic link. A folder that someone
// else filled (a received album folder, a distribution folder) may hold links to anywhere: a
// linked subfolder would take new files elsewhere, a linked file would be appended to or
// replaced elsewhere. The folder itself is taken as given (the user chose it); below it every
// folder is opened by its descriptor without following a link, every file is opened or made
// without following one, and a link met on the way is named in the message.
//
// Everything here runs on any thread.

#include <QString>
#include <QStringList>

#include <sys/types.h>

class InsideFolder
{
public:
    // The folder at path, made with its parents first when make is true and it is missing.
    // Invalid with why when it cannot be had.
    static InsideFolder open(const QString &path, bool make, QString &why);

    InsideFolder() = default;
    ~InsideFolder();
    InsideFolder(InsideFolder &&other) noexcept;
    InsideFolder &operator=(InsideFolder &&other) noexcept;
    InsideFolder(const InsideFolder &) = delete;
    InsideFolder &operator=(const InsideFolder &) = delete;

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    QString path() const { return m_path; }
    // The path of a name (or "a/b" text) below this folder, for messages.
    QString pathOf(const QString &relative) const;

    // What a name in this folder is, a link not followed.
    enum class Kind { Missing, File, Folder, Link, Other };
    Kind kindOf(const QString &name) const;

    // The path of the first link met on relative ("a/b/c.txt"), each component there looked at
    // as it is; empty when none is (a missing component ends the look).
    QString firstLink(const QString &relative) const;
    // The same as a message naming the link, or empty.
    QString linkOnTheWay(const QString &relative) const;

    // The subfolder relative ("a/b"; empty: this folder again), each component opened without
    // following a link and, when make is true, made when missing; made gets the relative texts
    // of the folders made, in order. Invalid with why (naming the component) at a link, at
    // anything that is no folder, or at a folder that cannot be made.
    InsideFolder folder(const QString &relative, bool make, QString &why, QStringList *made = nullptr) const;

    // Opens the file name in this folder without following a link and without waiting (a pipe
    // with no writer); only a regular file is kept. flags as open(2) takes them (with O_CREAT,
    // mode is the new file's, less the umask). The descriptor, or -1 with why naming the file.
    int openFile(const QString &name, int flags, QString &why, mode_t mode = 0666) const;

    // A new file of a free name beginning with prefix: its descriptor and, in name, its name;
    // -1 with why.
    int makeTemporary(const QString &prefix, QString &name, QString &why) const;

    // Puts the file from (a name in the folder fromFd, or a path when fromFd is AT_FDCWD)
    // under name in this folder without ever replacing what has that name. 0, or the errno
    // value of the failure (EEXIST: the name is taken). The folder is synced after a rename.
    int renameHereNoReplace(int fromFd, const QString &from, const QString &name) const;

    // Removes the name from this folder (not a folder); a missing name is no failure.
    void removeFile(const QString &name) const;
    // Forces the folder's names to the disk.
    bool sync() const;

    // The message for a link at path: where it points, whether that is there, and that nothing
    // is written through it.
    static QString linkMessage(const QString &path);

private:
    InsideFolder(int fd, QString path);
    int m_fd = -1;
    QString m_path;
};
