// The album page window's voice notes and the end of a cell's movie or sound.

#include "viewer/frmPhoto.h"

#include "data/Commands.h"
#include "data/Global.h"
#include "platform/PathRules.h"
#include "data/SubCommon.h"
#include "platform/FormTimer.h"
#include "platform/Forms.h"
#include "platform/VoicePlayer.h"

#include <algorithm>

void frmPhoto::PlayVoice(QString path)
{
    if (!AlbumView.VoiceOn)
        return;
    if (m_voice->mode() != VoicePlayer::NotOpen)
        m_voice->setCommand(QStringLiteral("Close"));
    m_voiceWatch->setEnabled(false);
    if (path.isEmpty() || path.lastIndexOf(QLatin1Char('.')) < 0)
        return;
    // Below the album folder, never the process's current folder, which a dialog may change.
    const QString note = PathRules::findVoiceNote(AbsFromAlbumDir(path));
    if (note.isEmpty())
        return;
    m_voice->setFileName(note);
    m_voice->setCommand(QStringLiteral("Open"));
    if (m_voice->error() != VoicePlayer::NoError)
        return;
    m_voice->setCommand(QStringLiteral("Play"));
    if (m_voice->error() != VoicePlayer::NoError)
        return;
    AlbumView.MediaBusy = true;
    // A note that never reports its end must not hold the page for ever.
    m_voiceWatch->setInterval(int(std::clamp<qint64>(m_voice->length() + 2000, 2000, 0x7fffffff)));
    m_voiceWatch->setEnabled(true);
}

void frmPhoto::MMControl1_Done(int notifyCode)
{
    if (notifyCode == VoicePlayer::Successful) {
        m_voice->setCommand(QStringLiteral("Close"));
        m_voiceWatch->setEnabled(false);
        AlbumView.MediaBusy = false;
    } else if (notifyCode == VoicePlayer::Failure) {
        // A note that failed while playing ends the wait as its end would.
        m_voiceWatch->setEnabled(false);
        AlbumView.MediaBusy = false;
    }
}

void frmPhoto::MP1_EndOfStream()
{
    if (FormTimer *watch = Control<FormTimer>(this, QStringLiteral("Timer10")))
        watch->setEnabled(false);
    AlbumView.LastVideoPos = 0;
    AlbumView.MediaBusy = false;
    if (AlbumView.AutoPlayOn)
        AlbumView.Pos.PageCmd = PageNext;
}
