#pragma once

// Private to the access layer: the connection state a Database shares with its recordsets,
// copies of stored rows, and the binding of values.

#include "platform/Database.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <sqlite3.h>

#include <string>
#include <vector>

DbError closedError();
DbError noCurrentRecordError();
// Throws the engine error for rc, described by the connection's last message.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc);

// Shared by a Database and every recordset it opened. db is null once the database is closed,
// which is how a recordset of a closed database knows to refuse. Statements that live across
// calls (those of the table cursors) are kept here so that closing finalises them all.
struct DbConnection
{
    sqlite3 *db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> cache;

    ~DbConnection() { finalizeAll(); }
    void check() const
    {
        if (!db)
            throw closedError();
    }
    // A prepared statement kept until the connection closes; throws on failure.
    sqlite3_stmt *prepareCached(const QByteArray &sql);
    void finalizeAll();
};

// A statement used once, finalised on scope exit.
class OwnedStatement
{
public:
    OwnedStatement(sqlite3 *db, const QString &sql); // throws; rejects text after the statement
    ~OwnedStatement() { sqlite3_finalize(m_stmt); }
    OwnedStatement(const OwnedStatement &) = delete;
    OwnedStatement &operator=(const OwnedStatement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    void bindAll(const QVariantList &params);

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Resets a cached statement on scope exit, so no read lock outlives the call.
class StatementReset
{
public:
    explicit StatementReset(sqlite3_stmt *s) : m_stmt(s) {}
    ~StatementReset() { sqlite3_reset(m_stmt); }
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    sqlite3_stmt *m_stmt;
};

void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value);
QVariant columnValue(sqlite3_stmt *stmt, int col);

// One stored value copied out of a statement; text and blobs live in the owning buffer.
struct Cell
{
    int type = SQLITE_NULL;
    qint64 i = 0;
    double d = 0;
    size_t off = 0;
    int len = 0;
};

// A row of stored values in their engine form. Copying a row is a few memcpy's; converting
// to QVariant is left to the moment a field is read.
class RowBuffer
{
public:
    void clear()
    {
        m_cells.clear();
        m_bytes.clear();
    }
    void read(sqlite3_stmt *stmt);          // the statement's current row
    void append(const QVariant &value);     // one value in its stored form
    int size() const { return int(m_cells.size()); }
    bool isNull(int i) const { return m_cells[size_t(i)].type == SQLITE_NULL; }
    qint64 integer(int i) const { return m_cells[size_t(i)].i; }
    QVariant value(int i) const;
    // Binds cell i with a pointer into this buffer: keep the buffer unchanged until the
    // statement has been stepped.
    int bind(sqlite3_stmt *stmt, int index, int i) const;

private:
    std::vector<Cell> m_cells;
    std::string m_bytes;
};

// Quotes an identifier for SQL text ("a""b").
QByteArray quoteIdent(const QString &name);
