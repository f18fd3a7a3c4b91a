#include "viewer/frmEnlarge.h"
#include "data/AlbumPageModel.h"

#include "data/AlbumGate.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/PhotoSlot.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"
#include "platform/picture/PlainImage.h"
#include "platform/base/Units.h"
#include "platform/forms/WindowManager.h"
#include "tree/frmDropMenu.h"
#include "viewer/CellDisplay.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// FormMode values the window reads.
constexpr qint16 PlainWindow = 0;
constexpr qint16 FullScreen = 2;
constexpr qint16 UnloadNothing = 4;

// The popup's movie-zoom item "&100%".
QAction *zoomItem100()
{
    return DropMenu()->movieZoomItem(0);
}

QRect screenArea(const QWidget *window)
{
    QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

template <typename T>
T *namedControl(T *control, const char *name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

} // namespace

frmEnlarge::frmEnlarge(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEnlarge"));
    setWindowTitle(QStringLiteral("Enlarge Photo/Movie"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowMinimizeButtonHint);
    MarkAsForm(this);

    m_shape1 = namedControl(new QFrame(this), "Shape1");
    m_shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The shape only marks the display area; clicks on it are clicks on the window.
    m_shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shape1->move(0, 0);
    m_imageMan1 = namedControl(new ImageView(this), "ImageMan1");
    m_imageMan1->hide();
    m_vbImage1 = namedControl(new PlainImage(this), "VBImage1");
    m_vbImage1->hide();
    m_mp1 = namedControl(new MediaView(this), "MP1");
    m_mp1->hide();
    // The window modes close by the window's close box; without a window manager there is none,
    // and the window brings its own.
    m_cmdClose = namedControl(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    m_cmdClose->setVisible(FormMode != FullScreen && !WindowManagerPresent());
    m_cmdClose->setAutoDefault(false);
    connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 500, false);
    connect(m_timer1, &FormTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(m_mp1, &MediaView::Click, this, [this](int button) { MP1_Click(button); });
    // A double-click on the player needs nothing of its own: its second release already
    // arrives as a click.
    for (QWidget *control : {static_cast<QWidget *>(m_imageMan1), static_cast<QWidget *>(m_vbImage1),
                             static_cast<QWidget *>(m_mp1)})
        control->installEventFilter(this);

    // Load.
    m_mode = FormMode;
    m_dialogOpenBefore = DialogOpen;
    DialogOpen = true;
    ResizeCount = 0;
    QPalette back = palette();
    back.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::WindowText));
    setPalette(back);
    setAutoFillBackground(true);
    EnlargeLoading = true;
    placeWindow();
    EnlargeStartPos = AlbumView.LastVideoPos;
    EnlargeLoading = false;
    Form_Resize();
}

frmEnlarge::~frmEnlarge()
{
    Form_Unload();
}

void frmEnlarge::placeWindow()
{
    const QRect screen = screenArea(parentWidget());
    if (FormMode == FullScreen) {
        setWindowFlag(Qt::FramelessWindowHint, true);
        const qint32 width = pixelsToTwips(screen.width()) + 200;
        const qint32 height = pixelsToTwips(screen.height()) + 200;
        m_placement = QRect(screen.topLeft(), QSize(twipsToPixels(width), twipsToPixels(height)));
        m_shape1->hide();
    } else {
        const float width = float(pixelsToTwips(screen.width())) * 0.7f;
        const float height = float(pixelsToTwips(screen.height())) * 0.7f;
        const QSize size(twipsToPixels(qint32(std::lround(width))), twipsToPixels(qint32(std::lround(height))));
        m_placement = QRect(screen.x() + (screen.width() - size.width()) / 2,
                            screen.y() + (screen.height() - size.height()) / 2, size.width(), size.height());
    }
    setGeometry(m_placement);
}

void frmEnlarge::showEvent(QShowEvent *event)
{
    // The modal runtime centres forms on their owner; this window keeps the place Load gave it.
    if (!m_placed) {
        m_placed = true;
        move(m_placement.topLeft());
    }
    QDialog::showEvent(event);
    // Without a window manager nothing hands a new window the keys: it asks for them itself.
    activateWindow();
}

void frmEnlarge::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Load has run the handler for its own size already.
    if (size() != m_handledSize)
        RunGuarded(this, [this] { Form_Resize(); });
}

void frmEnlarge::Form_Resize()
{
    if (EnlargeLoading)
        return;
    m_handledSize = size();
    if (FormMode == PlainWindow && m_mp1->isVisibleTo(this))
        EnlargeStartPos = float(m_mp1->currentPosition());
    const qint32 widthTwips = pixelsToTwips(width());
    const qint32 heightTwips = pixelsToTwips(height());
    m_shape1->resize(twipsToPixels(std::max(widthTwips - 40, 0)), twipsToPixels(std::max(heightTwips - 40, 0)));
    placeCloseButton();
    // A resize to the opening size counts: the window's 70 %, or the whole screen give or take
    // 200 twips. The 70 % is compared in pixels, as Load set it.
    const QRect screen = screenArea(this);
    const bool windowSize = m_mode != FullScreen && size() == m_placement.size();
    const bool screenSize = std::abs(widthTwips - pixelsToTwips(screen.width())) <= 200
                            && std::abs(heightTwips - pixelsToTwips(screen.height())) <= 200;
    if (windowSize || screenSize)
        ++ResizeCount;
    // Full screen shows the file once; the window modes show it again at every new size.
    if (FormMode == FullScreen && ResizeCount >= 2)
        return;
    ShowEnlarged();
}

// In the strip below the display area (the cell leaves the shape's last 300 twips free), at
// its right end.
void frmEnlarge::placeCloseButton()
{
    if (m_cmdClose->isHidden())
        return;
    const QRect shape = m_shape1->geometry();
    const int height = std::min(m_cmdClose->sizeHint().height(), twipsToPixels(285));
    const int width = m_cmdClose->sizeHint().width();
    m_cmdClose->setGeometry(shape.right() - width - 2, shape.bottom() - height - 1, width, height);
    m_cmdClose->raise();
}

void frmEnlarge::ShowEnlarged()
{
    if (CurPicPath->trimmed().isEmpty())
        return;
    m_imageMan1->hide();
    m_vbImage1->hide();
    PhotoSlot slot;
    slot.StartPos = EnlargeStartPos;
    slot.PlainImage = m_vbImage1;
    slot.ImageView = m_imageMan1;
    slot.MediaView = m_mp1;
    QAction *zoom = zoomItem100();
    SavedZoomTick = IsTicked(zoom);
    m_zoomTickSaved = true;
    SetTicked(zoom, false);
    m_vbImage1->loadPicture(QString());
    m_imageMan1->setFileName(QString());
    const TwipRect shape = pixelsToTwips(m_shape1->geometry());
    slot.CellLeft = shape.Left + 15;
    slot.CellTop = shape.Top + 15;
    if (FormMode == FullScreen) {
        slot.CellHeight = shape.Height;
        slot.CellWidth = shape.Width;
    } else {
        slot.CellHeight = shape.Height - 300;
        slot.CellWidth = shape.Width - 30;
    }
    slot.FitMode = FormMode == PlainWindow && AlbumView.Pos.VwFitting != 0 ? 1 : 0;
    // A text without the separator is a whole path, with no folder of its own.
    SplitFolderFilePath(CurPicPath, slot.Folder, slot.PicName);
    // A file of an album or subject closed in this run is not shown, whoever asked for it.
    if (!IsFileOpenInRun(slot.Folder, slot.PicName))
        return;
    // A protected album's or subject's picture is kept private and forgotten when the window
    // closes.
    m_imageMan1->setPrivateFile(IsKeptPrivate(0, 0, slot.Folder, slot.PicName));
    setWindowTitle(PlainTitle(QStringLiteral("Image Enlarge ") + ShownName(slot.Folder + slot.PicName)));
    ShowCellFile(slot);
}

void frmEnlarge::keyPressEvent(QKeyEvent *event)
{
    if (closingKey(event)) {
        reject();
        return;
    }
    // Only keys that give a character count.
    if (!event->text().isEmpty())
        keyOrClick();
    event->accept();
}

// Esc closes a window mode at once, and Alt+F4 does what the close box does where no window
// manager takes it; full screen closes by any character key, Esc among them, half a second on.
bool frmEnlarge::closingKey(const QKeyEvent *event) const
{
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier)
        return true;
    return event->key() == Qt::Key_Escape && FormMode != FullScreen;
}

void frmEnlarge::mouseReleaseEvent(QMouseEvent *event)
{
    keyOrClick();
    event->accept();
}

bool frmEnlarge::eventFilter(QObject *watched, QEvent *event)
{
    // A character key in the player or in a picture control is a key of the window.
    if (event->type() == QEvent::KeyPress
        && (watched == m_mp1 || watched == m_imageMan1 || watched == m_vbImage1)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (closingKey(key))
            reject();
        else if (!key->text().isEmpty())
            keyOrClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmEnlarge::keyOrClick()
{
    if (FormMode == FullScreen)
        m_timer1->setEnabled(true);
}

void frmEnlarge::MP1_Click(int button)
{
    if (FormMode == FullScreen) {
        keyOrClick();
        return;
    }
    if (button == 2)
        return;
    if (m_mp1->PlayState() == 2)
        m_mp1->Pause();
    else
        m_mp1->Play();
}

void frmEnlarge::Timer1_Timer()
{
    m_timer1->setEnabled(false);
    reject();
}

void frmEnlarge::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The flag goes back to what it was before this window opened: left set, it would keep the
    // camera watch idle for the rest of the run; cleared, it would wrong a dialog still open
    // under this window (the explorer's preview).
    DialogOpen = m_dialogOpenBefore;
    if (m_imageMan1->privateFile()) {
        m_imageMan1->setFileName(QString());
        m_imageMan1->setPrivateFile(false);
        ImageView::forgetPrivate();
    }
    if (FormMode == UnloadNothing)
        return;
    if (m_mp1->isVisibleTo(this))
        AlbumView.LastVideoPos = float(m_mp1->currentPosition());
    // Only a tick this window took off goes back: an empty window never touched it.
    if (m_zoomTickSaved)
        SetTicked(zoomItem100(), SavedZoomTick);
    FormMode = 0;
    PageModel().handOver(QString());
}

int ShowEnlargeModal(QWidget *owner)
{
    QPointer<frmEnlarge> form = new frmEnlarge(owner);
    ModalRequest request{form->objectName(), form->windowTitle(), QString(), 0, form.data()};
    const int result = ModalSeam::run(request, [form] { return form ? ExecModal(form) : 0; });
    delete form.data();
    return result;
}

void InstallEnlargeWindow()
{
    WindowHooks::showForm = [previous = WindowHooks::showForm](const QString &name, QWidget *owner) {
        if (name == QLatin1String("frmEnlarge"))
            return ShowEnlargeModal(owner);
        return previous(name, owner);
    };
}

void RegisterEnlargeForms(const EnlargeFormRegistrar &registerMaker)
{
    registerMaker(QStringLiteral("frmEnlarge"), [](QWidget *owner) -> QWidget * { return new frmEnlarge(owner); });
}

// The window's meta-object code stays with it: the screen-saver program links this window
// without the album page window, whose meta-object code the library's shared moc unit holds.
#include "moc_frmEnlarge.cpp"
