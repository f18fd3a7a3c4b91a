/*
 * Plays one sound file at a time through a QMediaPlayer, driven by command texts. setCommand
 * clears the last error and dispatches; m_mode then decides what is allowed, since play, pause,
 * stop and rewind refuse to act until open has succeeded. A Play raises a pending flag, which
 * finishPending turns into a single queued Done when the sound ends, fails or is superseded.
 * Player signals reach onStatus and onError, which ignore them while no file is open.
 */
#include "platform/VoicePlayer.h"


#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

VoicePlayer::VoicePlayer(QObject *parent)
    : QObject(parent)
{
}

VoicePlayer::~VoicePlayer()
{
    if (m_player)
        m_player->stop();
}

void VoicePlayer::setCommand(const QString &command)
{
    m_command = command;
    m_error = NoError;
    m_errorMessage.clear();
    // Matching ignores case and outer blanks, so " Play " runs play(), while m_command keeps the
    // text exactly as given.
    const QString c = command.trimmed().toLower();
    if (c == QLatin1String("open"))
        open();
    else if (c == QLatin1String("close"))
        close();
    else if (c == QLatin1String("play"))
        play();
    else if (c == QLatin1String("pause"))
        pause();
    else if (c == QLatin1String("stop"))
        stop();
    else if (c == QLatin1String("prev"))
        rewind();
    else
        fail(UnknownCommand, QStringLiteral("The command is not known to this device: ") + command);
}

int VoicePlayer::mode() const
{
    return m_mode;
}

qint64 VoicePlayer::position() const
{
    return m_player && m_mode != NotOpen ? m_player->position() : 0;
}

qint64 VoicePlayer::length() const
{
    return m_player && m_mode != NotOpen ? m_player->duration() : 0;
}

void VoicePlayer::fail(int error, const QString &message)
{
    m_error = error;
    m_errorMessage = message;
}

// Done arrives through the event loop, as the device's notification did, never inside
// the command that caused it.
void VoicePlayer::notify(int code)
{
    // With this as the context object, a queued Done is dropped if the control is destroyed before
    // the event loop reaches it.
    QMetaObject::invokeMethod(this, [this, code] { emit Done(code); }, Qt::QueuedConnection);
}

void VoicePlayer::finishPending(int code)
{
    // Only a waiting Play produces a Done, so a Stop after the sound has ended sends nothing.
    if (!m_pending)
        return;
    m_pending = false;
    notify(code);
}

void VoicePlayer::open()
{
    // Closing comes before the file check, so an Open that finds no file still ends the previous
    // sound and leaves the device not open.
    if (m_mode != NotOpen)
        close();
    const QFileInfo info(m_fileName);
    if (m_fileName.isEmpty() || !info.isFile()) {
        fail(FileNotFound, QStringLiteral("The specified file cannot be found: ") + m_fileName);
        return;
    }
    if (m_player && m_broken) {
        // A player that has failed does not load again: the next file gets a fresh one.
        m_player->disconnect(this);
        delete m_player;
        delete m_audio;
        m_player = nullptr;
        m_audio = nullptr;
    }
    m_broken = false;
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &VoicePlayer::onStatus);
        connect(m_player, &QMediaPlayer::errorOccurred, this, &VoicePlayer::onError);
    }
    m_player->setAudioOutput(m_audio);
    m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));

    // Wait, bounded, until the file has loaded or failed.
    const auto settled = [this] {
        const QMediaPlayer::MediaStatus s = m_player->mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia
               || s == QMediaPlayer::NoMedia || m_player->error() != QMediaPlayer::NoError;
    };
    if (!settled()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto check = [&] {
            if (settled())
                loop.quit();
        };
        const QMetaObject::Connection c1 = connect(m_player, &QMediaPlayer::mediaStatusChanged, &loop, check);
        const QMetaObject::Connection c2 = connect(m_player, &QMediaPlayer::errorOccurred, &loop, check);
        deadline.start(kOpenWaitMs);
        loop.exec();
        disconnect(c1);
        disconnect(c2);
    }
    // If the deadline ended the wait, the status is still not LoadedMedia, so a file that loads
    // too slowly fails here; errorString can then be empty, hence the fallback text.
    if (m_player->error() != QMediaPlayer::NoError || m_player->mediaStatus() != QMediaPlayer::LoadedMedia) {
        const QString message = m_player->errorString();
        m_player->stop();
        m_broken = true;
        fail(CannotOpen, message.isEmpty() ? QStringLiteral("The file cannot be played: ") + m_fileName
                                           : message);
        return;
    }
    // From here on onStatus and onError react; a failure during loading is reported by this method
    // instead.
    m_mode = Stopped;
}

void VoicePlayer::close()
{
    finishPending(Superseded);
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    m_mode = NotOpen;
}

void VoicePlayer::play()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    // The earlier Play is finished before the flag is raised again: Play, Play gives Done(2) for
    // the first and later Done(1) if the second reaches its end.
    finishPending(Superseded);
    m_pending = true;
    // Set before the player starts, so an error raised from within play() already counts as a
    // playback failure in onError.
    m_mode = Playing;
    m_player->play();
}

void VoicePlayer::pause()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    // The Play stays pending: a later Play supersedes it, or it completes after a resume.
    if (m_mode == Playing) {
        m_player->pause();
        m_mode = Paused;
    }
}

void VoicePlayer::stop()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    finishPending(Superseded);
    // Stop keeps the position, as the device did; "Prev" goes back to the start.
    if (m_mode == Playing || m_mode == Paused)
        m_player->pause();
    m_mode = Stopped;
}

void VoicePlayer::rewind()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    // Mode and pending flag stay as they are: a playing sound goes on from the start and its Done
    // is still due.
    m_player->setPosition(0);
}

void VoicePlayer::onStatus()
{
    if (m_mode == NotOpen)
        return;
    if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        m_mode = Stopped;
        finishPending(Successful);
    }
}

void VoicePlayer::onError()
{
    if (m_mode == NotOpen)
        return;
    // Recorded even when nothing is playing, so that the next Open replaces the player.
    m_broken = true;
    if (m_mode == Playing || m_mode == Paused) {
        m_player->stop();
        m_mode = Stopped;
        m_error = CannotOpen;
        m_errorMessage = m_player->errorString();
        finishPending(Failure);
    }
}
