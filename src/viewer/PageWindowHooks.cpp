#include "viewer/PageWindowHooks.h"

#include "data/WindowHooks.h"
#include "viewer/Sub.h"

void InstallPageWindowHooks()
{
    WindowHooks::applyDisplaySize = [] { ApplyDisplaySize(); };
    WindowHooks::setFitMenu = [](qint16 mode) { SetFitMenu(mode); };
    WindowHooks::setAutoPlay = [](qint16 mode) { SetAutoPlay(mode); };
}
