// The album page window's voice notes and the end of a cell's movie or sound.

#include "viewer/frmPhoto.h"

#include "data/Commands.h"
#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/media/MediaView.h"
#include "platform/base/PathRules.h"
#include "platform/media/VoicePlayer.h"
#include "viewer/ExternalViewer.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>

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
    // A note that never reports its end must not hold the page for ever: its length and 2 s
    // once the note has opened (see voiceOpened), VoiceOpenLimitMs until then.
    m_voiceWatch->setInterval(m_voice->opening() ? VoiceOpenLimitMs : voiceWatchMs());
    m_voiceWatch->setEnabled(true);
}

int frmPhoto::voiceWatchMs() const
{
    return int(std::clamp<qint64>(m_voice->length() + 2000, 2000, 0x7fffffff));
}

void frmPhoto::voiceOpened(int error)
{
    // A note that cannot be opened ends with Done(8); one that opened is watched for its length.
    if (error == VoicePlayer::NoError && m_voiceWatch->isEnabled()) {
        m_voiceWatch->setInterval(voiceWatchMs());
        m_voiceWatch->setEnabled(true);
    }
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

void frmPhoto::WatchMedia()
{
    if (SlideFromAlbum) {
        m_timer10->setEnabled(false);
        return;
    }
    // The lines describe the page's current item: a movie's position follows.
    drawCurrentLines();

    const int cell = AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    if (MediaView *player = m_mp1->at(cell))
        AlbumView.VideoStartVol = player->volume();

    if (AlbumView.AutoPlayOn) {
        const QString ext = FileExtOf(AlbumView.CurFile);
        if (IsDocFile(ext) && !IsExternalViewerOpen(ext))
            MP1_EndOfStream();
    }
}

void frmPhoto::HS1_Scroll()
{
    m_timer10->setEnabled(false);
    MediaView *player = CellSlot.MediaView.data();
    if (player) {
        // The slider counts hundredths of a minute.
        double position = m_hs1->value() / 100.0 * 60.0;
        player->setCurrentPosition(position);
        const bool atEnd = position != 0 && std::abs(position - player->duration()) < 0.005;
        if (!atEnd) {
            if (position == 0) {
                position = 1;
                player->setCurrentPosition(position);
            }
            AlbumView.LastVideoPos = float(position);
            if (player->PlayState() == 1 || player->PlayState() == 0)
                player->Play();
        }
    }
    m_timer10->setEnabled(true);
}
