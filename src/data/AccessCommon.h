#pragma once

// Opening and closing the album and help databases, table cursors, the schema upgrade.

#include "platform/base/StepResult.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>

void OpenDatabases(qint16 &ErrNo, QString &ErrMsg);
void CloseDatabases(qint16 &ErrNo, QString &ErrMsg);
// A reader that shares the album's files (the screen saver) goes on reading a file the album
// program has since compacted and replaced: each database whose file was replaced is opened
// anew, the old connection closed once the new one is open. True when the album database was
// (its cursors then belong to the closed connection and are opened again by the caller).
bool ReopenReplacedDatabases();
void OpenTable(qint16 &ErrNo, const QString &table, const QString &indexName, RecordsetPtr &cursor,
               QString &ErrMsg);
void CloseRecordset(qint16 &ErrNo, RecordsetPtr &cursor, QString &ErrMsg);
void UpgradeSchema(qint16 &ErrNo, bool force, QString &ErrMsg);

// The script that makes an empty album database with the current schema.
QString AlbumSchemaScript();

// The album database's declared schema: the statements that make a table and its indexes
// ("CREATE TABLE Address ...", "CREATE INDEX Address_Email ..."), in the script's order.
QStringList AlbumSchemaStatements(const QString &table);

// Lays both empty databases into a folder that has none; returns false with a reason.
bool LayDownDatabases(const QString &folder, QString &reason);

// Opens a database of the album folder as one of its users: never while the album program
// compacts it (waits up to AlbumDatabaseLockWaitMs for that to end, then fails with 3260), and
// for writing it keeps the compaction out until the database is closed.
DatabasePtr OpenAlbumDatabase(const QString &path, bool exclusive, bool readOnly,
                              const QString &connect = QString());
constexpr int AlbumDatabaseLockWaitMs = 10000;

// The open album database (AlbumView.DbPhoto); throws the engine's "object closed" error
// when there is none, so routines report it like any other engine failure.
Database &PhotoDb();
// Closes a connection whose failure to close must not stop the caller.
void CloseQuietly(const DatabasePtr &db);
// The engine's error for an object reference that is not set.
DbError ObjectNotSetError();

// An engine error as a step's failure: its number kept within the 16 bits of the named
// routines' status (32767, with the engine's number in the message, for one that does not fit
// or claims success), its text as the message.
StepResult DbFailure(const DbError &e);
// Reports an engine error into ErrNo/ErrMsg, as DbFailure words it.
void SetDbError(qint16 &ErrNo, QString &ErrMsg, const DbError &e);
