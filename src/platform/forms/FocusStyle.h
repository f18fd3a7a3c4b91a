#pragma once

// The program's look over the desktop's style, with one change: a push button with the focus
// always shows it, as a dotted frame inside the button, also the default button (whose own frame
// looks as a focused one does) and also when the focus came with the window rather than by Tab.
// Installed once per program, before its first window.
void InstallFocusStyle();
