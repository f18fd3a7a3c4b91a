#pragma once

// The desktop's shared thumbnail cache, as other desktop programs keep it: PNG files under
// $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails), "normal" up to 128 pixels, "large" up to 256,
// "x-large" up to 512 and "xx-large" up to 1024, each named by the MD5 of the file's URI and
// carrying the URI and the file's modification time (Thumb::URI, Thumb::MTime). A picture is read
// from the smallest thumbnail at least as large as it is shown, whoever made it; one is made,
// in the size the picture is shown at, only when none is there. A thumbnail is used only when
// URI and time match the file as it is now; a stale or damaged one is made again, a matching
// one is never written over (a small one made from a file's preview, shown larger, stays). Files are
// written whole into place (a temporary file renamed), readable by the user alone, in folders
// of the user alone.
//
// Every function reads or writes the disk: call them on a worker.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace ThumbnailCache {

// The size of the folder that holds pictures of `target`: 128, 256, 512 or 1024 (0 when over
// the largest: none).
int sizeFor(QSize target);
// Where the thumbnail of the file at path lives for that size ("" when path is no local file).
QString thumbnailPath(const QString &path, int size);
// The file's URI as the cache names it (file:///..., percent-encoded).
QByteArray uriOf(const QString &path);

// The picture of the file at path at target (ratio kept by the caller): from the smallest
// thumbnail of sizeFor(target) or larger that matches the file, otherwise made by
// decoder(size box) — the picture fitted into a box of size x size, never enlarged — written as
// the thumbnail of sizeFor(target), and scaled to target. A null picture when the decoder gives
// none. The decoder may give less than the box holds (a file's embedded preview, at least
// target): a thumbnail is written only at a size it truly has, the largest of the cache's sizes
// it fills (own: the picture's upright size, which says what filling a size means; invalid:
// whatever the decoder gives counts as filling the box), none when it fills no size. Files inside the thumbnail folder are not thumbnailed. A private file (of a protected
// album) is read from a thumbnail found there, but none is ever made of it: every program of
// the user reads that cache, and it outlives the run.
QImage picture(const QString &path, QSize target, const std::function<QImage(QSize box)> &decoder,
               bool privateFile = false, QSize own = QSize());

} // namespace ThumbnailCache
