#pragma once

// The album database is checked before anything writes into it: a file that is not an album
// is refused, a damaged album is named and kept read-only, with the offer of a repaired copy
// beside it. The check of a big album takes a while, so it runs on a thread of its own while
// the album opens and is shown; until its verdict the album connection's writes wait for it
// (Database::holdWritesFor).

#include "platform/base/StepResult.h"
#include "platform/db/Database.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Refuses a database that lacks the album's own tables (another program's file in the album
// database's place): 3343, with a sentence that names the file. Nothing is written.
void RequireAlbumTables(Database &db, const QString &path);

// ---- the look before the opening ---------------------------------------------------------

// What the first look at an album database found.
enum class AlbumFileState {
    Sound,         // as far as a look sees: opened as usual, and checked beside the start
    DamagedLog,    // its log holds saved changes that the engine's recovery would not read
    DamagedSchema, // a statement of its schema no longer parses
};
struct AlbumLook
{
    AlbumFileState state = AlbumFileState::Sound;
    QString damage;  // what is damaged, in a user's words, the file named (not Sound)
    QString keptLog; // where a damaged log's bytes were kept, when they were
};

// Looks at the album database at path before anything opens it for writing, and changes
// nothing in or beside it (its journal is not put back, its log not folded in, no side file is
// made): a file that is empty, no database or not an album is refused (3343, the file named,
// left as it is), and a damaged log or schema is found. With keepLog, a damaged log is first
// kept, byte for byte, in a copy beside the album that nothing deletes (KeptLogPath).
StepValue<AlbumLook> LookAtAlbumFile(const QString &path, bool keepLog);
// The name a damaged log of the album database at path is kept under: "<file>-wal.kept", then
// "-wal.kept-2" and on; the first that no file has, or the one that holds these bytes already.
QString KeptLogPath(const QString &path, const QByteArray &log);

// A damaged album opened to be shown for the rest of the run, read-only: its bytes in memory,
// with what the engine's recovery reads of its log, its schema mended where a statement no
// longer parses; nothing done on it reaches the file or lays anything beside it. With record,
// the damage is kept for ReportAlbumCheck, which says it and offers the repaired copy. Throws
// the engine's error when not even that can be read.
DatabasePtr OpenDamagedAlbum(const QString &path, const QString &damage, bool record);

// The sentence for a database file that cannot be used, the file named, the engine's words
// after it.
QString UnusableDatabaseText(const QString &path, const DbError &e);

// Starts the check of the album database at path on a thread of its own. The whole file is
// read only where there is reason to: when this program did not close it, found sound, as it
// is now (a run that ended half way, another program's change, a journal or log left beside
// it), and when a read of the open album meets damage. A file as this program left it has its
// writes allowed at once. When the file is sound, the thread puts it in write-ahead-log mode
// (on a local disk) and allows the writes; when it is damaged, it refuses them for good. The
// verdict is then reported on the window's thread (ReportAlbumCheck). The check is stopped
// when what this returns is dropped; hand it to the connection whose writes wait
// (Database::holdUntilClosed): its close then keeps the stamp of a file found sound (in the
// user's cache folder) for the next start. A check dropped on the window's thread is ended on
// a worker (its thread joined, its stamp written), so that the close does not wait for it.
std::shared_ptr<void> StartAlbumCheck(const QString &path, std::shared_ptr<WriteVerdict> verdict);
// Until every check dropped so far has ended: its connection closed, its stamp written. Whatever
// copies or replaces the album file (the exit's compaction, off the window's thread), a new
// check of it and the program's end wait for it first.
void WaitForEndedAlbumChecks();
// The album database at path was just read whole and found sound (the exit's compacted copy,
// checked before it took the file's place): the next start need not read it whole while it
// stays as it is.
void NoteAlbumFileSound(const QString &path);
// Whether the check of the open album has read the whole file (tests).
bool AlbumCheckReadWholeFile();

// Says once, on the window's thread, what the check of the open album found when it found
// damage: the album stays read-only for the rest of the run (ReadOnlyDB, ReadOnlyReason) and the
// user is offered a repaired copy beside it. True when it said so now. Runs when the verdict
// comes in; the start calls it too, for a verdict given while the album opened.
bool ReportAlbumCheck(QWidget *owner);
// Whether the open album's damage has been said: a later failure to find its rows is no news.
bool AlbumDamageSaid();

// Until the check of the open album has ended, then its report (tests, benchmarks, the exit).
void WaitForAlbumCheck();
// Tests: run on the check's thread once the quick look has let the writes go ahead, before the
// full look starts (none: it starts at once).
void SetAlbumCheckBetweenLooks(std::function<void()> hook);

// The repaired copy of a damaged album database: a new album database beside it holding every
// row that can still be read, the damaged file left as it is. Made whole under a temporary
// name and then given a name no file has yet.
struct RepairedCopy
{
    bool made = false;
    QString path;    // the copy, when made
    QString message; // what the user is told
};
RepairedCopy MakeRepairedCopy(const QString &damagedPath);
// The name the next repaired copy of damagedPath gets: "<name>-repaired.<ext>", then
// "-repaired-2" and on, the first that no file (or link) has.
QString RepairedCopyPath(const QString &damagedPath);
// Makes the copy off the window's thread and tells the user when it is done.
void StartRepairedCopy(const QString &damagedPath);
// Until the copies asked for have been made and told (tests).
void WaitForRepairedCopies();
