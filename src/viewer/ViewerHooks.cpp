#include "viewer/ViewerHooks.h"

#include "data/WindowHooks.h"
#include "viewer/NotesBox.h"

void InstallViewerHooks()
{
    WindowHooks::colorNotesText = [](int cell, QWidget *photoForm) { ColorNotesText(qint16(cell), photoForm); };
}
