/*
 * Turns stored setting texts into typed values and tells whether a show's start point lies in a
 * protected place. The typed readers share one template and differ only in the converter they
 * pass. The start-point check works on ids and looks up a subject when none is given.
 */
#include "show/ShowKeys.h"

#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/NodeKey.h"

#include <QDate>
#include <QTime>
#include "platform/base/SettingValues.h"
#include "platform/base/Settings.h"

namespace ShowKeys {

namespace {

// The existence test comes first, so an absent key never reaches the converter; an empty result
// from the converter gives the default as well.
template <typename T>
T read(const QString &section, const QString &key, T defaultValue, std::optional<T> (*convert)(const QString &))
{
    if (!SettingExists(section, key))
        return defaultValue;
    return convert(GetSetting(section, key)).value_or(defaultValue);
}

std::optional<qint16> toInt16(const QString &text) { return SettingValues::toInt16(toNumber(text)); }
std::optional<qint32> toInt32(const QString &text) { return SettingValues::toInt32(toNumber(text)); }
std::optional<float> toSingle(const QString &text) { return SettingValues::toSingle(toNumber(text)); }
// Accepts whatever text it gets, so readText gives its default only for a missing key.
std::optional<QString> toText(const QString &text) { return text; }

} // namespace

std::optional<double> toNumber(const QString &text)
{
    return SettingValues::toNumber(text);
}

std::optional<bool> toBoolean(const QString &text)
{
    return SettingValues::toBoolean(text, toNumber(text));
}

bool readBool(const QString &section, const QString &key, bool defaultValue)
{
    return read<bool>(section, key, defaultValue, &toBoolean);
}

qint16 readInt(const QString &section, const QString &key, qint16 defaultValue)
{
    return read<qint16>(section, key, defaultValue, &toInt16);
}

qint32 readLong(const QString &section, const QString &key, qint32 defaultValue)
{
    return read<qint32>(section, key, defaultValue, &toInt32);
}

float readSingle(const QString &section, const QString &key, float defaultValue)
{
    return read<float>(section, key, defaultValue, &toSingle);
}

QString readText(const QString &section, const QString &key, const QString &defaultValue)
{
    return read<QString>(section, key, defaultValue, &toText);
}

// For (5, 12) just that pair is tested; for (5, 0) the pair (5, 0) is tested first, then the
// album's first subject is looked up and tested too.
bool StartPointIsProtected(qint32 albumID, qint32 subjectID)
{
    if (albumID <= 0)
        return false;
    if (IsProtected(albumID, qMax(subjectID, 0)))
        return true;
    if (subjectID > 0)
        return false;
    // An album's start point names its first subject and that subject's first file.
    NodeKey key;
    key.Level = QStringLiteral("S");
    key.AlbumID = albumID;
    key.PhotoID = -1;
    StoredName albumName;
    StoredName subjectName;
    StoredName picName;
    QDate picDate;
    QTime picTime;
    qint16 err = 0;
    QString message;
    LocatePhoto(err, key, albumName, subjectName, picName, picDate, picTime, message);
    // The subject found is read back from key; a failed lookup, or one that ends in another album,
    // gives false.
    return err == 0 && key.AlbumID == albumID && IsProtected(albumID, key.SubjectID);
}

// The ids are texts like the other settings; an album id of -1 makes StartPointIsProtected return
// false at once.
QList<std::pair<QString, QString>> NoStartPoint()
{
    return {{QStringLiteral("SSAlbum"), QString()},         {QStringLiteral("SSSubject"), QString()},
            {QStringLiteral("SSFileName"), QString()},      {QStringLiteral("SSAlbumID"), QStringLiteral("-1")},
            {QStringLiteral("SSSubjectID"), QStringLiteral("-1")}, {QStringLiteral("SSPhotoID"), QStringLiteral("-1")}};
}

} // namespace ShowKeys
