#pragma once

// The per-user settings store: application "Vantrel Mnemora V7.0", INI, sections and keys
// case-insensitive, text values written with the C locale.

#include <QList>
#include <QString>

#include <functional>
#include <utility>

QString GetSetting(const QString &section, const QString &key, const QString &defaultValue = QString());
// Whether the key holds a value at all (a read of a missing key gives the reader's default).
bool SettingExists(const QString &section, const QString &key);
void SaveSetting(const QString &section, const QString &key, const QString &value);
// A window's keys of one section written in one go: one rewrite of the store and one sync, on
// a worker, so the caller never waits on the disk. Reads here see the new values at once; they
// reach the file in the order saved, and before the application object ends.
void SaveSettings(const QString &section, const QList<std::pair<QString, QString>> &values);
// While one lives on a thread, SaveSettings and SaveSetting there only gather their keys; the
// last one to end starts their one write. A window whose keys fall into several sections saves them in one go.
class SettingsBatch
{
public:
    SettingsBatch();
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch &) = delete;
    SettingsBatch &operator=(const SettingsBatch &) = delete;
};
// Waits until every setting saved so far is in the file.
void FlushSettings();
// Tests: called on the writing thread after each rewrite of the store (null: none).
void SetSettingsWriteObserver(std::function<void()> observer);
void DeleteSetting(const QString &section, const QString &key);
// Tests point the store at a folder of their own.
void SetSettingsFolder(const QString &folder);
