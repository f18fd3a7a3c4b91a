#pragma once

// The album folder and its databases are their user's alone: the album holds notes of
// protected albums and the hashes of their passwords.

#include <QString>
#include <QStringList>

// The database files of an album folder, by name: the album's and the help database, each with
// its journal, log and shared-memory file, the album's kept log, and the address book's
// template.
QStringList AlbumDatabaseFiles();

// Makes folder when it is missing (0700, as each missing folder above it). Then, when the folder
// is the user's own (theirs, and no link), takes every permission of the group and of others
// from it and from each database file in it that is the user's own (a regular file, no link);
// the user's own permissions stay as they were. Nothing else in the folder is touched, nothing
// outside it. False when no folder is there afterwards.
bool KeepAlbumFolderPrivate(const QString &folder);
