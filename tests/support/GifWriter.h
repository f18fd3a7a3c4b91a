#pragma once

// Writes small animated GIF files for the tests (Qt reads GIF but does not write it).

#include <QImage>
#include <QList>
#include <QString>

// Frames of equal size, each reduced to black and white; returns false when the file
// cannot be written.
bool writeTwoColourGif(const QString &path, const QList<QImage> &frames);
