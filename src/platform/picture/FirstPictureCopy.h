#pragma once

// The picture the page's first cell showed at the last exit, kept as it was shown (decoded at
// the cell's size) in a file of the user's own cache (a folder only the user can read), so that
// the next start shows it without decoding its file again: a large photograph takes a tenth of
// a second of a processor to decode even at a small size, a copy of its shown pixels a
// millisecond or two to read.
//
// One copy is kept, replaced whole. It names the file it was decoded from (its absolute path)
// and what that file was then (its size, its modification and status change times to the
// nanosecond, its device and inode), the largest size it may stand for (the box) and the picture's own size; the
// pixels are stored as they are in memory, with a checksum over everything. A copy is read only
// when every one of those still matches the file as it is now and the box asked for, and when
// it is whole and undamaged; otherwise it gives nothing and the file is decoded as ever.
// Everything read from it is checked before use (it is a file on the disk like any other).
//
// Every function may be called from any thread; write and remove are meant for a worker.

#include <QImage>
#include <QSize>
#include <QString>

struct stat;

namespace FirstPictureCopy {

// The size a picture of size `picture` is decoded at to be shown within box: fitted into it,
// never enlarged.
QSize fittedInto(QSize picture, QSize box);

// The copy's file, in the user's private cache folder (made for the user alone when missing);
// empty when no such folder can be had. Reading and removing the copy make no folder.
QString fileName();

// The copy of the picture of the file at path fitted into box, when the copy is of that file as
// it is now, for that box, whole and undamaged; else a null picture. Reads nothing of the file
// at path but its status.
QImage read(const QString &path, QSize box);

// Keeps image as the copy of the file at path shown within box (the picture's own size is
// pixelSize; image is that fitted into box), replacing any other: only when image is what
// decoding the file as it is now gives at that size (the decoded pictures' cache holds it as
// that file's, see DecodedCache::isDecodeOf) and its format is one stored plainly; otherwise the
// copy kept before is removed. Nothing is written when the copy kept is of that file and box
// already. True when a copy of it is kept.
bool write(const QString &path, QSize box, QSize pixelSize, const QImage &image);
// The same for image just decoded from the file at path within box (by the start's early
// decode), whose status decodedFrom was taken before the file was read: the copy is stamped
// with that status, and nothing is written when the file has changed since.
bool writeDecoded(const QString &path, QSize box, QSize pixelSize, const QImage &image,
                  const struct stat &decodedFrom);

// Removes the copy (the next start has no picture to show early, or not this one).
void remove();

} // namespace FirstPictureCopy
