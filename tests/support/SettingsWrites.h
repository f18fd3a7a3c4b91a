#pragma once

// Rewrites of the settings store while one of these lives: how many, and whether any ran on the
// window's thread. fileValue() reads a key as another program finds it: from the file itself.

#include <QMutex>
#include <QString>

class SettingsWrites
{
public:
    SettingsWrites();
    ~SettingsWrites();
    SettingsWrites(const SettingsWrites &) = delete;
    SettingsWrites &operator=(const SettingsWrites &) = delete;

    int count() const;
    bool onWindowThread() const;

    // The value of "section/key" (folded as the store folds it) in the settings file under
    // folder, read from a copy of the file; a null text when the file or the key is missing.
    static QString fileValue(const QString &folder, const QString &section, const QString &key);

private:
    mutable QMutex m_lock;
    int m_count = 0;
    bool m_windowThread = false;
};
