#pragma once

// The album program's start procedure: fixes the album folder and the program's identity in
// the shared globals, publishes the album folder for the screen saver, and has the main window
// made and shown at a later turn of the event loop, once the libraries its making needs have
// loaded on workers. The program then runs on window and timer events.

#include <QString>

#include <functional>

void Main();
// Whether Main has run and its main window is still to be made.
bool MainWindowPending();
// Tests: run on each worker that loads a library for the main window, once it has loaded and
// before the window may be made (none: nothing).
void SetLibraryLoadedHook(std::function<void()> hook);

// The album folder: $MNEMORA_ALBUM_DIR when set, else the per-user data folder
// ~/.local/share/Mnemora82; absolute, without a trailing separator.
QString DefaultAlbumDir();
