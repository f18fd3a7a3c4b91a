// Printing without waste, in three parts (all by default; name some to run only those):
//
// dialog  Opening the print dialog over an album page whose first cell shows a 24-megapixel
//         JPEG (6000 x 4000), until its preview shows: the longest stretch without an
//         event-loop turn, and the memory it adds.
// job     The print job: 16 noisy JPEGs of 6000 x 4000 at "4 Photos" into a PDF file, the
//         first four from the album page's cells and the rest walked, timed from OK until the
//         dialog has closed. In the same run the same decodes at the same printed sizes, one
//         after another, are drawn onto a QPdfWriter at the same places: the job's time over
//         that serial time. Also the longest stretch without an event-loop turn and the memory
//         after the job against the memory before it.
// pdf     64 pages, each with a 2000 x 1333 picture and a line of text, sent one by one to
//         the PDF printer: the time each page took to be written (the last against the
//         first), the window's longest page end, and the memory after the run against the
//         memory after its first page.
//
// --busy runs a busy loop on every core beside the bench, for the figures under load.

#include "BenchAlbum.h"
#include "BenchTools.h"
#include "CurrentItemWrites.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/devices/PrinterDevice.h"
#include "platform/base/Settings.h"
#include "print_help/PrintLayout.h"
#include "print_help/frmPrint.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kPictures = 16;
constexpr int kCells = 4;
constexpr int kPdfPages = 64;

bool makePictures(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QImage noise(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    for (int i = 0; i < count; ++i) {
        QImage picture = noise.copy();
        for (int y = 200 * i; y < 200 * i + 180; ++y) {
            auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = (line[x] & 0xff3f3f3fu) | (0x40u << (8 * (i % 3)));
        }
        if (!picture.save(folder + QStringLiteral("/big%1.jpg").arg(i, 2, 10, QLatin1Char('0')), "JPG", 90))
            return fail("save", folder);
    }
    return true;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// This process's resident memory, MB.
double residentMb()
{
    return statusKb("VmRSS:") / 1024.0;
}

// Finishes what the event loop and the thread pool still hold, so memory is measured at rest.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}


// A photo-like picture: a gradient with a little noise, different on every page.
QImage pagePicture(int page)
{
    QImage image(2000, 1333, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor::fromHsv((page * 37) % 360, 200, 240));
    gradient.setColorAt(1, QColor::fromHsv((page * 37 + 120) % 360, 220, 80));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator random{quint32(page)};
    for (int y = 0; y < image.height(); y += 2) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] ^= random.generate() & 0x070707u;
    }
    return image;
}

int runPdf(const QTemporaryDir &tmp)
{
    const QString pdf = tmp.path() + QStringLiteral("/pages.pdf");
    qputenv("MNEMORA_PRINT_PDF", pdf.toLocal8Bit());
    PrinterDevice &printer = Printer();
    printer.refresh();
    printer.setScaleMode(1);
    printer.setOrientation(2);
    std::vector<double> pageEnds;    // the window's time in each page end
    std::vector<qint64> sentAt;      // when each page was sent
    std::vector<qint64> writtenAt;   // when the writing thread had written it
    std::mutex written;
    QElapsedTimer clock;
    clock.start();
    PrinterDevice::setPageWatch([&] {
        std::lock_guard lock(written);
        writtenAt.push_back(clock.nsecsElapsed());
    });
    double afterFirst = 0;
    QElapsedTimer all;
    qint64 total = 0;
    for (int page = 1; page <= kPdfPages; ++page) {
        const QImage picture = pagePicture(page);
        all.start();
        printer.setCurrentX(600);
        printer.setCurrentY(300);
        printer.print(QStringLiteral("Page %1 of %2").arg(page).arg(kPdfPages));
        printer.paintPicture(picture, 600, 800, printer.scaleWidth() - 1200, printer.scaleHeight() - 1200);
        QElapsedTimer end;
        end.start();
        sentAt.push_back(clock.nsecsElapsed());
        printer.endDoc();
        pageEnds.push_back(ms(end.nsecsElapsed()));
        total += all.nsecsElapsed();
        if (page == 1) {
            settle();
            afterFirst = residentMb();
        }
    }
    QElapsedTimer finish;
    finish.start();
    printer.finishRun();
    const double finishMs = ms(finish.nsecsElapsed());
    PrinterDevice::setPageWatch({});
    settle();
    const double after = residentMb();
    if (writtenAt.size() != sentAt.size()) {
        std::printf("\nPDF printing: %zu pages sent, %zu written\n", sentAt.size(), writtenAt.size());
        return 1;
    }
    // A page's writing began when it was sent or when the page before it was written.
    std::vector<double> writes;
    for (size_t i = 0; i < sentAt.size(); ++i)
        writes.push_back(ms(writtenAt[i] - std::max(sentAt[i], i > 0 ? writtenAt[i - 1] : 0)));
    const double worst = *std::max_element(pageEnds.begin(), pageEnds.end());
    std::printf("\nPDF printing, %d pages of a 2000 x 1333 picture and a line\n", kPdfPages);
    std::printf("First page written:                      %8.1f ms\n", writes.front());
    std::printf("Last page written:                       %8.1f ms\n", writes.back());
    std::printf("Ratio last / first page:                 %8.2f  (goal <= 2)\n", writes.back() / writes.front());
    std::printf("Slowest page written:                    %8.1f ms\n", *std::max_element(writes.begin(), writes.end()));
    std::printf("Window's longest page end:               %8.1f ms (waits while two pages wait to be written)\n", worst);
    std::printf("End of the run (file in place):          %8.1f ms\n", finishMs);
    std::printf("All pages:                               %8.1f ms\n", ms(total) + finishMs);
    std::printf("Memory after the first page:             %8.1f MB\n", afterFirst);
    std::printf("Memory after the run:                    %8.1f MB\n", after);
    std::printf("Ratio after the run / after page 1:      %8.2f  (goal <= 1.5)\n", after / afterFirst);
    std::printf("File: %.1f MB\n", double(QFileInfo(pdf).size()) / 1e6);
    qunsetenv("MNEMORA_PRINT_PDF");
    printer.refresh();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList parts = app.arguments().mid(1);
    const bool busy = parts.removeAll(QStringLiteral("--busy")) > 0;
    if (parts.isEmpty())
        parts = {QStringLiteral("dialog"), QStringLiteral("job"), QStringLiteral("pdf")};
    const bool dialogPart = parts.contains(QStringLiteral("dialog"));
    const bool jobPart = parts.contains(QStringLiteral("job"));
    const bool pdfPart = parts.contains(QStringLiteral("pdf"));

    QTemporaryDir settings;
    SetSettingsFolder(settings.path());
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    TwipsPerPixel = 15;
    ModalSeam::setAutoAnswer(true, 1);
    const int cores = QThread::idealThreadCount();
    std::printf("Cores: %d (thread pool: %d)%s\n", cores, QThreadPool::globalInstance()->maxThreadCount(),
                busy ? ", a busy loop on every core beside the bench" : ", quiet");
    std::atomic<bool> spinning{true};
    std::vector<std::thread> spinners;
    if (busy) {
        for (int i = 0; i < cores; ++i)
            spinners.emplace_back([&spinning] {
                volatile quint64 n = 0;
                while (spinning.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    const auto stopSpinners = [&] {
        spinning = false;
        for (std::thread &t : spinners)
            t.join();
        spinners.clear();
    };

    if (pdfPart && !dialogPart && !jobPart) {
        const int result = runPdf(tmp);
        stopSpinners();
        return result;
    }

    std::printf("Making %d noisy JPEGs of 6000 x 4000 at quality 90 ...\n", kPictures);
    std::fflush(stdout);
    const QString folder = tmp.path() + QStringLiteral("/Pics");
    if (!makePictures(folder, jobPart ? kPictures : kCells))
        return 1;
    const int pictures = jobPart ? kPictures : kCells;
    // Making the pictures leaves freed memory with the allocator: handed back, so that the
    // figures below start from what the program holds.
    malloc_trim(0);
    QStringList names;
    for (int i = 0; i < pictures; ++i)
        names << QStringLiteral("big%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    qint64 album = 0;
    qint64 subject = 0;
    if (!addBenchSubjectOfFiles(names, &album, &subject))
        return 1;

    PhotoPos &pos = AlbumView.Pos;
    pos.VwSequence = OrderByPicName;
    pos.GridPerPage = 4;
    pos.VwStyleIdx = 2;
    PageModel().openIn(QStringLiteral("Big"), QStringLiteral("Pictures"));
    if (!openBenchSubject())
        return 1;
    const StepResult first = get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    if (first.failed())
        return fail("navigator", first.text()), 1;

    // The album page: four cells showing the first four files.
    QWidget page;
    page.setObjectName(QStringLiteral("frmPhoto"));
    PhotoForm = &page;
    for (int c = 0; c < kCells; ++c) {
        if (c > 0)
            (void)get_PhotoRecFiltered(NavNext, pos, PageRows().RsAlbum, PageRows().RsPhoto);
        const qint64 photo = PageRows().RsPhoto->field(QStringLiteral("PhotoID")).toLongLong();
        // Shown fitted into its cell of a 2 x 2 page, as the album page shows it.
        auto *view = new ImageView(&page);
        view->setGeometry((c % 2) * 620, (c / 2) * 420, 600, 400);
        view->setDisplayMode(1);
        view->setObjectName(ArrayMemberName(QStringLiteral("Image1"), c));
        const QString tag = QStringLiteral("P%1/%2/%3/").arg(album).arg(subject).arg(photo);
        view->setProperty("Tag", tag);
        view->setFileName(folder + QStringLiteral("/big%1.jpg").arg(c, 2, 10, QLatin1Char('0')));
        auto *notes = new QTextEdit(&page);
        notes->setObjectName(ArrayMemberName(QStringLiteral("txtNotes"), c));
        SetViewCurrent(AlbumView.CurPicTag, tag);
        PageRows().BmPhotoCell = PageRows().RsPhoto->bookmark();
        PageRows().BmAlbumCell = PageRows().RsAlbum->bookmark();
    }
    AlbumView.PicsPerPage = kCells;
    AlbumView.SelCell = 0;
    page.resize(1240, 840);
    page.show();

    const QString pdf = tmp.path() + QStringLiteral("/job.pdf");
    qputenv("MNEMORA_PRINT_PDF", pdf.toLocal8Bit());
    Printer().refresh();
    // Qt's own first-use costs (styles, fonts) are not the dialog's.
    {
        QWidget warm;
        auto *box = new QComboBox(&warm);
        box->addItem(QStringLiteral("x"));
        warm.show();
        QCoreApplication::processEvents();
    }
    settle(); // the cells' pictures decoded and shown
    settle();

    // ---- the dialog over a 24-megapixel picture ----
    TurnWatch watch;
    const double beforeDialog = residentMb();
    watch.start();
    auto *dlg = new frmPrint();
    dlg->show();
    watch.turn();
    auto *preview = Control<ImageView>(dlg, QStringLiteral("Image1"));
    {
        QEventLoop shown;
        QObject::connect(preview, &ImageView::pictureShown, &shown, &QEventLoop::quit);
        QTimer::singleShot(30000, &shown, &QEventLoop::quit);
        if (preview->decodePending() || preview->shownImageSize().isEmpty())
            shown.exec();
    }
    const qint64 dialogNs = watch.elapsed();
    const qint64 dialogLongest = watch.stop();
    settle();
    const double afterDialog = residentMb();
    if (dialogPart) {
        std::printf("\nOpening the print dialog over a 6000 x 4000 JPEG\n");
        std::printf("Until the preview shows:                 %8.1f ms (preview %dx%d pixels)\n", ms(dialogNs),
                    preview->shownImageSize().width(), preview->shownImageSize().height());
        std::printf("Longest stretch without a loop turn:     %8.1f ms  (goal <= 100)\n", ms(dialogLongest));
        std::printf("Memory before / after:                   %8.1f / %.1f MB\n", beforeDialog, afterDialog);
        std::printf("Memory added:                            %8.1f MB  (goal <= 20)\n", afterDialog - beforeDialog);
    }

    if (jobPart) {
        Control<QComboBox>(dlg, QStringLiteral("cobPage"))->setEditText(QStringLiteral("4"));
        Control<QRadioButton>(dlg, QStringLiteral("optPortrait"))->setChecked(true);
        Control<QRadioButton>(dlg, QStringLiteral("optNote_0"))->setChecked(true);
        settle();
        const double beforeJob = residentMb();

        // The job.
        QEventLoop wait;
        QObject::connect(dlg, &frmPrint::unloaded, &wait, &QEventLoop::quit);
        watch.start();
        Control<QPushButton>(dlg, QStringLiteral("bOK"))->click();
        watch.turn();
        wait.exec();
        const qint64 jobNs = watch.elapsed();
        const qint64 longest = watch.stop();
        for (const ModalRequest &r : ModalSeam::history())
            std::printf("Message: %s\n", qPrintable(r.text));
        settle();
        const double afterJob = residentMb();

        // The same pictures one after another at the printed sizes onto a PDF writer.
        PrinterDevice &printer = Printer();
        PrintLayout::GridInput in;
        in.scaleWidth = float(printer.scaleWidth());
        in.scaleHeight = float(printer.scaleHeight());
        in.photosPerSheet = 4;
        const PrintLayout::Grid grid = PrintLayout::ComputeGrid(in);
        PrintLayout::PictureInput pic;
        pic.sizeIndex = 2;
        pic.naturalWidth = 6000 * 15.f;
        pic.naturalHeight = 4000 * 15.f;
        QElapsedTimer serial;
        serial.start();
        {
            QPdfWriter writer(tmp.path() + QStringLiteral("/serial.pdf"));
            writer.setResolution(600);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(18, 18, 18, 18), QPageLayout::Point));
            QPainter painter(&writer);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const double toDevice = 600.0 / 1440.0;
            for (int i = 0; i < kPictures; ++i) {
                if (i > 0 && i % 4 == 0)
                    writer.newPage();
                const PrintLayout::PicturePlace place = PrintLayout::PlacePicture(grid, i % 4, pic);
                QImageReader reader(folder + QStringLiteral("/big%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
                reader.setScaledSize(QSize(int(std::ceil(place.drawnWidth / 1440.0 * 300)),
                                           int(std::ceil(place.drawnHeight / 1440.0 * 300))));
                const QImage image = reader.read();
                const QRectF r = place.rect;
                painter.drawImage(QRectF(r.x() * toDevice, r.y() * toDevice, r.width() * toDevice,
                                         r.height() * toDevice),
                                  image);
            }
        }
        const qint64 serialNs = serial.nsecsElapsed();

        QElapsedTimer full;
        full.start();
        const QImage whole = QImage(folder + QStringLiteral("/big00.jpg"));
        const qint64 fullNs = full.nsecsElapsed();

        std::printf("\nPrint job, %d pictures of 6000 x 4000 on 4 pages\n", kPictures);
        std::printf("Print job:                               %8.1f ms\n", ms(jobNs));
        std::printf("Serial decodes drawn onto a PDF writer:  %8.1f ms\n", ms(serialNs));
        std::printf("Ratio job / serial:                      %8.2f  (goal <= 0.8 with 2 cores or more)\n",
                    double(jobNs) / double(serialNs));
        std::printf("Longest stretch without a loop turn:     %8.1f ms  (goal <= 100)\n", ms(longest));
        std::printf("One whole 6000 x 4000 decode:            %8.1f ms (%dx%d)\n", ms(fullNs), whole.width(),
                    whole.height());
        std::printf("Ratio stretch / whole decode:            %8.2f  (goal <= 0.3)\n", double(longest) / double(fullNs));
        std::printf("Memory before / after the job:           %8.1f / %.1f MB\n", beforeJob, afterJob);
        std::printf("Ratio after / before:                    %8.2f  (goal <= 1.5)\n", afterJob / beforeJob);
    }
    delete dlg;
    settle();

    int result = 0;
    if (pdfPart)
        result = runPdf(tmp);
    stopSpinners();
    return result;
}
