#include "platform/media/MediaWorker.h"
#include "platform/media/MediaPipeline.h"

#include "platform/base/FreedMemory.h"

#include <QCoreApplication>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>

namespace MediaInternal {

namespace {

// How often the worker reads the position of a playing file.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

} // namespace

MediaWorker &MediaWorker::instance()
{
    static MediaWorker *worker = new MediaWorker; // ends with the application, see shutdown
    return *worker;
}

MediaWorker::MediaWorker()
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

void MediaWorker::post(const std::shared_ptr<MediaPipeline> &pipe, std::function<void()> task, bool first)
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

void MediaWorker::postLast(const std::shared_ptr<MediaPipeline> &pipe, std::function<void()> task)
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

void MediaWorker::wake(MediaPipeline *pipe, std::function<void()> recheck)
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

bool MediaWorker::drain(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_pending == 0 && m_aside == 0; });
}

bool MediaWorker::isWorkerThread()
{
    const auto id = std::this_thread::get_id();
    std::lock_guard lock(m_mutex);
    return std::any_of(m_workers.begin(), m_workers.end(), [id](const Worker &w) { return w.id == id; });
}

void MediaWorker::wantTrim()
{
    std::lock_guard lock(m_mutex);
    m_trimAt = std::chrono::steady_clock::now() + kTrimDelay;
    m_trimWanted = true;
    m_trimsLeft = 2;
}

void MediaWorker::runAside(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_aside;
    }
    // The worker object is never deleted (see instance): a thread left behind at the end still
    // finds it.
    std::thread([this, work = std::move(work)]() mutable {
        work();
        work = nullptr;
        std::lock_guard lock(m_mutex);
        ++m_tasksDone;
        if (--m_aside == 0 && m_pending == 0)
            m_idle.notify_all();
    }).detach();
}

void MediaWorker::addLive(const std::shared_ptr<MediaPipeline> &pipe)
{
    std::lock_guard lock(m_mutex);
    m_live.push_back(pipe);
}

void MediaWorker::removeLive(const MediaPipeline *pipe)
{
    std::lock_guard lock(m_mutex);
    m_live.erase(std::remove_if(m_live.begin(), m_live.end(), [pipe](const auto &p) { return p.get() == pipe; }),
                 m_live.end());
}

std::size_t MediaWorker::liveCount()
{
    std::lock_guard lock(m_mutex);
    return m_live.size();
}

QString MediaWorker::startError()
{
    std::call_once(m_started, [this] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            m_startError = QString::fromUtf8(error && error->message ? error->message : "GStreamer cannot start");
            g_clear_error(&error);
        } else {
            gst_pb_utils_init();
        }
    });
    return m_startError;
}

void MediaWorker::setPoll(PipelineTask poll)
{
    std::lock_guard lock(m_mutex);
    m_poll = std::move(poll);
}

void MediaWorker::setTeardown(PipelineTask teardown)
{
    std::lock_guard lock(m_mutex);
    m_teardown = std::move(teardown);
}

void MediaWorker::setRecheck(PipelineTask recheck)
{
    std::lock_guard lock(m_mutex);
    m_recheck = std::move(recheck);
}

// Under m_mutex.
void MediaWorker::addWorkerLocked()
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
int MediaWorker::freeWorkersLocked(std::chrono::steady_clock::time_point now) const
{
    return int(std::count_if(m_workers.begin(), m_workers.end(), [now](const Worker &w) {
        return !w.ended && !(w.busySince && now - *w.busySince >= kHeldAfter);
    }));
}

// Under m_mutex: a worker for each one held by its task, so that other pipelines' tasks are not
// left waiting behind it.
void MediaWorker::replaceHeldWorkersLocked()
{
    const auto now = std::chrono::steady_clock::now();
    int live = int(std::count_if(m_workers.begin(), m_workers.end(), [](const Worker &w) { return !w.ended; }));
    for (int free = freeWorkersLocked(now); free < kThreads && live < kMostThreads; ++free, ++live)
        addWorkerLocked();
}

MediaWorker::Strand &MediaWorker::strandOf(const std::shared_ptr<MediaPipeline> &pipe)
{
    Strand &strand = m_strands[pipe.get()];
    if (!strand.pipe)
        strand.pipe = pipe;
    return strand;
}

// The strand joins the ready ones unless it is there, running or waiting already: true when it
// did, and the caller then releases one count of m_readyCount for it (after letting the mutex go
// where it can).
bool MediaWorker::queueLocked(Strand &strand)
{
    if (strand.queued || strand.running || strand.parked || strand.tasks.empty())
        return false;
    strand.queued = true;
    m_ready.push_back(strand.pipe.get());
    return true;
}

// Under m_mutex: the strand's pipeline is looked at again before anything else of it runs.
void MediaWorker::recheckTaskLocked(Strand &strand)
{
    auto pipe = strand.pipe;
    strand.tasks.push_front([this, pipe] {
        if (m_recheck)
            m_recheck(pipe);
    });
    ++m_pending;
}

// At the application's end no pipeline is built any more, every one left goes to its null state
// (a file still prerolling included: nothing waits for it), and every thread of ours ends before
// the program goes on ending. Every wait here has an end: a task stuck in a device (a sound
// output opening on a server that stopped answering waits for it without end) is left behind
// with its thread and what they hold, and the program ends without them.
void MediaWorker::shutdown()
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
    // What never ran holds pipelines: they go with the strands, whose pipelines have no threads
    // left (built ones were torn down above).
    std::unordered_map<MediaPipeline *, Strand> strands;
    {
        std::lock_guard lock(w.m_mutex);
        strands.swap(w.m_strands);
        w.m_ready.clear();
        w.m_live.clear();
    }
}

// Waits until every task posted has run, and every work run aside has ended, for limit at most,
// and no longer than stuck once nothing has ended meanwhile: the rest then wait behind a task
// that does not end.
void MediaWorker::settle(std::chrono::milliseconds limit, std::chrono::milliseconds stuck)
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
bool MediaWorker::waitForThreads(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_endedWake.wait_for(lock, limit, [this] {
        return m_pollerEnded && std::all_of(m_workers.begin(), m_workers.end(), [](const Worker &w) { return w.ended; });
    });
}

void MediaWorker::run(Worker &self)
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
                    recheckTaskLocked(strand);
                    continue;
                }
                strand.parked = true;
                break;
            }
        }
        strand.running = false;
        if (strand.parked)
            continue;
        // At the end nothing is queued again: a strand whose tasks may not run any more stays as
        // it is (queued again, it would be taken again at once, without end, with the lock held).
        if (m_quit)
            continue;
        // A strand with no task left whose pipeline is gone is forgotten (a late post, from a
        // streaming thread winding down, makes a new one that finds it gone).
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

void MediaWorker::pollLoop()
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
        // A waiting pipeline is looked at again each round as well: a change whose end the bus
        // said in a way not listened for holds its commands a tenth of a second at most.
        for (auto &[key, strand] : m_strands) {
            if (!strand.parked)
                continue;
            strand.parked = false;
            recheckTaskLocked(strand);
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

} // namespace MediaInternal
