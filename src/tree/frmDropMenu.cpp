/*
 * Builds one window whose menu bar holds the popup menus, all from a single static table of rows,
 * and turns a chosen item into a posted command or a direct action. PopupDropMenu puts the owner
 * window in m_owner and shows one menu; a click then runs its row's handler under RunGuarded,
 * while that owner is still set. Tree, picture and address items mostly end in a posted command
 * code, whereas playing, zooming and display sizes also change AlbumView or the page's players
 * first. Globals such as SelNodeKey, FormMode and CommandNodeTag carry the details a posted code
 * has no room for, so handlers set them before they post. Items are found again by name, which
 * ties the names in the table to the lookups below it.
 */
#include "data/AlbumPageModel.h"
#include "data/PhotoPage.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/Posting.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ScreenPointer.h"
#include "tree/AddressTreeOwner.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

using ItemHandler = void (*)(frmDropMenu &form, int index);

using namespace MenuFlag;

// One item: its design (see MenuDesignRow; depths 0 to 2 here), and handler. Items that nothing
// shows have no handler.
using MenuRow = MenuTableRow<frmDropMenu>;

// Pairs the explorer's code with the album page's code for the same action, so one row serves both
// kinds of owner; TreeCommand picks between them at the click.
void treeItem(frmDropMenu &f, qint16 explorerCode, qint16 viewerCode)
{
    f.TreeCommand(explorerCode, viewerCode);
}

// The order of the rows is the order on the screen, and the rows of depth 0 give the positions
// that menuAt and PopupDropMenu count. Index -1 marks an item outside an array. Several handlers
// add the index to a base code, so those codes must stay consecutive: SEL_PIC_Manify 2 posts
// VcZoomIn + 2. SEL_PIC_TURN starts at 1 because VcRotate + 0 is the code SEL_PIC_TURN90 posts.
const std::vector<MenuRow> &menuRows()
{
    static const std::vector<MenuRow> rows = {
        {0, "Sel_Menu", -1, "Drop&Functions", Shown, nullptr},
        {1, "Sel_Open", 0, "&Open", Hidden, nullptr},
        {1, "Sel_Open", 1, "Open &Album starting from this subject", Shown,
         [](frmDropMenu &f, int i) { f.Sel_Open_Click(i); }},
        {1, "Sel_Opt00", -1, "-", Shown, nullptr},
        {1, "Sel_Pswd", -1, "Set and &Unset Password Protection", Shown,
         [](frmDropMenu &f, int) { f.Sel_Pswd_Click(); }},
        {1, "Sel_Opt01", -1, "-", Hidden, nullptr},
        {1, "Sel_Share", -1, "S&haring ...", Hidden, nullptr},
        {1, "Send_email", -1, "Ema&il to Internet recipient", Hidden, nullptr},
        {1, "Sel_Opt2", -1, "-", Shown, nullptr},
        {1, "Sel_Cut", -1, "Cu&t", Shown, [](frmDropMenu &f, int) { treeItem(f, ExCut, VcCutNode); }},
        {1, "Sel_Copy", -1, "&Copy", Shown, [](frmDropMenu &f, int) { treeItem(f, ExCopy, VcCopyNode); }},
        {1, "Sel_Paste", -1, "&Paste", Shown, [](frmDropMenu &f, int) { treeItem(f, ExPaste, VcPasteNode); }},
        {1, "Sel_Opt3", -1, "-", Shown, nullptr},
        {1, "Sel_Del", -1, "&Delete", Shown, [](frmDropMenu &f, int) { treeItem(f, ExDelete, VcDeleteNode); }},
        {1, "Sel_Ren", -1, "Rena&me", Shown, [](frmDropMenu &f, int) { treeItem(f, ExRename, VcRenameNode); }},
        {1, "Sel_Opt4", -1, "-", Shown, nullptr},
        {1, "New_Album", -1, "N&ew Album and Subject", Shown,
         [](frmDropMenu &f, int) { treeItem(f, ExNewAlbum, VcNewAlbumNode); }},
        {1, "new_Photo", -1, "Add Photo and Mo&vie", Shown,
         [](frmDropMenu &f, int) { treeItem(f, ExAddPhotos, VcAddPhotosToNode); }},
        {1, "Sel_Opt5", -1, "-", Shown, nullptr},
        {1, "Sel_Scan", -1, "Sca&n my PC for Photos and Movies", Hidden, nullptr},
        {1, "Send_CD", -1, "Install Photos and Movies + Album Viewer to CD-R", Shown,
         [](frmDropMenu &f, int) { treeItem(f, ExInstallToCD, VcInstallToCD); }},
        {1, "Alb_WebPage", -1, "Publish Photos and Movies As Web Pages", Shown,
         [](frmDropMenu &f, int) { treeItem(f, ExWebPages, VcWebPages); }},
        {1, "Sel_Opt6", -1, "-", Shown, nullptr},
        {1, "Send_Dir", -1, "Copy Photos and Movies to a &Selected Directory", Shown,
         [](frmDropMenu &f, int) { treeItem(f, ExCopyToFolder, VcCopyToFolder); }},
        {1, "Sel_Pro", -1, "P&roperty", Hidden, nullptr},

        {0, "Dsp_Style", -1, "&Display Style", Shown, nullptr},
        {1, "Dsp_Size", 0, "&1 photo/movie per page", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 1, "&2 photos/movies per page", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 2, "&4 photos/movies per page", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 3, "&6 photos/movies per page", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 4, "&8 photos/movies per page", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 5, "&Thumbnail size", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 6, "1.5 &x Thumbnail size", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 7, "2 x Th&umbnail size", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 8, "2.&5 x Thumbnail size", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},
        {1, "Dsp_Size", 9, "3 x T&humbnail size", Shown, [](frmDropMenu &f, int i) { f.Dsp_Size_Click(i); }},

        {0, "SEL_PIC_DROP_MENU", -1, "&PicDrop", Shown, nullptr},
        {1, "Pic_Enlarge", -1, "&Enlarge", Shown, [](frmDropMenu &f, int) { f.Pic_Enlarge_Click(); }},
        {1, "SEL_PIC_Manifying", -1, "&Zoom", Shown, nullptr},
        {2, "SEL_PIC_Manify", 0, "++ &25%", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcZoomIn + i)); }},
        {2, "SEL_PIC_Manify", 1, "-- 2&5%", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcZoomIn + i)); }},
        {2, "SEL_PIC_Manify", 2, "&Original Size", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcZoomIn + i)); }},
        {2, "SEL_PIC_Manify", 3, "O&ther", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcZoomIn + i)); }},
        {1, "Video_Zoom", -1, "&Zoom", Shown, nullptr},
        {2, "Video_ZoomX", 0, "&100%", Shown, [](frmDropMenu &f, int i) { f.Video_ZoomX_Click(i); }},
        {2, "Video_ZoomX", 1, "&Fit to the Window", Shown, [](frmDropMenu &f, int i) { f.Video_ZoomX_Click(i); }},
        {2, "Video_ZoomX", 2, "F&ull Screen", Shown, [](frmDropMenu &f, int i) { f.Video_ZoomX_Click(i); }},
        {2, "Video_ZoomX", 3, "&200%", Shown, [](frmDropMenu &f, int i) { f.Video_ZoomX_Click(i); }},
        {2, "Video_ZoomX", 4, "&300%", Shown, [](frmDropMenu &f, int i) { f.Video_ZoomX_Click(i); }},
        {1, "SEL_PIC01", -1, "-", Shown, nullptr},
        {1, "Pic_Email", -1, "E&mail Photo or Movie", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcEmailSelected); }},
        {1, "Pic_WebPages", -1, "Publish Photos and Movies As Web Pages", Shown,
         [](frmDropMenu &f, int) { f.PictureCommand(VcWebPages); }},
        {1, "SEL_PIC00", -1, "-", Shown, nullptr},
        {1, "Pic_Share", -1, "&Sharing ...", Hidden, nullptr},
        {1, "Pic_Upd_Pic_Info", -1, "&Change Notes, Date, Seq no, spped, etc.", Shown,
         [](frmDropMenu &f, int) { f.PictureCommand(VcPhotoDetails); }},
        {1, "Pic_Record", -1, "&Record Voice Message", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcRecordVoice); }},
        {1, "Pic_Upd", -1, "Replace &Photo or Movie file", Shown, [](frmDropMenu &f, int) { f.Pic_Upd_Click(); }},
        {1, "Pic_Add", -1, "Add Photo and Mo&vie", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcAddPhotos); }},
        {1, "Pic_Delete", -1, "&Delete", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcDeletePhoto); }},
        {1, "Pic_AttachPicFName", -1, "Attach picture to this a&udio file", Shown,
         [](frmDropMenu &f, int) { f.Pic_AttachPicFName_Click(); }},
        {1, "Pic_AddAlbum", -1, "&New Album and Subject", Shown, [](frmDropMenu &f, int) { f.Pic_AddAlbum_Click(); }},
        {1, "SEL_PIC0", -1, "-", Shown, nullptr},
        {1, "Video_Play", -1, "Pla&y", Shown, [](frmDropMenu &f, int) { f.Video_Play_Click(); }},
        {1, "Video_Stop", -1, "Pause/S&top", Shown, [](frmDropMenu &f, int) { f.Video_Stop_Click(); }},
        {1, "Video_Vol", -1, "V&olume", Hidden, nullptr},
        {2, "Video_Vol_P", -1, "++", Shown, nullptr},
        {2, "Video_Vol_M", -1, "--", Shown, nullptr},
        {2, "Video_Mute", -1, "&Mute", Shown, nullptr},
        {1, "Pic_Copy", -1, "Copy Photo to Clipboard", Shown, nullptr},
        {2, "Pic_Copy1", -1, "Whole Photo", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcCopyPicture); }},
        {2, "Pic_Copy2", -1, "Let me select the area", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcSelectArea); }},
        {1, "Pic_Wallp", -1, "Set Photo to Wallpaper", Hidden, nullptr},
        {2, "Pic_Wallpager", 0, "Tile", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcWallpaperTile + i)); }},
        {2, "Pic_Wallpager", 1, "Center", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcWallpaperTile + i)); }},
        {2, "Pic_Wallpager", 2, "Cover Whole Window", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcWallpaperTile + i)); }},
        {2, "Pic_Wallpager", 3, "Remove Wallpaper", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcWallpaperTile + i)); }},
        {1, "SEL_PIC1", -1, "-", Shown, nullptr},
        {1, "SEL_PIC_TURN90", -1, "Rotate -90 degree", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcRotate); }},
        {1, "SEL_PIC_T", -1, "Flip, Invert, Filter", Shown, nullptr},
        {2, "SEL_PIC_ORIGINAL", -1, "Original Photo", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcOriginalPicture); }},
        {2, "SEL_PIC_TURN", 1, "Invert", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcRotate + i)); }},
        {2, "SEL_PIC_TURN", 2, "Flip", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcRotate + i)); }},
        {2, "SEL_PIC_TURN", 3, "Mirror", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcRotate + i)); }},
        {2, "SEL_PIC_T1", -1, "-", Shown, nullptr},
        {2, "SEL_PIC_FILTER", 0, "Filter:Shaper", Hidden, nullptr},
        {2, "SEL_PIC_T2", -1, "-", Hidden, nullptr},
        {2, "SEL_PIC_FILTER", 1, "          Blur", Shown, [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcFilter + i)); }},
        {2, "SEL_PIC_FILTER", 2, "          Emboss", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcFilter + i)); }},
        {2, "SEL_PIC_FILTER", 3, "          Edge Dectect #1", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcFilter + i)); }},
        {2, "SEL_PIC_FILTER", 4, "          Edge Dectect #2", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcFilter + i)); }},
        {2, "SEL_PIC_FILTER", 5, "          Vertical Edge Detect", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcFilter + i)); }},
        {2, "SEL_PIC_FILTER", 6, "          Horizontal Edge Detect", Shown,
         [](frmDropMenu &f, int i) { f.PictureCommand(qint16(VcFilter + i)); }},
        {1, "SEL_PIC2", -1, "-", Shown, nullptr},
        {1, "SEL_PIC_BRIGHT_P", -1, "Brightness ++", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcBrighter); }},
        {1, "SEL_PIC_BRIGHT_M", -1, "Brightness --", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcDarker); }},
        {1, "SEL_PIC_SAVE", -1, "Save Photo with changes", Shown, [](frmDropMenu &f, int) { f.PictureCommand(VcSavePicture); }},
        {1, "SEL_PIC_PHY_DEL", -1, "Delete Physical Photo or Movie File", Shown,
         [](frmDropMenu &f, int) { f.PictureCommand(VcDeleteFile); }},
        {1, "SEL_PIC_F2", -1, "Press F2 for Repeat Move", Hidden, nullptr},
        {1, "SEL_PIC_NEXT", -1, "Press -> to show next one", Hidden, nullptr},

        {0, "Sel_PMenu", -1, "&AutoPlay", Shown, nullptr},
        {1, "Sel_AutoPlay", 0, "&Display next Photo/Movie automatically", Shown, nullptr},
        {1, "Sel_AutoPlay", 1, "&Start Slide Show", Shown, nullptr},
        {1, "Sel_AutoPlay", 2, "-", Shown, nullptr},
        {1, "Sel_AutoPlay", 3, "S&lide Show Settings", Shown, nullptr},

        {0, "Adr_Menu", -1, "&Address", Shown, nullptr},
        {1, "Adr_Add", -1, "&Add", Shown, [](frmDropMenu &f, int) { f.AdrCommand(AcNewFolder); }},
        {1, "Adr_Rename", -1, "&Rename", Shown, [](frmDropMenu &f, int) { f.Adr_Rename_Click(); }},
        {1, "Adr_Delete", -1, "&Delete", Shown, [](frmDropMenu &f, int) { f.AdrCommand(AcDeleteFolder); }},
        {1, "Adr_Move", -1, "&Move to another folder", Shown, [](frmDropMenu &f, int) { f.AdrCommand(AcMoveAddress); }},
    };
    return rows;
}

// Where the design put the window; the attach picker opens there.
constexpr int DesignLeftTwips = 165;
// At 15 twips to the pixel, 165 by 855 twips is the point 11, 57 in pixels.
constexpr int DesignTopTwips = 855;

// A cell's player and picture on the album page; nullptr where the page has no such member.
MediaView *cellPlayer(int cell)
{
    // The page is asked for at each call and not kept, so a page closed in between gives nullptr.
    // visibleFlag reads that as not visible, which spares the callers a test of their own.
    PhotoPage *page = AlbumPage();
    return page ? page->cellPlayer(cell) : nullptr;
}

ImageView *cellPicture(int cell)
{
    PhotoPage *page = AlbumPage();
    return page ? page->cellPicture(cell) : nullptr;
}

// A control's own Visible flag, whether or not its window is on the screen.
bool visibleFlag(const QWidget *control)
{
    // A null control counts as hidden; Video_Play_Click and Video_Stop_Click rely on this before
    // they use the player.
    if (!control)
        return false;
    // isVisible() is false while an ancestor is hidden, so the control is asked how it stands
    // towards its parent alone. A control without a parent has just its own state.
    return control->parentWidget() ? control->isVisibleTo(control->parentWidget()) : control->isVisible();
}

// A negative SelCell, no cell chosen, falls back to cell 0, so play and stop then work on the
// first cell.
qint16 selectedCell()
{
    return AlbumView.SelCell < 0 ? qint16(0) : AlbumView.SelCell;
}

// The explorer dialog as the picture picker; its load reads the mode globals set before.
QWidget *newPickerExplorer(QWidget *owner)
{
    return new frmSelect(owner);
}

} // namespace

frmDropMenu::frmDropMenu(QWidget *parent)
    : QWidget(parent)
{
    // LoadedDropMenu looks the window up by this name; the two strings must change together.
    setObjectName(QStringLiteral("frmDropMenu"));
    setWindowTitle(QStringLiteral("frmDropMenu"));
    MarkAsForm(this);
    move(twipsToPixels(QPoint(DesignLeftTwips, DesignTopTwips)));
    buildMenus();
    // The mode is read once, when the window is made, and DropMenu keeps that window; a later
    // change of PickerMode leaves these items as they are. The result of item() is used without a
    // test, so each name in the list has to be a row of the table.
    if (PickerMode) {
        for (const char *name : {"Send_email", "Send_CD", "Alb_WebPage", "Send_Dir", "new_Photo", "New_Album",
                                 "Sel_Share", "Pic_Share", "Pic_WebPages"})
            item(QLatin1String(name))->setEnabled(false);
    }
}

// BuildMenuBar gives back one action per row in row order, so rows[r] and items[r] belong
// together. The rows live in a static vector and outlast the menu bar.
void frmDropMenu::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    const std::vector<MenuRow> &rows = menuRows();
    // A menu of the bar is what a popup shows: the list carries the menu's name.
    const std::vector<QAction *> items = BuildMenuBar(m_menuBar, rows, BarMenuNaming::ListOnly);
    for (size_t r = 0; r < rows.size(); ++r) {
        // Headings, separators and items without a handler get no connection, so a click on them
        // does nothing here.
        if (rows[r].handler && items[r]) {
            const ItemHandler handler = rows[r].handler;
            const int index = rows[r].index;
            // The handler and the index are copied into the click, but m_owner is read through
            // this when the click comes. The menu is built once and then works for whichever
            // window PopupDropMenu has set.
            OnMenuClick(items[r], [this, handler, index] {
                RunGuarded(m_owner, [this, handler, index] { handler(*this, index); });
            });
        }
    }
}

QAction *frmDropMenu::item(const QString &name) const
{
    // The cache can change in a const method because m_found is mutable. A QPointer turns null
    // when its action is deleted, which leads to a new search. A name that matches nothing stays
    // null as well, so it is searched for again at the next call and gives nullptr.
    QPointer<QAction> &found = m_found[name];
    // A kept item still bears its name (an item gone, or renamed, is looked for again).
    if (!found || found->objectName() != name)
        found = Control<QAction>(this, name);
    return found;
}

QAction *frmDropMenu::item(const QString &arrayName, int index) const
{
    // Member 5 of Dsp_Size is looked up as "Dsp_Size_5", and is cached under that full name.
    return item(ArrayMemberName(arrayName, index));
}

QAction *frmDropMenu::item(Item which) const
{
    switch (which) {
    case Item::Open:
        // Member 1 is the visible Open item with a handler; member 0 is hidden in the table.
        return item(QStringLiteral("Sel_Open"), 1);
    case Item::Cut:
        return item(QStringLiteral("Sel_Cut"));
    case Item::Copy:
        return item(QStringLiteral("Sel_Copy"));
    case Item::Paste:
        return item(QStringLiteral("Sel_Paste"));
    case Item::Delete:
        return item(QStringLiteral("Sel_Del"));
    case Item::Rename:
        return item(QStringLiteral("Sel_Ren"));
    case Item::NewAlbum:
        return item(QStringLiteral("New_Album"));
    case Item::NewPhoto:
        return item(QStringLiteral("new_Photo"));
    case Item::SendToFolder:
        return item(QStringLiteral("Send_Dir"));
    case Item::SendToCD:
        return item(QStringLiteral("Send_CD"));
    case Item::SendByMail:
        return item(QStringLiteral("Send_email"));
    case Item::WebPage:
        return item(QStringLiteral("Alb_WebPage"));
    case Item::AttachFileName:
        return item(QStringLiteral("Pic_AttachPicFName"));
    case Item::Play:
        return item(QStringLiteral("Video_Play"));
    case Item::Stop:
        return item(QStringLiteral("Video_Stop"));
    case Item::MovieZoom:
        return item(QStringLiteral("Video_Zoom"));
    case Item::CopyPicture:
        return item(QStringLiteral("Pic_Copy"));
    case Item::Wallpaper:
        return item(QStringLiteral("Pic_Wallp"));
    case Item::Turn:
        // This is the single rotate item. The members of SEL_PIC_TURN sit in the flip submenu and
        // are not reached through this enum.
        return item(QStringLiteral("SEL_PIC_TURN90"));
    case Item::SavePicture:
        return item(QStringLiteral("SEL_PIC_SAVE"));
    case Item::Brighter:
        return item(QStringLiteral("SEL_PIC_BRIGHT_P"));
    case Item::Darker:
        return item(QStringLiteral("SEL_PIC_BRIGHT_M"));
    case Item::Magnify:
        // The item that opens the zoom submenu, so hiding or disabling it covers the four
        // SEL_PIC_Manify members at once.
        return item(QStringLiteral("SEL_PIC_Manifying"));
    case Item::RecordVoice:
        return item(QStringLiteral("Pic_Record"));
    case Item::PictureSeparator:
        return item(QStringLiteral("SEL_PIC2"));
    case Item::PictureWebPages:
        return item(QStringLiteral("Pic_WebPages"));
    }
    // Reached for a value outside the enum alone. With no default case, a compiler can warn when
    // an enumerator is added without its name here.
    return nullptr;
}

QAction *frmDropMenu::movieZoomItem(int index) const
{
    return item(QStringLiteral("Video_ZoomX"), index);
}

QAction *frmDropMenu::displaySizeItem(int index) const
{
    return item(QStringLiteral("Dsp_Size"), index);
}

void frmDropMenu::showAddressItems(AddressNode node, bool emptyFolder)
{
    // All four items are set at each call, so nothing of an earlier opening stays. A folder with
    // contents shows Rename and Add but not Delete or Move; for a contact emptyFolder has no
    // effect and Move alone is shown.
    const bool folder = node == AddressNode::Folder;
    item(QStringLiteral("Adr_Rename"))->setVisible(folder);
    item(QStringLiteral("Adr_Add"))->setVisible(folder);
    item(QStringLiteral("Adr_Delete"))->setVisible(folder && emptyFolder);
    item(QStringLiteral("Adr_Move"))->setVisible(!folder);
}

QMenu *frmDropMenu::menuAt(int index) const
{
    // Positions count the bar's actions from 0, in the order of the table's depth 0 rows. A menu
    // put in between would shift those after it, and with them the indexes the openers pass.
    const QList<QAction *> menus = m_menuBar->actions();
    if (index < 0 || index >= menus.size())
        return nullptr;
    return menus.at(index)->menu();
}

// ---- menu 0 -------------------------------------------------------------------------------

void frmDropMenu::TreeCommand(qint16 explorerCode, qint16 viewerCode)
{
    // The key is kept before anything is posted, since the command runs later and SelNodeKey may
    // have moved on by then. The explorer gets its code alone and depends on this copy; the viewer
    // is handed the key as well. With no owner the cast gives nullptr, and the viewer's code is
    // posted with a null owner.
    CommandNodeTag = SelNodeKey;
    // The command goes to the window the popup was opened for, as that window's kind of command.
    if (auto *explorer = qobject_cast<frmSelect *>(m_owner.data()))
        explorer->postCommand(explorerCode);
    else
        PostViewerCommand(viewerCode, m_owner, SelNodeKey);
}

void frmDropMenu::Sel_Open_Click(int index)
{
    // For index 1, the one member of Sel_Open with a handler, the explorer gets code 1 and the
    // viewer code 144.
    TreeCommand(qint16(index), qint16(index + 143));
}

void frmDropMenu::Sel_Pswd_Click()
{
    // Set here because this handler goes round TreeCommand, which otherwise keeps the key.
    CommandNodeTag = SelNodeKey;
    // Always to the album page window, even while the explorer owns the other items.
    PostViewerCommand(VcPasswords, nullptr, SelNodeKey);
}

// ---- menu 1 -------------------------------------------------------------------------------

void frmDropMenu::Dsp_Size_Click(int index)
{
    // The outline stays as it is through the new layout.
    LayoutKeepsOutline = true;
    // The item's index is the style number itself, so the order of the Dsp_Size rows is part of
    // what AlbumView stores: "4 photos/movies per page" is style 2.
    AlbumView.Pos.VwStyleIdx = qint16(index);
    AlbumView.Pos.PageCmd = PageRedisplay;
    // Both cursors go back to their bookmarks before GotoPhotoRec reads the page again. A cursor
    // that is not open, or has no bookmark yet, is left where it is.
    if (PageRows().RsPhoto && PageRows().BmPhoto)
        PageRows().RsPhoto->setBookmark(*PageRows().BmPhoto);
    if (PageRows().RsAlbum && PageRows().BmAlbum)
        PageRows().RsAlbum->setBookmark(*PageRows().BmAlbum);
    // A failure with words is shown by the step itself.
    (void)GotoPhotoRec(AlbumView, false);
}

// ---- menu 2 -------------------------------------------------------------------------------

void frmDropMenu::PictureCommand(qint16 code)
{
    // The owner is not passed on here, unlike TreeCommand and Video_ZoomX_Click, so
    // PostViewerCommand's own default decides where the code goes.
    PostViewerCommand(code);
}

void frmDropMenu::Pic_Enlarge_Click()
{
    // FormMode is shared by several dialogs; a value such as DmReplaceFile left by Pic_Upd_Click
    // would otherwise still be in force when the posted command runs.
    FormMode = DmNormal;
    PostViewerCommand(VcEnlarge);
}

void frmDropMenu::Pic_Upd_Click()
{
    // The mode must be in place before the dialog opens. This item runs the dialog directly for
    // the owner instead of posting a command.
    FormMode = DmReplaceFile;
    SetScreenBusy(true);
    WindowHooks::showAddPhoto(m_owner);
    // The dialog has closed: no hourglass is left behind, whatever it did with it.
    SetScreenBusy(false);
}

void frmDropMenu::Pic_AttachPicFName_Click()
{
    // Both modes are set before the explorer is made, because its constructor reads them:
    // PickerMode hides the display box, and AttachPictureMode hides the selection level box and
    // Help.
    AttachPictureMode = true;
    PickerMode = true;
    // Held by a QPointer because the dialog could be gone when the modal loop ends; deleting
    // nullptr then does nothing.
    QPointer<QWidget> explorer = newPickerExplorer(this);
    // Replaces the centred place that the explorer's constructor chose for picker mode.
    explorer->move(pos());
    // The popup window is never on the screen, so the picker stays where it was put.
    ShowModal(explorer, this);
    delete explorer.data();
    AttachPictureMode = false;
    // The explorer's constructor sets DlgCancelled to true and its OK button clears it, in this
    // mode after the cover picture has been written. Cancel or the close box therefore leaves the
    // cell undrawn.
    if (!DlgCancelled)
        PostViewerCommand(VcRedisplayCell);
}

void frmDropMenu::Pic_AddAlbum_Click()
{
    // The page's current names are copied at the click, so the command that runs later finds the
    // album and subject the user was looking at. FormMode has to be set before the post for the
    // same reason.
    TargetAlbum = AlbumView.CurAlbumName;
    TargetSubject = AlbumView.CurSubjectName;
    FormMode = DmPresetAlbum;
    PostViewerCommand(VcNewAlbumAndAdd);
}

void frmDropMenu::Video_Play_Click()
{
    // A cell with both player and picture visible holds a sound, one with the player alone a
    // movie. With four cells and a sound in cell 1, cells 0, 2 and 3 are looked at and those that
    // hold a sound are stopped; a movie started here stops nothing.
    const qint16 cell = selectedCell();
    MediaView *player = cellPlayer(cell);
    if (!visibleFlag(player))
        return;
    if (visibleFlag(cellPicture(cell))) {
        // A sound: the page's other sounds stop; movies play on.
        for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
            // The chosen cell is left out, so a sound that is already playing goes on without a
            // break.
            if (i == cell)
                continue;
            MediaView *other = cellPlayer(i);
            if (visibleFlag(other) && visibleFlag(cellPicture(i)))
                other->Stop();
        }
    }
    // Play is left out in state 2, the state in which the explorer's OK button stops its own
    // player.
    if (player->PlayState() != 2)
        player->Play();
}

void frmDropMenu::Video_Stop_Click()
{
    const qint16 cell = selectedCell();
    MediaView *player = cellPlayer(cell);
    if (!visibleFlag(player))
        return;
    // The same test as in Video_Play_Click: a sound is stopped, while a movie is paused.
    if (visibleFlag(cellPicture(cell)))
        player->Stop();
    else
        player->Pause();
}

void frmDropMenu::Video_ZoomX_Click(int index)
{
    QAction *chosen = item(QStringLiteral("Video_ZoomX"), index);
    // Choosing the zoom that is already ticked does nothing, so the cell is not drawn again. Full
    // Screen bears no tick and therefore goes through each time.
    if (IsTicked(chosen))
        return;
    // The bound covers the five Video_ZoomX rows and must grow with them. Going from 100% to Full
    // Screen clears all five ticks, stores 2 in VideoZoomIdx and FormMode, and leaves none ticked.
    for (int i = 0; i <= 4; ++i)
        SetTicked(item(QStringLiteral("Video_ZoomX"), i), false);
    AlbumView.VideoZoomIdx = qint16(index);
    // "Full Screen" asks for the enlarge window; it is never a state to tick.
    if (index != 2)
        SetTicked(chosen, true);
    // FormMode carries the zoom index to the redisplay command, which is posted to the popup's
    // owner.
    FormMode = qint16(index);
    PostViewerCommand(VcRedisplayCell, m_owner);
}

// ---- menu 4 -------------------------------------------------------------------------------

void frmDropMenu::AdrCommand(qint16 command)
{
    // With no popup open, or its owner gone, the command is dropped, because it has no address
    // window to go to.
    if (m_owner)
        PostAdrCommand(command, m_owner);
}

void frmDropMenu::Adr_Rename_Click()
{
    // An owner that is no AddressTreeOwner gives nullptr here, as does no owner, and the rename is
    // then left out.
    AddressTreeOwner *owner = dynamic_cast<AddressTreeOwner *>(m_owner.data());
    if (!owner)
        return;
    QTreeWidget *tree = owner->addressTree();
    QTreeWidgetItem *node = tree->currentItem();
    if (!node)
        return;
    // Tree items are not editable by default, and editItem needs the flag to open its editor. The
    // flag stays on the node after the edit.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    tree->editItem(node, 0);
}

// ---- opening ------------------------------------------------------------------------------

frmDropMenu *DropMenu()
{
    // The window has no parent, so the end of another window does not take it along. Should it be
    // deleted all the same, the QPointer turns null and the next call makes a new one.
    static QPointer<frmDropMenu> loaded;
    if (!loaded)
        loaded = new frmDropMenu;
    return loaded;
}

frmDropMenu *LoadedDropMenu()
{
    // A form of another class under this name also gives nullptr, so a caller can test the result
    // alone.
    return qobject_cast<frmDropMenu *>(FindForm(QStringLiteral("frmDropMenu")));
}

qint16 DropMenuPixel(float twips, float twipsPerPixel)
{
    // The quotient is cut towards zero, not rounded: 1000 twips at 15 to the pixel is pixel 66,
    // and -20 twips is pixel -1. A half goes to the even number first, so 22.5 twips counts as 22
    // and gives pixel 1.
    const qint32 whole = roundHalfEven(double(twips));
    // A ratio of zero or less, not yet measured for instance, is taken as 15.
    qint32 ratio = roundHalfEven(double(twipsPerPixel > 0 ? twipsPerPixel : 15.0f));
    // A small positive ratio such as 0.4 rounds to 0 and would divide by zero; it is raised to 1.
    if (ratio <= 0)
        ratio = 1;
    return qint16(whole / ratio);
}

QPoint DropMenuPoint(float x, float y)
{
    return QPoint(DropMenuPixel(x, TwipsPerPixel), DropMenuPixel(y, TwipsPerPixel));
}

void PopupDropMenu(float x, float y, qint16 index, QWidget *owner)
{
    // The first popup makes the window here. A position outside the bar, or one without a menu,
    // returns before the owner is touched.
    frmDropMenu *form = DropMenu();
    QMenu *menu = form->menuAt(index);
    if (!menu)
        return;
    // The chosen item runs before the menu returns: for this owner alone.
    const QScopedValueRollback<QPointer<QWidget>> forOwner(form->m_owner, QPointer<QWidget>(owner));
    // This call returns when the menu has closed. forOwner then puts back the former m_owner, also
    // when an exception passes through, which keeps the outer owner when one popup is opened
    // during another.
    ShowPopupMenuAtPixels(menu, DropMenuPoint(x, y));
}
