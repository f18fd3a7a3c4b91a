#include "platform/forms/FocusStyle.h"

#include <QApplication>
#include <QPainter>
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
};

} // namespace

void InstallFocusStyle()
{
    QApplication::setStyle(new FocusStyle);
}
