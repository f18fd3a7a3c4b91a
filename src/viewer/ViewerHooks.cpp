/*
 * Points two WindowHooks entries at viewer functions, replacing whatever they held.
 */
#include "viewer/ViewerHooks.h"

#include "runtime/WindowHooks.h"
#include "viewer/CellDisplay.h"
#include "viewer/NotesBox.h"

void InstallViewerHooks()
{
    WindowHooks::showCellFile = [](PhotoSlot &slot) { return ShowCellFile(slot); };
    // The cell must fit 16 bits: 65536 would arrive as 0.
    WindowHooks::colorNotesText = [](int cell, QWidget *photoForm) { ColorNotesText(qint16(cell), photoForm); };
}
