#pragma once

// The whole-number conversions the routines rely on: a half goes to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as the original runtime rounded.

#include <QtGlobal>

#include <cmath>

// Rounds with the current rounding mode, which is to-nearest-even unless someone changed it.
inline int CInt(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

inline qint32 CLng(double value)
{
    return static_cast<qint32>(std::nearbyint(value));
}
