#pragma once

// A picture's pixel size as twips. Until the window has measured the screen, a pixel is
// 15 twips; callers that know the measured ratio pass it.

#include <QSize>

inline QSize pictureSizeInTwips(const QSize &pixels, int twipsPerPixel = 15)
{
    return QSize(pixels.width() * twipsPerPixel, pixels.height() * twipsPerPixel);
}
