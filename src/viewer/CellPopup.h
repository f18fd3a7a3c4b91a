#pragma once

// The picture popup of the album page (menu 2 of frmDropMenu, SEL_PIC_DROP_MENU): where it
// opens for a right press on a cell, and which of its items a cell of each kind offers.

#include "platform/base/Units.h"

#include <QPointF>

class frmDropMenu;

// What the popup's point is computed from; every length in twips, x and y as the control that
// was pressed reports them (picture pixels for the picture view, twips for the player).
struct CellPopupInput
{
    bool imageShown = false;  // the cell's picture view (Image1)
    TwipRect image;           // its place in the album page window
    double extentWidth = 0;   // the picture pixels the view spans (ImageView::extentWidth)
    double extentHeight = 0;
    int displayMode = 0;      // 0 actual size with scrolling
    double scrollLeft = 0;    // start of the view into the picture in mode 0, picture pixels
    double scrollTop = 0;
    bool plainShown = false;  // the cell's plain image (Image2)
    bool playerShown = false; // the cell's player (MP1)
    TwipRect player;
    QPoint pageWindow;        // the album page window's left and top in the main window
    QPoint mainWindow;        // the main window's left and top on the screen
    float nonClientHeight = 0;
    float x = 0;
    float y = 0;
};

// The popup's top-left corner in screen twips, as PopupDropMenu takes it.
QPointF CellPopupPoint(const CellPopupInput &in);

// Shows and ticks the popup's items for a cell: a movie or sound (player) gets the player's
// items with Play or Pause/Stop ticked by its play state (0 stopped, 1 paused, 2 playing) and
// the audio attach item for a sound; a picture or document gets the picture items and the
// movie zoom back at "&100%". Items of neither list keep their state.
void SetCellPopupItems(frmDropMenu *menu, bool player, int playState, bool soundFile);
