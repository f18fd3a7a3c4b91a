#pragma once

// The program's look over the desktop's style, so that the focus always shows where it is, also
// when it came with the window rather than by Tab:
// - a push button with the focus shows it as a dotted frame inside the button, also the default
//   button (whose own frame looks as a focused one does);
// - every other control that takes the keys (text and combo boxes, check boxes, lists and
//   trees, multi-line boxes, tool buttons, the album page's cells, players, ...) gets a frame
//   round it while it has the focus, black outside and white inside so that it shows on any
//   colour (the desktop style's own focus colour hardly shows on the program's coloured
//   controls and windows).
// Installed once per program, before its first window (again in tests: the frame is made once).
void InstallFocusStyle();
