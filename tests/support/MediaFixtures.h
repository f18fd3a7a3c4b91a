#pragma once

// Small media files made by the tests: wave files of any header, a PCM tone, and a one-second
// AVI movie made by gst-launch-1.0.

#include <QByteArray>
#include <QString>

// A wave file at path holding `data` as its samples under a plain 44-byte header of the given
// format (any tag, rate and sample size, so headers the program refuses can be made too), with
// the pad byte after data of odd size. Returns path, or an empty text when it cannot be written.
QString WriteWave(const QString &path, quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                  const QByteArray &data);

// A mono 16-bit 8 kHz wave file of a 440 Hz tone lasting `seconds`, its samples written by the
// program's own wave writer; the folders are made as needed. Returns path, or an empty text.
QString WriteToneWav(const QString &path, double seconds);

// A 160x120 AVI of 25 MJPEG frames a second lasting `seconds`, with a mono PCM sound track when
// withSound. False with error when gst-launch-1.0 is missing or fails.
bool MakeTestMovie(const QString &path, bool withSound, QString &error, int seconds = 1);
