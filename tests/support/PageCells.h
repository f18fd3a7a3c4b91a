#pragma once

// The real album page window in tests that reach it from other windows: made as the main window
// makes it, and given the cells of a page laid out for rows of an album.

#include "AlbumFixture.h"

#include <memory>

class QWidget;

// A new album page window ("frmPhoto"), not shown; the caller owns it.
QWidget *NewRealPageWindow();

// Lays page out with cells display cells (1, 2, 4, 6 or 8), as its page step does for the rows
// of the view. Without rows in the view an album "Cells" of that many pictures is laid down in
// fx (made when empty) and the navigator opened on it. Needs the main window (MainForm). The
// page's step (Timer1) and cell loader (Timer2) are stopped afterwards.
void LayOutPageCells(QWidget *page, int cells, std::unique_ptr<AlbumFixture> &fx);
