/*
 * Keeps a control's colours in its palette alone, so the getters read back what the setters put
 * there. Each setter changes a copy of the palette and sets it again, which leaves the other roles
 * as they were. Text and border colour share the WindowText role, so on one widget the later call
 * wins.
 */
#include "platform/forms/ControlColors.h"

#include "platform/forms/Forms.h"
#include "platform/base/Units.h"

#include <QPalette>
#include <QWidget>

void SetBackColor(QWidget *control, qint32 bgr)
{
    const QColor color = bgrToColor(bgr);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, color);
    // A form's colour is its own surface: its text boxes and lists keep theirs.
    if (!IsForm(control)) {
        palette.setColor(QPalette::Base, color);
        palette.setColor(QPalette::Button, color);
    }
    control->setPalette(palette);
    // A child widget does not paint its Window colour by itself; without this the new background
    // would not show.
    control->setAutoFillBackground(true);
}

qint32 BackColor(const QWidget *control)
{
    // Window is the one role SetBackColor sets for forms and other controls alike.
    return colorToBgr(control->palette().color(QPalette::Window));
}

void SetForeColor(QWidget *control, qint32 bgr)
{
    const QColor color = bgrToColor(bgr);
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    control->setPalette(palette);
}

qint32 ForeColor(const QWidget *control)
{
    return colorToBgr(control->palette().color(QPalette::WindowText));
}

// A plain frame draws its line in the text colour of its palette.
void SetBorderColor(QWidget *frame, qint32 bgr)
{
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, bgrToColor(bgr));
    frame->setPalette(palette);
}

qint32 BorderColor(const QWidget *frame)
{
    return colorToBgr(frame->palette().color(QPalette::WindowText));
}
