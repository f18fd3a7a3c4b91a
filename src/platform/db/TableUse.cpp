/*
 * Counts the live TableUse objects per lower-cased table name, in one map shared by the whole
 * process, so that DropTable can refuse a table whose count is above zero.
 */
#include "platform/db/TableUse.h"

#include "platform/db/DbConnection.h"

#include <QHash>

namespace {

QHash<QString, int> &uses()
{
    static QHash<QString, int> held;
    return held;
}

} // namespace

TableUse::TableUse(const QString &table)
    : m_table(table.toLower())
{
    ++uses()[m_table];
}

TableUse::~TableUse()
{
    // Two uses of one table count down 2, 1, gone: the table can be dropped only once the last has
    // ended.
    auto it = uses().find(m_table);
    if (it != uses().end() && --it.value() <= 0)
        uses().erase(it);
}

bool TableInUse(const QString &table)
{
    return uses().value(table.toLower()) > 0;
}

void DropTable(Database &db, const QString &table)
{
    if (TableInUse(table)) {
        throw DbError(DbErr::TableInUse,
                      QStringLiteral("The database engine could not lock table '%1' because it is already "
                                     "in use by another person or process.")
                          .arg(table));
    }
    if (db.tableExists(table))
        db.execute(QStringLiteral("DROP TABLE ") + QString::fromUtf8(quoteIdent(table)));
}
