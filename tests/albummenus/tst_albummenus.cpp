// The main window's Album, Edit, Tools, Window and Help menus, the toolbar's buttons and the
// about box. The windows of other parts are answered through the modal seam under their form
// names (or found by name when shown modeless); the album page window is its stand-in.

#include "CurrentItemWrites.h"
#include "StartSteps.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PageCells.h"
#include "PagePosts.h"
#include "MediaFixtures.h"
#include "WindowHookDoubles.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "data/Compaction.h"
#include "shell/FormMakers.h"
#include "shell/SoundCheck.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"
#include "show/MusicWindowHooks.h"
#include "show/frmWave.h"
#include "tree/frmDropMenu.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <atomic>
#include <memory>

namespace {

// What a stand-in window's answer leaves in the globals: the album dialog's results.
struct AlbumDialogAnswer
{
    // The defaults describe a cancelled dialog, so a test has to ask for a confirmed one
    // explicitly.
    bool cancelled = true;
    // A cancelled album dialog leaves 1 here and a confirmed one 0. newAlbum() deliberately pairs
    // a confirmed answer with 1 to see who sets the 0.
    qint16 retCode = 1;
};

// The tag is a dynamic property. An action without it yields an invalid variant, whose text is
// empty, and toolbarPositions() relies on that for separators.
QString tagOf(QAction *button)
{
    return button->property("Tag").toString();
}

} // namespace

// Each test triggers a real action of the main window and then looks at four traces: commands
// posted to the page model with Timer4 running, recorded window hook calls, requests kept by the
// modal seam, and forms found by name when shown modeless. init() builds fresh windows for every
// data row and cleanup() takes them down, so a row may leave globals and ticks changed.
class TestAlbumMenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Toolbar
    void toolbarPositions();
    void tagValue_data();
    void tagValue();
    void toolbarActions_data();
    void toolbarActions();
    void tagWithoutNumberDoesNothing();
    void sizeButtonOpensDisplaySizePopup();

    // Album menu
    void openAlbum_data();
    void openAlbum();
    void openWhileExplorerOpenDoesNothing();
    void explorerItemAsksAndRefreshes();
    void newAlbum_data();
    void newAlbum();
    void deleteAlbum_data();
    void deleteAlbum();
    void copyAndCD_data();
    void copyAndCD();
    void print_data();
    void print();
    void scanReleasesItsForm();
    void emailJoinsFolderAndFile();
    void missingAddressImporter();
    void exitClearsMediaAndKeepsTicks();

    // Edit menu
    void editPosts_data();
    void editPosts();
    void replaceFile();
    void recordVoice();

    // Tools, Window and Help
    void audioPlayer_data();
    void audioPlayer();
    void compactTick_data();
    void compactTick();
    void addressBookBackupAndRestore();
    void toolWindowsModeless();
    void windowItemsRestore();
    void helpItems_data();
    void helpItems();

    // About box
    void aboutFromHelpMenu();
    void aboutDesign();
    void aboutClosing_data();
    void aboutClosing();

    // Looks
    void screenshots();

private:
    // Looks in whatever window m_main holds at that moment. After startMain() an action fetched
    // earlier belongs to a deleted window and must be fetched again.
    QAction *act(const QString &name) const { return Control<QAction>(m_main.get(), name); }
    QAction *act(const QString &name, int index) const { return ArrayControl<QAction>(m_main.get(), name, index); }
    QAction *button(int position) const { return ToolbarButton(m_main->toolbar(), position); }
    // Reads m_page, which startMain() empties. A test that restarts the main window has to go
    // through PhotoForm instead.
    bool timer4() const { return Control<FormTimer>(m_page.get(), QStringLiteral("Timer4"))->isEnabled(); }
    void clearPosts();
    void setOutlineShown(bool shown);
    // The album dialog's double: records FormMode and leaves the given results.
    void answerAlbumDialog(const AlbumDialogAnswer &answer);
    // The search question answered No, so the filter stays on.
    void keepSearchOn();
    // Starts a cell's player on a short tone; false when this machine cannot play it.
    bool playToneInCell(int cell);
    // Restarts as the program does: a fresh main window through its load and first activation.
    void startMain();

    // Declared before the windows, so it is destroyed after them even if cleanup() did not run;
    // the windows work on the album it provides.
    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<QWidget> m_page; // the real album page window
    // Filled by the handler of answerAlbumDialog() with the FormMode seen at each call, and
    // emptied by init() for each row.
    QStringList m_dialogLog;
};

// The order matters: globals are reset first, the fixture supplies the album, the seams and
// recording hooks go in before any window exists, and the posts made during construction are
// dropped last.
void TestAlbumMenus::init()
{
    ResetForTest();
    // Fixes the scale whatever the screen's resolution, so that twip sizes give the same pixels
    // everywhere: 1215 twips are 81 pixels.
    TwipsPerPixel = 15;
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    // Keeps a test from hanging on a dialog nobody answers. Tests that care about an answer set a
    // handler for that form's name.
    ModalSeam::setAutoAnswer(true, 1);
    // Replaced before the windows are built, so that nothing done during construction reaches the
    // real routines.
    RecordWindowHooks();
    SetScreenBusy(false);
    m_dialogLog.clear();
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    // A place away from the screen's corner makes the frame's left and top count in the checks of
    // popup and explorer positions.
    m_main->move(300, 200);
    m_page.reset(NewRealPageWindow());
    QVERIFY(m_page);
    m_page->resize(400, 300);
    PhotoForm = m_page.get();
    AlbumView.PicsPerPage = 1;
    // Comes last because building the windows may itself post commands, start timers or call
    // hooks, which a test would take for the effect of its own click.
    clearPosts();
}

// Undoes init() from the outside in: seams and modeless windows first, then the global window
// pointers, then the windows, and the fixture with its files last. Globals are reset once nothing
// is left that reads them.
void TestAlbumMenus::cleanup()
{
    // Goes first because many handlers capture local variables of the finished test by reference
    // and must not run again.
    ModalSeam::reset();
    UnloadWaveForm();
    // Modeless forms outlive the test that opened them. A name without a form gives a null
    // pointer, and deleting that does nothing.
    for (const char *name : {"frmAddress", "frmDiary", "frmHelp", "frmPrint", "frmWave"})
        delete FindForm(QLatin1String(name));
    // Cleared before the windows are destroyed, so that code running in their destructors does not
    // follow a pointer to a half-destroyed window.
    PhotoForm = nullptr;
    MainForm = nullptr;
    m_page.reset();
    m_main.reset();
    m_fx.reset();
    // Also removes the hooks that toolbarActions() and replaceFile() put in themselves; those
    // capture locals by reference.
    RestoreWindowHooks();
    SetCompactFailure({});
    SetSoundCheck({});
    SetScreenBusy(false);
    ResetGlobals();
}

// Brings the page back to having nothing posted. A test can call it after its own preparation when
// that has left traces.
void TestAlbumMenus::clearPosts()
{
    PageModel().clearCommands();
    AlbumView.Pos.PageCmd = 0;
    // timer4() takes a running Timer4 as proof of a post, so a timer still running from
    // construction would pass for one.
    for (const char *timer : {"Timer1", "Timer4"})
        Control<FormTimer>(m_page.get(), QLatin1String(timer))->setEnabled(false);
    ClearWindowHookCalls();
}

// After creating, deleting or copying, the program posts a rebuild of the outline depending on
// whether this tree is shown. The tests set that condition here.
void TestAlbumMenus::setOutlineShown(bool shown)
{
    Control<QTreeWidget>(m_page.get(), QStringLiteral("tvPhoto_0"))->setVisible(shown);
}

// The handler keeps its own copy of the answer, since it runs later, inside the triggered action,
// when a temporary passed by the test is gone.
void TestAlbumMenus::answerAlbumDialog(const AlbumDialogAnswer &answer)
{
    ModalSeam::setHandler(QStringLiteral("frmAlbum"), [this, answer](const ModalRequest &, const auto &) {
        // Logged before anything is changed, so the log shows the mode the menu item chose: 0 for
        // a new album, 5 for a deletion.
        m_dialogLog << QStringLiteral("frmAlbum(FormMode=%1)").arg(FormMode);
        DlgCancelled = answer.cancelled;
        RetCode = answer.retCode;
        // A cancelled dialog leaves the target names and numbers untouched, so code that reads
        // them after a cancel sees the old ones.
        if (!answer.cancelled) {
            TargetAlbum = QStringLiteral("Alpha");
            TargetSubject = QStringLiteral("Beach");
            TargetAlbumID = 1;
            TargetSubjectID = 2;
            SubjectExisted = false;
        }
        return answer.cancelled ? 0 : 1;
    });
}

// The handler answers 2, which is No, to every message box of the test, not to the search question
// alone.
void TestAlbumMenus::keepSearchOn()
{
    AlbumView.SearchOn = true;
    ModalSeam::setHandler(QStringLiteral("msg"), [](const ModalRequest &, const auto &) { return 2; });
}

// The tone lasts four seconds, so it is still sounding when a test looks at the player and has
// room for the position of 1.5 seconds used later. A false result is no failure: callers check
// what they can and then skip.
bool TestAlbumMenus::playToneInCell(int cell)
{
    const QString tone = WriteToneWav(m_fx->path(QStringLiteral("tone.wav")), 4.0);
    if (tone.isEmpty())
        return false;
    auto *player = ArrayControl<MediaView>(m_page.get(), QStringLiteral("MP1"), cell);
    player->setFileName(tone);
    player->show();
    player->Play();
    // State 2 is playing. It is read back instead of assumed, because a machine without sound
    // accepts the calls and stays in another state.
    return player->PlayState() == 2;
}

// Takes the old windows down, then the record sets they used, then the databases, so nothing still
// open holds a database when it closes. Afterwards m_page stays empty and PhotoForm points to the
// page window that came with the new main window.
void TestAlbumMenus::startMain()
{
    m_page.reset();
    PhotoForm = nullptr;
    m_main.reset();
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    AlbumView.DbPhoto.reset();
    AlbumView.DbHelp.reset();
    // Answers the sound check with yes, so that start-up takes the same path on a machine without
    // a sound device.
    SetSoundCheck([] { return true; });
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    // Loading comes before the first activation, as in a real start; after the activation
    // PhotoForm has to be set.
    m_main->RestoreMainWindow();
    RunFirstActivation(m_main.get());
    QVERIFY(PhotoForm);
}

// ---- toolbar ---------------------------------------------------------------------------------

void TestAlbumMenus::toolbarPositions()
{
    // The count includes the separators, since positions are counted from 1 across all entries, as
    // the loop below does.
    QCOMPARE(ToolbarButtonCount(m_main->toolbar()), 26);
    const QList<QPair<int, QString>> named = {
        {2, "Index On"}, {3, "Index Off"}, {17, "Size"}, {18, "Slideshow"}, {19, "Stop"}};
    for (const auto &[position, caption] : named)
        QCOMPARE(button(position)->text(), caption);
    // The blank after the digit belongs to the tag. The click handling therefore needs TagValue()
    // and cannot compare plain numbers.
    QCOMPARE(tagOf(button(2)), QStringLiteral("1 "));
    // No button runs the actions of 15 and 17; separators carry no tag.
    for (int position = 1; position <= 26; ++position) {
        QAction *b = button(position);
        if (b->isSeparator()) {
            QVERIFY(tagOf(b).isEmpty());
            continue;
        }
        const int value = frmMain::TagValue(tagOf(b));
        QVERIFY2(value != 15 && value != 17, qPrintable(QString::number(position)));
        // A button whose command the program does not have (Share, as its hidden menu twin) is
        // not offered enabled; every other one is.
        if (b->isVisible())
            QVERIFY2(b->isEnabled() == (b->text() != QLatin1String("Share")), qPrintable(b->text()));
    }
}

// The value is the number at the start of the text. Leading blanks are passed over, reading ends
// at the first character that is not part of the number, and a text without digits gives 0.
void TestAlbumMenus::tagValue_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("value");
    QTest::newRow("number and blank") << "1 " << 1;
    QTest::newRow("two digits") << "21" << 21;
    QTest::newRow("blanks first") << "  7" << 7;
    // The letters end the number and do not spoil it: 12ab gives 12, not 0.
    QTest::newRow("number then text") << "12ab" << 12;
    QTest::newRow("text") << "Play" << 0;
    QTest::newRow("empty") << "" << 0;
    // A sign without a digit after it is no number, so it must give 0 like plain text.
    QTest::newRow("sign only") << "-" << 0;
}

void TestAlbumMenus::tagValue()
{
    QFETCH(QString, tag);
    QFETCH(int, value);
    QCOMPARE(frmMain::TagValue(tag), value);
}

// Each row lists all effects of one button, and the empty columns count too: the button must not
// cause anything of that kind.
void TestAlbumMenus::toolbarActions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("posted");      // the page command posted with Timer4, or CmdNone
    QTest::addColumn<QStringList>("hooks"); // the later windows' routines called
    QTest::addColumn<QStringList>("dialogs"); // forms asked for through the modal seam
    QTest::addColumn<QString>("modeless");  // a form shown modeless, by name

    const QStringList none;
    // Both index buttons post the same command. They differ in the ShowOutline value they set
    // beforehand, which toolbarActions() checks separately.
    QTest::newRow("2 Index On") << 2 << int(VcApplyOutline) << none << none << QString();
    QTest::newRow("3 Index Off") << 3 << int(VcApplyOutline) << none << none << QString();
    // The album dialog is answered as cancelled, so neither the add window nor a rebuild of the
    // outline may follow.
    QTest::newRow("4 New") << 4 << int(CmdNone) << none << QStringList{"frmAlbum"} << QString();
    QTest::newRow("5 Add") << 5 << int(VcAddPhotos) << none << none << QString();
    QTest::newRow("7 Details") << 7 << int(VcPhotoDetails) << none << none << QString();
    // The toolbar opens the recorder modeless, while the Edit menu's item in recordVoice() opens
    // it modal.
    QTest::newRow("8 Record") << 8 << int(CmdNone) << QStringList{"openRecorder(modal=0)"} << none << QString();
    QTest::newRow("9 Update") << 9 << int(CmdNone) << QStringList{"showAddPhoto(FormMode=4)"} << none << QString();
    QTest::newRow("11 Contacts") << 11 << int(CmdNone) << none << none << "frmAddress";
    QTest::newRow("12 Calendar") << 12 << int(CmdNone) << none << none << "frmDiary";
    // Share is expected to leave no trace at all, even when triggered.
    QTest::newRow("13 Share") << 13 << int(CmdNone) << none << none << QString();
    QTest::newRow("14 Pagewright") << 14 << int(VcWebPages) << none << none << QString();
    // The print dialog is modal here because the current file is a picture; print() covers the
    // files that take another path.
    QTest::newRow("15 Print") << 15 << int(CmdNone) << none << QStringList{"frmPrint"} << QString();
    QTest::newRow("18 Slideshow") << 18 << int(CmdNone) << QStringList{"setAutoPlay(0)"} << none << QString();
    QTest::newRow("19 Stop") << 19 << int(CmdNone) << QStringList{"setAutoPlay(1)"} << none << QString();
    QTest::newRow("23 Find") << 23 << int(VcSearch) << none << none << QString();
    QTest::newRow("25 Help") << 25 << int(CmdNone) << none << none << "frmHelp";
}

void TestAlbumMenus::toolbarActions()
{
    QFETCH(int, position);
    QFETCH(int, posted);
    QFETCH(QStringList, hooks);
    QFETCH(QStringList, dialogs);
    QFETCH(QString, modeless);
    // Starts with the opposite of what the button sets: false before Index On at 2, true before
    // Index Off at 3. A button that changed nothing would fail.
    AlbumView.ShowOutline = position == 3;
    // Print looks at the current file to choose its path, and a picture is what leads to the modal
    // print form expected for position 15.
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("a.jpg"));
    answerAlbumDialog({true, 1});
    // The pointer as the auto-play buttons' routine sees it.
    Qt::CursorShape cursorDuring = Qt::BlankCursor;
    // Keeps the recording hook and calls it from the replacement, so the call still appears in the
    // log compared below.
    const auto autoPlay = WindowHooks::setAutoPlay;
    WindowHooks::setAutoPlay = [this, autoPlay, &cursorDuring](qint16 mode) {
        cursorDuring = m_main->cursor().shape();
        autoPlay(mode);
    };

    button(position)->trigger();

    // With CmdNone the row expects no posted command and a Timer4 at rest. The post and the timer
    // go together, since the page picks the command up on the tick.
    QCOMPARE(PostedPageCodes(), OnlyPosted(posted));
    QCOMPARE(timer4(), posted != CmdNone);
    QCOMPARE(WindowHookCalls(), hooks);
    // Collects every modal request, so an unexpected message box fails the row as well as a
    // missing dialog does.
    QStringList asked;
    for (const ModalRequest &request : ModalSeam::history())
        asked << request.kind;
    QCOMPARE(asked, dialogs);
    if (!modeless.isEmpty()) {
        QWidget *form = FindForm(modeless);
        QVERIFY(form);
        QVERIFY(form->isVisible());
    }
    if (position == 2 || position == 3)
        QCOMPARE(AlbumView.ShowOutline, position == 2);
    // The same topic as the Help menu's user guide in helpItems_data().
    if (position == 25)
        QCOMPARE(int(HelpTopicNo), 190);
    // The hourglass was up while the button ran, and is gone after it.
    if (position == 18 || position == 19)
        QCOMPARE(cursorDuring, Qt::WaitCursor);
    QCOMPARE(m_main->cursor().shape(), Qt::ArrowCursor);
}

// Button 7 posts VcPhotoDetails with its own tag. With plain text in its place TagValue() gives 0,
// and 0 must not fall through to any action.
void TestAlbumMenus::tagWithoutNumberDoesNothing()
{
    QAction *details = button(7);
    details->setProperty("Tag", QStringLiteral("Details"));
    details->trigger();
    QCOMPARE(PostedPageCodes(), QList<int>());
    QVERIFY(!timer4());
    QVERIFY(WindowHookCalls().isEmpty());
    QVERIFY(ModalSeam::history().isEmpty());
}

void TestAlbumMenus::sizeButtonOpensDisplaySizePopup()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    AlbumView.SelCell = -1;
    // Chosen by the test so that the expected height of the popup can be worked out below without
    // depending on the desktop's title bar.
    NonClientHeight = 1200;
    auto *locator = Control<QWidget>(m_page.get(), QStringLiteral("Locator"));
    locator->show();
    const bool playing = playToneInCell(0);
    auto *player = ArrayControl<MediaView>(m_page.get(), QStringLiteral("MP1"), 0);
    // A paused player at a place other than 0 makes the saved position meaningful; with 0 a lost
    // position would look the same as a kept one.
    if (playing) {
        player->Pause();
        player->setCurrentPosition(1.5);
    }
    // Read back from the player, because a seek to 1.5 need not land exactly there.
    const double position = player->currentPosition();
    // Any value but 0 would do; it shows that the button sets the index back.
    AlbumView.VideoStartIdx = 3;

    button(17)->trigger();

    QCOMPARE(AlbumView.VideoStartIdx, qint16(0));
    // The position is stored negated and as a float. The conversion is made here too, so both
    // sides are rounded alike.
    QCOMPARE(AlbumView.ResumeVideoPos, -float(position));
    QVERIFY(locator->isHidden());
    const QList<ModalRequest> popups = ModalRequestsOf(QStringLiteral("Dsp_Style"));
    QCOMPARE(popups.size(), 1);
    // The popup belongs under its button. With the frame at 300 pixels, or 4500 twips, and a
    // button 100 pixels into the toolbar, or 1500, the left is 6000 twips. The top is 1200 less
    // 200, so 1000 twips below the frame's top.
    const TwipRect frame = pixelsToTwips(m_main->frameGeometry());
    const qint32 buttonLeft = pixelsToTwips(m_main->toolbar()->widgetForAction(button(17))->x());
    const QPoint expected = DropMenuPoint(float(frame.Left + buttonLeft), float(frame.Top) + 1200 - 200);
    QCOMPARE(popups.first().value.toPoint(), expected);
    // Skipped at the very end, so that the popup, the locator and the index have been checked even
    // without sound.
    if (!playing)
        QSKIP("no sound playback here: the resume position was checked at 0 only");
}

// ---- Album menu --------------------------------------------------------------------------------

void TestAlbumMenus::openAlbum_data()
{
    // 0 is a confirmed choice and 1 a cancelled one, the reverse of what the seam's handler
    // returns.
    QTest::addColumn<int>("answer");    // the explorer's RetCode
    QTest::addColumn<bool>("searchOn"); // kept on through the question
    QTest::addColumn<int>("xMargin");
    QTest::addColumn<bool>("resumes");
    QTest::addColumn<bool>("posts");
    QTest::newRow("cancelled") << 1 << false << 0 << true << false;
    // Nothing was chosen, yet the outline is rebuilt, because the search filter that was kept
    // still has to be applied.
    QTest::newRow("cancelled, search on") << 1 << true << 0 << true << true;
    QTest::newRow("confirmed") << 0 << false << 0 << false << true;
    // A negative margin stands in the way of the rebuild although an album was confirmed.
    QTest::newRow("confirmed, outline margin negative") << 0 << false << -1 << false << false;
}

void TestAlbumMenus::openAlbum()
{
    QFETCH(int, answer);
    QFETCH(bool, searchOn);
    QFETCH(int, xMargin);
    QFETCH(bool, resumes);
    QFETCH(bool, posts);
    if (searchOn)
        keepSearchOn();
    AlbumView.XMargin = xMargin;
    AlbumView.SelCell = 0;
    // Sequence 2 is current while entry 0 carries the tick. A confirmed opening must move the tick
    // to entry 2, and a cancelled one must leave it alone.
    AlbumView.Pos.VwSequence = 2;
    SetTicked(act(QStringLiteral("Vw_SortSeq"), 0), true);
    // Set so that opening an album has to clear it before the explorer appears; the handler
    // records what it finds.
    PickerMode = true;
    const bool playing = playToneInCell(0);
    auto *player = ArrayControl<MediaView>(m_page.get(), QStringLiteral("MP1"), 0);

    // Guarded pointers turn null when their object is destroyed. That is how the test sees that
    // the two dialogs are really gone and not merely hidden.
    QPointer<QWidget> copyForm;
    QPointer<QWidget> cdForm;
    QPoint explorerAt;
    int playStateDuring = -1;
    bool pickerDuring = true;
    bool selectHeld = false;
    // Runs inside trigger(), while the explorer would be on screen. State that exists only then is
    // copied to locals here and compared after the action has returned.
    ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &request, const auto &) {
        copyForm = CopyImagesForm;
        cdForm = CreateCDForm;
        explorerAt = request.form->pos();
        playStateDuring = player->PlayState();
        pickerDuring = PickerMode;
        selectHeld = SelectForm.data() == request.form.data();
        RetCode = qint16(answer);
        return answer == 0 ? 1 : 0;
    });

    act(QStringLiteral("Alb_Open"))->trigger();

    QCOMPARE(ModalRequestsOf(QStringLiteral("frmSelect")).size(), 1);
    // The copy and CD dialogs were there while the explorer was up, and are gone now.
    QVERIFY(copyForm.isNull() && cdForm.isNull());
    // The copy dialog is created along with the explorer but not shown, so no request for it may
    // reach the seam.
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmCopyImages")).size(), 0);
    QVERIFY(!CopyImagesForm && !CreateCDForm && !SelectForm);
    QVERIFY(!pickerDuring);
    QVERIFY(selectHeld);
    const TwipRect frame = pixelsToTwips(m_main->frameGeometry());
    // The explorer opens at the frame's left edge and 1100 twips below its top. With the frame at
    // 200 pixels, or 3000 twips, that is 4100 twips, about 273 pixels.
    QCOMPARE(explorerAt, twipsToPixels(QPoint(frame.Left, frame.Top + 1100)));
    // Zero after a cancelled explorer too, so the 1 its handler left does not reach later code.
    QCOMPARE(int(RetCode), 0);
    QCOMPARE(PostedPageCodes(), OnlyPosted(posts ? int(VcRebuildOutline) : int(CmdNone)));
    QCOMPARE(timer4(), posts);
    // All three entries are read, because exactly one may be ticked: setting the new tick without
    // clearing the old one would fail.
    const QList<bool> ticks = {IsTicked(act(QStringLiteral("Vw_SortSeq"), 0)),
                               IsTicked(act(QStringLiteral("Vw_SortSeq"), 1)),
                               IsTicked(act(QStringLiteral("Vw_SortSeq"), 2))};
    if (answer == 0)
        QCOMPARE(ticks, QList<bool>({false, false, true}));
    else
        QCOMPARE(ticks, QList<bool>({true, false, false}));
    if (!playing)
        QSKIP("no sound playback here: the player's stop and resume are not seen");
    QVERIFY(copyForm.isNull());
    // The sound must be silent while the explorer is up. It goes on after a cancel and stays off
    // once another album has been confirmed.
    QCOMPARE(playStateDuring == 2, false);
    QCOMPARE(player->PlayState() == 2, resumes);
}

void TestAlbumMenus::openWhileExplorerOpenDoesNothing()
{
    ExplorerOpen = true;
    act(QStringLiteral("Alb_Open"))->trigger();
    // Cleared before the checks, since a failing check leaves the test at once.
    ExplorerOpen = false;
    QVERIFY(ModalSeam::history().isEmpty());
    QVERIFY(!CopyImagesForm && !CreateCDForm);
    QCOMPARE(PostedPageCodes(), QList<int>());
}

void TestAlbumMenus::explorerItemAsksAndRefreshes()
{
    // The question comes twice (in the item and again in OpenAlbum) when answered No; the
    // outline is rebuilt whatever the explorer returned.
    keepSearchOn();
    // The outline is hidden, which keeps the other album items from posting a rebuild. This item
    // must post one all the same.
    setOutlineShown(false);
    bool explorerMode = false;
    ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &, const auto &) {
        explorerMode = ExplorerMode;
        RetCode = 1;
        return 0;
    });
    act(QStringLiteral("Alb_Explorer"))->trigger();
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 2);
    QVERIFY(explorerMode);
    // The outline is rebuilt (the item and OpenAlbum each ask for it); nothing else is posted.
    const QList<int> posted = PostedPageCodes();
    QVERIFY(!posted.isEmpty());
    // Compares kinds and not a number: every posted command must be the rebuild, however many
    // times it was asked for.
    QCOMPARE(posted.count(VcRebuildOutline), posted.size());
    QVERIFY(timer4());
    QVERIFY(AlbumView.SearchOn);
}

// Two independent reasons lead to a rebuild: a new album while the outline is shown, or a cancel
// while the search filter stays on.
void TestAlbumMenus::newAlbum_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("searchOn");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<bool>("adds");
    QTest::addColumn<bool>("posts");
    QTest::newRow("cancelled") << true << false << true << false << false;
    // Posts although the outline is hidden, so the kept search decides here and not the outline.
    QTest::newRow("cancelled, search on") << true << true << false << false << true;
    QTest::newRow("created, outline shown") << false << false << true << true << true;
    // The add window still opens; only the rebuild is left out, as there is no outline on screen
    // to bring up to date.
    QTest::newRow("created, outline hidden") << false << false << false << true << false;
}

void TestAlbumMenus::newAlbum()
{
    QFETCH(bool, cancelled);
    QFETCH(bool, searchOn);
    QFETCH(bool, outline);
    QFETCH(bool, adds);
    QFETCH(bool, posts);
    if (searchOn)
        keepSearchOn();
    setOutlineShown(outline);
    // A mode left over from an earlier action. The item must set its own, which the log shows as
    // FormMode=0.
    FormMode = DmReplaceFile;
    // The real dialog returns RetCode 0 on a confirmed OK and leaves 1 when cancelled; a
    // confirmed answer here leaves 1, so the add dialog's step must set it.
    answerAlbumDialog({cancelled, 1});

    act(QStringLiteral("Alb_New"))->trigger();

    // Comparing the whole log also proves that the dialog was asked for once.
    QCOMPARE(m_dialogLog, QStringList{"frmAlbum(FormMode=0)"});
    QCOMPARE(WindowHookCalls(), adds ? QStringList{"showAddPhoto(FormMode=0)"} : QStringList());
    if (adds)
        QCOMPARE(int(RetCode), 0);
    QCOMPARE(PostedPageCodes(), OnlyPosted(posts ? int(VcRebuildOutline) : int(CmdNone)));
    QCOMPARE(timer4(), posts);
}

void TestAlbumMenus::deleteAlbum_data()
{
    QTest::addColumn<int>("retCode");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<bool>("posts");
    QTest::newRow("deleted, outline shown") << 0 << true << true;
    QTest::newRow("deleted, outline hidden") << 0 << false << false;
    // The outline is shown, so the missing post can come from nothing but the cancel.
    QTest::newRow("cancelled, outline shown") << 1 << true << false;
}

void TestAlbumMenus::deleteAlbum()
{
    QFETCH(int, retCode);
    QFETCH(bool, outline);
    QFETCH(bool, posts);
    setOutlineShown(outline);
    // Both parts of the answer agree: code 0 gives a confirmed dialog, code 1 a cancelled one.
    answerAlbumDialog({retCode != 0, qint16(retCode)});
    act(QStringLiteral("Alb_Del"))->trigger();
    QCOMPARE(m_dialogLog, QStringList{"frmAlbum(FormMode=5)"});
    // Deleting shares the dialog with creating but must not go on to the add window, even though a
    // confirmed answer fills in the target album.
    QVERIFY(WindowHookCalls().isEmpty());
    QCOMPARE(PostedPageCodes(), OnlyPosted(posts ? int(VcRebuildOutline) : int(CmdNone)));
}

void TestAlbumMenus::copyAndCD_data()
{
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("outline");
    QTest::newRow("copy, outline shown") << "Alb_Copy" << "frmCopyImages" << true;
    QTest::newRow("copy, outline hidden") << "Alb_Copy" << "frmCopyImages" << false;
    QTest::newRow("CD, outline shown") << "Alb_CD" << "frmCreateCD" << true;
    QTest::newRow("CD, outline hidden") << "Alb_CD" << "frmCreateCD" << false;
}

void TestAlbumMenus::copyAndCD()
{
    QFETCH(QString, itemName);
    QFETCH(QString, form);
    QFETCH(bool, outline);
    setOutlineShown(outline);
    // Again a leftover mode; both items must set it to 0 before their dialog opens.
    FormMode = DmPickFolder;
    QString seen;
    ModalSeam::setHandler(form, [&seen](const ModalRequest &request, const auto &) {
        // The owner is read inside the handler, as the form may be gone once the action returns. A
        // request without a form would show up as an empty owner name.
        const QWidget *owner = request.form ? request.form->parentWidget() : nullptr;
        seen = QStringLiteral("%1 owner=%2 FormMode=%3")
                   .arg(request.kind, owner ? owner->objectName() : QString())
                   .arg(FormMode);
        // Answers 0 in every row, so the rebuild checked below follows the outline's visibility
        // and not a confirmed dialog.
        return 0;
    });
    act(itemName)->trigger();
    QCOMPARE(seen, QStringLiteral("%1 owner=frmMain FormMode=0").arg(form));
    QCOMPARE(PostedPageCodes(), OnlyPosted(outline ? int(VcRebuildOutline) : int(CmdNone)));
}

// A picture prints itself. A movie, sound or document needs a cover picture beside it, which is
// printed in its place, and without one a message box explains the refusal.
void TestAlbumMenus::print_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cover"); // written beside it, "" for none
    QTest::addColumn<QString>("shown"); // "modal", "modeless" or ""
    QTest::addColumn<bool>("said");     // a box says why nothing prints
    QTest::newRow("movie without cover") << "clip.avi" << "" << "" << true;
    QTest::newRow("sound without cover") << "song.mp3" << "" << "" << true;
    QTest::newRow("document without cover") << "talk.ppt" << "" << "" << true;
    // The cover has the media file's name with the ending @@jpg. The names differ in case here, so
    // the lookup must ignore case even where the file system does not.
    QTest::newRow("movie with cover") << "clip.avi" << "CLIP.@@jpg" << "modeless" << false;
    QTest::newRow("movie, cover in other case") << "Clip.wmv" << "clip.@@JPG" << "modeless" << false;
    QTest::newRow("sound with cover") << "song.mp3" << "SONG.@@jpg" << "modeless" << false;
    QTest::newRow("document with cover") << "talk.ppt" << "TALK.@@jpg" << "modeless" << false;
    QTest::newRow("picture") << "a.jpg" << "" << "modal" << false;
}

void TestAlbumMenus::print()
{
    QFETCH(QString, file);
    QFETCH(QString, cover);
    QFETCH(QString, shown);
    QFETCH(bool, said);
    m_fx->writeFile(QStringLiteral("Holiday/") + file);
    if (!cover.isEmpty())
        m_fx->writeFile(QStringLiteral("Holiday/") + cover);
    SetViewCurrent(AlbumView.CurFolder, QStringLiteral("Holiday/"));
    SetViewCurrent(AlbumView.CurFile, file);
    // Starts as true so that both the picture and the refused files have to clear it. It may
    // remain true only where a cover is printed.
    PrintFrameImage = true;

    act(QStringLiteral("Alb_Print"))->trigger();

    QCOMPARE(PrintFrameImage, shown == QLatin1String("modeless"));
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmPrint")).size(), shown == QLatin1String("modal") ? 1 : 0);
    QWidget *modeless = FindForm(QStringLiteral("frmPrint"));
    // A modal print form is answered by the seam and must leave no visible window behind, so the
    // picture row expects none here.
    QCOMPARE(modeless && modeless->isVisible(), shown == QLatin1String("modeless"));
    // Never silence: the box names the file and what it lacks.
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), said ? 1 : 0);
    if (said) {
        QVERIFY2(boxes[0].text.contains(file) && boxes[0].text.contains(QStringLiteral("cover picture")),
                 qPrintable(boxes[0].text));
    }
}

void TestAlbumMenus::scanReleasesItsForm()
{
    // Turns null when the form is destroyed, which is the release being tested.
    QPointer<QWidget> scan;
    QWidget *owner = nullptr;
    ModalSeam::setHandler(QStringLiteral("frmScanGraphics"), [&](const ModalRequest &request, const auto &) {
        scan = request.form;
        owner = request.form ? request.form->parentWidget() : nullptr;
        return 1;
    });
    // With the search on, opening or exploring an album would ask about it. Scanning must not,
    // which the empty message list below shows.
    AlbumView.SearchOn = true;
    act(QStringLiteral("Alb_Scan"))->trigger();
    QCOMPARE(owner, m_main.get());
    QVERIFY(scan.isNull());
    // No search question and no refresh.
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
    QCOMPARE(PostedPageCodes(), QList<int>());
    // The next scan starts with a fresh form.
    QPointer<QWidget> first = scan;
    act(QStringLiteral("Alb_Scan"))->trigger();
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmScanGraphics")).size(), 2);
}

void TestAlbumMenus::emailJoinsFolderAndFile()
{
    SetViewCurrent(AlbumView.CurFolder, QStringLiteral("Holiday/Beach/"));
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("a.jpg"));
    QString path;
    int shown = 0;
    // The first showing sets DmMailRetry and the second leaves the mode alone, so the item must
    // loop once and stop: two showings in all. The handler has to stop asking, or the loop would
    // go on.
    ModalSeam::setHandler(QStringLiteral("frmSendMail"), [&path, &shown](const ModalRequest &, const auto &) {
        path = CurPicPath;
        // The first dialog's mail program failed: it asks for one more try.
        if (++shown == 1)
            FormMode = DmMailRetry;
        return 1;
    });
    act(QStringLiteral("Alb_Email"))->trigger();
    // The folder already ends in a slash, so the two parts are joined without another one. The
    // value comes from the second showing, so it must survive the retry.
    QCOMPARE(path, QStringLiteral("Holiday/Beach/a.jpg"));
    QCOMPARE(shown, 2);
    // The retry mode must not outlive the item, since other dialogs read the same global.
    QCOMPARE(FormMode, qint16(DmNormal));
}

void TestAlbumMenus::missingAddressImporter()
{
    const QString importer = frmMain::AddressImporterPath();
    // An absolute path keeps the lookup independent of the directory the program was started from.
    QVERIFY(QDir::isAbsolutePath(importer));
    QCOMPARE(QFileInfo(importer).fileName(), QStringLiteral("Kindlist"));
    // The message is due only when the program is absent, so there is nothing to test where one
    // exists.
    if (QFileInfo::exists(importer))
        QSKIP("an address importer lies beside the test program");
    act(QStringLiteral("Alb_Import_Adr"))->trigger();
    const QList<ModalRequest> messages = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().text.contains(importer));
    QCOMPARE(messages.first().buttons, int(MsgOkOnly));
}

// Runs on a main window that went through its real load and first activation, and follows the exit
// from the click through the timer to the saved settings.
void TestAlbumMenus::exitClearsMediaAndKeepsTicks()
{
    startMain();
    SetTicked(act(QStringLiteral("Opt_Voice")), true);
    SetTicked(act(QStringLiteral("Opt_Music")), true);
    AlbumView.VoiceOn = true;
    AlbumView.MusicOn = true;
    AlbumView.PageLoading = true;
    AlbumView.MediaBusy = true;
    // Taken from PhotoForm because m_page is empty after startMain().
    auto *voice = Control<VoicePlayer>(PhotoForm, QStringLiteral("MMControl1"));
    // A known command other than Close, so that the Close found afterwards must come from the
    // exit.
    voice->setCommand(QStringLiteral("Stop"));
    // Later checks compare against this count, as earlier steps may already have recorded calls.
    const int ended = int(EndProgramCalls().size());

    act(QStringLiteral("Alb_Exit"))->trigger();

    QVERIFY(!AlbumView.VoiceOn && !AlbumView.MusicOn && !AlbumView.PageLoading && !AlbumView.MediaBusy);
    QCOMPARE(voice->command(), QStringLiteral("Close"));
    // The exit waits for the command timer.
    QVERIFY(ClosingDown);
    // The click has only announced the end; the program may not end before the timer has ticked.
    QCOMPARE(EndProgramCalls().size(), ended);
    // Fires the timer by hand, so the test does not wait for its interval. The end itself may come
    // later through the event loop, hence the retrying check.
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QTRY_COMPARE(EndProgramCalls().size(), ended + 1);
    // The settings come from the menu ticks and not from VoiceOn and MusicOn, which the exit has
    // already cleared. Saving the flags would lose the user's choice.
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("PVoice")), QStringLiteral("True"));
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("BMusic")), QStringLiteral("True"));
}

// ---- Edit menu ---------------------------------------------------------------------------------

void TestAlbumMenus::editPosts_data()
{
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<int>("code");
    QTest::newRow("Edt_QuickAdd") << "Edt_QuickAdd" << int(VcAddPhotos);
    QTest::newRow("Edit_Delete") << "Edit_Delete" << int(VcDeletePhoto);
    QTest::newRow("Edt_Notes") << "Edt_Notes" << int(VcPhotoDetails);
    QTest::newRow("Edt_Search") << "Edt_Search" << int(VcSearch);
    QTest::newRow("Alb_Pswd") << "Alb_Pswd" << int(VcPasswords);
    QTest::newRow("Alb_WebPage") << "Alb_WebPage" << int(VcWebPages);
}

// These items do no work of their own: they post one command and leave the rest to the page, so no
// dialog may appear during the click.
void TestAlbumMenus::editPosts()
{
    QFETCH(QString, itemName);
    QFETCH(int, code);
    act(itemName)->trigger();
    QCOMPARE(PostedPageCodes(), OnlyPosted(code));
    QVERIFY(timer4());
    QVERIFY(ModalSeam::history().isEmpty());
}

void TestAlbumMenus::replaceFile()
{
    FormMode = DmNormal;
    bool busyDuring = false;
    // Takes the place of the recording hook, so the log stays empty here. Both the busy pointer
    // and the mode must already be set when the window is asked for.
    WindowHooks::showAddPhoto = [&busyDuring](QWidget *) { busyDuring = ScreenBusy() && FormMode == DmReplaceFile; };
    act(QStringLiteral("Edt_ReScan"))->trigger();
    QVERIFY(busyDuring);
    // The busy state has to end with the item, even though the replaced routine did nothing.
    QVERIFY(!ScreenBusy());
}

void TestAlbumMenus::recordVoice()
{
    act(QStringLiteral("Edit_Voice"))->trigger();
    QCOMPARE(WindowHookCalls(), QStringList{"openRecorder(modal=1)"});
}

// ---- Tools, Window and Help ------------------------------------------------------------------

void TestAlbumMenus::audioPlayer_data()
{
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("musicFolder"); // made in the album folder, "" for none
    QTest::addColumn<bool>("musicOn");
    // The folder on disk is written MUSIC. It must be found whatever its case, and the path handed
    // on must keep the spelling found on disk.
    QTest::newRow("MIDI, music playing") << "Tol_MIDI" << "Music (MIDI) Player" << "MIDI File (*.mid)|*.mid"
                                         << "MUSIC" << true;
    QTest::newRow("MP3") << "Tol_MP3" << "MP3 Player" << "MP3 File (*.mp3)|*.mp3" << "Music" << false;
    // Without a folder the dialog still gets a starting path, ending in the default name Music,
    // which does not exist here.
    QTest::newRow("other, no music folder") << "Tol_Other_Audio" << "Other Audio Player"
                                            << "Other File (*.*)|*.*" << "" << false;
}

void TestAlbumMenus::audioPlayer()
{
    QFETCH(QString, itemName);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, musicFolder);
    QFETCH(bool, musicOn);
    // The recording hooks would only log the call; these create the real player window, which the
    // checks below need.
    InstallMusicWindowHooks();
    if (!musicFolder.isEmpty())
        QVERIFY(QDir(m_fx->dir()).mkpath(musicFolder));
    // Points to a folder that does not exist, so the starting path must come from the album
    // folder.
    AlbumView.BgMusicDir = m_fx->dir() + QStringLiteral("/nothing-here/");
    // The rows without music start with tick and flag off, so just the first row shows that
    // opening a player stops the background music.
    if (musicOn) {
        SetTicked(act(QStringLiteral("Opt_Music")), true);
        AlbumView.MusicOn = true;
    }

    act(itemName)->trigger();

    QVERIFY(!IsTicked(act(QStringLiteral("Opt_Music"))));
    QVERIFY(!AlbumView.MusicOn);
    frmWave *wave = LoadedWaveForm();
    QVERIFY(wave);
    QVERIFY(wave->isVisible());
    QCOMPARE(wave->windowTitle(), title);
    QObject *dialog = Control<QObject>(wave, QStringLiteral("CMDialog1"));
    const QString expectedFolder = m_fx->dir() + QLatin1Char('/') + (musicFolder.isEmpty() ? QStringLiteral("Music") : musicFolder);
    QCOMPARE(dialog->property("InitDir").toString(), expectedFolder);
    QCOMPARE(dialog->property("Filter").toString(), filter);
}

void TestAlbumMenus::compactTick_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("compacts");
    QTest::newRow("ticked") << 1 << true;
    QTest::newRow("ticked and unticked again") << 2 << false;
}

void TestAlbumMenus::compactTick()
{
    QFETCH(int, clicks);
    QFETCH(bool, compacts);
    startMain();
    // The compaction runs on a worker of its own.
    auto compacted = std::make_shared<std::atomic<int>>(0);
    // The counter is shared and atomic because a worker thread raises it and may still hold the
    // callback when the test function has returned.
    SetCompactFailure([compacted](const QString &, CompactStep step) {
        // Counts just the copying step, which shows that a compaction really ran. The empty text
        // returned for every step means no failure is simulated.
        if (step == CompactStep::Copy)
            ++*compacted;
        return QString();
    });
    QAction *compact = act(QStringLiteral("Tol_Compact"));
    QAction *upgrade = act(QStringLiteral("Tol_Convert60"));
    QVERIFY(!IsTicked(compact) && !IsTicked(upgrade));
    for (int i = 0; i < clicks; ++i) {
        compact->trigger();
        // The first click has i = 0 and must leave the tick on; the second has i = 1 and must take
        // it off.
        QCOMPARE(IsTicked(compact), i % 2 == 0);
    }
    // Ticked and unticked again, so the upgrade is off when the program closes and has no part in
    // the result.
    upgrade->trigger();
    QVERIFY(IsTicked(upgrade));
    upgrade->trigger();
    QVERIFY(!IsTicked(upgrade));
    // The clicks only flip the ticks.
    QVERIFY(ModalSeam::history().isEmpty());
    QCOMPARE(compacted->load(), 0);

    const int ended = int(EndProgramCalls().size());
    // Closing only begins the exit, as in exitClearsMediaAndKeepsTicks(): the timer and then the
    // recorded end follow, and the tick takes effect on that way.
    m_main->close();
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QTRY_COMPARE(EndProgramCalls().size(), ended + 1);
    // The number of copies is left open; what matters is whether there was one at all.
    QCOMPARE(compacted->load() > 0, compacts);
}

void TestAlbumMenus::addressBookBackupAndRestore()
{
    act(QStringLiteral("Tol_BkupAdr"))->trigger();
    act(QStringLiteral("Tol_RestoreAdr"))->trigger();
    QCOMPARE(WindowHookCalls(), QStringList({"backupAddressBook", "restoreAddressBook"}));
}

void TestAlbumMenus::toolWindowsModeless()
{
    // A window registered by its name is the one shown; the same instance comes back.
    int made = 0;
    // The maker counts its calls through a reference to a local, so it has to be removed again
    // before the test ends.
    RegisterFormMaker(QStringLiteral("frmDiary"), [&made](QWidget *owner) {
        ++made;
        // An owned widget is normally embedded in its owner. The window flag makes it a window of
        // its own that still belongs to the main window.
        auto *form = new QWidget(owner, Qt::Window);
        // The name is what the second click looks for; without it another window would be made.
        form->setObjectName(QStringLiteral("frmDiary"));
        return form;
    });
    act(QStringLiteral("Tol_Diary"))->trigger();
    act(QStringLiteral("Tol_Diary"))->trigger();
    // An empty maker takes the registration away, before the checks, so that a failing one cannot
    // leave it behind.
    RegisterFormMaker(QStringLiteral("frmDiary"), {});
    QCOMPARE(made, 1);
    QWidget *diary = FindForm(QStringLiteral("frmDiary"));
    QVERIFY(diary && diary->isVisible());
    QCOMPARE(diary->parentWidget(), m_main.get()); // a window of its own, owned by the main window
    QVERIFY(diary->isWindow());
    act(QStringLiteral("Tol_Directory"))->trigger();
    QWidget *contacts = FindForm(QStringLiteral("frmAddress"));
    QVERIFY(contacts && contacts->isVisible());
    // Owned by the main window as the calendar is, so it stays in front of it.
    QCOMPARE(contacts->parentWidget(), m_main.get());
    QVERIFY(contacts->isWindow());
    QVERIFY(ModalSeam::history().isEmpty());
    // Closing a modeless window releases it.
    QPointer<QWidget> closing = contacts;
    contacts->close();
    // Closing only schedules the deletion, which needs the event loop, so the check is retried
    // until the pointer is null.
    QTRY_VERIFY(closing.isNull());
}

void TestAlbumMenus::windowItemsRestore()
{
    act(QStringLiteral("Tol_Diary"))->trigger();
    act(QStringLiteral("Tol_Directory"))->trigger();
    // Both windows are minimized, so that each item can be shown to restore its own window and
    // leave the other alone.
    for (const char *name : {"frmDiary", "frmAddress"})
        FindForm(QLatin1String(name))->showMinimized();
    QAction *winDiary = act(QStringLiteral("Win_Diary"));
    QAction *winAdr = act(QStringLiteral("Win_Adr"));
    // Triggering a disabled action does nothing, so the items are enabled by hand here.
    winDiary->setEnabled(true);
    winAdr->setEnabled(true);
    winDiary->trigger();
    QVERIFY(!FindForm(QStringLiteral("frmDiary"))->isMinimized());
    QVERIFY(FindForm(QStringLiteral("frmAddress"))->isMinimized());
    winAdr->trigger();
    QVERIFY(!FindForm(QStringLiteral("frmAddress"))->isMinimized());
    QVERIFY(FindForm(QStringLiteral("frmAddress"))->isVisible());

    ClearWindowHookCalls();
    QAction *winWav = act(QStringLiteral("Win_WAV"));
    // A hidden action counts as disabled in Qt, so it must be made visible as well as enabled
    // before it can be triggered.
    winWav->setVisible(true);
    winWav->setEnabled(true);
    winWav->trigger();
    // Called directly as a second way to the same hook, hence two equal entries in the log.
    m_main->ShowPlayerWindow();
    QCOMPARE(WindowHookCalls(), QStringList({"restoreMusicWindow", "restoreMusicWindow"}));
}

void TestAlbumMenus::helpItems_data()
{
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<int>("topic");
    QTest::addColumn<bool>("modal");
    QTest::newRow("features") << "hlp_Feature" << 1501 << true;
    // The guide alone is modeless, so it can stay open beside the album. The other topics wait for
    // the user.
    QTest::newRow("user guide") << "hlp_Guide" << 190 << false;
    QTest::newRow("support") << "hlp_Support" << 1503 << true;
    QTest::newRow("special services") << "help_Special" << 1504 << true;
}

void TestAlbumMenus::helpItems()
{
    QFETCH(QString, itemName);
    QFETCH(int, topic);
    QFETCH(bool, modal);
    // Stays -1 when the handler does not run, which is what the modeless guide expects.
    int topicAsked = -1;
    ModalSeam::setHandler(QStringLiteral("frmHelp"), [&topicAsked](const ModalRequest &, const auto &) {
        topicAsked = HelpTopicNo;
        return 1;
    });
    // An item may be hidden in the menu, and a hidden action would ignore the trigger.
    act(itemName)->setVisible(true);
    act(itemName)->trigger();
    QCOMPARE(int(HelpTopicNo), topic);
    // Checks that the topic was set before the form was asked for; the value found afterwards
    // could also have been set too late.
    QCOMPARE(topicAsked, modal ? topic : -1);
    QWidget *guide = FindForm(QStringLiteral("frmHelp"));
    QCOMPARE(guide && guide->isVisible(), !modal);
}

// ---- about box ---------------------------------------------------------------------------------

void TestAlbumMenus::aboutFromHelpMenu()
{
    // An old result that must be cleared before the box opens; the handler has to see 0.
    RetCode = 5;
    qint16 retCodeDuring = -1;
    bool openDuring = false;
    QString title;
    ModalSeam::setHandler(QStringLiteral("frmAbout"), [&](const ModalRequest &request, const auto &) {
        retCodeDuring = RetCode;
        openDuring = DialogOpen;
        title = request.caption;
        return 1;
    });
    act(QStringLiteral("hlp_About"))->trigger();
    QCOMPARE(retCodeDuring, qint16(0));
    QVERIFY(openDuring);
    QCOMPARE(title, QStringLiteral("About This Product"));
    QVERIFY(!DialogOpen);
    // The box must be destroyed once it has been answered, not kept hidden.
    QVERIFY(!FindForm(QStringLiteral("frmAbout")));
}

void TestAlbumMenus::aboutDesign()
{
    frmAbout about;
    // At 15 twips per pixel the box is 468 by 358 pixels.
    QCOMPARE(about.size(), twipsToPixels(QSize(7020, 5370)));
    // Equal limits make the size fixed, which fits a window without minimize and maximize buttons.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(about.palette().color(QPalette::Window), about.palette().color(QPalette::ToolTipBase));
    QVERIFY(!about.windowIcon().isNull());
    const QRect screen = about.screen()->geometry();
    // Centred on the whole screen, not on the main window and not on the area left by a taskbar.
    // On a screen of 1920 by 1080 at the origin this gives 726 and 361.
    QCOMPARE(about.pos(), QPoint(screen.x() + (screen.width() - about.width()) / 2,
                                 screen.y() + (screen.height() - about.height()) / 2));
    struct Expected
    {
        const char *name;
        TwipRect place;
        qreal points;
    };
    // Places are in twips. The button's 240, 4920, 1215 and 375 become 16, 328, 81 and 25 pixels.
    const Expected controls[] = {
        {"Image1", {120, 120, 480, 480}, 8.25},
        {"lblTitle", {840, 240, 5895, 255}, 12},
        {"Label7", {240, 2120, 6525, 1455}, 9},
        {"cmdOK", {240, 4920, 1215, 375}, 9.75},
    };
    for (const Expected &c : controls) {
        auto *control = Control<QWidget>(&about, QLatin1String(c.name));
        QCOMPARE(control->geometry(), twipsToPixels(c.place));
        QCOMPARE(control->font().pointSizeF(), c.points);
        QVERIFY(control->font().bold());
    }
    auto *title = Control<QLabel>(&about, QStringLiteral("lblTitle"));
    QCOMPARE(title->text(), QStringLiteral("Vantrel Mnemora V8.2"));
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::blue));
    auto *text = Control<QLabel>(&about, QStringLiteral("Label7"));
    QVERIFY(text->wordWrap());
    // Four sentences on albums, voice and notes with music, web pages, and CDs.
    const QString words = text->text();
    // Sentences are counted by their full stops, so an abbreviation or a version number added to
    // the text would break the check.
    QCOMPARE(words.count(QLatin1Char('.')), 4);
    for (const char *topic : {"album", "voice message", "web pages", "CD"})
        QVERIFY2(words.contains(QLatin1String(topic)), topic);
    auto *ok = Control<QPushButton>(&about, QStringLiteral("cmdOK"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->palette().color(QPalette::Button), QColor(0xE0, 0xE0, 0xE0));
}

void TestAlbumMenus::aboutClosing_data()
{
    QTest::addColumn<bool>("byOK");
    QTest::addColumn<int>("retCode");
    // OK sets RetCode to 0, while the close box leaves the 7 that was there before.
    QTest::newRow("OK") << true << 0;
    QTest::newRow("close box") << false << 7;
}

void TestAlbumMenus::aboutClosing()
{
    QFETCH(bool, byOK);
    QFETCH(int, retCode);
    DialogOpen = false;
    RetCode = 7;
    auto *about = new frmAbout;
    // Closing schedules the deletion for the event loop, so the pointer can still be used for the
    // checks right after it.
    about->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmAbout> watch = about;
    // The constructor itself raises the flag, before the box is shown, and closing by either way
    // has to lower it.
    QVERIFY(DialogOpen);
    about->show();
    if (byOK)
        QTest::mouseClick(Control<QPushButton>(about, QStringLiteral("cmdOK")), Qt::LeftButton);
    else
        about->close();
    QVERIFY(!DialogOpen);
    QCOMPARE(int(RetCode), retCode);
    QVERIFY(!about->isVisible());
    // Deletes the box if the scheduled deletion has not run yet. If it has, the guarded pointer is
    // null and nothing happens.
    delete watch.data();
}

// ---- looks -------------------------------------------------------------------------------------

void TestAlbumMenus::screenshots()
{
    frmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(!SaveScreenshot(&about, QStringLiteral("about")).isEmpty());

    m_main->RestoreMainWindow();
    // Wide enough to give the toolbar room for its buttons in the picture.
    m_main->resize(1100, 300);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QVERIFY(!SaveScreenshot(m_main->toolbar(), QStringLiteral("toolbar")).isEmpty());
    for (const char *menuName : {"Sys_AlbumMenu", "sys_EdtMenu", "Sys_TolMenu", "Sys_WinMenu", "Sys_helpMenu"}) {
        auto *menu = m_main->findChild<QMenu *>(QLatin1String(menuName));
        QVERIFY2(menu, menuName);
        // The menus are drawn without being opened, so nothing has given them a size yet.
        menu->adjustSize();
        menu->ensurePolished();
        QVERIFY(!SaveScreenshot(menu, QLatin1String(menuName)).isEmpty());
    }
}

// Supplies main() with a QApplication and runs the private slots as tests. The class is declared
// in a source file, so its generated meta-object code has to be included below.
QTEST_MAIN(TestAlbumMenus)
#include "tst_albummenus.moc"
