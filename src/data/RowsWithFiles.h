#pragma once

// Rows with their files: the one rule every step keeps that touches both a file row and a file
// (a camera copy, an add, a replace, a delete, a paste, an export).
// - A row is written or repointed only once its file is whole in its place: a regular file
//   there (a copy is written beside its place and renamed in only when whole).
// - A file leaves the album only when no row of any album names it, and then to the desktop's
//   trash, never away for good.
// - A step over many files that stops half way leaves every row naming a file that is there:
//   the rows of files it did not bring in are not added, rows of files it did not move keep
//   their place; and it says what it did and what it did not, a full disk or a disk that went
//   away named as such.

#include "platform/base/StepResult.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

namespace RowsWithFiles {

// Whether a row may name the file at path: a regular file that is there (a link to one counts).
bool isWhole(const QString &path);
// The look at the disk isWhole makes; tests stand in a disk that goes away half way.
extern std::function<bool(const QString &path)> fileThere;
void restoreDefaults();

// Whether two paths reach one file: the same text once cleaned, the same file on the disk, or,
// in one folder of a disk that folds letter case, names alike but for case (such a disk may
// give each spelling an inode number of its own).
bool sameFile(const QString &a, const QString &b);

// How many rows of any album name the file at path (whatever folder text they reach it by),
// the row `except` left out; a failure when the rows cannot be read.
StepValue<int> rowsNaming(const QString &path, qint32 except = 0);

// What became of a file a step let go of.
enum class Fate {
    Trashed, // in the trash
    InUse,   // a row still names it: kept
    Missing, // there was no file
    Kept,    // no trash would take it, or the rows could not be read: kept, the message says why
};
struct LetGo
{
    Fate fate = Fate::Missing;
    QString message;     // for InUse and Kept: what the user is told
    QString trashedPath; // for Trashed: where it lies in the trash
};
// Moves the file to the trash unless a row of any album (the row `except` left out) names it.
LetGo trashUnlessNamed(const QString &path, qint32 except = 0);

// Adds the row of a file that is whole in its place: folder is the file's folder (absolute),
// pathID its folder row. The new row's PhotoID; refused, naming the file, when the file is not
// there; a failure in the engine's words as detail when the row cannot be written.
struct NewFileRow
{
    qint32 AlbumID = 0;
    qint32 SubjectID = 0;
    qint32 PathID = 0;
    QString Folder;
    QString PicName;
    QDate PicDate;
    QTime PicTime;
};
StepValue<qint32> addRow(const NewFileRow &row);

// The words for a row refused because its file is not whole in its place.
QString notThereText(const QString &path);
// The words for an engine failure of a write on the album database: a full disk named as such.
QString albumWriteText(int engineNumber, const QString &description);

// The files of a camera card (or another folder) that the album holds already: a row of any
// album names a file of the same name (any letter case) and the same bytes. Card name -> the
// album file. compare reads the two files and tells whether they hold the same bytes; empty:
// read here.
using SameBytes = std::function<bool(const QString &a, const QString &b)>;
StepValue<QHash<QString, QString>> heldAlready(const QString &folder, const QStringList &names,
                                               const SameBytes &compare = {});
bool sameBytes(const QString &a, const QString &b);

// A name for a file brought into a subject: its own, or, when the subject or the folder holds
// that name already in any letter case (a second card numbers its files as the first did), the
// first free "name_1.ext", "name_2.ext", ...
QString freeName(const QString &name, qint32 albumID, qint32 subjectID, const QString &folder);

} // namespace RowsWithFiles
