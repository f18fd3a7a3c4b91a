#pragma once

// Plugs the music window into the hooks the main window calls.
void InstallMusicWindowHooks();
