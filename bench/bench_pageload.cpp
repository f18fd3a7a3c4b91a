// Speed of loading one album page of big pictures: 8 JPEGs of 6000 x 4000 (24 MP, noisy,
// quality 90) on an 8-per-page page at 1920 x 1080, offscreen, the loader's ticks fired back to
// back, timed until every cell shows its decoded picture. In the same run, rounds taking turns
// with the page's, the same decodes (the picture decoder, each file to its cell's size) are
// handed all at once to the same pool the page decodes on (Qt's global pool) and timed until
// the last is done: the page is held against that, whatever the machine's other load. The
// first cell's picture shown is held against the same picture's decode among those on the pool,
// and the first picture the page shows (whichever cell) against the first of them done. Each
// figure is the median of the rounds' own ratios.

#include "BenchAlbum.h"
#include "BenchTools.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/picture/DecodedCache.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"
#include "viewer/frmPhoto.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFuture>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPictures = 8;
constexpr int kRounds = 5;

bool fire(QObject *form, const char *name)
{
    auto *timer = Control<FormTimer>(form, QLatin1String(name));
    if (!timer || !timer->isEnabled())
        return false;
    emit timer->timeout();
    return true;
}

bool makePictures(const QString &folder)
{
    QDir().mkpath(folder);
    QImage noise(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    for (int i = 0; i < kPictures; ++i) {
        // Each file its own: a band of another colour across the noise.
        QImage picture = noise.copy();
        for (int y = 500 * i; y < 500 * i + 400; ++y) {
            auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = (line[x] & 0xff3f3f3fu) | (0x40u << (8 * (i % 3)));
        }
        if (!picture.save(folder + QStringLiteral("/big%1.jpg").arg(i), "JPG", 90))
            return fail("save", folder);
    }
    return true;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    SetSettingsFolder(settings.path());
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    TwipsPerPixel = 15;
    const int cores = QThread::idealThreadCount();
    std::printf("Cores: %d (thread pool: %d)\n", cores, QThreadPool::globalInstance()->maxThreadCount());

    std::printf("Making %d noisy JPEGs of 6000 x 4000 at quality 90 ...\n", kPictures);
    std::fflush(stdout);
    if (!makePictures(tmp.path() + QStringLiteral("/Pics")))
        return 1;
    QStringList names;
    for (int i = 0; i < kPictures; ++i)
        names << QStringLiteral("big%1.jpg").arg(i);
    if (!addBenchSubjectOfFiles(names))
        return 1;

    PhotoPos &pos = AlbumView.Pos;
    pos.VwFitting = 1;
    pos.GridPerPage = 8;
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
    if (AlbumView.PicsPerPage != 8)
        return fail("layout", QStringLiteral("%1 cells").arg(AlbumView.PicsPerPage)), 1;

    QList<QSize> cellSizes;
    // The same decodes, all at once, on the same pool: when each is done, and when the last.
    const auto poolDecodes = [&](std::array<double, kPictures> &done) {
        QElapsedTimer clock;
        clock.start();
        std::array<std::atomic<qint64>, kPictures> at{};
        QList<QFuture<bool>> decodes;
        for (int i = 0; i < kPictures; ++i) {
            PictureDecoder::Request request;
            request.path = tmp.path() + QStringLiteral("/Pics/big%1.jpg").arg(i);
            request.size = cellSizes.at(i);
            decodes << PictureDecoder::decodeLater(request).then(QtFuture::Launch::Sync, [&at, i, &clock](const QImage &image) {
                at[i] = clock.nsecsElapsed();
                return !image.isNull();
            });
        }
        for (QFuture<bool> &decode : decodes) {
            if (!decode.result())
                return -1.0;
        }
        for (int i = 0; i < kPictures; ++i)
            done[i] = ms(at[i].load());
        return ms(clock.nsecsElapsed());
    };
    std::vector<double> pools, pages, ticks, firstCells, firstPools, samePools, firstShowns, minPools;
    std::vector<double> pageRatios, firstCellRatios, firstShownRatios;
    for (int round = 0; round < kRounds; ++round) {
        (void)get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
        PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
        PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
        // A new page: every cell decodes again (none of it held in memory from the last round).
        for (int i = 0; i < kPictures; ++i)
            page->Image1().at(i)->setFileName(QString());
        DecodedCache::clear();
        QElapsedTimer clock;
        qint64 first = -1;
        qint64 anyFirst = -1;
        QObject::connect(page->Image1().at(0), &ImageView::pictureShown, page,
                         [&] {
                             if (first < 0)
                                 first = clock.nsecsElapsed();
                         },
                         Qt::SingleShotConnection);
        for (int i = 0; i < kPictures; ++i)
            QObject::connect(page->Image1().at(i), &ImageView::pictureShown, page,
                             [&] {
                                 if (anyFirst < 0)
                                     anyFirst = clock.nsecsElapsed();
                             },
                             Qt::SingleShotConnection);
        clock.start();
        pos.PageCmd = 2;
        Control<FormTimer>(page, QStringLiteral("Timer1"))->setInterval(1);
        Control<FormTimer>(page, QStringLiteral("Timer1"))->setEnabled(true);
        fire(page, "Timer1");
        while (fire(page, "Timer2")) {
        }
        const qint64 ticksNs = clock.nsecsElapsed();
        const auto allShown = [&] {
            for (int i = 0; i < kPictures; ++i) {
                ImageView *view = page->Image1().at(i);
                if (view->decodePending() || view->shownImageSize().isEmpty())
                    return false;
            }
            return true;
        };
        waitUntil(allShown, 60000);
        const qint64 pageNs = clock.nsecsElapsed();
        if (!allShown()) {
            for (int i = 0; i < kPictures; ++i) {
                ImageView *view = page->Image1().at(i);
                std::fprintf(stderr, "cell %d: %s hidden=%d pending=%d shown=%dx%d error=%d %s\n", i,
                             qPrintable(view->fileName()), view->isHidden(), view->decodePending(),
                             view->shownImageSize().width(), view->shownImageSize().height(), view->errorNumber(),
                             qPrintable(view->errorText()));
            }
            return fail("page", QStringLiteral("not every cell showed its picture")), 1;
        }
        if (first < 0)
            first = pageNs;
        if (anyFirst < 0)
            anyFirst = first;
        cellSizes.clear();
        for (int i = 0; i < kPictures; ++i)
            cellSizes << page->Image1().at(i)->shownImageSize();
        // The pool's own decodes in the same round, so that both meet the same load.
        std::array<double, kPictures> done{};
        const double all = poolDecodes(done);
        if (all < 0)
            return fail("decoder", QStringLiteral("a picture could not be decoded")), 1;
        const double firstPool = *std::min_element(done.begin(), done.end());
        pools.push_back(all);
        pages.push_back(ms(pageNs));
        ticks.push_back(ms(ticksNs));
        firstCells.push_back(ms(first));
        samePools.push_back(done[0]);
        firstShowns.push_back(ms(anyFirst));
        minPools.push_back(firstPool);
        pageRatios.push_back(ms(pageNs) / all);
        firstCellRatios.push_back(ms(first) / done[0]);
        firstShownRatios.push_back(ms(anyFirst) / firstPool);
        std::printf("round %d: page %.1f ms, pool %.1f ms; first cell %.1f ms, its picture on the pool %.1f ms; first "
                    "picture shown %.1f ms, first pool decode done %.1f ms\n",
                    round + 1, ms(pageNs), all, ms(first), done[0], ms(anyFirst), firstPool);
        std::fflush(stdout);
    }

    std::printf("\nCell size: %d x %d pixels\n", cellSizes.first().width(), cellSizes.first().height());
    std::printf("The same %d decodes at once on the same pool: %8.1f ms\n", kPictures, median(pools));
    std::printf("Page load, ticks back to back:       %8.1f ms   ratio to the pool's decodes %.2f (goal <= 1.2)\n",
                median(pages), median(pageRatios));
    std::printf("  of which the page step and the 8 loader ticks: %.1f ms\n", median(ticks));
    std::printf("First cell shown:                    %8.1f ms   ratio to its picture's decode among the pool's (%.1f ms) "
                "%.2f (goal <= 1.2)\n",
                median(firstCells), median(samePools), median(firstCellRatios));
    std::printf("First picture the page shows:        %8.1f ms   ratio to the first of the pool's decodes done (%.1f ms) "
                "%.2f (goal <= 1.2)\n",
                median(firstShowns), median(minPools), median(firstShownRatios));
    std::printf("With the loader's own 100-ms ticks the page takes at least %d ms more (the design's pacing).\n",
                kPictures * 100);
    std::printf("(medians of %d rounds taking turns, each ratio within its round)\n", kRounds);
    page->close();
    PhotoForm = nullptr;
    MainForm = nullptr;
    return 0;
}
