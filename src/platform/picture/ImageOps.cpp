/*
 * These functions work on a picture in memory and return the result as a QImage, leaving the one
 * they are given untouched. Work on single pixels first brings the picture into a format whose
 * lines can be read directly: 32-bit through one helper, or 8-bit grey. Sums are clamped to 0..255
 * before they are packed again. A null picture or a request out of range gives the input back, so
 * callers can chain calls without checking between them. Nothing is kept from one call to the
 * next.
 */
#include "platform/picture/ImageOps.h"


#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ImageOps {

namespace {

// Both formats hold one QRgb per pixel, which is what lets the callers cast scan lines to QRgb.
// The alpha format is not premultiplied, so changing a colour channel needs no regard for alpha.
QImage asRgb(const QImage &image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32);
}

struct Kernel
{
    // Weights row by row from the top left; the one for offset (dx, dy) around the pixel, dy
    // counted from 0, is at dy * 3 + dx + 1.
    std::array<int, 9> k;
    int divisor;
    bool magnitude; // edge filters: size of the change, not its sign
};

// Our own kernels, each summing to its divisor (smoothing and sharpening keep a flat area)
// or to 0 (edge filters give 0 on a flat area).
const Kernel kKernels[] = {
    {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, false},    // sharpen
    {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, false},       // blur
    {{-2, -1, 0, -1, 1, 1, 0, 1, 2}, 1, false},     // emboss
    {{0, -1, 0, -1, 4, -1, 0, -1, 0}, 1, true},     // edge detect #1
    {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, true}, // edge detect #2
    {{-1, 0, 1, -2, 0, 2, -1, 0, 1}, 1, true},      // vertical edges: change along a row
    {{-1, -2, -1, 0, 0, 0, 1, 2, 1}, 1, true},      // horizontal edges: change down a column
};

int clampByte(int v)
{
    return std::clamp(v, 0, 255);
}

} // namespace

QImage rotated(const QImage &image, int hundredths)
{
    if (image.isNull())
        return image;
    const double degrees = hundredths / 100.0;
    // Whole turns leave no remainder, so 36000 or -72000 gives the picture back without
    // resampling.
    const int turn = hundredths % 36000;
    if (turn == 0)
        return image;
    QTransform t;
    t.rotate(-degrees); // Qt turns clockwise on a screen whose y grows downwards
    if (turn % 9000 == 0)
        return image.transformed(t, Qt::FastTransformation);
    // Smooth turning leaves the new corners transparent. Painting the result over white fills
    // them, and any transparent part of the picture turns white too, as the result has no alpha.
    const QImage turned = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .transformed(t, Qt::SmoothTransformation);
    QImage out(turned.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, turned);
    return out;
}

QImage inverted(const QImage &image)
{
    QImage out = image;
    out.invertPixels();
    return out;
}

QImage mirroredVertical(const QImage &image)
{
    return image.mirrored(false, true);
}

QImage mirroredHorizontal(const QImage &image)
{
    return image.mirrored(true, false);
}

QImage filtered(const QImage &image, int kind)
{
    // The upper bound must match the last index of kKernels, which is indexed directly below.
    if (image.isNull() || kind < 0 || kind > 6)
        return image;
    const Kernel &kernel = kKernels[kind];
    const QImage src = asRgb(image);
    // The result goes to a second image because each pixel needs its neighbours as they were
    // before filtering.
    QImage out(src.size(), src.format());
    const int w = src.width();
    const int h = src.height();
    for (int y = 0; y < h; ++y) {
        const QRgb *rows[3];
        // Rows beyond the edge are replaced by the edge row: for y = 0 the first two pointers both
        // name row 0.
        for (int dy = -1; dy <= 1; ++dy)
            rows[dy + 1] = reinterpret_cast<const QRgb *>(src.constScanLine(std::clamp(y + dy, 0, h - 1)));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 3; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb p = rows[dy][std::clamp(x + dx, 0, w - 1)];
                    const int f = kernel.k[dy * 3 + dx + 1];
                    r += f * qRed(p);
                    g += f * qGreen(p);
                    b += f * qBlue(p);
                }
            }
            // Blur on a flat area of 100 sums to 1600, and 1600 / 16 gives 100 again.
            r /= kernel.divisor;
            g /= kernel.divisor;
            b /= kernel.divisor;
            // This must come before clamping: a fall from 200 to 0 along a row gives -800 with the
            // vertical edge kernel, which would clamp to 0 and lose the edge; its size clamps to
            // 255.
            if (kernel.magnitude) {
                r = std::abs(r);
                g = std::abs(g);
                b = std::abs(b);
            }
            dst[x] = qRgba(clampByte(r), clampByte(g), clampByte(b), qAlpha(rows[1][x]));
        }
    }
    return out;
}

QImage brightened(const QImage &image, int level)
{
    if (image.isNull())
        return image;
    QImage out = asRgb(image);
    // Halves round away from zero: level 10 adds 26 (from 25.5) and level -10 takes 26 off.
    const int add = static_cast<int>(std::lround(level * 255.0 / 100.0));
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(clampByte(qRed(p) + add), clampByte(qGreen(p) + add),
                            clampByte(qBlue(p) + add), qAlpha(p));
        }
    }
    return out;
}

// The count follows from the format alone, not from the colours that really occur in the pixels.
int colourCount(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 2;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 256;
    case QImage::Format_Grayscale16:
        return 65536;
    default:
        return 16777216;
    }
}

int colourCount(const QImage &image)
{
    return image.isNull() ? 0 : colourCount(image.format());
}

int displayColourCount()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int depth = screen ? screen->depth() : 24;
    if (depth >= 24)
        return 16777216;
    return 1 << std::max(depth, 1);
}

QImage reducedTo(const QImage &image, int colours, bool greys)
{
    if (image.isNull() || colours <= 0)
        return image;
    // An 8-bit pixel can tell no more than 256 values apart.
    colours = std::min(colours, 256);
    if (greys) {
        QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        if (colours < 256) {
            // At least two levels, since levels - 1 is a divisor below.
            const int levels = std::max(colours, 2);
            for (int y = 0; y < grey.height(); ++y) {
                uchar *line = grey.scanLine(y);
                for (int x = 0; x < grey.width(); ++x) {
                    // With 4 levels, a grey of 100 gives step 1 (from 1.18) and is stored as 85;
                    // the levels are 0, 85, 170 and 255.
                    const int step = static_cast<int>(std::lround(line[x] * (levels - 1) / 255.0));
                    line[x] = static_cast<uchar>(step * 255 / (levels - 1));
                }
            }
        }
        return grey;
    }
    if (colours >= 256)
        return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    // Fewer colours: an even cube of as many levels per channel as fit.
    int levels = 2;
    // For 100 colours this stops at 4 levels, 64 entries, since 5 levels would need 125.
    while ((levels + 1) * (levels + 1) * (levels + 1) <= colours)
        ++levels;
    QList<QRgb> table;
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b)
                table.append(qRgb(r * 255 / (levels - 1), g * 255 / (levels - 1), b * 255 / (levels - 1)));
    // Two levels already make 8 entries, so the table is cut only when fewer than 8 colours are
    // asked for.
    if (table.size() > colours)
        table.resize(colours);
    return image.convertToFormat(QImage::Format_Indexed8, table, Qt::DiffuseDither);
}

QImage increasedTo24(const QImage &image)
{
    if (image.isNull())
        return image;
    return asRgb(image);
}

} // namespace ImageOps
