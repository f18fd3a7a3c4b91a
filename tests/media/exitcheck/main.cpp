// A program that ends while movies load and play: sets each file given on a view of a page,
// lets them run for the milliseconds given first, and ends as the program does. After the
// application is gone it lists the threads still there that were not there when the program
// began (so neither the main thread nor a thread a runtime starts before main, such as the thread
// checker's own), one a line ("thread <name>"), and says "ended" last. Threads of GLib's pool that
// only wait for work (GStreamer runs its streaming tasks on them, and a thread keeps the name of
// its last task) are let go first, as they would be after a while: what is left still runs. Exit
// code 0, or 2 on wrong use. With MNEMORA_EXIT_BUILD_HOLD_MS set, each pipeline's build is held
// that many milliseconds on its worker (a build slowed by a busy machine or a plugin scan).
// Before the threads it says how long the end took ("end took <ms> ms"): from the end of the
// event loop to the application gone, in the main thread's own time (ThreadClock.h). With
// MNEMORA_EXIT_STOP_PID set, the process it names is stopped (SIGSTOP: a sound server that stops
// answering) once every file has loaded, and the milliseconds given are counted from then.

#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaView.h"

#include "ThreadClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <glib.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

QStringList threads()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The threads there now that were not there at first.
QStringList threadsSince(const QStringList &first)
{
    QStringList added;
    for (const QString &task : threads())
        if (!first.contains(task))
            added << task;
    return added;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <ms> <file>...\n", argv[0]);
        return 2;
    }
    // One thread started and joined first: a runtime that starts a thread of its own with the
    // program's first thread (the thread checker does) has it running before the list is taken.
    std::thread([] {}).join();
    const QStringList first = threads();
    const int buildHoldMs = qEnvironmentVariableIntValue("MNEMORA_EXIT_BUILD_HOLD_MS");
    if (buildHoldMs > 0)
        MediaPlayer::buildHold = [buildHoldMs](const QString &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(buildHoldMs));
        };
    qint64 endStarted = 0;
    {
        QApplication app(argc, argv);
        QWidget page;
        page.resize(960, 760);
        const qint64 stopPid = qEnvironmentVariableIntValue("MNEMORA_EXIT_STOP_PID");
        const int quitAfterMs = atoi(argv[1]);
        int loading = argc - 2;
        for (int i = 2; i < argc; ++i) {
            auto *view = new MediaView(&page);
            if (stopPid > 0)
                QObject::connect(view, &MediaView::loadSettled, &app, [&loading, stopPid, quitAfterMs, &app] {
                    if (--loading != 0)
                        return;
                    ::kill(pid_t(stopPid), SIGSTOP);
                    QTimer::singleShot(quitAfterMs, &app, &QApplication::quit);
                });
            const int n = i - 2;
            view->setGeometry((n % 4) * 240, (n / 4) * 380, 230, 370);
            view->setFileName(QString::fromLocal8Bit(argv[i]));
        }
        page.show();
        if (stopPid <= 0)
            QTimer::singleShot(quitAfterMs, &app, &QApplication::quit);
        app.exec();
        endStarted = ThreadClock::ownNs();
    }
    std::printf("end took %lld ms\n", static_cast<long long>((ThreadClock::ownNs() - endStarted) / 1000000));
    // A pool thread waits half a second for its pool's next task before it counts as unused.
    g_thread_pool_set_max_unused_threads(0);
    for (int i = 0; i < 30 && !threadsSince(first).isEmpty(); ++i) {
        g_thread_pool_stop_unused_threads();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : threadsSince(first)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            std::printf("thread %s\n", comm.readAll().trimmed().constData());
    }
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}
