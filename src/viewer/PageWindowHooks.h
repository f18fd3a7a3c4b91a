#pragma once

// Plugs the album page window's display-size and fit-menu routines into the hooks the main
// window and the navigator call. Only the album program installs them: the screen-saver
// program keeps the empty display-size routine.
void InstallPageWindowHooks();
