#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaPipeline.h"

#include "platform/base/FreedMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QSemaphore>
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
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// playbin's flags (its GstPlayFlags are not in the public headers).
constexpr guint kPlayVideo = 1u << 0;
constexpr guint kPlayAudio = 1u << 1;
constexpr guint kSoftVolume = 1u << 4;
// The video goes to our bin as the decoder gives it: playbin converts and scales nothing of its
// own, so the caps our bin sees carry the video's own size, and it is scaled once, by us.
constexpr guint kNativeVideo = 1u << 6;

// Pipelines built since the program started, and freed by GStreamer since.
std::atomic<int> builtCount{0};
std::atomic<int> freedCount{0};

// How often the worker reads the position of a playing file.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

QString toText(const gchar *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The media workers: a few threads that run each pipeline's tasks in the order posted, one at a
// time, while different pipelines go on side by side. No task waits for a pipeline: a state
// change or a flushing seek that completes later parks the pipeline's strand (its later commands
// wait in it, no thread does) until the pipeline's bus says the change is done. A poll thread has
// the position of every playing pipeline read every tenth of a second.
class MediaWorker
{
public:
    static MediaWorker &instance()
    {
        static MediaWorker *worker = new MediaWorker; // ends with the application, see shutdown
        return *worker;
    }

    // Queues task behind the pipeline's others; first: before them (a report of the pipeline's
    // own that the commands behind it need, such as its preroll).
    void post(const std::shared_ptr<MediaPipeline> &pipe, std::function<void()> task, bool first = false)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return; // the program is ending: its pipelines were torn down already
            Strand &strand = strandOf(pipe);
            if (first)
                strand.tasks.push_front(std::move(task));
            else
                strand.tasks.push_back(std::move(task));
            ++m_pending;
            if (!queueLocked(strand))
                return;
        }
        m_readyCount.release();
    }

    // The pipeline's last task: whatever is still queued for it is dropped (a build not begun is
    // never made) and a parked strand goes on at once.
    void postLast(const std::shared_ptr<MediaPipeline> &pipe, std::function<void()> task)
    {
        std::deque<std::function<void()>> dropped;
        bool queued = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            Strand &strand = strandOf(pipe);
            dropped.swap(strand.tasks);
            m_pending -= qint64(dropped.size());
            strand.parked = false;
            strand.last = true; // a task running now does not park it any more
            strand.tasks.push_back(std::move(task));
            ++m_pending;
            queued = queueLocked(strand);
        }
        if (queued)
            m_readyCount.release();
        // The dropped tasks hold the pipeline; they go outside the lock.
    }

    // A streaming thread: the pipeline's bus said something that may end a change under way.
    // A parked strand looks again at once; a running one does so before it parks.
    void wake(MediaPipeline *pipe, std::function<void()> recheck)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_strands.find(pipe);
            if (found == m_strands.end())
                return;
            Strand &strand = found->second;
            if (!strand.parked) {
                strand.woken = true;
                return;
            }
            strand.parked = false;
            strand.tasks.push_front(std::move(recheck));
            ++m_pending;
            if (!queueLocked(strand))
                return;
        }
        m_readyCount.release();
    }

    // Waits until every task posted so far (and any posted meanwhile) has run, and every work
    // run aside has ended; a parked strand's tasks wait for its pipeline.
    bool drain(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_pending == 0 && m_aside == 0; });
    }

    bool isWorkerThread()
    {
        const auto id = std::this_thread::get_id();
        std::lock_guard lock(m_mutex);
        return std::any_of(m_workers.begin(), m_workers.end(), [id](const Worker &w) { return w.id == id; });
    }

    // A pipeline was torn down: freed memory is handed back once no teardown has come for a
    // moment (a page of movies goes at once, and is handed back once), on the poll thread.
    void wantTrim()
    {
        std::lock_guard lock(m_mutex);
        m_trimAt = std::chrono::steady_clock::now() + kTrimDelay;
        m_trimWanted = true;
        m_trimsLeft = 2;
    }

    // The program is ending: no pipeline is built any more.
    bool closing() const { return m_closing; }

    // Work that may wait on a device without end runs on a thread of its own: the workers go on
    // with the other pipelines meanwhile. The end waits for such threads within its own bound.
    void runAside(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_aside;
        }
        // The worker object is never deleted (see instance): a thread left behind at the end
        // still finds it.
        std::thread([this, work = std::move(work)]() mutable {
            work();
            work = nullptr;
            std::lock_guard lock(m_mutex);
            ++m_tasksDone;
            if (--m_aside == 0 && m_pending == 0)
                m_idle.notify_all();
        }).detach();
    }

    void addLive(const std::shared_ptr<MediaPipeline> &pipe)
    {
        std::lock_guard lock(m_mutex);
        m_live.push_back(pipe);
    }
    void removeLive(const MediaPipeline *pipe)
    {
        std::lock_guard lock(m_mutex);
        m_live.erase(std::remove_if(m_live.begin(), m_live.end(), [pipe](const auto &p) { return p.get() == pipe; }),
                     m_live.end());
    }
    std::size_t liveCount()
    {
        std::lock_guard lock(m_mutex);
        return m_live.size();
    }

    // GStreamer starts on the first task run, on a worker, never on the window's thread.
    QString startError()
    {
        std::call_once(m_started, [this] {
            GError *error = nullptr;
            if (!gst_init_check(nullptr, nullptr, &error)) {
                m_startError = toText(error ? error->message : "GStreamer cannot start");
                g_clear_error(&error);
            } else {
                gst_pb_utils_init();
            }
        });
        return m_startError;
    }

    void setPoll(std::function<void(const std::shared_ptr<MediaPipeline> &)> poll)
    {
        std::lock_guard lock(m_mutex);
        m_poll = std::move(poll);
    }
    void setTeardown(std::function<void(const std::shared_ptr<MediaPipeline> &)> teardown)
    {
        std::lock_guard lock(m_mutex);
        m_teardown = std::move(teardown);
    }
    void setRecheck(std::function<void(const std::shared_ptr<MediaPipeline> &)> recheck)
    {
        std::lock_guard lock(m_mutex);
        m_recheck = std::move(recheck);
    }

private:
    struct Strand
    {
        std::shared_ptr<MediaPipeline> pipe;
        std::deque<std::function<void()>> tasks;
        bool queued = false;
        bool running = false;
        bool parked = false; // waits for its pipeline's change to complete
        bool woken = false;  // the bus spoke while a task ran
        bool last = false;   // its last task is queued: it never waits again
    };

    // The workers that take tasks: kThreads, and one more for each that a task has held past
    // kHeldAfter (a call that waits on a device without end, such as a sound output whose server
    // stopped answering), up to kMostThreads in all. A held worker whose task does end leaves
    // when enough others are there.
    static constexpr int kThreads = 4;
    static constexpr int kMostThreads = 24;
    static constexpr auto kHeldAfter = std::chrono::milliseconds(1500);

    struct Worker
    {
        std::thread thread;
        std::thread::id id;
        bool ended = false; // it has left its loop
        std::optional<std::chrono::steady_clock::time_point> busySince; // the task it runs began then
    };

    MediaWorker()
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < kThreads; ++i)
            addWorkerLocked();
        m_poller = std::thread([this] {
            pollLoop();
            std::lock_guard lock(m_mutex);
            m_pollerEnded = true;
            m_endedWake.notify_all();
        });
        if (QCoreApplication::instance())
            qAddPostRoutine(&MediaWorker::shutdown);
    }

    // Under m_mutex.
    void addWorkerLocked()
    {
        Worker &worker = m_workers.emplace_back();
        worker.thread = std::thread([this, &worker] {
            run(worker);
            std::lock_guard lock(m_mutex);
            worker.ended = true;
            m_endedWake.notify_all();
        });
        worker.id = worker.thread.get_id();
    }

    // Under m_mutex: the workers that can take a task now (not ended, not held by one).
    int freeWorkersLocked(std::chrono::steady_clock::time_point now) const
    {
        return int(std::count_if(m_workers.begin(), m_workers.end(), [now](const Worker &w) {
            return !w.ended && !(w.busySince && now - *w.busySince >= kHeldAfter);
        }));
    }

    // Under m_mutex: a worker for each one held by its task, so that other pipelines' tasks are
    // not left waiting behind it.
    void replaceHeldWorkersLocked()
    {
        const auto now = std::chrono::steady_clock::now();
        int live = int(std::count_if(m_workers.begin(), m_workers.end(), [](const Worker &w) { return !w.ended; }));
        for (int free = freeWorkersLocked(now); free < kThreads && live < kMostThreads; ++free, ++live)
            addWorkerLocked();
    }

    Strand &strandOf(const std::shared_ptr<MediaPipeline> &pipe)
    {
        Strand &strand = m_strands[pipe.get()];
        if (!strand.pipe)
            strand.pipe = pipe;
        return strand;
    }

    // The strand joins the ready ones unless it is there, running or waiting already: true when it
    // did, and the caller then releases one count of m_readyCount for it (after letting the
    // mutex go where it can).
    bool queueLocked(Strand &strand)
    {
        if (strand.queued || strand.running || strand.parked || strand.tasks.empty())
            return false;
        strand.queued = true;
        m_ready.push_back(strand.pipe.get());
        return true;
    }

    // At the application's end no pipeline is built any more, every one left goes to its null
    // state (a file still prerolling included: nothing waits for it), and every thread of ours
    // ends before the program goes on ending. Every wait here has an end: a task stuck in a
    // device (a sound output opening on a server that stopped answering waits for it without
    // end) is left behind with its thread and what they hold, and the program ends without them.
    static void shutdown()
    {
        MediaWorker &w = instance();
        w.m_closing = true;
        std::vector<std::shared_ptr<MediaPipeline>> live;
        {
            std::lock_guard lock(w.m_mutex);
            live = w.m_live;
        }
        for (const auto &pipe : live)
            w.postLast(pipe, [&w, pipe] {
                if (w.m_teardown)
                    w.m_teardown(pipe);
            });
        w.settle(kTeardownLimit, kStuckLimit);
        {
            std::lock_guard lock(w.m_mutex);
            w.m_quit = true;
        }
        {
            // One for each worker: it finds nothing ready and ends.
            std::lock_guard lock(w.m_mutex);
            w.m_readyCount.release(int(w.m_workers.size()));
        }
        w.m_pollWake.notify_all();
        // A task still running ends on its own unless it is stuck: none waits on a pipeline.
        const bool allEnded = w.waitForThreads(kEndLimit);
        {
            // No worker is added once the poller has ended.
            std::lock_guard lock(w.m_mutex);
            for (Worker &worker : w.m_workers) {
                if (worker.ended)
                    worker.thread.join();
                else
                    worker.thread.detach(); // it ends with the process
            }
            if (w.m_pollerEnded)
                w.m_poller.join();
            else
                w.m_poller.detach();
        }
        if (!allEnded)
            return; // a stuck task's thread still uses its strand: the strands stay
        // What never ran holds pipelines: they go with the strands, whose pipelines have no
        // threads left (built ones were torn down above).
        std::unordered_map<MediaPipeline *, Strand> strands;
        {
            std::lock_guard lock(w.m_mutex);
            strands.swap(w.m_strands);
            w.m_ready.clear();
            w.m_live.clear();
        }
    }

    // Waits until every task posted has run, and every work run aside has ended, for limit at
    // most, and no longer than stuck once nothing has ended meanwhile: the rest then wait behind
    // a task that does not end.
    void settle(std::chrono::milliseconds limit, std::chrono::milliseconds stuck)
    {
        std::unique_lock lock(m_mutex);
        const auto end = std::chrono::steady_clock::now() + limit;
        quint64 done = m_tasksDone;
        auto lastEnded = std::chrono::steady_clock::now();
        while (m_pending != 0 || m_aside != 0) {
            const auto now = std::chrono::steady_clock::now();
            if (m_tasksDone != done) {
                done = m_tasksDone;
                lastEnded = now;
            }
            const auto until = std::min(end, lastEnded + stuck);
            if (now >= until)
                return;
            m_idle.wait_until(lock, std::min(until, now + std::chrono::milliseconds(50)),
                              [this] { return m_pending == 0 && m_aside == 0; });
        }
    }

    // True when every worker and the poller ended within limit.
    bool waitForThreads(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_endedWake.wait_for(lock, limit, [this] {
            return m_pollerEnded && std::all_of(m_workers.begin(), m_workers.end(), [](const Worker &w) { return w.ended; });
        });
    }

    void run(Worker &self)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // One held by its task for a while was replaced meanwhile: the spare one leaves.
            if (!m_quit && freeWorkersLocked(std::chrono::steady_clock::now()) > kThreads)
                return;
            lock.unlock();
            m_readyCount.acquire();
            lock.lock();
            if (m_ready.empty()) {
                if (m_quit)
                    return;
                continue;
            }
            MediaPipeline *key = m_ready.front();
            m_ready.pop_front();
            Strand &strand = m_strands[key];
            strand.queued = false;
            strand.running = true;
            strand.woken = false;
            // Once the program ends only a pipeline's last task (its teardown) still runs.
            while (!strand.tasks.empty() && (!m_quit || strand.last)) {
                std::function<void()> task = std::move(strand.tasks.front());
                strand.tasks.pop_front();
                self.busySince = std::chrono::steady_clock::now();
                lock.unlock();
                startError();
                task();
                task = nullptr;
                lock.lock();
                self.busySince.reset();
                ++m_tasksDone;
                if (--m_pending == 0)
                    m_idle.notify_all();
                if (std::exchange(key->parkAsked, false) && !strand.last) {
                    if (std::exchange(strand.woken, false)) {
                        // The bus spoke meanwhile: look again before waiting.
                        auto pipe = strand.pipe;
                        strand.tasks.push_front([this, pipe] {
                            if (m_recheck)
                                m_recheck(pipe);
                        });
                        ++m_pending;
                        continue;
                    }
                    strand.parked = true;
                    break;
                }
            }
            strand.running = false;
            if (strand.parked)
                continue;
            // At the end nothing is queued again: a strand whose tasks may not run any more
            // stays as it is (queued again, it would be taken again at once, without end, with
            // the lock held).
            if (m_quit)
                continue;
            // A strand with no task left whose pipeline is gone is forgotten (a late post, from
            // a streaming thread winding down, makes a new one that finds it gone).
            if (strand.tasks.empty() && (strand.pipe->torn || strand.pipe.use_count() == 1)) {
                auto pipe = std::move(strand.pipe);
                m_strands.erase(key);
                lock.unlock();
                pipe.reset();
                lock.lock();
            } else if (queueLocked(strand)) {
                m_readyCount.release();
            }
        }
    }

    void pollLoop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            m_pollWake.wait_for(lock, kPollInterval, [this] { return m_quit; });
            if (m_quit)
                continue;
            replaceHeldWorkersLocked();
            if (m_trimWanted && std::chrono::steady_clock::now() >= m_trimAt) {
                // Once soon after the last teardown, and once more a while later: what the
                // pipelines' threads free as they wind down comes after the first.
                m_trimWanted = --m_trimsLeft > 0;
                m_trimAt = std::chrono::steady_clock::now() + kLateTrimDelay;
                lock.unlock();
                ReleaseFreedMemory();
                lock.lock();
            }
            // A waiting pipeline is looked at again each round as well: a change whose end the
            // bus said in a way not listened for holds its commands a tenth of a second at most.
            for (auto &[key, strand] : m_strands) {
                if (!strand.parked)
                    continue;
                strand.parked = false;
                auto pipe = strand.pipe;
                strand.tasks.push_front([this, pipe] {
                    if (m_recheck)
                        m_recheck(pipe);
                });
                ++m_pending;
                if (queueLocked(strand))
                    m_readyCount.release();
            }
            if (!m_poll)
                continue;
            const auto live = m_live;
            for (const auto &pipe : live) {
                const auto found = m_strands.find(pipe.get());
                const bool busy = found != m_strands.end()
                                  && (found->second.running || found->second.parked || !found->second.tasks.empty());
                if (busy)
                    continue; // its commands first; it is read next time
                lock.unlock();
                post(pipe, [this, pipe] { m_poll(pipe); });
                lock.lock();
            }
        }
    }

    std::deque<Worker> m_workers; // never shrinks: a worker that left stays, ended, till the end
    std::thread m_poller;
    bool m_pollerEnded = false;
    std::condition_variable m_endedWake;
    quint64 m_tasksDone = 0;
    // The end's waits: the teardowns, ten seconds at most and less when one is stuck, then the
    // threads' ends.
    static constexpr auto kTeardownLimit = std::chrono::milliseconds(10000);
    static constexpr auto kStuckLimit = std::chrono::milliseconds(5000);
    static constexpr auto kEndLimit = std::chrono::milliseconds(2000);
    std::mutex m_mutex;
    int m_aside = 0; // threads running work aside
    // The workers wait here, not on a condition variable: one count for each strand put on
    // m_ready, and one for each worker at the end. Whoever queues a strand (the window's thread
    // for most commands) never waits to hand it on: signalling a condition variable may wait for
    // its waiters, and on a busy machine a waiter sits without a processor for long stretches.
    QSemaphore m_readyCount;
    std::condition_variable m_idle;
    std::condition_variable m_pollWake;
    std::unordered_map<MediaPipeline *, Strand> m_strands;
    std::deque<MediaPipeline *> m_ready;
    qint64 m_pending = 0;
    bool m_quit = false;
    std::atomic_bool m_closing{false};
    bool m_trimWanted = false;
    std::chrono::steady_clock::time_point m_trimAt;
    int m_trimsLeft = 0;
    static constexpr auto kTrimDelay = std::chrono::milliseconds(300);
    static constexpr auto kLateTrimDelay = std::chrono::milliseconds(2000);
    std::once_flag m_started;
    QString m_startError;
    std::vector<std::shared_ptr<MediaPipeline>> m_live;
    std::function<void(const std::shared_ptr<MediaPipeline> &)> m_poll;
    std::function<void(const std::shared_ptr<MediaPipeline> &)> m_teardown;
    std::function<void(const std::shared_ptr<MediaPipeline> &)> m_recheck;
};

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

// The worker: reads position and duration and tells the window when they moved.
void pollPosition(const std::shared_ptr<MediaPipeline> &pipe, bool force)
{
    if (pipe->torn || !pipe->playbin || !pipe->prerolled || pipe->failed)
        return;
    if (!force && pipe->target != GST_STATE_PLAYING)
        return;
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
        // Ahead of every command queued meanwhile, in this order: the seek, then playing on.
        MediaWorker::instance().post(pipe, [pipe] { setTarget(pipe, GST_STATE_PLAYING); }, true);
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
            GstState pending = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, nullptr, &pending);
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
        // Late pictures are skipped before they are decoded (onDecoderInput), not dropped once
        // made: the sink tells nothing upstream of its lateness, so each key picture the decoder
        // goes on from is shown, however late it comes.
        g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "qos", FALSE,
                     "enable-last-sample", FALSE, "emit-signals", FALSE, nullptr);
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
        g_object_set(playbin, "audio-sink", audio, nullptr);
        pipe->audioSink = audio;
        GstElementFactory *factory = gst_element_get_factory(audio);
        pipe->serverOutput = factory && std::strcmp(GST_OBJECT_NAME(factory), "pulsesink") == 0;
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
    post(pipe, [pipe, restart, serial] {
        if (restart && !seekTo(pipe, 0, serial))
            return; // it plays on once the seek is applied
        setTarget(pipe, GST_STATE_PLAYING);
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
    post(pipe, [pipe] { setTarget(pipe, GST_STATE_PAUSED); });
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
    // The seek once the pause is done: a pipeline is never flushed while it plays (see seekTo).
    post(pipe, [pipe] { setTarget(pipe, GST_STATE_PAUSED); });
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
    if (auto pipe = m_pipe)
        post(pipe, [pipe] { setTarget(pipe, GST_STATE_PAUSED); });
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
