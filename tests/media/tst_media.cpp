// The movie player, the voice control and the audio output check, against a private sound
// server with a null output (started here, ended by its pid), or, when MNEMORA_TEST_AUDIO is
// "none", with the sound server pointing nowhere: then there is no output and media must
// still play silently to their end. The media are made here: WAV files written by code and
// a one-second AVI (MJPEG and PCM) from gst-launch-1.0.

#include "AlbumFixture.h"
#include "platform/AudioDevices.h"
#include "platform/MediaView.h"
#include "platform/VoicePlayer.h"
#include "platform/WaveFile.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtEndian>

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

    void waveWriterFixesSizes_data();
    void waveWriterFixesSizes();
    void waveFormatFromHeader_data();
    void waveFormatFromHeader();
    void voiceRecordRefused_data();
    void voiceRecordRefused();
    void voiceRecordsPausesAndSaves();

private:
    // A wave file of the given format holding `data` as its samples.
    QString writeWave(const QString &name, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                      const QByteArray &data);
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

QString TestMedia::writeWave(const QString &name, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                             const QByteArray &data)
{
    const quint16 align = quint16(channels * bits / 8);
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data.size() + (data.size() & 1));
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << tag << channels << rate << quint32(rate * align) << align << bits;
    out.writeRawData("data", 4);
    out << quint32(data.size());
    out.writeRawData(data.constData(), int(data.size()));
    if (data.size() & 1)
        out << quint8(0);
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
                        QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                        // The null output's monitor as an input the devices list (they leave
                        // monitors out): recordings take what the output plays, silence mostly.
                        QStringLiteral("-L"),
                        QStringLiteral("module-remap-source master=null.monitor source_name=null_input"),
                        QStringLiteral("-L"),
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
    QVERIFY(done.wait(5000));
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
            voice.setFileName(note);
            voice.setCommand(QStringLiteral("Save"));
            QCOMPARE(voice.error(), int(VoicePlayer::CannotSave));
            QVERIFY(former.open(QIODevice::ReadOnly));
            QCOMPARE(former.readAll(), QByteArray("former note"));
            former.close();
        }
    }
    voice.setFileName(note);
    voice.setCommand(QStringLiteral("Save"));
    QVERIFY2(voice.error() == 0, qPrintable(voice.errorMessage()));
    QVERIFY(former.open(QIODevice::ReadOnly));
    QCOMPARE(former.readAll(), recorded);
    voice.setCommand(QStringLiteral("Close"));
}

QTEST_MAIN(TestMedia)
#include "tst_media.moc"
