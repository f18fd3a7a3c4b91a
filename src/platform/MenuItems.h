#pragma once

// Menu items and toolbar buttons as the windows use them. A tick is an item's state: setting it
// from code runs nothing, and a click runs the item's handler once, which sees the tick as it
// stood before the click and sets it itself. Only a ticked item is checkable, so an unticked
// one draws no empty box; Qt's own flip of a ticked item on its click is undone before the
// handler runs.

#include <QString>

#include <functional>

class QAction;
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
