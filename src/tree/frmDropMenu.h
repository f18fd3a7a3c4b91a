#pragma once

// The popup menus of the album program: the five menus of one window that is never shown,
// frmDropMenu, opened by their position in its menu bar at a screen point in twips.
//   0 Sel_Menu           an album tree node (the explorer's trees, the album page's outline)
//   1 Dsp_Style          the display sizes (the toolbar's Size button)
//   2 SEL_PIC_DROP_MENU  a picture, movie or sound cell of the album page
//   3 Sel_PMenu          opened by nothing; it keeps the address menu at 4
//   4 Adr_Menu           the address book's tree
// Openers set the items' visibility, enabled state and ticks before they open a menu; what they
// set stays on the items until an opener sets it again. Every item is a QAction named after the
// item (member i of an item array as "<name>_<i>"); a submenu's item is that action and the list
// it opens is named "<name>Menu"; the five menus themselves carry the names above.
//
// The window is made on first use (DropMenu()) and stays for the run. A popup is opened for a
// window (PopupDropMenu's owner): its items' commands go to that window alone, reached through
// what it is (a command window, the album page or an address tree owner), whatever another window
// did since; no other state names it. The screen-saver program carries it without the main window.

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QMenuBar;

class frmDropMenu : public QWidget
{
    Q_OBJECT

public:
    // The window's load: every item as designed; with PickerMode set the items that would leave
    // the picker (mail, CD, web pages, copy, new album, add, sharing) are disabled.
    explicit frmDropMenu(QWidget *parent = nullptr);

    QAction *item(const QString &name) const;
    QAction *item(const QString &arrayName, int index) const;
    // The items the openers of menus 0 (a tree node) and 2 (a cell) show, enable or tick.
    enum class Item {
        // Menu 0.
        Open,
        Cut,
        Copy,
        Paste,
        Delete,
        Rename,
        NewAlbum,
        NewPhoto,
        SendToFolder,
        SendToCD,
        SendByMail,
        WebPage,
        // Menu 2.
        AttachFileName,
        Play,
        Stop,
        MovieZoom,
        CopyPicture,
        Wallpaper,
        Turn,
        SavePicture,
        Brighter,
        Darker,
        Magnify,
        RecordVoice,
        PictureSeparator,
        PictureWebPages,
    };
    QAction *item(Item which) const;
    // The items other windows tick and read: the movie zooms Video_ZoomX (0 100%, 1 fit to the
    // window, 2 full screen, 3 200%, 4 300%) and the display sizes Dsp_Size (one per style).
    QAction *movieZoomItem(int index) const;
    QAction *displaySizeItem(int index) const;
    // The address menu's items for the node it opens on: a folder can be renamed, added to and,
    // when empty, deleted; a contact can be moved.
    enum class AddressNode { Folder, Contact };
    void showAddressItems(AddressNode node, bool emptyFolder);
    // The top-level menu at position index of the menu bar (0 to 4), or nullptr.
    QMenu *menuAt(int index) const;

    // The node a tree popup's command was chosen on, as it stood when the item was chosen; the
    // command that runs later takes it (once), as the outline may have been refilled meanwhile.
    QString CommandNodeTag;
    QString takeCommandNode()
    {
        QString tag;
        tag.swap(CommandNodeTag);
        return tag;
    }

    // ---- item handlers (each item's click) -------------------------------------------
    // The window the open popup works for; nullptr while no popup is open.
    QWidget *owner() const { return m_owner.data(); }

    // Menu 0: the explorer code to an explorer owner, else the viewer code to the owner.
    void Sel_Open_Click(int index);
    void TreeCommand(qint16 explorerCode, qint16 viewerCode);
    void Sel_Pswd_Click();
    // Menu 1.
    void Dsp_Size_Click(int index);
    // Menu 2.
    void PictureCommand(qint16 code);
    void Pic_Enlarge_Click();
    void Pic_Upd_Click();
    void Pic_AttachPicFName_Click();
    void Pic_AddAlbum_Click();
    void Video_Play_Click();
    void Video_Stop_Click();
    void Video_ZoomX_Click(int index);
    // Menu 4.
    void AdrCommand(qint16 command);
    void Adr_Rename_Click();

private:
    void buildMenus();

    QMenuBar *m_menuBar = nullptr;
    QPointer<QWidget> m_owner;
    // Items found by name, kept: the page asks for some at every cell it places, and a look
    // through every item by its name each time was a fair part of a page of thumbnails.
    mutable QHash<QString, QPointer<QAction>> m_found;

    friend void PopupDropMenu(float x, float y, qint16 index, QWidget *owner);
};

// The popup window, loaded by this first use.
frmDropMenu *DropMenu();
// The popup window when one is loaded, else nullptr (nothing is made).
frmDropMenu *LoadedDropMenu();

// Shows the menu at position index of frmDropMenu's menu bar with its top-left corner at x, y
// (screen twips) for owner, the window it was opened from, and returns when it has closed; the
// chosen item's handler runs then, for owner. DialogOpen is set while the menu is up.
void PopupDropMenu(float x, float y, qint16 index, QWidget *owner);

// One coordinate of the popup's point: the twips and the twips per pixel each rounded to a
// whole number (halves to the even one), then the whole-number quotient.
qint16 DropMenuPixel(float twips, float twipsPerPixel);

// The pixel point PopupDropMenu opens its menu at, with the program's TwipsPerPixel.
QPoint DropMenuPoint(float x, float y);
