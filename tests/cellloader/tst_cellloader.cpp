// The album page's cell loader: a cell per tick of Timer2 from the current row, and every cell
// after it whose picture is ready; the cell's rectangle and notes strip, the page end with its
// selection or auto-play delay, the redraw of what the cells hold, movies holding the page, and
// the media watch over the loaded cells.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "HostileNames.h"
#include "MediaFixtures.h"
#include "PageFixture.h"
#include "PagePosts.h"
#include "ThreadClock.h"
#include "WindowCost.h"
#include "WindowStretch.h"
#include "WindowHookDoubles.h"

#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "shell/frmMain.h"
#include "viewer/PageWindowHooks.h"
#include "viewer/CellDisplay.h"
#include "viewer/PageSettings.h"
#include "viewer/frmPhoto.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMutex>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScreen>
#include <QSemaphore>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds every decode (or, with Headers, every header read) of the files named (by file name) on
// its worker until they are let go or this goes: their pictures are still on their way meanwhile.
class HeldDecodes
{
public:
    enum Held_ { Decodes, Headers };
    explicit HeldDecodes(const QStringList &names, Held_ what = Decodes)
        : m_held(std::make_shared<Held>()), m_what(what)
    {
        m_held->names = names;
        watch([held = m_held](const QString &path, const QSize &) {
            const QString name = QFileInfo(path).fileName();
            for (;;) {
                {
                    QMutexLocker lock(&held->lock);
                    if (!held->names.contains(name))
                        return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~HeldDecodes()
    {
        letGo(QString());
        watch(nullptr);
    }
    // Lets the file's decodes go on; "" lets all go.
    void letGo(const QString &name)
    {
        QMutexLocker lock(&m_held->lock);
        if (name.isEmpty())
            m_held->names.clear();
        else
            m_held->names.removeAll(name);
    }

private:
    struct Held
    {
        QMutex lock;
        QStringList names;
    };
    void watch(PictureDecoder::DecodeWatch watch) const
    {
        if (m_what == Headers)
            PictureDecoder::setHeaderWatch(std::move(watch));
        else
            PictureDecoder::setDecodeWatch(std::move(watch));
    }
    std::shared_ptr<Held> m_held;
    Held_ m_what;
};

} // namespace

class TestCellLoader : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slotRect_data();
    void slotRect();
    void musicFile_data();
    void musicFile();

    void lastPageOfSubject();
    void autoPlayWrapsAndDelays_data();
    void autoPlayWrapsAndDelays();
    void redrawKeepsWhatCellsHold();
    void moviesPlayAndHold();
    void readyCellsInOneTick_data();
    void readyCellsInOneTick();
    void readyCellsInRunsOfATick();
    void cellWaitsForItsPicture();
    void firstCellComesAtOnce();
    void choiceWhileLoadingIsKept_data();
    void choiceWhileLoadingIsKept();
    void cellSelectedBeforeItsHeader();
    void autoPlayGoesPastAStandingMovie_data();
    void autoPlayGoesPastAStandingMovie();
    void watchShowsLoadedRow();
    void folderLookupError();
    void presetCellAndFirstRunScan();
    void passwordOnOneCellPage();
    void pageScreenshot();
    void nextPageArrivesDecoded_data();
    void nextPageArrivesDecoded();
    void notesWindow();
    void notesLoadNothingFromOutside_data();
    void notesLoadNothingFromOutside();
    void hugeNoteShowsItsStart_data();
    void hugeNoteShowsItsStart();
    void selectCell();
    void selectOnOneCellPage();
    void cellKeys_data();
    void cellKeys();
    void keysReachTheHandler();
    void hostilePicturesKeepThePageAnswering();

private:
    // Album Beach: subjects of `rows` real pictures each (p01.jpg ...) in folder "Pics/",
    // numbered on across subjects; the navigator opened on the first at `level`.
    void openAlbum(int subjects, int rows, const QString &level = QStringLiteral("S"));
    // The main window with the page window, perPage cells.
    void openWindows(qint16 perPage);
};

void TestCellLoader::init()
{
    startPageTest();
    setCellDefaults();
}

void TestCellLoader::cleanup()
{
    endPageTest();
}

void TestCellLoader::openAlbum(int subjects, int rows, const QString &level)
{
    addBeach({.subjects = subjects, .rows = rows, .level = level});
    openNavigator();
    pageStartsAt(1);
}

void TestCellLoader::openWindows(qint16 perPage)
{
    openPageWindow(perPage);
    QCOMPARE(AlbumView.PicsPerPage, perPage);
}

// ---- the cell's rectangle -----------------------------------------------------------------

void TestCellLoader::slotRect_data()
{
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<bool>("bframe");
    QTest::addColumn<int>("notesPos");
    QTest::addColumn<int>("notesArea");
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("notesLeft"); // -1: not set
    QTest::addColumn<int>("notesTop");

    // Frame 5000 x 4000 at (1000, 500); rim 100 and a 15-twip border when framed.
    QTest::newRow("notes on top") << 5000 << true << 3 << 5 << false << true << 1115 << 1369 << 4770 << 3016 << -1 << 615;
    QTest::newRow("document, notes on top") << 5000 << true << 3 << 5 << true << true << 1115 << 1369 << 4770 << 2413 << -1 << 615;
    QTest::newRow("notes right") << 4002 << false << 2 << 4 << false << true << 1000 << 500 << 3002 << 4000 << -1 << -1;
    QTest::newRow("notes right, halves to even") << 4006 << false << 2 << 4 << false << true << 1000 << 500 << 3004 << 4000 << -1 << -1;
    QTest::newRow("notes left") << 4000 << false << 1 << 4 << false << true << 2000 << 500 << 3000 << 4000 << 1000 << -1;
    QTest::newRow("document, notes left") << 4000 << false << 1 << 4 << true << true << 2000 << 500 << 3000 << 3000 << 1000 << -1;
    QTest::newRow("notes below") << 4000 << false << 4 << 4 << false << true << 1000 << 500 << 4000 << 3000 << -1 << -1;
    QTest::newRow("area 0 reads as 8") << 4000 << false << 4 << 0 << false << true << 1000 << 500 << 4000 << 3500 << -1 << -1;
    QTest::newRow("no strip") << 5000 << true << 3 << 5 << false << false << 1115 << 615 << 4770 << 3770 << 0 << 0;
}

void TestCellLoader::slotRect()
{
    QFETCH(int, frameWidth);
    QFETCH(bool, bframe);
    QFETCH(int, notesPos);
    QFETCH(int, notesArea);
    QFETCH(bool, document);
    QFETCH(bool, strip);
    SlotRectInput in;
    in.Frame = TwipRect{1000, 500, frameWidth, 4000};
    in.BFrame = bframe;
    in.Border = 15;
    in.Rim = 100;
    in.NotesPos = qint16(notesPos);
    in.NotesArea = qint16(notesArea);
    in.Document = document;
    in.NotesStrip = strip;
    const SlotRect r = LayoutSlotRect(in);
    QTEST(r.CellLeft, "left");
    QTEST(r.CellTop, "top");
    QTEST(r.CellWidth, "width");
    QTEST(r.CellHeight, "height");
    QTEST(r.NotesLeft.value_or(-1), "notesLeft");
    QTEST(r.NotesTop.value_or(-1), "notesTop");
}

void TestCellLoader::musicFile_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("musicOn");
    QTest::addColumn<QVariant>("playspeed");
    QTest::addColumn<QString>("music");  // PhotoMusicFile, "@" for the album folder
    QTest::addColumn<bool>("handedOn"); // the music window was told
    QTest::addColumn<float>("speed");

    QTest::newRow("below the album") << QVariant(QStringLiteral(" Music/sea.mid ")) << true << QVariant(25) << "@/Music/sea.mid" << true << 2500.0f;
    QTest::newRow("absolute") << QVariant(QStringLiteral("/srv/tunes/sea.mid")) << true << QVariant() << "/srv/tunes/sea.mid" << true << 0.0f;
    QTest::newRow("music off") << QVariant(QStringLiteral("Music/sea.mid")) << false << QVariant(0) << "Music/sea.mid" << false << 0.0f;
    QTest::newRow("none") << QVariant() << true << QVariant(3) << "" << false << 300.0f;
}

void TestCellLoader::musicFile()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, musicOn);
    QFETCH(QVariant, playspeed);
    QFETCH(QString, music);
    QFETCH(bool, handedOn);
    QFETCH(float, speed);
    openAlbum(1, 2);
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET BGMusicFile = ?, Playspeed = ?"), {stored, playspeed});
    openWindows(4);
    pageStartsAt(1);
    AlbumView.MusicOn = musicOn;
    ClearWindowHookCalls();
    LayoutPhotoSlot(m_page->CellSlot, 0);
    music.replace(QLatin1Char('@'), AlbumDir);
    QCOMPARE(PhotoMusicFile, music);
    QCOMPARE(WindowHookCalls().contains(QStringLiteral("startPhotoMusic(%1)").arg(music)), handedOn);
    QCOMPARE(PhotoPlaySpeed, speed);
    QCOMPARE(m_page->CellSlot.FitMode, qint16(1));
    QVERIFY(m_page->CellSlot.ImageView == m_page->Image1().at(0));
}

// ---- a page ------------------------------------------------------------------------------

void TestCellLoader::lastPageOfSubject()
{
    openAlbum(2, 8, QStringLiteral("S"));
    openWindows(6);
    runPage(PageFirst);
    QCOMPARE(m_page->NextCell, qint16(6));
    QCOMPARE(AlbumView.SelCell, qint16(5));

    // The second page of the subject's 8 rows holds two: both pictures ready, one tick places
    // both, and the next ends the page.
    AlbumView.Pos.PageCmd = PageNext;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    DecodedCache::waitForAhead();
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->PageEndStatus, qint16(NavAtEnd));
    QCOMPARE(m_page->NextCell, qint16(2));
    QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
    QVERIFY(!AlbumView.PageLoading);
    for (int i = 0; i < 2; ++i)
        QVERIFY(m_page->Image1().at(i)->isVisibleTo(m_page));
    for (int i = 2; i < 6; ++i)
        QVERIFY2(!m_page->Image1().at(i)->isVisibleTo(m_page), qPrintable(QString::number(i)));
    QCOMPARE(AlbumView.SelCell, qint16(1));
    QCOMPARE(m_page->cellItem(1).PicName.raw(), QStringLiteral("p08.jpg"));
    QCOMPARE(AlbumView.CurFile, QStringLiteral("p08.jpg"));
    QCOMPARE(AlbumView.PagePicName.value(), QStringLiteral("p07.jpg"));
    QCOMPARE(m_page->Image1().at(1)->property("Tag").toString(),
             QStringLiteral("P%1/%2/%3/").arg(m_album).arg(m_subjects.at(0)).arg(8));
    auto *locator = Control<QFrame>(m_page, QStringLiteral("Locator"));
    QVERIFY(locator->isVisibleTo(m_page));
    QVERIFY(locator->geometry().contains(m_page->Image1().at(1)->geometry()));

    // The next page asks the end-of-scope question.
    ModalSeam::setAutoAnswer(false);
    ModalSeam::queueAnswer(2);
    AlbumView.Pos.PageCmd = PageNext;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    const QList<ModalRequest> asked = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().text.startsWith(QStringLiteral("End of this SUBJECT is reached")));
}

void TestCellLoader::autoPlayWrapsAndDelays_data()
{
    QTest::addColumn<QVariant>("playspeed");
    QTest::addColumn<float>("dslySpeed");
    QTest::addColumn<int>("interval");

    QTest::newRow("row's delay") << QVariant(40) << 1500.0f << 4000;
    QTest::newRow("general delay") << QVariant() << 1500.0f << 1500;
    QTest::newRow("other speed of 0.06 s") << QVariant() << 60.0f << 100;
    QTest::newRow("no delay") << QVariant() << 0.0f << 100;
}

void TestCellLoader::autoPlayWrapsAndDelays()
{
    QFETCH(QVariant, playspeed);
    QFETCH(float, dslySpeed);
    QFETCH(int, interval);
    openAlbum(2, 5, QStringLiteral("S"));
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET Playspeed = ?"), {playspeed});
    openWindows(4);
    DslySpeed = dslySpeed;
    AlbumView.AutoPlayOn = true;
    pageStartsAt(1);
    // The page after p01-p04 starts at p05 and fills up from the subject's first rows.
    runPage(PageNext);
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown << m_page->cellItem(i).PicName.raw();
    QCOMPARE(shown, (QStringList{"p05.jpg", "p01.jpg", "p02.jpg", "p03.jpg"}));
    QCOMPARE(timer(QStringLiteral("Timer1"))->interval(), interval);
    QVERIFY(timer(QStringLiteral("Timer1"))->isEnabled());

    // The next page follows after the delay: past the scope's end it starts again at its start.
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
    loadToEnd();
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p01.jpg"));
    QCOMPARE(m_page->cellItem(3).PicName.raw(), QStringLiteral("p04.jpg"));
}

// ---- a redraw ----------------------------------------------------------------------------

void TestCellLoader::redrawKeepsWhatCellsHold()
{
    openAlbum(1, 5, QStringLiteral("S"));
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = 'Sunset over the bay' WHERE PicName = 'p03.jpg'"));
    QVERIFY(!WriteToneWav(m_fx->path(QStringLiteral("Pics/p02.wav")), 0.3).isEmpty());
    openWindows(4);
    // The grid was laid out twice at the same count, so its 4 cells count as laid out before.
    QCOMPARE(m_page->CellsBeforeLayout, qint16(4));
    AlbumView.NotesOn = true;
    AlbumView.NotesPos = 4;
    AlbumView.NotesArea = 4;
    AlbumView.XMargin = 2500;
    m_page->RebuildOutline();
    Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"))->show();
    runPage(PageFirst);
    ImageView *second = m_page->Image1().at(1);
    QTRY_VERIFY(!second->decodePending() && !second->shownImageSize().isEmpty());
    const QSize before = second->shownImageSize();

    // A fit-mode change: the cells redraw from what they hold, not from the files.
    QVERIFY(QFile::remove(m_fx->path(QStringLiteral("Pics/p02.jpg"))));
    AlbumView.VoiceOn = true;
    AlbumView.Pos.VwFitting = 3;
    AlbumView.RedrawNeeded = true;
    PageRows().BmPhoto = PageRows().BmPhotoPage;
    PageRows().BmAlbum = PageRows().BmAlbumPage;
    AlbumView.Pos.PageCmd = PageRedisplay;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
        QVERIFY2(!AlbumView.MediaBusy, "no voice note plays in a redraw");
    }
    loadToEnd();
    QVERIFY(!AlbumView.RedrawNeeded);
    QCOMPARE(Control<VoicePlayer>(m_page, QStringLiteral("MMControl1"))->mode(), int(VoicePlayer::NotOpen));
    QVERIFY(second->isVisibleTo(m_page));
    QTRY_VERIFY(!second->decodePending());
    QVERIFY(second->errorNumber() == 0);
    QVERIFY(!second->shownImageSize().isEmpty());
    QVERIFY(second->shownImageSize() != before || before == second->size());
    // The rows followed, one step per cell: each cell's row values, bookmarks and notes.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_page->cellItem(i).SeqNo.toInt(), i + 1);
        QCOMPARE(m_page->cellItem(i).PicName.raw(), QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    QCOMPARE(AlbumView.SelCell, qint16(3));
    QCOMPARE(currentPhoto(), QStringLiteral("p04.jpg")); // the selected cell's row
    QVERIFY(m_page->txtNotes().at(2)->isVisibleTo(m_page));
    QVERIFY(m_page->txtNotes().at(2)->toPlainText().contains(QStringLiteral("Sunset")));
    auto *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    QVERIFY(outline->currentItem());
    QCOMPARE(NodeTag(outline->currentItem()), QStringLiteral("S%1/%2").arg(m_album).arg(m_subjects.at(0)));
    pageStartsAt(1);
    QVERIFY(PageRows().BmPhotoPage && *PageRows().BmPhotoPage == m_page->cellItem(0).PhotoID);
}

// ---- movies -------------------------------------------------------------------------------

void TestCellLoader::moviesPlayAndHold()
{
    openAlbum(1, 4, QStringLiteral("S"));
    QString error;
    // Movies start 1 s in: clips of 3 s still play after that.
    for (const char *clip : {"Pics/a.avi", "Pics/b.avi"})
        QVERIFY2(MakeTestMovie(m_fx->path(QLatin1String(clip)), false, error, 3), qPrintable(error));
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = 'a.avi' WHERE PicName = 'p01.jpg'"));
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = 'b.avi' WHERE PicName = 'p02.jpg'"));
    openWindows(4);
    pageStartsAt(1);
    QCOMPARE(currentPhoto(), QStringLiteral("a.avi"));

    // The pictures of cells 2 and 3 on their way: each tick places one cell.
    DecodedCache::waitForAhead();
    DecodedCache::clear();
    HeldDecodes held({QStringLiteral("p03.jpg"), QStringLiteral("p04.jpg")});
    AlbumView.Pos.PageCmd = PageRedisplay;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(2));
    MediaView *first = m_page->MP1().at(0);
    MediaView *second = m_page->MP1().at(1);
    QCOMPARE(first->PlayState(), 2);
    QCOMPARE(second->PlayState(), 2);
    QVERIFY(timer(QStringLiteral("Timer10"))->isEnabled());
    held.letGo(QStringLiteral("p03.jpg"));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(3));
    QCOMPARE(first->PlayState(), 1);
    QCOMPARE(second->PlayState(), 2);
    held.letGo(QString());
    loadToEnd();

    // In auto play a clip holds the next cell until its end.
    AlbumView.AutoPlayOn = true;
    pageStartsAt(1);
    AlbumView.Pos.PageCmd = PageRedisplay;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QVERIFY(AlbumView.MediaBusy);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(1));
    // Only the clip's own end lets the page go on (the loader's ticks are fired here by hand).
    timer(QStringLiteral("Timer2"))->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(!AlbumView.MediaBusy, 15000);
    QCOMPARE(m_page->NextCell, qint16(1));
    timer(QStringLiteral("Timer2"))->setEnabled(true);
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(PageNext));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(2));
    QCOMPARE(m_page->cellItem(1).PicName.raw(), QStringLiteral("b.avi"));
}

// ---- cells placed as their pictures are ready -----------------------------------------------

// The page's pictures are decoded at once, on every core; each tick places the next cell and
// every following cell whose picture is in memory, in order, and the page ends at a tick of its
// own. Nothing is decoded or written twice: each file once, each thumbnail once.
void TestCellLoader::readyCellsInOneTick_data()
{
    QTest::addColumn<qint16>("perPage"); // -1: the smallest thumbnails
    QTest::newRow("eight a page") << qint16(8);
    QTest::newRow("thumbnails") << qint16(-1);
}

void TestCellLoader::readyCellsInOneTick()
{
    QFETCH(qint16, perPage);
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QHash<QString, int> decodes;
    QMutex decodesLock;
    const auto restore = qScopeGuard([&oldCache] {
        qputenv("XDG_CACHE_HOME", oldCache);
        PictureDecoder::setDecodeWatch(nullptr);
    });
    const int rows = 12;
    openAlbum(1, rows, QStringLiteral("S"));
    paintBeachPictures(rows);
    if (QTest::currentTestFailed())
        return;
    if (perPage < 0)
        AlbumView.Pos.ThumbStepX = AlbumView.Pos.ThumbStepY = 1;
    openPageWindow(perPage);
    const int cells = std::min<int>(AlbumView.PicsPerPage, rows);
    QVERIFY(cells >= 8);
    DecodedCache::waitForAhead();
    DecodedCache::clear();
    PictureDecoder::setDecodeWatch([&](const QString &path, const QSize &) {
        QMutexLocker lock(&decodesLock);
        ++decodes[QFileInfo(path).fileName()];
    });

    AlbumView.Pos.PageCmd = PageFirst;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    DecodedCache::waitForAhead();
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(cells));
    for (int i = 0; i < cells; ++i) {
        QCOMPARE(m_page->cellItem(i).PicName.raw(), QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
        // Placed in the tick; it shows once its header, read on a worker, has come (the loader's
        // ticks are fired here by hand meanwhile).
        const FormTimer::Hold still;
        QTRY_VERIFY(m_page->Image1().at(i)->isVisibleTo(m_page));
    }
    QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
    QVERIFY(AlbumView.PageLoading);
    {
        // The loader's ticks are fired here by hand.
        const FormTimer::Hold still;
        for (int i = 0; i < cells; ++i)
            QTRY_VERIFY(!m_page->Image1().at(i)->shownImage().isNull());
    }
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
    QVERIFY(!AlbumView.PageLoading);
    DecodedCache::waitForAhead();
    {
        QMutexLocker lock(&decodesLock);
        for (int i = 0; i < cells; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
            QVERIFY2(decodes.value(name) == 1, qPrintable(QStringLiteral("%1 decoded %2 times").arg(name).arg(decodes.value(name))));
        }
    }
    if (perPage < 0) {
        int written = 0;
        QDirIterator thumbnails(cache.path(), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        while (thumbnails.hasNext()) {
            thumbnails.next();
            ++written;
        }
        QCOMPARE(written, cells);
    }
}

// However many pictures are ready, a tick places a run of 24 cells at most: the window paints
// them and takes the user's input before the next tick, which comes at its next turn (not a
// loader's interval later) and places the rest.
void TestCellLoader::readyCellsInRunsOfATick()
{
    const int rows = 40;
    openAlbum(1, rows, QStringLiteral("S"));
    paintBeachPictures(rows);
    if (QTest::currentTestFailed())
        return;
    AlbumView.Pos.ThumbStepX = AlbumView.Pos.ThumbStepY = 1;
    openPageWindow(-1);
    QVERIFY2(AlbumView.PicsPerPage >= rows, qPrintable(QString::number(AlbumView.PicsPerPage)));
    DecodedCache::waitForAhead();
    DecodedCache::clear();

    AlbumView.Pos.PageCmd = PageFirst;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    DecodedCache::waitForAhead();
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(24));
    QVERIFY(timer(QStringLiteral("Timer2"))->isCounting());
    QVERIFY(AlbumView.PageLoading);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(rows));
    for (int i = 0; i < rows; ++i)
        QCOMPARE(m_page->cellItem(i).PicName.raw(), QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
}

// A cell whose picture is not ready stops the tick there: the next tick places it (its picture
// shows when its decode ends, not decoded a second time) and goes on with the ready ones.
void TestCellLoader::cellWaitsForItsPicture()
{
    openAlbum(1, 8, QStringLiteral("S"));
    paintBeachPictures(8);
    if (QTest::currentTestFailed())
        return;
    openWindows(8);
    DecodedCache::waitForAhead();
    DecodedCache::clear();
    const int decodesBefore = DecodedCache::decodes();
    HeldDecodes held({QStringLiteral("p03.jpg")});
    AlbumView.Pos.PageCmd = PageFirst;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    {
        // Everything but p03 decoded; the loader's ticks are fired here by hand.
        const FormTimer::Hold still;
        QTRY_COMPARE(DecodedCache::decodes() - decodesBefore, 7);
    }
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(2));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(8));
    QCOMPARE(m_page->cellItem(2).PicName.raw(), QStringLiteral("p03.jpg"));
    QVERIFY(m_page->Image1().at(2)->shownImage().isNull());
    held.letGo(QString());
    QTRY_VERIFY(!m_page->Image1().at(2)->shownImage().isNull());
    QCOMPARE(DecodedCache::decodes() - decodesBefore, 8);
    loadToEnd();
    QVERIFY(!AlbumView.PageLoading);
}

// A cell the user picks while the page still loads stays the chosen one: the cells placed after
// it do not take the page's current item (which Replace, Delete and the file line act on) from
// it, and the page ends on it. Without a pick the page ends on its last cell.
void TestCellLoader::choiceWhileLoadingIsKept_data()
{
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first cell") << 0 << QStringLiteral("p01.jpg");
    QTest::newRow("second cell") << 1 << QStringLiteral("p02.jpg");
    QTest::newRow("no pick") << -1 << QStringLiteral("p04.jpg");
}

void TestCellLoader::choiceWhileLoadingIsKept()
{
    QFETCH(int, picked);
    QFETCH(QString, expected);
    openAlbum(1, 4, QStringLiteral("S"));
    openWindows(4);
    QStringList opened;
    WindowHooks::showForm = [&](const QString &name, QWidget *) {
        opened << name;
        return 0;
    };
    {
        HeldDecodes held({QStringLiteral("p03.jpg"), QStringLiteral("p04.jpg")});
        AlbumView.Pos.PageCmd = PageFirst;
        timer(QStringLiteral("Timer1"))->setEnabled(true);
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
        QTRY_VERIFY(PageModel().cellLoaded(0));
        QTRY_VERIFY(PageModel().cellLoaded(1) || (FireTimer(m_page, QStringLiteral("Timer2")), false));
        QVERIFY(AlbumView.PageLoading);
        QVERIFY(!PageModel().cellLoaded(3));
        if (picked >= 0) {
            QTRY_VERIFY(m_page->Image1().at(picked)->isVisible());
            QTest::mouseClick(m_page->Image1().at(picked)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
            QCOMPARE(PageModel().current().PicName.raw(), expected);
        }
        held.letGo(QString());
        // The other cells come while the user's pick stands.
        for (int tick = 0; tick < 40 && !PageModel().cellLoaded(3); ++tick) {
            FireTimer(m_page, QStringLiteral("Timer2"));
            QCoreApplication::processEvents();
            if (picked >= 0)
                QCOMPARE(PageModel().current().PicName.raw(), expected);
        }
        QTRY_VERIFY(PageModel().cellLoaded(3) || (FireTimer(m_page, QStringLiteral("Timer2")), false));
    }
    loadToEnd();
    QVERIFY(!AlbumView.PageLoading);
    QCOMPARE(PageModel().current().PicName.raw(), expected);
    const int cell = picked >= 0 ? picked : 3;
    QCOMPARE(AlbumView.SelCell, qint16(cell));
    QCOMPARE(currentPhoto(), expected);
    QVERIFY2(fileLine()->text().contains(QStringLiteral("/Pics/") + expected), qPrintable(fileLine()->text()));
    QVERIFY(m_page->CellSlot.ImageView == m_page->Image1().at(cell));
    QVERIFY(opened.isEmpty()); // a press while the page loads only selects
}

// A cell placed on the page whose picture's header is still being read can be selected (by a key,
// or a step that names it): it becomes the page's current item at once, and stays it when the
// header comes.
void TestCellLoader::cellSelectedBeforeItsHeader()
{
    openAlbum(1, 4, QStringLiteral("S"));
    openWindows(4);
    HeldDecodes held({QStringLiteral("p01.jpg")}, HeldDecodes::Headers);
    runPage(PageFirst);
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p01.jpg"));
    QVERIFY(!AlbumView.PageLoading);
    QVERIFY(m_page->Image1().at(0)->loading());
    QVERIFY(m_page->SelectCell(0, frmPhoto::CellChoice::Select));
    QCOMPARE(PageModel().current().PicName.raw(), QStringLiteral("p01.jpg"));
    QCOMPARE(AlbumView.SelCell, qint16(0));
    QCOMPARE(currentPhoto(), QStringLiteral("p01.jpg"));
    QVERIFY(m_page->CellSlot.ImageView == m_page->Image1().at(0));
    held.letGo(QString());
    QTRY_VERIFY(m_page->Image1().at(0)->isVisibleTo(m_page));
    QCOMPARE(PageModel().current().PicName.raw(), QStringLiteral("p01.jpg"));
    QTRY_VERIFY2(fileLine()->text().startsWith(AlbumDir + QStringLiteral("/Pics/p01.jpg (64 x 48 x")),
                 qPrintable(fileLine()->text()));
    // The selection frame goes round the picture once it shows.
    auto *locator = Control<QFrame>(m_page, QStringLiteral("Locator"));
    QTRY_VERIFY(locator->isVisibleTo(m_page));
    QCOMPARE(locator->geometry(), m_page->Image1().at(0)->geometry().adjusted(-2, -2, 2, 2));
}

// The page step's first cell comes at the next turn of the event loop, not a loader's tick later;
// the cells after it at the loader's ticks.
void TestCellLoader::firstCellComesAtOnce()
{
    openAlbum(1, 8, QStringLiteral("S"));
    openWindows(4);
    HeldDecodes held({QStringLiteral("p02.jpg")});
    AlbumView.Pos.PageCmd = PageFirst;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(!PageModel().cellLoaded(0));
    QTRY_VERIFY(PageModel().cellLoaded(0));
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p01.jpg"));
    QCOMPARE(m_page->NextCell, qint16(1));
    QCOMPARE(timer(QStringLiteral("Timer2"))->interval(), 100);
    QVERIFY(timer(QStringLiteral("Timer2"))->isCounting());
    held.letGo(QString());
    loadToEnd();
    QCOMPARE(m_page->cellItem(3).PicName.raw(), QStringLiteral("p04.jpg"));
}

void TestCellLoader::autoPlayGoesPastAStandingMovie_data()
{
    QTest::addColumn<qint16>("perPage");
    QTest::addColumn<bool>("onItsWay"); // its pictures held after a few, else before the first
    QTest::addColumn<QString>("reason");

    for (const qint16 perPage : {qint16(1), qint16(4)}) {
        QTest::addRow("%d a page, never starts", perPage) << perPage << false << "the player did not start";
        QTest::addRow("%d a page, stops on its way", perPage) << perPage << true << "the player stopped at 0:0";
    }
}

// In auto play a movie holds the page until its end; one whose player says it plays while it
// never starts, or stops on its way, holds it only until the player's watch gives it up: the
// cell and the info line then say why, and auto play goes on.
void TestCellLoader::autoPlayGoesPastAStandingMovie()
{
    QFETCH(qint16, perPage);
    QFETCH(bool, onItsWay);
    QFETCH(QString, reason);
    openAlbum(1, 5, QStringLiteral("S"));
    QString shippedRoot = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    if (shippedRoot.isEmpty())
        shippedRoot = QFINDTESTDATA("../..");
    QVERIFY(QFile::copy(shippedRoot + QStringLiteral("/data/shipped/error.jpg"), m_fx->path(QStringLiteral("error.jpg"))));
    QString error;
    // Without a sound track: a movie whose pictures are held stands where it is. Movies start
    // 1 s in.
    QVERIFY2(MakeTestMovie(m_fx->path(QStringLiteral("Pics/a.avi")), false, error, 4), qPrintable(error));
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = 'a.avi' WHERE PicName = 'p01.jpg'"));
    QVERIFY(MediaPlayer::drainWorker(20000));
    std::atomic_bool hold{true};
    std::atomic<qint64> firstMs{-1};
    QSemaphore held;
    // On its way: held at its first picture 400 ms or more after the first one played (however
    // many a busy machine drops).
    const auto holdAt = [&](const QString &path, qint64 ms) {
        if (QFileInfo(path).fileName() != QLatin1String("a.avi"))
            return;
        if (onItsWay) {
            qint64 none = -1;
            firstMs.compare_exchange_strong(none, ms);
            if (ms < firstMs + 400)
                return;
        }
        held.release();
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    if (onItsWay)
        MediaPlayer::frameHold = holdAt;
    else
        MediaPlayer::prerollHold = [&](const QString &path) { holdAt(path, -1); };
    auto release = qScopeGuard([&] {
        hold = false;
        MediaPlayer::drainWorker(20000);
        MediaPlayer::frameHold = nullptr;
        MediaPlayer::prerollHold = nullptr;
    });
    openWindows(perPage);
    AlbumView.AutoPlayOn = true;
    pageStartsAt(1);
    AlbumView.Pos.PageCmd = PageRedisplay;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("a.avi"));
    MediaView *player = m_page->MP1().at(0);
    QVERIFY(held.tryAcquire(1, 30000));
    QCOMPARE(player->PlayState(), 2);
    QVERIFY(AlbumView.MediaBusy);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->NextCell, qint16(1));
    QVERIFY(!timer(QStringLiteral("Timer1"))->isEnabled());

    // The player's watch looks at it (the loader's ticks fired here by hand) and gives it up.
    timer(QStringLiteral("Timer2"))->setEnabled(false);
    QSignalSpy gaveUp(player, &MediaView::cannotPlay);
    QTRY_VERIFY_WITH_TIMEOUT((FireTimer(player, QStringLiteral("ProgressWatch")), !gaveUp.isEmpty()), 30000);
    const QString why = gaveUp.at(0).at(0).toString();
    QVERIFY2(why.startsWith(reason), qPrintable(why));
    QVERIFY(!AlbumView.MediaBusy);
    ImageView *picture = m_page->Image1().at(0);
    QTRY_COMPARE(QFileInfo(picture->fileName()).fileName(), QStringLiteral("error.jpg"));
    QCOMPARE(picture->property(CannotShowReason).toString(), why);
    // On a page of one the media watch brings the info line up to date.
    if (perPage == 1) {
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer10")));
        QVERIFY2(fileLine()->text().contains(QStringLiteral("(Cannot be shown: ") + why + QLatin1Char(')')),
                 qPrintable(fileLine()->text()));
    }

    // Auto play goes on: the next cell, or the next page after the delay.
    timer(QStringLiteral("Timer2"))->setEnabled(true);
    DecodedCache::waitForAhead();
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    if (perPage > 1) {
        // The pictures after the movie are ready: the tick places them all.
        QCOMPARE(m_page->NextCell, qint16(4));
        QCOMPARE(m_page->cellItem(1).PicName.raw(), QStringLiteral("p02.jpg"));
        QCOMPARE(m_page->cellItem(3).PicName.raw(), QStringLiteral("p04.jpg"));
    } else {
        QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
        QVERIFY(timer(QStringLiteral("Timer1"))->isEnabled());
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
        loadToEnd();
        QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p02.jpg"));
    }
}

void TestCellLoader::watchShowsLoadedRow()
{
    openAlbum(1, 5, QStringLiteral("S"));
    QString error;
    QVERIFY2(MakeTestMovie(m_fx->path(QStringLiteral("Pics/p04.avi")), false, error, 3), qPrintable(error));
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = 'p04.avi', SeqNo = 44, PicDate = '2010-07-04' "
                                      "WHERE PicName = 'p04.jpg'"));
    openWindows(4);
    runPage(PageFirst);
    QCOMPARE(m_page->cellItem(3).PicName.raw(), QStringLiteral("p04.avi"));
    QToolBar *bar = Control<QToolBar>(m_main.get(), QStringLiteral("Toolbar1"));
    QVERIFY(ToolbarButton(bar, 18)->isVisible());
    QVERIFY(!ToolbarButton(bar, 19)->isVisible());
    // The cursors have moved on since.
    pageStartsAt(5);
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));
    QVERIFY(timer(QStringLiteral("Timer10"))->isEnabled());
    auto *slider = Control<QSlider>(m_page, QStringLiteral("HS1"));
    // A 3-second clip, in hundredths of a minute, once the player knows its length (the watch
    // reads it at every tick).
    QTRY_VERIFY_WITH_TIMEOUT((FireTimer(m_page, QStringLiteral("Timer10")), slider->maximum() == 5), 20000);
    const QString line = fileLine()->text();
    QVERIFY2(line.contains(QStringLiteral("p04.avi (")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("minutes) SeqNo=44 July 04, 2010")), qPrintable(line));
    QVERIFY(slider->isVisibleTo(m_page));
    QVERIFY(!SaveScreenshot(m_main.get(), QStringLiteral("page_with_movie")).isEmpty());
}

// ---- failures and hand-overs --------------------------------------------------------------

void TestCellLoader::folderLookupError()
{
    openAlbum(1, 4, QStringLiteral("S"));
    openWindows(4);
    m_fx->db().execute(QStringLiteral("ALTER TABLE PathID RENAME TO PathGone"));
    bool loaderOffWhileShown = true;
    ModalSeam::setHandler(QStringLiteral("msg"), [&](const ModalRequest &, const std::function<int()> &) {
        loaderOffWhileShown = loaderOffWhileShown && !timer(QStringLiteral("Timer2"))->isEnabled();
        return 1;
    });
    AlbumView.Pos.PageCmd = PageFirst;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    QVERIFY(loaderOffWhileShown);
    QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
    QCOMPARE(m_page->NextCell, qint16(0));
    // The same row failing again ends the page.
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
    QVERIFY(!AlbumView.PageLoading);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
}

void TestCellLoader::presetCellAndFirstRunScan()
{
    openAlbum(1, 5, QStringLiteral("S"));
    openWindows(4);
    QStringList shownForms;
    WindowHooks::showForm = [&](const QString &name, QWidget *) {
        shownForms << name;
        return 0;
    };
    AlbumView.PresetCell = 0;
    FirstRunScan = true;
    runPage(PageFirst);
    QCOMPARE(AlbumView.SelCell, qint16(0));
    QCOMPARE(m_page->KeyCell, qint16(0));
    QCOMPARE(AlbumView.PresetCell, qint16(-1));
    QCOMPARE(shownForms, QStringList{QStringLiteral("frmScanGraphics")});
    QVERIFY(!FirstRunScan);
    runPage(PageNext);
    QCOMPARE(shownForms.size(), 1);
    QCOMPARE(AlbumView.SelCell, qint16(0)); // the last loaded cell of a one-row page
}

void TestCellLoader::passwordOnOneCellPage()
{
    openAlbum(2, 2, QStringLiteral("C"));
    openWindows(1);
    PageModel().passwords().append({m_album, m_subjects.at(1), QStringLiteral("secret-hash")});
    int asked = 0;
    WindowHooks::showPasswordDialog = [&] {
        ++asked;
        PageModel().passwords().entry(0).RunState = AlbumPassword::Given; // the dialog marks it given
        return 0;
    };
    pageStartsAt(2);
    AlbumView.Pos.PageCmd = PageRedisplay;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p02.jpg"));
    QCOMPARE(asked, 1);
    QCOMPARE(m_page->NextCell, qint16(0));
    QVERIFY(!PasswordAsked);
    // The row reached shows in the same cell.
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p03.jpg"));
    QCOMPARE(m_page->NextCell, qint16(1));
    loadToEnd();
    QCOMPARE(asked, 1);
}

// ---- the look of a page -------------------------------------------------------------------

void TestCellLoader::pageScreenshot()
{
    openAlbum(1, 4, QStringLiteral("S"));
    paintBeachPictures(4);
    if (QTest::currentTestFailed())
        return;
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = 'Our first evening at the beach, the sun going down' "
                                      "WHERE PicName = 'p02.jpg'"));
    AlbumView.NotesOn = true;
    AlbumView.NotesPos = 1;
    AlbumView.NotesArea = 3;
    AlbumView.BFrame = true;
    RimSize = 100;
    openWindows(4);
    AlbumView.PresetCell = 2;
    runPage(PageFirst);
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY(!m_page->Image1().at(i)->decodePending());
    QVERIFY(m_page->txtNotes().at(1)->isVisibleTo(m_page));
    QVERIFY(m_page->txtNotes().at(1)->x() < m_page->Image1().at(1)->x());
    QVERIFY(Control<QFrame>(m_page, QStringLiteral("Locator"))->isVisibleTo(m_page));
    QVERIFY(!fileLine()->text().isEmpty());
    QVERIFY(!Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text().isEmpty());
    QVERIFY(!SaveScreenshot(m_main.get(), QStringLiteral("page_of_four")).isEmpty());
}

// ---- the next page decoded ahead ------------------------------------------------------------

void TestCellLoader::nextPageArrivesDecoded_data()
{
    QTest::addColumn<int>("fitting");   // VwFitting
    QTest::addColumn<bool>("notes");    // a row of the next page carries notes (its cell is lower)
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("rows");      // per subject
    QTest::addColumn<int>("decodedAhead");

    QTest::newRow("fitted") << 1 << false << QStringLiteral("S") << 12 << 4;
    QTest::newRow("stretched keeping the ratio") << 3 << false << QStringLiteral("S") << 12 << 4;
    QTest::newRow("notes beside a picture") << 1 << true << QStringLiteral("S") << 12 << 4;
    // Actual size: the picture is decoded whole when shown, nothing ahead.
    QTest::newRow("actual size") << 0 << false << QStringLiteral("S") << 12 << 0;
}

void TestCellLoader::nextPageArrivesDecoded()
{
    QFETCH(int, fitting);
    QFETCH(bool, notes);
    QFETCH(QString, level);
    QFETCH(int, rows);
    QFETCH(int, decodedAhead);
    addBeach({.subjects = 2, .rows = rows, .level = level});
    paintBeachPictures(2 * rows);
    if (QTest::currentTestFailed())
        return;
    if (notes) {
        AlbumView.NotesOn = true;
        AlbumView.NotesPos = 1;
        AlbumView.NotesArea = 3;
        FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = 'Low tide' WHERE PicName = 'p10.jpg'"));
    }
    openNavigator();
    pageStartsAt(1);
    AlbumView.Pos.VwFitting = qint16(fitting);
    openWindows(4);
    DecodedCache::clear();
    // The window settles on its first pages (its outline filled, its cells laid out).
    for (const qint16 command : {qint16(PageFirst), qint16(PageNext)}) {
        runPage(command);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY(!m_page->Image1().at(i)->decodePending());
    }
    // The rows ahead were read by cursors of their own: the page's stand on its selected cell.
    QCOMPARE(currentPhoto(), QStringLiteral("p08.jpg"));
    DecodedCache::waitForAhead();
    const int decodesBefore = DecodedCache::decodes();

    // The user looked at the page long enough: the next one arrives decoded.
    runPage(PageNext);
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY(!m_page->Image1().at(i)->decodePending());
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p09.jpg"));
    QCOMPARE(m_page->cellItem(3).PicName.raw(), QStringLiteral("p12.jpg"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(!m_page->Image1().at(i)->shownImage().isNull());
    // Decoded ahead, the pictures of the page came from memory; otherwise each was decoded now.
    QCOMPARE(DecodedCache::decodes() - decodesBefore, 4 - decodedAhead);
}

// ---- the notes window ---------------------------------------------------------------------

void TestCellLoader::notesWindow()
{
    openAlbum(1, 4, QStringLiteral("S"));
    const QString notes = QStringLiteral("<p><b>Low tide</b> at the north end of the bay.</p>")
                          + QStringLiteral("<p>%1</p>").arg(QStringLiteral("The long walk back along the dunes. ").repeated(30));
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = ? WHERE PicName = 'p02.jpg'"), {notes});
    AlbumView.NotesOn = true;
    AlbumView.NotesPos = 4;
    AlbumView.NotesArea = 4;
    openWindows(4);
    runPage(PageFirst);
    QTextEdit *box = m_page->txtNotes().at(1);
    QVERIFY(box->isVisibleTo(m_page));

    // A mode left behind by another window does not matter: the cell's index travels in it.
    FormMode = 2;
    int shown = 0;
    ModalSeam::setHandler(QStringLiteral("frmRTF"), [&](const ModalRequest &request, const std::function<int()> &) {
        ++shown;
        QWidget *form = request.form;
        [&] {
            QVERIFY(form);
            QCOMPARE(request.caption, QStringLiteral("Photo / Movie Notes - MS Word Format"));
            QVERIFY(DialogOpen);
            QCOMPARE(FormMode, qint16(1));
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            auto *text = Control<QTextEdit>(form, QStringLiteral("rtfText"));
            QVERIFY(text->isReadOnly());
            // The whole notes, formatting kept.
            QVERIFY(text->toPlainText().startsWith(QStringLiteral("Low tide at the north end")));
            QCOMPARE(text->toPlainText().count(QStringLiteral("dunes")), 30);
            QTextCursor bold(text->document());
            bold.setPosition(2);
            QVERIFY(bold.charFormat().fontWeight() >= QFont::Bold);
            const QRect screen = form->screen()->geometry();
            QVERIFY(qAbs(form->width() - int(screen.width() * 0.7)) <= 1);
            QVERIFY(qAbs(form->geometry().center().x() - screen.center().x()) <= 2);
            QVERIFY(!SaveScreenshot(form, QStringLiteral("notes_window")).isEmpty());
            // A resize fits the box to the window less 40 twips and keeps the text.
            text->setPlainText(text->toPlainText() + QStringLiteral(" (read)"));
            form->resize(600, 400);
            QTRY_COMPARE(text->width(), twipsToPixels(pixelsToTwips(600) - 40));
            QCOMPARE(text->height(), twipsToPixels(pixelsToTwips(400) - 40));
            QVERIFY(text->toPlainText().endsWith(QStringLiteral(" (read)")));
        }();
        return 0;
    });
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(shown, 1);
    QCOMPARE(FormMode, qint16(0));
    QVERIFY(!DialogOpen);

    // A box of blanks opens nothing, the index is still taken.
    QTextEdit *empty = m_page->txtNotes().at(3);
    empty->setPlainText(QStringLiteral("   "));
    QTest::mouseDClick(empty->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(shown, 1);
    QCOMPARE(FormMode, qint16(3));
}

// Notes of a received album that name a file, a pipe or a style sheet load none of them: the
// page and the notes window show the text alone, and the window's thread never waits on a pipe.
void TestCellLoader::notesLoadNothingFromOutside_data()
{
    QTest::addColumn<QString>("notes");
    const QString text = QStringLiteral("<p>Low tide.</p>");
    QTest::newRow("picture by address") << text + QStringLiteral("<p><img src=\"file://@tall.png\"></p>");
    QTest::newRow("picture by path") << text + QStringLiteral("<p><img src=\"@tall.png\"></p>");
    QTest::newRow("picture beside the album") << text + QStringLiteral("<p><img src=\"tall.png\"></p>");
    QTest::newRow("style sheet") << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"@big.css\"></head><body>")
                                        + text + QStringLiteral("</body></html>");
    QTest::newRow("style sheet imported") << QStringLiteral("<html><head><style>@import url(@big.css);</style></head><body>")
                                                 + text + QStringLiteral("</body></html>");
    QTest::newRow("pipe as picture") << text + QStringLiteral("<p><img src=\"@pipe\"></p>");
    QTest::newRow("pipe as style sheet, then as picture")
        << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"@pipe\"></head><body>") + text
               + QStringLiteral("<p><img src=\"@pipe\"></p></body></html>");
}

void TestCellLoader::notesLoadNothingFromOutside()
{
    QFETCH(QString, notes);
    openAlbum(1, 4, QStringLiteral("S"));
    // A tall picture and a style sheet of huge letters in the album folder, and a pipe no one
    // writes to: any of them read would make the notes far taller than their one line.
    const QString folder = m_fx->dir() + QLatin1Char('/');
    QImage tall(60, 900, QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    QVERIFY(tall.save(folder + QStringLiteral("tall.png")));
    QFile css(folder + QStringLiteral("big.css"));
    QVERIFY(css.open(QIODevice::WriteOnly));
    css.write("p { font-size: 400pt; margin-top: 900px }\n");
    css.close();
    QVERIFY(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe")).constData(), 0600) == 0);
    notes.replace(QLatin1Char('@'), folder);
    const auto back = qScopeGuard([before = QDir::currentPath()] { QDir::setCurrent(before); });
    QDir::setCurrent(m_fx->dir()); // as the album program runs, so that "tall.png" is beside it
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = ? WHERE PicName = 'p02.jpg'"), {notes});
    AlbumView.NotesOn = true;
    AlbumView.NotesPos = 4;
    AlbumView.NotesArea = 4;
    openWindows(4);
    runPage(PageFirst);
    QTextEdit *box = m_page->txtNotes().at(1);
    QVERIFY(box->isVisibleTo(m_page));
    QCOMPARE(box->toPlainText().trimmed().left(9), QStringLiteral("Low tide."));
    box->document()->setTextWidth(300);
    QVERIFY2(box->document()->size().height() < 200, qPrintable(QString::number(box->document()->size().height())));

    int shown = 0;
    ModalSeam::setHandler(QStringLiteral("frmRTF"), [&](const ModalRequest &request, const std::function<int()> &) {
        ++shown;
        auto *text = Control<QTextEdit>(request.form, QStringLiteral("rtfText"));
        request.form->show();
        text->document()->setTextWidth(300);
        [&] { QVERIFY2(text->document()->size().height() < 200, qPrintable(QString::number(text->document()->size().height()))); }();
        return 0;
    });
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(shown, 1);
}

// A note of 10 MB in a received album: the page and the notes window lay out its start and the
// line "note too long to show whole", the window's thread keeps answering and memory stays
// bounded; the stored note and the box's Tag keep the whole note.
void TestCellLoader::hugeNoteShowsItsStart_data()
{
    AddHugeNoteRows();
}

// The processor time of the plain handling of a note: copied, turned into UTF-8 and back, and
// searched, twice, as reading and showing it does at the least.
static qint64 noteHandlingCpuMs(const QString &note)
{
    const qint64 start = WindowCost::threadCpuMs();
    qsizetype seen = 0;
    for (int i = 0; i < 2; ++i) {
        QString copy = note;
        copy.detach();
        const QByteArray bytes = copy.toUtf8();
        seen += QString::fromUtf8(bytes).indexOf(QLatin1String("\x01never\x01")) + bytes.count('\n');
    }
    [[maybe_unused]] static volatile qsizetype sink = 0;
    sink = seen;
    return WindowCost::threadCpuMs() - start;
}

void TestCellLoader::hugeNoteShowsItsStart()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, kind);
    openAlbum(1, 4, QStringLiteral("S"));
    const QString notes = HugeNote(kind);
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = ? WHERE PicName = 'p02.jpg'"), {notes});
    AlbumView.NotesOn = true;
    AlbumView.NotesPos = 4;
    AlbumView.NotesArea = 4;

    // The control, timed on either side of the measured stretch and never inside it: the
    // processor time of the same machine at the same moments doing the least that showing the
    // note takes.
    const qint64 controlBefore = noteHandlingCpuMs(notes);
    WindowCost cost;
    cost.begin();
    openWindows(4);
    runPage(PageFirst);
    // A cell shows its note once its picture's header is read (on a worker).
    QVERIFY(cellsSettled());
    m_main->grab();
    QTextEdit *box = m_page->txtNotes().at(1);
    QString inWindow;
    ModalSeam::setHandler(QStringLiteral("frmRTF"), [&](const ModalRequest &request, const std::function<int()> &) {
        request.form->show();
        request.form->grab();
        inWindow = Control<QTextEdit>(request.form, QStringLiteral("rtfText"))->toPlainText();
        return 0;
    });
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The 10 MB are still read from the database and copied a few times (about as much
    // processor time as the control), and a processor shared with other work (a busy twin on
    // its core, its caches, its memory bus) does that several times slower: the bound on the
    // window thread's processor time is a second, or four times the slower of the two controls
    // where the machine is slower than that. The freeze of before took many seconds. On a
    // machine busy on every core the thread waits for a core that long, so the stretch only has
    // to stay far from that freeze.
    const QString over = cost.end(8000, std::numeric_limits<qint64>::max(), 160 * 1024);
    const qint64 control = std::max(controlBefore, noteHandlingCpuMs(notes));
    qInfo("the window's thread used %lld ms of processor time (control: %lld ms)", cost.cpuMs(), control);
    QVERIFY2(over.isEmpty(), qPrintable(over));
    QVERIFY2(cost.cpuMs() < std::max<qint64>(1000, 4 * control),
             qPrintable(QStringLiteral("the window's thread used %1 ms of processor time (control: %2 ms)")
                            .arg(cost.cpuMs())
                            .arg(control)));

    QVERIFY(box->isVisibleTo(m_page));
    const QString shown = box->toPlainText();
    QVERIFY2(shown.startsWith(QStringLiteral("Low tide at the north end")), qPrintable(shown.left(80)));
    QVERIFY2(shown.endsWith(QStringLiteral("note too long to show whole")), qPrintable(shown.right(80)));
    QVERIFY2(inWindow.startsWith(QStringLiteral("Low tide at the north end")), qPrintable(inWindow.left(80)));
    QVERIFY2(inWindow.endsWith(QStringLiteral("note too long to show whole")), qPrintable(inWindow.right(80)));
    QVERIFY(box->property("Tag").toString() == notes);
    QVERIFY(m_fx->db().scalar(QStringLiteral("SELECT PicDesc FROM Photo WHERE PicName = 'p02.jpg'")).toString() == notes);
}

// ---- selecting a cell ----------------------------------------------------------------------

void TestCellLoader::selectCell()
{
    openAlbum(1, 5, QStringLiteral("S"));
    m_fx->writePicture(QStringLiteral("Pics/x02.jpg"), 64, 48);
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = 'x02.jpg' WHERE PicName = 'p02.jpg'"));
    // The search keeps x02.jpg off the page.
    AlbumView.SearchOn = true;
    AlbumView.Filter.F_PicNameOn = true;
    AlbumView.Filter.F_PicNameStr = QStringLiteral("p");
    pageStartsAt(1);
    openWindows(4);
    QStringList opened;
    WindowHooks::showForm = [&](const QString &name, QWidget *) {
        opened << QStringLiteral("%1 %2 FormMode=%3 StartPos=%4")
                      .arg(name, CurPicPath)
                      .arg(FormMode)
                      .arg(double(m_page->CellSlot.StartPos));
        return 0;
    };
    runPage(PageFirst);
    QCOMPARE(m_page->cellItem(2).PicName.raw(), QStringLiteral("p04.jpg"));
    QVERIFY(opened.isEmpty()); // the page end selects without opening anything

    // A click on cell 2 selects the row shown there, and opens the enlarge window as a window.
    FormMode = 2;
    QTest::mouseClick(m_page->Image1().at(2)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QCOMPARE(AlbumView.SelCell, qint16(2));
    QCOMPARE(m_page->KeyCell, qint16(2));
    QCOMPARE(currentPhoto(), QStringLiteral("p04.jpg"));
    QVERIFY(PageRows().BmPhoto && *PageRows().BmPhoto == m_page->cellItem(2).PhotoID);
    QCOMPARE(AlbumView.SelFilePath, QStringLiteral("Pics/p04.jpg"));
    QVERIFY(fileLine()->text().startsWith(AlbumDir + QStringLiteral("/Pics/p04.jpg (64 x 48 x")));
    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), QStringLiteral("Beach - S1"));
    QCOMPARE(opened, QStringList{QStringLiteral("frmEnlarge Pics/@@@@p04.jpg FormMode=0 StartPos=0")});
    QVERIFY(m_page->CellSlot.ImageView == m_page->Image1().at(2));
    QCOMPARE(m_page->LastCellButton, qint16(1));
    // A double-click asks the command timer to enlarge.
    QTest::mouseDClick(m_page->Image1().at(2)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QCOMPARE(PostedPageCodes(), QList<int>{VcEnlarge});
    QVERIFY(timer(QStringLiteral("Timer4"))->isEnabled());
    timer(QStringLiteral("Timer4"))->setEnabled(false);
    PageModel().clearCommands();

    // Presses that only select: the right button, auto play, a pending outline relayout.
    const auto selectOnly = [&](int cell, auto setUp, auto undo) {
        SetViewCurrent(CurPicPath, QString());
        opened.clear();
        setUp();
        m_page->SelectCell(cell);
        undo();
        QCOMPARE(AlbumView.SelCell, qint16(cell));
        QVERIFY(opened.isEmpty());
    };
    selectOnly(1, [&] { m_page->LastCellButton = 2; }, [] {});
    QCOMPARE(currentPhoto(), QStringLiteral("p03.jpg"));
    // The player's click carries its button: the right one only selects.
    SetViewCurrent(CurPicPath, QString());
    opened.clear();
    emit m_page->MP1().at(0)->Click(2);
    QCOMPARE(AlbumView.SelCell, qint16(0));
    QVERIFY(opened.isEmpty());
    QCOMPARE(m_page->LastCellButton, qint16(1));
    selectOnly(0, [] { AlbumView.AutoPlayOn = true; }, [] { AlbumView.AutoPlayOn = false; });
    selectOnly(
        3, [&] { PostViewerCommand(VcApplyOutline, m_page); },
        [&] {
            timer(QStringLiteral("Timer4"))->setEnabled(false);
            PageModel().clearCommands();
        });
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));

    // A folder that cannot be looked up: its message, no key cell, nothing opened.
    SetViewCurrent(CurPicPath, QString());
    opened.clear();
    m_fx->db().execute(QStringLiteral("ALTER TABLE PathID RENAME TO PathGone"));
    const int messages = ModalRequestsOf(QStringLiteral("msg")).size();
    m_page->SelectCell(1);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), messages + 1);
    QCOMPARE(m_page->KeyCell, qint16(-1));
    QVERIFY(opened.isEmpty());
}

void TestCellLoader::selectOnOneCellPage()
{
    openAlbum(1, 3, QStringLiteral("S"));
    openWindows(1);
    int opened = 0;
    WindowHooks::showForm = [&](const QString &, QWidget *) { return ++opened, 0; };
    runPage(PageFirst);
    QCOMPARE(AlbumView.SelCell, qint16(0));
    const BookmarkVar pageStart = PageRows().BmPhotoPage;
    QCOMPARE(currentPhoto(), QStringLiteral("p02.jpg")); // the loader stepped on

    // While a picture is dragged nothing happens.
    m_page->DragActive = true;
    m_page->KeyCell = -1;
    m_page->SelectCell(0);
    QCOMPARE(m_page->KeyCell, qint16(-1));
    QCOMPARE(AlbumView.SelCell, qint16(0));
    m_page->DragActive = false;

    m_page->SelectCell(0);
    QCOMPARE(m_page->KeyCell, qint16(0));
    QCOMPARE(AlbumView.SelCell, qint16(-1));
    QVERIFY(PageRows().RsPhoto->bookmark() == *pageStart);
    QCOMPARE(opened, 0);
}

// ---- keys -------------------------------------------------------------------------------

void TestCellLoader::cellKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("keyCell");
    QTest::addColumn<bool>("autoPlay");
    QTest::addColumn<int>("menuAnswer"); // what the hot-key menu leaves in PendingMainAction
    QTest::addColumn<QString>("page");   // the new page's first row, "" : no page step
    QTest::addColumn<bool>("autoPlayAfter");
    QTest::addColumn<int>("cmdCode");    // the page command posted, 0 none
    QTest::addColumn<bool>("fullScreen"); // the show was asked for through the main window

    QTest::newRow("V") << 86 << 1 << false << 0 << "" << false << 3 << false;
    QTest::newRow("S starts auto play") << 83 << 1 << false << 0 << "" << true << 0 << false;
    QTest::newRow("S stops auto play") << 83 << 1 << true << 0 << "" << false << 0 << false;
    QTest::newRow(". next page at once") << 190 << 1 << false << 0 << "p09.jpg" << false << 0 << false;
    QTest::newRow("N next page at once") << 78 << 1 << false << 0 << "p09.jpg" << false << 0 << false;
    QTest::newRow("P previous page at once") << 80 << 1 << false << 0 << "p01.jpg" << false << 0 << false;
    QTest::newRow("P in auto play stops it") << 80 << 1 << true << 0 << "" << false << 0 << false;
    QTest::newRow("Space") << 32 << 1 << false << 0 << "p09.jpg" << false << 0 << false;
    // The stop leaves the page timer's stop state, which the step then reads: the page stays.
    QTest::newRow("Space in auto play") << 32 << 1 << true << 0 << "" << false << 0 << false;
    QTest::newRow("Esc without auto play") << 27 << 1 << false << 0 << "" << false << 0 << false;
    QTest::newRow("Esc in auto play") << 27 << 1 << true << 0 << "" << false << 0 << false;
    QTest::newRow("M, answer .") << 77 << 1 << false << 190 << "p09.jpg" << false << 0 << false;
    QTest::newRow("M, answer Esc") << 77 << 1 << true << 27 << "" << true << 0 << false;
    QTest::newRow("M, busy mark left") << 77 << 1 << false << -99 << "" << false << 0 << false;
    QTest::newRow("M, answer V") << 77 << 1 << false << 86 << "" << false << 3 << false;
    QTest::newRow("F") << 70 << 1 << false << 0 << "" << false << 0 << true;
    QTest::newRow("F in auto play") << 70 << 1 << true << 0 << "" << true << 0 << true;
    QTest::newRow("no key cell") << 190 << -1 << false << 0 << "" << false << 0 << false;
}

void TestCellLoader::cellKeys()
{
    QFETCH(int, key);
    QFETCH(int, keyCell);
    QFETCH(bool, autoPlay);
    QFETCH(int, menuAnswer);
    QFETCH(QString, page);
    QFETCH(bool, autoPlayAfter);
    QFETCH(int, cmdCode);
    QFETCH(bool, fullScreen);
    openAlbum(1, 12, QStringLiteral("S"));
    openWindows(4);
    runPage(PageFirst);
    runPage(PageNext);
    QCOMPARE(m_page->cellItem(0).PicName.raw(), QStringLiteral("p05.jpg"));
    InstallPageWindowHooks();
    int menus = 0;
    WindowHooks::showForm = [&](const QString &name, QWidget *) {
        if (name == QLatin1String("frmSSMsg")) {
            ++menus;
            PendingMainAction = qint16(menuAnswer);
        }
        return 0;
    };
    AlbumView.AutoPlayOn = autoPlay;
    m_page->KeyCell = qint16(keyCell);
    PageModel().clearCommands();
    PendingMainAction = 5;
    auto *mainTimer = Control<FormTimer>(m_main.get(), QStringLiteral("Timer1"));
    mainTimer->setEnabled(false);
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    int code = key;
    m_page->CellKeyDown(keyCell, code, 0);

    QCOMPARE(menus, key == 77 && keyCell >= 0 ? 1 : 0);
    if (key == 77)
        QCOMPARE(code, menuAnswer == -99 ? 0 : menuAnswer);
    if (page.isEmpty()) {
        QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
    } else {
        // The page step ran at once: the new page is loading.
        QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
        QCOMPARE(currentPhoto(), page);
    }
    QCOMPARE(AlbumView.AutoPlayOn, autoPlayAfter);
    QCOMPARE(PostedPageCodes(), cmdCode == 3 ? QList<int>{VcRecordVoice} : QList<int>());
    QCOMPARE(VoiceHotkeyMode, cmdCode == 3);
    QCOMPARE(timer(QStringLiteral("Timer4"))->isEnabled(), cmdCode == 3);
    QCOMPARE(ContinueInWindow, fullScreen);
    if (fullScreen) {
        QCOMPARE(AutoPlayWasOn, autoPlay);
        QCOMPARE(PendingMainAction, qint16(0));
        QVERIFY(mainTimer->isEnabled());
    }
}

void TestCellLoader::keysReachTheHandler()
{
    openAlbum(1, 12, QStringLiteral("S"));
    openWindows(4);
    runPage(PageFirst);
    m_page->KeyCell = 1;
    // The file line hands its keys to the key cell's handler.
    QTest::keyClick(fileLine(), Qt::Key_N);
    QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
    QCOMPARE(currentPhoto(), QStringLiteral("p05.jpg"));
    loadToEnd();
    // A cell's picture hands its keys on with its own index.
    m_page->KeyCell = -1;
    QTest::keyClick(m_page->Image1().at(2), Qt::Key_Comma);
    QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
    QCOMPARE(currentPhoto(), QStringLiteral("p01.jpg"));
    loadToEnd();
    // A notes box too, but with the key cell, which is none now.
    m_page->KeyCell = -1;
    QTest::keyClick(m_page->txtNotes().at(0), Qt::Key_N);
    QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
}

namespace {

quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, 0);
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (24 - 8 * i)) & 0xff);
    return out;
}

QByteArray le16(quint16 v)
{
    return QByteArray(1, char(v & 0xff)) + QByteArray(1, char(v >> 8));
}

QByteArray le32(quint32 v)
{
    return le16(quint16(v & 0xffff)) + le16(quint16(v >> 16));
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc32Of(body));
}

// A PNG-like stream (signature sig) whose header says width x height, then `rest`.
QByteArray pngStream(const QByteArray &sig, const char *header, quint32 width, quint32 height, const QByteArray &rest)
{
    QByteArray ihdr = be32(width) + be32(height);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    if (qstrcmp(header, "MHDR") == 0)
        ihdr = be32(width) + be32(height) + be32(1000) + be32(0) + be32(0) + be32(0) + be32(0);
    return sig + pngChunk(header, ihdr) + rest;
}

QByteArray noise(int bytes, quint32 seed)
{
    QByteArray out(bytes, 0);
    quint32 x = seed * 2654435761u + 1;
    for (char &c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xff);
    }
    return out;
}

// Thirty pictures from someone else: damaged, lying about their size, of another kind than
// their name, bombs, and files that are no files. name -> bytes; "fifo", "devzero", "folder",
// "blockdecode" and "blockheader" are made specially.
QList<QPair<QString, QByteArray>> hostilePictures()
{
    const QByteArray pngSig("\x89PNG\r\n\x1a\n", 8);
    const QByteArray mngSig("\x8aMNG\r\n\x1a\n", 8);
    const QByteArray mng = pngStream(mngSig, "MHDR", 20000, 20000, noise(34000, 1));
    const QByteArray hugePng = pngStream(pngSig, "IHDR", 100000, 100000, pngChunk("IEND", {}));
    QByteArray gif("GIF89a");
    gif += le16(65535) + le16(65535) + QByteArray(3, 0) + QByteArray(",") + le16(0) + le16(0) + le16(65535) + le16(65535)
           + QByteArray(1, 0) + QByteArray(1, 8) + QByteArray(1, 64) + noise(64, 2) + QByteArray(1, 0) + QByteArray(";");
    QByteArray bmp("BM");
    bmp += le32(54) + le32(0) + le32(54) + le32(40) + le32(30000) + le32(30000) + le16(1) + le16(24) + le32(0)
           + le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
    QByteArray tiff("II*\0", 4);
    tiff += le32(8) + le16(4);
    tiff += le16(256) + le16(4) + le32(1) + le32(100000);
    tiff += le16(257) + le16(4) + le32(1) + le32(100000);
    tiff += le16(258) + le16(3) + le32(1) + le32(8);
    tiff += le16(273) + le16(4) + le32(1) + le32(8);
    tiff += le32(0);
    QByteArray jpeg("\xff\xd8\xff\xc0\x00\x0b\x08\xff\xdc\xff\xdc\x01\x01\x11\x00\xff\xd9", 17);
    QByteArray real;
    {
        QBuffer buffer(&real);
        buffer.open(QIODevice::WriteOnly);
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(qRgb(40, 120, 200));
        photo.save(&buffer, "JPG", 90);
    }
    QByteArray pcx(128, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx.replace(8, 4, le16(65534) + le16(65534));
    pcx[65] = 3;
    pcx.replace(66, 2, le16(65535));
    QByteArray tga(18, 0);
    tga[2] = 2;
    tga.replace(12, 4, le16(65535) + le16(65535));
    tga[16] = 32;
    QByteArray ico = le16(0) + le16(1) + le16(1) + QByteArray(4, 0) + le16(1) + le16(32) + le32(0x7fffffff) + le32(0x7fffffff);
    QByteArray bomb;
    {
        QBuffer buffer(&bomb);
        buffer.open(QIODevice::WriteOnly);
        QImage flat(8000, 8000, QImage::Format_Grayscale8);
        flat.fill(0);
        flat.save(&buffer, "PNG");
    }
    QByteArray badIdat = pngStream(pngSig, "IHDR", 64, 48, pngChunk("IDAT", noise(300, 3)) + pngChunk("IEND", {}));
    QByteArray pngContent;
    {
        QBuffer buffer(&pngContent);
        buffer.open(QIODevice::WriteOnly);
        QImage small(32, 24, QImage::Format_RGB32);
        small.fill(Qt::green);
        small.save(&buffer, "PNG");
    }
    return {
        {QStringLiteral("mng.jpg"), mng},
        {QStringLiteral("mng.png"), mng},
        {QStringLiteral("mng.img"), mng},
        {QStringLiteral("huge.png"), hugePng},
        {QStringLiteral("hugepng.jpg"), hugePng},
        {QStringLiteral("huge.gif"), gif},
        {QStringLiteral("huge.bmp"), bmp},
        {QStringLiteral("huge.tif"), tiff},
        {QStringLiteral("huge.jpg"), jpeg},
        {QStringLiteral("truncated.jpg"), real.left(real.size() * 2 / 5)},
        {QStringLiteral("empty.jpg"), QByteArray()},
        {QStringLiteral("empty.png"), QByteArray()},
        {QStringLiteral("noise.jpg"), noise(4096, 4)},
        {QStringLiteral("noise.png"), noise(4096, 5)},
        {QStringLiteral("noise.gif"), QByteArray("GIF89a") + noise(4096, 6)},
        {QStringLiteral("noise.bmp"), QByteArray("BM") + noise(4096, 7)},
        {QStringLiteral("noise.tif"), QByteArray("II*\0", 4) + noise(4096, 8)},
        {QStringLiteral("noise.pcx"), QByteArray("\x0a\x05\x01\x08", 4) + noise(4096, 9)},
        {QStringLiteral("noise.tga"), noise(4096, 10)},
        {QStringLiteral("noise.ico"), le16(0) + le16(1) + noise(4096, 11)},
        {QStringLiteral("huge.pcx"), pcx},
        {QStringLiteral("huge.tga"), tga},
        {QStringLiteral("bogus.ico"), ico},
        {QStringLiteral("badidat.png"), badIdat},
        {QStringLiteral("bomb.png"), bomb},
        {QStringLiteral("pngcontent.jpg"), pngContent},
        {QStringLiteral("fifo.jpg"), "fifo"},
        {QStringLiteral("devzero.jpg"), "devzero"},
        {QStringLiteral("blockdecode.jpg"), real},
        {QStringLiteral("blockheader.png"), pngContent},
    };
}

} // namespace

// Thirty hostile pictures through the album page, four pages of eight: the window's event loop
// never stands still for long (a decoder that blocks, a bomb, a pipe), every cell ends with its
// picture or the "Cannot be shown" picture, and the page keeps answering.
void TestCellLoader::hostilePicturesKeepThePageAnswering()
{
    REQUIRE_OWN_TIME();
    const QList<QPair<QString, QByteArray>> files = hostilePictures();
    QCOMPARE(files.size(), 30);
    openAlbum(1, 30, QStringLiteral("S"));
    QString shippedRoot = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    if (shippedRoot.isEmpty())
        shippedRoot = QFINDTESTDATA("../..");
    QVERIFY(QFile::copy(shippedRoot + QStringLiteral("/data/shipped/error.jpg"), m_fx->path(QStringLiteral("error.jpg"))));
    QStringList names;
    for (int i = 0; i < files.size(); ++i) {
        const QString name = QStringLiteral("p%1-%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(files.at(i).first);
        const QString file = m_fx->path(QStringLiteral("Pics/") + name);
        names << name;
        const QByteArray &bytes = files.at(i).second;
        if (bytes == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else if (bytes == "devzero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        } else {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(bytes), bytes.size());
        }
        FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = '%1' WHERE PicName = 'p%2.jpg'")
                               .arg(name)
                               .arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    // Two decoders that block (one in its header, one in its pixels) until the test ends.
    auto gate = std::make_shared<QSemaphore>();
    const QString blockDecode = m_fx->path(QStringLiteral("Pics/") + names.at(28));
    const QString blockHeader = m_fx->path(QStringLiteral("Pics/") + names.at(29));
    PictureDecoder::setTimeLimitMs(1000);
    PictureDecoder::setDecodeWatch([gate, blockDecode](const QString &file, const QSize &) {
        if (file == blockDecode)
            gate->tryAcquire(1, 20000);
    });
    PictureDecoder::setHeaderWatch([gate, blockHeader](const QString &file, const QSize &) {
        if (file == blockHeader)
            gate->tryAcquire(1, 20000);
    });
    const auto restore = qScopeGuard([gate] {
        PictureDecoder::setDecodeWatch(nullptr);
        PictureDecoder::setHeaderWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
        gate->release(100);
    });

    openWindows(8);
    pageStartsAt(1);
    const QString errorPicture = m_fx->path(QStringLiteral("error.jpg"));
    WindowStretch stretch;
    stretch.begin();
    OwnTimer clock;
    int shown = 0;
    for (int page = 0; page < 4; ++page) {
        runPage(page == 0 ? PageFirst : PageNext);
        const int cells = page < 3 ? 8 : 6;
        for (int cell = 0; cell < cells; ++cell) {
            const QString name = names.at(page * 8 + cell);
            QCOMPARE(m_page->cellItem(cell).PicName.raw(), name);
            ImageView *view = m_page->Image1().at(cell);
            // Each cell ends with a picture shown: its own (a file whose header lied only a
            // little) or the "Cannot be shown" picture.
            QTRY_VERIFY2_WITH_TIMEOUT(!view->decodePending() && !view->shownImage().isNull(),
                                      qPrintable(name + QStringLiteral(": ") + view->fileName()), 15000);
            QVERIFY2(view->isVisibleTo(m_page), qPrintable(name));
            if (view->fileName() != errorPicture)
                ++shown;
        }
    }
    const qint64 longest = stretch.end();
    qInfo("30 hostile pictures in %lld ms; the window stood still for %lld ms at the most; %d shown as pictures of their own",
          clock.elapsed(), longest, shown);
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    // Nothing hostile shows as a picture of its own, save the flat bomb, which is a real picture.
    QVERIFY2(shown <= 1, qPrintable(QString::number(shown)));
    // The page still answers: a cell selected by the user is selected.
    QVERIFY(m_page->SelectCell(2));
    QCOMPARE(AlbumView.SelCell, qint16(2));
}


QTEST_MAIN(TestCellLoader)
#include "tst_cellloader.moc"
