#include "platform/picture/ThumbnailCache.h"

#include "platform/base/SafeWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ThumbnailCache {

namespace {

QString cacheRoot()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/thumbnails"));
}

// The cache's sizes, smallest first, and their folders.
constexpr int Sizes[] = {128, 256, 512, 1024};

QString folderName(int size)
{
    if (size <= 128)
        return QStringLiteral("normal");
    if (size <= 256)
        return QStringLiteral("large");
    if (size <= 512)
        return QStringLiteral("x-large");
    return QStringLiteral("xx-large");
}

// The thumbnail at file, when it names this URI and this modification time.
QImage matching(const QString &file, const QByteArray &uri, qint64 mtime)
{
    // Thumbnails are small: read whole (the reader's own text lookup splits keys at "::").
    QImageReader reader(file, "png");
    const QImage image = reader.read(); // null when damaged
    if (image.isNull() || image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri
        || image.text(QStringLiteral("Thumb::MTime")) != QString::number(mtime))
        return QImage();
    return image;
}

// Written whole into place: a private temporary file beside it, renamed over it.
void write(const QString &file, QImage image, const QByteArray &uri, qint64 mtime, QSize own)
{
    const QFileInfo info(file);
    if (!SafeWrite::makePrivateFolder(info.path()))
        return;
    const QString temp = info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray nativeTemp = QFile::encodeName(temp);
    const int fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (ok) {
        image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        if (own.isValid()) {
            image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(own.width()));
            image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(own.height()));
        }
        image.setText(QStringLiteral("Software"), QStringLiteral("Mnemora"));
        QImageWriter writer(&out, "png");
        // Made while a page waits for it, and small: the fastest compression, a somewhat larger
        // file made in a fraction of the time.
        writer.setCompression(1);
        ok = writer.write(image) && out.flush();
        out.close();
    } else {
        ::close(fd);
    }
    if (!ok || ::rename(nativeTemp.constData(), QFile::encodeName(file).constData()) != 0)
        ::unlink(nativeTemp.constData());
}

// The picture of upright size own as a thumbnail of size fills its box: fitted, never enlarged.
QSize fitted(QSize own, int size)
{
    const QSize box(size, size);
    return own.width() > size || own.height() > size ? own.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                                                     : own;
}

// The largest of the cache's sizes up to `most` that thumb fills for a picture of size own
// (0: none).
int honestSize(QSize thumb, QSize own, int most)
{
    if (!own.isValid() || own.isEmpty())
        return most;
    int honest = 0;
    for (const int size : Sizes) {
        const QSize full = fitted(own, size);
        if (size <= most && thumb.width() >= full.width() && thumb.height() >= full.height())
            honest = size;
    }
    return honest;
}

} // namespace

int sizeFor(QSize target)
{
    const int side = std::max(target.width(), target.height());
    if (side <= 0)
        return 0;
    for (const int size : Sizes) {
        if (side <= size)
            return size;
    }
    return 0;
}

QByteArray uriOf(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded(QUrl::FullyEncoded);
}

QString thumbnailPath(const QString &path, int size)
{
    if (path.isEmpty() || size <= 0)
        return QString();
    const QByteArray md5 = QCryptographicHash::hash(uriOf(path), QCryptographicHash::Md5).toHex();
    return cacheRoot() + QLatin1Char('/') + folderName(size) + QLatin1Char('/') + QString::fromLatin1(md5)
        + QStringLiteral(".png");
}

QImage picture(const QString &path, QSize target, const std::function<QImage(QSize box)> &decoder,
               bool privateFile, QSize own)
{
    const int size = sizeFor(target);
    struct stat info;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const bool cacheable = size > 0 && ::stat(QFile::encodeName(absolute).constData(), &info) == 0
        && S_ISREG(info.st_mode) && !absolute.startsWith(cacheRoot() + QLatin1Char('/'));
    if (!cacheable)
        return decoder(target);
    const QByteArray uri = uriOf(absolute);
    const qint64 mtime = qint64(info.st_mtim.tv_sec);
    // Whoever made it: the smallest that is at least the size shown is read fastest.
    QImage thumb;
    for (const int larger : Sizes) {
        if (larger >= size && thumb.isNull())
            thumb = matching(thumbnailPath(absolute, larger), uri, mtime);
    }
    if (thumb.isNull()) {
        thumb = decoder(QSize(size, size));
        if (thumb.isNull())
            return thumb;
        const int honest = privateFile ? 0 : honestSize(thumb.size(), own, size);
        // A thumbnail smaller than the size shown (made from a small preview in the file) is
        // there already when the picture was shown before: it names the file as it is now, so it
        // stays as it stands, not written again each time the picture is shown.
        const bool there = honest > 0 && honest < size && !matching(thumbnailPath(absolute, honest), uri, mtime).isNull();
        if (honest > 0 && !there) {
            const QSize full = own.isValid() && !own.isEmpty() ? fitted(own, honest) : thumb.size();
            write(thumbnailPath(absolute, honest),
                  thumb.size() == full ? thumb : thumb.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                  uri, mtime, own);
        }
    }
    if (thumb.size() == target)
        return thumb;
    return thumb.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace ThumbnailCache
