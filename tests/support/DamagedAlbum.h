#pragma once

// Album database files damaged on purpose, as a disk or a copy gone wrong leaves them: a broken
// free list, a broken index, a malformed table page, or bits flipped anywhere; and the engine's
// own verdict on a file, read without changing it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace DamagedAlbum {

// Photos kept in the album fillAlbum makes.
constexpr int Kept = 240;

// Fills a laid-down album database with one album "Trip", its subject "Beach" and Kept photos
// with short notes over many pages (img0000.jpg ...), then adds 120 with long notes and
// deletes them again, which leaves a free list. The file keeps the rollback journal, as an
// album sent by someone else comes. False (with a warning) on failure.
bool fillAlbum(const QString &path);

// Damages the bytes of the file at path ("free list", "index", "table page", "two table pages":
// the second and fourth leaf of the photo table, "first table pages": its first two leaves,
// "index key": one
// key of the file-name index changed in place, which only the full check finds, as it looks up
// every row in every index); false when the file has no such part. The file itself is not
// written.
bool damage(QByteArray &bytes, const QString &path, const QString &kind);

// What the engine's check says of the file: "ok", its first problem, or its error. Reads the
// file as immutable: nothing is written into it or beside it.
QString integrity(const QString &path);

// The photos' names a lookup of each row by its number can still read, in name order: what a
// reader that goes around the damage reads. Reads the file as immutable.
QStringList readableNames(const QString &path);

// The file's header says it is kept with the write-ahead log.
bool keptWithLog(const QByteArray &bytes);

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &bytes);

} // namespace DamagedAlbum
