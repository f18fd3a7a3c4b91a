#pragma once

// Menu items and toolbar buttons as the windows use them. A tick is an item's state: setting it
// from code runs nothing, and a click runs the item's handler once, which sees the tick as it
// stood before the click and sets it itself. Only a ticked item is checkable, so an unticked
// one draws no empty box; Qt's own flip of a ticked item on its click is undone before the
// handler runs.

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenuBar;
class QObject;
class QToolBar;

bool IsTicked(const QAction *item);
void SetTicked(QAction *item, bool ticked);

// The item's own Enabled flag. Qt reports a hidden item as disabled whatever it was set to
// (and gives the flag back when it shows again); windows that switch a hidden item, and read
// it later, read it here.
bool ItemEnabled(const QAction *item);

// Runs handler on every click of item (a person's, a popup's or trigger()).
void OnMenuClick(QAction *item, std::function<void()> handler);

// Toolbar buttons by their 1-based position among all buttons, separators included; nullptr
// when there is no such position.
QAction *ToolbarButton(const QToolBar *toolbar, int position);
int ToolbarButtonCount(const QToolBar *toolbar);

// ---- menus from tables --------------------------------------------------------------------

// A menu item's design flags, added.
namespace MenuFlag {
enum : unsigned {
    Shown = 0,
    Hidden = 1,
    Disabled = 2,
    Ticked = 4,
};
}

// One row of a menu table: depth (0 a menu of the bar, 1 its items, 2 and deeper submenu items),
// name, array index (-1 for a single item), caption ("-" a separator) and MenuFlag flags. A row
// followed by deeper ones opens a submenu: the row's item opens it, and the list is named after
// the item with "Menu" added.
struct MenuDesignRow
{
    int depth;
    const char *name;
    int index;
    const char *caption;
    unsigned flags;
};

// How a menu of the bar is named: as a submenu (its item after the row, its list with "Menu"
// added), or its list alone after the row, for menus the window only shows as popups.
enum class BarMenuNaming { AsSubmenu, ListOnly };

// Builds bar's menus from rows in order. Returns each row's item, to connect its handler to;
// nullptr for a bar menu named ListOnly.
std::vector<QAction *> BuildMenuBar(QMenuBar *bar, const std::vector<MenuDesignRow> &rows, BarMenuNaming naming);

// A row of a window's own table: the design and the item's handler, which gets the window and
// the row's index (none for an item that nothing shows).
template <typename Form>
struct MenuTableRow
{
    int depth;
    const char *name;
    int index;
    const char *caption;
    unsigned flags;
    void (*handler)(Form &form, int index);
};

// The same for a window's own table, whose rows carry more (a handler) beside the design.
template <typename Row>
std::vector<QAction *> BuildMenuBar(QMenuBar *bar, const std::vector<Row> &rows, BarMenuNaming naming)
{
    std::vector<MenuDesignRow> design;
    design.reserve(rows.size());
    for (const Row &row : rows)
        design.push_back({row.depth, row.name, row.index, row.caption, row.flags});
    return BuildMenuBar(bar, design, naming);
}
