#pragma once

// When one of the program's windows closes while it has the keys (a message box, a dialog), the
// window that had them before gets them back. A window manager does this by itself; without one
// the X server hands the keys to the screen behind the windows, and nothing the user types
// arrives until a window is clicked. A window that closes while another program has the keys
// (it closed by itself, the user working elsewhere) takes nothing back. Only on the X platform;
// once per program.
void InstallFocusReturn();
