#pragma once

// Holds the sources of a tree to the album page's one channel for its commands: a page command
// reaches the page only as a post to the page model's queue, made by the poster
// (PostViewerCommand, src/runtime/Posting.cpp), and only the page window's taking of a posted
// command (frmPhoto::RunViewerCommand, src/viewer/frmPhoto_commands.cpp) says which command runs
// (frmPhoto's m_runningCommand). A fault is code that keeps a page command beside the queue (a
// global, member or field set to a command's code), writes the running command anywhere else,
// queues a command without the poster, reaches the page's command timer (Timer4) other than
// through the poster and the taking, or runs the page's commands outside that timer.
//
// What it sees: the names above and a command's code (a ViewerCommand's name) given to a place
// that is not a local made there. A code handed on through a local or a routine is not seen.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that go around the page's channel, as "src/x/File.cpp:12: <what>";
// and a line for the taking when it no longer says which command runs.
QStringList PageCommandFaults(const QString &root);
