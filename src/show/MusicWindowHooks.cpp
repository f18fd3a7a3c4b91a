/*
 * Binds the main window's music hooks to the music form's functions, so callers reach the form
 * through WindowHooks without including its header.
 */
#include "show/MusicWindowHooks.h"

#include "runtime/WindowHooks.h"
#include "show/frmWave.h"

void InstallMusicWindowHooks()
{
    WindowHooks::showMusicWindow = [] { ShowWaveForm(); };
    WindowHooks::unloadMusicWindow = [] { UnloadWaveForm(); };
    WindowHooks::loadMusicWindow = []() -> QWidget * { return LoadWaveForm(); };
    WindowHooks::restoreMusicWindow = [] { RestoreWaveForm(); };
    WindowHooks::startPhotoMusic = [] { StartPhotoMusic(); };
}
