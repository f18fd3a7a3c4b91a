#pragma once

// Tables that a window holds open through a data control of its own. The old engine refused to
// drop a table while another cursor used it; SQLite does not, so a window that keeps a table on
// screen says so here for as long as it does, and dropping a table goes through DropTable.

#include "platform/db/Database.h"

#include <QString>

namespace DbErr {
constexpr int TableInUse = 3211; // "... could not lock table 'X' because it is already in use ..."
}

// Marks table as in use while the object lives; uses of the same table count up.
class TableUse
{
public:
    explicit TableUse(const QString &table);
    ~TableUse();
    TableUse(const TableUse &) = delete;
    TableUse &operator=(const TableUse &) = delete;

private:
    QString m_table;
};

bool TableInUse(const QString &table); // names compare case-insensitively

// Drops table when it exists; a table in use is refused with DbErr::TableInUse, whose
// description contains "in use".
void DropTable(Database &db, const QString &table);
