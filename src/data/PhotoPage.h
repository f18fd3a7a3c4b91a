#pragma once

// The album page window ("frmPhoto") as the other windows and the routines reach it: its file
// line, title, outline trees, cells, voice player and timers, each by what it is, so that a
// control of the wrong kind is a compile error rather than a stand-in at run time. The page
// window implements it; PhotoForm names the window, AlbumPage() gives it as its page.

class FormTimer;
class ImageView;
class MediaView;
class PlainImage;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QObject;
class QSlider;
class QTextEdit;
class QTreeWidget;
class VoicePlayer;

class PhotoPage
{
public:
    // The page's timers by their job.
    enum class Timer {
        PageStep,   // Timer1: the page step (auto play, page commands)
        CellLoader, // Timer2: loads the page's cells one per tick
        Commands,   // Timer4: runs the posted ViewerCommand
        Camera,     // Timer5: the camera watch
        MediaWatch, // Timer10: follows the shown movie
    };

    virtual FormTimer *pageTimer(Timer which) = 0;
    // MMControl1: the voice-note player.
    virtual VoicePlayer *voicePlayer() = 0;
    // lblTitle and lblFileName: the title above the page and the file line below it.
    virtual QLabel *titleLine() = 0;
    virtual QLineEdit *fileLine() = 0;
    // cobTVFile: the file order box under the outline.
    virtual QComboBox *fileOrderBox() = 0;
    // tvPhoto_<index>: 0 the album outline, 1 the file list.
    virtual QTreeWidget *outlineTree(int index) = 0;
    // Locator: the dotted rectangle round the selected cell.
    virtual QFrame *locator() = 0;
    // HS1: the movie position slider.
    virtual QSlider *moviePosition() = 0;

    // A cell's controls (frame_i, Image1_i, Image2_i, txtNotes_i, MP1_i); nullptr for a cell the
    // page has not loaded.
    virtual QFrame *cellFrame(int cell) = 0;
    virtual ImageView *cellPicture(int cell) = 0;
    virtual PlainImage *cellPlainPicture(int cell) = 0;
    virtual QTextEdit *cellNotes(int cell) = 0;
    virtual MediaView *cellPlayer(int cell) = 0;

protected:
    ~PhotoPage() = default;
};

// The page of a window, or nullptr when the window is none (or is going away).
PhotoPage *PageOf(const QObject *window);

// PhotoForm's page, or nullptr when no album page window is loaded.
PhotoPage *AlbumPage();
