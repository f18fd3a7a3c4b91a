#include "platform/Settings.h"

#include <QSettings>

namespace {

const char *const kOrganisation = "Vantrel";
const char *const kApplication = "Vantrel Mnemora V7.0";

// Sections and keys were case-insensitive in the store the program was written for, and
// callers spell some keys in more than one way ("NotesFStype"/"NotesFSType"): fold them.
QString foldedKey(const QString &section, const QString &key)
{
    return section.toLower() + QLatin1Char('/') + key.toLower();
}

QSettings openStore()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QLatin1String(kOrganisation),
                     QLatin1String(kApplication));
}

} // namespace

QString GetSetting(const QString &section, const QString &key, const QString &defaultValue)
{
    QSettings store = openStore();
    const QVariant value = store.value(foldedKey(section, key));
    if (!value.isValid())
        return defaultValue;
    // A text holding a comma can come back as a list; every value we write is one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool SettingExists(const QString &section, const QString &key)
{
    QSettings store = openStore();
    return store.contains(foldedKey(section, key));
}

void SaveSetting(const QString &section, const QString &key, const QString &value)
{
    QSettings store = openStore();
    store.setValue(foldedKey(section, key), value);
    store.sync(); // the screen-saver program reads the same file
}

void DeleteSetting(const QString &section, const QString &key)
{
    QSettings store = openStore();
    store.remove(foldedKey(section, key));
    store.sync();
}

void SetSettingsFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
