#pragma once

// The cell's movie and sound player: a picture area showing the last video frame (painted by
// us, so it shows offscreen and in grab()) above a strip with play/pause, position and volume.
//
// Setting the file name loads the file into a fresh player, starts it and returns once the
// player has said the file is ready (a movie: its first frame is there) or has failed, within
// a time limit; events run meanwhile. So the play state reads 2 right after for a file that
// plays. A file set while such a wait runs takes the view over without a wait of its own: the
// running wait follows it. Only regular files are handed to the player: anything else (a FIFO,
// a device, a folder) fails at once, since opening it could block.
// Play states follow the original player: 0 stopped, 1 paused, 2 playing.
//
// The player (MediaPlayer) works on GStreamer's threads and the media worker: frames arrive
// decoded and scaled to the picture area's size, and this view only paints the latest one.
// One player per file: a new file (or none) cuts the old player off at once and its pipeline
// is torn down on the worker; so does the view's own teardown.
// Volume is on the original scale: 0 full, down to -10000, in hundredths of a decibel.
// Without an audio output the file plays silently and still ends.

#include <QImage>
#include <QWidget>

#include <algorithm>

class MediaPlayer;
class QSlider;
class QToolButton;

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

    // A load ends on the player's own ready or error report; a file that takes longer than
    // this counts as failed ("the file took too long to open").
    static constexpr int kLoadLimitMs = 20000;
    static int loadLimitMs(); // kLoadLimitMs, or MNEMORA_MEDIA_LOAD_LIMIT_MS where tests set it

    // The player of the file shown (null without one); for tests.
    const MediaPlayer *player() const { return m_player; }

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
    void retirePlayer();
    void startPlayer();
    void waitForLoad();
    void onFrame();
    void onSourceSize();
    void onStatus();
    void onStateChanged();
    QSize frameBox() const; // the picture area in device pixels
    void updateFrameBox();
    void updateStrip();
    void applyAutoSize();

    class FrameArea;

    QString m_fileName;
    MediaPlayer *m_player = nullptr;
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
    bool m_waiting = false; // a load's wait runs
};
