/*
 * Counts settings writes through an observer that lives as long as the object, and reads single
 * values back from the ini file on disk. The observer may run on another thread than the reader of
 * the results, so the counter and the thread flag are touched only under m_lock. The flag stays
 * set once one write ran on the application's thread.
 */
#include "SettingsWrites.h"

#include "platform/base/Settings.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

SettingsWrites::SettingsWrites()
{
    SetSettingsWriteObserver([this] {
        QMutexLocker hold(&m_lock);
        ++m_count;
        m_windowThread = m_windowThread || QThread::currentThread() == QCoreApplication::instance()->thread();
    });
}

SettingsWrites::~SettingsWrites()
{
    // Flushed while the observer is still set, so late writes are counted; the observer holds this
    // and must go before the members do.
    FlushSettings();
    SetSettingsWriteObserver(nullptr);
}

int SettingsWrites::count() const
{
    QMutexLocker hold(&m_lock);
    return m_count;
}

bool SettingsWrites::onWindowThread() const
{
    QMutexLocker hold(&m_lock);
    return m_windowThread;
}

QString SettingsWrites::fileValue(const QString &folder, const QString &section, const QString &key)
{
    QDirIterator it(folder, {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return QString();
    // A copy under a name of its own: QSettings of this process would otherwise answer from
    // what it holds of the store in memory.
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("copy.ini"));
    if (!QFile::copy(it.next(), copy))
        return QString();
    QSettings file(copy, QSettings::IniFormat);
    const QVariant value = file.value(section.toLower() + QLatin1Char('/') + key.toLower());
    if (!value.isValid())
        return QString();
    // QSettings reads an unquoted a,b as a list of two; joining gives the text "a,b" again.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}
