#pragma once

// The enlarge window "Enlarge Photo/Movie": one file (picture, movie, sound or document) shown
// large, in a window of 70 % of the screen or over the whole screen. It learns what to show from
// CurPicPath (folder "@@@@" file, or a whole path) and how from FormMode: 0 the plain window,
// 2 full screen, 4 an unload that changes nothing, any other value the plain window with
// pictures at their actual size. It never needs the album page window, so the screen-saver
// program carries it too.

#include <QDialog>
#include <QRect>
#include <QSize>

#include <functional>

class FormTimer;
class ImageView;
class MediaView;
class PlainImage;
class QFrame;
class QPushButton;

class frmEnlarge : public QDialog
{
    Q_OBJECT

public:
    // The constructor is the form's Load; it shows the file before the window is on the screen.
    explicit frmEnlarge(QWidget *parent = nullptr);
    // The form's Unload.
    ~frmEnlarge() override;

    // Shows CurPicPath in the window's controls (run by the Resize handler).
    void ShowEnlarged();

    // Form-level state, readable for tests.
    int resizeCount() const { return ResizeCount; }
    float enlargeStartPos() const { return EnlargeStartPos; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Resize();
    void Form_Unload();
    void placeWindow();
    void placeCloseButton();
    // A character key or a click on the window: in full screen the window closes half a second
    // later.
    void keyOrClick();
    bool closingKey(const QKeyEvent *event) const;
    void MP1_Click(int button);
    void Timer1_Timer();

    ImageView *m_imageMan1 = nullptr;
    PlainImage *m_vbImage1 = nullptr;
    MediaView *m_mp1 = nullptr;
    QFrame *m_shape1 = nullptr;
    // The window's own close control, where no window manager gives it a close box.
    QPushButton *m_cmdClose = nullptr;
    FormTimer *m_timer1 = nullptr;

    qint16 m_mode = 0;           // FormMode as the window loaded
    bool EnlargeLoading = false;
    bool SavedZoomTick = false;
    bool m_zoomTickSaved = false; // ShowEnlarged took the tick of "&100%" off
    float EnlargeStartPos = 0;
    int ResizeCount = 0;
    QRect m_placement;            // where Load put the window (pixels)
    QSize m_handledSize;          // the size the Resize handler last ran for
    bool m_placed = false;
    bool m_unloaded = false;
    bool m_dialogOpenBefore = false; // DialogOpen as this window found it
};

// How the other windows reach the enlarge window by its form name "frmEnlarge": shown modal over
// owner through the modal seam (request kind "frmEnlarge"), released when it closes.
int ShowEnlargeModal(QWidget *owner);

// WindowHooks::showForm shows the enlarge window for "frmEnlarge" and hands every other name to
// the hook it replaces (both programs install it).
void InstallEnlargeWindow();

// Registers the enlarge window with a program's form makers:
//   RegisterEnlargeForms(&RegisterFormMaker);
using EnlargeFormRegistrar = std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)>;
void RegisterEnlargeForms(const EnlargeFormRegistrar &registerMaker);
