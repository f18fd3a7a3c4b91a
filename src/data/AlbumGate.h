#pragma once

// The one gate of protected albums: whether what an album or subject holds may be shown,
// printed, written, copied or sent in this run. Every view and step asks here (or asks for the
// password first, through OpenOrAsk); nothing keeps the rule on its own.
//
// An album or subject is protected when a row of ProtectedAlbumSubject names it (SubjectID 0:
// the whole album and every subject of it). It is open in this run when it is not protected or
// its password was given in this run. The passwords are read from the album at the first
// question of the run; while the list cannot be read, nothing counts as open (a later question
// tries again).

#include "platform/base/StepResult.h"
#include "platform/db/RowPermit.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class AlbumPasswords;
class Database;

// Whether a password protects the album or the subject (given in this run or not).
// subjectID 0 asks for the album as a whole: only an album-wide password counts then.
bool IsProtected(qint32 albumID, qint32 subjectID);

// Whether the album or subject is open in this run: not protected, or its password given.
bool IsOpenInRun(qint32 albumID, qint32 subjectID);

// Whether the question of the album or subject was cancelled in this run (and its password
// not given since).
bool IsRefusedInRun(qint32 albumID, qint32 subjectID);

// Whether any album or subject holds a password; false only when the list was read and is
// empty.
bool AnyProtection();

// Whether anything protected is still closed in this run: when not, every row is open.
bool AnyClosed();

// How a door asks for a closed album or subject.
enum class GateAsk {
    Ask,              // the user opens it now (a click, a key, a command): the password dialog
    AskUnlessRefused, // a step of the program's own: asks once; a cancelled one is passed by
    NoAsk,            // only looks: a list, a look ahead, a file handed on
};

// Whether the album or subject is open for the door: open already, or (by ask) the password
// dialog (DataHooks::showPasswordDialog) was shown and the password given now. SelNodeKey names
// the subject (level, album, "/", subject: "S12/34") while the dialog is up and gets its value
// back after it; RetCode is 0 after the call. A cancelled question marks it refused for the run.
bool OpenOrAsk(qint32 albumID, qint32 subjectID, GateAsk ask = GateAsk::Ask,
               const QString &level = QStringLiteral("S"));

// Whether every subject of the album that holds files is open (subjectID <= 0), or the subject
// is, asking each closed one in turn by ask; false at the first that stays closed.
bool OpenScopeOrAsk(qint32 albumID, qint32 subjectID, GateAsk ask = GateAsk::Ask);

enum class GateWork : int;

// The gate's leave to change the album's guarded rows (Photo, AlbumSubjectID, AlbumID,
// ProtectedAlbumSubject) and to read its password rows. The album's connections refuse those
// statements (platform/db/RowPermit.h) unless a permit is live on the thread that prepares them;
// every step that changes such rows takes a permit as a parameter. Only the gate makes one:
// from a yes of OpenForChange or OpenPhotoForChange (ChangeAnswer::permit), or for a work of
// the program's own that no user's step asks for (PermitForOwnWork). It holds from its making
// to the end of its scope, on the thread that made it; a worker takes one of its own from the
// answer it was handed.
class ChangePermit
{
public:
    ~ChangePermit() = default;
    ChangePermit(const ChangePermit &) = delete;
    ChangePermit &operator=(const ChangePermit &) = delete;

private:
    ChangePermit() = default;
    friend class ChangeAnswer;
    friend ChangePermit PermitForOwnWork(GateWork work);

    RowPermitScope m_scope;
};

// The gate's answer to a step that would change rows: a failure naming what stayed closed, or a
// yes from which the step takes its permit.
class [[nodiscard]] ChangeAnswer : public StepResult
{
public:
    // The permit of a yes, live on this thread while held. A refusal gives none: it throws the
    // refusal (a DbError numbered DbRefused, in the answer's words).
    ChangePermit permit() const;

private:
    explicit ChangeAnswer(StepResult result) : StepResult(std::move(result)) {}
    friend ChangeAnswer OpenForChange(qint32 albumID, qint32 subjectID, bool wholeAlbum);
    friend ChangeAnswer OpenPhotoForChange(qint32 photoID);
};

// The works of the program's own on the guarded rows, each with the permit the gate gives it
// without asking anyone. Each is named by the code that does it and nowhere else.
enum class GateWork : int {
    NewAlbum,         // the installer lays down a new album's rows
    SchemaUpgrade,    // an older album's tables brought to the current form
    Compaction,       // the album copied whole into its compacted file
    Repair,           // the rows that can be read copied into the repaired album
    ClipboardPutBack, // a cut not pasted goes back where it came from, with its own ids
    Export,           // the rows given to the clipboard written into another album folder
    Cataloguing,      // files the user adds (or a scan finds) go into the subject the user chose
    Passwords,        // the password rows: the gate's own reads and rewrites, the password dialog's
                      // changes of a password it checked, rows that name nothing any more let go
};

// The permit for one work of the program's own (see GateWork).
ChangePermit PermitForOwnWork(GateWork work);

// Whether a step may change what the album or subject holds: every step that moves, copies,
// pastes, deletes, renames or re-protects rows asks here before it changes anything, asking the
// user (the step is the user's) for each closed one in turn. subjectID > 0: the subject (its
// album's password, or its own); subjectID 0 and wholeAlbum: the album's own password and every
// protected subject of it; subjectID 0 without wholeAlbum: the album's own password alone (a
// subject moved into it, its name changed). A failure names the first that stayed closed; the
// step then changes nothing.
ChangeAnswer OpenForChange(qint32 albumID, qint32 subjectID, bool wholeAlbum = true);

// OpenForChange for the subject the photo's row lies in (read from the album); a photo no
// longer there passes (the step itself finds it gone).
ChangeAnswer OpenPhotoForChange(qint32 photoID);

// Protection that a step carried from one place to another (a subject moved or pasted, an album
// copied): the password rows moved or copied with it, in the step's own transaction.
struct CarriedProtection
{
    qint32 FromAlbumID = 0;
    qint32 FromSubjectID = 0; // 0: the album
    qint32 ToAlbumID = 0;
    qint32 ToSubjectID = 0;
};

// Reads the passwords of the run again after a step that changed password rows: what was given
// in this run for a source still holds for the rows carried from it.
void RereadRunPasswords(const QList<CarriedProtection> &carried = {});

// Whether the file named by its stored folder and name may be handed on (shown, enlarged,
// sent): no row naming it lies in a closed album or subject, or one naming it lies in an open
// one (with no album open, no row names it). Never asks.
bool IsFileOpenInRun(const QString &storedFolder, const QString &picName);

// The one rule for what is kept private: whether what is shown of a file is kept out of the
// shared thumbnail cache, forgotten from memory when its window leaves it, and never left as
// the next start's picture. It is when the row shown (albumID and subjectID; 0 when only the
// file is known) lies in a protected album or subject, or any protected row names the same file
// (by its stored folder and name), its password given in this run or not. Rows that cannot be
// read keep it private. Never asks.
bool IsKeptPrivate(qint32 albumID, qint32 subjectID, const QString &storedFolder, const QString &picName);

// How far what is kept private of a row reaches: the subject whose leaving lets it go, or 0 when
// its album is protected as a whole (it goes when the album is left).
qint32 PrivateScopeSubject(qint32 albumID, qint32 subjectID);

// An SQL test of the rows that are open in this run, on the columns given ("B.AlbumID",
// "B.SubjectID"), for a statement on the album database: "1" when everything is open,
// otherwise a call of the gate's own SQL function (registered on the album's connection here).
// Read the statement's rows on the window's thread.
QString OpenRowsSql(const QString &albumColumn, const QString &subjectColumn);

// The passwords of this run, read from the album when nothing has read them yet.
AlbumPasswords &RunPasswords();

// Reads the passwords of the run from the album (again, when they were read before: a row read
// unchanged keeps what was given or cancelled for it in this run); a failure carries the
// engine's number and words when they cannot be read. Plain passwords of a received album are kept as they
// stand and hashed off the window's thread (the album's rows rewritten as each is done, unless
// the album was opened read-only).
StepResult ReadRunPasswords();

// Waits (off the window's thread's work, for tests and the program's end) until the plain
// passwords sent to be hashed are done, or dropped. Returns at once when none are. Runs no
// event: the hashes are taken (and written) at the next turn of the window's event loop.
void WaitForPasswordHashing();

// While one lives nobody is there to answer a password question (the screen saver's show, or a
// look that only names a file): OpenOrAsk asks nothing, whatever its door asks for, and the
// walks pass a closed album or subject by (PassClosedUnasked). Made and ended on the window's
// thread; they nest.
class AskNobody
{
public:
    AskNobody();
    ~AskNobody();
    AskNobody(const AskNobody &) = delete;
    AskNobody &operator=(const AskNobody &) = delete;
};

// Whether an AskNobody lives now.
bool AskingNobody();

// With nobody to ask: a closed album or subject is marked refused for the run, as a cancelled
// question marks it, and the program's log says once that it was passed by (its ids, never its
// names). True when it is closed; false, doing nothing, when it is open.
bool PassClosedUnasked(qint32 albumID, qint32 subjectID);
