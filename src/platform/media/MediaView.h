#pragma once

// The cell's movie and sound player: a picture area showing the last video frame (painted by
// us, so it shows offscreen and in grab()) above a strip with play/pause, position and volume.
//
// Setting the file name hands the file to a fresh player and returns at once: nothing waits
// for the file. The play state reads 2 right after (the state asked for), the first frame shows
// when it comes, however long the start takes, and loadSettled() says when the file is ready
// (a movie: its first frame is shown) or cannot be played. Only an error of the player itself
// fails a file: then cannotPlay(reason) comes, the view reads stopped, and EndOfStream does not.
// Only regular files are handed to the decoders: anything else (a FIFO, a device, a folder)
// fails, checked on the media worker, never on the window's thread. A file asked to play that
// stands still (no position moved, no frame or sample read, decoded or shown) for the watch's
// bound fails too, "the player did not start" (or where it stopped), or, standing at its end,
// has ended: nothing waiting for its end waits for ever.
// Play states: 0 stopped, 1 paused, 2 playing.
//
// The player (MediaPlayer) works on GStreamer's threads and the media worker: frames arrive
// decoded and scaled to the picture area's size, and this view only paints the latest one.
// One player per file: a new file (or none) cuts the old player off at once and its pipeline
// is torn down on the worker; so does the view's own teardown.
// Volume runs from 0 (full) down to -10000 (silent), in hundredths of a decibel.
// Without an audio output the file plays silently and still ends.

#include <QImage>
#include <QWidget>

#include <algorithm>

class MediaPlayer;
class ProgressWatch;
class QSlider;
class QToolButton;

class MediaView : public QWidget
{
    Q_OBJECT

public:
    // A file standing this close to its end when the watch gives it up has ended (ms).
    static constexpr qint64 AtEndMs = 500;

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
    // A file is set and has said neither that it is ready nor that it failed.
    bool loading() const { return m_loading; }

    // Seconds. The length reads 0 until the player has found it (durationKnown).
    double currentPosition() const;
    void setCurrentPosition(double seconds);
    double duration() const;
    bool durationKnown() const { return duration() > 0; }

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

    // The player of the file shown (null without one); for tests.
    const MediaPlayer *player() const { return m_player; }

    // Said over the picture for a few seconds by the first view of the run whose sound output
    // was lost under it (the file plays on without sound); empty otherwise.
    QString soundNote() const { return m_soundNote; }
    static QString soundLostWords();
    static constexpr int SoundNoteMs = 8000;
    // Tests: the next loss is said again.
    static void forgetSoundLossSaid();

signals:
    void EndOfStream(int result);
    void PlayStateChange(int oldState, int newState);
    void KeyDown(int keyCode, int shift);
    void MouseDown(int button, int shift, double x, double y);
    void Click(int button);
    void DblClick(int button);
    // A frame arrived (for windows that watch the picture, and tests).
    void frameShown();
    // The movie's upright size is known or changed (imageSourceWidth, imageSourceHeight).
    void sourceSizeChanged();
    // The file set last is ready (a movie: its first frame is shown), has ended or cannot be
    // played: once per file.
    void loadSettled();
    // The file set last cannot be played (its player failed): why, in plain words.
    void cannotPlay(const QString &reason);
    // The player has found (or changed) the length of the file set last.
    void durationChanged();
    // The file plays without sound: its sound output was lost under it, or the sound server did
    // not answer when it started. Once per file.
    void soundLost();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retirePlayer();
    void startPlayer();
    void settleLoad();
    void onSoundLost();
    void saySoundLost();
    void onFrame();
    void onSourceSize();
    void onStatus();
    void onStateChanged();
    void playerStood(const QString &reason);
    QSize frameBox() const; // the picture area in device pixels
    void updateFrameBox();
    void updateStrip();
    void applyAutoSize();

    class FrameArea;

    QString m_fileName;
    MediaPlayer *m_player = nullptr;
    ProgressWatch *m_watch = nullptr;
    FrameArea *m_area = nullptr;
    QWidget *m_strip = nullptr;
    QToolButton *m_playButton = nullptr;
    QSlider *m_position = nullptr;
    QSlider *m_volumeSlider = nullptr;
    QImage m_frame;
    QSize m_sourceSize;
    bool m_failed = false;
    bool m_silent = false; // the file set last plays without sound, and that was told
    QString m_errorText;
    int m_volume = 0;
    bool m_mute = false;
    bool m_autoSize = false;
    int m_lastState = 0;
    bool m_updatingStrip = false;
    bool m_loading = false; // the file set last has not said ready or failed yet
    QString m_soundNote;
};
