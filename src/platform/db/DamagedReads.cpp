// Reading a damaged database file: the rows that can still be read, copied once into temporary
// tables of the same names, which hide the file's own from every statement of the connection.

#include "platform/db/DbConnection.h"
#include "platform/db/RowPermit.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

bool isDamage(const DbError &error)
{
    // A damaged page (SQLITE_CORRUPT). A header the engine cannot read at all is no damage a
    // read can go around.
    return error.number() == DbErr::GenericBase + SQLITE_CORRUPT;
}

struct Statement
{
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const QByteArray &sql)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            s = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return s != nullptr; }
};

bool exec(sqlite3 *db, const QByteArray &sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The file's own objects of one type: name and the statement that made it.
QList<std::pair<QByteArray, QByteArray>> objects(sqlite3 *db, const char *type, const QByteArray &table = {})
{
    QList<std::pair<QByteArray, QByteArray>> found;
    QByteArray sql = QByteArray("SELECT name, sql FROM main.sqlite_master WHERE type = '") + type
        + "' AND sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    if (!table.isEmpty())
        sql += " AND tbl_name = ?";
    Statement st(db, sql);
    if (!st)
        return found;
    if (!table.isEmpty())
        sqlite3_bind_text(st.s, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st.s) == SQLITE_ROW)
        found.append({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0))),
                      QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1)))});
    return found;
}

// Copies the rows of main.<table> that can be read into temp.<table>, rowids kept. The table is
// read in rowid order, and past a part that cannot be read ever further on; then every rowid an
// index of the table still holds (an index is read without the table) that was not read so far
// is looked up on its own, so that the rows beyond a damaged page are not lost to the skip.
void copyRows(sqlite3 *db, const QByteArray &table)
{
    const QByteArray name = quoteIdent(QString::fromUtf8(table));
    Statement read(db, "SELECT rowid, * FROM main." + name + " NOT INDEXED WHERE rowid > ? ORDER BY rowid");
    if (!read)
        return; // a table without rowids: its copy stays empty
    const int columns = sqlite3_column_count(read.s);
    QByteArray list = "rowid";
    QByteArray marks = "?";
    for (int c = 1; c < columns; ++c) {
        list += ", " + quoteIdent(QString::fromUtf8(sqlite3_column_name(read.s, c)));
        marks += ", ?";
    }
    Statement write(db, "INSERT OR IGNORE INTO temp." + name + " (" + list + ") VALUES (" + marks + ")");
    if (!write)
        return;
    // Rows are gathered while a read runs and written once it has ended, in one transaction
    // each batch: a damaged page met within a transaction would spoil what was written in it.
    QSet<qint64> copied;
    std::vector<std::vector<sqlite3_value *>> batch;
    const auto flush = [&] {
        if (batch.empty())
            return;
        const bool inTransaction = exec(db, "BEGIN");
        for (std::vector<sqlite3_value *> &row : batch) {
            sqlite3_reset(write.s);
            for (int c = 0; c < columns; ++c)
                sqlite3_bind_value(write.s, c + 1, row[size_t(c)]);
            if (sqlite3_step(write.s) == SQLITE_DONE)
                copied.insert(sqlite3_value_int64(row[0]));
            for (sqlite3_value *value : row)
                sqlite3_value_free(value);
        }
        sqlite3_reset(write.s);
        sqlite3_clear_bindings(write.s);
        if (inTransaction)
            exec(db, "COMMIT");
        batch.clear();
    };
    const auto store = [&](sqlite3_stmt *row) {
        std::vector<sqlite3_value *> values(static_cast<size_t>(columns), nullptr);
        for (int c = 0; c < columns; ++c)
            values[size_t(c)] = sqlite3_value_dup(sqlite3_column_value(row, c));
        batch.push_back(std::move(values));
    };
    constexpr size_t BatchRows = 2000;

    qint64 after = std::numeric_limits<qint64>::min();
    int skips = 0;
    bool damaged = false;
    for (;;) {
        sqlite3_reset(read.s);
        sqlite3_bind_int64(read.s, 1, after);
        int rc;
        while ((rc = sqlite3_step(read.s)) == SQLITE_ROW) {
            after = sqlite3_column_int64(read.s, 0);
            skips = 0;
            store(read.s);
            if (batch.size() >= BatchRows)
                break;
        }
        sqlite3_reset(read.s);
        if (rc == SQLITE_ROW) {
            flush();
            continue;
        }
        flush();
        if (rc == SQLITE_DONE || (rc & 0xff) != SQLITE_CORRUPT)
            break;
        damaged = true;
        if (!stepPastDamage(after, skips))
            break;
    }
    sqlite3_reset(read.s);
    if (!damaged)
        return;

    Statement one(db, "SELECT rowid, * FROM main." + name + " WHERE rowid = ?");
    if (!one)
        return;
    for (const auto &index : objects(db, "index", table)) {
        Statement keys(db, "SELECT rowid FROM main." + name + " INDEXED BY " + quoteIdent(QString::fromUtf8(index.first)));
        if (!keys)
            continue;
        QList<qint64> missing;
        while (sqlite3_step(keys.s) == SQLITE_ROW) {
            const qint64 rowid = sqlite3_column_int64(keys.s, 0);
            if (!copied.contains(rowid))
                missing << rowid;
        }
        sqlite3_reset(keys.s);
        for (const qint64 rowid : std::as_const(missing)) {
            if (copied.contains(rowid))
                continue;
            sqlite3_reset(one.s);
            sqlite3_bind_int64(one.s, 1, rowid);
            if (sqlite3_step(one.s) == SQLITE_ROW)
                store(one.s);
            copied.insert(rowid); // on a damaged page it is looked up once
            sqlite3_reset(one.s);
            if (batch.size() >= BatchRows)
                flush();
        }
        flush();
    }
}

// "CREATE [UNIQUE] INDEX name ON ..." made in the temporary schema; without UNIQUE when asked.
QByteArray tempIndexStatement(const QByteArray &sql, bool unique)
{
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(IF\\s+NOT\\s+EXISTS\\s+)?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(sql);
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return {};
    const bool wasUnique = !m.captured(1).isEmpty();
    return (wasUnique && unique ? QByteArray("CREATE UNIQUE INDEX temp.") : QByteArray("CREATE INDEX temp."))
        + text.mid(m.capturedEnd()).toUtf8();
}

QByteArray tempTableStatement(const QByteArray &sql)
{
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(sql);
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return {};
    return "CREATE TEMP TABLE " + text.mid(m.capturedEnd()).toUtf8();
}

} // namespace

bool DbConnection::readAroundDamage(const DbError &error)
{
    if (!db || !damage.isEmpty() || !isDamage(error))
        return false;
    if (!readOnly) {
        // A connection that may write reads around only when a verdict decides its writes:
        // the damage met is that verdict.
        if (!verdict)
            return false;
        verdict->refuse(error.description());
    }
    damage = error.description();
    // The copies are the layer's own: every table, the guarded ones too, is read into them
    // (they are read-only, and read under the same guard as the file's own).
    const RowPermitScope copying;
    // Statement by statement: a damaged page met within a transaction would spoil the copies
    // made in it.
    QList<QByteArray> made;
    for (const auto &table : objects(db, "table")) {
        const QByteArray create = tempTableStatement(table.second);
        if (create.isEmpty() || !exec(db, create))
            continue;
        copyRows(db, table.first);
        for (const auto &index : objects(db, "index", table.first)) {
            if (!exec(db, tempIndexStatement(index.second, true)))
                exec(db, tempIndexStatement(index.second, false));
        }
        made << table.first;
    }
    copiedTables = made;
    // Rows read ahead came from the file: read again, from the copies.
    ++statements;
    if (made.isEmpty())
        return false;
    guardCopies(*this);
    return true;
}
