/*
 * Holds the show's replaceable routines as global function objects, which start with the defaults
 * defined here and can be exchanged at run time.
 */
#include "show/ShowHooks.h"

#include "show/ShowSound.h"
#include "show/SlidePicture.h"
#include "show/frmSSPhoto.h"

namespace ShowHooks {

namespace {

void noWallpaper(qint16, ImageView *) {}

void showInput(frmSSPhoto *show)
{
    show->HandleShowInput();
}

void slidePicture(frmSSPhoto *show, PhotoSlot &slot, const QString &patternFile, qint16 delayBase, bool bestFit)
{
    // Without a show there is no picture decoded ahead to hand over, and the photo id is 0.
    PrepareSlidePicture(slot, patternFile, delayBase, bestFit, show ? &show->NextPicture : nullptr,
                        show ? show->ShowPhotoID : 0);
}

bool endAtOnce(frmSSPhoto *)
{
    return true;
}

} // namespace

std::function<void(frmSSPhoto *, PhotoSlot &, const QString &, qint16, bool)> prepareSlidePicture = slidePicture;
std::function<void(frmSSPhoto *, const QString &, VoicePlayer *)> playVoiceNote = ShowSound::PlayVoiceNote;
std::function<void(frmSSPhoto *)> startBgMusic = ShowSound::StartBgMusic;
std::function<void(frmSSPhoto *)> handleShowInput = showInput;
std::function<void(qint16, ImageView *)> saveWallpaper = noWallpaper;
std::function<bool(frmSSPhoto *)> screenSaverMayEnd = endAtOnce;

// Repeats the initial assignments above: a default changed or a hook added there must be changed
// here too, or a replacement would outlast the reset.
void restoreDefaults()
{
    prepareSlidePicture = slidePicture;
    playVoiceNote = ShowSound::PlayVoiceNote;
    startBgMusic = ShowSound::StartBgMusic;
    handleShowInput = showInput;
    saveWallpaper = noWallpaper;
    screenSaverMayEnd = endAtOnce;
}

} // namespace ShowHooks
