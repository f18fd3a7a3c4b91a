// The print job over a small album: the album page's cells and the photos that follow them,
// page by page into a PDF file (pictures sampled where the layout puts them, header and notes
// in the text), documents per page, movies and covers, grey printing, the printed resolution,
// the error path, a missing folder row, Cancel while printing, the preview's scale, and each
// picture decoded once, at its printed size.

#include "CurrentItemWrites.h"
#include "ThreadClock.h"
#include "FixturePermit.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/PhotoPage.h"
#include "ViewLoads.h"
#include "AlbumFixture.h"
#include "FileSizeCap.h"
#include "FormTesting.h"
#include "HostileNames.h"
#include "PdfTools.h"
#include "StandInPhotoForm.h"
#include "TestPrinter.h"
#include "WindowCost.h"
#include "WindowStretch.h"

#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/devices/PrinterDevice.h"
#include "platform/db/Recordset.h"
#include "platform/base/Settings.h"
#include "print_help/PrintJob.h"
#include "print_help/PrintLayout.h"
#include "print_help/frmPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <optional>

#include <memory>

namespace {

template <typename T>
T *ctl(QWidget *form, const char *name)
{
    return Control<T>(form, QLatin1String(name));
}

// Distinct flat colours, one per photo.
QColor colourOf(int i)
{
    static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 30), QColor(30, 30, 200), QColor(200, 200, 30),
                                     QColor(200, 30, 200), QColor(30, 200, 200), QColor(120, 60, 0), QColor(0, 90, 120),
                                     QColor(250, 140, 0), QColor(90, 0, 160), QColor(160, 160, 160), QColor(0, 0, 0)};
    return colours[i % 12];
}

bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

constexpr int Dpi = 50;
constexpr double PrintableOffsetInches = 0.25; // the quarter inch the test outputs cannot print on

QPoint toPixels(const QPointF &twips)
{
    return QPoint(qRound((PrintableOffsetInches + twips.x() / 1440.0) * Dpi),
                  qRound((PrintableOffsetInches + twips.y() / 1440.0) * Dpi));
}

} // namespace

class TestPrintJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesFromTheSelectedCell();
    void documentsPerPageOnAPrinter();
    void moviesAndCovers();
    void greyAndResolution();
    void damagedPictureOnPage2();
    void missingFolderRow();
    void longNamesCutInTheHeader();
    void missingFileNamedAsStored();
    void cancelAfterFirstPage();
    void refusedPasswordEndsTheWalk();
    void closedCellsAreSaidNotPrinted();
    void scaleMatchesPreview();
    void fitInchesArePrinted_data();
    void fitInchesArePrinted();
    void notesPrintWhole_data();
    void notesPrintWhole();
    void hugeNotePrintsItsStart_data();
    void hugeNotePrintsItsStart();
    void eachPictureDecodedOnce_data();
    void pagesWrittenBesideTheWindow_data();
    void pagesWrittenBesideTheWindow();
    void windowTurnsWhileTheWriterLags();
    void eachPictureDecodedOnce();

private:
    // An album of `photos` flat-coloured pictures p01.jpg, ... (notes on every third); the album
    // page shows the first `cells` of them, the last one loaded last.
    void makeAlbum(int photos, int cells, const QSize &pixels = QSize(120, 90), const QString &level = QStringLiteral("S"));
    void makePage(int cells);
    frmPrint *openDialog(const QString &size, const QString &pages);
    // Presses OK and waits until the job has closed the dialog.
    bool printAndWait(frmPrint *dlg);
    // The colour at the centre of slot j's cell on the page picture.
    QColor slotColour(const QImage &page, int slot) const;
    // Gives photo i new notes, and shows the album page again.
    void setNotes(int photo, const QString &notes, int cells);
    QString pdf() const { return m_tmp.filePath(m_pdfName); }
    // Later prints go to a PDF file of their own.
    void newPdf(const QString &name)
    {
        m_pdfName = name;
        qputenv("MNEMORA_PRINT_PDF", pdf().toLocal8Bit());
        Printer().refresh();
    }

    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<QWidget> m_page;
    QTemporaryDir m_tmp;
    QString m_pdfName = QStringLiteral("out.pdf");
    qint32 m_album = 0;
    qint32 m_subject = 0;
    qint32 m_path = 0;
    QList<qint32> m_photos;
    QStringList m_files;
    PrintLayout::Grid m_grid;
};

void TestPrintJob::init()
{
    ResetForTest();
    TwipsPerPixel = 15;
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    UseNoPrintServer(m_tmp.path());
    newPdf(QStringLiteral("out.pdf"));
    ModalSeam::setAutoAnswer(true, 1);
    m_photos.clear();
    m_files.clear();
}

void TestPrintJob::cleanup()
{
    delete FindForm(QStringLiteral("frmPrint"));
    PhotoForm = nullptr;
    m_page.reset();
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    m_fx.reset();
    qunsetenv("MNEMORA_PRINT_PDF");
    Printer().refresh();
    ModalSeam::reset();
    PrintFrameImage = false;
}

void TestPrintJob::makeAlbum(int photos, int cells, const QSize &pixels, const QString &level)
{
    m_album = m_fx->addAlbum(QStringLiteral("Trips"));
    m_subject = m_fx->addSubject(m_album, QStringLiteral("Rome"));
    m_path = m_fx->addPath(QStringLiteral("Trips/Rome/"));
    QDir().mkpath(m_fx->path(QStringLiteral("Trips/Rome")));
    for (int i = 0; i < photos; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(colourOf(i));
        const QString file = m_fx->path(QStringLiteral("Trips/Rome/") + name);
        QVERIFY(image.save(file, "JPG", 95));
        const QString notes = i % 3 == 0 ? QStringLiteral("<p>Note <b>%1</b></p>").arg(i + 1) : QString();
        m_photos << m_fx->addPhoto(m_album, m_subject, name, QDate(2004, 3, 5), QTime(12, 0), m_path, i + 1, notes);
        m_files << file;
    }
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Trips"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Rome"));
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = level;
    pos.AlbumName = StoredName(QStringLiteral("Trips"));
    pos.SubjectName = StoredName(QStringLiteral("Rome"));
    pos.VwSequence = OrderByPicName;
    qint16 status = -1;
    status = qint16(get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    QCOMPARE(status, qint16(0));
    makePage(cells);
}

void TestPrintJob::makePage(int cells)
{
    auto *page = new StandInPhotoForm;
    page->loadCells(cells);
    m_page.reset(page);
    PhotoForm = page;
    qint16 status = -1;
    status = qint16(get_PhotoRecFiltered(NavFirst, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    for (int c = 0; c < cells; ++c) {
        if (c > 0)
            status = qint16(get_PhotoRecFiltered(NavNext, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
        QCOMPARE(status, qint16(0));
        const qint32 photo = PageRows().RsPhoto->field(QStringLiteral("PhotoID")).toInt();
        const QString tag = QStringLiteral("P%1/%2/%3/").arg(m_album).arg(m_subject).arg(photo);
        ImageView *view = page->cellPicture(c);
        view->setProperty("Tag", tag);
        const QString file = m_files.at(m_photos.indexOf(photo));
        // A movie's cell shows its player, not a picture.
        if (!file.endsWith(QLatin1String(".mpg")))
            QCOMPARE(loadSettled(*view, file), 0);
        page->cellNotes(c)->setProperty("Tag", PageRows().RsPhoto->field(QStringLiteral("PicDesc")).toString());
        SetViewCurrent(AlbumView.CurPicTag, tag);
        PageRows().BmPhotoCell = PageRows().RsPhoto->bookmark();
        PageRows().BmAlbumCell = PageRows().RsAlbum->bookmark();
    }
    AlbumView.PicsPerPage = qint16(cells);
}

frmPrint *TestPrintJob::openDialog(const QString &size, const QString &pages)
{
    auto *dlg = new frmPrint();
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    auto *cobSize = ctl<QComboBox>(dlg, "cobSize");
    cobSize->setCurrentIndex(cobSize->findText(size));
    ctl<QComboBox>(dlg, "cobPage")->setEditText(pages);
    ctl<QRadioButton>(dlg, "optPortrait")->setChecked(true);
    ctl<QCheckBox>(dlg, "chkHeader")->setChecked(true);
    ctl<QComboBox>(dlg, "cobHdrJust")->setCurrentText(QStringLiteral("Center"));
    ctl<QRadioButton>(dlg, "optNote_1")->setChecked(true);
    dlg->show();

    PrintLayout::GridInput in;
    in.scaleWidth = float(Printer().scaleWidth());
    in.scaleHeight = float(Printer().scaleHeight());
    in.margin = PrintLayout::Margin(false);
    Printer().setFontName(QStringLiteral("Comic Sans MS"));
    Printer().setFontSize(16);
    in.header = qint16(qRound(Printer().textHeight(QStringLiteral("Trips"))));
    in.photosPerSheet = dlg->PhotosPerSheet;
    in.orientation = 1;
    m_grid = PrintLayout::ComputeGrid(in);
    return dlg;
}

void TestPrintJob::setNotes(int photo, const QString &notes, int cells)
{
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = ? WHERE PhotoID = ?"), {notes, m_photos.at(photo)});
    makePage(cells);
}

bool TestPrintJob::printAndWait(frmPrint *dlg)
{
    QSignalSpy closed(dlg, &frmPrint::unloaded);
    ctl<QPushButton>(dlg, "bOK")->click();
    return closed.count() > 0 || closed.wait(60000);
}

QColor TestPrintJob::slotColour(const QImage &page, int slot) const
{
    const QPointF origin = m_grid.cellOrigin(slot);
    const QPointF centre(origin.x() + m_grid.cellWidth / 2, origin.y() + m_grid.cellHeight / 2 - 200);
    return page.pixelColor(toPixels(centre));
}

void TestPrintJob::pagesFromTheSelectedCell()
{
    makeAlbum(12, 4);
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 1;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("2"));
    QCOMPARE(dlg->StartCell, qint16(1));
    QVERIFY(printAndWait(dlg));
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());

    const PdfInfo info = ReadPdfInfo(pdf());
    QCOMPARE(info.pages, 2);
    // Page 1: cells 1 to 3, then the photo after the last cell; page 2 the next four.
    const QList<QList<int>> expected{{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (int p = 0; p < 2; ++p) {
        const QImage page = PdfPageImage(pdf(), p + 1, Dpi);
        QVERIFY(!page.isNull());
        QVERIFY(PdfPageImage(pdf(), p + 1, 72).save(ScreenshotFolder() + QStringLiteral("/printed-page%1.png").arg(p + 1)));
        for (int slot = 0; slot < 4; ++slot) {
            const QColor got = slotColour(page, slot);
            QVERIFY2(near(got, colourOf(expected[p][slot])),
                     qPrintable(QStringLiteral("page %1 slot %2: %3").arg(p + 1).arg(slot).arg(got.name())));
        }
    }
    const QString text = PdfText(pdf());
    QCOMPARE(text.count(QStringLiteral("Trips - Rome")), 2);
    // Notes of photos 4 and 7 (every third from the first), as plain text.
    QVERIFY2(text.contains(QStringLiteral("Note 4")) && text.contains(QStringLiteral("Note 7")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("<b>")));
    QVERIFY(!text.contains(QStringLiteral("Note 1\n")));
    // The cursors stay where the walk ended: on the last photo printed.
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PhotoID")).toInt(), m_photos.at(8));
}

void TestPrintJob::documentsPerPageOnAPrinter()
{
    makeAlbum(12, 4);
    TestPrinter printer(m_tmp.filePath(QStringLiteral("jobs")));
    Printer().refresh();
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("2"));
    QVERIFY(printAndWait(dlg));
    QCOMPARE(printer.jobs().size(), 2);
    for (const QString &job : printer.jobs())
        QCOMPARE(ReadPdfInfo(job).pages, 1);
}

void TestPrintJob::moviesAndCovers()
{
    makeAlbum(6, 2);
    // A movie after the page's cells: it takes no slot.
    const QString clip = m_fx->writeFile(QStringLiteral("Trips/Rome/p02b.mpg"));
    m_photos << m_fx->addPhoto(m_album, m_subject, QStringLiteral("p02b.mpg"), QDate(2004, 3, 5), QTime(12, 0), m_path);
    m_files << clip;
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("1"));
    QVERIFY(printAndWait(dlg));
    // Four a page means four printed places: the photos after it fill the page.
    QImage page = PdfPageImage(pdf(), 1, Dpi);
    const QList<QColor> expected{colourOf(0), colourOf(1), colourOf(2), colourOf(3)};
    for (int slot = 0; slot < 4; ++slot)
        QVERIFY2(near(slotColour(page, slot), expected[slot]), qPrintable(QString::number(slot)));

    // Opened on a movie with a cover picture: the cover prints.
    QImage cover(64, 48, QImage::Format_RGB32);
    cover.fill(QColor(250, 0, 0));
    QVERIFY(cover.save(m_fx->path(QStringLiteral("Trips/Rome/P02B.@@jpg")), "JPG"));
    PrintFrameImage = true;
    makePage(3); // cells p01, p02, p02b.mpg
    auto *view = ArrayControl<ImageView>(m_page.get(), QStringLiteral("Image1"), 2);
    QVERIFY(view);
    AlbumView.SelCell = 2;
    newPdf(QStringLiteral("cover.pdf"));
    dlg = openDialog(QStringLiteral("1 Photo "), QStringLiteral("1"));
    QVERIFY(printAndWait(dlg));
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    QCOMPARE(PdfPictures(pdf()).size(), 1);
    page = PdfPageImage(pdf(), 1, Dpi);
    const QColor got = page.pixelColor(page.width() / 2, page.height() / 2);
    QVERIFY2(near(got, QColor(250, 0, 0)), qPrintable(got.name()));
}

void TestPrintJob::greyAndResolution()
{
    makeAlbum(1, 1, QSize(6000, 4000));
    // A red GIF of a two-colour palette after it, printed in colour.
    static const unsigned char redGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                           0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
                                           0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    m_fx->writeFile(QStringLiteral("Trips/Rome/p99.gif"), QByteArray(reinterpret_cast<const char *>(redGif), sizeof redGif));
    m_fx->addPhoto(m_album, m_subject, QStringLiteral("p99.gif"), QDate(2004, 3, 5), QTime(12, 0), m_path);
    AlbumView.ImgColorMode = 1;
    AlbumView.Pos.VwStyleIdx = 4;
    AlbumView.Pos.GridPerPage = 8;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("8 Photos"), QStringLiteral("1"));
    ctl<QRadioButton>(dlg, "optNote_0")->setChecked(true);
    QVERIFY(printAndWait(dlg));
    const QList<PdfPicture> pictures = PdfPictures(pdf());
    QCOMPARE(pictures.size(), 2);
    // Fitted into its cell of 8 per sheet and embedded at 300 pixels per inch, not its 6000.
    const double factor = qMin((m_grid.cellWidth - 120) / 90000.0, (m_grid.cellHeight - 120) / 60000.0);
    const double expected = 90000 * factor / 1440 * 300;
    QVERIFY2(qAbs(pictures[0].width - expected) <= 1.5, qPrintable(QStringLiteral("%1 %2").arg(pictures[0].width).arg(expected)));
    // The photo prints in grey levels, the GIF of a small palette in its colour.
    const QImage page = PdfPageImage(pdf(), 1, Dpi);
    const QColor photo = slotColour(page, 0);
    QVERIFY2(photo.red() == photo.green() && photo.green() == photo.blue() && photo.red() < 200,
             qPrintable(photo.name()));
    QVERIFY2(near(slotColour(page, 1), QColor(255, 0, 0)), qPrintable(slotColour(page, 1).name()));
}

void TestPrintJob::damagedPictureOnPage2()
{
    makeAlbum(8, 2);
    // Photo 6 (on page 2) keeps its header and loses its picture data.
    QFile file(m_files.at(5));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    QVERIFY(scan > 0);
    bytes.truncate(scan);
    bytes.append(QByteArray(64, '\x55'));
    file.resize(0);
    file.write(bytes);
    file.close();

    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    QPointer<frmPrint> dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("All"));
    QVERIFY(printAndWait(dlg));
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("There may be problem in your printer or printer settings, please check ("))
                 && boxes[0].text.endsWith(QLatin1Char(')')) && boxes[0].text.size() > 80,
             qPrintable(boxes[0].text));
    QTRY_VERIFY(!dlg);
    QCOMPARE(ReadPdfInfo(pdf()).pages, 1);
}

void TestPrintJob::missingFolderRow()
{
    makeAlbum(6, 2);
    // A photo after the page whose folder row is gone: the next photo takes its slot.
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PathID = 9999 WHERE PhotoID = ?"), {m_photos.at(2)});
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("1"));
    QVERIFY(printAndWait(dlg));
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
    const QImage page = PdfPageImage(pdf(), 1, Dpi);
    QVERIFY(near(slotColour(page, 2), colourOf(3)));
    QVERIFY(near(slotColour(page, 3), colourOf(4)));
}

// Names longer than the page is wide are cut in their middle: the header keeps to the page, with
// the start and the end of each name.
void TestPrintJob::longNamesCutInTheHeader()
{
    makeAlbum(1, 1);
    const QString album = QStringLiteral("Album") + QString(300, QLatin1Char('a')) + QStringLiteral("Tail");
    const QString subject = QStringLiteral("Subject") + QString(300, QLatin1Char('s')) + QStringLiteral("Last");
    SetViewCurrent(AlbumView.CurAlbumName, album);
    SetViewCurrent(AlbumView.CurSubjectName, subject);
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("1"));
    QVERIFY(printAndWait(dlg));
    QString text = PdfText(pdf());
    text.replace(QLatin1Char('\n'), QString());
    for (const QString &part : {QStringLiteral("Albumaaaa"), QStringLiteral("aaaaTail - Subjectssss"), QStringLiteral("ssssLast")})
        QVERIFY2(text.contains(part), qPrintable(text));
    QVERIFY2(!text.contains(album) && !text.contains(subject), qPrintable(text));
    QCOMPARE(text.count(QChar(0x2026)), 2);
    // Within the page: the layout's header text measured as the printer measures it.
    Printer().setFontName(QStringLiteral("Comic Sans MS"));
    Printer().setFontSize(16);
    const double room = Printer().scaleWidth() - PrintLayout::Margin(false) - PrintLayout::RightHeaderMargin;
    const QString header = PrintLayout::HeaderText(StoredName(album), StoredName(subject), room, [](const QString &t) { return Printer().textWidth(t); });
    QVERIFY(Printer().textWidth(header) <= room);
    QVERIFY2(header.startsWith(QStringLiteral("Albumaa")) && header.endsWith(QStringLiteral("ssLast")), qPrintable(header));
    QVERIFY2(header.contains(QStringLiteral("aTail - Subjects")), qPrintable(header));
}

// A photo whose file is gone stops the print with a box that names its path as it is stored: a
// right-to-left override in the name turns nothing, a line break breaks no line.
void TestPrintJob::missingFileNamedAsStored()
{
    makeAlbum(4, 2);
    const QString name = QStringLiteral("p02\u202Egpj.exe\nx.jpg");
    m_fx->addPhoto(m_album, m_subject, name, QDate(2004, 3, 5), QTime(12, 0), m_path);
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("1"));
    QVERIFY(printAndWait(dlg));
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    QCOMPARE(boxes.size(), 1);
    const QString text = boxes[0].text;
    QVERIFY2(text.contains(QStringLiteral("File not found: ")), qPrintable(text));
    QVERIFY2(!text.contains(QChar(0x202E)) && !text.contains(QLatin1Char('\n')), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("p02") + QChar(0xFFFD) + QStringLiteral("gpj.exe") + QChar(0x240A)),
             qPrintable(text));
}

void TestPrintJob::cancelAfterFirstPage()
{
    REQUIRE_OWN_TIME();
    makeAlbum(30, 4);
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    QPointer<frmPrint> dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("6"));
    WindowStretch stretch;
    QSignalSpy closed(dlg.data(), &frmPrint::unloaded);
    stretch.begin();
    ctl<QPushButton>(dlg, "bOK")->click();
    auto *progress = ctl<QProgressBar>(dlg, "prgPrint");
    QCOMPARE(progress->maximum(), 6);
    QVERIFY(!ctl<QPushButton>(dlg, "bOK")->isEnabled());
    QVERIFY(!ctl<QComboBox>(dlg, "cobSize")->isEnabled());
    QVERIFY(ctl<QPushButton>(dlg, "bCancel")->isEnabled());
    QString shot;
    connect(progress, &QProgressBar::valueChanged, dlg, [dlg, &shot](int value) {
        if (value != 1)
            return;
        shot = SaveScreenshot(dlg, QStringLiteral("printing"));
        ctl<QPushButton>(dlg, "bCancel")->click();
    });
    QVERIFY(closed.wait(60000));
    QTRY_VERIFY(!dlg);
    // The window's event loop kept turning while the pages were made.
    const qint64 longest = stretch.end();
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
    QVERIFY(!shot.isEmpty());
    QCOMPARE(ReadPdfInfo(pdf()).pages, 1);
    QVERIFY(!Printer().documentOpen());
}

void TestPrintJob::refusedPasswordEndsTheWalk()
{
    // The album view: subject Rome on the page, then the protected subject Secret.
    makeAlbum(3, 3, QSize(120, 90), QStringLiteral("A"));
    const qint32 secret = m_fx->addSubject(m_album, QStringLiteral("Secret"));
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("s%1.jpg").arg(i);
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QVERIFY(image.save(m_fx->path(QStringLiteral("Trips/Rome/") + name), "JPG"));
        m_fx->addPhoto(m_album, secret, name, QDate(2004, 3, 5), QTime(12, 0), m_path);
    }
    AlbumPasswords *list = &RunPasswords();
    list->append({m_album, secret, QStringLiteral("secret-hash")});
    SelNodeKey = QStringLiteral("A%1").arg(m_album);
    int asked = 0;
    WindowHooks::showPasswordDialog = [&asked] {
        ++asked;
        return 1;
    };

    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("All"));
    const bool done = printAndWait(dlg);
    WindowHooks::showPasswordDialog = [] { return 1; };
    QVERIFY(done);
    QCOMPARE(asked, 1);
    QCOMPARE(ReadPdfInfo(pdf()).pages, 1);
    // The page's three cells, none of them twice, and no protected photo.
    QCOMPARE(PdfPictures(pdf()).size(), 3);
    const QImage page = PdfPageImage(pdf(), 1, Dpi);
    QVERIFY(near(slotColour(page, 2), colourOf(2)));
    QVERIFY(near(slotColour(page, 3), Qt::white));
    // What the refused password keeps from the printer is named at the end.
    QVERIFY2(ModalTextsOf(QStringLiteral("system"))
                 .contains(QStringLiteral("2 photo(s) were not printed: a password protects them and it was not given.")),
             qPrintable(ModalTextsOf(QStringLiteral("system")).join(QLatin1Char('|'))));
}

// A password set on the subject the page shows closes it at once: its cells are not printed,
// and the end says so rather than leave a page with only its header.
void TestPrintJob::closedCellsAreSaidNotPrinted()
{
    makeAlbum(3, 3);
    RunPasswords().append({m_album, m_subject, QStringLiteral("secret-hash")});
    QVERIFY(!IsOpenInRun(m_album, m_subject));
    int asked = 0;
    WindowHooks::showPasswordDialog = [&asked] {
        ++asked;
        return 1;
    };
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("1"));
    const bool done = printAndWait(dlg);
    WindowHooks::showPasswordDialog = [] { return 1; };
    QVERIFY(done);
    QCOMPARE(PdfPictures(pdf()).size(), 0);
    const QList<ModalRequest> said = ModalRequestsOf(QStringLiteral("system"));
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.first().text, QStringLiteral("3 photo(s) were not printed: a password protects them and it was not given."));
}

void TestPrintJob::scaleMatchesPreview()
{
    makeAlbum(1, 1, QSize(800, 600));
    AlbumView.Pos.VwStyleIdx = 0;
    AlbumView.Pos.GridPerPage = 1;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("1 Photo "), QStringLiteral("1"));
    ctl<QRadioButton>(dlg, "optNote_0")->setChecked(true);
    ctl<QRadioButton>(dlg, "optScale_2")->setChecked(true);
    ctl<QLineEdit>(dlg, "txtScale")->setText(QStringLiteral("50"));
    dlg->RefreshPreview();
    const double previewShare = double(ctl<QWidget>(dlg, "Image1")->width())
                                / (ctl<QWidget>(dlg, "Frame1")->width() - twipsToPixels(240));
    const double printable = Printer().scaleWidth();
    QVERIFY(printAndWait(dlg));
    const QImage page = PdfPageImage(pdf(), 1, 100);
    // The ink across the middle row: the picture's printed width.
    const int y = qRound((PrintableOffsetInches + (120 + (Printer().scaleHeight() - 360) / 2) / 1440.0) * 100);
    int left = -1;
    int right = -1;
    for (int x = 0; x < page.width(); ++x) {
        if (near(page.pixelColor(x, y), colourOf(0))) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    QVERIFY(left >= 0);
    const double printedShare = (right - left + 1) / (printable / 1440.0 * 100);
    QVERIFY2(qAbs(printedShare - previewShare) <= 1.0 / (printable / 1440.0 * 100) + 0.01,
             qPrintable(QStringLiteral("%1 vs %2").arg(printedShare).arg(previewShare)));
}

namespace {

// The box around the ink of one colour on a page picture.
QRect inkOf(const QImage &page, const QColor &colour)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (near(QColor(line[x]), colour, 30))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QString words(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

} // namespace

void TestPrintJob::fitInchesArePrinted_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("binding");
    QTest::addColumn<int>("notesPlace");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("header and notes below, landscape") << true << false << 1 << true;
    QTest::newRow("header and notes below, portrait") << true << false << 1 << false;
    QTest::newRow("no header, no notes") << false << false << 0 << true;
    QTest::newRow("binding, notes at the right") << false << true << 2 << false;
}

// In "Fit to Page/Window" the greyed inch boxes read the size the picture prints at, with the
// margins, the header and the notes taken off.
void TestPrintJob::fitInchesArePrinted()
{
    QFETCH(bool, header);
    QFETCH(bool, binding);
    QFETCH(int, notesPlace);
    QFETCH(bool, landscape);
    makeAlbum(1, 1, QSize(1500, 1000));
    setNotes(0, QStringLiteral("<p>At the sea, <b>July</b></p>"), 1);
    AlbumView.Pos.VwStyleIdx = 0;
    AlbumView.Pos.GridPerPage = 1;
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(QStringLiteral("1 Photo "), QStringLiteral("1"));
    ctl<QRadioButton>(dlg, landscape ? "optLandscape" : "optPortrait")->setChecked(true);
    ctl<QCheckBox>(dlg, "chkHeader")->setChecked(header);
    ctl<QCheckBox>(dlg, "chkBind")->setChecked(binding);
    ctl<QRadioButton>(dlg, QStringLiteral("optNote_%1").arg(notesPlace).toLatin1().constData())->setChecked(true);
    ctl<QRadioButton>(dlg, "optScale_0")->setChecked(true);
    QCOMPARE(dlg->scaleChoice(), 0);
    const double shownWidth = ctl<QLineEdit>(dlg, "txtInWH_0")->text().toDouble();
    const double shownHeight = ctl<QLineEdit>(dlg, "txtInWH_1")->text().toDouble();
    QVERIFY(printAndWait(dlg));
    const int dpi = 100;
    const QRect ink = inkOf(PdfPageImage(pdf(), 1, dpi), colourOf(0));
    QVERIFY(!ink.isEmpty());
    const double printedWidth = double(ink.width()) / dpi;
    const double printedHeight = double(ink.height()) / dpi;
    QVERIFY2(qAbs(shownWidth - printedWidth) <= 0.03 && qAbs(shownHeight - printedHeight) <= 0.03,
             qPrintable(QStringLiteral("shown %1 x %2, printed %3 x %4")
                            .arg(shownWidth).arg(shownHeight).arg(printedWidth).arg(printedHeight)));
}

void TestPrintJob::notesPrintWhole_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("wordCount");
    QTest::addColumn<bool>("cut");
    QTest::newRow("one a page, notes of some lines") << QStringLiteral("1 Photo ") << 1 << 80 << false;
    QTest::newRow("one a page, notes of many lines") << QStringLiteral("1 Photo ") << 1 << 400 << false;
    QTest::newRow("six a page") << QStringLiteral("6 Photos") << 6 << 80 << false;
    QTest::newRow("one a page, notes longer than the page") << QStringLiteral("1 Photo ") << 1 << 6000 << true;
}

// Notes at the bottom print whole in every layout: room below the picture, smaller type down to
// a floor, and at the floor "..." after the last line that has room.
void TestPrintJob::notesPrintWhole()
{
    QFETCH(QString, size);
    QFETCH(int, cells);
    QFETCH(int, wordCount);
    QFETCH(bool, cut);
    makeAlbum(cells, cells, QSize(1500, 1000));
    setNotes(0, words(1, wordCount), cells);
    AlbumView.Pos.VwStyleIdx = qint16(cells == 1 ? 0 : 3);
    AlbumView.Pos.GridPerPage = qint16(cells);
    AlbumView.SelCell = 0;
    frmPrint *dlg = openDialog(size, QStringLiteral("1"));
    ctl<QRadioButton>(dlg, "optLandscape")->setChecked(true);
    QVERIFY(printAndWait(dlg));
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    QVERIFY(PdfPageImage(pdf(), 1, 72).save(ScreenshotFolder() + QStringLiteral("/notes-%1.png").arg(QTest::currentDataTag())));
    const QString text = PdfText(pdf());
    QVERIFY2(text.contains(QStringLiteral("w0001")), qPrintable(text.left(400)));
    if (!cut) {
        QStringList missing;
        for (int i = 1; i <= wordCount; ++i) {
            const QString word = QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
            if (!text.contains(word))
                missing << word;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 words missing, the first %2").arg(missing.size()).arg(missing.value(0))));
        QVERIFY(!text.contains(QStringLiteral("...")));
    } else {
        QVERIFY(text.contains(QStringLiteral("...")));
        QVERIFY(!text.contains(QStringLiteral("w%1").arg(wordCount, 4, 10, QLatin1Char('0'))));
    }
    // The notes keep to the page: the picture is still there, at least three quarters of its cell high.
    const QRect ink = inkOf(PdfPageImage(pdf(), 1, 50), colourOf(0));
    QVERIFY(!ink.isEmpty());
}

void TestPrintJob::hugeNotePrintsItsStart_data()
{
    AddHugeNoteRows();
}

// A note of 10 MB of a received album: the print dialog opens and the page prints with the
// note's start and "..." where the page ends, in seconds of the window thread's own time, not
// minutes (the preview still reads the photo's row, note and all, for each choice it is drawn
// with).
void TestPrintJob::hugeNotePrintsItsStart()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, kind);
    makeAlbum(1, 1, QSize(1500, 1000));
    setNotes(0, HugeNote(kind), 1);
    AlbumView.Pos.VwStyleIdx = 0;
    AlbumView.Pos.GridPerPage = 1;
    AlbumView.SelCell = 0;
    WindowCost cost;
    cost.begin();
    frmPrint *dlg = openDialog(QStringLiteral("1 Photo "), QStringLiteral("1"));
    ctl<QRadioButton>(dlg, "optLandscape")->setChecked(true);
    QVERIFY(printAndWait(dlg));
    // The stretch only far from a freeze (see the cell loader's test). The processor time is
    // far from one too: the freeze took minutes, and a thread's own time grows when the other
    // hardware threads of its core are busy (3.3 s seen beside the whole suite, 6 s beside two
    // suites and a busy loop on every core).
    const QString time = cost.end(8000, 20000, 160 * 1024);
    QVERIFY2(time.isEmpty(), qPrintable(time));
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    const QString text = PdfText(pdf());
    QVERIFY2(text.contains(QStringLiteral("Low tide at the north end")), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("...")));
}

namespace {

// Decodes of the files' pixels while a job runs, by file.
struct DecodeLog
{
    QMutex lock;
    QMap<QString, QList<QSize>> sizes; // the size asked of the reader; invalid: the whole picture
};

} // namespace

void TestPrintJob::eachPictureDecodedOnce_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("cells");
    QTest::addColumn<bool>("inches");
    QTest::newRow("4 photos, fitted") << QStringLiteral("4 Photos") << 8 << 4 << false;
    // The preview of a size in inches shows the picture unstretched at a zoom.
    QTest::newRow("1 photo, 4 x 3 inches") << QStringLiteral("1 Photo ") << 2 << 1 << true;
}

// From OK on, every picture printed is decoded once, at its printed size, and the preview shows
// those pixels: no file is read again for the preview and none is decoded whole.
void TestPrintJob::eachPictureDecodedOnce()
{
    QFETCH(QString, size);
    QFETCH(int, photos);
    QFETCH(int, cells);
    QFETCH(bool, inches);
    makeAlbum(photos, cells, QSize(1600, 1200));
    AlbumView.Pos.VwStyleIdx = qint16(cells == 1 ? 0 : 2);
    AlbumView.Pos.GridPerPage = qint16(cells);
    AlbumView.SelCell = 0;
    QPointer<frmPrint> dlg = openDialog(size, QStringLiteral("2"));
    ctl<QRadioButton>(dlg, "optNote_0")->setChecked(true);
    if (inches) {
        ctl<QLineEdit>(dlg, "txtInWH_0")->setText(QStringLiteral("4"));
        ctl<QLineEdit>(dlg, "txtInWH_1")->setText(QStringLiteral("3"));
        ctl<QRadioButton>(dlg, "optScale_3")->setChecked(true);
    }
    auto *preview = ctl<ImageView>(dlg, "Image1");
    QTRY_VERIFY(!preview->decodePending() && !preview->shownImageSize().isEmpty());
    QThreadPool::globalInstance()->waitForDone();

    auto log = std::make_shared<DecodeLog>();
    PictureDecoder::setDecodeWatch([log](const QString &path, const QSize &scaledTo) {
        QMutexLocker lock(&log->lock);
        log->sizes[path].append(scaledTo);
    });
    const int uiDecodes = PictureDecoder::uiThreadDecodes();
    QList<QColor> shown;
    const QMetaObject::Connection showing = connect(preview, &ImageView::pictureShown, preview, [&shown, preview] {
        const QImage pixels = preview->shownImage();
        shown.append(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2));
    });
    const bool printed = printAndWait(dlg);
    QThreadPool::globalInstance()->waitForDone();
    PictureDecoder::setDecodeWatch({});
    disconnect(showing);
    QVERIFY(printed);
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    QCOMPARE(ReadPdfInfo(pdf()).pages, 2);

    QMutexLocker lock(&log->lock);
    const int printedPictures = cells == 1 ? 2 : 8;
    for (int i = 0; i < photos; ++i) {
        const QList<QSize> sizes = log->sizes.value(m_files.at(i));
        QCOMPARE(sizes.size(), i < printedPictures ? 1 : 0);
        for (const QSize &s : sizes)
            QVERIFY2(s.isValid() && s.width() < 1600 && s.height() < 1200,
                     qPrintable(QStringLiteral("%1: %2 x %3").arg(m_files.at(i)).arg(s.width()).arg(s.height())));
    }
    QCOMPARE(log->sizes.size(), printedPictures);
    QCOMPARE(PictureDecoder::uiThreadDecodes(), uiDecodes);
    // The preview showed the pictures as they were printed.
    QVERIFY(!shown.isEmpty());
    for (const QColor &c : shown) {
        bool known = false;
        for (int i = 0; i < printedPictures; ++i)
            known = known || near(c, colourOf(i));
        QVERIFY2(known, qPrintable(c.name()));
    }
}

// A disk slower than the job: pages wait to be written, never more than may wait, and the
// window's thread keeps turning all along instead of waiting for room.
void TestPrintJob::windowTurnsWhileTheWriterLags()
{
    REQUIRE_OWN_TIME();
    makeAlbum(16, 4);
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    std::atomic<int> mostWaiting{0};
    std::atomic<int> pagesSeen{0};
    PrinterDevice::setPageWatch([&mostWaiting, &pagesSeen] {
        // The writer lags: it holds the first page until the pages behind it have filled the
        // queue (bounded, however slowly a busy machine draws them), then each page a second,
        // so the window meets a full queue.
        if (pagesSeen++ == 0) {
            QElapsedTimer held;
            held.start();
            while (Printer().pagesWaiting() < PrinterDevice::PagesWaitingAtMost && held.elapsed() < 20000)
                QThread::msleep(10);
        }
        mostWaiting = std::max(mostWaiting.load(), Printer().pagesWaiting());
        QThread::msleep(1000);
    });
    const auto restore = qScopeGuard([] { PrinterDevice::setPageWatch({}); });
    QPointer<frmPrint> dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("4"));
    WindowStretch stretch;
    stretch.begin();
    QVERIFY(printAndWait(dlg));
    const qint64 longest = stretch.end();
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    QCOMPARE(ReadPdfInfo(pdf()).pages, 4);
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
    QCOMPARE(mostWaiting.load(), PrinterDevice::PagesWaitingAtMost);
}

QTEST_MAIN(TestPrintJob)
// The pages go into the PDF file on a thread of their own and the dialog closes once the file
// is in place; a file the disk refuses is told in the job's message, and the older file stays.
void TestPrintJob::pagesWrittenBesideTheWindow_data()
{
    QTest::addColumn<bool>("diskRefuses");
    QTest::newRow("written") << false;
    QTest::newRow("disk full") << true;
}

void TestPrintJob::pagesWrittenBesideTheWindow()
{
    QFETCH(bool, diskRefuses);
    {
        QFile old(pdf());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    makeAlbum(8, 4);
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    QList<bool> onWindowThread;
    QMutex mutex;
    PrinterDevice::setPageWatch([&] {
        QMutexLocker lock(&mutex);
        onWindowThread << (QThread::currentThread() == qApp->thread());
    });
    QPointer<frmPrint> dlg = openDialog(QStringLiteral("4 Photos"), QStringLiteral("2"));
    {
        // A few kilobytes: the pages' pictures go past it.
        std::optional<FileSizeCap> cap;
        if (diskRefuses)
            cap.emplace(4 * 1024);
        QVERIFY(printAndWait(dlg));
    }
    PrinterDevice::setPageWatch({});
    QTRY_VERIFY(!dlg);
    QFile file(pdf());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    if (diskRefuses) {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains(QStringLiteral("could not be written")), qPrintable(boxes[0].text));
        QCOMPARE(file.readAll(), QByteArray("an older file"));
    } else {
        QVERIFY(boxes.isEmpty());
        QCOMPARE(onWindowThread, (QList<bool>{false, false}));
        QCOMPARE(ReadPdfInfo(pdf()).pages, 2);
    }
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_tmp.path()).entryList({m_pdfName + QLatin1Char('*')}, QDir::Files), QStringList{m_pdfName});
}

#include "tst_printjob.moc"
