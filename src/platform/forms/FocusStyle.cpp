#include "platform/forms/FocusStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>

namespace {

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
