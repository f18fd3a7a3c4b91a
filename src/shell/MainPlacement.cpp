/*
 * Reads the saved placement from the settings, then works out from it and the screen size how the
 * window opens, without touching any window.
 */
#include "shell/MainPlacement.h"

#include "shell/StartUpSettings.h"

MainPlacement PlaceMainWindow(const QSize &screenTwips, const SavedPlacement &saved)
{
    MainPlacement place;
    if (saved.FirstTop >= float(screenTwips.height())) {
        // The four measures stay 0 here, so KeepDesign must be tested before they are used.
        place.KeepDesign = true;
        return place;
    }
    place.Top = saved.Top;
    place.Left = saved.Left;
    place.Width = saved.Width;
    place.Height = saved.Height;
    if (place.Top > -1) {
        if (place.Width > float(screenTwips.width())) {
            place.Width = float(screenTwips.width());
            place.Left = 0;
        }
        if (place.Height > float(screenTwips.height())) {
            // On a screen 11520 high, a saved 12000 becomes 11070.
            place.Height = float(screenTwips.height() - 450);
            place.Top = 0;
        }
    } else {
        place.Top = 0;
        place.Maximized = true;
    }
    return place;
}

SavedPlacement ReadSavedPlacement(float designTop, const QSize &screenTwips)
{
    SavedPlacement saved;
    // With no stored key this gives designTop but the next read -1, so a designTop on the screen
    // leads to maximized.
    saved.FirstTop = StartUp::DTop.read(designTop);
    saved.Top = StartUp::DTop.read();
    saved.Left = StartUp::DLeft.read();
    saved.Width = StartUp::DWidth.read(float(screenTwips.width()));
    saved.Height = StartUp::DHeight.read(float(screenTwips.height()));
    return saved;
}
