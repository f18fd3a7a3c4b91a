#pragma once

// The one place that knows how folder and file texts are written: "/" separates, a folder
// text ends with "/", a text is absolute when it starts with "/". Album files came from a
// system whose file names ignored letter case, so companion files (voice note, cover picture,
// movie companion) are found beside their file whatever the case.

#include <QByteArray>
#include <QString>

namespace PathRules {

inline constexpr QChar Sep = QLatin1Char('/');

bool isAbsolute(const QString &path);
// The folder text with exactly one trailing separator ("" stays "").
QString withTrailingSep(const QString &folder);
// The folder text without trailing separators ("/" stays "/").
QString withoutTrailingSep(const QString &folder);
// folder + "/" + name, with no doubled separator; an empty folder gives name.
QString join(const QString &folder, const QString &name);
// The part after the last separator, and the part up to and including it.
QString fileNamePart(const QString &path);
QString folderPart(const QString &path);

// A file in the folder of `path` whose name equals `name` ignoring letter case; an exact match
// wins. Empty text when there is none.
QString findBeside(const QString &path, const QString &name);

// Names of the companion files of a media file, as the program writes them.
QString voiceNotePath(const QString &mediaPath);      // name up to its last "." + ".WAV"
QString coverPicturePath(const QString &mediaPath);   // upper-case name up to its last "." + ".@@jpg"
QString videoCompanionPath(const QString &mediaPath); // name up to its first "." + ".@@wmv"

// The existing companion file, found whatever its letter case; empty text when absent.
QString findVoiceNote(const QString &mediaPath);
QString findCoverPicture(const QString &mediaPath);
QString findVideoCompanion(const QString &mediaPath);

// A name typed by the user that becomes a file or folder name: no separator, not "." or "..",
// no control character, not empty, and no longer than a disk's name may be.
bool isSafeName(const QString &name);

// The most bytes a file or folder name may have on the disks the program writes to.
inline constexpr qsizetype NameLimitBytes = 255;
// Whether the name is longer than that (counted in the bytes it has on the disk).
bool nameTooLong(const QString &name);
// The words for such a name: "The name "<its start>..." is too long: ...".
QString nameTooLongText(const QString &name);
// True when `path` lies inside `parent` (after resolving "." and ".." texts).
bool isInside(const QString &parent, const QString &path);

// Why an existing file cannot be opened for reading, as the user is told it ("the file cannot be
// read (permission denied)", "Not a regular file: <path>" for a folder, a device or a pipe);
// empty when it can be, or when nothing is there.
QString readFault(const QString &path);
// The first count bytes of a regular file (fewer when it is shorter), read without a buffer;
// empty when it is no regular file or cannot be read.
QByteArray firstBytes(const QString &path, qint64 count);

} // namespace PathRules
