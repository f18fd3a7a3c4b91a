#include "platform/forms/EscapeKey.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

#include <functional>

namespace {

// Sees the Escape presses that reach the window itself: those its controls did not take.
class EscapeFilter : public QObject
{
public:
    // act does what Escape stands for when it can, and says whether it could.
    EscapeFilter(QWidget *window, std::function<void()> act)
        : QObject(window)
        , m_window(window)
        , m_act(std::move(act))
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
        m_act();
        return true;
    }

private:
    QWidget *m_window;
    std::function<void()> m_act;
};

} // namespace

void EscapePresses(QWidget *window, QAbstractButton *button)
{
    if (!window || !button)
        return;
    window->installEventFilter(new EscapeFilter(window, [window, button = QPointer<QAbstractButton>(button)] {
        if (button && button->isVisibleTo(window) && button->isEnabled())
            button->click();
    }));
}

void EscapeChooses(QWidget *window, QAction *item)
{
    if (!window || !item)
        return;
    window->installEventFilter(new EscapeFilter(window, [item = QPointer<QAction>(item)] {
        if (item && item->isVisible() && item->isEnabled())
            item->trigger();
    }));
}
