#include "shell/StartUpSettings.h"

#include "runtime/Global.h"
#include "platform/base/SettingValues.h"
#include "platform/base/Units.h"

#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>


namespace StartUpConvert {

std::optional<bool> toBoolean(const QString &text)
{
    return SettingValues::toBoolean(text, toNumber(text));
}

std::optional<qint16> toInt16(const QString &text)
{
    return SettingValues::toInt16(toNumber(text));
}

std::optional<qint32> toInt32(const QString &text)
{
    return SettingValues::toInt32(toNumber(text));
}

std::optional<double> toNumber(const QString &text)
{
    return SettingValues::toNumberEitherMark(text);
}

std::optional<float> toSingle(const QString &text)
{
    return SettingValues::toSingle(toNumber(text));
}

std::optional<qint32> leadingInt32(const QString &text)
{
    static const QRegularExpression leading(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    return toInt32(match.captured(1));
}

QString text(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString text(qint16 value)
{
    return QString::number(value);
}

QString text(qint32 value)
{
    return QString::number(value);
}

QString text(float value)
{
    // A single carries about seven digits: 12.5 stays "12.5", 0.1 stays "0.1".
    return QLocale::c().toString(double(value), 'g', 7);
}

QString text(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace StartUpConvert

namespace {

using namespace StartUpConvert;

template <typename T>
std::function<T()> constant(T value)
{
    return [value] { return value; };
}

std::function<bool(qint16)> between(qint16 low, qint16 high)
{
    return [low, high](qint16 value) { return value >= low && value <= high; };
}

QSize screenTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize pixels = screen ? screen->geometry().size() : QSize(1024, 768);
    return QSize(pixelsToTwips(pixels.width()), pixelsToTwips(pixels.height()));
}

StartUpKey<bool> booleanKey(const char *name, bool fallback)
{
    return {QLatin1String(name), constant(fallback), toBoolean};
}

StartUpKey<qint16> int16Key(const char *name, qint16 fallback, std::function<bool(qint16)> accepted = {})
{
    return {QLatin1String(name), constant(fallback), toInt16, std::move(accepted)};
}

StartUpKey<qint32> int32Key(const char *name, qint32 fallback)
{
    return {QLatin1String(name), constant(fallback), toInt32};
}

StartUpKey<float> singleKey(const char *name, std::function<float()> fallback)
{
    return {QLatin1String(name), std::move(fallback), toSingle};
}

StartUpKey<double> numberKey(const char *name, double fallback)
{
    return {QLatin1String(name), constant(fallback), toNumber};
}

StartUpKey<QString> textKey(const char *name, std::function<QString()> fallback)
{
    return {QLatin1String(name), std::move(fallback), {}};
}

} // namespace

namespace StartUp {

const StartUpKey<QString> BgMusicDir = textKey("BgMusicDir", [] { return AlbumDir + QStringLiteral("/MUSIC/"); });
const StartUpKey<float> DTop = singleKey("DTop", constant(-1.0f));
const StartUpKey<float> DLeft = singleKey("DLeft", constant(0.0f));
const StartUpKey<float> DWidth = singleKey("DWidth", [] { return float(screenTwips().width()); });
const StartUpKey<float> DHeight = singleKey("DHeight", [] { return float(screenTwips().height()); });
const StartUpKey<bool> DateDMY = booleanKey("DateDMY", false);
const StartUpKey<bool> BMusic = booleanKey("BMusic", false);
const StartUpKey<bool> PVoice = booleanKey("PVoice", false);
const StartUpKey<qint32> BColor = int32Key("BColor", 16744448);
const StartUpKey<bool> NotesOn = booleanKey("NotesOn", true);
const StartUpKey<qint16> NotesPos = int16Key("NotesPos", 2, between(0, 4));
const StartUpKey<qint16> NotesArea = int16Key("NotesArea", 4, [](qint16 value) {
    return value == 0 || value == 2 || value == 3 || value == 4 || value == 5 || value == 8;
});
const StartUpKey<QString> NotesFName = textKey("NotesFName", [] { return QStringLiteral("MS Sans Serif"); });
const StartUpKey<qint16> NotesFSize = int16Key("NotesFSize", 10);
const StartUpKey<qint16> NotesFSType = int16Key("NotesFSType", 1);
const StartUpKey<qint16> DslySpeedIdx = int16Key("DslySpeedIdx", 2, between(0, 5));
const StartUpKey<qint32> xMargin = int32Key("xMargin", 3500);
const StartUpKey<bool> BShowAlbumName = booleanKey("BShowAlbumName", true);
const StartUpKey<bool> BShowSubjectName = booleanKey("BShowSubjectName", true);
const StartUpKey<bool> BShowToolbar = booleanKey("BShowToolbar", true);
const StartUpKey<bool> BFrame = booleanKey("BFrame", true);
const StartUpKey<qint32> FrameColor = {QStringLiteral("FrameColor"), constant(qint32(33023)), leadingInt32};
const StartUpKey<qint16> RimSizeIdx = int16Key("RimSizeIdx", 1, between(0, 5));
const StartUpKey<qint16> VwSizeIdx2 = int16Key("VwSizeIdx2", 0, between(0, 7));
const StartUpKey<double> VwSizeIdx3 = numberKey("VwSizeIdx3", 0);
const StartUpKey<qint16> VwSequence = int16Key("VwSequence", 0, between(0, 2));
const StartUpKey<qint32> SelAlbumID = int32Key("SelAlbumID", 1);
const StartUpKey<qint32> SelSubjectID = int32Key("SelSubjectID", -1);
const StartUpKey<qint32> SelPhotoID = int32Key("SelPhotoID", -1);
const StartUpKey<QString> SelLevel = textKey("SelLevel", [] { return QStringLiteral("C"); });
const StartUpKey<qint16> VwFitting = int16Key("VwFitting", 1, between(0, 3));
const StartUpKey<QString> FirstPicture = textKey("FirstPicture", [] { return QString(); });
const StartUpKey<QString> FirstPictureSize = textKey("FirstPictureSize", [] { return QString(); });
const StartUpKey<double> VideoStartPos = numberKey("VideoStartPos", 0);
const StartUpKey<qint32> VideoStartVol = int32Key("VideoStartVol", 0);
const StartUpKey<qint16> VideoStartIdx = int16Key("VideoStartIdx", 0);
const StartUpKey<qint16> VideoZoomIdx = int16Key("VideoZoomIdx", 3, between(0, 4));
const StartUpKey<float> DslySpeed = singleKey("DslySpeed", constant(1000.0f));
const StartUpKey<bool> LFont = booleanKey("LFont", false);

qint16 ReadVwStyleIdx()
{
    const double sum = double(VwSizeIdx2.read()) + VwSizeIdx3.read();
    if (!(sum >= -0.5 && sum < 9.5))
        return 0;
    const qint32 style = roundHalfEven(sum);
    return qint16(style >= 0 && style <= 9 ? style : 0);
}

void WriteVwStyleIdx(qint16 style)
{
    VwSizeIdx2.write(qint16(style >= 7 ? 7 : style));
    VwSizeIdx3.write(double(style >= 8 ? style - 7 : 0));
}

} // namespace StartUp
