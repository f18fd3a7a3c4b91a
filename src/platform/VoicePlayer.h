#pragma once

// The invisible sound control that plays voice notes and background music, driven by
// command texts as the routines drive it: set FileName, then Command "Open", "Play",
// "Pause", "Stop", "Prev" (back to the start) or "Close". Command reads back the last
// command given. Mode tells the device state; Done(code) arrives through the event loop
// when a Play ends: 1 it played to its end, 2 it was superseded (Stop, Close, Open or
// another Play came first), 8 it failed while playing.
// Without an audio output a note plays silently and still ends.

#include <QObject>
#include <QString>

class QMediaPlayer;
class QAudioOutput;

class VoicePlayer : public QObject
{
    Q_OBJECT

public:
    enum Mode { NotOpen = 524, Stopped = 525, Playing = 526, Paused = 529 };
    enum Notify { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };
    // Error numbers of a command (0 none).
    enum Error {
        NoError = 0,
        FileNotFound = 275,   // the file to open does not exist
        CannotOpen = 277,     // the file is not a sound the device can play
        DeviceNotOpen = 263,  // the command needs an open file
        UnknownCommand = 261, // a command this control does not know
    };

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

    // Position and length in milliseconds of the open file.
    qint64 position() const;
    qint64 length() const;

    // How long Open waits at most for the file to load.
    static constexpr int kOpenWaitMs = 5000;

signals:
    void Done(int notifyCode);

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
    void onStatus();
    void onError();

    QString m_fileName;
    QString m_command;
    int m_error = 0;
    QString m_errorMessage;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    int m_mode = NotOpen;
    bool m_pending = false; // a Play waits for its Done
    bool m_broken = false;  // the player failed; the next Open starts a fresh one
};
