/*
 * Copies the template over the scratch file by way of memory.
 */
#include "platform/media/RecordScratch.h"

#include <QFile>

bool LayRecordingScratch(const QString &templatePath, const QString &scratchPath, QString &error)
{
    QFile from(templatePath);
    QFile to(scratchPath);
    if (!from.open(QIODevice::ReadOnly)) {
        error = from.errorString();
        return false;
    }
    const QByteArray bytes = from.readAll();
    // The flush brings out a write error still held back by the buffer, such as a full disk.
    if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate) || to.write(bytes) != bytes.size() || !to.flush()) {
        error = to.errorString();
        return false;
    }
    return true;
}
