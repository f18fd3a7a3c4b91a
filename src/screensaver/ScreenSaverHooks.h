#pragma once

// The album program's routines that have no counterpart in the screen saver: adding photos,
// applying a display size and the copy dialog all do nothing here.

// Returns at once.
void ScreenSaverStub();

// Binds ShowAddPhoto, ApplyDisplaySize and ShowCopyImages to ScreenSaverStub.
void InstallScreenSaverHooks();
