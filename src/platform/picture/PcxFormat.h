#pragma once

// PCX pictures and DCX containers (pages of PCX), read and written by our own code: the
// pictures the album kept from its old image control stay readable, and the add dialog can
// still save in these types.
//
// Written: 8-bit with its palette (indexed and grey pictures) or 24-bit as three planes, run
// length coded, lines of even length. Read: 1-, 2-, 4- and 8-bit with a palette (or planes
// of 1 bit), 24-bit as three planes, 32-bit as four. A damaged or short file reads as no
// picture; every run is checked against the bounds of file and lines.
//
// Installed as an image plugin, so every QImageReader and QImageWriter of the program knows
// the types "pcx" and "dcx" (a DCX's pages are the reader's images).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

namespace Pcx {

QByteArray encodePcx(const QImage &image);
QByteArray encodeDcx(const QList<QImage> &pages); // at most 1023 pages
// Null when the data is no readable PCX, or when the picture asked for is over the program's
// image allocation limit. A scaled size is decoded to directly: only the lines it needs are
// kept, so a big picture read small takes little memory.
QImage decodePcx(const QByteArray &data, const QSize &scaledSize = QSize());
// The picture's size and image format from the header, nothing decoded; the size is invalid
// when the header is damaged or the data stops short of its lines.
QSize pcxSize(const QByteArray &data);
QImage::Format pcxFormat(const QByteArray &data);
bool looksLikePcx(const QByteArray &head);
bool looksLikeDcx(const QByteArray &head);
// Where each page of a DCX starts; empty when the container is damaged.
QList<qint64> dcxPageOffsets(const QByteArray &data);

} // namespace Pcx

// Makes the image plugin known to this program; calling it again does nothing.
void InstallPcxFormat();
