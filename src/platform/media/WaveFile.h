#pragma once

// PCM wave files as the voice recorder keeps them: the format read from a file's header (the
// recording template fixes the format of every recording), and a writer that records into an
// existing wave file from a byte of its data on, replacing the rest, and fixes the header's
// sizes when it finishes.

#include <QFile>
#include <QIODevice>
#include <QString>

class QAudioFormat;

struct WaveInfo
{
    bool valid = false;        // a RIFF/WAVE file with a format chunk and a data chunk
    quint16 formatTag = 0;     // 1 PCM, 3 float, 0xFFFE extensible
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 blockAlign = 0;    // bytes per frame
    quint16 bitsPerSample = 0;
    qint64 dataOffset = 0;     // position of the first data byte in the file
    quint32 dataSize = 0;      // the data chunk's size field
    quint32 riffSize = 0;      // the RIFF chunk's size field
};

// Reads the header of a wave file; valid is false when it is none.
WaveInfo ReadWaveInfo(const QString &path);

// The sample format of the header for the sound devices; an invalid QAudioFormat for a file
// whose samples they cannot take (compressed, or sizes other than 8, 16 and 32 bits).
QAudioFormat WaveAudioFormat(const WaveInfo &info);

// Writes sample data into an existing wave file: from `fromByte` of its data on (rounded down
// to a whole frame), everything after is replaced by what is written. finish() cuts the file
// after the last byte written, adds the pad byte RIFF asks after a data chunk of odd size, and
// writes the RIFF and data sizes. The data chunk must be the file's last chunk; chunks after it
// are dropped. A device for the sound input to write into.
class WaveWriter : public QIODevice
{
    Q_OBJECT

public:
    explicit WaveWriter(QObject *parent = nullptr);
    ~WaveWriter() override;

    // Opens path (a wave file) for writing; false with errorString() when it cannot.
    bool begin(const QString &path, qint64 fromByte = 0);
    // Fixes the header and closes; false when the file could not be completed.
    bool finish();

    // Bytes of sample data the file holds now (those kept before fromByte included).
    qint64 dataBytes() const { return m_dataStart + m_written; }
    const WaveInfo &info() const { return m_info; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QFile m_file;
    WaveInfo m_info;
    qint64 m_dataStart = 0; // data bytes kept before the first written one
    qint64 m_written = 0;
    bool m_failed = false;
};
