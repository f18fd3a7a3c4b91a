/*
 * Turns the text of a seek comparison into a SeekOp, and forwards the public write calls to the
 * private virtual functions that a concrete recordset supplies.
 */
#include "platform/db/Recordset.h"

#include "platform/db/Database.h"

SeekOp seekOpFromText(const QString &op)
{
    // Only outer blanks are dropped: " >= " gives Ge, while "> =" throws.
    const QString t = op.trimmed();
    if (t == QLatin1String("="))
        return SeekOp::Eq;
    if (t == QLatin1String(">"))
        return SeekOp::Gt;
    if (t == QLatin1String(">="))
        return SeekOp::Ge;
    if (t == QLatin1String("<"))
        return SeekOp::Lt;
    if (t == QLatin1String("<="))
        return SeekOp::Le;
    throw DbError(DbErr::InvalidArgument, QStringLiteral("Invalid argument."));
}

void Recordset::addNew()
{
    addNewRow();
}

void Recordset::edit()
{
    editRow();
}

void Recordset::setField(const QString &name, const QVariant &value)
{
    setRowField(name, value);
}

void Recordset::update()
{
    updateRow();
}

void Recordset::deleteRow()
{
    deleteCurrentRow();
}
