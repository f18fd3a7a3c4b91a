#pragma once

// Holds the built libraries to who changes files and rows, by the functions their object files
// call (their undefined symbols, as nm shows them demangled): a spelling in the source cannot
// hide a call from the linker. A window library (the glue, trees, page, show, organising,
// contacts, printing and help, the main window, the screen saver) calls nothing that renames,
// removes, trashes, truncates or writes over a file, opens a file by a mode chosen while it
// runs, or writes a row through the database layer; the data and platform libraries (and the
// installer) only in the objects the table in LinkCheck.cpp names, each with the kinds it may
// make and why. The database layer itself (mnemora_platform_db) is the row interface, so its
// own calls of the engine are not rows it writes of its own accord.

#include <QList>
#include <QString>
#include <QStringList>

// One call of an object file: the library, the object (as the archive names it) and the
// function called, demangled.
struct LinkedCall
{
    QString library;
    QString object;
    QString symbol;
};

// The undefined symbols of each object of a static library, read with nm; error gets why when
// the file cannot be read (the list is then empty).
QList<LinkedCall> UndefinedCalls(const QString &nm, const QString &library, const QString &archive, QString *error);

// The kind of change a function makes: "rename", "remove", "write" (writes over, truncates or
// copies onto a file), "open" (opens a file by a mode chosen at run time: no symbol tells a
// read from a write, so windows open no file by name at all), "rows" (writes a row through the
// database layer); empty for any other function.
QString ChangeKindOf(const QString &symbol);

// The libraries whose objects may make no change unless the table names them, and the windows'
// among them.
QStringList CheckedLibraries();
bool IsWindowLibrary(const QString &library);

// The calls that break the rule, as "library/object: <kind> by <symbol>", and a line for each
// entry of the table whose object was read and no longer makes the change it is named for, or
// lacks the call its change must follow. With whole (the calls are whole libraries'), an entry
// of a library read whose object is not among them is a fault too (its file went).
QStringList LinkFaults(const QList<LinkedCall> &calls, bool whole);
