#pragma once

// The album page's steps that change a file's row or the file itself, each taking the item it
// acts on (the item a command carries). Each finds the row again by its key first and refuses,
// with a message naming the photo, when the row is gone or names another file by then. A file
// the user deletes or replaces goes to the desktop's trash, never away for good.

#include "data/AlbumPageModel.h"

#include <QString>

#include <functional>

// The message for an item that cannot be acted on: "The photo '<name>' cannot be reached now
// (<why>); nothing was changed."
QString ItemGoneText(const PageItem &item, const QString &why);

// Deletes the item's row through the view's photo cursor, which is left on its place (Next and
// Previous go on from there). DbOk; DbNotFound with the message when the row cannot be reached.
void DeleteItemRow(qint16 &ErrNo, const PageItem &item, QString &ErrMsg);

// What became of the file of a deleted row.
enum class ItemFileFate {
    Trashed, // in the trash
    InUse,   // another row (a pasted copy) still names it: kept
    Missing, // there was no file
    Kept,    // no trash would take it: kept, the message says why
};
// Moves the file of an item whose row was deleted into the trash, unless another row still
// names it. Its voice note and other companion files stay. The message tells the user about
// every fate but Trashed and Missing.
ItemFileFate TrashItemFile(const PageItem &item, QString &message);

// Replaces the item's file by one the caller writes: write(path) writes the new file at path
// (beside the old one, in the item's folder, under newName) and returns 0 or its error number.
// Unless keepOld, the old file goes to the trash: first when the new file takes its very name
// (and comes back when the write fails), else once the new file is whole. The row then names
// the new file; its date, notes and number stay. ErrNo: DbOk; DbNotFound (the item cannot be
// reached), DbRefused (the old file would not go to the trash) with the message, nothing
// changed; writeError set and ErrNo -1 when the write failed (the old file is as it was).
// The row's new item in replaced.
void ReplaceItemFile(qint16 &ErrNo, const PageItem &item, const QString &newName, bool keepOld,
                     const std::function<int(const QString &path)> &write, int &writeError, PageItem &replaced,
                     QString &ErrMsg);

// Points the item's row at another file of the album's folders (a folder as stored, and a
// name): it keeps its date, notes and number; the old file stays where it is. ErrNo: DbOk;
// DbNotFound with the message when the item cannot be reached; 3022 when its subject holds that
// file already; another engine error with its text.
void RepointItem(qint16 &ErrNo, const PageItem &item, const QString &folder, const QString &name, PageItem &repointed,
                 QString &ErrMsg);
