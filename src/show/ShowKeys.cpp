#include "show/ShowKeys.h"

#include "platform/Settings.h"
#include "platform/Units.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace ShowKeys {

namespace {

template <typename Int>
std::optional<Int> toWhole(const QString &text)
{
    const std::optional<double> number = toNumber(text);
    if (!number)
        return std::nullopt;
    const double value = *number;
    if (!(value >= double(std::numeric_limits<Int>::min()) - 0.5 && value < double(std::numeric_limits<Int>::max()) + 0.5))
        return std::nullopt;
    return Int(roundHalfEven(value));
}

template <typename T>
T read(const QString &section, const QString &key, T defaultValue, std::optional<T> (*convert)(const QString &))
{
    if (!SettingExists(section, key))
        return defaultValue;
    return convert(GetSetting(section, key)).value_or(defaultValue);
}

std::optional<qint16> toInt16(const QString &text) { return toWhole<qint16>(text); }
std::optional<qint32> toInt32(const QString &text) { return toWhole<qint32>(text); }
std::optional<float> toSingle(const QString &text)
{
    const std::optional<double> number = toNumber(text);
    if (!number || std::fabs(*number) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*number);
}
std::optional<QString> toText(const QString &text) { return text; }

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

std::optional<bool> toBoolean(const QString &text)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> number = toNumber(word);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

bool readBool(const QString &section, const QString &key, bool defaultValue)
{
    return read<bool>(section, key, defaultValue, &toBoolean);
}

qint16 readInt(const QString &section, const QString &key, qint16 defaultValue)
{
    return read<qint16>(section, key, defaultValue, &toInt16);
}

qint32 readLong(const QString &section, const QString &key, qint32 defaultValue)
{
    return read<qint32>(section, key, defaultValue, &toInt32);
}

float readSingle(const QString &section, const QString &key, float defaultValue)
{
    return read<float>(section, key, defaultValue, &toSingle);
}

QString readText(const QString &section, const QString &key, const QString &defaultValue)
{
    return read<QString>(section, key, defaultValue, &toText);
}

} // namespace ShowKeys
