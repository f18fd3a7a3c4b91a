#include "platform/forms/MenuItems.h"

#include "platform/forms/Forms.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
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

std::vector<QAction *> BuildMenuBar(QMenuBar *bar, const std::vector<MenuDesignRow> &rows, BarMenuNaming naming)
{
    std::vector<QAction *> items(rows.size(), nullptr);
    // The menu each depth adds its items to: [0] stands for the bar.
    std::vector<QMenu *> open(2, nullptr);
    for (size_t r = 0; r < rows.size(); ++r) {
        const MenuDesignRow &row = rows[r];
        const QString name = row.index < 0 ? QLatin1String(row.name)
                                           : ArrayMemberName(QLatin1String(row.name), row.index);
        const QString caption = QString::fromUtf8(row.caption);
        if (open.size() < size_t(row.depth) + 2)
            open.resize(size_t(row.depth) + 2, nullptr);
        if (row.depth == 0 && naming == BarMenuNaming::ListOnly) {
            // What a popup shows is the list: it carries the menu's name.
            QMenu *menu = bar->addMenu(caption);
            menu->setObjectName(name);
            open[1] = menu;
            continue;
        }
        const bool opensMenu = r + 1 < rows.size() && rows[r + 1].depth > row.depth;
        QAction *action = nullptr;
        if (opensMenu) {
            QMenu *menu = row.depth == 0 ? bar->addMenu(caption) : open[row.depth]->addMenu(caption);
            menu->setObjectName(name + QStringLiteral("Menu"));
            open[row.depth + 1] = menu;
            action = menu->menuAction();
        } else {
            QMenu *into = open[row.depth];
            // A separator draws its caption as a section title: it keeps none.
            const bool separator = caption == QLatin1String("-");
            action = new QAction(separator ? QString() : caption, into);
            action->setSeparator(separator);
            into->addAction(action);
        }
        action->setObjectName(name);
        action->setVisible(!(row.flags & MenuFlag::Hidden));
        action->setEnabled(!(row.flags & MenuFlag::Disabled));
        SetTicked(action, row.flags & MenuFlag::Ticked);
        items[r] = action;
    }
    return items;
}
