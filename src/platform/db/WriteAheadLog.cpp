#include "platform/db/WriteAheadLog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype HeaderSize = 32;
constexpr qsizetype FrameHeaderSize = 24;
constexpr quint32 Magic = 0x377f0682;  // the last bit: the checksum's words are big-endian
constexpr quint32 Format = 3007000;

quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[3]) << 24 | quint32(u[2]) << 16 | quint32(u[1]) << 8 | quint32(u[0]);
}

using Sum = std::array<quint32, 2>;

// The log's running checksum over n bytes (a multiple of 8), its words in the log's byte order.
Sum checksum(Sum s, const char *data, qsizetype n, bool bigEndian)
{
    for (qsizetype i = 0; i + 8 <= n; i += 8) {
        const quint32 a = bigEndian ? be32(data + i) : le32(data + i);
        const quint32 b = bigEndian ? be32(data + i + 4) : le32(data + i + 4);
        s[0] += a + s[1];
        s[1] += b + s[0];
    }
    return s;
}

bool validPageSize(quint32 size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// One reading of the frames with a given byte order and page size: recovery's, and what the log
// holds.
struct Pass
{
    qint64 readFrames = 0;
    qint64 readChanges = 0;
    qint64 heldFrames = 0;
    qint64 heldChanges = 0;
    qint64 firstBad = 0;
    qint64 wholeFrames = 0; // frames right by their checksums: the byte order that makes more whole is the log's
};

Pass readFrames(const QByteArray &log, int pageSize, bool bigEndian, bool headerBad)
{
    Pass pass;
    const char *bytes = log.constData();
    const qsizetype frameSize = FrameHeaderSize + pageSize;
    const qint64 frames = (log.size() - HeaderSize) / frameSize;
    // The round's salts: the header's, or the first frame's when the header cannot be trusted
    // (the first frame of a round is always that round's).
    const char *salts = bytes + 16;
    if (headerBad && frames > 0)
        salts = bytes + HeaderSize + 8;
    // Recovery's chain: from the header's checksum, every frame right in turn.
    Sum chained = checksum({0, 0}, bytes, 24, bigEndian);
    const Sum storedHeader{be32(bytes + 24), be32(bytes + 28)};
    bool chainHolds = !headerBad && chained == storedHeader;
    // The log's own account of each frame: right from the frame before by either that frame's
    // stored checksum or the one computed for it, so that one damaged frame (its data or its
    // stored checksum) does not hide the frames after it.
    Sum storedBefore = storedHeader;
    Sum computedBefore = chained;
    qint64 changesHeld = 0;
    for (qint64 i = 1; i <= frames; ++i) {
        const char *frame = bytes + HeaderSize + (i - 1) * frameSize;
        const quint32 page = be32(frame);
        const quint32 commit = be32(frame + 4);
        const Sum stored{be32(frame + 16), be32(frame + 20)};
        const bool round = std::memcmp(frame + 8, salts, 8) == 0 && page != 0;
        const auto over = [&](Sum seed) {
            return checksum(checksum(seed, frame, 8, bigEndian), frame + FrameHeaderSize, pageSize, bigEndian);
        };
        const Sum fromStored = over(storedBefore);
        const Sum fromComputed = storedBefore == computedBefore ? fromStored : over(computedBefore);
        const bool whole = round && (fromStored == stored || fromComputed == stored);
        if (chainHolds) {
            chainHolds = round && fromComputed == stored;
            if (chainHolds && commit != 0) {
                pass.readFrames = i;
                ++pass.readChanges;
            }
            if (!chainHolds)
                pass.firstBad = i;
        }
        // A transaction counts as held when a frame of the round closes it, whole or not: the
        // damage may lie in the closing frame itself (the last one of the log). Frames after
        // the last closing frame are a change never finished, which recovery rightly drops.
        if (commit != 0)
            ++changesHeld;
        if (whole)
            ++pass.wholeFrames;
        if (round && commit != 0) {
            pass.heldFrames = i;
            pass.heldChanges = changesHeld;
        }
        storedBefore = stored;
        computedBefore = fromComputed;
    }
    if (headerBad && frames > 0)
        pass.firstBad = 1;
    return pass;
}

} // namespace

int DatabasePageSize(const QByteArray &header)
{
    if (header.size() < 18 || !header.startsWith("SQLite format 3"))
        return 0;
    const quint32 size = quint32(quint8(header[16])) << 8 | quint8(header[17]);
    if (size == 1)
        return 65536;
    return validPageSize(size) ? int(size) : 0;
}

LogReading ReadLog(const QByteArray &log, int dbPageSize)
{
    LogReading reading;
    if (log.size() < HeaderSize)
        return reading;
    reading.present = true;
    const char *bytes = log.constData();
    const quint32 magic = be32(bytes);
    const quint32 headerPageSize = be32(bytes + 8);
    const bool magicRight = (magic & ~1u) == Magic;
    const bool sizeRight = validPageSize(headerPageSize);
    bool headerBad = !magicRight || !sizeRight || be32(bytes + 4) != Format;
    reading.pageSize = sizeRight ? int(headerPageSize) : dbPageSize;
    if (!validPageSize(quint32(reading.pageSize)))
        return reading;
    reading.frames = (log.size() - HeaderSize) / (FrameHeaderSize + reading.pageSize);
    // The header's checksum, in the byte order its magic gives (both, when the magic is
    // damaged: the order that makes more of the log whole is the log's).
    Pass best;
    bool first = true;
    for (const bool bigEndian : {true, false}) {
        if (magicRight && bool(magic & 1) != bigEndian)
            continue;
        const Sum header = checksum({0, 0}, bytes, 24, bigEndian);
        const bool bad = headerBad || header != Sum{be32(bytes + 24), be32(bytes + 28)};
        Pass pass = readFrames(log, reading.pageSize, bigEndian, bad);
        if (first || pass.wholeFrames > best.wholeFrames) {
            best = pass;
            reading.headerBad = bad;
        }
        first = false;
    }
    reading.readFrames = best.readFrames;
    reading.readChanges = best.readChanges;
    reading.heldFrames = best.heldFrames;
    reading.heldChanges = best.heldChanges;
    reading.firstBadFrame = best.firstBad;
    return reading;
}

QByteArray ApplyLog(QByteArray database, const QByteArray &log, const LogReading &reading, qint64 upTo)
{
    const qsizetype pageSize = reading.pageSize;
    if (!reading.present || pageSize <= 0)
        upTo = 0;
    const qsizetype frameSize = FrameHeaderSize + pageSize;
    upTo = std::max<qint64>(0, std::min(upTo, reading.frames));
    quint32 pages = upTo > 0 ? quint32(database.size() / pageSize) : 0;
    // The size in pages each transaction leaves, from the last frame back: a page beyond the
    // size of the transaction it belongs to cannot be right.
    std::vector<quint32> sizeAfter(size_t(upTo + 1), 0);
    quint32 size = 0;
    for (qint64 i = upTo; i >= 1; --i) {
        const quint32 commit = be32(log.constData() + HeaderSize + (i - 1) * frameSize + 4);
        if (commit != 0)
            size = commit;
        sizeAfter[size_t(i)] = size;
    }
    for (qint64 i = 1; i <= upTo; ++i) {
        const char *frame = log.constData() + HeaderSize + (i - 1) * frameSize;
        const quint32 page = be32(frame);
        if (const quint32 commit = be32(frame + 4))
            pages = commit;
        if (page == 0 || (sizeAfter[size_t(i)] != 0 && page > sizeAfter[size_t(i)]))
            continue;
        const qsizetype at = qsizetype(page - 1) * pageSize;
        if (database.size() < at + pageSize)
            database.resize(at + pageSize, '\0');
        std::memcpy(database.data() + at, frame + FrameHeaderSize, size_t(pageSize));
    }
    if (upTo > 0)
        database.resize(qsizetype(pages) * pageSize, '\0');
    // A file kept with the log says so in its header (read and write versions 2); the bytes
    // now hold all the log gave them.
    if (database.size() >= 20 && database[18] == 2 && database[19] == 2) {
        database[18] = 1;
        database[19] = 1;
    }
    return database;
}
