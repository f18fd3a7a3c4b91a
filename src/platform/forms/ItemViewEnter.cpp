/*
 * Filters the key presses of an item view through an object that the view owns as its child, so it
 * lives as long as the view. A plain Enter becomes a signal for the current item; everything else
 * passes on.
 */
#include "platform/forms/ItemViewEnter.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace {

class EnterOpens : public QObject
{
public:
    explicit EnterOpens(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        // A key handed on from an item's editor (Enter ends the edit) is not the view's.
        if (!m_view->hasFocus())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The numeric pad's Enter carries KeypadModifier, so that flag is masked out; Ctrl+Enter
        // passes on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid())
            emit m_view->activated(current);
        // Reached without a current item too: an empty list also swallows Enter.
        event->accept();
        return true;
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

void OpenItemsOnEnter(QAbstractItemView *view)
{
    if (view)
        view->installEventFilter(new EnterOpens(view));
}
