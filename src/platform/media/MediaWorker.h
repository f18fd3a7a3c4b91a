#pragma once

// The media workers: a few threads that run each pipeline's tasks in the order posted, one at a
// time, while different pipelines go on side by side. No task waits for a pipeline: a state
// change or a flushing seek that completes later parks the pipeline's strand (its later commands
// wait in it, no thread does) until the pipeline's bus says the change is done. A poll thread has
// the position of every playing pipeline read every tenth of a second. Private to this folder.

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

struct MediaPipeline;

namespace MediaInternal {

class MediaWorker
{
public:
    using PipelineTask = std::function<void(const std::shared_ptr<MediaPipeline> &)>;

    // Made with the first player, never deleted: it ends with the application (see shutdown).
    static MediaWorker &instance();

    // Queues task behind the pipeline's others; first: before them (a report of the pipeline's
    // own that the commands behind it need, such as its preroll).
    void post(const std::shared_ptr<MediaPipeline> &pipe, std::function<void()> task, bool first = false);
    // The pipeline's last task: whatever is still queued for it is dropped (a build not begun is
    // never made) and a parked strand goes on at once.
    void postLast(const std::shared_ptr<MediaPipeline> &pipe, std::function<void()> task);
    // A streaming thread: the pipeline's bus said something that may end a change under way.
    // A parked strand looks again at once; a running one does so before it parks.
    void wake(MediaPipeline *pipe, std::function<void()> recheck);
    // Waits until every task posted so far (and any posted meanwhile) has run, and every work
    // run aside has ended; a parked strand's tasks wait for its pipeline.
    bool drain(int timeoutMs);
    bool isWorkerThread();
    // A pipeline was torn down: freed memory is handed back once no teardown has come for a
    // moment (a page of movies goes at once, and is handed back once), on the poll thread.
    void wantTrim();
    // The program is ending: no pipeline is built any more.
    bool closing() const { return m_closing; }
    // Work that may wait on a device without end runs on a thread of its own: the workers go on
    // with the other pipelines meanwhile. The end waits for such threads within its own bound.
    void runAside(std::function<void()> work);

    void addLive(const std::shared_ptr<MediaPipeline> &pipe);
    void removeLive(const MediaPipeline *pipe);
    std::size_t liveCount();

    // GStreamer starts on the first task run, on a worker, never on the window's thread.
    QString startError();

    // What the player has run for a pipeline: the position read of a playing one (the poll),
    // its teardown at the end, and the look at a parked one's change.
    void setPoll(PipelineTask poll);
    void setTeardown(PipelineTask teardown);
    void setRecheck(PipelineTask recheck);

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

    MediaWorker();

    void addWorkerLocked();
    int freeWorkersLocked(std::chrono::steady_clock::time_point now) const;
    void replaceHeldWorkersLocked();
    Strand &strandOf(const std::shared_ptr<MediaPipeline> &pipe);
    bool queueLocked(Strand &strand);
    void recheckTaskLocked(Strand &strand);
    static void shutdown();
    void settle(std::chrono::milliseconds limit, std::chrono::milliseconds stuck);
    bool waitForThreads(std::chrono::milliseconds limit);
    void run(Worker &self);
    void pollLoop();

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
    PipelineTask m_poll;
    PipelineTask m_teardown;
    PipelineTask m_recheck;
};

} // namespace MediaInternal
