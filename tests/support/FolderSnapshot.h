#pragma once

// What a folder holds, links not followed: one line per entry below it, in order, with its
// relative path and its kind; a file with its checksum, a link with where it points. Two
// snapshots are equal only when nothing below the folder was made, removed or written.

#include <QString>
#include <QStringList>

QStringList FolderSnapshot(const QString &root);
