#pragma once

// A picture's pixel size as twips, on the screen's measured ratio (TwipsPerPixel) unless the
// caller passes another.

#include "platform/base/Units.h"

#include <QSize>

inline QSize pictureSizeInTwips(const QSize &pixels, float twipsPerPixel)
{
    return QSize(pixelsToTwips(pixels.width(), twipsPerPixel), pixelsToTwips(pixels.height(), twipsPerPixel));
}

inline QSize pictureSizeInTwips(const QSize &pixels)
{
    return pictureSizeInTwips(pixels, TwipsPerPixel);
}
