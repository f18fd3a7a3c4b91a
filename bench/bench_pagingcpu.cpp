// Processor time of paging through camera pictures, one a page, against a full decode of each
// picture (what a plain viewer such as feh does for every picture it shows: the whole picture
// decoded by the JPEG decoder at its own size).
//
// The album: 24-megapixel JPEGs (6000 x 4000, quality 90, each with a 160-pixel EXIF preview,
// and with a large preview after the picture when its long side is given, as many cameras write:
// 1920 then stands for the picture in the page's cell).
// The page window at 1920 x 1080, offscreen, one picture a page, fitted. Each step forward is
// posted as the N key posts it (the page step, then the loader's ticks), and the page is looked
// at until its picture is painted and the decode of the next page ahead is done; the processor
// time of the whole program (every thread) is taken per page. Rounds take turns with the full
// decodes of the same pictures on one thread, so a machine that grows busier meets both alike.
// Prints each round's ratio, and the median and spread of the rounds (goal: at most 0.2).
//
// MNEMORA_BENCH_PAGING_ONLY=1 leaves the full decodes out (to profile the paging alone).
// MNEMORA_BENCH_TRACE=1 prints every decode of a file's pixels the program asks for: the file
// and the size asked of the decoder (none: the picture's own, full size), and the size of the
// pixels each decode made (an embedded preview's too) before they were fitted to it.
//
//   bench_pagingcpu [pictures a round] [rounds] [large preview side]
//   bench_pagingcpu --make-pictures <folder> <count> [preview side] [large preview side]   (the
//   pictures alone, for scripts/paging_vs_feh.sh)

#include "BenchAlbum.h"
#include "BenchPage.h"
#include "BenchPictures.h"
#include "BenchTools.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/base/Settings.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureDecoder.h"
#include "shell/frmMain.h"
#include "viewer/frmPhoto.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 4 && qstrcmp(argv[1], "--make-pictures") == 0) {
        // For the trials of the real programs: <folder> <count> [preview side].
        QCoreApplication core(argc, argv);
        const QStringList made = makeCameraPictures(QString::fromLocal8Bit(argv[2]), std::max(1, atoi(argv[3])),
                                                    argc > 4 ? std::max(0, atoi(argv[4])) : 160, QStringLiteral("p"),
                                                    argc > 5 ? std::max(0, atoi(argv[5])) : 0);
        return made.isEmpty() ? 1 : 0;
    }
    QApplication app(argc, argv);
    const int perRound = argc > 1 ? std::max(2, atoi(argv[1])) : 8;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QImageReader::setAllocationLimit(0);
    QTemporaryDir settings;
    SetSettingsFolder(settings.path());
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    TwipsPerPixel = 15;
    const int pictures = perRound * rounds + 2;
    std::printf("Cores: %d; making %d camera pictures of 6000 x 4000 ...\n", QThread::idealThreadCount(), pictures);
    const int largeSide = argc > 3 ? std::max(0, atoi(argv[3])) : 0;
    const QStringList files =
        makeCameraPictures(tmp.path() + QStringLiteral("/Pics"), pictures, 160, QStringLiteral("p"), largeSide);
    if (files.isEmpty())
        return fail("pictures", QStringLiteral("could not be written")), 1;
    QStringList names;
    for (const QString &file : files)
        names << QFileInfo(file).fileName();
    if (!addBenchSubjectOfFiles(names))
        return 1;

    if (qEnvironmentVariableIntValue("MNEMORA_BENCH_TRACE") == 1) {
        PictureDecoder::setDecodeWatch([](const QString &path, const QSize &size) {
            std::fprintf(stderr, "decode %s at %s\n", qPrintable(QFileInfo(path).fileName()),
                         size.isValid() ? qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()))
                                        : "its own size");
        });
        PictureDecoder::setMadeWatch([](const QString &path, const QSize &size) {
            std::fprintf(stderr, "  made %s at %d x %d\n", qPrintable(QFileInfo(path).fileName()), size.width(),
                         size.height());
        });
    }

    PhotoPos &pos = AlbumView.Pos;
    pos.VwFitting = 1;
    pos.GridPerPage = 1;
    AlbumView.ImgColorMode = 2;
    AlbumView.PresetCell = -1;
    if (!openBenchSubject())
        return 1;
    frmMain main;
    frmPhoto *page = showBenchPage(main, QSize(1920, 1080));
    if (!page)
        return 1;

    ImageView *cell = page->Image1().at(0);
    const auto shown = [&] { return !cell->decodePending() && !cell->shownImageSize().isEmpty(); };
    // One step as a key posts it, the page looked at until its picture is painted and the next
    // page's decode ahead is done.
    const auto step = [&](int command) {
        pos.PageCmd = qint16(command);
        Control<FormTimer>(page, QStringLiteral("Timer1"))->setInterval(1);
        Control<FormTimer>(page, QStringLiteral("Timer1"))->setEnabled(true);
        fireTimer(page, "Timer1");
        while (fireTimer(page, "Timer2")) {
        }
        const bool ok = waitUntil(shown, 60000);
        QApplication::processEvents();
        DecodedCache::waitForAhead();
        return ok;
    };
    (void)get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
    if (!step(2))
        return fail("page", QStringLiteral("the first page did not show")), 1;
    std::printf("cell picture %d x %d\n", cell->shownImageSize().width(), cell->shownImageSize().height());

    std::vector<double> ratios, ours, full;
    int next = 1; // the picture the bare decodes read next
    for (int round = 0; round < rounds; ++round) {
        const double cpu0 = processCpuMs();
        for (int i = 0; i < perRound; ++i) {
            if (!step(3))
                return fail("page", QStringLiteral("a page did not show")), 1;
        }
        const double program = (processCpuMs() - cpu0) / perRound;
        const double cpu1 = processCpuMs();
        // MNEMORA_BENCH_PAGING_ONLY=1: the program's paging alone (for a profile of it).
        for (int i = 0; i < perRound && qEnvironmentVariableIntValue("MNEMORA_BENCH_PAGING_ONLY") != 1; ++i) {
            QImageReader reader(files.at(next++ % files.size()), "jpeg");
            if (reader.read().isNull())
                return fail("decode", reader.errorString()), 1;
        }
        const double bare = (processCpuMs() - cpu1) / perRound;
        ours.push_back(program);
        full.push_back(bare);
        ratios.push_back(program / bare);
        std::printf("round %d: paging %.1f ms CPU a page, full decode %.1f ms, ratio %.3f\n", round + 1, program, bare,
                    program / bare);
    }
    std::printf("paging %.1f ms CPU a page, full decode %.1f ms (medians)\n", median(ours), median(full));
    std::printf("ratio paging / full decode: median %.3f, min %.3f, max %.3f (goal 0.2 at most)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    page->close();
    PhotoForm = nullptr;
    MainForm = nullptr;
    return 0;
}
