#pragma once

// The whole-number conversions the routines rely on: round half to even (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). One rounding rule for the whole program: the units' own.

#include "platform/base/Units.h"

#include <QtGlobal>

inline int CInt(double value)
{
    return roundHalfEven(value);
}

inline qint32 CLng(double value)
{
    return roundHalfEven(value);
}
