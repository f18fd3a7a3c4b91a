#pragma once

// Private to the access layer: the connection state a Database shares with its recordsets,
// copies of stored rows, and the binding of values.

#include "platform/db/Database.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTime>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Runs prepare (a preparation of a statement) and returns its result. A statement that would
// change a file whose writes wait for a verdict, prepared on the window's thread while the
// verdict is not in, is held back by the write gate unprepared: the verdict is awaited here,
// outside the engine, by the window wait (Database::setWindowWait), and it is prepared again.
int prepareAwaitingVerdict(const std::function<int()> &prepare);
// Waits for the verdict: on the window's thread through the window wait, when one is set.
void awaitVerdict(const WriteVerdict &verdict);

// How long a statement waits for a lock another connection holds before it fails as busy: on
// the window's thread or a worker, a transaction or a single statement alike, briefly, so that
// a write begun while another program holds the file says so at once instead of standing.
constexpr int LockWaitMs = 1000;
// While one of this program's own connections holds the file's write lock (its work holds it for
// a stretch of its own: the scan's cataloguing writes its rows together about every second), a
// statement of another one waits longer: that lock ends with our own work, and no other program
// is in the way. Bounded still, and shorter on the window's thread.
constexpr int OwnLockWaitMs = 15000;
constexpr int WindowOwnLockWaitMs = 3000;

struct DbConnection;
// The busy handler of every connection the access layer opens (its argument the connection):
// waits LockWaitMs, or the own waits above while another of our connections holds the write lock.
int waitForLock(void *connection, int count);
// Records whether the connection holds its file's write lock now, for the waits of the others;
// after every statement that may take or end it (BEGIN, COMMIT, ROLLBACK) and at the close.
void noteWriteLock(DbConnection &conn);
// Runs a fixed statement that takes no values (pragmas, transaction control); throws the engine
// error, in the words throwSqlite gives it, when it fails.
void runFixed(sqlite3 *db, const char *sql);

// After a rollback: the connection's cached pages are let go of, so that what it reads next
// comes from the file, not from pages a rollback could not put back.
void forgetUndonePages(sqlite3 *db);

DbError closedError();
DbError noCurrentRecordError();
// Throws the engine error for rc, described by the connection's last message.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc);

// Shared by a Database and every recordset it opened. db is null once the database is closed,
// which is how a recordset of a closed database knows to refuse. Statements that live across
// calls (those of the table cursors) are kept here so that closing finalises them all.
// What the rows a cursor has read ahead rest on: this connection's statements and changes,
// and the database file's change counter, which every commit of any connection advances
// (rollback journal). While all three hold, no row of the file has changed since.
struct DbStamp
{
    quint64 statements = 0;
    sqlite3_int64 changes = 0;
    quint32 fileCounter = 0;
    // Write-ahead log, read from its shared index: the last frame and the header's checksum
    // beside the commit counter (in fileCounter).
    quint32 logFrame = 0;
    quint64 logSum = 0;
    bool logIndex = false;    // fileCounter came from the log's shared index
    bool dataVersion = false; // fileCounter is the connection's data version, not the header's counter
    bool valid = false;
    bool operator==(const DbStamp &o) const
    {
        return valid && o.valid && statements == o.statements && changes == o.changes && fileCounter == o.fileCounter
            && logIndex == o.logIndex && dataVersion == o.dataVersion && logFrame == o.logFrame
            && logSum == o.logSum;
    }
};

struct DbConnection
{
    sqlite3 *db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> cache;
    // The cached statements prepared under a permit that touch a guarded row.
    QSet<sqlite3_stmt *> guardedStatements;
    // Advanced by every statement the Database runs and every transaction it ends, so that a
    // change no row count shows (a schema change, a rollback) still counts as a change.
    quint64 statements = 0;

    ~DbConnection() { finalizeAll(); }
    void check() const
    {
        if (!db)
            throw closedError();
    }
    // A prepared statement kept until the connection closes; throws on failure.
    sqlite3_stmt *prepareCached(const QByteArray &sql);
    void finalizeAll();

    // This connection's part of the stamp; cheap, no file access.
    DbStamp ownStamp() const
    {
        DbStamp s;
        s.statements = statements;
        s.changes = sqlite3_total_changes64(db);
        return s;
    }
    // Reads the file's change counter into the stamp (one read of the header, no lock);
    // false when it cannot be read, and then nothing read ahead is trusted.
    // In write-ahead-log mode the header's counter stays put while others commit: there the
    // connection's data version stands in for it. The same read sees the header's versions,
    // so a file another connection has put in that mode meanwhile is seen (false, and the
    // connection counts on its data version from then on).
    bool readFileCounter(DbStamp &s);
    // Write-ahead-log mode: the header of the log's shared index as it stands now (a read of
    // shared memory, no statement, no lock). Every commit of any connection advances its commit
    // counter. Read before a query starts a fresh read, it is no later than what the query
    // sees. False where it cannot be read (not in the mode, the log not opened yet by this
    // connection, the file held exclusively, an index whose format version is not the one
    // below); the caller then uses readFileCounter.
    bool readLogIndex(DbStamp &s);
    // The format version the first word of the log index's header holds in the layout read above.
    static constexpr quint32 KnownLogIndexVersion = 3007000;
    // The file is in write-ahead-log mode (set once its journal mode is known).
    bool wal = false;
    // The file is held exclusively (no other connection can change it).
    bool exclusive = false;
    // This connection has read through its write-ahead log since it last came into the mode,
    // so the log's shared index is mapped.
    bool logOpened = false;
    // What this connection's writes wait for (Database::holdWritesFor); none: they go ahead.
    std::shared_ptr<WriteVerdict> verdict;
    // Throws the refusal when this connection's writes have been refused. For the statements
    // kept across calls that change the file (a cursor's, a kept insert): the gate at their
    // preparation does not see a verdict taken back after it.
    void checkWritable() const;
    bool writesRefused() const { return verdict && verdict->refused(); }

    // The file was opened for reading only.
    bool readOnly = false;
    // The file (device and inode; 0 when not known) and whether this connection holds its
    // write lock (noteWriteLock); when the current wait for a lock began (waitForLock).
    quint64 device = 0;
    quint64 inode = 0;
    bool holdsWrite = false;
    qint64 waitStartedMs = 0;
    // Reading around damage. A connection that may not write (opened read-only, or its writes
    // refused) and meets a damaged page reads on from copies: every table of the file, with the
    // rows that can still be read and its indexes, is copied once into a temporary table of the
    // same name, which the statements then read (a temporary table hides the file's own of
    // that name). A connection whose writes wait for a verdict has them refused first: a file
    // a read found damaged is never written. True when the copies were made now, so that the
    // failed read is worth one more try; false when error is no damage or the connection may
    // write.
    bool readAroundDamage(const DbError &error);
    // The damage met (the error's words), empty while none was met.
    QString damage;
    // The tables read from copies.
    QList<QByteArray> copiedTables;

private:
    sqlite3_file *m_file = nullptr;
    sqlite3_stmt *m_dataVersion = nullptr;
};

// Refuses every change of the copies a connection reads around damage from (see
// DbConnection::readAroundDamage), as the file's own writes are.
void guardCopies(DbConnection &conn);
// Sets the engine's check of every statement on the connection: the album's guarded rows
// (platform/db/RowPermit.h), the copies read around damage, the write verdict. Every connection
// gets it when it is set up, and keeps it.
void guardConnection(DbConnection &conn);
// What the statement last prepared on this thread did to a guarded row under a permit (empty:
// nothing), and forgets it. Read right after a preparation that will be kept.
QString takeGuardedInPreparation();
// The refusal of a kept statement, prepared under a permit, run without one; what: what it does.
DbError notPermittedError(const QString &what);

// Runs a read; when it meets damage that the connection then reads around, once more, on the
// copies.
template <class Read>
auto readingAroundDamage(DbConnection &conn, Read &&read) -> decltype(read())
{
    try {
        return read();
    } catch (const DbError &error) {
        if (!conn.readAroundDamage(error))
            throw;
    }
    return read();
}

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

// Throws when a statement run through a reading call (a query, a scalar) would change the
// database: only the writing calls (execute, a prepared statement's run, a cursor's edits) write
// rows, so that which code writes rows is seen by the functions it calls. A PRAGMA that reports
// or tunes the connection is no row write and passes.
void requireReading(sqlite3_stmt *stmt);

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

// The stored texts of a date ("YYYY-MM-DD") and a time ("HH:MM:SS") written into text; return
// their length, or -1 for an invalid value (stored as NULL).
constexpr int StoredTextSize = 32;
int storedDateText(const QDate &date, char (&text)[StoredTextSize]);
int storedTimeText(const QTime &time, char (&text)[StoredTextSize]);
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
    // Cell i holds the same stored value (type and bytes) as cell j of `other`.
    bool sameCell(int i, const RowBuffer &other, int j) const;
    // Binds cell i with a pointer into this buffer: keep the buffer unchanged until the
    // statement has been stepped.
    int bind(sqlite3_stmt *stmt, int index, int i) const;

private:
    std::vector<Cell> m_cells;
    std::string m_bytes;
};

// Reads every row of main.<table> that can still be read, in rowid order, through read: a
// statement of the connection db of the form "SELECT rowid, ... FROM main.<table> NOT INDEXED
// WHERE rowid >= ? ORDER BY rowid". row gets each row read (read's current row) and returns true
// to have the reading stop for a moment; between runs whenever read has been reset (after such
// a stop, at a damaged part, at the end), when nothing of the file is being read. Past a part
// that cannot be read (a damaged page) the reading goes on from the first row after it that can
// be read: the rowids the table's indexes hold (an index is read without its table) say where
// rows are; beyond them (no index, or a damaged one) ever further steps find a row that reads,
// and the last step is then narrowed down to where the damaged part ends, so that the rows
// just after it are read too. Returns SQLITE_DONE when the table was read to its end without
// damage, SQLITE_CORRUPT when a part could not be read, or the engine's error that stopped the
// reading (then nothing more was read).
int readReadableRows(sqlite3 *db, const QByteArray &table, sqlite3_stmt *read,
                     const std::function<bool(sqlite3_stmt *)> &row, const std::function<void()> &between = {});

// Quotes an identifier for SQL text ("a""b").
QByteArray quoteIdent(const QString &name);
