#pragma once

// The album page's steps that change a file's row or the file itself, each taking the item it
// acts on (the item a command carries). Each finds the row again by its key first and refuses,
// with a message naming the photo, when the row is gone or names another file by then. A file
// the user deletes or replaces goes to the desktop's trash, never away for good.

#include "data/AlbumPageModel.h"
#include "data/RowsWithFiles.h"
#include "platform/base/StepResult.h"

#include <QString>

#include <functional>

// The message for an item that cannot be acted on: "The photo '<name>' cannot be reached now
// (<why>); nothing was changed."
QString ItemGoneText(const PageItem &item, const QString &why);

// Deletes the item's row through the view's photo cursor, which is left on its place (Next and
// Previous go on from there). A failure numbered DbNotFound when the row cannot be reached,
// DbRefused when the gate refuses, else the engine's number.
StepResult DeleteItemRow(const PageItem &item);

// What became of the file of a deleted row.
enum class ItemFileFate {
    Trashed, // in the trash
    InUse,   // another row (a pasted copy) still names it: kept
    Missing, // there was no file
    Kept,    // no trash would take it: kept, the message says why
};
// Moves the file of an item whose row was deleted into the trash, unless a row of any album or
// a pending cut still names it; a file that is not the album's own only when the user agreed
// (the question named its place: DeleteFileQuestion). Its voice note and cover picture go with
// it (trashUnlessNamed). The message tells the user about every fate but Missing, and about Trashed only when a
// companion that was to go with the file stayed.
ItemFileFate TrashItemFile(const PageItem &item, QString &message,
                           RowsWithFiles::Outside outside = RowsWithFiles::Outside::NotAgreed);
// The question before a photo is deleted with its file: a file that is not the album's own is
// named with its full place.
QString DeleteFileQuestion(const PageItem &item);

// What a replacement of an item's file did.
struct ReplacedFile
{
    PageItem item;      // the row as it stands now, naming the new file
    QString written;    // where the new file was (to be) written
    int writeError = 0; // the writer's error number when the write failed, else 0
    QString note;       // after a success: why the old file was kept, "" when it went to the trash
};

// Replaces the item's file by one the caller writes: write(path) writes the new file whole at
// path (beside the old one, in the item's folder, under newName) and returns 0 or its error
// number. The row names the new file only once it is whole there; its date, notes and number
// stay. Unless keepOld, the old file then goes to the trash, and only when no row of any album
// and no pending cut names it any more (a pasted copy in another album keeps it): a new file of
// the old one's very name takes its place in one step, the old one going to the trash from
// beside it. An old file that must stay (keepOld, or another row names it) is never written
// over: the new one then takes the first free name after newName ("name_1.ext"), and the note
// says so. A file that is not the album's own is written over or trashed, and a new file is
// written into a folder outside the album (beside a kept file), only when the user agreed (the
// question: ReplaceQuestion).
// Failures (nothing changed): DbNotFound, the item cannot be reached; DbRefused, the old file
// cannot be kept aside for the trash, or lies outside the album folder and the user did not
// agree; a write failure with writeError set; an engine failure of the row, the new file
// removed again.
StepValue<ReplacedFile> ReplaceItemFile(const PageItem &item, const QString &newName, bool keepOld,
                                        const std::function<int(const QString &path)> &write,
                                        RowsWithFiles::Outside outside = RowsWithFiles::Outside::NotAgreed);
// The question before the file at oldPath, not the album's own, is replaced for the photo
// photoID; empty for a file that is the album's own or is not there. Where another row or a
// pending cut names the file, it asks instead to write the new picture beside it there.
QString ReplaceQuestion(const QString &oldPath, qint32 photoID);

// Points the item's row at another file of the album's folders (a folder as stored, and a
// name), which must be whole there: the row keeps its date, notes and number; the old file
// stays where it is. Failures: DbNotFound, the item cannot be reached or the file is not there;
// 3022, its subject holds that file already; another engine failure with its words as detail.
StepValue<PageItem> RepointItem(const PageItem &item, const QString &folder, const QString &name);
