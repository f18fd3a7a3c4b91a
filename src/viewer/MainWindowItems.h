#pragma once

// The album page window's one way to the main window and the popup-menu window: their items,
// toolbar and state reached by name through MainForm and frmDropMenu, so the viewer names no
// class of the shell.

#include <QSize>
#include <QString>

class QAction;
class QToolBar;

namespace MainWindowItems {

// The main window's menu item (member index of an item array).
QAction *item(const QString &name);
QAction *item(const QString &arrayName, int index);
// The popup-menu window's item.
QAction *popupItem(const QString &arrayName, int index);
QToolBar *toolbar(); // Toolbar1
// The main window's fFirstTimeMDI: True from its load until its first activation.
bool firstTimeMDI();
// The main window's ScaleWidth and ScaleHeight: its MDI client area, in pixels.
QSize clientSize();
// The main window's Height (its frame), in twips.
float heightTwips();

} // namespace MainWindowItems
