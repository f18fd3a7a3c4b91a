#pragma once

// Plugs the show's windows (the music window) into the hooks the main window calls.
void InstallShowHooks();
