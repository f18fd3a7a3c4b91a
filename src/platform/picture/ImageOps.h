#pragma once

// The picture operations of the image view as plain functions on QImage: turning, mirroring,
// inverting, the seven 3x3 filters, brightness, colour counts, colour reduction and increase,
// and saving without harming the old file on failure.

#include <QImage>
#include <QString>

namespace ImageOps {

// The filters in the order of the picture menu.
enum FilterKind {
    Sharpen = 0,
    Blur = 1,
    Emboss = 2,
    EdgeDetect1 = 3, // four neighbours
    EdgeDetect2 = 4, // eight neighbours
    VerticalEdge = 5,
    HorizontalEdge = 6,
};

// Turns counter-clockwise by `hundredths` of a degree (27000 turns a quarter clockwise).
// Right angles are exact; other angles grow the picture and fill the corners white.
QImage rotated(const QImage &image, int hundredths);

QImage inverted(const QImage &image);
QImage mirroredVertical(const QImage &image);   // top <-> bottom
QImage mirroredHorizontal(const QImage &image); // left <-> right

// Applies filter `kind` (0-6); any other number returns the picture unchanged. Edge
// pixels repeat their neighbour; edge filters give the size of the change (0 on a flat area).
QImage filtered(const QImage &image, int kind);

// `level` percent of full brightness added to every channel (negative darkens), clipped.
QImage brightened(const QImage &image, int level);

// Colour count: 2^bits for indexed and grey pictures, 16777216 for all others; 0 for none.
int colourCount(const QImage &image);
int colourCount(QImage::Format format);

// The display's colour count the same way, from the screen depth.
int displayColourCount();

// Reduces to at most `colours` colours, or to `colours` grey levels when `greys`.
QImage reducedTo(const QImage &image, int colours, bool greys);
// Raises an indexed or grey picture to 24-bit colour (alpha kept).
QImage increasedTo24(const QImage &image);

// The number a save returns when the disk holding the file is full (nothing is left in place).
inline constexpr int DiskFull = 61;

} // namespace ImageOps
