#pragma once

// Showing one album file in one display cell (a PhotoSlot): a picture in the picture view (an
// icon in the plain image), a movie or sound in the player, a document in its own program with
// its placeholder picture in the cell; the error picture when the file cannot be shown.
// Every window that shows a file calls ShowCellFile: the album page, the enlarge window, the
// full-screen show, the preview boxes of the explorer, add dialog, address book and diary.

#include "runtime/PhotoSlot.h"

#include <QString>

// The file's full path: PicName alone when Folder is empty, else Folder + PicName, below
// AlbumDir unless Folder is absolute.
QString CellFilePath(const PhotoSlot &slot);

// The folder-and-file text a file is handed on in (CurPicPath): "Trips/2004/@@@@beach.jpg".
QString FolderFilePath(const QString &folder, const QString &fileName);
// Splits at the first "@@@@"; a text without one is a whole path (folder empty).
void SplitFolderFilePath(const QString &text, QString &folder, QString &fileName);

// The placeholder picture shown for a sound or document of extension ext ("Word.jpg", ...,
// "Audio.png" for a sound); empty for other files.
QString PlaceholderPicture(const QString &ext);

// A picture view showing the "Cannot be shown" picture in place of its file holds why under
// this property (text); the info line says so instead of giving the picture's size.
inline constexpr const char *CannotShowReason = "CannotShowReason";

// How long each page of a multi-page picture stays before the next one shows, ms.
inline constexpr int PageTurnMs = 60;

// Error number of a failed player reset in a show (the one failure ShowCellFile reports).
inline constexpr int ErrCellControl = 91;

// Shows the file slot names in its controls and sets slot.MediaShown. Failures never reach the
// caller, with one exception: while a show runs, a failure in resetting the player is returned
// as its error number (the show's own handling decides); otherwise the result is 0.
//
// No events run inside the call, so the caller, its form and the cell's controls are there when
// it returns. A picture whose header is still being read is finished later, when it comes; a
// call for the same cell made meanwhile supersedes it, and the late rest then does nothing.
int ShowCellFile(PhotoSlot &slot);

// A cell's player let go of: its movie or sound stopped and released, no longer followed, and
// the player hidden with its play bar, so that nothing of the file stays on the page.
void ReleaseCellPlayer(MediaView *player);
