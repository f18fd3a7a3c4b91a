#pragma once

// The album database is checked before anything writes into it: a file that is not an album
// is refused, a damaged album is named and kept read-only, with the offer of a repaired copy
// beside it. The check of a big album takes a while, so it runs on a thread of its own while
// the album opens and is shown; until its verdict the album connection's writes wait for it
// (Database::holdWritesFor).

#include "platform/db/Database.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Refuses a database that lacks the album's own tables (another program's file in the album
// database's place): 3343, with a sentence that names the file. Nothing is written.
void RequireAlbumTables(Database &db, const QString &path);

// Starts the check of the album database at path on a thread of its own. When the file is
// sound, the thread puts it in write-ahead-log mode (on a local disk) and allows the writes;
// when it is damaged, it refuses them for good. The verdict is then reported on the window's
// thread (ReportAlbumCheck). The check is stopped when what this returns is dropped; hand it to
// the connection whose writes wait (Database::holdUntilClosed).
std::shared_ptr<void> StartAlbumCheck(const QString &path, std::shared_ptr<WriteVerdict> verdict);

// Says once, on the window's thread, what the check of the open album found when it found
// damage: the album stays read-only for the rest of the run (ReadOnlyDB, ReadOnlyReason) and the
// user is offered a repaired copy beside it. True when it said so now. Runs when the verdict
// comes in; the start calls it too, for a verdict given while the album opened.
bool ReportAlbumCheck(QWidget *owner);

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
