/*
 * Shows the show's hot keys as a column of buttons and turns a click or a key press into one
 * number in PendingMainAction. The mode is read from SlideFromAlbum when the menu is built and
 * decides which buttons work and which set of numbers is given. ShowHotKeyMenu builds the menu,
 * places it, runs it through the modal seam, deletes it and returns the number. The placement is
 * kept as a function, so that event can run it again when the window's real frame becomes known.
 * DialogOpen is true from the constructor until the menu closes or is deleted.
 */
#include "show/frmSSMsg.h"

#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/KeyCodes.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPlace.h"
#include "platform/base/Units.h"
#include "platform/forms/PlainText.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

namespace {

// The lengths here and in the button table are twips; they become pixels only through
// twipsToPixels and SetTwipGeometry.
constexpr qint32 MenuWidth = 3090;
constexpr qint32 MenuHeight = 3795;
constexpr qint32 ButtonLeft = 90;
constexpr qint32 ButtonWidth = 2890;
constexpr qint32 ButtonHeight = 380;
constexpr qint32 ButtonBack = 0xC0C0FF; // the system's colour number
constexpr qint32 AboveShowBottom = 300;

// One row of the menu. The index, not the position on the screen, ties a button to cmdC, to its
// click and to AlbumAnswers: index 2 stands above index 1.
struct ButtonDesign
{
    int index;
    qint32 top;
    const char *caption;
    const char *tip;
};

// Top to bottom.
const ButtonDesign Buttons[] = {
    {0, 360, "&Stop and Exit ( Esc )", "Press Esc key to exit slideshow anytime"},
    {2, 720, "Stop or &Pause ( S or P )", "Press 'P' or 'S'  anytime to stop the slideshow"},
    {1, 1095, "S&lideShow ( S )", "Press 'S' anytime to continue the slideshow"},
    {3, 1470, "&Next (SpaceBar, N, > or . )",
     "If slideshow is stop, press SPACEBAR, 'N', '>' or '.' anytime to display the next photos"},
    {4, 1845, "P&revous ( P,  <  or  , )",
     "If slideshow is stop, press 'P' or '<' or ',' anytime to display the previous photos"},
    {5, 2220, "Become &Full Screen ( F )", "Press 'F' anytime to continue the slideshow in the full screen"},
    {6, 2595, "Become Album &Window (W)", "Press 'WF' anytime to continue the slideshow in the Application Window"},
    {7, 2970, "Record Voice Message (V )", "Press M to display this menu"},
    {8, 3345, "Display This &Menu ( M )", "Press M to display this menu"},
};

// Album-window answers of the buttons, by index (0: the button is disabled there).
constexpr qint16 AlbumAnswers[9] = {27, 83, 83, 190, 188, 70, 0, 86, 9};

} // namespace

frmSSMsg::frmSSMsg(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSSMsg"));
    setWindowTitle(QString());
    setFixedSize(twipsToPixels(QSize(MenuWidth, MenuHeight)));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);

    Label1 = new PlainLabel(QStringLiteral("HOT KEY MENU"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont labelFont(QStringLiteral("Verdana"));
    labelFont.setPointSizeF(11.25);
    Label1->setFont(labelFont);
    SetTwipGeometry(Label1, TwipRect{0, 30, MenuWidth, 320});

    // Sized before the loop because the rows are stored by their index, which does not follow the
    // order of the table.
    cmdC.resize(9);
    QFont buttonFont(QStringLiteral("Verdana Ref"));
    buttonFont.setPointSizeF(9.75);
    for (const ButtonDesign &design : Buttons) {
        auto *button = new QPushButton(QString::fromUtf8(design.caption), this);
        button->setObjectName(QStringLiteral("cmdC_%1").arg(design.index));
        button->setToolTip(PlainToolTip(QString::fromUtf8(design.tip)));
        button->setFont(buttonFont);
        button->setFlat(true);
        button->setAutoFillBackground(true);
        SetBackColor(button, ButtonBack);
        SetTwipGeometry(button, TwipRect{ButtonLeft, design.top, ButtonWidth, ButtonHeight});
        // The focused button gets the key presses before the menu does, so the hot keys have to be
        // caught at the buttons.
        button->installEventFilter(this);
        const int index = design.index;
        connect(button, &QPushButton::clicked, this, [this, index] { cmdC_Click(index); });
        cmdC[index] = button;
    }
    cmdC[0]->setDefault(true);

    // The load.
    DialogOpen = true;
    // Stays -99 when the menu is closed with its title bar button before any key or button was
    // used.
    PendingMainAction = -99;
    m_fullScreen = SlideFromAlbum;
    if (m_fullScreen) {
        // The state of button 7 is more than looks: cmdC_Click reads it to choose between show
        // commands and key codes, so it has to stay disabled in this mode and enabled in the
        // other.
        cmdC[5]->setEnabled(false);
        cmdC[0]->setText(QStringLiteral("Exit to Album Window(Esc)"));
        cmdC[7]->setEnabled(false);
        cmdC[8]->setEnabled(false);
    } else {
        cmdC[0]->setText(QStringLiteral("Exit ( Esc )"));
        cmdC[6]->setEnabled(false);
        cmdC[7]->setEnabled(true);
        cmdC[8]->setEnabled(true);
    }
}

frmSSMsg::~frmSSMsg()
{
    // A closed menu has already cleared DialogOpen. Clearing it again here could wipe the mark of
    // a dialog opened since.
    if (!m_unloaded)
        DialogOpen = false;
}

void frmSSMsg::placeOverShow(const QWidget *show)
{
    // The function outlives this call and may run again from event, so the show is held by a
    // guarded pointer and a show that is gone leaves the menu where it is.
    m_placement = [this, shown = QPointer<const QWidget>(show)] {
        if (!shown)
            return;
        // The part of the show on its screen: a show whose place the window system reports
        // late, or that stands partly off its screen, still gets its menu where it can be seen.
        const QRect screen = ScreenGeometryOf(shown);
        const QRect showRect = VisiblePart(FrameOnScreen(shown), screen);
        const QSize frame = realFrameSize();
        m_placedFrame = frame;
        // Left plus width, because QRect::right() is one less: a show from 0 with a width of 1920
        // gives 1920 here, not 1919.
        const QPoint corner(showRect.left() + showRect.width(),
                            showRect.top() + showRect.height() - twipsToPixels(AboveShowBottom));
        // The corner is where the menu's bottom right goes, so the frame's size is taken off to
        // get its top left. With the corner at (1920, 1060) and a frame of 210 x 260 the menu
        // moves to (1710, 800), before it is kept inside the screen.
        move(KeptInside(corner - QPoint(frame.width(), frame.height()), frame, screen));
    };
    m_placement();
}

void frmSSMsg::placeOverAlbum()
{
    m_placement = [this] {
        const QSize frame = realFrameSize();
        m_placedFrame = frame;
        QRect area;
        QPoint corner;
        // The size comes from the page and the corner from the main window, so both must exist;
        // with either missing the free area of the screen is used for both.
        if (PhotoForm && MainForm) {
            area = QRect(QPoint(0, 0), PhotoForm->size());
            corner = MainForm->pos();
        } else {
            area = AvailableGeometryOf(nullptr);
            corner = area.topLeft();
        }
        // Half of the space left over, counted from the corner: an area 800 wide, a frame 200 wide
        // and a corner at 100 give 300 + 100 = 400.
        const QPoint centred((area.width() - frame.width()) / 2 + corner.x(),
                             (area.height() - frame.height()) / 2 + corner.y());
        move(KeptInside(centred, frame, AvailableGeometryOf(MainForm ? MainForm : nullptr)));
    };
    m_placement();
}

QSize frmSSMsg::realFrameSize() const
{
    // Before the window system has framed the menu only its own size is known; once it is up
    // the frame counts too, and the menu is placed again (event below).
    return isVisible() ? frameGeometry().size().expandedTo(size()) : size();
}

bool frmSSMsg::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    // Placed again only when the frame it was placed with has changed: a menu the user drags
    // stays where it is dropped.
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && isVisible() && m_placement
        && !m_placing && realFrameSize() != m_placedFrame) {
        // The move inside the placement can raise another Move event at once; the flag keeps that
        // one from starting a placement within the placement.
        m_placing = true;
        m_placement();
        m_placing = false;
    }
    return handled;
}

// In full-screen mode the answer is the index plus one, so Next, index 3, gives 4, the same as its
// keys in cmdC_KeyDown. In album mode it is a key code from the table, 190 for the same button.
// Disabled buttons and indexes outside 0 to 8 are ignored.
void frmSSMsg::cmdC_Click(int index)
{
    if (index < 0 || index > 8 || !cmdC[index]->isEnabled())
        return;
    qint16 answer;
    if (!m_fullScreen && index == 5)
        answer = 70;
    else {
        answer = qint16(index + 1);
        if (cmdC[7]->isEnabled())
            answer = AlbumAnswers[index];
    }
    PendingMainAction = answer;
    // Only button 8, which asks for the menu already on view, gives 9, so the menu stays open.
    if (answer != 9)
        finish();
}

// Takes system key codes from the menu and from its buttons. In album mode a listed key is passed
// on as its own code; in full-screen mode most are turned into show commands, for example 78 (N)
// into 4.
void frmSSMsg::cmdC_KeyDown(int keyCode)
{
    // Cleared before the key is looked at, so a key that is not listed leaves 0 behind while the
    // menu stays open.
    PendingMainAction = 0;
    qint16 answer = 0;
    switch (keyCode) {
    case 27: case 87:
        answer = m_fullScreen ? 1 : qint16(keyCode);
        break;
    case 83:
        answer = m_fullScreen ? 2 : 83;
        break;
    case 80: case 60: case 188:
        answer = m_fullScreen ? 5 : qint16(keyCode);
        break;
    case 32: case 190: case 78: case 62:
        answer = m_fullScreen ? 4 : qint16(keyCode);
        break;
    // These two codes go out unchanged in both modes.
    case 86: case 70:
        answer = qint16(keyCode);
        break;
    default:
        return; // M and every other key: the menu stays open
    }
    PendingMainAction = answer;
    finish();
}

void frmSSMsg::keyPressEvent(QKeyEvent *event)
{
    cmdC_KeyDown(SystemKeyCode(event));
}

bool frmSSMsg::eventFilter(QObject *watched, QEvent *event)
{
    // The press is swallowed whether or not the key is listed. Otherwise the space bar would press
    // the focused button instead of meaning Next. The cast pointer is only compared with the list,
    // never followed.
    if (event->type() == QEvent::KeyPress && cmdC.contains(static_cast<QPushButton *>(watched))) {
        cmdC_KeyDown(SystemKeyCode(static_cast<QKeyEvent *>(event)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmSSMsg::finish()
{
    close();
}

void frmSSMsg::closeEvent(QCloseEvent *event)
{
    m_unloaded = true;
    DialogOpen = false;
    event->accept();
}

qint16 ShowHotKeyMenu(QWidget *owner)
{
    auto *menu = new frmSSMsg(owner);
    // The menu is a child of owner and may be destroyed with it while the modal loop runs. The
    // pointer is then null and the delete below does nothing.
    QPointer<frmSSMsg> alive(menu);
    if (menu->fullScreenMode() && owner)
        menu->placeOverShow(owner);
    else
        menu->placeOverAlbum();
    bool shown = false;
    const ModalRequest request{menu->objectName(), menu->windowTitle(), QString(), 0, menu};
    const int answer = ModalSeam::run(request, [&shown, alive] {
        shown = true;
        return alive ? ExecModal(alive) : 0;
    });
    // The function given to the seam did not run, so no click or key could set the choice and the
    // seam's own answer takes its place. When the menu was shown, the value returned by run is not
    // used.
    if (!shown)
        PendingMainAction = qint16(answer);
    // A menu that was never shown gets no close event, so the mark is taken back here as well.
    DialogOpen = false;
    delete alive.data();
    return PendingMainAction;
}

void InstallHotKeyMenu()
{
    // The hook is copied into the capture before the assignment replaces it, so previous is the
    // earlier hook and not this one. It is called without a test, so a hook must already be in
    // place when this runs.
    WindowHooks::showForm = [previous = WindowHooks::showForm](const QString &name, QWidget *owner) {
        if (name == QLatin1String("frmSSMsg"))
            return int(ShowHotKeyMenu(owner));
        return previous(name, owner);
    };
}
