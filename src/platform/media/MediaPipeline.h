#pragma once

// What the media worker's side (MediaPlayer.cpp) and the streaming threads' side
// (MediaStreaming.cpp) of a pipeline share. Private to this folder: included nowhere else.

#include "platform/media/MediaPlayer.h"

#include <QImage>
#include <QMetaObject>
#include <QSize>
#include <QString>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace MediaInternal {

// Frames without a box to fit (a view not laid out yet) are kept small until it has one.
inline const QSize kDefaultBox(640, 480);

// Qt's event queue orders a closure made on a streaming thread or a worker before its run on the
// window's thread with a lock of its own, which the thread checker (a build with
// -fsanitize=thread; Qt itself is not built so) cannot see, so every such closure looked like a
// race. Under that checker each receiver has a lock of ours, as it has a queue in Qt: the sender
// holds the receiver's lock while it posts and the closure takes it before it reads anything.
// Posts to different players are not ordered by it, so a race between two pipelines still
// shows. In every other build all of it is nothing.
namespace CheckedHandoff {
#if defined(__SANITIZE_THREAD__)
struct Lock
{
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::mutex *raw = mutex.get(); // the same lock, found without the shared pointer's code
};
struct Posting
{
    explicit Posting(const Lock &lock)
        : guard(*lock.mutex)
    {
    }
    std::lock_guard<std::mutex> guard;
};
// The closure's copy of the lock was written by the sender, before Qt's queue handed the closure
// over: reading which lock to take is the one read that only Qt's own lock orders, so it is left
// out of the checker's view (kept out of inlining and of changes of its arguments, so that the
// read stays in it). Everything the closure reads after it is ordered by the lock.
__attribute__((no_sanitize_thread, noipa)) inline std::mutex *lockOf(const Lock &lock)
{
    return lock.raw;
}
inline void taken(const Lock &lock)
{
    std::lock_guard guard(*lockOf(lock));
}
#else
struct Lock
{
};
struct Posting
{
    explicit Posting(const Lock &) {}
};
inline void taken(const Lock &) {}
#endif
} // namespace CheckedHandoff

} // namespace MediaInternal

// One pipeline: made, driven and torn down on the media worker; its streaming threads write
// the frame slot and post to the window's thread; the window's thread reads the slot.
struct MediaPipeline : std::enable_shared_from_this<MediaPipeline>
{
    // Set at creation, read anywhere.
    QString path;
    MediaPlayer::Content content = MediaPlayer::Content::Movie;

    // The worker's own.
    GstElement *playbin = nullptr;
    GstElement *fit = nullptr; // the capsfilter that sets the frame size
    GstElement *audioSink = nullptr; // the sound output the playbin holds (none: no sound)
    // It plays through the sound server, whose output waits for the server without end (set at
    // the build, read anywhere after).
    std::atomic_bool serverOutput{false};
    // The server's output and the queue that hands it the sound on a thread of its own (each with
    // a reference of ours; set at the build, read anywhere after): a server that stops answering
    // holds that thread, never the pipeline's own (MediaSoundOutput.cpp).
    GstElement *soundQueue = nullptr;
    GstElement *soundSink = nullptr;
    // The probes on the queue's pads that read this object (taken off before the queue may
    // outlive it).
    gulong soundEventProbe = 0;
    gulong soundTakenProbe = 0;
    // Whether the sound still goes to the server: Through; Cut while it is asked whether it still
    // answers (the output found standing while the file plays); Gone once it does not. Cut or
    // gone, the sound is dropped before the output, which takes no part in the pipeline's state
    // changes, flushes and end any more, and the file plays on without it.
    enum class Sound { Through, Cut, Gone };
    std::atomic<Sound> sound{Sound::Through};
    // When the output last took sound from its queue, and when the pipeline last began to play
    // (steady clock, ns); the pieces it has taken since then.
    std::atomic<qint64> soundTakenAt{0};
    std::atomic<qint64> playingSince{0};
    std::atomic<int> soundTakes{0};
    GstState target = GST_STATE_PAUSED;
    // The state the window asked for last (written on the window's thread, read by the worker):
    // every state task sets this one, not the one asked when it was posted, so a flurry of play
    // and pause (the cell display pauses a movie right after loading it, then plays it) reaches
    // the pipeline as its outcome. A playing pipeline paused at once, while its sound output
    // still waits out its latency on the clock, can be left waiting without end for the output
    // to pause, and every command behind it with it.
    std::atomic<GstState> wanted{GST_STATE_PAUSED};
    bool prerolled = false;
    bool reported = false; // ready or failed was told
    bool torn = false;
    qint64 pendingSeek = -1;
    quint64 pendingSerial = 0;
    bool parkAsked = false; // a state change or flushing seek is under way: its later commands wait
    qint64 lastPosition = -1;
    qint64 lastDuration = -1;
    // Since when the pipeline has been seen loading with none of its streaming threads at work.
    std::optional<std::chrono::steady_clock::time_point> idleSince;

    // Shared, under mutex.
    std::mutex mutex;
    MediaPlayer *receiver = nullptr;
    QImage frame;
    bool framePosted = false;
    QSize box;
    QSize natural;
    QSize fitted; // the box the caps were last set for
    QString missing; // what GStreamer said it lacks, in its own words
    std::atomic_bool ended{false};
    std::atomic_bool failed{false};
    // The worker has begun the build: the framework is up and the file is being opened. Before
    // that the pipeline only waits for the program's own worker (or the framework's first start,
    // seconds on a busy machine when its plugin list is made anew), which is no file standing.
    std::atomic_bool begun{false};
    // Frames and samples read, decoded or shown so far (a watch on the window's thread reads it).
    std::atomic<quint64> arrivals{0};
    // The streaming threads at work for it now (each tells its own start and end), and the
    // processor time of those that have ended, in ns: what they work counts as the file going on.
    std::vector<pid_t> threads;
    quint64 endedThreadsNs = 0;
    // The last seek applied (the worker writes it, the end report reads it on a streaming thread).
    std::atomic<quint64> seekSerial{0};
    // A flushing seek is being handed to the pipeline: an end reported meanwhile may be the old
    // segment's or the new one's, and is kept back for the worker to tell apart (under endMutex).
    std::mutex endMutex;
    bool seeking = false;
    bool endedWhileSeeking = false;
    MediaInternal::CheckedHandoff::Lock handoff; // the receiver's, under the thread checker

    // The window's thread: reports handed to the player (its friend).
    static void takeFrame(MediaPlayer &player) { player.takeFrame(); }
    static void sourceSize(MediaPlayer &player, const QSize &size) { player.onSourceSize(size); }
    static void ready(MediaPlayer &player, bool hasVideo, qint64 duration, const QString &missing)
    {
        player.onReady(hasVideo, duration, missing);
    }
    static void endedAt(MediaPlayer &player, quint64 serial) { player.onEnded(serial); }
    static void failedWith(MediaPlayer &player, const QString &text, bool noFile = false)
    {
        player.onFailed(text, noFile);
    }
    static void soundLostIn(MediaPlayer &player) { player.onSoundLost(); }
    static void silencedIn(MediaPlayer &player) { emit player.playsSilently(); }
    static void position(MediaPlayer &player, qint64 position, qint64 duration, quint64 serial)
    {
        player.onPosition(position, duration, serial);
    }

    // Queues f on the window's thread, for the player this pipeline still belongs to.
    void toWindow(std::function<void(MediaPlayer &)> f)
    {
        std::lock_guard lock(mutex);
        toWindowLocked(std::move(f));
    }

    void toWindowLocked(std::function<void(MediaPlayer &)> f)
    {
        if (!receiver)
            return;
        MediaPlayer *player = receiver;
        const MediaPipeline *self = this;
        const MediaInternal::CheckedHandoff::Posting posting(handoff);
        QMetaObject::invokeMethod(
            player,
            [player, self, handoff = handoff, f = std::move(f)] {
                MediaInternal::CheckedHandoff::taken(handoff);
                if (player->m_pipe.get() == self)
                    f(*player);
            },
            Qt::QueuedConnection);
    }

    // Frames are wanted within the box (or within 640x480 until a box comes). The caps give a
    // range, not a size: the scaler keeps the video's own shape and size when it fits, and
    // otherwise the largest size of that shape within the box, so the caps are right from the
    // first frame on, before the video's size is known. Under mutex.
    void applyFitLocked()
    {
        if (GstCaps *caps = fitCapsLocked()) {
            g_object_set(fit, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
    }

    // The caps for the box now, taken as set (null when they are set already): the worker sets
    // them on `fit` after letting the mutex go, since the filter takes its own lock, which a
    // streaming thread may hold, and the window's thread takes the mutex for every frame. Under
    // mutex, on the worker (the only one that sets caps, in the order of its tasks).
    GstCaps *fitCapsLocked()
    {
        const bool hasBox = box.width() >= 16 && box.height() >= 16;
        const QSize limit = hasBox ? box : MediaInternal::kDefaultBox;
        if (!fit || limit == fitted)
            return nullptr;
        fitted = limit;
        // The types asked of their functions (the type macros read GStreamer's variables, which
        // the program does not link: GStreamerLinks.cpp).
        return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", gst_int_range_get_type(), 1,
                                   limit.width(), "height", gst_int_range_get_type(), 1, limit.height(),
                                   "pixel-aspect-ratio", gst_fraction_get_type(), 1, 1, nullptr);
    }
};

namespace MediaInternal {

// The streaming threads' side (MediaStreaming.cpp): the callbacks the worker connects as it
// builds a pipeline, and the bus's count of the pipeline's streaming threads.
GstFlowReturn onPreroll(GstAppSink *sink, gpointer data);
GstFlowReturn onSample(GstAppSink *sink, gpointer data);
GstPadProbeReturn onVideoCaps(GstPad *, GstPadProbeInfo *info, gpointer data);
void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data);
// A streaming thread tells its start and its end itself (on its own thread).
void streamingThreadStatus(MediaPipeline *pipe, GstMessage *message);
// The processor time a thread of this program has used, in ns (0 once it has gone).
quint64 threadRunNs(pid_t thread);

// The sound output (MediaSoundOutput.cpp): one opened for a new pipeline (silenced: none,
// because the sound server went away or does not answer), and the one found failing under a
// playing file, left out for the next few seconds.
GstElement *makeAudioSink(bool &silenced);
void soundOutputLost();
// The server's output put behind a queue of its own, in a bin that stands in for it (the
// pipeline's soundQueue and soundSink are set).
GstElement *queuedServerOutput(MediaPipeline *pipe, GstElement *sink);
// The worker: the sound is cut from the server's output, or put through to it again.
void cutSound(MediaPipeline *pipe);
void restoreSound(MediaPipeline *pipe);
// As a pipeline goes (its streaming threads stopped): its output and queue are let go of. With
// its sound cut they may wait on the server without end: they are left to a thread of their own
// that lets them go once the server lets them (with the playbin that held them, whose
// reference it takes then).
void releaseSoundOutput(MediaPipeline *pipe, bool cut);
// Steady-clock time in ns.
qint64 steadyNs();

// Whether the sound server answers a new connection within kSoundServerBound: Absent when there
// is none to connect to, Unknown when its client library is not there. One check runs at a time
// (who asks meanwhile takes its answer); an answer found lately is taken unless fresh is asked.
enum class SoundServer { Answers, Silent, Absent, Unknown };
inline constexpr std::chrono::milliseconds kSoundServerBound{1500};
SoundServer soundServerAnswer(bool fresh);


} // namespace MediaInternal
