#include "platform/picture/FirstPictureCopy.h"

#include "platform/base/SafeWrite.h"
#include "platform/picture/DecodedCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FirstPictureCopy {

namespace {

constexpr char Magic[8] = {'M', 'n', 'e', 'm', 'F', 'P', 'C', '1'};
constexpr int MaxSide = 16384;
constexpr int MaxPathBytes = 4096;

// The copy's header, as it lies at the start of the file; the path's bytes follow it, then
// the pixels (height lines of bytesPerLine bytes each, as the picture holds them in memory).
struct Header
{
    char magic[8];
    quint32 format;
    qint32 width;
    qint32 height;
    qint32 bytesPerLine;
    qint32 boxWidth;
    qint32 boxHeight;
    qint32 pixelWidth;
    qint32 pixelHeight;
    qint32 pathBytes;
    qint32 reserved;
    qint64 fileSize;
    qint64 mtimeSec;
    qint64 mtimeNsec;
    qint64 ctimeSec; // the status change time: no program sets it back, as one may the other
    qint64 ctimeNsec;
    quint64 device;
    quint64 inode;
    quint64 checksum; // of the header (this field 0), the path's bytes and the pixels
};
static_assert(sizeof(Header) == 112, "the header is laid out without gaps");

// A fast 64-bit checksum (four lanes of multiply and rotate, as xxHash does): enough to tell a
// damaged or cut copy, at several gigabytes a second.
class Checksum
{
public:
    void add(const void *data, qint64 size)
    {
        const auto *p = static_cast<const uchar *>(data);
        // Bytes left over from the last call fill a block first.
        while (size > 0 && m_fill != 0) {
            m_block[m_fill++] = *p++;
            --size;
            if (m_fill == sizeof(m_block)) {
                round(m_block);
                m_fill = 0;
            }
        }
        while (size >= qint64(sizeof(m_block))) {
            round(p);
            p += sizeof(m_block);
            size -= sizeof(m_block);
        }
        while (size-- > 0)
            m_block[m_fill++] = *p++;
    }

    quint64 value() const
    {
        quint64 h = rotl(m_lane[0], 1) + rotl(m_lane[1], 7) + rotl(m_lane[2], 12) + rotl(m_lane[3], 18);
        for (size_t i = 0; i < m_fill; ++i)
            h = rotl(h ^ (m_block[i] * P5), 11) * P1;
        h ^= m_total + m_fill;
        h ^= h >> 33;
        h *= P2;
        h ^= h >> 29;
        h *= P3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr quint64 P1 = 11400714785074694791ULL;
    static constexpr quint64 P2 = 14029467366897019727ULL;
    static constexpr quint64 P3 = 1609587929392839161ULL;
    static constexpr quint64 P5 = 2870177450012600261ULL;

    static quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }

    void round(const uchar *block)
    {
        for (int i = 0; i < 4; ++i) {
            quint64 word;
            std::memcpy(&word, block + 8 * i, 8);
            m_lane[i] = rotl(m_lane[i] + word * P2, 31) * P1;
        }
        m_total += sizeof(m_block);
    }

    quint64 m_lane[4] = {P1 + P2, P2, 0, 0 - P1};
    uchar m_block[32] = {};
    size_t m_fill = 0;
    quint64 m_total = 0;
};

quint64 checksumOf(Header header, const QByteArray &path, const uchar *pixels, qint64 pixelBytes)
{
    header.checksum = 0;
    Checksum sum;
    sum.add(&header, sizeof(header));
    sum.add(path.constData(), path.size());
    sum.add(pixels, pixelBytes);
    return sum.value();
}

bool sameFile(const Header &header, const struct stat &info)
{
    return header.fileSize == qint64(info.st_size) && header.mtimeSec == qint64(info.st_mtim.tv_sec)
        && header.mtimeNsec == qint64(info.st_mtim.tv_nsec) && header.ctimeSec == qint64(info.st_ctim.tv_sec)
        && header.ctimeNsec == qint64(info.st_ctim.tv_nsec) && header.device == quint64(info.st_dev)
        && header.inode == quint64(info.st_ino);
}

bool sameStatus(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

// The file at path as it is now, when it is a regular file.
bool statusOf(const QByteArray &path, struct stat &info)
{
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Formats stored as they are: one without a colour table.
bool plainFormat(qint64 format)
{
    return format > QImage::Format_Indexed8 && format < QImage::NImageFormats;
}

bool readAll(int fd, void *data, qint64 size)
{
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

// An open copy: its header and path checked against what was asked, before its pixels are read.
class OpenCopy
{
public:
    explicit OpenCopy(const QString &name)
    {
        if (!name.isEmpty())
            m_fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    ~OpenCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenCopy(const OpenCopy &) = delete;
    OpenCopy &operator=(const OpenCopy &) = delete;

    // Reads and checks the header: of path as info tells it now, for box; every size bounded
    // and the file's length exactly what the header says it holds.
    bool readHeader(const QByteArray &path, const struct stat &info, QSize box)
    {
        struct stat own;
        if (m_fd < 0 || ::fstat(m_fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::getuid())
            return false;
        if (!readAll(m_fd, &m_header, sizeof(m_header)) || std::memcmp(m_header.magic, Magic, sizeof(Magic)) != 0)
            return false;
        const Header &h = m_header;
        if (h.pathBytes != path.size() || h.pathBytes > MaxPathBytes || !sameFile(h, info)
            || h.boxWidth != box.width() || h.boxHeight != box.height() || !plainFormat(h.format))
            return false;
        const auto inRange = [](qint32 side) { return side > 0 && side <= MaxSide; };
        if (!inRange(h.width) || !inRange(h.height) || !inRange(h.pixelWidth) || !inRange(h.pixelHeight)
            || fittedInto(QSize(h.pixelWidth, h.pixelHeight), box) != QSize(h.width, h.height))
            return false;
        m_path.resize(h.pathBytes);
        if (!readAll(m_fd, m_path.data(), m_path.size()) || m_path != path)
            return false;
        // The line length the picture has in memory, and nothing more nor less in the file.
        const qint64 line = QImage(h.width, 1, QImage::Format(h.format)).bytesPerLine();
        return line > 0 && h.bytesPerLine == line
            && qint64(own.st_size) == qint64(sizeof(Header)) + h.pathBytes + line * h.height;
    }

    // The pixels, when whole and as the checksum says.
    QImage readPixels()
    {
        QImage image(m_header.width, m_header.height, QImage::Format(m_header.format));
        if (image.isNull() || image.bytesPerLine() != m_header.bytesPerLine)
            return QImage();
        const qint64 bytes = qint64(image.bytesPerLine()) * image.height();
        if (image.sizeInBytes() != bytes || !readAll(m_fd, image.bits(), bytes))
            return QImage();
        char more;
        if (::read(m_fd, &more, 1) != 0)
            return QImage();
        if (checksumOf(m_header, m_path, image.constBits(), bytes) != m_header.checksum)
            return QImage();
        return image;
    }

private:
    int m_fd = -1;
    Header m_header{};
    QByteArray m_path;
};

// The copy's file, its folder made or not.
QString copyPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return QString();
    return cache + QStringLiteral("/Mnemora82/start/first-picture");
}

} // namespace

QSize fittedInto(QSize picture, QSize box)
{
    return picture.width() > box.width() || picture.height() > box.height()
               ? picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
               : picture;
}

QString fileName()
{
    const QString file = copyPath();
    return !file.isEmpty() && SafeWrite::makePrivateFolder(QFileInfo(file).path()) ? file : QString();
}

QImage read(const QString &path, QSize box)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || box.isEmpty() || box.width() > MaxSide
        || box.height() > MaxSide)
        return QImage();
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (!statusOf(name, info))
        return QImage();
    OpenCopy copy(copyPath());
    if (!copy.readHeader(name, info, box))
        return QImage();
    return copy.readPixels();
}

bool write(const QString &path, QSize box, QSize pixelSize, const QImage &image)
{
    // The picture must be the file's own, as it is now: the cache holds it under what the file
    // was when it was decoded.
    struct stat info;
    if (!statusOf(QFile::encodeName(path), info) || !DecodedCache::isDecodeOf(image, path, 0, info)) {
        remove();
        return false;
    }
    return writeDecoded(path, box, pixelSize, image, info);
}

bool writeDecoded(const QString &path, QSize box, QSize pixelSize, const QImage &image,
                  const struct stat &decodedFrom)
{
    const QString target = fileName();
    if (target.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    const bool fits = !image.isNull() && QDir::isAbsolutePath(path) && name.size() <= MaxPathBytes
        && plainFormat(image.format()) && !box.isEmpty() && box.width() <= MaxSide && box.height() <= MaxSide
        && pixelSize.width() > 0 && pixelSize.height() > 0 && pixelSize.width() <= MaxSide
        && pixelSize.height() <= MaxSide && fittedInto(pixelSize, box) == image.size();
    struct stat info;
    if (!fits || !statusOf(name, info) || !sameStatus(info, decodedFrom)) {
        remove();
        return false;
    }
    {
        // Kept already (the same file shown at the same size at the last exit too).
        OpenCopy kept(target);
        if (kept.readHeader(name, info, box) && !kept.readPixels().isNull())
            return true;
    }
    Header header{};
    std::memcpy(header.magic, Magic, sizeof(Magic));
    header.format = quint32(image.format());
    header.width = image.width();
    header.height = image.height();
    header.bytesPerLine = int(image.bytesPerLine());
    header.boxWidth = box.width();
    header.boxHeight = box.height();
    header.pixelWidth = pixelSize.width();
    header.pixelHeight = pixelSize.height();
    header.pathBytes = int(name.size());
    header.fileSize = qint64(info.st_size);
    header.mtimeSec = qint64(info.st_mtim.tv_sec);
    header.mtimeNsec = qint64(info.st_mtim.tv_nsec);
    header.ctimeSec = qint64(info.st_ctim.tv_sec);
    header.ctimeNsec = qint64(info.st_ctim.tv_nsec);
    header.device = quint64(info.st_dev);
    header.inode = quint64(info.st_ino);
    const qint64 pixelBytes = qint64(image.bytesPerLine()) * image.height();
    header.checksum = checksumOf(header, name, image.constBits(), pixelBytes);

    SafeWrite::File out(target);
    if (!out.open())
        return false;
    QFile &device = out.device();
    if (device.write(reinterpret_cast<const char *>(&header), sizeof(header)) != qint64(sizeof(header))
        || device.write(name) != name.size()
        || device.write(reinterpret_cast<const char *>(image.constBits()), pixelBytes) != pixelBytes) {
        out.cancel();
        remove();
        return false;
    }
    if (!out.commit()) {
        remove();
        return false;
    }
    return true;
}

void remove()
{
    const QString target = copyPath();
    if (!target.isEmpty())
        QFile::remove(target);
}

} // namespace FirstPictureCopy
