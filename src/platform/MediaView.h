#pragma once

// The cell's movie and sound player: a picture area showing the last video frame (painted by
// us, so it shows offscreen and in grab()) above a strip with play/pause, position and volume.
//
// Setting the file name loads the file into a fresh player, starts it and returns once the
// player itself has said the file is ready or has failed (events run meanwhile), so the play
// state reads 2 right after for a file that plays. Only regular files are handed to the player:
// anything else (a FIFO, a device, a folder) fails at once, since opening it could block.
// Play states follow the original player: 0 stopped, 1 paused, 2 playing.
//
// One player per file: the backend must never be given a new source while its pipeline may be
// busy, so a new file (or none) retires the old player (stopped, cut off from this view and
// deleted from the event loop) and the next file gets a new one. The view's own teardown ends
// its player before anything of the view goes, so no frame or state change reaches a view
// being destroyed.
// Volume is on the original scale: 0 full, down to -10000, in hundredths of a decibel.
// Without an audio output the file plays silently and still ends.

#include <QImage>
#include <QWidget>

#include <algorithm>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoFrame;
class QVideoSink;

class MediaView : public QWidget
{
    Q_OBJECT

public:
    explicit MediaView(QWidget *parent = nullptr);
    ~MediaView() override;

    // Loads and starts `path`; "" stops and releases the file.
    void setFileName(const QString &path);
    QString fileName() const { return m_fileName; }

    // 0 stopped, 1 paused, 2 playing; a file that failed reads 0.
    int PlayState() const;
    void Play();
    void Pause();
    void Stop();

    // The load or play failed (missing or unreadable file); its message.
    bool failed() const { return m_failed; }
    QString errorText() const { return m_errorText; }

    // Seconds.
    double currentPosition() const;
    void setCurrentPosition(double seconds);
    double duration() const;

    // Hundredths of a decibel, 0 (full) to -10000; Qt's linear volume is 10^(v / 2000).
    int volume() const { return m_volume; }
    void setVolume(int volume);
    static double linearVolume(int volume);
    static int volumeFromLinear(double linear);
    double outputVolume() const; // the linear volume the output has now (for tests)

    bool mute() const { return m_mute; }
    void setMute(bool on);

    // Size of the video in pixels (0 for a sound or before the first frame).
    int imageSourceWidth() const { return std::max(m_sourceSize.width(), 0); }
    int imageSourceHeight() const { return std::max(m_sourceSize.height(), 0); }

    // On: the control takes the video's size (plus the strip).
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    bool showControls() const;
    void setShowControls(bool on);

    // The last frame painted (null before any).
    QImage lastFrame() const { return m_frame; }

    // A load ends on the player's own ready or error report; should the backend never answer,
    // this guard ends the wait and the load counts as failed.
    static constexpr int kLoadGuardMs = 30000;
    static constexpr qint64 kRetryWithinMs = 2000; // an error this early gets one fresh start

signals:
    void EndOfStream(int result);
    void PlayStateChange(int oldState, int newState);
    void KeyDown(int keyCode, int shift);
    void MouseDown(int button, int shift, double x, double y);
    void Click(int button);
    void DblClick(int button);
    // A frame arrived (for windows that watch the picture, and tests).
    void frameShown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retirePlayer(bool now);
    void createPlayer();
    void startPlayer();
    bool mayRetry() const;
    void restart();
    bool retryLater();
    void waitForLoad();
    void onFrame(const QVideoFrame &frame);
    void onStatus();
    void onError();
    void onStateChanged();
    void updateStrip();
    void applyAutoSize();

    class FrameArea;

    QString m_fileName;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    FrameArea *m_area = nullptr;
    QWidget *m_strip = nullptr;
    QToolButton *m_playButton = nullptr;
    QSlider *m_position = nullptr;
    QSlider *m_volumeSlider = nullptr;
    QImage m_frame;
    QSize m_sourceSize;
    bool m_failed = false;
    QString m_errorText;
    int m_volume = 0;
    bool m_mute = false;
    bool m_autoSize = false;
    int m_lastState = 0;
    bool m_updatingStrip = false;
    bool m_restarting = false; // Play restarts a movie paused at its start
    bool m_retried = false;    // this file's one fresh start after an early failure is spent
    bool m_waiting = false;    // a load's wait runs
    quint64 m_load = 0;        // counts the files set, so a wait knows it was superseded
};
