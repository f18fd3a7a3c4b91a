/*
 * Builds a fixed-size modal message box that talks to its caller through shared globals. MsgText
 * and MsgStyle must be set before construction, because the constructor reads them; a button click
 * goes through press(), which closes the box with done(). Style 4 asks Yes or No and reports in
 * MsgAnswer as well, style 1 shows a single OK, and other styles keep both buttons but leave
 * MsgAnswer alone. DialogOpen is true from construction until a button is pressed.
 */
#include "data/frmMsg.h"

#include "data/Global.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Designed positions and sizes are in twips.
int px(int twips)
{
    // A scale of zero or less falls back to 15, which also avoids dividing by zero; at 15 the box
    // of 5415 by 1815 twips becomes 361 by 121 pixels.
    const float tpp = TwipsPerPixel > 0 ? TwipsPerPixel : 15.0f;
    return qRound(twips / tpp);
}

QRect twipRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// The system's colours are BGR numbers.
QColor fromBgr(quint32 bgr)
{
    // Red is the low byte: 0x00C0E0FF gives red 255, green 224, blue 192.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QFont boxFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9.75);
    return font;
}

} // namespace

frmMsg::frmMsg(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("Message"));
    setModal(true);
    setFixedSize(px(5415), px(1815));

    const QColor back = fromBgr(0x00C0E0FF);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, back);
    // The text area paints itself with Base, not Window, so both roles need the colour for the
    // message to blend into the box.
    pal.setColor(QPalette::Base, back);
    setPalette(pal);
    setAutoFillBackground(true);

    m_lblMsg = new QPlainTextEdit(this);
    m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
    m_lblMsg->setGeometry(twipRect(120, 120, 5175, 1215));
    m_lblMsg->setFrameShape(QFrame::NoFrame);
    m_lblMsg->setReadOnly(true);
    m_lblMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Keeps the message out of the Tab order, while a click still lets its text be selected.
    m_lblMsg->setFocusPolicy(Qt::ClickFocus);
    m_lblMsg->setFont(boxFont());
    m_lblMsg->setPalette(pal);
    m_lblMsg->setPlainText(QStringLiteral("Text1"));

    QPalette buttonPal = pal;
    buttonPal.setColor(QPalette::Button, fromBgr(0x00E0E0E0));
    m_cmd1 = new QPushButton(QStringLiteral("&Yes"), this);
    m_cmd1->setObjectName(QStringLiteral("cmd1"));
    m_cmd1->setGeometry(twipRect(3480, 1400, 855, 360));
    m_cmd2 = new QPushButton(QStringLiteral("&No"), this);
    m_cmd2->setObjectName(QStringLiteral("cmd2"));
    m_cmd2->setGeometry(twipRect(4440, 1400, 855, 360));
    for (QPushButton *b : {m_cmd1, m_cmd2}) {
        b->setFont(boxFont());
        b->setPalette(buttonPal);
    }
    // Enter always presses cmd2, wherever the focus is.
    m_cmd1->setAutoDefault(false);
    m_cmd2->setAutoDefault(true);
    m_cmd2->setDefault(true);
    connect(m_cmd1, &QPushButton::clicked, this, [this] { press(1); });
    connect(m_cmd2, &QPushButton::clicked, this, [this] { press(2); });

    // Load.
    DialogOpen = true;
    m_lblMsg->setPlainText(MsgText);
    // Kept as a copy so that press() judges by the style this box was opened with, even if the
    // global changes meanwhile.
    m_style = MsgStyle;
    if (m_style == 4) {
        m_cmd1->setText(QStringLiteral("&Yes"));
        m_cmd2->setText(QStringLiteral("&No"));
        // Yes is assumed from the start; press() only has to write 2 for No.
        MsgAnswer = 1;
        setWindowTitle(QStringLiteral("Confirmation"));
    } else if (m_style == 1) {
        // The button that stays is cmd2, so the Enter handling serves OK too.
        m_cmd1->hide();
        m_cmd2->setText(QStringLiteral("&OK"));
    }
    m_cmd2->setFocus();
    placeOnOwner(owner);
}

// Works on plain rectangles only. An owner at left 900, 400 wide, and a box 361 wide give 900 + 39
// / 2 = 919; on a screen 1024 wide starting at 0 that is pulled back to 1024 - 361 = 663.
QPoint frmMsg::placement(const QRect &owner, const QSize &box, const QRect &screen)
{
    int left = owner.left() + (owner.width() - box.width()) / 2;
    int top = owner.top() + (owner.height() - box.height()) / 2;
    // Kept on the screen: not past its right or bottom edge, and never before its left or top.
    left = qMin(left, screen.left() + screen.width() - box.width());
    top = qMin(top, screen.top() + screen.height() - box.height());
    // These two limits come last so that they win: a box larger than the screen overflows to the
    // right and bottom, and its top left corner stays visible.
    left = qMax(left, screen.left());
    top = qMax(top, screen.top());
    return QPoint(left, top);
}

void frmMsg::placeOnOwner(QWidget *owner)
{
    // A missing or hidden owner only skips the centring.
    if (!owner || !owner->isVisible())
        return;
    // A child widget's position is relative to its parent, so its corner is mapped to screen
    // coordinates first.
    const QRect ownerRect = owner->isWindow()
        ? owner->frameGeometry()
        : QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // The box has no frame yet; the owner's window frame tells how much the title bar and
    // borders add, so that the whole framed box is centred and kept on the screen.
    const QWidget *ownerWindow = owner->window();
    const QSize frameExtra = ownerWindow->frameGeometry().size() - ownerWindow->size();
    // A negative difference is raised to 0, so the frame allowance can never make the box count as
    // smaller than it is.
    move(placement(ownerRect, size() + frameExtra.expandedTo(QSize(0, 0)), area));
}

void frmMsg::press(int button)
{
    if (button == 2 && m_style == 4)
        MsgAnswer = 2;
    // The single OK is button 2 but reports 1; in the other styles the result is the button's own
    // number.
    m_answer = (button == 2 && m_style != 1) ? 2 : 1;
    DialogOpen = false;
    done(m_answer);
}

void frmMsg::keyPressEvent(QKeyEvent *event)
{
    // Swallowed here, before QDialog can turn it into a reject().
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on the keypad carries KeypadModifier, so that state is accepted beside no modifier
        // at all.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            m_cmd2->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// Empty on purpose: QDialog also sends a close request here, and closing without press() would
// leave DialogOpen true.
void frmMsg::reject()
{
}
