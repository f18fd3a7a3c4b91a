/*
 * Deletes any file at the path, then encodes the picture there as JPEG.
 */
#include "platform/devices/MailPicture.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

bool WriteMailPicture(const QImage &picture, const QString &path)
{
    QFile::remove(path);
    QImageWriter writer(path, "jpg");
    return writer.write(picture);
}
