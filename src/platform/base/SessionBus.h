#pragma once

// The desktop's session bus (D-Bus), and never one of the program's own. Where the desktop gives
// no session bus (a bare X server, a kiosk, a window manager alone), the bus libraries start one
// for the display at the first question put to it ("dbus-launch --autolaunch": Qt asks at the
// first menu bar whether the desktop shows menus of its own), and that bus and its launcher stay
// running after the program has ended. So each program says at its start that there is none:
// neither it nor any program it starts (a document's viewer, a sound server) starts a bus.

// Call before the application object is made. A bus the desktop gave (in the environment, or
// the user's bus in the runtime folder) is kept as it is.
void DeclineOwnSessionBus();

// Whether there is a session bus to ask.
bool SessionBusGiven();
