#pragma once

// Opening and closing the album and help databases, table cursors, the schema upgrade.

#include "platform/Database.h"
#include "platform/Recordset.h"

#include <QString>
#include <QStringList>

void OpenDatabases(qint16 &ErrNo, QString &ErrMsg);
void CloseDatabases(qint16 &ErrNo, QString &ErrMsg);
void OpenTable(qint16 &ErrNo, const QString &table, const QString &indexName, RecordsetPtr &cursor,
               QString &ErrMsg);
void CloseRecordset(qint16 &ErrNo, RecordsetPtr &cursor, QString &ErrMsg);
void UpgradeSchema(qint16 &ErrNo, bool force, QString &ErrMsg);

// The album database's declared schema: the statements that make a table and its indexes
// ("CREATE TABLE Address ...", "CREATE INDEX Address_Email ..."), in the script's order.
QStringList AlbumSchemaStatements(const QString &table);

// Lays both empty databases into a folder that has none; returns false with a reason.
bool LayDownDatabases(const QString &folder, QString &reason);

// The open album database (AlbumView.DbPhoto); throws the engine's "object closed" error
// when there is none, so routines report it like any other engine failure.
Database &PhotoDb();
// Closes a connection whose failure to close must not stop the caller.
void CloseQuietly(const DatabasePtr &db);
// The engine's error for an object reference that is not set.
DbError ObjectNotSetError();

// Reports an engine error into ErrNo/ErrMsg (numbers kept within 16 bits).
void SetDbError(qint16 &ErrNo, QString &ErrMsg, const DbError &e);
