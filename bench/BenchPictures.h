#pragma once

// Camera-like pictures for the benchmarks: 24-megapixel JPEGs (6000 x 4000, smooth shades with
// detail and a little grain, quality 90), with an EXIF preview as cameras put one in, and when
// asked a large preview after the picture as many cameras put one (its Multi-Picture index in an
// APP2 segment), made on the thread pool once at a benchmark's start.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStringList>
#include <QThreadPool>

#include "../tests/support/ExifPreview.h"

#include <atomic>

#include <unistd.h>

// A picture a camera might take: smooth shades with detail and a little grain.
inline QImage photoLike(int seed, QSize size = QSize(6000, 4000))
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    const int w = size.width();
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int grain = int(random.bounded(24));
            const int r = (x * 255 / w + ((x / 40 + y / 40 + seed) % 2) * 40 + grain) & 0xff;
            const int g = (y * 255 / h + grain) & 0xff;
            const int b = ((x + y) / 40 + seed * 30 + grain) & 0xff;
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

inline QByteArray jpegOf(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A JPEG file's bytes with the EXIF a camera writes: IFD0 (make, model, orientation 1) pointing
// to the Exif IFD with the picture's own size (PixelXDimension, PixelYDimension), and IFD1 with
// the preview's JPEG data. Viewers that check a preview against the picture's size find it.
inline QByteArray withCameraExif(const QByteArray &jpeg, const QByteArray &preview, QSize size)
{
    QByteArray tiff;
    const auto u16 = [&tiff](quint32 v) { tiff.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); };
    const auto u32 = [&](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    const auto entry = [&](quint32 tag, quint32 type, quint32 count, quint32 value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    const QByteArray make("Bench\0", 6);
    const QByteArray model("Camera 24\0", 10);
    // IFD0: 4 entries at 8; then its next pointer; the texts; the Exif IFD; IFD1; the preview.
    const quint32 ifd0 = 8;
    const quint32 texts = ifd0 + 2 + 4 * 12 + 4;
    const quint32 exifIfd = texts + quint32(make.size() + model.size());
    const quint32 ifd1 = exifIfd + 2 + 2 * 12 + 4;
    const quint32 data = ifd1 + 2 + 3 * 12 + 4;
    tiff.append("II");
    u16(42);
    u32(ifd0);
    u16(4);
    entry(0x010F, 2, quint32(make.size()), texts);
    entry(0x0110, 2, quint32(model.size()), texts + quint32(make.size()));
    entry(0x0112, 3, 1, 1);
    entry(0x8769, 4, 1, exifIfd);
    u32(ifd1);
    tiff.append(make).append(model);
    u16(2);
    entry(0xA002, 4, 1, quint32(size.width()));
    entry(0xA003, 4, 1, quint32(size.height()));
    u32(0);
    u16(3);
    entry(0x0103, 3, 1, 6); // JPEG compression
    entry(0x0201, 4, 1, data);
    entry(0x0202, 4, 1, quint32(preview.size()));
    u32(0);
    tiff.append(preview);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff)).append(body);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Writes `count` camera pictures into folder as <prefix>0000.jpg ...; previewSide > 0 puts an
// EXIF preview of that long side in each (cameras put one of 160 pixels), largeSide > 0 a large
// preview of that long side after the picture (cameras put one of 1,600 to 1,920 pixels, quality
// 85). The files' paths, or none when one could not be written.
// With MNEMORA_BENCH_PICTURES set, the pictures are made in that folder once (named by their
// preview too) and linked from there on later runs: making them takes a while.
inline QStringList makeCameraPictures(const QString &folder, int count, int previewSide,
                                      const QString &prefix = QStringLiteral("p"), int largeSide = 0)
{
    QDir().mkpath(folder);
    const QString kept = qEnvironmentVariable("MNEMORA_BENCH_PICTURES");
    if (!kept.isEmpty())
        QDir().mkpath(kept);
    QStringList files;
    std::atomic<int> made{0};
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + QStringLiteral("%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        const QString file = folder + QLatin1Char('/') + name;
        files << file;
        const QString kind = largeSide > 0 ? QStringLiteral("camera2_%1_%2").arg(previewSide).arg(largeSide)
                                           : QStringLiteral("camera2_%1").arg(previewSide);
        const QString store = kept.isEmpty() ? QString() : kept + QStringLiteral("/%1_%2").arg(kind).arg(i);
        if (!store.isEmpty() && QFile::exists(store)
            && (::link(QFile::encodeName(store).constData(), QFile::encodeName(file).constData()) == 0
                || QFile::copy(store, file))) {
            ++made;
            continue;
        }
        QThreadPool::globalInstance()->start([file, store, i, &made, previewSide, largeSide] {
            const QImage picture = photoLike(i);
            QByteArray bytes = jpegOf(picture, 90);
            if (largeSide > 0)
                bytes = withMultiPicturePreview(
                    bytes, jpegOf(picture.scaled(largeSide, largeSide, Qt::KeepAspectRatio, Qt::SmoothTransformation), 85));
            if (previewSide > 0)
                bytes = withCameraExif(
                    bytes, jpegOf(picture.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation), 80),
                    picture.size());
            QFile out(file);
            if (!bytes.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
                ++made;
            out.close();
            if (!store.isEmpty())
                ::link(QFile::encodeName(file).constData(), QFile::encodeName(store).constData());
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    return made == count ? files : QStringList();
}
