#pragma once

// The add dialog's scanner and camera sources: how many scanner sources there are and the
// camera search. They ask the machine's scanners and volumes; tests may answer instead.

#include <functional>

class QWidget;

namespace AddPhotoSources {

// Number of scanner sources; 0 when there is no scanner, below 0 when the scanner interface
// itself cannot be asked.
extern std::function<int()> scannerSourceCount;

// Looks for the camera's folder when the camera option is chosen on the add dialog form;
// returns whether one was found (the form's folder list then shows it).
extern std::function<bool(QWidget *form)> cameraSearch;

void restoreDefaults();

} // namespace AddPhotoSources
