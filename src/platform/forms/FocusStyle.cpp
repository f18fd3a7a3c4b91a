#include "platform/forms/FocusStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>

#include <cmath>

namespace {

// How long a piece of a tool bar the desktop style draws itself (see drawBarFromPiece).
constexpr int BarPieceLength = 32;

// Draws a main window's tool bar as the desktop style (Fusion) draws it, from a short piece that
// the style draws: the piece's two ends at the bar's ends, its middle stretched along the bar.
// That style's bar is the same all along its length, a shade across and lines along, and those
// lines, half transparent, drawn the whole length of a wide bar (a main window's), are blended by
// Qt's painting in parts on a thread pool of its own that the window's thread then waits for: a
// wait that grows with every busy processor, at every paint of the bar, the window's first among
// them. A piece that short is blended by the window's thread alone. Returns false, drawing
// nothing, where the bar is not drawn that way (another style, a bar across its own length, a
// scaled painter).
bool drawBarFromPiece(const QStyle *style, const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    const auto *bar = qstyleoption_cast<const QStyleOptionToolBar *>(option);
    if (!bar || !style || style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return false;
    // A bar lying along the top or bottom edge, drawn from left to right.
    if (!(option->state & QStyle::State_Horizontal)
        || (bar->toolBarArea != Qt::TopToolBarArea && bar->toolBarArea != Qt::BottomToolBarArea))
        return false;
    const QRect rect = option->rect;
    if (rect.width() <= BarPieceLength || rect.height() <= 0)
        return false;
    // Pixels that map one to one: a whole device pixel ratio and no scaling or turning.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (ratio < 1.0 || std::abs(ratio - std::round(ratio)) > 1e-9 || painter->transform().type() > QTransform::TxTranslate)
        return false;

    QStyleOptionToolBar piece(*bar);
    piece.rect = QRect(0, 0, BarPieceLength, rect.height());
    QImage image(piece.rect.size() * int(std::round(ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter piecePainter(&image);
        piecePainter.setRenderHints(painter->renderHints());
        style->drawControl(QStyle::CE_ToolBar, &piece, &piecePainter, widget);
    }
    // The piece's two halves at the bar's two ends (as the style draws its ends), and the
    // column between them stretched along the rest.
    const int half = BarPieceLength / 2;
    const int scale = int(std::round(ratio));
    const auto source = [&](int x, int width) { return QRectF(x * scale, 0, width * scale, image.height()); };
    painter->drawImage(QRectF(rect.left(), rect.top(), half, rect.height()), image, source(0, half));
    painter->drawImage(QRectF(rect.left() + half, rect.top(), rect.width() - 2 * half, rect.height()), image, source(half, 1));
    painter->drawImage(QRectF(rect.right() + 1 - half, rect.top(), half, rect.height()), image, source(half, half));
    return true;
}

class FocusStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_FocusFrame) {
            // The focus frame (its shape is a ring round the control, two pixels wide): black
            // outside, white inside, so that it shows on the program's coloured windows and
            // controls, light or dark.
            painter->fillRect(option->rect, Qt::black);
            const int h = proxy()->pixelMetric(PM_FocusFrameHMargin, option, widget);
            const int v = proxy()->pixelMetric(PM_FocusFrameVMargin, option, widget);
            const QRect inner = option->rect.adjusted(1, 1, -1, -1);
            const QRect control = option->rect.adjusted(h, v, -h, -v);
            painter->fillRect(QRect(inner.left(), inner.top(), inner.width(), control.top() - inner.top()), Qt::white);
            painter->fillRect(QRect(inner.left(), control.bottom() + 1, inner.width(), inner.bottom() - control.bottom()),
                              Qt::white);
            painter->fillRect(QRect(inner.left(), inner.top(), control.left() - inner.left(), inner.height()), Qt::white);
            painter->fillRect(QRect(control.right() + 1, inner.top(), inner.right() - control.right(), inner.height()),
                              Qt::white);
            return;
        }
        if (element == CE_ToolBar && drawBarFromPiece(baseStyle(), option, painter, widget))
            return;
        QProxyStyle::drawControl(element, option, painter, widget);
        // Round the button's label, inside its bevel. The desktop's style shows a focus only
        // after a Tab, and on the default button one that looks as the default frame does.
        if (element != CE_PushButtonLabel || !(option->state & State_HasFocus)
            || !qobject_cast<const QPushButton *>(widget))
            return;
        painter->save();
        painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The focus frame stands over the window's other controls (a control that fills its
        // container, as a page cell does, would otherwise hide it).
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Whether a control shows its focus by itself: a push button (the dotted frame inside it).
// The desktop style's focus colour on a box's frame hardly shows on the program's coloured
// controls and windows, so the boxes get the frame too.
bool showsFocusItself(const QWidget *widget)
{
    const auto *button = qobject_cast<const QPushButton *>(widget);
    return button && !button->isFlat();
}

// The control the frame goes round: an editable combo box for its own line.
QWidget *framed(QWidget *focus)
{
    if (auto *combo = qobject_cast<QComboBox *>(focus ? focus->parentWidget() : nullptr); combo && static_cast<QWidget *>(combo->lineEdit()) == focus)
        return combo;
    return focus;
}

// Keeps the one focus frame round the control that has the keys, where that control does not
// show the focus by itself.
class FocusRing : public QObject
{
public:
    explicit FocusRing(QObject *parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    }

private:
    void follow(QWidget *now)
    {
        QWidget *window = now ? now->window() : nullptr;
        const bool ringed = now && window && now != window && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip
                            && !qobject_cast<QMenu *>(now) && !qobject_cast<QMenuBar *>(now) && !showsFocusItself(now);
        if (!ringed) {
            if (m_frame)
                m_frame->setWidget(nullptr);
            return;
        }
        if (!m_frame) {
            m_frame = new QFocusFrame(now);
            m_frame->setObjectName(QStringLiteral("focusFrame"));
        }
        m_frame->setWidget(framed(now));
    }

    QPointer<QFocusFrame> m_frame;
};

} // namespace

void InstallFocusStyle()
{
    QApplication::setStyle(new FocusStyle);
    static QPointer<FocusRing> ring;
    if (!ring && qApp)
        ring = new FocusRing(qApp);
}
