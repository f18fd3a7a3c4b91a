#pragma once

// A data control: a bar with first/previous/next/last buttons round a caption, stepping through
// the rows of a record source on a connection of its own to a database file. The rows are kept
// as their keys in the record source's order; each row is read from its table by key when the
// control arrives at it, so what other connections wrote meanwhile is seen. Widgets bound to a
// column show the current row and fill their columns when an edit is written (typed text
// composed, ComposedText.h). While it is open, the control holds its table in use (TableUse).

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class TableUse;

class DataControl : public QWidget
{
    Q_OBJECT

public:
    // The moves, as the validate signal names them.
    enum Action { MoveFirst = 1, MovePrevious = 2, MoveNext = 3, MoveLast = 4, AddNewRow = 5, Find = 8, Unload = 11 };

    // table: the table whose rows the record source lists; keyColumn: its key column.
    DataControl(const QString &table, const QString &keyColumn, QWidget *parent = nullptr);
    ~DataControl() override;

    void setDatabaseName(const QString &path) { m_databaseName = path; }
    QString databaseName() const { return m_databaseName; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }
    // What the program's own connection's writes wait for (the album's check at its opening):
    // this control's writes wait for it too.
    void setWriteVerdict(std::shared_ptr<WriteVerdict> verdict) { m_verdict = std::move(verdict); }
    // The record source: a query whose rows carry the key column; outside values go in as
    // bound values.
    void setRecordSource(const QString &sql, const QVariantList &params = {});
    QString recordSource() const { return m_sql; }
    QVariantList recordSourceParams() const { return m_params; }
    // The caption between the buttons (a record's name): shown as it is, cut at its end with "…"
    // where it has no room (the whole of it in the tool tip); caption() gives it as set.
    void setCaption(const QString &caption);
    QString caption() const;

    // A widget (line edit, text edit, check box) bound to a column; an empty column unbinds it.
    void setDataField(QWidget *control, const QString &column);
    QString dataField(QWidget *control) const;

    // Opens the connection when needed, runs the record source and moves to the first row.
    // Throws DbError when the source is refused; the list is then empty.
    void Refresh();
    // Closes the connection and releases the table.
    void close();
    bool isOpen() const { return m_db != nullptr; }

    int RecordCount() const { return int(m_keys.size()); }
    bool hasRow() const { return m_pos >= 0 && m_pos < m_keys.size() && m_row.has_value(); }
    bool eof() const { return m_pos >= m_keys.size(); }
    bool bof() const { return m_pos < 0; }
    int position() const { return m_pos; }
    QList<qint64> keys() const { return m_keys; }
    // Columns read with the keys for a list of the rows (a tree, say), so that listing them
    // needs no second query. listValue(i, c): list column c of the row at position i; a row
    // written through this control keeps its values current.
    void setListColumns(const QStringList &columns) { m_listColumns = columns; }
    QStringList listColumns() const { return m_listColumns; }
    const QVariant &listValue(int index, int column) const
    {
        return m_list.at(qsizetype(index) * m_listColumns.size() + column);
    }
    bool hasListRows() const
    {
        return !m_listColumns.isEmpty() && m_list.size() == m_keys.size() * m_listColumns.size();
    }
    // The current row's column; a NULL reads as an invalid QVariant. No row: 3021.
    QVariant field(const QString &column) const;

    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();
    // Moves to the row of that key; false (and no move) when the list has none.
    bool FindFirst(qint64 key);

    // Starts a new row: its key is readable at once (key()).
    void AddNew();
    void Edit();
    // Sets a column of the row being added or edited; a column set so wins over its bound
    // widget.
    void setField(const QString &column, const QVariant &value);
    // Writes the row: the bound widgets fill their columns. On an engine error the edit stays
    // open (throws DbError).
    void Update();
    void CancelUpdate();
    // Deletes the current row; the position stays on its place in the list (no row there).
    void Delete();
    bool editing() const { return m_editMode != EditNone; }
    bool adding() const { return m_editMode == EditAdd; }
    qint64 key() const; // the current (or new) row's key; 0 without one

    // The database this control works on (opened by Refresh).
    Database *database() const { return m_db.get(); }

signals:
    // Before each move; a handler may clear save, which keeps a pending edit from being written.
    void Validate(int action, bool &save);
    // After each move.
    void Reposition();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum EditMode { EditNone, EditAdd, EditEdit };
    void showCaption();
    void open();
    bool beforeMove(int action);
    void arrive(int pos);
    void readRow();
    void showBound();
    QVariant boundValue(QWidget *control) const;
    void setListValues(int index);

    QString m_table;
    QString m_keyColumn;
    QString m_databaseName;
    bool m_readOnly = false;
    std::shared_ptr<WriteVerdict> m_verdict;
    QString m_sql;
    QVariantList m_params;
    DatabasePtr m_db;
    std::unique_ptr<TableUse> m_use;
    QList<qint64> m_keys;
    QStringList m_listColumns;
    QVariantList m_list; // the list columns of each row, row after row, in step with m_keys
    int m_pos = -1;
    bool m_afterDelete = false;
    std::optional<QHash<QString, QVariant>> m_row; // lower-case column names
    QStringList m_columns;
    EditMode m_editMode = EditNone;
    qint64 m_newKey = 0;
    QHash<QString, QVariant> m_set; // columns set by setField during the edit
    QList<QPair<QPointer<QWidget>, QString>> m_bound;

    QLabel *m_caption = nullptr;
    QString m_captionText; // as given; the label shows it fitted
    QToolButton *m_first = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
};
