/*
 * Sorts file extensions into movie, document, sound or picture by lookup in fixed lists, and hands
 * out the movie and sound lists as strings, so that the test and the listing share one source.
 */
#include "data/FileKinds.h"

#include <initializer_list>

namespace {

// The comparison is exact after upper-casing: "WM" and "AU" are whole extensions only.
bool isOneOf(const QString &ext, std::initializer_list<const char *> list)
{
    // The argument alone is folded, so list entries must be written in upper case to match: "mp4"
    // becomes "MP4" and is found, while ".mp4" with its dot is not.
    const QString upper = ext.toUpper();
    for (const char *item : list) {
        if (upper == QLatin1String(item))
            return true;
    }
    return false;
}

// The old list, then the files today's cameras, phones and players write.
const std::initializer_list<const char *> Movies{"MPEG", "AVI", "MPG", "DAT", "IVF", "WMV", "WVX",
                                                 "ASF",  "WMX", "WMP", "WM",  "VOB", "MP4", "M4V",
                                                 "MOV",  "MKV", "WEBM", "3GP", "MTS"};
const std::initializer_list<const char *> Sounds{"WAX", "WMA", "MP3", "MID",  "MIDI", "AIF", "WAV", "AIFC",
                                                 "AIFF", "SND", "AU", "M4A", "OGG", "OPUS", "FLAC"};

QStringList listOf(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *item : list)
        result << QString::fromLatin1(item);
    return result;
}

} // namespace

bool IsMovieFile(const QString &ext)
{
    return isOneOf(ext, Movies);
}

QStringList MovieExtensions()
{
    return listOf(Movies);
}

QStringList SoundExtensions()
{
    return listOf(Sounds);
}

bool IsDocFile(const QString &ext)
{
    return isOneOf(ext, {"RM", "RA", "SMI", "PPS", "PPT", "DOC", "XLS"});
}

bool IsSoundFile(const QString &ext)
{
    return isOneOf(ext, Sounds) || IsDocFile(ext);
}

FileKind FileKindOf(const QString &ext)
{
    if (IsMovieFile(ext))
        return KindMovie;
    // This test must stay ahead of the sound test, because IsSoundFile accepts documents too:
    // "ppt" would otherwise come back as KindSound.
    if (IsDocFile(ext))
        return KindDocument;
    if (IsSoundFile(ext))
        return KindSound;
    return KindPicture;
}
