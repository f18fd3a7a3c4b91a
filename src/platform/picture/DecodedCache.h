#pragma once

// Pictures decoded at the size they are shown, kept in memory so that a page seen again is not
// decoded again: bounded (128 MB by default), the least recently used going first. An entry
// is the file (by path, page and the size it was decoded to) as it was when decoded: a change
// of the file's size, modification or status change time (which a write moves, and no program
// sets back) or another file put in its place makes it a different entry, never a stale hit.
// Every function may be called from any thread.
//
// A private picture (of a protected album) is kept only until forgetPrivate(): the window that
// shows it says when its album is left.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

struct stat;

namespace DecodedCache {

// The picture of page `page` of the file at path decoded to target: from memory when it was
// decoded before and the file has not changed since, else made by decoder() and kept. The
// file's size and time are read here (call it on a worker). A private file's entry is private,
// also when it was kept before without being so. While that picture is being decoded (ahead,
// or for another view) this waits for that decode and takes its picture instead of decoding it
// a second time; it decodes itself only when that one gave none.
// A private picture is kept only when no forgetPrivate() came after askedAt (privateAsk() when
// the picture was asked for; by default now, or when the work running this was asked for).
QImage decode(const QString &path, int page, QSize target, const std::function<QImage()> &decoder,
              bool privateFile = false, std::optional<quint64> askedAt = std::nullopt);
// The moment a picture is asked for, as forgetPrivate() counts them: a decode queued before a
// forgetPrivate() that begins after it keeps nothing private. On a worker running work of
// runAhead() or runNow(), the moment that work was asked for.
quint64 privateAsk();

// Starts decoding a picture into memory on workers of their own (a few at once, at low
// priority), behind the pictures on show; nothing when it is held already or queued.
void decodeAhead(const QString &path, int page, QSize target, const std::function<QImage()> &decoder,
                 bool privateFile = false);
// Starts decoding the picture a window is about to show, before the window knows the size it
// will show it at: on a worker at normal priority, as decoder() makes it, fitted into box (the
// largest size it may be shown at). A decode() of the same file (unchanged) at a size within
// box then takes it, scaled, instead of reading the file again, waiting for it while it is being
// made. One such picture is held at a time, until a decode() of that file has taken it (or found
// it too small), the next one starts or it is dropped. taken, when given, runs on those workers
// once a decode() for a picture not private has taken it: nothing of it is kept beyond memory
// before a view has asked for it to show.
void decodeEarly(const QString &path, int page, QSize box, const std::function<QImage()> &decoder,
                 std::function<void()> taken = {});
// Whether the picture of that file is being, or was, decoded early and not yet taken.
bool decodingEarly(const QString &path, int page);
// Drops the picture decoded early (a window that will not show it).
void dropEarly();
// Runs work on those workers, behind what is queued there; nothing when work of the same name is
// queued and not done yet. Work that reads a file's header before knowing the size it decodes
// at goes here, and calls decode() itself.
void runAhead(const QString &name, std::function<void()> work);
// Runs work for the page on its way to the screen: on workers of their own, one for each core,
// at normal priority, apart from what is queued ahead. dropNow() drops what has not started (the
// page has moved on); a picture asked for twice is still decoded once (see decode()).
void runNow(std::function<void()> work);
void dropNow();
// Waits until the decodes started ahead (and now, and early) are done (tests, benchmarks).
void waitForAhead();

// Held in memory now, and the most it may hold (bytes of pixels).
qint64 heldBytes();
int heldPictures();
void setLimit(qint64 bytes);
qint64 limit();
void clear();
// Drops every private picture; one whose decode is under way, or was asked for before (queued
// ahead, for the page or for a view), is not kept when it ends.
void forgetPrivate();
// Whether a picture of the file at path is held (at any size or page, or decoded early).
bool holds(const QString &path);

// Whether image is the picture held of page `page` of the file at path decoded at image's size
// (not the early picture scaled to it), from the file as info (its status now, as stat gives
// it) tells it is: the file has not changed since.
bool isDecodeOf(const QImage &image, const QString &path, int page, const struct stat &info);
// Whether image is the picture decoded early as a decode() took it (at the size it was made).
bool takenEarly(const QImage &image);

// Pictures decoded through decode() and decodeAhead() since the program started (tests); a
// decode stopped before it gave a picture does not count.
int decodes();

} // namespace DecodedCache
