#pragma once

// The album program's start procedure: fixes the album folder and the program's identity in
// the shared globals, publishes the album folder for the screen saver, and shows the main
// window. The program then runs on window and timer events.

#include <QString>

void Main();

// The album folder: $MNEMORA_ALBUM_DIR when set, else the per-user data folder
// ~/.local/share/Mnemora82; absolute, without a trailing separator.
QString DefaultAlbumDir();
