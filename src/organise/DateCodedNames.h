#pragma once

// Names of pasted and scanned pictures: nine characters that say when the name was proposed
// (year, month, day, hour, second of the hour), from which the picture's date and time are
// read back when it is linked.
//
//   position 1    year: "A"-"Z" for 2000-2025, "a"-"z" for 2026-2051 (case counts); earlier
//                 years write "A", later ones "z"
//   position 2    month "1"-"9", "A"-"C"
//   position 3-4  day "01"-"31"
//   position 5    hour "A"-"X"
//   position 6-9  minute * 60 + second, "0000"-"3599"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The nine characters for a moment (MakeFileName() uses now).
QString DateCodedName(const QDateTime &moment);
QString MakeFileName();

// When name is a date-coded file name (nine characters, a dot and a three-letter extension),
// replaces date and time by what it encodes; otherwise leaves both as they are. A month "0" or
// a day "00" makes the name invalid.
bool DecodeDateCodedName(const QString &name, QDate &date, QTime &time);

// The save types' extensions accepted as typed (compared in upper case).
bool IsSaveExtension(const QString &lastFour);

// The name with a save extension: a name without "." gets the pattern's last four characters
// appended; a name whose last four characters are no save extension becomes its part before
// the first "." followed by them.
QString WithSaveExtension(const QString &name, const QString &pattern);
