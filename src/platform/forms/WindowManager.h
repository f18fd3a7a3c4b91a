#pragma once

// Whether a window manager looks after the program's windows. Without one (a bare X server, a
// kiosk session) a window has no title bar, no close box, and cannot be minimised: a window that
// relies on those offers its own way instead.

#include <optional>

// True when the X server's root window names a running window manager (the EWMH check window),
// and on every platform that is not X (there the platform gives windows their frames).
bool WindowManagerPresent();

// The window manager's own window (its EWMH check window, which openbox also gives the keys to
// when it finds no window to give them to), or 0 when no window manager runs or not on X.
unsigned long WindowManagerOwnWindow();

// Tests decide the answer; nullopt asks the window system again.
void SetWindowManagerPresentForTest(std::optional<bool> present);
