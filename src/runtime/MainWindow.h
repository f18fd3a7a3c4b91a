#pragma once

// The main window ("frmMain") as the other windows reach it: the menu items they tick, enable
// or show, its toolbar, client area and common dialog, each by what it is. The main window
// implements it; MainForm names the window, TheMainWindow() gives it as this part.

#include "runtime/CommandWindow.h"

#include <QSize>

class CommonDialog;
class QAction;
class QToolBar;

class MainWindow : public CommandWindow
{
public:
    // Single menu items, with the item names the menus are built with.
    enum class Item {
        NewAlbum,        // Alb_New
        ActualSize,      // vw_ActualSize
        FitInWindow,     // vw_Fit
        Stretch,         // vw_Stretch
        StretchKeepRatio, // vw_Stretch2
        BackgroundMusic, // Opt_Music
        DateDMY,         // Opt_Date_DMY
        DiaryWindow,     // Win_Diary
        AddressWindow,   // Win_Adr
        MusicPlayer,     // Win_WAV
        NotesHidden,     // Vw_Note_None
        NotesShown,      // Vw_Note_Yes
        GuideWindow,     // Win_Guide
        GuideHelp,       // hlp_Guide
        FeatureHelp,     // hlp_Feature
    };
    // Item arrays; a member by its index.
    enum class ItemArray {
        DisplayStyle, // Vw_Style
        SortSequence, // Vw_SortSeq
        AutoPlay,     // Ply_AutoPlay
        ImageColor,   // br_ImgColor
        ShowOptions,  // Opt_Alb_Fle_Tbr_Frame
    };

    virtual QAction *menuItem(Item which) const = 0;
    // nullptr for an index the array does not have.
    virtual QAction *menuItem(ItemArray which, int index) const = 0;
    // Toolbar1.
    virtual QToolBar *toolbar() const = 0;
    // cmdDialog1: the common dialog the other windows borrow.
    virtual CommonDialog *commonDialog() const = 0;
    // True from the window's load until its first activation has made the album page.
    virtual bool firstTimeMDI() const = 0;
    // The MDI client area (ScaleWidth, ScaleHeight), in pixels.
    virtual QSize clientSize() const = 0;

protected:
    ~MainWindow() = default;
};

// MainForm as the main window, or nullptr when none is loaded (as in the screen saver).
MainWindow *TheMainWindow();

// The main window's menu item; nullptr when no main window is loaded.
QAction *MainMenuItem(MainWindow::Item which);
QAction *MainMenuItem(MainWindow::ItemArray which, int index);
// Whether the main window's item is ticked; false when no main window is loaded.
bool MainMenuItemTicked(MainWindow::Item which);
bool MainMenuItemTicked(MainWindow::ItemArray which, int index);
