#pragma once

// The album page window ("frmPhoto") the main window creates at its first activation and keeps
// in PhotoForm. The maker is the one place that names the window's class: the album page window
// itself, unless tests put a page of their own in place.

#include <functional>

class QWidget;

using PhotoFormMaker = std::function<QWidget *()>;

// A new album page window, not yet shown nor placed.
QWidget *NewPhotoForm();

// Puts another maker in place; an empty one puts the album page window back.
void SetPhotoFormMaker(PhotoFormMaker maker);
