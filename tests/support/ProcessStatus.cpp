/*
 * Finds a number in this process's /proc files by the start of its line.
 */
#include "ProcessStatus.h"

#include <QFile>

namespace {

qint64 valueIn(const QString &file, const QByteArray &key)
{
    QFile values(file);
    if (!values.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : values.readAll().split('\n')) {
        // "VmRSS:   5120 kB" gives 5120; text that is no number gives 0, not -1.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 ProcessStatusValue(const QByteArray &key)
{
    return valueIn(QStringLiteral("/proc/self/status"), key);
}

qint64 ProcessIoValue(const QByteArray &key)
{
    return valueIn(QStringLiteral("/proc/self/io"), key);
}
