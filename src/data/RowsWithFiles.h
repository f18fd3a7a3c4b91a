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

class ChangePermit;
class Database;

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <vector>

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

// Who names the file at path (whatever folder text they reach it by): rows of any album, the
// row `except` left out, and rows of a cut waiting on a clipboard to be pasted (a cut takes its
// photos out of the album until the paste brings them back, naming the same files).
struct Naming
{
    int rows = 0; // rows of the albums
    int cuts = 0; // rows of pending cuts
    int total() const { return rows + cuts; }
};
StepValue<Naming> whoNames(const QString &path, qint32 except = 0);
// How many rows name the file, pending cuts counted; a failure when the rows cannot be read.
StepValue<int> rowsNaming(const QString &path, qint32 except = 0);
// "The file '<path>' is kept: ..." for a file that naming says is still named.
QString keptForText(const QString &path, const Naming &naming);

// Whether the file at path is the album's own: it lies inside the album folder, reached from
// there without a link. A received album's rows may name any file (an absolute folder, a "../"
// folder, a subject folder that is a link to somewhere else); a step changes or removes such a
// file only once the user, told its full place, agreed.
bool isAlbumOwn(const QString &path);
// Where the file at path really lies: every link on its way followed.
QString realPlace(const QString &path);
// "The file '<path>' lies outside the album folder: <its real place>." for a file that is not
// the album's own; empty for one that is.
QString outsideText(const QString &path);
// Whether the user agreed that a step change or remove a file that is not the album's own.
enum class Outside { NotAgreed, Agreed };
// The user's answer to the question a step asks before it changes a file that is not the
// album's own (true: go on); a step given none leaves such a file as it is.
using AskOutside = std::function<bool(const QString &question)>;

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
// Whether a step may write over the file at path in place (a picture edit saved over it): not
// when another row (the row `except` left out; with no row given, one row is the file's own) or
// a pending cut names it, since their pictures would change too; and for a file that is not the
// album's own only when the user agreed. The refusal says why.
StepResult mayWriteOver(const QString &path, qint32 except, Outside outside);

// Moves the file to the trash unless a row of any album (the row `except` left out) or a
// pending cut names it, and, for a file that is not the album's own, only when the user agreed.
// Its voice note and cover picture go with it (unless a row names one as its own file); one
// that no trash takes is named in the message.
LetGo trashUnlessNamed(const QString &path, qint32 except = 0, Outside outside = Outside::NotAgreed);

// A file row's file taking a new name in its folder, with its voice note and cover picture
// (found in any letter case), while the caller changes the row:
// - plan() decides before the disk is touched, and refuses: a name longer than the disk takes
//   (a driver may take the file away and still fail), a file that is not the album's own unless
//   ask (told its full place) says yes, rows that cannot be read. When another row or a pending
//   cut names the file, this row gets copies under the new names and the files stay.
// - carryOut() gives each file its new name beside its old one: a second link, or where the disk
//   keeps no links the whole file written under the new name; a name in other letter case on a
//   disk that folds case renames the entry in place. On a failure it puts back what it did and
//   throws StepFailure (the runtime's numbers: 53 not found, 58 name taken, 75 access), saying
//   plainly whether the file still has its old name.
// - once the row has changed, finish() takes the old names away; when the row could not change,
//   undo() puts back what carryOut() did and gives the files that keep their new names, as
//   "new (was: old)" (undoneText words them).
// Whenever the program ends, the row names a file that is there.
class FileRename
{
public:
    FileRename();
    ~FileRename();
    FileRename(const FileRename &) = delete;
    FileRename &operator=(const FileRename &) = delete;

    StepResult plan(const QString &oldPath, const QString &newName, qint32 photoID, const AskOutside &ask);
    // Whether this row gets copies, the files staying for the rows that name them.
    bool copies() const { return m_copy; }
    // The voice note that follows the file, "" when there is none.
    QString voiceNote() const { return m_voiceNote; }
    void carryOut();
    void finish();
    QStringList undo();
    static QString undoneText(const QStringList &kept);

private:
    struct Move;
    std::vector<Move> m_moves;
    std::vector<Move> m_done;
    QString m_voiceNote;
    bool m_copy = false;
};

// The file of the row photoID, with its voice note and cover picture, takes the new name as
// the row does, in one transaction (FileRename): a file another row or a pending cut names stays
// and the row gets copies; a file that is not the album's own only after ask says yes. Nothing
// when the row is gone. Throws StepFailure (refusals, file failures) or DbError.
void renameRowFile(Database &db, qint32 photoID, const QString &name, const AskOutside &ask,
                   const ChangePermit &permit);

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
StepValue<qint32> addRow(const NewFileRow &row, const ChangePermit &permit);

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
// Whether the two files hold the same bytes. Run as watched work (WatchedWork.h), each block
// read moves the work on, and a look given up stops at once (false).
bool sameBytes(const QString &a, const QString &b);

// A name for a file brought into a subject: its own, or, when the subject or the folder holds
// that name already in any letter case (a second card numbers its files as the first did), the
// first free "name_1.ext", "name_2.ext", ...
QString freeName(const QString &name, qint32 albumID, qint32 subjectID, const QString &folder);

} // namespace RowsWithFiles
