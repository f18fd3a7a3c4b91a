/*
 * Walks a list of record keys, reading one whole row at a time from the table into the bound
 * controls and writing them back. Refresh opens the database if needed, runs the record source and
 * lands on the first key. A move first settles an open edit in beforeMove; arrive then reads the
 * row, fills the controls and emits Reposition. AddNew or Edit opens an edit, setField adds
 * values, and Update or CancelUpdate ends it. m_keys, m_list and m_pos must stay in step, m_list
 * being laid out as one run of list columns per key.
 */
#include "platform/forms/DataControl.h"

#include "platform/base/ComposedText.h"
#include "platform/db/TableUse.h"
#include "platform/forms/PlainText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Table and column names cannot be bound as parameters, so they go into the SQL text as quoted
// identifiers. A quote inside the name is doubled: a"b becomes "a""b".
QString quoted(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QToolButton *stepButton(const QString &name, Qt::ArrowType arrow, bool bar, bool barAfter, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setFixedWidth(bar ? 26 : 22);
    // First and last carry a bar beside their arrow, drawn as text.
    if (bar) {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(barAfter ? QStringLiteral("\u25B6|") : QStringLiteral("|\u25C0"));
    }
    return button;
}

} // namespace

DataControl::DataControl(const QString &table, const QString &keyColumn, QWidget *parent)
    : QWidget(parent), m_table(table), m_keyColumn(keyColumn)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 255, 192));
    setPalette(pal);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_first = stepButton(QStringLiteral("First"), Qt::NoArrow, true, false, this);
    m_prev = stepButton(QStringLiteral("Previous"), Qt::LeftArrow, false, false, this);
    m_caption = new PlainLabel(this);
    m_caption->setObjectName(QStringLiteral("Caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    // Its room is what the buttons leave: a long caption is cut at its end, not on both sides.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_next = stepButton(QStringLiteral("Next"), Qt::RightArrow, false, false, this);
    m_last = stepButton(QStringLiteral("Last"), Qt::NoArrow, true, true, this);
    layout->addWidget(m_first);
    layout->addWidget(m_prev);
    layout->addWidget(m_caption, 1);
    layout->addWidget(m_next);
    layout->addWidget(m_last);
    // The buttons use the same move methods as code does, so a click also emits Validate and
    // settles an open edit.
    connect(m_first, &QToolButton::clicked, this, [this] { moveFirst(); });
    connect(m_prev, &QToolButton::clicked, this, [this] { movePrevious(); });
    connect(m_next, &QToolButton::clicked, this, [this] { moveNext(); });
    connect(m_last, &QToolButton::clicked, this, [this] { moveLast(); });
}

DataControl::~DataControl()
{
    close();
}

void DataControl::setRecordSource(const QString &sql, const QVariantList &params)
{
    // Only stored: the rows change at the next Refresh, which runs this query.
    m_sql = sql;
    m_params = params;
}

void DataControl::setCaption(const QString &caption)
{
    m_captionText = caption;
    showCaption();
}

QString DataControl::caption() const
{
    return m_captionText;
}

void DataControl::showCaption()
{
    // A record's name, as it is; cut with "…" where it is longer than the room, whole in the
    // tool tip.
    const QString shown = ShownName(m_captionText);
    // Before the control is laid out the room can be 0 or less; the text is then set whole, and
    // resizeEvent fits it later. The full caption stays in m_captionText, so each fitting starts
    // from it and not from an already cut text.
    const int room = m_caption->contentsRect().width() - 2 * m_caption->margin();
    const QString fitted = room > 0 ? m_caption->fontMetrics().elidedText(shown, Qt::ElideRight, room) : shown;
    m_caption->setText(fitted);
    m_caption->setToolTip(PlainToolTip(fitted != shown ? m_captionText : QString()));
}

void DataControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showCaption();
}

void DataControl::setDataField(QWidget *control, const QString &column)
{
    // An earlier binding of this control goes first, so a control has at most one column; an empty
    // column name just unbinds it.
    for (int i = 0; i < m_bound.size(); ++i) {
        if (m_bound[i].first == control) {
            m_bound.removeAt(i);
            break;
        }
    }
    if (!column.isEmpty())
        m_bound.append({QPointer<QWidget>(control), column});
}

QString DataControl::dataField(QWidget *control) const
{
    for (const auto &binding : m_bound) {
        if (binding.first == control)
            return binding.second;
    }
    return QString();
}

void DataControl::open()
{
    // Refresh calls this each time; a connection already open is kept, along with its column
    // names.
    if (m_db)
        return;
    m_db = Database::open(m_databaseName, false, m_readOnly);
    if (m_verdict && !m_readOnly)
        m_db->holdWritesFor(m_verdict);
    m_use = std::make_unique<TableUse>(m_table);
    m_columns.clear();
    const RecordsetPtr info = m_db->openQuery(QStringLiteral("PRAGMA table_info(") + quoted(m_table) + QLatin1Char(')'));
    for (; !info->eof(); info->moveNext())
        m_columns << info->field(QStringLiteral("name")).toString();
}

void DataControl::close()
{
    m_keys.clear();
    m_list.clear();
    m_pos = -1;
    m_row.reset();
    m_editMode = EditNone;
    m_set.clear();
    m_use.reset();
    if (m_db) {
        // Moved out of m_db first, so the control counts as closed even if closing throws. The
        // error is swallowed because the destructor calls this, and an exception leaving a
        // destructor would end the program.
        DatabasePtr db = std::move(m_db);
        try {
            db->close();
        } catch (const DbError &) {
        }
    }
}

void DataControl::Refresh()
{
    open();
    // An open edit is dropped here without Validate and without being saved.
    m_editMode = EditNone;
    m_set.clear();
    m_keys.clear();
    m_list.clear();
    m_row.reset();
    m_pos = -1;
    // Only the keys are kept (each row is read when the control moves to it), so only the key
    // column is read, with the list columns when there are any; SQLite keeps the inner order
    // of a subquery read as it stands.
    QString select = quoted(m_keyColumn);
    for (const QString &column : std::as_const(m_listColumns))
        select += QStringLiteral(", ") + quoted(column);
    const RecordsetPtr rows =
        m_db->openQuery(QStringLiteral("SELECT ") + select + QStringLiteral(" FROM (") + m_sql + QStringLiteral(")"),
                        m_params);
    const int listed = int(m_listColumns.size());
    const int count = rows->recordCount();
    m_keys.reserve(count);
    m_list.reserve(qsizetype(count) * listed);
    for (; !rows->eof(); rows->moveNext()) {
        m_keys << rows->field(0).toLongLong();
        // The values of all rows lie end to end: with 2 list columns, row 3 takes entries 6 and 7.
        for (int c = 1; c <= listed; ++c)
            m_list << rows->field(c);
    }
    // Also called when no rows came back: readRow then finds position 0 outside the list, the
    // bound controls go blank and Reposition is still emitted.
    arrive(0);
}

QVariant DataControl::field(const QString &column) const
{
    if (!m_row)
        throw DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
    // readRow stores the names in lower case, so the lookup ignores the case of column.
    const auto found = m_row->constFind(column.toLower());
    if (found == m_row->constEnd())
        throw DbError(DbErr::FieldNotFound, QStringLiteral("Item not found in this collection."));
    return *found;
}

qint64 DataControl::key() const
{
    // While a row is being added its coming key is given, though the row is not yet in the table
    // or in m_keys.
    if (m_editMode == EditAdd)
        return m_newKey;
    return hasRow() ? m_keys.at(m_pos) : 0;
}

bool DataControl::beforeMove(int action)
{
    // Validate goes out before every move, with or without an open edit. The mode is tested again
    // afterwards because a handler may have ended the edit itself, and Update would then throw.
    bool save = m_editMode != EditNone;
    emit Validate(action, save);
    if (m_editMode != EditNone) {
        if (save)
            Update();
        else
            CancelUpdate();
    }
    return true;
}

void DataControl::arrive(int pos)
{
    // The position set next is a real one again, so moveNext must go back to adding 1. Reposition
    // comes last, so that its handlers find the new row read and the controls filled.
    m_afterDelete = false;
    m_pos = pos;
    readRow();
    showBound();
    emit Reposition();
}

void DataControl::readRow()
{
    // Cleared first, so that a position before the first or after the last key, or a failing
    // query, leaves no old row behind.
    m_row.reset();
    if (!m_db || m_pos < 0 || m_pos >= m_keys.size())
        return;
    // Read from the table by key and not from the record source, so every column of the table can
    // be bound or asked for, even one the source leaves out.
    const RecordsetPtr rs = m_db->openQuery(QStringLiteral("SELECT * FROM ") + quoted(m_table) + QStringLiteral(" WHERE ")
                                                + quoted(m_keyColumn) + QStringLiteral(" = ?"),
                                            {m_keys.at(m_pos)});
    if (rs->eof())
        return; // deleted elsewhere: no row here
    QHash<QString, QVariant> row;
    const QStringList names = rs->fieldNames();
    for (int i = 0; i < names.size(); ++i)
        row.insert(names.at(i).toLower(), rs->field(i));
    m_row = std::move(row);
}

void DataControl::showBound()
{
    for (const auto &binding : m_bound) {
        QWidget *control = binding.first;
        // The binding holds a QPointer, which turns null once the control is destroyed.
        if (!control)
            continue;
        QVariant value;
        // Without a row, or with a column the row does not have, value stays null: texts are
        // emptied and boxes unchecked. A box is checked for any number but 0, so -1 counts as
        // checked.
        if (m_row)
            value = m_row->value(binding.second.toLower());
        if (auto *line = qobject_cast<QLineEdit *>(control))
            line->setText(value.isNull() ? QString() : value.toString());
        else if (auto *text = qobject_cast<QTextEdit *>(control))
            text->setPlainText(value.isNull() ? QString() : value.toString());
        else if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setChecked(!value.isNull() && value.toInt() != 0);
    }
}

QVariant DataControl::boundValue(QWidget *control) const
{
    // What was typed (or pasted, with its marks apart) is stored composed.
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return ComposedText(line->text());
    if (auto *text = qobject_cast<QTextEdit *>(control))
        return ComposedText(text->toPlainText());
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->isChecked();
    return QVariant();
}

void DataControl::moveFirst()
{
    beforeMove(MoveFirst);
    arrive(0);
}

void DataControl::movePrevious()
{
    beforeMove(MovePrevious);
    // From the first row this goes to -1, before the first, where there is no row. m_pos is read
    // after beforeMove because saving an added row there moves it to the end of the list.
    arrive(m_pos <= 0 ? -1 : m_pos - 1);
}

void DataControl::moveNext()
{
    beforeMove(MoveNext);
    // After a delete the position already stands on the row that followed.
    const int next = m_afterDelete ? m_pos : m_pos + 1;
    // Stops at one past the last key, where there is no row: with 5 keys, going on from position 4
    // or 5 gives 5.
    arrive(qMin(next, int(m_keys.size())));
}

void DataControl::moveLast()
{
    beforeMove(MoveLast);
    // With no keys this is -1, a position without a row.
    arrive(int(m_keys.size()) - 1);
}

bool DataControl::FindFirst(qint64 key)
{
    // Looked up before beforeMove, so a key that is not in the list leaves the position and an
    // open edit alone. Saving an added row appends its key, so the index found still holds.
    const int at = int(m_keys.indexOf(key));
    if (at < 0)
        return false;
    beforeMove(Find);
    arrive(at);
    return true;
}

void DataControl::AddNew()
{
    if (!m_db)
        throw DbError(DbErr::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    if (m_readOnly)
        throw DbError(DbErr::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    // The new key is one above both the highest key in the table and the last one SQLite recorded
    // for an AUTOINCREMENT table, so that the key of a deleted last row is not given again.
    // Highest 7 and recorded 9 give 10.
    const qint64 highest = m_db->scalar(QStringLiteral("SELECT max(") + quoted(m_keyColumn) + QStringLiteral(") FROM ")
                                        + quoted(m_table))
                               .toLongLong();
    qint64 sequence = 0;
    // SQLite creates sqlite_sequence only once a table with AUTOINCREMENT exists; asking it
    // without this test would be an error.
    if (m_db->tableExists(QStringLiteral("sqlite_sequence")))
        sequence = m_db->scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {m_table}).toLongLong();
    m_newKey = qMax(highest, sequence) + 1;
    m_editMode = EditAdd;
    m_set.clear();
}

void DataControl::Edit()
{
    if (!hasRow())
        throw DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
    if (m_readOnly)
        throw DbError(DbErr::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    // A second Edit, or an Edit during AddNew, keeps the mode and the values set so far.
    if (m_editMode == EditNone) {
        m_editMode = EditEdit;
        m_set.clear();
    }
}

void DataControl::setField(const QString &column, const QVariant &value)
{
    if (m_editMode == EditNone)
        throw DbError(DbErr::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    m_set.insert(column, value);
}

void DataControl::Update()
{
    if (m_editMode == EditNone)
        throw DbError(DbErr::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // The bound controls give the first values, and those from setField replace them. SQLite
    // column names ignore case, so a bound "name" is removed when "Name" was set; otherwise the
    // statement would name the column twice.
    QHash<QString, QVariant> values;
    for (const auto &binding : m_bound) {
        if (binding.first)
            values.insert(binding.second, boundValue(binding.first));
    }
    for (auto it = m_set.constBegin(); it != m_set.constEnd(); ++it) {
        for (const QString &bound : values.keys()) {
            if (bound.compare(it.key(), Qt::CaseInsensitive) == 0)
                values.remove(bound);
        }
        values.insert(it.key(), it.value());
    }
    QStringList names;
    QVariantList params;
    // Names and values are gathered in the same pass, since a hash has no fixed order and each
    // mark must meet its own value.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        names << quoted(it.key());
        params << toStoredValue(it.value());
    }
    if (m_editMode == EditAdd) {
        QStringList marks;
        // One mark more than there are names, the first being for the key: two names give three
        // marks.
        for (int i = 0; i <= names.size(); ++i)
            marks << QStringLiteral("?");
        m_db->execute(QStringLiteral("INSERT INTO ") + quoted(m_table) + QStringLiteral(" (") + quoted(m_keyColumn)
                          + (names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")))
                          + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                      QVariantList{m_newKey} + params);
        // The edit ends only after the statement has run; if it throws, the mode and the set
        // values are still there for another Update or a CancelUpdate.
        m_editMode = EditNone;
        m_set.clear();
        // The new row joins the list at its end; a refresh puts it where the query orders it.
        m_keys << m_newKey;
        m_pos = int(m_keys.size()) - 1;
        readRow();
        // The list values grow only if they matched the keys before this row was added. With 3
        // list columns and now 5 keys, 12 entries must be there; they become 15, and setListValues
        // fills 12 to 14.
        if (!m_listColumns.isEmpty() && m_list.size() == (m_keys.size() - 1) * m_listColumns.size()) {
            m_list.resize(m_keys.size() * m_listColumns.size());
            setListValues(m_pos);
        }
        return;
    }
    if (!names.isEmpty()) {
        QStringList sets;
        for (const QString &name : names)
            sets << name + QStringLiteral(" = ?");
        m_db->execute(QStringLiteral("UPDATE ") + quoted(m_table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                          + QStringLiteral(" WHERE ") + quoted(m_keyColumn) + QStringLiteral(" = ?"),
                      params + QVariantList{m_keys.at(m_pos)});
    }
    m_editMode = EditNone;
    m_set.clear();
    // Read again before the list values are taken from the row, so both show what the table now
    // holds.
    readRow();
    if (hasListRows())
        setListValues(m_pos);
}

void DataControl::setListValues(int index)
{
    const qsizetype width = m_listColumns.size();
    // Takes the values from m_row, so readRow must have run for this index; if the row was not
    // found, the entries become empty.
    for (qsizetype c = 0; c < width; ++c)
        m_list[index * width + c] = m_row ? m_row->value(m_listColumns.at(c).toLower()) : QVariant();
}

void DataControl::CancelUpdate()
{
    // Only the pending state is dropped; the bound controls are filled again at the next arrive.
    m_editMode = EditNone;
    m_set.clear();
}

void DataControl::Delete()
{
    if (!hasRow())
        throw DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
    if (m_readOnly)
        throw DbError(DbErr::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    m_db->execute(QStringLiteral("DELETE FROM ") + quoted(m_table) + QStringLiteral(" WHERE ") + quoted(m_keyColumn)
                      + QStringLiteral(" = ?"),
                  {m_keys.at(m_pos)});
    if (hasListRows())
        m_list.remove(qsizetype(m_pos) * m_listColumns.size(), m_listColumns.size());
    m_keys.removeAt(m_pos);
    m_row.reset();
    // m_pos keeps its number, which now belongs to the row that followed, so the next moveNext
    // must not add 1. Until a move there is no current row, and field throws.
    m_afterDelete = true;
}
