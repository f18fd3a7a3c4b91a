#pragma once

#include "platform/db/Database.h"

#include <QStringList>

// Every row of every table (the AUTOINCREMENT counters included), as text: two dumps are
// equal only when the database holds exactly the same rows.
QStringList dumpAll(Database &db);
