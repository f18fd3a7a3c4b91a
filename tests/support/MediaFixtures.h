#pragma once

// Small media files made by the tests: wave files of any header, a PCM tone, and a one-second
// AVI movie made by gst-launch-1.0.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <thread>

// A wave file at path holding `data` as its samples under a plain 44-byte header of the given
// format (any tag, rate and sample size, so headers the program refuses can be made too), with
// the pad byte after data of odd size. Returns path, or an empty text when it cannot be written.
QString WriteWave(const QString &path, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                  const QByteArray &data);

// A mono 16-bit 8 kHz wave file of a 440 Hz tone lasting `seconds`, its samples written by the
// program's own wave writer; the folders are made as needed. Returns path, or an empty text.
QString WriteToneWav(const QString &path, double seconds);

// A 160x120 AVI of 25 MJPEG frames a second, one second long unless told, with a mono PCM
// sound track when withSound. False with error when gst-launch-1.0 is missing or fails.
bool MakeTestMovie(const QString &path, bool withSound, QString &error, int seconds = 1);

// A short MP3 of a tone (mono, 44.1 kHz) made by gst-launch-1.0's LAME encoder.
bool MakeTestMp3(const QString &path, QString &error, double seconds = 0.5);

// An MP4 of H.264 pictures (160x120 unless a size is given) and an AAC sound track, one second
// long unless told, made by gst-launch-1.0 (x264 and the VisualOn AAC encoder).
bool MakeTestMp4(const QString &path, QString &error, int seconds = 1, QSize size = QSize(160, 120));

// A media file made by gst-launch-1.0 from a pipeline description whose last element is a
// filesink; "%1" in it stands for path. Waits at most timeoutMs (big movies take a while).
bool MakeMediaFile(const QString &path, const QString &description, QString &error, int timeoutMs = 240000);

// Writes a turn into the display matrix of every video track of an MP4 or QuickTime file, as
// a phone does for a movie filmed upright: the pictures stay stored as the sensor gave them and
// the matrix says to turn them by degrees (0, 90, 180 or 270) clockwise for showing. False when
// the file holds no video track header.
bool SetMovieRotation(const QString &path, int degrees);

// A two-second movie of colour bars stored 320x180 as a sensor gives it (H.264 in MP4, or HEVC in
// QuickTime when hevc), its display matrix turning it by degrees clockwise for showing. False,
// with error, when an encoder is missing.
bool MakeTurnedMovie(const QString &path, int degrees, bool hevc, QString &error);
// A phone's movie: moving colour bars, 30 pictures a second, in H.264 (MP4) or HEVC (MP4, or
// QuickTime when quickTime, as a phone writes it), with a stereo AAC sound track, its display
// matrix turning it by degrees clockwise; `seconds` long, stored at size, a key picture every
// keyEvery pictures (0: every 30 in H.264, the encoder's own 250 in HEVC; phones and cameras
// often write one every 250). False, with error, when no encoder for it is installed.
bool MakePhoneMovie(const QString &path, bool hevc, bool quickTime, int degrees, QString &error, int seconds = 3,
                    QSize size = QSize(640, 360), int keyEvery = 0);
// Whether frame shows such a movie's bars standing as the turn says: their white end where the
// stored picture's top left turns to, the yellow bar beside the white, their blue end where its
// top right does. why: what shows.
bool BarsStandTurned(const QImage &frame, int degrees, QString *why = nullptr);

// A FIFO at path, for code that must never open one. Should the code open it anyway, a writer
// opens and closes it after releaseAfterMs, so the blocked reader goes on and the test ends
// (and fails on its time) rather than hanging. Removed with the object.
class FifoFixture
{
public:
    explicit FifoFixture(const QString &path, int releaseAfterMs = 3000);
    ~FifoFixture();
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_ok = false;
    std::atomic_bool m_done{false};
    std::thread m_releaser;
};
