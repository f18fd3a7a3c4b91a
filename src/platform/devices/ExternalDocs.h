#pragma once

// Opening a document in the program the desktop associates with it, telling whether that
// program still runs, and ending it. Each opener is started by us, with the document's
// absolute path as its one argument (no shell), in a process group of its own; "still open"
// means that group has a living member, and closing ends that group and nothing else.
//
// Limits: an opener that hands the document to a program already running (or to a
// single-instance program) and returns reads as closed at once. Windows of programs we did
// not start are never looked for or ended.

#include <QString>
#include <QStringList>

namespace ExternalDocs {

// Starts the desktop's opener on `path`. Returns the group id (the opener's pid), 0 when
// it could not be started. The new document becomes the current one; an earlier one stays
// open until closed.
qint64 open(const QString &path);

// True while the group of the current document has a living process.
bool isOpen();

// Ends the group of the current document: SIGTERM, then SIGKILL when it is still there
// after 3 seconds. Nothing happens when no document is current.
void close();

// Ends every group we started (at exit).
void closeAll();

// Ends a process by id when, and only when, it is one that this program started here
// (an opener or a program registered below). Returns whether it was ours.
bool KillProcess(qint64 pid);

// Registers a program started elsewhere in this program (in a group of its own) so that
// KillProcess may end it.
void registerStarted(qint64 pid);

// The opener program and its arguments for a path (for tests and messages).
QString openerProgram();
QStringList openerArguments(const QString &path);

} // namespace ExternalDocs
