// Speed of a thumbnail page's pictures: 24-megapixel JPEGs (6000 x 4000, photo-like, quality
// 90), made once at the start, each shown in a 144-pixel cell. The program's path: a picture
// source per file, using the desktop's shared thumbnail cache (empty at each round: every
// thumbnail is made), its header read and its decode asked at the cell's size, all files at
// once, timed until every picture has arrived. Beside it, rounds taking turns, the same files
// read by the JPEG decoder alone at an eighth of their size and fitted into the cell, all handed
// at once to the same pool (Qt's global pool). Prints thumbnails a second and process CPU per
// thumbnail of each, and their ratios.
//
// Run on an X server (xvfb-run -a), each round also starts gThumb, the desktop's image viewer, on
// a folder of the same pictures with a home of its own (its thumbnail cache empty) and times it
// until it has written a thumbnail of every picture, its CPU read from /proc (the process and its
// children). Its start is taken off: each round starts it a second time on a folder of one
// picture, and its figures are the difference (the pictures less one); it is started once before
// the rounds, uncounted. Prints ours against it (its own thumbnail size, 128 pixels, "normal";
// ours are made for the 144-pixel cell, "large").
//
// Usage: bench_thumbnails [pictures] [rounds] [cells a page] [preview]
// preview: the long side of an EXIF thumbnail put in each picture (0, none, by default; cameras
// put one of 160 pixels).

#include "ExifPreview.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PictureSource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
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

QByteArray jpegOf(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QStringList linkedCopies(const QStringList &files, const QString &folder);

// ---- gThumb ----

// CPU seconds of a process and its children, living (from /proc) and waited for.
double treeCpu(qint64 pid)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    QHash<qint64, qint64> parents;
    QHash<qint64, double> own;
    while (procs.hasNext()) {
        procs.next();
        bool number = false;
        const qint64 id = procs.fileName().toLongLong(&number);
        if (!number)
            continue;
        std::ifstream in("/proc/" + std::to_string(id) + "/stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        // After the name in parentheses: state, ppid, ... utime (14), stime, cutime, cstime (17).
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long long ppid = 0;
        fields >> state >> ppid;
        long long skip = 0, utime = 0, stime = 0, cutime = 0, cstime = 0;
        for (int i = 0; i < 9; ++i)
            fields >> skip;
        fields >> utime >> stime >> cutime >> cstime;
        parents.insert(id, ppid);
        own.insert(id, double(utime + stime + cutime + cstime) / tick);
    }
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        for (qint64 up = it.key(); up > 1; up = parents.value(up, 0)) {
            if (up == pid) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

int thumbnailsIn(const QString &cache)
{
    int count = 0;
    QDirIterator files(cache + QStringLiteral("/thumbnails"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

// gThumb started on folder with a home of its own, until it has written `expected` thumbnails.
std::optional<Figures> gthumbRun(const QString &folder, int expected, const QString &home, QString *why)
{
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/cache"));
    QDir().mkpath(home + QStringLiteral("/config"));
    QDir().mkpath(home + QStringLiteral("/data"));
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // No session bus: a process of its own (not a window of one running), and no bus or helpers
    // started for it that outlive it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    QProcess gthumb;
    gthumb.setProcessEnvironment(env);
    gthumb.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    gthumb.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    gthumb.start(QStandardPaths::findExecutable(QStringLiteral("gthumb")), {folder});
    if (!gthumb.waitForStarted(10000)) {
        *why = QStringLiteral("it did not start: ") + gthumb.errorString();
        return std::nullopt;
    }
    const qint64 limitMs = 60000 + 2000 * qint64(expected);
    std::optional<Figures> figures;
    int made = 0;
    while (clock.elapsed() < limitMs && gthumb.state() == QProcess::Running) {
        made = thumbnailsIn(home + QStringLiteral("/cache"));
        if (made >= expected) {
            figures = Figures{clock.nsecsElapsed() / 1e9, treeCpu(gthumb.processId())};
            break;
        }
        ::usleep(5000);
    }
    if (!figures) {
        *why = gthumb.state() == QProcess::Running
                   ? QStringLiteral("it wrote %1 thumbnails of %2 within %3 s").arg(made).arg(expected).arg(limitMs / 1000)
                   : QStringLiteral("it ended having written %1 thumbnails of %2").arg(made).arg(expected);
    }
    gthumb.kill();
    gthumb.waitForFinished(10000);
    return figures;
}

// gThumb's thumbnails of files less one, its start taken off (see the top).
std::optional<Figures> gthumbRound(const QStringList &files, const QString &base, QString *why)
{
    const QStringList all = linkedCopies(files, base + QStringLiteral("/all"));
    const QStringList one = linkedCopies(files.mid(0, 1), base + QStringLiteral("/one"));
    const std::optional<Figures> whole = gthumbRun(base + QStringLiteral("/all"), int(all.size()), base + QStringLiteral("/home"), why);
    if (!whole)
        return std::nullopt;
    const std::optional<Figures> start = gthumbRun(base + QStringLiteral("/one"), 1, base + QStringLiteral("/home"), why);
    if (!start)
        return std::nullopt;
    return Figures{whole->seconds - start->seconds, whole->cpu - start->cpu};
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each round's line as it comes
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    QCoreApplication app(argc, argv);
    const int pictures = argc > 1 ? std::max(1, atoi(argv[1])) : 24;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int previewSide = argc > 4 ? std::max(0, atoi(argv[4])) : 0;
    QImageReader::setAllocationLimit(0);

    const QString source = home.path() + QStringLiteral("/pictures");
    QDir().mkpath(source);
    QStringList files;
    std::atomic<int> made{0};
    for (int i = 0; i < pictures; ++i) {
        const QString file = source + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        files << file;
        QThreadPool::globalInstance()->start([file, i, &made, previewSide] {
            const QImage picture = photoLike(i);
            QByteArray bytes = jpegOf(picture, 90);
            if (previewSide > 0)
                bytes = withExifPreview(
                    bytes, 0, jpegOf(picture.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation), 80));
            QFile out(file);
            if (!bytes.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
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
    if (previewSide > 0)
        std::printf("each with an EXIF thumbnail of %d pixels\n", previewSide);
    QString noGthumb;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        noGthumb = QStringLiteral("no X server (run under xvfb-run -a)");
    else if (QStandardPaths::findExecutable(QStringLiteral("gthumb")).isEmpty())
        noGthumb = QStringLiteral("gthumb is not installed");
    else if (pictures < 2)
        noGthumb = QStringLiteral("it needs 2 pictures at least");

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
    if (noGthumb.isEmpty()) {
        // Once before the rounds, not counted: its first start reads its libraries from the disk.
        linkedCopies(files.mid(0, 1), home.path() + QStringLiteral("/gthumbFirst"));
        gthumbRun(home.path() + QStringLiteral("/gthumbFirst"), 1, home.path() + QStringLiteral("/gthumbFirstHome"), &noGthumb);
    }
    Figures program, bare, gthumb;
    for (int round = 0; round < rounds; ++round) {
        if (noGthumb.isEmpty()) {
            const std::optional<Figures> g =
                gthumbRound(files, home.path() + QStringLiteral("/gthumb%1").arg(round), &noGthumb);
            if (g) {
                std::printf("round %d: gThumb %.2f s (%.1f/s, cpu %.1f ms each)\n", round, g->seconds,
                            (pictures - 1) / g->seconds, 1000 * g->cpu / (pictures - 1));
                gthumb.seconds += g->seconds;
                gthumb.cpu += g->cpu;
            }
        }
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
    if (!noGthumb.isEmpty()) {
        std::printf("gThumb not compared: %s\n", qPrintable(noGthumb));
        return 0;
    }
    // gThumb's figures are of the pictures less one (its start taken off); ours per picture.
    const double g = double(pictures - 1) * rounds;
    std::printf("gThumb: %.1f thumbnails/s, %.1f ms CPU each\n", g / gthumb.seconds, 1000 * gthumb.cpu / g);
    std::printf("ratio program/gThumb: thumbnails a second %.2f, CPU per thumbnail %.2f\n",
                (n / program.seconds) / (g / gthumb.seconds), (program.cpu / n) / (gthumb.cpu / g));
    return 0;
}
