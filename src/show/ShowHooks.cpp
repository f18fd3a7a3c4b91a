#include "show/ShowHooks.h"

#include "show/frmSSPhoto.h"

namespace ShowHooks {

namespace {

void noVoice(frmSSPhoto *, const QString &, VoicePlayer *) {}
void noMusic(frmSSPhoto *) {}
void noWallpaper(qint16, ImageView *) {}

// The screen saver's rule: any key or click ends the show.
void endOnAnyInput(frmSSPhoto *show)
{
    show->StopForInput();
    show->EndShowOnInput();
}

} // namespace

std::function<void(frmSSPhoto *, PhotoSlot &, const QString &, qint16, bool)> prepareSlidePicture;
std::function<void(frmSSPhoto *, const QString &, VoicePlayer *)> playVoiceNote = noVoice;
std::function<void(frmSSPhoto *)> startBgMusic = noMusic;
std::function<void(frmSSPhoto *)> handleShowInput = endOnAnyInput;
std::function<void(qint16, ImageView *)> saveWallpaper = noWallpaper;

void restoreDefaults()
{
    prepareSlidePicture = nullptr;
    playVoiceNote = noVoice;
    startBgMusic = noMusic;
    handleShowInput = endOnAnyInput;
    saveWallpaper = noWallpaper;
}

} // namespace ShowHooks
