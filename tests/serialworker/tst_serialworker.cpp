// The serial worker: tasks in the order sent, the bounded queue (a worker thread waits for room,
// the window's thread is refused), wait and cancel, results reaching a receiver only while it
// lives, and a program that ends with tasks still queued.

#include "platform/base/SerialWorker.h"

#include "../support/ThreadClock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A gate a task waits at until the test opens it.
class Gate
{
public:
    void open() { m_promise.set_value(); }
    std::function<void()> waiter()
    {
        return [future = m_future] { future.wait(); };
    }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
};

constexpr const char *ExitChild = "MNEMORA_SERIAL_WORKER_EXIT_CHILD";

// The child program of exitWithTasksPending: many slow tasks with results for a receiver, and
// main() returns while most are still queued.
int exitChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Made before the worker, so it goes after it.
    static std::atomic<int> ran{0};
    static SerialWorker worker(QStringLiteral("exit child"));
    QObject receiver;
    for (int i = 0; i < 1000; ++i) {
        worker.submit<int>(&receiver, [] {
            ++ran;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 1;
        }, [](int) {});
    }
    QCoreApplication::processEvents();
    // The static worker ends after the application object and the receiver have gone.
    return 0;
}

} // namespace

class TestSerialWorker : public QObject
{
    Q_OBJECT

private slots:
    void tasksRunInTheOrderSent_data();
    void tasksRunInTheOrderSent();
    void fullQueueRefusesTheWindowThreadAndHoldsAWorker();
    void cancelDropsQueuedTasksAndTheirResults();
    void resultReachesOnlyALivingReceiver_data();
    void resultReachesOnlyALivingReceiver();
    void throwingTaskLeavesTheWorkerRunning();
    void exitWithTasksPending();
    void manySendersKeepTheirOrder();
};

void TestSerialWorker::tasksRunInTheOrderSent_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("fromWorkerThread");
    QTest::newRow("no bound, window thread") << 0 << false;
    QTest::newRow("bound 3, another thread") << 3 << true;
}

void TestSerialWorker::tasksRunInTheOrderSent()
{
    QFETCH(int, capacity);
    QFETCH(bool, fromWorkerThread);
    SerialWorker worker(QStringLiteral("order"), capacity);
    std::vector<int> seen;
    const auto send = [&] {
        for (int i = 0; i < 500; ++i)
            QVERIFY(worker.submit([&seen, i] { seen.push_back(i); }));
    };
    if (fromWorkerThread) {
        std::thread sender(send);
        sender.join();
    } else {
        send();
    }
    worker.wait();
    QVERIFY(worker.idle());
    QCOMPARE(int(seen.size()), 500);
    for (int i = 0; i < 500; ++i)
        QCOMPARE(seen[size_t(i)], i);
}

void TestSerialWorker::fullQueueRefusesTheWindowThreadAndHoldsAWorker()
{
    REQUIRE_OWN_TIME();
    SerialWorker worker(QStringLiteral("room"), 2);
    Gate gate;
    std::atomic<int> ran{0};
    QVERIFY(worker.submit(gate.waiter()));
    // The first task has been taken when a second and third fit in the queue of two.
    while (worker.waiting() != 0)
        std::this_thread::yield();
    QVERIFY(worker.submit([&ran] { ++ran; }));
    QVERIFY(worker.submit([&ran] { ++ran; }));
    QCOMPARE(worker.waiting(), 2);
    // The window's thread is never held: refused, at once.
    OwnTimer clock;
    QVERIFY(!worker.submit([&ran] { ran += 100; }));
    QVERIFY(!worker.trySubmit([&ran] { ran += 100; }));
    QVERIFY(clock.elapsed() < 1000);
    // Another thread waits for room, and its task goes in once the queue moves.
    std::atomic<bool> returned{false};
    bool accepted = false;
    std::thread sender([&] {
        accepted = worker.submit([&ran] { ran += 10; });
        returned = true;
    });
    QVERIFY(!returned);
    gate.open();
    sender.join();
    QVERIFY(accepted);
    worker.wait();
    QCOMPARE(ran.load(), 12);
}

void TestSerialWorker::cancelDropsQueuedTasksAndTheirResults()
{
    SerialWorker worker(QStringLiteral("cancel"));
    QObject receiver;
    Gate gate;
    std::atomic<int> ran{0};
    int delivered = 0;
    std::atomic<bool> toldCancelled{false};
    QVERIFY(worker.submit<int>(&receiver, [&] {
        gate.waiter()();
        toldCancelled = worker.cancelling();
        ++ran;
        return 1;
    }, [&delivered](int n) { delivered += n; }));
    for (int i = 0; i < 5; ++i)
        QVERIFY(worker.submit<int>(&receiver, [&ran] { return ++ran; }, [&delivered](int n) { delivered += n; }));
    while (worker.waiting() != 5)
        std::this_thread::yield();
    worker.cancel();
    QCOMPARE(worker.waiting(), 0);
    gate.open();
    worker.wait();
    QCoreApplication::processEvents();
    // The task under way ran to its end, nothing queued ran, and no result came.
    QCOMPARE(ran.load(), 1);
    QCOMPARE(delivered, 0);
    QVERIFY(toldCancelled);
    // Tasks sent after the cancel run and deliver as usual.
    QVERIFY(worker.submit<int>(&receiver, [] { return 7; }, [&delivered](int n) { delivered += n; }));
    worker.wait();
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 7);
    QVERIFY(!worker.cancelling());
}

void TestSerialWorker::resultReachesOnlyALivingReceiver_data()
{
    QTest::addColumn<bool>("deleteWhileRunning"); // else after the result was posted
    QTest::newRow("deleted while the task runs") << true;
    QTest::newRow("deleted with the result on its way") << false;
}

void TestSerialWorker::resultReachesOnlyALivingReceiver()
{
    QFETCH(bool, deleteWhileRunning);
    SerialWorker worker(QStringLiteral("receiver"));
    auto receiver = std::make_unique<QObject>();
    auto kept = std::make_unique<QObject>();
    Gate gate;
    QString gone;
    QString living;
    QVERIFY(worker.submit<QString>(receiver.get(), [&gate] {
        gate.waiter()();
        return QStringLiteral("late");
    }, [&gone](QString text) { gone = text; }));
    QVERIFY(worker.submit<QString>(kept.get(), [] { return QStringLiteral("here"); },
                                   [&living](QString text) { living = text; }));
    if (deleteWhileRunning)
        receiver.reset();
    gate.open();
    worker.wait();
    receiver.reset();
    QCoreApplication::processEvents();
    QVERIFY(gone.isEmpty());
    QCOMPARE(living, QStringLiteral("here"));
}

void TestSerialWorker::throwingTaskLeavesTheWorkerRunning()
{
    SerialWorker worker(QStringLiteral("throws"));
    int after = 0;
    QVERIFY(worker.submit([] { throw std::runtime_error("out of memory"); }));
    QVERIFY(worker.submit([&after] { after = 1; }));
    worker.wait();
    QCOMPARE(after, 1);
}

void TestSerialWorker::exitWithTasksPending()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(ExitChild), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // A thousand tasks of 5 ms queued: the end drops them rather than running them all.
    QVERIFY2(child.waitForFinished(4000), "the program did not end with tasks queued");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void TestSerialWorker::manySendersKeepTheirOrder()
{
    constexpr int Senders = 4;
    constexpr int Each = 2000;
    SerialWorker worker(QStringLiteral("many"), 8);
    std::vector<int> last(Senders, -1);
    std::atomic<int> outOfOrder{0};
    std::atomic<int> total{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < Senders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < Each; ++i) {
                worker.submit([&, s, i] {
                    if (last[size_t(s)] != i - 1)
                        ++outOfOrder;
                    last[size_t(s)] = i;
                    ++total;
                });
            }
        });
    }
    // The window's thread meanwhile: refused now and then, never held.
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        if (!worker.submit([&total] { ++total; }))
            ++refused;
    }
    for (std::thread &sender : senders)
        sender.join();
    worker.wait();
    QCOMPARE(outOfOrder.load(), 0);
    QCOMPARE(total.load(), Senders * Each + 200 - refused);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ExitChild))
        return exitChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestSerialWorker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serialworker.moc"
