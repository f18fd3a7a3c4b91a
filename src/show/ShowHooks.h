#pragma once

// Routines of the full-screen show that come with later work (the desktop wallpaper) plug in
// here, with stand-ins until they do; the show's transitions, sound and input routines are the
// defaults of theirs. Tests replace any of them.

#include "runtime/PhotoSlot.h"

#include <QString>

#include <functional>

class frmSSPhoto;
class ImageView;
class VoicePlayer;

namespace ShowHooks {

// Brings the cell's picture in with a transition (PrepareSlidePicture, taking the show's picture
// decoded ahead). Empty: every item takes the cell display path.
extern std::function<void(frmSSPhoto *show, PhotoSlot &slot, const QString &patternFile, qint16 delayBase,
                          bool bestFit)>
    prepareSlidePicture;

// Plays the voice note of the picture named picName through player (MMControl1).
extern std::function<void(frmSSPhoto *show, const QString &picName, VoicePlayer *player)> playVoiceNote;

// Starts background music: the photo's own music file (PhotoMusicFile) or the music folder.
extern std::function<void(frmSSPhoto *show)> startBgMusic;

// Every key and click on the show, once ShowKey holds the key code (clicks leave it): the
// show's own input routine (frmSSPhoto::HandleShowInput).
extern std::function<void(frmSSPhoto *show)> handleShowInput;

// In the screen saver, just before a key or click ends the show (AskPassword read again):
// false keeps the show on. The stand-in ends at once.
extern std::function<bool(frmSSPhoto *show)> screenSaverMayEnd;

// Makes the picture the desktop wallpaper (style 1 tile).
extern std::function<void(qint16 style, ImageView *picture)> saveWallpaper;

// Puts every hook above back to its stand-in.
void restoreDefaults();

} // namespace ShowHooks
