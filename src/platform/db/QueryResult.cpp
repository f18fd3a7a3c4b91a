/*
 * Copies a query's rows into memory on construction and then walks the copy by position. Moving
 * and reading fields work on m_pos and m_rows without stepping the statement again, yet they first
 * check that neither the result nor its connection is closed. The table operations make the same
 * check and then throw NotSupported.
 */
#include "platform/db/QueryResult.h"

#include "platform/db/DbConnection.h"

QueryResult::QueryResult(std::shared_ptr<DbConnection> conn, sqlite3_stmt *stmt) : m_conn(std::move(conn))
{
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c)
        m_names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int c = 0; c < n; ++c)
            row.push_back(columnValue(stmt, c));
        m_rows.push_back(std::move(row));
    }
    // A failure midway throws out of the constructor, so no partly filled result is ever handed
    // out.
    if (rc != SQLITE_DONE)
        throwSqlite(m_conn->db, rc);
}

bool QueryResult::isOpen() const
{
    return !m_closed && m_conn->db;
}

void QueryResult::check() const
{
    if (m_closed)
        throw closedError();
    m_conn->check();
}

void QueryResult::unsupported() const
{
    // A closed result reports that it is closed rather than that the operation is not supported.
    check();
    throw DbError(DbErr::NotSupported, QStringLiteral("Operation is not supported for this type of object."));
}

bool QueryResult::eof() const
{
    check();
    // With three rows m_pos runs from -1 to 3, and 3 is the end. An empty result is at both ends
    // wherever m_pos stands.
    return m_rows.empty() || m_pos >= qsizetype(m_rows.size());
}

bool QueryResult::bof() const
{
    check();
    return m_rows.empty() || m_pos < 0;
}

void QueryResult::moveFirst()
{
    check();
    m_pos = 0;
}

void QueryResult::moveLast()
{
    check();
    m_pos = m_rows.empty() ? 0 : qsizetype(m_rows.size()) - 1;
}

void QueryResult::moveNext()
{
    // eof also makes the open check. From before the first row, -1, the step lands on row 0.
    if (eof())
        throw noCurrentRecordError();
    ++m_pos;
}

void QueryResult::movePrevious()
{
    if (bof())
        throw noCurrentRecordError();
    --m_pos;
}

int QueryResult::recordCount()
{
    check();
    return int(m_rows.size());
}

QStringList QueryResult::fieldNames() const
{
    check();
    return m_names;
}

QVariant QueryResult::field(const QString &name) const
{
    check();
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        // Where two columns share a name the first one wins; the later one is reached by its
        // index.
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return field(int(i));
    }
    throw DbError(DbErr::FieldNotFound, QStringLiteral("Item not found in this collection."));
}

QVariant QueryResult::field(int index) const
{
    check();
    if (index < 0 || index >= m_names.size())
        throw DbError(DbErr::FieldNotFound, QStringLiteral("Item not found in this collection."));
    // Checked after the index, so an unknown field is reported as such even when there is no
    // current row.
    if (m_pos < 0 || m_pos >= qsizetype(m_rows.size()))
        throw noCurrentRecordError();
    return m_rows[size_t(m_pos)][size_t(index)];
}

void QueryResult::setIndex(const QString &) { unsupported(); }
QString QueryResult::index() const { unsupported(); }
void QueryResult::seek(SeekOp, const QVariantList &) { unsupported(); }
bool QueryResult::noMatch() const { unsupported(); }
Bookmark QueryResult::bookmark() const { unsupported(); }
void QueryResult::setBookmark(Bookmark) { unsupported(); }
void QueryResult::addNewRow() { unsupported(); }
void QueryResult::editRow() { unsupported(); }
void QueryResult::setRowField(const QString &, const QVariant &) { unsupported(); }
void QueryResult::updateRow() { unsupported(); }
void QueryResult::cancelUpdate() { unsupported(); }
void QueryResult::deleteCurrentRow() { unsupported(); }
