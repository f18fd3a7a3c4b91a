#pragma once

// The album's promise, checked after a step: every file row of the album database (and every
// row of a cut waiting on a clipboard to be pasted) names a regular file that is there, nothing half-written lies beside those files, and a file that a
// row named before the step is either still there or, when no row names it any more, lies in
// the trash (it left only to the trash, and only once unnamed).
//
// The database is read on a read-only connection of its own, so the check runs beside the
// program's own connection as well as after a killed program.

#include <QHash>
#include <QString>
#include <QStringList>

namespace RowFileCheck {

// The files the rows name: path -> a checksum of its bytes ("" when it is not there).
using Named = QHash<QString, QByteArray>;

// What the rows of the album database at dbPath (default: albumDir/PhotoDB.mdb) name now.
Named named(const QString &albumDir, const QString &dbPath = QString());

// "" when the album keeps its promise, else every fault, one a line. before: what the rows
// named before the step (empty: no earlier look); a row naming a file that was not there
// before the step either is not counted against it. killed: the step was killed, which may
// leave the hidden temporary file of the write it was doing (named by no row). trashes: the trash folders a file may have
// gone to (default: the user's home trash).
QString problems(const QString &albumDir, const Named &before = Named(), const QString &dbPath = QString(),
                 const QStringList &trashes = QStringList(), bool killed = false);

} // namespace RowFileCheck
