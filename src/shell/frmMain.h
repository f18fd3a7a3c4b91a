#pragma once

// The album program's main window: the MDI frame around the album page window, with the menu
// bar, the toolbar Toolbar1, the command timer Timer1 and the common dialog cmdDialog1.
// Menus and toolbar are built from tables; every item is a QAction named after the item
// (member i of an item array as "<name>_<i>"), each button a QAction of Toolbar1 addressed by
// its position. A tick is the option's state (platform/MenuItems.h).
//
// The handlers of the View, Slideshow and Options menus hand their work to the album page
// window through its timers (PhotoForm's Timer1 with PageCmd, Timer4 with CmdCode) and to the
// routines of later windows through WindowHooks. Files: frmMain.cpp (the window, its menus and
// toolbar), frmMain_view.cpp (View), frmMain_options.cpp (Slideshow and Options).

#include <QMainWindow>

class CommonDialog;
class FormTimer;
class QAction;
class QMdiArea;
class QToolBar;

class frmMain : public QMainWindow
{
    Q_OBJECT
    // True from the window's load until its first activation has created the album page
    // window; read by name by the album page window.
    Q_PROPERTY(bool fFirstTimeMDI READ firstTimeMDI WRITE setFirstTimeMDI)

public:
    explicit frmMain(QWidget *parent = nullptr);

    bool firstTimeMDI() const { return m_fFirstTimeMDI; }
    void setFirstTimeMDI(bool on) { m_fFirstTimeMDI = on; }

    // The main window's own controls.
    QAction *item(const QString &name) const;
    QAction *item(const QString &arrayName, int index) const;
    QToolBar *toolbar() const { return m_toolbar; }
    QMdiArea *mdiArea() const { return m_mdi; }
    CommonDialog *commonDialog() const { return m_cmdDialog1; }
    FormTimer *timer1() const { return m_timer1; }

    // ---- View menu --------------------------------------------------------------------
    // Page steps of Vw_First, Vw_Next, Vw_Prev, Vw_Last: PageFirst (2) to PageLast (5).
    void PageStep(qint16 pageCommand);
    void SetDisplayStyle(int index);
    void SetDisplaySequence(int index);
    void ToggleNotes();
    void Vw_Note_Yes_Click();
    void SetNotesPosition(int position);
    void SetNotesArea(int area);
    // vw_ActualSize (0), vw_Fit (1), vw_Stretch (2), vw_Stretch2 (3).
    void FitModeClick(qint16 mode);
    void vw_HkeyMenu_Click();
    // The usage tips of vw_msgOut, vw_MsgImgMenu, vw_MsgOutMenu and vw_MsgMove.
    static QString UsageTipText(const QString &itemName);
    void ShowUsageTip(const QString &itemName);

    // ---- Slideshow and Options menus ----------------------------------------------------
    void Ply_AutoPlay_Click(int index);
    void SetSlideSpeed(int index);
    void ToggleVoice();
    void ToggleBackgroundMusic();
    void Opt_MusicDir_Click();
    void br_ImgColor_Click(int index);
    void Opt_BGcolor_Click();
    void Opt_Frame_Color_Click();
    void ApplyBackColor();
    void ApplyFrameColor();
    void ToggleShowOption(int index);
    void Opt_Date_DMY_Click();
    void Opt_f_RimSize_Click(int index);
    void SetRimSize(int index);
    void Opt_Font_Click();

    // The longest page delay the page timer can run, in milliseconds.
    static constexpr double MaxPageDelay = 2147483647.0;

private:
    void buildMenus();
    void buildToolbar();
    void requestRedraw();

    QMdiArea *m_mdi = nullptr;
    QToolBar *m_toolbar = nullptr;
    FormTimer *m_timer1 = nullptr;
    CommonDialog *m_cmdDialog1 = nullptr;
    bool m_fFirstTimeMDI = false;
};
