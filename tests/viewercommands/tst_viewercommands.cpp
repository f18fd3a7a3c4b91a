// The album page's command timer Timer4: the codes as their posters post them, fired directly,
// with the other windows' routines recorded by doubles; and the picture edits of a cell.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "ViewLoads.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "GifWriter.h"
#include "PageFixture.h"
#include "PagePosts.h"
#include "TaggedJpeg.h"
#include "WindowHookDoubles.h"

#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/OutsideStart.h"
#include "runtime/WindowHooks.h"
#include "runtime/frmMsg.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PictureSource.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "organise/OrganiseForms.h"
#include "organise/frmAddPhoto.h"
#include "shell/FormMakers.h"
#include "shell/frmMain.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"
#include "viewer/CellPopup.h"
#include "viewer/PageSettings.h"
#include "viewer/frmPhoto.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include "platform/devices/BrowseLists.h"

#include <memory>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include <sqlite3.h>

class TestViewerCommands : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void table_data();
    void table();
    void detailsNeedAFile();
    void detailsUnderLock_data();
    void detailsUnderLock();
    void copyWholePicture();
    void selectArea();
    void enlargeSkipsPlayerAndPicture();
    void addToCurrentSubject();
    void newAlbumFromCameraRefreshes();
    void addToNodeFailureShown();
    void scanRebuildsOnlyWhenAccepted_data();
    void scanRebuildsOnlyWhenAccepted();
    void brightness();
    void outlinePanel();
    void deletePhoto_data();
    void deletePhoto();
    void deleteGoneRow();
    void deleteFile_data();
    void deleteFile();
    void savePicture();
    void saveOverAFileOthersNameIsRefused();
    void saveFails_data();
    void saveFails();
    void savedEditKeepsMetadata_data();
    void savedEditKeepsMetadata();
    void webPages_data();
    void webPages();
    void mailSelected();
    void redisplayCell();
    void originalPicture();
    void rotateFileGone_data();
    void rotateFileGone();
    void deleteNode_data();
    void deleteNode();
    void deletingTheLastSubject();
    void commandsActOnTheNamedPhoto_data();
    void commandsActOnTheNamedPhoto();

    void zoomSteps();
    void savedZoomKeepsOwnSize_data();
    void savedZoomKeepsOwnSize();
    void zoomOther_data();
    void zoomOther();
    void editsSkipHiddenPicture();
    void filterOnPalettePicture();
    void areaCopy_data();
    void areaCopy();
    void screenshots();

private:
    // Album Beach, subject S1 with `rows` pictures p01.jpg ... in "Pics/"; the page of 4 cells
    // loaded from the first.
    void openPage(int rows, qint16 perPage = 4, bool photoSized = false, const QString &folder = QStringLiteral("Pics/"));
    void fire(qint16 code);
    // "Save Photo with changes" on the cell: the save runs on a worker; waits for its end.
    void saveAndWait(int cell);
    static std::shared_ptr<void> realOrganiseForms();
    FormTimer *timer4() const { return Control<FormTimer>(m_page, QStringLiteral("Timer4")); }
    ImageView *image(int cell) const { return m_page->Image1().at(cell); }
    QStringList calls() const;
    int photoRows() const;

    std::unique_ptr<QTemporaryDir> m_xdg;
    qint32 m_subject = 0;
    QStringList m_forms;
    std::function<void(const QString &)> m_onForm;
};

void TestViewerCommands::init()
{
    m_xdg = std::make_unique<QTemporaryDir>();
    QVERIFY(m_xdg->isValid());
    qputenv("XDG_DATA_HOME", m_xdg->path().toLocal8Bit());
    startPageTest();
    m_forms.clear();
    m_onForm = {};
    WindowHooks::showForm = [this](const QString &name, QWidget *) {
        m_forms << QStringLiteral("%1(FormMode=%2)").arg(name).arg(FormMode);
        if (m_onForm)
            m_onForm(name);
        return 1;
    };
    setCellDefaults();
}

void TestViewerCommands::cleanup()
{
    endPageTest();
    qunsetenv("XDG_DATA_HOME");
    m_xdg.reset();
}

void TestViewerCommands::openPage(int rows, qint16 perPage, bool photoSized, const QString &folder)
{
    addBeach({.rows = rows, .folder = folder});
    if (photoSized)
        paintBeachPictures(rows); // 640 x 480, more than a cell holds
    m_subject = m_subjects.value(0);
    openNavigator();
    if (QTest::currentTestFailed())
        return;
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();

    openPageWindow(perPage);
    runPage(PageFirst, LoaderStart::Unchecked, 20);
    if (QTest::currentTestFailed())
        return;
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    // The pictures decoded, as a person would see them before choosing a command.
    for (int i = 0; i < qMin(rows, int(perPage)); ++i)
        QTRY_VERIFY(!image(i)->decodePending());
    ClearWindowHookCalls();
    m_forms.clear();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
}

void TestViewerCommands::fire(qint16 code)
{
    // Commands posted before run first, in turn; then this one, on the selected cell's item.
    for (int i = 0; i < 10 && PageModel().hasCommands(); ++i)
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    const int cell = AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    PageModel().post(PostedCommand{code, m_page->cellItem(cell), cell, QString()});
    timer4()->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
}

void TestViewerCommands::saveAndWait(int cell)
{
    fire(VcSavePicture);
    QTRY_VERIFY_WITH_TIMEOUT(!image(cell)->saving(), 20000);
}

QStringList TestViewerCommands::calls() const
{
    return WindowHookCalls() + m_forms;
}

int TestViewerCommands::photoRows() const
{
    return m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
}

// ---- the table -------------------------------------------------------------------------

void TestViewerCommands::table_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("expected"); // hook calls, then forms shown
    QTest::addColumn<QList<int>>("posted");    // the page's commands posted by the run
    QTest::addColumn<bool>("reposted");        // Timer4 enabled afterwards

    for (int code : {0, 10, 11, 40, 44, 142, 145, 156, 157, 200})
        QTest::addRow("%d does nothing", code) << code << QStringList() << QList<int>() << false;
    QTest::newRow("4 rebuilds, then reselects") << 4 << QStringList() << QList<int>{42} << true;
    QTest::newRow("15 tile") << 15 << QStringList{"setWallpaper(1)"} << QList<int>() << false;
    QTest::newRow("16 centre") << 16 << QStringList{"setWallpaper(2)"} << QList<int>() << false;
    QTest::newRow("17 cover") << 17 << QStringList{"setWallpaper(3)"} << QList<int>() << false;
    QTest::newRow("18 remove") << 18 << QStringList{"setWallpaper(0)"} << QList<int>() << false;
    QTest::newRow("3 recorder") << 3 << QStringList{"openRecorder(modal=1)"} << QList<int>() << false;
    QTest::newRow("146 copy node") << 146 << QStringList{"frmCopyImages(FormMode=146)"} << QList<int>() << false;
    QTest::newRow("147 CD") << 147 << QStringList{"frmCreateCD(FormMode=147)"} << QList<int>() << false;
    QTest::newRow("160 hot-key menu") << 160 << QStringList{"frmSSMsg(FormMode=0)"} << QList<int>() << false;
    QTest::newRow("161 passwords") << 161 << QStringList{"frmPassword(FormMode=0)"} << QList<int>() << false;
}

void TestViewerCommands::table()
{
    QFETCH(int, code);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, posted);
    QFETCH(bool, reposted);
    openPage(3);
    timer4()->setInterval(999);
    FormMode = 0;
    fire(qint16(code));
    QCOMPARE(calls(), expected);
    QCOMPARE(PostedPageCodes(), posted);
    // Once it has run, no command counts as running.
    QCOMPARE(int(m_page->runningCommand()), int(CmdNone));
    QCOMPARE(timer4()->isEnabled(), reposted);
    QCOMPARE(timer4()->interval(), 50);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 0);
}

void TestViewerCommands::detailsNeedAFile()
{
    openPage(3);
    AlbumView.SelCell = 1;
    fire(VcPhotoDetails);
    QVERIFY2(m_forms.contains(QStringLiteral("frmPhotoDetails(FormMode=0)")), qPrintable(m_forms.join(u',')));
    m_forms.clear();
    fileLine()->clear();
    fire(VcPhotoDetails);
    QVERIFY(!m_forms.join(u',').contains(QStringLiteral("frmPhotoDetails")));
}

// Another program changes the album under the page: it holds the database's write lock for
// longer than the busy timeout just after it changed a row (so no row read ahead can stand
// for the file), or it deleted the selected photo's row. Details for the selected cell then
// either opens on that cell's own row, or says why it cannot and opens nothing: never on the
// row the loader moved on to.
void TestViewerCommands::detailsUnderLock_data()
{
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("cell");
    QTest::addColumn<bool>("deleted"); // false: the lock held
    QTest::newRow("locked, one picture a page") << 1 << 0 << false;
    QTest::newRow("locked, four a page, the second chosen") << 4 << 1 << false;
    QTest::newRow("row deleted, one picture a page") << 1 << 0 << true;
    QTest::newRow("row deleted, four a page, the second chosen") << 4 << 1 << true;
}

void TestViewerCommands::detailsUnderLock()
{
    QFETCH(int, perPage);
    QFETCH(int, cell);
    QFETCH(bool, deleted);
    openPage(5, qint16(perPage));
    if (QTest::currentTestFailed())
        return;
    const QString shown = QFileInfo(image(cell)->fileName()).fileName();
    QVERIFY(shown.startsWith(QLatin1String("p0")));
    AlbumView.SelCell = qint16(perPage == 1 ? -1 : cell);

    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_fx->path(QStringLiteral("PhotoDB.mdb"))).constData(), &other,
                             SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const auto closeOther = qScopeGuard([other] { sqlite3_close(other); });
    const QByteArray change = deleted
        ? QByteArray("DELETE FROM Photo WHERE PicName = '") + shown.toLatin1() + "';"
        : QByteArray("BEGIN EXCLUSIVE; UPDATE Photo SET PicDesc = 'changed elsewhere' WHERE PicName = 'p05.jpg'; COMMIT; "
                     "BEGIN EXCLUSIVE; UPDATE Photo SET PicDesc = 'held' WHERE PicName = 'p05.jpg';");
    QCOMPARE(sqlite3_exec(other, change.constData(), nullptr, nullptr, nullptr), SQLITE_OK);

    QString rowAtOpen;
    m_onForm = [&rowAtOpen](const QString &name) {
        if (name == QLatin1String("frmPhotoDetails"))
            rowAtOpen = PageRows().RsPhoto->field(QStringLiteral("PicName")).toString();
    };
    fire(VcPhotoDetails);
    const bool opened = m_forms.join(u',').contains(QStringLiteral("frmPhotoDetails"));
    const QStringList boxes = ModalTextsOf(QStringLiteral("msg")) + ModalTextsOf(QStringLiteral("system"));
    if (opened) {
        QVERIFY(!deleted);
        QCOMPARE(rowAtOpen, shown);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
        // The page names the file the details are of.
        QVERIFY2(fileLine()->text().contains(shown), qPrintable(fileLine()->text()));
    } else {
        QCOMPARE(boxes.size(), 1);
        // The photo asked for is named; no "try again", which would open another one.
        QVERIFY2(boxes.constFirst().startsWith(QStringLiteral("The details of the photo '%1' cannot be shown now (").arg(shown))
                     && !boxes.constFirst().contains(QLatin1String("try again")),
                 qPrintable(boxes.constFirst()));
    }
}

void TestViewerCommands::copyWholePicture()
{
    openPage(3);
    QGuiApplication::clipboard()->clear();
    AlbumView.SelCell = 1;
    fire(VcCopyPicture);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(64, 48));
}

void TestViewerCommands::selectArea()
{
    openPage(3);
    AlbumView.SelCell = -1; // none selected: cell 0
    image(0)->setDragMode(1);
    fire(VcSelectArea);
    QVERIFY(image(0)->Select());
    QCOMPARE(image(0)->DragMode(), 0);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, QStringLiteral("Click and drag the left mouse button over the selected image area, "
                                                "that you want to copy to the clipboard"));
}

void TestViewerCommands::enlargeSkipsPlayerAndPicture()
{
    openPage(3);
    AlbumView.SelCell = 0;
    m_page->MP1().at(0)->show();
    FormMode = 0;
    fire(VcEnlarge);
    QCOMPARE(m_forms, QStringList());
    m_page->MP1().at(0)->hide();
    fire(VcEnlarge);
    QCOMPARE(m_forms, QStringList{"frmEnlarge(FormMode=0)"});
}

void TestViewerCommands::addToCurrentSubject()
{
    openPage(3);
    // The page's item the command is given on names its subject.
    PageItem item;
    item.AlbumID = 7;
    item.SubjectID = 8;
    item.PhotoID = 9;
    item.PathID = 10;
    item.Folder = StoredName(QStringLiteral("Pics/"));
    item.AlbumName = StoredName(QStringLiteral("Beach"));
    item.SubjectName = StoredName(QStringLiteral("S1"));
    item.PicName = StoredName(QStringLiteral("p01.jpg"));
    PageModel().setCell(0, item);
    PageModel().setCurrent(item, 0);
    AlbumView.SelCell = 0;
    fire(VcAddPhotos);
    QCOMPARE(calls(), QStringList{"showAddPhoto(FormMode=6)"});
    QCOMPARE(TargetAlbumID, 7);
    QCOMPARE(TargetSubjectID, 8);
    QCOMPARE(TargetPathID, 10);
    QCOMPARE(TargetPath, QStringLiteral("Pics/"));
    QCOMPARE(TargetAlbum, QStringLiteral("Beach"));
    QCOMPARE(TargetSubject, QStringLiteral("S1"));
}

void TestViewerCommands::newAlbumFromCameraRefreshes()
{
    openPage(3);
    // The second picture chosen on the page.
    m_page->LastCellButton = 2;
    m_page->SelectCell(1);
    m_forms.clear();
    fileLine()->setText(QStringLiteral("x"));
    m_onForm = [](const QString &) { DlgCancelled = false; };
    WindowHooks::showAddPhoto = [](QWidget *) {
        DlgCancelled = false;
        FormMode = DmRemovableDisk;
    };
    FormMode = DmPresetAlbum;
    fire(VcNewAlbumAndAdd);
    QCOMPARE(m_forms, QStringList{"frmAlbum(FormMode=1)"});
    // The refresh of the item's lines is a command of its own, taken after this one (so the page
    // names it as the one running); nothing more is posted while the outline is off.
    QCOMPARE(PostedPageCodes(), QList<int>{VcRefreshInfo});
    QVERIFY(timer4()->isEnabled());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QCOMPARE(PostedPageCodes(), QList<int>());
    QVERIFY2(fileLine()->text().contains(QStringLiteral("p02.jpg")), qPrintable(fileLine()->text()));
    QVERIFY(!timer4()->isEnabled());
}

void TestViewerCommands::addToNodeFailureShown()
{
    openPage(1);
    QTreeWidgetItem node;
    node.setData(0, NodeTagRole, QStringLiteral("S%1/%2").arg(m_album).arg(m_subject));
    // The subjects' table gone: the engine's error comes back as the text to show.
    m_fx->db().execute(QStringLiteral("ALTER TABLE AlbumSubjectID RENAME TO Gone"));
    OutlineTrees.SelNode[0] = &node;
    fire(VcAddPhotosToNode);
    OutlineTrees.SelNode[0] = nullptr;
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("AlbumSubjectID")), qPrintable(boxes.first().text));
    QVERIFY(!WindowHookCalls().join(u',').contains(QStringLiteral("showAddPhoto")));
}

void TestViewerCommands::scanRebuildsOnlyWhenAccepted_data()
{
    QTest::addColumn<int>("retCode");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("scanned") << 0 << true;
    QTest::newRow("cancelled") << 1 << false;
}

void TestViewerCommands::scanRebuildsOnlyWhenAccepted()
{
    QFETCH(int, retCode);
    QFETCH(bool, rebuilt);
    openPage(1);
    auto *tree = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    tree->clear();
    m_onForm = [retCode](const QString &name) {
        if (name == QLatin1String("frmScanGraphics"))
            RetCode = qint16(retCode);
    };
    fire(VcScanPC);
    QCOMPARE(m_forms, QStringList{"frmScanGraphics(FormMode=0)"});
    QCOMPARE(tree->topLevelItemCount() > 0, rebuilt);
}

void TestViewerCommands::brightness()
{
    openPage(3);
    QCOMPARE(m_page->BrightStep, qint16(8));
    AlbumView.SelCell = 0;
    const QImage before = image(0)->picture();
    fire(VcDarker);
    QCOMPARE(m_page->BrightStep, qint16(-12));
    fire(VcDarker);
    QCOMPARE(m_page->BrightStep, qint16(-16));
    QVERIFY(image(0)->picture().pixelColor(5, 5).lightness() < before.pixelColor(5, 5).lightness());
    fire(VcBrighter);
    QCOMPARE(m_page->BrightStep, qint16(12));
}

void TestViewerCommands::outlinePanel()
{
    openPage(3);
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("xMargin2"), QStringLiteral("800"));
    AlbumView.XMargin = 0;
    AlbumView.ShowOutline = true;
    fire(VcApplyOutline);
    QCOMPARE(AlbumView.XMargin, 1000);
    // While it ran, its selection of the first cell opened no enlarge window.
    QVERIFY2(!m_forms.join(QLatin1Char(' ')).contains(QStringLiteral("frmEnlarge")), qPrintable(m_forms.join(' ')));
    // The outline's command ran and left nothing behind: none runs, none is posted.
    QCOMPARE(int(m_page->runningCommand()), int(CmdNone));
    QCOMPARE(PostedPageCodes(), QList<int>());
    QToolBar *bar = Control<QToolBar>(m_main.get(), QStringLiteral("Toolbar1"));
    QVERIFY(!ToolbarButton(bar, 2)->isVisible());
    QVERIFY(ToolbarButton(bar, 3)->isVisible());
    for (const char *name : {"tvPhoto_0", "tvPhoto_1", "cobTVFile"})
        QVERIFY2(!Control<QWidget>(m_page, QLatin1String(name))->isHidden(), name);
    QVERIFY(Control<FormTimer>(m_page, QStringLiteral("Timer1"))->isEnabled());
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    // Opening it never switches the fit mode.
    QCOMPARE(AlbumView.Pos.VwFitting, qint16(1));

    AlbumView.ShowOutline = false;
    fire(VcApplyOutline);
    QCOMPARE(AlbumView.XMargin, 0);
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("xMargin2")), QStringLiteral("1000"));
    for (const char *name : {"tvPhoto_0", "tvPhoto_1", "cobTVFile"})
        QVERIFY2(Control<QWidget>(m_page, QLatin1String(name))->isHidden(), name);
    QVERIFY(ToolbarButton(bar, 2)->isVisible());
    QVERIFY(!ToolbarButton(bar, 3)->isVisible());
}

// ---- deleting ----------------------------------------------------------------------------

void TestViewerCommands::deletePhoto_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("pageFrom"); // first photo of the page afterwards; "" emptied
    QTest::newRow("last of the subject") << 3 << 2 << 1 << "p02.jpg";
    QTest::newRow("first of the subject") << 3 << 0 << 1 << "p02.jpg";
    QTest::newRow("the only photo") << 1 << 0 << 1 << "";
    QTest::newRow("answered No") << 3 << 1 << 2 << "p01.jpg";
}

void TestViewerCommands::deletePhoto()
{
    QFETCH(int, rows);
    QFETCH(int, cell);
    QFETCH(int, answer);
    QFETCH(QString, pageFrom);
    openPage(rows);
    m_page->SelectCell(cell);
    const QString name = QStringLiteral("p%1.jpg").arg(cell + 1, 2, 10, QLatin1Char('0'));
    ModalSeam::reset();
    ModalSeam::queueAnswer(answer);
    fire(VcDeletePhoto);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, QStringLiteral("Are you sure to delete photo '%1'?").arg(name));
    QVERIFY(QFile::exists(m_fx->path(QStringLiteral("Pics/") + name))); // the file stays
    if (answer != 1) {
        QCOMPARE(photoRows(), rows);
        QCOMPARE(PostedPageCodes(), QList<int>());
        QVERIFY(!timer4()->isEnabled());
        return;
    }
    QCOMPARE(photoRows(), rows - 1);
    QCOMPARE(PostedPageCodes(), QList<int>{VcReselect});
    QVERIFY(timer4()->isEnabled());
    if (pageFrom.isEmpty()) {
        QCOMPARE(fileLine()->text(), QString());
        QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), QStringLiteral("Beach - S1"));
        QVERIFY(!image(0)->hasPicture());
        return;
    }
    PageRows().RsPhoto->setBookmark(*PageRows().BmPhotoPage);
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), pageFrom);
}

void TestViewerCommands::deleteGoneRow()
{
    openPage(3);
    m_page->SelectCell(1);
    // Deleted elsewhere after it was selected.
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo WHERE PicName = ?"), {QStringLiteral("p02.jpg")});
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    fire(VcDeletePhoto);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes.first().text.startsWith(QStringLiteral("Are you sure")));
    QCOMPARE(photoRows(), 2);
    QVERIFY(!timer4()->isEnabled());
}

void TestViewerCommands::deleteFile_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("pasted");     // another album's row uses the same file
    QTest::addColumn<bool>("otherFolder"); // CurFolder names another folder with that name
    QTest::addColumn<bool>("trashed");
    QTest::newRow("Yes") << 1 << false << false << true;
    QTest::newRow("used by a pasted row") << 1 << true << false << false;
    QTest::newRow("CurFolder elsewhere") << 1 << false << true << true;
    QTest::newRow("No") << 2 << false << false << false;
}

void TestViewerCommands::deleteFile()
{
    QFETCH(int, answer);
    QFETCH(bool, pasted);
    QFETCH(bool, otherFolder);
    QFETCH(bool, trashed);
    openPage(3);
    const QString file = m_fx->path(QStringLiteral("Pics/p02.jpg"));
    if (pasted) {
        const qint32 other = m_fx->addAlbum(QStringLiteral("Copies"));
        const qint32 subject = m_fx->addSubject(other, QStringLiteral("C1"), m_path);
        m_fx->addPhoto(other, subject, QStringLiteral("p02.jpg"), QDate(2004, 3, 5), QTime(12, 0), m_path, 1);
    }
    m_page->SelectCell(1);
    QString decoy;
    if (otherFolder) {
        decoy = m_fx->writePicture(QStringLiteral("Other/p02.jpg"));
        SetViewCurrent(AlbumView.CurFolder, QStringLiteral("Other/"));
    }
    const int before = photoRows();
    ModalSeam::reset();
    ModalSeam::queueAnswer(answer);
    ModalSeam::setAutoAnswer(true, 1);
    fire(VcDeleteFile);
    const QString trashCopy = m_xdg->path() + QStringLiteral("/Trash/files/p02.jpg");
    QCOMPARE(QFile::exists(trashCopy), trashed);
    QCOMPARE(QFile::exists(file), !trashed);
    QCOMPARE(photoRows(), answer == 1 ? before - 1 : before);
    if (!decoy.isEmpty())
        QVERIFY(QFile::exists(decoy));
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.first().text, QStringLiteral("Are you sure to delete photo 'p02.jpg' and move its file to the Trash?"));
    if (pasted) {
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes.at(1).text.contains(QStringLiteral("still use it")));
    } else {
        QCOMPARE(boxes.size(), 1);
    }
}

void TestViewerCommands::savePicture()
{
    openPage(3);
    m_page->SelectCell(1);
    const QString file = m_fx->path(QStringLiteral("Pics/p02.jpg"));
    QCOMPARE(AlbumView.SelFilePath, QStringLiteral("Pics/p02.jpg"));
    fire(VcRotate);
    fire(VcSavePicture);
    // The command returns with the save under way on a worker and the file as it was.
    QVERIFY(image(1)->saving());
    QCOMPARE(QImage(file).size(), QSize(64, 48));
    fire(VcSavePicture); // a second save while the first runs is refused with a clear word
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    QVERIFY2(ModalRequestsOf(QStringLiteral("msg")).first().text.contains(QLatin1String("still being saved")),
             qPrintable(ModalRequestsOf(QStringLiteral("msg")).first().text));
    QTRY_VERIFY_WITH_TIMEOUT(!image(1)->saving(), 20000);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    QCOMPARE(QImage(file).size(), QSize(48, 64));
}

// "Save Photo with changes" over a file that a photo of another album also names: the edit
// would change that photo too, so nothing is saved over it, and the user is told why.
void TestViewerCommands::saveOverAFileOthersNameIsRefused()
{
    openPage(3);
    const qint32 copies = m_fx->addAlbum(QStringLiteral("Copies"));
    const qint32 subject = m_fx->addSubject(copies, QStringLiteral("C1"), m_path);
    m_fx->addPhoto(copies, subject, QStringLiteral("p02.jpg"), QDate(2004, 3, 5), QTime(12, 0), m_path, 1);
    m_page->SelectCell(1);
    const QString file = m_fx->path(QStringLiteral("Pics/p02.jpg"));
    QCOMPARE(AlbumView.SelFilePath, QStringLiteral("Pics/p02.jpg"));
    fire(VcRotate);
    fire(VcSavePicture);
    QVERIFY(!image(1)->saving());
    const QList<ModalRequest> said = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().text.contains(QLatin1String("other photos in the albums still use it")),
             qPrintable(said.first().text));
    QCOMPARE(QImage(file).size(), QSize(64, 48));
}

void TestViewerCommands::saveFails_data()
{
    QTest::addColumn<int>("room");       // bytes the disk still takes; -1: the folder is write-protected
    QTest::addColumn<bool>("described"); // the file carries a long camera description (30 kB of EXIF)
    QTest::addColumn<QString>("message"); // %1 the folder, %2 the file name

    QTest::newRow("folder write-protected")
        << -1 << false << QStringLiteral("Cannot save image. File may be read only. (Path/File access error)");
    const QString full = QStringLiteral("The disk holding %1 is full: %2 could not be saved; the file is as it was.");
    QTest::newRow("disk full at once") << 0 << false << full;
    QTest::newRow("disk full part way") << 100 << false << full;
    // The pixels fit, the metadata carried over from the file does not.
    QTest::newRow("disk full at the metadata") << 10000 << true << full;
}

// "Save Photo with changes" that cannot be written says why (a full disk by its folder and the
// file), and leaves the file as it was with nothing half-written beside it.
void TestViewerCommands::saveFails()
{
    QFETCH(int, room);
    QFETCH(bool, described);
    QFETCH(QString, message);

    openPage(3);
    m_page->SelectCell(1);
    const QString folder = m_fx->path(QStringLiteral("Pics"));
    const QString file = folder + QStringLiteral("/p02.jpg");
    QCOMPARE(AlbumView.SelFilePath, QStringLiteral("Pics/p02.jpg"));
    if (described) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(TaggedJpeg(TopMarkedPicture(90, 60), 1, 97));
        out.close();
        QVERIFY(SetExifValue(file, "Exif.Image.ImageDescription", QString(30000, QLatin1Char('x'))));
        fire(VcOriginalPicture);
    }
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    fire(VcRotate);

    std::unique_ptr<WriteProtected> locked;
    if (room < 0) {
        locked = std::make_unique<WriteProtected>(folder);
        if (!locked->active())
            QSKIP("No way to write-protect a folder here");
    } else {
        // As the kernel does on a full disk: a write takes what still fits, the next one fails.
        auto left = std::make_shared<size_t>(size_t(room));
        PictureSource::setWriteCall([left](int fd, const void *data, size_t size) -> ssize_t {
            if (*left == 0) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t written = ::write(fd, data, std::min(size, *left));
            if (written > 0)
                *left -= size_t(written);
            return written;
        });
    }
    const auto restore = qScopeGuard([] { PictureSource::setWriteCall({}); });
    saveAndWait(1);
    locked.reset();

    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text,
             message.contains(QLatin1String("%1")) ? message.arg(folder, QStringLiteral("p02.jpg")) : message);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), bytes);
    original.close();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);
}

void TestViewerCommands::savedEditKeepsMetadata_data()
{
    QTest::addColumn<int>("orientation"); // the camera's tag on the file
    QTest::addColumn<bool>("rotate");     // "Rotate -90 degree" before the save
    QTest::addColumn<QSize>("saved");     // the saved pixel size

    QTest::newRow("rotated") << 1 << true << QSize(60, 90);
    QTest::newRow("camera picture saved as shown") << 6 << false << QSize(90, 60);
    QTest::newRow("camera picture rotated") << 6 << true << QSize(60, 90);
}

// "Save Photo with changes" keeps the file's EXIF data (its orientation set to upright, as the
// pixels now are), its pixel size, and a JPEG quality that keeps its detail.
void TestViewerCommands::savedEditKeepsMetadata()
{
    QFETCH(int, orientation);
    QFETCH(bool, rotate);
    QFETCH(QSize, saved);

    openPage(3);
    m_page->SelectCell(1);
    const QString file = m_fx->path(QStringLiteral("Pics/p02.jpg"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Upright the picture is 90 wide and 60 high, its red marker along the top.
        out.write(TaggedJpeg(TopMarkedPicture(90, 60), orientation, 97));
    }
    QVERIFY(SetExifValue(file, "Exif.Photo.DateTimeOriginal", QStringLiteral("2019:07:14 10:20:30")));
    QVERIFY(SetExifValue(file, "Exif.Image.Model", QStringLiteral("Test Camera")));
    fire(VcOriginalPicture);
    if (rotate)
        fire(VcRotate);
    saveAndWait(1);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 0);

    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QImage stored = reader.read();
    QCOMPARE(stored.size(), saved);
    QCOMPARE(ExifValue(file, "Exif.Photo.DateTimeOriginal"), QStringLiteral("2019:07:14 10:20:30"));
    QCOMPARE(ExifValue(file, "Exif.Image.Model"), QStringLiteral("Test Camera"));
    const QString tag = ExifValue(file, "Exif.Image.Orientation");
    QVERIFY2(tag.isEmpty() || tag == QLatin1String("1"), qPrintable(tag));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const int quant = FirstQuantValue(written.readAll());
    QVERIFY2(quant >= 1 && quant <= 3, qPrintable(QString::number(quant)));
    // Nothing is left beside the file.
    QCOMPARE(QDir(m_fx->path(QStringLiteral("Pics"))).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("p02")),
             QStringList{QStringLiteral("p02.jpg")});
    // Stored upright: the marker is on top without any turning (on a side when rotated).
    const auto red = [](QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; };
    if (rotate)
        QVERIFY(red(stored.pixel(3, stored.height() / 2)) || red(stored.pixel(stored.width() - 4, stored.height() / 2)));
    else
        QVERIFY(red(stored.pixel(stored.width() / 2, 3)));
}

// Whether a process runs the file (a script, through its interpreter): its command line names it.
static bool running(const QString &file)
{
    const QByteArray wanted = QFile::encodeName(file);
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QFile line(proc.filePath(pid + QStringLiteral("/cmdline")));
        if (line.open(QIODevice::ReadOnly) && line.readAll().split('\0').contains(wanted))
            return true;
    }
    return false;
}

// The web-page generator is one of our programs, run from beside the album program. One lying
// in the album folder (data, maybe received from others) is never run, and the toolbar button
// and the picture popup offer the command only where the generator is.
void TestViewerCommands::webPages_data()
{
    QTest::addColumn<QString>("where"); // "", "album", "programs", "both"
    QTest::addColumn<bool>("started");
    QTest::newRow("nowhere") << QString() << false;
    QTest::newRow("only in the album folder") << QStringLiteral("album") << false;
    QTest::newRow("beside the program") << QStringLiteral("programs") << true;
    QTest::newRow("in both: the program's own") << QStringLiteral("both") << true;
}

void TestViewerCommands::webPages()
{
    QFETCH(QString, where);
    QFETCH(bool, started);
    QTemporaryDir programs;
    QVERIFY(programs.isValid());
    SetOutsideProgramFolder(programs.path());
    const auto restore = qScopeGuard([] { SetOutsideProgramFolder(QString()); });
    // A generator that notes how it was started (its arguments, its album folder) in a file
    // named after where it lies.
    const auto plant = [](const QString &folder, const QString &marker) {
        QFile script(folder + QStringLiteral("/Pagewright"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$#|$MNEMORA_ALBUM_DIR\" > \"%1.tmp\" && mv \"%1.tmp\" \"%1\"\n")
                         .arg(marker)
                         .toLocal8Bit());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    };
    openPage(1);
    const QString fromAlbum = m_fx->path(QStringLiteral("album-generator-ran.txt"));
    const QString fromPrograms = m_fx->path(QStringLiteral("program-generator-ran.txt"));
    if (where == QLatin1String("album") || where == QLatin1String("both"))
        plant(AlbumDir, fromAlbum);
    if (where == QLatin1String("programs") || where == QLatin1String("both"))
        plant(programs.path(), fromPrograms);

    // The main window offers the button as it starts, and the popup its item, alike.
    m_main->RestoreMainWindow();
    QCOMPARE(ToolbarButton(m_main->toolbar(), 14)->isVisible(), started);
    SetCellPopupItems(DropMenu(), false, 0, false);
    QCOMPARE(DropMenu()->item(QStringLiteral("Pic_WebPages"))->isVisible(), started);

    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("S1"));
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    fire(VcWebPages);
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("WebAlbum")), QStringLiteral("Beach"));
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("WebSubject")), QStringLiteral("S1"));
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("WebSelectLevel")), QStringLiteral("S"));
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    if (!started) {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.contains(programs.path() + QStringLiteral("/Pagewright")),
                 qPrintable(boxes.first().text));
        // Whatever lies in the album folder did not run: a program started is running by the
        // time its start returns, so one started from there would be running now or would
        // have left its file. Any such run is waited out before the file is looked for.
        QTRY_VERIFY(!running(AlbumDir + QStringLiteral("/Pagewright")));
        QVERIFY(!QFile::exists(fromAlbum));
        return;
    }
    QCOMPARE(boxes.size(), 0);
    QTRY_VERIFY(QFile::exists(fromPrograms));
    QFile ran(fromPrograms);
    QVERIFY(ran.open(QIODevice::ReadOnly));
    QCOMPARE(ran.readAll().trimmed(), QByteArray("0|") + AlbumDir.toLocal8Bit());
    QVERIFY(!QFile::exists(fromAlbum));
}

void TestViewerCommands::mailSelected()
{
    openPage(3);
    m_page->SelectCell(1);
    const int photoID = m_fx->db()
                            .scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = ?"), {QStringLiteral("p02.jpg")})
                            .toInt();
    QStringList mailed;
    WindowHooks::showMailDialog = [&mailed](QWidget *) {
        mailed << QStringLiteral("%1|%2|%3").arg(MailPhotoID).arg(CurPicPath).arg(FormMode);
    };
    FormMode = DmFullScreen;
    fire(VcEmailSelected);
    QCOMPARE(mailed, QStringList{QStringLiteral("%1|Pics/p02.jpg|0").arg(photoID)});
    // The explorer has set both itself.
    mailed.clear();
    MailPhotoID = 77;
    SetViewCurrent(CurPicPath, QStringLiteral("Trips/@@@@x.jpg"));
    fire(VcEmailFile);
    QCOMPARE(mailed, QStringList{QStringLiteral("77|Trips/@@@@x.jpg|0")});
}

void TestViewerCommands::redisplayCell()
{
    openPage(3);
    m_page->SelectCell(0);
    // "Full Screen": the enlarge window next, through the timer.
    FormMode = DmFullScreen;
    fire(VcRedisplayCell);
    QCOMPARE(PostedPageCodes(), QList<int>{VcEnlarge});
    QVERIFY(timer4()->isEnabled());
    QCOMPARE(WindowHookCalls(), QStringList());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QCOMPARE(m_forms.value(m_forms.size() - 1), QStringLiteral("frmEnlarge(FormMode=2)"));
    // A zoom item: the cell shows its file again, and the item's index is not left behind.
    fire(VcRotate);
    QCOMPARE(image(0)->pixelSize(), QSize(48, 64));
    FormMode = 3;
    fire(VcRedisplayCell);
    QCOMPARE(FormMode, qint16(0));
    QTRY_COMPARE(image(0)->pixelSize(), QSize(64, 48));
}

void TestViewerCommands::originalPicture()
{
    openPage(3);
    m_page->SelectCell(0);
    fire(VcRotate);
    fire(VcInvert);
    QCOMPARE(image(0)->pixelSize(), QSize(48, 64));
    fire(VcOriginalPicture);
    QTRY_COMPARE(image(0)->pixelSize(), QSize(64, 48));
    QCOMPARE(image(0)->picture().pixelColor(10, 10).blue() > 150, true);
}

// The file of the shown picture goes (or is spoilt) behind the program's back: "Rotate" says
// so and leaves the picture as it was, rather than doing nothing without a word.
void TestViewerCommands::rotateFileGone_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: the file deleted
    QTest::addColumn<QString>("folder");
    const QString plain = QStringLiteral("Pics/");
    // A folder whose name holds an override and a line break: the box names it on one line,
    // read in the order it is stored.
    const QString turning = QStringLiteral("Pi\u202Ecs\nnext/");
    QTest::newRow("deleted") << QByteArray() << plain;
    QTest::newRow("overwritten with text") << QByteArray("no longer a picture") << plain;
    QTest::newRow("deleted, folder name with controls") << QByteArray() << turning;
}

void TestViewerCommands::rotateFileGone()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, folder);
    openPage(3, 4, false, folder);
    m_page->SelectCell(1);
    const QString file = m_fx->path(folder + QStringLiteral("p02.jpg"));
    if (bytes.isEmpty()) {
        QVERIFY(QFile::remove(file));
    } else {
        QFile spoilt(file);
        QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoilt.write(bytes);
    }
    fire(VcRotate);
    const QStringList boxes = ModalTextsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.constFirst().contains(QLatin1String("cannot be rotated")) && boxes.constFirst().contains(QLatin1String("p02.jpg")),
             qPrintable(boxes.constFirst()));
    // The box is one line: no line break or direction control from the file's name.
    QVERIFY2(std::none_of(boxes.constFirst().cbegin(), boxes.constFirst().cend(),
                          [](QChar c) { return c == QLatin1Char('\n') || c == QChar(0x202E); }),
             qPrintable(boxes.constFirst()));
    QCOMPARE(image(1)->pixelSize(), QSize(64, 48));
}

void TestViewerCommands::deleteNode_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << 1;
    QTest::newRow("No") << 2;
}

void TestViewerCommands::deleteNode()
{
    QFETCH(int, answer);
    openPage(3);
    m_page->RebuildOutline();
    QTreeWidgetItem *subject = nullptr;
    for (QTreeWidgetItem *node : TreeNodes(Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0")))) {
        if (NodeTag(node) == QStringLiteral("S%1/%2").arg(m_album).arg(m_subject))
            subject = node;
    }
    QVERIFY(subject);
    OutlineTrees.SelNode[0] = subject;
    OutlineTrees.MenuTree = 0;
    ModalSeam::reset();
    ModalSeam::queueAnswer(answer);
    ModalSeam::setAutoAnswer(true, 1);
    fire(VcDeleteNode);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes.first().text, QStringLiteral("Are you sure to delete the Album Subject 'S1'?"));
    QCOMPARE(photoRows(), answer == 1 ? 0 : 3);
    OutlineTrees.SelNode[0] = nullptr;
}

// ---- the edits ---------------------------------------------------------------------------

// ---- the last subject deleted ---------------------------------------------------------------

// The album dialogs themselves behind the main window's menus for as long as the result lives.
auto TestViewerCommands::realOrganiseForms() -> std::shared_ptr<void>
{
    QStringList names;
    RegisterOrganiseForms([&names](const QString &name, FormMaker maker) {
        names << name;
        RegisterFormMaker(name, std::move(maker));
    });
    return std::shared_ptr<void>(nullptr, [names](void *) {
        for (const QString &name : names)
            RegisterFormMaker(name, {});
    });
}

// Album > Delete on the only subject of the only album: no engine message, the page shows the
// empty collection (no picture, no caption, no file list), and Add then asks for a new album
// instead of adding to the deleted subject.
void TestViewerCommands::deletingTheLastSubject()
{
    openPage(2, 1);
    if (QTest::currentTestFailed())
        return;
    const auto forms = realOrganiseForms();
    QVERIFY(fileLine()->text().contains(QStringLiteral("Pics/p01.jpg")));
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    QVERIFY(!title->text().isEmpty());
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    DialogDriver driver(QStringLiteral("frmAlbum"), {[this](QWidget *form) {
                            auto *tree = form->findChild<QTreeWidget *>(QStringLiteral("tvAlbum"));
                            for (QTreeWidgetItem *node : TreeNodes(tree))
                                if (NodeTag(node) == QStringLiteral("S%1/%2").arg(m_album).arg(m_subject))
                                    emit tree->itemClicked(node, 0);
                        },
                                                     [](QWidget *form) {
                                                         form->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                                                     }});
    m_main->Alb_Del_Click();
    QVERIFY(driver.done());
    // The commands the delete posted run as the window's timer would run them.
    for (int i = 0; i < 5 && timer4()->isEnabled(); ++i)
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")).toInt(), 0);
    const QStringList said = ModalTextsOf(QStringLiteral("msg")) + ModalTextsOf(QStringLiteral("system"));
    QCOMPARE(said, QStringList{QStringLiteral("Are you sure to delete album 'Beach' and subject 'S1' ?")});
    for (int i = 0; i < 1; ++i)
        QVERIFY(!image(i)->hasPicture());
    QCOMPARE(fileLine()->text(), QString());
    QCOMPARE(title->text(), QString());
    QCOMPARE(Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_1"))->topLevelItemCount(), 0);

    // Add: no quick add into the deleted subject; a new album is asked for first.
    m_forms.clear();
    ClearWindowHookCalls();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 0);
    fire(VcAddPhotos);
    QVERIFY2(!WindowHookCalls().join(QLatin1Char(' ')).contains(QStringLiteral("showAddPhoto")),
             qPrintable(WindowHookCalls().join(QLatin1Char(' '))));
    QVERIFY(TargetSubject != QLatin1String("S1"));
}

// ---- commands that wait while auto play runs -------------------------------------------------

void TestViewerCommands::commandsActOnTheNamedPhoto_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("pageMovesAnyway"); // the page is stepped inside the box all the same
    for (const char *command : {"delete", "delete physical", "replace by clipboard", "replace by list", "details"}) {
        QTest::addRow("%s", command) << QString::fromLatin1(command) << false;
        QTest::addRow("%s, page stepped inside", command) << QString::fromLatin1(command) << true;
    }
}

// Auto play runs with a short delay; the command is chosen on the photo shown, and while its
// question or dialog is up the event loop runs (and, in the second form, the page is stepped
// on regardless). Exactly the photo the command named changes, and nothing else.
void TestViewerCommands::commandsActOnTheNamedPhoto()
{
    QFETCH(QString, command);
    QFETCH(bool, pageMovesAnyway);
    openPage(4, 1);
    if (QTest::currentTestFailed())
        return;
    const auto forms = realOrganiseForms();
    const QString pics = m_fx->path(QStringLiteral("Pics"));
    m_fx->writePicture(QStringLiteral("Pics/new.jpg"), 30, 20); // the list's replacement, no row
    const auto rows = [this] {
        QStringList all;
        const RecordsetPtr found = m_fx->db().openQuery(
            QStringLiteral("SELECT PhotoID, PicName, PathID, PicDesc FROM Photo ORDER BY PhotoID"));
        for (; !found->eof(); found->moveNext())
            all << QStringLiteral("%1 %2 %3 %4")
                       .arg(found->field(0).toInt())
                       .arg(found->field(1).toString())
                       .arg(found->field(2).toInt())
                       .arg(found->field(3).toString().contains(QStringLiteral("pinned note")) ? "noted" : "-");
        return all;
    };
    const auto files = [&pics] { return QDir(pics).entryList(QDir::Files, QDir::Name); };

    // Auto play, a page every 100 ms, real timers.
    PhotoPlaySpeed = 100;
    qint16 start = 0;
    SetAutoPlay(start);
    // The command is chosen once auto play has moved on and the photo it shows is whole.
    QTRY_VERIFY(!fileLine()->text().contains(QStringLiteral("/p01.jpg")) && !timer(QStringLiteral("Timer2"))->isEnabled());
    const QString shown = AlbumView.CurFile;
    QVERIFY2(fileLine()->text().contains(QStringLiteral("Pics/") + shown), qPrintable(fileLine()->text()));
    const QStringList rowsBefore = rows();
    const QStringList filesBefore = files();
    const qint32 named = m_fx->db().scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = ?"), {shown}).toInt();

    // Inside the box: nothing moves the page; then the event loop runs well past the delay,
    // and in the second form the page steps on as an unheld timer would make it.
    bool held = true;
    const auto whileOpen = [&] {
        held = held && !timer(QStringLiteral("Timer1"))->isCounting() && !timer(QStringLiteral("Timer2"))->isCounting();
        // Timers that do not count cannot tick; what is posted runs here.
        QCoreApplication::processEvents();
        if (pageMovesAnyway) {
            FireTimer(m_page, QStringLiteral("Timer1"));
            loadToEnd();
        }
    };
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    QStringList asked;
    ModalSeam::setHandler(QStringLiteral("msg"), [&](const ModalRequest &request, const std::function<int()> &) {
        asked << request.text;
        if (request.text.startsWith(QStringLiteral("Are you sure")))
            whileOpen();
        return 1;
    });
    const auto step = [&](auto action) { return DialogDriver::Step([action](QWidget *form) { action(form); }); };
    std::unique_ptr<DialogDriver> driver;
    if (command == QLatin1String("replace by clipboard") || command == QLatin1String("replace by list")) {
        WindowHooks::showAddPhoto = [](QWidget *opener) { ShowAddPhoto(opener); };
        const bool clipboard = command == QLatin1String("replace by clipboard");
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QGuiApplication::clipboard()->setImage(picture);
        QList<DialogDriver::Step> steps;
        // The dialog's own start runs first, as its activation would run it.
        steps << step([](QWidget *form) { static_cast<frmAddPhoto *>(form)->Form_Activate(); });
        if (clipboard) {
            steps << step([](QWidget *form) { form->findChild<QRadioButton *>(QStringLiteral("Opt_clipboard"))->click(); })
                  << step([](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("btnOpen"))->click(); });
        } else {
            steps << step([](QWidget *form) {
                auto *list = form->findChild<FileList *>(QStringLiteral("filList"));
                // The folder is read on a worker: the user picks once it is listed.
                if (list->listPending()) {
                    QSignalSpy listed(list, &FileList::Listed);
                    QVERIFY(listed.wait(10000));
                }
                for (int i = 0; i < list->fileCount(); ++i)
                    if (list->fileName(i) == QLatin1String("new.jpg"))
                        list->setCurrentRow(i);
            });
        }
        steps << step([&](QWidget *) { whileOpen(); }) << step([clipboard](QWidget *form) {
            if (clipboard)
                form->findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(QStringLiteral("pasted"));
            form->findChild<QPushButton *>(QStringLiteral("btnOpen"))->click();
        });
        driver = std::make_unique<DialogDriver>(QStringLiteral("frmAddPhoto"), steps);
        m_main->Edt_ReScan_Click();
    } else if (command == QLatin1String("details")) {
        WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
        driver = std::make_unique<DialogDriver>(
            QStringLiteral("frmPhotoDetails"),
            QList<DialogDriver::Step>{
                step([](QWidget *form) { form->findChild<QTextEdit *>(QStringLiteral("txtNotes"))->setPlainText(QStringLiteral("pinned note")); }),
                step([&](QWidget *) { whileOpen(); }),
                step([](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); })});
        fire(VcPhotoDetails);
    } else {
        fire(command == QLatin1String("delete") ? VcDeletePhoto : VcDeleteFile);
    }
    if (driver)
        QVERIFY(driver->done());
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    timer(QStringLiteral("Timer2"))->setEnabled(false);
    AlbumView.AutoPlayOn = false;

    QVERIFY2(held, "auto play moved on while the box was open");
    if (command == QLatin1String("delete"))
        QCOMPARE(asked.value(0), QStringLiteral("Are you sure to delete photo '%1'?").arg(shown));
    if (command == QLatin1String("delete physical"))
        QCOMPARE(asked.value(0), QStringLiteral("Are you sure to delete photo '%1' and move its file to the Trash?").arg(shown));
    QStringList rowsAfter = rowsBefore;
    QStringList filesAfter = filesBefore;
    const QString namedRow = rowsBefore.filter(QRegularExpression(QStringLiteral("^%1 ").arg(named))).value(0);
    const qsizetype at = rowsAfter.indexOf(namedRow);
    QVERIFY(at >= 0);
    if (command.startsWith(QLatin1String("delete"))) {
        rowsAfter.removeAt(at);
        if (command == QLatin1String("delete physical"))
            filesAfter.removeAll(shown);
    } else if (command == QLatin1String("replace by clipboard")) {
        rowsAfter[at].replace(QLatin1Char(' ') + shown + QLatin1Char(' '), QStringLiteral(" pasted.jpg "));
        filesAfter.removeAll(shown);
        filesAfter << QStringLiteral("pasted.jpg");
        filesAfter.sort();
    } else if (command == QLatin1String("replace by list")) {
        rowsAfter[at].replace(QLatin1Char(' ') + shown + QLatin1Char(' '), QStringLiteral(" new.jpg "));
    } else {
        rowsAfter[at].replace(QRegularExpression(QStringLiteral("-$")), QStringLiteral("noted"));
    }
    QCOMPARE(rows(), rowsAfter);
    QCOMPARE(files(), filesAfter);
}

void TestViewerCommands::zoomSteps()
{
    openPage(3);
    AlbumView.SelCell = 0;
    image(0)->setZoom(50);
    fire(VcZoomOut);
    QCOMPARE(image(0)->zoom(), 25);
    fire(VcZoomOut);
    QCOMPARE(image(0)->zoom(), 1);
    fire(VcZoomIn);
    QCOMPARE(image(0)->zoom(), 26);
    fire(VcZoomOriginal);
    QCOMPARE(image(0)->zoom(), 100);
    // The picture in the view is kept, not read again.
    QVERIFY(image(0)->hasPicture());
}

void TestViewerCommands::savedZoomKeepsOwnSize_data()
{
    QTest::addColumn<QList<int>>("codes"); // the commands before the save
    QTest::addColumn<QSize>("saved");
    QTest::newRow("zoomed in") << QList<int>{VcZoomIn, VcRotate} << QSize(480, 640);
    QTest::newRow("zoomed in twice") << QList<int>{VcZoomIn, VcZoomIn, VcInvert} << QSize(640, 480);
    QTest::newRow("zoomed out") << QList<int>{VcZoomOut, VcInvert} << QSize(640, 480);
    QTest::newRow("turned, then zoomed") << QList<int>{VcRotate, VcZoomIn} << QSize(480, 640);
}

// A save after a zoom writes the picture at its own pixel size, with the edits made to it.
void TestViewerCommands::savedZoomKeepsOwnSize()
{
    QFETCH(QList<int>, codes);
    QFETCH(QSize, saved);
    openPage(3, 4, true);
    m_page->SelectCell(1);
    const QString file = m_fx->path(QStringLiteral("Pics/p02.jpg"));
    QCOMPARE(QImage(file).size(), QSize(640, 480));
    for (const int code : codes) {
        fire(qint16(code));
        if (code == VcZoomIn || code == VcZoomOut)
            QVERIFY(image(1)->zoom() != 100);
    }
    saveAndWait(1);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 0);
    QCOMPARE(QImage(file).size(), saved);
}

void TestViewerCommands::zoomOther_data()
{
    QTest::addColumn<QStringList>("entries"); // "" cancels
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("asked");
    QTest::newRow("250") << QStringList{"250"} << 250 << 1;
    QTest::newRow("1000") << QStringList{"1000"} << 1000 << 1;
    QTest::newRow("abc, then 40") << QStringList{"abc", "40"} << 40 << 2;
    QTest::newRow("1001 and 0 refused") << QStringList{"1001", "0", "7"} << 7 << 3;
    QTest::newRow("2.5 to even") << QStringList{"2.5"} << 2 << 1;
    QTest::newRow("3.5 to even") << QStringList{"3.5"} << 4 << 1;
    QTest::newRow("0.3 at least 1") << QStringList{"0.3"} << 1 << 1;
    QTest::newRow("cancelled") << QStringList{""} << 60 << 1;
}

void TestViewerCommands::zoomOther()
{
    QFETCH(QStringList, entries);
    QFETCH(int, zoom);
    QFETCH(int, asked);
    openPage(3);
    AlbumView.SelCell = 0;
    image(0)->setZoom(60);
    ModalSeam::reset();
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            ModalSeam::queueCancel();
        else
            ModalSeam::queueValue(entry);
    }
    fire(VcZoomOther);
    QCOMPARE(image(0)->zoom(), zoom);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("input"));
    QCOMPARE(boxes.size(), asked);
    QCOMPARE(boxes.first().text, QStringLiteral("Please enter the % that the image to be reduced or enlarged."));
    QCOMPARE(boxes.first().caption, QStringLiteral("Specify Other % (from 1 to 1000)"));
    QCOMPARE(boxes.first().value.toString(), QStringLiteral("100"));
    // Asked again with the refused entry.
    for (int i = 1; i < boxes.size(); ++i)
        QCOMPARE(boxes.at(i).value.toString(), entries.at(i - 1));
}

void TestViewerCommands::editsSkipHiddenPicture()
{
    openPage(3);
    AlbumView.SelCell = 0;
    // A movie cell shows its player; the picture view is hidden.
    image(0)->hide();
    const QImage before = image(0)->picture();
    for (qint16 code : {VcInvert, VcFlip, VcMirror, VcFilter, VcFilterLast, VcOriginalPicture, VcRefreshInfo}) {
        fire(code);
        QCOMPARE(image(0)->picture(), before);
    }
    QCOMPARE(WindowHookCalls(), QStringList());
    image(0)->show();
    fire(VcMirror);
    QCOMPARE(image(0)->picture().convertToFormat(QImage::Format_RGB32),
             before.convertToFormat(QImage::Format_RGB32).mirrored(true, false));
}

void TestViewerCommands::filterOnPalettePicture()
{
    openPage(3);
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter(&frame).fillRect(10, 10, 20, 10, Qt::black);
    const QString gif = m_fx->path(QStringLiteral("Pics/two.gif"));
    QVERIFY(writeTwoColourGif(gif, {frame}));
    AlbumView.SelCell = 0;
    QCOMPARE(loadSettled(*image(0), gif), 0);
    image(0)->show();
    QVERIFY(image(0)->ImageColors() <= 256);
    fire(VcFilter + 2); // emboss
    QCOMPARE(image(0)->ImageColors(), 16777216);
    // On a 256-colour display the result goes back to 256 colours.
    frmPhoto::displayColours = [] { return 256; };
    QCOMPARE(loadSettled(*image(0), gif), 0);
    fire(VcFilter + 1);
    QVERIFY(image(0)->ImageColors() <= 256);
}

void TestViewerCommands::areaCopy_data()
{
    QTest::addColumn<QRect>("drag"); // x1, y1 and the extent, which may be negative
    QTest::addColumn<QSize>("copied"); // empty: nothing
    QTest::newRow("12 x 3 strip") << QRect(5, 5, 12, 3) << QSize(12, 3);
    QTest::newRow("up and left 20 x 20") << QRect(30, 30, -20, -20) << QSize(20, 20);
    QTest::newRow("5 x 5 too small") << QRect(5, 5, 5, 5) << QSize();
    QTest::newRow("9 x 9 too small") << QRect(5, 5, 9, 9) << QSize();
}

void TestViewerCommands::areaCopy()
{
    QFETCH(QRect, drag);
    QFETCH(QSize, copied);
    openPage(3);
    AlbumView.SelCell = 0;
    fire(VcSelectArea);
    QGuiApplication::clipboard()->clear();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    m_page->CopyAreaToClipboard(0, drag.x(), drag.y(), drag.x() + drag.width(), drag.y() + drag.height());
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    if (copied.isEmpty()) {
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        QVERIFY(image(0)->Select());
        QCOMPARE(boxes.size(), 0);
        return;
    }
    QCOMPARE(QGuiApplication::clipboard()->image().size(), copied);
    QVERIFY(!image(0)->Select());
    QCOMPARE(image(0)->DragMode(), 1);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, QStringLiteral("The portion of the photo has been copied to clipboard"));
}

// ---- screenshots -------------------------------------------------------------------------

void TestViewerCommands::screenshots()
{
    openPage(3);
    m_page->SelectCell(1);
    // The question as the program shows it, laid over the page where it stands.
    QString shot;
    ModalSeam::reset();
    ModalSeam::setHandler(QStringLiteral("msg"), [&](const ModalRequest &, const std::function<int()> &) {
        frmMsg box(m_page);
        box.show();
        QCoreApplication::processEvents();
        QImage page = m_main->grab().toImage();
        const QImage question = box.grab().toImage();
        const QPoint at = m_main->mapFromGlobal(box.frameGeometry().topLeft());
        QPainter(&page).drawImage(at, question);
        const QString folder = ScreenshotFolder();
        shot = folder + QStringLiteral("/delete-question.png");
        page.save(shot);
        box.close();
        return 2;
    });
    fire(VcDeletePhoto);
    QVERIFY(QFile::exists(shot));

    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    AlbumView.SelCell = 0;
    // A picture with edges, so the filter shows.
    QImage pattern(64, 48, QImage::Format_RGB32);
    pattern.fill(QColor(40, 120, 200));
    {
        QPainter painter(&pattern);
        painter.fillRect(6, 6, 24, 14, Qt::yellow);
        painter.setBrush(Qt::white);
        painter.drawEllipse(34, 20, 22, 22);
    }
    image(0)->setPicture(pattern, m_fx->path(QStringLiteral("Pics/p01.jpg")));
    fire(VcRotate);
    fire(VcFilter + 4); // edge detect #2
    QTRY_VERIFY(!image(0)->decodePending());
    QCOMPARE(image(0)->pixelSize(), QSize(48, 64));
    QVERIFY(!SaveScreenshot(m_main.get(), QStringLiteral("rotated-and-filtered")).isEmpty());
}

QTEST_MAIN(TestViewerCommands)
#include "tst_viewercommands.moc"
