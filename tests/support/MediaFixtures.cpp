/*
 * Makes the sound and movie files the tests use and judges frames taken from them. Wave files are
 * written byte by byte or through WaveWriter, while the other formats come from pipelines run by
 * gst-launch-1.0, which must be installed with the encoders named. Turned movies are encoded
 * upright and then get a rotation patched into their track header, so that a player has to do the
 * turning; BarsStandTurned() tells from three colour bars whether it did. FifoFixture lays down a
 * named pipe whose blocked reader is let go after a set time.
 */
#include "MediaFixtures.h"

#include "platform/media/WaveFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointF>
#include <QColor>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Returns the path, or an empty string when the file cannot be written. The tag and the data are
// not checked against each other, so a test can describe any format it likes.
QString WriteWave(const QString &path, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                  const QByteArray &data)
{
    // Bytes for one sample of all channels: 2 channels of 16 bits give 4, and at 44100 Hz a byte
    // rate of 176400.
    const quint16 align = quint16(channels * bits / 8);
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // Counts everything after this field, the pad byte included, while the data chunk's own size
    // leaves the pad out. With 3 bytes of data this is 40, the data size is 3 and the file has 48
    // bytes.
    out << quint32(36 + data.size() + (data.size() & 1));
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << tag << channels << rate << quint32(rate * align) << align << bits;
    out.writeRawData("data", 4);
    out << quint32(data.size());
    out.writeRawData(data.constData(), int(data.size()));
    // RIFF chunks start at even offsets, so odd data is followed by one zero byte.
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
    // WaveWriter is given a path and no format, so a wave file without samples goes down first:
    // PCM, one channel, 16 bits.
    if (WriteWave(path, 1, 1, rate, 16, QByteArray()).isEmpty())
        return QString();
    QByteArray data;
    QDataStream pcm(&data, QIODevice::WriteOnly);
    pcm.setByteOrder(QDataStream::LittleEndian);
    // 2 * M_PI makes the whole product a double, so i / rate is not cut to a whole number. Half a
    // second gives 4000 samples, 8000 bytes.
    for (int i = 0; i < samples; ++i)
        pcm << qint16(6000 * std::sin(2 * M_PI * 440 * i / rate));
    WaveWriter writer;
    if (!writer.begin(path) || writer.write(data) != data.size() || !writer.finish())
        return QString();
    return path;
}

namespace {
// Declared early for MakeTestMovie(). The default time limit stands here and may not be repeated
// at the definition.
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
    // "mux." refers to the element named at the end of the pipeline: pictures and sound both run
    // into the one avimux. 44 buffers of 1000 samples make 44000 of the 44100 samples in a second,
    // so the sound ends a little before the pictures.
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
    // False both when the program cannot be started and when it overruns the limit; errorString()
    // tells which. In the second case the QProcess destructor kills it on return.
    if (!gst.waitForFinished(timeoutMs)) {
        error = QStringLiteral("gst-launch-1.0 is needed: ") + gst.errorString();
        return false;
    }
    // The exit code means nothing after a crash, so the exit status is tested first.
    if (gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0) {
        error = QStringLiteral("gst-launch-1.0 failed with code %1").arg(gst.exitCode());
        return false;
    }
    return true;
}

} // namespace

// The length is rounded to buffers of 1000 samples: 0.5 s gives 22 of them. At least one is asked
// for, since 0.01 s would round to none.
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

// The fixed I420 format keeps the encoder from being offered another colour layout by the test
// source. Nothing is cached here, so each call encodes anew.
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

// The description is a pipeline with %1 where the path goes. The path is filled in before the text
// is split at spaces, so it must hold no spaces or quotes.
bool MakeMediaFile(const QString &path, const QString &description, QString &error, int timeoutMs)
{
    // Repeated runs (a test run many times in a row) may keep the made files in a folder named by
    // MNEMORA_TEST_MEDIA_CACHE, keyed by the description, instead of encoding them every run.
    const QString cacheDir = qEnvironmentVariable("MNEMORA_TEST_MEDIA_CACHE");
    QString cached;
    if (!cacheDir.isEmpty()) {
        // Hashed before the path is filled in, so the same recipe finds its cached file whatever
        // path is asked for.
        const QByteArray key = QCryptographicHash::hash(description.toUtf8(), QCryptographicHash::Sha1).toHex();
        cached = QDir(cacheDir).filePath(QString::fromLatin1(key) + QLatin1Char('.') + QFileInfo(path).suffix());
        // A missing file has size 0 as well, so this covers both no entry and an empty one.
        if (QFileInfo(cached).size() > 0) {
            // QFile::copy() does not overwrite, so an old file has to go first. When the copy
            // fails, the file is encoded after all.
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
        // Copied under another name and renamed once complete, so a run cut off in the middle
        // leaves no half file under the cached name. Failures here are ignored: the file asked for
        // is already made.
        const QString part = cached + QStringLiteral(".part");
        QFile::remove(part);
        if (QFile::copy(path, part))
            QFile::rename(part, cached);
    }
    return true;
}

// Searches the file for track headers and overwrites their matrix in place. The file keeps its
// length, so offsets stored elsewhere in it still hold. Returns false, with the file untouched,
// when no track has a picture width.
bool SetMovieRotation(const QString &path, int degrees)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    // The matrix's a, b, c, d in 16.16 fixed point: 90 degrees is (0, 1, -1, 0).
    qint32 a = 1, b = 0, c = 0, d = 1;
    // Brings negative angles into range: -90 becomes 270. An angle that is no quarter turn keeps
    // the identity matrix.
    switch (((degrees % 360) + 360) % 360) {
    case 90: a = 0, b = 1, c = -1, d = 0; break;
    case 180: a = -1, b = 0, c = 0, d = -1; break;
    case 270: a = 0, b = -1, c = 1, d = 0; break;
    default: break;
    }
    // In 16.16 fixed point 1 becomes 0x00010000 and -1 becomes 0xFFFF0000. The last entry is 1.0
    // in 2.30 fixed point, as the format has it for that column.
    const quint32 matrix[9] = {quint32(a) << 16, quint32(b) << 16, 0, quint32(c) << 16, quint32(d) << 16, 0, 0, 0,
                               0x40000000u};
    // The step through quint8 stops a byte of 0x80 or more from being sign-extended and spoiling
    // the higher bits.
    const auto be32 = [&data](qsizetype at) {
        return (quint32(quint8(data[at])) << 24) | (quint32(quint8(data[at + 1])) << 16)
               | (quint32(quint8(data[at + 2])) << 8) | quint32(quint8(data[at + 3]));
    };
    bool written = false;
    for (qsizetype at = data.indexOf("tkhd"); at >= 0; at = data.indexOf("tkhd", at + 4)) {
        // After the type: version and flags, times, track id, reserved, duration (version 1
        // doubles the times and the duration), 8 reserved, layer, group, volume, reserved.
        const bool wide = quint8(data[at + 4]) == 1;
        // For version 0 this is 44 bytes after the start of "tkhd", for version 1 it is 56. The
        // matrix takes 36 bytes and is followed by width and height, 4 bytes each, hence the 44
        // tested next.
        const qsizetype matrixAt = at + 4 + 4 + (wide ? 32 : 20) + 8 + 8;
        if (matrixAt + 44 > data.size() || be32(matrixAt + 36) == 0)
            continue; // a sound track: no picture width
        // Stored with the highest byte first, by shifts of 24, 16, 8 and 0.
        for (int i = 0; i < 9; ++i)
            for (int byte = 0; byte < 4; ++byte)
                data[matrixAt + 4 * i + byte] = char(matrix[i] >> (24 - 8 * byte));
        written = true;
    }
    if (!written)
        return false;
    return file.seek(0) && file.write(data) == data.size();
}

// Two seconds of colour bars, 320x180 as stored whatever the angle. HEVC goes into a QuickTime
// container, H.264 into MP4.
bool MakeTurnedMovie(const QString &path, int degrees, bool hevc, QString &error)
{
    const QString bars = QStringLiteral("videotestsrc num-buffers=50 pattern=smpte "
                                        "! video/x-raw,format=I420,width=320,height=180,framerate=25/1 ! ");
    const QString description =
        bars + (hevc ? QStringLiteral("x265enc speed-preset=ultrafast ! h265parse ! qtmux ! filesink location=%1")
                     : QStringLiteral("x264enc speed-preset=ultrafast ! h264parse ! mp4mux ! filesink location=%1"));
    QFile::remove(path);
    if (!MakeMediaFile(path, description, error))
        return false;
    // Patched after MakeMediaFile() has filled its cache, so the cached file stays upright and
    // serves every angle.
    if (!SetMovieRotation(path, degrees)) {
        error = QStringLiteral("no video track header in ") + path;
        return false;
    }
    return true;
}

bool MakePhoneMovie(const QString &path, bool hevc, bool quickTime, int degrees, QString &error, int seconds, QSize size,
                    int keyEvery)
{
    // The numbers are filled in here, which leaves the %1 of the file's location as the only place
    // marker when MakeMediaFile() puts in the path.
    const QString pictures =
        QStringLiteral("videotestsrc num-buffers=%1 pattern=smpte horizontal-speed=8 "
                       "! video/x-raw,format=I420,width=%2,height=%3,framerate=30/1 ! ")
            .arg(30 * seconds)
            .arg(size.width())
            .arg(size.height());
    // The encoders a phone's movie is made with here, the first one installed: x264 or x265,
    // else another H.264 encoder.
    QStringList encoders;
    // With keyEvery 0 the HEVC encoder keeps its own key frame spacing, while H.264 gets a key
    // frame every 30 pictures, one a second.
    if (hevc) {
        encoders << (keyEvery > 0 ? QStringLiteral("x265enc speed-preset=ultrafast key-int-max=%1 ! h265parse").arg(keyEvery)
                                  : QStringLiteral("x265enc speed-preset=ultrafast ! h265parse"));
    } else {
        const int every = keyEvery > 0 ? keyEvery : 30;
        encoders << QStringLiteral("x264enc speed-preset=superfast key-int-max=%1 ! h264parse").arg(every)
                 << QStringLiteral("openh264enc gop-size=%1 ! h264parse").arg(every);
    }
    // Rounded up to whole buffers so that the sound is not shorter than asked: 2 s are 96000
    // samples, or 93.75 buffers, and 94 are made.
    const QString sound = QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=1024 "
                                         "! audio/x-raw,rate=48000,channels=2 ! audioconvert ! voaacenc ! aacparse")
                              .arg((48000 * seconds + 1023) / 1024);
    bool made = false;
    for (const QString &encoder : std::as_const(encoders)) {
        const QString description = pictures + encoder + QStringLiteral(" ! queue ! mux. ") + sound
                                    + QStringLiteral(" ! queue ! mux. ")
                                    + (quickTime ? QStringLiteral("qtmux") : QStringLiteral("mp4mux"))
                                    + QStringLiteral(" name=mux ! filesink location=%1");
        // Clears what a failed encoder may have left before the next one tries. error can still
        // hold the first one's message after the second succeeds, so callers must go by the
        // result.
        QFile::remove(path);
        made = MakeMediaFile(path, description, error);
        if (made)
            break;
    }
    if (!made)
        return false;
    if (degrees % 360 != 0 && !SetMovieRotation(path, degrees)) {
        error = QStringLiteral("no video track header in ") + path;
        return false;
    }
    return true;
}

namespace {

// Where a point of the stored picture shows once it is turned clockwise by degrees (as
// fractions of the width and height).
QPointF turnedPoint(QPointF stored, int degrees)
{
    // By 90 degrees the point (0.04, 0.2) near the upper left goes to (0.8, 0.04) near the upper
    // right. Since these are fractions, a frame shown at another size works as well.
    switch (((degrees % 360) + 360) % 360) {
    case 90: return {1 - stored.y(), stored.x()};
    case 180: return {1 - stored.x(), 1 - stored.y()};
    case 270: return {stored.y(), 1 - stored.x()};
    default: return stored;
    }
}

QRgb colourAt(const QImage &image, QPointF at)
{
    // A fraction of 1 would fall one past the last pixel: 320 is brought back to 319. The image
    // must not be null.
    return image.pixel(std::clamp(int(at.x() * image.width()), 0, image.width() - 1),
                       std::clamp(int(at.y() * image.height()), 0, image.height() - 1));
}

} // namespace

bool BarsStandTurned(const QImage &frame, int degrees, QString *why)
{
    if (frame.isNull()) {
        if (why)
            *why = QStringLiteral("no frame");
        return false;
    }
    // The pattern's upper part has seven bars of equal width, white first and blue last. 0.04 and
    // 0.96 lie inside the outer two, and 1.5 / 7 below is the middle of the second.
    const QRgb white = colourAt(frame, turnedPoint({0.04, 0.2}, degrees));
    const QRgb blue = colourAt(frame, turnedPoint({0.96, 0.2}, degrees));
    const int spread = std::max({qRed(white), qGreen(white), qBlue(white)}) - std::min({qRed(white), qGreen(white), qBlue(white)});
    // The limits are loose, because the white bar is not full white and encoding shifts colours;
    // the small spread is what tells grey from a coloured bar.
    const bool whitish = qRed(white) > 120 && qGreen(white) > 120 && qBlue(white) > 120 && spread < 60;
    const bool bluish = qBlue(blue) > 100 && qRed(blue) < 90 && qGreen(blue) < 90;
    // The yellow bar beside the white one: the grey noise patch at the stored picture's bottom
    // right can pass for white, so that a picture left unturned would pass for one turned by 180.
    const QRgb yellow = colourAt(frame, turnedPoint({1.5 / 7, 0.3}, degrees));
    const bool yellowish = qRed(yellow) > 150 && qGreen(yellow) > 150 && qBlue(yellow) < 90;
    // Filled in on success too, so the result decides and not whether this text is empty.
    if (why)
        *why = QStringLiteral("%1x%2, white end %3, yellow bar %4, blue end %5")
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(QColor(white).name(), QColor(yellow).name(), QColor(blue).name());
    return whitish && yellowish && bluish;
}

// mkfifo() fails when something already stands at the path; then no thread is started and the
// destructor leaves that path alone.
FifoFixture::FifoFixture(const QString &path, int releaseAfterMs)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    m_ok = ::mkfifo(name.constData(), 0600) == 0;
    if (!m_ok)
        return;
    m_releaser = std::thread([this, name, releaseAfterMs] {
        // Waits in steps of 20 ms so that the destructor need not sit out the whole time.
        for (int waited = 0; waited < releaseAfterMs && !m_done; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A writer that does not block: it only succeeds while a reader waits.
        while (!m_done) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            // Opening lets the blocked reader's open return, and closing at once gives it the end
            // of the file. The loop goes on, so later readers are let go as well.
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

FifoFixture::~FifoFixture()
{
    // The order matters: the flag ends the thread's loops, the join waits until it no longer uses
    // this object, and only then is the pipe removed. No reader is let go after this, so none
    // should still be waiting.
    m_done = true;
    if (m_releaser.joinable())
        m_releaser.join();
    if (m_ok)
        QFile::remove(m_path);
}
