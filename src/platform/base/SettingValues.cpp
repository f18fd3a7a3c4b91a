/*
 * Turns stored text into an optional double, then narrows that to a whole number, a single or a
 * yes/no; an empty optional passes through the numeric conversions, so callers can chain them
 * unchecked.
 */
#include "platform/base/SettingValues.h"

#include "platform/base/Units.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace SettingValues {

namespace {

template <typename Int>
std::optional<Int> toWhole(const std::optional<double> &number)
{
    if (!number)
        return std::nullopt;
    const double value = *number;
    // The half-open range matches rounding to even: for qint16, -32768.5 is let in and becomes
    // -32768, while 32767.5 would become 32768 and is refused. Written negated so that NaN fails
    // too, before the cast, which is undefined out of range.
    if (!(value >= double(std::numeric_limits<Int>::min()) - 0.5
          && value < double(std::numeric_limits<Int>::max()) + 0.5))
        return std::nullopt;
    return Int(roundHalfEven(value));
}

} // namespace

std::optional<double> toNumber(const QString &text)
{
    const QString number = text.trimmed();
    if (number.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> toNumberEitherMark(const QString &text)
{
    QString number = text.trimmed();
    if (number.contains(QLatin1Char(','))) {
        // "1,5" goes on as "1.5", but "1,234.5" and "1,234,567" give nothing rather than a guess
        // at grouping.
        if (number.contains(QLatin1Char('.')) || number.count(QLatin1Char(',')) > 1)
            return std::nullopt;
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return toNumber(number);
}

std::optional<bool> toBoolean(const QString &text, const std::optional<double> &number)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // The words are tried first, so "True" needs no number.
    if (!number)
        return std::nullopt;
    return *number != 0;
}

std::optional<qint16> toInt16(const std::optional<double> &number) { return toWhole<qint16>(number); }
std::optional<qint32> toInt32(const std::optional<double> &number) { return toWhole<qint32>(number); }

std::optional<float> toSingle(const std::optional<double> &number)
{
    if (!number || std::fabs(*number) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*number);
}

} // namespace SettingValues
