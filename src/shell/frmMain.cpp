/*
 * Builds the main window's menu bar and toolbar from two tables and connects them to the window's
 * methods. A menu row carries its own handler, which is called with the row's index; a toolbar
 * button carries a tag, and its click goes to RunToolbarButton. The constructor makes the MDI
 * area, the timers and the common dialog first, then the menus and toolbar, and connects the
 * remaining signals last, because that step looks up menu items and uses the timers. Other windows
 * reach the menu items through menuItem, which turns an enum value into an item's name.
 */
#include "shell/frmMain.h"

#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Posting.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/base/Units.h"
#include "shell/FormMakers.h"
#include "shell/ToolbarIcons.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// An item that stands for an option of the exit: its click flips its tick and nothing else.
void flipTick(QAction *item)
{
    // The tick is the only record of the choice; no variable is kept beside it, so whoever needs
    // the option has to read it from the item.
    SetTicked(item, !IsTicked(item));
}

using ItemHandler = void (*)(frmMain &form, int index);

using namespace MenuFlag;

// One menu item: its design (see MenuDesignRow; depths 0 to 3 here), and handler.
using MenuRow = MenuTableRow<frmMain>;

// The design of the menu bar, in order. Slide_Start and Slide_Settings are connected with the
// window's other handlers (connectHandlers). Items without a handler do nothing.
const std::vector<MenuRow> &menuRows()
{
    // A row belongs to the nearest row above it that is one level less deep: "Vw_Note_Size" at
    // depth 3 hangs under "Vw_Note_Area" at 2, that under "Vw_Notes" at 1 and that under
    // "Sys_View" at 0, so moving a row can change its parent. The third value is the member's
    // index in an item array, or -1 for a single item, whose handler ignores it. The handlers
    // capture nothing, as they are stored as plain function pointers; the window comes in as an
    // argument. Names are looked up as strings elsewhere, so renaming a row means changing those
    // lookups too.
    static const std::vector<MenuRow> rows = {
        {0, "Sys_Album", -1, "&Album", Shown, nullptr},
        {1, "Alb_New", -1, "&New", Shown, [](frmMain &f, int) { f.Alb_New_Click(); }},
        {1, "Alb_Open", -1, "&Open", Shown, [](frmMain &f, int) { f.OpenAlbum(); }},
        {1, "Alb_Del", -1, "&Delete", Shown, [](frmMain &f, int) { f.Alb_Del_Click(); }},
        {1, "Alb_Print", -1, "&Print", Shown, [](frmMain &f, int) { f.Alb_Print_Click(); }},
        {1, "Alb0", -1, "-", Hidden, nullptr},
        {1, "Alb_Pswd", -1, "Set and &Unset Password Protection", Hidden,
         [](frmMain &, int) { PostViewerCommand(VcPasswords); }},
        {1, "Alb1", -1, "-", Shown, nullptr},
        {1, "Alb_Start_Shr", -1, "&Album Sharing And Copying ...", Hidden, nullptr},
        {1, "Alb_Scan", -1, "&Scan and Catalog Photos and Movies in my PC", Shown,
         [](frmMain &f, int) { f.Alb_Scan_Click(); }},
        {1, "Alb2", -1, "-", Shown, nullptr},
        {1, "Alb_Explorer", -1, "Photo and Movie &Explorer", Shown, [](frmMain &f, int) { f.Alb_Explorer_Click(); }},
        {1, "Alb9", -1, "-", Hidden, nullptr},
        {1, "Alb_CD", -1, "&Install Photos and Movies + Album Viewer to CD-R", Hidden,
         [](frmMain &f, int) { f.Alb_CD_Click(); }},
        {1, "Alb_WebPage", -1, "Publish Photos and Movies As &Web Pages", Hidden,
         [](frmMain &, int) { PostViewerCommand(VcWebPages); }},
        {1, "Alb_Copy", -1, "&Copy Photos and Movies to a Selected Directory", Hidden,
         [](frmMain &f, int) { f.Alb_Copy_Click(); }},
        {1, "Alb_Email", -1, "Send Pho&to or Movie as Email ", Hidden, [](frmMain &f, int) { f.Alb_Email_Click(); }},
        {1, "Alb_Import_Adr", -1, "I&mport Address From Outlook Express", Hidden,
         [](frmMain &f, int) { f.Alb_Import_Adr_Click(); }},
        {1, "Alb5", -1, "-", Shown, nullptr},
        {1, "Alb_Exit", -1, "E&xit", Shown, [](frmMain &f, int) { f.Alb_Exit_Click(); }},

        {0, "sys_Edt", -1, "&Edit", Shown, nullptr},
        {1, "Edt_QuickAdd", -1, "Add Photos and Movies to Existing Subject", Shown,
         [](frmMain &, int) { PostViewerCommand(VcAddPhotos); }},
        {1, "Edit_Delete", -1, "&Delete Photo or Movie", Shown,
         [](frmMain &, int) { PostViewerCommand(VcDeletePhoto); }},
        {1, "Edt_Opt1", -1, "-", Shown, nullptr},
        {1, "Edt_Notes", -1, "&Update Notes/Date", Shown, [](frmMain &, int) { PostViewerCommand(VcPhotoDetails); }},
        {1, "Edt_ReScan", -1, "&Replace Photo or Movie file", Shown, [](frmMain &f, int) { f.Edt_ReScan_Click(); }},
        {1, "Edit_Voice", -1, "Record &voice message", Shown, [](frmMain &f, int) { f.Edit_Voice_Click(); }},
        {1, "Edit_Opt9", -1, "-", Shown, nullptr},
        {1, "Edt_Search", -1, "&Find", Shown, [](frmMain &, int) { PostViewerCommand(VcSearch); }},

        {0, "Sys_View", -1, "&View", Shown, nullptr},
        {1, "Vw_First", -1, "&First", Shown, [](frmMain &f, int) { f.PageStep(2); }},
        {1, "Vw_Next", -1, "&Next  (Press SPACE BAR)", Shown, [](frmMain &f, int) { f.PageStep(3); }},
        {1, "Vw_Prev", -1, "&Previous", Shown, [](frmMain &f, int) { f.PageStep(4); }},
        {1, "Vw_Last", -1, "&Last", Shown, [](frmMain &f, int) { f.PageStep(5); }},
        {1, "Vw_Opt1", -1, "-", Shown, nullptr},
        {1, "Vw_Size", -1, "&Display Style and Size", Shown, nullptr},
        {2, "Vw_Style", 0, "&1 Photo/Movie Per Page", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 1, "&2 Photos/Movies Per Page", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 2, "&4 Photos/Movies Per Page", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 3, "&6 Photos/Movies Per Page", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 4, "&8 Photos/Movies Per Page", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 5, "&Thumbnail", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 6, "1.&5 x Thumbnail", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 7, "2 &x Thumbnail", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 8, "2.5 x Th&umbnail", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {2, "Vw_Style", 9, "3 x T&humbnail", Shown, [](frmMain &f, int i) { f.SetDisplayStyle(i); }},
        {1, "Vw_Seq", -1, "Display &Sequence", Shown, nullptr},
        {2, "Vw_SortSeq", 0, "By &File Name", Shown, [](frmMain &f, int i) { f.SetDisplaySequence(i); }},
        {2, "Vw_SortSeq", 1, "By Create Date ", Shown, [](frmMain &f, int i) { f.SetDisplaySequence(i); }},
        {2, "Vw_SortSeq", 2, "By Photo and Movie &Sequence No.", Shown,
         [](frmMain &f, int i) { f.SetDisplaySequence(i); }},
        {1, "Vw_Opt15", -1, "-", Shown, nullptr},
        {1, "Vw_Notes", -1, "Photo or &Movie Notes", Shown, nullptr},
        {2, "Vw_Note_None", -1, "&Do not display", Shown, [](frmMain &f, int) { f.ToggleNotes(); }},
        {2, "Vw_Note_Yes", -1, "Display &Notes", Shown, [](frmMain &f, int) { f.Vw_Note_Yes_Click(); }},
        {2, "Vw_Opt16", -1, "-", Shown, nullptr},
        {2, "Vw_Note_Position", -1, "&Position", Shown, nullptr},
        {3, "Vw_Note_Pos", 1, "On the &left side", Shown, [](frmMain &f, int i) { f.SetNotesPosition(i); }},
        {3, "Vw_Note_Pos", 2, "On the &right side", Shown, [](frmMain &f, int i) { f.SetNotesPosition(i); }},
        {3, "Vw_Note_Pos", 3, "At the &top", Shown, [](frmMain &f, int i) { f.SetNotesPosition(i); }},
        {3, "Vw_Note_Pos", 4, "At the &bottom", Shown, [](frmMain &f, int i) { f.SetNotesPosition(i); }},
        {2, "Vw_Opt17", -1, "-", Shown, nullptr},
        {2, "Vw_Note_Area", -1, "&Area", Shown, nullptr},
        {3, "Vw_Note_Size", 2, "1/&2 of window size", Shown, [](frmMain &f, int i) { f.SetNotesArea(i); }},
        {3, "Vw_Note_Size", 3, "1/&3 of window size", Shown, [](frmMain &f, int i) { f.SetNotesArea(i); }},
        {3, "Vw_Note_Size", 4, "1/&4 of window size", Shown, [](frmMain &f, int i) { f.SetNotesArea(i); }},
        {3, "Vw_Note_Size", 5, "1/&5 of window size", Shown, [](frmMain &f, int i) { f.SetNotesArea(i); }},
        {3, "Vw_Note_Size", 8, "1/&8 of window size", Shown, [](frmMain &f, int i) { f.SetNotesArea(i); }},
        {1, "Vw_Opt21", -1, "-", Shown, nullptr},
        {1, "vw_ActualSize", -1, "&Actual Size", Shown, [](frmMain &f, int) { f.FitModeClick(0); }},
        {1, "vw_Fit", -1, "F&it In a Window", Shown, [](frmMain &f, int) { f.FitModeClick(1); }},
        {1, "vw_Stretch", -1, "Stretch to cover the &Window", Hidden, [](frmMain &f, int) { f.FitModeClick(2); }},
        {1, "vw_Stretch2", -1, "Stretch and keep aspect &ratio", Shown, [](frmMain &f, int) { f.FitModeClick(3); }},
        {1, "Ply_Opt_V", -1, "-", Shown, nullptr},
        {1, "vw_HkeyMenu", -1, "Display Hot keys Menu", Shown, [](frmMain &f, int) { f.vw_HkeyMenu_Click(); }},
        {1, "vw_msgOut", -1, "*Display Album/Subject Outline", Hidden,
         [](frmMain &f, int) { f.ShowUsageTip(QStringLiteral("vw_msgOut")); }},
        {1, "vw_MsgImgMenu", -1, "*Display Pop-Up Menu", Hidden,
         [](frmMain &f, int) { f.ShowUsageTip(QStringLiteral("vw_MsgImgMenu")); }},
        {1, "vw_MsgOutMenu", -1, "*Display Outline Pop-up Menu", Hidden,
         [](frmMain &f, int) { f.ShowUsageTip(QStringLiteral("vw_MsgOutMenu")); }},
        {1, "vw_MsgMove", -1, "*Move Photos (drag and Drop)", Shown,
         [](frmMain &f, int) { f.ShowUsageTip(QStringLiteral("vw_MsgMove")); }},

        {0, "Sys_Play", -1, "&Slideshow", Shown, nullptr},
        {1, "Slide_Start", -1, "Start In &Full Screen", Shown, nullptr},
        {1, "Ply_AutoPlay", 0, "Start In Album &Window", Shown, [](frmMain &f, int i) { f.Ply_AutoPlay_Click(i); }},
        {1, "Ply_AutoPlay", 1, "&Stop", Shown, [](frmMain &f, int i) { f.Ply_AutoPlay_Click(i); }},
        {1, "Ply_Opt0", -1, "-", Hidden, nullptr},
        {1, "Slide_Settings", -1, "S&ettings (for Full Screen)", Hidden, nullptr},
        {1, "Ply_Opt1", -1, "-", Shown, nullptr},
        {1, "Ply_Speed", 0, "Speed &0.1 second", Shown, [](frmMain &f, int i) { f.SetSlideSpeed(i); }},
        {1, "Ply_Speed", 1, "Speed &Half second", Shown, [](frmMain &f, int i) { f.SetSlideSpeed(i); }},
        {1, "Ply_Speed", 2, "Speed &1 second", Shown, [](frmMain &f, int i) { f.SetSlideSpeed(i); }},
        {1, "Ply_Speed", 3, "Speed &2 seconds", Shown, [](frmMain &f, int i) { f.SetSlideSpeed(i); }},
        {1, "Ply_Speed", 4, "Speed &3 seconds", Ticked, [](frmMain &f, int i) { f.SetSlideSpeed(i); }},
        {1, "Ply_Speed", 5, "Speed &5 seconds", Shown, [](frmMain &f, int i) { f.SetSlideSpeed(i); }},
        {1, "Ply_Speed", 6, "&Other Speed", Shown, [](frmMain &f, int i) { f.SetSlideSpeed(i); }},

        {0, "Sys_opt", -1, "&Options", Shown, nullptr},
        {1, "Opt_Voice", -1, "&Pre-recorded Voice", Shown, [](frmMain &f, int) { f.ToggleVoice(); }},
        {1, "Opt0", -1, "-", Shown, nullptr},
        {1, "Opt_Music", -1, "Background &Music", Shown, [](frmMain &f, int) { f.ToggleBackgroundMusic(); }},
        {1, "Opt_MusicDir", -1, "   &Change Music Directory", Shown, [](frmMain &f, int) { f.Opt_MusicDir_Click(); }},
        {1, "Opt1", -1, "-", Shown, nullptr},
        {1, "br_ImgColor", 0, "Up to 256 C&olors", Hidden, [](frmMain &f, int i) { f.br_ImgColor_Click(i); }},
        {1, "br_ImgColor", 1, "Up to 256 &Grey Color", Hidden, [](frmMain &f, int i) { f.br_ImgColor_Click(i); }},
        {1, "br_ImgColor", 2, "&Actual Image Color", Hidden, [](frmMain &f, int i) { f.br_ImgColor_Click(i); }},
        {1, "Opt2", -1, "-", Hidden, nullptr},
        {1, "Opt_BGcolor", -1, "&Background Color", Shown, [](frmMain &f, int) { f.Opt_BGcolor_Click(); }},
        {1, "Opt3", -1, "-", Shown, nullptr},
        {1, "Opt_Alb_Fle_Tbr_Frame", 0, "Show Album/&Subject Name", Ticked,
         [](frmMain &f, int i) { f.ToggleShowOption(i); }},
        {1, "Opt_Alb_Fle_Tbr_Frame", 1, "Show File &Name, Date, SeqNo", Ticked,
         [](frmMain &f, int i) { f.ToggleShowOption(i); }},
        {1, "Opt_Alb_Fle_Tbr_Frame", 2, "Show &ToolBar", Ticked, [](frmMain &f, int i) { f.ToggleShowOption(i); }},
        {1, "Opt_Alb_Fle_Tbr_Frame", 3, "Show Photo or Mo&vie Frame", Ticked,
         [](frmMain &f, int i) { f.ToggleShowOption(i); }},
        {1, "Opt_Frame_Color", -1, "    &Frame Color", Shown, [](frmMain &f, int) { f.Opt_Frame_Color_Click(); }},
        {1, "Opt_F_Rim_Size", -1, "    Min. Frame Si&ze in inch", Disabled, nullptr},
        {2, "Opt_f_RimSize", 0, "0.0&6", Shown, [](frmMain &f, int i) { f.Opt_f_RimSize_Click(i); }},
        {2, "Opt_f_RimSize", 1, "0.1&0", Shown, [](frmMain &f, int i) { f.Opt_f_RimSize_Click(i); }},
        {2, "Opt_f_RimSize", 2, "0.&25", Ticked, [](frmMain &f, int i) { f.Opt_f_RimSize_Click(i); }},
        {2, "Opt_f_RimSize", 3, "0.&50", Shown, [](frmMain &f, int i) { f.Opt_f_RimSize_Click(i); }},
        {2, "Opt_f_RimSize", 4, "0.&75", Shown, [](frmMain &f, int i) { f.Opt_f_RimSize_Click(i); }},
        {2, "Opt_f_RimSize", 5, "&1.00", Shown, [](frmMain &f, int i) { f.Opt_f_RimSize_Click(i); }},
        {1, "Opt4", -1, "-", Shown, nullptr},
        {1, "Opt_Date_DMY", -1, "&Date Format dd.mm.yyyy", Shown, [](frmMain &f, int) { f.Opt_Date_DMY_Click(); }},
        {1, "Opt_Font", -1, "&Larger font for Outline", Hidden, [](frmMain &f, int) { f.Opt_Font_Click(); }},

        {0, "Sys_Tol", -1, " &Tools", Shown, nullptr},
        {1, "Tol_Diary", -1, "Calendar and &Diary", Shown,
         [](frmMain &f, int) { ShowFormModeless(QStringLiteral("frmDiary"), &f); }},
        {1, "Tol_Directory", -1, "Cont&acts", Shown,
         [](frmMain &f, int) { ShowFormModeless(QStringLiteral("frmAddress"), &f); }},
        {1, "Tol1", -1, "-", Hidden, nullptr},
        {1, "Tol_MIDI", -1, "&Sequence Player .MIDI", Hidden,
         [](frmMain &f, int) {
             // The three audio items share one player window and differ only in the caption and
             // the filter. The filter is a text to show and a file pattern, parted by a bar.
             f.OpenAudioPlayer(QStringLiteral("Music (MIDI) Player"), QStringLiteral("MIDI File (*.mid)|*.mid"));
         }},
        {1, "Tol_MP3", -1, "&MP3 Player", Hidden,
         [](frmMain &f, int) {
             f.OpenAudioPlayer(QStringLiteral("MP3 Player"), QStringLiteral("MP3 File (*.mp3)|*.mp3"));
         }},
        {1, "Tol_Other_Audio", -1, "&Other Audio Player", Hidden,
         [](frmMain &f, int) {
             f.OpenAudioPlayer(QStringLiteral("Other Audio Player"), QStringLiteral("Other File (*.*)|*.*"));
         }},
        {1, "Tol31", -1, "-", Hidden, nullptr},
        {1, "Tol_BkupAdr", -1, "&Backup Address Book", Hidden,
         [](frmMain &, int) { WindowHooks::backupAddressBook(); }},
        {1, "Tol_RestoreAdr", -1, "&Restore Address Book", Hidden,
         [](frmMain &, int) { WindowHooks::restoreAddressBook(); }},
        {1, "Tol2", -1, "-", Shown, nullptr},
        {1, "Tol_Compact", -1, "&Compact Database upon Exit", Shown,
         [](frmMain &f, int) { flipTick(f.item(QStringLiteral("Tol_Compact"))); }},
        {1, "Tol_Convert60", -1, "&Upgrade Database to V8.2 (re-run)", Shown,
         [](frmMain &f, int) { flipTick(f.item(QStringLiteral("Tol_Convert60"))); }},

        {0, "Sys_Win", -1, "&Window", Hidden, nullptr},
        {1, "Win_Diary", -1, "&Calendar/diary", Disabled,
         [](frmMain &f, int) { RestoreForm(QStringLiteral("frmDiary"), &f); }},
        {1, "Win_Adr", -1, "Contacts", Disabled,
         [](frmMain &f, int) { RestoreForm(QStringLiteral("frmAddress"), &f); }},
        {1, "Win_WAV", -1, "&MIDI/MP3/Other Player", Hidden | Disabled, [](frmMain &f, int) { f.ShowPlayerWindow(); }},
        {1, "Win1", -1, "-", Shown, nullptr},
        {1, "Win_Share", -1, "Album &Sharing And Copying", Hidden | Disabled, nullptr},
        {1, "Win_Guide", -1, "&User Guide", Disabled, nullptr},

        {0, "Sys_help", -1, "&Help", Shown, nullptr},
        {1, "hlp_Feature", -1, "&Product Features", Shown, [](frmMain &f, int) { f.ShowHelpTopic(1501, true); }},
        {1, "hlp1", -1, "-", Shown, nullptr},
        {1, "hlp_Guide", -1, "&User Guide", Shown, [](frmMain &f, int) { f.ShowHelpTopic(190, false); }},
        {1, "hlp2", -1, "-", Shown, nullptr},
        {1, "hlp_Support", -1, "&Obtaining Technical Support ...", Shown,
         [](frmMain &f, int) { f.ShowHelpTopic(1503, true); }},
        {1, "help_Special", -1, "&Special Services", Hidden, [](frmMain &f, int) { f.ShowHelpTopic(1504, true); }},
        {1, "hlp4", -1, "-", Shown, nullptr},
        {1, "hlp_About", -1, "&About This Product", Shown, [](frmMain &f, int) { f.hlp_About_Click(); }},
        {1, "Hlp_Edit", -1, "&Help Edit", Shown, nullptr},
    };
    // The table is a static local, built on the first call and kept until the program ends, so the
    // reference stays valid for the caller.
    return rows;
}

// One toolbar button by position: caption, key, tag (its leading number picks the action) and
// tooltip; a row without a caption is a separator.
struct ButtonRow
{
    // Also decides the kind of row: buildToolbar tests this pointer alone, and the other three are
    // read only when it is set.
    const char *caption;
    // Picks the picture and is kept on the button as its "Key" property. It can differ from the
    // caption: the "Size" button has the key "Pic No.", so neither can stand in for the other.
    const char *key;
    // Kept as text, and a blank may follow the number, as in "1 ". The numbers do not follow the
    // buttons' order: "Update" has 4 but stands after "Record" with 6.
    const char *tag;
    const char *tooltip;
};

// Positions count from 1 and separators count too: the opening separator is 1, "Index On" 2,
// "Index Off" 3, "Slideshow" 18 and "Stop" 19. buildToolbar uses those four numbers directly, so a
// row added or removed before them means changing the numbers there as well.
const ButtonRow toolbarRows[] = {
    {nullptr, nullptr, nullptr, nullptr},
    {"Index On", "OutlineOn", "1 ", "Show Album/Subject Index"},
    {"Index Off", "OutlineOff", "2", "Hide Album/Subject Index"},
    {"New", "New", "21", "Create New Album/Subject"},
    {"Add", "Add", "3", "Add photos/movies to existing Subject "},
    {nullptr, nullptr, nullptr, nullptr},
    {"Details", "Details", "5", "Modify photo/movie details (notes, date, addr, etc)"},
    {"Record", "Record", "6", "Record voice message"},
    {"Update", "Update", "4", "Replace photo/movie (re-scan/re-link)"},
    {nullptr, nullptr, nullptr, nullptr},
    {"Contacts", "Phone", "7", "Address Book"},
    {"Calendar", "Diary", "8", "Calendar and Diary"},
    {"Share", "Share", "18", "Allbum Sharing and Copying"},
    {"Pagewright", "Pagewright", "20", "Generate Album As Web Pages"},
    {"Print", "Print", "14", "Print menu"},
    {nullptr, nullptr, nullptr, nullptr},
    {"Size", "Pic No.", "9", "Select number of  photos/movies per screen"},
    {"Slideshow", "Play", "10", "Start Slideshow In Full Screen"},
    {"Stop", "Stop", "11", "Stop automatic photo/movie display"},
    {nullptr, nullptr, nullptr, nullptr},
    {"Previous", "Prev", "12", "Display previous photo/movie or previous screen"},
    {"Next", "Next", "13", "Display next photo/movie or next screen"},
    {"Find", "Search", "19", "Find photos and movies"},
    {nullptr, nullptr, nullptr, nullptr},
    {"Help", "Help", "16", "User Guide"},
    {nullptr, nullptr, nullptr, nullptr},
};

// At 96 dots per inch, with 15 twips to the pixel, this is 45 pixels.
constexpr qint32 ToolbarHeightTwips = 675;

} // namespace

frmMain::frmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vantrel Mnemora V8.2"));
    // Only a first size; RestoreMainWindow puts the saved placement in its stead later.
    resize(1024, 720);

    // The frame offers no menu of its own toolbar to switch it: the Options menu does.
    setContextMenuPolicy(Qt::NoContextMenu);

    // The window's central area, in which the album page window is later shown as a child. It must
    // exist before connectHandlers, which puts an event filter on its viewport.
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_mdi);

    // The main command timer: one-shot, its handler disables it first.
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 100, false);
    // The first activation's steps, each at the next turn of the event loop (tickSoon).
    m_startTimer = new FormTimer(this, QStringLiteral("StartStep"), 1, false);
    // Like the timers, the dialog is a child of the window and goes with it, so there is no
    // destructor to free them.
    m_cmdDialog1 = new CommonDialog(this, QStringLiteral("cmdDialog1"));

    // The menus come before connectHandlers because the two slideshow items connected there are
    // found by name among the items made here.
    buildMenus();
    buildToolbar();
    connectHandlers();
}

void frmMain::connectHandlers()
{
    // The filter sits on the viewport and not on the QMdiArea itself, because the viewport is the
    // inner area the page window has to fill. clientSize measures the same widget, so the two
    // agree.
    m_mdi->viewport()->installEventFilter(this);
    // A tick of the command timer runs whatever is waiting: the exit after a close request, or
    // else the code another window has left. The timer is made stopped, so nothing happens until
    // someone starts it.
    connect(m_timer1, &FormTimer::timeout, this, Guarded(this, [this] { RunPendingMainAction(); }));
    // Activation comes each time the window gets the focus back, not just at the start, so
    // FirstActivate itself has to see to it that its work is done once.
    OnFormActivate(this, Guarded(this, [this] { FirstActivate(); }));
    // FirstActivate does the first part of the start, and this timer carries the rest, one step a
    // tick. The connection stands before any activation can arrive, so no step is lost.
    connect(m_startTimer, &FormTimer::timeout, this, Guarded(this, [this] { runStartStep(); }));
    // These two rows have no handler in the table, so buildMenus passes them over. An item should
    // get its handler in one place only: with one in the table as well, buildMenus would connect
    // it too.
    OnMenuClick(item(QStringLiteral("Slide_Start")), Guarded(this, [this] { StartFullScreenSlideshow(); }));
    OnMenuClick(item(QStringLiteral("Slide_Settings")), Guarded(this, [this] { Slide_Settings_Click(); }));
    // The end of the desktop session asks as a close does; the session is not held up.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { DeferClose(); });
}

QAction *frmMain::item(const QString &name) const
{
    // The name is matched when the program runs, against the object names given to the items when
    // the menus were built. The compiler cannot catch a misspelt name, so take it from the table,
    // with its exact case: "Edit_Delete" and "Edt_Notes" begin differently, and so do "Vw_Size"
    // and "vw_Fit".
    return Control<QAction>(this, name);
}

QAction *frmMain::item(const QString &arrayName, int index) const
{
    // The index is the one written in the table, not a place in the list, and it need not run on
    // from 0. "Vw_Note_Size" has 2, 3, 4, 5 and 8, each the divisor of its window share, and
    // "Vw_Note_Pos" starts at 1. A loop from 0 over such an array would ask for members that do
    // not exist.
    return ArrayControl<QAction>(this, arrayName, index);
}

// Lets other windows name an item by an enum value, so that the name strings stay inside this
// class. A new value of Item needs a case here; until it has one, its callers get null.
QAction *frmMain::menuItem(Item which) const
{
    switch (which) {
    case Item::NewAlbum:
        return item(QStringLiteral("Alb_New"));
    case Item::ActualSize:
        return item(QStringLiteral("vw_ActualSize"));
    case Item::FitInWindow:
        return item(QStringLiteral("vw_Fit"));
    case Item::Stretch:
        return item(QStringLiteral("vw_Stretch"));
    case Item::StretchKeepRatio:
        return item(QStringLiteral("vw_Stretch2"));
    case Item::BackgroundMusic:
        return item(QStringLiteral("Opt_Music"));
    case Item::DateDMY:
        return item(QStringLiteral("Opt_Date_DMY"));
    case Item::DiaryWindow:
        return item(QStringLiteral("Win_Diary"));
    case Item::AddressWindow:
        return item(QStringLiteral("Win_Adr"));
    case Item::MusicPlayer:
        return item(QStringLiteral("Win_WAV"));
    case Item::NotesHidden:
        return item(QStringLiteral("Vw_Note_None"));
    case Item::NotesShown:
        return item(QStringLiteral("Vw_Note_Yes"));
    case Item::GuideWindow:
        return item(QStringLiteral("Win_Guide"));
    case Item::GuideHelp:
        return item(QStringLiteral("hlp_Guide"));
    case Item::FeatureHelp:
        return item(QStringLiteral("hlp_Feature"));
    }
    // Reached only for a value without a case above. The switch has no default on purpose of none
    // being needed: compilers that check enum switches can then report a missing case.
    return nullptr;
}

// The same for members of item arrays. The index goes on unchecked, so callers must keep to what
// the table holds: 0 to 9 for DisplayStyle, 0 to 2 for SortSequence and ImageColor, 0 and 1 for
// AutoPlay, and 0 to 3 for ShowOptions.
QAction *frmMain::menuItem(ItemArray which, int index) const
{
    switch (which) {
    case ItemArray::DisplayStyle:
        return item(QStringLiteral("Vw_Style"), index);
    case ItemArray::SortSequence:
        return item(QStringLiteral("Vw_SortSeq"), index);
    case ItemArray::AutoPlay:
        return item(QStringLiteral("Ply_AutoPlay"), index);
    case ItemArray::ImageColor:
        return item(QStringLiteral("br_ImgColor"), index);
    case ItemArray::ShowOptions:
        return item(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), index);
    }
    return nullptr;
}

QSize frmMain::clientSize() const
{
    // The viewport's size leaves out the menu bar, the toolbar and the window's border, so it is
    // the room a child window really has. It is in pixels, not twips.
    return m_mdi->viewport()->size();
}

void frmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    const std::vector<MenuRow> &rows = menuRows();
    // Gives one action for each row, in the rows' order; the loop below relies on that when it
    // pairs items[r] with rows[r].
    const std::vector<QAction *> items = BuildMenuBar(bar, rows, BarMenuNaming::AsSubmenu);
    for (size_t r = 0; r < rows.size(); ++r) {
        // Menu headings, separators and the items connected elsewhere have no handler and are left
        // without a connection here.
        if (rows[r].handler) {
            const ItemHandler handler = rows[r].handler;
            const int index = rows[r].index;
            // The handler and index are copied into the closure, since the click comes long after
            // the loop has ended. A click on "&6 Photos/Movies Per Page" calls its handler with
            // index 3, which calls SetDisplayStyle(3); for a single item the -1 is passed and
            // ignored.
            OnMenuClick(items[r], Guarded(this, [this, handler, index] { handler(*this, index); }));
        }
    }
}

void frmMain::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Refuses the context menu outright. The window's own NoContextMenu setting would instead hand
    // the request on to a parent.
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    const int height = twipsToPixels(ToolbarHeightTwips);
    m_toolbar->setFixedHeight(height);
    // Multiplied before dividing, as these are whole numbers: a height of 45 gives 90 / 5 = 18
    // pixels, whereas 2 / 5 worked out first would be 0. The rest of the fixed height is left for
    // the caption under the icon.
    m_toolbar->setIconSize(QSize(height * 2 / 5, height * 2 / 5));
    QFont small = m_toolbar->font();
    // A font of 10 points becomes 8.5. This is done before the widths are compared further down,
    // because the captions' size decides them.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_toolbar->setFont(small);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    for (const ButtonRow &row : toolbarRows) {
        if (!row.caption) {
            // A separator is an action of the toolbar like a button, so it takes up a position and
            // keeps the toolbar's numbering in step with the table's.
            m_toolbar->addSeparator();
            continue;
        }
        const QString key = QLatin1String(row.key);
        // The toolbar owns the new action, so the pointer caught by the click handler below stays
        // good as long as the button can be clicked.
        QAction *button = m_toolbar->addAction(ToolbarIcon(key), QLatin1String(row.caption));
        button->setToolTip(PlainToolTip(QLatin1String(row.tooltip)));
        button->setProperty("Key", key);
        // The tag goes on the action because RunToolbarButton is given only the action and works
        // out from it what to do. One handler thus serves every button, and a new button needs a
        // row here and a tag number known there.
        button->setProperty("Tag", QLatin1String(row.tag));
        OnMenuClick(button, Guarded(this, [this, button] { RunToolbarButton(button); }));
        // Sharing is a command the program does not have (its menu twin is hidden): its button
        // is not offered.
        if (key == QLatin1String("Share"))
            button->setEnabled(false);
    }
    // The buttons that stand in for each other (Index On and Index Off, Slideshow and Stop) have
    // one width, the wider one's: the buttons after them keep their places whichever shows, so
    // that a click aimed at Next while a page loads does not land on Find.
    for (const auto &[first, second] : {std::pair{2, 3}, std::pair{18, 19}}) {
        // The width belongs to the widget that the toolbar made for the action, not to the action
        // itself. The toolbar may have no widget for it, and such a pair is skipped.
        QWidget *a = m_toolbar->widgetForAction(ToolbarButton(m_toolbar, first));
        QWidget *b = m_toolbar->widgetForAction(ToolbarButton(m_toolbar, second));
        if (!a || !b)
            continue;
        // If one of the pair asks for 62 pixels and the other for 48, both get at least 62. The
        // hint covers icon, caption and style, so it has to be taken after the font, icon size and
        // captions are set.
        const int width = std::max(a->sizeHint().width(), b->sizeHint().width());
        a->setMinimumWidth(width);
        b->setMinimumWidth(width);
    }
    // Until the album page window sets them: the outline is on (its "Index Off" shows) and no
    // auto play runs (its "Slideshow" shows).
    ToolbarButton(m_toolbar, 2)->setVisible(false);
    // Hiding leaves the action in the toolbar, so positions such as 21 for "Previous" still hold.
    // Removing it would shift each later button by one.
    ToolbarButton(m_toolbar, 19)->setVisible(false);
}
