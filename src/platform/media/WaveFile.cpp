/*
 * Reads the header of a RIFF/WAVE file by walking its chunks, maps the format found there to a Qt
 * audio format, and records sample data into such a file. A writer goes through begin(), any
 * number of writes and finish(): begin() takes the layout from ReadWaveInfo and positions the
 * file, each write counts its bytes, and finish() derives the new sizes from that count. The
 * device's own open state marks a recording in progress.
 */
#include "platform/media/WaveFile.h"

#include <QAudioFormat>
#include <QFileInfo>
#include <QtEndian>

namespace {

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

bool writeLe32(QFile &file, qint64 at, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return file.seek(at) && file.write(bytes, 4) == 4;
}

} // namespace

WaveInfo ReadWaveInfo(const QString &path)
{
    WaveInfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    const QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return info;
    info.riffSize = le32(head.constData() + 4);
    bool haveFormat = false;
    qint64 at = 12;
    // Chunks follow one another, each padded to an even size.
    while (file.seek(at)) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            break;
        const quint32 size = le32(chunk.constData() + 4);
        const QByteArray id = chunk.left(4);
        if (id == "fmt ") {
            const QByteArray fmt = file.read(16);
            if (size < 16 || fmt.size() != 16)
                return info;
            info.formatTag = le16(fmt.constData());
            info.channels = le16(fmt.constData() + 2);
            info.sampleRate = le32(fmt.constData() + 4);
            info.blockAlign = le16(fmt.constData() + 12);
            info.bitsPerSample = le16(fmt.constData() + 14);
            haveFormat = true;
        } else if (id == "data") {
            info.dataOffset = at + 8;
            info.dataSize = size;
            // The walk ends at the data chunk, so a format chunk placed after it is not seen and
            // the file counts as invalid.
            info.valid = haveFormat && info.channels > 0 && info.blockAlign > 0 && info.sampleRate > 0;
            return info;
        }
        // Widening to 64 bits keeps a huge size field from wrapping the position. A chunk of size
        // 5 advances by 8 + 5 + 1 = 14.
        at += 8 + qint64(size) + (size & 1);
    }
    return info;
}

QAudioFormat WaveAudioFormat(const WaveInfo &info)
{
    QAudioFormat format;
    if (!info.valid)
        return format;
    const bool pcm = info.formatTag == 1 || info.formatTag == 0xFFFE;
    QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
    if (pcm && info.bitsPerSample == 8)
        sample = QAudioFormat::UInt8;
    else if (pcm && info.bitsPerSample == 16)
        sample = QAudioFormat::Int16;
    else if (pcm && info.bitsPerSample == 32)
        sample = QAudioFormat::Int32;
    else if (info.formatTag == 3 && info.bitsPerSample == 32)
        sample = QAudioFormat::Float;
    // Frames must be tightly packed: 16-bit stereo needs a blockAlign of 2 * 16 / 8 = 4.
    if (sample == QAudioFormat::Unknown || info.blockAlign != info.channels * info.bitsPerSample / 8)
        return format;
    format.setSampleRate(int(info.sampleRate));
    format.setChannelCount(info.channels);
    format.setSampleFormat(sample);
    return format;
}

WaveWriter::WaveWriter(QObject *parent)
    : QIODevice(parent)
{
}

WaveWriter::~WaveWriter()
{
    if (isOpen())
        finish();
}

bool WaveWriter::begin(const QString &path, qint64 fromByte)
{
    if (isOpen())
        finish();
    m_info = ReadWaveInfo(path);
    m_written = 0;
    m_failed = false;
    if (!m_info.valid) {
        setErrorString(QStringLiteral("The file is not a wave file: ") + path);
        return false;
    }
    // Never past the data the file holds, and on a frame's first byte.
    const qint64 available = qMin<qint64>(m_info.dataSize, QFileInfo(path).size() - m_info.dataOffset);
    // The header may claim more data than the file has, so the smaller figure bounds the start.
    // With blockAlign 4, byte 1003 then rounds down to 1000.
    m_dataStart = qBound<qint64>(0, fromByte, qMax<qint64>(available, 0));
    m_dataStart -= m_dataStart % m_info.blockAlign;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadWrite) || !m_file.seek(m_info.dataOffset + m_dataStart)) {
        setErrorString(m_file.errorString());
        m_file.close();
        return false;
    }
    return open(QIODevice::WriteOnly);
}

qint64 WaveWriter::readData(char *, qint64)
{
    return -1;
}

qint64 WaveWriter::writeData(const char *data, qint64 size)
{
    const qint64 done = m_file.write(data, size);
    if (done != size) {
        // Stays set until the next begin(), so one short write makes finish() return false.
        m_failed = true;
        setErrorString(m_file.errorString());
    }
    if (done > 0)
        m_written += done;
    return done;
}

bool WaveWriter::finish()
{
    if (!isOpen())
        return false;
    // Closes only the device; m_file stays open for the steps below.
    close();
    const qint64 data = dataBytes();
    const qint64 end = m_info.dataOffset + data;
    // The limit keeps both 32-bit size fields from wrapping. After a failed write, the cut and the
    // header updates are all skipped.
    bool ok = !m_failed && data <= 0xFFFFFFFFLL - m_info.dataOffset;
    // A chunk of odd size is followed by one pad byte, which the RIFF size counts.
    ok = ok && m_file.resize(end);
    if (ok && (data & 1))
        ok = m_file.seek(end) && m_file.write("\0", 1) == 1;
    ok = ok && writeLe32(m_file, m_info.dataOffset - 4, quint32(data));
    // Must follow the pad byte: with data at 44 and 1001 bytes, the file is 1046 long and the RIFF
    // size 1038.
    ok = ok && writeLe32(m_file, 4, quint32(m_file.size() - 8));
    // QFile buffers writes, so a full disk may show only here.
    ok = ok && m_file.flush();
    if (!ok && errorString().isEmpty())
        setErrorString(m_file.errorString());
    m_file.close();
    m_info = ReadWaveInfo(m_file.fileName());
    return ok;
}
