#pragma once

// Camera-like pictures for the benchmarks: 24-megapixel JPEGs (6000 x 4000, smooth shades with
// detail and a little grain, quality 90), with an EXIF preview as cameras put one in, made on
// the thread pool once at a benchmark's start.

#include "ExifPreview.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStringList>
#include <QThreadPool>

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

// Writes `count` camera pictures into folder as <prefix>0000.jpg ...; previewSide > 0 puts an
// EXIF preview of that long side in each (cameras put one of 160 pixels). The files' paths, or
// none when one could not be written.
// With MNEMORA_BENCH_PICTURES set, the pictures are made in that folder once (named by their
// preview too) and linked from there on later runs: making them takes a while.
inline QStringList makeCameraPictures(const QString &folder, int count, int previewSide,
                                      const QString &prefix = QStringLiteral("p"))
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
        const QString store = kept.isEmpty() ? QString() : kept + QStringLiteral("/camera%1_%2").arg(previewSide).arg(i);
        if (!store.isEmpty() && QFile::exists(store)
            && (::link(QFile::encodeName(store).constData(), QFile::encodeName(file).constData()) == 0
                || QFile::copy(store, file))) {
            ++made;
            continue;
        }
        QThreadPool::globalInstance()->start([file, store, i, &made, previewSide] {
            const QImage picture = photoLike(i);
            QByteArray bytes = jpegOf(picture, 90);
            if (previewSide > 0)
                bytes = withExifPreview(
                    bytes, 0, jpegOf(picture.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation), 80));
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
