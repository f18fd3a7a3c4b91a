// Reading a damaged database file: the rows that can still be read, copied once into temporary
// tables of the same names, which hide the file's own from every statement of the connection.

#include "platform/db/DbConnection.h"
#include "platform/db/RowPermit.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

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

// Copies the rows of main.<table> that can be read into temp.<table>, rowids kept.
void copyRows(sqlite3 *db, const QByteArray &table)
{
    const QByteArray name = quoteIdent(QString::fromUtf8(table));
    Statement read(db, "SELECT rowid, * FROM main." + name + " NOT INDEXED WHERE rowid >= ? ORDER BY rowid");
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
    // Rows are gathered while a read runs and written once it has stopped, in one transaction
    // each batch: a damaged page met within a transaction would spoil what was written in it.
    std::vector<std::vector<sqlite3_value *>> batch;
    const auto flush = [&] {
        if (batch.empty())
            return;
        const bool inTransaction = exec(db, "BEGIN");
        for (std::vector<sqlite3_value *> &row : batch) {
            sqlite3_reset(write.s);
            for (int c = 0; c < columns; ++c)
                sqlite3_bind_value(write.s, c + 1, row[size_t(c)]);
            sqlite3_step(write.s);
            for (sqlite3_value *value : row)
                sqlite3_value_free(value);
        }
        sqlite3_reset(write.s);
        sqlite3_clear_bindings(write.s);
        if (inTransaction)
            exec(db, "COMMIT");
        batch.clear();
    };
    constexpr size_t BatchRows = 2000;
    readReadableRows(
        db, table, read.s,
        [&](sqlite3_stmt *row) {
            std::vector<sqlite3_value *> values(static_cast<size_t>(columns), nullptr);
            for (int c = 0; c < columns; ++c)
                values[size_t(c)] = sqlite3_value_dup(sqlite3_column_value(row, c));
            batch.push_back(std::move(values));
            return batch.size() >= BatchRows;
        },
        flush);
    flush();
}

bool isCorrupt(int rc)
{
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// The rowids the indexes of main.<table> hold, in order, each once: as far as each index can be
// read (an index is read without its table).
std::vector<qint64> indexedRowids(sqlite3 *db, const QByteArray &table)
{
    std::vector<qint64> rowids;
    QList<QByteArray> indexes;
    {
        Statement list(db, "SELECT name FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ?");
        if (!list)
            return rowids;
        sqlite3_bind_text(list.s, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(list.s) == SQLITE_ROW)
            indexes << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(list.s, 0)));
    }
    const QByteArray name = quoteIdent(QString::fromUtf8(table));
    for (const QByteArray &index : std::as_const(indexes)) {
        Statement keys(db, "SELECT rowid FROM main." + name + " INDEXED BY " + quoteIdent(QString::fromUtf8(index)));
        if (!keys)
            continue;
        while (sqlite3_step(keys.s) == SQLITE_ROW)
            rowids.push_back(sqlite3_column_int64(keys.s, 0));
    }
    std::sort(rowids.begin(), rowids.end());
    rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
    return rowids;
}

// Where a reading goes on after a part it could not read, met by a reading from the rowid
// `failed` on: rc SQLITE_ROW and the rowid to read on from (the first row past the damaged
// part is the first at or after it); SQLITE_DONE when nothing past it can be read; otherwise
// the engine's error.
struct Resume
{
    int rc = SQLITE_DONE;
    qint64 from = 0;
};

Resume pastDamage(sqlite3_stmt *read, qint64 failed, const std::vector<qint64> &known)
{
    // Whether the rows from x on can be read from their start (ROW or DONE), or a damaged part
    // lies there (CORRUPT).
    const auto probe = [read](qint64 x) {
        sqlite3_reset(read);
        sqlite3_bind_int64(read, 1, x);
        const int rc = sqlite3_step(read);
        sqlite3_reset(read);
        return rc;
    };
    const auto readable = [](int rc) { return rc == SQLITE_ROW || rc == SQLITE_DONE; };
    // Between a start that meets the damage (lo) and one that does not (hi): the first start
    // that does not, so that no row between the damaged part and hi is passed over.
    const auto narrow = [&](qint64 lo, qint64 hi) -> Resume {
        while (quint64(hi) - quint64(lo) > 1) {
            const qint64 mid = lo + qint64((quint64(hi) - quint64(lo)) / 2);
            const int rc = probe(mid);
            if (readable(rc))
                hi = mid;
            else if (isCorrupt(rc))
                lo = mid;
            else
                return {rc, 0};
        }
        return {SQLITE_ROW, hi};
    };
    qint64 lo = failed;
    // A start tried: the resume found (readable, or an error other than damage), or none when
    // damage lies there too (it is then the last start known to meet it).
    const auto tryAt = [&](qint64 x) -> std::optional<Resume> {
        const int rc = probe(x);
        if (readable(rc))
            return narrow(lo, x);
        if (!isCorrupt(rc))
            return Resume{rc, 0};
        lo = x;
        return std::nullopt;
    };
    // The rows the indexes know of, in turn.
    for (auto it = std::upper_bound(known.begin(), known.end(), failed); it != known.end(); ++it) {
        if (const std::optional<Resume> found = tryAt(*it))
            return *found;
    }
    // Past them: ever further steps.
    const qint64 base = lo < 0 ? 0 : lo;
    for (int k = 0; k < 63; ++k) {
        const qint64 step = qint64(1) << k;
        if (base > std::numeric_limits<qint64>::max() - step)
            break;
        const qint64 x = base + step;
        if (x <= lo)
            continue;
        if (const std::optional<Resume> found = tryAt(x))
            return *found;
    }
    return {SQLITE_DONE, 0};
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

int readReadableRows(sqlite3 *db, const QByteArray &table, sqlite3_stmt *read,
                     const std::function<bool(sqlite3_stmt *)> &row, const std::function<void()> &between)
{
    qint64 from = std::numeric_limits<qint64>::min(); // where the reading goes on from
    bool damaged = false;
    std::optional<std::vector<qint64>> known; // read at the first damaged part met
    for (;;) {
        sqlite3_reset(read);
        sqlite3_bind_int64(read, 1, from);
        int rc;
        bool stopped = false;
        bool any = false;
        qint64 last = from;
        while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
            last = sqlite3_column_int64(read, 0);
            any = true;
            if (row(read)) {
                stopped = true;
                break;
            }
        }
        sqlite3_reset(read);
        if (between)
            between();
        if (any) {
            if (last == std::numeric_limits<qint64>::max())
                return damaged ? SQLITE_CORRUPT : SQLITE_DONE;
            from = last + 1;
        }
        if (stopped)
            continue;
        if (rc == SQLITE_DONE)
            return damaged ? SQLITE_CORRUPT : SQLITE_DONE;
        if (!isCorrupt(rc))
            return rc;
        damaged = true;
        if (!known)
            known = indexedRowids(db, table);
        // A reading from `from` meets the damaged part.
        const Resume resume = pastDamage(read, from, *known);
        if (resume.rc == SQLITE_DONE || (resume.rc == SQLITE_ROW && resume.from <= from))
            return SQLITE_CORRUPT;
        if (resume.rc != SQLITE_ROW)
            return resume.rc;
        from = resume.from;
    }
}
