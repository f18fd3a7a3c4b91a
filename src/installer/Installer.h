#pragma once

// Lays a new album folder out: every shipped file that is not there yet, then the help
// database with its topics, and the album database last, so that an installation that was
// cut short is completed by the next one. Nothing that is already in the folder is ever
// replaced, and nothing is written through a symbolic link: a link on the way of an item (a
// linked subfolder, a linked list, a linked or dangling file or database name) ends the
// installation before anything is written, with a message naming the link. Each item laid
// down is added as a line to the install list (St6unst.txt).

#include <QString>

#include <functional>

// filesRoot holds the shipped files as they go into the album folder; topicsFile holds the
// help topics (HelpTopics.h); sampleAlbum, when given, holds the statements that fill a new
// album database with the sample album of the shipped files. All may be resource paths. False
// with a reason on failure; what was laid down before the failure stays, and a later run
// completes it.
bool InstallInto(const QString &albumFolder, const QString &filesRoot, const QString &topicsFile,
                 QString &reason, const QString &sampleAlbum = QString());

// Lays the help database down again in an album folder that has lost it (no file of that name,
// no link), from the help topics the album program carries: made whole in a folder of its own
// and moved in, never over a file that appeared meanwhile. True when one is there afterwards;
// false with a reason.
bool RestoreHelpDatabase(const QString &albumFolder, QString &reason);

// The install list's line for an item: "ACTION: ", the kind and a colon padded to 19
// characters in all, then the item's path relative to the album folder.
QString InstallListLine(const QString &kind, const QString &relativePath);

// Lays content into folder/relative when nothing has that name yet (the folders on the way are
// made), by the same rules: nothing replaced, nothing written through a link. False with a
// reason (naming the link) when it could not.
bool PlaceNewFile(const QString &folder, const QString &relative, const QByteArray &content, QString &reason);

// The message naming the first link on the way of relative inside folder; empty when none is.
QString LinkOnTheWay(const QString &folder, const QString &relative);

// Tests: called once the folder has been looked over for links and before anything is written
// into it (where another program may put a link meanwhile); empty: nothing.
void SetAfterLinkScan(std::function<void()> hook);
