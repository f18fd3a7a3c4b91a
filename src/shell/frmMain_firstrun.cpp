// The first-run installation at the main window's first activation.

#include "shell/frmMain.h"

bool frmMain::InstallOnFirstRun()
{
    // A new album folder gets its empty databases from the start procedure for now (Main lays
    // them down before this window opens); the installer of the shipped files comes here.
    return true;
}
