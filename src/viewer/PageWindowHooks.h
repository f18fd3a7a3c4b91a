#pragma once

// Plugs the album page window's display-size and fit-menu routines and its voice player into the
// hooks the main window, the navigator, the recorder and the rename call. Only the album program
// installs them: the screen-saver program keeps the empty display-size routine.
void InstallPageWindowHooks();
