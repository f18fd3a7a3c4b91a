#pragma once

// JPEG files as cameras write them: the pixels stored turned, with an EXIF Orientation tag that
// says how to turn them upright.

#include <QByteArray>
#include <QImage>

// The JPEG bytes of upright stored turned for orientation (1, 3, 6 or 8) and tagged with it;
// empty for another orientation.
QByteArray TaggedJpeg(const QImage &upright, int orientation, int quality = 95);

// An upright test picture: blue, with a red band along its top (the "top" marker).
QImage TopMarkedPicture(int w, int h);

// A text value of a picture file's EXIF data ("Exif.Photo.DateTimeOriginal"), read and
// written through exiv2; empty when the file has no such value.
QString ExifValue(const QString &path, const char *key);
bool SetExifValue(const QString &path, const char *key, const QString &value);

// The first value of a JPEG's first quantisation table: 1–3 for a file written at quality
// 90 and above, 8 at the usual 75; -1 when the bytes hold no table.
int FirstQuantValue(const QByteArray &jpeg);
