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

// The size a damaged frame's header held where it closes a change: the value that, one byte of
// it changed, makes the frame's checksum follow on from the frame before; 0 when none does.
quint32 closingSizeMended(const char *frame, int pageSize, bool bigEndian, Sum storedBefore, Sum computedBefore,
                          Sum stored)
{
    // The checksum over the page is the same whatever the header: only its first eight bytes
    // are tried.
    std::array<char, 8> head;
    std::memcpy(head.data(), frame, 8);
    for (int at = 4; at < 8; ++at) {
        const char was = head[size_t(at)];
        for (int value = 0; value < 256; ++value) {
            head[size_t(at)] = char(value);
            const quint32 size = be32(head.data() + 4);
            if (size == 0 || head[size_t(at)] == was)
                continue;
            for (const Sum &seed : {storedBefore, computedBefore}) {
                if (checksum(checksum(seed, head.data(), 8, bigEndian), frame + FrameHeaderSize, pageSize, bigEndian)
                    == stored)
                    return size;
            }
        }
        head[size_t(at)] = was;
    }
    return 0;
}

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
    bool beforeInRound = true; // the first frame follows on from the header
    // Each try reads a page some two thousand times: a log damaged all over is not tried frame
    // by frame.
    constexpr int MaxMends = 4;
    int mendsTried = 0;
    for (qint64 i = 1; i <= frames; ++i) {
        const char *frame = bytes + HeaderSize + (i - 1) * frameSize;
        const quint32 page = be32(frame);
        quint32 commit = be32(frame + 4);
        const Sum stored{be32(frame + 16), be32(frame + 20)};
        const auto over = [&](Sum seed) {
            return checksum(checksum(seed, frame, 8, bigEndian), frame + FrameHeaderSize, pageSize, bigEndian);
        };
        const Sum fromStored = over(storedBefore);
        const Sum fromComputed = storedBefore == computedBefore ? fromStored : over(computedBefore);
        const bool chained = fromStored == stored || fromComputed == stored;
        // A frame of the round carries its salts; the checksum leaves them out, so a frame
        // whose checksum follows on from the frame before belongs to the round even when a
        // byte of its salts is damaged, when the frame before is the round's too (a frame of an
        // older round follows on from its own round's frames, never from this one's).
        const bool saltsRight = std::memcmp(frame + 8, salts, 8) == 0;
        const bool round = saltsRight || (chained && beforeInRound);
        beforeInRound = round;
        const bool whole = round && chained;
        // A frame of the round that fails its checksum and says it closes no change: when one
        // byte of that size put back makes its checksum right, it closed one, and the damage
        // hit the very bytes that said so.
        if (round && !chained && commit == 0 && mendsTried < MaxMends) {
            ++mendsTried;
            commit = closingSizeMended(frame, pageSize, bigEndian, storedBefore, computedBefore, stored);
        }
        if (chainHolds) {
            // The engine's own test: the salts, a page number and the chain.
            chainHolds = saltsRight && page != 0 && fromComputed == stored;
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
    // A last frame whose size was damaged away (a closing frame by its checksum, see ReadLog)
    // cuts nothing off.
    if (upTo > 0) {
        const bool sized = be32(log.constData() + HeaderSize + (upTo - 1) * frameSize + 4) != 0;
        database.resize(sized ? qsizetype(pages) * pageSize : std::max(database.size(), qsizetype(pages) * pageSize),
                        '\0');
    }
    // A file kept with the log says so in its header (read and write versions 2); the bytes
    // now hold all the log gave them.
    if (database.size() >= 20 && database[18] == 2 && database[19] == 2) {
        database[18] = 1;
        database[19] = 1;
    }
    return database;
}
