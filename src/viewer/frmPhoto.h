#pragma once

// The album page window: an MDI child of the main window that fills its client area, with the
// outline panel on the left, the page of display cells and the info line along the bottom.
// frmPhoto.cpp holds its controls, Load, Activate and Resize; frmPhoto_layout.cpp ArrangePage.
// Other windows reach its controls only through its page interface (data/PhotoPage.h).

#include "runtime/Global.h"
#include "platform/base/StepResult.h"
#include "data/AlbumPageModel.h"
#include "data/PhotoPage.h"
#include "runtime/PhotoSlot.h"
#include "platform/forms/Forms.h"
#include "tree/AlbumTreeView.h"
#include "viewer/PageGrid.h"
#include "viewer/PhotoInfo.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class FormTimer;
class QDrag;
class ImageView;
class MediaView;
class OutlineIndex;
class PlainImage;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class PageCommands;
class VoicePlayer;
struct NodeKey;

class frmPhoto : public QWidget, public PhotoPage, public AlbumTreeHandler
{
    Q_OBJECT

public:
    explicit frmPhoto(QWidget *parent = nullptr);
    ~frmPhoto() override;

    // The display's colour count as the picture view reads it; tests put another display here.
    static std::function<int()> displayColours;

    // The window's handlers.
    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void ArrangePage();
    // The outline rebuilt from the albums (the trees' own routines).
    void RebuildOutline();
    // The page step (Timer1's tick) and the move of the navigator to the page PageCmd asks for,
    // which then starts the cell loader Timer2.
    void PageStep();
    void ShowPage();
    // Loads the page's next cell from the current row, one per tick of Timer2, and ends the
    // page when it is full or the rows have run out.
    void LoadNextCell();
    // Makes the cell the selected one.
    // Puts the cursors on the cell's rows; false (the user told why) when they cannot get there.
    // A press on a cell of a multi-cell page also opens the enlarge window on its file; a
    // command that only needs the cell selected asks for Select.
    enum class CellChoice { Press, Select };
    bool SelectCell(int index, CellChoice choice = CellChoice::Press);
    // The dotted rectangle round the cell's shown control.
    void ShowLocator(int index);
    // The one key handler of the window (system key codes); the hot-key menu may replace the key.
    void CellKeyDown(int cell, int &keyCode, int shift);
    // A mouse button pressed on a cell's picture (x, y in picture pixels) or player (x, y in
    // twips): the right one opens the picture popup for the cell's kind.
    void CellMouseDown(int cell, int button, int shift, float x, float y);
    // A popup key (Menu, Shift+F10) in the cell: the picture popup, as a right press in the
    // middle of what the cell shows gives it.
    void CellPopupKey(int cell, int shift);
    // Plays the voice note of the file at path (relative paths below the album folder) when
    // voice notes are on; the page then waits for it (MediaBusy).
    void PlayVoice(QString path);
    void MMControl1_Done(int notifyCode);
    // How long a voice note may take to say it opened before it frees the page, ms.
    static constexpr int VoiceOpenLimitMs = 20000;
    // A cell's movie or sound reached its end.
    void MP1_EndOfStream();
    // The media watch (Timer10's tick, every 2 s): the info line follows the movie, the movie
    // volume is kept, and in auto play a closed document lets the page go on.
    void WatchMedia();
    // The movie position slider moved by the user: the cell's movie goes to that minute.
    void HS1_Scroll();

    // The posted command running now, CmdNone none: the one the page's command taker took
    // (PageCommands).
    qint16 runningCommand() const;

    // The outline panel: a node click of tree index (0 outline, 1 file list; also run from code
    // with index 0), the trees' key handler (index 2: a cell's player), the outline kept in step
    // with the page, and the page opened on a node's tag.
    void tvPhoto_NodeClick(int index, QTreeWidgetItem *node);
    void tvPhoto_KeyDown(int index, int &keyCode, int shift);
    void ReselectOutline();
    void OpenOutlineItem(const QString &tag);
    // Moves the dragged picture (source: a cell's Image1) onto the outline node at x, y of tree
    // index; x = y = -1 repeats the last move onto the node it went to (key F2).
    void MovePicture(int treeIndex, QWidget *source, float x, float y);
    // The search switch: the search dialog, or the search turned off.
    void ToggleSearch();

    // The outline panel's other events: a press on tree index (x, y twips within the tree), an
    // album opened or closed, a label edit, the file order box, the width buttons and the
    // search button.
    void tvPhoto_MouseDown(int index, int button, int shift, float x, float y);
    void tvPhoto_Expand(int index, QTreeWidgetItem *node);
    void tvPhoto_Collapse(int index, QTreeWidgetItem *node);
    void tvPhoto_BeforeLabelEdit(int index, bool &cancel);
    void tvPhoto_AfterLabelEdit(int index, bool &cancel, const QString &newText);
    void cobTVFile_Click();
    void cmdZ_Click(int index);
    void cmdSearch_Click();
    // The album tree's own node drag: the node last pressed in tree 0 dropped on the node at
    // x, y twips of tree index (a subject onto an album).
    void MoveOutlineNode(int index, float x, float y);
    // The outline trees' events, handed to the handlers above (AlbumTreeHandler): every key
    // reaches the key handler; only the album tree's nodes are dragged (OutlineNodeMime), and
    // the trees take only the page's own drags: a node or a cell's picture (CellPictureMime).
    void treeMouseDown(qint16 index, qint16 button, qint16 shift, float x, float y) override;
    void treeKeyDown(qint16 index, int &key, int shift) override;
    void treeBeforeLabelEdit(qint16 index, bool &cancel) override;
    void treeAfterLabelEdit(qint16 index, bool &cancel, const QString &text) override;
    QMimeData *treeDragData(qint16 index) override;
    bool treeTakesDrop(const QMimeData *data) override;
    void treeDrop(qint16 index, const QMimeData *data, QWidget *source, float x, float y) override;
    // A cell picture's drag: started by a press at x, y twips within the picture, over a cell,
    // the drop cursor (Timer3's tick), and the drop on a cell.
    void Image1_StartDrag(int cell, float x, float y);
    void Image1_DragOver(int cell, float x, float y);
    void ShowDropCursor();
    void Image1_DragDrop(int cell);
    // The camera watch (Timer5's tick) and its test of a volume.
    void CheckCamera();
    bool Locate_drvList(QString &drive);
    // The volumes the camera watch looks at, in order (the removable volumes); tests put their
    // own folders here.
    static std::function<QStringList()> cameraVolumes;
    // Runs a cell picture's drag; tests put their own run here.
    static std::function<void(QDrag *drag)> runCellDrag;

    // The item a loaded cell shows (an invalid item for a cell the page has not loaded).
    PageItem cellItem(int index) const { return PageModel().cell(index); }

    // Form-level state other parts of the window share.
    PhotoSlot CellSlot;
    qint16 LoadedCells = 0;
    qint16 CellsBeforeLayout = 0;
    qint16 NextCell = 0;
    qint16 LastLoadedCell = 0;
    qint16 LoadNavStatus = 0;
    qint16 PageEndStatus = 0;
    QString OutlineKey;
    // A search was just set: the next reselection of the outline opens its first subject.
    bool SearchJustSet = false;
    // The outline under a search, read aside, has been reselected for the list that comes.
    bool m_outlineReselected = false;
    // A tick of the cell loader is placing cells: the lines wait for its end (drawCurrentLines).
    bool m_linesHeld = false;
    bool m_linesPending = false;
    // The folders of the page's rows by their PathID, read once a page.
    QHash<qint32, QString> m_cellFolders;
    qint16 NavResult = 0;
    QString NavErrText;
    qint16 BrightStep = 0;
    bool SetupPending = false;
    qint16 KeyCell = 0; // the window's keys go to cell 0 until a cell is selected
    qint16 LastCellButton = 0;
    bool DragActive = false;
    qint16 DragIconCell = -1;
    QString OldLabelText;
    // The node whose label is being edited, by its tag: the rename acts on it even when the
    // outline's selection has followed the page meanwhile.
    QString LabelEditTag[2];
    QString LastDropTag;
    QString LastDropText;

    // The picture edits of the selected cell (cell 0 when none is selected): zoom kind 0 +25 %,
    // 1 -25 %, 2 actual size, 3 a percentage the user enters; mirror kind 0 invert, 1 flip,
    // 2 mirror; filters 0-6; the quarter turn; and a dragged area of a cell copied to the
    // clipboard. Edits change only the picture on show; the file changes only by a save.
    // onCell: the cell to edit, -1 the selected one (cell 0 when none is).
    void ZoomPicture(int kind, int onCell = -1);
    void MirrorPicture(int kind, int onCell = -1);
    void FilterPicture(int filter, int onCell = -1);
    void RotatePicture(int onCell = -1);
    void CopyAreaToClipboard(int index, int x1, int y1, int x2, int y2);
    // The F2 repeat move: the last drop target on the outline (set by MovePicture) and the one
    // the user has agreed to repeat moves to.
    QString RepeatTargetTag;
    bool RepeatConfirmed = false;

    bool loaded() const { return m_loaded; }

    // Control arrays: member 0 comes with the window.
    ControlArray<QFrame> &frame() { return *m_frame; }
    ControlArray<ImageView> &Image1() { return *m_image1; }
    ControlArray<PlainImage> &Image2() { return *m_image2; }
    ControlArray<QTextEdit> &txtNotes() { return *m_notes; }
    ControlArray<MediaView> &MP1() { return *m_mp1; }

    // The page as the other windows reach it (frmPhoto_page.cpp).
    FormTimer *pageTimer(Timer which) override;
    VoicePlayer *voicePlayer() override;
    QLabel *titleLine() override;
    QLineEdit *fileLine() override;
    QComboBox *fileOrderBox() override;
    QTreeWidget *outlineTree(int index) override;
    QFrame *locator() override;
    QSlider *moviePosition() override;
    QFrame *cellFrame(int cell) override;
    ImageView *cellPicture(int cell) override;
    PlainImage *cellPlainPicture(int cell) override;
    QTextEdit *cellNotes(int cell) override;
    MediaView *cellPlayer(int cell) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int voiceWatchMs() const; // the playing note's length and 2 s
    void voiceOpened(int error);
    void buildControls();
    // Its steps: the cells' controls (cell 0 and the makers of the others, each wired to the
    // window), the outline panel, the info line, the hidden controls, the timers.
    void buildCellControls();
    ImageView *newCellPicture(QWidget *parent);
    PlainImage *newCellPlainPicture(QWidget *parent);
    QTextEdit *newCellNotes(QWidget *parent);
    MediaView *newCellPlayer(QWidget *parent);
    void buildOutlinePanel();
    void buildInfoLine();
    void buildHiddenControls();
    void buildTimers();
    PageGridInput gridInput() const;
    void applyGrid(const PageGridLayout &grid);
    void loadCell(int index);
    // One navigator move of the page step; returns its status.
    qint16 navigate(qint16 action);
    // Keeps a navigator step's outcome as the window's last one: its number in NavResult and,
    // when it has words, those in NavErrText (left as they were otherwise).
    void keepNavOutcome(const StepResult &outcome);
    // The loader's parts: one cell, the page end, and the outline brought in step.
    void loadOneCell(int n);
    void endPage();
    // loadOneCell's steps: the cell's controls made ready; the cell redrawn in its new
    // rectangle, or given the current row's file (false when the row's folder cannot be read:
    // said, or the page ended when the row fails again); the controls settled; the cursors moved
    // on to the next cell.
    struct CellControls;
    CellControls prepareCell(int n);
    void redrawCell(int n);
    bool showRowInCell(int n, const RecordsetPtr &photos, const CellControls &controls, bool multi);
    // A sound or movie's start and the movie zoom chosen in the menu, for the slot.
    void chooseMediaStart(int n, const QString &picName);
    bool readCellFolder(const RecordsetPtr &photos, QString &folder);
    void showCellItem(int n, const PageItem &item, const CellControls &controls, bool multi);
    void settleCellControls(const CellControls &controls, const QString &picDesc, bool multi);
    void stepToNextCell(int n, const RecordsetPtr &photos, const RecordsetPtr &subjects, bool multi);
    // Decodes the next page's pictures into memory on the low-priority worker, at the sizes
    // its cells will show them, while this page is looked at.
    void decodeNextPageAhead();
    // Decodes the pictures of the page that starts loading on every core at once, at the sizes
    // its cells will show them; the loader places each cell whose picture is ready at its tick.
    void decodePageNow();
    // Whether the next cell's picture is in memory already: the loader places it in the same
    // tick.
    bool nextCellReady() const;
    // The pictures of the rows of a page from the current row on, as its cells will ask for
    // them: each row's file and the size it is shown at given the picture's own.
    struct CellPicture;
    QList<CellPicture> cellPictures(int count) const;
    // A protected album's pictures are kept nowhere outside it: the cell showing one of its
    // files makes no shared thumbnail of it, and memory lets go of its pictures once the page
    // shows an item outside the protected album (or subject).
    void keepPrivately(ImageView *image, const PageItem &item);
    void forgetProtectedPictures();

    // A page key's step, run at once.
    void keyStep(qint16 command);
    // Deletes the item's row after the question (which says the file goes to the Trash when
    // fileToo); returns whether it was deleted.
    bool deletePhoto(const PageItem &item, bool fileToo = false);
    // The view's scope ran empty under auto play: the cursors go to the first item of the next
    // subject that holds one (after the last, the first of the collection), which becomes the
    // view's album and subject. 0 when found.
    qint16 autoPlayOnToNextSubject();
    void deletePhotoFile(const PageItem &item);
    // A page step or a cell failed: auto play and the page's loading end where they stand,
    // and the controls say so.
    void stopPagingAfterFailure();
    // Every cell emptied, with the file line; the page shows no file.
    void emptyCells();
    // The last subject has gone: the page, its caption, the file list and the auto play
    // controls show the empty collection.
    void showNothingLeft();
    // After a rename of an album, subject or file: the loaded cells, the view's names, the
    // title and the file line take the new name at once.
    void followRename(const NodeKey &key, const QString &newName);
    // A node renamed or gone wherever (the explorer, the outline): the outline's and the file
    // list's nodes of that key show the new name, or leave.
    void showRenamedNode(const NodeKey &key, const QString &newName);
    void dropRemovedNode(const NodeKey &key);
    // Rows came into a subject wherever (a paste, a cut put back, a move, an add): the file list,
    // when it lists that subject, lists it anew on the window's next turn, its highlighted file
    // kept. Many at once are listed once.
    void noteAddedRows(qint32 albumID, qint32 subjectID);
    void listAddedRows();
    // The one place the title and the file line are written for the page's current item: its
    // album and subject, its folder and file, and (once its cell has shown it) what the cell
    // shows of it and its row's values. And the file list's highlight, which follows it.
    void drawCurrentLines();
    void highlightCurrent();
    // The outline's selected node clicked again, and the keys back on the selected cell.
    void reselect();
    // The page showing a subject that has moved into another album follows it there.
    void followMovedSubject(const NodeKey &source, const NodeKey &target);
    // The outline panel's and the cell pictures' drag events wired to their handlers.
    void wireOutline();
    void wireCellDrag(ImageView *image);
    void setDragIcon(int cell, const QString &cursorFile);
    // Key F2: the last mouse move repeated for the cell's picture.
    void repeatMove(int cell);
    // Where the keys are on the page (frmPhoto_keys.cpp). A loaded or selected cell takes the
    // focus only while the user is on the cells, on the page itself or on no control of it, so
    // that a page loaded by a click or a key in the outline, the file list, the order box or the
    // file line leaves the focus there. A cell's control about to be hidden, emptied or removed
    // hands the focus to the page itself first (the next control of the Tab order would take it
    // otherwise); the page's own key handler takes the keys there. After a page key the main
    // window is in front and the keys stay on the page: with the control the user is in, else
    // with the key cell.
    bool isCellControl(const QWidget *widget, int cell = -1) const;
    bool cellMayTakeFocus() const;
    void parkFocusOnPage(int cell = -1);
    void keepKeysOnPage();
    // Tab and Shift+Tab go round the page's controls in the order they stand: the cells, the
    // file line, the movie slider, then the outline panel from the top (its buttons, the
    // outline tree, the order box, the file list).
    void setPageTabOrder();

    // The later parts of the window: the page step, cell loader, drag cue, commands, camera and
    // media watch.
    void Timer1_Timer() { PageStep(); }
    void Timer2_Timer() { LoadNextCell(); }
    void Timer3_Timer() { ShowDropCursor(); }
    void Timer4_Timer();
    void Timer5_Timer() { CheckCamera(); }
    void Timer10_Timer() { WatchMedia(); }

    ControlArray<QFrame> *m_frame = nullptr;
    ControlArray<ImageView> *m_image1 = nullptr;
    ControlArray<PlainImage> *m_image2 = nullptr;
    ControlArray<QTextEdit> *m_notes = nullptr;
    ControlArray<MediaView> *m_mp1 = nullptr;
    QTreeWidget *m_tree[2] = {nullptr, nullptr};
    QComboBox *m_cobTVFile = nullptr;
    QPushButton *m_cmdZ[2] = {nullptr, nullptr};
    QPushButton *m_cmdSearch = nullptr;
    QLabel *m_lblTitle = nullptr;
    QLineEdit *m_lblFileName = nullptr;
    QSlider *m_hs1 = nullptr;
    QFrame *m_locator = nullptr;
    VoicePlayer *m_voice = nullptr;
    FormTimer *m_timer1 = nullptr;
    FormTimer *m_timer2 = nullptr;
    FormTimer *m_timer4 = nullptr;
    FormTimer *m_timer5 = nullptr;
    FormTimer *m_timer10 = nullptr;
    OutlineIndex *m_outlineIndex[2] = {nullptr, nullptr};
    QStringList m_addedTo;        // the subjects ("S<album>/<subject>") rows came into since the last listing
    bool m_inCell = false;          // a cell is being loaded (its display lets events run)
    int m_loadingCell = -1;         // the cell whose file is being shown now
    qint16 m_chosenCell = -1;       // the cell the user picked while the page was still loading
    qint32 m_protectedAlbum = 0;    // the protected album whose pictures the page showed, 0 none
    qint32 m_protectedSubject = 0;  // its protected subject, 0 when the whole album is protected
    QHash<int, bool> m_mediaShown;  // the cells that show a movie, sound or document
    // The page's commands: their queue's taker (Timer4's tick) and what each does to the page,
    // whose parts they reach as the window's own files do.
    std::unique_ptr<PageCommands> m_commands;
    friend class PageCommands;
    // Page steps asked for while a cell was being shown: taken, in order, once it is.
    QList<qint16> m_pendingSteps;
    // The page's pictures being decoded at once, by cell: the row's photo and whether its
    // picture is ready (in memory, or found unreadable).
    struct ReadyPicture
    {
        qint32 photoID = 0;
        std::shared_ptr<std::atomic_bool> settled;
    };
    QList<ReadyPicture> m_pagePictures;
    // The rows the page's next cell loads from.
    BookmarkVar m_nextPhotoRow;
    BookmarkVar m_nextSubjectRow;
    BookmarkVar m_folderFailedRow;  // the row whose folder lookup failed last
    // Ends the wait for a voice note that reports no end within its length and 2 s.
    FormTimer *m_voiceWatch = nullptr;
    bool m_loaded = false;
    QPointer<QDrag> m_cellDrag;
};

// A new album page window, for the main window's factory.
QWidget *NewAlbumPageWindow();
