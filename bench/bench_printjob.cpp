// Speed of the print job: 16 noisy JPEGs of 6000 x 4000 at "4 Photos" into a PDF file, the first
// four from an album page's cells and the rest walked, timed from OK until the dialog has closed.
// In the same run the same decodes at the same printed sizes, one after another, are drawn onto
// a QPdfWriter at the same places: the job's time over that serial time. While the job runs, a
// zero timer measures the longest stretch without an event-loop turn, held against one decode
// of a whole 6000 x 4000 picture.

#include "BenchAlbum.h"

#include "data/Navigator.h"
#include "platform/Forms.h"
#include "platform/ImageView.h"
#include "platform/ModalSeam.h"
#include "platform/PrinterDevice.h"
#include "platform/Settings.h"
#include "print_help/PrintLayout.h"
#include "print_help/frmPrint.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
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

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kPictures = 16;
constexpr int kCells = 4;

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
    ModalSeam::setAutoAnswer(true, 1);
    const int cores = QThread::idealThreadCount();
    std::printf("Cores: %d (thread pool: %d)\n", cores, QThreadPool::globalInstance()->maxThreadCount());
    std::printf("Making %d noisy JPEGs of 6000 x 4000 at quality 90 ...\n", kPictures);
    std::fflush(stdout);
    const QString folder = tmp.path() + QStringLiteral("/Pics");
    if (!makePictures(folder))
        return 1;
    qint64 album = 0;
    qint64 subject = 0;
    try {
        Database &db = *AlbumView.DbPhoto;
        album = addBenchAlbum(db, QStringLiteral("Big"));
        db.execute(QStringLiteral("INSERT INTO PathID (AlbumPath) VALUES ('Pics/')"));
        const qint64 path = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        subject = addBenchSubject(db, album, QStringLiteral("Big"), QStringLiteral("Pictures"));
        for (int i = 0; i < kPictures; ++i)
            db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                      "Link_AdrID, SeqNo) VALUES (?, ?, ?, '2004-03-05', '12:00:00', ?, 0, ?)"),
                       {album, subject, QStringLiteral("big%1.jpg").arg(i, 2, 10, QLatin1Char('0')), path, i + 1});
    } catch (const DbError &e) {
        return fail("rows", e.description()), 1;
    }

    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.AlbumName = QStringLiteral("Big");
    pos.SubjectName = QStringLiteral("Pictures");
    pos.VwSequence = OrderByPicName;
    pos.GridPerPage = 4;
    pos.VwStyleIdx = 2;
    AlbumView.CurAlbumName = QStringLiteral("Big");
    AlbumView.CurSubjectName = QStringLiteral("Pictures");
    qint16 status = 0;
    QString message;
    get_PhotoRecFiltered(status, NavOpen, pos, AlbumView.RsAlbum, AlbumView.RsPhoto, message);
    get_PhotoRecFiltered(status, NavFirst, pos, AlbumView.RsAlbum, AlbumView.RsPhoto, message);
    if (status != 0)
        return fail("navigator", message), 1;

    // The album page: four cells showing the first four files.
    QWidget page;
    page.setObjectName(QStringLiteral("frmPhoto"));
    PhotoForm = &page;
    for (int c = 0; c < kCells; ++c) {
        if (c > 0)
            get_PhotoRecFiltered(status, NavNext, pos, AlbumView.RsAlbum, AlbumView.RsPhoto, message);
        const qint64 photo = AlbumView.RsPhoto->field(QStringLiteral("PhotoID")).toLongLong();
        auto *view = new ImageView(&page);
        view->setObjectName(ArrayMemberName(QStringLiteral("Image1"), c));
        const QString tag = QStringLiteral("P%1/%2/%3/").arg(album).arg(subject).arg(photo);
        view->setProperty("Tag", tag);
        view->setFileName(folder + QStringLiteral("/big%1.jpg").arg(c, 2, 10, QLatin1Char('0')));
        auto *notes = new QTextEdit(&page);
        notes->setObjectName(ArrayMemberName(QStringLiteral("txtNotes"), c));
        AlbumView.CurPicTag = tag;
        AlbumView.BmPhotoCell = AlbumView.RsPhoto->bookmark();
        AlbumView.BmAlbumCell = AlbumView.RsAlbum->bookmark();
    }
    AlbumView.PicsPerPage = kCells;
    AlbumView.SelCell = 0;

    const QString pdf = tmp.path() + QStringLiteral("/job.pdf");
    qputenv("MNEMORA_PRINT_PDF", pdf.toLocal8Bit());
    Printer().refresh();

    auto *dlg = new frmPrint();
    Control<QComboBox>(dlg, QStringLiteral("cobPage"))->setEditText(QStringLiteral("4"));
    Control<QRadioButton>(dlg, QStringLiteral("optPortrait"))->setChecked(true);
    Control<QRadioButton>(dlg, QStringLiteral("optNote_0"))->setChecked(true);
    dlg->show();

    // The job.
    QEventLoop wait;
    QObject::connect(dlg, &frmPrint::unloaded, &wait, &QEventLoop::quit);
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    });
    clock.start();
    turns.start();
    Control<QPushButton>(dlg, QStringLiteral("bOK"))->click();
    lastTurn = clock.nsecsElapsed();
    wait.exec();
    const qint64 jobNs = clock.nsecsElapsed();
    turns.stop();
    longest = std::max(longest, jobNs - lastTurn);
    for (const ModalRequest &r : ModalSeam::history())
        std::printf("Message: %s\n", qPrintable(r.text));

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
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                         QPageLayout::Point));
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
            painter.drawImage(QRectF(r.x() * toDevice, r.y() * toDevice, r.width() * toDevice, r.height() * toDevice),
                              image);
        }
    }
    const qint64 serialNs = serial.nsecsElapsed();

    QElapsedTimer full;
    full.start();
    const QImage whole = QImage(folder + QStringLiteral("/big00.jpg"));
    const qint64 fullNs = full.nsecsElapsed();

    std::printf("Print job, 16 pictures on 4 pages:       %8.1f ms\n", ms(jobNs));
    std::printf("Serial decodes drawn onto a PDF writer:  %8.1f ms\n", ms(serialNs));
    std::printf("Ratio job / serial:                      %8.2f  (goal <= 0.8 with 2 cores or more)\n",
                double(jobNs) / double(serialNs));
    std::printf("Longest stretch without a loop turn:     %8.1f ms\n", ms(longest));
    std::printf("One whole 6000 x 4000 decode:            %8.1f ms (%dx%d)\n", ms(fullNs), whole.width(), whole.height());
    std::printf("Ratio stretch / whole decode:            %8.2f  (goal <= 0.3)\n", double(longest) / double(fullNs));
    return 0;
}
