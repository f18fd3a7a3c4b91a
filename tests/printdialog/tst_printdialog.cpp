// The print dialog: the preview arithmetic by tables, the dialog's reactions and checks, the
// "Print" settings, the picture a cell hands to the preview, no printer, and the main window's
// Print item reaching one dialog; screenshots in portrait, landscape and without a printer.

#include "CurrentItemWrites.h"
#include "ViewLoads.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "StandInPhotoForm.h"
#include "TestPrinter.h"

#include "runtime/Global.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PlainImage.h"
#include "platform/devices/PrinterDevice.h"
#include "platform/base/Settings.h"
#include "print_help/PrintDialog.h"
#include "print_help/PrintPreview.h"
#include "print_help/frmPrint.h"
#include "shell/FormMakers.h"
#include "shell/frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QThread>
#include <QThreadPool>

#include <memory>

namespace {

// Lets the tests name a control by a plain C string. Callers use the returned pointer without a
// check, so the name and the type T must both match a control of the form.
template <typename T>
T *ctl(QWidget *form, const char *name)
{
    return Control<T>(form, QLatin1String(name));
}

// One flat colour, so a single pixel read back later tells which cell's picture the preview holds.
// Format_RGB32 reads back as opaque, which is what makes pixel() equal to QColor::rgb() in the
// comparisons.
QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every file of the settings folder, by name.
QMap<QString, QByteArray> settingsFiles(const QString &folder)
{
    // The full path is the key and the map is sorted, so two snapshots are equal only when the
    // same files hold the same bytes.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is left out without an error, so it shows up only as a
        // missing entry in the comparison.
        if (file.open(QIODevice::ReadOnly))
            files.insert(file.fileName(), file.readAll());
    }
    return files;
}

// The picture view's decode has been painted.
bool waitShown(ImageView &view)
{
    // This test has to come before the spy: a spy sees only signals sent after it is made, so a
    // picture already painted would leave the wait running to its timeout. The size is asked for
    // too, as a view with nothing pending may simply hold nothing yet.
    if (!view.decodePending() && !view.shownImageSize().isEmpty())
        return true;
    QSignalSpy spy(&view, &ImageView::pictureShown);
    // The wait runs the event loop, which the paint needs, and gives false after ten seconds.
    return spy.wait(10000);
}

// The dialog shown and the preview's pixels once they have arrived.
QImage shownPreview(frmPrint &dlg)
{
    // Shown first, because the picture counts as arrived only once it is painted. On a timeout the
    // caller gets a null image.
    dlg.show();
    if (!waitShown(*Control<ImageView>(&dlg, QStringLiteral("Image1"))))
        return QImage();
    return dlg.previewPicture();
}

// Texts in the order they were asked for. The tests compare the whole list, so an extra, missing
// or reordered message fails them. "msg" and "system" are kept apart, and a test has to look under
// the kind its check uses.
QStringList msgTexts(const QString &kind)
{
    QStringList texts;
    for (const ModalRequest &r : ModalRequestsOf(kind))
        texts.append(r.text);
    return texts;
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every row gets a new
// album, page and set of settings. The tests store settings or change AlbumView first and call
// open() afterwards, since the dialog takes its state while it is constructed. They then drive its
// controls and read back the globals, the recorded messages and the stored settings.
class TestPrintDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void preview_data();
    void preview();
    void frameShape_data();
    void frameShape();

    void noPrinter();
    void reactions();
    void enterOnAControlPrints();
    void txtWperCheck_data();
    void txtWperCheck();
    void cobPageCheck_data();
    void cobPageCheck();
    void txtScaleCheck();
    void storedSettings();
    void closingSavesOnceOffTheWindowThread();
    void cellPictures();
    void largePictureDecodedAtPreviewSize();
    void printItem();
    void screenshots();

private:
    // An album page of `cells` cells with pictures, the cell tags naming fixture photos.
    void makePage(int cells);
    // The caller owns the dialog. Its destruction is part of several tests, because the stored
    // choices are checked after it is gone.
    std::unique_ptr<frmPrint> open();

    std::unique_ptr<AlbumFixture> m_fx;
    // Owns the page that the global PhotoForm points to, so PhotoForm has to be cleared before
    // this is reset.
    std::unique_ptr<QWidget> m_page;
    // Lives as long as the test object, not one test: it holds the print output's path for all of
    // them.
    QTemporaryDir m_tmp;
    // Folder that settingsFiles() reads. It is worked out from the fixture's folder, so init()
    // sets it again for each new fixture.
    QString m_settings;
};

void TestPrintDialog::init()
{
    ResetForTest();
    // Pinned so that sizes do not hang on the screen: at 1440 twips to the inch, 15 to a pixel
    // makes 96 pixels an inch. The inch figures in the tests count on it.
    TwipsPerPixel = 15;
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    m_settings = QFileInfo(m_fx->dir()).dir().filePath(QStringLiteral("settings"));
    UseNoPrintServer(m_tmp.path());
    // With this variable set the dialog finds a printer; noPrinter() unsets it to get the other
    // case. It is set ahead of the refresh below so that the refresh already runs with it.
    qputenv("MNEMORA_PRINT_PDF", m_tmp.filePath(QStringLiteral("out.pdf")).toLocal8Bit());
    Printer().refresh();
    // Modal requests are answered at once, so no message box can hold up an unattended run. They
    // are still recorded, which is what msgTexts() reads.
    ModalSeam::setAutoAnswer(true, 1);
    // These globals outlive a test, and some tests change SelCell, so each starts from the same
    // values. SelCell 0 makes the dark green cell the one the dialog starts with.
    AlbumView.Pos.VwStyleIdx = 0;
    AlbumView.Pos.GridPerPage = 1;
    AlbumView.Pos.ThumbStepX = -1;
    AlbumView.PicsPerPage = 1;
    AlbumView.SelCell = 0;
    makePage(2);
}

void TestPrintDialog::cleanup()
{
    // A check that fails leaves the test function at once and can leave the dialog open. It is
    // deleted before the page it was opened over; deleting a null pointer does nothing.
    delete FindForm(QStringLiteral("frmPrint"));
    PhotoForm = nullptr;
    // printItem() points this at a local window, and a failed check there returns before its own
    // reset of the pointer.
    MainForm = nullptr;
    m_page.reset();
    m_fx.reset();
    qunsetenv("MNEMORA_PRINT_PDF");
    Printer().refresh();
    ModalSeam::reset();
}

// Needs m_fx, as the rows go into its album. Cell 0 gets dark green and the cells after it dark
// blue, which is how the tests tell the first cell from the selected one.
void TestPrintDialog::makePage(int cells)
{
    auto *page = new StandInPhotoForm;
    page->loadCells(cells);
    // m_page takes ownership here; the raw pointer stays in use below and in PhotoForm.
    m_page.reset(page);
    PhotoForm = page;
    const qint32 album = m_fx->addAlbum(QStringLiteral("Trips"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Rome"));
    const qint32 path = m_fx->addPath(QStringLiteral("Trips/Rome/"));
    for (int c = 0; c < cells; ++c) {
        const qint32 photo = m_fx->addPhoto(album, subject, QStringLiteral("p%1.jpg").arg(c), QDate(2004, 3, 5),
                                            QTime(12, 0), path);
        ImageView *view = page->cellPicture(c);
        // The tag carries the album, subject and photo ids: 1, 1 and 2 give "P1/1/2/".
        // GetPicFileName() finds the photo's row from it.
        view->setProperty("Tag", QStringLiteral("P%1/%2/%3/").arg(album).arg(subject).arg(photo));
        view->setPicture(solid(400, 300, c == 0 ? Qt::darkGreen : Qt::darkBlue));
    }
}

std::unique_ptr<frmPrint> TestPrintDialog::open()
{
    return std::make_unique<frmPrint>();
}

// ---- the preview arithmetic -------------------------------------------------------------------

void TestPrintDialog::preview_data()
{
    // Each row feeds one scale mode and its typed texts to ComputePreview(). In the rows with a
    // rectangle the picture sits 10 twips right of the frame's centre and 50 below it: a width of
    // 575 in 3000 gives (3000 - 575) / 2 + 10 = 1222.5.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("wpx");
    QTest::addColumn<int>("hpx");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("inW");
    QTest::addColumn<QString>("inH");
    QTest::addColumn<QRectF>("expected"); // left, top, width, height; empty: unchanged
    QTest::addColumn<QString>("scaleAfter");
    QTest::addColumn<QString>("inches"); // "w h" written back, or empty

    // 400 pixels at 15 twips are 6000 twips, at 50 percent 3000, or 2.08 inches. The page's 14400
    // twips are shown on 2760, so 3000 * 2760 / 14400 = 575. Down the page, 300 pixels give 2250
    // twips, and 2250 * 2160 / 11520 = 421.875.
    QTest::newRow("scale 50") << int(ScalePercent) << 400 << 300 << "50" << "" << ""
                              << QRectF(1222.5, 1039.0625, 575, 421.875) << "50" << "2.08 1.56";
    // Fit: the greyed inch boxes show what prints, the preview's size times the printer
    // twips per preview twip (14400 / 2760 across, 11520 / 2160 down).
    QTest::newRow("fit tall") << int(ScaleFit) << 300 << 400 << "abc" << "" << ""
                              << QRectF(730, 170, 1560, 2160) << "100" << "5.65 8.00";
    // The width fills the 2760 twips, so the inches come to the page's full 10.00. The height
    // gives 2010 * 11520 / 2160 = 10720 twips, or 7.44 inches.
    QTest::newRow("fit wide") << int(ScaleFit) << 400 << 300 << "100" << "" << ""
                              << QRectF(130, 245, 2760, 2010) << "100" << "10.00 7.44";
    QTest::newRow("percent blanks trimmed") << int(ScalePercent) << 400 << 300 << " 50 " << "" << ""
                                            << QRectF(1222.5, 1039.0625, 575, 421.875) << "50" << "2.08 1.56";
    // 400 pixels are 4.1667 inches at full size, so 4 inches make 96 percent; 3 of 3.125 inches
    // agree. The empty rectangle means the picture's place is not checked in this row.
    QTest::newRow("inches 4 x 3") << int(ScaleInches) << 400 << 300 << "100" << "4" << "3"
                                  << QRectF() << "96" << "";
    // One inch text that is no number is enough to leave the percentage at 77 and the picture as
    // it was.
    QTest::newRow("inches no number") << int(ScaleInches) << 400 << 300 << "77" << "x" << "3"
                                      << QRectF() << "77" << "";
}

void TestPrintDialog::preview()
{
    QFETCH(int, mode);
    QFETCH(int, wpx);
    QFETCH(int, hpx);
    QFETCH(QString, scale);
    QFETCH(QString, inW);
    QFETCH(QString, inH);
    QFETCH(QRectF, expected);
    QFETCH(QString, scaleAfter);
    QFETCH(QString, inches);

    // The frame is 3000 x 2400 twips and the page 10 x 8 inches in every row; only the mode, the
    // pixels and the typed texts vary.
    PreviewInput in;
    in.scaleMode = mode;
    in.frameWidth = 3000;
    in.frameHeight = 2400;
    in.pageWidth = 14400;
    in.pageHeight = 11520;
    in.pixelWidth = wpx;
    in.pixelHeight = hpx;
    in.twipsPerPixel = 15;
    // The fitted size comes from the program's own function, so the fit rows test that function
    // and ComputePreview() together.
    const QSizeF fit = FitPreviewPicture(3000, 2400, wpx, hpx, 15);
    in.fitWidth = fit.width();
    in.fitHeight = fit.height();
    in.scaleText = scale;
    in.inchWidthText = inW;
    in.inchHeightText = inH;
    // Markers that no row's result comes near: a width still at 111 afterwards shows that the
    // input was handed through untouched.
    in.width = 111;
    in.height = 222;
    const PreviewResult out = ComputePreview(in);

    QCOMPARE(out.scaleText, scaleAfter);
    // An empty rectangle in the row skips the place and size. Otherwise half a twip of difference
    // is allowed for rounding.
    if (!expected.isEmpty()) {
        QVERIFY(out.pictureChanged);
        QVERIFY2(qAbs(out.left - expected.left()) <= 0.5, qPrintable(QString::number(out.left)));
        QVERIFY2(qAbs(out.top - expected.top()) <= 0.5, qPrintable(QString::number(out.top)));
        QVERIFY2(qAbs(out.width - expected.width()) <= 0.5, qPrintable(QString::number(out.width)));
        QVERIFY2(qAbs(out.height - expected.height()) <= 0.5, qPrintable(QString::number(out.height)));
    }
    if (!inches.isEmpty())
        QCOMPARE(out.inchWidthText + QLatin1Char(' ') + out.inchHeightText, inches);
    // The row is picked by its name, so renaming it in preview_data() would drop these two checks
    // without a failure.
    if (QTest::currentDataTag() == QLatin1String("inches no number")) {
        QVERIFY(!out.pictureChanged);
        QCOMPARE(out.width, 111.0);
    }
}

void TestPrintDialog::frameShape_data()
{
    QTest::addColumn<double>("pw");
    QTest::addColumn<double>("ph");
    QTest::addColumn<TwipRect>("expected");
    // The designed frame 3255 x 3360 at (3480, 2880).
    QTest::newRow("landscape keeps width") << 11.0 << 8.5 << TwipRect{3480, 3302, 3255, 2515};
    // Here the height is the limit: 3360 * 8 / 10.5 = 2560 wide, and half of the 695 left over,
    // 347.5, moves the left edge from 3480 to 3828.
    QTest::newRow("portrait letter keeps height") << 8.0 << 10.5 << TwipRect{3828, 2880, 2560, 3360};
    // A page of no size has no proportion to work out, so the frame must come back unchanged.
    QTest::newRow("no page: as designed") << 0.0 << 0.0 << TwipRect{3480, 2880, 3255, 3360};
}

void TestPrintDialog::frameShape()
{
    QFETCH(double, pw);
    QFETCH(double, ph);
    QFETCH(TwipRect, expected);
    const TwipRect got = ShapePreviewFrame({3480, 2880, 3255, 3360}, pw, ph);
    // Compared exactly, with no tolerance, so the rounding of each edge is part of what is tested.
    QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.Left).arg(got.Top).arg(got.Width).arg(got.Height)));
}

// ---- the dialog ---------------------------------------------------------------------------------

void TestPrintDialog::noPrinter()
{
    // init() has set up a printer, so it is taken away before the dialog is made.
    qunsetenv("MNEMORA_PRINT_PDF");
    SaveSetting(QStringLiteral("Print"), QStringLiteral("NotesFont"), QStringLiteral("Courier / 12"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("optScale"), QStringLiteral("2"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("LandScape"), QStringLiteral("False"));
    const auto before = settingsFiles(m_settings);
    // Guards the last comparison: two empty snapshots would be equal and prove nothing.
    QVERIFY(!before.isEmpty());
    const QString message = QStringLiteral("Printer is not setup, please add a printer to your system ...");
    {
        auto dlg = open();
        QCOMPARE(msgTexts(QStringLiteral("msg")), QStringList{message});
        // RetCode is 2 here and 0 when a printer is found, as reactions() checks. The cast is
        // needed because QCOMPARE wants both sides of one type.
        QCOMPARE(RetCode, qint16(2));
        QVERIFY(dlg->Loading);
        QVERIFY(ctl<QPushButton>(dlg.get(), "bOK")->isHidden());
        QVERIFY(ctl<ImageView>(dlg.get(), "Image1")->isHidden());
        // A click on an option of this half-loaded dialog must bring the message again rather than
        // act, so the count goes from one to two, and to three with optFirst.
        ctl<QRadioButton>(dlg.get(), "optPortrait")->click();
        QCOMPARE(msgTexts(QStringLiteral("msg")), QStringList({message, message}));
        ctl<QRadioButton>(dlg.get(), "optFirst")->click();
        QCOMPARE(msgTexts(QStringLiteral("msg")).size(), 3);
        dlg->show();
        ctl<QPushButton>(dlg.get(), "bCancel")->click();
        QVERIFY(!dlg->isVisible());
        QVERIFY(!DialogOpen);
    }
    QCOMPARE(settingsFiles(m_settings), before);
}

// Enter on any control but Cancel prints, as OK would: the keys reach Cancel first as the dialog
// opens, and Enter on a check box reached from there cancelled the dialog.
void TestPrintDialog::enterOnAControlPrints()
{
    auto dlg = open();
    dlg->show();
    dlg->activateWindow();
    // Keyboard focus is given only in an active window, so the focus checks below would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    auto *ok = ctl<QPushButton>(dlg.get(), "bOK");
    auto *cancel = ctl<QPushButton>(dlg.get(), "bCancel");
    QVERIFY(!ok->isHidden());
    QSignalSpy oks(ok, &QPushButton::clicked);
    QSignalSpy cancels(cancel, &QPushButton::clicked);
    cancel->setFocus();
    QTRY_VERIFY(cancel->hasFocus());
    auto *header = ctl<QCheckBox>(dlg.get(), "chkHeader");
    header->setFocus();
    QTRY_VERIFY(header->hasFocus());
    // Sent to the check box itself, after the focus has passed through Cancel. Both buttons are
    // watched: Cancel must stay silent and OK must be clicked exactly once.
    QTest::keyClick(header, Qt::Key_Return);
    QCOMPARE(cancels.count(), 0);
    QCOMPARE(oks.count(), 1);
}

void TestPrintDialog::reactions()
{
    auto dlg = open();
    QCOMPARE(RetCode, qint16(0));
    QVERIFY(!ctl<QPushButton>(dlg.get(), "bOK")->isHidden());
    auto *size = ctl<QComboBox>(dlg.get(), "cobSize");
    auto *frame2 = ctl<QGroupBox>(dlg.get(), "Frame2");
    auto *scale = ctl<QLineEdit>(dlg.get(), "txtScale");
    // Members of a control array are named by base and index, as optNote_1. The text made by
    // qPrintable() lives until the end of the full expression, which is long enough for the
    // lookup.
    auto note = [&](int i) { return ctl<QRadioButton>(dlg.get(), qPrintable(QStringLiteral("optNote_%1").arg(i))); };
    auto opt = [&](int i) { return ctl<QRadioButton>(dlg.get(), qPrintable(QStringLiteral("optScale_%1").arg(i))); };
    // No stored settings: notes at the bottom, which chose the fit.
    QVERIFY(note(1)->isChecked());
    QVERIFY(opt(0)->isChecked());
    QVERIFY(ctl<QRadioButton>(dlg.get(), "optLandscape")->isChecked());
    QCOMPARE(dlg->NotesFontName, QStringLiteral("Arial"));
    QCOMPARE(dlg->NotesFontSize, qint16(10));

    // Sizes 5 and 8 are tried for the thumbnail steps 1 and 4. Size 5 cannot keep the notes at the
    // bottom and moves the choice to note 0, which also hides the font controls.
    size->setCurrentIndex(5);
    QVERIFY(note(0)->isChecked());
    QVERIFY(!note(1)->isChecked());
    QCOMPARE(dlg->PhotosPerSheet, qint16(-1));
    QCOMPARE(dlg->PrintThumbStep, qint16(1));
    QVERIFY(ctl<QPushButton>(dlg.get(), "cmdFont")->isHidden());
    QVERIFY(ctl<QLabel>(dlg.get(), "lblFont")->isHidden());

    // Note 2, unlike note 1, has to survive a change to a thumbnail size.
    note(2)->click();
    size->setCurrentIndex(8);
    QCOMPARE(dlg->PrintThumbStep, qint16(4));
    QVERIFY(note(2)->isChecked());

    // Two photos to a sheet leave no scale to choose: the group is hidden and the fit is set.
    // Going back to size 0 shows it again with 100 percent.
    size->setCurrentIndex(1);
    QVERIFY(frame2->isHidden());
    QVERIFY(opt(0)->isChecked());
    QCOMPARE(dlg->PhotosPerSheet, qint16(2));

    size->setCurrentIndex(0);
    QVERIFY(!frame2->isHidden());
    QVERIFY(opt(1)->isChecked());
    QCOMPARE(scale->text(), QStringLiteral("100"));
    QCOMPARE(dlg->PhotosPerSheet, qint16(1));

    // The notes are clicked before the scale, because choosing notes at the side or bottom sets
    // the fit and would undo a scale picked earlier.
    note(1)->click();
    opt(2)->click();
    QVERIFY(scale->isEnabled());
    QVERIFY(!ctl<QPushButton>(dlg.get(), "cmdRefresh")->isHidden());
    // Note 2 takes the scale back to the fit, which locks the percentage box, and opens txtWper;
    // note 0 locks txtWper again.
    note(2)->click();
    QVERIFY(opt(0)->isChecked());
    QVERIFY(!scale->isEnabled());
    QVERIFY(ctl<QLineEdit>(dlg.get(), "txtWper")->isEnabled());
    note(0)->click();
    QVERIFY(!ctl<QLineEdit>(dlg.get(), "txtWper")->isEnabled());
    QVERIFY(ctl<QPushButton>(dlg.get(), "cmdFont")->isHidden());

    // The two directions exclude each other but are not a radio pair: switching one on clears the
    // other, while switching one off leaves both off.
    auto *l2r = ctl<QCheckBox>(dlg.get(), "chkLeft2Right");
    auto *t2b = ctl<QCheckBox>(dlg.get(), "chkTop2Bot");
    QVERIFY(l2r->isChecked());
    t2b->click();
    QVERIFY(t2b->isChecked() && !l2r->isChecked());
    l2r->click();
    QVERIFY(l2r->isChecked() && !t2b->isChecked());
    l2r->click();
    QVERIFY(!l2r->isChecked() && !t2b->isChecked());

    // The font dialog: a choice comes back, Cancel changes nothing.
    note(1)->click();
    // The queued value answers the next modal request, so it has to be queued before the click.
    // The queued cancel below must leave "Serif / 14" in place.
    ModalSeam::queueValue(QFont(QStringLiteral("Serif"), 14));
    dlg->cmdFont_Click();
    QCOMPARE(dlg->NotesFontName, QStringLiteral("Serif"));
    QCOMPARE(ctl<QLabel>(dlg.get(), "lblFont")->text(), QStringLiteral("Serif / 14"));
    ModalSeam::queueCancel();
    dlg->cmdFont_Click();
    QCOMPARE(ctl<QLabel>(dlg.get(), "lblFont")->text(), QStringLiteral("Serif / 14"));

    // The help button: topic 406, the viewer modal.
    dlg->cmdHelp_Click();
    QCOMPARE(HelpTopicNo, qint16(406));
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);

    // OK hands the dialog to the print job.
    frmPrint *handed = nullptr;
    // The hook stands in for the print job and keeps the address of the dialog it is given, so the
    // check is that OK passes this very dialog and not some copy of its values.
    PrintDialogHooks::printPhotos = [&](frmPrint &d) { handed = &d; };
    ctl<QPushButton>(dlg.get(), "bOK")->click();
    // Put back at once: the hook above writes to a local variable by reference, and a later OK
    // click would write to it after this test has ended.
    PrintDialogHooks::printPhotos = [](frmPrint &) {};
    QCOMPARE(handed, dlg.get());

    // Closing writes the choices back.
    dlg.reset();
    // The values are the last ones clicked: notes 1, both directions off, and the fit that note 1
    // brings. The landscape choice was not touched and is stored as it stood.
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("NotesIdx")), QStringLiteral("1"));
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("NotesFont")), QStringLiteral("Serif / 14"));
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("chkL2R")), QStringLiteral("0"));
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("LandScape")), QStringLiteral("True"));
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("optScale")), QStringLiteral("0"));
    QVERIFY(!DialogOpen);
}

// The message speaks of 20 to 60, but the rows put the edges at the rounded value: 19.5 counts as
// 20 and 60.5 as 60, while 60.6 becomes 61 and fails.
void TestPrintDialog::txtWperCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::newRow("19") << "19" << false;
    QTest::newRow("61") << "61" << false;
    QTest::newRow("letter") << "x" << false;
    QTest::newRow("60.6") << "60.6" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("20") << "20" << true;
    QTest::newRow("60") << "60" << true;
    QTest::newRow("19.5") << "19.5" << true;
    QTest::newRow("19.6") << "19.6" << true;
    QTest::newRow("60.5") << " 60.5 " << true;
}

void TestPrintDialog::txtWperCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, passes);
    auto dlg = open();
    auto *box = ctl<QLineEdit>(dlg.get(), "txtWper");
    box->setText(text);
    // Drops whatever opening the dialog asked, so only the check's own message is compared. The
    // automatic answer is then set again.
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    // Called directly, so the check runs without a shown window or real focus. The blanks must be
    // gone from the box whether the text passes or not.
    dlg->txtWper_LostFocus();
    QCOMPARE(box->text(), text.trimmed());
    const QStringList expected = passes ? QStringList()
                                        : QStringList{QStringLiteral("txtWper must be numeric and >= 20% and <= 60%")};
    QCOMPARE(msgTexts(QStringLiteral("system")), expected);
}

// "All" passes in any case and keeps the case it was typed in. A text that fails stays in the box
// for the user to correct.
void TestPrintDialog::cobPageCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("passes");
    QTest::newRow("all") << " all " << "all" << true;
    QTest::newRow("ALL") << "ALL" << "ALL" << true;
    QTest::newRow("3") << "3" << "3" << true;
    QTest::newRow("abc") << "abc" << "abc" << false;
}

void TestPrintDialog::cobPageCheck()
{
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(bool, passes);
    auto dlg = open();
    auto *box = ctl<QComboBox>(dlg.get(), "cobPage");
    box->setEditText(text);
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    dlg->cobPage_Check();
    QCOMPARE(box->currentText(), after);
    const QStringList expected = passes ? QStringList() : QStringList{QStringLiteral("The page must be numeric or 'All'")};
    // This check reports under "msg", where the percentage checks report under "system".
    QCOMPARE(msgTexts(QStringLiteral("msg")), expected);
}

void TestPrintDialog::txtScaleCheck()
{
    auto dlg = open();
    // Size, then notes, then scale: the first two can each change the scale option, so the
    // percentage mode that unlocks txtScale has to come last.
    ctl<QComboBox>(dlg.get(), "cobSize")->setCurrentIndex(0);
    ctl<QRadioButton>(dlg.get(), "optNote_0")->click();
    ctl<QRadioButton>(dlg.get(), "optScale_2")->click();
    auto *box = ctl<QLineEdit>(dlg.get(), "txtScale");
    auto *image = ctl<ImageView>(dlg.get(), "Image1");

    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    // Zero is a number but no usable scale. It brings one message, and the picture must not shrink
    // to nothing.
    box->setText(QStringLiteral("0"));
    dlg->txtScale_LostFocus();
    QCOMPARE(msgTexts(QStringLiteral("system")), QStringList{QStringLiteral("Scale must be numeric, please enter it again")});
    QVERIFY(image->width() > 0 && image->height() > 0);

    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    // A text that is no number brings both messages in this order, and the box stays enabled so
    // that the value can be typed again.
    box->setText(QStringLiteral("abc"));
    dlg->txtScale_LostFocus();
    QCOMPARE(msgTexts(QStringLiteral("system")), QStringList({QStringLiteral("Scale must be numeric, please enter it again"),
                                                               QStringLiteral("Please enter the Scale %")}));
    QVERIFY(box->isEnabled());

    // A good percentage sizes the picture by it: 50 is half of 100.
    box->setText(QStringLiteral("100"));
    dlg->txtScale_LostFocus();
    const int full = image->width();
    box->setText(QStringLiteral("50"));
    dlg->txtScale_LostFocus();
    // Both widths are rounded to whole pixels and the halved one is doubled, so two pixels are
    // allowed: a full width of 73 halved to 36 is off by 1.
    QVERIFY2(qAbs(image->width() * 2 - full) <= 2, qPrintable(QStringLiteral("%1 %2").arg(image->width()).arg(full)));
}

void TestPrintDialog::storedSettings()
{
    // A font stored without its size: the size falls back to 10, while the label and the value
    // saved on closing keep the text as it was.
    SaveSetting(QStringLiteral("Print"), QStringLiteral("NotesFont"), QStringLiteral("Arial"));
    // Both directions are stored as on, which the dialog itself never allows. Top to bottom wins
    // and the other is cleared.
    SaveSetting(QStringLiteral("Print"), QStringLiteral("chkL2R"), QStringLiteral("1"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("chkT2B"), QStringLiteral("1"));
    // Notes 0 leave the scale alone; notes at the bottom would choose the fit over the stored
    // inches mode.
    SaveSetting(QStringLiteral("Print"), QStringLiteral("NotesIdx"), QStringLiteral("0"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("optScale"), QStringLiteral("3"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("txtInWH0"), QStringLiteral("4"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("txtInWH1"), QStringLiteral("3"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("LandScape"), QStringLiteral("False"));
    SaveSetting(QStringLiteral("Print"), QStringLiteral("cobHdrJust"), QStringLiteral("Right"));
    {
        auto dlg = open();
        QCOMPARE(dlg->NotesFontName, QStringLiteral("Arial"));
        QCOMPARE(dlg->NotesFontSize, qint16(10));
        QCOMPARE(ctl<QLabel>(dlg.get(), "lblFont")->text(), QStringLiteral("Arial"));
        QVERIFY(!ctl<QCheckBox>(dlg.get(), "chkLeft2Right")->isChecked());
        QVERIFY(ctl<QCheckBox>(dlg.get(), "chkTop2Bot")->isChecked());
        QVERIFY(ctl<QRadioButton>(dlg.get(), "optPortrait")->isChecked());
        QCOMPARE(Printer().orientation(), 1);
        QCOMPARE(ctl<QComboBox>(dlg.get(), "cobHdrJust")->currentText(), QStringLiteral("Right"));
        // The inches mode kept: the typed inches stay, the percentage prints 4 inches wide.
        QVERIFY(ctl<QRadioButton>(dlg.get(), "optScale_3")->isChecked());
        QCOMPARE(ctl<QLineEdit>(dlg.get(), "txtInWH_0")->text(), QStringLiteral("4"));
        QCOMPARE(ctl<QLineEdit>(dlg.get(), "txtInWH_1")->text(), QStringLiteral("3"));
        QCOMPARE(ctl<QLineEdit>(dlg.get(), "txtScale")->text(), QStringLiteral("96"));
        QVERIFY(ctl<QLineEdit>(dlg.get(), "txtInWH_0")->isEnabled());
        // Leaving the inches mode puts the computed inches back.
        ctl<QRadioButton>(dlg.get(), "optScale_1")->click();
        // The picture's own width, 400 pixels at 96 to the inch, is 4.17 inches and replaces the
        // typed 4.
        QCOMPARE(ctl<QLineEdit>(dlg.get(), "txtInWH_0")->text(), QStringLiteral("4.17"));
    }
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("NotesFont")), QStringLiteral("Arial"));
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("LandScape")), QStringLiteral("False"));

    // Inch texts that are no number count as not set: the fit.
    SaveSetting(QStringLiteral("Print"), QStringLiteral("txtInWH0"), QStringLiteral("wide"));
    auto dlg = open();
    QVERIFY(ctl<QRadioButton>(dlg.get(), "optScale_0")->isChecked());
}

// Closing the dialog writes its fourteen choices in one rewrite of the store, on a worker; they
// read back at once, and the file holds every one of them once written.
void TestPrintDialog::closingSavesOnceOffTheWindowThread()
{
    // The observer runs on the thread that writes, so the counters are guarded.
    QMutex lock;
    int writes = 0;
    bool onWindowThread = false;
    {
        auto dlg = open();
        // Set after the dialog has opened, so that only writes from here on are counted.
        SetSettingsWriteObserver([&] {
            QMutexLocker hold(&lock);
            ++writes;
            // Once true it stays true, so a single write on the window's thread is enough to fail
            // the test. The application object lives on that thread.
            onWindowThread = onWindowThread || QThread::currentThread() == qApp->thread();
        });
        ctl<QRadioButton>(dlg.get(), "optPortrait")->click();
        ctl<QCheckBox>(dlg.get(), "chkHeader")->click();
        // Cancel gives up the printing, not the choices: the two changed above are saved all the
        // same.
        ctl<QPushButton>(dlg.get(), "bCancel")->click();
    }
    // Read before the flush on purpose: a value must be visible at once, whether or not the worker
    // has written the file.
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("LandScape")), QStringLiteral("False"));
    QCOMPARE(GetSetting(QStringLiteral("Print"), QStringLiteral("chkHeader")), QStringLiteral("1"));
    // After the flush the count is final and the file complete. The observer is removed only then,
    // and has to be, as it refers to locals of this function.
    FlushSettings();
    SetSettingsWriteObserver(nullptr);
    QCOMPARE(writes, 1);
    QVERIFY(!onWindowThread);
    const auto files = settingsFiles(m_settings);
    QCOMPARE(files.size(), 1);
    // Read with a separate QSettings, past the program's own store, so that what is tested is the
    // file. Section and keys are in lower case there.
    QSettings file(files.firstKey(), QSettings::IniFormat);
    for (const char *key : {"chkheader", "chkbind", "chkl2r", "chkt2b", "cobhdrjust", "notesidx", "notesspace",
                            "notesfont", "landscape", "cobcurrent", "optscale", "txtscale", "txtinwh0", "txtinwh1"})
        QVERIFY2(file.contains(QStringLiteral("print/") + QLatin1String(key)), key);
    QCOMPARE(file.value(QStringLiteral("print/landscape")).toString(), QStringLiteral("False"));
}

void TestPrintDialog::cellPictures()
{
    // SelCell -1 with the selected cell chosen starts at cell 0.
    AlbumView.SelCell = -1;
    {
        auto dlg = open();
        QCOMPARE(dlg->StartCell, qint16(0));
        QCOMPARE(shownPreview(*dlg).pixel(0, 0), QColor(Qt::darkGreen).rgb());
    }
    AlbumView.SelCell = 1;
    {
        auto dlg = open();
        QCOMPARE(dlg->StartCell, qint16(1));
        QCOMPARE(shownPreview(*dlg).pixel(0, 0), QColor(Qt::darkBlue).rgb());
        // The first cell is used although SelCell is still 1, and the preview must change its
        // picture with it.
        ctl<QRadioButton>(dlg.get(), "optFirst")->click();
        QCOMPARE(dlg->StartCell, qint16(0));
        QCOMPARE(shownPreview(*dlg).pixel(0, 0), QColor(Qt::darkGreen).rgb());
    }
    // An icon file: the plain image's picture, not the picture view's.
    const qint32 album = m_fx->addAlbum(QStringLiteral("Icons"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Set"));
    // A photo whose folder row is missing has no file name.
    const qint32 lost = m_fx->addPhoto(album, subject, QStringLiteral("lost.jpg"));
    QCOMPARE(GetPicFileName(QStringLiteral("P%1/%2/%3/").arg(album).arg(subject).arg(lost)), QString());
    // The name in the album row has the icon ending, in capitals. The picture loaded below is a
    // PNG, so the ending has to be recognised from the row and in any case.
    const qint32 photo = m_fx->addPhoto(album, subject, QStringLiteral("x.ICO"), QDate(2004, 3, 5), QTime(12, 0),
                                        m_fx->addPath(QStringLiteral("Icons/")));
    auto *view = ArrayControl<ImageView>(m_page.get(), QStringLiteral("Image1"), 1);
    view->setProperty("Tag", QStringLiteral("P%1/%2/%3/").arg(album).arg(subject).arg(photo));
    const QString ico = m_fx->writePicture(QStringLiteral("icon.png"), 16, 16);
    // Only the plain image gets the icon. The cell's picture view still holds the blue 400 x 300
    // picture, so a square preview can have come only from here.
    QCOMPARE(ArrayControl<PlainImage>(m_page.get(), QStringLiteral("Image2"), 1)->loadPicture(ico), 0);
    const QImage plain = ArrayControl<PlainImage>(m_page.get(), QStringLiteral("Image2"), 1)->picture();
    QCOMPARE(GetPicFileName(view->property("Tag").toString()), QStringLiteral("x.ICO"));
    // The dialog closed above stored the first cell as its choice; this turns it back to the
    // selected cell, number 1, where the icon is.
    SaveSetting(QStringLiteral("Print"), QStringLiteral("cobCurrent"), QStringLiteral("True"));
    auto dlg = open();
    // The icon's own size sets the preview's shape: square.
    auto *image = ctl<ImageView>(dlg.get(), "Image1");
    const QImage shown = shownPreview(*dlg);
    QVERIFY(!shown.isNull());
    QVERIFY2(qAbs(image->width() - image->height()) <= 1, qPrintable(QStringLiteral("%1 x %2").arg(image->width()).arg(image->height())));
    QCOMPARE(shown.pixel(shown.width() / 2, shown.height() / 2), plain.pixel(3, 3));

    // Tags that name no photo give no file name.
    QCOMPARE(GetPicFileName(QStringLiteral("P1/1/99999/")), QString());
    QCOMPARE(GetPicFileName(QString()), QString());
    QCOMPARE(GetPicFileName(QStringLiteral("garbage")), QString());
}

// Decodes of one file's pixels, by whether they were at the picture's whole size.
struct DecodeCounts
{
    QMutex lock;
    int whole = 0;
    int scaled = 0;
    QList<QSize> sizes;
};

// The dialog opens over a large photo without decoding it whole: the preview's pixels are
// decoded on a worker at the size the preview shows, also when the orientation or the start
// cell changes.
void TestPrintDialog::largePictureDecodedAtPreviewSize()
{
    // The same folder and name as the row makePage() added for cell 0, so the cell's tag leads to
    // this file.
    const QString file = m_fx->path(QStringLiteral("Trips/Rome/p0.jpg"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(QColor(200, 60, 30));
    QVERIFY(big.save(file, "JPG", 90));
    // The cell shows the photo fitted into it, as an album page's cell does.
    auto *cell = ArrayControl<ImageView>(m_page.get(), QStringLiteral("Image1"), 0);
    cell->resize(320, 240);
    cell->setDisplayMode(1);
    QCOMPARE(loadSettled(*cell, file), 0);
    // The cell's own decoding has to be over before the watch is set, or it would be counted as
    // the dialog's.
    QThreadPool::globalInstance()->waitForDone();
    AlbumView.SelCell = 0;

    auto counts = std::make_shared<DecodeCounts>();
    // The watch holds its own share of the counts, so they outlive any decode still running. Other
    // files are passed over.
    PictureDecoder::setDecodeWatch([counts, file](const QString &path, const QSize &scaledTo) {
        if (path != file)
            return;
        QMutexLocker lock(&counts->lock);
        // An invalid size means that the file was decoded whole, a valid one that it was scaled
        // while decoding.
        ++(scaledTo.isValid() ? counts->scaled : counts->whole);
        counts->sizes.append(scaledTo);
    });
    // Taken beforehand because the counter also holds earlier decodes; only its growth matters
    // here.
    const int uiDecodes = PictureDecoder::uiThreadDecodes();
    auto dlg = open();
    auto *image = ctl<ImageView>(dlg.get(), "Image1");
    // "open" is no control: it stands for the dialog as it first comes up. The other two are radio
    // buttons, clicked by name.
    for (const char *step : {"open", "optPortrait", "optFirst"}) {
        if (qstrcmp(step, "open") != 0)
            ctl<QRadioButton>(dlg.get(), step)->click();
        const QImage shown = shownPreview(*dlg);
        QVERIFY2(!shown.isNull(), step);
        // The preview's arithmetic still sees the picture's own pixels: its shape is 4 : 3.
        QVERIFY2(qAbs(double(image->width()) / image->height() - 4.0 / 3.0) < 0.1, step);
        // Pixels beyond the view's size would mean that a larger decode was shown scaled down.
        QVERIFY2(shown.width() <= image->width() && shown.height() <= image->height(), step);
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        // JPEG does not keep a colour exactly, hence the margin of 12.
        QVERIFY2(qAbs(centre.red() - 200) < 12 && qAbs(centre.green() - 60) < 12, qPrintable(centre.name()));
    }
    // Waits for the last decode and takes the watch off before the counts are read.
    QThreadPool::globalInstance()->waitForDone();
    PictureDecoder::setDecodeWatch({});
    QMutexLocker lock(&counts->lock);
    QCOMPARE(counts->whole, 0);
    QVERIFY(counts->scaled >= 1);
    // At the preview's size, about 200 pixels across, not the picture's 4000.
    for (const QSize &size : counts->sizes)
        QVERIFY2(size.width() <= 400 && size.height() <= 400,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    QCOMPARE(PictureDecoder::uiThreadDecodes(), uiDecodes);
    // The album page's cell was left as it was: no whole picture held in memory for the dialog.
    QCOMPARE(cell->printSource(QSize(1, 1)).image.isNull(), true);
}

void TestPrintDialog::printItem()
{
    // The main window opens the dialog through the registered maker, so this has to come before
    // the click on Print.
    RegisterPrintForms(&RegisterFormMaker);
    frmMain main;
    MainForm = &main;
    // The selected, last loaded cell: a movie with a cover picture.
    const qint32 album = m_fx->addAlbum(QStringLiteral("Films"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Home"));
    const qint32 path = m_fx->addPath(QStringLiteral("Films/"));
    const qint32 photo = m_fx->addPhoto(album, subject, QStringLiteral("clip.mpg"), QDate(2004, 3, 5), QTime(12, 0), path);
    m_fx->writeFile(QStringLiteral("Films/clip.mpg"));
    QImage cover = solid(64, 48, Qt::red);
    // The cover lies beside the movie, under its name in capitals with "@@" before the ending. The
    // format is given outright, as Qt could not tell it from that suffix.
    QVERIFY(cover.save(m_fx->path(QStringLiteral("Films/CLIP.@@jpg")), "JPG"));
    auto *view = ArrayControl<ImageView>(m_page.get(), QStringLiteral("Image1"), 0);
    view->setProperty("Tag", QStringLiteral("P%1/%2/%3/").arg(album).arg(subject).arg(photo));
    // The menu item works from the current file and folder as well as from the cell, so they must
    // name the same movie as the tag.
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("clip.mpg"));
    SetViewCurrent(AlbumView.CurFolder, QStringLiteral("Films/"));
    AlbumView.SelCell = 0;

    main.Alb_Print_Click();
    auto *dlg = qobject_cast<frmPrint *>(FindForm(QStringLiteral("frmPrint")));
    QVERIFY(dlg);
    QVERIFY(PrintFrameImage);
    QVERIFY(!dlg->isModal());
    QVERIFY(DialogOpen);
    QTRY_VERIFY(!dlg->previewPicture().isNull());
    // The cover was saved as JPEG, so the colour is tested for being clearly red and not for an
    // exact value.
    const QColor shown = dlg->previewPicture().pixelColor(10, 10);
    QVERIFY2(shown.red() > 200 && shown.green() < 60, qPrintable(shown.name()));

    main.Alb_Print_Click();
    QCOMPARE(FindForm(QStringLiteral("frmPrint")), dlg);
    // FindForm() hands back one form, so a second dialog of the same name is looked for among all
    // top-level windows.
    int loaded = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        loaded += w->objectName() == QLatin1String("frmPrint") ? 1 : 0;
    QCOMPARE(loaded, 1);
    ctl<QPushButton>(dlg, "bCancel")->click();
    // The form may go only when the event loop next runs, so this check is retried.
    QTRY_VERIFY(!FindForm(QStringLiteral("frmPrint")));
    QVERIFY(!DialogOpen);

    // A movie without a cover: nothing opens.
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("other.avi"));
    main.Alb_Print_Click();
    QVERIFY(!FindForm(QStringLiteral("frmPrint")));
    // Cleared while the local main window still exists, so the global does not point at a
    // destroyed one.
    MainForm = nullptr;
}

void TestPrintDialog::screenshots()
{
    // Starts in portrait, so the later click on landscape is a real change of shape.
    SaveSetting(QStringLiteral("Print"), QStringLiteral("LandScape"), QStringLiteral("False"));
    {
        auto dlg = open();
        dlg->show();
        auto *image = ctl<ImageView>(dlg.get(), "Image1");
        QVERIFY(waitShown(*image));
        QVERIFY(!SaveScreenshot(dlg.get(), QStringLiteral("print-portrait")).isEmpty());
        ctl<QRadioButton>(dlg.get(), "optLandscape")->click();
        // The new shape may need new pixels, so the picture is waited for again before the second
        // screenshot.
        QVERIFY(waitShown(*image));
        QVERIFY(!SaveScreenshot(dlg.get(), QStringLiteral("print-landscape")).isEmpty());
        auto *frame = ctl<QFrame>(dlg.get(), "Frame1");
        QVERIFY(frame->width() > frame->height());
    }
    // The first dialog is gone by now; the one made next finds no printer.
    qunsetenv("MNEMORA_PRINT_PDF");
    auto dlg = open();
    dlg->show();
    QVERIFY(!SaveScreenshot(dlg.get(), QStringLiteral("print-no-printer")).isEmpty());
}

QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
