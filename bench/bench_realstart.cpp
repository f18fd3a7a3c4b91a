// The start a user meets: the album program started as a new process on an album whose file
// is not in the page cache, to its first picture painted (the files of the subject it starts on
// are real camera pictures of 24 megapixels; shown counts when the page's picture view paints
// the decoded picture), on an album of 2,000 photos and on one of 1,000,000; and the window thread's longest stretch without a turn of its event loop in the
// first 10 s after the start (in the thread's own time: its run-queue waits taken off), with
// nobody touching anything, and with a change of a photo's notes asked for half a second after
// the page appeared (a Details edit at once: the dialog's OK with new notes); and the program's
// memory (resident) when the first picture is painted.
//
// Each run ends as the user ends the program, the album closed (its check's stamp kept in a
// cache folder of the bench's own), so the next start finds it as it left it. With
// MNEMORA_BENCH_UNCLEAN=1 each run is cut off instead, and every start has reason to read the
// whole file.
//
// The goal: the larger album's page within 1.2 times the smaller one's, and no stretch over
// 100 ms. The program runs in a child process of this one (the bench started again with
// --child), which runs the program's own start and reports on its standard output.
//
//   bench_realstart [runs]

#include "BenchPictures.h"
#include "BenchStart.h"

#include "platform/base/FreedMemory.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/FocusReturn.h"
#include "data/AccessAdr.h"
#include "data/AlbumCheck.h"
#include "data/EndProgram.h"
#include "shell/MainFlow.h"
#include "organise/frmPhotoDetails.h"
#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "platform/picture/ImageView.h"
#include "../tests/support/ThreadClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kWatchMs = 10000;

qint64 monotonicNs()
{
    return ThreadClock::nowNs(CLOCK_MONOTONIC);
}

// The process's resident memory, kB (0 when unknown).
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The child: the program's start as main() runs it, watched from its own window thread.
int runChild(int argc, char *argv[], bool edit)
{
    const qint64 t0 = qEnvironmentVariableIsSet("MNEMORA_BENCH_T0") ? qEnvironmentVariable("MNEMORA_BENCH_T0").toLongLong()
                                                                   : monotonicNs();
    // MNEMORA_BENCH_TRACE=1: every stretch over 50 ms is told on the standard error as it ends.
    const bool trace = qEnvironmentVariableIntValue("MNEMORA_BENCH_TRACE") == 1;
    ApplyMemoryPolicy();
    QApplication app(argc, argv);
    InstallCaptionFitting();
    InstallFocusReturn();
    // Nothing is asked on a bench (the computer-wide scan's offer, a question of the album).
    ModalSeam::setAutoAnswer(true, 1);

    // Shown: the first paint of a picture view showing a decoded picture of a file.
    struct PaintSeen : QObject
    {
        qint64 at = -1;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (at < 0 && event->type() == QEvent::Paint) {
                auto *view = qobject_cast<ImageView *>(watched->parent());
                if (view && !view->shownImage().isNull() && !view->fileName().isEmpty())
                    at = monotonicNs();
            }
            return false;
        }
    } painted;
    app.installEventFilter(&painted);
    qint64 last = ThreadClock::ownNs();
    qint64 longest = 0;
    qint64 longestAt = 0;
    qint64 shownAt = -1;
    qint64 editMs = -1;
    qint64 savedMs = -1;  // wall ms from OK until the dialog closed on the save's success
    int editPending = -1; // the album check's verdict was still out at OK
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = ThreadClock::ownNs();
        const qint64 wall = monotonicNs();
        if (trace && now - last > 50000000)
            std::fprintf(stderr, "stretch %lld ms ending at %lld ms\n", (now - last) / 1000000, (wall - t0) / 1000000);
        if (now - last > longest) {
            longest = now - last;
            longestAt = (wall - t0) / 1000000;
        }
        last = now;
        if (shownAt < 0 && painted.at >= 0) {
            shownAt = (painted.at - t0) / 1000000;
            std::printf("shown %lld\nrss %lld\n", shownAt, residentKb());
            std::fflush(stdout);
            if (edit) {
                // The Details dialog on the page's photo: new notes typed, OK pressed.
                QTimer::singleShot(500, [&] {
                    auto *form = new frmPhotoDetails(PhotoForm);
                    form->LoadPhotoDetails();
                    form->findChild<QTextEdit *>(QStringLiteral("txtNotes"))
                        ->setPlainText(QStringLiteral("Changed in the first second"));
                    const std::shared_ptr<WriteVerdict> verdict = PhotoDb().writeVerdict();
                    editPending = verdict && !verdict->given() ? 1 : 0;
                    const qint64 wallBefore = monotonicNs();
                    QObject::connect(form, &QDialog::finished, form, [&, form, wallBefore](int result) {
                        savedMs = result == QDialog::Accepted ? (monotonicNs() - wallBefore) / 1000000 : -2;
                        form->deleteLater();
                    });
                    const qint64 before = ThreadClock::ownNs();
                    form->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                    editMs = (ThreadClock::ownNs() - before) / 1000000;
                });
            }
        }
        if ((wall - t0) / 1000000 >= kWatchMs) {
            std::printf("stretch %lld at %lld\nedit %lld %lld %d\n", longest / 1000000, longestAt, editMs, savedMs,
                        editPending);
            std::fflush(stdout);
            if (qEnvironmentVariableIntValue("MNEMORA_BENCH_UNCLEAN") != 1) {
                // The album closed as the program's end closes it.
                WaitForAlbumCheck();
                PageRows().RsAlbum.reset();
                PageRows().RsPhoto.reset();
                qint16 status = 0;
                QString message;
                CloseDatabases(status, message);
            }
            std::_Exit(shownAt < 0 ? 2 : 0);
        }
    });
    beat.start();
    Main();
    return ProgramEnded() ? ProgramExitCode() : app.exec();
}

// The album's files out of the page cache, as after a reboot or a long while.
void evict(const QString &folder)
{
    for (const char *name : {"PhotoDB.mdb", "PhoHlpDB.MDB"}) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

struct Run
{
    qint64 shown = -1;   // ms from the process's start to the first page shown
    qint64 rss = -1;     // kB resident then
    qint64 stretch = -1; // the window thread's longest stretch in the first 10 s, ms of its own
    qint64 at = -1;      // when that stretch ended, ms from the start
    qint64 edit = -1;    // the notes change asked at once: ms of the window thread's own
    qint64 saved = -1;   // its save told, wall ms after OK (-2: refused)
    int pending = -1;    // the check's verdict was still out at OK
};

// An album to start on: its folder and its settings folder.
struct Album
{
    QString folder;
    QString settings;
    int photos = 0;
};

// The album of that many photos. MNEMORA_BENCH_KEEP=1 keeps it in the temporary folder
// (mnemora_realstart_<photos>) and takes it from there on the next run: making the million-photo
// album takes minutes.
bool makeAlbum(Album &album, int photos, const QString &picture, std::vector<std::unique_ptr<StartAlbum>> &made)
{
    album.photos = photos;
    const bool keep = qEnvironmentVariableIntValue("MNEMORA_BENCH_KEEP") == 1;
    const QString kept = QDir::tempPath() + QStringLiteral("/mnemora_realstart2_%1").arg(photos);
    if (keep && QFileInfo::exists(kept + QStringLiteral("/ready"))) {
        album.folder = kept + QStringLiteral("/album");
        album.settings = kept + QStringLiteral("/settings");
        return true;
    }
    auto built = std::make_unique<StartAlbum>();
    if (!buildStartAlbum(*built, photos, picture))
        return false;
    album.folder = built->folder.path();
    album.settings = built->settings.path();
    if (keep) {
        QDir(kept).removeRecursively();
        QDir().mkpath(kept);
        if (QDir().rename(album.folder, kept + QStringLiteral("/album"))
            && QDir().rename(album.settings, kept + QStringLiteral("/settings"))) {
            built->folder.setAutoRemove(false);
            built->settings.setAutoRemove(false);
            album.folder = kept + QStringLiteral("/album");
            album.settings = kept + QStringLiteral("/settings");
            QFile ready(kept + QStringLiteral("/ready"));
            ready.open(QIODevice::WriteOnly);
        }
    }
    made.push_back(std::move(built));
    return true;
}

Run startChild(const Album &album, bool edit)
{
    evict(album.folder);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MNEMORA_ALBUM_DIR"), album.folder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), album.settings);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), album.settings + QStringLiteral("/cache"));
    env.insert(QStringLiteral("MNEMORA_BENCH_T0"), QString::number(monotonicNs()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--child")};
    if (edit)
        args << QStringLiteral("--edit");
    child.start(QCoreApplication::applicationFilePath(), args);
    Run run;
    if (!child.waitForFinished(kWatchMs * 6)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "shown")
            run.shown = words.value(1).toLongLong();
        else if (words.value(0) == "rss")
            run.rss = words.value(1).toLongLong();
        else if (words.value(0) == "stretch") {
            run.stretch = words.value(1).toLongLong();
            run.at = words.value(3).toLongLong();
        } else if (words.value(0) == "edit") {
            run.edit = words.value(1).toLongLong();
            run.saved = words.value(2).toLongLong();
            run.pending = words.value(3).toInt();
        }
    }
    return run;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--child") == 0) {
            bool edit = false;
            for (int j = 1; j < argc; ++j)
                edit = edit || qstrcmp(argv[j], "--edit") == 0;
            return runChild(argc, argv, edit);
        }
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QApplication app(argc, argv);
    // What the program keeps in the cache folder while the albums are made stays the bench's.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    std::vector<std::unique_ptr<StartAlbum>> made;
    QTemporaryDir pictures;
    const QStringList camera = makeCameraPictures(pictures.path(), 1, 160);
    if (camera.isEmpty())
        return fail("the camera picture", pictures.path()), 1;
    Album small;
    Album large;
    if (!makeAlbum(small, 2000, camera.first(), made) || !makeAlbum(large, 1000000, camera.first(), made))
        return 1;
    // MNEMORA_BENCH_KEEP=1: where the albums are (to start one by hand with --child under a
    // profiler: MNEMORA_ALBUM_DIR and XDG_CONFIG_HOME as printed).
    if (qEnvironmentVariableIntValue("MNEMORA_BENCH_KEEP") == 1) {
        for (const Album *album : {&small, &large})
            std::printf("album of %d photos: MNEMORA_ALBUM_DIR=%s XDG_CONFIG_HOME=%s\n", album->photos,
                        qPrintable(album->folder), qPrintable(album->settings));
    }
    std::printf("albums of 2,000 and 1,000,000 photos (%.1f MB and %.1f MB), %d cold starts each\n",
                QFileInfo(small.folder + QStringLiteral("/PhotoDB.mdb")).size() / 1e6,
                QFileInfo(large.folder + QStringLiteral("/PhotoDB.mdb")).size() / 1e6, runs);

    struct Figures
    {
        std::vector<qint64> shown, rss, stretch, edit, editPending, saved;
        qint64 worst = 0;
        qint64 worstAt = 0;
        bool ok = true;
    } smallFig, largeFig;
    // Alternated, the first of each left out (the program's own files come into the cache).
    startChild(small, false);
    startChild(large, false);
    for (int i = 0; i < runs; ++i) {
        for (auto [album, fig] : {std::pair{&small, &smallFig}, std::pair{&large, &largeFig}}) {
            for (bool edit : {false, true}) {
                const Run r = startChild(*album, edit);
                fig->ok = fig->ok && r.shown >= 0 && r.stretch >= 0;
                if (r.shown < 0)
                    continue;
                if (!edit) {
                    fig->shown.push_back(r.shown);
                    fig->rss.push_back(r.rss);
                }
                else {
                    fig->edit.push_back(r.edit);
                    fig->saved.push_back(r.saved);
                    if (r.pending == 1)
                        fig->editPending.push_back(r.edit);
                    std::printf("  %d photos: OK %lld ms of the window thread, verdict %s, saved after %lld ms\n",
                                album->photos, r.edit, r.pending == 1 ? "pending" : "given", r.saved);
                }
                fig->stretch.push_back(r.stretch);
                if (r.stretch > fig->worst) {
                    fig->worst = r.stretch;
                    fig->worstAt = r.at;
                }
            }
        }
    }
    const qint64 smallMs = median(smallFig.shown);
    const qint64 largeMs = median(largeFig.shown);
    const double ratio = smallMs > 0 ? double(largeMs) / double(smallMs) : 0;
    const bool pass = smallFig.ok && largeFig.ok && ratio <= 1.2 && smallFig.worst <= 100 && largeFig.worst <= 100;
    std::printf("From the process's start to the first picture painted (median):\n");
    std::printf("  2,000 photos      %6lld ms\n", smallMs);
    std::printf("  1,000,000 photos  %6lld ms\n", largeMs);
    // Run by run: each large album's start against the small one's just before it.
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(smallFig.shown.size(), largeFig.shown.size()); ++i) {
        if (smallFig.shown[i] > 0)
            ratios.push_back(double(largeFig.shown[i]) / double(smallFig.shown[i]));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  ratio %.2f (goal 1.2 at most); run by run median %.2f, min %.2f, max %.2f\n", ratio,
                ratios.empty() ? 0.0 : ratios[ratios.size() / 2], ratios.empty() ? 0.0 : ratios.front(),
                ratios.empty() ? 0.0 : ratios.back());
    std::printf("Resident memory at the first picture (median): 2,000 photos %lld kB, 1,000,000 photos %lld kB, "
                "ratio %.2f (goal 1.2 at most)\n",
                median(smallFig.rss), median(largeFig.rss),
                median(smallFig.rss) > 0 ? double(median(largeFig.rss)) / double(median(smallFig.rss)) : 0.0);
    std::printf("The window thread's longest stretch in the first 10 s (its own time; median, spread over the "
                "alternating rounds, worst and when):\n");
    for (const auto &[name, fig] : {std::pair{"2,000 photos    ", &smallFig}, std::pair{"1,000,000 photos", &largeFig}}) {
        const auto [least, most] = std::minmax_element(fig->stretch.begin(), fig->stretch.end());
        std::printf("  %s  %6lld ms (%lld to %lld over %zu starts), worst %lld ms ending at %lld ms\n", name,
                    median(fig->stretch), least == fig->stretch.end() ? -1LL : *least,
                    most == fig->stretch.end() ? -1LL : *most, fig->stretch.size(), fig->worst, fig->worstAt);
    }
    std::printf("  worst against the 100 ms goal: %.2f and %.2f (goal 1.0 at most)\n", double(smallFig.worst) / 100.0,
                double(largeFig.worst) / 100.0);
    std::printf("The Details dialog's OK with new notes, half a second after the page appeared (median, window "
                "thread's own time; of those with the check's verdict still out; wall time until saved):\n");
    for (const auto &[name, fig] : {std::pair{"2,000 photos    ", &smallFig}, std::pair{"1,000,000 photos", &largeFig}})
        std::printf("  %s  %6lld ms; verdict pending %lld ms (%zu runs); saved after %lld ms\n", name,
                    median(fig->edit), median(fig->editPending), fig->editPending.size(), median(fig->saved));
    std::printf("%s\n", pass ? "ok" : "FAIL");
    return pass ? 0 : 1;
}
