#pragma once

// Conversions of stored setting text into numbers, yes/no values and whole numbers. Each reader
// of settings decides which decimal marks it accepts (toNumber); the rest works from that number.

#include <QString>

#include <optional>

namespace SettingValues {

// A number in the C locale ("." as decimal point); nothing for empty or unreadable text.
std::optional<double> toNumber(const QString &text);
// As toNumber, with "," also taken as the decimal point (never both marks, never two ",").
std::optional<double> toNumberEitherMark(const QString &text);

// True or False (any letter case), else the number: non-zero is True.
std::optional<bool> toBoolean(const QString &text, const std::optional<double> &number);
// To the nearest whole number, halves to the even one; nothing when it falls outside the type.
std::optional<qint16> toInt16(const std::optional<double> &number);
std::optional<qint32> toInt32(const std::optional<double> &number);
// Nothing when beyond the range of a single.
std::optional<float> toSingle(const std::optional<double> &number);

} // namespace SettingValues
