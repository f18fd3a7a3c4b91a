#pragma once

// Reading the show's settings keys: text values of the settings store, converted by one rule
// ("1", "-1", "True" are True; numbers in the C locale, halves to even). A missing key, or a
// value that converts to nothing, gives the reader's default.

#include <QString>

#include <optional>

namespace ShowKeys {

std::optional<bool> toBoolean(const QString &text);
std::optional<double> toNumber(const QString &text);

bool readBool(const QString &section, const QString &key, bool defaultValue);
qint16 readInt(const QString &section, const QString &key, qint16 defaultValue);
qint32 readLong(const QString &section, const QString &key, qint32 defaultValue);
float readSingle(const QString &section, const QString &key, float defaultValue);
QString readText(const QString &section, const QString &key, const QString &defaultValue);

} // namespace ShowKeys
