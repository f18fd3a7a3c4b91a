#pragma once

// The show's own sound: each picture's voice note (MMControl1) and background music
// (MMControl2), either the picture's own music file or the music folder's files one after
// another from a random one (fileLst1 holds the folder's names in name order, letter case
// ignored).

#include <QString>

#include <functional>

class frmSSPhoto;
class VoicePlayer;

namespace ShowSound {

// Plays the voice note of picName (the name up to its last "." plus ".WAV", any letter case,
// in the show's folder); a name without a "." or without a note plays nothing.
void PlayVoiceNote(frmSSPhoto *show, const QString &picName, VoicePlayer *player);

// Starts the photo's own music file (PhotoMusicFile, consumed) or the music folder from a
// random file.
void StartBgMusic(frmSSPhoto *show);

// The music player's Done: after a play that completed (code 1) the folder's next file plays.
void PlayNextBgTrack(frmSSPhoto *show, int notifyCode);

// The random draw in [0, 1) of the first track; seeded from the clock. Tests set their own.
extern std::function<double()> randomDraw;

} // namespace ShowSound
