#pragma once

// What the scanner helper program (scanhelper/main.cpp) writes on its standard output for
// ScannerSource. SANE runs in that program alone: a backend that stalls, or wedges its own
// threads (some end their reader thread at any instruction, which can leave a lock held for
// good), takes only the helper with it, and the album program ends the helper.
//
// The output is a run of records, each a tag, the payload's length and the payload (QDataStream).

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <optional>

namespace ScannerWire {

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// The helper's commands (its first argument).
inline const char ListCommand[] = "list";       // the installed devices: one DevicesRecord
inline const char OptionsCommand[] = "options"; // <device>: one OptionsRecord
inline const char ScanCommand[] = "scan";       // <device> <mode> <resolution>: FrameRecords, one EndRecord

enum Tag : qint32 {
    DevicesRecord = 1, // QList<QStringList>: the name, vendor and model of each device
    OptionsRecord = 2, // qint32 SANE status, modes, mode, resolutions, resolution
    FrameRecord = 3,   // one frame of a scan (Frame below)
    EndRecord = 4,     // qint32 SANE status: the scan's end, written before the device is closed
    ReadingRecord = 5, // qint64 bytes of the frame read so far: at most once a second while reading
};

enum FrameKind : qint32 { Gray, Rgb, Red, Green, Blue };

struct Frame
{
    qint32 kind = Gray;
    bool last = true;
    qint32 bytesPerLine = 0;
    qint32 pixelsPerLine = 0;
    qint32 lines = 0; // -1: not known ahead (the data says)
    qint32 depth = 8; // 1, 8 or 16
    QByteArray data;
};

inline QDataStream &operator<<(QDataStream &out, const Frame &f)
{
    return out << f.kind << f.last << f.bytesPerLine << f.pixelsPerLine << f.lines << f.depth << f.data;
}

inline QDataStream &operator>>(QDataStream &in, Frame &f)
{
    return in >> f.kind >> f.last >> f.bytesPerLine >> f.pixelsPerLine >> f.lines >> f.depth >> f.data;
}

struct Options
{
    qint32 status = 0;
    QStringList modes;
    QString mode;
    QList<double> resolutions;
    double resolution = 0;
};

inline QDataStream &operator<<(QDataStream &out, const Options &o)
{
    return out << o.status << o.modes << o.mode << o.resolutions << o.resolution;
}

inline QDataStream &operator>>(QDataStream &in, Options &o)
{
    return in >> o.status >> o.modes >> o.mode >> o.resolutions >> o.resolution;
}

// One record as it goes on the wire.
template <typename... Values>
QByteArray record(Tag tag, const Values &...values)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        (out << ... << values);
    }
    QByteArray bytes(8, '\0');
    qToBigEndian<qint32>(tag, bytes.data());
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data() + 4);
    return bytes + payload;
}

struct Record
{
    Tag tag;
    QByteArray payload;
};

// Takes the next whole record from the front of buffer; nothing while it has not all arrived.
inline std::optional<Record> takeRecord(QByteArray &buffer)
{
    if (buffer.size() < 8)
        return std::nullopt;
    const auto tag = Tag(qFromBigEndian<qint32>(buffer.constData()));
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
    if (quint64(buffer.size()) - 8 < length)
        return std::nullopt;
    Record taken{tag, buffer.mid(8, qsizetype(length))};
    buffer.remove(0, 8 + qsizetype(length));
    return taken;
}

} // namespace ScannerWire
