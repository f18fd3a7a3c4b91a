#pragma once

// The album page window's one way to the main window: its items, toolbar and state through its
// MainWindow part, each quiet when no main window is loaded (the page alone in a test or a
// picker), so the viewer names no class of the shell.

#include "runtime/MainWindow.h"

#include <QSize>

class QAction;
class QToolBar;

namespace MainWindowItems {

// The item's tick set as given, when there is such an item.
void setTicked(MainWindow::Item which, bool ticked);
void setTicked(MainWindow::ItemArray which, int index, bool ticked);
QToolBar *toolbar(); // Toolbar1; nullptr when no main window is loaded
// The main window's fFirstTimeMDI: True from its load until its first activation.
bool firstTimeMDI();
// The main window's ScaleWidth and ScaleHeight: its MDI client area, in pixels.
QSize clientSize();
// The main window's Height (its frame), in twips.
float heightTwips();

} // namespace MainWindowItems
