#pragma once

// The outside programs this program started and that show a window of a known title (the
// address importer, for one). Other programs' windows cannot be listed here, so a window
// search by title looks at our own windows and at these.

#include <QString>
#include <QStringList>

class QProcess;

namespace OutsidePrograms {

// Remembers a started program under the title its window shows. The entry lasts while the
// process runs; a finished or deleted process drops out by itself.
void registerProgram(const QString &title, QProcess *process);
// Titles of the registered programs that are still running.
QStringList titles();

} // namespace OutsidePrograms
