#include "show/ShowHooks.h"

#include "data/WindowHooks.h"
#include "show/frmWave.h"

void InstallShowHooks()
{
    WindowHooks::showMusicWindow = [] { ShowWaveForm(); };
    WindowHooks::unloadMusicWindow = [] { UnloadWaveForm(); };
}
