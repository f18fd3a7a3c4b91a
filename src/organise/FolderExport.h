#pragma once

// Exporting an album or a subject into a folder tree: the plain export, the CD distribution
// export (with the viewer package and the rows in its own album database) and the flat copy of
// a camera download. Every file goes through CopyFileReplacing.

#include "data/NodeKey.h"
#include "platform/base/StepResult.h"
#include "platform/base/WatchedWork.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

class QFileDevice;
class QLabel;
class QProgressBar;

// Files an export left out: a name no folder or file may have, a folder that would lie outside
// the target (or reached through a link there), a file that could not be read or written. And
// the files it copied that were links: their contents go, never the link.
struct ExportSkips
{
    int Copied = 0; // files copied (companion files not counted)
    QStringList CopiedFrom; // their names where they were copied from
    int Count = 0;
    QStringList Names; // the first few, as stored
    QStringList Every; // all of them
    QString FullDisk;  // a target folder whose disk was full, "" when none was
    QString Gone;       // a folder that went away (a card or a stick pulled), "" when none did
    // The file whose copy or reading stood still past the limit (a disk removed, a network
    // folder no longer answering), "" when none did: the copy stopped there, every file after
    // it left out.
    QString Stalled;
    QStringList Unrecorded; // files copied whose rows could not be written
    QString UnrecordedWhy;  // why, in a user's words
    int Held = 0;           // files the album holds already, not copied again
    int Linked = 0;          // files copied that were links (or lay in a linked folder)
    QStringList LinkedNames; // the first few
    // Albums ("Album") and subjects ("Album - Subject") left out whole: protected, and their
    // password not given.
    QStringList Protected;
    // Files that are not the album's own (outside the album folder, or reached through a link):
    // copied after the user agreed, or left out; their real places, the first few.
    int FromOutside = 0;
    QStringList FromOutsidePlaces;
    int OutsideLeft = 0;
    QStringList OutsideLeftPlaces;
    // Files left out because their content is not the picture, movie or sound their names say.
    int WrongKind = 0;
    QStringList WrongKindNames;
    // Files of the same names in the target, as the target names them ("Album/Subject/name"):
    // left as they were, their own not copied (the user said no, or they could not be put in the
    // Trash), or written over once the user agreed, after they went to the Trash.
    QStringList Kept;
    QStringList Replaced;
    // Half-written copies that an earlier copy into the target, stopped half way, left there
    // under a temporary name, as the target names them: the folder is the user's, so they are
    // named, never removed.
    QStringList Leftovers;
    void add(const QString &name);
    void addLinked(const QString &name);
    void addFromOutside(const QString &place);
    void addOutsideLeft(const QString &place);
    void addWrongKind(const QString &name);
    // Whether every file listed was copied, or left out only as the user asked.
    bool complete() const { return Count == 0 && WrongKind == 0 && Kept.isEmpty(); }
    // The lines the dialogs add to their end message: what could not be copied, what was left
    // out and why, what came from outside the album folder; empty when there is nothing to say.
    QString text() const;
    // The line the dialogs add to their end message when files copied were links; empty when
    // none was.
    QString linkedText() const;
    // What was left out as protected, as part of a sentence: "Vault is protected and its
    // password was not given"; empty when nothing was.
    QString protectedText() const;
};

// A line of a copy's or an add's end report: "<count> file(s) <said>: " and the first three of
// names, ", ..." after them when count is more.
QString FilesLine(qsizetype count, const QString &said, const QStringList &names);

// Copies sourceFolder + sourceFile to targetFolder + targetFile when the source exists: into a
// temporary file beside the target, renamed over it when whole (a link in the target's place is
// replaced, never written through). It writes over what is there: callers whose target may hold
// the user's own files ask first. False when the source exists and could not be copied;
// stalled then tells a copy that stood still past the limit (see RunServingEvents).
bool CopyFileReplacing(const QString &sourceFolder, const QString &sourceFile, const QString &targetFolder,
                       const QString &targetFile, bool *diskFull = nullptr, bool *stalled = nullptr);

// Writes a copy's bytes into its new file; false with errno's value (ENOSPC: the disk is full)
// when they could not be written. Empty: the file's own write. Tests stand in a disk that fills.
extern std::function<bool(QFileDevice &file, const char *data, qint64 size, int &error)> CopyWrite;

// Lays the viewer package into the distribution folder (ending with "/"); false with the
// reason when it could not. By default the unpacker program Quenby2 beside the album program
// runs in that folder until it ends or a tune of its MUSIC folder that was not there appears,
// within the time limit; then it is ended.
namespace ViewerPackage {
extern std::function<bool(const QString &folder, QString &reason)> unpack;
void restoreDefault();
bool runUnpacker(const QString &folder, QString &reason);
QString program();                  // Quenby2 beside the album program unless set
void setProgram(const QString &path); // "" puts the default back
inline constexpr int DefaultTimeLimitMs = 120000;
void setTimeLimitMs(int ms);          // 0 or below puts the default back
} // namespace ViewerPackage

// When a picture was taken, where it records that, else the file's time, read within the
// readers' time limit (a disk that hangs never holds the window; a file not read in time is
// dated now). True when the picture recorded it.
bool TakenWithinLimit(const QString &path, QDate &date, QTime &time);

// Runs work on Qt's pool while the window's events are served (input excluded), until it ends
// or has stood still for ServingLimitMs(): work that moves on (a piece of a copy written, a
// block of a comparison read) says so by WorkMovesOn() (platform/base/WatchedWork.h), which
// starts the count anew. True when it ended. False when it was given
// up: the caller's step fails and says so, and the work, told by WorkGivenUp() on its thread,
// is left to end on its own. So it holds what it uses by value or shared, never the caller's
// variables: the caller may have returned long before it ends.
bool RunServingEvents(std::function<void()> work);
inline constexpr int DefaultServingLimitMs = 30000;
int ServingLimitMs();
void SetServingLimitMs(int ms); // tests; 0 or below puts the default back

// What work gives, run as above; none when it was given up.
template <typename T>
std::optional<T> ValueServingEvents(std::function<T()> work)
{
    auto value = std::make_shared<std::optional<T>>();
    if (!RunServingEvents([value, work = std::move(work)] { *value = work(); }))
        return std::nullopt;
    return std::move(*value);
}

// A camera card's files brought into a subject's folder: each file is copied whole into its
// place under a free name (its own, or "name_1.ext" when the subject holds that name) and only
// then given its row; a file whose copy or row fails has no row. A file of the same name and
// bytes lying in the folder without a row (a copy whose program ended before its row was
// written) is given its row without a second copy. The rows' dates come from the card's files.
struct CardCopy
{
    QString Card;       // the card's folder, absolute
    QStringList Files;  // the names to bring in, as the card holds them
    QString Into;       // the subject's folder, absolute
    qint32 AlbumID = 0;
    qint32 SubjectID = 0;
    qint32 PathID = 0;  // the subject folder's row
};
// The rows added, first to last.
QList<qint32> CopyCardIntoSubject(const CardCopy &card, QProgressBar *progress, QLabel *fileLabel, ExportSkips &skips);

// Copies every file of the key's album (Level "A") or subject (Level "S"), with its voice note,
// cover picture and movie companion, into target/<album>/<subject>/, or flat into target for the
// rows of TargetDir while FormMode is DmRemovableDisk. withViewer adds the viewer package and the
// rows in the package's album database. progress and fileLabel may be absent. File copies run
// off the window's thread while pending events are served.
// A received album's rows may name any file: files that are not the album's own (outside the
// album folder, or reached through a link) are copied only when ask, asked once with
// their count and first places, says yes (none given: they are left out); a file whose content
// is not of the kind its name says (a ".jpg" that is no picture) is never copied. Files of the
// same names in the target are never written over unasked: ask is asked once more, with
// their count and first names, before anything is copied; yes puts them in the Trash as their
// copies come, no (or none given) leaves them and their rows' files out; one that holds its
// source's bytes already is taken as the copy, unasked. skips says what was left out and what
// came from outside.
// A failure says why the copy stopped (the files copied before it stay).
StepResult ExportToFolder(const NodeKey &key, const QString &target, QProgressBar *progress, bool withViewer,
                          QLabel *fileLabel, ExportSkips *skips = nullptr,
                          const std::function<bool(const QString &question)> &ask = {});
// The same as a named routine: ErrNo the failure's number (0 on success), ErrMsg its message.
void CopyPhotosToFolder(qint16 &ErrNo, const NodeKey &key, const QString &target, QProgressBar *progress,
                        bool withViewer, QLabel *fileLabel, QString &ErrMsg, ExportSkips *skips = nullptr,
                        const std::function<bool(const QString &question)> &ask = {});

// Whether the content of the file at path is of the kind its name says: a picture a decoder of
// the program reads, a movie or sound in a container the player knows by its first bytes; a
// document is taken as it is. Reads the file's first bytes (for a worker).
bool ContentFitsName(const QString &path);
