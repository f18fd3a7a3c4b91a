// Input on the album page's cells: a press that opens the enlarge window, the picture popup of a
// right press (its items by the cell's kind and where it opens), and the F2 repeat move's
// questions.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "PageFixture.h"
#include "UnreadableFile.h"
#include "WindowHookDoubles.h"

#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "shell/frmMain.h"
#include "tree/frmDropMenu.h"
#include "viewer/frmEnlarge.h"
#include "viewer/frmPhoto.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

#include <memory>

class TestCellInput : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enlargeOnPress();
    void infoLineFollowsAFailedDecode();
    void unreadableFileSaysSo_data();
    void unreadableFileSaysSo();
    void popupItems_data();
    void popupItems();
    void popupPosition_data();
    void popupPosition();
    void popupKeys_data();
    void popupKeys();
    void noPopupWithoutFile();
    void repeatMove_data();
    void repeatMove();
    void popupScreenshot();
    void infoLineOfTheSelectedCell_data();
    void infoLineOfTheSelectedCell();
    void detailsWithoutEnlarge_data();
    void detailsWithoutEnlarge();

private:
    // Album Beach, one subject of `rows` pictures p01.jpg ... of w x h pixels in folder "Pics/".
    void openAlbum(int rows, int w = 64, int h = 48);
    void rename(const QString &from, const QString &to);
    // The main window with the page window of perPage cells, its first page loaded.
    void openPage(qint16 perPage);
    QAction *item(const char *name, int index = -1) const
    {
        return index < 0 ? DropMenu()->item(QLatin1String(name)) : DropMenu()->item(QLatin1String(name), index);
    }
    // Records every popup the page opens: the items' state as it opened and its screen point.
    void recordPopups();
    void rightPress(int cell, QPoint at = QPoint(10, 10));
    // A left click on the cell, on its player when it shows one.
    void leftClick(int cell);
    // The windows the page asks for (WindowHooks::showForm), by name, none shown.
    QStringList recordForms();

    struct Popup
    {
        QPoint at;
        QStringList shown; // visible items by name, of those the page sets
        QStringList ticked;
    };

    QList<Popup> m_popups;
    QStringList m_forms;
};

void TestCellInput::init()
{
    startPageTest();
    setCellDefaults();
    m_popups.clear();
    // The popup window stays for the run: its ticks start as designed.
    for (const char *name : {"Video_Play", "Video_Stop"})
        SetTicked(item(name), false);
    for (int i = 0; i <= 4; ++i)
        SetTicked(item("Video_ZoomX", i), false);
}

void TestCellInput::cleanup()
{
    endPageTest();
}

// A picture whose header reads well but whose data is spoilt: once its decode has failed, the
// page's info line says it cannot be shown, without another click on the cell.
void TestCellInput::infoLineFollowsAFailedDecode()
{
    openAlbum(1);
    // Large enough that its decode ends after the cell has been described.
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, (x * y) % 256);
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, "PNG"));
    }
    // Spoil the picture data near its end; the header stays whole.
    for (qsizetype i = bytes.size() * 9 / 10; i < bytes.size() * 9 / 10 + 64; ++i)
        bytes[i] = char(~bytes[i]);
    QFile file(m_fx->path(QStringLiteral("Pics/p01.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(bytes) == bytes.size());
    file.close();

    openPage(1);
    QTRY_VERIFY2(fileLine()->text().contains(QLatin1String("Cannot be shown")), qPrintable(fileLine()->text()));
    QVERIFY2(!fileLine()->text().contains(QLatin1String("4000 x")), qPrintable(fileLine()->text()));
}

void TestCellInput::unreadableFileSaysSo_data()
{
    QTest::addColumn<QString>("name"); // the page's first file, renamed to this
    QTest::newRow("JPEG") << "p01.jpg";
    QTest::newRow("bitmap") << "p01.bmp";
}

// A file that is there but cannot be read (mode 000): the info line says that it cannot be read
// and why, not that it is missing.
void TestCellInput::unreadableFileSaysSo()
{
    QFETCH(QString, name);
    openAlbum(1);
    if (name != QLatin1String("p01.jpg")) {
        QImage picture(QImage(m_fx->path(QStringLiteral("Pics/p01.jpg"))));
        QVERIFY(picture.save(m_fx->path(QStringLiteral("Pics/") + name)));
        rename(QStringLiteral("p01.jpg"), name);
    }
    UnreadableFile unreadable(m_fx->path(QStringLiteral("Pics/") + name));
    QVERIFY2(unreadable.ok(), "the file could not be made unreadable");
    openPage(1);
    QTRY_VERIFY2(fileLine()->text().contains(QLatin1String("Cannot be shown")), qPrintable(fileLine()->text()));
    QVERIFY2(fileLine()->text().contains(QLatin1String("cannot be read (permission denied)")),
             qPrintable(fileLine()->text()));
    QVERIFY2(!fileLine()->text().contains(QLatin1String("not found"), Qt::CaseInsensitive),
             qPrintable(fileLine()->text()));
}

void TestCellInput::openAlbum(int rows, int w, int h)
{
    addBeach({.rows = rows, .width = w, .height = h});
}

void TestCellInput::rename(const QString &from, const QString &to)
{
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = ? WHERE PicName = ?"), {to, from});
}

void TestCellInput::openPage(qint16 perPage)
{
    openNavigator();
    markPageStart();
    openPageWindow(perPage, QSize(1000, 700));
    if (QTest::currentTestFailed())
        return;
    // As the main window measures it at its first activation.
    NonClientHeight = float(pixelsToTwips(m_main->frameGeometry().height() - m_main->mdiArea()->height()));
    runPage(PageFirst);
    for (int i : m_page->Image1().indexes())
        QTRY_VERIFY(!m_page->Image1().at(i)->decodePending());
}

void TestCellInput::recordPopups()
{
    ModalSeam::setHandler(QStringLiteral("SEL_PIC_DROP_MENU"), [this](const ModalRequest &request, const std::function<int()> &) {
        Popup popup;
        popup.at = request.value.toPoint();
        for (const char *name : {"Video_Play", "Video_Stop", "Video_Zoom", "Pic_Copy", "Pic_Wallp", "SEL_PIC_TURN90",
                                 "SEL_PIC_SAVE", "SEL_PIC_BRIGHT_P", "SEL_PIC_BRIGHT_M", "SEL_PIC_Manifying", "Pic_Record",
                                 "SEL_PIC2", "Pic_WebPages", "Pic_AttachPicFName", "Pic_Enlarge", "Pic_Delete"}) {
            QAction *action = item(name);
            if (action && action->isVisible())
                popup.shown << QLatin1String(name);
            if (action && action->isVisible() && IsTicked(action))
                popup.ticked << QLatin1String(name);
        }
        for (int i = 0; i <= 4; ++i) {
            if (IsTicked(item("Video_ZoomX", i)))
                popup.ticked << QStringLiteral("Video_ZoomX_%1").arg(i);
        }
        m_popups << popup;
        return 0;
    });
}

void TestCellInput::rightPress(int cell, QPoint at)
{
    if (m_page->MP1().at(cell)->isVisibleTo(m_page) && !m_page->Image1().at(cell)->isVisibleTo(m_page)) {
        emit m_page->MP1().at(cell)->MouseDown(2, 0, at.x(), at.y());
        return;
    }
    QWidget *viewport = m_page->Image1().at(cell)->viewport();
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
}

void TestCellInput::leftClick(int cell)
{
    if (m_page->MP1().at(cell)->isVisibleTo(m_page) && !m_page->Image1().at(cell)->isVisibleTo(m_page)) {
        emit m_page->MP1().at(cell)->Click(1);
        return;
    }
    QTest::mouseClick(m_page->Image1().at(cell)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
}

QStringList TestCellInput::recordForms()
{
    m_forms.clear();
    WindowHooks::showForm = [this](const QString &name, QWidget *) {
        m_forms << name;
        // The enlarge window empties CurPicPath when it closes.
        if (name == QLatin1String("frmEnlarge"))
            SetViewCurrent(CurPicPath, QString());
        return 0;
    };
    return m_forms;
}

// ---- the enlarge window on a press ----------------------------------------------------------

void TestCellInput::enlargeOnPress()
{
    openAlbum(6);
    openPage(4);
    InstallEnlargeWindow();
    QStringList opened;
    ModalSeam::setHandler(QStringLiteral("frmEnlarge"), [&](const ModalRequest &request, const std::function<int()> &) {
        QWidget *form = request.form;
        opened << QStringLiteral("%1 framed=%2 StartPos=%3")
                      .arg(CurPicPath)
                      .arg(form && !(form->windowFlags() & Qt::FramelessWindowHint) ? 1 : 0)
                      .arg(double(m_page->CellSlot.StartPos));
        return 0;
    });
    // A full-screen mode left behind by a zoom item: the press still opens a window.
    FormMode = 2;
    QTest::mouseClick(m_page->Image1().at(1)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QCOMPARE(opened, QStringList{QStringLiteral("Pics/@@@@p02.jpg framed=1 StartPos=0")});
    QCOMPARE(AlbumView.SelCell, qint16(1));
    // The window emptied CurPicPath when it closed, so the same cell opens it again.
    QVERIFY(CurPicPath->isEmpty());
    QCOMPARE(FormMode, qint16(0));
    QTest::mouseClick(m_page->Image1().at(1)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QCOMPARE(opened.size(), 2);

    // A right press selects another cell without opening it; the popup shows instead.
    recordPopups();
    rightPress(3);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(AlbumView.SelCell, qint16(3));
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_page->LastCellButton, qint16(1));
    // While the page loads a press only selects.
    AlbumView.PageLoading = true;
    QTest::mouseClick(m_page->Image1().at(0)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    AlbumView.PageLoading = false;
    QCOMPARE(AlbumView.SelCell, qint16(0));
    QCOMPARE(opened.size(), 2);
}

// ---- the popup's items ------------------------------------------------------------------------

void TestCellInput::popupItems_data()
{
    QTest::addColumn<QList<int>>("presses"); // cells pressed with the right button, in turn
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("ticked");

    const QStringList pictureItems{QStringLiteral("Pic_Copy"),         QStringLiteral("Pic_Wallp"),
                                   QStringLiteral("SEL_PIC_TURN90"),   QStringLiteral("SEL_PIC_SAVE"),
                                   QStringLiteral("SEL_PIC_BRIGHT_P"), QStringLiteral("SEL_PIC_BRIGHT_M"),
                                   QStringLiteral("SEL_PIC_Manifying"), QStringLiteral("Pic_Record"),
                                   QStringLiteral("SEL_PIC2"),          QStringLiteral("Pic_Enlarge"),
                                   QStringLiteral("Pic_Delete")};
    // "Pic_WebPages" shows only where the web-page generator is installed; it is not here.
    const QStringList playerItems{QStringLiteral("Video_Play"), QStringLiteral("Video_Stop"),
                                  QStringLiteral("Video_Zoom"), QStringLiteral("Pic_Enlarge"),
                                  QStringLiteral("Pic_Delete")};
    // The page: a.avi (paused by the page end), b.avi (playing), p03.jpg, s.wav.
    // A movie popup leaves the movie zoom as it was (200 % here), a picture popup puts it back
    // at 100 %. A sound's play state is not looked at ("?").
    QTest::newRow("picture") << QList<int>{2} << pictureItems << QStringList{QStringLiteral("Video_ZoomX_0")};
    QTest::newRow("paused movie") << QList<int>{0} << playerItems
                                  << QStringList{QStringLiteral("Video_Stop"), QStringLiteral("Video_ZoomX_3")};
    QTest::newRow("playing movie") << QList<int>{1} << playerItems
                                   << QStringList{QStringLiteral("Video_Play"), QStringLiteral("Video_ZoomX_3")};
    QStringList soundItems = playerItems;
    soundItems.insert(3, QStringLiteral("Pic_AttachPicFName"));
    QTest::newRow("sound") << QList<int>{3} << soundItems << QStringList{QStringLiteral("?")};
    QTest::newRow("picture after movie") << QList<int>{1, 2} << pictureItems
                                         << QStringList{QStringLiteral("Video_ZoomX_0")};
    QTest::newRow("movie after picture") << QList<int>{2, 1} << playerItems
                                         << QStringList{QStringLiteral("Video_Play"), QStringLiteral("Video_ZoomX_0")};
}

void TestCellInput::popupItems()
{
    QFETCH(QList<int>, presses);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, ticked);
    openAlbum(4);
    QString error;
    for (const char *clip : {"Pics/a.avi", "Pics/b.avi"}) {
        if (!MakeTestMovie(m_fx->path(QLatin1String(clip)), false, error, 3))
            QSKIP(qPrintable(error));
    }
    QVERIFY(!WriteToneWav(m_fx->path(QStringLiteral("Pics/s.wav")), 2).isEmpty());
    rename(QStringLiteral("p01.jpg"), QStringLiteral("a.avi"));
    rename(QStringLiteral("p02.jpg"), QStringLiteral("b.avi"));
    rename(QStringLiteral("p04.jpg"), QStringLiteral("s.wav"));
    openPage(4);
    QCOMPARE(m_page->cellItem(3).PicName.raw(), QStringLiteral("s.wav"));
    // One movie paused, one playing.
    m_page->MP1().at(0)->Pause();
    m_page->MP1().at(1)->Play();
    QCOMPARE(m_page->MP1().at(0)->PlayState(), 1);
    QTRY_COMPARE(m_page->MP1().at(1)->PlayState(), 2);
    // A zoom chosen for movies earlier.
    for (int i = 0; i <= 4; ++i)
        SetTicked(item("Video_ZoomX", i), i == 3);
    recordPopups();
    for (int cell : presses)
        rightPress(cell);
    QCOMPARE(m_popups.size(), presses.size());
    QCOMPARE(m_popups.last().shown, shown);
    if (ticked != QStringList{QStringLiteral("?")})
        QCOMPARE(m_popups.last().ticked, ticked);
    QCOMPARE(AlbumView.SelCell, qint16(presses.last()));
}

// ---- where the popup opens ---------------------------------------------------------------------

void TestCellInput::popupPosition_data()
{
    QTest::addColumn<int>("fitting");      // VwFitting: 1 fitted (display mode 1), 0 actual size
    QTest::addColumn<int>("scrollX");      // start of the view into the picture, actual size only
    QTest::addColumn<QPoint>("offset");    // twips from the pressed point on the screen

    QTest::newRow("fitted") << 1 << 0 << QPoint(140, -35);
    QTest::newRow("actual size, scrolled") << 0 << 300 << QPoint(0, -70);
}

void TestCellInput::popupPosition()
{
    QFETCH(int, fitting);
    QFETCH(int, scrollX);
    QFETCH(QPoint, offset);
    openAlbum(4, 1600, 1200);
    AlbumView.Pos.VwFitting = qint16(fitting);
    openPage(4);
    ImageView *image = m_page->Image1().at(2);
    QCOMPARE(image->displayMode(), fitting == 1 ? 1 : 0);
    if (scrollX > 0) {
        image->setViewStartX(scrollX);
        QCOMPARE(image->viewStartX(), scrollX);
    }
    recordPopups();
    // Near the control's corner: the formula scales by the control's size, scroll bars and all.
    const QPoint press(8, 6);
    rightPress(2, press);
    QCOMPARE(m_popups.size(), 1);
    // The point the user pressed, on the screen, and the popup's usual offset from it.
    const QPoint screen = image->viewport()->mapToGlobal(press);
    const QPoint expected(twipsToPixels(pixelsToTwips(screen.x()) + offset.x()),
                          twipsToPixels(pixelsToTwips(screen.y()) + offset.y()));
    // Within a few pixels: the point is scaled by the control's size, scroll bars included.
    QVERIFY2((m_popups.last().at - expected).manhattanLength() <= 5,
             qPrintable(QStringLiteral("popup at %1,%2, expected %3,%4")
                            .arg(m_popups.last().at.x())
                            .arg(m_popups.last().at.y())
                            .arg(expected.x())
                            .arg(expected.y())));
    // The zoom commands centre on the pressed picture pixel.
    QVERIFY(AlbumView.ZoomX > (fitting == 1 ? 8.0f : float(scrollX)));
    QVERIFY(AlbumView.ZoomY > 0);
}

// ---- the info line of the cell the user selects -------------------------------------------------

void TestCellInput::infoLineOfTheSelectedCell_data()
{
    QTest::addColumn<QString>("movie");  // the movie, in the page's name order among 64 x 48 pictures
    QTest::addColumn<int>("movieCell");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("minutes");   // the movie's minutes, else the picture's size

    QTest::newRow("a movie, a picture loaded last") << "a.avi" << 0 << 0 << "a.avi" << true;
    QTest::newRow("a picture, a movie loaded last") << "z.avi" << 3 << 1 << "p02.jpg" << false;
}

// On a page of four the user clicks a cell: the info line describes that cell's file, the
// minutes of a movie, the size of a picture, whatever kind of file the page loaded last. A
// movie's minutes come as soon as its player has found its length, without the media watch.
void TestCellInput::infoLineOfTheSelectedCell()
{
    QFETCH(QString, movie);
    QFETCH(int, movieCell);
    QFETCH(int, clicked);
    QFETCH(QString, file);
    QFETCH(bool, minutes);
    openAlbum(4);
    QString error;
    if (!MakeTestMovie(m_fx->path(QStringLiteral("Pics/") + movie), false, error, 3))
        QSKIP(qPrintable(error));
    rename(QStringLiteral("p%1.jpg").arg(movieCell + 1, 2, 10, QLatin1Char('0')), movie);
    openPage(4);
    QCOMPARE(m_page->cellItem(movieCell).PicName.raw(), movie);
    QVERIFY(m_page->MP1().at(movieCell)->isVisibleTo(m_page));
    recordForms();
    leftClick(clicked);
    QCOMPARE(AlbumView.SelCell, qint16(clicked));
    const QRegularExpression length(QStringLiteral(R"(\(\d+\.\d\d / \d+\.\d\d minutes\))"));
    if (minutes)
        QTRY_VERIFY_WITH_TIMEOUT(fileLine()->text().contains(length), 20000);
    const QString line = fileLine()->text();
    QVERIFY2(line.contains(file + QStringLiteral(" (")), qPrintable(line));
    QCOMPARE(line.contains(length), minutes);
    QVERIFY2(!line.contains(QStringLiteral("/ 0.00 minutes")), qPrintable(line));
    QCOMPARE(line.contains(QStringLiteral("(64 x 48 x")), !minutes);
}

// ---- the details dialog ------------------------------------------------------------------------

void TestCellInput::detailsWithoutEnlarge_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("Edit > Update Notes/Date") << "menu";
    QTest::newRow("toolbar Details") << "toolbar";
    QTest::newRow("picture popup") << "popup";
}

// On a page of four, each way to the details dialog opens it on the selected file at once: the
// enlarge window that a press on a cell opens does not come first.
void TestCellInput::detailsWithoutEnlarge()
{
    QFETCH(QString, route);
    openAlbum(6);
    openPage(4);
    recordForms();
    const qint16 selected = AlbumView.SelCell;
    QVERIFY(selected >= 0);
    if (route == QLatin1String("menu")) {
        Control<QAction>(m_main.get(), QStringLiteral("Edt_Notes"))->trigger();
    } else if (route == QLatin1String("toolbar")) {
        QAction *details = ToolbarButton(m_main->toolbar(), 7);
        QVERIFY(details);
        QCOMPARE(details->text(), QStringLiteral("Details"));
        details->trigger();
    } else {
        // A right press on cell 1, "&Change Notes, Date, Seq no, spped, etc." chosen.
        ModalSeam::setHandler(QStringLiteral("SEL_PIC_DROP_MENU"), [](const ModalRequest &, const std::function<int()> &) {
            return int(DropMenu()->menuAt(2)->actions().indexOf(DropMenu()->item(QStringLiteral("Pic_Upd_Pic_Info")))) + 1;
        });
        rightPress(1);
    }
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QCOMPARE(m_forms, QStringList{QStringLiteral("frmPhotoDetails")});
    QCOMPARE(AlbumView.SelCell, route == QLatin1String("popup") ? qint16(1) : selected);
}

// The picture popup from the keyboard, as in every desktop program: the Menu key or Shift+F10
// where the focus is opens the popup of that cell (the selected cell for the file line), for its
// kind of file, where a right press in the middle of the cell would open it.
void TestCellInput::popupKeys_data()
{
    QTest::addColumn<QString>("where"); // "picture", "player" or "file line"
    QTest::addColumn<int>("cell");      // the cell the focus is in (the file line: the selected one)
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("player");   // the player's items, else the picture's
    QTest::addColumn<qint16>("perPage");

    QTest::newRow("Menu on a picture") << "picture" << 2 << int(Qt::Key_Menu) << int(Qt::NoModifier) << false << qint16(4);
    QTest::newRow("Shift+F10 on a picture") << "picture" << 1 << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false
                                            << qint16(4);
    QTest::newRow("Menu in a movie's player") << "player" << 0 << int(Qt::Key_Menu) << int(Qt::NoModifier) << true
                                              << qint16(4);
    QTest::newRow("Shift+F10 on the file line") << "file line" << 3 << int(Qt::Key_F10) << int(Qt::ShiftModifier)
                                                << false << qint16(4);
    // One a page, nothing clicked yet: the page's keys go to its cell.
    QTest::newRow("Menu on the file line, one a page") << "file line" << 0 << int(Qt::Key_Menu) << int(Qt::NoModifier)
                                                       << true << qint16(1);
}

void TestCellInput::popupKeys()
{
    QFETCH(QString, where);
    QFETCH(int, cell);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, player);
    QFETCH(qint16, perPage);
    openAlbum(4);
    QString error;
    if (!MakeTestMovie(m_fx->path(QStringLiteral("Pics/a.avi")), false, error, 3))
        QSKIP(qPrintable(error));
    rename(QStringLiteral("p01.jpg"), QStringLiteral("a.avi"));
    openPage(perPage);
    QCOMPARE(AlbumView.SelCell, qint16(perPage - 1));
    // A movie's player takes its shape when the movie has loaded and told its size.
    if (player)
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->MP1().at(cell)->size().isEmpty(), 20000);
    recordPopups();
    QWidget *focus = where == QLatin1String("picture") ? static_cast<QWidget *>(m_page->Image1().at(cell))
                     : where == QLatin1String("player") ? static_cast<QWidget *>(m_page->MP1().at(cell))
                                                        : static_cast<QWidget *>(fileLine());
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(AlbumView.SelCell, qint16(cell));
    QCOMPARE(m_popups.last().shown.contains(QStringLiteral("Video_Play")), player);
    QCOMPARE(m_popups.last().shown.contains(QStringLiteral("Pic_Copy")), !player);
    // Over the cell's picture or player.
    QWidget *shown = player ? static_cast<QWidget *>(m_page->MP1().at(cell)) : m_page->Image1().at(cell);
    const QRect area(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    QVERIFY2(area.contains(m_popups.last().at),
             qPrintable(QStringLiteral("popup at %1,%2, cell %3,%4 %5x%6")
                            .arg(m_popups.last().at.x())
                            .arg(m_popups.last().at.y())
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())));
    // F10 alone opens nothing.
    QTest::keyClick(focus, Qt::Key_F10);
    QCOMPARE(m_popups.size(), 1);
}

void TestCellInput::noPopupWithoutFile()
{
    openAlbum(4);
    openPage(4);
    recordPopups();
    fileLine()->clear();
    const qint16 selected = AlbumView.SelCell;
    rightPress(2);
    QVERIFY(m_popups.isEmpty());
    QCOMPARE(AlbumView.SelCell, selected);
    QCOMPARE(m_page->LastCellButton, qint16(2));
}

// ---- F2 ---------------------------------------------------------------------------------------

void TestCellInput::repeatMove_data()
{
    QTest::addColumn<QString>("lastDrop");    // LastDropTag
    QTest::addColumn<QString>("target");      // RepeatTargetTag
    QTest::addColumn<bool>("confirmed");      // RepeatConfirmed
    QTest::addColumn<int>("answer");          // to the question, if one is asked
    QTest::addColumn<QString>("message");     // "" none
    QTest::addColumn<QString>("targetAfter");
    QTest::addColumn<bool>("confirmedAfter");

    const QString tag = QStringLiteral("S1/7/");
    const QString other = QStringLiteral("S1/9/");
    const QString ask = QStringLiteral("Are you sure to move the image to the subject Harbour?");
    QTest::newRow("no drop yet")
        << "" << "" << false << 1
        << "The F2 Repeat MOVE key only works after the first drop and move with the mouse ..." << "" << false;
    QTest::newRow("first repeat, yes") << tag << "" << false << 1 << ask << tag << true;
    QTest::newRow("first repeat, no") << tag << tag << false << 2 << ask << "" << false;
    QTest::newRow("same target again") << tag << tag << true << 1 << "" << tag << true;
    QTest::newRow("new target asks again") << other << tag << true << 1 << ask << other << true;
    QTest::newRow("new target refused") << other << tag << true << 2 << ask << "" << true;
}

void TestCellInput::repeatMove()
{
    QFETCH(QString, lastDrop);
    QFETCH(QString, target);
    QFETCH(bool, confirmed);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(QString, targetAfter);
    QFETCH(bool, confirmedAfter);
    openAlbum(4);
    openPage(4);
    m_page->LastDropTag = lastDrop;
    m_page->LastDropText = QStringLiteral("subject Harbour");
    m_page->RepeatTargetTag = target;
    m_page->RepeatConfirmed = confirmed;
    m_page->KeyCell = 1;
    ModalSeam::reset();
    ModalSeam::queueAnswer(answer);
    // The move itself may have its own messages; they are answered OK.
    ModalSeam::setAutoAnswer(true, 1);
    // The key reaches the handler from anywhere in the window, as F2 (113).
    QTest::keyClick(fileLine(), Qt::Key_F2);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    if (message.isEmpty()) {
        for (const ModalRequest &box : boxes)
            QVERIFY2(!box.text.startsWith(QLatin1String("Are you sure to move")) && !box.text.startsWith(QLatin1String("The F2")),
                     qPrintable(box.text));
    } else {
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.first().text, message);
    }
    QCOMPARE(m_page->RepeatTargetTag, targetAfter);
    QCOMPARE(m_page->RepeatConfirmed, confirmedAfter);
    QCOMPARE(m_page->LastDropTag, lastDrop);
    // The hourglass of the move is gone again.
    QVERIFY(!m_page->testAttribute(Qt::WA_SetCursor));
}

// ---- screenshot -------------------------------------------------------------------------------

void TestCellInput::popupScreenshot()
{
    openAlbum(4, 640, 480);
    paintBeachPictures(4);
    if (QTest::currentTestFailed())
        return;
    openPage(4);
    QString saved;
    ModalSeam::setHandler(QStringLiteral("SEL_PIC_DROP_MENU"), [&](const ModalRequest &request, const std::function<int()> &) {
        auto *menu = qobject_cast<QMenu *>(request.form.data());
        if (!menu)
            return 0;
        // The headless screen shows no popup: the menu is drawn where it would open over the
        // main window's picture.
        menu->ensurePolished();
        menu->adjustSize();
        const QPixmap menuPicture = menu->grab(QRect(QPoint(0, 0), menu->sizeHint()));
        QPixmap screen = m_main->grab();
        QPainter painter(&screen);
        painter.drawPixmap(m_main->mapFromGlobal(request.value.toPoint()), menuPicture);
        painter.end();
        const QString file = ScreenshotFolder() + QStringLiteral("/picture_popup.png");
        if (screen.save(file))
            saved = file;
        return 0;
    });
    rightPress(1, QPoint(60, 40));
    QVERIFY(!saved.isEmpty());
}

QTEST_MAIN(TestCellInput)
#include "tst_cellinput.moc"
