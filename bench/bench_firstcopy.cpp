// The start's first picture read from the copy kept of it against the other ways of having it:
// a camera picture of 24 megapixels (6000 x 4000, JPEG quality 90) shown in a cell of 1242 x 828
// (one picture a page on a 1920 x 1080 screen). Times, each the median of its runs, in the
// processor time of the thread that does it:
//   - the copy read (FirstPictureCopy::read: its header and stamps checked, its pixels read and
//     their checksum checked), the file in the page cache;
//   - the same pixels stored as PNG at the lowest compression and read by Qt's PNG reader;
//   - the file decoded as the start decodes it without a copy (libjpeg's scaled decode);
//   - writing the copy (as the exit or the start's worker does; the file forced to the disk).
// The copy's format is chosen by the first two: plain pixels with a checked header read fastest.
//
//   bench_firstcopy [runs]

#include "platform/picture/FirstPictureCopy.h"
#include "platform/picture/PictureDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

double threadMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The median processor time of work over runs, in milliseconds.
double medianMs(int runs, const std::function<bool()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = threadMs();
        if (!work())
            return -1;
        times.push_back(threadMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A photograph's worth of detail: soft light, shapes and grain.
QImage photograph(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double light = 40 * std::sin(x / 530.0 + y / 710.0) + 25 * std::sin(x / 97.0) * std::cos(y / 113.0);
            const int grain = int(random.bounded(21)) - 10;
            const auto c = [&](double v) { return std::clamp(int(v + light + grain), 0, 255); };
            line[x] = qRgb(c(120 + x % 300 / 3), c(100), c(140 - y % 200 / 4));
        }
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTemporaryDir folder;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));

    const QString file = folder.filePath(QStringLiteral("camera.jpg"));
    if (!photograph(6000, 4000).save(file, "JPG", 90))
        return 1;
    const QSize box(1242, 828);
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return 1;

    PictureDecoder::Request request;
    request.path = file;
    request.size = box;
    request.previewAtLeast = box;
    QImage shown;
    const double decode = medianMs(std::max(3, runs / 3), [&] {
        shown = PictureDecoder::decode(request);
        return !shown.isNull();
    });
    const double write = medianMs(std::max(3, runs / 3), [&] {
        FirstPictureCopy::remove();
        return FirstPictureCopy::writeDecoded(file, box, QSize(6000, 4000), shown, info);
    });
    const double copy = medianMs(runs, [&] { return FirstPictureCopy::read(file, box) == shown; });

    const QString png = folder.filePath(QStringLiteral("shown.png"));
    QImageWriter writer(png, "png");
    writer.setCompression(1);
    if (!writer.write(shown))
        return 1;
    const double pngRead = medianMs(runs, [&] {
        QImageReader reader(png);
        return reader.read().convertToFormat(shown.format()) == shown;
    });

    std::printf("The first picture of a 6000 x 4000 JPEG in a cell of %d x %d (median of %d runs, thread time)\n",
                box.width(), box.height(), runs);
    std::printf("  copy read (plain pixels, checked)   %7.2f ms   %6.1f MB\n", copy,
                QFileInfo(FirstPictureCopy::fileName()).size() / 1048576.0);
    std::printf("  PNG read (compression 1)            %7.2f ms   %6.1f MB\n", pngRead, QFileInfo(png).size() / 1048576.0);
    std::printf("  decoded from the JPEG (scaled)      %7.2f ms\n", decode);
    std::printf("  copy written (forced to the disk)   %7.2f ms\n", write);
    return 0;
}
