// The rule's rename: a file row's file (with its voice note and cover picture) taking a new name
// in its folder while the row changes. Each file gets its new name beside the old one before the
// row's transaction begins (a second link; where the disk keeps no links, the whole file written
// under the new name) and loses the old one after it committed, so a program ended at any moment
// leaves the row naming a file that is there; every file given a new name loses it again when a
// later step fails.

#include "data/AlbumGate.h"
#include "data/RowsWithFiles.h"

#include "data/AlbumRows.h"
#include "data/DataHooks.h"
#include "data/RenameFileCalls.h"
#include "data/TextsAndPaths.h"
#include "data/StepFailure.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace RowsWithFiles {

namespace {

// The runtime's numbers for failed file operations, which the callers show with the text.
constexpr qint16 FileNotFoundErr = 53;
constexpr qint16 FileExistsErr = 58;
constexpr qint16 PathAccessErr = 75;
constexpr qint16 RefusedErr = 2; // DbRefused

QString systemWords(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool thereNow(const QString &path)
{
    return SafeWrite::there(path, FileCallsForRenames());
}

// The words for a rename from -> to that failed with err, once the disk was looked at again:
// whether the file still has its old name, or is gone.
StepFailure renameFailure(const QString &from, const QString &to, int err)
{
    if (err == EEXIST || err == ENOTEMPTY)
        return {FileExistsErr, QStringLiteral("The name '%1' is taken by another file there; the file '%2' keeps its "
                                              "name.")
                                   .arg(ShownName(PathRules::fileNamePart(to)), ShownName(from))};
    if (!thereNow(from)) {
        if (err == ENOENT)
            return {FileNotFoundErr, QStringLiteral("The file '%1' is not there (the disk holding it may have been "
                                                    "removed); nothing was renamed.")
                                         .arg(ShownName(from))};
        return {PathAccessErr, QStringLiteral("The file '%1' is no longer there: the disk lost it while it was given "
                                              "the name '%2' (%3).")
                                   .arg(ShownName(from), ShownName(PathRules::fileNamePart(to)), systemWords(err))};
    }
    QString why = err == EPERM || err == EACCES || err == EROFS
        ? QStringLiteral("the disk refused the new name or may not be written to")
        : err == ENAMETOOLONG ? QStringLiteral("the name is too long for the disk")
        : err == ENOSPC || err == EDQUOT ? QStringLiteral("the disk is full")
                                         : QStringLiteral("the disk could not do it");
    return {PathAccessErr, QStringLiteral("The file '%1' could not be renamed to '%2': %3 (%4). It keeps its old name.")
                               .arg(ShownName(from), ShownName(PathRules::fileNamePart(to)), why, systemWords(err))};
}

// A new name that differs only in letter case on a file system that folds case reaches the
// same directory entry: the entry takes its new spelling in place, never by a rename (a FAT
// card's driver may drop the entry and still fail); the file is never unlinked.
void renameInPlace(const QString &from, const QString &to)
{
    const int err = SafeWrite::renameInPlace(from, to, FileCallsForRenames());
    if (err == 0)
        return;
    // A rename reported failed that happened all the same (the old name gone, the new one
    // there) is a rename.
    if (!thereNow(from) && thereNow(to) && err != ENOENT)
        return;
    throw renameFailure(from, to, err);
}

// Gives the file its new name as a second link, never replacing another file; a link to the
// same file that an interrupted rename left under the new name is taken as it is. Returns
// Linked, NoLinks where the file system keeps no links, or SameEntry where the new name is the
// old one in another letter case on a file system that folds case (the caller renames in place:
// removing the "old" name would remove the file).
enum class LinkResult { Linked, NoLinks, SameEntry };

LinkResult linkFile(const QString &from, const QString &to)
{
    const RenameFileCalls &fs = FileCallsForRenames();
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (fs.link(source.constData(), target.constData()) == 0)
        return LinkResult::Linked;
    const int err = errno;
    if (err == EEXIST) {
        struct stat was;
        struct stat there;
        if (fs.lstat(source.constData(), &was) == 0 && fs.lstat(target.constData(), &there) == 0) {
            // The names decide whether both reach one entry (a disk that folds case may number
            // each spelling apart); a second link an interrupted rename left is the same file.
            if (SafeWrite::sameEntry(from, to, was, there))
                return LinkResult::SameEntry;
            if (was.st_dev == there.st_dev && was.st_ino == there.st_ino)
                return LinkResult::Linked;
        }
        throw renameFailure(from, to, EEXIST);
    }
    if (err == ENOENT)
        throw renameFailure(from, to, ENOENT);
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == EXDEV || err == ENOSYS)
        return LinkResult::NoLinks;
    throw renameFailure(from, to, err);
}

// On a disk without links: the whole file under the new name, the old name kept until the row
// has changed; a name the disk holds already for this very entry (another letter case on a disk
// that folds case) is SameEntry.
LinkResult copyUnderNewName(const QString &from, const QString &to)
{
    const RenameFileCalls &fs = FileCallsForRenames();
    struct stat was;
    struct stat there;
    if (fs.lstat(QFile::encodeName(to).constData(), &there) == 0) {
        if (fs.lstat(QFile::encodeName(from).constData(), &was) == 0 && SafeWrite::sameEntry(from, to, was, there))
            return LinkResult::SameEntry;
        throw renameFailure(from, to, EEXIST);
    }
    const int err = SafeWrite::copyNoReplace(from, to, fs);
    if (err != 0)
        throw renameFailure(from, to, err);
    return LinkResult::Linked;
}

// A copy for this row alone, never replacing a file that is there already.
void copyFile(const QString &from, const QString &to)
{
    if (thereNow(to))
        throw renameFailure(from, to, EEXIST);
    if (!thereNow(from))
        throw renameFailure(from, to, ENOENT);
    const int err = SafeWrite::copyNoReplace(from, to, FileCallsForRenames());
    if (err != 0)
        throw StepFailure{PathAccessErr, FileWriteProblem(err, to)};
}

QString keptText(const QStringList &kept)
{
    return QStringLiteral("\n\nThese files could not be given back their old names and keep their new ones:\n")
        + kept.join(QLatin1Char('\n'));
}

// The most bytes a name may have on the disk holding folder.
qsizetype nameLimit(const QString &folder)
{
    constexpr qsizetype Common = 255;
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < Common ? qsizetype(limit) : Common;
}

} // namespace

struct FileRename::Move
{
    QString from;
    QString to;
    bool copy = false;
    bool linked = false;  // the new name is a second link, or a whole copy: the old name goes after
    bool inPlace = false; // both names reach one directory entry: renamed in place
};

FileRename::FileRename() = default;
FileRename::~FileRename() = default;

StepResult FileRename::plan(const QString &oldPath, const QString &newName, qint32 photoID, const AskOutside &ask)
{
    m_moves.clear();
    m_done.clear();
    m_voiceNote.clear();
    m_copy = false;
    const QString folder = PathRules::withTrailingSep(QFileInfo(oldPath).absolutePath());
    const QString newPath = folder + newName;
    // A file that another row or a pending cut names stays for them: this row gets a copy under
    // the new name, with its voice note and cover picture.
    const StepValue<Naming> named = whoNames(oldPath, photoID);
    if (!named.ok())
        return StepResult::failure(QStringLiteral("The file '%1' was not renamed.").arg(ShownName(oldPath)), named.result.text(),
                                   RefusedErr);
    m_copy = named.value.total() > 0;
    m_moves.push_back(Move{oldPath, newPath, m_copy});
    m_voiceNote = PathRules::findVoiceNote(oldPath);
    if (m_voiceNote == oldPath) // a sound file is not its own voice note
        m_voiceNote.clear();
    if (!m_voiceNote.isEmpty())
        m_moves.push_back(Move{m_voiceNote, PathRules::voiceNotePath(newPath), m_copy});
    const QString cover = PathRules::findCoverPicture(oldPath);
    if (!cover.isEmpty() && cover != oldPath)
        m_moves.push_back(Move{cover, PathRules::coverPicturePath(newPath), m_copy});

    // Refused before the disk is touched: a name the disk cannot hold (a driver may take the
    // file away and still fail).
    const qsizetype limit = nameLimit(folder);
    for (const Move &move : std::as_const(m_moves)) {
        const QString name = PathRules::fileNamePart(move.to);
        if (QFile::encodeName(name).size() > limit)
            return StepResult::failure(QStringLiteral("The name \"%1\" is too long: a file name on this disk may hold "
                                                      "at most %2 bytes. The file '%3' keeps its name.")
                                           .arg(ShownName(name), QString::number(limit), ShownName(oldPath)),
                                       QString(), RefusedErr);
    }
    // A file that is not the album's own is renamed, and a folder outside the album gets this
    // row's copy, only when the user, told the place, agrees.
    if (!m_copy && thereNow(oldPath) && !isAlbumOwn(oldPath)) {
        const QString question = outsideText(oldPath) + QStringLiteral("\n\nRename it to '%1'?").arg(ShownName(newName));
        if (!ask || !ask(question))
            return StepResult::failure(outsideText(oldPath) + QStringLiteral(" It keeps its name."), QString(),
                                       RefusedErr);
    }
    if (m_copy && !isAlbumOwn(newPath)) {
        const QString where = outsideText(oldPath).isEmpty()
            ? QStringLiteral("The folder of '%1' lies outside the album folder: %2.").arg(ShownName(oldPath), ShownName(realPlace(folder)))
            : outsideText(oldPath);
        const QString question = where
            + QStringLiteral("\n\nAnother row names it too, so it stays as it is, and this photo would get a copy of it "
                             "there named '%1'. Write that copy?")
                  .arg(ShownName(newName));
        if (!ask || !ask(question))
            return StepResult::failure(where + QStringLiteral(" No copy was written; the photo keeps its file's name."),
                                       QString(), RefusedErr);
    }
    return StepResult::success();
}

void FileRename::carryOut()
{
    try {
        for (Move move : std::as_const(m_moves)) {
            if (move.from == move.to)
                continue; // same base name: the companion keeps its name
            if (move.copy) {
                copyFile(move.from, move.to);
            } else {
                LinkResult linked = linkFile(move.from, move.to);
                if (linked == LinkResult::NoLinks)
                    linked = copyUnderNewName(move.from, move.to);
                if (linked == LinkResult::Linked) {
                    move.linked = true;
                } else {
                    move.inPlace = true;
                    renameInPlace(move.from, move.to);
                }
            }
            m_done.push_back(move);
        }
    } catch (const StepFailure &f) {
        const QStringList kept = undo();
        if (kept.isEmpty())
            throw;
        throw StepFailure{f.number, f.message + keptText(kept)};
    }
}

void FileRename::finish()
{
    for (const Move &move : std::as_const(m_done)) {
        if (move.linked)
            FileCallsForRenames().unlink(QFile::encodeName(move.from).constData());
    }
    m_done.clear();
}

QStringList FileRename::undo()
{
    QStringList kept;
    for (auto it = m_done.crbegin(); it != m_done.crend(); ++it) {
        try {
            if (it->inPlace) {
                renameInPlace(it->to, it->from);
            } else if (FileCallsForRenames().unlink(QFile::encodeName(it->to).constData()) != 0) {
                throw StepFailure{PathAccessErr, QString()};
            }
        } catch (const StepFailure &) {
            kept << QStringLiteral("%1 (was: %2)").arg(ShownName(it->to), ShownName(it->from));
        }
    }
    m_done.clear();
    return kept;
}

QString FileRename::undoneText(const QStringList &kept)
{
    return kept.isEmpty() ? QString() : keptText(kept);
}

void renameRowFile(Database &db, qint32 photoID, const QString &name, const AskOutside &ask,
                   const ChangePermit &)
{
    const RecordsetPtr row =
        db.openQuery(QStringLiteral("SELECT PicName, PathID FROM Photo WHERE PhotoID = ?"), {photoID});
    if (row->eof())
        return;
    const QString oldName = row->field(QStringLiteral("PicName")).toString();
    const qint32 pathID = row->field(QStringLiteral("PathID")).toInt();
    row->close();
    if (oldName == name)
        return;

    qint16 status = 0;
    QString message;
    QString storedFolder;
    GetAlbumPath(status, pathID, storedFolder, message);
    CheckStep(status, message);
    const QString folder = PathRules::withTrailingSep(AbsFromAlbumDir(storedFolder));

    FileRename files;
    const StepResult planned = files.plan(folder + oldName, name, photoID, ask);
    if (!planned.ok())
        throw StepFailure{qint16(planned.number()), planned.text()};
    // A name another photo of the subject has is refused before the disk is touched.
    if (db.scalar(QStringLiteral("SELECT 1 FROM Photo AS other, Photo AS self WHERE self.PhotoID = ? "
                                 "AND other.AlbumID = self.AlbumID AND other.SubjectID = self.SubjectID "
                                 "AND other.PicName = ? AND other.PhotoID <> self.PhotoID"),
                  {photoID, name})
            .isValid())
        throw DbError(DbErr::DuplicateKey, QStringLiteral("The name '%1' is taken in the subject.").arg(ShownName(name)));

    // The disk's part comes first, before the row's transaction: a disk that refuses it (a FAT
    // card refusing a name) leaves the database as it was, with nothing to roll back. Rolled
    // back, the transaction's pages are read back from the journal beside the album, and a
    // card's driver that had garbled it left the connection's pages half changed: every later
    // change of the row was said to find the album damaged, though the file was sound.
    if (!files.voiceNote().isEmpty() && !files.copies() && DataHooks::releaseVoicePlayer)
        DataHooks::releaseVoicePlayer(files.voiceNote());
    files.carryOut();
    try {
        Transaction tx(db);
        db.execute(QStringLiteral("UPDATE Photo SET PicName = ? WHERE PhotoID = ?"), {name, photoID});
        tx.commit();
    } catch (const DbError &e) {
        const QStringList kept = files.undo();
        if (kept.isEmpty())
            throw;
        const int n = e.number();
        throw StepFailure{qint16(n > 0 && n <= 32767 ? n : 32767), e.description() + FileRename::undoneText(kept)};
    }
    files.finish();
}

} // namespace RowsWithFiles
