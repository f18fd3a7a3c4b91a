// One load in a fresh program, as a user's first movie or sound: loads the file into a view
// and lets it play half a second (or to its end). A watchdog thread ends the program with 3
// when the window's thread goes a second of its own time without a turn of its event loop (the
// time it waited for a processor left out: the test runs beside a busy loop on every core).
// Exit codes: 0 played, 3 the window stood still, 4 it did not play on, 5 the load failed
// (the reason on standard output).

#include "ThreadClock.h"

#include "platform/media/MediaView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    };
    // Armed by the first turn of the event loop (the program's own start-up is not watched).
    std::atomic<long long> beat{0};
    std::atomic<long long> waitedAtBeat{0}; // the window thread's run-queue wait at its last beat, ms
    std::atomic_bool finished{false};
    const long windowThread = long(gettid());
    const auto waited = [windowThread] {
        const qint64 ns = ThreadClock::runQueueNs(windowThread);
        return ns < 0 ? 0LL : (long long)(ns / 1000000);
    };
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] {
        waitedAtBeat = waited();
        beat = now();
    });
    heart.start(10);
    std::thread watchdog([&] {
        while (!finished) {
            const long long last = beat;
            const long long still = last > 0 ? (now() - last) - (waited() - waitedAtBeat) : 0;
            if (still > 1000) {
                std::printf("the window's thread stood still for %lld ms\n", still);
                std::fflush(stdout);
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    int code = 0;
    {
        QWidget window;
        window.resize(480, 400);
        auto *view = new MediaView(&window);
        view->setGeometry(0, 0, 480, 360);
        window.show();
        QElapsedTimer clock;
        clock.start();
        view->setFileName(QString::fromLocal8Bit(argv[1]));
        if (qEnvironmentVariableIsSet("MNEMORA_COLDLOAD_VERBOSE"))
            std::printf("loaded in %lld ms\n", clock.elapsed());
        if (view->failed()) {
            std::printf("%s\n", qPrintable(view->errorText()));
            code = 5;
        } else {
            bool ended = false;
            QObject::connect(view, &MediaView::EndOfStream, [&] { ended = true; });
            QTimer poll;
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (ended || view->currentPosition() >= 0.5 || view->failed())
                    app.quit();
            });
            QObject::connect(&limit, &QTimer::timeout, &app, &QApplication::quit);
            poll.start(20);
            limit.start(20000);
            app.exec();
            if (view->failed()) {
                std::printf("%s\n", qPrintable(view->errorText()));
                code = 5;
            } else if (!ended && view->currentPosition() < 0.5) {
                std::printf("it did not play on: %.2f s\n", view->currentPosition());
                code = 4;
            }
        }
    }
    finished = true;
    watchdog.join();
    return code;
}
