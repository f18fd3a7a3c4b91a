#pragma once

// Twips and the system's colour numbers, converted in this one place.
// Windows are designed and computed in twips (1440 per inch) in 32-bit integers; widgets take
// pixels. Colours stay the system's BGR numbers (0x00BBGGRR) and become QColor only to paint.
// Everything but measureTwipsPerPixel is plain arithmetic, free of widgets.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPaintDevice;

// Twips per screen pixel; 0 until the start procedure sets it (15), and the album page window
// replaces it by the measured ratio. The conversions below treat a value of 0 or less as 15.
extern float TwipsPerPixel;

inline constexpr qint32 TwipsPerInch = 1440;

// A rectangle in twips, as the forms place their controls.
struct TwipRect
{
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Width = 0;
    qint32 Height = 0;

    friend bool operator==(const TwipRect &, const TwipRect &) = default;
};

// Twips per pixel at a logical resolution in dots per inch: 15 at 96, 12 at 120.
float twipsPerPixelForDpi(qreal logicalDpi);
// The ratio the device paints at (a window's logical DPI).
float measureTwipsPerPixel(const QPaintDevice *device);

// Rounds to the nearest whole number, halves to the even one (2.5 → 2, 3.5 → 4, -2.5 → -2);
// every conversion to a whole number in the program rounds so. The result is kept in 32 bits.
qint32 roundHalfEven(double value);

// Each value converts by itself, with the given ratio or with TwipsPerPixel.
qint32 twipsToPixels(qint32 twips, float twipsPerPixel);
qint32 pixelsToTwips(qint32 pixels, float twipsPerPixel);
qint32 twipsToPixels(qint32 twips);
qint32 pixelsToTwips(qint32 pixels);

QPoint twipsToPixels(const QPoint &twips, float twipsPerPixel);
QPoint twipsToPixels(const QPoint &twips);
QSize twipsToPixels(const QSize &twips, float twipsPerPixel);
QSize twipsToPixels(const QSize &twips);
QRect twipsToPixels(const TwipRect &twips, float twipsPerPixel);
QRect twipsToPixels(const TwipRect &twips);
TwipRect pixelsToTwips(const QRect &pixels, float twipsPerPixel);
TwipRect pixelsToTwips(const QRect &pixels);

// The system's colour number 0x00BBGGRR (the high byte is ignored) and back.
QColor bgrToColor(qint32 bgr);
qint32 colorToBgr(const QColor &color);
