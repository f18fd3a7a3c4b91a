/*
 * Assembles a whole looping GIF in memory and writes it to disk in one go. The header, the
 * two-colour table and the loop block come first, then a control block, a descriptor and the pixel
 * data for each frame. The pixel data is valid LZW but hardly compressed, which keeps the encoder
 * simple.
 */
#include "GifWriter.h"

#include <QFile>

namespace {

// GIF stores numbers low byte first: 300 goes out as 0x2C, 0x01.
void put16(QByteArray &out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// Image data with a 2-bit minimum code size, kept at 3-bit codes by sending a clear code
// before every second pixel, so no dictionary is needed.
QByteArray lzwData(const QImage &frame)
{
    const int clear = 4;
    const int end = 5;
    QByteArray bytes;
    quint32 acc = 0;
    int bits = 0;
    // Codes are packed from the lowest bit up. Clear (4), white (1), black (0) give 4 + 8 + 0 = 12
    // in nine bits: byte 0x0C goes out and one bit waits for the next code.
    auto emitCode = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    // Runs on across rows, since the decoder sees one unbroken stream of pixels.
    int n = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (n % 2 == 0)
                emitCode(clear);
            emitCode(qGray(frame.pixel(x, y)) > 127 ? 1 : 0);
            ++n;
        }
    }
    emitCode(end);
    if (bits > 0)
        bytes.append(char(acc & 0xff));
    QByteArray blocks;
    blocks.append(char(2)); // minimum code size
    // A block's length is a single byte, so the data is cut into pieces of at most 255; the zero
    // length after them ends the image.
    for (int i = 0; i < bytes.size(); i += 255) {
        const QByteArray chunk = bytes.mid(i, 255);
        blocks.append(char(chunk.size()));
        blocks.append(chunk);
    }
    blocks.append(char(0));
    return blocks;
}

} // namespace

bool writeTwoColourGif(const QString &path, const QList<QImage> &frames)
{
    if (frames.isEmpty())
        return false;
    // Each descriptor uses the first frame's size, so the other frames must match it.
    const QSize size = frames.first().size();
    QByteArray out("GIF89a");
    put16(out, size.width());
    put16(out, size.height());
    out.append(char(0x80)); // global colour table of 2 entries
    out.append(char(0));
    out.append(char(0));
    out.append(QByteArray::fromHex("000000ffffff"));
    // Loop for ever.
    out.append(QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("03010000" "00"));
    for (const QImage &frame : frames) {
        out.append(QByteArray::fromHex("21f904"));
        out.append(char(0));
        put16(out, 10); // delay in hundredths
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c));
        put16(out, 0);
        put16(out, 0);
        put16(out, size.width());
        put16(out, size.height());
        out.append(char(0));
        out.append(lzwData(frame));
    }
    out.append(char(0x3b));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(out) == out.size();
}
