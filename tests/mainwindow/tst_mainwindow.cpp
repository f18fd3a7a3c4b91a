// The main window's start (placement, sound check, StartUp settings, the album page window in
// the frame), its command timer, the orderly exit with the compaction of both databases, and
// the full-screen show and its settings dialog started over the album. The album page window is
// its stand-in; the show and the settings dialog are answered through the modal seam by doubles
// that play their part.

#include "CurrentItemWrites.h"
#include "ThreadClock.h"
#include "FixturePermit.h"
#include "StartSteps.h"
#include "AlbumFixture.h"
#include "DbDump.h"
#include "FormTesting.h"
#include "PageCells.h"
#include "WindowHookDoubles.h"
#include "WindowStretch.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "data/Compaction.h"
#include "data/AlbumCheck.h"
#include "shell/MainPlacement.h"
#include "shell/SoundCheck.h"
#include "shell/PhotoFormFactory.h"
#include "viewer/frmPhoto.h"
#include "shell/frmMain.h"
#include "tree/SubTreeView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <csignal>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace {

// What the full-screen show double saw when it ran.
struct ShowSeen
{
    int runs = 0;
    // The flags start at the opposite of what showStart expects (true, false, false), so a double
    // that did not run cannot pass for a correct start.
    bool slideFromAlbum = false;
    bool pickerMode = true;
    bool pageEnabled = true;
    QStringList players; // "<cell>:<file name>:<Tag>:<shown>"
    QStringList hooks;   // the later windows' routines run before the show
};

// The show's own part when it ends (the keys it writes, the flags its keys set).
struct ShowEnd
{
    // showStart hands in "12.5" and expects AlbumView.ResumeVideoPos to be -12.5 afterwards, for a
    // cell whose movie was shown.
    QString videoPos;       // "Slideshow"/"VideoPos", empty: not written
    // Gates the two ids below as well: with photoID 0 neither album nor subject is written,
    // whatever they hold.
    qint32 photoID = 0;     // the photo it stopped at (0: none written)
    qint32 albumID = 0;
    qint32 subjectID = 0;
    bool keyW = false;      // ContinueInWindow, and AutoPlayOn when it ran in auto play
    // Counts only together with keyW; on its own it changes nothing.
    bool autoPlayAtW = false;
};

// Answers the modal request "frmSSPhoto" in place of the real show. The handler keeps a reference
// to seen, so seen must live as long as a show can be started; end is copied, so a temporary will
// do. What the program set up is recorded first, and the show's own leavings (settings and flags)
// are written after that, as the caller reads them when the modal call returns.
void installShowDouble(ShowSeen &seen, const ShowEnd &end = {})
{
    ModalSeam::setHandler(QStringLiteral("frmSSPhoto"), [&seen, end](const ModalRequest &, const std::function<int()> &) {
        ++seen.runs;
        seen.slideFromAlbum = SlideFromAlbum;
        seen.pickerMode = PickerMode;
        seen.pageEnabled = PhotoForm->isEnabled();
        // A second run replaces the list, so players describes the latest show, while runs counts
        // them up.
        seen.players.clear();
        for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
            auto *player = ArrayControl<MediaView>(PhotoForm, QStringLiteral("MP1"), i);
            // A hidden player without a file, tagged "@", in cell 0 reads "0::@:0". isVisibleTo
            // asks whether the player would show if the page window did, so the answer does not
            // depend on the page window being on the screen.
            seen.players << QStringLiteral("%1:%2:%3:%4")
                                .arg(i)
                                .arg(player->fileName(), player->property("Tag").toString())
                                .arg(player->isVisibleTo(PhotoForm) ? 1 : 0);
        }
        // A snapshot taken now keeps calls made after the show out of the list, so a test can tell
        // what had to happen before it.
        seen.hooks = WindowHookCalls();
        if (!end.videoPos.isEmpty())
            SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("VideoPos"), end.videoPos);
        if (end.photoID) {
            SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("SSAlbumID"), QString::number(end.albumID));
            SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("SSSubjectID"), QString::number(end.subjectID));
            SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("SSPhotoID"), QString::number(end.photoID));
        }
        if (end.keyW) {
            ContinueInWindow = true;
            if (end.autoPlayAtW)
                AlbumView.AutoPlayOn = true;
        }
        return 0;
    });
}

} // namespace

// Each data row runs between init and cleanup on a fresh album folder. The usual path is: fill the
// album, write settings, startMain, post a code with PostMainAction, fire Timer1 by hand, then
// look at globals, menu ticks and recorded window calls. Firing the timer by hand keeps the tests
// free of waiting, and the program's end is recorded instead of carried out.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Start
    void placement_data();
    void placement();
    void noSavedPlacementOpensMaximized();
    void soundCheck_data();
    void soundCheck();
    void startSettings_data();
    void startSettings();
    void startOnSavedSelection();
    void firstLayoutFollowsSavedStyle_data();
    void firstLayoutFollowsSavedStyle();
    void readOnlyFallbackSaidOnce();
    void databaseOpenFailureEndsProgram();
    void optionsComeBackAfterExitAndStart();

    // Command timer and exit
    void timerCodes_data();
    void timerCodes();
    void exitAfterClearedClosingDown();
    void compactionFailure_data();
    void compactionFailure();
    void compactionSucceeds();
    void compactionBesideTheScreenSaver();
    void compactionMeetsAnOutsideWrite_data();
    void compactionMeetsAnOutsideWrite();
    void exitCompactsOffTheWindow();
    void upgradeRerunThenCompaction();
    void cutComesBackAfterARunWithoutExit_data();
    void cutComesBackAfterARunWithoutExit();

    // Full-screen show
    void showStart_data();
    void showStart();
    void showFollow_data();
    void showFollow();
    void slideSettings_data();
    void slideSettings();

    // Looks
    void screenshot();

private:
    QAction *act(const QString &name) const { return Control<QAction>(m_main.get(), name); }
    QAction *act(const QString &name, int index) const { return ArrayControl<QAction>(m_main.get(), name, index); }
    // Gives those of the indexes whose menu item is ticked.
    QList<int> tickedOf(const QString &array, const QList<int> &indexes) const;
    void fillAlbum();
    void closeFixtureDatabases();
    void startMain();
    // The exit as a close request and the next tick; the program's end is recorded.
    void exitMain();
    // The start again on the same album folder and settings, as the next run of the program.
    void restartMain();
    QStringList optionState() const;
    frmPhoto *page() const { return qobject_cast<frmPhoto *>(PhotoForm.data()); }

    // Declared before m_main so that, should cleanup not have run, the window is destroyed before
    // the album folder it works on.
    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<frmMain> m_main;
    // File name to PhotoID, filled by fillAlbum. A name that was not added gives 0, which is no
    // photo's id in these tests.
    QHash<QString, qint32> m_photo;
    qint32 m_album = 0;
    qint32 m_subject = 0;
};

// Puts globals and seams into a known state before each row. The general reset comes first, as the
// lines after it set values of their own. When a check in here fails, Qt Test does not run the
// test function for that row.
void TestMainWindow::init()
{
    ResetForTest();
    // Fifteen twips to the pixel is 96 dots per inch (1440 / 96), whatever screen the test runs
    // on. A width of 9000 twips is then 600 pixels.
    TwipsPerPixel = 15;
    RecordWindowHooks();
    SetScreenBusy(false);
    // A fixed answer keeps the voice and music items independent of the sound hardware of the
    // machine; soundCheck puts in its own.
    SetSoundCheck([] { return true; });
    // The main window makes the real album page window, as the program has it.
    SetPhotoFormMaker(NewAlbumPageWindow);
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    // Needs the fixture's folder, so it comes after the fixture is made. The folder itself is not
    // created here; the tests that switch the music on make it.
    AlbumView.BgMusicDir = m_fx->dir() + QStringLiteral("/MUSIC/");
}

// Qt Test calls this after a failed test too, so it must cope with a window that was not created.
// The order matters: first the modal handlers, which refer to locals of the test that has ended,
// then the window, then the row sets, and the album folder once nothing reads from it.
void TestMainWindow::cleanup()
{
    ModalSeam::reset();
    m_main.reset();
    // m_main owns the window; MainForm merely points at it and must not outlive it into the next
    // row.
    MainForm = nullptr;
    PhotoForm = nullptr;
    PageRows().RsPhoto.reset();
    PageRows().RsAlbum.reset();
    m_fx.reset();
    m_photo.clear();
    SetPhotoFormMaker({});
    RestoreWindowHooks();
    SetSoundCheck({});
    // Some compaction tests install a callback with references to their own locals, which are gone
    // by now.
    SetCompactFailure({});
    SetScreenBusy(false);
    ResetGlobals();
}

// Comparing the result with a list of one item proves both that this item is ticked and that the
// other listed ones are not. The indexes are handed in because they need not be consecutive:
// Vw_Note_Size is asked for 2, 3, 4, 5 and 8. The result keeps their order.
QList<int> TestMainWindow::tickedOf(const QString &array, const QList<int> &indexes) const
{
    QList<int> ticked;
    for (int i : indexes) {
        if (IsTicked(act(array, i)))
            ticked << i;
    }
    return ticked;
}

// Album Alpha, subject Beach {a.jpg 3 Mar, b.jpg 1 Mar, c.jpg 2 Mar}.
void TestMainWindow::fillAlbum()
{
    // The three orders differ where it matters: by name it is a, b, c and by date b, c, a, so a
    // test can tell which order is in force. The check at the end leaves this helper alone when it
    // fails; the calling test is marked as failed but runs on.
    m_album = m_fx->addAlbum(QStringLiteral("Alpha"));
    m_subject = m_fx->addSubject(m_album, QStringLiteral("Beach"));
    m_photo.insert(QStringLiteral("a.jpg"), m_fx->addPhoto(m_album, m_subject, QStringLiteral("a.jpg"), QDate(2004, 3, 3)));
    m_photo.insert(QStringLiteral("b.jpg"), m_fx->addPhoto(m_album, m_subject, QStringLiteral("b.jpg"), QDate(2004, 3, 1)));
    m_photo.insert(QStringLiteral("c.jpg"), m_fx->addPhoto(m_album, m_subject, QStringLiteral("c.jpg"), QDate(2004, 3, 2)));
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
}

// The main window opens the databases itself at start, so the fixture's connections are let go
// first, the row sets before the databases they read from. After startMain the tests read through
// AlbumView.DbPhoto or a connection of their own.
void TestMainWindow::closeFixtureDatabases()
{
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    // The outcome of the close is dropped; a database that cannot be opened again shows up in the
    // start that follows.
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    AlbumView.DbPhoto.reset();
    AlbumView.DbHelp.reset();
}

// The start without showing the window: build it, place it, then run the first activation by hand.
// MainForm is set before the two later steps, so that code reached from them finds the main
// window. Settings a test wants the start to read must be written before this call.
void TestMainWindow::startMain()
{
    closeFixtureDatabases();
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    m_main->RestoreMainWindow();
    RunFirstActivation(m_main.get());
}

// The close request by itself is cancelled and arms Timer1; the exit work hangs on the tick. The
// number of recorded ends is taken beforehand and compared as a difference, so a test may exit,
// restart and exit again.
void TestMainWindow::exitMain()
{
    const int ended = int(EndProgramCalls().size());
    m_main->close();
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    // The program ends once what was waiting has run (and the compaction, when asked for, is done).
    QTRY_COMPARE(EndProgramCalls().size(), ended + 1);
}

// The old window goes before the globals are reset, so it is not destroyed over emptied state. The
// saved settings are left alone on purpose: they and the album folder are what one run hands to
// the next. A test that has not started a window yet can call this too, as the reset of an empty
// m_main does nothing.
void TestMainWindow::restartMain()
{
    m_main.reset();
    MainForm = nullptr;
    // Folder and temp path are kept in locals across ResetGlobals and put back after it.
    const QString album = m_fx->dir();
    const QString temp = TempDir;
    ResetGlobals();
    ModalSeam::setAutoAnswer(true, 1);
    TwipsPerPixel = 15;
    AlbumDir = album;
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = temp;
    AlbumView.BgMusicDir = album + QStringLiteral("/MUSIC/");
    AlbumView.UserName = QStringLiteral("tester");
    // The list then begins with the calls of the new start.
    ClearWindowHookCalls();
    startMain();
}

// One comparable picture of the options, taken before an exit and again after the next start. It
// joins the names of ticked menu items with the globals behind them, so an item that comes back
// ticked without its effect, or the other way round, shows as a difference.
QStringList TestMainWindow::optionState() const
{
    QStringList state;
    for (const QAction *action : m_main->findChildren<QAction *>()) {
        // Actions without an object name are passed over, as there would be nothing to tell them
        // apart by in the list.
        if (!action->objectName().isEmpty() && IsTicked(action))
            state << action->objectName();
    }
    // Sorting makes the comparison independent of the order in which the window created its
    // actions. It must come before the lines below, which keep their fixed order at the end of the
    // list.
    state.sort();
    state << QStringLiteral("DateFormat=") + AlbumView.DateFormat
          << QStringLiteral("DslySpeed=%1").arg(DslySpeed) << QStringLiteral("NotesOn=%1").arg(AlbumView.NotesOn)
          << QStringLiteral("NotesPos=%1").arg(AlbumView.NotesPos)
          << QStringLiteral("NotesArea=%1").arg(AlbumView.NotesArea) << QStringLiteral("BColor=%1").arg(AlbumView.BColor)
          << QStringLiteral("FrameColor=%1").arg(AlbumView.FrameColor)
          << QStringLiteral("RimSize=%1/%2").arg(AlbumView.RimSizeIdx).arg(RimSize)
          << QStringLiteral("VoiceOn=%1 MusicOn=%2").arg(AlbumView.VoiceOn).arg(AlbumView.MusicOn)
          << QStringLiteral("Style=%1 Order=%2 Fit=%3")
                 .arg(AlbumView.Pos.VwStyleIdx)
                 .arg(AlbumView.Pos.VwSequence)
                 .arg(AlbumView.Pos.VwFitting)
          << QStringLiteral("toolbar=%1").arg(m_main->toolbar()->isVisibleTo(m_main.get()))
          << QStringLiteral("title=%1").arg(Control<QWidget>(PhotoForm, QStringLiteral("lblTitle"))->isVisibleTo(PhotoForm));
    return state;
}

// ---- start -----------------------------------------------------------------------------------

void TestMainWindow::placement_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QList<float>>("saved"); // first DTop, DTop, DLeft, DWidth, DHeight as read
    QTest::addColumn<bool>("keepDesign");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QList<float>>("placed"); // Top, Left, Width, Height

    // In twips: 1024 by 768 pixels at 15 twips to the pixel.
    const QSize screen(15360, 11520);
    QTest::newRow("no saved placement: maximized, Top 0")
        << screen << QList<float>{600, -1, 0, 15360, 11520} << false << true << QList<float>{0, 0, 15360, 11520};
    // With keepDesign the window keeps the size it was designed with, and placement() returns
    // before it looks at the last column, so the zeros there mean nothing.
    QTest::newRow("DTop 20000: keys ignored") << screen << QList<float>{20000, 20000, 100, 4000, 3000} << true << false
                                              << QList<float>{0, 0, 0, 0};
    // The limit itself counts as off the screen: 11520 is not below a height of 11520.
    QTest::newRow("DTop at the screen's height: keys ignored")
        << screen << QList<float>{11520, 11520, 100, 4000, 3000} << true << false << QList<float>{0, 0, 0, 0};
    // 12000 is more than 11520, so Top goes to 0 and the height becomes 11070, which is the screen
    // less 450 twips (30 pixels). Left and Width stay as saved.
    QTest::newRow("Height above the screen") << screen << QList<float>{300, 300, 200, 9000, 12000} << false << false
                                             << QList<float>{0, 200, 9000, 11070};
    // 16000 is more than 15360, so Left goes to 0 and the width becomes that of the screen. The
    // vertical pair, 300 and 8000, is untouched.
    QTest::newRow("Width above the screen") << screen << QList<float>{300, 300, 200, 16000, 8000} << false << false
                                            << QList<float>{300, 0, 15360, 8000};
    QTest::newRow("saved placement kept") << screen << QList<float>{300, 300, 200, 9000, 8000} << false << false
                                          << QList<float>{300, 200, 9000, 8000};
    // These are the values a maximized frame has when it hangs over the screen by 120 twips on
    // each side: 15360 + 240 = 15600 and 11520 + 240 = 11760. Top is set to 0, the other three
    // pass through.
    QTest::newRow("negative Top: maximized") << screen << QList<float>{-120, -120, -120, 15600, 11760} << false << true
                                             << QList<float>{0, -120, 15600, 11760};
}

void TestMainWindow::placement()
{
    QFETCH(QSize, screen);
    QFETCH(QList<float>, saved);
    QFETCH(bool, keepDesign);
    QFETCH(bool, maximized);
    QFETCH(QList<float>, placed);
    // A plain calculation on numbers, so no window is needed. The order of the list must match the
    // fields of SavedPlacement, with the first reading of DTop ahead of the second.
    const MainPlacement place =
        PlaceMainWindow(screen, SavedPlacement{saved[0], saved[1], saved[2], saved[3], saved[4]});
    QCOMPARE(place.KeepDesign, keepDesign);
    if (keepDesign)
        return;
    QCOMPARE(place.Maximized, maximized);
    QCOMPARE(QList<float>({place.Top, place.Left, place.Width, place.Height}), placed);
}

// Looks at the placement step alone: the first activation is not run, which is why firstTimeMDI is
// still true here, while startSettings finds it false after a full start.
void TestMainWindow::noSavedPlacementOpensMaximized()
{
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    m_main->RestoreMainWindow();
    QVERIFY(m_main->isMaximized());
    QVERIFY(m_main->firstTimeMDI());

    // A saved placement on the screen is taken as it stands (the frame's Top, Left, Width, Height).
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("DTop"), QStringLiteral("300"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("DLeft"), QStringLiteral("450"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("DWidth"), QStringLiteral("9000"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("DHeight"), QStringLiteral("6000"));
    // A second window reads the keys just written. The numbers are multiples of 15, so they
    // convert to whole pixels and back without rounding: 450, 300, 9000 and 6000 twips are 30, 20,
    // 600 and 400 pixels.
    frmMain placed;
    placed.RestoreMainWindow();
    QVERIFY(!placed.isMaximized());
    QCOMPARE(pixelsToTwips(placed.frameGeometry()), (TwipRect{450, 300, 9000, 6000}));
}

void TestMainWindow::soundCheck_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("voiceSaved");
    QTest::newRow("sound output") << true << false;
    QTest::newRow("no sound output") << false << false;
    // The start ticks and switches on a saved voice option without looking at the device.
    QTest::newRow("no sound output, voice saved on") << false << true;
}

void TestMainWindow::soundCheck()
{
    QFETCH(bool, sound);
    QFETCH(bool, voiceSaved);
    // Takes the place of the check from init, and must do so before the start, which is where
    // WaveOutPresent gets its value.
    SetSoundCheck([sound] { return sound; });
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("PVoice"), voiceSaved ? QStringLiteral("True") : QStringLiteral("False"));
    startMain();
    QCOMPARE(WaveOutPresent, sound);
    QCOMPARE(ToolbarButton(m_main->toolbar(), 8)->isVisible(), sound);
    // With no sound output the three items are disabled, yet in the third row Opt_Voice is still
    // ticked and VoiceOn true: being enabled follows the device, being ticked follows the saved
    // setting.
    for (const char *name : {"Edit_Voice", "Opt_Voice", "Opt_Music"})
        QVERIFY2(ItemEnabled(act(QLatin1String(name))) == sound, name);
    QCOMPARE(IsTicked(act(QStringLiteral("Opt_Voice"))), voiceSaved);
    QCOMPARE(AlbumView.VoiceOn, voiceSaved);
    QVERIFY(!AlbumView.MusicOn);
}

void TestMainWindow::startSettings_data()
{
    QTest::addColumn<QStringList>("keys"); // key, value, key, value...
    QTest::addColumn<int>("speedItem");
    QTest::addColumn<float>("speed");
    QTest::addColumn<bool>("notesOn");
    QTest::addColumn<int>("notesPos");
    QTest::addColumn<int>("notesArea");

    // The defaults when no key exists: speed item 2 with 1000 ms, notes on, position 2, area 4.
    QTest::newRow("fresh store") << QStringList() << 2 << 1000.0f << true << 2 << 4;
    // A stored 0 is not the same as a missing key. For the position both give 2, but for the area
    // a missing key gives 4 and a stored 0 gives 8.
    QTest::newRow("NotesPos 0 and NotesArea 0") << QStringList{"NotesPos", "0", "NotesArea", "0"} << 2 << 1000.0f << true
                                                << 2 << 8;
    QTest::newRow("DslySpeedIdx 5 with DslySpeed 7000")
        << QStringList{"DslySpeedIdx", "5", "DslySpeed", "7000"} << 5 << 7000.0f << true << 2 << 4;
    // Elsewhere item 0 goes with 100 ms (see the row for code 8 with 0 ms in timerCodes_data).
    // Here the tick follows the index while the delay stays at the stored 2500.
    QTest::newRow("DslySpeedIdx 0: the stored delay wins")
        << QStringList{"DslySpeedIdx", "0", "DslySpeed", "2500"} << 0 << 2500.0f << true << 2 << 4;
    QTest::newRow("notes off, at the top, 1/3")
        << QStringList{"NotesOn", "False", "NotesPos", "3", "NotesArea", "3"} << 2 << 1000.0f << false << 3 << 3;
}

void TestMainWindow::startSettings()
{
    QFETCH(QStringList, keys);
    QFETCH(int, speedItem);
    QFETCH(float, speed);
    QFETCH(bool, notesOn);
    QFETCH(int, notesPos);
    QFETCH(int, notesArea);
    // The list holds keys and values in turn, so the loop goes by twos; the i + 1 bound ignores a
    // key without a value.
    for (int i = 0; i + 1 < keys.size(); i += 2)
        SaveSetting(QStringLiteral("StartUp"), keys[i], keys[i + 1]);

    startMain();

    QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QList<int>{speedItem});
    QCOMPARE(DslySpeed, speed);
    QCOMPARE(AlbumView.NotesOn, notesOn);
    QCOMPARE(IsTicked(act(QStringLiteral("Vw_Note_Yes"))), notesOn);
    QCOMPARE(IsTicked(act(QStringLiteral("Vw_Note_None"))), !notesOn);
    QCOMPARE(tickedOf(QStringLiteral("Vw_Note_Pos"), {1, 2, 3, 4}), QList<int>{notesPos});
    QCOMPARE(tickedOf(QStringLiteral("Vw_Note_Size"), {2, 3, 4, 5, 8}), QList<int>{notesArea});
    QCOMPARE(AlbumView.NotesPos, qint16(notesPos));
    QCOMPARE(AlbumView.NotesArea, qint16(notesArea));

    // What every start leaves.
    QVERIFY(m_main->isMaximized());
    QCOMPARE(tickedOf(QStringLiteral("br_ImgColor"), {0, 1, 2}), QList<int>{2});
    QCOMPARE(AlbumView.ImgColorMode, qint16(2));
    QCOMPARE(AlbumView.SelCell, qint16(-1));
    QCOMPARE(AlbumView.DateFormat, QStringLiteral("mmmm dd, yyyy"));
    QCOMPARE(tickedOf(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), {0, 1, 2, 3}), QList<int>({0, 1, 2, 3}));
    QVERIFY(AlbumView.BFrame);
    QCOMPARE(tickedOf(QStringLiteral("Opt_f_RimSize"), {0, 1, 2, 3, 4, 5}), QList<int>{1});
    QVERIFY(!act(QStringLiteral("Hlp_Edit"))->isVisible());
    QVERIFY(act(QStringLiteral("Slide_Settings"))->isVisible());
    QVERIFY(!ToolbarButton(m_main->toolbar(), 14)->isVisible()); // no web-page generator here
    // value(0) gives an empty string when no call was recorded, so a start without the call fails
    // the comparison instead of reading past the end.
    QCOMPARE(WindowHookCalls().value(0), QStringLiteral("setFitMenu(1)"));
    QVERIFY(!m_main->firstTimeMDI());
    QVERIFY(PhotoForm);
    // The page window sits inside an MDI subwindow, so its parent, not the page itself, is what
    // belongs to the frame's MDI area.
    auto *sub = qobject_cast<QMdiSubWindow *>(PhotoForm->parentWidget());
    QVERIFY(sub);
    QCOMPARE(sub->mdiArea(), m_main->mdiArea());
    QCOMPARE(PendingMainAction, qint16(0));
    // The interval shows which request the page last got: 60 is what a start leaves, 100 is what a
    // return from the show to another photo leaves (see showFollow).
    QCOMPARE(Control<FormTimer>(PhotoForm, QStringLiteral("Timer1"))->interval(), 60);
    QVERIFY(!ScreenBusy());
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
    QVERIFY(EndProgramCalls().isEmpty());
}

void TestMainWindow::firstLayoutFollowsSavedStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("cells");
    // The setting is an index, not a number of cells: 0, 2 and 4 stand for 1, 4 and 8 cells.
    QTest::newRow("1 per page") << 0 << 1;
    QTest::newRow("4 per page") << 2 << 4;
    QTest::newRow("8 per page") << 4 << 8;
}

// The page window is laid out and shown at start before its first tick applies the saved
// display style: its first layout is already that style's, not a thumbnail grid of hundreds of
// empty framed cells that flash up and go again.
void TestMainWindow::firstLayoutFollowsSavedStyle()
{
    QFETCH(int, style);
    QFETCH(int, cells);
    fillAlbum();
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("VwSizeIdx2"), QString::number(style));
    startMain();
    // Shown as the program shows it: the page window gets its size and loads, before any tick.
    m_main->show();
    auto *page = qobject_cast<frmPhoto *>(PhotoForm.data());
    QVERIFY(page);
    QVERIFY(page->loaded());
    // The cells that exist and the number the rest of the program counts with must agree, as loops
    // over the page run up to PicsPerPage.
    QCOMPARE(page->frame().count(), cells);
    QCOMPARE(int(AlbumView.PicsPerPage), cells);
}

void TestMainWindow::startOnSavedSelection()
{
    fillAlbum();
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("VwSequence"), QStringLiteral("1"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelLevel"), QStringLiteral("S"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelAlbumID"), QString::number(m_album));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelSubjectID"), QString::number(m_subject));
    // By date the order is b, c, a, so c.jpg is neither first nor last. A start that merely stood
    // on one end of the rows would not pass.
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelPhotoID"), QString::number(m_photo.value("c.jpg")));
    startMain();

    QCOMPARE(tickedOf(QStringLiteral("Vw_SortSeq"), {0, 1, 2}), QList<int>{1});
    QCOMPARE(AlbumView.Pos.SelPhotoID, m_photo.value("c.jpg"));
    QCOMPARE(AlbumView.CurAlbumName, QStringLiteral("Alpha"));
    QCOMPARE(AlbumView.CurSubjectName, QStringLiteral("Beach"));
    QVERIFY(PageRows().BmPhoto && PageRows().BmPhotoPage && PageRows().BmAlbum && PageRows().BmAlbumPage);
    // Nothing is posted to the page window before its first tick.
    QVERIFY(!Control<FormTimer>(PhotoForm, QStringLiteral("Timer4"))->isEnabled());

    // The page's first tick asks for the saved style: the view moves to the saved selection.
    ClearWindowHookCalls();
    // Stands in for the page's own first tick, which would post this code; Timer1 of the main
    // window then carries it out and sets the code back to 0.
    PostMainAction(MaFirstShow);
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("applyDisplaySize")});
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("c.jpg"));
    QCOMPARE(PendingMainAction, qint16(0));
}

void TestMainWindow::readOnlyFallbackSaidOnce()
{
    closeFixtureDatabases();
    // Set after the fixture's connections are closed and before the start, so the start itself
    // meets the protected folder. The object stays in scope to the end of the test, so the whole
    // run sees the folder unwritable.
    WriteProtected locked(m_fx->dir());
    if (!locked.active())
        QSKIP("the album folder cannot be made unwritable here");
    startMain();
    QVERIFY(AlbumView.ReadOnlyDB);
    QVERIFY(!ReadOnlyReason.isEmpty());
    const QList<ModalRequest> messages = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].text.contains(QStringLiteral("can only be read")));
    QVERIFY(messages[0].text.contains(ReadOnlyReason));
    // The start goes on, read-only.
    QVERIFY(EndProgramCalls().isEmpty());
    QVERIFY(PhotoForm);
    QCOMPARE(Control<FormTimer>(PhotoForm, QStringLiteral("Timer1"))->interval(), 60);
}

void TestMainWindow::databaseOpenFailureEndsProgram()
{
    closeFixtureDatabases();
    // The fixture's connection was closed above, as an open file cannot be removed on some
    // systems.
    QVERIFY(QFile::remove(m_fx->path(QStringLiteral("PhotoDB.mdb"))));
    startMain();
    QCOMPARE(EndProgramCalls(), QList<int>{0});
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    QCOMPARE(boxes.size(), 1);
    // The box carries the text left in ErrText unchanged, and it is a box of kind "system", not
    // the "msg" kind used for the read-only notice.
    QCOMPARE(boxes[0].text, ErrText);
    QVERIFY(!PhotoForm);
    // A later activation does not start again.
    RunFirstActivation(m_main.get());
    QCOMPARE(EndProgramCalls(), QList<int>{0});
}

void TestMainWindow::optionsComeBackAfterExitAndStart()
{
    fillAlbum();
    QVERIFY(QDir().mkpath(m_fx->path(QStringLiteral("MUSIC"))));
    startMain();
    // The saved display style is applied by this first tick, so the options are changed after it;
    // before it, the tick could overwrite them.
    PostMainAction(MaFirstShow);
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));

    // Items of a menu array are named with their index at the end. All four Opt_Alb_Fle_Tbr_Frame
    // items are ticked after a start, so triggering 0 and 2 switches these two off, while the
    // others in the list are choices away from the defaults.
    for (const char *name : {"Opt_Date_DMY", "Vw_Note_Pos_3", "Vw_Note_Size_5", "Ply_Speed_3", "Opt_Alb_Fle_Tbr_Frame_0",
                             "Opt_Alb_Fle_Tbr_Frame_2", "Opt_f_RimSize_4", "Opt_Font", "Opt_Voice", "Opt_Music",
                             "Vw_SortSeq_2", "Vw_Style_3", "vw_Stretch2"})
        act(QLatin1String(name))->trigger();
    // The colour dialog's answer is queued before the item that opens it is triggered. BColor
    // keeps red in the low byte: red 56, green 34 and blue 12 (hexadecimal) become 123456.
    ModalSeam::queueValue(QColor(0x56, 0x34, 0x12));
    act(QStringLiteral("Opt_BGcolor"))->trigger();
    QCOMPARE(AlbumView.BColor, qint32(0x123456));
    const QStringList before = optionState();
    // Two lists that both lacked the options would be equal as well, so the triggers are first
    // shown to have worked.
    QVERIFY(before.contains(QStringLiteral("Opt_Music")));
    QVERIFY(before.contains(QStringLiteral("Vw_Style_3")));

    exitMain();
    restartMain();
    PostMainAction(MaFirstShow);
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QCOMPARE(optionState(), before);
    QVERIFY(WindowHookCalls().contains(QStringLiteral("showMusicWindow(MusicOn=1)")));

    // The frame switched off at exit keeps the rim and colour of the last exit with it on.
    act(QStringLiteral("Opt_f_RimSize_0"))->trigger();
    act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame_3"))->trigger();
    exitMain();
    // The first exit wrote 4 while the frame was on. Item 0 was chosen since, but with the frame
    // off the exit leaves the key alone, so 4 is still there.
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("RimSizeIdx")), QStringLiteral("4"));
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("BFrame")), QStringLiteral("False"));
}

// ---- a cut left by a run that ended without its exit -----------------------------------------

void TestMainWindow::cutComesBackAfterARunWithoutExit_data()
{
    QTest::addColumn<QString>("level"); // the outline node taken: S the album's only subject, P a file
    QTest::addColumn<qint16>("mode");   // 1 Cut, 2 Copy
    QTest::addColumn<bool>("putBack");

    // Beach is the only subject of Alpha, so cutting it empties the album as well, and the
    // put-back has to restore album, subject and files.
    QTest::newRow("cut subject that took its album") << QStringLiteral("S") << qint16(1) << true;
    QTest::newRow("cut file") << QStringLiteral("P") << qint16(1) << true;
    QTest::newRow("copied subject deleted later stays deleted") << QStringLiteral("S") << qint16(2) << false;
}

// The run that cuts is a child process that kills itself right after the cut, as a crash would;
// the next start finds the cut's rows on the clipboard and puts them back.
void TestMainWindow::cutComesBackAfterARunWithoutExit()
{
    QFETCH(QString, level);
    QFETCH(qint16, mode);
    QFETCH(bool, putBack);

    const QString childAlbum = qEnvironmentVariable("MNEMORA_TEST_KILLED_RUN_ALBUM");
    if (!childAlbum.isEmpty()) {
        // The child: the outline's Cut or Copy on the parent's album, then the end without exit.
        closeFixtureDatabases();
        // The child's init made an album of its own; from here on the child works on the parent's
        // folder instead.
        AlbumDir = childAlbum;
        DBName = QStringLiteral("PhotoDB.mdb");
        AlbumView.UserName = QStringLiteral("tester");
        OpenDatabases(RetCode, ErrText);
        QCOMPARE(RetCode, qint16(0));
        // The parent's album holds one album and one subject, so the smallest id finds each. The
        // smallest PhotoID is a.jpg, the first file added, and photo + 1 below is b.jpg, added
        // right after it.
        const qint32 album = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(AlbumID) FROM AlbumID")).toInt();
        const qint32 subject = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(SubjectID) FROM AlbumSubjectID")).toInt();
        const qint32 photo = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(PhotoID) FROM Photo")).toInt();
        QTreeWidget left;
        QTreeWidget right;
        auto *albumNode = new QTreeWidgetItem(&left, QStringList{QStringLiteral("Alpha")});
        // The tags carry the ids the cut works from: A with the album, S with album/subject, P
        // with album/subject/photo and a last part. With ids of 1 the file node reads "P1/1/1/0".
        SetNodeTag(albumNode, QStringLiteral("A%1").arg(album));
        auto *subjectNode = new QTreeWidgetItem(albumNode, QStringList{QStringLiteral("Beach")});
        SetNodeTag(subjectNode, QStringLiteral("S%1/%2").arg(album).arg(subject));
        auto *fileNode = new QTreeWidgetItem(&right, QStringList{QStringLiteral("a.jpg")});
        SetNodeTag(fileNode, QStringLiteral("P%1/%2/%3/0").arg(album).arg(subject).arg(photo));
        auto *otherFile = new QTreeWidgetItem(&right, QStringList{QStringLiteral("b.jpg")});
        SetNodeTag(otherFile, QStringLiteral("P%1/%2/%3/0").arg(album).arg(subject).arg(photo + 1));
        OutlineTrees.Tree[0] = &left;
        OutlineTrees.Tree[1] = &right;
        // Tree 0 is the outline of albums and subjects, tree 1 the list of files. Both have a
        // selected node, so MenuTree decides which of the two is cut.
        OutlineTrees.MenuTree = level == QLatin1String("S") ? 0 : 1;
        OutlineTrees.SelNode[0] = subjectNode;
        OutlineTrees.SelNode[1] = fileNode;
        CutCopyNode(mode, OutlineTrees, AlbumView.UserName);
        // SIGKILL cannot be caught: no destructor, no cleanup and no closing of the database takes
        // place, which is the state a crash leaves behind.
        std::raise(SIGKILL);
        QFAIL("still running after the kill");
    }

    fillAlbum();
    // Packs the three tables into one string for comparison. In SQL, joining a NULL with || gives
    // NULL, so the columns that may be NULL go through ifnull. An empty table likewise makes the
    // whole result NULL, read here as an empty string. The photos are sorted by id, because rows
    // put back may be stored in another order.
    const QString rowsSql = QStringLiteral(
        "SELECT (SELECT group_concat(AlbumID || AlbumName, ';') FROM AlbumID) || '|' || "
        "(SELECT group_concat(AlbumID || '/' || SubjectID || SubjectName, ';') FROM AlbumSubjectID) || '|' || "
        "(SELECT group_concat(PhotoID || PicName || PicDate || PicTime || ifnull(PicDesc, '') || ifnull(SeqNo, ''), ';') "
        "FROM (SELECT * FROM Photo ORDER BY PhotoID))");
    // Gives every photo a description and a number of its own, so a put-back that dropped or mixed
    // up these columns would show. A photo with id 2 gets 6.
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = 'note ' || PicName, SeqNo = PhotoID * 3"));
    const QString before = m_fx->db().scalar(rowsSql).toString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MNEMORA_TEST_KILLED_RUN_ALBUM"), m_fx->dir());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The argument is "function:row", so the child runs this one data row and nothing else.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("cutComesBackAfterARunWithoutExit:") + QLatin1String(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(60000));
    // A process ended by a signal counts as a crash exit; a child that failed a check would have
    // ended normally and stops the test here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const int clipRows = m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")).toInt();
    QVERIFY(clipRows > 0);
    if (mode == 1) {
        QVERIFY(m_fx->db().scalar(rowsSql).toString() != before); // the cut took the rows out
    } else {
        // The user deletes the copied subject in a later run; the copy must not bring it back.
        FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo"));
        FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM AlbumSubjectID"));
    }
    const QString beforeStart = m_fx->db().scalar(rowsSql).toString();

    // Fresh globals and then a start, as for a new run of the program; no window exists in this
    // test before this point.
    restartMain();
    QCOMPARE(AlbumView.DbPhoto->scalar(rowsSql).toString(), putBack ? before : beforeStart);
    const int clipAfter = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")).toInt();
    // A put-back empties the clipboard table, since the rows are in the album again. A copy keeps
    // its rows there.
    QCOMPARE(clipAfter, putBack ? 0 : clipRows);
    // Nothing is said on a put-back that worked.
    for (const ModalRequest &request : ModalSeam::history())
        QVERIFY2(request.kind != QLatin1String("msg"), qPrintable(request.text));

    // Once put back, nothing is left for a later start to put back again.
    exitMain();
    restartMain();
    QCOMPARE(AlbumView.DbPhoto->scalar(rowsSql).toString(), putBack ? before : beforeStart);
}

// ---- command timer and exit ------------------------------------------------------------------

void TestMainWindow::timerCodes_data()
{
    QTest::addColumn<bool>("photos");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("picker");
    QTest::addColumn<bool>("fileList");
    QTest::addColumn<float>("speed");       // DslySpeed the dialog left, -1: as started
    QTest::addColumn<int>("sortTicked");    // the Vw_SortSeq item ticked before, -1: as started
    QTest::addColumn<int>("cell");          // PendingMainAction afterwards
    QTest::addColumn<int>("shows");
    QTest::addColumn<QStringList>("hooks");
    QTest::addColumn<int>("speedItem");     // -1: not looked at
    QTest::addColumn<float>("speedAfter");
    QTest::addColumn<int>("sortItem");      // -1: not looked at

    const QStringList none;
    // 7000 ms matches none of the fixed speeds, so item 6 (Other Speed) is ticked and the delay is
    // kept.
    QTest::newRow("8 with 7000 ms: Other Speed") << false << 8 << true << false << 7000.0f << -1 << 0 << 0 << none << 6
                                                 << 7000.0f << -1;
    // A delay of 0 is raised to 100 ms, the delay of item 0; it is not kept as it stands.
    QTest::newRow("8 with 0 ms: 100 ms") << false << 8 << true << false << 0.0f << -1 << 0 << 0 << none << 0 << 100.0f << -1;
    QTest::newRow("8 with 2000 ms") << false << 8 << true << false << 2000.0f << -1 << 0 << 0 << none << 3 << 2000.0f << -1;
    // The code moves from one order to the next. With item 2 ticked it comes round to item 0,
    // while the row below goes from item 1 to item 1: date stays date.
    QTest::newRow("1 with Vw_SortSeq(2) ticked: by file name")
        << true << 1 << true << false << -1.0f << 2 << 0 << 0 << none << -1 << 0.0f << 0;
    QTest::newRow("1 with Vw_SortSeq(1) ticked: by date")
        << true << 1 << true << false << -1.0f << 1 << 0 << 0 << none << -1 << 0.0f << 1;
    QTest::newRow("2 under PickerMode: stretch") << true << 2 << true << false << -1.0f << -1 << 0 << 0
                                                 << QStringList{"setFitMenu(2)", "applyDisplaySize"} << -1 << 0.0f << -1;
    // An empty view still loads its (empty) page, so that the page ends.
    QTest::newRow("13 on an empty photo table: the page still loads") << false << 13 << false << false << -1.0f << -1
                                                                      << 0 << 0 << QStringList{"applyDisplaySize"}
                                                                      << -1 << 0.0f << -1;
    QTest::newRow("13 with photos: the saved style") << true << 13 << false << false << -1.0f << -1 << 0 << 0
                                                     << QStringList{"applyDisplaySize"} << -1 << 0.0f << -1;
    // The show settings' items per screen over the album: the album lays out the style chosen.
    QTest::newRow("18 under PickerMode: the display style") << true << 18 << true << false << -1.0f << -1 << 0 << 0
                                                            << QStringList{"applyDisplaySize"} << -1 << 0.0f << -1;
    // The same code as in the row above, told apart by PickerMode: without it the show runs, and
    // the code stays in the cell for the show to find.
    QTest::newRow("18 without PickerMode: the show") << true << 18 << false << false << -1.0f << -1 << 18 << 1 << none
                                                     << -1 << 0.0f << -1;
    QTest::newRow("10 under PickerMode: nothing") << true << 10 << true << false << -1.0f << -1 << 0 << 0 << none << -1
                                                  << 0.0f << -1;
    QTest::newRow("0 without PickerMode: the show") << true << 0 << false << false << -1.0f << -1 << 0 << 1 << none
                                                    << -1 << 0.0f << -1;
    QTest::newRow("7 without PickerMode: the show, code kept")
        << true << 7 << false << false << -1.0f << -1 << 7 << 1 << none << -1 << 0.0f << -1;
    // OpenFileListMode takes precedence over the show, which the same code 0 starts two rows
    // above.
    QTest::newRow("0 with OpenFileListMode: OpenAlbum")
        << true << 0 << false << true << -1.0f << -1 << 0 << 0 << QStringList{"openAlbum"} << -1 << 0.0f << -1;
}

void TestMainWindow::timerCodes()
{
    QFETCH(bool, photos);
    QFETCH(int, code);
    QFETCH(bool, picker);
    QFETCH(bool, fileList);
    QFETCH(float, speed);
    QFETCH(int, sortTicked);
    QFETCH(int, cell);
    QFETCH(int, shows);
    QFETCH(QStringList, hooks);
    QFETCH(int, speedItem);
    QFETCH(float, speedAfter);
    QFETCH(int, sortItem);

    if (photos)
        fillAlbum();
    startMain();
    ShowSeen seen;
    installShowDouble(seen);
    // These values are set after the start, because the start loads the speed, the order and the
    // modes itself and would overwrite them. A negative number means the row leaves the value as
    // started.
    if (speed >= 0)
        DslySpeed = speed;
    if (sortTicked >= 0) {
        // Ticks one item and clears the other two, as the items exclude one another and the tick
        // handler reads the order from the ticks.
        for (int i = 0; i <= 2; ++i)
            SetTicked(act(QStringLiteral("Vw_SortSeq"), i), i == sortTicked);
    }
    PickerMode = picker;
    OpenFileListMode = fileList;
    // Drops the calls made by the start, such as setFitMenu(1), so the list compared below holds
    // the tick's own.
    ClearWindowHookCalls();

    PostMainAction(qint16(code));
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));

    // The tick switches its timer off, so one posted code runs once; the next PostMainAction has
    // to arm it again.
    QVERIFY(!m_main->timer1()->isEnabled());
    QCOMPARE(PendingMainAction, qint16(cell));
    QCOMPARE(seen.runs, shows);
    QCOMPARE(WindowHookCalls(), hooks);
    if (speedItem >= 0) {
        QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QList<int>{speedItem});
        QCOMPARE(DslySpeed, speedAfter);
    }
    if (sortItem >= 0) {
        QCOMPARE(tickedOf(QStringLiteral("Vw_SortSeq"), {0, 1, 2}), QList<int>{sortItem});
        QCOMPARE(AlbumView.Pos.VwSequence, qint16(sortItem));
    }
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
    QVERIFY(EndProgramCalls().isEmpty());
}

// Once a close was asked for, the exit must go through even if another part of the program clears
// ClosingDown and the code cell before the tick. Code 0 could otherwise mean the show, as
// timerCodes has it, so the show double is installed to prove that it is not started.
void TestMainWindow::exitAfterClearedClosingDown()
{
    fillAlbum();
    startMain();
    ShowSeen seen;
    installShowDouble(seen);
    // Sets up what an exit has to wind down: a player with a file in cell 1, auto play on, and the
    // page's timers 2 and 10 running.
    LayOutPageCells(page(), 2, m_fx);
    AlbumView.PicsPerPage = 2;
    auto *player = ArrayControl<MediaView>(PhotoForm, QStringLiteral("MP1"), 1);
    player->setFileName(m_fx->path(QStringLiteral("gone.avi")));
    player->show();
    Control<FormTimer>(PhotoForm, QStringLiteral("Timer10"))->setEnabled(true);
    AlbumView.AutoPlayOn = true;
    Control<FormTimer>(PhotoForm, QStringLiteral("Timer2"))->setEnabled(true);

    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // Every close is cancelled and handed to the timer; a second request changes nothing.
    QVERIFY(!m_main->close());
    QVERIFY(!m_main->close());
    QVERIFY(m_main->isVisible());
    QVERIFY(ClosingDown);
    QVERIFY(m_main->timer1()->isEnabled());
    // Timer10 stops with the close request itself. Timer2, the auto play flag and the player are
    // checked after the tick, further down.
    QVERIFY(!Control<FormTimer>(PhotoForm, QStringLiteral("Timer10"))->isEnabled());

    // An outline click clears ClosingDown before the tick; the code cell holds 0.
    ClosingDown = false;
    PendingMainAction = 0;
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QTRY_COMPARE(EndProgramCalls(), QList<int>{0});
    QCOMPARE(seen.runs, 0);
    QVERIFY(!AlbumView.AutoPlayOn);
    QVERIFY(!Control<FormTimer>(PhotoForm, QStringLiteral("Timer2"))->isEnabled());
    QVERIFY(player->fileName().isEmpty());
    QVERIFY(!player->isVisibleTo(PhotoForm));
    // The settings were written on the way out.
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("SelPhotoID")), QString::number(m_photo.value("a.jpg")));
    // A maximized window writes -1 instead of a position, and the next start opens maximized on it
    // (see the first row of placement_data).
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("DTop")), QStringLiteral("-1"));
}

void TestMainWindow::compactionFailure_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("step");
    // Two files with three steps each give six rows, so a failure is tried at each point of the
    // compaction of either file.
    for (const char *file : {"PhotoDB.mdb", "PhoHlpDB.MDB"}) {
        QTest::addRow("%s copy", file) << QString::fromLatin1(file) << int(CompactStep::Copy);
        QTest::addRow("%s check", file) << QString::fromLatin1(file) << int(CompactStep::Check);
        QTest::addRow("%s replace", file) << QString::fromLatin1(file) << int(CompactStep::Replace);
    }
}

void TestMainWindow::compactionFailure()
{
    QFETCH(QString, file);
    QFETCH(int, step);
    fillAlbum();
    // Taken before startMain, which closes the connections of the fixture.
    const QStringList albumRows = dumpAll(m_fx->db());
    const QStringList helpRows = dumpAll(*AlbumView.DbHelp);
    startMain();
    SetTicked(act(QStringLiteral("Tol_Compact")), true);
    // The callback is asked before a step, with the bare name of the file. A text makes that step
    // fail with it; an empty string lets it go ahead.
    SetCompactFailure([file, step](const QString &liveName, CompactStep at) {
        return liveName == file && int(at) == step ? QStringLiteral("injected failure") : QString();
    });

    exitMain();

    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    // One box: the failure of one file is reported once, and the other file adds no message of its
    // own.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("injected failure")) && boxes[0].text.contains(file),
             qPrintable(boxes[0].text));
    QVERIFY(!ScreenBusy());
    const DatabasePtr album = Database::open(m_fx->path(QStringLiteral("PhotoDB.mdb")), false, true);
    QCOMPARE(dumpAll(*album), albumRows);
    const DatabasePtr help = Database::open(m_fx->path(QStringLiteral("PhoHlpDB.MDB")), false, true);
    QCOMPARE(dumpAll(*help), helpRows);
    // The working copies and the backups used while compacting. None may stay behind, wherever the
    // failure came.
    for (const char *left : {"PhotoDB2.MDB", "PhoHlpDB2.MDB", "PhotoDB.MD2", "PhoHlpDB.MD2"})
        QVERIFY2(!QFileInfo::exists(m_fx->path(QLatin1String(left))), left);
}

void TestMainWindow::compactionSucceeds()
{
    fillAlbum();
    // Free pages to give back: many rows added and deleted again.
    {
        // One transaction for the 2000 rows, which would otherwise be committed one by one. With
        // 400 characters each they take up at least 800,000 bytes, and by default SQLite keeps
        // that space in the file after the rows are deleted.
        Transaction tx(m_fx->db());
        for (int i = 0; i < 2000; ++i)
            m_fx->addPhoto(m_album, m_subject, QStringLiteral("gone%1.jpg").arg(i), QDate(2004, 3, 4), QTime(12, 0), 0,
                           0, QString(400, QLatin1Char('x')));
        tx.commit();
    }
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo WHERE PicName LIKE 'gone%'"));
    const QStringList albumRows = dumpAll(m_fx->db());
    const QStringList helpRows = dumpAll(*AlbumView.DbHelp);
    // Left over from an earlier exit that failed.
    m_fx->writeFile(QStringLiteral("PhotoDB2.MDB"), "half a copy");
    m_fx->writeFile(QStringLiteral("PhotoDB.MD2"), "an old backup");
    m_fx->writeFile(QStringLiteral("PhoHlpDB.MD2"), "an old backup");
    startMain();
    // Measured after the start, so anything the start writes to the file is already part of the
    // size.
    const qint64 sizeBefore = QFileInfo(m_fx->path(QStringLiteral("PhotoDB.mdb"))).size();
    SetTicked(act(QStringLiteral("Tol_Compact")), true);

    exitMain();

    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    QVERIFY(QFileInfo(m_fx->path(QStringLiteral("PhotoDB.mdb"))).size() < sizeBefore);
    const DatabasePtr album = Database::open(m_fx->path(QStringLiteral("PhotoDB.mdb")), false, true);
    QCOMPARE(album->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(dumpAll(*album), albumRows);
    const DatabasePtr help = Database::open(m_fx->path(QStringLiteral("PhoHlpDB.MDB")), false, true);
    QCOMPARE(dumpAll(*help), helpRows);
    // Beside the two files only the locks that keep other programs out while one is compacted.
    const QStringList files = QDir(m_fx->dir()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList({"PhoHlpDB.MDB", "PhoHlpDB.MDB-lock", "PhotoDB.mdb", "PhotoDB.mdb-lock"}));
}

// The exit's compaction while the screen saver reads the album (it keeps the file open): the
// file is left as it is and a message says so, naming the file and the other program, the
// engine's own words ("database is locked") at most as a detail after it.
void TestMainWindow::compactionBesideTheScreenSaver()
{
    fillAlbum();
    const QString path = m_fx->path(QStringLiteral("PhotoDB.mdb"));
    startMain();
    // Lets the album check end first, so it does not take part in what follows: the dump, the
    // second connection and the exit.
    WaitForAlbumCheck();
    const QStringList albumRows = dumpAll(*AlbumView.DbPhoto);
    // The screen saver's reading connection, in the middle of a read.
    const DatabasePtr saver = Database::open(path, false, true);
    saver->beginTransaction();
    // The read inside the transaction matters: SQLite takes its shared lock with the first read
    // and holds it until the transaction ends, here at the rollback after the exit.
    QCOMPARE(saver->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt(), 3);
    SetTicked(act(QStringLiteral("Tol_Compact")), true);

    exitMain();

    saver->rollback();
    saver->close();
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    QCOMPARE(boxes.size(), 1);
    const QString said = boxes.first().text;
    QVERIFY2(said.startsWith(QStringLiteral("The database PhotoDB.mdb was not compacted and is left as it is: another "
                                            "program (a running screen saver, say) has it open.")),
             qPrintable(said));
    // If the engine's word appears in the message, the message must end in a bracket, that is,
    // carry the engine's text as a detail at its end. An index below 0 means the word is not
    // there.
    const qsizetype engine = said.indexOf(QLatin1String("locked"));
    QVERIFY2(engine < 0 || said.endsWith(QLatin1Char(')')), qPrintable(said));
    const DatabasePtr album = Database::open(path, false, true);
    QCOMPARE(dumpAll(*album), albumRows);
    QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("PhotoDB2.MDB"))));
}

void TestMainWindow::compactionMeetsAnOutsideWrite_data()
{
    QTest::addColumn<int>("step"); // the write comes after the copy, and before this step
    QTest::newRow("before the copy's check") << int(CompactStep::Check);
    QTest::newRow("before the rename") << int(CompactStep::Replace);
}

// An outside database tool takes no notice of the lock beside the album, and writes a row while
// the exit compacts it. Before, the compacted copy was renamed over the album all the same, and
// the row was lost.
void TestMainWindow::compactionMeetsAnOutsideWrite()
{
    QFETCH(int, step);
    fillAlbum();
    startMain();
    SetTicked(act(QStringLiteral("Tol_Compact")), true);
    const QString album = m_fx->path(QStringLiteral("PhotoDB.mdb"));
    bool written = false;
    // Here the failure callback serves as a point in time. It returns an empty string throughout,
    // so no failure is injected; what stops the compaction is the change to the file. The
    // references to written and album hold because exitMain waits for the program's end.
    SetCompactFailure([&](const QString &liveName, CompactStep at) {
        // Narrowed to the album at one step, so the row is written once.
        if (liveName != QLatin1String("PhotoDB.mdb") || int(at) != step)
            return QString();
        // A bare SQLite handle goes round the program's Database class and so takes no notice of
        // its lock file. The handle is closed whether or not the opening worked, as SQLite asks
        // for.
        sqlite3 *outside = nullptr;
        written = sqlite3_open_v2(QFile::encodeName(album).constData(), &outside, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(outside, "INSERT INTO AlbumID (AlbumName) VALUES ('Outside')", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(outside);
        return QString();
    });

    exitMain();

    QVERIFY(written);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QLatin1String("PhotoDB.mdb")) && boxes[0].text.contains(QLatin1String("changed"))
                 && boxes[0].text.contains(QLatin1String("left as it is")),
             qPrintable(boxes[0].text));
    const DatabasePtr kept = Database::open(album, false, true);
    QCOMPARE(kept->scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumName = 'Outside'")).toInt(), 1);
    QCOMPARE(kept->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("PhotoDB2.MDB"))));
}

// The exit with "Compact Database upon Exit" on a large album, whose copy takes a while (here a
// slow disk: each step of the album's compaction takes 300 ms): the window goes at once, the
// window's thread goes on while the files are compacted, and the program ends once they are.
void TestMainWindow::exitCompactsOffTheWindow()
{
    REQUIRE_OWN_TIME();
    fillAlbum();
    startMain();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    SetTicked(act(QStringLiteral("Tol_Compact")), true);
    // The callback runs away from the window's thread, so the counter is atomic, and shared so
    // that it stays valid for as long as the callback is held.
    auto steps = std::make_shared<std::atomic<int>>(0);
    SetCompactFailure([steps](const QString &liveName, CompactStep) {
        if (liveName == QLatin1String("PhotoDB.mdb"))
            QThread::msleep(300);
        ++*steps;
        return QString();
    });
    // Takes the slow callback out even when a check below leaves the test early.
    const auto restore = qScopeGuard([] { SetCompactFailure(nullptr); });
    const int ended = int(EndProgramCalls().size());
    WindowStretch stretch;
    stretch.begin();

    // The steps of exitMain are written out here, because the windows have to be looked at between
    // the tick and the end of the program.
    m_main->close();
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QVERIFY(!m_main->isVisible());
    QVERIFY(!PhotoForm || !PhotoForm->isVisible());
    QTRY_COMPARE(EndProgramCalls().size(), ended + 1);
    const qint64 longest = stretch.end();

    // The album's three steps sleep 300 ms each, 900 ms together. Even one of them on the window's
    // thread would go far over the limit of 100 ms.
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window's thread stood still for %1 ms").arg(longest)));
    QCOMPARE(steps->load(), 6); // both files, every step
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    const DatabasePtr album = Database::open(m_fx->path(QStringLiteral("PhotoDB.mdb")), false, true);
    QCOMPARE(album->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(album->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt(), 3);
}

void TestMainWindow::upgradeRerunThenCompaction()
{
    fillAlbum();
    startMain();
    // With both items ticked, both jobs belong to the same exit. The rows must come through the
    // two of them, and the folder must hold no working copies afterwards.
    SetTicked(act(QStringLiteral("Tol_Convert60")), true);
    SetTicked(act(QStringLiteral("Tol_Compact")), true);

    exitMain();

    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
    const DatabasePtr album = Database::open(m_fx->path(QStringLiteral("PhotoDB.mdb")), false, true);
    QCOMPARE(album->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(album->scalar(QStringLiteral("SELECT group_concat(PicName) FROM (SELECT PicName FROM Photo ORDER BY PicName)"))
                 .toString(),
             QStringLiteral("a.jpg,b.jpg,c.jpg"));
    QCOMPARE(QDir(m_fx->dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"PhoHlpDB.MDB", "PhoHlpDB.MDB-lock", "PhotoDB.mdb", "PhotoDB.mdb-lock"}));
}

// ---- full-screen show ------------------------------------------------------------------------

void TestMainWindow::showStart_data()
{
    QTest::addColumn<int>("selCell");
    QTest::addColumn<bool>("autoPlay");
    QTest::addColumn<bool>("music");
    QTest::addColumn<QString>("curFile");
    QTest::addColumn<bool>("lastCell");
    QTest::addColumn<QStringList>("hooks"); // run before the show
    QTest::addColumn<bool>("musicAfter");
    QTest::addColumn<bool>("docClosed");

    // The value -1 for no selection counts as cell 0 once the show is over, and cell 0 holds a
    // movie, so the position is resumed in this row too.
    QTest::newRow("no cell selected, a picture") << -1 << false << false << "a.jpg" << false << QStringList() << false
                                                 << false;
    QTest::newRow("last cell of the page") << 3 << false << false << "a.jpg" << true << QStringList() << false << false;
    QTest::newRow("auto play on: stopped in full first")
        << 0 << true << false << "a.jpg" << false << QStringList{"setAutoPlay(1)"} << false << false;
    // The extension is in capitals, so the test for a movie must not depend on case. This row and
    // the next both use cell 1 and differ in the current file, which decides whether the music
    // stops.
    QTest::newRow("music with a movie: stopped first")
        << 1 << false << true << "clip.AVI" << false << QStringList{"unloadMusicWindow"} << false << false;
    QTest::newRow("music with a picture: plays on") << 1 << false << true << "a.jpg" << false << QStringList() << true
                                                    << false;
    // OpenDocPath is set in every row; it is emptied only where the current file is the RM
    // document.
    QTest::newRow("an RM document: its program closed")
        << 0 << false << false << "talk.rm" << false << QStringList() << false << true;
}

void TestMainWindow::showStart()
{
    QFETCH(int, selCell);
    QFETCH(bool, autoPlay);
    QFETCH(bool, music);
    QFETCH(QString, curFile);
    QFETCH(bool, lastCell);
    QFETCH(QStringList, hooks);
    QFETCH(bool, musicAfter);
    QFETCH(bool, docClosed);

    fillAlbum();
    QVERIFY(QDir().mkpath(m_fx->path(QStringLiteral("MUSIC"))));
    startMain();
    // A page of four cells, movies in cells 0 and 2.
    LayOutPageCells(page(), 4, m_fx);
    for (int i : {0, 2}) {
        auto *player = ArrayControl<MediaView>(PhotoForm, QStringLiteral("MP1"), i);
        player->setFileName(m_fx->path(QStringLiteral("movie%1.avi").arg(i)));
        player->show();
    }
    if (music)
        act(QStringLiteral("Opt_Music"))->trigger();
    AlbumView.SelCell = qint16(selCell);
    AlbumView.AutoPlayOn = autoPlay;
    // PageLoading and PickerMode are set the wrong way round for a show, so that the start has to
    // clear them itself.
    AlbumView.PageLoading = true;
    SetViewCurrent(AlbumView.CurFile, curFile);
    OpenDocPath = m_fx->path(QStringLiteral("talk.rm"));
    PickerMode = true;
    // Keeps the album where it is afterwards; the move to the show's photo is tested in
    // showFollow.
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    ShowSeen seen;
    // Only the first member is given; the ids stay 0 and the key flags false.
    installShowDouble(seen, ShowEnd{QStringLiteral("12.5")});
    // Comes after Opt_Music was triggered, so the call that opened the music window is not taken
    // for one of the show's.
    ClearWindowHookCalls();

    act(QStringLiteral("Slide_Start"))->trigger();

    QCOMPARE(seen.runs, 1);
    QVERIFY(seen.slideFromAlbum);
    QVERIFY(!seen.pickerMode);
    QVERIFY(!seen.pageEnabled);
    // The players had files and were visible a moment ago. By the time the show runs they are
    // emptied and hidden, and those of the movie cells 0 and 2 carry "@" as a mark that they were
    // in use.
    QCOMPARE(seen.players, QStringList({"0::@:0", "1:::0", "2::@:0", "3:::0"}));
    QCOMPARE(seen.hooks, hooks);
    QCOMPARE(LastCellSelected, lastCell);
    QCOMPARE(IsTicked(act(QStringLiteral("Opt_Music"))), musicAfter);
    QCOMPARE(OpenDocPath.isEmpty(), docClosed);
    QVERIFY(!AlbumView.PageLoading);
    QVERIFY(!AlbumView.AutoPlayOn);

    // Afterwards: the page window back, the players hidden and tagged until the page loads
    // again; a movie that was shown resumes where the show left it.
    QVERIFY(PhotoForm->isEnabled());
    QVERIFY(!SlideFromAlbum);
    const int cell = selCell < 0 ? 0 : selCell;
    QCOMPARE(AlbumView.VideoStartIdx, qint16(cell));
    const bool movieCell = cell == 0 || cell == 2;
    // The show wrote "12.5", which comes back as -12.5 for cells 0 and 2. Cell 1 or 3 showed no
    // movie and gives 0. The player in the cell decides, not the current file, which is a.jpg in
    // the first row.
    QCOMPARE(AlbumView.ResumeVideoPos, movieCell ? -12.5f : 0.0f);
    QVERIFY(!ArrayControl<MediaView>(PhotoForm, QStringLiteral("MP1"), 0)->isVisibleTo(PhotoForm));
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

void TestMainWindow::showFollow_data()
{
    QTest::addColumn<QString>("sameAlbum"); // "Settings"/"SSSameAlbum"; empty: missing
    QTest::addColumn<bool>("idsWritten");
    QTest::addColumn<bool>("keyW");
    QTest::addColumn<bool>("autoPlayAtW");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<bool>("autoPlayAfter");

    QTest::newRow("same album by default: follows") << QString() << true << false << false << true << false;
    QTest::newRow("SSSameAlbum 0: stays") << "0" << true << false << false << false << false;
    // The key W means going on in the window, so it overrides a setting of 0. The row above has
    // the same setting without the key and stays.
    QTest::newRow("SSSameAlbum 0, key W in auto play: follows and plays on")
        << "0" << true << true << true << true << true;
    QTest::newRow("key W without auto play: follows, no auto play") << "0" << true << true << false << true << false;
    // The setting allows the move, but without a photo id there is nowhere to go.
    QTest::newRow("no ids left by the show: stays") << "1" << false << false << false << false << false;
    QTest::newRow("SSSameAlbum not a number: follows") << "yes" << true << false << false << true << false;
}

void TestMainWindow::showFollow()
{
    QFETCH(QString, sameAlbum);
    QFETCH(bool, idsWritten);
    QFETCH(bool, keyW);
    QFETCH(bool, autoPlayAtW);
    QFETCH(bool, follows);
    QFETCH(bool, autoPlayAfter);

    fillAlbum();
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelLevel"), QStringLiteral("S"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelAlbumID"), QString::number(m_album));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelSubjectID"), QString::number(m_subject));
    // The album starts on b.jpg and the show ends on c.jpg, so staying and following give
    // different ids.
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelPhotoID"), QString::number(m_photo.value("b.jpg")));
    startMain();
    PostMainAction(MaFirstShow);
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    if (!sameAlbum.isEmpty())
        SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), sameAlbum);
    ShowEnd end;
    if (idsWritten) {
        end.albumID = m_album;
        end.subjectID = m_subject;
        end.photoID = m_photo.value("c.jpg");
    }
    end.keyW = keyW;
    end.autoPlayAtW = autoPlayAtW;
    ShowSeen seen;
    installShowDouble(seen, end);
    ClearWindowHookCalls();
    // The album takes the show's place without a loop of events of its own: a timer due
    // meanwhile (a key, the album's own tick) runs once the window is back in its loop.
    bool returned = false;
    bool ranBeforeReturn = false;
    // A timer of 0 ms fires as soon as any event loop runs. If the call below ran one of its own,
    // the lambda would find returned still false and set ranBeforeReturn.
    QTimer::singleShot(0, m_main.get(), [&] { ranBeforeReturn = !returned; });

    m_main->StartFullScreenSlideshow();
    returned = true;

    QVERIFY(!ranBeforeReturn);
    QCOMPARE(seen.runs, 1);
    const qint32 expected = m_photo.value(follows ? "c.jpg" : "b.jpg");
    QCOMPARE(AlbumView.Pos.SelPhotoID, expected);
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PhotoID")).toInt(), expected);
    if (follows) {
        QCOMPARE(AlbumView.Pos.PicName.raw(), QStringLiteral("c.jpg"));
        // Changed from the 60 left by the start: the page has been asked to load again, on the new
        // photo and with its first cell selected.
        QCOMPARE(Control<FormTimer>(PhotoForm, QStringLiteral("Timer1"))->interval(), 100);
        QCOMPARE(AlbumView.SelCell, qint16(0));
    }
    // The call is expected exactly when the show was left by W during auto play. Setting the flag
    // alone, as the double does, would not start the album's own auto play.
    QCOMPARE(WindowHookCalls().contains(QStringLiteral("setAutoPlay(0)")), autoPlayAfter);
    QCOMPARE(AlbumView.AutoPlayOn, autoPlayAfter);
    // Used up by the return, so the next show does not follow on an old key press.
    QVERIFY(!ContinueInWindow);
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

void TestMainWindow::slideSettings_data()
{
    QTest::addColumn<bool>("searchOn");
    QTest::addColumn<int>("answer"); // to the question about the search: 1 Yes, 2 No
    QTest::newRow("search off: no question") << false << 1;
    QTest::newRow("search on, turned off") << true << 1;
    QTest::newRow("search on, kept: the dialog still opens") << true << 2;
}

void TestMainWindow::slideSettings()
{
    QFETCH(bool, searchOn);
    QFETCH(int, answer);
    QVERIFY(QDir().mkpath(m_fx->path(QStringLiteral("MUSIC"))));
    startMain();
    AlbumView.SearchOn = searchOn;
    AlbumView.Filter.F_PicNameOn = searchOn;
    // Without a search no question is asked, and an answer queued anyway would be left for a later
    // box.
    if (searchOn)
        ModalSeam::queueAnswer(answer);
    int shown = 0;
    bool picker = false;
    bool fromAlbum = false;
    bool heldAsSettingsForm = false;
    bool pageEnabled = true;
    ModalSeam::setHandler(QStringLiteral("frmSSSettings"), [&](const ModalRequest &request, const std::function<int()> &) {
        ++shown;
        picker = PickerMode;
        fromAlbum = SlideFromAlbum;
        // SSSettingsForm must point at the very dialog that is being run, and be empty again after
        // it, as checked below.
        heldAsSettingsForm = SSSettingsForm && SSSettingsForm == request.form;
        pageEnabled = PhotoForm->isEnabled();
        // The dialog's background-music box, and its unload.
        AlbumView.MusicOn = true;
        PickerMode = false;
        return 1;
    });
    ClearWindowHookCalls();

    act(QStringLiteral("Slide_Settings"))->trigger();

    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), searchOn ? 1 : 0);
    // Yes turns the search off, No leaves it on. In both cases the dialog opens once.
    QCOMPARE(AlbumView.SearchOn, searchOn && answer == 2);
    QCOMPARE(shown, 1);
    QVERIFY(picker && fromAlbum && heldAsSettingsForm && !pageEnabled);
    QVERIFY(!SSSettingsForm);
    QVERIFY(PhotoForm->isEnabled());
    QCOMPARE(PendingMainAction, qint16(MaMusicFollows));
    QVERIFY(!PickerMode);
    QVERIFY(!SlideFromAlbum);
    QVERIFY(m_main->timer1()->isEnabled());

    // Code 11: the music tick follows the dialog's switch.
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QVERIFY(IsTicked(act(QStringLiteral("Opt_Music"))));
    QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("showMusicWindow(MusicOn=1)")});
    QCOMPARE(PendingMainAction, qint16(0));
}

// ---- looks -----------------------------------------------------------------------------------

void TestMainWindow::screenshot()
{
    // The start is written out here instead of calling startMain, so that a real activation of a
    // shown window makes the page window. It arrives through the event loop, hence the waits.
    fillAlbum();
    closeFixtureDatabases();
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    m_main->RestoreMainWindow();
    // Shown and activated as the program does: the first activation creates the page window.
    m_main->show();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QTRY_VERIFY(PhotoForm);
    // The page arranges a grid of four and tells the main window (code 14): the frame colour.
    LayOutPageCells(page(), 4, m_fx);
    AlbumView.PicsPerPage = 4;
    Control<QWidget>(PhotoForm, QStringLiteral("lblTitle"))->setProperty("text", QStringLiteral("Alpha - Beach"));
    PostMainAction(MaAfterRelayout);
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QCOMPARE(PendingMainAction, qint16(0));
    QCoreApplication::processEvents();
    auto *sub = qobject_cast<QMdiSubWindow *>(PhotoForm->parentWidget());
    QVERIFY(sub && sub->isVisible());
    // The subwindow fills the MDI area's viewport from edge to edge.
    QCOMPARE(sub->geometry(), m_main->mdiArea()->viewport()->rect());
    QVERIFY(!SaveScreenshot(m_main.get(), QStringLiteral("main_window_started")).isEmpty());

    // The page window follows the frame's size.
    m_main->showNormal();
    m_main->resize(900, 640);
    QTRY_COMPARE(sub->geometry(), m_main->mdiArea()->viewport()->rect());
}

// Supplies the application object and reads the command line. The child process of
// cutComesBackAfterARunWithoutExit comes in through here too, with its function and row as the
// argument.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
