#pragma once

// Where the main window opens, from the screen size and the placement saved at the last exit,
// all in twips. Widget-free: the main window's load reads the keys and applies the result.

#include "platform/base/Units.h"

#include <QSize>

// The four placement keys as the load reads them: "DTop" twice (first with the window's
// design Top as default, then with -1), "DLeft", "DWidth", "DHeight" with their defaults.
struct SavedPlacement
{
    float FirstTop = 0; // "DTop", default the design Top
    float Top = -1;     // "DTop", default -1
    float Left = 0;
    float Width = 0;
    float Height = 0;
};

struct MainPlacement
{
    bool KeepDesign = false; // the saved placement is ignored: the window stays as designed
    bool Maximized = false;
    float Top = 0;
    float Left = 0;
    float Width = 0;
    float Height = 0;
};

// A saved Top at or below the screen's bottom ignores the placement; a Top of -1 or less (a
// first start, or a window that was maximized) opens maximized at Top 0; otherwise a Width
// beyond the screen becomes the screen's width at Left 0, and a Height beyond it the screen's
// height less 450 at Top 0.
MainPlacement PlaceMainWindow(const QSize &screenTwips, const SavedPlacement &saved);

// The four keys read from the settings store with their defaults.
SavedPlacement ReadSavedPlacement(float designTop, const QSize &screenTwips);
