#pragma once

// Decoding a picture file at the size it is shown: the reader scales while it decodes where
// its format can (JPEG), and reads only the part that is shown where a clip is given. Picture
// views and the show decode on the thread pool through decodeLater; a decode made on the
// user-interface thread is counted, so a window can tell whether it kept that thread free.

#include <QFuture>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QImageReader;

namespace PictureDecoder {

struct Request
{
    QString path;
    int page = 0;   // frame of an animated GIF, page of a TIFF
    QSize size;     // the size decoded to (the picture scaled, ratio as given); empty: its own size
    QRect clip;     // the part of the picture at `size` that is wanted; null: all of it
};

// Decodes now; a null picture when the file cannot be read.
QImage decode(const Request &request);
// Decodes on the thread pool.
QFuture<QImage> decodeLater(const Request &request);

// Pictures are shown upright: a file's orientation tag (EXIF Orientation) says how its stored
// pixels are turned. Sizes and decodes here are the upright ones; a file without the tag is
// read as it is stored.
QImage turnUpright(const QImage &stored, QImageIOHandler::Transformations orientation);
// The reader's picture size, upright; invalid when the header does not tell it.
QSize uprightSize(QImageReader &reader);
QSize uprightSize(const QString &path);
// Reads a page of the reader's file (the reader's own orientation handling off) and turns it upright.
QImage readUpright(QImageReader &reader, int page = 0);
// Asks a reader that scales while it decodes for a picture whose upright size is size.
void setUprightScaledSize(QImageReader &reader, const QSize &size);

// Whether decoding the picture would take more memory than the program's image allocation
// limit allows: the whole picture at its format, unless its reader decodes straight to a
// smaller size (JPEG, PCX, DCX), which needs room only for what is shown.
bool overLimit(QImageReader &reader, const QSize &own);

// Decodes made on the user-interface thread since the program started.
int uiThreadDecodes();

// Told of every decode of a file's pixels, on the thread that decodes: the file and the size the
// reader was asked for (invalid: the picture's own, full size). For tests and benches; none by
// default.
using DecodeWatch = std::function<void(const QString &path, const QSize &scaledTo)>;
void setDecodeWatch(DecodeWatch watch);

} // namespace PictureDecoder
