/*
 * Compiles an SQL statement once and keeps it for repeated runs, each of which binds a full set of
 * values and steps the statement to its end. The shared pointer keeps the Database object alive as
 * long as the statement, though the database may be closed meanwhile.
 */
#include "platform/PreparedStatement.h"

#include "platform/DbConnection.h"

PreparedStatement::PreparedStatement(Database &db, const QString &sql)
    : m_db(db.shared_from_this())
{
    sqlite3 *handle = db.handle();
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throwSqlite(handle, rc);
    }
    // SQLite reports success but gives no statement for text that holds only blanks or comments.
    if (!m_stmt)
        throw DbError(DbErr::SyntaxError, QStringLiteral("The statement is empty."));
}

PreparedStatement::~PreparedStatement()
{
    // Closing the database finalises every statement left on it, this one included.
    if (m_db->isOpen())
        sqlite3_finalize(m_stmt);
}

int PreparedStatement::run(const QVariantList &params)
{
    sqlite3 *db = m_db->handle();
    StatementReset reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (expected != params.size())
        throw DbError(DbErr::TooFewParameters, QStringLiteral("Wrong number of parameters. Expected %1, given %2.")
                                                   .arg(expected)
                                                   .arg(params.size()));
    for (int i = 0; i < expected; ++i)
        bindValue(db, m_stmt, i + 1, params.at(i));
    // Rows changed show in the connection's change count, which the cursors' read-ahead watches.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc;
    // Rows the statement returns are dropped; stepping on to the end completes its work.
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    // The total includes rows changed by triggers: an insert whose trigger writes one more row
    // returns 2.
    return int(sqlite3_total_changes64(db) - before);
}
