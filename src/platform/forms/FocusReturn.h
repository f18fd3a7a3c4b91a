#pragma once

// When one of the program's windows closes while the keys were with it or with none of the
// program's windows (a message box, a dialog, a modeless window), the window it was opened from
// gets them back: its owner, else the window that had the keys when it opened, else, when that
// one is gone too, the next one back that is still shown. One rule, with a window manager and
// without one. Without one the X server hands the keys to the screen behind the windows; a
// window manager may leave them with a window of its own (openbox does, when a box and its
// dialog go in one turn, before it has handed the keys to the dialog). Either way nothing the
// user types would arrive until a window is clicked. A window that closes while another
// program has the keys (it closed by itself, the user working elsewhere) takes nothing back.
// Likewise a window that opens while the keys are nowhere (the first window of a program started
// without a window manager, such as the screen saver's settings) takes them.
// Only on the X platform; once per program.
void InstallFocusReturn();
