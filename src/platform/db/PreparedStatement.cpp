/*
 * Compiles one SQL text against a Database and runs the result many times with new values. Each
 * run fetches the engine handle before it touches the statement, then passes the permit and write
 * checks, binds or uses the values bound earlier, and steps to a result. run and scalar take their
 * values as a list whose length is checked. The bind calls followed by exec avoid the list, and a
 * parameter left unbound there is NULL.
 */
#include "platform/db/PreparedStatement.h"

#include "platform/db/DbConnection.h"
#include "platform/db/RowPermit.h"

PreparedStatement::PreparedStatement(Database &db, const QString &sql)
    : m_db(db.shared_from_this())
{
    sqlite3 *handle = db.handle();
    const QByteArray text = sql.toUtf8();
    // Drops what an earlier preparation on this thread recorded, so that m_guarded below describes
    // this statement alone.
    takeGuardedInPreparation();
    // The lambda can run twice, when the write gate holds the first preparation back, so the
    // text's bytes are kept outside it.
    const int rc = prepareAwaitingVerdict(
        [&] { return sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_stmt, nullptr); });
    if (rc != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so the statement is released here.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throwSqlite(handle, rc);
    }
    m_guarded = takeGuardedInPreparation();
    // Text of blanks or comments alone prepares with SQLITE_OK but gives no statement.
    if (!m_stmt)
        throw DbError(DbErr::SyntaxError, QStringLiteral("The statement is empty."));
}

void PreparedStatement::checkPermit() const
{
    // Prepared under a permit: run again only under one.
    if (!m_guarded.isEmpty() && !RowPermitScope::live())
        throw notPermittedError(m_guarded);
}

// m_db shares ownership of the Database, so it can still be asked whether it is open after it was
// closed.
PreparedStatement::~PreparedStatement()
{
    // Closing the database finalises every statement left on it, this one included.
    if (m_db->isOpen())
        sqlite3_finalize(m_stmt);
}

namespace {

void bindAll(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params)
{
    sqlite3_clear_bindings(stmt);
    // The engine's count is the largest parameter index: a statement that uses only ?3 expects
    // three values.
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw DbError(DbErr::TooFewParameters, QStringLiteral("Wrong number of parameters. Expected %1, given %2.")
                                                   .arg(expected)
                                                   .arg(params.size()));
    // The list counts from 0 and the engine from 1: params.at(0) goes to parameter 1.
    for (int i = 0; i < expected; ++i)
        bindValue(db, stmt, i + 1, params.at(i));
}

// A kept statement that changes the file is refused once its connection's writes are.
void checkWritable(const Database &database, sqlite3_stmt *stmt)
{
    if (!sqlite3_stmt_readonly(stmt))
        database.checkWritable();
}

// Steps to the end; returns the rows changed.
int stepAll(sqlite3 *db, sqlite3_stmt *stmt)
{
    // Rows changed show in the connection's change count, which the cursors' read-ahead watches.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    // The total includes rows changed by triggers: an insert whose trigger updates two rows
    // returns 3.
    return int(sqlite3_total_changes64(db) - before);
}

void checked(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK)
        throwSqlite(db, rc);
}

// A stored text of the given size, or NULL for size -1.
int bindStored(sqlite3_stmt *stmt, int index, const char *text, int size)
{
    // The negative size must be caught here, since the engine would take it as text running to a
    // terminating zero.
    return size < 0 ? sqlite3_bind_null(stmt, index) : sqlite3_bind_text(stmt, index, text, size, SQLITE_TRANSIENT);
}

} // namespace

int PreparedStatement::run(const QVariantList &params)
{
    sqlite3 *db = m_db->handle();
    checkPermit();
    checkWritable(*m_db, m_stmt);
    // Set up before binding, so that a wrong parameter count or a failed step also leaves the
    // statement reset and ready to bind again.
    StatementReset reset(m_stmt);
    bindAll(db, m_stmt, params);
    return stepAll(db, m_stmt);
}

QVariant PreparedStatement::scalar(const QVariantList &params)
{
    sqlite3 *db = m_db->handle();
    requireReading(m_stmt);
    checkPermit();
    checkWritable(*m_db, m_stmt);
    StatementReset reset(m_stmt);
    bindAll(db, m_stmt, params);
    const int rc = sqlite3_step(m_stmt);
    // The value is built before reset's destructor runs, while the row can still be read.
    if (rc == SQLITE_ROW)
        return columnValue(m_stmt, 0);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    return QVariant();
}

void PreparedStatement::bindInt(int index, qint64 value)
{
    sqlite3 *db = m_db->handle();
    checked(db, sqlite3_bind_int64(m_stmt, index, value));
}

void PreparedStatement::bindText(int index, const QString &text)
{
    sqlite3 *db = m_db->handle();
    // The album's databases hold UTF-8: the engine need not convert.
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT has the engine copy the bytes, because utf8 is gone before exec runs.
    checked(db, sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void PreparedStatement::bindDate(int index, const QDate &date)
{
    char text[StoredTextSize];
    // storedDateText fills the buffer and gives its length while the arguments are evaluated, so
    // the text is ready when bindStored starts.
    checked(m_db->handle(), bindStored(m_stmt, index, text, storedDateText(date, text)));
}

void PreparedStatement::bindTime(int index, const QTime &time)
{
    char text[StoredTextSize];
    checked(m_db->handle(), bindStored(m_stmt, index, text, storedTimeText(time, text)));
}

int PreparedStatement::exec()
{
    sqlite3 *db = m_db->handle();
    checkPermit();
    checkWritable(*m_db, m_stmt);
    const auto forget = [this] {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    };
    int changed = 0;
    try {
        changed = stepAll(db, m_stmt);
    } catch (...) {
        forget();
        throw;
    }
    forget();
    return changed;
}

qint64 PreparedStatement::lastInsertId() const
{
    // The engine keeps one such value per connection, not per statement, so read it before another
    // insert runs.
    return sqlite3_last_insert_rowid(m_db->handle());
}
