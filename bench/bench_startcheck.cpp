// Speed of the start with the album's check before its first write: the main window's first
// activation (from the databases' opening to the album page window's first-show Interval 60)
// on an album of 10,000 photos and on one of 1,000,000, the album as the last run closed it
// (its stamp kept: the whole file is not read again). The larger album must start within 1.2
// times the smaller one's time. Printed beside it: when the check's verdict came in, what a
// start that waited for it would take, and how long a change asked for at once waits for the
// verdict; and the same for starts with reason to read the whole file (no stamp kept, as after
// a run that ended half way), where the check runs on a thread of its own.

#include "StartSteps.h"
#include "BenchStart.h"

#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "runtime/Global.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <tuple>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 9;

using Album = StartAlbum;

struct Start
{
    double activate = 0; // FirstActivate, ms
    double verdict = 0;  // from the start of FirstActivate to the check's verdict, ms
    double write = 0;    // a change asked for right after FirstActivate: until it is made, ms
    bool ok = false;
};

// One start on the album: the window's load, then the timed first activation; then either the
// wait for the check's verdict or a change asked for at once.
Start startOnce(Album &album, bool writeAtOnce, bool whole)
{
    // No stamp: the last run did not end cleanly.
    if (whole)
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Mnemora82/checked"))
            .removeRecursively();

    Start s;
    frmMain *main = makeMainWindow(album);
    QElapsedTimer timer;
    timer.start();
    RunFirstActivation(main);
    s.activate = double(timer.nsecsElapsed()) / 1e6;
    s.ok = pageShown() && !AlbumView.ReadOnlyDB;
    if (writeAtOnce) {
        QElapsedTimer write;
        write.start();
        qint16 status = 0;
        QString message;
        ExecuteSQL(status, QStringLiteral("UPDATE Photo SET PicDesc = PicDesc WHERE PhotoID = ?"), message,
                   {album.photos / 2 + 1});
        s.write = double(write.nsecsElapsed()) / 1e6;
        s.ok = s.ok && status == 0;
    }
    WaitForAlbumCheck();
    s.verdict = double(timer.nsecsElapsed()) / 1e6;
    s.ok = s.ok && !AlbumView.ReadOnlyDB;
    closeMainWindow(main);
    return s;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The stamps the album check keeps stay the bench's.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    Album small;
    Album large;
    QElapsedTimer build;
    build.start();
    if (!buildStartAlbum(small, 10000) || !buildStartAlbum(large, 1000000))
        return 1;
    std::printf("albums of 10,000 and 1,000,000 photos built in %.1f s (%.1f MB and %.1f MB)\n", build.elapsed() / 1000.0,
                QFileInfo(small.folder.filePath(QStringLiteral("PhotoDB.mdb"))).size() / 1e6,
                QFileInfo(large.folder.filePath(QStringLiteral("PhotoDB.mdb"))).size() / 1e6);

    bool ok = true;
    struct Figures
    {
        std::vector<double> activate, verdict, write;
    };
    const auto measure = [&](bool whole, Figures &smallFig, Figures &largeFig) {
        // Alternated, after one start each to warm the caches (and to keep the stamps).
        startOnce(small, false, whole);
        startOnce(large, false, whole);
        for (int i = 0; i < kRuns; ++i) {
            for (auto [album, fig] : {std::pair{&small, &smallFig}, std::pair{&large, &largeFig}}) {
                const Start s = startOnce(*album, false, whole);
                ok = ok && s.ok;
                fig->activate.push_back(s.activate);
                fig->verdict.push_back(s.verdict);
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (auto [album, fig] : {std::pair{&small, &smallFig}, std::pair{&large, &largeFig}}) {
                const Start s = startOnce(*album, true, whole);
                ok = ok && s.ok;
                fig->write.push_back(s.write);
            }
        }
    };
    Figures smallFig, largeFig, smallWhole, largeWhole;
    measure(false, smallFig, largeFig);
    measure(true, smallWhole, largeWhole);
    const double smallMs = median(smallFig.activate);
    const double largeMs = median(largeFig.activate);
    const double ratio = largeMs / smallMs;
    const bool pass = ok && ratio < 1.2;
    for (const auto &[title, sf, lf] :
         {std::tuple{"After a clean end (the whole file not read)", &smallFig, &largeFig},
          std::tuple{"With reason to read the whole file (no stamp kept)", &smallWhole, &largeWhole}}) {
        std::printf("%s:\n", title);
        std::printf("  FirstActivate to the page's Interval 60 (median of %d starts):\n", kRuns);
        std::printf("    10,000 photos     %9.2f ms\n", median(sf->activate));
        std::printf("    1,000,000 photos  %9.2f ms\n", median(lf->activate));
        std::printf("    ratio %.2f (limit 1.2)\n", median(lf->activate) / median(sf->activate));
        std::printf("  The check's verdict, from the start of FirstActivate (median):\n");
        std::printf("    10,000 photos     %9.2f ms\n", median(sf->verdict));
        std::printf("    1,000,000 photos  %9.2f ms   (a start that waited for it: ratio %.1f)\n", median(lf->verdict),
                    median(lf->verdict) / median(sf->verdict));
        std::printf("  A change asked for right after FirstActivate waits for the verdict (median of 3):\n");
        std::printf("    10,000 photos     %9.2f ms\n", median(sf->write));
        std::printf("    1,000,000 photos  %9.2f ms\n", median(lf->write));
    }
    std::printf("After a clean end: ratio %.2f (limit 1.2)  %s\n", ratio, pass ? "ok" : "FAIL");
    if (!ok)
        std::printf("  a start did not end with the page window shown on the saved photo, writable\n");
    return pass ? 0 : 1;
}
