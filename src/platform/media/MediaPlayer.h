#pragma once

// One file played by a GStreamer playbin, driven from the window's thread without ever waiting
// on GStreamer there.
//
// Every call into GStreamer (building the pipeline, state changes, seeks, volume, position
// queries, teardown) runs in order on a media worker thread, and none waits there: a state
// change or seek that completes later holds the pipeline's next commands (not a thread) until
// its bus says it is done. A player deleted before its pipeline was built gets none. GStreamer's own threads decode,
// convert and scale the video to the frame box (the size the view draws, square pixels); the
// latest frame sits in a slot guarded by a mutex and the window's thread is only told, by a
// queued post, that a new one is there. Bus messages reach this object the same way. Neither
// the worker nor a streaming thread ever waits for the window's thread.
//
// The object starts loading its file at once, paused at the start; status() says Loading until
// the pipeline has prerolled (Ready) or failed. A load whose streaming threads have all stopped
// before anything came out of the file, with no error said, fails as a damaged file. The play state is the one asked for last, as a
// player's play state reads. Deleting the object cuts its pipeline off at once (no post reaches
// it any more) and hands the teardown to the worker.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

struct MediaPipeline;

class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum class Content { Movie, Sound }; // a sound gets no video branch (no cover pictures)
    enum class State { Stopped, Paused, Playing };
    enum class Status { Loading, Ready, Ended, Failed };

    MediaPlayer(const QString &path, Content content, QObject *parent = nullptr);
    // frameBox: the size the first frames are wanted at (see setFrameBox). It is known before
    // the pipeline is built, so the very first frame fits it however soon the worker builds.
    MediaPlayer(const QString &path, Content content, const QSize &frameBox, QObject *parent = nullptr);
    ~MediaPlayer() override;

    QString path() const { return m_path; }

    // Cuts the pipeline off at once (nothing of it reaches this object any more) and hands its
    // teardown to the worker; the object then only answers with what it last knew.
    void detach();
    // Done with: cut off from owner's slots and detached at once, the object deleted once the
    // event loop runs again (it may be inside one of its own signals).
    void retire(QObject *owner);

    void play();
    void pause();
    // Pauses and goes back to the start.
    void stop();
    void setPosition(qint64 ms);

    // Linear volume, 0 to 1.
    void setVolume(double linear);
    double volume() const { return m_volume; }
    void setMuted(bool on);
    bool isMuted() const { return m_muted; }

    // The size frames are wanted at (the video keeps its ratio inside it and is never made
    // bigger than its own size); an empty box keeps them within 640x480 until one comes.
    void setFrameBox(const QSize &box);

    State state() const { return m_state; }
    Status status() const { return m_status; }
    bool hasVideo() const { return m_hasVideo; }
    QString errorString() const { return m_error; }
    // Failed because the path names no file, or not a regular one (errorString() says which).
    bool failedForNoFile() const { return m_noFile; }

    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    // The worker has begun building the pipeline (the media framework has started): until then
    // the file only waits its turn, and nothing of it can stand still.
    bool begun() const;
    // Frames and samples the file has given so far, read, decoded or shown, and the work of its
    // streaming threads in steps of 10 ms of processor time (it still works while this grows,
    // however late).
    quint64 arrivals() const;

    // The video's own display size (square pixels), once known.
    QSize sourceSize() const { return m_sourceSize; }
    // The latest frame (null before the first).
    QImage frame() const { return m_frame; }

    // Waits, bounded, until every task handed to the media worker so far has run, teardowns
    // included (for tests and for the program's exit).
    static bool drainWorker(int timeoutMs);
    // Pipelines built and not torn down yet, and built since the program started (tests: none
    // is kept once its player is gone, none is built for a player deleted before its turn).
    static int livePipelines();
    static int pipelinesBuilt();
    // Pipelines built and not yet freed by GStreamer (a pipeline torn down is freed at once,
    // with its decoders and their frames, unless something still holds it).
    static int pipelinesHeld();
    // Called on a streaming thread with the file's path before a movie's first frame is taken;
    // empty: nothing. Tests hold a preroll there (a file slow to start). Set it only while no
    // pipeline runs.
    static std::function<void(const QString &path)> prerollHold;
    // Called on the media worker with the file's path before its pipeline is built; empty:
    // nothing. Tests hold the build there (a framework slow to start, a worker held up). Set it
    // only while no pipeline runs.
    static std::function<void(const QString &path)> buildHold;
    // Called on a streaming thread with the file's path and the frame's place in it (ms, -1 when
    // not known) before each later frame of a movie is taken; empty: nothing. Tests hold a frame
    // there (a file that stops on its way). Set it only while no pipeline runs.
    static std::function<void(const QString &path, qint64 ms)> frameHold;
    // Called on a streaming thread with the file's path and the picture's place in it (ms in
    // decoding order, -1 when not known) before each picture of a movie goes into its decoder;
    // empty: nothing. Tests hold a picture there (a decoder slower than the movie plays) and
    // count what reaches the decoder. Set it only while no pipeline runs.
    static std::function<void(const QString &path, qint64 ms)> decodeHold;
    // Called on the media worker with the file's path right after a seek is handed to its
    // pipeline, before the seek counts as applied; empty: nothing. Tests hold the worker there
    // (a worker a busy machine holds up). Set it only while no pipeline runs.
    static std::function<void(const QString &path)> seekHold;
    // The sound output chosen for the files played lately is forgotten: the next file chooses
    // it anew, as one played after a pause does (tests).
    static void forgetSoundOutput();
    // Connections made so far to ask the sound server whether it answers (tests: each is a client
    // of the server's own).
    static int soundServerChecks();
    // The worker's thread (tests check where work runs).
    static bool onWorkerThread();
    // The file stands still while it plays through the sound server: whether the server still
    // answers is checked on a thread of its own, within a bound; one that does not is taken as
    // the sound output lost (soundLost), and the file plays on without sound.
    void checkSoundOutput();
    // Tests: called on the making thread at the end of every constructor, the pipeline's build
    // already handed to the worker (a test may let the worker run ahead there); empty: nothing.
    static void setMadeWatch(std::function<void(MediaPlayer *)> watch);

signals:
    void statusChanged();
    void stateChanged();
    void positionChanged();
    void durationChanged();
    void sourceSizeChanged();
    void frameReady();
    void errorOccurred();
    // The sound output failed under the file (the sound server went away): the pipeline has
    // stopped, though the file itself can still be played. The files made from now on, for a
    // few seconds, play without sound; the owner plays this one on in a player of its own.
    void soundLost();
    // The file plays without sound: from its start, the sound server having gone away or not
    // answering before its sound output was opened; or from where the server's output stood
    // under it, found standing while the file played (its pictures went on meanwhile).
    void playsSilently();

private:
    friend struct MediaPipeline;

    void setState(State state);
    void takeFrame();
    void onReady(bool hasVideo, qint64 duration, const QString &missing);
    void onEnded(quint64 seekSerial);
    void onFailed(const QString &text, bool noFile);
    void onSoundLost();
    void onPosition(qint64 position, qint64 duration, quint64 seekSerial);
    void onSourceSize(const QSize &size);

    QString m_path;
    std::shared_ptr<MediaPipeline> m_pipe;
    State m_state = State::Paused;
    Status m_status = Status::Loading;
    bool m_hasVideo = false;
    QString m_error;
    bool m_noFile = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    quint64 m_seekSerial = 0; // counts seeks; positions measured before the last one are stale
    double m_volume = 1.0;
    bool m_muted = false;
    QSize m_sourceSize;
    QImage m_frame;
};
