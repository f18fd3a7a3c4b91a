#pragma once

// The section "StartUp" of the settings store: the window placement, the display options, the
// slide speed, the video hand-over values and the last selection. Each key carries its type,
// its default and its conversions, with one reader and one writer; the start reads them in the
// order they are declared here and the exit writes them back.
//
// Stored forms: Booleans as True or False, whole numbers as decimal text, singles and other
// numbers with "." (read with "." or "," as decimal point), texts as they are. A missing key, a
// text that does not convert to the key's type, and an index the menus have no item for all
// read as the key's default: a bad value never reaches a menu array.

#include "platform/base/Settings.h"

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

namespace StartUpConvert {

// True or False (any letter case), or a number: non-zero is True.
std::optional<bool> toBoolean(const QString &text);
// A number to the nearest whole number, halves to the even one, within the type's range.
std::optional<qint16> toInt16(const QString &text);
std::optional<qint32> toInt32(const QString &text);
// A number with "." or "," as decimal point.
std::optional<double> toNumber(const QString &text);
std::optional<float> toSingle(const QString &text);
// The leading number of the text ("." as decimal point; none gives 0) to the nearest 32-bit
// whole number; nothing when it does not fit.
std::optional<qint32> leadingInt32(const QString &text);

QString text(bool value);
QString text(qint16 value);
QString text(qint32 value);
QString text(float value);
QString text(double value);
inline QString text(const QString &value) { return value; }

} // namespace StartUpConvert

inline const QString StartUpSection = QStringLiteral("StartUp");

template <typename T>
struct StartUpKey
{
    QString name;
    std::function<T()> fallback;                               // the default on read
    std::function<std::optional<T>(const QString &)> convert;  // unused for texts
    std::function<bool(T)> accepted = {};                      // values the menus have items for

    T read() const { return read(fallback()); }

    // With a default of the caller's (the first read of "DTop" takes the window's Top).
    T read(const T &defaultValue) const
    {
        if constexpr (std::is_same_v<T, QString>) {
            return GetSetting(StartUpSection, name, defaultValue);
        } else {
            if (!SettingExists(StartUpSection, name))
                return defaultValue;
            const std::optional<T> value = convert(GetSetting(StartUpSection, name));
            if (!value || (accepted && !accepted(*value)))
                return defaultValue;
            return *value;
        }
    }

    void write(const T &value) const { SaveSetting(StartUpSection, name, StartUpConvert::text(value)); }
};

namespace StartUp {

extern const StartUpKey<QString> BgMusicDir;      // AlbumDir + "/MUSIC/"
extern const StartUpKey<float> DTop;              // -1 (maximized)
extern const StartUpKey<float> DLeft;             // 0
extern const StartUpKey<float> DWidth;            // the screen width in twips
extern const StartUpKey<float> DHeight;           // the screen height in twips
extern const StartUpKey<bool> DateDMY;            // False
extern const StartUpKey<bool> BMusic;             // False
extern const StartUpKey<bool> PVoice;             // False
extern const StartUpKey<qint32> BColor;           // 16744448 (&HFF8000)
extern const StartUpKey<bool> NotesOn;            // True
extern const StartUpKey<qint16> NotesPos;         // 2; 0-4 (the start makes 0 into 2)
extern const StartUpKey<qint16> NotesArea;        // 4; 0, 2, 3, 4, 5, 8 (the start makes 0 into 8)
extern const StartUpKey<QString> NotesFName;      // "MS Sans Serif"
extern const StartUpKey<qint16> NotesFSize;       // 10
extern const StartUpKey<qint16> NotesFSType;      // 1 (read as "NotesFStype": one key)
extern const StartUpKey<qint16> DslySpeedIdx;     // 2; 0-5 ("&Other Speed" is never stored)
extern const StartUpKey<qint32> xMargin;          // 3500
extern const StartUpKey<bool> BShowAlbumName;     // True
extern const StartUpKey<bool> BShowSubjectName;   // True
extern const StartUpKey<bool> BShowToolbar;       // True
extern const StartUpKey<bool> BFrame;             // True
extern const StartUpKey<qint32> FrameColor;       // 33023 (&H80FF), by its leading number
extern const StartUpKey<qint16> RimSizeIdx;       // 1; 0-5
extern const StartUpKey<qint16> VwSizeIdx2;       // 0; 0-7
extern const StartUpKey<double> VwSizeIdx3;       // 0
extern const StartUpKey<qint16> VwSequence;       // 0; 0-2
extern const StartUpKey<qint32> SelAlbumID;       // 1
extern const StartUpKey<qint32> SelSubjectID;     // -1
extern const StartUpKey<qint32> SelPhotoID;       // -1
extern const StartUpKey<QString> SelLevel;        // "C"
extern const StartUpKey<qint16> VwFitting;        // 1; 0-3
// The file the page's first cell showed at the last exit and the size it showed it at ("WxH"),
// so that the next start reads it while its windows are being made; empty when none.
extern const StartUpKey<QString> FirstPicture;
extern const StartUpKey<QString> FirstPictureSize;
extern const StartUpKey<double> VideoStartPos;    // 0
extern const StartUpKey<qint32> VideoStartVol;    // 0
extern const StartUpKey<qint16> VideoStartIdx;    // 0
extern const StartUpKey<qint16> VideoZoomIdx;     // 3; 0-4
extern const StartUpKey<float> DslySpeed;         // 1000
extern const StartUpKey<bool> LFont;              // False

// The display style is kept over two keys so that "VwSizeIdx2" never exceeds 7: style 9 is
// stored as 7 and 2, style 6 as 6 and 0. A sum outside the styles 0-9 reads as 0.
qint16 ReadVwStyleIdx();
void WriteVwStyleIdx(qint16 style);

} // namespace StartUp
