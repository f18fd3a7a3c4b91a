/*
 * Scales lengths between twips and pixels and repacks colour numbers. The scalar conversions pass
 * their factor through ratio(), compute in double and end in roundHalfEven; points, sizes and
 * rectangles convert field by field through them. Overloads without a ratio read the global
 * TwipsPerPixel at the time of the call, so a change to it affects later calls but not earlier
 * results.
 */
#include "platform/base/Units.h"

#include <QPaintDevice>

#include <cmath>
#include <limits>

float TwipsPerPixel{};

namespace {

float ratio(float twipsPerPixel)
{
    return twipsPerPixel > 0 ? twipsPerPixel : 15.0f;
}

} // namespace

float twipsPerPixelForDpi(qreal logicalDpi)
{
    return logicalDpi > 0 ? float(TwipsPerInch / logicalDpi) : 15.0f;
}

float measureTwipsPerPixel(const QPaintDevice *device)
{
    return device ? twipsPerPixelForDpi(device->logicalDpiX()) : 15.0f;
}

qint32 roundHalfEven(double value)
{
    // floor leaves rest in 0 to 1 for negative values too: -2.5 gives whole -3 and rest 0.5, and
    // as -3 is odd it moves up to -2.
    double whole = std::floor(value);
    const double rest = value - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    // Out of range saturates rather than wrapping into a wrong sign.
    constexpr double lo = std::numeric_limits<qint32>::min();
    constexpr double hi = std::numeric_limits<qint32>::max();
    return qint32(whole < lo ? lo : whole > hi ? hi : whole);
}

qint32 twipsToPixels(qint32 twips, float twipsPerPixel)
{
    return roundHalfEven(double(twips) / double(ratio(twipsPerPixel)));
}

qint32 pixelsToTwips(qint32 pixels, float twipsPerPixel)
{
    return roundHalfEven(double(pixels) * double(ratio(twipsPerPixel)));
}

qint32 twipsToPixels(qint32 twips) { return twipsToPixels(twips, TwipsPerPixel); }
qint32 pixelsToTwips(qint32 pixels) { return pixelsToTwips(pixels, TwipsPerPixel); }

QPoint twipsToPixels(const QPoint &twips, float twipsPerPixel)
{
    return QPoint(twipsToPixels(twips.x(), twipsPerPixel), twipsToPixels(twips.y(), twipsPerPixel));
}

QPoint twipsToPixels(const QPoint &twips) { return twipsToPixels(twips, TwipsPerPixel); }

QSize twipsToPixels(const QSize &twips, float twipsPerPixel)
{
    return QSize(twipsToPixels(twips.width(), twipsPerPixel),
                 twipsToPixels(twips.height(), twipsPerPixel));
}

QSize twipsToPixels(const QSize &twips) { return twipsToPixels(twips, TwipsPerPixel); }

QRect twipsToPixels(const TwipRect &twips, float twipsPerPixel)
{
    // Position and size round separately, so the right edge can differ from a converted edge: at
    // 15, Left 8 and Width 8 give 1 and 1, ending at 2, while 16 twips alone give 1.
    return QRect(twipsToPixels(twips.Left, twipsPerPixel), twipsToPixels(twips.Top, twipsPerPixel),
                 twipsToPixels(twips.Width, twipsPerPixel), twipsToPixels(twips.Height, twipsPerPixel));
}

QRect twipsToPixels(const TwipRect &twips) { return twipsToPixels(twips, TwipsPerPixel); }

TwipRect pixelsToTwips(const QRect &pixels, float twipsPerPixel)
{
    return TwipRect{pixelsToTwips(pixels.x(), twipsPerPixel), pixelsToTwips(pixels.y(), twipsPerPixel),
                    pixelsToTwips(pixels.width(), twipsPerPixel),
                    pixelsToTwips(pixels.height(), twipsPerPixel)};
}

TwipRect pixelsToTwips(const QRect &pixels) { return pixelsToTwips(pixels, TwipsPerPixel); }

QColor bgrToColor(qint32 bgr)
{
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    const quint32 v = quint32(bgr);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 colorToBgr(const QColor &color)
{
    // A colour held in another model, such as HSV, is turned to RGB first; alpha is dropped.
    const QColor rgb = color.toRgb();
    return qint32(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}
