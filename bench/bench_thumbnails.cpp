// Speed of a thumbnail page's pictures: 24-megapixel JPEGs (6000 x 4000, photo-like, quality
// 90), made once at the start, each shown in a 144-pixel cell. The program's path: a picture
// source per file, using the desktop's shared thumbnail cache (empty at each round: every
// thumbnail is made), its header read and its decode asked at the cell's size, all files at
// once, timed until every picture has arrived. Beside it, rounds taking turns, the same files
// read by the JPEG decoder alone at an eighth of their size and fitted into the cell, all handed
// at once to the same pool (Qt's global pool). Prints thumbnails a second and process CPU per
// thumbnail of each, and their ratios. Usage: bench_thumbnails [pictures] [rounds] [cells a page]

#include "platform/picture/DecodedCache.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PictureSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kCell = 144;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A picture a camera might take: smooth shades with detail and a little grain.
QImage photoLike(int seed)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24));
            const int r = (x * 255 / 6000 + ((x / 40 + y / 40 + seed) % 2) * 40 + grain) & 0xff;
            const int g = (y * 255 / 4000 + grain) & 0xff;
            const int b = ((x + y) / 40 + seed * 30 + grain) & 0xff;
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

struct Figures
{
    double seconds = 0;
    double cpu = 0;
};

// The program's path: as a thumbnail page's cells ask for their pictures. Paged: the files in
// pages of `perPage`, each page's cells asking once the one before is shown, the next page's
// pictures decoded ahead meanwhile as the page does (0: one page of all files, nothing ahead).
Figures programRound(const QStringList &files, int perPage = 0)
{
    if (perPage > 0) {
        Figures all;
        DecodedCache::clear();
        const double cpu0 = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        for (int first = 0; first < files.size(); first += perPage) {
            const QStringList next = files.mid(first + perPage, perPage);
            for (const QString &file : next) {
                PictureSource::decodeAheadFitted(
                    file, [](QSize natural) { return std::optional<QSize>(natural.scaled(QSize(kCell, kCell), Qt::KeepAspectRatio)); },
                    true);
            }
            programRound(files.mid(first, perPage), -1);
        }
        DecodedCache::waitForAhead();
        all.seconds = clock.nsecsElapsed() / 1e9;
        all.cpu = cpuSeconds() - cpu0;
        return all;
    }
    if (perPage == 0)
        DecodedCache::clear();
    std::vector<std::unique_ptr<PictureSource>> sources;
    int arrived = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    for (const QString &file : files) {
        auto source = std::make_unique<PictureSource>();
        source->setSharedThumbnails(true);
        QObject::connect(source.get(), &PictureSource::decoded, [&arrived](const QImage &image, const QSize &) {
            if (image.width() > kCell || image.height() > kCell)
                std::fprintf(stderr, "picture of %dx%d\n", image.width(), image.height());
            ++arrived;
        });
        QObject::connect(source.get(), &PictureSource::decodeFailed, [&arrived] { ++arrived; });
        if (source->open(file) != 0) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
            ++arrived;
        } else {
            source->requestDecode(source->pixelSize().scaled(QSize(kCell, kCell), Qt::KeepAspectRatio), QImage());
        }
        sources.push_back(std::move(source));
    }
    QEventLoop loop;
    while (arrived < files.size())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return {clock.nsecsElapsed() / 1e9, cpuSeconds() - cpu0};
}

// The JPEG decoder alone, an eighth of the size, fitted into the cell; all at once on the pool.
Figures bareRound(const QStringList &files)
{
    std::atomic<int> done{0};
    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    for (const QString &file : files) {
        QThreadPool::globalInstance()->start([file, &done] {
            QImageReader reader(file, "jpeg");
            const QSize own = reader.size();
            reader.setScaledSize(QSize((own.width() + 7) / 8, (own.height() + 7) / 8));
            const QImage image = reader.read().scaled(QSize(kCell, kCell), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (image.isNull())
                std::fprintf(stderr, "bare decode failed: %s\n", qPrintable(file));
            ++done;
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    return {clock.nsecsElapsed() / 1e9, cpuSeconds() - cpu0};
}

// The files under new names in a new folder: their thumbnails and memory entries are new.
QStringList linkedCopies(const QStringList &files, const QString &folder)
{
    QDir().mkpath(folder);
    QStringList linked;
    for (const QString &file : files) {
        const QString to = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(to).constData()) != 0)
            QFile::copy(file, to);
        linked << to;
    }
    return linked;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    QCoreApplication app(argc, argv);
    const int pictures = argc > 1 ? std::max(1, atoi(argv[1])) : 24;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QImageReader::setAllocationLimit(0);

    const QString source = home.path() + QStringLiteral("/pictures");
    QDir().mkpath(source);
    QStringList files;
    std::atomic<int> made{0};
    for (int i = 0; i < pictures; ++i) {
        const QString file = source + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        files << file;
        QThreadPool::globalInstance()->start([file, i, &made] {
            QImageWriter writer(file, "jpeg");
            writer.setQuality(90);
            if (writer.write(photoLike(i)))
                ++made;
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    if (made != pictures) {
        std::fprintf(stderr, "could not make the pictures\n");
        return 1;
    }
    std::printf("%d pictures of 6000x4000, %d-pixel cells, %d rounds, %d workers\n", pictures, kCell, rounds,
                QThreadPool::globalInstance()->maxThreadCount());

    const int perPage = argc > 3 ? atoi(argv[3]) : 0;
    if (perPage > 0)
        std::printf("paged: %d cells a page, the next page decoded ahead\n", perPage);
    // Every decode of a file's pixels the program makes: more than one a file is work thrown away.
    static std::atomic<int> programDecodes{0};
    std::atomic<bool> counting{false};
    PictureDecoder::setDecodeWatch([&counting](const QString &, const QSize &) {
        if (counting)
            ++programDecodes;
    });
    Figures program, bare;
    for (int round = 0; round < rounds; ++round) {
        const QStringList linked = linkedCopies(files, home.path() + QStringLiteral("/round%1").arg(round));
        const Figures b = bareRound(linked);
        QDir(home.path() + QStringLiteral("/cache")).removeRecursively();
        counting = true;
        const Figures p = programRound(linked, perPage);
        counting = false;
        std::printf("round %d: program %.2f s (%.1f/s, cpu %.1f ms each), bare %.2f s (%.1f/s, cpu %.1f ms each)\n",
                    round, p.seconds, pictures / p.seconds, 1000 * p.cpu / pictures, b.seconds, pictures / b.seconds,
                    1000 * b.cpu / pictures);
        program.seconds += p.seconds;
        program.cpu += p.cpu;
        bare.seconds += b.seconds;
        bare.cpu += b.cpu;
    }
    const double n = double(pictures) * rounds;
    std::printf("program: %.1f thumbnails/s, %.1f ms CPU each\n", n / program.seconds, 1000 * program.cpu / n);
    std::printf("bare scaled decode: %.1f thumbnails/s, %.1f ms CPU each\n", n / bare.seconds, 1000 * bare.cpu / n);
    std::printf("program decodes a file: %.2f\n", programDecodes.load() / n);
    std::printf("ratio program/bare: time %.2f, CPU %.2f\n", program.seconds / bare.seconds, program.cpu / bare.cpu);
    return 0;
}
