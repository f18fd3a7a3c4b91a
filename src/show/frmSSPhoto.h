#pragma once

// The full-screen show: one screen of 1, 2, 4, 6 or 8 cells or a thumbnail grid at a time,
// stepped by its timer, with a caption line, notes and voice notes. The same window is the
// album's slide show (shown modal, SlideFromAlbum set) and the screen saver (shown modeless,
// ScreenSaverRun set; its end ends the program).
//
// The window's class spans files by topic: frmSSPhoto.cpp (controls, activation, input,
// unload), frmSSPhoto_start.cpp (the load and its settings), frmSSPhoto_layout.cpp (the
// screen grid), frmSSPhoto_tick.cpp (the tick), frmSSPhoto_end.cpp (the end).

#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "runtime/PhotoSlot.h"
#include "platform/forms/Forms.h"
#include "show/ShowLayout.h"
#include "show/SlidePicture.h"

#include <QFrame>
#include <QHash>
#include <QString>
#include <QWidget>

class QScreen;

// The decoded pictures a show keeps: it rarely shows a picture again, so it keeps about two
// screens' worth (the picture on show and the one before it, say after a settings change),
// not the album page's cache of pages seen, which would only grow with the show.
qint64 ShowCacheBytes(const QScreen *screen);

#include <functional>

class FormTimer;
class ImageView;
class MediaView;
class PlainImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QTextEdit;
class EffectView;
class VoicePlayer;

class frmSSPhoto : public QWidget
{
    Q_OBJECT

public:
    // Makes the window and runs its load (LoadShow); it stays hidden until shown.
    explicit frmSSPhoto(QWidget *owner = nullptr);
    ~frmSSPhoto() override;

    // The screen saver checks album passwords through this window's list (PhotoForm names it).

    // The Activate event: the first one starts the tick (400 ms from the album, 100 ms in the
    // screen saver) unless the window's showing has started it already; later ones (after the
    // hot-key menu) leave the timer alone.
    void Form_Activate();
    // The window's first showing: it covers its screen and starts the tick as the first
    // activation would, so that a show nobody activates (no window manager, a saver started
    // in the background) still runs.
    void StartOnShow();

    // The tick (Timer1), also run directly by the show's input.
    void ShowNextItem();
    // The navigator's next item, wrapping from the last to the first; true on success.
    bool MoveToNextPhoto();

    // Unloads the window: its end (EndShow) runs once, then it closes.
    void Unload();

    // Every key and click on the show (its input routine): the album's hot keys, the hot-key
    // menu for any other input, and the end of the show.
    void HandleShowInput();

    // The input's first step: no pause after the first item any more, the tick stops.
    void StopForInput();
    // The show ends on a key or click: the player's position is left for the album, and the
    // window unloads (in the screen saver the program ends with it).
    void EndShowOnInput();

    // The window's back colour as the system's colour number.
    qint32 ShowBackColor() const { return m_backColor; }
    // The screen grid LayoutShowScreen laid out.
    const ShowGrid &Grid() const { return m_grid; }
    // No start item could be found: the tick shows nothing.
    bool NoStartItem() const { return m_noItem; }
    // Once the album's reads have met damage and go around it: a line at the foot of the
    // screen names the damaged file and says that only what can still be read is shown.
    void ShowDamageLine();

    // ---- the window's state -----------------------------------------------------------
    QString ShowSection;
    QString ShowLevel;
    QString ShowAlbumName;
    QString ShowSubjectName;
    QString ShowFileName;
    QString ShowFolder;
    qint32 ShowAlbumID = 0;
    qint32 ShowSubjectID = 0;
    qint32 ShowPhotoID = 0;
    qint16 ShowSequence = 0;
    qint16 ShowStyleIdx = 0;
    QString PatternFile;
    qint32 ShowFrameColor = 0;
    bool ShowVoice = false;
    bool ShowMusic = false;
    bool ShowDateDMY = false;
    bool ShowStretch = false;
    bool ShowStretch2 = false;
    bool ShowActual = false;
    bool BestFit = false;
    bool EffectsOn = false;
    qint16 ShowEffectNo = 0;
    qint16 EffectDelayBase = 0;
    bool SaveStopPoint = false;
    bool SyncWallpaper = false;
    bool AskPassword = false;
    float SecondsPerScreen = 0;
    bool NotesShown = false;
    qint16 NotesPosition = 0;
    qint16 NotesDivisor = 0;
    bool CaptionAlbum = false;
    bool CaptionFileName = false;
    bool CaptionDate = false;
    bool CaptionSeqNo = false;
    PhotoSlot ShowSlot;
    qint32 CaptionHeight = 0;
    qint16 ItemsPerScreen = 0;
    qint16 GridColumns = 0;
    qint16 GridRows = 0;
    qint32 GridCellHeight = 0;
    qint32 GridCellWidth = 0;
    qint32 CellMargin = 0;
    qint16 ShowRim = 0;
    qint16 CurrentCell = 0;
    RecordsetPtr ShowRsAlbum;
    RecordsetPtr ShowRsPhoto;
    qint16 ShowNavResult = 0;
    QString ShowNavErrText;
    bool FirstActivation = false;
    qint16 ShowKey = 0;
    bool StartPaused = false;
    bool ShowRunning = false;
    bool ItemPlaying = false;
    bool MediaOnScreen = false;
    // The next item's picture, decoded ahead while the current one is on screen.
    SlidePreload NextPicture;

    // ---- controls -----------------------------------------------------------------------
    FormTimer *Timer1 = nullptr;
    VoicePlayer *MMControl1 = nullptr; // voice notes
    VoicePlayer *MMControl2 = nullptr; // background music
    QListWidget *fileLst1 = nullptr;
    // Tracks of the music folder that failed one after the other (ShowSound): after a whole
    // round of them the music rests until a photo's own music file.
    int BgTracksFailed = 0;
    QLineEdit *lblNotes = nullptr;     // the caption line
    QLineEdit *txtCursor = nullptr;    // the cursor sink
    QLabel *lblNoPictures = nullptr;   // the empty screen's line
    QLabel *lblDamage = nullptr;       // names a damaged album the show reads around
    // Cell arrays, back to front.
    ControlArray<QFrame> frame;
    ControlArray<ImageView> BgImage;
    ControlArray<ImageView> SImage;
    ControlArray<PlainImage> Image2;
    ControlArray<EffectView> FX1;
    ControlArray<MediaView> MP1;
    ControlArray<QTextEdit> txtNotes;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadShow();
    void readAlbumChoices();
    void readOwnChoices();
    void positionShow();
    void navigate(qint16 action);
    void LayoutShowScreen();
    void EndShow();
    void preloadNextPicture();
    PhotoSlot cellSlot(int cell, bool hasNotes) const;

    void setBackColor(qint32 bgr);
    void wireCell(int i);
    // The caption line shows the item's caption when its picture comes: at once, or with the
    // first frame of the transition that brings it into cell (-1: at once).
    void showCaptionWith(const QString &caption, int cell);
    // The item's notes box comes with its picture as well: at once, or with the first frame of
    // the transition that brings it into cell.
    void placeNotesWith(int cell, std::function<void()> place);
    void setCaption(const QString &caption);
    void input(int keyCode); // keyCode -1: a click, ShowKey unchanged
    void parkPointer(const QPoint &twips);
    // Frameless at the geometry of the screen that holds the window (its owner's), raised
    // and focused; a window manager is asked for the full-screen state as well.
    void coverScreen();
    void startTick();
    QSize screenTwips() const;

    // The steps of ShowNextItem: the wait for a playing item, the item's row (false when there
    // is none), the album file replaced by a compaction, the cell's controls and place (false
    // when the cell has none), the caption, the notes' share of the cell, the item shown in the
    // cell or brought by a transition (false when the show stops meanwhile), the notes box, the
    // item's music, and the next tick.
    struct ShowRow;
    bool waitsForPlayingItems();
    bool readItemRow(ShowRow &row);
    void followReplacedAlbum();
    bool takeCell(int cell, qint32 margin, MediaView *&player, QTextEdit *&notes);
    void placeSlotInCell(int cell, qint32 margin);
    QString itemCaption(const ShowRow &row) const;
    void shareCellWithNotes(const ShowRow &row, qint32 margin);
    bool showInCell(const QString &caption, const QString &ext, MediaView *player);
    bool showWithTransition(int cell, const QString &caption, MediaView *player, QTextEdit *notes);
    void notesWithPicture(int cell, const ShowRow &row, QTextEdit *notes, qint32 margin);
    void startItemMusic(const ShowRow &row);
    void moveOnAfterItem(qint32 delay);

    bool m_albumMode = false;
    QString m_pendingCaption;
    int m_captionCell = -1; // the cell whose transition brings the pending caption
    QHash<int, std::function<void()>> m_pendingNotes; // by cell
    bool m_noItem = false;
    bool m_unloaded = false;
    // The decoded-picture cache's limit before the show made it its own (see ShowCacheBytes).
    qint64 m_cacheLimitBefore = -1;
    bool m_shownOnce = false;
    bool m_tickStartedOnShow = false;
    // The tick's routine is running: the cell display lets events in on its way, and an end
    // asked by one of them waits until the routine has returned.
    int m_inRoutine = 0;
    bool m_unloadPosted = false;
    qint32 m_backColor = 0;
    ShowGrid m_grid;
};
