#pragma once

// Holds the sources of a tree to their nested waits: an event loop run inside a call (exec on a
// QEventLoop) and a turn of the waiting events (processEvents) stand only in the files the
// table names, each with the end its waits have, and no more of them than the table allows. A
// listed file holding fewer than the table allows is a fault as well (lower the table): the
// count goes only down. Every other file of src/ waits by signal or by a form timer's step.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that break it: "src/x/File.cpp:12: <what>" for a wait in a file
// the table does not name, "src/x/File.cpp: <what>" for a listed file whose count differs from
// the table's. A file the table names that the tree does not hold is passed by.
QStringList NestedWaitFaults(const QString &root);
