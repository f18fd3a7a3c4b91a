#pragma once

// A picture file's metadata (EXIF, IPTC, XMP and its comment), read and written through the
// exiv2 library, so that a saved edit keeps what the camera and the user recorded in the file.

#include <QDateTime>
#include <QSize>
#include <QString>

namespace PictureMetadata {

// Copies the metadata of `from` into the picture file `to`. The pixels of `to` are upright and
// `size` large: its orientation tag becomes 1 (upright), its pixel dimensions follow, and the
// small preview picture of the original, which no longer matches, is left out. False (with
// the reason) when either file cannot be read or written; a file without metadata is no fault.
bool carry(const QString &from, const QString &to, const QSize &size, QString *error = nullptr);

// When the picture was taken, as its camera recorded it (EXIF DateTimeOriginal, the camera's
// own clock, no time zone); invalid when the file is no regular file, cannot be read, or
// records no valid moment. Reads only the file's metadata; safe on any thread.
QDateTime takenAt(const QString &path);

} // namespace PictureMetadata
