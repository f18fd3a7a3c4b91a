// The movie player, the voice control and the audio output check, against a private sound
// server with a null output (see SoundServer.h), or, when MNEMORA_TEST_AUDIO is "none", with
// the sound server pointing nowhere: then there is no output and media must still play
// silently to their end. The media are made here: WAV files written by code and a one-second
// AVI with MJPEG pictures and PCM sound (see MediaFixtures.h).

#include "AlbumFixture.h"
#include "BusyCores.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "ProcessStatus.h"
#include "SoundServer.h"
#include "StallingDemuxer.h"
#include "ThreadClock.h"

#include "platform/media/AudioDevices.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaView.h"
#include "platform/media/ProgressWatch.h"
#include "platform/media/VoicePlayer.h"
#include "platform/media/WaveFile.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <unistd.h>


namespace {

// Waits until the file set last in view has said it is ready or failed; true when it has.
bool settled(MediaView &view, int timeoutMs = 30000)
{
    if (!view.loading())
        return true;
    QSignalSpy settle(&view, &MediaView::loadSettled);
    return settle.wait(timeoutMs) || !view.loading();
}

// A run of the program that ends while media load or play: whether it ended within a minute
// (it is killed otherwise), how, and what it said.
// A sound server of the test's own for the clients here, in place of the shared one: the sound
// output is chosen anew and the next loss is said again. At its end the server ends (outputs
// waiting on a stopped one let go) and the clients point at the shared one again.
class OwnSoundServer
{
public:
    bool start(const QString &folder, QString &error)
    {
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("cannot make the folder ") + folder;
            return false;
        }
        const bool started = server.start(folder, error); // the clients here point at it now
        MediaPlayer::forgetSoundOutput();
        MediaView::forgetSoundLossSaid();
        return started;
    }
    ~OwnSoundServer()
    {
        server.stop();
        qputenv("PULSE_SERVER", m_shared);
        MediaPlayer::forgetSoundOutput();
    }

    SoundServer server;

private:
    const QByteArray m_shared = qgetenv("PULSE_SERVER");
};

struct ExitRun
{
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString said;
    QString error;

    // Ended on its own, exit code 0, "ended" said last.
    bool clean() const
    {
        return ended && status == QProcess::NormalExit && code == 0 && said.endsWith(QStringLiteral("ended\n"));
    }
    QString report() const
    {
        return QStringLiteral("exit %1: %2; said on its error output: %3").arg(code).arg(said, error);
    }
};

ExitRun runToItsEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, arguments);
    ExitRun run;
    run.ended = child.waitForFinished(60000);
    if (!run.ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.said = QString::fromUtf8(child.readAllStandardOutput());
    run.error = QString::fromLocal8Bit(child.readAllStandardError());
    return run;
}

// This process's thread count, -1 when it cannot be read.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The number the sound server gave its newest client (each connection to it gets the next one;
// the asking program is that client itself), -1 when it cannot be asked.
int newestSoundClient()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")});
    if (!pactl.waitForFinished(15000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return -1;
    int newest = -1;
    for (const QByteArray &line : pactl.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const int number = line.split('\t').constFirst().trimmed().toInt(&ok);
        if (ok)
            newest = std::max(newest, number);
    }
    return newest;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define MNEMORA_GLIBC_POOLS 1
// The allocation pool (the C library's malloc arena) the calling thread draws from, told by a
// block it takes from it now: 0 for the main pool (the one of the program's data segment), else
// the pool's own address; ~0 when that cannot be told (the block was mapped on its own).
//
// The block is 64 KiB: above the sizes a thread's small-block cache holds (there a block another
// thread freed may sit, from that thread's pool) and below the size mapped on its own (1 MiB, as
// the memory policy sets it), so it is cut from the calling thread's own pool, whose lock the
// thread takes for it. The C library marks each such chunk in the size word just before the
// block: 2 for a chunk mapped on its own, 4 for a chunk of a pool other than the main one. Every
// other pool's chunks lie in heaps of HEAP_MAX_SIZE bytes (twice the largest mapping threshold:
// 64 MiB on 64-bit), each aligned to that size and beginning with its pool's address: the block's
// address rounded down to it gives the heap, its first word the pool (a pool may own several
// heaps, so heaps alone would tell one pool as two).
quintptr ownPool()
{
    void *block = std::malloc(64 * 1024);
    if (!block)
        return ~quintptr(0);
    asm volatile("" : : "r"(block) : "memory"); // the block is taken indeed, not left out
    const quintptr address = reinterpret_cast<quintptr>(block);
    const std::size_t sizeWord = *reinterpret_cast<const std::size_t *>(address - sizeof(std::size_t));
    quintptr pool = 0;
    if (sizeWord & 2) {
        pool = ~quintptr(0);
    } else if (sizeWord & 4) {
        constexpr quintptr kHeapMax = 2 * 4 * 1024 * 1024 * sizeof(long);
        pool = *reinterpret_cast<const quintptr *>(address & ~(kHeapMax - 1));
    }
    std::free(block);
    return pool;
}
#endif

} // namespace

class TestMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void waveOutPresent();

    void moviePlaysRightAfterLoading();
    void movieReachesItsEnd();
    void moviePausedRightAfterLoadingResumes();
    void soundPlays();
    void soundOutputOpenedOnce_data();
    void soundOutputOpenedOnce();
    void badFilesFailWithoutHanging_data();
    void badFilesFailWithoutHanging();
    void volumeScale_data();
    void volumeScale();
    void emptyNameReleases();
    void playerGoesBeforeTheView();
    void playerIconsAreShared();
    void nonRegularFilesFailAtOnce_data();
    void nonRegularFilesFailAtOnce();
    void coldLoadsReachPlaying_data();
    void coldLoadsReachPlaying();
    void switchingTunesKeepsTheWindowAnswering();
    void moviesPlayInACell_data();
    void moviesPlayInACell();
    void framesFollowTheViewSize();
    void firstFrameFitsTheBoxHoweverSoonTheWorkerBuilds();
    void soundsPlay_data();
    void soundsPlay();
    void slowStartIsNotAFailure();
    void loadsReportBySignal();
    void uprightMovies_data();
    void uprightMovies();
    void visitsToAPageOfMoviesKeepNothing();
    void pageOfMoviesKeepsItsMemoryBounded();
    void lateMovieCatchesUpWithWholePictures_data();
    void lateMovieCatchesUpWithWholePictures();
    void mediaThreadsKeepOutOfTheWindowsPool();
    void cutMovieIsDamaged_data();
    void cutMovieIsDamaged();
    void lastTuneChosenPlays();
    void deletedPlayersBuildNothing();
    void heldPrerollsHoldNoWorker();
    void workersHeldByTheirTasksAreReplaced();
    void slowFrameworkStartIsNoStandingFile();
    void startPlaceSeeksOnlyAway_data();
    void startPlaceSeeksOnlyAway();
    void stillnessRule_data();
    void stillnessRule();
    void standingFileFails_data();
    void standingFileFails();
    void workingStartIsNotStanding();
    void seekJustBeforeTheEndIsKept();
    void seekThatEndsAtOnceStillEnds_data();
    void seekThatEndsAtOnceStillEnds();
    void exitLeavesNoThreadBehind_data();
    void exitLeavesNoThreadBehind();
    void exitEndsWhileASoundOutputHangs();
    void movieOutlivesItsSoundServer();
    void soundServerThatStopsAnswering_data();
    void soundServerThatStopsAnswering();
    void stoppedSoundServerHoldsNoDecoders();
    void exitEndsWhenABuildOutlastsTheTeardownsWait();
    void coldLoadsInFreshPrograms_data();
    void coldLoadsInFreshPrograms();
    void missingDecoderIsNamed();
    void withoutGStreamerNothingPlaysAndItIsSaid();

    void voiceOpenMissingFile();
    void voicePlaysToItsEnd();
    void playedAgainAfterItsEndEndsAgain_data();
    void playedAgainAfterItsEndEndsAgain();
    void voiceCloseSupersedesPlay();
    void voiceSecondNoteSupersedesFirst();
    void voiceCommandsNeedAnOpenFile();

    void waveWriterFixesSizes_data();
    void waveWriterFixesSizes();
    void waveFormatFromHeader_data();
    void waveFormatFromHeader();
    void voiceRecordRefused_data();
    void voiceRecordRefused();
    void voiceRecordsPausesAndSaves();
    void voiceSaveKeepsTheWindowTurningAndItsTarget_data();
    void voiceSaveKeepsTheWindowTurningAndItsTarget();
    void voiceSaveOntoAFullDisk();

private:
    // The file made from a gst-launch description in the test's folder (made once per run).
    QString mediaFile(const QString &name, const QString &description);
    // A MIDI tune of eight quarter notes at 120 beats a minute: four seconds.
    QString writeMidi(const QString &name);
    // A wave file of the given format holding `data` as its samples.
    QString writeWave(const QString &name, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                      const QByteArray &data);
    bool noAudio() const { return SoundServer::none(); }

    SoundServer m_sound;
    QTemporaryDir m_tmp;
    QString m_movie;
    QString m_shortWav;
    QString m_longWav;
    QString m_otherWav;
    QString m_mp3;
    QString m_midi;
};

QString TestMedia::writeWave(const QString &name, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                             const QByteArray &data)
{
    return WriteWave(m_tmp.filePath(name), tag, channels, rate, bits, data);
}

void TestMedia::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QString error;
    QVERIFY2(m_sound.start(m_tmp.path(), error), qPrintable(error));

    m_shortWav = WriteToneWav(m_tmp.filePath(QStringLiteral("short.wav")), 0.4);
    m_longWav = WriteToneWav(m_tmp.filePath(QStringLiteral("long.wav")), 6.0);
    m_otherWav = WriteToneWav(m_tmp.filePath(QStringLiteral("other.wav")), 0.4);
    QVERIFY(!m_shortWav.isEmpty() && !m_longWav.isEmpty() && !m_otherWav.isEmpty());

    m_movie = m_tmp.filePath(QStringLiteral("clip.avi"));
    QVERIFY2(MakeTestMovie(m_movie, true, error), qPrintable(error));
    QVERIFY(QFileInfo(m_movie).size() > 1000);

    m_mp3 = m_tmp.filePath(QStringLiteral("tune.mp3"));
    QVERIFY2(MakeTestMp3(m_mp3, error), qPrintable(error));
    m_midi = m_tmp.filePath(QStringLiteral("tune.mid"));
    QVERIFY(QFile::copy(qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/viewer/MUSIC/TODAY.MID"), m_midi));
}

void TestMedia::cleanupTestCase()
{
    m_sound.stop();
}

void TestMedia::waveOutPresent()
{
    QCOMPARE(WaveOutPresent(), !noAudio());
}

void TestMedia::moviePlaysRightAfterLoading()
{
    MediaView view;
    view.resize(320, 280);
    view.show();
    QSignalSpy frames(&view, &MediaView::frameShown);
    view.setFileName(m_movie);
    QCOMPARE(view.PlayState(), 2);
    QVERIFY(settled(view));
    QVERIFY(!view.failed());
    QCOMPARE(view.imageSourceWidth(), 160);
    QCOMPARE(view.imageSourceHeight(), 120);
    QVERIFY(std::abs(view.duration() - 1.0) < 0.1);
    QVERIFY(frames.count() > 0 || frames.wait(20000));

    const QString shots = m_tmp.filePath(QStringLiteral("shots"));
    QDir().mkpath(shots);
    const QImage shot = view.grab().toImage();
    QVERIFY(shot.save(shots + QStringLiteral("/mediaview-playing.png")));
    if (qEnvironmentVariableIsSet("MNEMORA_KEEP_SHOTS"))
        shot.save(qEnvironmentVariable("MNEMORA_KEEP_SHOTS") + QStringLiteral("/mediaview-playing.png"));
    // The picture area shows the frame, not black: the test pattern's first bar is light.
    const QRgb centre = shot.pixel(shot.width() / 2, 40);
    QVERIFY(qGray(centre) > 40);

    view.Pause();
    QCOMPARE(view.PlayState(), 1);
    view.setCurrentPosition(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(view.currentPosition() - 0.5) < 0.1, 20000);
    view.Stop();
    QCOMPARE(view.PlayState(), 0);
    view.Play();
    QCOMPARE(view.PlayState(), 2);
    QCOMPARE(view.fileName(), m_movie);
}

void TestMedia::movieReachesItsEnd()
{
    MediaView view;
    view.resize(200, 200);
    QSignalSpy end(&view, &MediaView::EndOfStream);
    QElapsedTimer clock;
    clock.start();
    view.setFileName(m_movie);
    QCOMPARE(view.PlayState(), 2);
    QVERIFY(end.wait(10000));
    QCOMPARE(end.count(), 1);
    QVERIFY(clock.elapsed() >= 800); // it played, not skipped
    QVERIFY(view.currentPosition() >= 0.9);
    QCOMPARE(view.PlayState(), 0);
    // AutoSize takes the video's size.
    view.setAutoSize(true);
    QCOMPARE(view.width(), 160);
}

// The cell display pauses a movie right after loading it, shows the player, then plays it on:
// the movie must run on from there to its end. Repeated, since a player that stalls at its
// first frame does so only now and then.
void TestMedia::moviePausedRightAfterLoadingResumes()
{
    for (int run = 0; run < 10; ++run) {
        QWidget window;
        window.resize(320, 280);
        window.show();
        auto *view = new MediaView(&window);
        view->setGeometry(0, 0, 320, 280);
        view->hide();
        QSignalSpy end(view, &MediaView::EndOfStream);
        view->setFileName(m_movie);
        QCOMPARE(view->PlayState(), 2);
        view->Pause();
        QCOMPARE(view->PlayState(), 1);
        view->show();
        QCoreApplication::processEvents();
        QSignalSpy changes(view, &MediaView::PlayStateChange);
        view->Play();
        QCOMPARE(view->PlayState(), 2);
        QCOMPARE(changes.count(), 1); // straight from paused to playing
        QCOMPARE(changes.at(0), (QVariantList{1, 2}));
        QTRY_VERIFY2_WITH_TIMEOUT(view->currentPosition() >= 0.3,
                                  qPrintable(QStringLiteral("run %1 stalled at %2 s").arg(run).arg(view->currentPosition())),
                                  30000); // a stalled player never moves; a busy machine may take seconds to start one
        QVERIFY2(end.count() > 0 || end.wait(20000), qPrintable(QStringLiteral("run %1 did not end").arg(run)));
        QCOMPARE(end.count(), 1);
        QVERIFY(view->currentPosition() >= 0.9);
        QCOMPARE(view->PlayState(), 0);
    }
}

void TestMedia::soundPlays()
{
    MediaView view;
    QSignalSpy end(&view, &MediaView::EndOfStream);
    view.setFileName(m_shortWav);
    QCOMPARE(view.PlayState(), 2);
    QCOMPARE(view.imageSourceWidth(), 0);
    QVERIFY(end.wait(10000));
}

void TestMedia::soundOutputOpenedOnce_data()
{
    QTest::addColumn<QString>("kind"); // "sound", "movie": a player of its own; "cell": a movie in a cell

    QTest::newRow("a sound") << "sound";
    QTest::newRow("a movie with sound") << "movie";
    QTest::newRow("a movie started in a cell") << "cell";
}

// A file played to its end connects to the sound server once: the output found to open when it
// is chosen is the one the file plays through, not closed and opened again by the pipeline. The
// choice is made anew for each file here (as after a pause), where it costs the most.
void TestMedia::soundOutputOpenedOnce()
{
    QFETCH(QString, kind);
    if (noAudio())
        QSKIP("no sound server: the outputs point nowhere");
    QVERIFY(MediaPlayer::drainWorker(20000));
    QCOMPARE(MediaPlayer::livePipelines(), 0); // no output of another file is shared
    MediaPlayer::forgetSoundOutput();
    const int before = newestSoundClient();
    QVERIFY2(before >= 0, "pactl cannot ask the test's sound server");
    const int checksBefore = MediaPlayer::soundServerChecks();

    if (kind == QLatin1String("cell")) {
        MediaView view;
        view.resize(300, 200);
        view.show();
        QSignalSpy ended(&view, &MediaView::EndOfStream);
        view.setFileName(m_movie);
        QCOMPARE(view.PlayState(), 2);
        QVERIFY(settled(view));
        QVERIFY2(!view.failed(), qPrintable(view.errorText()));
        QVERIFY(ended.count() > 0 || ended.wait(30000));
        view.setFileName(QString());
    } else {
        const bool movie = kind == QLatin1String("movie");
        MediaPlayer player(movie ? m_movie : m_shortWav, movie ? MediaPlayer::Content::Movie : MediaPlayer::Content::Sound);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.status() == MediaPlayer::Status::Ended
                                     || player.status() == MediaPlayer::Status::Failed,
                                 30000);
        QVERIFY2(player.status() == MediaPlayer::Status::Ended, qPrintable(player.errorString()));
    }
    QVERIFY(MediaPlayer::drainWorker(20000));
    const int after = newestSoundClient();
    QVERIFY(after > before);
    // The clients between the two questions: the file's own, the second pactl's, and the
    // program's question whether the server answers, when it asked one.
    const int checks = MediaPlayer::soundServerChecks() - checksBefore;
    QVERIFY(checks <= 1);
    QCOMPARE(after - before - 1 - checks, 1);
}

void TestMedia::badFilesFailWithoutHanging_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("missing") << QByteArray();
    QTest::newRow("garbage") << QByteArray(4096, 'x');
}

void TestMedia::badFilesFailWithoutHanging()
{
    REQUIRE_OWN_TIME();
    QFETCH(QByteArray, content);
    const QString file = m_tmp.filePath(QStringLiteral("bad-%1.avi").arg(QTest::currentDataTag()));
    if (!content.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    MediaView view;
    OwnTimer clock;
    QSignalSpy cannot(&view, &MediaView::cannotPlay);
    view.setFileName(file);
    QVERIFY(settled(view));
    QVERIFY(clock.elapsed() < 6000); // the player says so itself
    QCOMPARE(cannot.count(), 1);
    QCOMPARE(view.PlayState(), 0);
    QVERIFY(view.failed());
    QVERIFY(!view.errorText().isEmpty());
    // The next good file plays.
    view.setFileName(m_shortWav);
    QVERIFY(settled(view));
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QCOMPARE(view.PlayState(), 2);
}

void TestMedia::volumeScale_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("readBack");
    QTest::addColumn<double>("linear");

    QTest::newRow("full") << 0 << 0 << 1.0;
    QTest::newRow("-20 dB") << -2000 << -2000 << 0.1;
    QTest::newRow("-40 dB") << -4000 << -4000 << 0.01;
    QTest::newRow("lowest") << -10000 << -10000 << 1e-5;
    QTest::newRow("below the scale") << -20000 << -10000 << 1e-5;
    QTest::newRow("above the scale") << 500 << 0 << 1.0;
}

void TestMedia::volumeScale()
{
    QFETCH(int, volume);
    QFETCH(int, readBack);
    QFETCH(double, linear);
    MediaView view;
    view.setVolume(volume);
    QCOMPARE(view.volume(), readBack);
    QVERIFY(std::abs(MediaView::linearVolume(volume) - linear) < linear * 1e-6);
    view.setFileName(m_shortWav);
    QVERIFY(std::abs(view.outputVolume() - linear) < 1e-3 + linear * 1e-3);
    QCOMPARE(MediaView::volumeFromLinear(linear), readBack);
    // The strip's volume slider moved with it; moving it sets the volume back.
    auto *slider = view.findChild<QSlider *>(QStringLiteral("volumeSlider"));
    QVERIFY(slider);
    slider->setValue(10);
    QCOMPARE(view.volume(), -2000);
}

void TestMedia::emptyNameReleases()
{
    MediaView view;
    view.setFileName(m_longWav);
    QCOMPARE(view.PlayState(), 2);
    view.setFileName(QString());
    QCOMPARE(view.PlayState(), 0);
    QCOMPARE(view.fileName(), QString());
    QCOMPARE(view.duration(), 0.0);
}

// The backend delivers frames and state changes from its own threads and from the player's
// teardown: by the time the view itself starts to go, its player and sink must be gone, so
// nothing can reach a half-destroyed view.
// Every player of a page shows the same play icon, made once for the run, not one each (and
// taken when the player is first shown).
void TestMedia::playerIconsAreShared()
{
    MediaView first;
    MediaView second;
    first.show();
    second.show();
    auto *a = first.findChild<QToolButton *>(QStringLiteral("playButton"));
    auto *b = second.findChild<QToolButton *>(QStringLiteral("playButton"));
    QVERIFY(a && b);
    QVERIFY(!a->icon().isNull());
    QCOMPARE(a->icon().cacheKey(), b->icon().cacheKey());
}

// The pipeline's threads deliver frames and reports while the view goes: the player is cut off
// with the view, nothing reaches it afterwards, and its pipeline ends on the media worker.
void TestMedia::playerGoesBeforeTheView()
{
    const QString movie = mediaFile(QStringLiteral("goes-1080p.mp4"),
                                    QStringLiteral("videotestsrc num-buffers=75 pattern=smpte horizontal-speed=8 "
                                                   "! video/x-raw,format=I420,width=1920,height=1080,framerate=25/1 "
                                                   "! x264enc speed-preset=superfast ! video/x-h264,profile=high "
                                                   "! h264parse ! mp4mux ! filesink location=%1"));
    QVERIFY(!movie.isEmpty());
    for (int run = 0; run < 5; ++run) {
        auto *view = new MediaView;
        view->resize(320, 280);
        view->show();
        view->setFileName(movie);
        QVERIFY2(!view->failed(), qPrintable(view->errorText()));
        const QPointer<const MediaPlayer> player = view->player();
        QVERIFY(player);
        QTest::qWait(run * 40); // frames in flight at different moments
        delete view;
        QVERIFY(player.isNull());
        QCoreApplication::processEvents();
        QVERIFY(MediaPlayer::drainWorker(10000));
    }
}

void TestMedia::nonRegularFilesFailAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fifo");

    QTest::newRow("fifo named .avi") << QStringLiteral("pipe.avi") << true;
    QTest::newRow("fifo named .mp3") << QStringLiteral("pipe.mp3") << true;
    QTest::newRow("folder named .wav") << QStringLiteral("folder.wav") << false;
}

// Opening a FIFO blocks until a writer comes: the view must refuse it before the backend tries.
void TestMedia::nonRegularFilesFailAtOnce()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, name);
    QFETCH(bool, fifo);
    const QString path = m_tmp.filePath(name);
    std::unique_ptr<FifoFixture> pipe;
    if (fifo) {
        pipe = std::make_unique<FifoFixture>(path);
        QVERIFY(pipe->ok());
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    MediaView view;
    OwnTimer clock;
    view.setFileName(path);
    const bool answered = settled(view, 5000);
    const qint64 took = clock.elapsed();
    const bool failed = view.failed();
    const int state = view.PlayState();
    const QString reason = view.errorText();
    view.setFileName(QString());
    // A voice note named so is refused the same way, as a file that is not there.
    VoicePlayer voice;
    QSignalSpy opened(&voice, &VoicePlayer::Opened);
    voice.setFileName(path);
    clock.restart();
    voice.setCommand(QStringLiteral("Open"));
    const bool voiceAnswered = opened.wait(20000);
    const qint64 voiceTook = clock.elapsed();
    pipe.reset();
    QVERIFY(answered && voiceAnswered);
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("took %1 ms").arg(took)));
    QVERIFY(failed);
    QCOMPARE(state, 0);
    QCOMPARE(reason, QStringLiteral("Not a regular file: ") + path);
    QVERIFY2(voiceTook < 1000, qPrintable(QStringLiteral("took %1 ms").arg(voiceTook)));
    QCOMPARE(voice.error(), int(VoicePlayer::FileNotFound));
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    // The next good file plays.
    view.setFileName(m_shortWav);
    QCOMPARE(view.PlayState(), 2);
}

void TestMedia::coldLoadsReachPlaying_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("avi") << m_movie;
    QTest::newRow("wav") << m_longWav;
}

// Every load into a fresh player, the first of the program included, reaches playing and runs on.
void TestMedia::coldLoadsReachPlaying()
{
    QFETCH(QString, file);
    for (int run = 0; run < 10; ++run) {
        MediaView view;
        view.resize(320, 280);
        view.show();
        view.setFileName(file);
        QVERIFY2(!view.failed(), qPrintable(QStringLiteral("load %1: %2").arg(run).arg(view.errorText())));
        QVERIFY2(view.PlayState() == 2, qPrintable(QStringLiteral("load %1: state %2").arg(run).arg(view.PlayState())));
        QTRY_VERIFY2_WITH_TIMEOUT(view.currentPosition() > 0.2,
                                  qPrintable(QStringLiteral("load %1 stalled at %2 s").arg(run).arg(view.currentPosition())),
                                  10000);
    }
}

// The music window loads one tune after another into its one view from its timer: a sound, a
// MIDI tune and a movie in turn, the first reloaded at once as the window does. The timer also
// fires while a load is still under way (loads let events run), so a switch can come while the
// backend is still building the last file's pipeline. The window's thread must keep answering
// throughout; a watchdog ends the program should it stop for 5 s.
void TestMedia::switchingTunesKeepsTheWindowAnswering()
{
    REQUIRE_OWN_TIME();
    using Clock = std::chrono::steady_clock;
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    };
    std::atomic<long long> beat{now()};
    std::atomic_bool finished{false};
    // The window's thread measures its own turns: the longest gap between two beats of a
    // timer that wants to run every 2 ms, in the thread's own time (the time it sat runnable
    // without a processor on a busy machine taken off).
    const auto own = [] { return ThreadClock::ownNs() / 1000000; };
    long long longest = 0;
    long long last = own();
    QTimer heart;
    connect(&heart, &QTimer::timeout, this, [&] {
        const long long t = own();
        longest = std::max(longest, t - last);
        last = t;
        beat = now();
    });
    heart.start(2);
    // Only a stop of the window's thread for good is caught on the wall clock.
    std::thread watchdog([&] {
        while (!finished) {
            if (now() - beat > 5000) {
                std::fprintf(stderr, "FAIL: the window's thread stopped answering for 5 s\n");
                std::fflush(stderr);
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    const QString wav = m_longWav;
    const QStringList files{m_mp3, m_midi, m_movie, wav};
    MediaView view;
    view.resize(200, 200);
    view.show();
    QStringList faults;
    int switches = 0;
    int depth = 0;
    QTimer tick;
    tick.setSingleShot(true);
    QEventLoop done;
    connect(&tick, &QTimer::timeout, this, [&] {
        if (switches >= 200) {
            done.quit();
            return;
        }
        // At most one switch inside another's load, as one timer of the window gives.
        if (depth >= 2) {
            tick.start(5);
            return;
        }
        const int i = switches++;
        const QString file = files.at(i % files.size());
        ++depth;
        tick.start(i % 3 == 0 ? 0 : i % 40); // the next switch, often while this one loads
        view.setFileName(file);
        if (i % 7 == 0 && view.fileName() == file) {
            view.Stop();
            view.setFileName(QString());
            view.setFileName(file);
        }
        view.Play();
        --depth;
        // A load a newer switch took over says nothing; one that ran its course must play (the
        // MIDI tune is short enough to have ended already).
        if (view.fileName() == file && (view.failed() || (file != m_midi && view.PlayState() != 2)))
            faults << QStringLiteral("%1 (%2): %3").arg(i).arg(QFileInfo(file).fileName(), view.errorText());
    });
    last = own();
    longest = 0;
    tick.start(0);
    done.exec();
    view.setFileName(QString());
    heart.stop();
    finished = true;
    watchdog.join();
    std::printf("longest stretch without a turn of the window's thread over 200 switches: %lld ms\n", longest);
    std::fflush(stdout);
    QCOMPARE(switches, 200);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // A stall of the old kind (a pipeline torn down on the window's thread took 300 ms to 2 s)
    // is caught. What the thread does of its own between two turns stays well under it, lock
    // waits on a player's worker included (on a busy machine up to about 70 ms seen).
    QVERIFY2(longest < 150, qPrintable(QStringLiteral("the window's thread stood still for %1 ms").arg(longest)));
    // The 200 pipelines switched away from go on the workers; on a busy machine that takes a while.
    QVERIFY(MediaPlayer::drainWorker(60000));
}

void TestMedia::voiceOpenMissingFile()
{
    VoicePlayer voice;
    QSignalSpy opened(&voice, &VoicePlayer::Opened);
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    voice.setFileName(m_tmp.filePath(QStringLiteral("no-note.wav")));
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.command(), QStringLiteral("Open"));
    QVERIFY(opened.wait(20000));
    QCOMPARE(opened.first().first().toInt(), int(VoicePlayer::FileNotFound));
    QCOMPARE(voice.error(), int(VoicePlayer::FileNotFound));
    QVERIFY(!voice.errorMessage().isEmpty());
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));

    // A file that is no sound fails to open as well; a Play given before the answer ends.
    QSignalSpy done(&voice, &VoicePlayer::Done);
    QFile junk(m_tmp.filePath(QStringLiteral("junk.wav")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, 'j'));
    junk.close();
    voice.setFileName(junk.fileName());
    voice.setCommand(QStringLiteral("Open"));
    voice.setCommand(QStringLiteral("Play"));
    QVERIFY(opened.wait(20000));
    QCOMPARE(opened.last().first().toInt(), int(VoicePlayer::CannotOpen));
    QVERIFY(voice.error() != 0);
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Failure));
    // The control recovers: a good note opens after the failures.
    voice.setFileName(m_shortWav);
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.error(), 0);
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
    QVERIFY(opened.wait(20000));
    QCOMPARE(opened.last().first().toInt(), 0);
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
}

void TestMedia::voicePlaysToItsEnd()
{
    VoicePlayer voice;
    QSignalSpy done(&voice, &VoicePlayer::Done);
    voice.setFileName(m_shortWav);
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.error(), 0);
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
    voice.setCommand(QStringLiteral("Play"));
    QCOMPARE(voice.error(), 0);
    QCOMPARE(voice.mode(), int(VoicePlayer::Playing));
    QCOMPARE(voice.command(), QStringLiteral("Play"));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Successful));
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
    voice.setCommand(QStringLiteral("Close"));
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    QCoreApplication::processEvents();
    QCOMPARE(done.count(), 1); // nothing was playing any more
}

void TestMedia::playedAgainAfterItsEndEndsAgain_data()
{
    QTest::addColumn<double>("seconds");

    QTest::newRow("a tenth of a second") << 0.1;
    QTest::newRow("under half a second") << 0.4;
}

// A short note played, at its end played again from its start, over and over: each play ends
// and says so. Before, a play after the end now and then never ended: the sound output, kept in
// step with the sound server's clock, read that clock far ahead after the flush and then waited
// for room without end.
void TestMedia::playedAgainAfterItsEndEndsAgain()
{
    QFETCH(double, seconds);
    const QString note = WriteToneWav(m_tmp.filePath(QStringLiteral("again-%1.wav").arg(QTest::currentDataTag()).replace(' ', '-')), seconds);
    QVERIFY(!note.isEmpty());
    VoicePlayer voice;
    QSignalSpy done(&voice, &VoicePlayer::Done);
    voice.setFileName(note);
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.error(), 0);
    for (int round = 0; round < 12; ++round) {
        voice.setCommand(QStringLiteral("Play"));
        QCOMPARE(voice.error(), 0);
        QVERIFY2(done.wait(15000) || done.count() == round + 1, qPrintable(QStringLiteral("play %1 did not end").arg(round + 1)));
        QCOMPARE(done.count(), round + 1);
        QCOMPARE(done.last().first().toInt(), int(VoicePlayer::Successful));
        QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
    }
    voice.setCommand(QStringLiteral("Close"));
}

void TestMedia::voiceCloseSupersedesPlay()
{
    VoicePlayer voice;
    QSignalSpy done(&voice, &VoicePlayer::Done);
    voice.setFileName(m_longWav);
    voice.setCommand(QStringLiteral("Open"));
    voice.setCommand(QStringLiteral("Play"));
    QCOMPARE(voice.mode(), int(VoicePlayer::Playing));
    QCOMPARE(done.count(), 0); // Done comes through the event loop, never inside the command
    voice.setCommand(QStringLiteral("Close"));
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    QVERIFY(done.wait(20000));
    QCoreApplication::processEvents();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Superseded));
}

void TestMedia::voiceSecondNoteSupersedesFirst()
{
    VoicePlayer voice;
    QSignalSpy done(&voice, &VoicePlayer::Done);
    voice.setFileName(m_longWav);
    voice.setCommand(QStringLiteral("Open"));
    voice.setCommand(QStringLiteral("Play"));
    voice.setCommand(QStringLiteral("Pause"));
    QCOMPARE(voice.mode(), int(VoicePlayer::Paused));
    voice.setFileName(m_otherWav);
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
    voice.setCommand(QStringLiteral("Play"));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 10000);
    QCOMPARE(done.at(0).first().toInt(), int(VoicePlayer::Superseded));
    QCOMPARE(done.at(1).first().toInt(), int(VoicePlayer::Successful));
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
}

void TestMedia::voiceCommandsNeedAnOpenFile()
{
    VoicePlayer voice;
    QSignalSpy done(&voice, &VoicePlayer::Done);
    for (const char *command : {"Play", "Pause", "Stop", "Prev"}) {
        voice.setCommand(QString::fromLatin1(command));
        QCOMPARE(voice.error(), int(VoicePlayer::DeviceNotOpen));
        QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    }
    voice.setCommand(QStringLiteral("Record"));
    QCOMPARE(voice.error(), int(VoicePlayer::DeviceNotOpen));
    voice.setCommand(QStringLiteral("Save"));
    QCOMPARE(voice.error(), int(VoicePlayer::DeviceNotOpen));
    voice.setCommand(QStringLiteral("Eject"));
    QCOMPARE(voice.error(), int(VoicePlayer::UnknownCommand));
    QCOMPARE(voice.command(), QStringLiteral("Eject"));
    // Stop of a playing note supersedes it and keeps the file open.
    voice.setFileName(m_longWav);
    voice.setCommand(QStringLiteral("Open"));
    voice.setCommand(QStringLiteral("Play"));
    voice.setCommand(QStringLiteral("Stop"));
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Superseded));
    voice.setCommand(QStringLiteral("Prev"));
    QCOMPARE(voice.error(), 0);
    voice.setCommand(QStringLiteral("Close"));
}

// Record, pause, resume and stop come down to writes into the file from a start byte on, then
// the finish: the header's sizes must describe what the file holds, a pad byte after odd data.
void TestMedia::waveWriterFixesSizes_data()
{
    QTest::addColumn<quint16>("bits");
    QTest::addColumn<int>("before");      // data bytes the file held
    QTest::addColumn<qint64>("fromByte"); // where writing starts
    QTest::addColumn<QList<int>>("writes");
    QTest::addColumn<int>("kept");        // data bytes kept before the first written one

    QTest::newRow("from the start, even") << quint16(16) << 400 << qint64(0) << QList<int>{100, 60} << 0;
    QTest::newRow("from the start, odd") << quint16(8) << 400 << qint64(0) << QList<int>{7, 6} << 0;
    QTest::newRow("longer than before") << quint16(8) << 10 << qint64(0) << QList<int>{301} << 0;
    QTest::newRow("nothing written") << quint16(16) << 400 << qint64(0) << QList<int>{} << 0;
    QTest::newRow("from the middle") << quint16(16) << 400 << qint64(101) << QList<int>{50, 50} << 100;
    QTest::newRow("odd template, odd take") << quint16(8) << 5 << qint64(0) << QList<int>{3} << 0;
    QTest::newRow("past the end") << quint16(8) << 9 << qint64(1000) << QList<int>{2} << 9;
}

void TestMedia::waveWriterFixesSizes()
{
    QFETCH(quint16, bits);
    QFETCH(int, before);
    QFETCH(qint64, fromByte);
    QFETCH(QList<int>, writes);
    QFETCH(int, kept);

    QByteArray old(before, char(0x11));
    const QString path = writeWave(QStringLiteral("writer-%1.wav").arg(QTest::currentDataTag()).replace(' ', '-'),
                                   1, 1, 8000, bits, old);
    QVERIFY(!path.isEmpty());
    WaveWriter writer;
    QVERIFY2(writer.begin(path, fromByte), qPrintable(writer.errorString()));
    QByteArray expected = old.left(kept);
    char fill = 'a';
    for (int n : writes) {
        const QByteArray chunk(n, fill++);
        QCOMPARE(writer.write(chunk), qint64(n));
        expected += chunk;
    }
    QCOMPARE(writer.dataBytes(), qint64(expected.size()));
    QVERIFY(writer.finish());

    const WaveInfo info = ReadWaveInfo(path);
    QVERIFY(info.valid);
    QCOMPARE(qint64(info.dataSize), qint64(expected.size()));
    const qint64 fileSize = QFileInfo(path).size();
    QCOMPARE(fileSize, info.dataOffset + expected.size() + (expected.size() & 1));
    QCOMPARE(qint64(info.riffSize), fileSize - 8);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    QCOMPARE(all.mid(info.dataOffset, expected.size()), expected);
    if (expected.size() & 1)
        QCOMPARE(all.at(all.size() - 1), '\0');
    QCOMPARE(info.bitsPerSample, bits); // the format chunk is left as it was
}

void TestMedia::waveFormatFromHeader_data()
{
    QTest::addColumn<quint16>("tag");
    QTest::addColumn<quint16>("channels");
    QTest::addColumn<quint16>("bits");
    QTest::addColumn<int>("sampleFormat"); // QAudioFormat::SampleFormat; Unknown: not recordable

    QTest::newRow("pcm 16 mono") << quint16(1) << quint16(1) << quint16(16) << int(QAudioFormat::Int16);
    QTest::newRow("pcm 8 stereo") << quint16(1) << quint16(2) << quint16(8) << int(QAudioFormat::UInt8);
    QTest::newRow("pcm 32") << quint16(1) << quint16(1) << quint16(32) << int(QAudioFormat::Int32);
    QTest::newRow("float 32") << quint16(3) << quint16(1) << quint16(32) << int(QAudioFormat::Float);
    QTest::newRow("pcm 24") << quint16(1) << quint16(1) << quint16(24) << int(QAudioFormat::Unknown);
    QTest::newRow("other tag") << quint16(2) << quint16(1) << quint16(16) << int(QAudioFormat::Unknown);
}

void TestMedia::waveFormatFromHeader()
{
    QFETCH(quint16, tag);
    QFETCH(quint16, channels);
    QFETCH(quint16, bits);
    QFETCH(int, sampleFormat);
    const QString path = writeWave(QStringLiteral("format.wav"), tag, channels, 22050, bits, QByteArray(48, 0));
    const WaveInfo info = ReadWaveInfo(path);
    QVERIFY(info.valid);
    QCOMPARE(info.sampleRate, quint32(22050));
    QCOMPARE(info.dataOffset, qint64(44));
    const QAudioFormat format = WaveAudioFormat(info);
    QCOMPARE(int(format.sampleFormat()), sampleFormat);
    if (sampleFormat != QAudioFormat::Unknown) {
        QCOMPARE(format.sampleRate(), 22050);
        QCOMPARE(format.channelCount(), int(channels));
    }
    // Not a wave file at all.
    QVERIFY(!ReadWaveInfo(m_movie).valid);
    QVERIFY(!ReadWaveInfo(m_tmp.filePath(QStringLiteral("none.wav"))).valid);
}

void TestMedia::voiceRecordRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("error");

    QTest::newRow("insert mode") << "insert" << int(VoicePlayer::NotSupported);
    QTest::newRow("24-bit samples") << "format" << int(VoicePlayer::NotSupported);
    QTest::newRow("no input device") << "device" << int(VoicePlayer::NoInputDevice);
}

void TestMedia::voiceRecordRefused()
{
    QFETCH(QString, why);
    QFETCH(int, error);
    if (why == QLatin1String("device") && !QMediaDevices::audioInputs().isEmpty())
        QSKIP("there is a sound input here; the run without a sound server covers this");
    // 24-bit samples play, yet the input records none.
    const QString path = writeWave(QStringLiteral("refused.wav"), 1, 1, 8000, why == QLatin1String("format") ? 24 : 16,
                                   QByteArray(2400, 0));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    VoicePlayer voice;
    voice.setFileName(path);
    voice.setCommand(QStringLiteral("Open"));
    voice.setRecordMode(why == QLatin1String("insert") ? VoicePlayer::RecordInsert : VoicePlayer::RecordOverwrite);
    voice.setCommand(QStringLiteral("Record"));
    QCOMPARE(voice.error(), error);
    QVERIFY(!voice.errorMessage().isEmpty());
    QVERIFY(voice.mode() != VoicePlayer::Recording);
    voice.setCommand(QStringLiteral("Close"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestMedia::voiceRecordsPausesAndSaves()
{
    if (QMediaDevices::audioInputs().isEmpty())
        QSKIP("no sound input: the recording needs the sound server's null-output monitor");
    // A take recorded into a copy of a 16-bit template, from its start.
    const QString take = writeWave(QStringLiteral("take.wav"), 1, 1, 22050, 16, QByteArray(22050 * 2, 0x22));
    VoicePlayer voice;
    QSignalSpy done(&voice, &VoicePlayer::Done);
    voice.setFileName(take);
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.error(), 0);
    voice.setRecordMode(VoicePlayer::RecordOverwrite);
    voice.setCommand(QStringLiteral("Prev"));
    voice.setCommand(QStringLiteral("Record"));
    QVERIFY2(voice.error() == 0, qPrintable(voice.errorMessage()));
    QCOMPARE(voice.mode(), int(VoicePlayer::Recording));
    QTRY_VERIFY_WITH_TIMEOUT(voice.position() >= 150, 10000);

    voice.setCommand(QStringLiteral("Pause"));
    QCOMPARE(voice.mode(), int(VoicePlayer::Paused));
    const qint64 paused = voice.position();
    QCoreApplication::processEvents();
    QVERIFY(voice.position() - paused < 100); // nothing much comes in while paused
    voice.setCommand(QStringLiteral("Pause"));
    QCOMPARE(voice.mode(), int(VoicePlayer::Recording));
    QTRY_VERIFY_WITH_TIMEOUT(voice.position() >= paused + 150, 10000);
    voice.setCommand(QStringLiteral("Stop"));
    QCOMPARE(voice.error(), 0);
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));

    // The header tells the data the file holds; the template's old sound is gone.
    const WaveInfo info = ReadWaveInfo(take);
    QVERIFY(info.valid);
    const qint64 fileSize = QFileInfo(take).size();
    QCOMPARE(qint64(info.dataSize), fileSize - info.dataOffset);
    QCOMPARE(qint64(info.riffSize), fileSize - 8);
    QVERIFY(info.dataSize >= 2 * 22050 * 300 / 1000);
    QCOMPARE(info.dataSize % 2, 0u);
    QFile f(take);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray recorded = f.readAll();
    QVERIFY(!recorded.mid(info.dataOffset).contains(QByteArray(64, 0x22)));
    f.close();

    // It plays back to its end.
    voice.setCommand(QStringLiteral("Prev"));
    voice.setCommand(QStringLiteral("Play"));
    QCOMPARE(voice.error(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 10000);
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Successful));

    // Save writes the take under the file name; an unwritable folder keeps the former file.
    QDir().mkpath(m_tmp.filePath(QStringLiteral("notes")));
    const QString note = m_tmp.filePath(QStringLiteral("notes/photo.WAV"));
    QFile former(note);
    QVERIFY(former.open(QIODevice::WriteOnly));
    former.write("former note");
    former.close();
    {
        WriteProtected guard(m_tmp.filePath(QStringLiteral("notes")));
        if (guard.active()) {
            QSignalSpy saved(&voice, &VoicePlayer::Saved);
            voice.setFileName(note);
            voice.setCommand(QStringLiteral("Save"));
            QVERIFY(saved.wait(10000));
            QCOMPARE(saved.first().first().toInt(), int(VoicePlayer::CannotSave));
            QCOMPARE(voice.error(), int(VoicePlayer::CannotSave));
            QVERIFY(former.open(QIODevice::ReadOnly));
            QCOMPARE(former.readAll(), QByteArray("former note"));
            former.close();
        }
    }
    QSignalSpy saved(&voice, &VoicePlayer::Saved);
    voice.setFileName(note);
    voice.setCommand(QStringLiteral("Save"));
    QVERIFY(saved.wait(10000));
    QVERIFY2(saved.first().first().toInt() == 0, qPrintable(voice.errorMessage()));
    QVERIFY(former.open(QIODevice::ReadOnly));
    QCOMPARE(former.readAll(), recorded);
    voice.setCommand(QStringLiteral("Close"));
}

// A slow disk: Save returns at once and the window goes on turning while the note is written;
// what the control is pointed at meanwhile (another note opened, another name) does not move
// the save, and a control deleted meanwhile hears nothing while its copy still completes.
void TestMedia::voiceSaveKeepsTheWindowTurningAndItsTarget_data()
{
    QTest::addColumn<bool>("deleted"); // the control goes while the copy runs

    QTest::newRow("pointed elsewhere meanwhile") << false;
    QTest::newRow("deleted meanwhile") << true;
}

void TestMedia::voiceSaveKeepsTheWindowTurningAndItsTarget()
{
    QFETCH(bool, deleted);
    const QString take = writeWave(QStringLiteral("slow-take.wav"), 1, 1, 22050, 16, QByteArray(300000, 0x33));
    const QString folder = m_tmp.filePath(deleted ? QStringLiteral("slow-deleted") : QStringLiteral("slow"));
    QVERIFY(QDir().mkpath(folder));
    const QString note = folder + QStringLiteral("/photo.WAV");
    const QString next = folder + QStringLiteral("/next.WAV");
    QSemaphore gate;
    std::atomic_bool writtenOnWindowThread{false};
    std::atomic_int writes{0};
    VoicePlayer::saveWrite = [&](QFileDevice &file, const char *data, qint64 size, int &) {
        if (QThread::currentThread() == qApp->thread())
            writtenOnWindowThread = true;
        // Bounded, so that a save on the window's thread shows as a failure, not a hang.
        gate.tryAcquire(1, 5000);
        const bool written = file.write(data, size) == size;
        ++writes;
        return written;
    };
    const auto restore = qScopeGuard([] { VoicePlayer::saveWrite = nullptr; });

    QPointer<VoicePlayer> voice = new VoicePlayer;
    const auto gone = qScopeGuard([&voice] { delete voice; });
    QSignalSpy saved(voice.data(), &VoicePlayer::Saved);
    int heard = 0;
    QObject listener;
    connect(voice, &VoicePlayer::Saved, &listener, [&heard] { ++heard; });
    voice->setFileName(take);
    voice->setCommand(QStringLiteral("Open"));
    QCOMPARE(voice->error(), 0);
    voice->setFileName(note);
    voice->setCommand(QStringLiteral("Save"));
    // Back at once: nothing is written yet, nothing has been told.
    QCOMPARE(voice->error(), 0);
    QCOMPARE(writes.load(), 0);
    QCOMPARE(heard, 0);
    if (deleted) {
        delete voice;
    } else {
        voice->setFileName(m_otherWav);
        voice->setCommand(QStringLiteral("Open"));
        voice->setFileName(next);
    }
    gate.release(1000);
    if (deleted) {
        // The copy completes; its outcome reaches no one. A later save's answer comes after
        // the first's would have (one worker, answers in order).
        VoicePlayer later;
        QSignalSpy laterSaved(&later, &VoicePlayer::Saved);
        later.setFileName(take);
        later.setCommand(QStringLiteral("Open"));
        later.setFileName(m_tmp.filePath(QStringLiteral("later.WAV")));
        later.setCommand(QStringLiteral("Save"));
        QVERIFY(laterSaved.wait(10000));
        QCOMPARE(heard, 0);
        QCOMPARE(fileBytes(note), fileBytes(take));
    } else {
        QVERIFY(saved.wait(10000));
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.first().first().toInt() == 0, qPrintable(voice->errorMessage()));
        QCOMPARE(fileBytes(note), fileBytes(take));
    }
    QVERIFY(!writtenOnWindowThread);
    QVERIFY(!QFile::exists(next));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("photo.WAV")});
}

// The disk fills while the note is written: the message names it, the former note stays and
// nothing half-written is left beside it.
void TestMedia::voiceSaveOntoAFullDisk()
{
    const QString take = writeWave(QStringLiteral("full-take.wav"), 1, 1, 22050, 16, QByteArray(300000, 0x44));
    const QString folder = m_tmp.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(folder));
    const QString note = folder + QStringLiteral("/photo.WAV");
    QFile former(note);
    QVERIFY(former.open(QIODevice::WriteOnly));
    former.write("former note");
    former.close();
    int writes = 0;
    VoicePlayer::saveWrite = [&writes](QFileDevice &file, const char *data, qint64 size, int &error) {
        // The first piece fits; then the disk is full.
        if (++writes > 1) {
            error = ENOSPC;
            return false;
        }
        return file.write(data, size) == size;
    };
    const auto restore = qScopeGuard([] { VoicePlayer::saveWrite = nullptr; });

    VoicePlayer voice;
    voice.setFileName(take);
    voice.setCommand(QStringLiteral("Open"));
    QSignalSpy saved(&voice, &VoicePlayer::Saved);
    voice.setFileName(note);
    voice.setCommand(QStringLiteral("Save"));
    QVERIFY(saved.wait(10000));
    QCOMPARE(saved.first().first().toInt(), int(VoicePlayer::CannotSave));
    QCOMPARE(voice.error(), int(VoicePlayer::CannotSave));
    QCOMPARE(voice.errorMessage(), QStringLiteral("The disk holding %1 is full.").arg(folder));
    QVERIFY(writes > 1);
    QCOMPARE(fileBytes(note), QByteArray("former note"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("photo.WAV")});
}

QString TestMedia::mediaFile(const QString &name, const QString &description)
{
    const QString path = m_tmp.filePath(name);
    if (QFileInfo(path).size() > 0)
        return path;
    QString error;
    if (!MakeMediaFile(path, description, error)) {
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
        return QString();
    }
    return path;
}

QString TestMedia::writeMidi(const QString &name)
{
    QByteArray track;
    for (int note = 0; note < 8; ++note) {
        track.append('\x00').append('\x90').append(char(60 + note)).append('\x64');        // note on, now
        track.append('\x83').append('\x60').append('\x80').append(char(60 + note)).append('\x40'); // off after 480
    }
    track.append('\x00').append('\xff').append('\x2f').append('\x00');
    QByteArray midi("MThd");
    midi.append(QByteArray::fromHex("00000006000000010" "1e0"));
    midi.append("MTrk");
    const quint32 size = quint32(track.size());
    midi.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    midi.append(track);
    QFile file(m_tmp.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(midi) != midi.size())
        return QString();
    return file.fileName();
}

namespace {

// A phone's movie: pictures that move (the test pattern scrolls), stereo AAC sound.
QString phoneMovie(const QString &encoder, const QString &muxer, QSize size, bool sound = true)
{
    QString d = QStringLiteral("videotestsrc num-buffers=100 pattern=smpte horizontal-speed=8 "
                               "! video/x-raw,format=I420,width=%2,height=%3,framerate=25/1 ! %4 ! queue ! mux. ")
                    .arg(QStringLiteral("%1")).arg(size.width()).arg(size.height()).arg(encoder);
    if (sound)
        d += QStringLiteral("audiotestsrc num-buffers=173 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 "
                            "! audioconvert ! voaacenc ! aacparse ! queue ! mux. ");
    return d + muxer + QStringLiteral(" name=mux ! filesink location=%1");
}

const QString kHigh = QStringLiteral("x264enc speed-preset=superfast key-int-max=50 ! video/x-h264,profile=high ! h264parse");

} // namespace

void TestMedia::moviesPlayInACell_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QSize>("size");

    const QSize nHD(640, 360), hd(1280, 720), fullHd(1920, 1080), uhd(3840, 2160);
    QTest::newRow("H.264 640x360 mp4") << "h264-360.mp4" << phoneMovie(kHigh, QStringLiteral("mp4mux"), nHD) << nHD;
    QTest::newRow("H.264 1280x720 mp4") << "h264-720.mp4" << phoneMovie(kHigh, QStringLiteral("mp4mux"), hd) << hd;
    QTest::newRow("H.264 1280x720 baseline mp4, no sound")
        << "h264-720-baseline.mp4"
        << phoneMovie(QStringLiteral("x264enc speed-preset=ultrafast ! video/x-h264,profile=constrained-baseline ! h264parse"),
                      QStringLiteral("mp4mux"), hd, false)
        << hd;
    QTest::newRow("H.264 1280x720 mkv") << "h264-720.mkv" << phoneMovie(kHigh, QStringLiteral("matroskamux"), hd) << hd;
    QTest::newRow("H.264 1920x1080 mp4") << "h264-1080.mp4" << phoneMovie(kHigh, QStringLiteral("mp4mux"), fullHd) << fullHd;
    QTest::newRow("H.264 1920x1080 mov") << "h264-1080.mov" << phoneMovie(kHigh, QStringLiteral("qtmux"), fullHd) << fullHd;
    QTest::newRow("H.264 3840x2160 mp4") << "h264-2160.mp4" << phoneMovie(kHigh, QStringLiteral("mp4mux"), uhd) << uhd;
    QTest::newRow("H.265 1280x720 mp4")
        << "h265-720.mp4" << phoneMovie(QStringLiteral("x265enc speed-preset=ultrafast ! h265parse"), QStringLiteral("mp4mux"), hd)
        << hd;
    QTest::newRow("VP9 640x360 webm")
        << "vp9-360.webm"
        << QStringLiteral("videotestsrc num-buffers=100 pattern=smpte horizontal-speed=8 "
                          "! video/x-raw,format=I420,width=640,height=360,framerate=25/1 ! vp9enc deadline=1 cpu-used=8 "
                          "! queue ! mux. audiotestsrc num-buffers=173 samplesperbuffer=1024 ! audioconvert ! audioresample "
                          "! opusenc ! queue ! mux. webmmux name=mux ! filesink location=%1")
        << nHD;
    QTest::newRow("MJPEG 640x480 avi")
        << "mjpeg-480.avi"
        << QStringLiteral("videotestsrc num-buffers=100 pattern=smpte horizontal-speed=8 "
                          "! video/x-raw,width=640,height=480,framerate=25/1 ! jpegenc ! queue ! mux. "
                          "audiotestsrc num-buffers=173 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1,format=S16LE "
                          "! queue ! mux. avimux name=mux ! filesink location=%1")
        << QSize(640, 480);
}

// Every kind of movie a phone or camera makes plays in a cell of a four-a-page album page: it
// loads, its frames arrive at the cell's size (scaled before they reach the window) and move
// on, and its position runs past three seconds.
void TestMedia::moviesPlayInACell()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QSize, size);
    const QString file = mediaFile(name, description);
    if (file.isEmpty())
        QSKIP("the encoder for this kind is not installed");
    QWidget page;
    page.resize(960, 760);
    auto *view = new MediaView(&page);
    view->setGeometry(10, 10, 460, 360);
    page.show();
    view->setFileName(file);
    QCOMPARE(view->PlayState(), 2);
    QVERIFY(settled(*view));
    QVERIFY2(!view->failed(), qPrintable(view->errorText()));
    QCOMPARE(view->imageSourceWidth(), size.width());
    QCOMPARE(view->imageSourceHeight(), size.height());
    QVERIFY(std::abs(view->duration() - 4.0) < 0.3);

    QTRY_VERIFY2_WITH_TIMEOUT(view->currentPosition() >= 1.0,
                              qPrintable(QStringLiteral("stalled at %1 s").arg(view->currentPosition())), 15000);
    const QImage early = view->lastFrame();
    QVERIFY(!early.isNull());
    // At the size shown: within the picture area, not the movie's own size.
    QVERIFY2(early.width() <= 460 && early.height() <= 360,
             qPrintable(QStringLiteral("%1x%2").arg(early.width()).arg(early.height())));
    QVERIFY(early.width() >= 300 || early.height() >= 250);
    double last = view->currentPosition();
    bool moved = false; // a picture other than the early one came
    QElapsedTimer clock;
    clock.start();
    while (view->currentPosition() < 3.0 && clock.elapsed() < 20000 && !view->failed()) {
        QTest::qWait(50);
        QVERIFY2(view->currentPosition() >= last, "the position went back");
        last = view->currentPosition();
        moved = moved || view->lastFrame() != early;
    }
    QVERIFY2(!view->failed(), qPrintable(view->errorText()));
    QVERIFY2(view->currentPosition() >= 3.0, qPrintable(QStringLiteral("stalled at %1 s").arg(view->currentPosition())));
    // The pictures moved on (a machine too busy to decode every frame in time skips to the
    // next key frame, so the last second counts too).
    QTRY_VERIFY_WITH_TIMEOUT(moved = moved || view->lastFrame() != early, 30000);
    const QImage shot = view->grab().toImage();
    QVERIFY(qGray(shot.pixel(shot.width() / 4, 60)) > 40); // painted, not black
}

// Frames come at the size the view draws, keeping the movie's shape: smaller when the view
// shrinks, larger when it grows, and never larger than the movie itself.
void TestMedia::framesFollowTheViewSize()
{
    const QString file = mediaFile(QStringLiteral("follow-720.mp4"), phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1280, 720)));
    if (file.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    MediaView view;
    view.resize(460, 360);
    view.show();
    view.setFileName(file);
    QVERIFY(settled(view));
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    const auto frameWithin = [&view](int width, int height) {
        const QSize size = view.lastFrame().size();
        return size.width() <= width && size.height() <= height
               && (size.width() >= width - 2 || size.height() >= height - 2) // as large as fits
               && std::abs(size.width() * 9 - size.height() * 16) <= 16;    // the movie's shape
    };
    const QSize area = view.lastFrame().size();
    QVERIFY2(frameWithin(area.width(), area.height()) && area.width() <= 460,
             qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
    view.resize(230, 200);
    QTRY_VERIFY2_WITH_TIMEOUT(view.lastFrame().width() < area.width() && frameWithin(230, 200),
                              qPrintable(QStringLiteral("%1x%2").arg(view.lastFrame().width()).arg(view.lastFrame().height())), 10000);
    view.resize(1900, 1200);
    QTRY_COMPARE_WITH_TIMEOUT(view.lastFrame().size(), QSize(1280, 720), 10000);
    view.setFileName(QString());
}

// The worker may build the pipeline, and preroll its first frame, before the window's thread
// goes on after making the player (a loaded machine; here the worker is let run ahead right
// there): the view hands its picture area in with the file, so the very first frame it shows
// fits that area, at the movie's shape.
void TestMedia::firstFrameFitsTheBoxHoweverSoonTheWorkerBuilds()
{
    const QString file = mediaFile(QStringLiteral("follow-720.mp4"), phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1280, 720)));
    if (file.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    bool ranAhead = false;
    MediaPlayer::setMadeWatch([&ranAhead](MediaPlayer *) { ranAhead = MediaPlayer::drainWorker(20000); });
    const auto restore = qScopeGuard([] { MediaPlayer::setMadeWatch({}); });
    MediaView view;
    view.resize(460, 360);
    view.show();
    QSize first;
    connect(&view, &MediaView::frameShown, &view, [&] {
        if (first.isEmpty())
            first = view.lastFrame().size();
    });
    view.setFileName(file);
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QVERIFY(ranAhead);
    QTRY_VERIFY_WITH_TIMEOUT(!first.isEmpty(), 20000);
    QVERIFY2(first.width() <= 460 && first.height() <= 360 && std::abs(first.width() * 9 - first.height() * 16) <= 16,
             qPrintable(QStringLiteral("%1x%2").arg(first.width()).arg(first.height())));
    view.setFileName(QString());
}

void TestMedia::soundsPlay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    const QString tone = QStringLiteral("audiotestsrc num-buffers=173 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! ");
    const QString file = QStringLiteral(" ! filesink location=%1");
    QTest::newRow("mp3") << "plain.mp3" << tone + QStringLiteral("lamemp3enc") + file;
    QTest::newRow("mp3 with ID3v2 tags")
        << "tagged.mp3"
        << tone + QStringLiteral("lamemp3enc ! taginject tags=\"title=Harbour,artist=Someone,album=Summer\" ! id3v2mux") + file;
    QTest::newRow("m4a") << "tone.m4a" << tone + QStringLiteral("voaacenc ! aacparse ! mp4mux") + file;
    QTest::newRow("ogg") << "tone.ogg" << tone + QStringLiteral("vorbisenc ! oggmux") + file;
    QTest::newRow("opus") << "tone.opus" << tone + QStringLiteral("audioresample ! opusenc ! oggmux") + file;
    QTest::newRow("flac") << "tone.flac" << tone + QStringLiteral("flacenc") + file;
    QTest::newRow("wav") << "tone.wav" << tone + QStringLiteral("wavenc") + file;
    QTest::newRow("mid") << "tune.mid" << QString();
}

// Every sound kind plays in a cell and as the background music's device.
void TestMedia::soundsPlay()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    const QString file = description.isEmpty() ? writeMidi(name) : mediaFile(name, description);
    QVERIFY(!file.isEmpty());

    MediaView view;
    view.resize(300, 200);
    view.show();
    view.setFileName(file);
    QCOMPARE(view.PlayState(), 2);
    QVERIFY(settled(view));
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QCOMPARE(view.imageSourceWidth(), 0); // no cover picture shown as a movie
    QTRY_VERIFY2_WITH_TIMEOUT(view.currentPosition() >= 2.0,
                              qPrintable(QStringLiteral("stalled at %1 s").arg(view.currentPosition())), 15000);
    QVERIFY(view.duration() >= 3.0);
    view.setFileName(QString());

    VoicePlayer music;
    music.setFileName(file);
    QSignalSpy opened(&music, &VoicePlayer::Opened);
    music.setCommand(QStringLiteral("Open"));
    QVERIFY2(music.error() == 0, qPrintable(music.errorMessage()));
    QVERIFY(opened.wait(30000));
    QCOMPARE(opened.first().first().toInt(), 0);
    music.setCommand(QStringLiteral("Play"));
    QCOMPARE(music.mode(), int(VoicePlayer::Playing));
    QTRY_VERIFY2_WITH_TIMEOUT(music.position() >= 1000,
                              qPrintable(QStringLiteral("stalled at %1 ms").arg(music.position())), 15000);
    music.setCommand(QStringLiteral("Close"));
}

// A start slowed by a busy loop on every core is no failure: eight movies set at once on eight
// views, as a page of them, each get their first frame however long it takes, and none says it
// cannot be played.
void TestMedia::slowStartIsNotAFailure()
{
    const QString file = mediaFile(QStringLiteral("slow-720.mp4"), phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1280, 720)));
    if (file.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    QWidget page;
    page.resize(960, 760);
    std::vector<MediaView *> views;
    for (int i = 0; i < 8; ++i) {
        auto *view = new MediaView(&page);
        view->setGeometry((i % 4) * 240, (i / 4) * 380, 230, 370);
        views.push_back(view);
    }
    page.show();
    QStringList faults;
    {
        BusyCores busy;
        for (MediaView *view : views) {
            connect(view, &MediaView::cannotPlay, this, [&faults](const QString &why) { faults << why; });
            view->setFileName(file);
        }
        for (MediaView *view : views)
            QVERIFY(settled(*view, 120000));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    for (MediaView *view : views) {
        QVERIFY(!view->failed());
        QVERIFY(!view->lastFrame().isNull());
        QCOMPARE(view->PlayState(), 2);
    }
    for (MediaView *view : views)
        view->setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(20000));
}

// Setting a file and opening a note hand the file over and return: no event of the window
// runs inside them (a timer due already waits for the event loop), and the answer comes by
// signal.
void TestMedia::loadsReportBySignal()
{
    MediaView view;
    view.resize(320, 280);
    view.show();
    bool ranInside = false;
    QTimer::singleShot(0, &view, [&] { ranInside = true; }); // due from now on
    view.setFileName(m_movie);
    QVERIFY(!ranInside);
    QCOMPARE(view.PlayState(), 2);
    QVERIFY(view.loading());
    // A second file before the first has answered takes the view over; only its answer comes.
    QSignalSpy settle(&view, &MediaView::loadSettled);
    view.setFileName(m_longWav);
    QVERIFY(!ranInside);
    QVERIFY(settle.wait(30000));
    QCOMPARE(settle.count(), 1);
    QCOMPARE(view.fileName(), m_longWav);
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QCOMPARE(view.imageSourceWidth(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(view.currentPosition() > 0.3, 10000);

    auto *voice = new VoicePlayer;
    QSignalSpy opened(voice, &VoicePlayer::Opened);
    ranInside = false;
    QTimer::singleShot(0, voice, [&] { ranInside = true; });
    voice->setFileName(m_shortWav);
    voice->setCommand(QStringLiteral("Open"));
    QVERIFY(!ranInside);
    QCOMPARE(voice->mode(), int(VoicePlayer::Stopped));
    QVERIFY(voice->opening());
    // A control deleted while its file opens: nothing of it runs afterwards.
    delete voice;
    QTest::qWait(300);
    QCOMPARE(opened.count(), 0);
    QVERIFY(MediaPlayer::drainWorker(20000));
}

void TestMedia::uprightMovies_data()
{
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<int>("degrees");

    for (int degrees : {0, 90, 180, 270}) {
        QTest::addRow("H.264 mp4, turned %d", degrees) << false << degrees;
        QTest::addRow("HEVC mov, turned %d", degrees) << true << degrees;
    }
}

// A movie stored with a turn in its display matrix (a phone's portrait movie) shows upright in
// a cell: its size is the upright one, its frames are of the upright shape as large as fit the
// picture area, and the picture stands as the matrix says.
void TestMedia::uprightMovies()
{
    QFETCH(bool, hevc);
    QFETCH(int, degrees);
    const QString file = m_tmp.filePath(QStringLiteral("turned-%1.%2").arg(degrees).arg(hevc ? "mov" : "mp4"));
    QString error;
    if (!MakeTurnedMovie(file, degrees, hevc, error))
        QSKIP(qPrintable(error));

    QWidget page;
    page.resize(960, 760);
    auto *view = new MediaView(&page);
    view->setGeometry(10, 10, 460, 360);
    page.show();
    view->setFileName(file);
    QVERIFY(settled(*view));
    QVERIFY2(!view->failed(), qPrintable(view->errorText()));
    const bool portrait = degrees == 90 || degrees == 270;
    QCOMPARE(QSize(view->imageSourceWidth(), view->imageSourceHeight()), portrait ? QSize(180, 320) : QSize(320, 180));
    const QImage frame = view->lastFrame();
    QVERIFY(!frame.isNull());
    QVERIFY2(portrait ? frame.height() > frame.width() : frame.width() > frame.height(),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    // The movie's own size fits the picture area: shown at it, not made larger.
    QCOMPARE(frame.size(), portrait ? QSize(180, 320) : QSize(320, 180));
    QString seen;
    QVERIFY2(BarsStandTurned(frame, degrees, &seen), qPrintable(seen));
    if (qEnvironmentVariableIsSet("MNEMORA_KEEP_SHOTS"))
        view->grab().save(qEnvironmentVariable("MNEMORA_KEEP_SHOTS") + QStringLiteral("/upright-%1-%2.png").arg(degrees).arg(hevc ? "hevc" : "h264"));
    view->setFileName(QString());
}

// Ten visits to a page of eight HD movies, each left for a page of one sound: after each
// visit no pipeline is left or held, and the program holds no more threads than after the first.
void TestMedia::visitsToAPageOfMoviesKeepNothing()
{
    const QString file = mediaFile(QStringLiteral("visit-1080.mp4"), phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1920, 1080)));
    if (file.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    QWidget page;
    page.resize(960, 760);
    std::vector<MediaView *> views;
    for (int i = 0; i < 8; ++i) {
        auto *view = new MediaView(&page);
        view->setGeometry((i % 4) * 240, (i / 4) * 380, 230, 370);
        views.push_back(view);
    }
    page.show();
    int afterFirst = -1;
    for (int visit = 0; visit < 10; ++visit) {
        for (MediaView *view : views)
            view->setFileName(file);
        for (MediaView *view : views)
            QVERIFY(settled(*view, 60000));
        QTest::qWait(300); // playing a moment
        for (MediaView *view : views)
            view->setFileName(QString());
        views.front()->setFileName(m_shortWav);
        QVERIFY(settled(*views.front()));
        views.front()->setFileName(QString());
        QVERIFY(MediaPlayer::drainWorker(30000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(MediaPlayer::livePipelines(), 0);
        // Freed, not only stopped: nothing holds a pipeline (or its decoders' frames) any more.
        QCOMPARE(MediaPlayer::pipelinesHeld(), 0);
        // Threads of a pipeline end with it, some a moment later.
        const int threads = threadCount();
        if (visit == 0)
            afterFirst = threads;
        else
            QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= afterFirst + 2,
                                      qPrintable(QStringLiteral("visit %1: %2 threads, %3 after the first")
                                                     .arg(visit).arg(threadCount()).arg(afterFirst)),
                                      20000);
    }
}

// A page of eight HD movies playing holds a bounded amount of memory beside what the process
// held before it (each decoder once ran a thread per core, each with pictures of its own in
// flight: a gigabyte for the page), and once the page is left its players, their threads and
// their memory go within a few seconds.
void TestMedia::pageOfMoviesKeepsItsMemoryBounded()
{
    const QString file = mediaFile(QStringLiteral("visit-1080.mp4"), phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1920, 1080)));
    if (file.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    QVERIFY(MediaPlayer::drainWorker(30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget page;
    page.resize(960, 760);
    std::vector<MediaView *> views;
    for (int i = 0; i < 8; ++i) {
        auto *view = new MediaView(&page);
        view->setGeometry((i % 4) * 240, (i / 4) * 380, 230, 370);
        views.push_back(view);
    }
    page.show();
    // The media framework started and its plugins loaded, as after any first movie.
    views.front()->setFileName(file);
    QVERIFY(settled(*views.front(), 60000));
    views.front()->setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(3000); // freed memory handed back
    const qint64 restKb = ProcessStatusValue("VmRSS:");
    const int restThreads = threadCount();
    QVERIFY(restKb > 0 && restThreads > 0);

    qint64 peakKb = restKb;
    QTimer sample;
    connect(&sample, &QTimer::timeout, &sample, [&] { peakKb = std::max(peakKb, ProcessStatusValue("VmRSS:")); });
    sample.start(20);
    for (MediaView *view : views)
        view->setFileName(file);
    for (MediaView *view : views)
        QVERIFY(settled(*view, 60000));
    QTest::qWait(2000); // playing
    for (MediaView *view : views)
        QVERIFY2(!view->failed(), qPrintable(view->errorText()));
    sample.stop();
    const qint64 pageMb = (peakKb - restKb) / 1024;
    qInfo("page of eight HD movies: %lld MB at rest, %lld MB more at most while shown", restKb / 1024, pageMb);
    // Some 35 MB a movie: its decoder's pictures (a thread per core made it over 130).
    QVERIFY2(pageMb < 400, qPrintable(QStringLiteral("the page held %1 MB more than at rest").arg(pageMb)));

    for (MediaView *view : views)
        view->setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(MediaPlayer::livePipelines(), 0);
    QCOMPARE(MediaPlayer::pipelinesHeld(), 0);
    // Threads end with their pipeline, some a moment later; memory is handed back once the
    // teardowns are over, and once more a while later.
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= restThreads + 2,
                              qPrintable(QStringLiteral("%1 threads, %2 at rest").arg(threadCount()).arg(restThreads)),
                              20000);
    QTRY_VERIFY2_WITH_TIMEOUT(ProcessStatusValue("VmRSS:") < restKb + 40 * 1024,
                              qPrintable(QStringLiteral("%1 MB after leaving the page, %2 MB at rest")
                                             .arg(ProcessStatusValue("VmRSS:") / 1024)
                                             .arg(restKb / 1024)),
                              20000);
}

namespace {

// The share of a picture, read at a grid of points, that is one flat grey: what a decoder shows
// of a picture whose references it never got.
double greyShare(const QImage &image)
{
    if (image.isNull())
        return 0;
    int grey = 0;
    int points = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb c = image.pixel((2 * x + 1) * image.width() / 32, (2 * y + 1) * image.height() / 32);
            ++points;
            const int spread = std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
            if (spread < 12 && std::abs(qGray(c) - 128) < 24)
                ++grey;
        }
    }
    return double(grey) / points;
}

} // namespace

void TestMedia::lateMovieCatchesUpWithWholePictures_data()
{
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("held"); // its decoder held up a second, once, a second in
    QTest::addColumn<bool>("busy"); // a busy loop on every core meanwhile

    QTest::newRow("H.264 1920x1080, its decoder held a second") << false << QSize(1920, 1080) << 6 << true << false;
    QTest::newRow("HEVC 1280x720, its decoder held a second") << true << QSize(1280, 720) << 6 << true << false;
    QTest::newRow("H.264 3840x2160 beside busy loops") << false << QSize(3840, 2160) << 4 << false << true;
    QTest::newRow("HEVC 1920x1080 beside busy loops") << true << QSize(1920, 1080) << 4 << false << true;
}

// A phone's movie (a key picture only every 250 pictures, so none after the first here) whose
// decoder falls behind the clock, held up once or beside a busy loop on every core: every
// picture of the file goes into the decoder (one left out takes the references of the pictures
// after it: blocks and smears, or flat grey), no grey picture is shown, the movie ends, and
// after a hold the pictures shown move on with the clock.
void TestMedia::lateMovieCatchesUpWithWholePictures()
{
    QFETCH(bool, hevc);
    QFETCH(QSize, size);
    QFETCH(int, seconds);
    QFETCH(bool, held);
    QFETCH(bool, busy);
    const QString file = m_tmp.filePath(QStringLiteral("sparse-keys-%1-%2-%3.mp4")
                                            .arg(hevc ? QStringLiteral("hevc") : QStringLiteral("h264"))
                                            .arg(size.height())
                                            .arg(seconds));
    if (QFileInfo(file).size() == 0) {
        QString error;
        if (!MakePhoneMovie(file, hevc, false, 0, error, seconds, size, 250))
            QSKIP(qPrintable(QStringLiteral("no encoder for it: ") + error));
    }
    const int pictures = 30 * seconds;
    QVERIFY(MediaPlayer::drainWorker(20000));
    struct Seen
    {
        std::mutex mutex;
        int decoded = 0;        // pictures that went into the decoder
        std::vector<qint64> at; // each picture's place, in the order shown
        bool heldOnce = false;
    };
    auto seen = std::make_shared<Seen>();
    MediaPlayer::decodeHold = [seen, file, held](const QString &path, qint64 ms) {
        if (path != file)
            return;
        bool hold = false;
        {
            std::lock_guard lock(seen->mutex);
            ++seen->decoded;
            hold = held && ms >= 1000 && !std::exchange(seen->heldOnce, true);
        }
        if (hold)
            std::this_thread::sleep_for(std::chrono::seconds(1)); // a machine busy for a second
    };
    MediaPlayer::frameHold = [seen, file](const QString &path, qint64 ms) {
        if (path != file)
            return;
        std::lock_guard lock(seen->mutex);
        seen->at.push_back(ms);
    };
    auto unhook = qScopeGuard([] {
        MediaPlayer::drainWorker(20000);
        MediaPlayer::frameHold = nullptr;
        MediaPlayer::decodeHold = nullptr;
    });
    std::unique_ptr<BusyCores> load;
    if (busy)
        load = std::make_unique<BusyCores>();
    MediaView view;
    view.resize(640, 400);
    view.show();
    double greyest = 0;
    int shownFrames = 0;
    connect(&view, &MediaView::frameShown, &view, [&] {
        ++shownFrames;
        greyest = std::max(greyest, greyShare(view.lastFrame()));
    });
    QSignalSpy end(&view, &MediaView::EndOfStream);
    view.setFileName(file);
    QVERIFY(settled(view, 60000));
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty() || view.failed(), 120000);
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    view.setFileName(QString());
    load.reset();
    QVERIFY(MediaPlayer::drainWorker(20000));

    std::lock_guard lock(seen->mutex);
    QString list;
    qint64 longestStep = 0;
    for (std::size_t i = 0; i < seen->at.size(); ++i) {
        list += QString::number(seen->at[i]) + QLatin1Char(' ');
        if (i > 0)
            longestStep = std::max(longestStep, seen->at[i] - seen->at[i - 1]);
    }
    qInfo("%d of %d pictures decoded, %d shown, longest step %lld ms, greyest picture %.2f grey",
          seen->decoded, pictures, int(seen->at.size()), longestStep, greyest);
    QCOMPARE(seen->decoded, pictures);
    QVERIFY2(shownFrames > 0 && greyest < 0.5, qPrintable(QStringLiteral("a picture %1 grey").arg(greyest)));
    // Once the hold is over the decoder catches up with the clock, leaving out what comes too
    // late, and the picture moves on. (Beside the busy loops a decoder slower than the movie
    // may show few pictures or none after its first: the framework's own skipping leaves out
    // whatever comes too late, never a picture's references.)
    if (held)
        QVERIFY2(seen->at.size() >= 2 && seen->at.back() > 1000,
                 qPrintable(QStringLiteral("the pictures shown: %1").arg(list)));
}

// A page of movies and a tune playing do not make the window's thread share an allocation pool
// with the media threads: a pool is one lock, and a thread waiting for a block waits for
// whichever thread holds it, on a busy machine for one that lost its processor while holding it
// (the window stood still up to a quarter of a second behind a synthesizer's or a decoder's
// threads). The pool of each media thread is read where the player's hooks run on it: the
// workers building a pipeline, and each movie's streaming thread at its first frames.
void TestMedia::mediaThreadsKeepOutOfTheWindowsPool()
{
#if !defined(MNEMORA_GLIBC_POOLS)
    QSKIP("the pools are read from the GNU C library's own allocator");
#else
    struct Pools
    {
        std::mutex mutex;
        std::map<pid_t, quintptr> byThread; // a media thread's kernel id: its pool
    };
    const auto pools = std::make_shared<Pools>();
    const auto note = [pools] {
        const quintptr pool = ownPool();
        std::lock_guard lock(pools->mutex);
        pools->byThread[gettid()] = pool;
    };
    const auto threadsNoted = [pools] {
        std::lock_guard lock(pools->mutex);
        return int(pools->byThread.size());
    };
    QVERIFY(MediaPlayer::drainWorker(20000));
    MediaPlayer::buildHold = [note](const QString &) { note(); };
    MediaPlayer::prerollHold = [note](const QString &) { note(); };
    MediaPlayer::frameHold = [note](const QString &, qint64) { note(); };
    const auto unhook = qScopeGuard([] {
        MediaPlayer::buildHold = nullptr;
        MediaPlayer::prerollHold = nullptr;
        MediaPlayer::frameHold = nullptr;
    });

    QWidget page;
    page.resize(960, 760);
    std::vector<MediaView *> views;
    for (int i = 0; i < 9; ++i) {
        auto *view = new MediaView(&page);
        view->setGeometry((i % 3) * 320, (i / 3) * 250, 310, 240);
        views.push_back(view);
    }
    page.show();
    views.back()->setFileName(m_midi);
    for (int i = 0; i < 8; ++i)
        views[i]->setFileName(m_movie);
    // Eight streaming threads, one for each movie's pictures, and the workers that built them.
    QTRY_VERIFY_WITH_TIMEOUT(threadsNoted() >= 9, 30000);
    const quintptr window = ownPool(); // the window's thread, while they play
    QVERIFY(window != ~quintptr(0));
    for (MediaView *view : views)
        view->setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(30000));

    int sharing = 0;
    int total = 0;
    {
        std::lock_guard lock(pools->mutex);
        for (const auto &[thread, pool] : pools->byThread) {
            QVERIFY(pool != ~quintptr(0));
            ++total;
            if (pool == window)
                ++sharing;
        }
    }
    QVERIFY2(sharing == 0, qPrintable(QStringLiteral("%1 of %2 media threads draw from the window thread's pool")
                                          .arg(sharing)
                                          .arg(total)));
#endif
}

// A phone movie cut short, its index (written last) missing, cannot be shown: the player says
// the file is damaged or incomplete, at once.
void TestMedia::cutMovieIsDamaged_data()
{
    QTest::addColumn<bool>("swallowed"); // the demuxer's error never reaches the bus
    QTest::newRow("the error is said") << false;
    QTest::newRow("the decoder bin swallows the error") << true;
}

// A phone movie cut short (its index missing) fails as damaged, also when GStreamer's decoder
// bin drops the demuxer's error and the load stops with nothing said.
void TestMedia::cutMovieIsDamaged()
{
    REQUIRE_OWN_TIME();
    QFETCH(bool, swallowed);
    const QString whole = mediaFile(QStringLiteral("whole-720.mp4"), phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1280, 720)));
    if (whole.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    const QString cut = m_tmp.filePath(QStringLiteral("cut-720.mp4"));
    QFile::remove(cut);
    {
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray bytes = fileBytes(whole);
        QVERIFY(bytes.indexOf("moov") > bytes.size() / 2); // the index comes last
        out.write(bytes.left(bytes.size() / 2));
    }
    StallingDemuxer::switchOn(swallowed);
    const auto demuxersBack = qScopeGuard([] { StallingDemuxer::switchOn(false); });
    MediaView view;
    view.resize(320, 280);
    view.show();
    QSignalSpy cannot(&view, &MediaView::cannotPlay);
    OwnTimer clock;
    view.setFileName(cut);
    QVERIFY(settled(view));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(cannot.count(), 1);
    QCOMPARE(cannot.first().first().toString(), QStringLiteral("the file is damaged or incomplete"));
    QCOMPARE(view.errorText(), QStringLiteral("the file is damaged or incomplete"));
    QCOMPARE(view.PlayState(), 0);
}

// Fifty tunes chosen one after the other, quickly, as in the music window (some while the last
// is still loading, some right after): the last one chosen plays.
void TestMedia::lastTuneChosenPlays()
{
    const QString m4a = mediaFile(QStringLiteral("quick.m4a"),
                                  QStringLiteral("audiotestsrc num-buffers=400 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 "
                                                 "! audioconvert ! voaacenc ! aacparse ! mp4mux ! filesink location=%1"));
    QVERIFY(!m4a.isEmpty());
    const QStringList tunes{m_mp3, m_longWav, m4a, m_movie};
    for (int round = 0; round < 2; ++round) {
        MediaView view;
        view.resize(300, 60);
        view.show();
        for (int i = 0; i < 50; ++i) {
            const QString tune = tunes.at((i + round) % tunes.size());
            view.setFileName(tune);
            view.Play();
            if (i % 3 != 0)
                QTest::qWait(i % 25);
        }
        const QString last = view.fileName();
        QVERIFY(settled(view));
        QVERIFY2(!view.failed(), qPrintable(view.errorText()));
        QCOMPARE(view.fileName(), last);
        QCOMPARE(view.PlayState(), 2);
        QTRY_VERIFY2_WITH_TIMEOUT(view.currentPosition() > 0.5 || view.player()->status() == MediaPlayer::Status::Ended,
                                  qPrintable(QStringLiteral("round %1: %2 stands at %3 s").arg(round).arg(last).arg(view.currentPosition())),
                                  15000);
    }
    QVERIFY(MediaPlayer::drainWorker(20000));
}

// Players deleted before the workers came to them (a page left at once) build no pipeline: of
// thirty made and deleted at once, the four workers build a few at most.
void TestMedia::deletedPlayersBuildNothing()
{
    QVERIFY(MediaPlayer::drainWorker(20000));
    const int before = MediaPlayer::pipelinesBuilt();
    {
        std::vector<std::unique_ptr<MediaPlayer>> players;
        for (int i = 0; i < 30; ++i)
            players.push_back(std::make_unique<MediaPlayer>(m_movie, MediaPlayer::Content::Movie));
    }
    QVERIFY(MediaPlayer::drainWorker(20000));
    const int built = MediaPlayer::pipelinesBuilt() - before;
    QVERIFY2(built <= 8, qPrintable(QStringLiteral("%1 of 30 built").arg(built)));
    QCOMPARE(MediaPlayer::livePipelines(), 0);
}

// A hook of the player that holds, for one file, each thread reaching it (counted in held) until
// released; on leaving, the threads are let go, the worker drained and the hook taken away.
class HookHold
{
public:
    HookHold(std::function<void(const QString &path)> &hook, const QString &file)
        : m_hook(hook)
    {
        hook = [this, file](const QString &path) {
            if (path != file)
                return;
            held.release();
            while (m_hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
    ~HookHold()
    {
        release();
        MediaPlayer::drainWorker(20000);
        m_hook = nullptr;
    }
    void release() { m_hold = false; }

    QSemaphore held;

private:
    std::function<void(const QString &path)> &m_hook;
    std::atomic_bool m_hold{true};
};

// Six movies whose start hangs (their first frame held) hold none of the workers: a sound set
// meanwhile loads and plays, and the six go at once when their players are deleted.
void TestMedia::heldPrerollsHoldNoWorker()
{
    REQUIRE_OWN_TIME();
    QVERIFY(MediaPlayer::drainWorker(20000));
    HookHold hold(MediaPlayer::prerollHold, m_movie);
    std::vector<std::unique_ptr<MediaPlayer>> movies;
    for (int i = 0; i < 6; ++i)
        movies.push_back(std::make_unique<MediaPlayer>(m_movie, MediaPlayer::Content::Movie, QSize(160, 120)));
    QVERIFY(hold.held.tryAcquire(6, 30000)); // all six are stuck in their start
    MediaView view;
    view.setFileName(m_longWav);
    OwnTimer clock;
    QVERIFY(settled(view, 30000));
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(view.currentPosition() > 0.3, 10000);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("the sound took %1 ms").arg(clock.elapsed())));
    for (const auto &movie : movies)
        QCOMPARE(movie->status(), MediaPlayer::Status::Loading);
    view.setFileName(QString());
    hold.release();
    movies.clear();
    QVERIFY(MediaPlayer::drainWorker(20000));
    QCOMPARE(MediaPlayer::livePipelines(), 0);
}

// Six pipelines whose build does not return (a call that waits on a device without end holds the
// worker running it, as a sound output does on a server that stopped answering) leave the other
// files playing: a worker is added for each one held, and a sound set meanwhile loads and plays.
// Before, four of them held every worker, and nothing else was built till they ended.
void TestMedia::workersHeldByTheirTasksAreReplaced()
{
    QVERIFY(MediaPlayer::drainWorker(20000));
    HookHold hold(MediaPlayer::buildHold, m_movie);
    std::vector<std::unique_ptr<MediaPlayer>> movies;
    for (int i = 0; i < 6; ++i)
        movies.push_back(std::make_unique<MediaPlayer>(m_movie, MediaPlayer::Content::Movie, QSize(160, 120)));
    QVERIFY(hold.held.tryAcquire(4, 30000)); // every worker of the first four is held
    MediaView view;
    view.setFileName(m_longWav);
    QVERIFY(settled(view, 30000));
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(view.currentPosition() > 0.3, 10000);
    QVERIFY(hold.held.tryAcquire(2, 30000)); // the last two are built too, and held
    view.setFileName(QString());
    hold.release();
    movies.clear();
    QVERIFY(MediaPlayer::drainWorker(20000));
    QCOMPARE(MediaPlayer::livePipelines(), 0);
}

// A file waiting for its pipeline to be built (the media framework's first start takes seconds
// on a busy machine when its plugin list is made anew) has not stood still: the view's watch
// does not give it up however often it looks meanwhile, and it plays once built.
void TestMedia::slowFrameworkStartIsNoStandingFile()
{
    QVERIFY(MediaPlayer::drainWorker(20000));
    HookHold hold(MediaPlayer::buildHold, m_movie);
    MediaView view;
    view.resize(320, 280);
    view.show();
    QSignalSpy gaveUp(&view, &MediaView::cannotPlay);
    view.setFileName(m_movie);
    QVERIFY(hold.held.tryAcquire(1, 30000));
    QCOMPARE(view.PlayState(), 2);
    for (int look = 0; look < 2 * ProgressWatch::StillChecks; ++look)
        FireTimer(&view, QStringLiteral("ProgressWatch"));
    QVERIFY2(gaveUp.isEmpty(), qPrintable(gaveUp.isEmpty() ? QString() : gaveUp.at(0).at(0).toString()));
    QVERIFY(!view.failed());
    hold.release();
    QVERIFY(settled(view, 30000));
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(view.currentPosition() > 0.3, 20000);
    view.setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(20000));
    QCOMPARE(MediaPlayer::livePipelines(), 0);
}

void TestMedia::startPlaceSeeksOnlyAway_data()
{
    QTest::addColumn<qint64>("startMs"); // the place asked for before the file has loaded
    QTest::addColumn<int>("seeks");      // seeks handed to the pipeline

    QTest::newRow("its start") << qint64(0) << 0;
    QTest::newRow("half a second in") << qint64(500) << 1;
}

// A movie asked to start at its start while it loads (as a cell starts every movie) is not
// sought there: it plays from where it stands, its first picture decoded once. A place further
// in is sought.
void TestMedia::startPlaceSeeksOnlyAway()
{
    QFETCH(qint64, startMs);
    QFETCH(int, seeks);
    QVERIFY(MediaPlayer::drainWorker(20000));
    std::atomic<int> handed{0};
    MediaPlayer::seekHold = [&](const QString &path) {
        if (path == m_movie)
            ++handed;
    };
    auto release = qScopeGuard([] {
        MediaPlayer::drainWorker(20000);
        MediaPlayer::seekHold = nullptr;
    });
    MediaPlayer player(m_movie, MediaPlayer::Content::Movie, QSize(160, 120));
    player.setPosition(startMs);
    player.play();
    // The one-second movie plays on from there to its end.
    QTRY_VERIFY_WITH_TIMEOUT(player.status() == MediaPlayer::Status::Ended || player.status() == MediaPlayer::Status::Failed,
                             30000);
    QVERIFY2(player.status() != MediaPlayer::Status::Failed, qPrintable(player.errorString()));
    QCOMPARE(handed.load(), seeks);
}

void TestMedia::stillnessRule_data()
{
    QTest::addColumn<int>("positionStep"); // ms the place moves at each look while it moves
    QTest::addColumn<int>("arrivalStep");  // frames and samples come at each look while it moves
    QTest::addColumn<int>("movingLooks");  // looks it moves for (-1: all of them)
    QTest::addColumn<int>("pausedLooks");  // looks it is paused for first
    QTest::addColumn<int>("restartAt");    // the look after which it starts again (0: none)
    QTest::addColumn<int>("toldAt");       // the look at which it is told (0: never)
    QTest::addColumn<QString>("reason");

    const int n = ProgressWatch::StillChecks;
    const QString notStarted = QStringLiteral("the player did not start");
    QTest::newRow("stands from the start") << 0 << 0 << 0 << 0 << 0 << n << notStarted;
    QTest::newRow("frames still come, its place stands") << 0 << 5 << -1 << 0 << 0 << 0 << QString();
    QTest::newRow("its place moves") << 200 << 0 << -1 << 0 << 0 << 0 << QString();
    QTest::newRow("moves, then stands") << 1500 << 3 << 3 << 0 << 0 << 3 + n + 1
                                        << QStringLiteral("the player stopped at 0:04");
    QTest::newRow("paused, then stands") << 0 << 0 << 0 << 5 << 0 << 5 + n << notStarted;
    QTest::newRow("asked to start again while it stands") << 0 << 0 << 0 << 0 << 5 << 5 + n << notStarted;
}

// A file asked to play is given up once it has stood still for the watch's bound: neither its
// place moved nor anything came from it. Frames still coming (a busy machine) and a pause keep
// it; a new start counts afresh.
void TestMedia::stillnessRule()
{
    QFETCH(int, positionStep);
    QFETCH(int, arrivalStep);
    QFETCH(int, movingLooks);
    QFETCH(int, pausedLooks);
    QFETCH(int, restartAt);
    QFETCH(int, toldAt);
    QFETCH(QString, reason);
    QObject owner;
    int look = 0;
    auto *watch = new ProgressWatch(&owner, [&] {
        ProgressWatch::Reading reading;
        reading.playing = look > pausedLooks;
        const int moved = movingLooks < 0 ? look - 1 : std::min(look - 1, movingLooks);
        reading.position = qint64(positionStep) * std::max(moved, 0);
        reading.arrivals = quint64(arrivalStep) * quint64(std::max(moved, 0));
        return reading;
    });
    QSignalSpy told(watch, &ProgressWatch::stood);
    watch->restart();
    for (look = 1; look <= 4 * ProgressWatch::StillChecks && told.isEmpty(); ++look) {
        QVERIFY(FireTimer(&owner, QStringLiteral("ProgressWatch")));
        if (look == restartAt)
            watch->restart();
    }
    if (toldAt == 0) {
        QVERIFY2(told.isEmpty(), qPrintable(told.value(0).value(0).toString()));
        return;
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(look - 1, toldAt);
    QCOMPARE(told.at(0).at(0).toString(), reason);
    // Told once: the watch looks no more until the file starts again.
    QVERIFY(!FireTimer(&owner, QStringLiteral("ProgressWatch")));
}

void TestMedia::standingFileFails_data()
{
    QTest::addColumn<int>("heldAt");     // ms of the picture its pictures are held at; -1: its start
    QTest::addColumn<QString>("reason"); // empty: it has ended

    QTest::newRow("held in its start") << -1 << "the player did not start";
    QTest::newRow("stops on its way") << 480 << "the player stopped at 0:0";
    // The file is 4 s long: held at one of its last pictures.
    QTest::newRow("stands at its end") << 3700 << QString();
}

// A movie that never starts, or that stops on its way, while its player says it plays, is
// given up by the view's watch: it fails once with why, says stopped, never that it ended,
// and its pipeline goes. One that stands at its end (its last pictures late) has ended.
void TestMedia::standingFileFails()
{
    QFETCH(int, heldAt);
    QFETCH(QString, reason);
    // Four seconds of pictures without sound: held pictures hold the file where it is.
    const QString file =
        heldAt >= 0 ? mediaFile(QStringLiteral("silent-180.mp4"),
                                   phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(320, 180), false))
                       : m_movie;
    if (file.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    QVERIFY(MediaPlayer::drainWorker(20000));
    std::atomic_bool hold{true};
    QSemaphore held;
    // By the picture's place in the file, not by a count: a busy machine drops pictures.
    const auto holdAt = [&](const QString &path, qint64 ms) {
        if (path != file || ms < heldAt)
            return;
        held.release();
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    if (heldAt >= 0)
        MediaPlayer::frameHold = holdAt;
    else
        MediaPlayer::prerollHold = [&](const QString &path) { holdAt(path, -1); };
    auto release = qScopeGuard([&] {
        hold = false;
        MediaPlayer::drainWorker(20000);
        MediaPlayer::frameHold = nullptr;
        MediaPlayer::prerollHold = nullptr;
    });
    MediaView view;
    view.resize(320, 280);
    view.show();
    QSignalSpy gaveUp(&view, &MediaView::cannotPlay);
    QSignalSpy ended(&view, &MediaView::EndOfStream);
    view.setFileName(file);
    QVERIFY(held.tryAcquire(1, 30000));
    QCOMPARE(view.PlayState(), 2);
    // Looks at it one after the other: once nothing comes from it any more, ten in a row give
    // it up.
    QTRY_VERIFY_WITH_TIMEOUT((FireTimer(&view, QStringLiteral("ProgressWatch")), !gaveUp.isEmpty() || !ended.isEmpty()),
                             30000);
    if (reason.isEmpty()) {
        QCOMPARE(ended.count(), 1);
        QVERIFY(gaveUp.isEmpty());
        QVERIFY(!view.failed());
        QCOMPARE(view.PlayState(), 1);
        QVERIFY(view.currentPosition() >= view.duration() - MediaView::AtEndMs / 1000.0);
    } else {
        QCOMPARE(gaveUp.count(), 1);
        const QString why = gaveUp.at(0).at(0).toString();
        QVERIFY2(why.startsWith(reason), qPrintable(why));
        QVERIFY(view.failed());
        QCOMPARE(view.errorText(), why);
        QCOMPARE(view.PlayState(), 0);
        QVERIFY(!view.loading());
        QVERIFY(ended.isEmpty());
    }
    hold = false;
    view.setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(20000));
    QCOMPARE(MediaPlayer::livePipelines(), 0);
}

// A file whose first picture takes long to make while its threads work (a sound font read
// before the first note, a decoder on a busy machine) is not given up, however many looks find
// nothing read or decoded yet; once its work gives the picture, it plays.
void TestMedia::workingStartIsNotStanding()
{
    QVERIFY(MediaPlayer::drainWorker(20000));
    std::atomic_bool hold{true};
    std::atomic<qint64> workedNs{0}; // the held thread's processor time so far
    QSemaphore held;
    const QString file = m_movie;
    MediaPlayer::prerollHold = [&](const QString &path) {
        if (path != file)
            return;
        held.release();
        timespec start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        while (hold) { // works, as a slow first picture does
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            workedNs = (now.tv_sec - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec);
        }
    };
    auto release = qScopeGuard([&] {
        hold = false;
        MediaPlayer::drainWorker(20000);
        MediaPlayer::prerollHold = nullptr;
    });
    MediaView view;
    view.resize(320, 280);
    view.show();
    QSignalSpy gaveUp(&view, &MediaView::cannotPlay);
    view.setFileName(file);
    QVERIFY(held.tryAcquire(1, 30000));
    // Three times the looks that give a standing file up, each after 20 ms more of its work.
    for (int look = 0; look < 3 * ProgressWatch::StillChecks; ++look) {
        const qint64 before = workedNs;
        QTRY_VERIFY_WITH_TIMEOUT(workedNs >= before + 20'000'000, 30000);
        QVERIFY(FireTimer(&view, QStringLiteral("ProgressWatch")));
        QVERIFY2(gaveUp.isEmpty(), qPrintable(gaveUp.isEmpty() ? QString() : gaveUp.at(0).at(0).toString()));
    }
    QVERIFY(!view.failed());
    hold = false;
    QTRY_VERIFY_WITH_TIMEOUT(!view.lastFrame().isNull(), 30000);
    QVERIFY2(!view.failed(), qPrintable(view.errorText()));
    QCOMPARE(view.PlayState(), 2);
    view.setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(20000));
}

// A seek asked for while the end is already on its way to the window (the window busy as the
// file ends) is not lost: the player goes on from the new place instead of saying it ended.
void TestMedia::seekJustBeforeTheEndIsKept()
{
    for (int run = 0; run < 4; ++run) {
        MediaPlayer player(m_shortWav, MediaPlayer::Content::Sound);
        QSignalSpy status(&player, &MediaPlayer::statusChanged);
        QTRY_COMPARE_WITH_TIMEOUT(player.status(), MediaPlayer::Status::Ready, 20000);
        player.play();
        // The window's thread is busy past the end: the end report waits in its queue.
        QThread::msleep(1500);
        QCOMPARE(player.status(), MediaPlayer::Status::Ready);
        player.setPosition(100);
        QCOMPARE(player.state(), MediaPlayer::State::Playing);
        QTest::qWait(150);
        QVERIFY2(player.status() != MediaPlayer::Status::Ended, qPrintable(QStringLiteral("run %1").arg(run)));
        QCOMPARE(player.state(), MediaPlayer::State::Playing);
        // It plays on from there to its real end.
        QTRY_VERIFY2_WITH_TIMEOUT(player.status() == MediaPlayer::Status::Ended,
                                  qPrintable(QStringLiteral("run %1: at %2 ms of %3, status %4")
                                                 .arg(run)
                                                 .arg(player.position())
                                                 .arg(player.duration())
                                                 .arg(int(player.status()))),
                                  10000);
        QVERIFY(player.position() >= 300);
    }
}

void TestMedia::seekThatEndsAtOnceStillEnds_data()
{
    QTest::addColumn<bool>("movie");
    QTest::addColumn<int>("fromEnd"); // ms before the end the seek lands; -1: the middle
    QTest::addColumn<bool>("playing");

    for (const bool movie : {true, false}) {
        const char *kind = movie ? "movie" : "sound";
        QTest::addRow("%s, to its end, playing", kind) << movie << 0 << true;
        QTest::addRow("%s, to its end, paused", kind) << movie << 0 << false;
        QTest::addRow("%s, 50 ms before its end, playing", kind) << movie << 50 << true;
        QTest::addRow("%s, to its middle, playing", kind) << movie << -1 << true;
    }
}

// A seek whose segment ends while the worker is still handing it over (a seek to the end, as a
// page does when it starts a movie where it was left, on a busy machine that holds the worker
// up) still ends the file: the end is told, and a page waiting for it goes on. A seek to the
// middle is not taken for an end.
void TestMedia::seekThatEndsAtOnceStillEnds()
{
    QFETCH(bool, movie);
    QFETCH(int, fromEnd);
    QFETCH(bool, playing);
    std::atomic_bool hold{false};
    MediaPlayer::seekHold = [&hold](const QString &) {
        if (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
    };
    const auto release = qScopeGuard([] {
        MediaPlayer::drainWorker(20000);
        MediaPlayer::seekHold = nullptr;
    });
    for (int run = 0; run < 3; ++run) {
        const QString file = movie ? m_movie : m_longWav;
        MediaPlayer player(file, movie ? MediaPlayer::Content::Movie : MediaPlayer::Content::Sound, QSize(160, 120));
        QTRY_COMPARE_WITH_TIMEOUT(player.status(), MediaPlayer::Status::Ready, 20000);
        QVERIFY(player.duration() > 500);
        if (playing)
            player.play();
        hold = true;
        const qint64 target = fromEnd < 0 ? player.duration() / 2 : player.duration() - fromEnd;
        player.setPosition(target);
        if (!playing)
            player.play();
        QVERIFY(MediaPlayer::drainWorker(20000));
        hold = false;
        QTRY_VERIFY2_WITH_TIMEOUT(player.status() == MediaPlayer::Status::Ended,
                                  qPrintable(QStringLiteral("run %1: at %2 ms of %3, status %4, state %5")
                                                 .arg(run)
                                                 .arg(player.position())
                                                 .arg(player.duration())
                                                 .arg(int(player.status()))
                                                 .arg(int(player.state()))),
                                  15000);
        QCOMPARE(player.state(), MediaPlayer::State::Stopped);
        if (fromEnd < 0) {
            // From the middle it played the second half, not a moment of it.
            QVERIFY2(player.position() >= player.duration() - 100, qPrintable(QString::number(player.position())));
        }
    }
}

void TestMedia::exitLeavesNoThreadBehind_data()
{
    QTest::addColumn<int>("quitAfterMs");

    for (int ms : {0, 30, 150, 600, 1500})
        QTest::addRow("ends after %d ms", ms) << ms;
}

// A program that ends while a page of HD movies and a sound load or play, beside a busy loop on
// every core, ends at once and with none of the threads it started left: every pipeline was set
// to its null state and every worker joined, none left inside GStreamer.
void TestMedia::exitLeavesNoThreadBehind()
{
    QFETCH(int, quitAfterMs);
    const QString program = qEnvironmentVariable("MNEMORA_MEDIA_EXIT");
    if (program.isEmpty())
        QSKIP("MNEMORA_MEDIA_EXIT names the program that ends while movies play");
    const QString movie = mediaFile(QStringLiteral("visit-1080.mp4"), phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1920, 1080)));
    if (movie.isEmpty())
        QSKIP("the H.264 encoder is not installed");
    QStringList arguments{QString::number(quitAfterMs)};
    for (int i = 0; i < 7; ++i)
        arguments << movie;
    arguments << m_mp3;
    BusyCores busy;
    QStringList faults;
    for (int run = 0; run < 4; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(program, arguments);
        const bool ended = child.waitForFinished(60000);
        const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
            faults << QStringLiteral("run %1 did not end").arg(run);
            continue;
        }
        const QStringList threads = said.filter(QStringLiteral("thread "));
        if (child.exitCode() != 0 || said.value(said.size() - 1) != QStringLiteral("ended") || !threads.isEmpty())
            faults << QStringLiteral("run %1 (exit %2, %3 ms): %4")
                          .arg(run)
                          .arg(child.exitCode())
                          .arg(clock.elapsed())
                          .arg(said.join(QStringLiteral(", ")))
                   + QStringLiteral("; said on its error output: ") + QString::fromLocal8Bit(child.readAllStandardError());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The sound server hangs under a running program (it stops answering once a tune and a movie
// play through it): the program ends all the same, with exit code 0, leaving behind the threads
// that wait for the server, within the end's own bound: ten seconds at most for the teardowns,
// then two for the workers' ends (in the main thread's own time, with a margin). Before, the end
// waited for them without end.
void TestMedia::exitEndsWhileASoundOutputHangs()
{
    if (noAudio())
        QSKIP("no sound server to hang: the outputs point nowhere");
    const QString program = qEnvironmentVariable("MNEMORA_MEDIA_EXIT");
    if (program.isEmpty())
        QSKIP("MNEMORA_MEDIA_EXIT names the program that ends while movies play");
    // A server of this test's own, so the others' stays; the clients here keep pointing there.
    const QByteArray shared = qgetenv("PULSE_SERVER");
    const QByteArray sharedConfig = qgetenv("PULSE_CLIENTCONFIG");
    const QString folder = m_tmp.filePath(QStringLiteral("hung"));
    QVERIFY(QDir().mkpath(folder));
    SoundServer hung;
    QString error;
    const bool started = hung.start(folder, error);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    qputenv("PULSE_SERVER", shared);
    qputenv("PULSE_CLIENTCONFIG", sharedConfig);
    QVERIFY2(started, qPrintable(error));
    // The program stops the server once both files have loaded, and ends a second and a half
    // later: each plays through the server's output by then, which waits for it.
    env.insert(QStringLiteral("MNEMORA_EXIT_STOP_PID"), QString::number(hung.processId()));
    const ExitRun run = runToItsEnd(program, {QStringLiteral("1500"), m_mp3, m_movie}, env);
    hung.freeze(); // stopped by the program: it is ended with this test
    QVERIFY2(run.ended, "the program did not end while its sound output waited for the server");
    QVERIFY2(run.clean(), qPrintable(run.report()));
    // The outputs did wait for the server: their threads are left behind.
    QVERIFY2(run.said.contains(QStringLiteral("thread ")), qPrintable(run.said));
    const QRegularExpressionMatch took = QRegularExpression(QStringLiteral("^end took (\\d+) ms$"),
                                                            QRegularExpression::MultilineOption)
                                             .match(run.said);
    QVERIFY2(took.hasMatch(), qPrintable(run.said));
    constexpr int endBoundMs = 10000 + 2000;
    const int endMs = took.captured(1).toInt();
    qInfo("the end took %d ms of its own", endMs);
    QVERIFY2(endMs < endBoundMs + 3000,
             qPrintable(QStringLiteral("the end took %1 ms of its own, its bound is %2 ms").arg(endMs).arg(endBoundMs)));
}

// The sound server goes away under a playing movie (it is killed): the movie plays on without
// sound to its end and says so once, in the user's words; it never turns into a file that cannot
// be played (the output's own words were "pa_stream_writable_size() failed: Connection
// terminated" under "Cannot be shown").
void TestMedia::movieOutlivesItsSoundServer()
{
    if (noAudio())
        QSKIP("no sound server to lose: the outputs point nowhere");
    OwnSoundServer own;
    QString error;
    QVERIFY2(own.start(m_tmp.filePath(QStringLiteral("lost")), error), qPrintable(error));
    const QString movie = m_tmp.filePath(QStringLiteral("sounding.avi"));
    if (!QFileInfo::exists(movie))
        QVERIFY2(MakeTestMovie(movie, true, error, 6), qPrintable(error));

    MediaView view;
    view.resize(320, 280);
    view.show();
    QSignalSpy lost(&view, &MediaView::soundLost);
    QSignalSpy cannot(&view, &MediaView::cannotPlay);
    QSignalSpy end(&view, &MediaView::EndOfStream);
    view.setFileName(movie);
    QVERIFY(settled(view));
    QTRY_VERIFY(view.currentPosition() > 0.5);
    own.server.stop();

    QVERIFY(lost.wait(30000));
    QCOMPARE(view.soundNote(), MediaView::soundLostWords());
    QVERIFY(!view.failed());
    QSignalSpy frames(&view, &MediaView::frameShown);
    QVERIFY(frames.wait(30000)); // the pictures go on
    QVERIFY(end.wait(60000));
    QVERIFY2(cannot.isEmpty(), qPrintable(cannot.isEmpty() ? QString() : cannot.first().first().toString()));
    QVERIFY(!view.failed());
    QCOMPARE(lost.count(), 1);
    // The movie played on silently has ended: its button offers to play it again.
    QCOMPARE(view.PlayState(), 0);
    const auto *button = view.findChild<QToolButton *>(QStringLiteral("playButton"));
    QVERIFY(button);
    QCOMPARE(button->icon().pixmap(16).toImage(), view.style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());

    // The next movie plays without sound from the start and says nothing more.
    MediaView next;
    next.resize(320, 280);
    next.show();
    QSignalSpy nextEnd(&next, &MediaView::EndOfStream);
    next.setFileName(m_movie);
    QVERIFY(nextEnd.wait(60000));
    QVERIFY(!next.failed());
    QVERIFY(next.soundNote().isEmpty());
}

// The sound server stops answering (it is stopped, not killed): a movie started then, whether the
// sound output was chosen before or not, plays without sound to its end and says so once; movies
// playing through it when it stops stand a moment, then play on without sound. None turns into a
// file that cannot be played ("the player did not start", after the sound output's wait for the
// server without end), and the pipelines left waiting on the server hold no media worker: a movie
// started afterwards plays.
void TestMedia::soundServerThatStopsAnswering_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("before any output was chosen") << QStringLiteral("fresh");
    QTest::newRow("after a file chose its output") << QStringLiteral("chosen");
    QTest::newRow("under four playing movies") << QStringLiteral("playing");
}

void TestMedia::soundServerThatStopsAnswering()
{
    QFETCH(QString, when);
    if (noAudio())
        QSKIP("no sound server to stop: the outputs point nowhere");
    OwnSoundServer own; // declared first: it ends last, after every player, and lets go the
                        // outputs still waiting on it
    QString error;
    QVERIFY2(own.start(m_tmp.filePath(QStringLiteral("stopped-") + when), error), qPrintable(error));
    const QString movie = m_tmp.filePath(QStringLiteral("sounding.avi"));
    if (!QFileInfo::exists(movie))
        QVERIFY2(MakeTestMovie(movie, true, error, 6), qPrintable(error));

    QWidget page;
    page.resize(960, 300);
    page.show();
    const int count = when == QLatin1String("playing") ? 4 : 1;
    std::vector<MediaView *> views;
    for (int i = 0; i < count; ++i) {
        views.push_back(new MediaView(&page));
        views.back()->setGeometry(i * 240, 0, 230, 280);
        views.back()->show();
    }
    if (when == QLatin1String("chosen")) {
        // A file plays through the server first: its output is the one remembered.
        MediaView first(&page);
        QSignalSpy firstEnd(&first, &MediaView::EndOfStream);
        first.setFileName(m_movie);
        QVERIFY(firstEnd.wait(30000));
        QVERIFY(!first.failed());
    }
    std::vector<std::unique_ptr<QSignalSpy>> lost, cannot, ends;
    QStringList notes; // what each view said over its picture as it lost its sound
    for (MediaView *view : views) {
        QObject::connect(view, &MediaView::soundLost, view, [&notes, view] { notes << view->soundNote(); });
        lost.push_back(std::make_unique<QSignalSpy>(view, &MediaView::soundLost));
        cannot.push_back(std::make_unique<QSignalSpy>(view, &MediaView::cannotPlay));
        ends.push_back(std::make_unique<QSignalSpy>(view, &MediaView::EndOfStream));
    }
    if (when == QLatin1String("playing")) {
        for (MediaView *view : views)
            view->setFileName(movie);
        for (MediaView *view : views)
            QTRY_VERIFY_WITH_TIMEOUT(view->currentPosition() > 0.5, 30000);
        QVERIFY(lost.front()->isEmpty());
        own.server.freeze();
    } else {
        own.server.freeze();
        views.front()->setFileName(movie);
    }

    for (std::size_t i = 0; i < views.size(); ++i) {
        QVERIFY2(ends[i]->count() > 0 || ends[i]->wait(60000),
                 qPrintable(QStringLiteral("view %1 stands at %2 s: %3")
                                .arg(i)
                                .arg(views[i]->currentPosition())
                                .arg(cannot[i]->isEmpty() ? QString() : cannot[i]->first().first().toString())));
        QVERIFY2(cannot[i]->isEmpty(), qPrintable(cannot[i]->isEmpty() ? QString() : cannot[i]->first().first().toString()));
        QVERIFY(!views[i]->failed());
        QCOMPARE(views[i]->currentPosition() >= 5.0, true); // it played on, not skipped to its end
        QCOMPARE(lost[i]->count(), 1);
        // Ended, its button offers to play it again.
        QCOMPARE(views[i]->PlayState(), 0);
        const auto *button = views[i]->findChild<QToolButton *>(QStringLiteral("playButton"));
        QVERIFY(button);
        QCOMPARE(button->icon().pixmap(16).toImage(),
                 views[i]->style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());
    }
    // Said once, in the user's words, by the first view that lost its sound.
    QCOMPARE(notes.count(MediaView::soundLostWords()), 1);
    QCOMPARE(notes.size(), int(views.size()));

    // The next movie plays (silently) while the server still does not answer.
    MediaView next(&page);
    QSignalSpy nextEnd(&next, &MediaView::EndOfStream);
    next.setFileName(m_movie);
    QVERIFY(nextEnd.wait(30000));
    QVERIFY(!next.failed());
}

// The sound server stops answering (it is stopped, not killed) under a page of playing phone
// movies (H.264 with AAC sound, a key picture every 250 pictures): each movie's picture goes on
// within a second and a half of the stop, without sound, and ends with its button offering to
// play it again. The page left while the server still does not answer, what waits on the server
// holds no decoder nor any of its pictures: the threads come back near what they were before the
// page, and the memory too. Before, each movie's pipeline stood with its decoders and threads
// until the server answered again, beside a second one built to play it on without sound, and
// its picture stood for seconds.
void TestMedia::stoppedSoundServerHoldsNoDecoders()
{
    if (noAudio())
        QSKIP("no sound server to stop: the outputs point nowhere");
    const QString movie = m_tmp.filePath(QStringLiteral("phone-360-sound.mp4"));
    QString error;
    if (!QFileInfo::exists(movie) && !MakePhoneMovie(movie, false, false, 0, error, 8, QSize(640, 360), 250))
        QSKIP(qPrintable(error));
    OwnSoundServer own; // ends last, after every player
    QVERIFY2(own.start(m_tmp.filePath(QStringLiteral("stopped-page")), error), qPrintable(error));

    QWidget page;
    page.resize(960, 300);
    page.show();
    std::vector<MediaView *> views;
    for (int i = 0; i < 4; ++i) {
        views.push_back(new MediaView(&page));
        views.back()->setGeometry(i * 240, 0, 230, 280);
        views.back()->show();
    }
    // The framework started and the server's output known, as after any first movie.
    views.front()->setFileName(movie);
    QVERIFY(settled(*views.front(), 60000));
    views.front()->setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(2500); // freed memory handed back
    const qint64 restKb = ProcessStatusValue("VmRSS:");
    const int restThreads = threadCount();
    QVERIFY(restKb > 0 && restThreads > 0);

    std::vector<std::unique_ptr<QSignalSpy>> cannot, ends;
    for (MediaView *view : views) {
        cannot.push_back(std::make_unique<QSignalSpy>(view, &MediaView::cannotPlay));
        ends.push_back(std::make_unique<QSignalSpy>(view, &MediaView::EndOfStream));
        view->setFileName(movie);
    }
    for (MediaView *view : views)
        QTRY_VERIFY_WITH_TIMEOUT(view->currentPosition() > 1.0, 30000);

    // From the stop on, the longest wait of each view for its next picture.
    QElapsedTimer clock;
    std::vector<qint64> lastFrame(views.size(), 0), longestWait(views.size(), 0);
    for (std::size_t i = 0; i < views.size(); ++i)
        connect(views[i], &MediaView::frameShown, &page, [&, i] {
            const qint64 now = clock.elapsed();
            longestWait[i] = std::max(longestWait[i], now - lastFrame[i]);
            lastFrame[i] = now;
        });
    // What the process holds at most while the server does not answer.
    qint64 peakKb = 0;
    int peakThreads = 0;
    QTimer sample;
    connect(&sample, &QTimer::timeout, &sample, [&] {
        peakKb = std::max(peakKb, ProcessStatusValue("VmRSS:"));
        peakThreads = std::max(peakThreads, threadCount());
    });
    sample.start(50);
    clock.start();
    own.server.freeze();

    for (std::size_t i = 0; i < views.size(); ++i) {
        QVERIFY2(ends[i]->count() > 0 || ends[i]->wait(60000),
                 qPrintable(QStringLiteral("view %1 stands at %2 s").arg(i).arg(views[i]->currentPosition())));
        QVERIFY2(cannot[i]->isEmpty(), qPrintable(cannot[i]->isEmpty() ? QString() : cannot[i]->first().first().toString()));
        QCOMPARE(views[i]->PlayState(), 0);
        const auto *button = views[i]->findChild<QToolButton *>(QStringLiteral("playButton"));
        QVERIFY(button);
        QCOMPARE(button->icon().pixmap(16).toImage(),
                 views[i]->style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());
    }
    sample.stop();
    qInfo("with the server stopped: %d threads (%d at rest), %lld MB (%lld MB at rest) at most", peakThreads,
          restThreads, peakKb / 1024, restKb / 1024);
    for (std::size_t i = 0; i < views.size(); ++i) {
        qInfo("view %d: its picture stood %lld ms at most after the stop", int(i), longestWait[i]);
        QVERIFY2(longestWait[i] < 1500,
                 qPrintable(QStringLiteral("view %1's picture stood %2 ms").arg(i).arg(longestWait[i])));
    }

    // The page is left while the server still does not answer.
    for (MediaView *view : views)
        view->setFileName(QString());
    QVERIFY(MediaPlayer::drainWorker(30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(MediaPlayer::livePipelines(), 0);
    // Each output waiting on the server keeps a thread that waits with it; the rest goes.
    const int kept = int(views.size()) + 4;
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= restThreads + kept,
                              qPrintable(QStringLiteral("%1 threads, %2 at rest").arg(threadCount()).arg(restThreads)),
                              20000);
    QTRY_VERIFY2_WITH_TIMEOUT(ProcessStatusValue("VmRSS:") < restKb + 60 * 1024,
                              qPrintable(QStringLiteral("%1 MB after leaving the page, %2 MB at rest")
                                             .arg(ProcessStatusValue("VmRSS:") / 1024)
                                             .arg(restKb / 1024)),
                              20000);
    qInfo("left with the server stopped: %d threads (%d at rest), %lld MB (%lld MB at rest)", threadCount(),
          restThreads, ProcessStatusValue("VmRSS:") / 1024, restKb / 1024);
}

// A pipeline's build takes longer than the end is willing to wait for it (a busy machine, a
// plugin scan in a fresh cache): the end gives up on it, and when the build does finish, the
// worker runs the pipeline's teardown and leaves. Before, the worker found the teardown queued
// behind the ended wait and queued it again without end, holding the workers' lock, and the
// program never ended.
void TestMedia::exitEndsWhenABuildOutlastsTheTeardownsWait()
{
    const QString program = qEnvironmentVariable("MNEMORA_MEDIA_EXIT");
    if (program.isEmpty())
        QSKIP("MNEMORA_MEDIA_EXIT names the program that ends while movies play");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Longer than the end's wait for a task that does not end (five seconds).
    env.insert(QStringLiteral("MNEMORA_EXIT_BUILD_HOLD_MS"), QStringLiteral("6000"));
    const ExitRun run = runToItsEnd(program, {QStringLiteral("300"), m_shortWav}, env);
    QVERIFY2(run.ended, "the program did not end after a build outlasted the end's wait");
    QVERIFY2(run.clean(), qPrintable(run.report()));
}

void TestMedia::coldLoadsInFreshPrograms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("H.264 mp4") << "cold-720.mp4" << phoneMovie(kHigh, QStringLiteral("mp4mux"), QSize(1280, 720));
    QTest::newRow("MJPEG avi") << "clip.avi" << QString();
    QTest::newRow("mp3") << "cold.mp3"
                         << QStringLiteral("audiotestsrc num-buffers=173 samplesperbuffer=1024 ! audioconvert ! lamemp3enc "
                                           "! filesink location=%1");
    QTest::newRow("wav") << "long.wav" << QString();
}

// Each load the first of a fresh program, twenty of each kind, beside a busy loop on every
// core: none hangs, and the window's thread of none stands still for a second.
void TestMedia::coldLoadsInFreshPrograms()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    const QString program = qEnvironmentVariable("MNEMORA_MEDIA_COLDLOAD");
    if (program.isEmpty())
        QSKIP("MNEMORA_MEDIA_COLDLOAD names the one-load program");
    const QString file = description.isEmpty() ? m_tmp.filePath(name) : mediaFile(name, description);
    QVERIFY(QFileInfo(file).isFile());

    std::atomic_bool stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&stop] {
            volatile unsigned long long n = 0;
            while (!stop)
                n = n + 1;
        });
    const auto stopBusy = qScopeGuard([&] {
        stop = true;
        for (std::thread &t : busy)
            t.join();
    });
    const int loads = qEnvironmentVariableIntValue("MNEMORA_COLD_LOADS") > 0 ? qEnvironmentVariableIntValue("MNEMORA_COLD_LOADS") : 20;
    QStringList faults;
    for (int run = 0; run < loads; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, {file});
        const bool ended = child.waitForFinished(60000);
        const QString said = QString::fromUtf8(child.readAll()).trimmed();
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
            faults << QStringLiteral("load %1 hung: %2").arg(run).arg(said);
        } else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            faults << QStringLiteral("load %1 ended with %2: %3").arg(run).arg(child.exitCode()).arg(said);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A movie whose decoder is not installed says which part is missing, in plain words.
void TestMedia::missingDecoderIsNamed()
{
    const QString program = qEnvironmentVariable("MNEMORA_MEDIA_COLDLOAD");
    if (program.isEmpty())
        QSKIP("MNEMORA_MEDIA_COLDLOAD names the one-load program");
    const QString file = mediaFile(QStringLiteral("h265-720.mp4"),
                                   phoneMovie(QStringLiteral("x265enc speed-preset=ultrafast ! h265parse"),
                                              QStringLiteral("mp4mux"), QSize(1280, 720)));
    if (file.isEmpty())
        QSKIP("no H.265 encoder");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // As on a machine without the decoder: it is never chosen.
    env.insert(QStringLiteral("GST_PLUGIN_FEATURE_RANK"), QStringLiteral("avdec_h265:NONE,libde265dec:NONE"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {file});
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAll());
    QCOMPARE(child.exitCode(), 5); // failed to load
    QVERIFY2(said.contains(QStringLiteral("H.265")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("not installed")), qPrintable(said));
}

// GStreamer is loaded when the first movie or sound plays: on a machine without its libraries
// the program still starts, and the load says the player cannot start, in words, without a
// crash or a hang.
// Whether the programs are built with AddressSanitizer, whose runtime must be the first library
// of a program and takes over the loading of libraries itself.
#if defined(__SANITIZE_ADDRESS__)
#define MNEMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MNEMORA_SANITIZED 1
#endif
#endif

void TestMedia::withoutGStreamerNothingPlaysAndItIsSaid()
{
#if !defined(__x86_64__)
    QSKIP("GStreamer is linked with the programs on this processor");
#endif
#if defined(MNEMORA_SANITIZED)
    // The refusing shim stands in for the C library's loading of libraries, ahead of every other
    // library; the sanitizer's runtime claims that place and that loading for itself, and the
    // child ends with the runtime's own status (1), not the player's (5): what the child says
    // tells nothing of the program then.
    QSKIP("the refusing shim cannot be loaded ahead of the sanitizer's runtime");
#endif
    const QString program = qEnvironmentVariable("MNEMORA_MEDIA_COLDLOAD");
    const QString shim = qEnvironmentVariable("MNEMORA_MEDIA_NOGST");
    if (program.isEmpty() || shim.isEmpty())
        QSKIP("MNEMORA_MEDIA_COLDLOAD and MNEMORA_MEDIA_NOGST name the one-load program and the refusing shim");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), shim);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {m_tmp.filePath(QStringLiteral("clip.avi"))});
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAll());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 5); // failed to load
    QVERIFY2(said.contains(QStringLiteral("cannot start")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("GStreamer cannot be loaded")), qPrintable(said));
}

QTEST_MAIN(TestMedia)
#include "tst_media.moc"
