#include "platform/base/SerialWorker.h"

#include <QCoreApplication>
#include <QThread>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace {

// Posts to the application object are made under this lock, and its end is noted under it too
// (at the start of the application object's destructor), so no post meets it half gone.
std::mutex &appLock()
{
    static std::mutex lock;
    return lock;
}

bool &appGone()
{
    static bool gone = false;
    return gone;
}

void noteAppGone()
{
    std::lock_guard lock(appLock());
    appGone() = true;
}

} // namespace

SerialWorker::SerialWorker(QString name, int capacity)
    : m_name(std::move(name)), m_capacity(std::max(0, capacity))
{
}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        m_tasks.clear();
    }
    m_generation->next();
    m_work.notify_all();
    m_room.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SerialWorker::onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool SerialWorker::submit(std::function<void()> task)
{
    return enqueue(std::move(task), !onWindowThread());
}

bool SerialWorker::trySubmit(std::function<void()> task)
{
    return enqueue(std::move(task), false);
}

bool SerialWorker::enqueue(std::function<void()> task, bool mayWait)
{
    if (!task)
        return false;
    {
        std::unique_lock lock(m_mutex);
        const auto full = [this] { return m_capacity > 0 && int(m_tasks.size()) >= m_capacity; };
        if (full()) {
            if (!mayWait || m_thread.get_id() == std::this_thread::get_id())
                return false; // the worker itself would wait for its own room
            m_room.wait(lock, [&] { return m_ending || !full(); });
        }
        if (m_ending)
            return false;
        m_tasks.push_back(Task{std::move(task), m_generation->current()});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    m_work.notify_one();
    return true;
}

void SerialWorker::loop()
{
#if defined(__linux__)
    // The worker's name in debuggers and process lists (at most 15 bytes).
    pthread_setname_np(pthread_self(), m_name.left(15).toLocal8Bit().constData());
#endif
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // ending
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_running = true;
            m_runningGeneration = task.generation;
        }
        m_room.notify_one();
        try {
            task.run();
        } catch (...) {
            // Nothing leaves the worker's thread.
        }
        task.run = nullptr; // what it captured goes on this thread, before the worker is idle
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        m_idle.notify_all();
    }
}

void SerialWorker::wait()
{
    std::unique_lock lock(m_mutex);
    if (m_thread.get_id() == std::this_thread::get_id())
        return;
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_running; });
}

void SerialWorker::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.clear();
    }
    m_generation->next();
    m_room.notify_all();
    m_idle.notify_all();
}

bool SerialWorker::cancelling() const
{
    std::lock_guard lock(m_mutex);
    return m_running && m_runningGeneration != m_generation->current();
}

bool SerialWorker::idle() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.empty() && !m_running;
}

int SerialWorker::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_tasks.size());
}

void SerialWorker::deliverToWindowThread(std::function<void()> delivery)
{
    std::lock_guard lock(appLock());
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || appGone())
        return;
    // Qt calls its post routines outside its own lock, so noting the end never waits on ours.
    static const bool watched = [] {
        qAddPostRoutine(noteAppGone);
        return true;
    }();
    (void)watched;
    QMetaObject::invokeMethod(app, std::move(delivery), Qt::QueuedConnection);
}
