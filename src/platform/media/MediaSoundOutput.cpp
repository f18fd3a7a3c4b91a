// The sound output a pipeline plays through, chosen once for a few seconds.

#include "platform/media/MediaPipeline.h"

#include <QByteArray>

#include <gst/gst.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The sound output: the sound server, else the sound card, else none (the file then plays
// silently on the clock and still ends). Which one opens is remembered for a few seconds, so a
// page of movies or a run of tunes does not try every output again for each file. An output
// tried and found to open is handed over open (ready), and the pipeline plays through it as it
// is: closed and opened again, it would connect to the sound server a second time before the
// first picture.
struct SoundOutputChoice
{
    std::mutex mutex;
    QByteArray chosen;
    std::chrono::steady_clock::time_point chosenAt;
    bool lost = false; // no sound because the server went away or stopped answering
};

SoundOutputChoice &soundOutputChoice()
{
    static SoundOutputChoice choice;
    return choice;
}

// The sound server's client library, loaded when first asked (it is the one the sound output
// uses): only the calls that connect, wait for the server's greeting and let go.
struct SoundClient
{
    using PollFunc = int (*)(pollfd *, unsigned long, int, void *);
    void *(*mainloopNew)() = nullptr;
    void *(*mainloopGetApi)(void *) = nullptr;
    void (*mainloopSetPollFunc)(void *, PollFunc, void *) = nullptr;
    int (*mainloopIterate)(void *, int, int *) = nullptr;
    void (*mainloopFree)(void *) = nullptr;
    void *(*contextNew)(void *, const char *) = nullptr;
    int (*contextConnect)(void *, const char *, int, const void *) = nullptr;
    int (*contextGetState)(const void *) = nullptr;
    void (*contextDisconnect)(void *) = nullptr;
    void (*contextUnref)(void *) = nullptr;
    bool loaded = false;

    // The client library's context flag and states.
    static constexpr int kNoAutospawn = 1;
    static constexpr int kReady = 4;
    static constexpr int kFailed = 5;
    static constexpr int kTerminated = 6;

    static const SoundClient &instance()
    {
        static const SoundClient client = load();
        return client;
    }

private:
    template <typename F>
    static bool find(void *library, const char *name, F &call)
    {
        call = reinterpret_cast<F>(dlsym(library, name));
        return call != nullptr;
    }

    static SoundClient load()
    {
        SoundClient c;
        void *library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL); // kept for the program's life
        if (!library)
            return c;
        c.loaded = find(library, "pa_mainloop_new", c.mainloopNew) && find(library, "pa_mainloop_get_api", c.mainloopGetApi)
                   && find(library, "pa_mainloop_set_poll_func", c.mainloopSetPollFunc)
                   && find(library, "pa_mainloop_iterate", c.mainloopIterate)
                   && find(library, "pa_mainloop_free", c.mainloopFree) && find(library, "pa_context_new", c.contextNew)
                   && find(library, "pa_context_connect", c.contextConnect)
                   && find(library, "pa_context_get_state", c.contextGetState)
                   && find(library, "pa_context_disconnect", c.contextDisconnect)
                   && find(library, "pa_context_unref", c.contextUnref);
        return c;
    }
};

// Each of the client library's waits, cut to what is left of the check's bound.
int boundedPoll(pollfd *fds, unsigned long count, int timeoutMs, void *data)
{
    const auto end = *static_cast<const std::chrono::steady_clock::time_point *>(data);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int bound = int(std::max<qint64>(left.count(), 0));
    return ::poll(fds, nfds_t(count), timeoutMs < 0 ? bound : std::min(timeoutMs, bound));
}

// Connects to the sound server as a sound output does, and waits, for bound at most, for it to
// greet the connection (it answers the client's first requests). Nothing else of it is used.
std::atomic<int> serverChecks{0};

MediaInternal::SoundServer askServer(std::chrono::milliseconds bound)
{
    using MediaInternal::SoundServer;
    const SoundClient &pa = SoundClient::instance();
    if (!pa.loaded)
        return SoundServer::Unknown;
    ++serverChecks;
    void *loop = pa.mainloopNew();
    if (!loop)
        return SoundServer::Unknown;
    auto end = std::chrono::steady_clock::now() + bound;
    pa.mainloopSetPollFunc(loop, boundedPoll, &end);
    SoundServer answer = SoundServer::Absent;
    void *context = pa.contextNew(pa.mainloopGetApi(loop), "Mnemora sound check");
    if (context && pa.contextConnect(context, nullptr, SoundClient::kNoAutospawn, nullptr) >= 0) {
        for (;;) {
            const int state = pa.contextGetState(context);
            if (state == SoundClient::kReady) {
                answer = SoundServer::Answers;
                break;
            }
            if (state == SoundClient::kFailed || state == SoundClient::kTerminated)
                break; // no server there, or it shut the connection
            if (std::chrono::steady_clock::now() >= end) {
                answer = SoundServer::Silent;
                break;
            }
            if (pa.mainloopIterate(loop, 1, nullptr) < 0)
                break;
        }
        pa.contextDisconnect(context);
    }
    if (context)
        pa.contextUnref(context);
    pa.mainloopFree(loop);
    return answer;
}

// One check at a time: who asks meanwhile takes its answer. A server found answering is taken
// as answering for a moment (a page of movies asks once).
struct ServerCheck
{
    std::mutex mutex;
    std::condition_variable done;
    bool running = false;
    quint64 round = 0;
    MediaInternal::SoundServer last = MediaInternal::SoundServer::Unknown;
    std::chrono::steady_clock::time_point at;
};

ServerCheck &serverCheck()
{
    static ServerCheck check;
    return check;
}

} // namespace

namespace MediaInternal {

SoundServer soundServerAnswer(bool fresh)
{
    constexpr auto kTrusted = std::chrono::seconds(2);
    ServerCheck &check = serverCheck();
    std::unique_lock lock(check.mutex);
    if (!fresh && check.last == SoundServer::Answers && std::chrono::steady_clock::now() - check.at < kTrusted)
        return SoundServer::Answers;
    if (check.running) {
        const quint64 round = check.round;
        check.done.wait_for(lock, kSoundServerBound * 2, [&check, round] { return check.round != round; });
        return check.round != round ? check.last : SoundServer::Silent;
    }
    check.running = true;
    lock.unlock();
    const SoundServer answer = askServer(kSoundServerBound);
    lock.lock();
    check.running = false;
    check.last = answer;
    check.at = std::chrono::steady_clock::now();
    ++check.round;
    check.done.notify_all();
    return answer;
}

// The sound output failed under a playing file (the sound server went away): the files played
// next, within the choice's few seconds, play without sound rather than try it again.
void soundOutputLost()
{
    SoundOutputChoice &choice = soundOutputChoice();
    std::lock_guard lock(choice.mutex);
    choice.chosen = "fakesink";
    choice.chosenAt = std::chrono::steady_clock::now();
    choice.lost = true;
}

GstElement *makeAudioSink(bool &silenced)
{
    silenced = false;
    SoundOutputChoice &choice = soundOutputChoice();
    std::mutex &mutex = choice.mutex;
    QByteArray &chosen = choice.chosen;
    std::chrono::steady_clock::time_point &chosenAt = choice.chosenAt;
    constexpr auto kKeep = std::chrono::seconds(10);
    const auto silentOutput = [] {
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    };
    {
        std::unique_lock lock(mutex);
        if (!chosen.isEmpty() && std::chrono::steady_clock::now() - chosenAt < kKeep) {
            const QByteArray name = chosen;
            const bool lost = choice.lost;
            lock.unlock();
            // The server's output waits for the server without end in whatever it asks of it: a
            // server that stopped answering since is found here, within the check's bound, and
            // the file plays without sound.
            if (name == "pulsesink" && soundServerAnswer(false) == SoundServer::Silent) {
                soundOutputLost();
                silenced = true;
                return silentOutput();
            }
            if (name == "fakesink") {
                silenced = lost;
                return silentOutput();
            }
            if (GstElement *sink = gst_element_factory_make(name.constData(), nullptr))
                return sink;
        }
    }
    GstElement *found = nullptr;
    QByteArray name;
    // A server that does not answer (stopped, or hung) is not opened at all: the output would
    // wait for it without end. No server there at all is the output's to find.
    const bool serverSilent = soundServerAnswer(false) == SoundServer::Silent;
    for (const char *candidate : {"pulsesink", "alsasink"}) {
        if (serverSilent)
            break; // the sound card's default output may go through the same server
        GstElement *sink = gst_element_factory_make(candidate, nullptr);
        if (!sink)
            continue;
        if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
            found = sink;
            name = candidate;
            break;
        }
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    if (!found) {
        found = silentOutput();
        name = "fakesink";
    }
    std::lock_guard lock(mutex);
    if (serverSilent) {
        choice.lost = true;
        silenced = true;
    } else {
        choice.lost = false;
    }
    chosen = name;
    chosenAt = std::chrono::steady_clock::now();
    return found;
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// How much sound the queue before the server's output holds ahead of it: a second, so that the
// output's start (it takes a few pieces, then waits half a second and more for the server's
// stream to start) holds up nothing before it. The bytes bound it as well (a second of 48 kHz
// stereo in floats is 384 KB), should a seek leave its time level unreadable while its output
// stands.
constexpr guint64 kSoundAheadNs = 1000 * GST_MSECOND;
constexpr guint kSoundAheadBytes = 1024 * 1024;

// A streaming thread: the output takes a piece of sound from its queue.
GstPadProbeReturn onSoundTaken(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *pipe = static_cast<MediaPipeline *>(data);
    pipe->soundTakenAt = steadyNs();
    ++pipe->soundTakes;
    return GST_PAD_PROBE_OK;
}

// A streaming thread, or the worker's flushing seek: an event on its way to the server's output.
// Once the sound is cut, flushes stop here (the queue would wait for its output's thread to
// pause, which waits on the server), and the end is told on the output's behalf: the file ends
// when its pictures do.
GstPadProbeReturn onSoundEvent(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *pipe = static_cast<MediaPipeline *>(data);
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || pipe->sound.load() == MediaPipeline::Sound::Through)
        return GST_PAD_PROBE_OK;
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_FLUSH_STOP: return GST_PAD_PROBE_DROP;
    case GST_EVENT_EOS: {
        GstMessage *end = gst_message_new_eos(GST_OBJECT(pipe->soundSink));
        gst_message_set_seqnum(end, gst_event_get_seqnum(event));
        gst_element_post_message(pipe->soundSink, end);
        return GST_PAD_PROBE_DROP;
    }
    default: return GST_PAD_PROBE_OK;
    }
}

// The outputs and queues let go of once the server lets them, one after the other, on one thread
// that ends when none is left. Never deleted: a thread still waiting on the server at the
// program's end ends with the process.
struct StuckOutputs
{
    struct Held
    {
        GstElement *playbin;
        GstElement *queue;
        GstElement *sink;
    };
    std::mutex mutex;
    std::deque<Held> held;
    bool running = false;
};

StuckOutputs &stuckOutputs()
{
    static auto *outputs = new StuckOutputs;
    return *outputs;
}

void releaseStuckOutputs()
{
    StuckOutputs &outputs = stuckOutputs();
    std::unique_lock lock(outputs.mutex);
    while (!outputs.held.empty()) {
        const StuckOutputs::Held held = outputs.held.front();
        outputs.held.pop_front();
        lock.unlock();
        // The output first: its state change waits for the server; its queue's thread, held
        // inside it, then comes back and the queue can stop it.
        for (GstElement *element : {held.sink, held.queue}) {
            gst_element_set_locked_state(element, FALSE);
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        }
        gst_object_unref(held.playbin);
        lock.lock();
    }
    outputs.running = false;
}

} // namespace

GstElement *queuedServerOutput(MediaPipeline *pipe, GstElement *sink)
{
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *queue = gst_element_factory_make("queue", nullptr);
    if (!bin || !queue) {
        if (bin)
            gst_object_unref(bin);
        if (queue)
            gst_object_unref(queue);
        return sink;
    }
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", kSoundAheadBytes, "max-size-time", kSoundAheadNs,
                 "silent", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(bin), queue, sink, nullptr);
    gst_element_link(queue, sink);
    GstPad *input = gst_element_get_static_pad(queue, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
    pipe->soundEventProbe = gst_pad_add_probe(
        input, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH), onSoundEvent, pipe,
        nullptr);
    gst_object_unref(input);
    GstPad *output = gst_element_get_static_pad(queue, "src");
    pipe->soundTakenProbe = gst_pad_add_probe(
        output, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onSoundTaken, pipe, nullptr);
    gst_object_unref(output);
    pipe->soundQueue = GST_ELEMENT(gst_object_ref(queue));
    pipe->soundSink = GST_ELEMENT(gst_object_ref(sink));
    return bin;
}

void cutSound(MediaPipeline *pipe)
{
    if (!pipe->soundQueue || pipe->sound.load() != MediaPipeline::Sound::Through)
        return;
    pipe->sound = MediaPipeline::Sound::Cut;
    // The pipeline's pauses, seeks and end pass the output and its queue by from here on.
    gst_element_set_locked_state(pipe->soundSink, TRUE);
    gst_element_set_locked_state(pipe->soundQueue, TRUE);
    // The queue drops its oldest sound for the newest: what feeds it never waits again. A new
    // bound wakes a feeder waiting for room (a new leak setting alone does not).
    g_object_set(pipe->soundQueue, "leaky", 2 /* downstream */, nullptr);
    g_object_set(pipe->soundQueue, "max-size-time", kSoundAheadNs + GST_MSECOND, nullptr);
}

void restoreSound(MediaPipeline *pipe)
{
    if (!pipe->soundQueue || pipe->sound.load() != MediaPipeline::Sound::Cut)
        return;
    g_object_set(pipe->soundQueue, "leaky", 0 /* none */, "max-size-time", kSoundAheadNs, nullptr);
    for (GstElement *element : {pipe->soundQueue, pipe->soundSink}) {
        gst_element_set_locked_state(element, FALSE);
        gst_element_sync_state_with_parent(element);
    }
    // It stands again only once it has played a while and taken sound steadily since.
    pipe->playingSince = steadyNs();
    pipe->soundTakes = 0;
    pipe->sound = MediaPipeline::Sound::Through;
}

void releaseSoundOutput(MediaPipeline *pipe, bool cut)
{
    GstElement *queue = std::exchange(pipe->soundQueue, nullptr);
    GstElement *sink = std::exchange(pipe->soundSink, nullptr);
    if (!queue || !sink)
        return;
    // The queue's thread may come back from a standing output long after this object has gone.
    const std::pair<const char *, gulong> probes[] = {{"sink", pipe->soundEventProbe}, {"src", pipe->soundTakenProbe}};
    for (const auto &[name, probe] : probes) {
        GstPad *pad = gst_element_get_static_pad(queue, name);
        if (pad && probe)
            gst_pad_remove_probe(pad, probe);
        if (pad)
            gst_object_unref(pad);
    }
    if (!cut) {
        gst_object_unref(queue);
        gst_object_unref(sink);
        return;
    }
    GstElement *playbin = GST_ELEMENT(gst_object_ref(pipe->playbin));
    StuckOutputs &outputs = stuckOutputs();
    std::lock_guard lock(outputs.mutex);
    outputs.held.push_back({playbin, queue, sink});
    if (std::exchange(outputs.running, true))
        return;
    std::thread(releaseStuckOutputs).detach();
}

} // namespace MediaInternal

void MediaPlayer::forgetSoundOutput()
{
    SoundOutputChoice &choice = soundOutputChoice();
    std::lock_guard lock(choice.mutex);
    choice.chosen.clear();
    choice.lost = false;
}

int MediaPlayer::soundServerChecks()
{
    return serverChecks.load();
}
