// A thumbnail page as a user meets it, against gThumb, the desktop's image viewer, on the same
// pictures: camera JPEGs of 24 megapixels (6000 x 4000, quality 90) with the EXIF preview
// cameras put in them (160 pixels; a few distinct pictures under many names, each name a file of
// its own to both programs), both thumbnail caches empty at each round.
//
// The program: the album page window in its smallest thumbnail style, the main window at
// 1920 x 1080, the album's rows in one subject. The first page is asked for, its loader runs on
// its own timer; once every cell of the page shows its picture the next page is asked for, as
// the N key asks, through several pages. A thumbnail counts when its cell paints it. gThumb:
// started on a folder of as many pictures as the pages hold, with a home of its own; a thumbnail
// counts when gThumb has written it to its cache. Each is timed from its first thumbnail to its
// last: thumbnails a second, and processor time per thumbnail over that stretch (gThumb's with
// its children's), and the peak memory of the process. Rounds alternate between the two.
// Prints each round's ratios (program / gThumb) and their median and spread; the goal: rate at
// least 1.0, processor time and memory at most 1.0.
//
// Two kinds of files, one after the other: with the camera's EXIF preview, and without any
// preview (every thumbnail decoded from the whole picture); a preview side given names one kind
// alone (0: without).
// Leaves out: the program's start and the first page's layout (the rounds begin on a laid-out
// page), a thumbnail cache on disk (the program paints what it decodes; gThumb's writing of its
// cache is counted on its side), and the disk (the files come from the page cache after the
// first round).
//
// Run on an X server (xvfb-run -a) with gThumb installed (scripts/thumbnails_vs_gthumb.sh
// installs it); without, the program's figures alone are printed (offscreen).
//
//   bench_thumbnails [pages] [rounds] [preview side]
//   bench_thumbnails --programs <album program> <folder of the album's pictures> [rounds]
// The second runs the real programs: the album program as a user starts it (on the album and
// settings its environment names, showing a thumbnail page) against gThumb on the folder, each
// timed from the first thumbnail it writes into its cache until it writes no more.

#include "BenchPage.h"
#include "BenchPictures.h"
#include "BenchTools.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/base/FreedMemory.h"
#include "platform/base/Settings.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureDecoder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kDistinct = 24;

struct Figures
{
    int thumbnails = 0;
    double seconds = 0; // first thumbnail to last
    double cpuMs = 0;   // over the same stretch
    double peakMb = 0;
    // The program's only: the window thread's own processor time of each page step (from the
    // step posted until every cell of the page painted its thumbnail), the cores busy over the
    // first page (processor time over wall time), and the window's longest stretch without a
    // turn of its event loop over the round.
    std::vector<double> stepOwnMs;
    double firstPageCores = 0;
    double longestStretchMs = 0;
    int fileDecodes = 0; // the files' pixels decoded (each a whole read of a file's picture data)
    double rate() const { return seconds > 0 ? (thumbnails - 1) / seconds : 0; }
    double cpuEach() const { return thumbnails > 1 ? cpuMs / (thumbnails - 1) : 0; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The files under new names in a new folder, each name a file of its own to a viewer.
QStringList linkedNames(const QStringList &pool, int count, const QString &folder)
{
    QDir().mkpath(folder);
    QStringList linked;
    for (int i = 0; i < count; ++i) {
        const QString to = folder + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        const QString from = pool.at(i % pool.size());
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 && !QFile::copy(from, to))
            return QStringList();
        linked << to;
    }
    return linked;
}

// ---- the program --------------------------------------------------------------------------

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Counts each cell's thumbnail once its cell paints it: the cell's view shows a picture of the
// file the page gave it.
class PaintWatch : public QObject
{
public:
    QElapsedTimer clock;
    QHash<QString, bool> expected; // the page's files, painted or not
    int painted = 0;
    double firstMs = -1, lastMs = -1, firstCpu = 0, lastCpu = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *view = qobject_cast<ImageView *>(watched->parent());
        if (!view || view->shownImage().isNull())
            return false;
        const auto it = expected.find(view->fileName());
        if (it == expected.end() || it.value())
            return false;
        it.value() = true;
        ++painted;
        lastMs = clock.nsecsElapsed() / 1e6;
        lastCpu = processCpuMs();
        if (firstMs < 0) {
            firstMs = lastMs;
            firstCpu = lastCpu;
        }
        return false;
    }
};

std::optional<Figures> programRound(frmPhoto *page, const QStringList &rowsFiles, int pages, const QString &cacheHome,
                                    QString *why)
{
    // A page that shows the first page's files already (a round of one page after another) is
    // stepped on first, not timed: the round's cells are then placed and decoded afresh.
    if (ImageView *first = page->Image1().at(0); first && first->fileName() == rowsFiles.first()) {
        postPageStep(page, 3);
        waitUntil([] { return !AlbumView.PageLoading; }, 120000, 20);
    }
    QDir(cacheHome).removeRecursively();
    QDir().mkpath(cacheHome);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    DecodedCache::waitForAhead();
    DecodedCache::clear();
    ReleaseFreedMemory();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // the peak memory starts again from here
    clear.close();

    PaintWatch watch;
    watch.clock.start();
    Figures figures;
    static std::atomic<int> fileDecodes{0};
    fileDecodes = 0;
    PictureDecoder::setDecodeWatch([](const QString &, const QSize &) { ++fileDecodes; });
    TurnWatch turns(5); // a look every 5 ms: the window thread's own time stays the program's
    turns.start();
    (void)get_PhotoRecFiltered(NavFirst, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto);
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
    const int perPage = AlbumView.PicsPerPage;
    for (int p = 0; p < pages; ++p) {
        watch.expected.clear();
        for (int i = 0; i < perPage; ++i)
            watch.expected.insert(rowsFiles.at(p * perPage + i), false);
        for (int i = 0; i < perPage; ++i)
            page->Image1().at(i)->viewport()->installEventFilter(&watch);
        const int before = watch.painted;
        const double ownBefore = threadCpuMs();
        const double cpuBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        postPageStep(page, p == 0 ? qint16(2) : qint16(3));
        turns.turn();
        const bool done = waitUntil(
            [&] { return watch.painted - before == perPage && !AlbumView.PageLoading; }, 120000, 20);
        figures.stepOwnMs.push_back(threadCpuMs() - ownBefore);
        if (p == 0)
            figures.firstPageCores = (processCpuMs() - cpuBefore) / std::max(1.0, double(wall.nsecsElapsed()) / 1e6);
        for (int i = 0; i < perPage; ++i) {
            if (ImageView *view = page->Image1().at(i))
                view->viewport()->removeEventFilter(&watch);
        }
        if (!done) {
            *why = QStringLiteral("page %1 showed %2 of %3 thumbnails").arg(p + 1).arg(watch.painted - before).arg(perPage);
            return std::nullopt;
        }
    }
    figures.longestStretchMs = double(turns.stop()) / 1e6;
    PictureDecoder::setDecodeWatch(nullptr);
    figures.fileDecodes = fileDecodes;
    figures.thumbnails = watch.painted;
    figures.seconds = (watch.lastMs - watch.firstMs) / 1000;
    figures.cpuMs = watch.lastCpu - watch.firstCpu;
    figures.peakMb = statusKb("VmHWM:") / 1024.0;
    return figures;
}

// ---- gThumb -------------------------------------------------------------------------------

// Processor time of a process and its children, living (from /proc) and waited for, in ms.
double treeCpuMs(qint64 pid)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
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
        own.insert(id, double(utime + stime + cutime + cstime) * 1000 / tick);
    }
    double total = 0;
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

double peakMbOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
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

void printRange(const char *what, const std::vector<double> &values, const char *goal)
{
    std::printf("  %-26s median %.3f, min %.3f, max %.3f (goal %s)\n", what, median(values),
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()), goal);
}

// A program started with env, from the first thumbnail it writes into cacheHome until it has
// written `expected` (none: until it has written none for 3 s), the last one ending the stretch.
std::optional<Figures> watchRun(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                                const QString &cacheHome, int expected, QString *why)
{
    QProcess run;
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(QProcess::nullDevice());
    run.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    run.start(program, args);
    if (!run.waitForStarted(10000)) {
        *why = QStringLiteral("%1 did not start: %2").arg(program, run.errorString());
        return std::nullopt;
    }
    const qint64 limitMs = 60000 + 2000 * qint64(std::max(expected, 100));
    double firstMs = -1, firstCpu = 0, lastMs = -1, lastCpu = 0;
    int made = 0;
    while (clock.elapsed() < limitMs && run.state() == QProcess::Running) {
        const int now = thumbnailsIn(cacheHome);
        if (now > made) {
            made = now;
            lastMs = clock.nsecsElapsed() / 1e6;
            lastCpu = treeCpuMs(run.processId());
            if (firstMs < 0) {
                firstMs = lastMs;
                firstCpu = lastCpu;
            }
        }
        if ((expected > 0 && made >= expected) || (expected <= 0 && made > 0 && clock.elapsed() - lastMs > 3000))
            break;
        ::usleep(2000);
    }
    std::optional<Figures> figures;
    if (made > 1 && (expected <= 0 || made >= expected)) {
        Figures f;
        f.thumbnails = made;
        f.seconds = (lastMs - firstMs) / 1000;
        f.cpuMs = lastCpu - firstCpu;
        f.peakMb = peakMbOf(run.processId());
        figures = f;
    } else {
        *why = run.state() == QProcess::Running
                   ? QStringLiteral("%1 wrote %2 thumbnails of %3 within %4 s").arg(program).arg(made).arg(expected).arg(limitMs / 1000)
                   : QStringLiteral("%1 ended having written %2 thumbnails").arg(program).arg(made);
    }
    run.kill();
    run.waitForFinished(10000);
    return figures;
}

// gThumb started on folder with a home of its own, from its first thumbnail written until it has
// written `expected` (none: until it writes no more).
std::optional<Figures> gthumbRun(const QString &folder, int expected, const QString &home, QString *why)
{
    QDir(home).removeRecursively();
    for (const char *sub : {"/cache", "/config", "/data", "/run"})
        QDir().mkpath(home + QLatin1String(sub));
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
    return watchRun(QStandardPaths::findExecutable(QStringLiteral("gthumb")), {folder}, env, home + QStringLiteral("/cache"),
                    expected, why);
}

// The album program (started as a user starts it, on the album and settings of the caller's
// environment) against gThumb on the album's folder of pictures, each until it writes no more
// thumbnails: the trial of the real programs (scripts/thumbnails_vs_gthumb.sh).
int programsTrial(const QString &program, const QString &folder, int rounds)
{
    QTemporaryDir home;
    std::vector<double> rateRatios, cpuRatios, memoryRatios;
    for (int round = 0; round < rounds; ++round) {
        std::optional<Figures> ours, theirs;
        QString why;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                theirs = gthumbRun(folder, 0, home.path() + QStringLiteral("/gthumb"), &why);
            } else {
                const QString cache = home.path() + QStringLiteral("/cache%1").arg(round);
                QDir().mkpath(cache);
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
                ours = watchRun(program, {}, env, cache, 0, &why);
            }
        }
        if (!ours || !theirs)
            return fail("trial", why), 1;
        std::printf("round %d: album program %d thumbnails, %.1f a second, %.2f ms processor each, peak %.0f MB\n",
                    round + 1, ours->thumbnails, ours->rate(), ours->cpuEach(), ours->peakMb);
        std::printf("         gThumb %d thumbnails, %.1f a second, %.2f ms processor each, peak %.0f MB\n",
                    theirs->thumbnails, theirs->rate(), theirs->cpuEach(), theirs->peakMb);
        rateRatios.push_back(ours->rate() / theirs->rate());
        cpuRatios.push_back(ours->cpuEach() / theirs->cpuEach());
        memoryRatios.push_back(ours->peakMb / theirs->peakMb);
        std::printf("         album program / gThumb: rate %.2f, processor per thumbnail %.2f, memory %.2f\n",
                    rateRatios.back(), cpuRatios.back(), memoryRatios.back());
    }
    std::printf("album program / gThumb over %d rounds:\n", rounds);
    printRange("thumbnails a second", rateRatios, "1.0 at least");
    printRange("processor per thumbnail", cpuRatios, "1.0 at most");
    printRange("peak memory", memoryRatios, "1.0 at most");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each round's line as it comes
    if (argc >= 4 && qstrcmp(argv[1], "--programs") == 0) {
        QCoreApplication core(argc, argv);
        return programsTrial(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             argc > 4 ? std::max(1, atoi(argv[4])) : 3);
    }
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", display ? "xcb" : "offscreen");
    ApplyMemoryPolicy();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int previewSide = argc > 3 ? std::max(0, atoi(argv[3])) : 160;
    QImageReader::setAllocationLimit(0);
    QTemporaryDir home;
    // Never the user's own thumbnails.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cacheFirst")));
    QTemporaryDir settings;
    SetSettingsFolder(settings.path());
    QTemporaryDir album;
    if (!openBenchAlbum(album))
        return 1;
    TwipsPerPixel = 15;

    std::vector<int> kinds{160, 0};
    if (argc > 3)
        kinds = {previewSide};
    std::vector<QStringList> pools;
    for (const int side : kinds) {
        std::printf("Making %d camera pictures of 6000 x 4000 (%s) ...\n", kDistinct,
                    side > 0 ? qPrintable(QStringLiteral("EXIF preview of %1 pixels").arg(side)) : "no preview");
        pools.push_back(makeCameraPictures(home.path() + QStringLiteral("/pool%1").arg(side), kDistinct, side));
        if (pools.back().isEmpty())
            return fail("pictures", QStringLiteral("could not be written")), 1;
    }
    // Rows enough for the pages of any window: the page's size is known once it is laid out.
    const int rows = pages * 400;
    const QString picsFolder = album.path() + QStringLiteral("/Pics");
    const QStringList rowFiles = linkedNames(pools.front(), rows, picsFolder);
    QStringList names;
    for (const QString &file : rowFiles)
        names << QFileInfo(file).fileName();
    if (rowFiles.isEmpty() || !addBenchSubjectOfFiles(names))
        return 1;
    PhotoPos &pos = AlbumView.Pos;
    pos.VwFitting = 1;
    pos.GridPerPage = -1;
    pos.ThumbStepX = pos.ThumbStepY = 1;
    AlbumView.ImgColorMode = 2;
    AlbumView.PresetCell = -1;
    if (!openBenchSubject())
        return 1;
    frmMain main;
    frmPhoto *page = showBenchPage(main, QSize(1920, 1080));
    if (!page)
        return fail("page", QStringLiteral("no page window")), 1;
    postPageStep(page, 2); // the layout settles on the first page
    waitUntil([] { return !AlbumView.PageLoading; }, 120000);
    const int perPage = AlbumView.PicsPerPage;
    const int count = pages * perPage;
    if (perPage < 2 || count > rows)
        return fail("page", QStringLiteral("%1 cells a page").arg(perPage)), 1;
    std::printf("%d pages of %d thumbnail cells (%d x %d pixels), %d rounds, %d cores, %s\n", pages, perPage,
                page->Image1().at(0)->width(), page->Image1().at(0)->height(), rounds, QThread::idealThreadCount(),
                display ? "on the X server" : "offscreen");

    QString noGthumb;
    if (!display)
        noGthumb = QStringLiteral("no X server (run under xvfb-run -a)");
    else if (QStandardPaths::findExecutable(QStringLiteral("gthumb")).isEmpty())
        noGthumb = QStringLiteral("gthumb is not installed");
    if (noGthumb.isEmpty()) {
        // Once before the rounds, not counted: its first start reads its libraries from the disk.
        linkedNames(pools.front(), 2, home.path() + QStringLiteral("/gthumbFirst"));
        gthumbRun(home.path() + QStringLiteral("/gthumbFirst"), 2, home.path() + QStringLiteral("/gthumbFirstHome"), &noGthumb);
    }

    for (size_t kind = 0; kind < kinds.size(); ++kind) {
        const QStringList &pool = pools.at(kind);
        const QString what = kinds.at(kind) > 0 ? QStringLiteral("files with an EXIF preview of %1 pixels").arg(kinds.at(kind))
                                                : QStringLiteral("files without a preview");
        if (kind > 0) {
            // The same rows, their files now of this kind.
            QDir(picsFolder).removeRecursively();
            if (linkedNames(pool, rows, picsFolder).isEmpty())
                return fail("pictures", picsFolder), 1;
        }
        std::printf("\n== %s\n", qPrintable(what));
        std::vector<double> rateRatios, cpuRatios, memoryRatios, ourRates, ourCpu;
        for (int round = 0; round < rounds; ++round) {
            std::optional<Figures> ours, theirs;
            QString why;
            for (int turn = 0; turn < 2; ++turn) {
                const bool gthumbTurn = (turn == 0) == (round % 2 == 0);
                if (gthumbTurn) {
                    if (!noGthumb.isEmpty())
                        continue;
                    const QString folder = home.path() + QStringLiteral("/gthumb%1").arg(round);
                    if (linkedNames(pool, count, folder).isEmpty())
                        return fail("gThumb's pictures", folder), 1;
                    theirs = gthumbRun(folder, count, home.path() + QStringLiteral("/gthumbHome"), &noGthumb);
                    QDir(folder).removeRecursively();
                } else {
                    ours = programRound(page, rowFiles, pages, home.path() + QStringLiteral("/cache%1").arg(round), &why);
                    if (!ours)
                        return fail("program", why), 1;
                }
            }
            std::printf("round %d: program %d thumbnails, %.1f a second, %.2f ms processor each, peak %.0f MB\n", round + 1,
                        ours->thumbnails, ours->rate(), ours->cpuEach(), ours->peakMb);
            ourRates.push_back(ours->rate());
            ourCpu.push_back(ours->cpuEach());
            {
                std::vector<double> own = ours->stepOwnMs;
                std::sort(own.begin(), own.end());
                std::printf("         window thread's own time a page step: median %.1f ms, most %.1f ms (goal <= 50); "
                            "first page on %.1f of %d cores; longest stretch %.0f ms; %d files decoded whole\n",
                            own.at(own.size() / 2), own.back(), ours->firstPageCores, QThread::idealThreadCount(),
                            ours->longestStretchMs, ours->fileDecodes);
            }
            if (theirs) {
                std::printf("         gThumb %d thumbnails, %.1f a second, %.2f ms processor each, peak %.0f MB\n",
                            theirs->thumbnails, theirs->rate(), theirs->cpuEach(), theirs->peakMb);
                rateRatios.push_back(ours->rate() / theirs->rate());
                cpuRatios.push_back(ours->cpuEach() / theirs->cpuEach());
                memoryRatios.push_back(ours->peakMb / theirs->peakMb);
                std::printf("         program / gThumb: rate %.2f, processor per thumbnail %.2f, memory %.2f\n",
                            rateRatios.back(), cpuRatios.back(), memoryRatios.back());
            }
        }
        std::printf("%s, program: %.1f thumbnails a second, %.2f ms processor each (medians)\n", qPrintable(what),
                    median(ourRates), median(ourCpu));
        if (rateRatios.empty()) {
            std::printf("gThumb not compared: %s\n", qPrintable(noGthumb));
            continue;
        }
        std::printf("%s, program / gThumb over %zu rounds:\n", qPrintable(what), rateRatios.size());
        printRange("thumbnails a second", rateRatios, "1.0 at least");
        printRange("processor per thumbnail", cpuRatios, "1.0 at most");
        printRange("peak memory", memoryRatios, "1.0 at most");
    }
    page->close();
    PhotoForm = nullptr;
    MainForm = nullptr;
    return 0;
}
