#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaPipeline.h"
#include "platform/media/MediaWorker.h"

#include <QFile>
#include <QMetaObject>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// playbin's flags (its GstPlayFlags are not in the public headers).
constexpr guint kPlayVideo = 1u << 0;
constexpr guint kPlayAudio = 1u << 1;
constexpr guint kSoftVolume = 1u << 4;
// The video goes to our bin as the decoder gives it: playbin converts and scales nothing of its
// own, so the caps our bin sees carry the video's own size, and it is scaled once, by us.
constexpr guint kNativeVideo = 1u << 6;

// How late a picture may reach the frame sink and still be shown: a video sink's own default.
constexpr GstClockTime kMaxLateness = 20 * GST_MSECOND;

// Pipelines built since the program started, and freed by GStreamer since.
std::atomic<int> builtCount{0};
std::atomic<int> freedCount{0};

QString toText(const gchar *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

using MediaInternal::MediaWorker;

// Plain words for a GStreamer error, naming the part it lacks where it said which.
QString plainError(const GError *error, const QString &missing)
{
    if (!missing.isEmpty())
        return QStringLiteral("a part needed to play it is not installed (%1)").arg(missing);
    if (!error)
        return QStringLiteral("the file cannot be played");
    if (error->domain == GST_RESOURCE_ERROR) {
        switch (error->code) {
        case GST_RESOURCE_ERROR_NOT_FOUND: return QStringLiteral("the file cannot be found");
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_READ:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE: return QStringLiteral("the file cannot be read");
        case GST_RESOURCE_ERROR_BUSY:
        case GST_RESOURCE_ERROR_OPEN_WRITE:
        case GST_RESOURCE_ERROR_WRITE: return QStringLiteral("the sound device cannot be used");
        default: break;
        }
    } else if (error->domain == GST_STREAM_ERROR) {
        switch (error->code) {
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_FORMAT: return QStringLiteral("the file is not a movie or sound this program can play");
        // A movie cut short (its index, written last, missing) holds no stream the demuxer can
        // find: said as for any damaged file.
        case GST_STREAM_ERROR_DEMUX: return QStringLiteral("the file is damaged or incomplete");
        case GST_STREAM_ERROR_CODEC_NOT_FOUND: return QStringLiteral("no decoder is installed for what the file holds");
        case GST_STREAM_ERROR_DECODE: return QStringLiteral("the file is damaged and cannot be decoded");
        default: break;
        }
    } else if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return QStringLiteral("a part needed to play it is not installed");
    }
    return QStringLiteral("the player stopped: ") + toText(error->message);
}

void post(const std::shared_ptr<MediaPipeline> &pipe, std::function<void()> task)
{
    MediaWorker::instance().post(pipe, std::move(task));
}

void pollPosition(const std::shared_ptr<MediaPipeline> &pipe, bool force);

// A state change or flushing seek that completes later: the pipeline's next commands wait in
// its strand until its bus says the change is done (a command given while a change is still
// under way can leave the pipeline paused for good, waiting to go on to playing with its sinks
// prerolled). No thread waits meanwhile.
void awaitChange(const std::shared_ptr<MediaPipeline> &pipe)
{
    pipe->parkAsked = true;
}

// Whether a streaming thread of the pipeline still has work: a task started on one of its pads.
// A loading pipeline always has one (reading, demuxing, or blocked handing data on); once every
// task has paused before the first picture or sound arrived, nothing more will come.
bool anyTaskStarted(GstElement *playbin)
{
    bool started = false;
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(playbin));
    GValue element = G_VALUE_INIT;
    for (bool more = true; more && !started;) {
        switch (gst_iterator_next(elements, &element)) {
        case GST_ITERATOR_OK: {
            GstIterator *pads = gst_element_iterate_pads(GST_ELEMENT(g_value_get_object(&element)));
            GValue pad = G_VALUE_INIT;
            for (bool morePads = true; morePads && !started;) {
                switch (gst_iterator_next(pads, &pad)) {
                case GST_ITERATOR_OK: {
                    GstPad *p = GST_PAD(g_value_get_object(&pad));
                    GstTask *task = nullptr;
                    GST_OBJECT_LOCK(p);
                    if (GST_PAD_TASK(p))
                        task = GST_TASK(gst_object_ref(GST_PAD_TASK(p)));
                    GST_OBJECT_UNLOCK(p);
                    if (task) {
                        started = gst_task_get_state(task) == GST_TASK_STARTED;
                        gst_object_unref(task);
                    }
                    g_value_reset(&pad);
                    break;
                }
                case GST_ITERATOR_RESYNC: gst_iterator_resync(pads); break;
                default: morePads = false; break;
                }
            }
            g_value_unset(&pad);
            gst_iterator_free(pads);
            g_value_reset(&element);
            break;
        }
        case GST_ITERATOR_RESYNC: gst_iterator_resync(elements); break;
        default: more = false; break;
        }
    }
    g_value_unset(&element);
    gst_iterator_free(elements);
    return started;
}

// How long a loading pipeline may sit with no streaming thread at work before it counts as
// stopped for good. A task pauses and another starts within moments as the file is opened; a
// slow disk or a busy machine keeps a task started, however long it takes.
constexpr auto kIdleLoadLimit = std::chrono::milliseconds(500);

// The worker: a pipeline still loading whose streaming threads have all stopped will never
// load. GStreamer's decoder bin drops the error of an element it is still plugging in (a demuxer
// that finds no stream in a file cut short can say so before the bin stops filtering it): the
// failure is told here instead, as a damaged file.
bool stoppedLoading(const std::shared_ptr<MediaPipeline> &pipe)
{
    if (pipe->prerolled || anyTaskStarted(pipe->playbin)) {
        pipe->idleSince.reset();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!pipe->idleSince)
        pipe->idleSince = now;
    if (now - *pipe->idleSince < kIdleLoadLimit)
        return false;
    if (pipe->failed.exchange(true))
        return true;
    QString missing;
    {
        std::lock_guard lock(pipe->mutex);
        missing = pipe->missing;
    }
    GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX, "no stream came out of the file");
    const QString text = plainError(error, missing);
    g_error_free(error);
    pipe->toWindow([text](MediaPlayer &player) { MediaPipeline::failedWith(player, text); });
    return true;
}

// The worker, when the bus spoke (and a tenth of a second after it last looked): a change still
// under way keeps the strand waiting, unless the pipeline has stopped loading for good.
void recheck(const std::shared_ptr<MediaPipeline> &pipe)
{
    if (pipe->torn || !pipe->playbin || pipe->failed)
        return;
    if (gst_element_get_state(pipe->playbin, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC)
        return;
    if (stoppedLoading(pipe))
        return;
    awaitChange(pipe);
}

// How close to its end a file stands when it is taken as having reached it.
constexpr qint64 kAtEndMs = 100;

// The worker: a flushing seek to `ms`, applied for the seek numbered `serial`. The segment it
// starts may end before the call returns (a seek to the end, or a busy machine holding the
// worker): an end reported while the seek is handed over is told for this seek when the file
// now stands at its end; otherwise it was the old segment's, which the flush has done away with,
// and the new segment's own end is still to come.
void applySeek(const std::shared_ptr<MediaPipeline> &pipe, qint64 ms, quint64 serial)
{
    {
        std::lock_guard lock(pipe->endMutex);
        pipe->ended = false;
        pipe->seeking = true;
        pipe->endedWhileSeeking = false;
    }
    if (gst_element_seek_simple(pipe->playbin, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), ms * GST_MSECOND))
        awaitChange(pipe);
    if (MediaPlayer::seekHold)
        MediaPlayer::seekHold(pipe->path);
    {
        std::lock_guard lock(pipe->endMutex);
        pipe->seekSerial = serial;
        if (!std::exchange(pipe->endedWhileSeeking, false)) {
            pipe->seeking = false;
            return;
        }
    }
    // Ends reported from here on are still kept back: the flush is over, so they are the new
    // segment's.
    gint64 position = 0;
    gint64 duration = 0;
    const bool atEnd = !gst_element_query_position(pipe->playbin, GST_FORMAT_TIME, &position)
                       || !gst_element_query_duration(pipe->playbin, GST_FORMAT_TIME, &duration) || duration <= 0
                       || position >= duration - kAtEndMs * GST_MSECOND;
    std::lock_guard lock(pipe->endMutex);
    pipe->seeking = false;
    const bool ended = atEnd || std::exchange(pipe->endedWhileSeeking, false);
    pipe->ended = ended;
    if (ended)
        pipe->toWindow([serial](MediaPlayer &player) { MediaPipeline::endedAt(player, serial); });
}

// The worker: the pipeline has prerolled (first time: the file is ready).
void prerolled(const std::shared_ptr<MediaPipeline> &pipe)
{
    if (pipe->torn || !pipe->playbin)
        return;
    pipe->prerolled = true;
    if (pipe->pendingSeek >= 0)
        applySeek(pipe, std::exchange(pipe->pendingSeek, -1), pipe->pendingSerial);
    if (pipe->reported || pipe->failed)
        return;
    pipe->reported = true;
    gint videos = 0;
    gint audios = 0;
    g_object_get(pipe->playbin, "n-video", &videos, "n-audio", &audios, nullptr);
    gint64 duration = 0;
    if (!gst_element_query_duration(pipe->playbin, GST_FORMAT_TIME, &duration) || duration < 0)
        duration = 0;
    QString missing;
    {
        std::lock_guard lock(pipe->mutex);
        missing = pipe->missing;
    }
    const bool movie = pipe->content == MediaPlayer::Content::Movie;
    // A movie whose pictures cannot be decoded, or a file of neither pictures nor sound, fails.
    if ((movie && videos == 0 && !missing.isEmpty()) || (videos == 0 && audios == 0)) {
        pipe->failed = true;
        const QString text = missing.isEmpty() ? QStringLiteral("the file holds nothing this program can play")
                                               : plainError(nullptr, missing);
        pipe->toWindow([text](MediaPlayer &player) { MediaPipeline::failedWith(player, text); });
        return;
    }
    const bool hasVideo = movie && videos > 0;
    const qint64 ms = duration / GST_MSECOND;
    pipe->lastDuration = ms;
    pipe->toWindow([hasVideo, ms, missing](MediaPlayer &player) { MediaPipeline::ready(player, hasVideo, ms, missing); });
    pollPosition(pipe, true);
}

// How long the server's output may take no sound, while the file plays and sound waits for it,
// before it is taken as standing.
constexpr qint64 kSoundStandsNs = 400'000'000;
// How long an output has played, and how many pieces of sound it has taken since it began to
// play, before it can stand.
constexpr qint64 kSoundStartsNs = 1'200'000'000;
constexpr int kSoundSteadyTakes = 16;

// The worker, once the server has been asked whether it still answers, its output standing:
// answering, the sound goes to it again; otherwise the file plays on without sound, as files
// made from now on for a few seconds do, and the window is told.
void soundAsked(const std::shared_ptr<MediaPipeline> &pipe, MediaInternal::SoundServer answer)
{
    if (pipe->torn || !pipe->playbin || pipe->sound.load() != MediaPipeline::Sound::Cut)
        return;
    if (answer == MediaInternal::SoundServer::Answers) {
        MediaInternal::restoreSound(pipe.get());
        return;
    }
    pipe->sound = MediaPipeline::Sound::Gone;
    MediaInternal::soundOutputLost();
    pipe->toWindow([](MediaPlayer &player) { MediaPipeline::silencedIn(player); });
}

// The worker, as it reads a playing file's position: an output of the sound server that has
// taken no sound for a while, though the file plays and sound waits in its queue, stands (a
// server that stopped answering holds it without end). The sound is cut from it at once, so the
// pictures go on, and the server is asked, on a thread aside, whether it still answers.
void watchSoundOutput(const std::shared_ptr<MediaPipeline> &pipe)
{
    if (!pipe->soundQueue || pipe->sound.load() != MediaPipeline::Sound::Through || pipe->target != GST_STATE_PLAYING)
        return;
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    if (gst_element_get_state(pipe->playbin, &state, &pending, 0) != GST_STATE_CHANGE_SUCCESS
        || state != GST_STATE_PLAYING)
        return;
    // An output still starting takes a few pieces, then waits half a second and more (the server's
    // stream starts once it holds enough, and with little sound given it may wait until the end
    // drains it): only one that has played a while and taken sound steadily, then stopped
    // taking it, stands.
    const qint64 now = MediaInternal::steadyNs();
    const qint64 taken = pipe->soundTakenAt.load();
    if (now - pipe->playingSince.load() < kSoundStartsNs || pipe->soundTakes.load() < kSoundSteadyTakes
        || now - taken < kSoundStandsNs)
        return;
    guint waiting = 0;
    g_object_get(pipe->soundQueue, "current-level-buffers", &waiting, nullptr);
    if (waiting == 0)
        return; // no sound comes (the file's sound has ended): nothing waits for the output
    MediaInternal::cutSound(pipe.get());
    MediaWorker::instance().runAside([pipe] {
        const MediaInternal::SoundServer answer = MediaInternal::soundServerAnswer(true);
        MediaWorker::instance().post(pipe, [pipe, answer] { soundAsked(pipe, answer); });
    });
}

// The worker: reads position and duration and tells the window when they moved.
void pollPosition(const std::shared_ptr<MediaPipeline> &pipe, bool force)
{
    if (pipe->torn || !pipe->playbin || !pipe->prerolled || pipe->failed)
        return;
    if (!force && pipe->target != GST_STATE_PLAYING)
        return;
    watchSoundOutput(pipe);
    gint64 position = 0;
    gint64 duration = 0;
    if (!gst_element_query_position(pipe->playbin, GST_FORMAT_TIME, &position) || position < 0)
        return;
    if (!gst_element_query_duration(pipe->playbin, GST_FORMAT_TIME, &duration) || duration < 0)
        duration = pipe->lastDuration >= 0 ? pipe->lastDuration * GST_MSECOND : 0;
    const qint64 pos = position / GST_MSECOND;
    const qint64 dur = duration / GST_MSECOND;
    if (!force && pos == pipe->lastPosition && dur == pipe->lastDuration)
        return;
    pipe->lastPosition = pos;
    pipe->lastDuration = dur;
    const quint64 serial = pipe->seekSerial.load();
    pipe->toWindow([pos, dur, serial](MediaPlayer &player) { MediaPipeline::position(player, pos, dur, serial); });
}

// The worker: the pipeline is set to state; a change that completes later holds its strand.
void changeState(const std::shared_ptr<MediaPipeline> &pipe, GstState state)
{
    const GstStateChangeReturn change = gst_element_set_state(pipe->playbin, state);
    if (change == GST_STATE_CHANGE_ASYNC)
        awaitChange(pipe);
    else if (change == GST_STATE_CHANGE_FAILURE && !pipe->failed) {
        // The bus normally says why first; should it not, the failure is still told.
        QString missing;
        {
            std::lock_guard lock(pipe->mutex);
            missing = pipe->missing;
        }
        pipe->failed = true;
        const QString text = plainError(nullptr, missing);
        pipe->toWindow([text](MediaPlayer &player) { MediaPipeline::failedWith(player, text); });
    }
}

void setTarget(const std::shared_ptr<MediaPipeline> &pipe, GstState state)
{
    pipe->target = state;
    if (pipe->torn || !pipe->playbin || pipe->failed)
        return;
    changeState(pipe, state);
}

// The worker: a seek to `ms`, applied for the seek numbered `serial`. False when it is applied
// later, the pipeline then playing on by itself.
//
// A playing pipeline is never flushed where it plays: the sound server's stream, paused for the
// flush and played again by the re-preroll, is now and then left paused for good (the sound
// sink's two requests cross), and with it the sound clock that the pictures wait on: the file
// then stands at its place with no sound while the player says it plays. So a playing pipeline
// pauses, seeks there, and plays on once the seek is done.
bool seekTo(const std::shared_ptr<MediaPipeline> &pipe, qint64 ms, quint64 serial)
{
    if (pipe->torn || !pipe->playbin || pipe->failed)
        return true;
    if (!pipe->prerolled) {
        pipe->ended = false;
        pipe->pendingSeek = ms;
        pipe->pendingSerial = serial;
        return true;
    }
    if (pipe->target == GST_STATE_PLAYING) {
        // Ahead of every command queued meanwhile, in this order: the seek, then playing on
        // (unless a pause has been asked since).
        MediaWorker::instance().post(pipe, [pipe] { setTarget(pipe, pipe->wanted.load()); }, true);
        MediaWorker::instance().post(pipe, [pipe, ms, serial] {
            if (pipe->torn || !pipe->playbin || pipe->failed)
                return;
            applySeek(pipe, ms, serial);
            pollPosition(pipe, true);
        }, true);
        changeState(pipe, GST_STATE_PAUSED);
        return false;
    }
    applySeek(pipe, ms, serial);
    pollPosition(pipe, true);
    return true;
}

// The pipeline's bus said something that may end a change under way: its strand looks again.
void wakeStrand(MediaPipeline *pipe)
{
    MediaWorker::instance().wake(pipe, [self = pipe->shared_from_this()] { recheck(self); });
}

// The sound output failed under the file, not the file itself (the sound server went away, or
// stopped answering): the file plays on without sound (a player of its own, built again where it
// stood), never as a file that cannot be played. Any thread.
void soundOutputFailed(MediaPipeline *pipe)
{
    if (!pipe->failed.exchange(true)) {
        MediaInternal::soundOutputLost();
        pipe->toWindow([](MediaPlayer &player) { MediaPipeline::soundLostIn(player); });
    }
    wakeStrand(pipe);
}

// A streaming thread (or the worker): what the bus says, passed on without waiting.
GstBusSyncReply onBus(GstBus *, GstMessage *message, gpointer data)
{
    auto *pipe = static_cast<MediaPipeline *>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STREAM_STATUS:
        MediaInternal::streamingThreadStatus(pipe, message);
        break;
    case GST_MESSAGE_ERROR: {
        GstObject *source = GST_MESSAGE_SRC(message);
        GstObject *sound = pipe->audioSink ? GST_OBJECT(pipe->audioSink) : nullptr;
        if (sound && source && (source == sound || gst_object_has_as_ancestor(source, sound))) {
            soundOutputFailed(pipe);
            break;
        }
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        QString missing;
        {
            std::lock_guard lock(pipe->mutex);
            missing = pipe->missing;
        }
        const QString text = plainError(error, missing);
        g_clear_error(&error);
        g_free(debug);
        if (!pipe->failed.exchange(true))
            pipe->toWindow([text](MediaPlayer &player) { MediaPipeline::failedWith(player, text); });
        wakeStrand(pipe); // nothing of it completes now
        break;
    }
    case GST_MESSAGE_EOS: {
        std::lock_guard lock(pipe->endMutex);
        if (pipe->seeking) {
            pipe->endedWhileSeeking = true; // the seek's worker tells whose end it was
            break;
        }
        if (pipe->ended.exchange(true))
            break;
        // The end counts for the position of the last seek applied: a seek asked for since
        // moves the player on from where it asked.
        const quint64 serial = pipe->seekSerial.load();
        pipe->toWindow([serial](MediaPlayer &player) { MediaPipeline::endedAt(player, serial); });
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipe->playbin)) {
            auto self = pipe->shared_from_this();
            // Before the commands that waited for it: they find the pipeline prerolled.
            MediaWorker::instance().post(self, [self] { prerolled(self); }, true);
            wakeStrand(pipe);
        }
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipe->playbin)) {
            GstState now = GST_STATE_VOID_PENDING;
            GstState pending = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &now, &pending);
            if (now == GST_STATE_PLAYING) {
                pipe->playingSince = MediaInternal::steadyNs();
                pipe->soundTakes = 0;
            }
            if (pending == GST_STATE_VOID_PENDING)
                wakeStrand(pipe);
        }
        break;
    case GST_MESSAGE_DURATION_CHANGED: {
        auto self = pipe->shared_from_this();
        post(self, [self] { pollPosition(self, true); });
        break;
    }
    case GST_MESSAGE_ELEMENT:
        if (gst_is_missing_plugin_message(message)) {
            gchar *description = gst_missing_plugin_message_get_description(message);
            std::lock_guard lock(pipe->mutex);
            if (pipe->missing.isEmpty())
                pipe->missing = toText(description);
            g_free(description);
        }
        break;
    default:
        break;
    }
    // A message the handler drops is the handler's to free: each holds its source, and one kept
    // would keep the whole pipeline, its decoders and their frame pools, for good.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void failEarly(const std::shared_ptr<MediaPipeline> &pipe, const QString &text, bool noFile = false)
{
    pipe->failed = true;
    pipe->toWindow([text, noFile](MediaPlayer &player) { MediaPipeline::failedWith(player, text, noFile); });
}

// The worker: only a regular file goes to the decoders (a FIFO or a device can block a
// streaming thread for good). Asked here, not on the window's thread: a slow or gone disk
// makes only this pipeline wait.
bool checkRegularFile(const std::shared_ptr<MediaPipeline> &pipe)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(pipe->path);
    if (::stat(name.constData(), &info) != 0) {
        failEarly(pipe, QStringLiteral("The file cannot be found: ") + pipe->path, true);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        failEarly(pipe, QStringLiteral("Not a regular file: ") + pipe->path, true);
        return false;
    }
    return true;
}

// The worker: the pipeline for the file, started towards its target state.
void build(const std::shared_ptr<MediaPipeline> &pipe, double volume, bool muted)
{
    if (MediaPlayer::buildHold)
        MediaPlayer::buildHold(pipe->path);
    pipe->begun = true;
    {
        // A player deleted before its turn came (a page left at once) gets no pipeline.
        std::lock_guard lock(pipe->mutex);
        if (!pipe->receiver)
            return;
    }
    if (MediaWorker::instance().closing())
        return;
    const QString startError = MediaWorker::instance().startError();
    if (!startError.isEmpty()) {
        failEarly(pipe, QStringLiteral("the media framework cannot start: ") + startError);
        return;
    }
    if (!checkRegularFile(pipe))
        return;
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        failEarly(pipe, QStringLiteral("the media framework's player is not installed"));
        return;
    }
    gst_object_ref_sink(playbin);
    pipe->playbin = playbin;
    ++builtCount;
    g_object_weak_ref(G_OBJECT(playbin), [](gpointer, GObject *) { ++freedCount; }, nullptr);
    const bool movie = pipe->content == MediaPlayer::Content::Movie;
    const QByteArray uri = QUrl::fromLocalFile(pipe->path).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "flags",
                 movie ? (kPlayVideo | kPlayAudio | kSoftVolume | kNativeVideo) : (kPlayAudio | kSoftVolume), "volume",
                 volume, "mute", gboolean(muted), nullptr);

    if (movie) {
        // As few elements as will do: every one more lengthens the caps negotiation before the
        // first frame. The deinterlacer takes any format the decoder gives (it passes progressive
        // video through). The flipper turns the pictures as the stream's orientation tag says (a
        // phone's portrait movie is stored lying on its side with a display matrix saying so).
        // It starts passing the pictures on as they come, not copied: only a tag that asks for a
        // turn switches the flip on (and a tag asking for none switches it off again). One
        // element then converts and scales in a single pass, to the box in the movie's upright
        // shape.
        GError *error = nullptr;
        GstElement *bin = gst_parse_bin_from_description(
            "deinterlace ! videoflip name=upright video-direction=auto ! videoconvertscale add-borders=false "
            "! capsfilter name=fit caps=video/x-raw,format=BGRx,pixel-aspect-ratio=1/1 ! appsink name=frames",
            TRUE, &error);
        if (!bin) {
            const QString text = toText(error ? error->message : nullptr);
            g_clear_error(&error);
            failEarly(pipe, QStringLiteral("a part needed to show movies is not installed: ") + text);
            return;
        }
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "frames");
        {
            std::lock_guard lock(pipe->mutex);
            pipe->fit = gst_bin_get_by_name(GST_BIN(bin), "fit");
            pipe->applyFitLocked();
        }
        GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
        // The sink reports its lateness upstream (quality of service), as a video sink does: the
        // converter and the decoder leave out what would come too late (see the decoder's
        // settings in MediaStreaming.cpp), and a picture later than a video sink allows is not
        // shown, unless a second of the movie has gone by without one: a movie whose decoder
        // cannot keep up still moves on.
        g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "qos", TRUE, "max-lateness",
                     gint64(kMaxLateness), "enable-last-sample", FALSE, "emit-signals", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = MediaInternal::onPreroll;
        callbacks.new_sample = MediaInternal::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, pipe.get(), nullptr);
        gst_object_unref(sink);
        // The size is read where the pictures stand upright.
        GstElement *upright = gst_bin_get_by_name(GST_BIN(bin), "upright");
        GstPad *pad = upright ? gst_element_get_static_pad(upright, "src") : nullptr;
        if (upright) {
            // Made with no turn, the flipper would copy each picture unturned until a tag came
            // (it passes pictures through only once its turn has changed back to none). Its own
            // handling of the tags switches the flip on and off from here.
            gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(upright), TRUE);
            gst_object_unref(upright);
        }
        if (pad) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, MediaInternal::onVideoCaps, pipe.get(), nullptr);
            gst_object_unref(pad);
        }
        g_object_set(playbin, "video-sink", bin, nullptr);
    }
    bool silenced = false;
    GstElement *audio = MediaInternal::makeAudioSink(silenced);
    if (silenced)
        pipe->toWindow([](MediaPlayer &player) { MediaPipeline::silencedIn(player); });
    if (audio) {
        // The pipeline runs on the system's clock, not on the sound output's. The sound server's
        // stream is paused whenever the pipeline pauses or flushes, and the output plays it on
        // only once it has been given enough sound ahead; till then its clock stands. On that
        // clock the pictures wait, the file's reading waits on the pictures, and the sound that
        // would start the stream never comes: the movie stands at its place for good, silent,
        // while its player says it plays. On the system's clock the pictures go on, the sound
        // follows, and the output keeps in step with the clock.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(audio), "provide-clock"))
            g_object_set(audio, "provide-clock", FALSE, nullptr);
        // A sound alone is not kept in step with the sound server's clock: after a flush (a
        // sound played again from its start after its end) that clock may read far ahead for a
        // moment, the output then writes its sound far ahead of where the server plays, finds no
        // room and waits for room that never comes, and the sound never ends.
        if (!movie && g_object_class_find_property(G_OBJECT_GET_CLASS(audio), "slave-method"))
            gst_util_set_object_arg(G_OBJECT(audio), "slave-method", "none");
        GstElementFactory *factory = gst_element_get_factory(audio);
        pipe->serverOutput = factory && std::strcmp(GST_OBJECT_NAME(factory), "pulsesink") == 0;
        // The server's output takes its sound from a queue's thread, never from the pipeline's:
        // a server that stops answering holds that thread alone (see watchSoundOutput).
        if (pipe->serverOutput)
            audio = MediaInternal::queuedServerOutput(pipe.get(), audio);
        g_object_set(playbin, "audio-sink", audio, nullptr);
        pipe->audioSink = audio;
    }

    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(MediaInternal::onElementAdded), pipe.get());
    GstBus *bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, onBus, pipe.get(), nullptr);
    gst_object_unref(bus);
    MediaWorker::instance().addLive(pipe);
    setTarget(pipe, pipe->target);
}

// The pipeline stops (its threads end) and goes: on the worker, or, for one that plays through
// the sound server, on a thread of its own (its output waits for a server that stopped answering
// without end, and a worker held there would hold every pipeline queued behind it).
void teardownNow(const std::shared_ptr<MediaPipeline> &pipe);

void teardown(const std::shared_ptr<MediaPipeline> &pipe)
{
    if (pipe->torn)
        return;
    pipe->torn = true; // nothing more of it runs on the worker
    MediaWorker::instance().removeLive(pipe.get());
    if (!pipe->playbin)
        return;
    if (pipe->serverOutput)
        MediaWorker::instance().runAside([pipe] { teardownNow(pipe); });
    else
        teardownNow(pipe);
}

void teardownNow(const std::shared_ptr<MediaPipeline> &pipe)
{
    // Its sound cut, the output and its queue stay out of the change (their state is locked):
    // everything else stops and goes now, decoders and pictures with it.
    const bool cut = pipe->sound.load() != MediaPipeline::Sound::Through;
    gst_element_set_state(pipe->playbin, GST_STATE_NULL);
    // A sound output handed over open is closed with the pipeline once it plays in it; one the
    // pipeline never took in (it went no further than ready) is closed here.
    GstElement *audio = nullptr;
    g_object_get(pipe->playbin, "audio-sink", &audio, nullptr);
    if (audio) {
        gst_element_set_state(audio, GST_STATE_NULL);
        gst_object_unref(audio);
    }
    GstBus *bus = gst_element_get_bus(pipe->playbin);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    QImage frame; // freed after the lock goes
    {
        std::lock_guard lock(pipe->mutex);
        if (pipe->fit)
            gst_object_unref(pipe->fit);
        pipe->fit = nullptr;
        frame = std::exchange(pipe->frame, QImage());
    }
    MediaInternal::releaseSoundOutput(pipe.get(), cut);
    gst_object_unref(pipe->playbin);
    pipe->playbin = nullptr;
    // What its decoders' threads freed goes back to the system, not kept in their allocation
    // pools: once the teardowns of a page left have all run.
    MediaWorker::instance().wantTrim();
}

// The worker: a pipeline that failed stops, its decoders and threads go now (aside when it plays
// through the sound server, as its teardown does).
void stopPipeline(const std::shared_ptr<MediaPipeline> &pipe)
{
    if (pipe->torn || !pipe->playbin)
        return;
    if (!pipe->serverOutput) {
        gst_element_set_state(pipe->playbin, GST_STATE_NULL);
        return;
    }
    // The element's own state lock orders this stop and its teardown's, whichever comes first.
    GstElement *playbin = GST_ELEMENT(gst_object_ref(pipe->playbin));
    MediaWorker::instance().runAside([playbin] {
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    });
}

std::function<void(MediaPlayer *)> &madeWatch()
{
    static std::function<void(MediaPlayer *)> watch;
    return watch;
}

void initWorker()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MediaWorker &worker = MediaWorker::instance();
        worker.setPoll([](const std::shared_ptr<MediaPipeline> &pipe) { pollPosition(pipe, false); });
        worker.setTeardown(teardown);
        worker.setRecheck(recheck);
    });
}

} // namespace

MediaPlayer::MediaPlayer(const QString &path, Content content, QObject *parent)
    : MediaPlayer(path, content, QSize(), parent)
{
}

MediaPlayer::MediaPlayer(const QString &path, Content content, const QSize &frameBox, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_pipe(std::make_shared<MediaPipeline>())
{
    initWorker();
    m_pipe->path = path;
    m_pipe->content = content;
    m_pipe->box = frameBox;
    m_pipe->receiver = this;
    auto pipe = m_pipe;
    post(pipe, [pipe] { build(pipe, 1.0, false); });
    if (madeWatch())
        madeWatch()(this);
}

MediaPlayer::~MediaPlayer()
{
    detach();
}

void MediaPlayer::detach()
{
    if (!m_pipe)
        return;
    auto pipe = std::exchange(m_pipe, nullptr);
    {
        std::lock_guard lock(pipe->mutex);
        pipe->receiver = nullptr;
    }
    // Its commands still queued are dropped, a build not begun with them.
    MediaWorker::instance().postLast(pipe, [pipe] { teardown(pipe); });
}

void MediaPlayer::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void MediaPlayer::play()
{
    if (!m_pipe)
        return;
    if (m_status == Status::Failed)
        return;
    const bool restart = m_status == Status::Ended;
    quint64 serial = m_seekSerial;
    if (restart) {
        m_status = Status::Ready;
        m_position = 0;
        serial = ++m_seekSerial;
    }
    setState(State::Playing);
    auto pipe = m_pipe;
    pipe->wanted = GST_STATE_PLAYING;
    post(pipe, [pipe, restart, serial] {
        if (restart && !seekTo(pipe, 0, serial))
            return; // it plays on once the seek is applied
        setTarget(pipe, pipe->wanted.load());
    });
    if (restart) {
        emit statusChanged();
        emit positionChanged();
    }
}

void MediaPlayer::pause()
{
    if (!m_pipe)
        return;
    if (m_status == Status::Failed)
        return;
    setState(State::Paused);
    auto pipe = m_pipe;
    pipe->wanted = GST_STATE_PAUSED;
    post(pipe, [pipe] { setTarget(pipe, pipe->wanted.load()); });
}

void MediaPlayer::stop()
{
    if (!m_pipe)
        return;
    if (m_status == Status::Failed) {
        setState(State::Stopped);
        return;
    }
    const bool wasEnded = m_status == Status::Ended;
    if (wasEnded)
        m_status = Status::Ready;
    m_position = 0;
    const quint64 serial = ++m_seekSerial;
    setState(State::Stopped);
    auto pipe = m_pipe;
    pipe->wanted = GST_STATE_PAUSED;
    // The seek once the pause is done: a pipeline is never flushed while it plays (see seekTo).
    post(pipe, [pipe] { setTarget(pipe, pipe->wanted.load()); });
    post(pipe, [pipe, serial] { seekTo(pipe, 0, serial); });
    if (wasEnded)
        emit statusChanged();
    emit positionChanged();
}

void MediaPlayer::setPosition(qint64 ms)
{
    if (!m_pipe)
        return;
    if (m_status == Status::Failed)
        return;
    ms = std::max<qint64>(ms, 0);
    if (m_duration > 0)
        ms = std::min(ms, m_duration);
    // A file still loading with no seek asked stands at its start: a seek there would only
    // flush it and decode its first picture again before it plays.
    if (ms == 0 && m_status == Status::Loading && m_seekSerial == 0)
        return;
    const bool wasEnded = m_status == Status::Ended;
    if (wasEnded)
        m_status = Status::Ready;
    m_position = ms;
    const quint64 serial = ++m_seekSerial;
    auto pipe = m_pipe;
    post(pipe, [pipe, ms, serial] { seekTo(pipe, ms, serial); });
    if (wasEnded)
        emit statusChanged();
    emit positionChanged();
}

void MediaPlayer::setVolume(double linear)
{
    m_volume = std::clamp(linear, 0.0, 1.0);
    if (!m_pipe)
        return;
    auto pipe = m_pipe;
    const double volume = m_volume;
    post(pipe, [pipe, volume] {
        if (!pipe->torn && pipe->playbin)
            g_object_set(pipe->playbin, "volume", volume, nullptr);
    });
}

void MediaPlayer::setMuted(bool on)
{
    m_muted = on;
    if (!m_pipe)
        return;
    auto pipe = m_pipe;
    post(pipe, [pipe, on] {
        if (!pipe->torn && pipe->playbin)
            g_object_set(pipe->playbin, "mute", gboolean(on), nullptr);
    });
}

void MediaPlayer::setFrameBox(const QSize &box)
{
    if (!m_pipe)
        return;
    auto pipe = m_pipe;
    {
        // Known at once, so a pipeline still to be built starts with it.
        std::lock_guard lock(pipe->mutex);
        pipe->box = box;
    }
    post(pipe, [pipe] {
        if (pipe->torn)
            return;
        GstCaps *caps = nullptr;
        {
            std::lock_guard lock(pipe->mutex);
            caps = pipe->fitCapsLocked();
        }
        if (caps) {
            // pipe->fit changes only on this strand, in its build and its teardown.
            g_object_set(pipe->fit, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
    });
}

void MediaPlayer::retire(QObject *owner)
{
    disconnect(owner);
    detach();
    deleteLater();
}

void MediaPlayer::setMadeWatch(std::function<void(MediaPlayer *)> watch)
{
    madeWatch() = std::move(watch);
}

bool MediaPlayer::drainWorker(int timeoutMs)
{
    initWorker();
    return MediaWorker::instance().drain(timeoutMs);
}

std::function<void(const QString &path)> MediaPlayer::prerollHold;
std::function<void(const QString &path)> MediaPlayer::buildHold;
std::function<void(const QString &path)> MediaPlayer::seekHold;
std::function<void(const QString &path, qint64 ms)> MediaPlayer::frameHold;
std::function<void(const QString &path, qint64 ms)> MediaPlayer::decodeHold;

int MediaPlayer::pipelinesBuilt()
{
    return builtCount.load();
}

int MediaPlayer::pipelinesHeld()
{
    return builtCount.load() - freedCount.load();
}

int MediaPlayer::livePipelines()
{
    return int(MediaWorker::instance().liveCount());
}

bool MediaPlayer::onWorkerThread()
{
    return MediaWorker::instance().isWorkerThread();
}

bool MediaPlayer::begun() const
{
    return !m_pipe || m_pipe->begun.load();
}

quint64 MediaPlayer::arrivals() const
{
    if (!m_pipe)
        return 0;
    // The file's streaming threads at work count too, one for each 10 ms of processor time they
    // have used: a first picture or sound that takes long to make (a sound font read before the
    // first note, a decoder starting on a busy machine) is told from a file that stands, whose
    // threads wait and use none.
    // Their files are read after the lock goes (a streaming thread takes it for every frame); one
    // that ends meanwhile is missed this once, a change all the same.
    quint64 ns = 0;
    std::vector<pid_t> threads;
    {
        std::lock_guard lock(m_pipe->mutex);
        ns = m_pipe->endedThreadsNs;
        threads = m_pipe->threads;
    }
    for (pid_t thread : threads)
        ns += MediaInternal::threadRunNs(thread);
    return m_pipe->arrivals.load() + ns / 10'000'000;
}

void MediaPlayer::takeFrame()
{
    QImage frame;
    {
        std::lock_guard lock(m_pipe->mutex);
        m_pipe->framePosted = false;
        if (m_pipe->frame.isNull())
            return;
        frame = std::exchange(m_pipe->frame, QImage());
    }
    m_frame = std::move(frame); // the last one is freed here, not under the lock
    emit frameReady();
}

void MediaPlayer::onReady(bool hasVideo, qint64 duration, const QString &)
{
    if (m_status != Status::Loading)
        return;
    m_hasVideo = hasVideo;
    m_status = Status::Ready;
    if (duration != m_duration) {
        m_duration = duration;
        emit durationChanged();
    }
    emit statusChanged();
}

void MediaPlayer::onEnded(quint64 seekSerial)
{
    if (m_status == Status::Failed || seekSerial < m_seekSerial)
        return; // a seek asked for since moves the player away from the end
    m_status = Status::Ended;
    if (m_duration > 0)
        m_position = m_duration;
    setState(State::Stopped);
    // Ended, it rests paused at its end until played again (a seek asked for later comes after).
    if (auto pipe = m_pipe) {
        pipe->wanted = GST_STATE_PAUSED;
        post(pipe, [pipe] { setTarget(pipe, pipe->wanted.load()); });
    }
    emit positionChanged();
    emit statusChanged();
}

void MediaPlayer::onFailed(const QString &text, bool noFile)
{
    if (m_status == Status::Failed)
        return;
    m_status = Status::Failed;
    m_error = text;
    m_noFile = noFile;
    setState(State::Stopped);
    auto pipe = m_pipe;
    // A failed pipeline holds nothing worth keeping: its decoders and threads go now.
    post(pipe, [pipe] { stopPipeline(pipe); });
    emit errorOccurred();
    emit statusChanged();
}

void MediaPlayer::checkSoundOutput()
{
    auto pipe = m_pipe;
    if (!pipe || !pipe->serverOutput || pipe->failed)
        return;
    MediaWorker::instance().runAside([pipe] {
        if (MediaInternal::soundServerAnswer(true) == MediaInternal::SoundServer::Silent)
            soundOutputFailed(pipe.get());
    });
}

void MediaPlayer::onSoundLost()
{
    if (m_status == Status::Failed)
        return;
    auto pipe = m_pipe;
    // The pipeline stopped at its output's error; its decoders and threads go now.
    post(pipe, [pipe] { stopPipeline(pipe); });
    emit soundLost();
}

void MediaPlayer::onPosition(qint64 position, qint64 duration, quint64 seekSerial)
{
    if (seekSerial < m_seekSerial || m_status == Status::Ended || m_status == Status::Failed)
        return; // measured before the last seek, or after the end was told
    if (duration != m_duration && duration > 0) {
        m_duration = duration;
        emit durationChanged();
    }
    if (position != m_position) {
        m_position = position;
        emit positionChanged();
    }
}

void MediaPlayer::onSourceSize(const QSize &size)
{
    if (size == m_sourceSize)
        return;
    m_sourceSize = size;
    emit sourceSizeChanged();
}
