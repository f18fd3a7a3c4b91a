#include "platform/MenuItems.h"

#include <QAction>
#include <QSignalBlocker>
#include <QToolBar>

bool IsTicked(const QAction *item)
{
    return item->isCheckable() && item->isChecked();
}

void SetTicked(QAction *item, bool ticked)
{
    if (ticked) {
        item->setCheckable(true);
        item->setChecked(true);
    } else {
        item->setChecked(false);
        item->setCheckable(false);
    }
}

bool ItemEnabled(const QAction *item)
{
    if (item->isVisible())
        return item->isEnabled();
    // Shown for a moment, silently, to read the flag Qt keeps for it.
    auto *hidden = const_cast<QAction *>(item);
    const QSignalBlocker quiet(hidden);
    hidden->setVisible(true);
    const bool enabled = hidden->isEnabled();
    hidden->setVisible(false);
    return enabled;
}

void OnMenuClick(QAction *item, std::function<void()> handler)
{
    QObject::connect(item, &QAction::triggered, item, [item, handler = std::move(handler)]() {
        // Only a ticked item is checkable: Qt has just unticked it. Put the tick back.
        if (item->isCheckable() && !item->isChecked())
            item->setChecked(true);
        handler();
    });
}

QAction *ToolbarButton(const QToolBar *toolbar, int position)
{
    const QList<QAction *> buttons = toolbar->actions();
    if (position < 1 || position > buttons.size())
        return nullptr;
    return buttons.at(position - 1);
}

int ToolbarButtonCount(const QToolBar *toolbar)
{
    return int(toolbar->actions().size());
}
