#pragma once

// A picture file's metadata (EXIF, IPTC, XMP and its comment), read and written through the
// exiv2 library, so that a saved edit keeps what the camera and the user recorded in the file.

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

namespace PictureMetadata {

// Copies the metadata of `from` into `picture`, a whole picture file held in memory (written
// to the disk in one piece afterwards, so that a disk that fills up meets all of it). The
// pixels of `picture` are upright and `size` large: its orientation tag becomes 1 (upright), its
// pixel dimensions follow, and the small preview picture of the original, which no longer
// matches, is left out. False (with the reason, `picture` as it was) when either cannot be read
// or written; a file without metadata is no fault.
bool carry(const QString &from, QByteArray &picture, const QSize &size, QString *error = nullptr);

// When the picture was taken, as its camera recorded it (EXIF DateTimeOriginal, the camera's
// own clock, no time zone); invalid when the file is no regular file, cannot be read, or
// records no valid moment. Reads only the file's metadata; safe on any thread.
QDateTime takenAt(const QString &path);

} // namespace PictureMetadata
