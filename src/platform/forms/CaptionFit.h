#pragma once

// The forms are laid out in fixed twips; with the fonts in use here a caption may need more
// room than its design width. Every window of the program gets its cut captions widened into
// the free room beside them when it is shown or activated, so that each text is read whole.

class QWidget;

// Widens each label, check box, radio button and button of form whose text does not fit:
// towards the side its text is aligned away from, up to the next control on that side or the
// edge of its container; a form whose own edge is in the way grows, within its screen.
void FitCaptions(QWidget *form);

// Fits the captions of every window of the program each time one is shown or activated, and
// fits the window to its screen (ScreenPlace.h: FitWindowToScreen) as it is shown, at its first
// activation and when its title changes.
void InstallCaptionFitting();
