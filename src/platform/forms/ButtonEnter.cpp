/*
 * Turns Enter on a focused push or tool button into a Space press and release sent to that button,
 * through one event filter on the application. The Space events pass through the same filter,
 * which lets them by because it acts on Enter alone.
 */
#include "platform/forms/ButtonEnter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

class ButtonEnter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries the keypad modifier, which is masked out so that it counts as
        // plain.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || (!qobject_cast<QPushButton *>(button) && !qobject_cast<QToolButton *>(button))
            || !button->hasFocus() || !button->isEnabled())
            return false;
        key->accept();
        // A held Enter presses once; its repeats are swallowed.
        if (key->isAutoRepeat())
            return true;
        // Space's own press and release: the button acts as it does for Space (a button with a
        // menu opens it, a checkable one turns over, the rest click).
        const QPointer<QAbstractButton> pressed(button);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &down);
        // Handling the press may delete the button, and the release is then left out.
        if (pressed) {
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(pressed, &up);
        }
        return true;
    }
};

} // namespace

void InstallButtonEnter()
{
    static QPointer<ButtonEnter> filter;
    if (filter || !qApp)
        return;
    filter = new ButtonEnter(qApp);
    qApp->installEventFilter(filter);
}
