#pragma once

// Recording doubles for the routines of windows that come later (WindowHooks). Each call is
// logged as a line of text with its arguments ("setFitMenu(2)", "applyDisplaySize",
// "colorNotesText(1)", "showMusicWindow", "openAlbum", "showCellFile(<Folder>|<PicName>)",
// "showAddPhoto(FormMode=4)", "openRecorder(modal=1)", "loadMusicWindow", "restoreMusicWindow",
// "backupAddressBook", "restoreAddressBook", "setWallpaper(<style>)"), and each double does what the main window relies on
// of the real routine, found by name through MainForm and PhotoForm:
// - setFitMenu ticks the main window's fit item of the mode alone;
// - applyDisplaySize ticks the Vw_Style item of VwStyleIdx alone and requests a relayout;
// - setAutoPlay sets AutoPlayOn (mode 0) or clears it;
// - loadMusicWindow loads no window (nullptr);
// - the others only record.

#include <QStringList>

void RecordWindowHooks();   // installs the doubles and empties the log
QStringList WindowHookCalls();
void ClearWindowHookCalls();
void RestoreWindowHooks();  // the program's own stand-ins again
