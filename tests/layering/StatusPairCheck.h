#pragma once

// Holds the one way to fail: a function of src/ reports its outcome by returning a StepResult
// (or StepValue), not through a status and a message passed in by reference (a qint16 & first
// and a QString & last, or parameters named ErrNo and ErrMsg, RetCode and ErrText). The
// routines that keep that pair are listed here, each with why; a function outside the list
// that takes the pair is a fault, and so is a listed one that no longer does (the list stays
// true as routines are reworked).

#include <QString>
#include <QStringList>

// The functions of the tree's src/ that take the pair, as "src/x/File.cpp Name" (a member as
// "Class::name"), each once.
QStringList StatusPairUsers(const QString &root);

// The faults of the tree against the list, as "src/x/File.cpp:12: <what>" for a new user and
// "src/x/File.cpp Name: <what>" for a listed one that is gone.
QStringList StatusPairFaults(const QString &root);
