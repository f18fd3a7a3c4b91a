#pragma once

// A JPEG decoded at the size it is shown: the decoder's own scaling (by eighths of the picture's
// size, while it decodes) makes the pixels, so the whole picture is never made, only the fewest
// eighths that cover the size shown. Never seven: the decoder has no fast transform for it, and
// eight eighths, the larger picture fitted afterwards, take less time. The pixels come in the
// format they are drawn in (32-bit RGB, 8-bit grey for a grey picture), with no second pass
// over them, and are read from the file in large pieces.
//
// PictureDecoder uses it for the decodes it is asked for at a size; a file's kind is checked
// there, before it comes here.

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace JpegScaled {

// The eighths of its stored size a picture of that size is decoded at for one of `wanted` (both
// as stored): the fewest of 1 to 6 and 8 whose picture covers it each way; 8 when none smaller
// does, or nothing is wanted.
int eighthsFor(QSize stored, QSize wanted);
// The size of the picture the decoder makes at those eighths (rounded up, as the decoder does).
QSize decodedSize(QSize stored, int eighths);

struct Result
{
    // False: the file is of a colour model left to Qt's reader (CMYK), nothing was decoded.
    bool handled = true;
    // Null when it could not be decoded (error says why). A file ending before its picture does
    // gives the part it holds, the rest grey, as a whole decode of it does.
    QImage image;
    QString error;
};

// Decodes the JPEG read from device (from its position) at eighthsFor(its size, wanted), as
// stored (no turn). A read of the device that fails ends the decode with no picture.
Result decode(QIODevice *device, QSize wanted);

// The picture resampled to size: by averaging every pixel when it shrinks more than half each
// way, else by interpolating between neighbours (as fine for such a step, at half the work).
QImage fittedTo(const QImage &image, QSize size);

} // namespace JpegScaled
