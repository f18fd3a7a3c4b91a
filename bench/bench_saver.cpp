// The screen saver's memory over camera pictures: the real saver program ("Vantrel Mnemora
// V8_2" /S, in the build folder above this bench) shows an album of 20 camera pictures of 24
// megapixels (6000 x 4000 JPEGs with the small EXIF preview cameras put in) full screen on the
// display this runs on, 2 s a picture, best fitted (as the saver starts unless told otherwise):
// without transitions, with transitions drawn at random as the saver draws them, and with every
// transition a blur (the one that holds the most: blurred copies of both pictures besides its
// frames). Its memory is read from /proc every 0.2 s; the figure is its peak resident memory
// (VmHWM, its start included) against the goal of 120 MB, quiet and beside a busy loop on every
// core.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_saver [seconds a run (40)]
//
// With MNEMORA_BENCH_PICTURES set the pictures are made there once and linked on later runs.

#include "BenchAlbum.h"
#include "BenchPictures.h"
#include "BenchTools.h"

#include "data/AccessCommon.h"
#include "platform/base/Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr double GoalMb = 120;
constexpr int Pictures = 20;

// A value of another process's status in kB, -1 when it cannot be read (it has ended).
struct RunFigures
{
    bool ran = false;
    double peakMb = 0;  // VmHWM at the last look
    double mostRssMb = 0;
    double lastRssMb = 0;
};

// One show of `seconds` by the saver in a session of its own under `work`.
RunFigures runSaver(const QString &saver, const QString &work, const QString &album, int seconds)
{
    RunFigures figures;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), work + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), work + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("MNEMORA_ALBUM_DIR"), album);
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(saver, {QStringLiteral("/S")});
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "the saver did not start: %s\n", qPrintable(process.errorString()));
        return figures;
    }
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    qint64 mostRss = 0;
    qint64 lastRss = 0;
    qint64 hwm = 0;
    while (clock.elapsed() < qint64(seconds) * 1000 && process.state() == QProcess::Running) {
        const qint64 rss = statusKbOf(pid, "VmRSS:");
        const qint64 high = statusKbOf(pid, "VmHWM:");
        if (rss > 0) {
            lastRss = rss;
            mostRss = std::max(mostRss, rss);
        }
        hwm = std::max(hwm, high);
        process.waitForFinished(200);
    }
    if (process.state() != QProcess::Running) {
        std::fprintf(stderr, "the saver ended by itself (exit code %d)\n", process.exitCode());
        return figures;
    }
    hwm = std::max(hwm, statusKbOf(pid, "VmHWM:"));
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    figures.ran = true;
    figures.peakMb = hwm / 1024.0;
    figures.mostRssMb = mostRss / 1024.0;
    figures.lastRssMb = lastRss / 1024.0;
    return figures;
}

// The ways the show runs.
struct ShowKind
{
    const char *name;
    bool transitions;
    int effect; // 0: drawn at random for each picture
};
const ShowKind Kinds[] = {
    {"without transitions", false, 0},
    {"with transitions at random", true, 0},
    {"with every transition a blur", true, 6},
};

// The saver's own choices: the album's subject of pictures from its first, 2 s a picture, no
// music, the stop point not kept; transitions as asked.
void chooseShow(const ShowKind &kind)
{
    SaveSettings(QStringLiteral("ScreenSaver"),
                 {{QStringLiteral("SSAlbum"), QStringLiteral("Big")},
                  {QStringLiteral("SSSubject"), QStringLiteral("Pictures")},
                  {QStringLiteral("SSAlbumLvl"), QStringLiteral("S")},
                  {QStringLiteral("SSDsplySpeed"), QStringLiteral("2")},
                  {QStringLiteral("SSDsplyLastPic"), QStringLiteral("False")},
                  {QStringLiteral("SSBgMusic"), QStringLiteral("False")},
                  {QStringLiteral("SSEffect"), kind.transitions ? QStringLiteral("True") : QStringLiteral("False")},
                  {QStringLiteral("SSEffectNo"), QString::number(kind.effect)}});
    FlushSettings();
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 40;
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    for (const char *folder : {"home", "config", "data", "cache", "runtime"})
        QDir().mkpath(work.filePath(QString::fromLatin1(folder)));
    QFile::setPermissions(work.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // This bench's settings are the saver's: the same folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    const QString saver = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Vantrel Mnemora V8_2"));
    if (!QFile::exists(saver)) {
        std::fprintf(stderr, "no saver program at %s\n", qPrintable(saver));
        return 1;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() * screen->devicePixelRatio() : QSize();

    // The album: its databases laid down, 20 camera pictures in its folder Pics/, one subject.
    std::printf("making %d camera pictures of 24 megapixels...\n", Pictures);
    std::fflush(stdout);
    QTemporaryDir albumDir(work.filePath(QStringLiteral("album-XXXXXX")));
    if (!openBenchAlbum(albumDir))
        return 1;
    const QStringList files = makeCameraPictures(albumDir.filePath(QStringLiteral("Pics")), Pictures, 160);
    if (files.isEmpty())
        return fail("pictures", QStringLiteral("not made")) ? 0 : 1;
    QStringList names;
    for (const QString &file : files)
        names << QFileInfo(file).fileName();
    if (!addBenchSubjectOfFiles(names))
        return 1;
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);

    std::printf("the saver on a %dx%d screen, %d pictures of 6000x4000, 2 s each, %d s a run; goal: peak under %.0f MB\n",
                screenSize.width(), screenSize.height(), Pictures, seconds, GoalMb);
    bool ok = true;
    for (const bool busy : {false, true}) {
        std::unique_ptr<BusyCores> load;
        if (busy)
            load = std::make_unique<BusyCores>();
        for (const ShowKind &kind : Kinds) {
            chooseShow(kind);
            const RunFigures figures = runSaver(saver, work.path(), albumDir.path(), seconds);
            if (!figures.ran) {
                ok = false;
                continue;
            }
            const bool under = figures.peakMb < GoalMb;
            ok = ok && under;
            std::printf("%s, %s: peak %.1f MB (%.2fx the goal), most resident seen %.1f MB, at the end %.1f MB %s\n",
                        kind.name, busy ? "beside a busy loop on every core" : "quiet", figures.peakMb,
                        figures.peakMb / GoalMb, figures.mostRssMb, figures.lastRssMb, under ? "ok" : "OVER");
            std::fflush(stdout);
        }
    }
    return ok ? 0 : 1;
}
