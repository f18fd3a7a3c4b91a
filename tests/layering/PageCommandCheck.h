#pragma once

// Holds the sources of a tree to the album page's one channel for its commands, where the
// compiler does not: a page command reaches the page only as a post to the page model's queue,
// made by the poster (PostViewerCommand, src/runtime/Posting.cpp). A fault is code that keeps a
// page command beside the queue (a global, member or field set to a command's code), queues a
// command without the poster, or reaches the page's command timer (Timer4) other than through the
// poster and the queue's taker (PageCommands::takeNext, src/viewer/PageCommands.cpp).
//
// The running of a command is the compiler's: only the taker makes the TakenCommand that every
// step running a command takes (PageCommands runs one only with it, privately), and that says
// which command runs.
//
// What it sees: the names above and a command's code (a ViewerCommand's name) given to a place
// that is not a local made there. A code handed on through a local or a routine is not seen.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that go around the page's channel, as "src/x/File.cpp:12: <what>".
QStringList PageCommandFaults(const QString &root);
