#pragma once

// The album program's main window: the MDI frame around the album page window, with the menu
// bar, the toolbar Toolbar1, the command timer Timer1 and the common dialog cmdDialog1.
// Menus and toolbar are built from tables; every item is a QAction named after the item
// (member i of an item array as "<name>_<i>"), each button a QAction of Toolbar1 addressed by
// its position. A tick is the option's state (platform/forms/MenuItems.h).
//
// The handlers hand their work to the album page window through its timers (PhotoForm's
// Timer1 with PageCmd, Timer4 with a command posted to the page model), to the windows of other
// parts by their form names (FormMakers: modal through the modal seam, or modeless) and to the
// routines of later windows through WindowHooks. Files: frmMain.cpp (the window, its menus and toolbar), frmMain_start.cpp
// (load, first activation, fitting the page window), frmMain_firstrun.cpp (the first-run
// installation), frmMain_exit.cpp (the command timer and the orderly exit), frmMain_show.cpp
// (the full-screen show and its settings dialog), frmMain_view.cpp (View), frmMain_options.cpp
// (Slideshow and Options), frmMain_album.cpp (Album, Edit and the toolbar's buttons),
// frmMain_tools.cpp (Tools, Window and Help).
//
// The window never closes by itself: every close request is cancelled and the exit runs on the
// next tick of Timer1, which also runs the PendingMainAction codes other windows post.

#include "runtime/MainWindow.h"

#include <QMainWindow>

#include <functional>

class CommonDialog;
class FormTimer;
class QAction;
class QMdiArea;
class QToolBar;

class frmMain : public QMainWindow, public MainWindow
{
    Q_OBJECT
    // True from the window's load until its first activation has created the album page
    // window; read by name by the album page window.
    Q_PROPERTY(bool fFirstTimeMDI READ firstTimeMDI WRITE setFirstTimeMDI)

public:
    explicit frmMain(QWidget *parent = nullptr);

    bool firstTimeMDI() const override { return m_fFirstTimeMDI; }
    void setFirstTimeMDI(bool on) { m_fFirstTimeMDI = on; }

    // The main window's own controls.
    QAction *item(const QString &name) const;
    QAction *item(const QString &arrayName, int index) const;
    QToolBar *toolbar() const override { return m_toolbar; }
    QMdiArea *mdiArea() const { return m_mdi; }
    CommonDialog *commonDialog() const override { return m_cmdDialog1; }
    FormTimer *timer1() const { return m_timer1; }

    // What the other windows reach (MainWindow).
    FormTimer *commandTimer() const override { return m_timer1; }
    QAction *menuItem(Item which) const override;
    QAction *menuItem(ItemArray which, int index) const override;
    QSize clientSize() const override;

    // ---- start (the window's load and first activation) ---------------------------------
    // Restores the placement, checks for a sound output, shows the items the design hides.
    void RestoreMainWindow();
    // The first activation: opens the databases, applies the StartUp settings, creates the
    // album page window as an MDI child and shows it. Runs once, after RestoreMainWindow, in
    // steps a turn of the event loop apart (the timer StartStep, ticking at once), so that the
    // window paints and its workers' results come in between: the databases now, then the
    // settings and the saved position, the album page window made, the page window shown.
    // Input to the window waits out the steps (it is dropped); a close asked meanwhile runs
    // the exit once the last step has run.
    void FirstActivate();
    // Steps of the first activation are still to run.
    bool startPending() const;
    // Keeps the album page window filling the frame.
    void FitPhotoWindow();

    // ---- command timer and exit ----------------------------------------------------------
    // Timer1's tick: the exit after a close request, else the code in PendingMainAction.
    void RunPendingMainAction();
    // What every close request does instead of closing.
    void DeferClose();

    // ---- full-screen show ------------------------------------------------------------------
    void StartFullScreenSlideshow();
    void Slide_Settings_Click();

    // ---- View menu --------------------------------------------------------------------
    // Page steps of Vw_First, Vw_Next, Vw_Prev, Vw_Last: PageFirst (2) to PageLast (5).
    void PageStep(qint16 pageCommand);
    void SetDisplayStyle(int index);
    void SetDisplaySequence(int index);
    // The position's album, subject and file names, date and time taken from its keys, which the
    // page keeps on the photo it shows (its steps move the keys, not the names); nothing changes
    // when the keys name no photo now.
    void namePositionFromKeys();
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

    // ---- Album and Edit menus, the toolbar -----------------------------------------------
    // The explorer dialog as the album chooser; the chosen album opens in the album page.
    void OpenAlbum();
    void Alb_New_Click();
    void Alb_Del_Click();
    void Alb_Print_Click();
    void Alb_Scan_Click();
    void Alb_Explorer_Click();
    void Alb_CD_Click();
    void Alb_Copy_Click();
    void Alb_Email_Click();
    void Alb_Import_Adr_Click();
    void Alb_Exit_Click();
    void Edt_ReScan_Click();
    void Edit_Voice_Click();
    // A toolbar button's click: the action of the leading number of its Tag.
    void RunToolbarButton(QAction *button);
    // The leading number of a button's Tag (blanks before it skipped); 0 when it has none.
    static int TagValue(const QString &tag);
    // The address importer beside the program.
    static QString AddressImporterPath();

    // ---- Tools, Window and Help menus -------------------------------------------------
    // The music window as an audio player: its caption, its file dialog's filter, shown.
    void OpenAudioPlayer(const QString &title, const QString &filter);
    // Win_WAV: the music window restored and shown.
    void ShowPlayerWindow();
    // The album folder's music folder, whatever the case of its name ("Music" when none).
    static QString AudioPlayerFolder();
    void ShowHelpTopic(qint16 topic, bool modal);
    void hlp_About_Click();

    // The longest page delay the page timer can run, in milliseconds.
    static constexpr double MaxPageDelay = 2147483647.0;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The frame's inner area (the MDI client's viewport) changed size: FitPhotoWindow.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void connectHandlers();
    void requestRedraw();

    // Step 2 of the first activation: lays the shipped files and the databases into a new
    // album folder. False when the program has ended.
    bool InstallOnFirstRun();
    // The first activation's steps after the databases' opening, in order (runStartStep runs
    // the next one and asks for the one after it). startAtSavedPosition is false when the
    // program has ended there.
    enum class StartStep { Position, PageWindow, ShowPage, Done };
    void runStartStep();
    bool startAtSavedPosition();
    void makePageWindow();
    void showPageWindow();
    void applyStartUpSettings();
    // The start's page at the collection's first open file, when the saved scope shows none;
    // false, the position as it was, when no file is open anywhere.
    bool startAtFirstOpenFile();
    void putBackLeftCut();
    // The live changes and the first-show codes; false for a code that takes the default
    // branch (the show, or the album to open).
    bool runMainAction(qint16 code);
    // Everything of the exit but the compaction; true when the files are to be compacted.
    bool SaveSettingsAndClose();
    void saveStartUpSettings();
    void hideEveryWindow();
    // Compacts the databases on a worker, then ends the program.
    void compactDatabases();
    void ShowSlideshowWindow();
    // Alb_New, Alb_Del, Alb_CD, Alb_Copy, Alb_Explorer: the search question, the item's
    // dialog, the outline rebuilt when the search was on or the outline condition holds.
    void RunAlbumChange(const std::function<bool()> &dialog);
    void ShowDisplaySizePopup(QAction *sizeButton);

    QMdiArea *m_mdi = nullptr;
    QToolBar *m_toolbar = nullptr;
    FormTimer *m_timer1 = nullptr;
    // The first activation's next step; its tick runs it.
    FormTimer *m_startTimer = nullptr;
    StartStep m_startStep = StartStep::Done;
    // Drops the input to the window while the start's steps run.
    QObject *m_startInputHold = nullptr;
    CommonDialog *m_cmdDialog1 = nullptr;
    bool m_fFirstTimeMDI = false;
    bool m_activatePending = false;
    // Set by every close request and kept until the exit has run: a tick after the request
    // exits even when something cleared ClosingDown meanwhile.
    bool m_closeRequested = false;
    // The exit has run: later ticks wait for the program's end.
    bool m_exitRun = false;
};
