#pragma once

// The main window's check for a sound output at its load. It asks the platform layer; tests
// put a check of their own in place to start the window both with and without sound.

#include <functional>

bool SoundOutputPresent();

// An empty check puts the platform's back.
void SetSoundCheck(std::function<bool()> check);
