// The main window's menu bar and toolbar, and the View, Slideshow and Options menus acting on the
// album page window (its stand-in) and on the routines of later windows (recording doubles).

#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PageCells.h"
#include "PagePosts.h"
#include "StandInPhotoForm.h"
#include "WindowHookDoubles.h"

#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "data/PhotoPage.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "shell/PhotoFormFactory.h"
#include "shell/StartUpSettings.h"
#include "shell/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {

// Lists the direct entries of a menu in display order. Separators are actions with object names of
// their own and a submenu counts as one entry, so a moved separator changes the result just as a
// moved command does.
QStringList itemNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *action : menu->actions())
        names << action->objectName();
    return names;
}

// Both texts are compared character for character with what the input box was asked to show, so
// the blank at the end of the title belongs to the expected value.
const QString OtherSpeedPrompt = QStringLiteral("Please enter the interval in seconds the next picture to be displayed");
const QString OtherSpeedTitle = QStringLiteral("Specify Other Speed ");

} // namespace

// Each test acts through a menu item, then reads what the handler left behind: the tick, the
// shared AlbumView and DslySpeed state, the page's timers, the posted page commands, the recorded
// hook calls and the requested modal boxes. Because much of that state is global, a test that
// checks two clicks in a row calls clearPosts() in between, so the second check doesn't see traces
// of the first.
class TestMainMenus : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each row
    // of a _data function, so no row inherits ticks or windows from the one before.
    void init();
    void cleanup();

    // Layout
    void menuBarOrder();
    void menuOrder_data();
    void menuOrder();
    void itemDesign_data();
    void itemDesign();
    void toolbarButtons_data();
    void toolbarButtons();
    void toolbarHeight();
    void standInCarriesNamedControls();

    // Ticks
    void clickOnTickedItemRunsOnceSeeingOldTick();
    void clickThroughOpenMenu();
    void tickFromCodeRunsNothing();

    // View
    void paging_data();
    void paging();
    void fitModes();
    void sameDisplayStyleReopensAndRelays();
    void displayNotesWhileShownHidesThem();
    void notesPositionAndArea_data();
    void notesPositionAndArea();
    void newOrderReopensOnCurrentPhoto();
    void orderDuringFirstActivationPostsNothing();
    void failedOrderShowsMessage();
    void hotKeyMenu();
    void usageTips_data();
    void usageTips();

    // Slideshow and Options
    void autoPlayItems();
    void speedItems_data();
    void speedItems();
    void otherSpeedAsksUntilNumeric();
    void otherSpeedAsksAgainForUnusableDelay_data();
    void otherSpeedAsksAgainForUnusableDelay();
    void otherSpeedCancelledKeepsSpeed();
    void negativeIndexTicksWithoutAsking();
    void voice();
    void backgroundMusic();
    void musicFolder();
    void pictureColourMode();
    void backColourDialog();
    void commonDialogAnswers();
    void textColourOnBackColour_data();
    void textColourOnBackColour();
    void frameColourDialog();
    void showOptions();
    void dateFormat();
    void rimSizes_data();
    void rimSizes();
    void largerOutlineFont();

    // Looks
    void screenshots();

private:
    // Menu items are looked up by object name on the main window. The second form takes the array
    // name and an index, so ("Vw_Style", 2) is the item listed as Vw_Style_2 in menuOrder_data().
    QAction *act(const QString &name) const { return Control<QAction>(m_main.get(), name); }
    QAction *act(const QString &name, int index) const { return ArrayControl<QAction>(m_main.get(), name, index); }
    // Tells whether a page timer has been started. The tests read this flag instead of waiting for
    // the timer, so they check that work was requested and not what the page does when the timer
    // fires.
    bool pageTimer(const char *name) const
    {
        return Control<FormTimer>(m_page.get(), QLatin1String(name))->isEnabled();
    }
    // Returns the request state to neutral between two steps of a test. Ticks, notes settings,
    // order and the open album stay as they are.
    void clearPosts();
    // Gives the ticked indexes as strings. Comparing the result with a one-element list proves two
    // things at once: the wanted item is ticked and none of the other given ones is.
    QStringList tickedOf(const QString &array, const QList<int> &indexes) const;
    // Album Beach {a.jpg 3 Mar, b.jpg 1 Mar, c.jpg 2 Mar} opened on b.jpg in name order.
    void openSmallAlbum();

    // Deleting this object removes the folder on disk, so it has to outlive whatever may still
    // write settings; cleanup() resets it last.
    std::unique_ptr<QTemporaryDir> m_settings;
    // Null until a test calls openSmallAlbum() or hands it to LayOutPageCells(); tests that need
    // no album skip the cost of building one.
    std::unique_ptr<AlbumFixture> m_fx;
    // Owns the main window. The global MainForm is a plain pointer to the same object and has to
    // be cleared before this is reset.
    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<QWidget> m_page; // the real album page window
    // Photo id by file name, filled by openSmallAlbum(), so that tests can name the photo they
    // expect.
    QHash<QString, qint32> m_photo;
};

// The order matters: settings folder, scale and recording hooks are in place before the windows
// are constructed, and MainForm is set before the page is made, so code that runs during
// construction already finds them.
void TestMainMenus::init()
{
    ResetForTest();
    // Modal boxes get answer 1 by themselves unless a test has queued something else, so a message
    // box can't stop the run waiting for a user.
    ModalSeam::setAutoAnswer(true, 1);
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    // Settings go to a temporary folder, which keeps musicFolder() and the like from writing into
    // the settings of the person running the tests.
    SetSettingsFolder(m_settings->path());
    // Fixes the scale at 15 twips per pixel, which is 1440 twips per inch at 96 dpi. Expected
    // sizes then don't depend on the screen: 675 twips are 45 pixels.
    TwipsPerPixel = 15;
    RecordWindowHooks();
    SetScreenBusy(false);
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    m_page.reset(NewRealPageWindow());
    QVERIFY(m_page);
    // A fixed size keeps the pixel that backColourDialog() samples near the top right corner at a
    // known place.
    m_page->resize(400, 300);
    PhotoForm = m_page.get();
    AlbumView.PicsPerPage = 1;
}

// Takes things down in reverse of their use. The global pointers are cleared first, so code
// running while the windows are destroyed can't reach a half-destroyed window through them. The
// page goes before the main window, and both before the album fixture.
void TestMainMenus::cleanup()
{
    PhotoForm = nullptr;
    MainForm = nullptr;
    m_page.reset();
    m_main.reset();
    m_fx.reset();
    m_photo.clear();
    // The recording doubles stay in place until both windows are gone, so a hook called during
    // their destruction still ends in a double.
    RestoreWindowHooks();
    SetScreenBusy(false);
    ResetGlobals();
    m_settings.reset();
}

// Undoes each kind of request a menu handler can leave: queued page commands, the outline marker,
// the page command with its relayout flag, the redraw flag, running timers and recorded hook
// calls.
void TestMainMenus::clearPosts()
{
    PageModel().clearCommands();
    LayoutKeepsOutline = false;
    AlbumView.Pos.PageCmd = 0;
    AlbumView.Pos.RelayoutNeeded = false;
    AlbumView.RedrawNeeded = false;
    // The timers are stopped as well. Otherwise a later check that a click started no timer would
    // find the one started by the click before.
    for (const char *timer : {"Timer1", "Timer4"})
        Control<FormTimer>(m_page.get(), QLatin1String(timer))->setEnabled(false);
    ClearWindowHookCalls();
}

QStringList TestMainMenus::tickedOf(const QString &array, const QList<int> &indexes) const
{
    // With Vw_Note_Pos, indexes {1, 2, 3, 4} and item 3 ticked, the result is {"3"}. Pass just the
    // indexes the array has; Vw_Note_Size, for instance, has no 6 or 7.
    QStringList ticked;
    for (int i : indexes) {
        if (IsTicked(act(array, i)))
            ticked << QString::number(i);
    }
    return ticked;
}

// The dates are chosen so that the two orders differ: by name the photos run a, b, c, by date b,
// c, a. The current photo b.jpg is in the middle of one and at the start of the other, so a lost
// position or an unchanged order shows up.
void TestMainMenus::openSmallAlbum()
{
    m_fx = std::make_unique<AlbumFixture>();
    // A failed check in this helper returns from the helper alone. The calling test carries on,
    // already marked as failed.
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    const qint32 album = m_fx->addAlbum(QStringLiteral("Alpha"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"));
    m_photo.insert(QStringLiteral("a.jpg"), m_fx->addPhoto(album, subject, QStringLiteral("a.jpg"), QDate(2004, 3, 3)));
    m_photo.insert(QStringLiteral("b.jpg"), m_fx->addPhoto(album, subject, QStringLiteral("b.jpg"), QDate(2004, 3, 1)));
    m_photo.insert(QStringLiteral("c.jpg"), m_fx->addPhoto(album, subject, QStringLiteral("c.jpg"), QDate(2004, 3, 2)));
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    // Set once more after the fixture is built, so the automatic answer holds for the test
    // whatever the setup did with it.
    ModalSeam::setAutoAnswer(true, 1);

    // The position is filled in by hand, as if the user had chosen subject Beach and photo b.jpg.
    // Ids and names have to describe the same photo.
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.VwSequence = OrderByPicName;
    pos.SelAlbumID = album;
    pos.SelSubjectID = subject;
    pos.SelPhotoID = m_photo.value(QStringLiteral("b.jpg"));
    pos.AlbumName = StoredName(QStringLiteral("Alpha"));
    pos.SubjectName = StoredName(QStringLiteral("Beach"));
    pos.PicName = StoredName(QStringLiteral("b.jpg"));
    qint16 status = -1;
    // Opens the rows for the position set above; error number 0 means that the photo was found.
    status = qint16(GotoPhotoRec(AlbumView, true).number());
    QCOMPARE(status, qint16(0));
    // Setting VwSequence alone moves no tick. The item is ticked here to match, because a click on
    // the order already in force is expected to do nothing.
    SetTicked(act(QStringLiteral("Vw_SortSeq"), 0), true);
    // Opening the album may itself leave requests, so they are dropped and the tests see just
    // those of their own clicks.
    clearPosts();
}

// ---- layout ------------------------------------------------------------------------------

void TestMainMenus::menuBarOrder()
{
    // Names and captions are gathered in one pass and compared as two lists, so a failure tells
    // whether a menu moved or was renamed. The letter case of the names and the blank before
    // &Tools are part of the comparison.
    const QStringList expected = {"Sys_Album", "sys_Edt", "Sys_View", "Sys_Play", "Sys_opt", "Sys_Tol", "Sys_Win", "Sys_help"};
    QStringList names;
    QStringList captions;
    for (const QAction *menu : m_main->menuBar()->actions()) {
        names << menu->objectName();
        captions << menu->text();
    }
    QCOMPARE(names, expected);
    QCOMPARE(captions, QStringList({"&Album", "&Edit", "&View", "&Slideshow", "&Options", " &Tools", "&Window", "&Help"}));
    // The Window menu is in the bar's action list although it is hidden, which is why it also
    // appears in the expected order.
    QVERIFY(!act(QStringLiteral("Sys_Win"))->isVisible());
}

// One row per menu or submenu, with its entries from top to bottom. Separators such as Alb0 or
// Vw_Opt1 are listed too, and names are case-sensitive: vw_Fit and Vw_Notes stand in the same
// menu.
void TestMainMenus::menuOrder_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Album") << "Sys_Album"
                           << QStringList{"Alb_New", "Alb_Open", "Alb_Del", "Alb_Print", "Alb0", "Alb_Pswd", "Alb1",
                                          "Alb_Start_Shr", "Alb_Scan", "Alb2", "Alb_Explorer", "Alb9", "Alb_CD",
                                          "Alb_WebPage", "Alb_Copy", "Alb_Email", "Alb_Import_Adr", "Alb5", "Alb_Exit"};
    QTest::newRow("Edit") << "sys_Edt"
                          << QStringList{"Edt_QuickAdd", "Edit_Delete", "Edt_Opt1", "Edt_Notes", "Edt_ReScan",
                                         "Edit_Voice", "Edit_Opt9", "Edt_Search"};
    QTest::newRow("View") << "Sys_View"
                          << QStringList{"Vw_First", "Vw_Next", "Vw_Prev", "Vw_Last", "Vw_Opt1", "Vw_Size", "Vw_Seq",
                                         "Vw_Opt15", "Vw_Notes", "Vw_Opt21", "vw_ActualSize", "vw_Fit", "vw_Stretch",
                                         "vw_Stretch2", "Ply_Opt_V", "vw_HkeyMenu", "vw_msgOut", "vw_MsgImgMenu",
                                         "vw_MsgOutMenu", "vw_MsgMove"};
    QTest::newRow("Display style") << "Vw_Size"
                                   << QStringList{"Vw_Style_0", "Vw_Style_1", "Vw_Style_2", "Vw_Style_3", "Vw_Style_4",
                                                  "Vw_Style_5", "Vw_Style_6", "Vw_Style_7", "Vw_Style_8", "Vw_Style_9"};
    QTest::newRow("Notes") << "Vw_Notes"
                           << QStringList{"Vw_Note_None", "Vw_Note_Yes", "Vw_Opt16", "Vw_Note_Position", "Vw_Opt17",
                                          "Vw_Note_Area"};
    QTest::newRow("Notes area") << "Vw_Note_Area"
                                << QStringList{"Vw_Note_Size_2", "Vw_Note_Size_3", "Vw_Note_Size_4", "Vw_Note_Size_5",
                                               "Vw_Note_Size_8"};
    QTest::newRow("Slideshow") << "Sys_Play"
                               << QStringList{"Slide_Start", "Ply_AutoPlay_0", "Ply_AutoPlay_1", "Ply_Opt0",
                                              "Slide_Settings", "Ply_Opt1", "Ply_Speed_0", "Ply_Speed_1", "Ply_Speed_2",
                                              "Ply_Speed_3", "Ply_Speed_4", "Ply_Speed_5", "Ply_Speed_6"};
    QTest::newRow("Options") << "Sys_opt"
                             << QStringList{"Opt_Voice", "Opt0", "Opt_Music", "Opt_MusicDir", "Opt1", "br_ImgColor_0",
                                            "br_ImgColor_1", "br_ImgColor_2", "Opt2", "Opt_BGcolor", "Opt3",
                                            "Opt_Alb_Fle_Tbr_Frame_0", "Opt_Alb_Fle_Tbr_Frame_1",
                                            "Opt_Alb_Fle_Tbr_Frame_2", "Opt_Alb_Fle_Tbr_Frame_3", "Opt_Frame_Color",
                                            "Opt_F_Rim_Size", "Opt4", "Opt_Date_DMY", "Opt_Font"};
    QTest::newRow("Tools") << "Sys_Tol"
                           << QStringList{"Tol_Diary", "Tol_Directory", "Tol1", "Tol_MIDI", "Tol_MP3", "Tol_Other_Audio",
                                          "Tol31", "Tol_BkupAdr", "Tol_RestoreAdr", "Tol2", "Tol_Compact",
                                          "Tol_Convert60"};
    QTest::newRow("Window") << "Sys_Win"
                            << QStringList{"Win_Diary", "Win_Adr", "Win_WAV", "Win1", "Win_Share", "Win_Guide"};
    QTest::newRow("Help") << "Sys_help"
                          << QStringList{"hlp_Feature", "hlp1", "hlp_Guide", "hlp2", "hlp_Support", "help_Special",
                                         "hlp4", "hlp_About", "Hlp_Edit"};
}

void TestMainMenus::menuOrder()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    // A submenu is reached exactly like a top menu, through the action that carries its name, so
    // Vw_Size needs no special case.
    QMenu *list = act(menu)->menu();
    QVERIFY(list);
    QCOMPARE(itemNames(list), items);
}

// These rows describe the items as they are right after construction, before the window's load
// changes them. That's why some entries are hidden here which screenshots() shows, and why
// Hlp_Edit is visible here but hidden there.
void TestMainMenus::itemDesign_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("Vw_Next") << "Vw_Next" << "&Next  (Press SPACE BAR)" << true << true << false;
    QTest::newRow("Vw_SortSeq_1 trailing blank") << "Vw_SortSeq_1" << "By Create Date " << true << true << false;
    QTest::newRow("Vw_Style_8") << "Vw_Style_8" << "2.5 x Th&umbnail" << true << true << false;
    QTest::newRow("Vw_Notes") << "Vw_Notes" << "Photo or &Movie Notes" << true << true << false;
    QTest::newRow("Vw_Note_Pos_4") << "Vw_Note_Pos_4" << "At the &bottom" << true << true << false;
    QTest::newRow("Vw_Note_Size_8") << "Vw_Note_Size_8" << "1/&8 of window size" << true << true << false;
    QTest::newRow("vw_Stretch hidden in design") << "vw_Stretch" << "Stretch to cover the &Window" << false << true << false;
    QTest::newRow("vw_msgOut hidden") << "vw_msgOut" << "*Display Album/Subject Outline" << false << true << false;
    QTest::newRow("vw_MsgMove") << "vw_MsgMove" << "*Move Photos (drag and Drop)" << true << true << false;
    QTest::newRow("Ply_AutoPlay_1") << "Ply_AutoPlay_1" << "&Stop" << true << true << false;
    QTest::newRow("Slide_Settings hidden in design") << "Slide_Settings" << "S&ettings (for Full Screen)" << false << true
                                                     << false;
    QTest::newRow("Ply_Speed_4 ticked") << "Ply_Speed_4" << "Speed &3 seconds" << true << true << true;
    QTest::newRow("Ply_Speed_6") << "Ply_Speed_6" << "&Other Speed" << true << true << false;
    QTest::newRow("Opt_MusicDir three blanks") << "Opt_MusicDir" << "   &Change Music Directory" << true << true << false;
    QTest::newRow("br_ImgColor_1 hidden in design") << "br_ImgColor_1" << "Up to 256 &Grey Color" << false << true << false;
    QTest::newRow("Opt2 hidden") << "Opt2" << "-" << false << true << false;
    // The four show options share the same state and differ in index and caption, so their rows
    // are generated. For i = 2 the row is Opt_Alb_Fle_Tbr_Frame_2 with "Show &ToolBar".
    for (int i = 0; i <= 3; ++i) {
        const char *captions[] = {"Show Album/&Subject Name", "Show File &Name, Date, SeqNo", "Show &ToolBar",
                                  "Show Photo or Mo&vie Frame"};
        QTest::addRow("Opt_Alb_Fle_Tbr_Frame_%d ticked", i)
            << QStringLiteral("Opt_Alb_Fle_Tbr_Frame_%1").arg(i) << captions[i] << true << true << true;
    }
    QTest::newRow("Opt_Frame_Color four blanks") << "Opt_Frame_Color" << "    &Frame Color" << true << true << false;
    QTest::newRow("Opt_F_Rim_Size disabled") << "Opt_F_Rim_Size" << "    Min. Frame Si&ze in inch" << true << false
                                             << false;
    QTest::newRow("Opt_f_RimSize_2 ticked") << "Opt_f_RimSize_2" << "0.&25" << true << true << true;
    QTest::newRow("Opt_f_RimSize_0") << "Opt_f_RimSize_0" << "0.0&6" << true << true << false;
    QTest::newRow("Opt_Font hidden") << "Opt_Font" << "&Larger font for Outline" << false << true << false;
    QTest::newRow("Alb_Email trailing blank") << "Alb_Email" << "Send Pho&to or Movie as Email " << false << true << false;
    QTest::newRow("Alb_Import_Adr hidden in design") << "Alb_Import_Adr" << "I&mport Address From Outlook Express"
                                                     << false << true << false;
    QTest::newRow("Tol_BkupAdr hidden in design") << "Tol_BkupAdr" << "&Backup Address Book" << false << true << false;
    QTest::newRow("Win_Diary disabled") << "Win_Diary" << "&Calendar/diary" << true << false << false;
    QTest::newRow("Win_WAV hidden, disabled") << "Win_WAV" << "&MIDI/MP3/Other Player" << false << false << false;
    QTest::newRow("Hlp_Edit shown in design") << "Hlp_Edit" << "&Help Edit" << true << true << false;
    QTest::newRow("help_Special hidden") << "help_Special" << "&Special Services" << false << true << false;
}

void TestMainMenus::itemDesign()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    QFETCH(bool, ticked);
    QAction *item = act(name);
    // A caption of "-" in the table stands for a separator. The text check is then skipped, since
    // the dash is just the table's mark for it.
    QCOMPARE(item->isSeparator(), caption == QLatin1String("-"));
    if (!item->isSeparator())
        QCOMPARE(item->text(), caption);
    QCOMPARE(item->isVisible(), visible);
    // Enabled is checked apart from visible: a hidden item such as vw_Stretch is expected to count
    // as enabled, while Opt_F_Rim_Size is visible and disabled.
    QCOMPARE(ItemEnabled(item), enabled);
    QCOMPARE(IsTicked(item), ticked);
}

// The rows follow the toolbar from left to right, and an empty caption marks a separator. Some
// texts end in a blank, such as the tag "1 " of Index On, and the comparison includes it.
void TestMainMenus::toolbarButtons_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("caption"); // empty: a separator
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("tooltip");
    const struct
    {
        const char *caption, *key, *tag, *tooltip;
    } rows[] = {
        {"", "", "", ""},
        {"Index On", "OutlineOn", "1 ", "Show Album/Subject Index"},
        {"Index Off", "OutlineOff", "2", "Hide Album/Subject Index"},
        {"New", "New", "21", "Create New Album/Subject"},
        {"Add", "Add", "3", "Add photos/movies to existing Subject "},
        {"", "", "", ""},
        {"Details", "Details", "5", "Modify photo/movie details (notes, date, addr, etc)"},
        {"Record", "Record", "6", "Record voice message"},
        {"Update", "Update", "4", "Replace photo/movie (re-scan/re-link)"},
        {"", "", "", ""},
        {"Contacts", "Phone", "7", "Address Book"},
        {"Calendar", "Diary", "8", "Calendar and Diary"},
        {"Share", "Share", "18", "Allbum Sharing and Copying"},
        {"Pagewright", "Pagewright", "20", "Generate Album As Web Pages"},
        {"Print", "Print", "14", "Print menu"},
        {"", "", "", ""},
        {"Size", "Pic No.", "9", "Select number of  photos/movies per screen"},
        {"Slideshow", "Play", "10", "Start Slideshow In Full Screen"},
        {"Stop", "Stop", "11", "Stop automatic photo/movie display"},
        {"", "", "", ""},
        {"Previous", "Prev", "12", "Display previous photo/movie or previous screen"},
        {"Next", "Next", "13", "Display next photo/movie or next screen"},
        {"Find", "Search", "19", "Find photos and movies"},
        {"", "", "", ""},
        {"Help", "Help", "16", "User Guide"},
        {"", "", "", ""},
    };
    // Positions start at 1 and separators count, so Index On is button 2 because a separator comes
    // first.
    int position = 0;
    for (const auto &row : rows) {
        ++position;
        // The position is part of the row name because the separators have no caption and would
        // otherwise share one name.
        QTest::addRow("%d %s", position, row.caption)
            << position << QString::fromLatin1(row.caption) << QString::fromLatin1(row.key) << QString::fromLatin1(row.tag)
            << QString::fromLatin1(row.tooltip);
    }
}

void TestMainMenus::toolbarButtons()
{
    QFETCH(int, position);
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(QString, tag);
    QFETCH(QString, tooltip);
    QToolBar *bar = Control<QToolBar>(m_main.get(), QStringLiteral("Toolbar1"));
    // The count includes separators and matches the 26 rows of the table, so an extra button at
    // the end can't go unnoticed.
    QCOMPARE(ToolbarButtonCount(bar), 26);
    QAction *button = ToolbarButton(bar, position);
    QVERIFY(button);
    QCOMPARE(button->isSeparator(), caption.isEmpty());
    // A separator has no caption, key, tag, tooltip or icon to compare, so its row ends here.
    if (caption.isEmpty())
        return;
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->property("Key").toString(), key);
    QCOMPARE(button->property("Tag").toString(), tag);
    QCOMPARE(button->toolTip(), tooltip);
    QVERIFY(!button->icon().isNull());
    // Of each pair one shows: the outline is on and no auto play runs until the page says.
    const QHash<int, bool> initiallyShown = {{2, false}, {3, true}, {18, true}, {19, false}};
    // Positions that aren't in the hash are expected to be visible. Of the pairs, Index On (2) is
    // hidden and Index Off (3) shown, Slideshow (18) is shown and Stop (19) hidden.
    QCOMPARE(button->isVisible(), initiallyShown.value(position, true));
}

// The window is shown first because the layout gives the toolbar its real height only then. The
// expected 675 twips are 45 pixels at the scale set in init().
void TestMainMenus::toolbarHeight()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QCOMPARE(pixelsToTwips(m_main->toolbar()->height()), 675);
}

void TestMainMenus::standInCarriesNamedControls()
{
    StandInPhotoForm standIn;
    // Loads cells 0 to 2. Further down, cell 3 serves as the first index past the end, for which
    // the page interface has to return null.
    standIn.loadCells(3);
    QWidget *page = &standIn;
    QCOMPARE(page->objectName(), QStringLiteral("frmPhoto"));
    // The timers have to be stopped at the start; a running one would make the pageTimer() style
    // of check meaningless on this page.
    for (const char *timer : {"Timer1", "Timer2", "Timer4", "Timer10"})
        QVERIFY(!Control<FormTimer>(page, QLatin1String(timer))->isEnabled());
    QVERIFY(Control<VoicePlayer>(page, QStringLiteral("MMControl1")));
    for (int i = 0; i < 3; ++i) {
        for (const char *array : {"MP1", "Image1", "Image2", "txtNotes", "frame"})
            QVERIFY(qobject_cast<QWidget *>(FindControl(page, ArrayMemberName(QLatin1String(array), i))));
    }
    for (const char *name : {"lblTitle", "lblFileName", "cobTVFile", "tvPhoto_0", "tvPhoto_1", "Locator"})
        QVERIFY2(FindControl(page, QLatin1String(name)), name);
    // The page interface hands out the same controls.
    PhotoPage *asPage = PageOf(page);
    QVERIFY(asPage);
    QCOMPARE(asPage->fileLine(), FindControl(page, QStringLiteral("lblFileName")));
    // Timer4 is the timer behind posted page commands, so the tests that expect a posted code look
    // at this one.
    QCOMPARE(asPage->pageTimer(PhotoPage::Timer::Commands), FindControl(page, QStringLiteral("Timer4")));
    QCOMPARE(asPage->cellPlayer(2), FindControl(page, QStringLiteral("MP1_2")));
    QVERIFY(!asPage->cellPicture(3));
    // Tests install it; the program's maker makes only the album page window itself.
    std::unique_ptr<QWidget> made(NewPhotoForm());
    QVERIFY(qobject_cast<StandInPhotoForm *>(made.get()));
    SetPhotoFormMaker({});
    std::unique_ptr<QWidget> again(NewPhotoForm());
    QVERIFY(!qobject_cast<StandInPhotoForm *>(again.get()));
    QCOMPARE(QLatin1String(again->metaObject()->className()), QLatin1String("frmPhoto"));
    QVERIFY(PageOf(again.get()));
    InstallStandInPage();
}

// ---- ticks -------------------------------------------------------------------------------

void TestMainMenus::clickOnTickedItemRunsOnceSeeingOldTick()
{
    // Ticked at design: the handler sees the tick, takes it off and hides the title line.
    QAction *title = act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 0);
    title->trigger();
    QVERIFY(!IsTicked(title));
    // isHidden() is used because the page is never shown here. isVisible() would be false for any
    // child of an unshown window, whereas isHidden() tells whether the label itself was hidden.
    QVERIFY(Control<QLabel>(m_page.get(), QStringLiteral("lblTitle"))->isHidden());
    title->trigger();
    QVERIFY(IsTicked(title));
    QVERIFY(!Control<QLabel>(m_page.get(), QStringLiteral("lblTitle"))->isHidden());

    // An item whose handler ticks it: the ticked speed chosen again stays ticked.
    DslySpeed = 0;
    act(QStringLiteral("Ply_Speed"), 4)->trigger();
    QCOMPARE(DslySpeed, 3000.0f);
    QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QStringList{"4"});

    // One run per click: two clicks flip the date format twice.
    QAction *dmy = act(QStringLiteral("Opt_Date_DMY"));
    dmy->trigger();
    QCOMPARE(AlbumView.DateFormat, QStringLiteral("dd.mm.yyyy"));
    dmy->trigger();
    QCOMPARE(AlbumView.DateFormat, QStringLiteral("mmmm dd, yyyy"));
    QVERIFY(!IsTicked(dmy));
}

// Goes the way a user does, with a mouse click on an open popup menu, where the other tests call
// trigger(). It shows that this way too runs the handler once: two runs would leave the tick where
// it was.
void TestMainMenus::clickThroughOpenMenu()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QMenu *options = act(QStringLiteral("Sys_opt"))->menu();
    options->popup(m_main->mapToGlobal(QPoint(40, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(options));
    QAction *frame = act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 3);
    // The action's rectangle is in the menu's own coordinates, which is what mouseClick() expects
    // for that widget.
    QTest::mouseClick(options, Qt::LeftButton, {}, options->actionGeometry(frame).center());
    // The menu may close through the event loop, so the check is repeated until it is hidden or
    // the wait runs out.
    QTRY_VERIFY(!options->isVisible());
    QVERIFY(!IsTicked(frame));
    QVERIFY(!AlbumView.BFrame);
    QVERIFY(!act(QStringLiteral("Opt_Frame_Color"))->isEnabled());
}

// Setting a tick from code must not start the item's handler. Each of the three items has a
// visible effect when clicked, so an untouched date format, toolbar and notes state prove that no
// handler ran. Many tests here rely on this when they set up ticks.
void TestMainMenus::tickFromCodeRunsNothing()
{
    SetTicked(act(QStringLiteral("Opt_Date_DMY")), true);
    SetTicked(act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 2), false);
    SetTicked(act(QStringLiteral("Vw_Note_Yes")), true);
    QVERIFY(AlbumView.DateFormat.isEmpty());
    QVERIFY(!m_main->toolbar()->isHidden());
    QVERIFY(!AlbumView.NotesOn);
    QCOMPARE(PostedPageCodes(), QList<int>());
    QVERIFY(!pageTimer("Timer1"));
}

// ---- View ----------------------------------------------------------------------------------

void TestMainMenus::paging_data()
{
    // The expected values are the codes that the items put in Pos.PageCmd. Code 6, checked in
    // other tests, belongs to requests to show the current page again.
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("pageCmd");
    QTest::newRow("first") << "Vw_First" << 2;
    QTest::newRow("next") << "Vw_Next" << 3;
    QTest::newRow("previous") << "Vw_Prev" << 4;
    QTest::newRow("last") << "Vw_Last" << 5;
}

void TestMainMenus::paging()
{
    QFETCH(QString, item);
    QFETCH(int, pageCmd);
    auto *fileName = Control<QLineEdit>(m_page.get(), QStringLiteral("lblFileName"));
    // First with an empty file line, meaning that no photo is on the page: the click has to be
    // ignored, with no command, no timer and no busy pointer.
    act(item)->trigger();
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(0));
    QVERIFY(!pageTimer("Timer1"));
    QVERIFY(!ScreenBusy());

    // With a file name on the page the same click stores its code, starts Timer1 and marks the
    // screen busy.
    fileName->setText(QStringLiteral("b.jpg"));
    act(item)->trigger();
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(pageCmd));
    QVERIFY(pageTimer("Timer1"));
    QVERIFY(ScreenBusy());
}

void TestMainMenus::fitModes()
{
    // Brings menu and state to mode 1 in agreement. The call to setFitMenu() is itself recorded,
    // so the list is cleared before the click under test.
    WindowHooks::setFitMenu(1);
    AlbumView.Pos.VwFitting = 1;
    ClearWindowHookCalls();
    // Choosing the mode already in force must neither call a hook nor ask for a redraw.
    act(QStringLiteral("vw_Fit"))->trigger();
    QVERIFY(WindowHookCalls().isEmpty());
    QVERIFY(!AlbumView.RedrawNeeded);

    // The modes follow the items: vw_Fit is 1, vw_Stretch 2 and vw_Stretch2 3. The menu is updated
    // before the display size is applied, and the recorded order checks that.
    act(QStringLiteral("vw_Stretch2"))->trigger();
    QCOMPARE(AlbumView.Pos.VwFitting, qint16(3));
    QCOMPARE(WindowHookCalls(), QStringList({"setFitMenu(3)", "applyDisplaySize"}));
    QVERIFY(AlbumView.RedrawNeeded);
    QVERIFY(IsTicked(act(QStringLiteral("vw_Stretch2"))));
    QVERIFY(!IsTicked(act(QStringLiteral("vw_Fit"))));

    // The hidden stretch item works like the others.
    act(QStringLiteral("vw_Stretch"))->trigger();
    QCOMPARE(AlbumView.Pos.VwFitting, qint16(2));
}

// Unlike the fit modes and the sort order, a display style that is already chosen isn't ignored:
// the click reopens the rows and asks for a new layout of the page.
void TestMainMenus::sameDisplayStyleReopensAndRelays()
{
    openSmallAlbum();
    AlbumView.Pos.VwStyleIdx = 2;
    WindowHooks::applyDisplaySize();
    clearPosts();
    const RecordsetPtr before = PageRows().RsPhoto;

    act(QStringLiteral("Vw_Style"), 2)->trigger();
    QCOMPARE(WindowHookCalls(), QStringList{"applyDisplaySize"});
    QVERIFY(PageRows().RsPhoto != before); // the cursors were opened again
    // The new rows have to stand on the photo that was current before, not on a.jpg, the first in
    // name order.
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("b.jpg"));
    QVERIFY(LayoutKeepsOutline); // the marker only: no command timer
    QVERIFY(!pageTimer("Timer4"));
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QVERIFY(pageTimer("Timer1"));
    QCOMPARE(tickedOf(QStringLiteral("Vw_Style"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), QStringList{"2"});

    // A different style moves the tick as well; the ten indexes are checked so that no second
    // style stays ticked.
    act(QStringLiteral("Vw_Style"), 7)->trigger();
    QCOMPARE(AlbumView.Pos.VwStyleIdx, qint16(7));
    QCOMPARE(tickedOf(QStringLiteral("Vw_Style"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), QStringList{"7"});
}

// Both notes items act as one switch. With notes shown, "Display Notes" turns them off, and with
// notes hidden, the ticked "none" item turns them on.
void TestMainMenus::displayNotesWhileShownHidesThem()
{
    SetTicked(act(QStringLiteral("Vw_Note_Yes")), true);
    AlbumView.NotesOn = true;
    AlbumView.MediaBusy = true;
    // Pure green is the same number in RGB and in BGR order, so the frame check below doesn't
    // depend on a conversion.
    AlbumView.FrameColor = 0x00FF00;
    act(QStringLiteral("Vw_Note_Yes"))->trigger();
    QVERIFY(!AlbumView.NotesOn);
    QVERIFY(IsTicked(act(QStringLiteral("Vw_Note_None"))));
    QVERIFY(!IsTicked(act(QStringLiteral("Vw_Note_Yes"))));
    // Switching the notes also releases the busy mark for media that was set above.
    QVERIFY(!AlbumView.MediaBusy);
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QCOMPARE(PostedPageCodes(), QList<int>{VcApplyOutline});
    QVERIFY(pageTimer("Timer4"));
    // "Display Notes" colours the frames first.
    QCOMPARE(BackColor(ArrayControl<QWidget>(m_page.get(), QStringLiteral("frame"), 0)), 0x00FF00);

    // Either item flips the state, also the one already ticked.
    clearPosts();
    act(QStringLiteral("Vw_Note_None"))->trigger();
    QVERIFY(AlbumView.NotesOn);
    QVERIFY(IsTicked(act(QStringLiteral("Vw_Note_Yes"))));
    QCOMPARE(PostedPageCodes(), QList<int>{VcApplyOutline});
}

// Each row names the array, the clicked index and the indexes the array has. Positions run from 1
// to 4; the sizes are the divisors 2, 3, 4, 5 and 8, so 6 and 7 don't exist.
void TestMainMenus::notesPositionAndArea_data()
{
    QTest::addColumn<QString>("array");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("left") << "Vw_Note_Pos" << 1 << QList<int>{1, 2, 3, 4};
    QTest::newRow("top") << "Vw_Note_Pos" << 3 << QList<int>{1, 2, 3, 4};
    QTest::newRow("1/2") << "Vw_Note_Size" << 2 << QList<int>{2, 3, 4, 5, 8};
    QTest::newRow("1/8") << "Vw_Note_Size" << 8 << QList<int>{2, 3, 4, 5, 8};
}

void TestMainMenus::notesPositionAndArea()
{
    QFETCH(QString, array);
    QFETCH(int, index);
    QFETCH(QList<int>, indexes);
    // Notes hidden, another item ticked.
    SetTicked(act(QStringLiteral("Vw_Note_None")), true);
    AlbumView.NotesOn = false;
    // Ticks some item other than the one to be clicked, so that the tick has to move. For index 1
    // of {1, 2, 3, 4} the first is the clicked one, so 4 is taken; for index 8 of the sizes it is
    // 2.
    SetTicked(act(array, indexes.first() == index ? indexes.last() : indexes.first()), true);
    act(array, index)->trigger();
    QCOMPARE(tickedOf(array, indexes), QStringList{QString::number(index)});
    // The two arrays write to different fields, position or area, and the row decides which one is
    // read.
    QCOMPARE(array == QLatin1String("Vw_Note_Pos") ? AlbumView.NotesPos : AlbumView.NotesArea, qint16(index));
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QCOMPARE(PostedPageCodes(), QList<int>{VcApplyOutline});
    QVERIFY(pageTimer("Timer4"));
    // The choice is stored and the page is told even while notes are hidden, but it must not make
    // them appear.
    QVERIFY(!AlbumView.NotesOn);
}

// A new order reopens the rows and has to find the photo the user was looking at, even though the
// cursor has moved. After the moveNext() below the cursor is on c.jpg in name order, yet the
// reopened rows must stand on b.jpg.
void TestMainMenus::newOrderReopensOnCurrentPhoto()
{
    openSmallAlbum();
    // The page's loading moved the cursor on; the bookmark holds the current photo.
    PageRows().RsPhoto->moveNext();
    const RecordsetPtr before = PageRows().RsPhoto;

    act(QStringLiteral("Vw_SortSeq"), 1)->trigger();
    QCOMPARE(tickedOf(QStringLiteral("Vw_SortSeq"), {0, 1, 2}), QStringList{"1"});
    QCOMPARE(AlbumView.Pos.VwSequence, qint16(OrderByPicDate));
    QVERIFY(PageRows().RsPhoto != before);
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("b.jpg"));
    QCOMPARE(AlbumView.Pos.SelPhotoID, m_photo.value(QStringLiteral("b.jpg")));
    // In date order b.jpg comes first, c.jpg next.
    PageRows().RsPhoto->moveNext();
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("c.jpg"));
    // Two requests are expected: the posted code, which Timer4 announces, and page command 6 on
    // Timer1, which shows the page again.
    QCOMPARE(PostedPageCodes(), QList<int>{VcReselect});
    QVERIFY(pageTimer("Timer4"));
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));
    QVERIFY(pageTimer("Timer1"));

    // The ticked order again does nothing.
    clearPosts();
    const RecordsetPtr now = PageRows().RsPhoto;
    act(QStringLiteral("Vw_SortSeq"), 1)->trigger();
    // The same rows object as before the click means that nothing was reopened.
    QCOMPARE(PageRows().RsPhoto, now);
    QCOMPARE(PostedPageCodes(), QList<int>());
    QVERIFY(!pageTimer("Timer1"));
}

// During the main window's first activation an order change reopens the rows but sends the page no
// request.
void TestMainMenus::orderDuringFirstActivationPostsNothing()
{
    openSmallAlbum();
    m_main->setFirstTimeMDI(true);
    // The bookmark is dropped and the selected id set to c.jpg, so the position can come from the
    // id alone. Landing on c.jpg shows that the bookmark wasn't used.
    PageRows().BmPhoto.reset(); // not read during the first activation
    AlbumView.Pos.SelPhotoID = m_photo.value(QStringLiteral("c.jpg"));
    act(QStringLiteral("Vw_SortSeq"), 2)->trigger();
    QCOMPARE(AlbumView.Pos.VwSequence, qint16(OrderBySeqNo));
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("c.jpg"));
    QCOMPARE(PostedPageCodes(), QList<int>());
    QVERIFY(!pageTimer("Timer1"));
    QVERIFY(!pageTimer("Timer4"));
    // The missing bookmark is a normal state at this point and must not lead to a message.
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

// With the database closed, reopening fails. The user gets exactly one message, and no command is
// posted for rows that couldn't be opened.
void TestMainMenus::failedOrderShowsMessage()
{
    openSmallAlbum();
    m_main->setFirstTimeMDI(true);
    AlbumView.DbPhoto->close(); // every lookup fails now
    act(QStringLiteral("Vw_SortSeq"), 2)->trigger();
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    // The tick and the order stay changed, nothing is posted.
    QCOMPARE(tickedOf(QStringLiteral("Vw_SortSeq"), {0, 1, 2}), QStringList{"2"});
    QCOMPARE(AlbumView.Pos.VwSequence, qint16(2));
    QVERIFY(!pageTimer("Timer4"));
}

void TestMainMenus::hotKeyMenu()
{
    act(QStringLiteral("vw_HkeyMenu"))->trigger();
    // The item doesn't open the menu itself; it posts the code and starts Timer4, and the page
    // does the rest when the timer fires.
    QCOMPARE(PostedPageCodes(), QList<int>{VcKeyMenu});
    QVERIFY(pageTimer("Timer4"));
}

// The texts are compared in full, including odd spacing such as the four blanks after "DRAG and
// DROP" and the "\n\r\n\r" in the outline tip. Adjacent string pieces join without a blank, so a
// break between words needs one inside the quotes.
void TestMainMenus::usageTips_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::newRow("outline") << "vw_msgOut"
                             << "Please click the first icon (Open/Close Folder icon) in the toolbar to display or hide the "
                                "album/Subject Outline Tree.";
    QTest::newRow("image menu") << "vw_MsgImgMenu"
                                << "Please click anywhere at the image with the RIGHT MOUSE BUTTON to display Image "
                                   "Pop-Up Menu.";
    QTest::newRow("outline menu") << "vw_MsgOutMenu"
                                  << "Please click at any album/subject node with the RIGHT MOUSE BUTTON to display "
                                     "Album/Subject Outline Pop-Up Menu. \n\r\n\r (NOTE: You need to display the OUTLINE "
                                     "first by clicking the first icon in the toolbar)";
    QTest::newRow("move") << "vw_MsgMove"
                          << "You can move a photo/movie file by \"DRAG and DROP\"    it to the Album/Subject folder in "
                             "the Outline. ";
}

void TestMainMenus::usageTips()
{
    QFETCH(QString, item);
    QFETCH(QString, text);
    // Tips that are hidden in the design, such as vw_msgOut, are triggered the same way; being
    // hidden doesn't stop an action from running its handler.
    act(item)->trigger();
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, text);
    QCOMPARE(boxes.first().buttons, 1);
}

// ---- Slideshow and Options ------------------------------------------------------------------

void TestMainMenus::autoPlayItems()
{
    act(QStringLiteral("Ply_AutoPlay"), 0)->trigger();
    QVERIFY(AlbumView.AutoPlayOn);
    act(QStringLiteral("Ply_AutoPlay"), 1)->trigger();
    QVERIFY(!AlbumView.AutoPlayOn);
    // The hook receives the index of the item, not an on/off flag: 0 stands for start and 1 for
    // stop.
    QCOMPARE(WindowHookCalls(), QStringList({"setAutoPlay(0)", "setAutoPlay(1)"}));
}

// The delay is in milliseconds, so the 0.1 second item gives 100 and the 5 second item 5000.
void TestMainMenus::speedItems_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<float>("delay");
    QTest::newRow("0.1 s") << 0 << 100.0f;
    QTest::newRow("half") << 1 << 500.0f;
    QTest::newRow("1 s") << 2 << 1000.0f;
    QTest::newRow("2 s") << 3 << 2000.0f;
    QTest::newRow("3 s") << 4 << 3000.0f;
    QTest::newRow("5 s") << 5 << 5000.0f;
}

void TestMainMenus::speedItems()
{
    QFETCH(int, index);
    QFETCH(float, delay);
    act(QStringLiteral("Ply_Speed"), index)->trigger();
    QCOMPARE(DslySpeed, delay);
    QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QStringList{QString::number(index)});
    // The fixed speeds must not open the input box; that belongs to item 6 alone.
    QVERIFY(ModalRequestsOf(QStringLiteral("input")).isEmpty());
}

// "Other Speed" repeats its question until the answer is usable. The first box starts with "12",
// whatever the current delay is, and after a wrong answer the next box starts with the text just
// typed. Here "abc" is refused and "2" becomes 2000 ms.
void TestMainMenus::otherSpeedAsksUntilNumeric()
{
    DslySpeed = 1000;
    ModalSeam::queueValue(QStringLiteral("abc"));
    ModalSeam::queueValue(QStringLiteral("2"));
    act(QStringLiteral("Ply_Speed"), 6)->trigger();
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("input"));
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).text, OtherSpeedPrompt);
    QCOMPARE(boxes.at(0).caption, OtherSpeedTitle);
    QCOMPARE(boxes.at(0).value.toString(), QStringLiteral("12"));
    QCOMPARE(boxes.at(1).value.toString(), QStringLiteral("abc"));
    QCOMPARE(DslySpeed, 2000.0f);
    QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QStringList{"6"});

    // A decimal comma counts, as in the stored settings.
    ModalSeam::queueValue(QStringLiteral("2,5"));
    act(QStringLiteral("Ply_Speed"), 6)->trigger();
    QCOMPARE(DslySpeed, 2500.0f);
}

// Numbers that can't serve as a timer delay: 0.0001 s is 0.1 ms, less than one millisecond, and
// 3000000 s is 3000000000 ms, more than the 2147483647 that a signed 32-bit interval can hold.
void TestMainMenus::otherSpeedAsksAgainForUnusableDelay_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-3";
    QTest::newRow("below a millisecond") << "0.0001";
    QTest::newRow("beyond the timer") << "3000000";
}

void TestMainMenus::otherSpeedAsksAgainForUnusableDelay()
{
    QFETCH(QString, typed);
    DslySpeed = 1000;
    ModalSeam::queueValue(typed);
    // The second queued answer is usable and ends the loop. Without it the test would depend on
    // the automatic answer.
    ModalSeam::queueValue(QStringLiteral("4"));
    act(QStringLiteral("Ply_Speed"), 6)->trigger();
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("input"));
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(1).value.toString(), typed);
    QCOMPARE(DslySpeed, 4000.0f);
}

// Cancel ends the loop after one box and keeps the delay. The tick still moves to item 6, because
// the item counts as chosen even without a new value.
void TestMainMenus::otherSpeedCancelledKeepsSpeed()
{
    // 7000 matches none of the fixed speeds, so finding it afterwards proves that no speed was
    // set.
    DslySpeed = 7000;
    ModalSeam::queueCancel();
    act(QStringLiteral("Ply_Speed"), 6)->trigger();
    QCOMPARE(ModalRequestsOf(QStringLiteral("input")).size(), 1);
    QCOMPARE(DslySpeed, 7000.0f);
    QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QStringList{"6"});
}

// A negative index ticks the item of the same number and does nothing else: -6 ticks item 6
// without asking, and -5 ticks item 5 without setting its 5000 ms. Index 0 has no negative form,
// so item 0 can't be ticked this way.
void TestMainMenus::negativeIndexTicksWithoutAsking()
{
    DslySpeed = 7000;
    m_main->SetSlideSpeed(-6);
    QVERIFY(ModalRequestsOf(QStringLiteral("input")).isEmpty());
    QCOMPARE(DslySpeed, 7000.0f);
    QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QStringList{"6"});
    m_main->SetSlideSpeed(-5);
    QCOMPARE(DslySpeed, 7000.0f);
    QCOMPARE(tickedOf(QStringLiteral("Ply_Speed"), {0, 1, 2, 3, 4, 5, 6}), QStringList{"5"});
}

void TestMainMenus::voice()
{
    // The player's last command string is the evidence here: empty means it was never addressed,
    // "Close" that it was shut and "Play" that a note was started.
    auto *player = Control<VoicePlayer>(m_page.get(), QStringLiteral("MMControl1"));
    QAction *voice = act(QStringLiteral("Opt_Voice"));
    // On while auto play is stopped: the player is left alone.
    voice->trigger();
    QVERIFY(IsTicked(voice));
    QVERIFY(AlbumView.VoiceOn);
    QVERIFY(player->command().isEmpty());

    voice->trigger();
    QVERIFY(!IsTicked(voice));
    QVERIFY(!AlbumView.VoiceOn);
    QCOMPARE(player->command(), QStringLiteral("Close"));

    // On during auto play: the current note opens and plays at once.
    AlbumView.AutoPlayOn = true;
    voice->trigger();
    QVERIFY(AlbumView.VoiceOn);
    QCOMPARE(player->command(), QStringLiteral("Play"));
}

void TestMainMenus::backgroundMusic()
{
    QAction *music = act(QStringLiteral("Opt_Music"));
    // With a folder that doesn't exist the click has to leave the item unticked and music off,
    // without touching the music window.
    AlbumView.BgMusicDir = m_settings->filePath(QStringLiteral("no such folder/"));
    music->trigger();
    QVERIFY(!IsTicked(music));
    QVERIFY(!AlbumView.MusicOn);
    QVERIFY(WindowHookCalls().isEmpty());

    // An existing folder is enough for the item to switch on. The settings folder serves for that,
    // with the trailing slash added.
    AlbumView.BgMusicDir = m_settings->path() + QLatin1Char('/');
    music->trigger();
    QVERIFY(IsTicked(music));
    QVERIFY(AlbumView.MusicOn);
    music->trigger();
    QVERIFY(!IsTicked(music));
    QVERIFY(!AlbumView.MusicOn);
    // The list covers the three clicks on the item: the refused one left no call, the second
    // opened the music window and the third closed it.
    QCOMPARE(WindowHookCalls(), QStringList({"showMusicWindow(MusicOn=1)", "unloadMusicWindow"}));
}

void TestMainMenus::musicFolder()
{
    QTemporaryDir newFolder;
    QVERIFY(newFolder.isValid());
    const QString chosen = newFolder.path();
    // Starts with a text that nothing else sets, so a handler that never ran can be told from one
    // that found MsgText empty.
    QString msgTextAtShow = QStringLiteral("unset");
    qint16 modeAtShow = -1;
    QString captionAtShow;
    bool answer = true;
    // Stands in for the user in the folder picker. It records what the picker looks like once
    // loaded, then either puts the chosen folder in MsgText and returns 1, or returns 2 for
    // Cancel. It captures local variables by reference, so it has to be removed before they go out
    // of scope.
    ModalSeam::setHandler(QStringLiteral("frmCopyImages"), [&](const ModalRequest &request, const std::function<int()> &) {
        // The folder picker's load has run: its caption and an empty MsgText.
        msgTextAtShow = MsgText;
        modeAtShow = FormMode;
        captionAtShow = request.form ? request.form->windowTitle() : QString();
        if (answer)
            MsgText = chosen;
        return answer ? 1 : 2;
    });

    // Cancelled: nothing stored.
    answer = false;
    // Text left over from an earlier use must not be taken for a chosen folder; the empty value
    // seen by the handler shows that it was cleared before the picker opened.
    MsgText = QStringLiteral("left from before");
    AlbumView.BgMusicDir = QStringLiteral("/old/music/");
    act(QStringLiteral("Opt_MusicDir"))->trigger();
    QCOMPARE(msgTextAtShow, QString());
    QCOMPARE(modeAtShow, qint16(DmPickFolder));
    QCOMPARE(captionAtShow, QStringLiteral("Select a Directory"));
    QCOMPARE(AlbumView.BgMusicDir, QStringLiteral("/old/music/"));
    QVERIFY(!SettingExists(StartUpSection, QStringLiteral("BgMusicDir")));

    // Chosen while music is off: only the folder is stored.
    answer = true;
    act(QStringLiteral("Opt_MusicDir"))->trigger();
    QCOMPARE(AlbumView.BgMusicDir, chosen);
    // The folder goes both to the running state and to the stored settings, so it is checked in
    // both places.
    QCOMPARE(StartUp::BgMusicDir.read(), chosen);
    QVERIFY(WindowHookCalls().isEmpty());

    // Chosen while music plays: the music restarts from the new folder.
    SetTicked(act(QStringLiteral("Opt_Music")), true);
    AlbumView.MusicOn = true;
    act(QStringLiteral("Opt_MusicDir"))->trigger();
    // The old music window has to be unloaded before the new one is shown, and the music must
    // count as on by then, as the recorded MusicOn=1 tells.
    QCOMPARE(WindowHookCalls(), QStringList({"unloadMusicWindow", "showMusicWindow(MusicOn=1)"}));
    QVERIFY(IsTicked(act(QStringLiteral("Opt_Music"))));
    // Removes the handler, whose captured locals end with this function.
    ModalSeam::setHandler(QStringLiteral("frmCopyImages"), {});
}

void TestMainMenus::pictureColourMode()
{
    SetTicked(act(QStringLiteral("br_ImgColor"), 2), true);
    AlbumView.ImgColorMode = 2;
    // The mode in force is ignored when chosen again: no relayout and no timer.
    act(QStringLiteral("br_ImgColor"), 2)->trigger();
    QVERIFY(!AlbumView.Pos.RelayoutNeeded);
    QVERIFY(!pageTimer("Timer1"));

    // Another mode needs the pictures drawn anew, so it asks for a relayout with page command 6 on
    // Timer1.
    act(QStringLiteral("br_ImgColor"), 1)->trigger();
    QCOMPARE(AlbumView.ImgColorMode, qint16(1));
    QCOMPARE(tickedOf(QStringLiteral("br_ImgColor"), {0, 1, 2}), QStringList{"1"});
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));
    QVERIFY(pageTimer("Timer1"));
}

void TestMainMenus::backColourDialog()
{
    // Colours are stored as BGR numbers, blue in the highest byte. 0xFF8000 is blue 255, green
    // 128, red 0, and the red picked in the dialog becomes 0x0000FF, which is 255.
    AlbumView.BColor = 0xFF8000;
    ModalSeam::queueValue(QColor(Qt::red));
    act(QStringLiteral("Opt_BGcolor"))->trigger();
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("color"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().value.value<QColor>(), bgrToColor(0xFF8000)); // starts on the current colour
    QCOMPARE(AlbumView.BColor, 255);
    // grab() paints the page into an image without showing it. The sampled pixel lies 3 from the
    // right edge and 2 from the top and has to show the bare background, so no control may cover
    // that spot.
    const QImage painted = m_page->grab().toImage();
    QCOMPARE(painted.pixelColor(m_page->width() - 3, 2), QColor(Qt::red));
    QCOMPARE(ForeColor(Control<QLabel>(m_page.get(), QStringLiteral("lblTitle"))), 0xFFFFFF);

    // Cancel has to leave both the stored colour and the page's own background alone.
    ModalSeam::queueCancel();
    act(QStringLiteral("Opt_BGcolor"))->trigger();
    QCOMPARE(AlbumView.BColor, 255);
    QCOMPARE(BackColor(m_page.get()), 255);
}

// The main window's common dialog and the input box answer through the seam with a value, a
// plain button (the box's starting value) or Cancel (the values stay).
void TestMainMenus::commonDialogAnswers()
{
    CommonDialog *dialog = Control<CommonDialog>(m_main.get(), QStringLiteral("cmdDialog1"));
    dialog->setColor(0);
    // The queue takes the colour as a plain number here, and the dialog returns it unchanged, with
    // no swap of red and blue.
    ModalSeam::queueValue(0x123456);
    QVERIFY(dialog->ShowColor());
    QCOMPARE(dialog->color(), 0x123456);

    dialog->setFontName(QStringLiteral("MS Sans Serif"));
    dialog->setFontSize(10);
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(14);
    chosen.setBold(true);
    ModalSeam::queueValue(chosen);
    QVERIFY(dialog->ShowFont());
    // The first font request carries the values set on the dialog beforehand, so the box opens at
    // size 10 and not at a default.
    QCOMPARE(ModalRequestsOf(QStringLiteral("font")).first().value.value<QFont>().pointSizeF(), 10.0);
    QCOMPARE(dialog->fontName(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(dialog->fontSize(), 14.0);
    QVERIFY(dialog->fontBold());
    ModalSeam::queueCancel();
    QVERIFY(!dialog->ShowFont());
    QCOMPARE(dialog->fontName(), QStringLiteral("DejaVu Sans"));
    // A plain answer without a value means that the user pressed OK and changed nothing:
    // ShowFont() returns true and the size stays at 14.
    ModalSeam::queueAnswer(1);
    QVERIFY(dialog->ShowFont());
    QCOMPARE(dialog->fontSize(), 14.0);

    ModalSeam::queueAnswer(1);
    QCOMPARE(InputBox(QStringLiteral("Prompt"), QStringLiteral("Title"), QStringLiteral("12")), QStringLiteral("12"));
    // A cancelled input box returns an empty string and not the default "12". That is how a caller
    // can tell Cancel from an accepted default.
    ModalSeam::queueCancel();
    QCOMPARE(InputBox(QStringLiteral("Prompt"), QStringLiteral("Title"), QStringLiteral("12")), QString());
    ModalSeam::queueValue(QStringLiteral("typed"));
    QCOMPARE(InputBox(QStringLiteral("Prompt"), QStringLiteral("Title"), QStringLiteral("12")), QStringLiteral("typed"));
}

// Text is white on back colours below 10000000 and black from there on. The plain BGR number is
// compared, so blue, in the highest byte, weighs most: red is 255 and gets white text, blue is
// 16711680 and gets black.
void TestMainMenus::textColourOnBackColour_data()
{
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("text");
    QTest::newRow("9999999: white") << 9999999 << 0xFFFFFF;
    QTest::newRow("10000000: black") << 10000000 << 0;
    QTest::newRow("white back") << 0xFFFFFF << 0;
}

void TestMainMenus::textColourOnBackColour()
{
    QFETCH(int, back);
    QFETCH(int, text);
    AlbumView.BColor = back;
    // Called directly, without the dialog, so that any number can be tried as the back colour.
    m_main->ApplyBackColor();
    for (const char *name : {"lblTitle", "lblFileName", "cobTVFile"})
        QCOMPARE(ForeColor(Control<QWidget>(m_page.get(), QLatin1String(name))), text);
    // The mask keeps the three colour bytes, which is the form the control reports. The values in
    // the table fit in them already.
    QCOMPARE(BackColor(Control<QWidget>(m_page.get(), QStringLiteral("cobTVFile"))), back & 0xFFFFFF);
    QCOMPARE(BackColor(Control<QWidget>(m_page.get(), QStringLiteral("lblFileName"))), back & 0xFFFFFF);
}

void TestMainMenus::frameColourDialog()
{
    // Lays out four cells but shows three per page, so the expected hook calls for cells 0 to 2
    // also prove that the fourth is left out.
    LayOutPageCells(m_page.get(), 4, m_fx);
    AlbumView.PicsPerPage = 3;
    AlbumView.NotesOn = true;
    AlbumView.FrameColor = 0x80FF;
    ModalSeam::queueValue(QColor(Qt::blue));
    act(QStringLiteral("Opt_Frame_Color"))->trigger();
    // Blue picked in the dialog becomes 0xFF0000, since blue is the highest byte of the stored
    // number.
    QCOMPARE(AlbumView.FrameColor, 0xFF0000);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(BackColor(ArrayControl<QWidget>(m_page.get(), QStringLiteral("frame"), i)), 0xFF0000);
        QCOMPARE(BackColor(ArrayControl<QWidget>(m_page.get(), QStringLiteral("txtNotes"), i)), 0xFF0000);
    }
    QCOMPARE(WindowHookCalls(), QStringList({"colorNotesText(0)", "colorNotesText(1)", "colorNotesText(2)"}));
    QCOMPARE(BorderColor(Control<QWidget>(m_page.get(), QStringLiteral("Locator"))), 0); // light frame: black

    ClearWindowHookCalls();
    AlbumView.NotesOn = false;
    // Cancel recolours nothing and calls no hook. The notes are switched off so that the last step
    // covers the frame colour without them.
    ModalSeam::queueCancel();
    act(QStringLiteral("Opt_Frame_Color"))->trigger();
    QCOMPARE(AlbumView.FrameColor, 0xFF0000);
    QVERIFY(WindowHookCalls().isEmpty());

    ModalSeam::queueValue(QColor(Qt::black));
    act(QStringLiteral("Opt_Frame_Color"))->trigger();
    // The locator's border contrasts with the frame: black on blue above, white on black here.
    QCOMPARE(BorderColor(Control<QWidget>(m_page.get(), QStringLiteral("Locator"))), 0xFFFFFF);
}

void TestMainMenus::showOptions()
{
    // The toolbar's height is measured below, so the window has to be on screen with its final
    // layout.
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QAction *frame = act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 3);
    frame->trigger();
    QVERIFY(!AlbumView.BFrame);
    // Frame colour and rim size make sense only with a frame, so both items follow the frame
    // option off and on.
    QVERIFY(!act(QStringLiteral("Opt_Frame_Color"))->isEnabled());
    QVERIFY(!act(QStringLiteral("Opt_F_Rim_Size"))->isEnabled());
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QVERIFY(pageTimer("Timer1"));
    frame->trigger();
    QVERIFY(AlbumView.BFrame);
    QVERIFY(act(QStringLiteral("Opt_Frame_Color"))->isEnabled());
    QVERIFY(act(QStringLiteral("Opt_F_Rim_Size"))->isEnabled());

    act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 1)->trigger();
    QVERIFY(Control<QLineEdit>(m_page.get(), QStringLiteral("lblFileName"))->isHidden());

    // The toolbar is part of the frame: hiding it makes the frame's extra height smaller.
    act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 2)->trigger();
    QVERIFY(m_main->toolbar()->isHidden());
    const float without = NonClientHeight;
    act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 2)->trigger();
    QVERIFY(!m_main->toolbar()->isHidden());
    // The difference in frame height equals the toolbar's height converted to twips, since
    // NonClientHeight is kept in twips and the widget reports pixels.
    QCOMPARE(NonClientHeight - without, float(pixelsToTwips(m_main->toolbar()->height())));

    // During the first activation no relayout is asked.
    clearPosts();
    m_main->setFirstTimeMDI(true);
    act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 0)->trigger();
    // The title line still hides at once; what is held back is the request to lay the page out.
    QVERIFY(Control<QLabel>(m_page.get(), QStringLiteral("lblTitle"))->isHidden());
    QVERIFY(!AlbumView.Pos.RelayoutNeeded);
    QVERIFY(!pageTimer("Timer1"));
}

// The item switches between two date formats, and the page needs a redraw because the file line
// shows the date.
void TestMainMenus::dateFormat()
{
    QAction *dmy = act(QStringLiteral("Opt_Date_DMY"));
    dmy->trigger();
    QVERIFY(IsTicked(dmy));
    QCOMPARE(AlbumView.DateFormat, QStringLiteral("dd.mm.yyyy"));
    QVERIFY(AlbumView.RedrawNeeded);
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));
    QVERIFY(pageTimer("Timer1"));

    // Without the file line there is nothing to redraw.
    SetTicked(act(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 1), false);
    clearPosts();
    dmy->trigger();
    QCOMPARE(AlbumView.DateFormat, QStringLiteral("mmmm dd, yyyy"));
    QVERIFY(!AlbumView.RedrawNeeded);
    QVERIFY(!pageTimer("Timer1"));
}

// The rim is stored in thousandths of an inch: the 0.06 item gives 60 and the 1.00 item 1000.
void TestMainMenus::rimSizes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("rim");
    QTest::newRow("0.06") << 0 << 60;
    QTest::newRow("0.10") << 1 << 100;
    QTest::newRow("0.25") << 2 << 250;
    QTest::newRow("0.50") << 3 << 500;
    QTest::newRow("0.75") << 4 << 750;
    QTest::newRow("1.00") << 5 << 1000;
}

void TestMainMenus::rimSizes()
{
    QFETCH(int, index);
    QFETCH(int, rim);
    // Index 2 is ticked from the start, so its row also shows that choosing the current size again
    // still asks for a relayout.
    act(QStringLiteral("Opt_f_RimSize"), index)->trigger();
    QCOMPARE(int(RimSize), rim);
    QCOMPARE(AlbumView.RimSizeIdx, qint16(index));
    QCOMPARE(tickedOf(QStringLiteral("Opt_f_RimSize"), {0, 1, 2, 3, 4, 5}), QStringList{QString::number(index)});
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QVERIFY(pageTimer("Timer1"));
}

// One click makes both trees and the file line bold and raises the title from 10 to 12 points; the
// next click takes both back, so the sizes are set as fixed values and don't add up.
void TestMainMenus::largerOutlineFont()
{
    QAction *larger = act(QStringLiteral("Opt_Font"));
    auto *title = Control<QLabel>(m_page.get(), QStringLiteral("lblTitle"));
    const auto boldOf = [this](const char *name) {
        return Control<QWidget>(m_page.get(), QLatin1String(name))->font().bold();
    };
    larger->trigger();
    QVERIFY(IsTicked(larger));
    QVERIFY(boldOf("tvPhoto_0") && boldOf("tvPhoto_1") && boldOf("lblFileName"));
    QCOMPARE(title->font().pointSize(), 12);
    larger->trigger();
    QVERIFY(!IsTicked(larger));
    QVERIFY(!boldOf("tvPhoto_0") && !boldOf("tvPhoto_1") && !boldOf("lblFileName"));
    QCOMPARE(title->font().pointSize(), 10);
}

// ---- looks ---------------------------------------------------------------------------------

void TestMainMenus::screenshots()
{
    // As the window's load leaves them.
    for (const char *name : {"Alb_Import_Adr", "vw_Stretch", "Ply_Opt0", "Slide_Settings", "br_ImgColor_0",
                             "br_ImgColor_1", "br_ImgColor_2", "Tol31", "Tol_BkupAdr", "Tol_RestoreAdr"})
        act(QLatin1String(name))->setVisible(true);
    act(QStringLiteral("Hlp_Edit"))->setVisible(false);
    // The ticks are set from code, so no handler runs and no request is left on the page before
    // the pictures are taken.
    SetTicked(act(QStringLiteral("Vw_Style"), 2), true);
    SetTicked(act(QStringLiteral("Vw_SortSeq"), 0), true);
    SetTicked(act(QStringLiteral("Vw_Note_Yes")), true);
    SetTicked(act(QStringLiteral("Vw_Note_Pos"), 2), true);
    SetTicked(act(QStringLiteral("Vw_Note_Size"), 4), true);
    SetTicked(act(QStringLiteral("vw_Fit")), true);
    SetTicked(act(QStringLiteral("br_ImgColor"), 2), true);

    m_main->resize(1100, 720);
    LayOutPageCells(m_page.get(), 4, m_fx);
    Control<QLabel>(m_page.get(), QStringLiteral("lblTitle"))->setText(QStringLiteral("Alpha - Beach"));
    AlbumView.BColor = 0xFF8000;
    AlbumView.FrameColor = 0x80FF;
    AlbumView.PicsPerPage = 4;
    // Applied after the cells are laid out, so that the frames and notes of the four cells get the
    // colours too.
    m_main->ApplyBackColor();
    m_main->ApplyFrameColor();
    // Puts the page into the main window, which gives it a new parent although m_page still owns
    // it. The last two lines of this test undo that.
    QMdiSubWindow *sub = m_main->mdiArea()->addSubWindow(m_page.get(), Qt::FramelessWindowHint);
    m_main->show();
    sub->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // An empty result from SaveScreenshot() means that no picture was saved, so each call is
    // checked.
    QVERIFY(!SaveScreenshot(m_main.get(), QStringLiteral("main_window")).isEmpty());
    QVERIFY(!SaveScreenshot(m_main->toolbar(), QStringLiteral("toolbar")).isEmpty());

    const QStringList menus = {"Sys_Album", "sys_Edt", "Sys_View", "Vw_Size", "Vw_Seq", "Vw_Notes", "Vw_Note_Position",
                               "Vw_Note_Area", "Sys_Play", "Sys_opt", "Opt_F_Rim_Size", "Sys_Tol", "Sys_Win", "Sys_help"};
    for (const QString &name : menus) {
        QMenu *menu = act(name)->menu();
        QVERIFY(menu);
        // popup() returns at once, unlike exec(), so the loop can wait for the menu, take its
        // picture and hide it before the next one opens.
        menu->popup(m_main->mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY(!SaveScreenshot(menu, QStringLiteral("menu_") + name).isEmpty());
        menu->hide();
    }
    // Takes the page out of the subwindow and leaves it without a parent, so that m_page is its
    // one owner when cleanup() destroys the windows.
    sub->setWidget(nullptr);
    m_page->setParent(nullptr);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMainMenus)
#include "tst_mainmenus.moc"
