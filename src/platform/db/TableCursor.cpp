/*
 * Serves one table as a row cursor whose moves, seeks and bookmarks become short keyed SELECTs.
 * useIndex turns the chosen index into key expressions, probeSql builds a query from a Probe, and
 * fetch puts the row found into m_row, whose cells also supply the key the next step starts from.
 * Single steps are served from m_ahead, a run of rows read in one query, as long as the stamp
 * taken with it still matches the database. An edit must be opened by addNewRow or editRow; its
 * values gather in m_pending until updateRow writes them and reloads the row, and a move, a seek
 * or a bookmark drops them.
 */
#include "platform/db/TableCursor.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Key values given to a seek sit in cells 0..k-1 of their buffer.
constexpr int kMaxKeyColumns = 30;
// The cell map for seek values, where value i sits in cell i; a table row needs m_keyCells
// instead, because its cells follow column order. Probes that bind nothing pass it too, as a
// filler.
const int *identityCells()
{
    static const auto cells = [] {
        std::array<int, kMaxKeyColumns + 1> a{};
        for (int i = 0; i <= kMaxKeyColumns; ++i)
            a[size_t(i)] = i;
        return a;
    }();
    return cells.data();
}

DbError deletedError()
{
    return DbError(DbErr::RecordDeleted, QStringLiteral("Record is deleted."));
}

DbError noEditError()
{
    return DbError(DbErr::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
}

DbError notAnIndexError(const QString &name)
{
    return DbError(DbErr::NotAnIndex, QStringLiteral("'%1' isn't an index in this table.").arg(name));
}

// Steps a cached statement whose one row holds one value; throws on an engine error.
QVariant stepValue(sqlite3 *db, sqlite3_stmt *s)
{
    StatementReset reset(s);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return columnValue(s, 0);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    // No row gives an invalid QVariant: reserveNumber reads it as "no sequence entry yet", while
    // the callers that convert straight to a number get 0.
    return QVariant();
}

void bindText(sqlite3 *db, sqlite3_stmt *s, int index, const QString &text)
{
    bindValue(db, s, index, QVariant(text));
}

// The case numbers are Cmp values cast to int, so enum and switch must change together. Cases 1 to
// 4 carry one parameter mark and the rest none, which is what runOnce relies on when it binds Gt
// to Le only.
const char *cmpText(int cmp)
{
    switch (cmp) {
    case 1: return " > ?";
    case 2: return " >= ?";
    case 3: return " < ?";
    case 4: return " <= ?";
    case 5: return " IS NULL";
    case 6: return " IS NOT NULL";
    default: return "";
    }
}

} // namespace

// Looks for a real index of that name first, then lets the primary key stand in for it. Gives
// nullopt when nothing fits or when the index found cannot order a cursor; setIndex turns that
// into an error.
std::optional<IndexDef> TableCursor::findIndex(DbConnection &conn, const QString &table, const QString &indexName)
{
    conn.check();
    sqlite3 *db = conn.db;
    IndexDef def;
    def.name = indexName;

    auto readColumns = [&](const QString &sqliteName) -> bool {
        OwnedStatement st(db, QStringLiteral("SELECT cid, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"));
        st.bindAll({sqliteName});
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            const int cid = sqlite3_column_int(st.get(), 0);
            if (cid < -1)
                return false; // an index on an expression cannot order a cursor
            def.cids.push_back(cid);
            def.collations.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1))));
        }
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc);
        def.sqliteName = sqliteName;
        // At most 30 index columns plus the rowid make 31 key parts, which fit the 31 entries of
        // identityCells and the 32 bits of a probe's null mask. On false the half-filled def must
        // not be used; both callers return nullopt then.
        return !def.cids.empty() && int(def.cids.size()) <= kMaxKeyColumns;
    };

    {
        OwnedStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                             "AND name = ? COLLATE NOCASE AND tbl_name = ? COLLATE NOCASE"));
        // Matching the table as well keeps an index of the same name on another table from being
        // taken.
        st.bindAll({Database::sqliteIndexName(table, indexName), table});
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
            // An index that exists but cannot be used ends the search here; the primary key does
            // not stand in for it.
            if (readColumns(name))
                return def;
            return std::nullopt;
        }
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc);
    }

    // No index of that name: the table's own primary key stands for "PrimaryKey", and an
    // integer key column (the rowid itself) for an index named after that column.
    const bool primaryKey = indexName.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0;
    OwnedStatement pk(db,
                      QStringLiteral("SELECT cid, type, name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"));
    pk.bindAll({table});
    struct KeyColumn
    {
        int cid;
        QString type;
        QString name;
    };
    std::vector<KeyColumn> pkCols;
    int rc;
    const auto text = [&](int col) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pk.get(), col)));
    };
    while ((rc = sqlite3_step(pk.get())) == SQLITE_ROW)
        pkCols.push_back({sqlite3_column_int(pk.get(), 0), text(1), text(2)});
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    // SQLite makes a key column the rowid itself only when it is the single key column and its
    // type is exactly INTEGER; a key declared INT gets an index of its own and goes on to the list
    // below.
    const bool rowidKey =
        pkCols.size() == 1 && pkCols[0].type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    if (rowidKey && (primaryKey || indexName.compare(pkCols[0].name, Qt::CaseInsensitive) == 0)) {
        // sqliteName stays empty, which tells useIndex to write no INDEXED BY.
        def.cids = {pkCols[0].cid};
        def.collations = {QStringLiteral("BINARY")};
        return def; // the rowid itself: no separate index
    }
    if (!primaryKey)
        return std::nullopt;
    // For a primary key that is not the rowid, SQLite builds an index itself and marks its origin
    // 'pk'; a table without a primary key has none and ends at nullopt.
    OwnedStatement list(db, QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'"));
    list.bindAll({table});
    rc = sqlite3_step(list.get());
    if (rc == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 0)));
        if (readColumns(name))
            return def;
        return std::nullopt;
    }
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    return std::nullopt;
}

// Reads the table's layout once and keeps it for the cursor's life, then stands on the first row
// in rowid order, or in state Empty when there is none. Throws TableNotFound for an unknown table.
TableCursor::TableCursor(std::shared_ptr<DbConnection> conn, const QString &table) : m_conn(std::move(conn))
{
    m_conn->check();
    sqlite3 *db = m_conn->db;
    {
        OwnedStatement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
        st.bindAll({table});
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE)
            throw DbError(DbErr::TableNotFound,
                          QStringLiteral("The database engine cannot find the input table or query '%1'. "
                                         "Make sure it exists and that its name is spelled correctly.")
                              .arg(table));
        if (rc != SQLITE_ROW)
            throwSqlite(db, rc);
        // Takes the name as the schema spells it, since the lookup ignored case but the later
        // comparison with sqlite_sequence.name does not.
        m_table = columnValue(st.get(), 0).toString();
        // The keyword is looked for in the stored CREATE TABLE text. It decides whether addNewRow
        // can hold a number for the new row or just work out a likely one.
        m_autoIncrement = columnValue(st.get(), 1).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    }
    m_quotedTable = quoteIdent(m_table);

    QByteArray defaults;
    int pkCount = 0;
    int pkCid = -1;
    bool pkInteger = false;
    {
        // The order by cid matters: useIndex takes a column's name from m_names by its cid.
        OwnedStatement st(db, QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"));
        st.bindAll({m_table});
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            const int cid = sqlite3_column_int(st.get(), 0);
            m_names << columnValue(st.get(), 1).toString();
            m_notNull.push_back(sqlite3_column_int(st.get(), 3) != 0);
            const QVariant dflt = columnValue(st.get(), 4);
            // Joins the defaults into one SELECT that addNewRow runs anew for each row, so an
            // expression such as CURRENT_TIMESTAMP is evaluated at that moment. Two columns, one
            // with default 0 and one with none, give "SELECT (0), NULL".
            defaults += (defaults.isEmpty() ? "SELECT " : ", ")
                + (dflt.isValid() ? '(' + dflt.toString().toUtf8() + ')' : QByteArray("NULL"));
            if (sqlite3_column_int(st.get(), 5) > 0) {
                ++pkCount;
                pkCid = cid;
                pkInteger = columnValue(st.get(), 2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            }
        }
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc);
    }
    // With a key of several columns, pkCid holds just the last one seen, so it counts only when
    // the key has a single column.
    if (pkCount == 1 && pkInteger)
        m_rowidColumn = pkCid;
    m_defaultsSql = defaults;

    // Fixes the cell layout used throughout: cell 0 is the rowid and column c is cell c + 1.
    m_selectList = "rowid";
    for (const QString &name : std::as_const(m_names))
        m_selectList += ", " + quoteIdent(name);

    // An IndexDef without columns means plain rowid order, the same state setIndex restores for an
    // empty name.
    IndexDef stored;
    useIndex(stored);
    const bool found = run(Probe{}, m_row, identityCells());
    m_state = found ? State::OnRow : State::Empty;
}

void TableCursor::check() const
{
    if (m_closed)
        throw closedError();
    m_conn->check();
}

// Makes no check first, so closing twice does no harm. The statements came from the connection's
// prepareCached; their pointers are forgotten here, not finalized.
void TableCursor::close()
{
    dropAhead();
    m_closed = true;
    m_stmts.clear();
    m_nextStmt = nullptr;
}

bool TableCursor::isOpen() const
{
    return !m_closed && m_conn->db;
}

// Throws away the values set so far without an error. From then on field() reads the current row
// again.
void TableCursor::leaveEdit()
{
    m_edit = EditMode::None;
    m_pending.clear();
    m_dirty.clear();
}

// Throws for an unknown name instead of returning -1, so callers can use the result as a subscript
// at once.
int TableCursor::columnIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    throw DbError(DbErr::FieldNotFound, QStringLiteral("Item not found in this collection."));
}

// ---------------------------------------------------------------- order and probes

void TableCursor::useIndex(IndexDef def)
{
    // Rows read ahead are in the old order and would be wrong neighbours in the new one.
    dropAhead();
    m_index = std::move(def);
    m_keyExpr.clear();
    m_keyCells.clear();
    // Builds two lists in step: the SQL text of each key part and the cell of m_row that holds its
    // value. An index on columns 2 and 0 gives cells 3, 1 and, with the rowid added below, 0.
    for (size_t k = 0; k < m_index.cids.size(); ++k) {
        const int cid = m_index.cids[k];
        if (cid < 0) {
            m_keyExpr.push_back("rowid");
            m_keyCells.push_back(0);
            continue;
        }
        QByteArray expr = quoteIdent(m_names.at(cid));
        // A column compares with its declared collation; name the index's one only where they
        // differ, since an explicit COLLATE keeps a row-value comparison off the index.
        const char *declared = nullptr;
        const QByteArray colName = m_names.at(cid).toUtf8();
        const QByteArray tableName = m_table.toUtf8();
        if (sqlite3_table_column_metadata(m_conn->db, "main", tableName.constData(), colName.constData(), nullptr,
                                          &declared, nullptr, nullptr, nullptr)
                != SQLITE_OK
            || !declared || m_index.collations[k].compare(QLatin1String(declared), Qt::CaseInsensitive) != 0)
            expr += " COLLATE " + m_index.collations[k].toUtf8();
        m_keyExpr.push_back(expr);
        m_keyCells.push_back(cid + 1);
    }
    // The rowid as last key part makes the order total. Without it, a step to "greater than this
    // key" would jump over the other rows that share the same index values.
    m_keyExpr.push_back("rowid");
    m_keyCells.push_back(0);

    // Every term is reversed in the descending order, the rowid too, so going back is the exact
    // mirror of going forward and the same index can serve both.
    m_orderAsc.clear();
    m_orderDesc.clear();
    for (const QByteArray &e : m_keyExpr) {
        if (!m_orderAsc.isEmpty()) {
            m_orderAsc += ", ";
            m_orderDesc += ", ";
        }
        m_orderAsc += e;
        m_orderDesc += e + " DESC";
    }
    m_from = " FROM " + m_quotedTable;
    // With INDEXED BY the engine refuses a query it cannot answer through this index, rather than
    // quietly choosing a slower plan.
    if (!m_index.sqliteName.isEmpty())
        m_from += " INDEXED BY " + quoteIdent(m_index.sqliteName);
    // The cached statements hold the old index's expressions, and the same probe now stands for
    // different SQL.
    m_stmts.clear();
    m_nextStmt = nullptr;
}

bool TableCursor::keyNullable(int k) const
{
    // Undoes the cid + 1 of useIndex, so the rowid's cell 0 gives -1. The rowid and the column
    // that stands for it cannot be NULL, even when the column is not declared NOT NULL.
    const int cid = m_keyCells[size_t(k)] - 1;
    return cid >= 0 && cid != m_rowidColumn && !m_notNull[size_t(cid)];
}

QByteArray TableCursor::probeSql(const Probe &p) const
{
    QByteArray where;
    // The row value form compares the first count key parts as one tuple: for keys a and rowid
    // with Gt it gives "(a, rowid) > (?, ?)". The single mark from cmpText is replaced by the
    // bracketed list.
    if (p.rowValue) {
        if (p.count == 1) {
            where = m_keyExpr[0] + cmpText(int(p.cmp));
        } else {
            QByteArray left, right;
            for (int i = 0; i < p.count; ++i) {
                left += (i ? ", " : "") + m_keyExpr[size_t(i)];
                right += i ? ", ?" : "?";
            }
            where = '(' + left + ')' + QByteArray(cmpText(int(p.cmp))).replace('?', '(' + right + ')');
        }
    } else {
        // The level form ties the first count key parts and applies cmp to the part after them.
        // With keys a, b and rowid, count 1, nullMask 1 and Gt it gives "a IS NULL AND b > ?",
        // with one parameter.
        for (int i = 0; i < p.count; ++i) {
            if (!where.isEmpty())
                where += " AND ";
            where += m_keyExpr[size_t(i)] + ((p.nullMask >> i) & 1 ? " IS NULL" : " = ?");
        }
        if (p.cmp != Cmp::None) {
            if (!where.isEmpty())
                where += " AND ";
            where += m_keyExpr[size_t(p.count)] + cmpText(int(p.cmp));
        }
    }
    QByteArray sql = "SELECT " + m_selectList + m_from;
    if (!where.isEmpty())
        sql += " WHERE " + where;
    // The last row is the first one in descending order. A batch takes its limit as a parameter,
    // so one statement serves runs of any length.
    sql += " ORDER BY " + (p.last ? m_orderDesc : m_orderAsc) + (p.batch ? " LIMIT ?" : " LIMIT 1");
    return sql;
}

// Looks the statement up by the probe's code, so the SQL text is put together just the first time
// a probe is met under the current index.
sqlite3_stmt *TableCursor::statement(const Probe &p)
{
    const quint64 code = p.code();
    if (sqlite3_stmt *s = m_stmts.value(code))
        return s;
    sqlite3_stmt *s = m_conn->prepareCached(probeSql(p));
    m_stmts.insert(code, s);
    return s;
}

// The work is handed over as a callable and must bear being started again: fetch replaces m_row
// only after the new row has been read, so the key values are still whole.
bool TableCursor::run(const Probe &p, const RowBuffer &vals, const int *cells)
{
    return readingAroundDamage(*m_conn, [&] { return runOnce(p, vals, cells); });
}

bool TableCursor::runOnce(const Probe &p, const RowBuffer &vals, const int *cells)
{
    sqlite3_stmt *s;
    if (!p.last && p.rowValue && p.cmp == Cmp::Gt && p.count == int(m_keyCells.size())) {
        if (!m_nextStmt)
            m_nextStmt = statement(p);
        s = m_nextStmt;
    } else {
        s = statement(p);
    }
    StatementReset reset(s);
    int param = 1;
    int rc = SQLITE_OK;
    if (p.rowValue) {
        for (int i = 0; i < p.count && rc == SQLITE_OK; ++i)
            rc = vals.bind(s, param++, cells[i]);
    } else {
        // A NULL key value was written as IS NULL by probeSql and has no mark, so it must take no
        // parameter number either; otherwise the values after it would land one place off.
        for (int i = 0; i < p.count && rc == SQLITE_OK; ++i) {
            if (!((p.nullMask >> i) & 1))
                rc = vals.bind(s, param++, cells[i]);
        }
        if (rc == SQLITE_OK && p.cmp >= Cmp::Gt && p.cmp <= Cmp::Le)
            rc = vals.bind(s, param++, cells[p.count]);
    }
    if (rc != SQLITE_OK)
        throwSqlite(m_conn->db, rc);
    return fetch(s);
}

// When no row is found, m_row stays as it was. The level walks in findFirst and findLast depend on
// this, since vals may be m_row itself and the next level binds from it again.
bool TableCursor::fetch(sqlite3_stmt *s)
{
    dropAhead();
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        // Reads into the spare buffer and swaps afterwards, so an error on the way leaves the old
        // row in place. The two buffers take turns and are not built anew for each row.
        m_spare.read(s);
        sqlite3_reset(s);
        std::swap(m_row, m_spare);
        // Clearing the flags is enough: field() ignores what m_conv still holds for a cell whose
        // flag is 0.
        m_converted.assign(size_t(m_row.size()), 0);
        if (m_conv.size() != m_converted.size())
            m_conv.resize(m_converted.size());
        return true;
    }
    if (rc != SQLITE_DONE)
        throwSqlite(m_conn->db, rc);
    return false;
}

// First row in the order whose first `count` key columns compare greater than (or, inclusive,
// equal to) the values. NULL is the lowest value, as in the index.
bool TableCursor::findFirst(const RowBuffer &vals, const int *cells, int count, bool inclusive)
{
    bool hasNull = false;
    for (int i = 0; i < count; ++i)
        hasNull = hasNull || vals.isNull(cells[i]);
    if (!hasNull) {
        // A row value comparison is NULL (false) only for rows that tie up to a NULL column,
        // and those rows are lower anyway.
        return run(Probe{false, true, count, inclusive ? Cmp::Ge : Cmp::Gt, 0}, vals, cells);
    }
    // With NULLs in the key, walk the levels: equal on the first i columns and greater on
    // column i, the deepest level first, since it lies nearest.
    for (int i = count - 1; i >= 0; --i) {
        // Bit m is set where key part m is NULL and must be matched with IS NULL. For the key
        // (NULL, 5, rowid 7), exclusive, the queries are "a IS NULL AND b = 5 AND rowid > 7", then
        // "a IS NULL AND b > 5", then "a IS NOT NULL".
        quint32 mask = 0;
        for (int m = 0; m < i; ++m)
            mask |= quint32(vals.isNull(cells[m])) << m;
        const bool valueNull = vals.isNull(cells[i]);
        // Above a NULL lies whatever is not NULL. Where equality counts too, a NULL value lets
        // every row of the level through, so no condition is needed.
        Cmp cmp;
        if (i == count - 1 && inclusive)
            cmp = valueNull ? Cmp::None : Cmp::Ge;
        else
            cmp = valueNull ? Cmp::IsNotNull : Cmp::Gt;
        if (run(Probe{false, false, i, cmp, mask}, vals, cells))
            return true;
    }
    return false;
}

// Last row in the order whose first `count` key columns compare lower than (or, inclusive,
// equal to) the values.
bool TableCursor::findLast(const RowBuffer &vals, const int *cells, int count, bool inclusive)
{
    bool hasNull = false;
    bool nullable = false;
    // Nullable columns count here even when the values hold no NULL: a row with a NULL lies below
    // them, yet "<" yields NULL for it and would leave it out.
    for (int i = 0; i < count; ++i) {
        hasNull = hasNull || vals.isNull(cells[i]);
        nullable = nullable || keyNullable(i);
    }
    if (!hasNull && !nullable)
        return run(Probe{true, true, count, inclusive ? Cmp::Le : Cmp::Lt, 0}, vals, cells);
    // Rows with a NULL where the values hold one are lower, but a row value comparison would
    // drop them: walk the levels, and within a level take the NULLs after the lower values.
    for (int i = count - 1; i >= 0; --i) {
        quint32 mask = 0;
        for (int m = 0; m < i; ++m)
            mask |= quint32(vals.isNull(cells[m])) << m;
        const bool orEqual = i == count - 1 && inclusive;
        if (!vals.isNull(cells[i])) {
            // For the values (5, 3), exclusive, with b nullable, this asks for a = 5 AND b < 3,
            // then a = 5 AND b IS NULL, and at the next level a < 5. The lower values must come
            // first because they lie nearer.
            if (run(Probe{true, false, i, orEqual ? Cmp::Le : Cmp::Lt, mask}, vals, cells))
                return true;
            if (keyNullable(i) && run(Probe{true, false, i, Cmp::IsNull, mask}, vals, cells))
                return true;
        } else if (orEqual) {
            // Nothing sorts below NULL, so a NULL value finds a row at its own level only when
            // equality is allowed; otherwise the walk goes one level up.
            if (run(Probe{true, false, i, Cmp::IsNull, mask}, vals, cells))
                return true;
        }
    }
    return false;
}

// NULL matches NULL here, unlike SQL's "=". If several rows share the values, the first in index
// order is taken, the lowest rowid among full duplicates.
bool TableCursor::findEqual(const RowBuffer &vals, const int *cells, int count)
{
    quint32 mask = 0;
    for (int m = 0; m < count; ++m)
        mask |= quint32(vals.isNull(cells[m])) << m;
    return run(Probe{false, false, count, Cmp::None, mask}, vals, cells);
}

void TableCursor::arrive(bool found, State otherwise)
{
    m_state = found ? State::OnRow : otherwise;
}

// ---------------------------------------------------------------- moves

bool TableCursor::eof() const
{
    check();
    // Empty counts as both eof and bof. Deleted counts as neither, since the cursor still has a
    // place to go on from.
    return m_state == State::Eof || m_state == State::Empty;
}

bool TableCursor::bof() const
{
    check();
    return m_state == State::Bof || m_state == State::Empty;
}

void TableCursor::moveFirst()
{
    check();
    leaveEdit();
    // A table without rows gives Empty rather than Eof, so that both ends are reported.
    arrive(run(Probe{false, false, 0, Cmp::None, 0}, m_row, identityCells()), State::Empty);
}

void TableCursor::moveLast()
{
    check();
    leaveEdit();
    arrive(run(Probe{true, false, 0, Cmp::None, 0}, m_row, identityCells()), State::Empty);
}

// From Bof this goes to the first row; from a row, or the place of a deleted one, it goes on from
// the key in m_row. Calling it at Eof or on an empty table throws.
void TableCursor::moveNext()
{
    check();
    if (m_state == State::Eof || m_state == State::Empty)
        throw noCurrentRecordError();
    leaveEdit();
    if (m_state == State::Bof)
        arrive(run(Probe{false, false, 0, Cmp::None, 0}, m_row, identityCells()), State::Empty);
    else if (!takeAhead(1))
        arrive(readAhead(1), State::Eof);
}

void TableCursor::movePrevious()
{
    check();
    if (m_state == State::Bof || m_state == State::Empty)
        throw noCurrentRecordError();
    leaveEdit();
    if (m_state == State::Eof)
        arrive(run(Probe{true, false, 0, Cmp::None, 0}, m_row, identityCells()), State::Empty);
    else if (!takeAhead(-1))
        arrive(readAhead(-1), State::Bof);
}

// ---------------------------------------------------------------- read-ahead

namespace {
// The first run takes 8 rows and each following one in the same direction twice as many, 16, 32
// and so on up to 256: a single step stays cheap and a long scan needs few queries.
constexpr int kFirstRun = 8;
constexpr int kLongestRun = 256;
} // namespace

bool TableCursor::takeAhead(int dir)
{
    // A run that is used up is not dropped here: its direction and m_aheadRun tell readAheadOnce
    // to fetch a longer one next.
    if (m_aheadDir != dir || m_aheadPos >= m_aheadCount)
        return false;
    // A kept row may be handed out only if nothing changed since it was read. The connection's own
    // counts are compared first, then the log index or the file counter, whichever the run was
    // stamped with; a reading that fails counts as a change.
    DbStamp now = m_conn->ownStamp();
    now.valid = true;
    if (now.statements != m_aheadStamp.statements || now.changes != m_aheadStamp.changes
        || !(m_aheadStamp.logIndex ? m_conn->readLogIndex(now) : m_conn->readFileCounter(now))
        || !(now == m_aheadStamp)) {
        dropAhead();
        return false;
    }
    // Swapping leaves the old row's buffer in the slot, where a later run reads into it again.
    std::swap(m_row, m_ahead[m_aheadPos++]);
    m_converted.assign(size_t(m_row.size()), 0);
    if (m_conv.size() != m_converted.size())
        m_conv.resize(m_converted.size());
    return true;
}

// Going backwards, a row value comparison passes over the rows that tie with the starting key
// up to a NULL in a nullable key column; they lie just below the last row that shares that
// tied part. A run read backwards is therefore cut where it leaves such a part, and the step
// there takes the keyed queries that see those rows.
bool TableCursor::guardedPrefixSame(const RowBuffer &row, const RowBuffer &from) const
{
    // Take keys a, b (nullable) and rowid, starting at (5, 3). The backward query returns (5, 2)
    // and then (4, 9), passing over (5, NULL). Since (4, 9) differs in a, the run ends after (5,
    // 2); the step from there gets an empty run and falls to findLast, which finds (5, NULL).
    for (int k = 1; k < int(m_keyCells.size()); ++k) {
        if (!keyNullable(k))
            continue;
        for (int m = 0; m < k; ++m) {
            if (!row.sameCell(m_keyCells[size_t(m)], from, m_keyCells[size_t(m)]))
                return false;
        }
    }
    return true;
}

bool TableCursor::readAhead(int dir)
{
    return readingAroundDamage(*m_conn, [&] { return readAheadOnce(dir); });
}

bool TableCursor::readAheadOnce(int dir)
{
    const int count = int(m_keyCells.size());
    bool hasNull = false;
    bool nullable = false;
    for (int i = 0; i < count; ++i) {
        hasNull = hasNull || m_row.isNull(m_keyCells[size_t(i)]);
        nullable = nullable || keyNullable(i);
    }
    if (hasNull) // rare: the level queries of a key with NULLs, one row at a time
        return dir > 0 ? findFirst(m_row, m_keyCells.data(), count, false)
                       : findLast(m_row, m_keyCells.data(), count, false);

    const int want = m_aheadDir == dir && m_aheadRun > 0 ? m_aheadRun : kFirstRun;
    // A strict comparison over the full key, rowid included. It needs the key values and not the
    // row itself, which is why a step also works from a deleted row.
    Probe p{dir < 0, true, count, dir < 0 ? Cmp::Lt : Cmp::Gt, 0};
    p.batch = true;
    sqlite3_stmt *s = statement(p);
    // Taken before the query runs, so a change this connection makes afterwards shows up as a
    // difference in takeAhead.
    DbStamp stamp = m_conn->ownStamp();
    // Write-ahead log: where the query starts a read of its own (or reads within this
    // connection's write), the log index read now is no later than the rows it reads, and a
    // later look at the index costs no statement. Within a read some other statement holds open,
    // the rows may be older than the index: the data version read under the query stands.
    const bool indexed = m_conn->wal && sqlite3_txn_state(m_conn->db, "main") != SQLITE_TXN_READ
        && m_conn->readLogIndex(stamp);
    int n = 0;
    {
        StatementReset reset(s);
        int rc = SQLITE_OK;
        int param = 1;
        for (int i = 0; i < count && rc == SQLITE_OK; ++i)
            rc = m_row.bind(s, param++, m_keyCells[size_t(i)]);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int(s, param, want);
        if (rc != SQLITE_OK)
            throwSqlite(m_conn->db, rc);
        // The buffer grows and is not cut back; m_aheadCount says how many of its slots belong to
        // the run.
        if (m_ahead.size() < size_t(want))
            m_ahead.resize(size_t(want));
        while (n < want) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throwSqlite(m_conn->db, rc);
            // The counter is read while the query holds its read lock: the rows and the
            // counter belong to the same state of the file.
            if (n == 0 && !indexed && !m_conn->readFileCounter(stamp))
                stamp.valid = false;
            m_ahead[size_t(n)].read(s);
            // The row just read is left out of the count. If it was the first one, n stays 0 and
            // the keyed queries below decide.
            if (dir < 0 && nullable && !guardedPrefixSame(m_ahead[size_t(n)], m_row))
                break;
            ++n;
        }
    }
    if (n == 0) {
        dropAhead();
        // An empty backward run does not prove the start was reached, as rows with a NULL key may
        // lie below. Going forward it does, because such rows sort lower than a key without NULLs.
        if (dir < 0 && nullable)
            return findLast(m_row, m_keyCells.data(), count, false);
        return false;
    }
    m_aheadDir = dir;
    m_aheadPos = 0;
    m_aheadCount = size_t(n);
    m_aheadStamp = stamp;
    m_aheadRun = std::min(want * 2, kLongestRun);
    std::swap(m_row, m_ahead[m_aheadPos++]);
    m_converted.assign(size_t(m_row.size()), 0);
    if (m_conv.size() != m_converted.size())
        m_conv.resize(m_converted.size());
    // The row already swapped into m_row is good for this step; it is the remaining ones that
    // could not be checked later.
    if (!stamp.valid)
        dropAhead(); // the rest cannot be vouched for
    return true;
}

int TableCursor::recordCount()
{
    check();
    return readingAroundDamage(*m_conn, [&] {
        sqlite3_stmt *s = m_conn->prepareCached("SELECT count(*) FROM " + m_quotedTable);
        return stepValue(m_conn->db, s).toInt();
    });
}

void TableCursor::setIndex(const QString &indexName)
{
    check();
    if (indexName.isEmpty()) {
        // The empty name goes back to rowid order. Neither the current row nor its state changes
        // with the index: the next move goes on from that row's key in the new order.
        useIndex(IndexDef{});
        return;
    }
    std::optional<IndexDef> def = findIndex(*m_conn, m_table, indexName);
    if (!def)
        throw notAnIndexError(indexName);
    // Reached only once the index is known to be usable, so a wrong name leaves the old order in
    // force.
    useIndex(std::move(*def));
}

QString TableCursor::index() const
{
    check();
    return m_index.name;
}

void TableCursor::seek(SeekOp op, const QVariantList &keys)
{
    check();
    leaveEdit();
    // Counts the index's own columns, without the rowid that useIndex adds, so a caller cannot
    // seek by rowid unless the index is on it.
    const int n = int(m_index.cids.size());
    if (n == 0)
        throw DbError(DbErr::NoCurrentIndex, QStringLiteral("Operation invalid without a current index."));
    const int k = int(keys.size());
    if (k == 0 || k > n)
        throw DbError(DbErr::InvalidArgument, QStringLiteral("Invalid argument."));
    RowBuffer values;
    for (const QVariant &v : keys)
        values.append(v);
    const int *cells = identityCells();
    // Missing trailing values count lower than any value: a partial key is never equal to a
    // row's key, so ">" and ">=" both start at the first row with that prefix, and "<" and
    // "<=" both end before it.
    bool found = false;
    // Among equal keys, "=" and ">=" land on the first row and "<=" on the last. With keys 10, 20,
    // 20, seeking "= 20" gives the first 20 and "<= 20" the second, while ">" 20 finds nothing.
    switch (op) {
    case SeekOp::Eq:
        found = findEqual(values, cells, k);
        break;
    case SeekOp::Gt:
        found = k < n ? findFirst(values, cells, k, true) : findFirst(values, cells, n, false);
        break;
    case SeekOp::Ge:
        found = findFirst(values, cells, k, true);
        break;
    case SeekOp::Lt:
        found = findLast(values, cells, k, false);
        break;
    case SeekOp::Le:
        found = k < n ? findLast(values, cells, k, false) : findLast(values, cells, n, true);
        break;
    }
    m_noMatch = !found;
    // A miss leaves the cursor beyond the end it searched towards: "<" 10 on those keys gives Bof,
    // from where moveNext goes to the first row.
    arrive(found, op == SeekOp::Lt || op == SeekOp::Le ? State::Bof : State::Eof);
}

bool TableCursor::noMatch() const
{
    check();
    return m_noMatch;
}

// The bookmark is the rowid, so it does not depend on the index and can still be used after
// setIndex.
Bookmark TableCursor::bookmark() const
{
    check();
    if (m_state == State::Deleted)
        throw deletedError();
    if (m_state != State::OnRow)
        throw noCurrentRecordError();
    return m_row.integer(0);
}

void TableCursor::loadRow(qint64 rowid)
{
    readingAroundDamage(*m_conn, [&] { loadRowOnce(rowid); });
}

void TableCursor::loadRowOnce(qint64 rowid)
{
    // Goes by rowid without the INDEXED BY of m_from, which would force the search through the
    // chosen index.
    sqlite3_stmt *s = m_conn->prepareCached("SELECT " + m_selectList + " FROM " + m_quotedTable + " WHERE rowid = ?");
    StatementReset reset(s);
    sqlite3_bind_int64(s, 1, rowid);
    // Thrown before the state is touched, so a bookmark to a missing row leaves the cursor where
    // it was.
    if (!fetch(s))
        throw deletedError();
    m_state = State::OnRow;
}

void TableCursor::setBookmark(Bookmark b)
{
    check();
    leaveEdit();
    loadRow(b);
}

// ---------------------------------------------------------------- fields

QStringList TableCursor::fieldNames() const
{
    check();
    return m_names;
}

QVariant TableCursor::field(const QString &name) const
{
    check();
    return field(columnIndex(name));
}

QVariant TableCursor::field(int index) const
{
    check();
    if (index < 0 || index >= m_names.size())
        throw DbError(DbErr::FieldNotFound, QStringLiteral("Item not found in this collection."));
    // During an edit the pending values answer, whatever the state: a row being added to an empty
    // table can be read although there is no current row.
    if (m_edit != EditMode::None)
        return m_pending[size_t(index)];
    if (m_state == State::Deleted)
        throw deletedError();
    if (m_state != State::OnRow)
        throw noCurrentRecordError();
    const size_t cell = size_t(index) + 1;
    // Converts a cell on first use and keeps the result until the row changes. This const method
    // therefore writes to the cursor, and two threads must not read fields of one cursor at once.
    if (!m_converted[cell]) {
        m_conv[cell] = m_row.value(int(cell));
        m_converted[cell] = 1;
    }
    return m_conv[cell];
}

// ---------------------------------------------------------------- changes

void TableCursor::addNewRow()
{
    check();
    sqlite3 *db = m_conn->db;
    m_pending.assign(size_t(m_names.size()), QVariant());
    if (!m_defaultsSql.isEmpty()) {
        sqlite3_stmt *s = m_conn->prepareCached(m_defaultsSql);
        StatementReset reset(s);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            for (int c = 0; c < int(m_names.size()); ++c)
                m_pending[size_t(c)] = columnValue(s, c);
        } else if (rc != SQLITE_DONE) {
            throwSqlite(db, rc);
        }
    }
    // The number can be read as soon as the row is begun. It is reserved only where the table
    // keeps a sequence and can be written; otherwise it is an estimate.
    if (m_rowidColumn >= 0)
        m_pending[size_t(m_rowidColumn)] = m_autoIncrement && !sqlite3_db_readonly(db, "main") && !m_conn->writesRefused()
            ? reserveNumber()
            : nextFreeNumber();
    // The defaults are there to be read and are not marked as changed, so updateRow leaves those
    // columns out and the engine fills them in.
    m_dirty.assign(size_t(m_names.size()), 0);
    m_edit = EditMode::Add;
}

// The number a new row would get, not held for it: for a table whose numbers are not kept
// (no AUTOINCREMENT), or one that cannot be written anyway.
qint64 TableCursor::nextFreeNumber()
{
    // With a sequence at 12 and a highest rowid of 9 the result is 13, as numbers of deleted rows
    // are not used again. An empty table without a sequence entry gives 1.
    sqlite3 *db = m_conn->db;
    QByteArray sql;
    if (m_autoIncrement)
        sql = "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?), 0), "
              "coalesce((SELECT max(rowid) FROM " + m_quotedTable + "), 0)) + 1";
    else
        sql = "SELECT coalesce(max(rowid), 0) + 1 FROM " + m_quotedTable;
    sqlite3_stmt *s = m_conn->prepareCached(sql);
    if (m_autoIncrement)
        bindText(db, s, 1, m_table);
    return stepValue(db, s).toLongLong();
}

// Hands out the new row's number and holds it: the table's sequence moves past it at once, so
// no other cursor, statement or connection gets it before this row is stored, and it is never
// handed out again, stored or not.
qint64 TableCursor::reserveNumber()
{
    sqlite3 *db = m_conn->db;
    const QByteArray highest = "coalesce((SELECT max(rowid) FROM " + m_quotedTable + "), 0)";
    sqlite3_stmt *find = m_conn->prepareCached("SELECT rowid FROM sqlite_sequence WHERE name = ?");
    // By rowid, one row: the engine then needs no statement journal for the change.
    sqlite3_stmt *bump = m_conn->prepareCached("UPDATE sqlite_sequence SET seq = max(seq, " + highest
                                               + ") + 1 WHERE rowid = ?");
    sqlite3_stmt *read = m_conn->prepareCached("SELECT seq FROM sqlite_sequence WHERE rowid = ?");
    sqlite3_stmt *first = m_conn->prepareCached("INSERT INTO sqlite_sequence (name, seq) VALUES (?, "
                                                + highest + " + 1)");
    // Alone, the statements run in a transaction of their own that takes the write lock
    // first, waiting on the busy timeout; inside the caller's transaction they are part of it.
    const bool own = sqlite3_get_autocommit(db) != 0;
    auto exec = [db](const char *sql) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(db, rc);
    };
    auto stepDone = [db](sqlite3_stmt *s) {
        StatementReset reset(s);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc);
    };
    if (own)
        exec("BEGIN IMMEDIATE");
    try {
        bindText(db, find, 1, m_table);
        QVariant row = stepValue(db, find);
        // The sequence may lag behind the table, so the higher of the two counts: seq 12 with a
        // highest rowid of 15 moves to 16.
        if (row.isValid()) {
            sqlite3_bind_int64(bump, 1, row.toLongLong());
            stepDone(bump);
        } else {
            // SQLite adds a table's sequence entry with its first insert, so a fresh table has
            // none yet and it is made here.
            bindText(db, first, 1, m_table);
            stepDone(first);
            // This is the rowid of the new sequence entry, not the number handed out; the read
            // below needs it.
            row = QVariant(qint64(sqlite3_last_insert_rowid(db)));
        }
        sqlite3_bind_int64(read, 1, row.toLongLong());
        // Read back before the COMMIT, while the write lock still keeps other connections from
        // moving the sequence on.
        const qint64 number = stepValue(db, read).toLongLong();
        if (own)
            exec("COMMIT");
        return number;
    } catch (...) {
        // Some errors make SQLite roll back by itself; autocommit is then on again and a ROLLBACK
        // would fail. Inside a caller's transaction nothing is undone here, as that decision is
        // the caller's.
        if (own && !sqlite3_get_autocommit(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            forgetUndonePages(db);
        }
        throw;
    }
}

void TableCursor::editRow()
{
    check();
    if (m_state == State::Deleted)
        throw deletedError();
    if (m_state != State::OnRow)
        throw noCurrentRecordError();
    m_pending.resize(size_t(m_names.size()));
    // Copies the whole row, so field() gives the unchanged columns too while the edit is open.
    for (int c = 0; c < int(m_names.size()); ++c)
        m_pending[size_t(c)] = m_row.value(c + 1);
    m_dirty.assign(size_t(m_names.size()), 0);
    m_edit = EditMode::Edit;
}

void TableCursor::setRowField(const QString &name, const QVariant &value)
{
    check();
    const int c = columnIndex(name);
    if (m_edit == EditMode::None)
        throw noEditError();
    m_pending[size_t(c)] = value;
    // The column counts as changed even if the value equals the old one, and will be written.
    m_dirty[size_t(c)] = 1;
}

void TableCursor::updateRow()
{
    check();
    if (m_edit == EditMode::None)
        throw noEditError();
    m_conn->checkWritable();
    sqlite3 *db = m_conn->db;
    // Writes only what was set, so an edit does not overwrite other columns with the values read
    // earlier. A new row also gets its number, so that the one the caller saw is the one stored.
    std::vector<int> cols;
    for (int c = 0; c < int(m_names.size()); ++c) {
        if (m_dirty[size_t(c)] || (m_edit == EditMode::Add && c == m_rowidColumn))
            cols.push_back(c);
    }
    qint64 rowid = 0;
    if (m_edit == EditMode::Add) {
        QByteArray sql = "INSERT INTO " + m_quotedTable;
        // SQL has no form with an empty column list, so a row with nothing to write needs this
        // one.
        if (cols.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            QByteArray names, marks;
            for (int c : cols) {
                names += (names.isEmpty() ? "" : ", ") + quoteIdent(m_names.at(c));
                marks += marks.isEmpty() ? "?" : ", ?";
            }
            sql += " (" + names + ") VALUES (" + marks + ')';
        }
        sqlite3_stmt *s = m_conn->prepareCached(sql);
        StatementReset reset(s);
        for (size_t i = 0; i < cols.size(); ++i)
            bindValue(db, s, int(i) + 1, m_pending[size_t(cols[i])]);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc);
        rowid = sqlite3_last_insert_rowid(db);
    } else {
        rowid = m_row.integer(0);
        // An edit without changes writes nothing, but the reload below still runs and throws if
        // the row has gone.
        if (!cols.empty()) {
            QByteArray sets;
            for (int c : cols)
                sets += (sets.isEmpty() ? "" : ", ") + quoteIdent(m_names.at(c)) + " = ?";
            sqlite3_stmt *s = m_conn->prepareCached("UPDATE " + m_quotedTable + " SET " + sets + " WHERE rowid = ?");
            StatementReset reset(s);
            for (size_t i = 0; i < cols.size(); ++i)
                bindValue(db, s, int(i) + 1, m_pending[size_t(cols[i])]);
            sqlite3_bind_int64(s, int(cols.size()) + 1, rowid);
            // An UPDATE that matches no row is no error to SQLite; the unchanged total is what
            // shows that the row was deleted in the meantime.
            const sqlite3_int64 before = sqlite3_total_changes64(db);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                throwSqlite(db, rc);
            if (sqlite3_total_changes64(db) == before)
                throw deletedError();
            // The update may have changed the rowid itself, and the reload must look under the new
            // one.
            if (m_rowidColumn >= 0 && m_dirty[size_t(m_rowidColumn)])
                rowid = m_pending[size_t(m_rowidColumn)].toLongLong();
        }
    }
    // Reached only after a successful write: if an engine call throws, the edit stays open and can
    // be corrected or cancelled. The reload then brings in what the engine stored, defaults
    // included, and moves the cursor onto an added row.
    leaveEdit();
    loadRow(rowid);
}

void TableCursor::cancelUpdate()
{
    check();
    if (m_edit == EditMode::None)
        throw noEditError();
    // The cursor stays where it was before the edit. A number reserved by addNewRow is not given
    // back.
    leaveEdit();
}

void TableCursor::deleteCurrentRow()
{
    check();
    // An open edit is dropped even when the delete is then refused for lack of a current row.
    leaveEdit();
    if (m_state == State::Deleted)
        throw deletedError();
    if (m_state != State::OnRow)
        throw noCurrentRecordError();
    m_conn->checkWritable();
    sqlite3 *db = m_conn->db;
    sqlite3_stmt *s = m_conn->prepareCached("DELETE FROM " + m_quotedTable + " WHERE rowid = ?");
    StatementReset reset(s);
    sqlite3_bind_int64(s, 1, m_row.integer(0));
    // A row that is already gone is no error here: the DELETE matches nothing and the cursor still
    // ends as Deleted.
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    // The row's values stay: its key is where Next and Previous go on from.
    m_state = State::Deleted;
}
