#include "show/ShowKeys.h"

#include "platform/base/SettingValues.h"
#include "platform/base/Settings.h"

namespace ShowKeys {

namespace {

template <typename T>
T read(const QString &section, const QString &key, T defaultValue, std::optional<T> (*convert)(const QString &))
{
    if (!SettingExists(section, key))
        return defaultValue;
    return convert(GetSetting(section, key)).value_or(defaultValue);
}

std::optional<qint16> toInt16(const QString &text) { return SettingValues::toInt16(toNumber(text)); }
std::optional<qint32> toInt32(const QString &text) { return SettingValues::toInt32(toNumber(text)); }
std::optional<float> toSingle(const QString &text) { return SettingValues::toSingle(toNumber(text)); }
std::optional<QString> toText(const QString &text) { return text; }

} // namespace

std::optional<double> toNumber(const QString &text)
{
    return SettingValues::toNumber(text);
}

std::optional<bool> toBoolean(const QString &text)
{
    return SettingValues::toBoolean(text, toNumber(text));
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
