// Paging in the album page window: the page step on Timer1's states, the move to the wanted
// page, the end-of-scope question and auto play with the main window's controls.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "MediaFixtures.h"
#include "PageFixture.h"
#include "WindowHookDoubles.h"

#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/Forms.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/media/VoicePlayer.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"
#include "viewer/ExternalViewer.h"
#include "viewer/PageWindowHooks.h"
#include "viewer/PhotoInfo.h"
#include "viewer/PageSettings.h"
#include "viewer/frmPhoto.h"

#include "runtime/WindowHooks.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <memory>

// Drives the page window by hand: a test sets AlbumView.Pos.PageCmd, enables Timer1 and fires it,
// then looks at the cursor, the timers and the toolbar. Timer1 makes the step to another page,
// Timer2 then loads the cells one after the other, and Timer10 watches a running movie or
// document. PageFixture is a private base that supplies the album, the windows and the helpers.
class TestPaging : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showPage_data();
    void showPage();
    void fewerCellsUnloadsSurplus();
    void endOfScope_data();
    void endOfScope();
    void intervalStates_data();
    void intervalStates();
    void autoPlayStartAndStop();
    void stopDuringLoadKeepsPage();
    void toolbarKeepsItsPlacesWhileAPageLoads();
    void delayNeverReadsAsState_data();
    void delayNeverReadsAsState();
    void failingTickStopsAndSaysOnce_data();
    void failingTickStopsAndSaysOnce();

    void infoLine_data();
    void infoLine();
    void priceText_data();
    void priceText();
    void infoLineKeepsShownRow();
    void movieLengthOnceKnown();
    void displayStyleKeepsThePagePagedTo_data();
    void displayStyleKeepsThePagePagedTo();

    void voiceNote_data();
    void voiceNote();
    void voiceNoteDone();
    void endOfStream();
    void watchMedia_data();
    void watchMedia();
    void sliderScroll_data();
    void sliderScroll();

private:
    // Album Beach with subjects S1, S2, S3 of five pictures each, p01.jpg to p15.jpg, in the
    // scope level; the navigator on p01.
    void openAlbum(const QString &level = QStringLiteral("C"));
    // The main window with the page window as its child, 4 cells per page.
    void openWindows();
    // Toolbar buttons are found by their position. The tests use 18 for Slideshow and 19 for Stop,
    // of which one is visible at a time.
    QAction *button(int position) const { return ToolbarButton(Control<QToolBar>(m_main.get(), QStringLiteral("Toolbar1")), position); }
    QAction *autoPlayItem(int index) const { return ArrayControl<QAction>(m_main.get(), QStringLiteral("Ply_AutoPlay"), index); }
    // Where the shown toolbar buttons stand, once the toolbar has laid them out: by position.
    QMap<int, QRect> buttonPlaces() const;
};

void TestPaging::init()
{
    startPageTest();
}

void TestPaging::cleanup()
{
    endPageTest();
}

// The names run on across the subjects: S1 has p01 to p05, S2 p06 to p10 and S3 p11 to p15. An
// expected name therefore also tells which subject the page has reached. The navigator must be
// open before a page start can be set.
void TestPaging::openAlbum(const QString &level)
{
    addBeach({.subjects = 3, .rows = 5, .level = level, .folder = QString(), .width = 8, .height = 6, .fitted = false});
    openNavigator();
    pageStartsAt(1);
}

void TestPaging::openWindows()
{
    openPageWindow(4, QSize(1280, 800), Layout::AsLoaded);
    // The expected pages in this class are counted in steps of four rows, so the count is checked
    // here, where a wrong layout is easier to recognise than in a wrong picture name later.
    QCOMPARE(AlbumView.PicsPerPage, qint16(4));
}

// ---- the move to the wanted page -----------------------------------------------------------

void TestPaging::showPage_data()
{
    // With 4 cells a page, next goes from row 1 to 5 and from 5 to 9. From 13 it would need row 17
    // of 15: nothing is shown, or auto play starts over at p01. Previous from 3 would be row -1
    // and stops at the first row instead. Last goes to the very last row, not to the start of a
    // full page.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("autoPlay");
    QTest::addColumn<bool>("searchOn");
    QTest::addColumn<QString>("expected"); // "" : nothing shown, the cursor left alone

    QTest::newRow("next") << 1 << int(PageNext) << false << false << "p05.jpg";
    QTest::newRow("next across subjects") << 5 << int(PageNext) << false << false << "p09.jpg";
    QTest::newRow("next past the last page") << 13 << int(PageNext) << false << false << "";
    QTest::newRow("next past the last page, auto play") << 13 << int(PageNext) << true << false << "p01.jpg";
    QTest::newRow("previous to the first row") << 3 << int(PagePrevious) << false << false << "p01.jpg";
    QTest::newRow("previous a whole page") << 9 << int(PagePrevious) << false << false << "p05.jpg";
    QTest::newRow("previous on the first page") << 1 << int(PagePrevious) << false << false << "";
    QTest::newRow("previous, search on") << 3 << int(PagePrevious) << false << true << "";
    QTest::newRow("first") << 9 << int(PageFirst) << false << false << "p01.jpg";
    QTest::newRow("last") << 1 << int(PageLast) << false << false << "p15.jpg";
}

void TestPaging::showPage()
{
    QFETCH(int, start);
    QFETCH(int, command);
    QFETCH(bool, autoPlay);
    QFETCH(bool, searchOn);
    QFETCH(QString, expected);
    openAlbum();
    openWindows();
    // Opening the windows comes first, since it has cursor work of its own; the row wanted as page
    // start is set afterwards and is then what the command counts from.
    pageStartsAt(start);
    const QString before = currentPhoto();
    AlbumView.AutoPlayOn = autoPlay;
    AlbumView.SearchOn = searchOn;
    AlbumView.Pos.PageCmd = qint16(command);
    // The wait pointer is on before the step, as it is when a command is given. The step must take
    // it off if there is no page to show, and must leave it on while the cells are still loading.
    SetScreenBusy(true);
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));

    QVERIFY(!timer(QStringLiteral("Timer1"))->isEnabled());
    QCOMPARE(timer(QStringLiteral("Timer1"))->interval(), 1);
    if (expected.isEmpty()) {
        // Whether the cursor stayed is checked only for previous without a search. For the other
        // rows that show nothing, the test makes no statement about where the cursor stands.
        if (command == PagePrevious && !searchOn)
            QCOMPARE(currentPhoto(), before);
        QVERIFY(!ScreenBusy());
        QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
        QVERIFY(!AlbumView.PageLoading);
    } else {
        QCOMPARE(currentPhoto(), expected);
        QVERIFY(ScreenBusy());
        // A successful step ends by handing over: Timer1 is off, Timer2 is on and NextCell is 0,
        // so the loader begins with the first cell.
        QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
        QVERIFY(AlbumView.PageLoading);
        QCOMPARE(m_page->NextCell, qint16(0));
        QVERIFY(!AlbumView.MediaBusy);
        // A multi-cell page loading outside auto play can be stopped.
        if (!autoPlay) {
            QVERIFY(!button(18)->isVisible());
            QVERIFY(button(19)->isVisible());
            QVERIFY(!autoPlayItem(0)->isEnabled());
            QVERIFY(autoPlayItem(1)->isEnabled());
        }
    }
}

void TestPaging::fewerCellsUnloadsSurplus()
{
    openAlbum();
    openWindows();
    // openWindows lays 4 out; lay 8 out again as a display style would.
    qint16 count = 8, sx = -1, sy = -1;
    // A count of 8 with both steps at -1 asks for a fixed number per page. SetPageLayout only
    // records the wish; the cells are created by the page step fired in the next line.
    SetPageLayout(count, sx, sy);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QCOMPARE(m_page->LoadedCells, qint16(8));
    QVERIFY(FindControl(m_page, QStringLiteral("MP1_7")));
    // Gives the player of a cell that survives the change a file name. The check further down
    // wants it empty, so relaying out also clears the cells that are kept.
    m_page->MP1().at(0)->setFileName(m_fx->path(QStringLiteral("p01.jpg")));

    count = 4;
    SetPageLayout(count, sx, sy);
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QCOMPARE(m_page->LoadedCells, qint16(4));
    QCOMPARE(AlbumView.PicsPerPage, qint16(4));
    // Each cell consists of one control from each of these five arrays. Going from 8 to 4 must
    // remove numbers 4 to 7 in all five, and 3 must stay as the last one.
    for (const char *array : {"frame", "Image1", "Image2", "txtNotes", "MP1"}) {
        QVERIFY2(FindControl(m_page, QStringLiteral("%1_3").arg(QLatin1String(array))), array);
        for (int i = 4; i <= 7; ++i)
            QVERIFY2(!FindControl(m_page, QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(i)), array);
    }
    QVERIFY(m_page->MP1().at(0)->fileName().isEmpty());
    QCOMPARE(PendingMainAction, qint16(14));
}

// ---- the end-of-scope question -------------------------------------------------------------

void TestPaging::endOfScope_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("autoPlay");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question"); // "" : not asked
    QTest::addColumn<QString>("expected"); // the row the new page starts at, "" : nothing shown
    QTest::addColumn<QString>("levelAfter");

    const QString subject = QStringLiteral("End of this SUBJECT is reached, do you want to browse through the whole Album Collection?");
    const QString album = QStringLiteral("End of this ALBUM is reached, do you want to browse through the whole Album Collection?");
    QTest::newRow("subject, yes") << "S" << int(PageNext) << false << 1 << subject << "p09.jpg" << "C";
    QTest::newRow("subject, no") << "S" << int(PageNext) << false << 2 << subject << "" << "S";
    QTest::newRow("album") << "A" << int(PageNext) << false << 2 << album << "p09.jpg" << "A";
    QTest::newRow("collection") << "C" << int(PageNext) << false << 1 << "" << "p09.jpg" << "C";
    QTest::newRow("auto play") << "S" << int(PageNext) << true << 1 << "" << "p01.jpg" << "S";
    QTest::newRow("other command") << "S" << int(PageLast) << false << 1 << "" << "p05.jpg" << "S";
}

void TestPaging::endOfScope()
{
    QFETCH(QString, level);
    QFETCH(int, command);
    QFETCH(bool, autoPlay);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QString, expected);
    QFETCH(QString, levelAfter);
    openAlbum(level);
    openWindows();
    pageStartsAt(5);
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));
    // Set by hand to what a page that ended on the scope's last row leaves behind. The step reads
    // it to decide on the question, and it is back at 0 afterwards in each row, so the question
    // isn't asked twice for one end.
    m_page->PageEndStatus = NavAtEnd;
    m_page->OutlineKey = QStringLiteral("S1");
    AlbumView.AutoPlayOn = autoPlay;
    AlbumView.Pos.PageCmd = qint16(command);
    ModalSeam::setAutoAnswer(false);
    // A queued answer is used up by a box that appears. Where no question is expected it simply
    // remains in the queue, and the empty list of requests is the proof.
    ModalSeam::queueAnswer(answer);
    SetScreenBusy(true);
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));

    const QList<ModalRequest> asked = ModalRequestsOf(QStringLiteral("msg"));
    if (question.isEmpty()) {
        QVERIFY(asked.isEmpty());
        QCOMPARE(m_page->OutlineKey, QStringLiteral("S1"));
    } else {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().text, question);
        // A blank is added to the key when the question was asked, and not otherwise. The key then
        // differs from the outline's "S1", while it can still be read as the same entry.
        QCOMPARE(m_page->OutlineKey, QStringLiteral("S1 "));
    }
    QCOMPARE(AlbumView.Pos.SelLevel, levelAfter);
    QCOMPARE(timer(QStringLiteral("Timer2"))->isEnabled(), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(currentPhoto(), expected);
    QCOMPARE(m_page->PageEndStatus, qint16(0));
}

// ---- Timer1's Interval as state ------------------------------------------------------------

void TestPaging::intervalStates_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("steps"); // an ordinary step: the next page is shown

    QTest::newRow("stop in auto play") << 9 << 10 << false;
    QTest::newRow("stop while loading") << 8 << 10 << false;
    QTest::newRow("stopped") << 10 << 1 << true;
    QTest::newRow("ready") << 1 << 1 << true;
    QTest::newRow("delay") << 1500 << 1 << true;
}

void TestPaging::intervalStates()
{
    QFETCH(int, interval);
    QFETCH(int, after);
    QFETCH(bool, steps);
    openAlbum();
    openWindows();
    AlbumView.Pos.PageCmd = PageNext;
    timer(QStringLiteral("Timer1"))->setInterval(interval);
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    // FireTimer runs the tick at once, so neither a delay of 1500 nor one of 1 has to be waited
    // for, and the test controls how many ticks there are.
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(!timer(QStringLiteral("Timer1"))->isEnabled());
    QCOMPARE(timer(QStringLiteral("Timer1"))->interval(), after);
    QCOMPARE(currentPhoto(), steps ? QStringLiteral("p05.jpg") : QStringLiteral("p01.jpg"));
    QCOMPARE(timer(QStringLiteral("Timer2"))->isEnabled(), steps);

    // A later command from a menu then runs normally.
    if (!steps) {
        // The interval is 10 at this point, left by the stop. The same PageNext is still set, so
        // this tick has to carry it out, which shows that a stop uses up one tick and no more.
        timer(QStringLiteral("Timer1"))->setEnabled(true);
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
        QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));
    }
}

// ---- auto play -----------------------------------------------------------------------------

void TestPaging::autoPlayStartAndStop()
{
    openAlbum();
    openWindows();
    // The main window reaches the page window's functions through hooks. They have to be installed
    // before the menu click, or the click would not arrive at the paging code under test.
    InstallPageWindowHooks();
    QVERIFY(button(18)->isVisible());
    QVERIFY(!button(19)->isVisible());

    // Started from the main window's menu.
    m_main->Ply_AutoPlay_Click(0);
    QVERIFY(!button(18)->isVisible());
    QVERIFY(button(19)->isVisible());
    QVERIFY(!autoPlayItem(0)->isEnabled());
    QVERIFY(autoPlayItem(1)->isEnabled());
    QVERIFY(AlbumView.AutoPlayOn);
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(PageNext));
    QVERIFY(timer(QStringLiteral("Timer1"))->isEnabled());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));

    // The loader re-arms the page timer with a delay; a stop then asks only for the stop state.
    timer(QStringLiteral("Timer1"))->setInterval(1500);
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    m_main->Ply_AutoPlay_Click(1);
    QVERIFY(button(18)->isVisible());
    QVERIFY(!button(19)->isVisible());
    QVERIFY(autoPlayItem(0)->isEnabled());
    QVERIFY(!autoPlayItem(1)->isEnabled());
    QVERIFY(!AlbumView.AutoPlayOn);
    QVERIFY(!AlbumView.PageLoading);
    QCOMPARE(timer(QStringLiteral("Timer1"))->interval(), 9);
    QVERIFY(timer(QStringLiteral("Timer1"))->isEnabled());
    // Auto play went through the collection without touching the outline, so stopping asks for it
    // to be rebuilt. The request is posted and Timer4 is on to deliver it; it isn't carried out
    // inside the click.
    QCOMPARE(PostedPageCodes(), QList<int>{VcRebuildOutline});
    QVERIFY(timer(QStringLiteral("Timer4"))->isEnabled());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QCOMPARE(timer(QStringLiteral("Timer1"))->interval(), 10);
    // The tick after the stop changes the state from 9 to 10 but not the page, so the picture on
    // which the user stopped stays.
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));
}

QMap<int, QRect> TestPaging::buttonPlaces() const
{
    auto *toolbar = Control<QToolBar>(m_main.get(), QStringLiteral("Toolbar1"));
    // Showing or hiding an action only posts a layout request. Delivering it now makes the
    // geometry read below the current one; without it the buttons would still report their former
    // places.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QMap<int, QRect> places;
    for (int position = 1; position <= ToolbarButtonCount(toolbar); ++position) {
        QAction *action = ToolbarButton(toolbar, position);
        // A hidden action gets no entry, so the map's keys also say which buttons are shown.
        // Comparing two maps therefore compares visibility and place together.
        QWidget *button = action && action->isVisible() ? toolbar->widgetForAction(action) : nullptr;
        if (button)
            places.insert(position, button->geometry());
    }
    return places;
}

// While a page of several cells loads, Stop stands in for Slideshow: every button keeps its
// place, Stop takes Slideshow's, and they are back as they were once the page is loaded.
void TestPaging::toolbarKeepsItsPlacesWhileAPageLoads()
{
    openAlbum();
    openWindows();
    QVERIFY(button(18)->isVisible());
    const QMap<int, QRect> idle = buttonPlaces();
    // The buttons after Slideshow are the ones that would move if Stop took more or less room, so
    // the test insists that they are there before it relies on comparing them.
    QVERIFY(idle.contains(18) && idle.contains(21) && idle.contains(22) && idle.contains(23));

    AlbumView.Pos.PageCmd = PageNext;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(AlbumView.PageLoading);
    QVERIFY(button(19)->isVisible());
    QMap<int, QRect> loading = buttonPlaces();
    // take removes Stop from the map as it returns its rectangle. What is left can then be
    // compared as a whole with the idle map, from which Slideshow has been removed.
    QCOMPARE(loading.take(19), idle.value(18));
    QMap<int, QRect> others = idle;
    others.remove(18);
    QCOMPARE(loading, others);

    loadToEnd();
    QVERIFY(!AlbumView.PageLoading);
    QCOMPARE(buttonPlaces(), idle);
}

void TestPaging::stopDuringLoadKeepsPage()
{
    openAlbum(QStringLiteral("S"));
    openWindows();
    pageStartsAt(1);
    AlbumView.Pos.PageCmd = PageNext;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));
    QVERIFY(AlbumView.PageLoading);
    // The loader took the first cell's row as the page start and turned the command into next.
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
    const BookmarkVar pageStart = PageRows().BmPhotoPage;

    qint16 stop = 1;
    SetAutoPlay(stop);
    // A stop outside auto play asks with 8, where a stop in auto play asks with 9. Both end in 10,
    // but the first belongs to a page that is still loading.
    QCOMPARE(timer(QStringLiteral("Timer1"))->interval(), 8);
    QVERIFY(!AlbumView.PageLoading);
    // Scope "S": no outline rebuild is posted.
    QVERIFY(!timer(QStringLiteral("Timer4"))->isEnabled());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));
    QVERIFY(PageRows().BmPhotoPage == pageStart);
    QVERIFY(!AlbumView.PageLoading);
    QCOMPARE(timer(QStringLiteral("Timer1"))->interval(), 10);
}

// Timer1's small intervals are states, so a delay must not fall among them. Anything under 100 is
// raised to 100: 0, 9 and 60 alike. 100 itself and longer delays pass unchanged, and 100000 must
// come through whole.
void TestPaging::delayNeverReadsAsState_data()
{
    QTest::addColumn<qint64>("delay");
    QTest::addColumn<int>("interval");
    QTest::newRow("ordinary") << qint64(1500) << 1500;
    QTest::newRow("zero") << qint64(0) << 100;
    QTest::newRow("stop state") << qint64(9) << 100;
    QTest::newRow("first show state") << qint64(60) << 100;
    QTest::newRow("shortest") << qint64(100) << 100;
    QTest::newRow("longer than a minute") << qint64(100000) << 100000;
}

void TestPaging::delayNeverReadsAsState()
{
    QFETCH(qint64, delay);
    QFETCH(int, interval);
    QCOMPARE(PageDelayInterval(delay), interval);
}

// ---- the title and file line --------------------------------------------------------------

// Auto play on an album whose database can no longer be read (its disk pulled out): the tick
// that fails stops its timer and says so once, auto play ends and the toolbar's button says
// "Slideshow" again. Before, the guard showed the failure and left the timer running, so the
// same box came back after every OK.
void TestPaging::failingTickStopsAndSaysOnce_data()
{
    QTest::addColumn<QString>("failing");
    QTest::newRow("the page step") << "Timer1";
    QTest::newRow("the cell loader") << "Timer2";
}

void TestPaging::failingTickStopsAndSaysOnce()
{
    QFETCH(QString, failing);
    openAlbum();
    openWindows();
    InstallPageWindowHooks();
    QStringList told;
    // Collects the text of each message box and answers 1 straight away, so that a box coming back
    // again and again shows up as a longer list and not as a test that hangs.
    ModalSeam::setHandler(QStringLiteral("msg"), [&told](const ModalRequest &request, const std::function<int()> &) {
        told << request.text;
        return 1;
    });
    m_main->Ply_AutoPlay_Click(0);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    // Either timer needs its own starting point. Loading the page to its end lets auto play arm
    // Timer1 for the next page. Left half loaded, the page still has Timer2 running for the
    // remaining cells.
    if (failing == QLatin1String("Timer1"))
        loadToEnd();
    QVERIFY(timer(failing)->isEnabled());

    AlbumView.DbPhoto->close();
    // Five ticks are offered although the first should be the last to do anything. A timer left on
    // would fail again at each of them, and the list would hold up to five messages instead of
    // one.
    for (int tick = 0; tick < 5; ++tick)
        FireTimer(m_page, failing);
    QVERIFY2(told.size() == 1, qPrintable(told.join(QLatin1Char('|'))));
    QVERIFY(!timer(QStringLiteral("Timer1"))->isEnabled());
    QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
    QVERIFY(!AlbumView.AutoPlayOn);
    QVERIFY(!AlbumView.PageLoading);
    QVERIFY(button(18)->isVisible());
    QVERIFY(!button(19)->isVisible());
    QVERIFY(autoPlayItem(0)->isEnabled());
}

// The rows vary one part of the line each. A sequence number of 0 leaves out "SeqNo=", 16777216
// colours are written as 16M, and a hidden picture view leaves the place after the last x empty.
// The date follows DateFormat, the time keeps its form.
void TestPaging::infoLine_data()
{
    QTest::addColumn<qint32>("seqNo");
    QTest::addColumn<bool>("dmy");
    QTest::addColumn<bool>("imageShown");
    QTest::addColumn<int>("colours");
    QTest::addColumn<QString>("info"); // after the path

    QTest::newRow("picture") << 7 << false << true << 256 << " (800 x 600 x 256) SeqNo=7 July 04, 2010 09:05:00am  ";
    QTest::newRow("day first") << 7 << true << true << 256 << " (800 x 600 x 256) SeqNo=7 04.07.2010 09:05:00am  ";
    QTest::newRow("no sequence number") << 0 << false << true << 256 << " (800 x 600 x 256) July 04, 2010 09:05:00am  ";
    QTest::newRow("true colour") << 0 << false << true << 16777216 << " (800 x 600 x 16M) July 04, 2010 09:05:00am  ";
    QTest::newRow("picture view hidden") << 7 << false << false << 256 << " (800 x 600 x) SeqNo=7 July 04, 2010 09:05:00am  ";
}

void TestPaging::infoLine()
{
    QFETCH(qint32, seqNo);
    QFETCH(bool, dmy);
    QFETCH(bool, imageShown);
    QFETCH(int, colours);
    QFETCH(QString, info);
    // Builds its own album instead of using openAlbum, because the line is compared character by
    // character and needs a known size of 800 x 600, a fixed date and time and a chosen sequence
    // number.
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    const qint32 album = m_fx->addAlbum(QStringLiteral("Beach"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Holiday"));
    m_fx->writePicture(QStringLiteral("beach.jpg"), 800, 600);
    m_fx->addPhoto(album, subject, QStringLiteral("beach.jpg"), QDate(2010, 7, 4), QTime(9, 5), 0, seqNo);
    AlbumView.Pos.SelLevel = QStringLiteral("C");
    AlbumView.Pos.VwSequence = OrderByPicName;
    qint16 status = -1;
    status = qint16(get_PhotoRecFiltered(NavOpen, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    status = qint16(get_PhotoRecFiltered(NavFirst, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    QCOMPARE(status, qint16(0));
    AlbumView.DateFormat = dmy ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("mmmm dd, yyyy");
    openWindows();

    // The picture's format decides the colour count the view reports: an indexed image with a
    // table of 256 entries gives 256, a 32-bit one 16777216. The table is set before filling, as
    // index 0 must exist.
    QImage picture(800, 600, colours == 256 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (colours == 256) {
        picture.setColorCount(256);
        picture.fill(0);
    } else {
        picture.fill(Qt::white);
    }
    ImageView *image = m_page->Image1().at(0);
    image->setPicture(picture);
    image->setVisible(imageShown);
    QCOMPARE(image->ImageColors(), colours);
    PhotoSlot slot;
    slot.PicName = QStringLiteral("beach.jpg");
    slot.ImageView = image;
    slot.MediaView = m_page->MP1().at(0);
    // A leftover position from an earlier movie. Showing the line for a picture must put it back
    // to 0, so that the next movie doesn't start in the middle.
    AlbumView.LastVideoPos = 3;
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    auto *line = Control<QLineEdit>(m_page, QStringLiteral("lblFileName"));
    ShowPhotoInfo(slot, AlbumView, title, line);
    QCOMPARE(line->text(), m_fx->path(QStringLiteral("beach.jpg")) + info);
    QCOMPARE(title->text(), QStringLiteral("Beach - Holiday"));
    QCOMPARE(AlbumView.LastVideoPos, 0.0f);
    // isVisibleTo asks whether the slider would show if the page window did, so the answer doesn't
    // depend on the window being on the screen.
    QVERIFY(!Control<QSlider>(m_page, QStringLiteral("HS1"))->isVisibleTo(m_page));

    // A document shown in its own program: the cell's player holds no file, both figures 0.
    slot.MediaShown = true;
    // Copies the row's values out of the cursors. The overload used next takes this copy, so the
    // line can be written for a cell after the cursors have moved on.
    const CellRow row = CellRow::fromCursors(PageRows());
    ShowPhotoInfo(slot, AlbumView, row, title, line);
    QVERIFY(line->text().startsWith(m_fx->path(QStringLiteral("beach.jpg")) + QStringLiteral(" (0.00 / 0.00 minutes) ")));
    QVERIFY(Control<QSlider>(m_page, QStringLiteral("HS1"))->isVisibleTo(m_page));
    if (QByteArray(QTest::currentDataTag()) == "picture") {
        image->setVisible(true);
        m_page->ArrangePage();
        QVERIFY(!SaveScreenshot(m_main.get(), QStringLiteral("page_info_line")).isEmpty());
    }

    // Nothing while the program closes.
    ClosingDown = true;
    line->setText(QStringLiteral("kept"));
    ShowPhotoInfo(slot, AlbumView, title, line);
    QCOMPARE(line->text(), QStringLiteral("kept"));
    ClosingDown = false;
}

// A movie just handed to its player: the line gives no length (nor "0.00 minutes") and shows no
// slider until the player has found the length; then the length and the slider.
void TestPaging::movieLengthOnceKnown()
{
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    const qint32 album = m_fx->addAlbum(QStringLiteral("Beach"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Holiday"));
    QString error;
    // The movie has to be encoded on the spot, which needs support from the machine's media
    // libraries. Where that is lacking, the test is skipped with the reason and doesn't count as
    // failed.
    if (!MakeTestMovie(m_fx->path(QStringLiteral("clip.avi")), false, error, 3))
        QSKIP(qPrintable(error));
    m_fx->addPhoto(album, subject, QStringLiteral("clip.avi"), QDate(2010, 7, 4), QTime(9, 5), 0, 7);
    AlbumView.Pos.SelLevel = QStringLiteral("C");
    AlbumView.Pos.VwSequence = OrderByPicName;
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    qint16 status = -1;
    status = qint16(get_PhotoRecFiltered(NavOpen, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    status = qint16(get_PhotoRecFiltered(NavFirst, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    QCOMPARE(status, qint16(0));
    openWindows();

    MediaView *player = m_page->MP1().at(0);
    player->setFileName(m_fx->path(QStringLiteral("clip.avi")));
    PhotoSlot slot;
    slot.PicName = QStringLiteral("clip.avi");
    slot.MediaView = player;
    slot.MediaShown = true;
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    auto *line = Control<QLineEdit>(m_page, QStringLiteral("lblFileName"));
    auto *slider = Control<QSlider>(m_page, QStringLiteral("HS1"));
    // The length arrives through the event loop, which hasn't run since the file was set. That
    // makes the first state certain here and not a matter of how fast the player is.
    QVERIFY(!player->durationKnown()); // nothing has come back from the player yet
    ShowPhotoInfo(slot, AlbumView, title, line);
    QCOMPARE(line->text(), m_fx->path(QStringLiteral("clip.avi")) + QStringLiteral(" (length not known yet) SeqNo=7 July 04, 2010 09:05:00am  "));
    QVERIFY(!slider->isVisibleTo(m_page));

    QTRY_VERIFY_WITH_TIMEOUT(player->durationKnown(), 20000);
    ShowPhotoInfo(slot, AlbumView, title, line);
    QVERIFY2(line->text().startsWith(m_fx->path(QStringLiteral("clip.avi")) + QStringLiteral(" (0.0")), qPrintable(line->text()));
    // The movie lasts 3 seconds: 3 / 60 = 0.05 minutes, and the slider counts hundredths of a
    // minute, hence its maximum of 5. The position before the slash may already have moved, so
    // just its beginning is compared.
    QVERIFY2(line->text().contains(QStringLiteral(" / 0.05 minutes) SeqNo=7")), qPrintable(line->text()));
    QVERIFY(slider->isVisibleTo(m_page));
    QCOMPARE(slider->maximum(), 5);
    player->setFileName(QString());
}

// A sales price above 0 wins over the unit price, and a sales price of 0 falls back to it. Null or
// a negative sales price gives no text at all, even with a unit price of 7.50 at hand.
void TestPaging::priceText_data()
{
    QTest::addColumn<QVariant>("sales");
    QTest::addColumn<QVariant>("unit");
    QTest::addColumn<QString>("price");
    QTest::newRow("unit price") << QVariant(0.0) << QVariant(7.5) << "$7.50";
    QTest::newRow("sales price") << QVariant(3.0) << QVariant(7.5) << "$3.00";
    QTest::newRow("both 0") << QVariant(0.0) << QVariant(0.0) << "";
    QTest::newRow("sales Null") << QVariant() << QVariant(7.5) << "";
    QTest::newRow("negative") << QVariant(-2.0) << QVariant(7.5) << "";
}

void TestPaging::priceText()
{
    QFETCH(QVariant, sales);
    QFETCH(QVariant, unit);
    QFETCH(QString, price);
    openAlbum();
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET SalesPrice = ?, UnitPrice = ?"), {sales, unit});
    pageStartsAt(1);
    QCOMPARE(PriceText(PageRows().RsPhoto), price);
}

void TestPaging::infoLineKeepsShownRow()
{
    openAlbum();
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET SeqNo = 4, PicDate = '2010-07-04' WHERE PicName = 'p04.jpg'"));
    openWindows();
    pageStartsAt(4);
    // The copy is taken while the cursors stand on p04. They are then moved to p09, which belongs
    // to S2, so a line written from the cursors would give "Beach - S2" and no sequence number 4.
    const CellRow shown = CellRow::fromCursors(PageRows());
    // The loader has stepped on since.
    pageStartsAt(9);
    PhotoSlot slot;
    slot.PicName = QStringLiteral("p04.jpg");
    slot.ImageView = m_page->Image1().at(0);
    auto *line = Control<QLineEdit>(m_page, QStringLiteral("lblFileName"));
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    ShowPhotoInfo(slot, AlbumView, shown, Control<QLabel>(m_page, QStringLiteral("lblTitle")), line);
    QVERIFY2(line->text().contains(QStringLiteral("SeqNo=4 July 04, 2010")), qPrintable(line->text()));
    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), QStringLiteral("Beach - S1"));
}

// One picture is on a page, so the steps count the rows after p01: 2 steps reach p03, the first of
// S2, and 4 reach z01 in the next album. With 5 steps the page starts at the last row of all,
// where the second of the two new cells has nothing left to show.
void TestPaging::displayStyleKeepsThePagePagedTo_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("title");
    QTest::newRow("within the first subject") << 1 << "p02.jpg" << "Beach - S1";
    QTest::newRow("into the next subject") << 2 << "p03.jpg" << "Beach - S2";
    QTest::newRow("on within the next subject") << 3 << "p04.jpg" << "Beach - S2";
    QTest::newRow("into the next album") << 4 << "z01.jpg" << "Zeta - Dunes";
    QTest::newRow("on within the next album") << 5 << "z02.jpg" << "Zeta - Dunes";
}

void TestPaging::displayStyleKeepsThePagePagedTo()
{
    QFETCH(int, steps);
    QFETCH(QString, shown);
    QFETCH(QString, title);
    // The whole collection, one a page: Beach (S1 p01 p02, S2 p03 p04), then Zeta (Dunes z01 z02).
    addBeach({.subjects = 2, .rows = 2, .level = QStringLiteral("C"), .width = 8, .height = 6, .fitted = false});
    const qint32 zeta = m_fx->addAlbum(QStringLiteral("Zeta"));
    const qint32 dunes = m_fx->addSubject(zeta, QStringLiteral("Dunes"), m_path);
    for (const QString name : {"z01.jpg", "z02.jpg"}) {
        m_fx->writePicture(QStringLiteral("Pics/") + name, 8, 6);
        m_fx->addPhoto(zeta, dunes, name, QDate(2004, 3, 5), QTime(12, 0), m_path);
    }
    QStringList told;
    ModalSeam::setHandler(QStringLiteral("msg"), [&told](const ModalRequest &request, const std::function<int()> &) {
        told << request.text;
        return 1;
    });
    openNavigator();
    pageStartsAt(1);
    openPageWindow(1);
    // Shows the first page before any step is made, so that each PageNext starts from a loaded
    // page, as it does for a user. From p01 the loop then goes on by one row at a time.
    runPage(PageRedisplay);
    for (int i = 0; i < steps; ++i)
        runPage(PageNext);
    QVERIFY2(fileLine()->text().contains(shown), qPrintable(fileLine()->text()));

    // View > Display Style > 2 Photos/Movies Per Page, then the page it lays out.
    ArrayControl<QAction>(m_main.get(), QStringLiteral("Vw_Style"), 1)->trigger();
    // Joining the messages puts their text into the failure report. There should be none: changing
    // the display style must find the page's row again without complaint.
    QCOMPARE(told.join(QLatin1Char('|')), QString());
    // Checked twice, before and after the new layout is run. The first shows that the menu click
    // itself left the cursor on the page's first row, the second that loading two cells began
    // there.
    QCOMPARE(currentPhoto(), shown);
    runPage(PageRedisplay);
    QCOMPARE(told, QStringList());
    QVERIFY2(fileLine()->text().contains(shown), qPrintable(fileLine()->text()));
    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), title);
}

// ---- voice notes and the end of a movie ----------------------------------------------------

void TestPaging::voiceNote_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("note"); // written beside it; "" : none
    QTest::addColumn<bool>("voiceOn");
    QTest::addColumn<bool>("plays");

    QTest::newRow("note in capitals") << "beach.jpg" << "BEACH.WAV" << true << true;
    QTest::newRow("voice off") << "beach.jpg" << "BEACH.WAV" << false << false;
    QTest::newRow("dots in the name") << "a.b.jpg" << "a.b.WAV" << true << true;
    QTest::newRow("name up to the first dot is not the note") << "a.b.jpg" << "a.WAV" << true << false;
    QTest::newRow("no note") << "beach.jpg" << "" << true << false;
}

void TestPaging::voiceNote()
{
    QFETCH(QString, file);
    QFETCH(QString, note);
    QFETCH(bool, voiceOn);
    QFETCH(bool, plays);
    openAlbum();
    openWindows();
    m_fx->writePicture(file);
    if (!note.isEmpty())
        QVERIFY(!WriteToneWav(m_fx->path(note), 0.3).isEmpty());
    AlbumView.VoiceOn = voiceOn;
    // A dialog left the current folder elsewhere: the note is still found below the album.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    m_page->PlayVoice(file);
    // The folder is put back before the checks. A failing check leaves the function at once, and
    // the process would otherwise stay in a temporary folder that is deleted on the way out.
    QDir::setCurrent(before);
    auto *voice = Control<VoicePlayer>(m_page, QStringLiteral("MMControl1"));
    QCOMPARE(AlbumView.MediaBusy, plays);
    if (plays) {
        QCOMPARE(voice->fileName(), m_fx->path(note));
        // MediaBusy holds auto play back while the note sounds, and VoiceWatch is the guard in
        // case its end isn't reported. Here the tone of 0.3 seconds ends by itself, so the flag
        // must fall well before the 10 seconds are over.
        QVERIFY(timer(QStringLiteral("VoiceWatch"))->isEnabled());
        // The end of the note frees the page.
        QTRY_VERIFY_WITH_TIMEOUT(!AlbumView.MediaBusy, 10000);
        QCOMPARE(voice->mode(), int(VoicePlayer::NotOpen));
    } else {
        QCOMPARE(voice->mode(), int(VoicePlayer::NotOpen));
    }
}

void TestPaging::voiceNoteDone()
{
    openAlbum();
    openWindows();
    m_fx->writePicture(QStringLiteral("beach.jpg"));
    QVERIFY(!WriteToneWav(m_fx->path(QStringLiteral("beach.wav")), 3).isEmpty());
    AlbumView.VoiceOn = true;
    m_page->PlayVoice(QStringLiteral("beach.jpg"));
    QVERIFY(AlbumView.MediaBusy);
    // The note started for the next cell supersedes this one: its Done(2) changes nothing.
    m_page->MMControl1_Done(VoicePlayer::Superseded);
    QVERIFY(AlbumView.MediaBusy);
    // A note that never reports its end frees the page after its length and 2 s, once it has
    // opened (until then, after the limit for opening).
    QCOMPARE(timer(QStringLiteral("VoiceWatch"))->interval(), frmPhoto::VoiceOpenLimitMs);
    auto *voice = Control<VoicePlayer>(m_page, QStringLiteral("MMControl1"));
    QVERIFY(voice);
    // The spy has to be in place before the event loop runs. wait runs it until Opened arrives or
    // 20 seconds have passed, and its result says which of the two happened.
    QSignalSpy opened(voice, &VoicePlayer::Opened);
    QVERIFY(opened.wait(20000));
    QVERIFY(timer(QStringLiteral("VoiceWatch"))->isEnabled());
    // The tone lasts 3 seconds, so the watch is set to 3000 + 2000 = 5000 ms. The 100 ms above
    // that allow for a file that is reported as slightly longer.
    QVERIFY(timer(QStringLiteral("VoiceWatch"))->interval() >= 5000);
    QVERIFY(timer(QStringLiteral("VoiceWatch"))->interval() <= 5100);
    // Fired by hand while the note is still playing, which stands for a note whose end isn't
    // reported. The page must be freed and the watch must be off, as it has done its work.
    QVERIFY(FireTimer(m_page, QStringLiteral("VoiceWatch")));
    QVERIFY(!AlbumView.MediaBusy);
    QVERIFY(!timer(QStringLiteral("VoiceWatch"))->isEnabled());

    // A note failing while it plays frees the page too.
    m_page->PlayVoice(QStringLiteral("beach.jpg"));
    QVERIFY(AlbumView.MediaBusy);
    m_page->MMControl1_Done(VoicePlayer::Failure);
    QVERIFY(!AlbumView.MediaBusy);
}

// The end of a movie clears the busy flag and the position and stops the watch timer in either
// mode. Only in auto play does it also turn the command into PageNext; outside it the user's page
// stays as it is.
void TestPaging::endOfStream()
{
    openAlbum();
    openWindows();
    for (bool autoPlay : {false, true}) {
        AlbumView.AutoPlayOn = autoPlay;
        AlbumView.MediaBusy = true;
        AlbumView.LastVideoPos = 12;
        AlbumView.Pos.PageCmd = PageRedisplay;
        timer(QStringLiteral("Timer10"))->setEnabled(true);
        m_page->MP1_EndOfStream();
        QVERIFY(!AlbumView.MediaBusy);
        QCOMPARE(AlbumView.LastVideoPos, 0.0f);
        QVERIFY(!timer(QStringLiteral("Timer10"))->isEnabled());
        QCOMPARE(AlbumView.Pos.PageCmd, autoPlay ? qint16(PageNext) : qint16(PageRedisplay));
    }
}

// ---- the media watch and the position slider ---------------------------------------------

void TestPaging::watchMedia_data()
{
    QTest::addColumn<QString>("opener"); // the desktop's opener: "" none started, else its script
    QTest::addColumn<bool>("autoPlay");
    QTest::addColumn<bool>("slideShow");
    QTest::addColumn<bool>("goesOn"); // the wait for the document ends

    QTest::newRow("document's program exited") << "exit 0" << true << false << true;
    QTest::newRow("document's program still open") << "exec sleep 60" << true << false << false;
    QTest::newRow("outside auto play") << "exit 0" << false << false << false;
    QTest::newRow("full-screen show open") << "" << true << true << false;
}

void TestPaging::watchMedia()
{
    QFETCH(QString, opener);
    QFETCH(bool, autoPlay);
    QFETCH(bool, slideShow);
    QFETCH(bool, goesOn);
    openAlbum();
    openWindows();
    auto *watch = timer(QStringLiteral("Timer10"));

    // The volume the user set on the selected cell's player carries over to the next movies.
    AlbumView.SelCell = 2;
    m_page->MP1().at(2)->setVolume(-1500);
    // CellSlot points to cell 0 while the volume was set on cell 2. A VideoStartVol of -1500 can
    // therefore only have come from the selected cell's player, not from the one loaded last.
    m_page->CellSlot.MediaView = m_page->MP1().at(0);
    m_page->CellSlot.ImageView = m_page->Image1().at(0);

    // A fake desktop opener: a document opened in "its own program".
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    if (!opener.isEmpty()) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + opener.toUtf8() + "\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The script is named xdg-open and its folder goes to the front of PATH, so it is found
        // before the desktop's own. PATH is put back right after the start, so that later tests
        // see the machine's programs again.
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        m_fx->writeFile(QStringLiteral("letter.doc"));
        OpenExternalFile(m_fx->path(QStringLiteral("letter.doc")));
        qputenv("PATH", path);
        // Where the program is meant to have exited, the test waits until that has been noticed; a
        // tick fired too early would see it still running. "exec sleep 60" replaces the shell, so
        // the process that was started is the one that stays open.
        if (goesOn)
            QTRY_VERIFY_WITH_TIMEOUT(!IsExternalViewerOpen(QStringLiteral("DOC")), 10000);
        else if (autoPlay)
            QVERIFY(IsExternalViewerOpen(QStringLiteral("DOC")));
    }
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("letter.doc"));
    AlbumView.AutoPlayOn = autoPlay;
    AlbumView.MediaBusy = true;
    AlbumView.Pos.PageCmd = PageRedisplay;
    SlideFromAlbum = slideShow;
    watch->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer10")));
    // Closed before the checks, since a failing check returns at once and the sleeping program
    // would outlive the test.
    CloseExternalFile(OpenDocPath);

    if (slideShow) {
        QVERIFY(!watch->isEnabled());
        // With the show open the tick switches the watch off and returns: the volume is not read,
        // so it is still 0, and the page stays busy until the show is over.
        QCOMPARE(AlbumView.VideoStartVol, 0);
        QVERIFY(AlbumView.MediaBusy);
        return;
    }
    QCOMPARE(AlbumView.VideoStartVol, -1500);
    QCOMPARE(AlbumView.MediaBusy, !goesOn);
    QCOMPARE(AlbumView.Pos.PageCmd, goesOn ? qint16(PageNext) : qint16(PageRedisplay));
    // As long as the wait goes on, the watch has to stay enabled to look again. Once it has ended,
    // the watch is off and PageNext is set for the page step.
    QCOMPARE(watch->isEnabled(), !goesOn);
}

// A value in hundredths of a minute times 0.6 gives seconds: 50 becomes 30 and 100 becomes 60. The
// value 0 goes to second 1, not to 0.
void TestPaging::sliderScroll_data()
{
    QTest::addColumn<int>("value");  // hundredths of a minute
    QTest::addColumn<bool>("paused");
    QTest::addColumn<double>("position");

    QTest::newRow("half a minute, paused") << 50 << true << 30.0;
    QTest::newRow("one minute, playing") << 100 << false << 60.0;
    QTest::newRow("start") << 0 << true << 1.0;
}

void TestPaging::sliderScroll()
{
    QFETCH(int, value);
    QFETCH(bool, paused);
    QFETCH(double, position);
    openAlbum();
    openWindows();
    QVERIFY(!WriteToneWav(m_fx->path(QStringLiteral("song.wav")), 120).isEmpty());
    MediaView *player = m_page->MP1().at(0);
    player->setFileName(m_fx->path(QStringLiteral("song.wav")));
    QCOMPARE(player->PlayState(), 2);
    // The player must know its length before it is asked to jump. The tone of 120 seconds leaves
    // room for the largest jump here, to second 60.
    QTRY_VERIFY(player->duration() > 119);
    if (paused) {
        player->Pause();
        QTRY_COMPARE(player->PlayState(), 1);
    }
    m_page->CellSlot.MediaView = player;
    auto *slider = Control<QSlider>(m_page, QStringLiteral("HS1"));
    // The range of 200 hundredths is the two minutes of the tone. It is set first, because a
    // slider cuts a value to its range and its default maximum of 99 would turn 100 into 99.
    slider->setRange(0, 200);
    slider->setValue(value);
    m_page->HS1_Scroll();
    // The player may run on between the jump and this reading, so half a second is allowed.
    // LastVideoPos is the place asked for, not the one read back, and is compared exactly.
    QVERIFY(qAbs(player->currentPosition() - position) < 0.5);
    QCOMPARE(double(AlbumView.LastVideoPos), position);
    // State 2 is playing and 1 is paused. Moving the slider starts a paused player again, and
    // Timer10 is on afterwards to watch it.
    QTRY_COMPARE(player->PlayState(), 2);
    QVERIFY(timer(QStringLiteral("Timer10"))->isEnabled());
    player->setFileName(QString());
}

QTEST_MAIN(TestPaging)
#include "tst_paging.moc"
