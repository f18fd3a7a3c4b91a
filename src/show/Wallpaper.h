#pragma once

// The desktop wallpaper from a picture of the album: the selected cell's picture tiled,
// centred or covering the screen, or the last picture of a show; and its removal.

#include <QString>
#include <QtGlobal>

class ImageView;
class QWidget;

// What the user is told when the picture of a protected album is asked to be the wallpaper.
extern const QString ProtectedWallpaperText;

// The wallpaper file: "Wallp.bmp" in the user's own data folder.
QString WallpaperFile();

// Saves the picture of imageControl as the wallpaper file and makes it the desktop's
// wallpaper in the style (1 tile, 2 centre, 3 stretched). False with error set when that
// failed.
bool SaveWallpaper(qint16 style, ImageView *imageControl, QString *error = nullptr);

// The picture of window's cell SelCell (cell 0 when none is selected) as the wallpaper; style 3
// saves a copy scaled to the screen's size, the cell keeps its own. A failure is shown over the
// window, naming the desktop. A picture of a protected album is refused with
// ProtectedWallpaperText, and nothing is written.
void SetWallpaper(QWidget *window, qint16 style);

// Removes the wallpaper; a failure is shown.
void ClearWallpaper();

// The show's end (SSSynWpaper) makes its last picture the tiled wallpaper, silently.
void InstallWallpaperHooks();
