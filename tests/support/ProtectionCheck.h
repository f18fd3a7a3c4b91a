#pragma once

// The promise of protected albums, checked after a step: every password row names an album or
// subject that is there (or one a clipboard still holds), and a file that only protected rows
// named before the step is named by protected rows only after it.

#include <QSet>
#include <QString>

class Database;

namespace ProtectionCheck {

// The files (by stored folder id and name) that only rows of protected albums or subjects name.
using Guarded = QSet<QString>;
Guarded guarded(Database &db);

// "" when the album keeps the promise, else every fault, one a line.
QString problems(Database &db, const Guarded &before);

} // namespace ProtectionCheck
