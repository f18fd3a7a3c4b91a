#pragma once

// The per-user settings store: application "Vantrel Mnemora V7.0", INI, sections and keys
// case-insensitive, text values written with the C locale.

#include <QString>

QString GetSetting(const QString &section, const QString &key, const QString &defaultValue = QString());
// Whether the key holds a value at all (a read of a missing key gives the reader's default).
bool SettingExists(const QString &section, const QString &key);
void SaveSetting(const QString &section, const QString &key, const QString &value);
void DeleteSetting(const QString &section, const QString &key);
// Tests point the store at a folder of their own.
void SetSettingsFolder(const QString &folder);
