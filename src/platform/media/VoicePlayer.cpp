#include "platform/media/VoicePlayer.h"

#include "platform/base/SafeWrite.h"
#include "platform/base/SerialWorker.h"
#include "platform/forms/FormTimer.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/WaveFile.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMetaObject>

#include <algorithm>
#include <memory>
#include <utility>

SafeWrite::WriteCall VoicePlayer::saveWrite;

namespace {

// Voice notes are written here, one after the other, off the window's thread.
SerialWorker &saveWorker()
{
    static SerialWorker worker(QStringLiteral("voice notes"));
    return worker;
}

struct SaveOutcome
{
    int error = VoicePlayer::NoError;
    QString message;
};

// The worker: the note at `from` copied over `to`. A wave file with no sound in it is no note:
// nothing is written (the note there before stays).
SaveOutcome copyNote(const QString &from, const QString &to, const SafeWrite::WriteCall &write)
{
    const WaveInfo take = ReadWaveInfo(from);
    if (take.valid && take.dataSize == 0)
        return {VoicePlayer::CannotSave, QStringLiteral("Nothing was recorded: the recording holds no sound.")};
    const QFileInfo target(to);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(from).canonicalFilePath())
        return {}; // the open file is that file already
    QString why;
    switch (SafeWrite::copyFile(from, to, write, &why)) {
    case SafeWrite::CopyResult::Copied: return {};
    case SafeWrite::CopyResult::DiskFull:
        return {VoicePlayer::CannotSave, QStringLiteral("The disk holding %1 is full.").arg(target.absolutePath())};
    case SafeWrite::CopyResult::Failed: break;
    }
    return {VoicePlayer::CannotSave, why};
}

} // namespace

VoicePlayer::VoicePlayer(QObject *parent)
    : QObject(parent)
    , m_playWatch(new FormTimer(this, QStringLiteral("PlayWatch")))
{
    connect(m_playWatch, &FormTimer::timeout, this, &VoicePlayer::playStood);
}

VoicePlayer::~VoicePlayer()
{
    if (m_source)
        finishRecording(false);
    retirePlayer();
}

// The player is stopped, cut off from this control and deleted once the event loop runs again.
void VoicePlayer::retirePlayer()
{
    if (m_player)
        std::exchange(m_player, nullptr)->retire(this);
}

void VoicePlayer::setCommand(const QString &command)
{
    m_command = command;
    m_error = NoError;
    m_errorMessage.clear();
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
    else if (c == QLatin1String("record"))
        record();
    else if (c == QLatin1String("save"))
        save();
    else
        fail(UnknownCommand, QStringLiteral("The command is not known to this device: ") + command);
}

int VoicePlayer::mode() const
{
    return m_mode;
}

qint64 VoicePlayer::position() const
{
    if (m_writer && m_bytesPerSecond > 0)
        return m_writer->dataBytes() * 1000 / m_bytesPerSecond;
    return m_player && m_mode != NotOpen ? m_player->position() : 0;
}

qint64 VoicePlayer::length() const
{
    if (m_writer)
        return position();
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
    QMetaObject::invokeMethod(this, [this, code] { emit Done(code); }, Qt::QueuedConnection);
}

void VoicePlayer::finishPending(int code)
{
    m_playWatch->setEnabled(false);
    if (!m_pending)
        return;
    m_pending = false;
    notify(code);
}

// A Play is bound: until the file has opened by OpenLimitMs, then by what is left of its length
// and PlayMarginMs. A sound output that stops answering (a stopped sound server) holds the
// position where it is, and the play would never end.
void VoicePlayer::armPlayWatch()
{
    if (m_mode != Playing || !m_pending || !m_player) {
        m_playWatch->setEnabled(false);
        return;
    }
    // A length not known yet (some kinds tell it only while they play) bounds as an open does.
    const qint64 len = length();
    const qint64 left = m_opening || len <= 0 ? qint64(OpenLimitMs) : std::max<qint64>(len - position(), 0) + PlayMarginMs;
    m_playWatch->setInterval(int(std::clamp<qint64>(left, PlayMarginMs, 0x7fffffff)));
    m_playWatch->setEnabled(true);
}

void VoicePlayer::playStood()
{
    m_playWatch->setEnabled(false);
    if (m_mode != Playing || !m_pending)
        return;
    // Given up as a play that failed: the file opens afresh at the next Play.
    m_mode = Stopped;
    m_opening = false;
    fail(CannotOpen, QStringLiteral("The sound did not play to its end: the sound output does not answer"));
    retirePlayer();
    finishPending(Failure);
}

void VoicePlayer::open()
{
    if (m_mode != NotOpen)
        close();
    if (m_fileName.isEmpty()) {
        fail(FileNotFound, QStringLiteral("The specified file cannot be found: ") + m_fileName);
        return;
    }
    // Whether the file is there is asked by the player on its worker, not here.
    const QString path = QFileInfo(m_fileName).absoluteFilePath();
    m_takeReload = false;
    load(path);
    m_openPath = path;
    m_mode = Stopped;
}

// Hands path to a fresh player; its answer comes through onStatus and onError. Nothing waits.
void VoicePlayer::load(const QString &path)
{
    // Every file gets a fresh player; the last one is torn down on the media worker.
    retirePlayer();
    m_broken = false;
    m_opening = true;
    m_player = new MediaPlayer(path, MediaPlayer::Content::Sound, this);
    connect(m_player, &MediaPlayer::statusChanged, this, &VoicePlayer::onStatus);
    connect(m_player, &MediaPlayer::errorOccurred, this, &VoicePlayer::onError);
    // A sound output lost under the note ends its play as a failure: the next one plays without
    // sound.
    connect(m_player, &MediaPlayer::soundLost, this, &VoicePlayer::onError);
    connect(m_player, &MediaPlayer::durationChanged, this, [this] {
        if (m_playWatch->isEnabled())
            armPlayWatch();
    });
}

void VoicePlayer::close()
{
    if (m_source)
        finishRecording(false);
    m_openPath.clear();
    m_opening = false;
    finishPending(Superseded);
    m_playWatch->setEnabled(false);
    retirePlayer();
    m_mode = NotOpen;
}

void VoicePlayer::play()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    if (m_source)
        finishRecording(true);
    if (m_mode == NotOpen)
        return; // the recording left no sound to play (its error is set)
    finishPending(Superseded);
    if (!m_player) {
        // A player that failed while playing is gone: the file is loaded afresh (a file that
        // cannot be played any more ends this Play with Done(8)).
        load(m_openPath);
    }
    // A player that has played to its end starts again from the start.
    m_pending = true;
    m_mode = Playing;
    m_player->play();
    armPlayWatch();
}

void VoicePlayer::pause()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    // Pause toggles: a second Pause resumes what was paused. A paused Play stays pending:
    // a later Play supersedes it, or it completes after the resume.
    if (m_mode == Recording) {
        m_source->suspend();
        m_recordPaused = true;
        m_mode = Paused;
    } else if (m_mode == Paused && m_recordPaused) {
        m_source->resume();
        m_recordPaused = false;
        m_mode = Recording;
    } else if (m_mode == Playing) {
        m_player->pause();
        m_mode = Paused;
    } else if (m_mode == Paused) {
        m_player->play();
        m_mode = Playing;
    }
    armPlayWatch();
}

void VoicePlayer::stop()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    if (m_source) {
        finishRecording(true);
        return;
    }
    finishPending(Superseded);
    // Stop keeps the position, as the device did; "Prev" goes back to the start.
    if (m_mode == Playing || m_mode == Paused)
        m_player->pause();
    m_mode = Stopped;
    m_playWatch->setEnabled(false);
}

void VoicePlayer::rewind()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    if (!m_source && m_player) {
        m_player->setPosition(0);
        armPlayWatch();
    }
}

void VoicePlayer::record()
{
    if (m_mode == NotOpen) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    if (m_source) {
        // Record resumes a paused recording; a running one goes on.
        if (m_recordPaused)
            pause();
        return;
    }
    if (m_recordMode != RecordOverwrite) {
        fail(NotSupported, QStringLiteral("This device records in overwrite mode only"));
        return;
    }
    const QAudioFormat format = WaveAudioFormat(ReadWaveInfo(m_openPath));
    if (!format.isValid()) {
        fail(NotSupported, QStringLiteral("The wave format of the file cannot be recorded: ") + m_openPath);
        return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        fail(NoInputDevice, QStringLiteral("There is no sound input device to record from"));
        return;
    }
    finishPending(Superseded);
    if (m_mode == Playing || m_mode == Paused)
        m_player->pause();
    const qint64 fromByte = format.bytesForDuration((m_player ? m_player->position() : 0) * 1000);

    auto *writer = new WaveWriter(this);
    if (!writer->begin(m_openPath, fromByte)) {
        fail(CannotSave, writer->errorString());
        delete writer;
        return;
    }
    // The file changes under the player: it is loaded again when the recording ends.
    retirePlayer();
    m_writer = writer;
    m_bytesPerSecond = format.bytesForDuration(1000000);
    m_source = new QAudioSource(device, format, this);
    connect(m_source, &QAudioSource::stateChanged, this, &VoicePlayer::onInputState);
    m_recordPaused = false;
    m_mode = Recording;
    m_source->start(m_writer);
    if (m_source && m_source->error() != QAudio::NoError) {
        finishRecording(true);
        fail(NoInputDevice, QStringLiteral("The sound input device cannot record"));
    }
}

// Ends a recording: the input stops, the file gets its final sizes and, with reload, is loaded
// again for playback.
void VoicePlayer::finishRecording(bool reload)
{
    QAudioSource *source = m_source;
    WaveWriter *writer = m_writer;
    m_source = nullptr;
    m_writer = nullptr;
    m_recordPaused = false;
    source->disconnect(this);
    source->stop();
    const bool written = writer->finish();
    const QString writeError = writer->errorString();
    // Either may be inside one of its own signals: they go once that has returned.
    source->deleteLater();
    writer->deleteLater();
    m_mode = Stopped;
    // An empty or broken take plays nothing (the device closes when the player says so); Save
    // writes a broken one, and refuses one with no sound in it.
    if (reload) {
        m_takeReload = true;
        load(m_openPath);
    }
    if (!written)
        fail(CannotSave, writeError);
}

// The sound input failed under a recording (the sound server went away, the device was
// removed): the recording ends, keeping what came until then, and says so.
void VoicePlayer::onInputState()
{
    if (m_source && m_source->error() != QAudio::NoError && m_source->state() == QAudio::StoppedState) {
        finishRecording(true);
        fail(NoInputDevice,
             QStringLiteral("The sound input went away (the sound server stopped, or the device was removed)"));
        emit RecordStopped(NoInputDevice); // last: a slot may delete this control
    }
}

void VoicePlayer::save()
{
    if (m_openPath.isEmpty()) {
        fail(DeviceNotOpen, QStringLiteral("The device is not open"));
        return;
    }
    if (m_source)
        finishRecording(true);
    if (m_fileName.isEmpty()) {
        fail(CannotSave, QStringLiteral("No file name to save to"));
        return;
    }
    // The take and its target are pinned now: a file opened or named while the copy runs does
    // not move it.
    const QString from = m_openPath;
    const QString to = QFileInfo(m_fileName).absoluteFilePath();
    // The copy runs on the worker and the command returns at once; Saved tells how it went. A
    // control deleted meanwhile hears nothing: the copy still runs to its end.
    const bool sent = saveWorker().submit<SaveOutcome>(
        this, [from, to, write = saveWrite] { return copyNote(from, to, write); },
        [this](SaveOutcome result) { onSaved(result.error, result.message); });
    if (!sent)
        fail(CannotSave, QStringLiteral("The program is ending"));
}

void VoicePlayer::onSaved(int error, const QString &message)
{
    if (error != NoError)
        fail(error, message);
    emit Saved(error); // last: a slot may delete this control
}

void VoicePlayer::onStatus()
{
    if (m_mode == NotOpen || !m_player)
        return;
    if (m_opening && m_player->status() != MediaPlayer::Status::Loading
        && m_player->status() != MediaPlayer::Status::Failed) {
        m_opening = false;
        if (m_player->status() == MediaPlayer::Status::Ended) {
            m_mode = Stopped;
            finishPending(Successful);
        }
        armPlayWatch(); // the length is known now
        emit Opened(NoError); // last: a slot may delete this control
        return;
    }
    if (m_player->status() == MediaPlayer::Status::Ended) {
        m_mode = Stopped;
        finishPending(Successful);
    }
}

void VoicePlayer::onError()
{
    if (m_mode == NotOpen || !m_player)
        return;
    m_broken = true;
    const QString message =
        m_player->errorString().isEmpty() ? QStringLiteral("the sound output was lost") : m_player->errorString();
    if (m_opening) {
        // The file cannot be opened: the device closes, and a Play given meanwhile ends.
        m_opening = false;
        const int error = m_player->failedForNoFile() ? FileNotFound : CannotOpen;
        fail(error, error == FileNotFound
                        ? QStringLiteral("The specified file cannot be found: ") + m_openPath
                        : QStringLiteral("The file cannot be played: %1 (%2)").arg(m_openPath, message));
        retirePlayer();
        if (!std::exchange(m_takeReload, false))
            m_openPath.clear();
        m_mode = NotOpen;
        finishPending(Failure);
        emit Opened(error); // last: a slot may delete this control
        return;
    }
    if (m_mode == Playing || m_mode == Paused) {
        m_mode = Stopped;
        m_error = CannotOpen;
        m_errorMessage = message;
        retirePlayer();
        finishPending(Failure);
    }
}
