// The movie player, the voice control and the audio output check, against a private sound
// server with a null output (started here, ended by its pid), or, when MNEMORA_TEST_AUDIO is
// "none", with the sound server pointing nowhere: then there is no output and media must
// still play silently to their end. The media are made here: WAV files written by code and
// a one-second AVI (MJPEG and PCM) from gst-launch-1.0.

#include "platform/AudioDevices.h"
#include "platform/MediaView.h"
#include "platform/VoicePlayer.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <sys/prctl.h>

class TestMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void waveOutPresent();

    void moviePlaysRightAfterLoading();
    void movieReachesItsEnd();
    void soundPlays();
    void badFilesFailWithoutHanging_data();
    void badFilesFailWithoutHanging();
    void volumeScale_data();
    void volumeScale();
    void emptyNameReleases();

    void voiceOpenMissingFile();
    void voicePlaysToItsEnd();
    void voiceCloseSupersedesPlay();
    void voiceSecondNoteSupersedesFirst();
    void voiceCommandsNeedAnOpenFile();

private:
    QString writeWav(const QString &name, double seconds);
    bool noAudio() const { return qEnvironmentVariable("MNEMORA_TEST_AUDIO") == QLatin1String("none"); }

    QTemporaryDir m_tmp;
    QProcess m_server;
    QString m_movie;
    QString m_shortWav;
    QString m_longWav;
    QString m_otherWav;
};

QString TestMedia::writeWav(const QString &name, double seconds)
{
    const int rate = 8000;
    const int samples = static_cast<int>(rate * seconds);
    QByteArray data;
    QDataStream pcm(&data, QIODevice::WriteOnly);
    pcm.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i)
        pcm << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(data.size());
    out.writeRawData(data.constData(), data.size());
    const QString path = m_tmp.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return QString();
    return path;
}

void TestMedia::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Never start a sound server of the user's own.
    QFile clientConf(m_tmp.filePath(QStringLiteral("client.conf")));
    QVERIFY(clientConf.open(QIODevice::WriteOnly));
    clientConf.write("autospawn = no\n");
    clientConf.close();
    qputenv("PULSE_CLIENTCONFIG", clientConf.fileName().toUtf8());

    if (noAudio()) {
        qputenv("PULSE_SERVER", ("unix:" + m_tmp.filePath(QStringLiteral("nowhere/native"))).toUtf8());
    } else {
        const QString run = m_tmp.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(run));
        QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString socket = run + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_tmp.filePath(QStringLiteral("config")));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server ends with this test even when the test dies.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=error"),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
        QVERIFY2(m_server.waitForStarted(), "pulseaudio is needed");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 15000);
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    }

    m_shortWav = writeWav(QStringLiteral("short.wav"), 0.4);
    m_longWav = writeWav(QStringLiteral("long.wav"), 6.0);
    m_otherWav = writeWav(QStringLiteral("other.wav"), 0.4);
    QVERIFY(!m_shortWav.isEmpty() && !m_longWav.isEmpty() && !m_otherWav.isEmpty());

    m_movie = m_tmp.filePath(QStringLiteral("clip.avi"));
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=25"),
               QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
               QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("mux."),
               QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=44"),
               QStringLiteral("samplesperbuffer=1000"), QStringLiteral("!"),
               QStringLiteral("audio/x-raw,rate=44100,channels=1,format=S16LE"), QStringLiteral("!"),
               QStringLiteral("mux."), QStringLiteral("avimux"), QStringLiteral("name=mux"),
               QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + m_movie});
    QVERIFY2(gst.waitForFinished(30000), "gst-launch-1.0 is needed");
    QCOMPARE(gst.exitCode(), 0);
    QVERIFY(QFileInfo(m_movie).size() > 1000);
}

void TestMedia::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_server.processId()), SIGTERM);
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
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
    QVERIFY(!view.failed());
    QCOMPARE(view.imageSourceWidth(), 160);
    QCOMPARE(view.imageSourceHeight(), 120);
    QVERIFY(std::abs(view.duration() - 1.0) < 0.1);
    QVERIFY(frames.count() > 0 || frames.wait(5000));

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
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(view.currentPosition() - 0.5) < 0.1, 5000);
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

void TestMedia::soundPlays()
{
    MediaView view;
    QSignalSpy end(&view, &MediaView::EndOfStream);
    view.setFileName(m_shortWav);
    QCOMPARE(view.PlayState(), 2);
    QCOMPARE(view.imageSourceWidth(), 0);
    QVERIFY(end.wait(10000));
}

void TestMedia::badFilesFailWithoutHanging_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("missing") << QByteArray();
    QTest::newRow("garbage") << QByteArray(4096, 'x');
}

void TestMedia::badFilesFailWithoutHanging()
{
    QFETCH(QByteArray, content);
    const QString file = m_tmp.filePath(QStringLiteral("bad-%1.avi").arg(QTest::currentDataTag()));
    if (!content.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    MediaView view;
    QElapsedTimer clock;
    clock.start();
    view.setFileName(file);
    QVERIFY(clock.elapsed() < MediaView::kLoadWaitMs + 1000);
    QCOMPARE(view.PlayState(), 0);
    QVERIFY(view.failed());
    QVERIFY(!view.errorText().isEmpty());
    // The next good file plays.
    view.setFileName(m_shortWav);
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

void TestMedia::voiceOpenMissingFile()
{
    VoicePlayer voice;
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    voice.setFileName(m_tmp.filePath(QStringLiteral("no-note.wav")));
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.error(), int(VoicePlayer::FileNotFound));
    QVERIFY(!voice.errorMessage().isEmpty());
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    QCOMPARE(voice.command(), QStringLiteral("Open"));

    // A file that is no sound fails to open as well.
    QFile junk(m_tmp.filePath(QStringLiteral("junk.wav")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, 'j'));
    junk.close();
    voice.setFileName(junk.fileName());
    voice.setCommand(QStringLiteral("Open"));
    QVERIFY(voice.error() != 0);
    QCOMPARE(voice.mode(), int(VoicePlayer::NotOpen));
    // The control recovers: a good note opens after the failures.
    voice.setFileName(m_shortWav);
    voice.setCommand(QStringLiteral("Open"));
    QCOMPARE(voice.error(), 0);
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
    QVERIFY(done.wait(5000));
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
    QCOMPARE(voice.error(), int(VoicePlayer::UnknownCommand));
    QCOMPARE(voice.command(), QStringLiteral("Record"));
    // Stop of a playing note supersedes it and keeps the file open.
    voice.setFileName(m_longWav);
    voice.setCommand(QStringLiteral("Open"));
    voice.setCommand(QStringLiteral("Play"));
    voice.setCommand(QStringLiteral("Stop"));
    QCOMPARE(voice.mode(), int(VoicePlayer::Stopped));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Superseded));
    voice.setCommand(QStringLiteral("Prev"));
    QCOMPARE(voice.error(), 0);
    voice.setCommand(QStringLiteral("Close"));
}

QTEST_MAIN(TestMedia)
#include "tst_media.moc"
