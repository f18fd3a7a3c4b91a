#pragma once

// The album page window: an MDI child of the main window that fills its client area, with the
// outline panel on the left, the page of display cells and the info line along the bottom.
// frmPhoto.cpp holds its controls, Load, Activate and Resize; frmPhoto_layout.cpp ArrangePage.
// Other windows reach it only by its controls' names through PhotoForm.

#include "data/Global.h"
#include "data/PhotoSlot.h"
#include "platform/Forms.h"
#include "viewer/PageGrid.h"
#include "viewer/PhotoInfo.h"

#include <QHash>
#include <QWidget>

#include <functional>

class FormTimer;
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
class VoicePlayer;

class frmPhoto : public QWidget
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
    void SelectCell(int index);
    // The dotted rectangle round the cell's shown control.
    void ShowLocator(int index);
    // The one key handler of the window (system key codes); the hot-key menu may replace the key.
    void CellKeyDown(int cell, int &keyCode, int shift);
    // A mouse button pressed on a cell's picture (x, y in picture pixels) or player (x, y in
    // twips): the right one opens the picture popup for the cell's kind.
    void CellMouseDown(int cell, int button, int shift, float x, float y);
    // Plays the voice note of the file at path (relative paths below the album folder) when
    // voice notes are on; the page then waits for it (MediaBusy).
    void PlayVoice(QString path);
    void MMControl1_Done(int notifyCode);
    // A cell's movie or sound reached its end.
    void MP1_EndOfStream();
    // The media watch (Timer10's tick, every 2 s): the info line follows the movie, the movie
    // volume is kept, and in auto play a closed document lets the page go on.
    void WatchMedia();
    // The movie position slider moved by the user: the cell's movie goes to that minute.
    void HS1_Scroll();

    // The command timer Timer4: runs the ViewerCommand in CmdCode.
    void RunViewerCommand();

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

    // What a loaded cell keeps of its row: its file, its bookmarks and its info values.
    struct CellKept
    {
        bool Loaded = false;
        QString PicName;
        QString Folder;
        QString Tag; // "P" AlbumID "/" SubjectID "/" PhotoID "/"
        BookmarkVar BmPhoto;
        BookmarkVar BmAlbum;
        CellRow Row;
    };
    CellKept cellKept(int index) const { return m_kept.value(index); }

    // Form-level state other parts of the window share.
    PhotoSlot CellSlot;
    qint16 LoadedCells = 0;
    qint16 CellsBeforeLayout = 0;
    qint16 NextCell = 0;
    qint16 LastLoadedCell = 0;
    qint16 LoadNavStatus = 0;
    qint16 PageEndStatus = 0;
    QString OutlineKey;
    qint16 NavResult = 0;
    QString NavErrText;
    qint16 BrightStep = 0;
    bool SetupPending = false;
    qint16 KeyCell = -1;
    qint16 LastCellButton = 0;
    bool DragActive = false;
    qint16 DragIconCell = -1;
    // The F2 repeat move: the last drop target on the outline (set by MovePicture) and the one
    // the user has agreed to repeat moves to.
    QString LastDropTag;
    QString LastDropText;
    QString RepeatTargetTag;
    bool RepeatConfirmed = false;

    bool loaded() const { return m_loaded; }

    // Control arrays: member 0 comes with the window.
    ControlArray<QFrame> &frame() { return *m_frame; }
    ControlArray<ImageView> &Image1() { return *m_image1; }
    ControlArray<PlainImage> &Image2() { return *m_image2; }
    ControlArray<QTextEdit> &txtNotes() { return *m_notes; }
    ControlArray<MediaView> &MP1() { return *m_mp1; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    PageGridInput gridInput() const;
    void applyGrid(const PageGridLayout &grid);
    void loadCell(int index);
    // One navigator move of the page step; returns its status.
    qint16 navigate(qint16 action);
    // The loader's parts: one cell, the page end, and the outline brought in step.
    void loadOneCell(int n);
    void endPage();
    void syncOutline(int n, const QString &picName, const QString &cellTag);
    // A page key's step, run at once.
    void keyStep(qint16 command);
    // Key F2: the last mouse move repeated for the cell's picture.
    void repeatMove(int cell);

    // The later parts of the window: the page step, cell loader, drag cue, commands, camera and
    // media watch.
    void Timer1_Timer() { PageStep(); }
    void Timer2_Timer() { LoadNextCell(); }
    void Timer3_Timer() {}
    void Timer4_Timer() { RunViewerCommand(); }
    void Timer5_Timer() {}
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
    QListWidget *m_lstPswd = nullptr;
    FormTimer *m_timer1 = nullptr;
    FormTimer *m_timer2 = nullptr;
    FormTimer *m_timer10 = nullptr;
    OutlineIndex *m_outlineIndex[2] = {nullptr, nullptr};
    QHash<int, CellKept> m_kept;
    bool m_inCell = false;          // a cell is being loaded (its display lets events run)
    BookmarkVar m_folderFailedRow;  // the row whose folder lookup failed last
    // Ends the wait for a voice note that reports no end within its length and 2 s.
    FormTimer *m_voiceWatch = nullptr;
    bool m_loaded = false;
};

// A new album page window, for the main window's factory.
QWidget *NewAlbumPageWindow();
