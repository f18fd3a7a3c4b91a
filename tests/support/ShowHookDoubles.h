#pragma once

// Recording doubles for the full-screen show's seams (ShowHooks). Each call is logged as a
// line of text ("prepareSlidePicture(beach.jpg)", "playVoiceNote(beach.jpg)",
// "startBgMusic", "saveWallpaper(1,/album/Pics/beach.jpg)"); the voice double also plays the
// picture's voice note (the picture's folder and name up to its first "." plus ".WAV") through
// the player it is given, as the show relies on. Input keeps its stand-in (any input ends the
// show) unless a test replaces it.

#include <QStringList>

void RecordShowHooks();   // installs the doubles and empties the log
QStringList ShowHookCalls();
void ClearShowHookCalls();
void RestoreShowHooks();  // the program's own stand-ins again
