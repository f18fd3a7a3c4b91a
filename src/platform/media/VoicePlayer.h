#pragma once

// The invisible sound control that plays voice notes and background music, driven by
// command texts as the routines drive it: set FileName, then Command "Open", "Play",
// "Pause", "Stop", "Prev" (back to the start) or "Close". Command reads back the last
// command given. Mode tells the device state; Done(code) arrives through the event loop
// when a Play ends: 1 it played to its end, 2 it was superseded (Stop, Close, Open or
// another Play came first), 8 it failed while playing.
// "Open" hands the file to a fresh player and returns at once: Opened(error) comes through the
// event loop when the file is ready (0) or cannot be played (FileNotFound, CannotOpen; the
// device is then not open and error() says so too). A Play given before that plays the file
// when it is ready, or ends with Done(8) when it cannot be.
// Without an audio output a note plays silently and still ends. Every Play ends: one that has
// not ended by its length and PlayMarginMs (OpenLimitMs while the file has not opened yet) is
// given up with Done(8), as when the sound output stops answering (form timer "PlayWatch"). Playing runs on the media
// worker (see MediaPlayer): no command waits on GStreamer, and a note replaced by another is
// torn down there.
//
// It records too, into the open wave file in that file's own format: "Record" starts at the
// current position (after "Prev", the start) and, in record mode 1 (overwrite), replaces the
// file's sound from there on; "Pause" pauses and resumes a recording as it does a playback;
// "Stop" (or "Close") ends it and completes the file; "Save" writes the open file's sound to
// FileName, replacing that file only once the whole of it is written. The copy runs on a worker
// of its own, from the file open and to the name given when Save came (whatever is opened or
// named meanwhile), and the command returns at once: Saved(error) comes through the event loop
// once the file is written (0) or could not be (CannotSave; error() and errorMessage() say why
// too). A Save refused at once (no file open, no name) says so in error() only; a file holding
// no sound (a recording whose input gave none) is not written: Saved(CannotSave) says so. A
// control deleted meanwhile hears nothing; its copy still runs to its end. Recording needs a
// sound input device; one that goes away under a recording ends it (what came is kept) and
// RecordStopped(NoInputDevice) says so, error() too.

#include "platform/base/SafeWrite.h"

#include <QObject>
#include <QString>

class FormTimer;
class MediaPlayer;
class QAudioSource;
class WaveWriter;

class VoicePlayer : public QObject
{
    Q_OBJECT

public:
    enum Mode { NotOpen = 524, Stopped = 525, Playing = 526, Recording = 527, Paused = 529 };
    enum RecordModes { RecordInsert = 0, RecordOverwrite = 1 };
    enum Notify { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };
    // Error numbers of a command (0 none).
    enum Error {
        NoError = 0,
        FileNotFound = 275,   // the file to open does not exist
        CannotOpen = 277,     // the file is not a sound the device can play
        DeviceNotOpen = 263,  // the command needs an open file
        UnknownCommand = 261, // a command this control does not know
        NotSupported = 274,   // inserting into a recording, or a wave format the input cannot take
        CannotSave = 286,     // Save could not write the file
        NoInputDevice = 328,  // Record without a sound input device
    };

    static constexpr int OpenLimitMs = 20000;
    static constexpr int PlayMarginMs = 2000;

    explicit VoicePlayer(QObject *parent = nullptr);
    ~VoicePlayer() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &path) { m_fileName = path; }

    // Runs a command; its error is readable afterwards.
    void setCommand(const QString &command);
    QString command() const { return m_command; }

    int mode() const;
    int error() const { return m_error; }
    QString errorMessage() const { return m_errorMessage; }

    // How Record treats the sound after the position: 1 overwrite (the only one this control
    // records in), 0 insert.
    int recordMode() const { return m_recordMode; }
    void setRecordMode(int mode) { m_recordMode = mode; }

    // Position and length in milliseconds of the open file (while recording: of what the file
    // holds so far).
    qint64 position() const;
    qint64 length() const;

    // Writes a piece of a saved note into its new file; false with errno's value in error
    // (ENOSPC: the disk is full) when it could not. Empty: the file's own write. Tests stand in
    // a slow disk or one that fills.
    static SafeWrite::WriteCall saveWrite;

    // Open has not had its answer yet.
    bool opening() const { return m_opening; }

signals:
    void Done(int notifyCode);
    void Opened(int error);
    void Saved(int error);
    // A recording ended by itself: its sound input went away.
    void RecordStopped(int error);

private:
    void open();
    void close();
    void play();
    void pause();
    void stop();
    void rewind();
    void fail(int error, const QString &message);
    void notify(int code);
    void finishPending(int code);
    void armPlayWatch();
    void playStood();
    void onStatus();
    void onError();
    void load(const QString &path);
    void retirePlayer();
    void record();
    void save();
    void onSaved(int error, const QString &message);
    void finishRecording(bool reload);
    void onInputState();

    FormTimer *m_playWatch = nullptr;
    QString m_fileName;
    QString m_command;
    int m_error = 0;
    QString m_errorMessage;
    MediaPlayer *m_player = nullptr;
    int m_mode = NotOpen;
    bool m_pending = false; // a Play waits for its Done
    bool m_broken = false;  // the player failed
    bool m_opening = false; // Open (or a reload) waits for the player's answer
    bool m_takeReload = false; // the load is a finished recording's: a failure keeps the take

    QString m_openPath;                // the file Open opened
    int m_recordMode = RecordInsert;
    QAudioSource *m_source = nullptr;  // the sound input while recording
    WaveWriter *m_writer = nullptr;
    qint64 m_bytesPerSecond = 0;
    bool m_recordPaused = false;       // Paused holds a recording, not a playback
};
