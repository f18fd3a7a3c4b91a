// Speed of the computer-wide picture scan: a generated tree of 100,000 files in 2,000 folders,
// half of them pictures the scan admits, catalogued into a fresh album by the scan dialog, next
// to a bare walk of the same tree in the same run that reads each entry's type and times and
// nothing else (readdir and lstat, as `find -printf '%y %T@'`), both with the tree in the page
// cache. Both are run three times on a quiet machine and three times beside a busy loop on every
// core. Prints both rates in entries per second (the best of the three rounds), their ratio
// (goals: the scan at least 0.8 times the bare walk quiet, 0.6 times beside the busy loops) and
// the longest gap between two ticks of a 1 ms timer on the window's thread while the scan runs
// (goal: 100 ms at most).

#include "BenchAlbum.h"
#include "BenchTools.h"

#include "organise/ScanWalker.h"
#include "organise/frmScanGraphics.h"
#include "platform/devices/BrowseLists.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 50;

bool makeTree(const QString &root)
{
    // 40 top folders of 50 folders each; every folder holds 25 pictures and 25 other files.
    for (int f = 0; f < kFolders; ++f) {
        const QByteArray folder =
            QFile::encodeName(QStringLiteral("%1/top%2/folder%3").arg(root).arg(f / 50, 2, 10, QLatin1Char('0')).arg(f));
        if (!QDir().mkpath(QFile::decodeName(folder)))
            return fail("mkpath", QFile::decodeName(folder));
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QByteArray name = folder + (i % 2 == 0 ? QByteArray("/IMG_") + QByteArray::number(i) + ".JPG"
                                                         : QByteArray("/notes") + QByteArray::number(i) + ".txt");
            const int fd = open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0)
                return fail("create", QFile::decodeName(name));
            close(fd);
        }
    }
    return true;
}

// The type and times read (summed, so the reads are not left out).
double g_times = 0;

// readdir and lstat of every entry, recursively, reading its type and times; returns the
// entries seen.
long bareWalk(const QByteArray &folder)
{
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return 0;
    long seen = 0;
    QList<QByteArray> subs;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        const QByteArray path = folder + '/' + e->d_name;
        struct stat st {};
        if (lstat(path.constData(), &st) != 0)
            continue;
        ++seen;
        g_times += double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9 + double(st.st_mode & S_IFMT);
        if (S_ISDIR(st.st_mode))
            subs.append(path);
    }
    closedir(dir);
    for (const QByteArray &s : subs)
        seen += bareWalk(s);
    return seen;
}

} // namespace

// A spinning thread on every core while it lives.
class BusyLoops
{
public:
    explicit BusyLoops(bool on)
    {
        if (!on)
            return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
        }
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

struct Result
{
    double bareRate = 0;
    double scanRate = 0;
    double longestGapMs = 0;
    bool ok = false;
};

Result scanOnce(const QString &root, long entries, bool busy)
{
    Result result;
    QTemporaryDir albumTmp;
    if (!openBenchAlbum(albumTmp))
        return result;
    BusyLoops loops(busy);
    std::printf("-- %s\n", busy ? "beside a busy loop per core" : "quiet");

    QElapsedTimer clock;
    clock.start();
    const long walked = bareWalk(QFile::encodeName(root));
    const double bareSeconds = double(clock.nsecsElapsed()) / 1e9;

    // The scan's own walk with nothing catalogued: what the scan could reach at best.
    {
        ScanWalker::Options options;
        options.Root = root;
        options.Rules.IncludeSystem = false;
        options.Rules.VolumeRoot = root;
        options.ReadDates = true;
        options.MaxQueuedFiles = 1 << 30;
        ScanWalker walker(options, [] {});
        clock.restart();
        walker.start();
        walker.waitFinished();
        const double walkerSeconds = double(clock.nsecsElapsed()) / 1e9;
        std::printf("the scan's walk alone:          %.3f s, %.0f entries/s\n", walkerSeconds,
                    double(entries) / walkerSeconds);
    }

    frmScanGraphics form;
    form.Form_Activate();
    form.findChild<QLineEdit *>(QStringLiteral("txtDir"))->setText(root);
    // The window's thread sleeps between the watch's turns, as it would in use: a zero timer
    // would make it one more busy thread competing with the scan's own.
    TurnWatch watch(1);
    watch.start();
    clock.restart();
    form.findChild<QPushButton *>(QStringLiteral("cmdStart"))->click();
    const double scanSeconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 longestGap = watch.stop();
    const qint64 ticks = watch.turns();

    const qint64 rows = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT count(*) FROM Photo")).toLongLong();
    result.bareRate = double(walked) / bareSeconds;
    result.scanRate = double(entries) / scanSeconds;
    result.longestGapMs = double(longestGap) / 1e6;
    result.ok = rows == kFolders * kFilesPerFolder / 2;
    std::printf("bare walk (readdir + lstat, type and times): %.3f s, %.0f entries/s\n", bareSeconds,
                result.bareRate);
    std::printf("scan into a fresh album:        %.3f s, %.0f entries/s, %lld rows, %d items counted\n", scanSeconds,
                result.scanRate, static_cast<long long>(rows), form.itemCount());
    std::printf("scan rate / bare walk rate:     %.2f (goal >= %.1f)\n", result.scanRate / result.bareRate,
                busy ? 0.6 : 0.8);
    std::printf("window timer during the scan:   %lld ticks, longest gap %.1f ms (goal <= 100)\n",
                static_cast<long long>(ticks), result.longestGapMs);
    AlbumView.DbPhoto.reset();
    AlbumView.DbHelp.reset();
    return result;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir treeTmp;
    const QString root = treeTmp.path() + QStringLiteral("/pc");
    std::printf("generating %d files in %d folders...\n", kFolders * kFilesPerFolder, kFolders);
    if (!makeTree(root))
        return 1;
    DriveList::setSource([root] { return QStringList{root}; });
    // Warm the cache.
    const long entries = bareWalk(QFile::encodeName(root));
    std::printf("entries in the tree:            %ld (%ld folders)\n", entries, long(kFolders + kFolders / 50));
    // --quiet leaves out the run beside the busy loops (for profiling the scan alone).
    const bool quietOnly = app.arguments().contains(QStringLiteral("--quiet"));
    // Each rate is the best of three rounds, as either side's time varies from round to round
    // with the kernel's caches and the other work on the machine; the gap is the worst.
    const auto bestOf = [&](bool busyLoops) {
        Result best;
        best.ok = true;
        for (int round = 0; round < 3; ++round) {
            const Result r = scanOnce(root, entries, busyLoops);
            best.bareRate = std::max(best.bareRate, r.bareRate);
            best.scanRate = std::max(best.scanRate, r.scanRate);
            best.longestGapMs = std::max(best.longestGapMs, r.longestGapMs);
            best.ok = best.ok && r.ok;
        }
        std::printf("best of 3 %s: bare walk %.0f, scan %.0f entries/s, ratio %.2f (goal >= %.1f)\n",
                    busyLoops ? "beside busy loops" : "quiet", best.bareRate, best.scanRate,
                    best.scanRate / best.bareRate, busyLoops ? 0.6 : 0.8);
        return best;
    };
    const Result quiet = bestOf(false);
    const Result busy = quietOnly ? quiet : bestOf(true);
    std::printf("\nsummary: scan / walk %.2f quiet, %.2f beside busy loops; longest window gap %.1f / %.1f ms\n",
                quiet.scanRate / quiet.bareRate, busy.scanRate / busy.bareRate, quiet.longestGapMs, busy.longestGapMs);
    DriveList::setSource({});
    return quiet.ok && busy.ok ? 0 : 1;
}
