#pragma once

// The program's look over the desktop's style, so that the focus always shows where it is, also
// when it came with the window rather than by Tab:
// - a push button with the focus shows it as a dotted frame inside the button, also the default
//   button (whose own frame looks as a focused one does);
// - every other control that takes the keys (check boxes, lists and trees, multi-line boxes,
//   tool buttons, the album page's cells, players, ...) gets a frame in the highlight colour
//   around it while it has the focus. Only one-line text boxes, spin boxes and editable combo
//   boxes go without: their own frame turns to the highlight colour.
// Installed once per program, before its first window (again in tests: the frame is made once).
void InstallFocusStyle();
