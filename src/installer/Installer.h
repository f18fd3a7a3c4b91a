#pragma once

// Lays a new album folder out: every shipped file that is not there yet, then the help
// database with its topics, and the album database last, so that an installation that was
// cut short is completed by the next one. Nothing that is already in the folder is ever
// replaced. Each item laid down is added as a line to the install list (St6unst.txt).

#include <QString>

// filesRoot holds the shipped files as they go into the album folder; topicsFile holds the
// help topics (HelpTopics.h); sampleAlbum, when given, holds the statements that fill a new
// album database with the sample album of the shipped files. All may be resource paths. False
// with a reason on failure; what was laid down before the failure stays, and a later run
// completes it.
bool InstallInto(const QString &albumFolder, const QString &filesRoot, const QString &topicsFile,
                 QString &reason, const QString &sampleAlbum = QString());

// The install list's line for an item: "ACTION: ", the kind and a colon padded to 19
// characters in all, then the item's path relative to the album folder.
QString InstallListLine(const QString &kind, const QString &relativePath);
