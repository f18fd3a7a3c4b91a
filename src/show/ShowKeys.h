#pragma once

// Reading the show's settings keys: text values of the settings store, converted by one rule
// ("1", "-1", "True" are True; numbers in the C locale, halves to even). A missing key, or a
// value that converts to nothing, gives the reader's default.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace ShowKeys {

std::optional<bool> toBoolean(const QString &text);
std::optional<double> toNumber(const QString &text);

bool readBool(const QString &section, const QString &key, bool defaultValue);
qint16 readInt(const QString &section, const QString &key, qint16 defaultValue);
qint32 readLong(const QString &section, const QString &key, qint32 defaultValue);
float readSingle(const QString &section, const QString &key, float defaultValue);
QString readText(const QString &section, const QString &key, const QString &defaultValue);

// Whether a start point of the show (its album and subject ids) lies in a protected album or
// subject, its password given in this run or not; an album's start point (subject 0 or less)
// names its first subject, which counts. No name of such a place is stored in the
// settings: the file outlives the run, and anyone reads it.
bool StartPointIsProtected(qint32 albumID, qint32 subjectID);
// The start-point keys of a show section as a section without one holds them: no names, no ids.
QList<std::pair<QString, QString>> NoStartPoint();

} // namespace ShowKeys
