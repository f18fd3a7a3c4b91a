// The show's input and its hot-key menu: the album's hot keys and the menu's answers carried
// out on a small album of tiny pictures, input while the menu is open, the screen saver's end
// on any key or click, and the menu itself in both its modes, with screenshots; the show's
// voice notes and music played for real through a sound server of the test's own (a second
// run has no sound server: the players play silently and the show finds no sound output).

#include "AlbumFixture.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "ShowHookDoubles.h"
#include "SoundServer.h"

#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/media/MediaView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "show/ShowHooks.h"
#include "show/ShowSound.h"
#include "show/frmSSMsg.h"
#include "show/frmSSPassword.h"
#include "show/frmSSPhoto.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Saves one plain-coloured 80 by 60 picture at path, making its folder first because QImage::save
// does not create folders. The file format follows the suffix, and the hue is wrapped into 0 to
// 359. Returns false when the file could not be written.
bool writePicture(const QString &path, int hue)
{
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue % 360, 160, 220));
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calling init and cleanup round
// each data row. A slot named like another plus _data fills that test's rows, so both names must
// change together. Each test starts from a fresh album of four pictures and drives the show by
// hand: the timer is fired through tick, input is sent by QTest, and a handler set in ModalSeam
// answers in place of the user when a dialog opens.
class TestShowInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void albumInput_data();
    void albumInput();
    void inputWhileMenuOpenChangesNothing();
    void videoPosWithoutMovie();
    void screenSaverEndsOnAnyInput_data();
    void screenSaverEndsOnAnyInput();
    void screenSaverMouseMoveEndsNothing();

    void menuButtons();
    void menuClickAnswers_data();
    void menuClickAnswers();
    void menuKeyAnswers_data();
    void menuKeyAnswers();
    void menuPlacement();
    void menuInsideShowScreen_data();
    void menuInsideShowScreen();
    void promptInsideShowScreen_data();
    void promptInsideShowScreen();

    void voiceNoteByLastDot_data();
    void voiceNoteByLastDot();
    void firstTrackByDraw_data();
    void firstTrackByDraw();
    void musicFolder_data();
    void musicFolder();
    void photoMusicThenFolder();
    void musicPassesOverWhatCannotPlay();
    void voiceThroughTheTick_data();
    void voiceThroughTheTick();
    void voiceNoteHoldsNextItem_data();
    void voiceNoteHoldsNextItem();
    void musicPlaysOnToTheNextTrack();
    void noSoundOutput();
    void videoPosOfMovie();

private:
    // Makes the show, puts it on the screen and starts it. The returned pointer stays owned by
    // m_show, so a test must not delete it or use it after m_show.reset().
    frmSSPhoto *startShow();
    void tick();

    // Ticks until the show shows name; false when it does not come round.
    bool tickTo(const QString &name);

    // Members are destroyed in the reverse of this order. The folder therefore outlives the sound
    // server started in it, and the album outlives the show that reads from it. Keep that order
    // when adding members.
    QTemporaryDir m_soundDir;
    SoundServer m_sound;
    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<frmSSPhoto> m_show;
    QStringList m_names;
    // The show's own random draw, kept from init to cleanup, because several tests put a fixed
    // number in its place.
    std::function<double()> m_draw;
};

// Runs once, before the first test. The sound server has to be up before any show and its players
// are made; if it reports an error, the error text becomes the failure message.
void TestShowInput::initTestCase()
{
    QVERIFY(m_soundDir.isValid());
    QString error;
    QVERIFY2(m_sound.start(m_soundDir.path(), error), qPrintable(error));
}

// Runs before each test and each data row. The globals are reset and the recording hooks put in
// first, so a test that wants the real voice or music functions must set those hooks itself
// afterwards.
void TestShowInput::init()
{
    ResetForTest();
    RecordShowHooks();
    m_draw = ShowSound::randomDraw;
    m_album = std::make_unique<AlbumFixture>();
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
    const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
    const qint32 album = m_album->addAlbum(QStringLiteral("Alpha"));
    const qint32 subject = m_album->addSubject(album, QStringLiteral("One"), path);
    m_names = {QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg"), QStringLiteral("p3.jpg"), QStringLiteral("p4.jpg")};
    int n = 0;
    for (const QString &name : std::as_const(m_names)) {
        ++n;
        // The number n gives the day, the minute and the colour: p3.jpg is dated 3 March 2004,
        // 9:03, and is filled with hue 210. The dates rise with the names, so the order of m_names
        // is also the order of the show.
        m_album->addPhoto(album, subject, name, QDate(2004, 3, n), QTime(9, n, 0), path, n, QString());
        QVERIFY(writePicture(m_album->path(QStringLiteral("Pics/")) + name, n * 70));
    }
    // The numbers returned by the add calls are not looked at one by one; this single check
    // catches an error from any of them.
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
}

// The show goes first, while the hooks, the dialog handlers and the album it works with are still
// in place. The album goes last. The random draw is put back here because it is global and would
// otherwise stay fixed for the tests that follow.
void TestShowInput::cleanup()
{
    m_show.reset();
    RestoreShowHooks();
    ShowSound::randomDraw = m_draw;
    ModalSeam::reset();
    m_album.reset();
}

frmSSPhoto *TestShowInput::startShow()
{
    m_show = std::make_unique<frmSSPhoto>();
    // Form_Activate is called directly, so starting the show does not wait for the window system
    // to make the window active.
    m_show->show();
    m_show->Form_Activate();
    return m_show.get();
}

// Fires the show's timer once without waiting for its interval. A failed check here leaves only
// this function: the test is marked as failed, but the caller's next lines still run.
void TestShowInput::tick()
{
    QVERIFY2(FireTimer(m_show.get(), QStringLiteral("Timer1")), "the show's timer is off");
}

// Fires the timer before it looks, so a show already standing on name first moves on and must come
// round again. The limit of 12 ticks is two rounds of the largest album used here, six items;
// ticks spent waiting for a voice note count too.
bool TestShowInput::tickTo(const QString &name)
{
    for (int i = 0; i < 12; ++i) {
        if (!FireTimer(m_show.get(), QStringLiteral("Timer1")))
            return false;
        if (m_show->ShowFileName == name)
            return true;
    }
    return false;
}

// Steps: "tick" fires the timer; "key:X" presses a key on the show; "click=N" clicks the show
// and answers the hot-key menu with N. The shown item is the index into the album's order.
void TestShowInput::albumInput_data()
{
    // The columns after steps are what must hold at the end: the window is gone, ShowRunning, the
    // place in m_names of the item shown, the two globals handed back to the album, and how often
    // the menu was asked for. The value of running is checked for ended shows as well, where it is
    // simply what the show left behind.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("continueInWindow");
    QTest::addColumn<bool>("autoPlayOn");
    QTest::addColumn<int>("menus");

    // Two ticks show p1 and p2; the navigator stands on p3.
    const QStringList two{"tick", "tick"};
    QTest::newRow("click, SlideShow resumes with the next item") << two + QStringList{"click=2"} << false << true << 2 << false << false << 1;
    QTest::newRow("click, Stop or Pause stays paused") << two + QStringList{"click=3"} << false << false << 1 << false << false << 1;
    QTest::newRow("click, Next") << two + QStringList{"click=4"} << false << false << 2 << false << false << 1;
    QTest::newRow("click, Previous") << two + QStringList{"click=5"} << false << false << 0 << false << false << 1;
    QTest::newRow("P pauses") << two + QStringList{"key:P"} << false << false << 1 << false << false << 0;
    QTest::newRow("S pauses") << two + QStringList{"key:S"} << false << false << 1 << false << false << 0;
    // The first P only pauses on p2, index 1. With the show already paused, the second P steps
    // back to index 0. S behaves differently in the next row: pressed while paused, it resumes and
    // moves on to index 2.
    QTest::newRow("P then P shows the previous") << two + QStringList{"key:P", "key:P"} << false << false << 0 << false << false << 0;
    QTest::newRow("P then S resumes") << two + QStringList{"key:P", "key:S"} << false << true << 2 << false << false << 0;
    // One tick shows p1, index 0; stepping back from there wraps round to p4, index 3.
    QTest::newRow("comma at the first item shows the last") << QStringList{"tick", "key:,"} << false << false << 3 << false << false << 0;
    QTest::newRow("full stop") << two + QStringList{"key:."} << false << false << 2 << false << false << 0;
    QTest::newRow("N") << two + QStringList{"key:N"} << false << false << 2 << false << false << 0;
    QTest::newRow("Space") << two + QStringList{"key: "} << false << false << 2 << false << false << 0;
    QTest::newRow("Space twice") << two + QStringList{"key: ", "key: "} << false << false << 3 << false << false << 0;
    // W ends the show and asks the album to continue in its window. AutoPlayOn tells the album
    // whether to keep playing, so it is true here and false in the next row, where P had paused
    // the show first.
    QTest::newRow("W while running") << two + QStringList{"key:W"} << true << true << 1 << true << true << 0;
    QTest::newRow("W while paused") << two + QStringList{"key:P", "key:W"} << true << false << 1 << true << false << 0;
    QTest::newRow("Esc") << two + QStringList{"key:Esc"} << true << true << 1 << false << false << 0;
    // Q has no meaning of its own in the show, so it opens the menu. The part after the equals
    // sign is the menu's answer, 1.
    QTest::newRow("other key opens the menu, Exit") << two + QStringList{"key:Q=1"} << true << false << 1 << false << false << 1;
    QTest::newRow("menu Become Album Window") << two + QStringList{"click=7"} << true << false << 1 << false << false << 1;
    // The menu sets PendingMainAction to -99 when it opens, so this answer stands for a menu
    // closed with nothing chosen. The show ends on it just as it does on 0.
    QTest::newRow("menu closed without a choice") << two + QStringList{"click=-99"} << true << false << 1 << false << false << 1;
    QTest::newRow("menu answer 0") << two + QStringList{"click=0"} << true << false << 1 << false << false << 1;
}

void TestShowInput::albumInput()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, ended);
    QFETCH(bool, running);
    QFETCH(int, shown);
    QFETCH(bool, continueInWindow);
    QFETCH(bool, autoPlayOn);
    QFETCH(int, menus);

    SlideFromAlbum = true;
    AlbumView.AutoPlayOn = false;
    frmSSPhoto *show = startShow();
    // Turns false at the first menu that opens with the timer still running, a choice already
    // pending or DialogOpen not set, and stays false from then on. It is checked once, after the
    // last step.
    bool timerOffInMenu = true;
    // Answers 0 for a menu that no step asked for. Such a menu does not hang the test; the count
    // of requests shows it at the end.
    ModalSeam::setHandler(QStringLiteral("frmSSMsg"), [&](const ModalRequest &, const std::function<int()> &) {
        timerOffInMenu = timerOffInMenu && !show->Timer1->isEnabled() && PendingMainAction == -99 && DialogOpen;
        return 0;
    });
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("tick")) {
            tick();
        } else if (step.startsWith(QLatin1String("click="))) {
            const int answer = step.mid(6).toInt();
            // The answer is captured by value because the handler stays set after this block has
            // ended and may still be called by a later step. The other variables live as long as
            // the whole test function and can be taken by reference.
            ModalSeam::setHandler(QStringLiteral("frmSSMsg"), [&, answer](const ModalRequest &, const std::function<int()> &) {
                timerOffInMenu = timerOffInMenu && !show->Timer1->isEnabled() && PendingMainAction == -99 && DialogOpen;
                return answer;
            });
            QTest::mouseClick(show, Qt::LeftButton);
        } else {
            // Cuts off "key:" and then splits at the equals sign: "key:Q=1" gives the key Q and
            // the answer 1, while "key:P" has no answer and leaves the handler as it was.
            QString key = step.mid(4);
            int answer = 0;
            if (key.contains(QLatin1Char('='))) {
                answer = key.section(QLatin1Char('='), 1).toInt();
                key = key.section(QLatin1Char('='), 0, 0);
                ModalSeam::setHandler(QStringLiteral("frmSSMsg"), [&, answer](const ModalRequest &, const std::function<int()> &) {
                    timerOffInMenu = timerOffInMenu && !show->Timer1->isEnabled() && PendingMainAction == -99 && DialogOpen;
                    return answer;
                });
            }
            // QKeySequence turns the character of the step into its Qt key code, so "key:,"
            // presses Qt::Key_Comma.
            const int qtKey = key == QLatin1String("Esc") ? int(Qt::Key_Escape) : int(QKeySequence(key)[0].key());
            QTest::keyClick(show->txtCursor, Qt::Key(qtKey));
        }
    }
    QCOMPARE(!show->isVisible(), ended);
    QCOMPARE(show->ShowRunning, running);
    QCOMPARE(show->ShowFileName, m_names.at(shown));
    QCOMPARE(ContinueInWindow, continueInWindow);
    QCOMPARE(AlbumView.AutoPlayOn, autoPlayOn);
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmSSMsg")).size(), menus);
    QVERIFY(timerOffInMenu);
    QVERIFY(!DialogOpen);
    // These checks make sense only for a show that is still open. The timer must agree with
    // ShowRunning, and the key presses sent to txtCursor must not have left any text in it.
    if (!ended) {
        QCOMPARE(show->Timer1->isEnabled(), running);
        QVERIFY(show->txtCursor->text().isEmpty());
    }
    // When the show was started from the album, its end must go back to the album and not end the
    // program.
    QVERIFY(EndProgramCalls().isEmpty());
}

// Plays a user who types and clicks while the menu is open: the handler sends N, Esc and a click
// to the show before it gives its answer. None of the three may be acted on then or kept for
// later.
void TestShowInput::inputWhileMenuOpenChangesNothing()
{
    SlideFromAlbum = true;
    frmSSPhoto *show = startShow();
    tick();
    tick();
    QString seen;
    bool timerOff = true;
    ModalSeam::setHandler(QStringLiteral("frmSSMsg"), [&](const ModalRequest &, const std::function<int()> &) {
        QTest::keyClick(show->txtCursor, Qt::Key_N);
        QTest::keyClick(show, Qt::Key_Escape);
        QTest::mouseClick(show, Qt::LeftButton);
        // Read while the menu is still open. Two ticks show p2, index 1; had N got through, this
        // would be p3.
        seen = show->ShowFileName;
        timerOff = !show->Timer1->isEnabled();
        return 3;
    });
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(seen, m_names.at(1));
    QVERIFY(timerOff);
    QVERIFY(show->isVisible());
    QCOMPARE(show->ShowFileName, m_names.at(1));
    // The click sent from inside the handler must not open a second menu over the first.
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmSSMsg")).size(), 1);
    QVERIFY(!show->Timer1->isEnabled());
}

// The setting is given the value 7 beforehand, so the 0 found at the end can only have been
// written when the show closed on a picture. Without that, a setting that was never touched could
// pass unnoticed.
void TestShowInput::videoPosWithoutMovie()
{
    SlideFromAlbum = true;
    SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("VideoPos"), QStringLiteral("7"));
    frmSSPhoto *show = startShow();
    tick();
    QTest::keyClick(show, Qt::Key_Escape);
    QCOMPARE(GetSetting(QStringLiteral("Slideshow"), QStringLiteral("VideoPos")), QStringLiteral("0"));
}

void TestShowInput::screenSaverEndsOnAnyInput_data()
{
    QTest::addColumn<int>("key"); // 0: a click
    QTest::newRow("P") << int(Qt::Key_P);
    QTest::newRow("S") << int(Qt::Key_S);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("click") << 0;
}

// P, S and Space pause or move the show in the album, but in the screen saver they end it like any
// other input. The program's end must be asked for exactly once, and the hot-key menu must not
// appear.
void TestShowInput::screenSaverEndsOnAnyInput()
{
    QFETCH(int, key);
    ScreenSaverRun = true;
    SlideFromAlbum = false;
    frmSSPhoto *show = startShow();
    tick();
    if (key)
        QTest::keyClick(show, Qt::Key(key));
    else
        QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(!show->isVisible());
    QCOMPARE(EndProgramCalls().size(), 1);
    QVERIFY(ModalRequestsOf(QStringLiteral("frmSSMsg")).isEmpty());
}

void TestShowInput::screenSaverMouseMoveEndsNothing()
{
    ScreenSaverRun = true;
    SlideFromAlbum = false;
    frmSSPhoto *show = startShow();
    tick();
    // Two different places are used, so the second call is a real movement of 30 by 20 pixels even
    // if the pointer already stood at the first one.
    QTest::mouseMove(show, QPoint(10, 10));
    QTest::mouseMove(show, QPoint(40, 30));
    QVERIFY(show->isVisible());
    QVERIFY(EndProgramCalls().isEmpty());
}

// ---- the menu ---------------------------------------------------------------------------

void TestShowInput::menuButtons()
{
    // Goes through both modes of the menu. PendingMainAction is set to 0 first, so the -99 checked
    // below must come from making the menu, which also sets DialogOpen before the menu is shown.
    for (bool fullScreen : {true, false}) {
        SlideFromAlbum = fullScreen;
        PendingMainAction = 0;
        frmSSMsg menu;
        QVERIFY(DialogOpen);
        QCOMPARE(PendingMainAction, qint16(-99));
        QCOMPARE(menu.windowTitle(), QString());
        // A twip is 1/1440 inch, so at 96 dots per inch 3090 by 3795 twips are 206 by 253 pixels.
        QCOMPARE(menu.size(), twipsToPixels(QSize(3090, 3795)));
        QCOMPARE(menu.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("HOT KEY MENU"));
        int lastTop = -1;
        // This is the order of the buttons from top to bottom, in which button 2 stands above
        // button 1. Each must lie strictly below the one before it, so two buttons at the same
        // height fail as well.
        for (int index : {0, 2, 1, 3, 4, 5, 6, 7, 8}) {
            auto *button = menu.findChild<QPushButton *>(QStringLiteral("cmdC_%1").arg(index));
            QVERIFY(button);
            QVERIFY(button->y() > lastTop);
            lastTop = button->y();
        }
        auto *button0 = menu.findChild<QPushButton *>(QStringLiteral("cmdC_0"));
        QCOMPARE(button0->text(), fullScreen ? QStringLiteral("Exit to Album Window(Esc)") : QStringLiteral("Exit ( Esc )"));
        QVERIFY(button0->isDefault());
        // Listed by button number: buttons 5, 7 and 8 are off in the full-screen show, and only
        // button 6 is off in the album window. The answer tables in menuClickAnswers_data have a 0
        // at these same places, so change both together.
        const QList<bool> enabledFull{true, true, true, true, true, false, true, false, false};
        const QList<bool> enabledAlbum{true, true, true, true, true, true, false, true, true};
        for (int i = 0; i < 9; ++i)
            QCOMPARE(menu.findChild<QPushButton *>(QStringLiteral("cmdC_%1").arg(i))->isEnabled(),
                     (fullScreen ? enabledFull : enabledAlbum).at(i));
        QCOMPARE(menu.findChild<QPushButton *>(QStringLiteral("cmdC_2"))->toolTip(),
                 QStringLiteral("Press 'P' or 'S'  anytime to stop the slideshow"));
        menu.close();
        QVERIFY(!DialogOpen);
    }
}

void TestShowInput::menuClickAnswers_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // The answer of each button by its number in the two modes. A 0 marks a button that is
    // disabled in that mode and gets no row, which leaves six rows for the full screen and eight
    // for the album window.
    const int full[] = {1, 2, 3, 4, 5, 0, 7, 0, 0};
    const int album[] = {27, 83, 83, 190, 188, 70, 0, 86, 9};
    for (int i = 0; i < 9; ++i) {
        if (full[i])
            QTest::addRow("full screen %d", i) << true << i << full[i] << true;
        // Answer 9 is the one choice that leaves the menu open; the other answers close it.
        if (album[i])
            QTest::addRow("album window %d", i) << false << i << album[i] << (album[i] != 9);
    }
}

void TestShowInput::menuClickAnswers()
{
    QFETCH(bool, fullScreen);
    QFETCH(int, index);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    SlideFromAlbum = fullScreen;
    frmSSMsg menu;
    menu.show();
    QTest::mouseClick(menu.findChild<QPushButton *>(QStringLiteral("cmdC_%1").arg(index)), Qt::LeftButton);
    // QCOMPARE wants the same type on both sides, hence the cast to the qint16 of
    // PendingMainAction.
    QCOMPARE(PendingMainAction, qint16(answer));
    QCOMPARE(menu.isVisible(), !closes);
    // DialogOpen has to follow the menu's visibility: cleared when the choice closes the menu,
    // still set when the menu stays.
    QCOMPARE(DialogOpen, !closes);
}

// In the full-screen show several keys share an answer: P, < and comma give 5, the answer for
// Previous, and Space, full stop, N and > give 4, the answer for Next. In the album window each of
// them has a number of its own. A key without a meaning, such as M or Q, changes the pending -99
// to 0 and leaves the menu open.
void TestShowInput::menuKeyAnswers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("fullAnswer");
    QTest::addColumn<int>("albumAnswer"); // 0: the menu stays open
    QTest::newRow("Esc") << int(Qt::Key_Escape) << 1 << 27;
    QTest::newRow("W") << int(Qt::Key_W) << 1 << 87;
    QTest::newRow("S") << int(Qt::Key_S) << 2 << 83;
    QTest::newRow("P") << int(Qt::Key_P) << 5 << 80;
    QTest::newRow("<") << int(Qt::Key_Less) << 5 << 60;
    QTest::newRow("comma") << int(Qt::Key_Comma) << 5 << 188;
    QTest::newRow("Space") << int(Qt::Key_Space) << 4 << 32;
    QTest::newRow("full stop") << int(Qt::Key_Period) << 4 << 190;
    QTest::newRow("N") << int(Qt::Key_N) << 4 << 78;
    QTest::newRow(">") << int(Qt::Key_Greater) << 4 << 62;
    QTest::newRow("V") << int(Qt::Key_V) << 86 << 86;
    QTest::newRow("F") << int(Qt::Key_F) << 70 << 70;
    QTest::newRow("M") << int(Qt::Key_M) << 0 << 0;
    QTest::newRow("Q") << int(Qt::Key_Q) << 0 << 0;
}

void TestShowInput::menuKeyAnswers()
{
    QFETCH(int, key);
    QFETCH(int, fullAnswer);
    QFETCH(int, albumAnswer);
    for (bool fullScreen : {true, false}) {
        SlideFromAlbum = fullScreen;
        frmSSMsg menu;
        menu.show();
        // The key goes to a button, as it does when that button has the focus. Space would
        // normally press it, and in the album window pressing button 3 answers 190, whereas the
        // Space row expects 32. The menu must therefore take the key before the button does.
        QTest::keyClick(menu.findChild<QPushButton *>(QStringLiteral("cmdC_3")), Qt::Key(key));
        const int answer = fullScreen ? fullAnswer : albumAnswer;
        QCOMPARE(PendingMainAction, qint16(answer));
        QCOMPARE(menu.isVisible(), answer == 0);
    }
}

void TestShowInput::menuPlacement()
{
    // Full screen: the bottom-right corner of the menu's frame 300 twips above the show's.
    SlideFromAlbum = true;
    frmSSPhoto *show = startShow();
    tick();
    QPoint menuCorner;
    QPointer<QWidget> shownMenu;
    ModalSeam::setHandler(QStringLiteral("frmSSMsg"), [&](const ModalRequest &request, const std::function<int()> &) {
        // The handler stands in for the dialog's own loop, so it has to show the menu itself
        // before the frame can be measured and the screenshot taken.
        QWidget *menu = request.form;
        menu->show();
        // QRect counts its bottom-right corner as the last pixel inside, at x + width - 1. Adding
        // one gives the outer corner, which is why one is added to the show's right and bottom
        // edges below as well.
        menuCorner = menu->frameGeometry().bottomRight() + QPoint(1, 1);
        SaveScreenshot(menu, QStringLiteral("hotkey-menu-full-screen"));
        return 3;
    });
    QTest::mouseClick(show, Qt::LeftButton);
    const QRect showFrame = show->frameGeometry();
    QCOMPARE(menuCorner.x(), showFrame.right() + 1);
    // At 96 dots per inch 300 twips are 20 pixels. One pixel either way is allowed for rounding.
    QVERIFY(qAbs(menuCorner.y() - (showFrame.bottom() + 1 - twipsToPixels(300))) <= 1);
    m_show.reset();

    // Album window: centred on the page.
    SlideFromAlbum = false;
    QWidget main;
    main.setGeometry(100, 80, 900, 700);
    // page must be declared after main: it is then destroyed first and leaves its parent, so main
    // does not try to delete an object that lives on the stack.
    QWidget page(&main);
    page.setGeometry(0, 0, 800, 600);
    main.show();
    // MainForm and PhotoForm now point at windows local to this test, so they are set back to null
    // at the end, before those windows go.
    MainForm = &main;
    PhotoForm = &page;
    QPoint centre;
    QString button0;
    ModalSeam::setHandler(QStringLiteral("frmSSMsg"), [&](const ModalRequest &request, const std::function<int()> &) {
        QWidget *menu = request.form;
        menu->show();
        centre = menu->frameGeometry().center();
        button0 = menu->findChild<QPushButton *>(QStringLiteral("cmdC_0"))->text();
        SaveScreenshot(menu, QStringLiteral("hotkey-menu-album-window"));
        return 190;
    });
    QCOMPARE(ShowHotKeyMenu(&main), qint16(190));
    QCOMPARE(button0, QStringLiteral("Exit ( Esc )"));
    // The album page asks for the menu by its form name; other names still reach the old hook.
    const auto hook = WindowHooks::showForm;
    QStringList others;
    // The recording hook must be in place before InstallHotKeyMenu, which passes other form names
    // on to the hook it finds. Afterwards the list holds frmHelp alone, which shows that the
    // request for frmSSMsg was not passed on.
    WindowHooks::showForm = [&others](const QString &name, QWidget *) { others << name; return 0; };
    InstallHotKeyMenu();
    // Emptied so that the text checked after the next call must come from a second menu, not from
    // the one opened by ShowHotKeyMenu.
    button0.clear();
    QCOMPARE(WindowHooks::showForm(QStringLiteral("frmSSMsg"), &main), 190);
    QCOMPARE(button0, QStringLiteral("Exit ( Esc )"));
    QCOMPARE(PendingMainAction, qint16(190));
    WindowHooks::showForm(QStringLiteral("frmHelp"), &main);
    QCOMPARE(others, QStringList{QStringLiteral("frmHelp")});
    WindowHooks::showForm = hook;
    // The page is 800 by 600 and starts at the top left of main, so its middle lies 400 to the
    // right and 300 down. The value compared is that of the last menu opened, the one reached
    // through the hook.
    QVERIFY(qAbs(centre.x() - (main.x() + 400)) <= 1);
    QVERIFY(qAbs(centre.y() - (main.y() + 300)) <= 1);
    QVERIFY(!DialogOpen);
    MainForm = nullptr;
    PhotoForm = nullptr;
}

namespace {

// Where the window system has the show: its screen, off it to the bottom right (a place
// reported late, as some window managers do for a full-screen window), larger than the
// screen, and a show that leaves part of the screen free.
void showPlaces()
{
    // The QRect holds percentages, not pixels; placeOn turns them into a place on the real screen.
    QTest::addColumn<QRect>("place"); // relative to the screen's size: x, y, width, height in percent
    QTest::newRow("covering its screen") << QRect(0, 0, 100, 100);
    QTest::newRow("reported off to the bottom right") << QRect(46, 47, 100, 100);
    QTest::newRow("larger than its screen") << QRect(-10, -8, 130, 125);
    QTest::newRow("part of its screen") << QRect(10, 10, 60, 70);
}

// On a screen of 1000 by 800 at 0,0 the row 46, 47, 100, 100 becomes 460,376 with size 1000 by
// 800, of which 540 by 424 can be seen. The row with -10 and -8 starts at -100,-64 and covers the
// whole screen. Multiplying before dividing keeps the whole-number division from turning small
// percentages into 0.
QRect placeOn(const QRect &percent, const QRect &screen)
{
    return QRect(screen.x() + screen.width() * percent.x() / 100, screen.y() + screen.height() * percent.y() / 100,
                 screen.width() * percent.width() / 100, screen.height() * percent.height() / 100);
}

} // namespace

void TestShowInput::menuInsideShowScreen_data()
{
    showPlaces();
}

// A click on the show opens the menu with its whole frame at the bottom right of the show as
// seen on its screen, 300 twips above the bottom edge.
void TestShowInput::menuInsideShowScreen()
{
    QFETCH(QRect, place);
    SlideFromAlbum = true;
    frmSSPhoto *show = startShow();
    tick();
    const QRect screen = show->screen()->geometry();
    // Any full-screen or maximized state is dropped first, so that the geometry set next can take
    // effect.
    show->setWindowState(Qt::WindowNoState);
    show->setGeometry(placeOn(place, screen));
    QRect menuFrame;
    ModalSeam::setHandler(QStringLiteral("frmSSMsg"), [&](const ModalRequest &request, const std::function<int()> &) {
        request.form->show();
        menuFrame = request.form->frameGeometry();
        return 3;
    });
    QTest::mouseClick(show, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A default QRect is not valid, so this also proves that the click opened the menu and the
    // handler ran.
    QVERIFY(menuFrame.isValid());
    // The menu is measured against the part of the show that is on the screen, not the whole
    // window. On a 1000 by 800 screen the last row gives a show of 600 by 560 at 100,80; leaving
    // window frames aside, its last pixels are 699 and 639, and at 96 dots per inch the menu must
    // end at 699 and 619.
    const QRect seen = show->frameGeometry().intersected(screen);
    QVERIFY2(screen.contains(menuFrame), qPrintable(QStringLiteral("menu at %1,%2 %3x%4")
                                                          .arg(menuFrame.x()).arg(menuFrame.y())
                                                          .arg(menuFrame.width()).arg(menuFrame.height())));
    QVERIFY(seen.contains(menuFrame));
    QCOMPARE(menuFrame.right(), seen.right());
    QVERIFY(qAbs(menuFrame.bottom() - (seen.bottom() - twipsToPixels(300))) <= 1);
}

void TestShowInput::promptInsideShowScreen_data()
{
    showPlaces();
}

// The screen saver's password prompt over the show: centred on what is seen of the show.
void TestShowInput::promptInsideShowScreen()
{
    QFETCH(QRect, place);
    ScreenSaverRun = true;
    SlideFromAlbum = false;
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSPassword"), QStringLiteral("1"));
    // Puts the real password question in place of the test's hook, so a key press leads to the
    // prompt. It has to be set before the input is sent; cleanup restores the hooks.
    ShowHooks::screenSaverMayEnd = &AskScreenSaverPassword;
    frmSSPhoto *show = startShow();
    tick();
    const QRect screen = show->screen()->geometry();
    show->setWindowState(Qt::WindowNoState);
    show->setGeometry(placeOn(place, screen));
    QRect promptFrame;
    ModalSeam::setHandler(QStringLiteral("frmSSChkPswd"), [&](const ModalRequest &request, const std::function<int()> &) {
        request.form->show();
        promptFrame = request.form->frameGeometry();
        // The prompt is cancelled from inside the handler, as a user would do it. The key press
        // must then not end the program, which the check on EndProgramCalls confirms.
        qobject_cast<frmSSChkPswd *>(request.form.data())->cmdCancel_Click();
        return 0;
    });
    QTest::keyClick(show, Qt::Key_Q);
    QVERIFY(promptFrame.isValid());
    QVERIFY(EndProgramCalls().isEmpty());
    const QRect seen = show->frameGeometry().intersected(screen);
    QVERIFY(screen.contains(promptFrame));
    // The limit of 2 is the sum of both directions, which leaves room for one pixel of rounding
    // across and one down when a width or height is halved.
    QVERIFY2((promptFrame.center() - seen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("prompt centre %1,%2, show's %3,%4")
                            .arg(promptFrame.center().x()).arg(promptFrame.center().y())
                            .arg(seen.center().x()).arg(seen.center().y())));
}

// ---- sound --------------------------------------------------------------------------------

namespace {

// Makes a file that exists under the right name but cannot be played: it holds four bytes and no
// sound data. That is enough for tests that look only at which file was chosen, and it serves as a
// track that fails. An existing file is overwritten.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("RIFF");
}

} // namespace

void TestShowInput::voiceNoteByLastDot_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("played"); // empty: nothing
    QTest::newRow("letter case") << "BEACH.JPG" << QStringList{"beach.wav"} << "beach.wav";
    // The note's name is the picture's name up to its last dot: a.b.jpg belongs to a.b.WAV, while
    // a.WAV would be the note of a.jpg. The next row leaves only a.WAV there, and nothing may be
    // played in its place.
    QTest::newRow("last dot") << "a.b.jpg" << QStringList{"a.WAV", "a.b.WAV"} << "a.b.WAV";
    QTest::newRow("another photo's note not taken") << "a.b.jpg" << QStringList{"a.WAV"} << "";
    QTest::newRow("no dot") << "beach" << QStringList{"beach.WAV", ".WAV"} << "";
}

void TestShowInput::voiceNoteByLastDot()
{
    QFETCH(QString, picture);
    QFETCH(QStringList, notes);
    QFETCH(QString, played);
    frmSSPhoto *show = startShow();
    show->ShowFolder = QStringLiteral("Trip/");
    for (const QString &note : std::as_const(notes))
        touch(m_album->path(QStringLiteral("Trip/")) + note);
    // Gives the player an older file first. When the picture has no note, the player must be told
    // to close rather than be left with the previous picture's sound.
    show->MMControl1->setFileName(QStringLiteral("earlier.wav"));
    ShowSound::PlayVoiceNote(show, picture, show->MMControl1);
    if (played.isEmpty()) {
        QCOMPARE(show->MMControl1->command(), QStringLiteral("Close"));
    } else {
        // The name must be spelled as on the disk, beach.wav for BEACH.JPG, because file names may
        // be case-sensitive.
        QCOMPARE(show->MMControl1->fileName(), m_album->path(QStringLiteral("Trip/")) + played);
        QCOMPARE(show->MMControl1->command(), QStringLiteral("Play"));
    }
}

void TestShowInput::firstTrackByDraw_data()
{
    // The expected tracks are those of r times 3 rounded to the nearest number, halves going up,
    // with 3 wrapping to 0. In the order a, B, c: 1/6 gives 0.5, so 1, B.wav; 0.5 gives 1.5, so 2,
    // c.wav; 0.99 gives 2.97, so 3, which wraps to a.wav.
    QTest::addColumn<double>("r");
    QTest::addColumn<QString>("track");
    QTest::newRow("0") << 0.0 << "a.wav";
    QTest::newRow("1/6") << 1.0 / 6 << "B.wav";
    QTest::newRow("0.5") << 0.5 << "c.wav";
    QTest::newRow("0.99") << 0.99 << "a.wav";
}

void TestShowInput::firstTrackByDraw()
{
    QFETCH(double, r);
    QFETCH(QString, track);
    // Written out of order and with one capital, because the list must be sorted without regard to
    // case. A plain comparison of character codes would put B.wav first, and the check of item 1
    // would fail.
    for (const char *name : {"c.wav", "a.wav", "B.wav"})
        touch(m_album->path(QStringLiteral("MUSIC/")) + QLatin1String(name));
    frmSSPhoto *show = startShow();
    SlideFromAlbum = true;
    // With SlideFromAlbum set the folder is taken from AlbumView. In musicFolder, where it is not
    // set, the folder comes from the saved BgMusicDir setting.
    AlbumView.BgMusicDir = m_album->path(QStringLiteral("MUSIC/"));
    ShowSound::randomDraw = [r] { return r; };
    ShowSound::StartBgMusic(show);
    ShowSound::randomDraw = [] { return 0.0; };
    QCOMPARE(show->fileLst1->count(), 3);
    QCOMPARE(show->fileLst1->item(1)->text(), QStringLiteral("B.wav"));
    QCOMPARE(show->MMControl2->fileName(), m_album->path(QStringLiteral("MUSIC/")) + track);
}

void TestShowInput::musicFolder_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("used");
    // The setting is a folder name relative to the album. It gets its closing slash when it
    // exists; when it does not, the album's MUSIC folder is used instead.
    QTest::newRow("made to end with /") << "Songs" << "Songs/";
    QTest::newRow("missing folder") << "Nowhere" << "MUSIC/";
}

void TestShowInput::musicFolder()
{
    QFETCH(QString, setting);
    QFETCH(QString, used);
    touch(m_album->path(QStringLiteral("Songs/one.wav")));
    touch(m_album->path(QStringLiteral("MUSIC/two.wav")));
    frmSSPhoto *show = startShow();
    SlideFromAlbum = false;
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("BgMusicDir"), setting);
    ShowSound::StartBgMusic(show);
    QVERIFY(AlbumView.BgMusicDir.endsWith(used));
    // QFileInfo::path() returns the folder without a closing slash, so one is added before
    // comparing.
    QCOMPARE(QFileInfo(show->MMControl2->fileName()).path() + QLatin1Char('/'),
             m_album->path(used));
}

void TestShowInput::photoMusicThenFolder()
{
    touch(m_album->path(QStringLiteral("MUSIC/one.wav")));
    touch(m_album->path(QStringLiteral("MUSIC/two.wav")));
    touch(m_album->path(QStringLiteral("Tunes/own.wav")));
    frmSSPhoto *show = startShow();
    SlideFromAlbum = true;
    AlbumView.BgMusicDir = m_album->path(QStringLiteral("MUSIC/"));
    ShowSound::randomDraw = [] { return 0.0; };
    ShowSound::StartBgMusic(show); // the folder, first track
    QCOMPARE(show->MMControl2->fileName(), m_album->path(QStringLiteral("MUSIC/one.wav")));
    // A photo's own music is good for one start: StartBgMusic takes it before the folder's tracks
    // and empties PhotoMusicFile, so it is not started again.
    PhotoMusicFile = QStringLiteral("Tunes/own.wav");
    ShowSound::StartBgMusic(show);
    QVERIFY(PhotoMusicFile.isEmpty());
    QCOMPARE(show->MMControl2->fileName(), m_album->path(QStringLiteral("Tunes/own.wav")));
    ShowSound::PlayNextBgTrack(show, 2); // not a completed play
    QCOMPARE(show->MMControl2->fileName(), m_album->path(QStringLiteral("Tunes/own.wav")));
    // The folder goes on where it was left: one.wav had been started before the photo's own file,
    // so two.wav is next and not one.wav again. Once ShowStopping is set, the same call changes
    // nothing.
    ShowSound::PlayNextBgTrack(show, 1);
    QCOMPARE(show->MMControl2->fileName(), m_album->path(QStringLiteral("MUSIC/two.wav")));
    ShowStopping = true;
    ShowSound::PlayNextBgTrack(show, 1);
    QCOMPARE(show->MMControl2->fileName(), m_album->path(QStringLiteral("MUSIC/two.wav")));
}

// The show's music goes on past a track it cannot play (an empty file) and past one the player
// gives up because it stood still (its play outlasted its length and the margin: a sound server
// that stopped answering); when a whole round of the folder fails, the music rests. Before, the
// music stopped for good at the first track that failed.
void TestShowInput::musicPassesOverWhatCannotPlay()
{
    const QString music = m_album->path(QStringLiteral("MUSIC/"));
    touch(music + QStringLiteral("a.mp3"));
    // Six seconds are long enough for b.wav to be still playing when the checks reach it, so it
    // does not end by itself before the watch timer is fired.
    QVERIFY(!WriteToneWav(music + QStringLiteral("b.wav"), 6.0).isEmpty());
    touch(music + QStringLiteral("c.mp3"));
    frmSSPhoto *show = startShow();
    SlideFromAlbum = true;
    AlbumView.BgMusicDir = music;
    ShowSound::randomDraw = [] { return 0.0; };
    ShowSound::StartBgMusic(show);
    VoicePlayer *player = show->MMControl2;
    QCOMPARE(player->fileName(), music + QStringLiteral("a.mp3"));
    // The failure of a.mp3 is reported only while events are processed, so the test has to poll
    // here instead of comparing at once.
    QTRY_COMPARE(player->fileName(), music + QStringLiteral("b.wav"));
    QCOMPARE(player->mode(), int(VoicePlayer::Playing));

    // b.wav stands still until its bound: given up, and the round goes on to c.mp3, which fails
    // too; a whole round has failed then, and the music rests.
    QVERIFY(FireTimer(player, QStringLiteral("PlayWatch")));
    QTRY_COMPARE(player->fileName(), music + QStringLiteral("c.mp3"));
    // The three failures are a, b and c. That b.wav had begun to play must not have set the count
    // back: the round would then go on to a.mp3, and the last check on the file name would fail.
    QTRY_COMPARE(show->BgTracksFailed, 3);
    QVERIFY(player->mode() != VoicePlayer::Playing);
    QCOMPARE(player->fileName(), music + QStringLiteral("c.mp3"));
}

void TestShowInput::voiceThroughTheTick_data()
{
    QTest::addColumn<bool>("voice");
    QTest::addColumn<bool>("device");
    QTest::addColumn<bool>("plays");
    QTest::newRow("voice on") << true << true << true;
    QTest::newRow("voice off") << false << true << false;
    QTest::newRow("no device") << true << false << false;
}

void TestShowInput::voiceThroughTheTick()
{
    QFETCH(bool, voice);
    QFETCH(bool, device);
    QFETCH(bool, plays);
    // init has put recording hooks in place, so the real function is set here for the tick to
    // reach it.
    ShowHooks::playVoiceNote = ShowSound::PlayVoiceNote;
    touch(m_album->path(QStringLiteral("Pics/P1.wav")));
    SlideFromAlbum = true;
    WaveOutPresent = device;
    frmSSPhoto *show = startShow();
    // Starting the show sets ShowVoice itself, so the row's value has to be written after
    // startShow.
    show->ShowVoice = voice;
    tick();
    QCOMPARE(show->ShowFileName, m_names.at(0));
    // The picture is p1.jpg and the note P1.wav, so this also covers letter case on the way
    // through the tick. Without a note the player must not have been given any file at all.
    QCOMPARE(show->MMControl1->fileName(), plays ? m_album->path(QStringLiteral("Pics/P1.wav")) : QString());
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

// A real voice note: it plays to its end, and the next item waits for it.
void TestShowInput::voiceNoteHoldsNextItem_data()
{
    QTest::addColumn<bool>("output");
    QTest::newRow("the machine's sound output") << true;
    QTest::newRow("no sound output") << false;
}

void TestShowInput::voiceNoteHoldsNextItem()
{
    QFETCH(bool, output);
    ShowHooks::playVoiceNote = ShowSound::PlayVoiceNote;
    const qint32 trip = m_album->addPath(QStringLiteral("Trip/"));
    const qint32 album = m_album->addAlbum(QStringLiteral("Beta"));
    const qint32 subject = m_album->addSubject(album, QStringLiteral("Shore"), trip);
    m_album->addPhoto(album, subject, QStringLiteral("BEACH.JPG"), QDate(2004, 5, 1), QTime(9, 0), trip, 1);
    m_album->addPhoto(album, subject, QStringLiteral("SAND.JPG"), QDate(2004, 5, 2), QTime(9, 0), trip, 2);
    QVERIFY(writePicture(m_album->path(QStringLiteral("Trip/BEACH.JPG")), 30));
    QVERIFY(writePicture(m_album->path(QStringLiteral("Trip/SAND.JPG")), 60));
    const QString note = WriteToneWav(m_album->path(QStringLiteral("Trip/beach.wav")), 0.6);
    QVERIFY(!note.isEmpty());

    // On a machine without a sound output the first row turns into the silent case too, so the
    // rows pass either way. The test checks the branch that fits the machine.
    WaveOutPresent = output && !QMediaDevices::audioOutputs().isEmpty();
    SlideFromAlbum = true;
    AlbumView.VoiceOn = true;
    frmSSPhoto *show = startShow();
    QCOMPARE(show->ShowVoice, WaveOutPresent);
    QVERIFY(tickTo(QStringLiteral("BEACH.JPG")));
    VoicePlayer *voice = show->MMControl1;
    // With no sound there is nothing to wait for: the very next tick must move on to SAND.JPG, and
    // no message may appear.
    if (!WaveOutPresent) {
        QVERIFY(voice->fileName().isEmpty());
        tick();
        QCOMPARE(show->ShowFileName, QStringLiteral("SAND.JPG"));
        QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
        return;
    }
    QCOMPARE(voice->fileName(), note);
    QCOMPARE(voice->mode(), int(VoicePlayer::Playing));

    // While the note plays the tick waits in steps of 500 ms.
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("BEACH.JPG"));
    QCOMPARE(show->Timer1->interval(), 500);
    QVERIFY(show->Timer1->isEnabled());

    QSignalSpy done(voice, &VoicePlayer::Done);
    {
        // Waiting for the signal runs the event loop, in which the show's 500 ms timer would fire
        // and could move the show on before the checks. Its signals are held back for the wait
        // only, so that the tick after this block works again.
        const QSignalBlocker hold(show->Timer1);
        QVERIFY(done.wait(20000));
    }
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Successful));
    QVERIFY(voice->mode() != VoicePlayer::Playing);
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("SAND.JPG"));
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

// Real tracks: the photo's own music file plays once, and when it has played to its end the
// music folder's next track follows; after the show's stop a late end starts nothing.
void TestShowInput::musicPlaysOnToTheNextTrack()
{
    // The tones last 0.3 seconds, so they really play to their end within the test.
    for (const char *name : {"MUSIC/one.wav", "MUSIC/two.wav", "Tunes/own.wav"})
        QVERIFY(!WriteToneWav(m_album->path(QLatin1String(name)), 0.3).isEmpty());
    SlideFromAlbum = true;
    frmSSPhoto *show = startShow();
    const QSignalBlocker hold(show->Timer1); // only the test steps the show
    AlbumView.BgMusicDir = m_album->path(QStringLiteral("MUSIC/"));
    ShowSound::randomDraw = [] { return 0.0; };
    VoicePlayer *music = show->MMControl2;
    ShowSound::StartBgMusic(show);
    QCOMPARE(music->fileName(), m_album->path(QStringLiteral("MUSIC/one.wav")));

    PhotoMusicFile = QStringLiteral("Tunes/own.wav");
    ShowSound::StartBgMusic(show);
    QVERIFY(PhotoMusicFile.isEmpty());
    QCOMPARE(music->fileName(), m_album->path(QStringLiteral("Tunes/own.wav")));
    QCOMPARE(music->mode(), int(VoicePlayer::Playing));

    QSignalSpy done(music, &VoicePlayer::Done);
    // Looks for a successful end anywhere in the list rather than as the first entry, since
    // replacing one.wav by the photo's file may have reported an end of another kind.
    QTRY_VERIFY_WITH_TIMEOUT(done.contains(QVariantList{int(VoicePlayer::Successful)}), 20000);
    // one.wav had been started from the folder before the photo's own file, so the folder
    // continues with two.wav.
    QCOMPARE(music->fileName(), m_album->path(QStringLiteral("MUSIC/two.wav")));
    QCOMPARE(music->mode(), int(VoicePlayer::Playing));

    // Set while two.wav is still playing. The list is cleared so that the next end seen is that of
    // two.wav, and after it no other track may start.
    ShowStopping = true;
    done.clear();
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Successful));
    QCOMPARE(music->fileName(), m_album->path(QStringLiteral("MUSIC/two.wav")));
    QVERIFY(music->mode() != VoicePlayer::Playing);

    // The show's end closes both players.
    show->ShowMusic = true;
    show->ShowVoice = true;
    show->Unload();
    QCOMPARE(music->mode(), int(VoicePlayer::NotOpen));
    QCOMPARE(show->MMControl1->mode(), int(VoicePlayer::NotOpen));
}

// Without a sound output the show plays no voice and no music and says nothing about it.
void TestShowInput::noSoundOutput()
{
    QVERIFY(!WriteToneWav(m_album->path(QStringLiteral("MUSIC/one.wav")), 0.3).isEmpty());
    // Both sounds are real and playable, and the settings below ask for voice and music. The
    // silence checked here can therefore only come from WaveOutPresent being false.
    QVERIFY(!WriteToneWav(m_album->path(QStringLiteral("Pics/p1.wav")), 0.3).isEmpty());
    ShowHooks::playVoiceNote = ShowSound::PlayVoiceNote;
    ShowHooks::startBgMusic = ShowSound::StartBgMusic;
    ScreenSaverRun = true;
    WaveOutPresent = false;
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSVoice"), QStringLiteral("True"));
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSBgMusic"), QStringLiteral("True"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("BgMusicDir"), m_album->path(QStringLiteral("MUSIC/")));
    frmSSPhoto *show = startShow();
    QVERIFY(!show->ShowVoice);
    QVERIFY(!show->ShowMusic);
    QVERIFY(tickTo(m_names.at(0)));
    // One tick is enough to reach the next picture, so the show does not wait for a note that is
    // not played.
    tick();
    QCOMPARE(show->ShowFileName, m_names.at(1));
    QVERIFY(show->MMControl1->fileName().isEmpty());
    QVERIFY(show->MMControl2->fileName().isEmpty());
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

// The album goes on with a movie from where the show left it.
void TestShowInput::videoPosOfMovie()
{
    QString error;
    const QString movie = m_album->path(QStringLiteral("Pics/clip.avi"));
    // The movie has to run past the 12.5 seconds used below; the check on its duration makes sure
    // of that once the player has loaded it.
    QVERIFY2(MakeTestMovie(movie, false, error, 14), qPrintable(error));
    const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
    const qint32 album = m_album->addAlbum(QStringLiteral("Gamma"));
    const qint32 subject = m_album->addSubject(album, QStringLiteral("Films"), path);
    m_album->addPhoto(album, subject, QStringLiteral("clip.avi"), QDate(2004, 6, 1), QTime(9, 0), path, 1);
    SlideFromAlbum = true;
    SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("VideoPos"), QStringLiteral("0"));
    frmSSPhoto *show = startShow();
    QVERIFY(tickTo(QStringLiteral("clip.avi")));
    MediaView *player = show->MP1.at(show->CurrentCell);
    QVERIFY(player->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 13, 10000);
    // Paused before the jump, so the position stays where it is put while the test waits for it
    // and closes the show.
    player->Pause();
    player->setCurrentPosition(12.5);
    QTRY_COMPARE_WITH_TIMEOUT(player->currentPosition(), 12.5, 10000);
    QTest::keyClick(show, Qt::Key_Escape);
    QVERIFY(!show->isVisible());
    // The setting held 0 before, so the value must come from closing the show. 12.5 has an exact
    // binary form, which lets both the number and its text be compared without a tolerance.
    QCOMPARE(GetSetting(QStringLiteral("Slideshow"), QStringLiteral("VideoPos")), QStringLiteral("12.5"));
}

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because the class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestShowInput)
#include "tst_showinput.moc"
