#include "platform/forms/FocusStyle.h"

#include <QAbstractSpinBox>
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
            // The focus frame (its shape is a ring round the control) in the highlight colour.
            painter->fillRect(option->rect, option->palette.color(QPalette::Active, QPalette::Highlight));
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

// Whether a control shows its focus by itself.
bool showsFocusItself(const QWidget *widget)
{
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (const auto *button = qobject_cast<const QPushButton *>(widget))
        return !button->isFlat();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    if (qobject_cast<const QLineEdit *>(widget)) {
        // A combo box's own line: the box decides.
        const auto *combo = qobject_cast<const QComboBox *>(widget->parentWidget());
        return !combo || combo->isEditable();
    }
    return false;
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
        m_frame->setWidget(now);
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
