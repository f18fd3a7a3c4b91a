#include "platform/forms/EscapeKey.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Sees the Escape presses that reach the window itself: those its controls did not take.
class EscapeFilter : public QObject
{
public:
    EscapeFilter(QWidget *window, QAbstractButton *button)
        : QObject(window)
        , m_window(window)
        , m_button(button)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        // Taken also while the button is away: a dialog would otherwise close around it.
        if (m_button && m_button->isVisibleTo(m_window) && m_button->isEnabled())
            m_button->click();
        return true;
    }

private:
    QWidget *m_window;
    QPointer<QAbstractButton> m_button;
};

} // namespace

void EscapePresses(QWidget *window, QAbstractButton *button)
{
    if (window && button)
        window->installEventFilter(new EscapeFilter(window, button));
}
