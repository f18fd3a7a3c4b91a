// The plugin class below is built into the program, not loaded from a folder.
#define QT_STATICPLUGIN

#include "platform/picture/PcxFormat.h"

#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QIODevice>
#include <QVariant>
#include <QtPlugin>

#include <algorithm>
#include <vector>

namespace {

constexpr int HeaderSize = 128;
constexpr quint32 DcxMagic = 987654321;
// The offset table written by encodeDcx has one slot more than this, so that even a full container
// ends its table with a zero, which dcxPageOffsets takes as the end.
constexpr int DcxMaxPages = 1023;
// Checked by readHeader on the way in. With at most 4 planes of 65535 bytes per line, the total of
// all lines can still pass 32 bits, hence the qint64 sums in Header.
constexpr int MaxSide = 32768;

// Low byte first. Nothing is checked here: the caller must know that at + 1 lies inside the data,
// which readHeader ensures by asking for the whole header first.
quint16 le16(const QByteArray &d, int at)
{
    return quint16(uchar(d[at])) | quint16(uchar(d[at + 1])) << 8;
}

quint32 le32(const QByteArray &d, qint64 at)
{
    return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8 | quint32(uchar(d[at + 2])) << 16
           | quint32(uchar(d[at + 3])) << 24;
}

void put16(QByteArray &d, int at, quint16 v)
{
    d[at] = char(v & 0xff);
    d[at + 1] = char(v >> 8);
}

// Grows the array by four bytes, low byte first, the order le32 reads back.
void append32(QByteArray &d, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d.append(char((v >> (8 * i)) & 0xff));
}

// One plane's line, run-length coded: runs of up to 63, a lone byte below 0xC0 as it is.
void encodeLine(QByteArray &out, const uchar *line, int length)
{
    // The length shares its byte with the two top bits that mark a run, so 63 is the most it can
    // hold: 100 equal bytes become 0xFF, value, 0xE5, value (63 and 37).
    int i = 0;
    while (i < length) {
        const uchar value = line[i];
        int run = 1;
        while (i + run < length && run < 63 && line[i + run] == value)
            ++run;
        // A lone byte of 0xC0 or more would be read back as a run mark, so it is written as a run
        // of one: 0xC8 becomes 0xC1 0xC8, while a lone 0x07 stays one byte.
        if (run > 1 || value >= 0xC0)
            out.append(char(0xC0 | run));
        out.append(char(value));
        i += run;
    }
}

// Reads up to 16 colours of three bytes each from offset 16, so the data must hold at least 64
// bytes. More than 16 asked for still gives 16.
QList<QRgb> headerPalette(const QByteArray &d, int colours)
{
    QList<QRgb> table;
    for (int i = 0; i < colours && i < 16; ++i)
        table << qRgb(uchar(d[16 + 3 * i]), uchar(d[17 + 3 * i]), uchar(d[18 + 3 * i]));
    return table;
}

} // namespace

namespace Pcx {

// Four bytes are enough for the answer, which lets canReadDevice ask with a short peek. It is only
// a first sieve: sizes, planes and line lengths are left to readHeader.
bool looksLikePcx(const QByteArray &head)
{
    if (head.size() < 4 || uchar(head[0]) != 0x0A)
        return false;
    const int version = uchar(head[1]);
    const int encoding = uchar(head[2]);
    const int bits = uchar(head[3]);
    return (version == 0 || (version >= 2 && version <= 5)) && encoding <= 1
           && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool looksLikeDcx(const QByteArray &head)
{
    return head.size() >= 4 && le32(head, 0) == DcxMagic;
}

// Builds the whole file in memory: header, then each line plane by plane through encodeLine, then
// the palette for one-plane pictures. An empty result means failure, and encodeDcx and the
// handler's write both rely on that.
QByteArray encodePcx(const QImage &source)
{
    if (source.isNull() || source.width() > 0xFFFF || source.height() > 0xFFFF)
        return {};
    const int w = source.width();
    const int h = source.height();
    // Rounds up to an even length: a width of 5 gives lines of 6 bytes, a width of 6 stays 6.
    const int bytesPerLine = w + (w & 1);

    // Indexed and grey pictures keep one byte per pixel with their palette; the rest is
    // written as red, green and blue planes.
    QImage image;
    QList<QRgb> palette;
    bool grey = false;
    if (source.format() == QImage::Format_Grayscale8) {
        image = source;
        grey = true;
        for (int i = 0; i < 256; ++i)
            palette << qRgb(i, i, i);
    } else if (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Mono
               || source.format() == QImage::Format_MonoLSB) {
        image = source.convertToFormat(QImage::Format_Indexed8);
        palette = image.colorTable();
    } else {
        image = source.convertToFormat(QImage::Format_RGB888);
    }
    const bool planar = palette.isEmpty();
    const int planes = planar ? 3 : 1;

    QByteArray out(HeaderSize, '\0');
    out[0] = char(0x0A);
    out[1] = char(5);
    out[2] = char(1);
    out[3] = char(8);
    // The header keeps the last column and row, not the size: a width of 640 is stored as 639. The
    // first column and row, at 4 and 6, stay zero from the fill above, and readHeader adds the one
    // back.
    put16(out, 8, quint16(w - 1));
    put16(out, 10, quint16(h - 1));
    // Dots per metre to dots per inch: 3780 * 0.0254 is 96.01, stored as 96. A picture without a
    // resolution gets 72, and the clamp below keeps the value within its 16-bit field.
    const int dpiX = source.dotsPerMeterX() > 0 ? qRound(source.dotsPerMeterX() * 0.0254) : 72;
    const int dpiY = source.dotsPerMeterY() > 0 ? qRound(source.dotsPerMeterY() * 0.0254) : 72;
    put16(out, 12, quint16(std::clamp(dpiX, 1, 0xFFFF)));
    put16(out, 14, quint16(std::clamp(dpiY, 1, 0xFFFF)));
    out[65] = char(planes);
    put16(out, 66, quint16(bytesPerLine));
    put16(out, 68, grey ? 2 : 1);

    // One buffer serves all lines. Only the first w bytes are ever set, so the padding byte of an
    // odd width stays zero.
    QByteArray line(bytesPerLine, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar *row = image.constScanLine(y);
        for (int p = 0; p < planes; ++p) {
            for (int x = 0; x < w; ++x)
                line[x] = char(planar ? row[3 * x + p] : row[x]);
            // Each plane's line is coded by itself, so no run written here crosses into the next
            // plane or line, though LineReader accepts runs that do.
            encodeLine(out, reinterpret_cast<const uchar *>(line.constData()), bytesPerLine);
        }
    }
    if (!planar) {
        out.append(char(0x0C));
        for (int i = 0; i < 256; ++i) {
            // Short palettes are filled up with black to 256 entries. The block must be 769 bytes
            // in all (mark and 768), because colourTable finds it by counting back from the end of
            // the data.
            const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    }
    return out;
}

// A page that cannot be coded makes the whole container fail rather than leaving a gap in the page
// order.
QByteArray encodeDcx(const QList<QImage> &pages)
{
    if (pages.isEmpty() || pages.size() > DcxMaxPages)
        return {};
    QList<QByteArray> coded;
    for (const QImage &page : pages) {
        coded << encodePcx(page);
        if (coded.last().isEmpty())
            return {};
    }
    QByteArray out;
    append32(out, DcxMagic);
    // The first page starts after the magic number and 1024 slots of four bytes, at 4100. Each
    // later offset adds the coded size of the page before it, so the pages must be appended in the
    // same order, without gaps.
    quint32 offset = 4 + 4 * (DcxMaxPages + 1);
    for (int i = 0; i <= DcxMaxPages; ++i) {
        if (i < coded.size()) {
            append32(out, offset);
            offset += quint32(coded[i].size());
        } else {
            append32(out, 0);
        }
    }
    for (const QByteArray &page : coded)
        out.append(page);
    return out;
}

// Reads the table up to its first zero slot. One bad entry, or a table cut short, discards all
// offsets, so the handler then has no pages at all.
QList<qint64> dcxPageOffsets(const QByteArray &data)
{
    QList<qint64> offsets;
    if (!looksLikeDcx(data))
        return offsets;
    for (int i = 0; i < DcxMaxPages; ++i) {
        const qint64 at = 4 + 4 * qint64(i);
        if (at + 4 > data.size())
            return {};
        const quint32 offset = le32(data, at);
        if (offset == 0)
            break;
        // Each page needs room for at least a full header after its offset. The sum is made in 64
        // bits so that an offset near the top of the 32-bit range cannot wrap round and pass.
        if (offset < 8 || qint64(offset) + HeaderSize > data.size())
            return {};
        offsets << qint64(offset);
    }
    return offsets;
}

namespace {

// What the header says, checked against itself.
struct Header
{
    int version = 0;
    bool rle = false;
    int bits = 0;
    int planes = 0;
    int bytesPerLine = 0;
    int w = 0;
    int h = 0;
    bool truecolour = false;
    qint64 lineBytes = 0;
    qint64 total = 0; // bytes of all coded lines once expanded
};

// Fills hd and returns true only when its fields agree with each other. The decoding below indexes
// lines without further checks, so hd must not be used after a false return.
bool readHeader(const QByteArray &data, Header &hd)
{
    if (data.size() < HeaderSize || !looksLikePcx(data))
        return false;
    hd.version = uchar(data[1]);
    hd.rle = uchar(data[2]) == 1;
    hd.bits = uchar(data[3]);
    const int xmin = le16(data, 4), ymin = le16(data, 6), xmax = le16(data, 8), ymax = le16(data, 10);
    hd.planes = uchar(data[65]);
    hd.bytesPerLine = le16(data, 66);
    if (xmax < xmin || ymax < ymin)
        return false;
    // Both ends count: columns 0 to 639 are 640 wide. The corner need not be at zero, only the
    // difference matters.
    hd.w = xmax - xmin + 1;
    hd.h = ymax - ymin + 1;
    // The last condition makes each plane's line long enough for all its pixels: 10 pixels of 4
    // bits need 40 bits, so 5 bytes pass and 4 are refused. Without it, the pixel loops in
    // decodePcx would read beyond the line buffer.
    if (hd.w > MaxSide || hd.h > MaxSide || hd.planes < 1 || hd.planes > 4 || hd.bytesPerLine == 0
        || qint64(hd.bytesPerLine) * 8 < qint64(hd.w) * hd.bits)
        return false;
    hd.truecolour = hd.bits == 8 && hd.planes >= 3;
    if (hd.bits == 8 && hd.planes == 2)
        return false;
    // With several planes, decodePcx takes either one bit or one whole byte from each, so 2- and
    // 4-bit pictures are accepted with a single plane only.
    if (hd.bits != 1 && hd.bits != 8 && hd.planes != 1)
        return false;
    hd.lineBytes = qint64(hd.bytesPerLine) * hd.planes;
    hd.total = hd.lineBytes * hd.h;
    // A run gives at most 63 bytes: a header asking for more than its data can hold is damaged.
    return hd.total <= qint64(data.size() - HeaderSize) * (hd.rle ? 63 : 1);
}

// Walks the coded lines without keeping them: where they end, or -1 when the data stops short.
qint64 codedEnd(const QByteArray &data, const Header &hd)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qint64 size = data.size();
    qint64 at = HeaderSize;
    qint64 filled = 0;
    if (!hd.rle) {
        // Lines that are not run-length coded take exactly their expanded size, so the end is
        // found without a walk.
        at += hd.total;
        return at <= size ? at : -1;
    }
    while (filled < hd.total) {
        if (at >= size)
            return -1;
        const uchar value = bytes[at++];
        if (value >= 0xC0) {
            if (at >= size)
                return -1;
            ++at;
            // The low six bits are the run length. The last run may go beyond the total; its two
            // bytes still count as coded data, so the end returned lies after them.
            filled += value & 0x3F;
        } else {
            ++filled;
        }
    }
    return at;
}

// Expands the coded lines one at a time into a buffer of one line.
class LineReader
{
public:
    // Data and header are held by reference and must outlive the reader. It keeps its place from
    // one call of next to the following one, so lines come in order and cannot be revisited.
    LineReader(const QByteArray &data, const Header &hd) : m_data(data), m_hd(hd), m_line(hd.lineBytes, '\0') {}

    // The next line, or null when the data stops short.
    const uchar *next()
    {
        // Every call fills the same buffer, so the pointer returned is good only until the next
        // call.
        const uchar *bytes = reinterpret_cast<const uchar *>(m_data.constData());
        const qint64 size = m_data.size();
        qint64 filled = 0;
        // A run may cross into the next line: what is left of it comes first.
        while (filled < m_hd.lineBytes && m_carry > 0) {
            const qint64 n = std::min(m_carry, m_hd.lineBytes - filled);
            std::fill_n(m_line.data() + filled, n, char(m_carryValue));
            filled += n;
            m_carry -= n;
        }
        while (filled < m_hd.lineBytes) {
            if (m_at >= size)
                return nullptr;
            uchar value = bytes[m_at++];
            qint64 run = 1;
            if (m_hd.rle && value >= 0xC0) {
                run = value & 0x3F;
                if (m_at >= size)
                    return nullptr;
                value = bytes[m_at++];
            }
            const qint64 n = std::min(run, m_hd.lineBytes - filled);
            std::fill_n(m_line.data() + filled, n, char(value));
            filled += n;
            // The part of a run that does not fit is kept for the next call: with lines of 10
            // bytes, 8 already filled, a run of 5 gives 2 here and leaves 3. A run still too long
            // for the next line is split again there.
            m_carry = run - n;
            m_carryValue = value;
        }
        return reinterpret_cast<const uchar *>(m_line.constData());
    }
    qint64 position() const { return m_at; }

private:
    const QByteArray &m_data;
    const Header &m_hd;
    QByteArray m_line;
    qint64 m_at = HeaderSize;
    qint64 m_carry = 0;
    uchar m_carryValue = 0;
};

// The palette's place depends on the depth: after the lines for 8 bits, in the header for less. It
// is called only for pictures that are not truecolour, with a header readHeader has accepted.
QList<QRgb> colourTable(const QByteArray &data, const Header &hd)
{
    const int depth = hd.bits * hd.planes; // bits per pixel index
    QList<QRgb> table;
    if (depth == 8) {
        // The palette follows the coded lines, in the file's last 769 bytes.
        const qint64 paletteAt = data.size() - 769;
        // A 0x0C at that place could as well be a pixel, so the palette counts only when it begins
        // at or after the end of the coded lines. Otherwise the indices are shown as shades of
        // grey.
        const qint64 end = codedEnd(data, hd);
        if (hd.version >= 5 && end >= 0 && paletteAt >= end && uchar(data[paletteAt]) == 0x0C) {
            for (int i = 0; i < 256; ++i) {
                const qint64 c = paletteAt + 1 + 3 * i;
                table << qRgb(uchar(data[c]), uchar(data[c + 1]), uchar(data[c + 2]));
            }
        } else {
            for (int i = 0; i < 256; ++i)
                table << qRgb(i, i, i);
        }
    } else if (depth == 1) {
        table = headerPalette(data, 2);
        // Two equal colours would show the picture as one flat area, so black and white take their
        // place.
        if (table[0] == table[1])
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else {
        table = headerPalette(data, 1 << depth);
    }
    return table;
}

// Source line or column for each of `out` lines or columns spread over `in` (nearest).
std::vector<int> samples(int in, int out)
{
    // Takes the middle of each target step: 10 lines spread over 4 give 1, 3, 6 and 8, and equal
    // counts give every line once. The result never decreases, which the row loop in decodePcx
    // depends on.
    std::vector<int> at(size_t(std::max(out, 0)));
    for (int i = 0; i < out; ++i)
        at[size_t(i)] = int(std::min<qint64>(in - 1, (2 * qint64(i) + 1) * in / (2 * qint64(out))));
    return at;
}

} // namespace

// Walks all the coded lines besides checking the header, so a picture cut short has no size, just
// as decodePcx gives no picture for it.
QSize pcxSize(const QByteArray &data)
{
    Header hd;
    if (!readHeader(data, hd) || codedEnd(data, hd) < 0)
        return {};
    return QSize(hd.w, hd.h);
}

QImage::Format pcxFormat(const QByteArray &data)
{
    Header hd;
    if (!readHeader(data, hd))
        return QImage::Format_Invalid;
    if (hd.truecolour)
        return hd.planes == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return QImage::Format_Indexed8;
}

// Checks header and line data first, then allocates, then expands line by line, keeping only the
// sampled rows and columns. Whatever fails on the way gives a null picture, never a half-filled
// one.
QImage decodePcx(const QByteArray &data, const QSize &scaledSize)
{
    Header hd;
    if (!readHeader(data, hd) || codedEnd(data, hd) < 0)
        return {};
    const QSize full(hd.w, hd.h);
    // Scaled: the lines are sampled to twice the size asked (never more than the picture), then
    // smoothed down to it; only that much memory is taken, however big the picture.
    QSize wanted = scaledSize.isEmpty() ? full : scaledSize;
    // For a picture of 4000 x 3000 asked for at 500 x 375, 1000 x 750 pixels are sampled. Asked
    // for at 3000 x 2000, the doubled size is cut to the full picture.
    QSize sampled = wanted == full ? full : (wanted * 2).boundedTo(full);
    sampled = sampled.expandedTo(QSize(1, 1));
    const QImage::Format format = hd.truecolour ? (hd.planes == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32)
                                                : QImage::Format_Indexed8;
    QImage image;
    // Within the program's image allocation limit, as every other reader.
    if (!QImageIOHandler::allocateImage(sampled, format, &image))
        return {};
    const std::vector<int> columns = samples(hd.w, sampled.width());
    const std::vector<int> rows = samples(hd.h, sampled.height());
    QList<QRgb> table;
    if (!hd.truecolour) {
        table = colourTable(data, hd);
        image.setColorTable(table);
    }
    LineReader reader(data, hd);
    size_t row = 0;
    // Lines that no row samples must still be expanded, since the next one's start is known only
    // after them. The loop ends once the last sampled row is filled, without expanding the rest.
    for (int y = 0; y < hd.h && row < rows.size(); ++y) {
        const uchar *line = reader.next();
        if (!line)
            return {};
        while (row < rows.size() && rows[row] == y) {
            if (hd.truecolour) {
                auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(row)));
                for (size_t i = 0; i < columns.size(); ++i) {
                    const int x = columns[i];
                    const int a = hd.planes == 4 ? line[3 * hd.bytesPerLine + x] : 255;
                    // A line holds its planes one after the other, each bytesPerLine long: red,
                    // green, blue, then alpha when there are four.
                    out[i] = qRgba(line[x], line[hd.bytesPerLine + x], line[2 * hd.bytesPerLine + x], a);
                }
            } else {
                uchar *out = image.scanLine(int(row));
                for (size_t i = 0; i < columns.size(); ++i) {
                    const int x = columns[i];
                    int index = 0;
                    if (hd.bits == 8) {
                        index = line[x];
                    } else if (hd.planes == 1) {
                        const int bit = x * hd.bits;
                        // Pixels are packed from the high bits down. With 2 bits, pixel 5 starts
                        // at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
                        index = (line[bit / 8] >> (8 - hd.bits - bit % 8)) & ((1 << hd.bits) - 1);
                    } else {
                        // Each plane gives one bit of the index, the first plane the lowest: bits
                        // 1, 0, 1 from planes 0 to 2 make 5.
                        for (int p = 0; p < hd.planes; ++p)
                            index |= ((line[p * hd.bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
                    }
                    out[i] = uchar(index < table.size() ? index : 0);
                }
            }
            ++row;
        }
    }
    if (sampled != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The resolution is set last, on the final picture. A zero in either direction leaves the
    // picture's own default.
    const int dpiX = le16(data, 12), dpiY = le16(data, 14);
    if (dpiX > 0 && dpiY > 0) {
        image.setDotsPerMeterX(qRound(dpiX / 0.0254));
        image.setDotsPerMeterY(qRound(dpiY / 0.0254));
    }
    return image;
}

} // namespace Pcx

namespace {

// Reads the device once, whole, through load, and answers everything afterwards from m_data:
// m_offsets says where pages begin, m_page which is current, and pageData cuts it out for the Pcx
// functions.
class PcxHandler : public QImageIOHandler
{
public:
    static bool canReadDevice(QIODevice *device)
    {
        if (!device)
            return false;
        // Peeking leaves the device where it was, so another handler can still look at the same
        // bytes, or load can read from the beginning.
        const QByteArray head = device->peek(4);
        return Pcx::looksLikeDcx(head) || Pcx::looksLikePcx(head);
    }

    bool canRead() const override
    {
        // Once read in, the data answers: the device has been read to its end.
        const QByteArray head = m_loaded ? m_data.left(4) : (device() ? device()->peek(4) : QByteArray());
        if (!Pcx::looksLikeDcx(head) && !Pcx::looksLikePcx(head))
            return false;
        // Sets the format from the content, whatever name the handler was created with.
        const_cast<PcxHandler *>(this)->setFormat(Pcx::looksLikeDcx(head) ? "dcx" : "pcx");
        return true;
    }

    bool read(QImage *image) override
    {
        // The current page stays the same after a read; only jumpToImage changes it.
        const QImage page = Pcx::decodePcx(pageData(), m_scaledSize);
        if (page.isNull())
            return false;
        *image = page;
        return true;
    }

    bool supportsOption(ImageOption option) const override
    {
        return option == Size || option == ScaledSize || option == ImageFormat;
    }

    QVariant option(ImageOption option) const override
    {
        // Asking for the size or format may be what first reads the device, which changes the
        // handler, hence the cast in a const method.
        auto *self = const_cast<PcxHandler *>(this);
        if (option == Size)
            return Pcx::pcxSize(self->pageData());
        if (option == ImageFormat)
            return Pcx::pcxFormat(self->pageData());
        if (option == ScaledSize)
            return m_scaledSize;
        return {};
    }

    void setOption(ImageOption option, const QVariant &value) override
    {
        if (option == ScaledSize)
            m_scaledSize = value.toSize();
    }

    bool write(const QImage &image) override
    {
        // A DCX written here holds this one image as its only page. A write the device takes only
        // in part counts as failed.
        const QByteArray coded = format() == "dcx" ? Pcx::encodeDcx({image}) : Pcx::encodePcx(image);
        return !coded.isEmpty() && device() && device()->write(coded) == coded.size();
    }

    int imageCount() const override { return const_cast<PcxHandler *>(this)->load() ? int(m_offsets.size()) : 0; }
    int currentImageNumber() const override { return m_page; }
    bool jumpToImage(int number) override
    {
        if (!load() || number < 0 || number >= m_offsets.size())
            return false;
        m_page = number;
        return true;
    }
    bool jumpToNextImage() override { return jumpToImage(m_page + 1); }

private:
    // The coded bytes of the current page (all of a PCX).
    QByteArray pageData()
    {
        if (!load() || m_page >= int(m_offsets.size()))
            return {};
        const qint64 start = m_offsets[m_page];
        // A page ends where the next one starts, or at the end of the data when it is last or the
        // next offset does not lie after it. The end matters because colourTable looks for the
        // palette in the last bytes of what it is given.
        const qint64 end = m_page + 1 < m_offsets.size() && m_offsets[m_page + 1] > start
                               ? m_offsets[m_page + 1]
                               : m_data.size();
        return start == 0 && end == m_data.size() ? m_data : m_data.mid(start, end - start);
    }

    bool load()
    {
        if (m_loaded)
            return !m_offsets.isEmpty();
        // Set before anything can fail, so a load that found no pages is not tried again; later
        // calls answer from the empty m_offsets.
        m_loaded = true;
        if (!device())
            return false;
        m_data = device()->readAll();
        if (Pcx::looksLikeDcx(m_data))
            m_offsets = Pcx::dcxPageOffsets(m_data);
        else if (Pcx::looksLikePcx(m_data))
            m_offsets = {0};
        return !m_offsets.isEmpty();
    }

    QByteArray m_data;
    QList<qint64> m_offsets;
    int m_page = 0;
    bool m_loaded = false;
    QSize m_scaledSize;
};

} // namespace

class PcxImagePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "PcxFormat.json")

public:
    // A format asked for by name is accepted without looking at the device. With no name, the
    // content decides, and only reading is offered.
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override
    {
        if (format == "pcx" || format == "dcx")
            return CanRead | CanWrite;
        if (!format.isEmpty() || !device || !device->isOpen())
            return {};
        Capabilities caps;
        if (device->isReadable() && PcxHandler::canReadDevice(device))
            caps |= CanRead;
        return caps;
    }

    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new PcxHandler;
        handler->setDevice(device);
        // "pcx" is only a starting value when no name is given: canRead replaces it with "dcx" if
        // the content says so.
        handler->setFormat(format.isEmpty() ? QByteArray("pcx") : format);
        return handler;
    }
};

#include "PcxFormat.moc"

// The function is defined by the moc file included above, in its static form because
// QT_STATICPLUGIN is set before the Qt headers. It must be declared outside any namespace to match
// that definition.
extern const QStaticPlugin qt_static_plugin_PcxImagePlugin();

void InstallPcxFormat()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    qRegisterStaticPluginFunction(qt_static_plugin_PcxImagePlugin());
}
