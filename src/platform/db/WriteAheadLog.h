#pragma once

// A database's write-ahead log ("<file>-wal") read by us, without the engine: how much of it the
// engine's recovery reads, and how much the log holds. Recovery stops at the first frame whose
// salts or checksum are wrong and keeps what was committed before it, as after a torn write; a
// log damaged in the middle (a bad copy, a bad sector) then loses every change after the damage
// without a word. Comparing the two finds that before the engine opens the file.
//
// The log: a 32-byte header (magic, format, page size, checkpoint number, two salts, its own
// checksum), then frames of a 24-byte header (page number, the file's size in pages for the
// frame that ends a transaction, else 0, the salts, the running checksum) and one page each.
// The checksum runs over the header and every frame up to this one; a frame belongs to the
// log's present round when its salts are the header's (older rounds' frames stay behind it).

#include <QByteArray>

struct LogReading
{
    bool present = false;   // a log of at least a header
    int pageSize = 0;       // the log's page size (the database's, when the header's is unreadable)
    qint64 frames = 0;      // whole frames in the log
    qint64 readFrames = 0;  // frames recovery applies: up to its last transaction read whole
    qint64 readChanges = 0; // transactions (commit frames) recovery applies
    // Up to the last transaction a frame of the log's round closes, whole or not (the damage
    // may lie in that very frame): what the log holds. A frame is the round's when its salts
    // are the round's, or when its checksum follows on from a frame of the round (a damaged
    // salt: the checksum leaves the salts out); it closes a transaction when its header says
    // so, or when one byte of that size put back makes its checksum right.
    qint64 heldFrames = 0;
    qint64 heldChanges = 0;
    qint64 firstBadFrame = 0; // where recovery stops, 1-based; 0 when it reads the whole log
    bool headerBad = false;   // recovery reads nothing: the header fails its own checks

    // The log holds committed work that recovery would not read.
    bool holdsMore() const { return heldFrames > readFrames; }
};

// Reads the log's bytes. dbPageSize (the database header's) stands in for a page size the
// log's header no longer tells.
LogReading ReadLog(const QByteArray &log, int dbPageSize);

// The database file's bytes with the log's frames 1..upTo applied, as the engine would see the
// file after folding them in: each frame's page put in place, the file cut or grown to the size
// its last transaction gives, and marked as a file without a log (also with no frame applied). With upTo past what recovery
// reads, the frames of the damaged part are applied as they stand (a page with a damaged byte
// is still most of a page); a frame whose page number cannot be right is passed over.
QByteArray ApplyLog(QByteArray database, const QByteArray &log, const LogReading &reading, qint64 upTo);

// The page size in a database file's header, 0 when it tells none.
int DatabasePageSize(const QByteArray &header);
