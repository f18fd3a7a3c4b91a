// Paging back over pages seen before: an album of 8 pages of 8 JPEGs of 6000 x 4000 (24 MP,
// noisy, quality 90; 8 files, each page's cells hard links of them under names of their own),
// 8 per page at 1920 x 1080, offscreen, the loader's ticks fired back to back and each page
// waited for until every cell shows its picture. The page steps forward over the album and
// back to its start, three times; the CPU time of the whole program (decodes run on the
// thread pool) and the wall time of each way are printed, with the memory the decoded pictures
// are held in. Goal: the way back costs at most 0.1x the way forward, the memory held no more
// than its bound. Then forward once more, each page looked at until the decodes of the next one
// ahead are done: the time until the next page shows and the pictures decoded on its arrival,
// against the same steps with nothing held (every picture decoded on arrival).
// A step counts as done once every cell has painted its picture after the step began (painting
// is part of the way back's cost as of the way forward's). The window thread's own processor
// time of each step is printed too (goal: at most 50 ms a step). With the argument "previews"
// the files are camera pictures with their previews (an EXIF preview of 160 pixels and a large
// one of 1,920 after the picture); with "outline" the outline's trees stand beside the page.
// Leaves out: the page's key handling before the step (the step is posted directly), the
// disk (the files come from the page cache), and the screen (offscreen unless QT_QPA_PLATFORM
// says otherwise: run it under xvfb-run with QT_QPA_PLATFORM=xcb for an X server's painting).

#include "BenchAlbum.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/picture/DecodedCache.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/base/Settings.h"
#include "data/Commands.h"
#include "runtime/Posting.h"
#include "shell/frmMain.h"
#include "viewer/frmPhoto.h"

#include "BenchPictures.h"
#include "BenchTools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

constexpr int kFiles = 8;
constexpr int kPerPage = 8;
constexpr int kPages = 8;
constexpr int kTrips = 3;

bool fire(QObject *form, const char *name)
{
    auto *timer = Control<FormTimer>(form, QLatin1String(name));
    if (!timer || !timer->isEnabled())
        return false;
    emit timer->timeout();
    return true;
}

bool makePictures(const QString &folder, bool previews)
{
    QDir().mkpath(folder);
    if (previews) {
        const QStringList files = makeCameraPictures(folder, kFiles, 160, QStringLiteral("big"), 1920);
        if (files.size() != kFiles)
            return fail("pictures", folder);
        for (int i = 0; i < kFiles; ++i) {
            for (int p = 0; p < kPages; ++p) {
                const QString cell = folder + QStringLiteral("/p%1c%2.jpg").arg(p).arg(i);
                if (::link(QFile::encodeName(files.at(i)).constData(), QFile::encodeName(cell).constData()) != 0)
                    return fail("link", cell);
            }
        }
        return true;
    }
    QImage noise(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    for (int i = 0; i < kFiles; ++i) {
        QImage picture = noise.copy();
        for (int y = 500 * i; y < 500 * i + 400; ++y) {
            auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = (line[x] & 0xff3f3f3fu) | (0x40u << (8 * (i % 3)));
        }
        const QString name = folder + QStringLiteral("/big%1.jpg").arg(i);
        if (!picture.save(name, "JPG", 90))
            return fail("save", folder);
        // A name of its own for each cell of each page: the same pixels, another file.
        for (int p = 0; p < kPages; ++p) {
            const QString cell = folder + QStringLiteral("/p%1c%2.jpg").arg(p).arg(i);
            if (::link(QFile::encodeName(name).constData(), QFile::encodeName(cell).constData()) != 0)
                return fail("link", cell);
        }
    }
    return true;
}

// Counts the paints of each cell's picture area that show its decoded picture.
class PaintCount : public QObject
{
public:
    QHash<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *view = qobject_cast<ImageView *>(watched->parent());
        if (view && !view->decodePending() && !view->shownImageSize().isEmpty())
            ++paints[watched];
        return false;
    }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool previews = false;
    bool outline = false;
    for (int i = 1; i < argc; ++i) {
        previews = previews || qstrcmp(argv[i], "previews") == 0;
        outline = outline || qstrcmp(argv[i], "outline") == 0;
    }
    QTemporaryDir settings;
    SetSettingsFolder(settings.path());
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    TwipsPerPixel = 15;
    std::printf("Cores: %d\n", QThread::idealThreadCount());
    std::printf("Making %d %s of 6000 x 4000 at quality 90, %d pages of %d ...\n", kFiles,
                previews ? "camera JPEGs with previews (EXIF 160, large 1920)" : "noisy JPEGs without previews", kPages,
                kPerPage);
    std::fflush(stdout);
    if (!makePictures(tmp.path() + QStringLiteral("/Pics"), previews))
        return 1;
    QStringList names;
    for (int p = 0; p < kPages; ++p) {
        for (int i = 0; i < kPerPage; ++i)
            names << QStringLiteral("p%1c%2.jpg").arg(p).arg(i);
    }
    if (!addBenchSubjectOfFiles(names))
        return 1;

    PhotoPos &pos = AlbumView.Pos;
    pos.VwFitting = 1;
    pos.GridPerPage = kPerPage;
    AlbumView.ImgColorMode = 2;
    AlbumView.PresetCell = -1;
    if (!openBenchSubject())
        return 1;

    frmMain main;
    MainForm = &main;
    main.setFirstTimeMDI(false);
    main.resize(1920, 1080);
    main.show();
    auto *page = qobject_cast<frmPhoto *>(NewAlbumPageWindow());
    QMdiSubWindow *sub = main.mdiArea()->addSubWindow(page, Qt::FramelessWindowHint);
    PhotoForm = page;
    PendingMainAction = -99;
    main.FitPhotoWindow();
    PendingMainAction = 0;
    sub->show();
    QApplication::processEvents();
    if (outline) {
        // The outline beside the page, as the toolbar's button shows it: its trees follow each step.
        AlbumView.ShowOutline = true;
        PostViewerCommand(VcApplyOutline);
        fire(page, "Timer4");
        QApplication::processEvents();
    }
    if (AlbumView.PicsPerPage != kPerPage)
        return fail("layout", QStringLiteral("%1 cells").arg(AlbumView.PicsPerPage)), 1;

    PaintCount painted;
    for (int i = 0; i < kPerPage; ++i)
        page->Image1().at(i)->viewport()->installEventFilter(&painted);
    QHash<QObject *, int> paintsBefore;
    const auto allShown = [&] {
        for (int i = 0; i < kPerPage; ++i) {
            ImageView *view = page->Image1().at(i);
            if (view->decodePending() || view->shownImageSize().isEmpty()
                || painted.paints.value(view->viewport()) <= paintsBefore.value(view->viewport()))
                return false;
        }
        return true;
    };
    // The window thread's own processor time of each step, ms.
    std::vector<double> stepOwnMs;
    // One page step, waited for until every cell has painted its picture since.
    const auto step = [&](int command) {
        paintsBefore = painted.paints;
        const double own = threadCpuMs();
        pos.PageCmd = qint16(command);
        Control<FormTimer>(page, QStringLiteral("Timer1"))->setInterval(1);
        Control<FormTimer>(page, QStringLiteral("Timer1"))->setEnabled(true);
        fire(page, "Timer1");
        while (fire(page, "Timer2")) {
        }
        const bool shown = waitUntil(allShown, 60000);
        stepOwnMs.push_back(threadCpuMs() - own);
        return shown;
    };

    (void)get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
    DecodedCache::clear();
    const double startCpu = cpuMs();
    QElapsedTimer wall;
    wall.start();
    if (!step(2))
        return fail("page", QStringLiteral("the first page did not show")), 1;
    const double firstCpu = cpuMs() - startCpu;
    const double firstWall = double(wall.nsecsElapsed()) / 1e6;
    std::printf("\nCell size: %d x %d pixels; memory for decoded pictures: %lld MB\n",
                page->Image1().at(0)->shownImageSize().width(), page->Image1().at(0)->shownImageSize().height(),
                static_cast<long long>(DecodedCache::limit() / (1024 * 1024)));
    std::printf("First page: %.0f ms CPU, %.0f ms\n\n", firstCpu, firstWall);
    std::printf("%6s %22s %22s %12s %14s\n", "trip", "forward CPU / wall ms", "back CPU / wall ms", "back/fwd CPU",
                "held MB");
    double forwardCpu = 0;
    double backCpu = 0;
    qint64 mostHeld = 0;
    for (int trip = 1; trip <= kTrips; ++trip) {
        double cpu = cpuMs();
        wall.restart();
        for (int p = 1; p < kPages; ++p) {
            if (!step(3))
                return fail("page", QStringLiteral("a page forward did not show")), 1;
            mostHeld = std::max(mostHeld, DecodedCache::heldBytes());
        }
        const double fCpu = cpuMs() - cpu;
        const double fWall = double(wall.nsecsElapsed()) / 1e6;
        cpu = cpuMs();
        wall.restart();
        for (int p = 1; p < kPages; ++p) {
            if (!step(4))
                return fail("page", QStringLiteral("a page back did not show")), 1;
            mostHeld = std::max(mostHeld, DecodedCache::heldBytes());
        }
        const double bCpu = cpuMs() - cpu;
        const double bWall = double(wall.nsecsElapsed()) / 1e6;
        if (trip == 1) {
            forwardCpu = fCpu;
            backCpu = bCpu;
        }
        std::printf("%6d %10.0f / %9.0f %10.0f / %9.0f %12.2f %14.1f\n", trip, fCpu, fWall, bCpu, bWall, bCpu / fCpu,
                    double(DecodedCache::heldBytes()) / (1024 * 1024));
    }
    std::printf("\nFirst trip, the way back against the way forward (CPU): %.3f (goal <= 0.1)\n", backCpu / forwardCpu);
    {
        std::vector<double> own = stepOwnMs;
        std::sort(own.begin(), own.end());
        std::printf("The window thread's own time a step (first page and %d trips): median %.1f ms, most %.1f ms "
                    "(goal <= 50)\n",
                    kTrips, own.at(own.size() / 2), own.back());
    }
    std::printf("Most held: %.1f MB of %lld MB; resident now %lld kB, peak %lld kB\n", double(mostHeld) / (1024 * 1024),
                static_cast<long long>(DecodedCache::limit() / (1024 * 1024)), static_cast<long long>(statusKb("VmRSS:")),
                static_cast<long long>(statusKb("VmHWM:")));

    // The next page decoded ahead while this one is looked at: each page is looked at until the
    // worker behind it is done, then the step forward is timed until every cell shows. Against
    // the same steps with the memory emptied before each (every picture decoded on arrival).
    std::printf("\nForward over the album, the page looked at until the decodes ahead are done:\n");
    std::printf("%28s %16s %18s\n", "", "arrival wall ms", "decodes on arrival");
    for (const bool ahead : {true, false}) {
        DecodedCache::clear();
        if (!step(2))
            return fail("page", QStringLiteral("the first page did not show")), 1;
        double arrivalMs = 0;
        int arrivalDecodes = 0;
        for (int p = 1; p < kPages; ++p) {
            DecodedCache::waitForAhead();
            if (!ahead)
                DecodedCache::clear();
            const int before = DecodedCache::decodes();
            wall.restart();
            if (!step(3))
                return fail("page", QStringLiteral("a page forward did not show")), 1;
            arrivalMs += double(wall.nsecsElapsed()) / 1e6;
            arrivalDecodes += DecodedCache::decodes() - before;
        }
        std::printf("%28s %16.0f %18.1f\n", ahead ? "next page decoded ahead" : "decoded on arrival",
                    arrivalMs / (kPages - 1), double(arrivalDecodes) / (kPages - 1));
    }
    page->close();
    PhotoForm = nullptr;
    MainForm = nullptr;
    return 0;
}
