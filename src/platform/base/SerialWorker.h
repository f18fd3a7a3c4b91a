#pragma once

// One thread of work off the window's thread, taking its tasks one after the other in the order
// they came. The queue holds at most `capacity` tasks not yet started (0: no bound): a task sent
// to a full queue from another worker waits for room, but the window's thread is never made to
// wait: there the task is refused, and the sender keeps it. A result goes back to the window's
// thread by a queued post, and reaches its receiver only while the receiver lives and the task
// has not been cancelled since it was sent.
//
// wait() and the destructor block the caller until the worker is idle or the task under way has
// ended: they are meant for a worker's own owner at its end, not for the window's thread in
// normal work. A worker ends before the application object goes; a task still running when the
// application has gone delivers nothing.

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SerialWorker
{
public:
    explicit SerialWorker(QString name, int capacity = 0);
    ~SerialWorker(); // drops the tasks not yet started, waits for the one under way
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    // Queues task behind the others; false when it was refused (the queue full on the window's
    // thread, or the worker ending). A task must not throw: what it throws is swallowed.
    bool submit(std::function<void()> task);
    // The same, but refused at once when the queue is full, on any thread.
    bool trySubmit(std::function<void()> task);

    // Runs work on the worker and hands its result to deliver on the window's thread, while
    // receiver (an object of the window's thread) lives and no cancel() came in between.
    template <typename Result>
    bool submit(QObject *receiver, std::function<Result()> work, std::function<void(Result)> deliver)
    {
        const QPointer<QObject> guard(receiver);
        const std::shared_ptr<const Generation> generation = m_generation;
        const quint64 sent = generation->current();
        return submit([guard, generation, sent, work = std::move(work), deliver = std::move(deliver)]() mutable {
            auto result = std::make_shared<Result>(work());
            deliverToWindowThread([guard, generation, sent, deliver = std::move(deliver), result] {
                if (guard && generation->current() == sent)
                    deliver(std::move(*result));
            });
        });
    }

    // Until every task sent before has run. Never from a task of this worker.
    void wait();
    // Tasks not yet started are dropped and no result of a task sent before is delivered; the
    // task under way runs to its end.
    void cancel();
    // Whether cancel() came after the task under way was sent: a long task may end early.
    bool cancelling() const;

    bool idle() const;
    int waiting() const;
    int capacity() const { return m_capacity; }

    // Whether the calling thread is the window's (the application object's) thread.
    static bool onWindowThread();

private:
    class Generation
    {
    public:
        quint64 current() const
        {
            std::lock_guard lock(m_mutex);
            return m_value;
        }
        void next()
        {
            std::lock_guard lock(m_mutex);
            ++m_value;
        }

    private:
        mutable std::mutex m_mutex;
        quint64 m_value = 0;
    };

    struct Task
    {
        std::function<void()> run;
        quint64 generation = 0;
    };

    bool enqueue(std::function<void()> task, bool mayWait);
    void loop();
    // Posts delivery to the application object's thread; nothing once the application has gone.
    static void deliverToWindowThread(std::function<void()> delivery);

    const QString m_name;
    const int m_capacity;
    const std::shared_ptr<Generation> m_generation = std::make_shared<Generation>();
    mutable std::mutex m_mutex;
    std::condition_variable m_work;  // a task came, or the end
    std::condition_variable m_room;  // a task was taken, or the end
    std::condition_variable m_idle;  // a task ended
    std::deque<Task> m_tasks;
    bool m_running = false;          // a task is under way
    quint64 m_runningGeneration = 0;
    bool m_ending = false;
    std::thread m_thread;            // made at the first task
};
