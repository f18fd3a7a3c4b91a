#pragma once

// A live cursor over one table in the order of one of its indexes (or in stored order).
// Every move and seek is a prepared, keyed query on that order, run when it is asked for:
// rows added or deleted by other statements are seen, and a deleted current row keeps its
// key so that Next/Previous go on from where it stood.
//
// Stepping reads ahead: a keyed query for Next (or Previous) reads a run of the following
// rows, and the steps after it take them from there while nothing has changed since they
// were read: no statement or change on this connection and no commit of any connection to
// the file (its change counter). Anything else drops them and the step runs its keyed query.
// No statement is left open between calls, so no read lock outlives a call.
//
// The order is the index's columns followed by the rowid, compared with the index's
// collations; NULLs come first, as they do in the index. After a successful update() the
// cursor sits on the row it stored.

#include "platform/db/DbConnection.h"
#include "platform/db/Recordset.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// An index's key columns as the cursor needs them.
struct IndexDef
{
    QString name;        // the system's name, as given to setIndex
    QString sqliteName;  // empty for the rowid order
    std::vector<int> cids;       // table column numbers (-1: the rowid)
    std::vector<QString> collations;
};

class TableCursor final : public Recordset
{
public:
    TableCursor(std::shared_ptr<DbConnection> conn, const QString &table); // unknown table: 3078

    // The index a system index name stands for: "<Table>_<Index>", or for "PrimaryKey" the
    // table's own primary key when no index carries that name.
    static std::optional<IndexDef> findIndex(DbConnection &conn, const QString &table, const QString &indexName);

    bool isTable() const override { return true; }
    void close() override;
    bool isOpen() const override;

    bool eof() const override;
    bool bof() const override;
    void moveFirst() override;
    void moveLast() override;
    void moveNext() override;
    void movePrevious() override;
    int recordCount() override;

    QStringList fieldNames() const override;
    QVariant field(const QString &name) const override;
    QVariant field(int index) const override;

    void setIndex(const QString &indexName) override;
    QString index() const override;
    // A failed seek leaves no current row: after "=", ">" and ">=" the cursor is at its end
    // (eof), after "<" and "<=" before its start (bof).
    void seek(SeekOp op, const QVariantList &keys) override;
    bool noMatch() const override;
    Bookmark bookmark() const override;
    void setBookmark(Bookmark b) override;
    void cancelUpdate() override;

private:
    void addNewRow() override;
    void editRow() override;
    void setRowField(const QString &name, const QVariant &value) override;
    void updateRow() override;
    void deleteCurrentRow() override;

    enum class State { OnRow, Eof, Bof, Empty, Deleted };
    enum class EditMode { None, Add, Edit };
    // The comparison a probe applies to one key column.
    enum class Cmp : quint8 { None, Gt, Ge, Lt, Le, IsNull, IsNotNull };

    // One keyed query: either a row-value comparison over the first `count` key columns, or
    // equality on the first `count` key columns (IS NULL where nullMask says so) followed by
    // `cmp` on the next one. `last` walks the order backwards.
    struct Probe
    {
        bool last = false;
        bool rowValue = false;
        int count = 0;
        Cmp cmp = Cmp::None;
        quint32 nullMask = 0;
        bool batch = false; // "LIMIT ?" instead of one row: reads ahead
        quint64 code() const
        {
            return quint64(last) | quint64(rowValue) << 1 | quint64(cmp) << 2 | quint64(count) << 5
                | quint64(nullMask) << 12 | quint64(batch) << 63;
        }
    };

    void check() const;
    void leaveEdit();
    int columnIndex(const QString &name) const; // 3265 when unknown
    void useIndex(IndexDef def);

    // Runs one probe with its values taken from `vals` (cells 0..); on a row, reads it as the
    // new current row and returns true.
    // The reads below go once more around damage the connection reads around (DbConnection).
    bool run(const Probe &p, const RowBuffer &vals, const int *cells);
    bool runOnce(const Probe &p, const RowBuffer &vals, const int *cells);
    bool fetch(sqlite3_stmt *s); // steps; a row becomes the current row
    sqlite3_stmt *statement(const Probe &p);
    QByteArray probeSql(const Probe &p) const;
    bool findFirst(const RowBuffer &vals, const int *cells, int count, bool inclusive);
    bool findLast(const RowBuffer &vals, const int *cells, int count, bool inclusive);
    bool findEqual(const RowBuffer &vals, const int *cells, int count);
    bool keyNullable(int k) const;
    void arrive(bool found, State otherwise);
    void loadRow(qint64 rowid); // by rowid; 3167 when gone
    void loadRowOnce(qint64 rowid);
    qint64 reserveNumber();
    qint64 nextFreeNumber();

    // Read-ahead of Next (dir 1) and Previous (dir -1).
    bool takeAhead(int dir);  // the next row read ahead, when still valid
    bool readAhead(int dir);  // keyed query reading a run of rows; false when none follows
    bool readAheadOnce(int dir);
    bool guardedPrefixSame(const RowBuffer &row, const RowBuffer &from) const;
    void dropAhead()
    {
        m_aheadCount = 0;
        m_aheadPos = 0;
        m_aheadDir = 0;
    }

    std::shared_ptr<DbConnection> m_conn;
    QString m_table;
    QByteArray m_quotedTable;
    QStringList m_names;             // table columns
    std::vector<bool> m_notNull;     // per column
    int m_rowidColumn = -1;          // the INTEGER PRIMARY KEY column, if any
    bool m_autoIncrement = false;
    QByteArray m_selectList;         // "rowid, col1, ..."
    QByteArray m_defaultsSql;        // evaluates the columns' default values

    IndexDef m_index;
    std::vector<QByteArray> m_keyExpr; // per key column incl. the trailing rowid
    std::vector<int> m_keyCells;       // row cells of the key columns incl. the rowid (cell 0)
    QByteArray m_orderAsc, m_orderDesc, m_from;
    QHash<quint64, sqlite3_stmt *> m_stmts; // this index's probes
    sqlite3_stmt *m_nextStmt = nullptr;     // the plain MoveNext probe, kept at hand

    RowBuffer m_row;   // current row (or the deleted row's values): cell 0 rowid, then columns
    RowBuffer m_spare; // where a probe reads, swapped in when it finds a row
    std::vector<RowBuffer> m_ahead; // rows read ahead, in the step's direction
    size_t m_aheadPos = 0;
    size_t m_aheadCount = 0;
    int m_aheadDir = 0;
    int m_aheadRun = 0;   // rows the next read-ahead asks for; grows while stepping goes on
    DbStamp m_aheadStamp; // what the rows read ahead rest on
    mutable std::vector<QVariant> m_conv; // fields converted from m_row
    mutable std::vector<char> m_converted;
    State m_state = State::Empty;
    bool m_noMatch = false;
    bool m_closed = false;

    EditMode m_edit = EditMode::None;
    std::vector<QVariant> m_pending;
    std::vector<char> m_dirty;
};
