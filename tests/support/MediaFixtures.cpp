#include "MediaFixtures.h"

#include "platform/media/WaveFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString WriteWave(const QString &path, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return QString();
    return path;
}

QString WriteToneWav(const QString &path, double seconds)
{
    const int rate = 8000;
    const int samples = static_cast<int>(rate * seconds);
    if (WriteWave(path, 1, 1, rate, 16, QByteArray()).isEmpty())
        return QString();
    QByteArray data;
    QDataStream pcm(&data, QIODevice::WriteOnly);
    pcm.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i)
        pcm << qint16(6000 * std::sin(2 * M_PI * 440 * i / rate));
    WaveWriter writer;
    if (!writer.begin(path) || writer.write(data) != data.size() || !writer.finish())
        return QString();
    return path;
}

namespace {
bool runGst(const QStringList &pipeline, QString &error, int timeoutMs = 30000);
}

bool MakeTestMovie(const QString &path, bool withSound, QString &error, int seconds)
{
    QStringList pipeline{QStringLiteral("-q"),
                         QStringLiteral("videotestsrc"),
                         QStringLiteral("num-buffers=%1").arg(25 * seconds),
                         QStringLiteral("!"),
                         QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
                         QStringLiteral("!"),
                         QStringLiteral("jpegenc"),
                         QStringLiteral("!")};
    if (withSound) {
        pipeline << QStringLiteral("mux.") << QStringLiteral("audiotestsrc") << QStringLiteral("num-buffers=%1").arg(44 * seconds)
                 << QStringLiteral("samplesperbuffer=1000") << QStringLiteral("!")
                 << QStringLiteral("audio/x-raw,rate=44100,channels=1,format=S16LE") << QStringLiteral("!")
                 << QStringLiteral("mux.") << QStringLiteral("avimux") << QStringLiteral("name=mux");
    } else {
        pipeline << QStringLiteral("avimux");
    }
    pipeline << QStringLiteral("!") << QStringLiteral("filesink") << QStringLiteral("location=") + path;
    return runGst(pipeline, error);
}

namespace {

bool runGst(const QStringList &pipeline, QString &error, int timeoutMs)
{
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), pipeline);
    if (!gst.waitForFinished(timeoutMs)) {
        error = QStringLiteral("gst-launch-1.0 is needed: ") + gst.errorString();
        return false;
    }
    if (gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0) {
        error = QStringLiteral("gst-launch-1.0 failed with code %1").arg(gst.exitCode());
        return false;
    }
    return true;
}

} // namespace

bool MakeTestMp3(const QString &path, QString &error, double seconds)
{
    const QStringList pipeline = QStringList{QStringLiteral("-q"), QStringLiteral("audiotestsrc")}
        << QStringLiteral("num-buffers=%1").arg(qMax(1, qRound(44.1 * seconds)))
        << QStringLiteral("samplesperbuffer=1000") << QStringLiteral("!")
        << QStringLiteral("audio/x-raw,rate=44100,channels=1") << QStringLiteral("!")
        << QStringLiteral("audioconvert") << QStringLiteral("!") << QStringLiteral("lamemp3enc")
        << QStringLiteral("!") << QStringLiteral("filesink") << QStringLiteral("location=") + path;
    return runGst(pipeline, error);
}

bool MakeTestMp4(const QString &path, QString &error, int seconds, QSize size)
{
    const QStringList pipeline = QStringList{QStringLiteral("-q"), QStringLiteral("videotestsrc")}
        << QStringLiteral("num-buffers=%1").arg(25 * seconds) << QStringLiteral("!")
        << QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,framerate=25/1").arg(size.width()).arg(size.height())
        << QStringLiteral("!")
        << QStringLiteral("x264enc") << QStringLiteral("!") << QStringLiteral("h264parse") << QStringLiteral("!")
        << QStringLiteral("mux.") << QStringLiteral("audiotestsrc") << QStringLiteral("num-buffers=%1").arg(44 * seconds)
        << QStringLiteral("samplesperbuffer=1000") << QStringLiteral("!")
        << QStringLiteral("audio/x-raw,rate=44100,channels=1") << QStringLiteral("!")
        << QStringLiteral("audioconvert") << QStringLiteral("!") << QStringLiteral("voaacenc") << QStringLiteral("!")
        << QStringLiteral("aacparse") << QStringLiteral("!") << QStringLiteral("mux.")
        << QStringLiteral("mp4mux") << QStringLiteral("name=mux") << QStringLiteral("!")
        << QStringLiteral("filesink") << QStringLiteral("location=") + path;
    return runGst(pipeline, error);
}

bool MakeMediaFile(const QString &path, const QString &description, QString &error, int timeoutMs)
{
    // Repeated runs (a test run many times in a row) may keep the made files in a folder named by
    // MNEMORA_TEST_MEDIA_CACHE, keyed by the description, instead of encoding them every run.
    const QString cacheDir = qEnvironmentVariable("MNEMORA_TEST_MEDIA_CACHE");
    QString cached;
    if (!cacheDir.isEmpty()) {
        const QByteArray key = QCryptographicHash::hash(description.toUtf8(), QCryptographicHash::Sha1).toHex();
        cached = QDir(cacheDir).filePath(QString::fromLatin1(key) + QLatin1Char('.') + QFileInfo(path).suffix());
        if (QFileInfo(cached).size() > 0) {
            QFile::remove(path);
            if (QFile::copy(cached, path))
                return true;
        }
    }
    QStringList pipeline{QStringLiteral("-q")};
    pipeline << QProcess::splitCommand(description.arg(path));
    if (!runGst(pipeline, error, timeoutMs))
        return false;
    if (!cached.isEmpty() && QDir().mkpath(cacheDir)) {
        const QString part = cached + QStringLiteral(".part");
        QFile::remove(part);
        if (QFile::copy(path, part))
            QFile::rename(part, cached);
    }
    return true;
}

FifoFixture::FifoFixture(const QString &path, int releaseAfterMs)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    m_ok = ::mkfifo(name.constData(), 0600) == 0;
    if (!m_ok)
        return;
    m_releaser = std::thread([this, name, releaseAfterMs] {
        for (int waited = 0; waited < releaseAfterMs && !m_done; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A writer that does not block: it only succeeds while a reader waits.
        while (!m_done) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

FifoFixture::~FifoFixture()
{
    m_done = true;
    if (m_releaser.joinable())
        m_releaser.join();
    if (m_ok)
        QFile::remove(m_path);
}
