#pragma once

// Enter on a button that has the keys presses that button, as Space does, in every window: a
// tool button (a formatting bar's Align Right), a button outside a dialog (the diary's Today)
// and a dialog's button that is not its default one alike. Qt by itself hands Enter on a tool
// button, and on a push button that may not be a default, on to the window, which presses its
// default button (OK) instead, or to a window that is not a dialog, where it does nothing.

// Keeps the rule in every window of the program. Once per program.
void InstallButtonEnter();
