/*
 * Makes JPEG test files with a chosen EXIF orientation and reads back what other code left in such
 * files. TaggedJpeg encodes the turned pixels through Qt and splices in a hand-built EXIF segment,
 * while the EXIF value functions go through exiv2 and FirstQuantValue walks the raw segments
 * itself.
 */
#include "TaggedJpeg.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

namespace {

// A little-endian EXIF block holding only the Orientation tag (0x0112, SHORT).
QByteArray exifSegment(int orientation)
{
    // The explicit lengths matter: the literals contain zero bytes, at which a plain C string
    // would end.
    QByteArray tiff;
    tiff.append("II*\0", 4);
    tiff.append("\x08\0\0\0", 4);       // first directory at 8
    tiff.append("\x01\0", 2);           // one entry
    tiff.append("\x12\x01\x03\0", 4);   // Orientation, SHORT
    tiff.append("\x01\0\0\0", 4);       // one value
    // The value field is four bytes wide; in little-endian order the low byte comes first and
    // zeros fill the rest.
    tiff.append(char(orientation));
    tiff.append("\0\0\0", 3);
    tiff.append("\0\0\0\0", 4);         // no next directory
    QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 bytes of body
    // give 34, stored high byte first as 00 22.
    const int length = int(body.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    return segment + body;
}

} // namespace

QByteArray TaggedJpeg(const QImage &upright, int orientation, int quality)
{
    // The stored pixels are the upright picture turned back.
    int turn = 0;
    // Each turn is the reverse of the one a viewer applies. For 6 the viewer turns clockwise by 90
    // degrees, so the pixels are stored turned by -90: a 40 by 20 picture is stored as 20 by 40,
    // its top along the left edge.
    switch (orientation) {
    case 1: turn = 0; break;
    case 3: turn = 180; break;
    case 6: turn = -90; break;
    case 8: turn = 90; break;
    default: return {};
    }
    const QImage stored = turn == 0 ? upright : upright.transformed(QTransform().rotate(turn));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(stored))
        return {};
    // Orientation 1 gets no EXIF segment; the writer's bytes go out as they are.
    if (orientation == 1)
        return bytes;
    // The EXIF segment goes directly after the two-byte start-of-image marker, ahead of the other
    // segments.
    return bytes.left(2) + exifSegment(orientation) + bytes.mid(2);
}

QImage TopMarkedPicture(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    QPainter painter(&picture);
    // Integer division: a height of 100 gives a band of 25 rows, and a height below 4 gives none.
    painter.fillRect(0, 0, w, h / 4, QColor(255, 0, 0));
    return picture;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <QFile>

QString ExifValue(const QString &path, const char *key)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        auto found = exif.findKey(Exiv2::ExifKey(key));
        // A missing key gives a null string, the same result as an exiv2 error below, so callers
        // cannot tell the two apart.
        return found == exif.end() ? QString() : QString::fromStdString(found->toString());
    } catch (const Exiv2::AnyError &) {
        return QString();
    }
}

bool SetExifValue(const QString &path, const char *key, const QString &value)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // Works on a copy of the metadata read from the file, so the other EXIF values are kept;
        // the file changes only at writeMetadata.
        Exiv2::ExifData exif = image->exifData();
        exif[key] = value.toStdString();
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError &) {
        return false;
    }
}

#pragma GCC diagnostic pop

int FirstQuantValue(const QByteArray &jpeg)
{
    // Starts after the two-byte start-of-image marker; the bound keeps the read at i + 5 inside
    // the array.
    for (qsizetype i = 2; i + 5 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            return -1;
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xDB)
            return uchar(jpeg[i + 5]); // after the table's precision and number
        // Compressed picture data follows the start of scan, so there are no more segments to step
        // over.
        if (marker == 0xDA)
            return -1;
        // The length includes its own two bytes, so only the marker is added: a segment at 2 with
        // length 16 leads to 20.
        i += 2 + length;
    }
    return -1;
}
