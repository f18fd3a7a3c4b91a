#include "runtime/frmMsg.h"

#include "runtime/Global.h"
#include "platform/forms/Forms.h"
#include "platform/base/Units.h"
#include "platform/forms/PlainText.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTextDocument>

#include <cmath>

namespace {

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
    setFixedSize(twipsToPixels(QSize(5415, 1815)));

    const QColor back = bgrToColor(0x00C0E0FF);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Base, back);
    setPalette(pal);
    setAutoFillBackground(true);

    m_lblMsg = new QPlainTextEdit(this);
    m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
    SetTwipGeometry(m_lblMsg, {120, 120, 5175, 1215});
    m_lblMsg->setFrameShape(QFrame::NoFrame);
    m_lblMsg->setReadOnly(true);
    m_lblMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lblMsg->setFocusPolicy(Qt::ClickFocus);
    m_lblMsg->setFont(boxFont());
    m_lblMsg->setPalette(pal);
    m_lblMsg->setPlainText(QStringLiteral("Text1"));

    QPalette buttonPal = pal;
    buttonPal.setColor(QPalette::Button, bgrToColor(0x00E0E0E0));
    m_cmd1 = new QPushButton(QStringLiteral("&Yes"), this);
    m_cmd1->setObjectName(QStringLiteral("cmd1"));
    SetTwipGeometry(m_cmd1, {3480, 1400, 855, 360});
    m_cmd2 = new QPushButton(QStringLiteral("&No"), this);
    m_cmd2->setObjectName(QStringLiteral("cmd2"));
    SetTwipGeometry(m_cmd2, {4440, 1400, 855, 360});
    for (QPushButton *b : {m_cmd1, m_cmd2}) {
        b->setFont(boxFont());
        b->setPalette(buttonPal);
    }
    // Enter presses cmd2, the default, unless the keys are on cmd1 (ButtonEnter.h).
    m_cmd1->setAutoDefault(false);
    m_cmd2->setAutoDefault(true);
    m_cmd2->setDefault(true);
    connect(m_cmd1, &QPushButton::clicked, this, [this] { press(1); });
    connect(m_cmd2, &QPushButton::clicked, this, [this] { press(2); });

    // Load. A box shown inside an open dialog gives the flag back as it found it.
    m_dialogOpenBefore = DialogOpen;
    DialogOpen = true;
    m_lblMsg->setPlainText(ShownText(MsgText));
    m_style = MsgStyle;
    if (m_style == 4) {
        m_cmd1->setText(QStringLiteral("&Yes"));
        m_cmd2->setText(QStringLiteral("&No"));
        MsgAnswer = 1;
        setWindowTitle(QStringLiteral("Confirmation"));
    } else if (m_style == 1) {
        m_cmd1->hide();
        m_cmd2->setText(QStringLiteral("&OK"));
    }
    m_cmd2->setFocus();
    fitText();
    CentreOnOwner(this, owner);
}

// A long text makes the box taller, so the whole text shows wrapped, nothing cut and no
// scrolling; only a text taller than the screen keeps its scroll bar.
void frmMsg::fitText()
{
    QTextDocument measure;
    measure.setDefaultFont(m_lblMsg->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrap);
    measure.setDocumentMargin(m_lblMsg->document()->documentMargin());
    measure.setPlainText(m_lblMsg->toPlainText());
    measure.setTextWidth(m_lblMsg->width() - 2 * m_lblMsg->frameWidth()
                         - m_lblMsg->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    const int needed = int(std::ceil(measure.size().height())) + 2 * m_lblMsg->frameWidth() + 4;
    const int shown = m_lblMsg->height();
    if (needed <= shown)
        return;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - 80 : needed;
    const int extra = qMax(0, qMin(needed, room - (height() - shown)) - shown);
    if (extra == 0)
        return;
    m_lblMsg->resize(m_lblMsg->width(), shown + extra);
    for (QPushButton *b : {m_cmd1, m_cmd2})
        b->move(b->x(), b->y() + extra);
    setFixedSize(width(), height() + extra);
}

QPoint frmMsg::placement(const QRect &owner, const QSize &box, const QRect &screen)
{
    return CentredPlacement(owner, box, screen);
}

void frmMsg::press(int button)
{
    if (button == 2 && m_style == 4)
        MsgAnswer = 2;
    m_answer = (button == 2 && m_style != 1) ? 2 : 1;
    DialogOpen = m_dialogOpenBefore;
    done(m_answer);
}

void frmMsg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The box asks for no minimise button, but a window manager may offer one all the same
    // (openbox does for every dialog, and takes the owner down with it): a question that holds
    // the program must not be hidden, so the box comes straight back, in front and with the keys.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        QTimer::singleShot(0, this, [this] {
            if (!isVisible() || !(windowState() & Qt::WindowMinimized))
                return;
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            raise();
            activateWindow();
        });
    }
}

void frmMsg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape answers as the last button does: No to a question, OK to a message (there is
        // nothing else to answer).
        event->accept();
        if (event->modifiers() == Qt::NoModifier)
            m_cmd2->click();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            m_cmd2->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void frmMsg::reject()
{
    // Kept open: QDialog's close handling then turns the close request down.
}
