// A program that ends while movies load and play: sets each file given on a view of a page,
// lets them run for the milliseconds given first, and ends as the program does. After the
// application is gone it lists the threads still there, one a line ("thread <name>"), and says
// "ended" last. Threads of GLib's pool that only wait for work (GStreamer runs its streaming
// tasks on them, and a thread keeps the name of its last task) are let go first, as they would
// be after a while: what is left still runs. Exit code 0, or 2 on wrong use.

#include "platform/media/MediaView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <ms> <file>...\n", argv[0]);
        return 2;
    }
    {
        QApplication app(argc, argv);
        QWidget page;
        page.resize(960, 760);
        for (int i = 2; i < argc; ++i) {
            auto *view = new MediaView(&page);
            const int n = i - 2;
            view->setGeometry((n % 4) * 240, (n / 4) * 380, 230, 370);
            view->setFileName(QString::fromLocal8Bit(argv[i]));
        }
        page.show();
        QTimer::singleShot(atoi(argv[1]), &app, &QApplication::quit);
        app.exec();
    }
    // A pool thread waits half a second for its pool's next task before it counts as unused.
    g_thread_pool_set_max_unused_threads(0);
    for (int i = 0; i < 30 && threadCount() > 1; ++i) {
        g_thread_pool_stop_unused_threads();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            std::printf("thread %s\n", comm.readAll().trimmed().constData());
    }
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}
