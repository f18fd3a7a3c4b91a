#pragma once

// Pictures with an EXIF preview, made by the tests and the benchmarks.

#include <QByteArray>
#include <QtGlobal>

// A JPEG file's bytes with an EXIF segment put after its start marker: IFD0 holding the
// orientation tag (0: none), IFD1 the thumbnail's offset and length. lengthSaid (when not 0)
// is the length the tag gives instead of the data's own.
inline QByteArray withExifPreview(const QByteArray &jpeg, int orientation, const QByteArray &preview, qint64 lengthSaid = 0)
{
    QByteArray tiff;
    const auto u16 = [&tiff](quint32 v) { tiff.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); };
    const auto u32 = [&](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    const auto entry = [&](quint32 tag, quint32 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    tiff.append("II");
    u16(42);
    u32(8);
    const int ifd0Entries = orientation ? 1 : 0;
    u16(ifd0Entries);
    if (orientation)
        entry(0x0112, 3, quint32(orientation));
    const quint32 ifd1 = 8 + 2 + 12 * ifd0Entries + 4;
    u32(ifd1);
    const quint32 data = ifd1 + 2 + 3 * 12 + 4;
    u16(3);
    entry(0x0103, 3, 6); // JPEG compression
    entry(0x0201, 4, data);
    entry(0x0202, 4, quint32(lengthSaid ? lengthSaid : preview.size()));
    u32(0);
    tiff.append(preview);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff)).append(body);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A JPEG file's bytes with a second, larger picture as a camera puts one after its picture: an
// APP2 segment holding the Multi-Picture index after the start marker (the file's own picture
// first, then the preview), and the preview's JPEG data after the picture's end. lengthSaid and
// offsetSaid (when not 0) are what the index gives instead of the data's own length and place.
inline QByteArray withMultiPicturePreview(const QByteArray &jpeg, const QByteArray &preview, qint64 lengthSaid = 0,
                                          qint64 offsetSaid = 0)
{
    QByteArray tiff;
    const auto u16 = [&tiff](quint32 v) { tiff.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); };
    const auto u32 = [&](quint32 v) { u16(v & 0xffff); u16(v >> 16); };
    const quint32 entries = 8 + 2 + 3 * 12 + 4;
    tiff.append("II");
    u16(42);
    u32(8);
    u16(3);
    u16(0xB000); u16(7); u32(4); tiff.append("0100");
    u16(0xB001); u16(4); u32(1); u32(2);
    u16(0xB002); u16(7); u32(32); u32(entries);
    u32(0);
    // The segment: marker, length, "MPF\0", then the index; its size is known before the offsets.
    const qint64 segment = 2 + 2 + 4 + entries + 32;
    const qint64 base = 2 + 2 + 2 + 4; // the index's start in the file, after the start marker
    const qint64 previewAt = 2 + segment + (jpeg.size() - 2);
    u32(0x20030000); u32(quint32(jpeg.size() + segment)); u32(0); u16(0); u16(0);
    u32(0x00010002); u32(quint32(lengthSaid ? lengthSaid : preview.size()));
    u32(quint32(offsetSaid ? offsetSaid : previewAt - base)); u16(0); u16(0);
    const QByteArray body = QByteArray("MPF\0", 4) + tiff;
    QByteArray app2("\xFF\xE2", 2);
    app2.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff)).append(body);
    return jpeg.left(2) + app2 + jpeg.mid(2) + preview;
}
