#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/ProtectionRows.h"
#include "data/AlbumState.h"
#include "data/RenameFileCalls.h"
#include "data/StepFailure.h"
#include "data/TextsAndPaths.h"
#include "data/DataHooks.h"
#include "platform/base/SafeWrite.h"
#include "platform/base/PathRules.h"
#include "platform/base/ComposedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Renaming albums, subjects and files (a file on disk too, with its companion files), and
// moving a file to another subject or a subject with its files to another album. The rows
// change in one transaction; a file on disk gets its new name beside the old one before the row
// changes and loses the old one after, so a program ended at any moment leaves the row naming a
// file that is there; every file renamed is renamed back when a later step fails.

namespace {

// The runtime's numbers for failed file operations, which the callers show with the text.
constexpr qint16 FileNotFoundErr = 53;
constexpr qint16 FileExistsErr = 58;
constexpr qint16 PathAccessErr = 75;

const QString PictureExistsText =
    QStringLiteral("The Picture name already existed in this Subject. Please rename it before moving.");
const QString PictureGoneText = QStringLiteral(
    "The source Picture name is not found in the Subject. Please exit this screen and re-enter again.");
const QString AlbumExistsText =
    QStringLiteral("The Album name \"%1\" already existed. Please choose another name.");
const QString SubjectExistsText =
    QStringLiteral("The Subject name already existed in this Album. Please rename it before moving.");
const QString StaysProtectedText = QStringLiteral(
    "The picture \"%1\" is protected by a password: it can be moved only into a subject that a password "
    "protects as well. Remove the password first to make it open to everyone.");

// Carries the gate's refusal to the step's reporting point.
void checkGate(const StepResult &gate)
{
    if (gate.failed())
        throw StepFailure{DbRefused, gate.text()};
}

// Why a name typed for a file cannot be used; empty when it can.
QString fileNameFault(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("The name \"%1\" cannot be used: a file name must not hold \"/\" or \"\\\".")
            .arg(name);
    if (name.contains(QLatin1String("..")))
        return QStringLiteral("The name \"%1\" cannot be used: a file name must not hold \"..\".").arg(name);
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The name cannot be used: a file name must not hold a control character.");
    }
    if (!PathRules::isSafeName(name))
        return QStringLiteral("The name \"%1\" cannot be used as a file name.").arg(name);
    return QString();
}

// Renames without ever replacing a file that is there already. A new name that differs only
// in letter case on a file system that folds case reaches the same directory entry: the entry
// is renamed in place; the file is never unlinked.
void renameFile(const QString &from, const QString &to)
{
    const int err = SafeWrite::renameNoReplace(from, to, FileCallsForRenames());
    if (err == 0)
        return;
    if (err == EEXIST || err == ENOTEMPTY)
        throw StepFailure{FileExistsErr, QStringLiteral("File already exists: %1").arg(to)};
    if (err == ENOENT)
        throw StepFailure{FileNotFoundErr, QStringLiteral("File not found: %1").arg(from)};
    throw StepFailure{PathAccessErr, QStringLiteral("Path/File access error: %1 (%2)")
                                         .arg(from, QString::fromLocal8Bit(std::strerror(err)))};
}

// One file taking its new name: renamed, or copied when another row still names the old file.
// A rename first links the new name beside the old one (linked) and takes the old name away only
// once the row has changed, so that whenever the program ends the row names a file that is
// there.
struct FileMove
{
    QString from;
    QString to;
    bool copy = false;
    bool linked = false;
    bool inPlace = false; // both names reach one directory entry: renamed in place
};

// Gives the file its new name as a second link, never replacing another file; a link to the
// same file that an interrupted rename left under the new name is taken as it is. Returns
// Linked, NoLinks where the file system keeps no links (the caller renames instead), or
// SameEntry where the new name is the old one in another letter case on a file system that
// folds case (the caller renames in place: removing the "old" name would remove the file).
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
        throw StepFailure{FileExistsErr, QStringLiteral("File already exists: %1").arg(to)};
    }
    if (err == ENOENT)
        throw StepFailure{FileNotFoundErr, QStringLiteral("File not found: %1").arg(from)};
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == EXDEV || err == ENOSYS)
        return LinkResult::NoLinks;
    throw StepFailure{PathAccessErr, QStringLiteral("Path/File access error: %1 (%2)")
                                         .arg(from, QString::fromLocal8Bit(std::strerror(err)))};
}

// Copies without ever replacing a file that is there already.
void copyFile(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        throw StepFailure{FileExistsErr, QStringLiteral("File already exists: %1").arg(to)};
    if (!QFileInfo::exists(from))
        throw StepFailure{FileNotFoundErr, QStringLiteral("File not found: %1").arg(from)};
    QFile source(from);
    if (!source.copy(to))
        throw StepFailure{PathAccessErr, QStringLiteral("Path/File access error: %1 (%2)").arg(to, source.errorString())};
}

void carryOut(FileMove &move)
{
    if (move.copy) {
        copyFile(move.from, move.to);
        return;
    }
    switch (linkFile(move.from, move.to)) {
    case LinkResult::Linked:
        move.linked = true;
        break;
    case LinkResult::SameEntry:
        move.inPlace = true;
        renameFile(move.from, move.to);
        break;
    case LinkResult::NoLinks:
        renameFile(move.from, move.to);
        break;
    }
}

// After the row has changed: the old names of linked files go.
void finishMoves(const QList<FileMove> &done)
{
    for (const FileMove &move : done) {
        if (move.linked)
            FileCallsForRenames().unlink(QFile::encodeName(move.from).constData());
    }
}

// Puts back, last first, what was done: a rename is renamed back, a copy or a link removed.
// Returns the files that could not be put back, as "new name (was: old name)", for the user to
// be told.
QStringList undoMoves(const QList<FileMove> &done)
{
    QStringList kept;
    for (auto it = done.crbegin(); it != done.crend(); ++it) {
        try {
            if (it->inPlace) {
                renameFile(it->to, it->from);
            } else if (it->copy || it->linked) {
                if (FileCallsForRenames().unlink(QFile::encodeName(it->to).constData()) != 0)
                    throw StepFailure{PathAccessErr, QString()};
            } else {
                renameFile(it->to, it->from);
            }
        } catch (const StepFailure &) {
            kept << QStringLiteral("%1 (was: %2)").arg(it->to, it->from);
        }
    }
    return kept;
}

QString keptText(const QStringList &kept)
{
    return QStringLiteral("\n\nThese files could not be given back their old names and keep their new ones:\n")
        + kept.join(QLatin1Char('\n'));
}

// Whether another file row names the same file on disk (a pasted copy shares its file).
bool fileShared(Database &db, qint32 photoID, const QString &name, const QString &folder)
{
    const RecordsetPtr rows = db.openQuery(
        QStringLiteral("SELECT B.AlbumPath FROM Photo P, PathID B WHERE B.PathID = P.PathID "
                       "AND P.PicName = ? COLLATE BINARY AND P.PhotoID <> ?"),
        {name, photoID});
    for (; !rows->eof(); rows->moveNext()) {
        if (PathRules::withTrailingSep(AbsFromAlbumDir(rows->field(0).toString())) == folder)
            return true;
    }
    return false;
}

void renameAlbum(Database &db, qint32 albumID, const QString &name)
{
    Transaction tx(db);
    // Two albums of one name (in any letter case) would share their subjects' name pairs.
    if (db.scalar(QStringLiteral("SELECT 1 FROM AlbumID WHERE AlbumName = ? AND AlbumID <> ?"), {name, albumID})
            .isValid())
        throw StepFailure{DbRefused, AlbumExistsText.arg(name)};
    db.execute(QStringLiteral("UPDATE AlbumID SET AlbumName = ? WHERE AlbumID = ?"), {name, albumID});
    // Every subject row repeats its album's name; a pair of names that would then exist twice
    // fails here and takes the album row's change back with it.
    db.execute(QStringLiteral("UPDATE AlbumSubjectID SET AlbumName = ? WHERE AlbumID = ?"), {name, albumID});
    tx.commit();
}

void renameSubject(Database &db, qint32 albumID, qint32 subjectID, const QString &name)
{
    Transaction tx(db);
    db.execute(QStringLiteral("UPDATE AlbumSubjectID SET SubjectName = ? WHERE AlbumID = ? AND SubjectID = ?"),
               {name, albumID, subjectID});
    tx.commit();
}

// The file, its voice note and its cover picture (found whatever their letter case) take the
// new name; a file whose row is gone is no error.
void renamePicture(Database &db, qint32 photoID, const QString &name)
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
    const QString oldPath = folder + oldName;
    const QString newPath = folder + name;

    // A file that another row names too (a pasted copy) stays for that row: this row gets a
    // copy under the new name, with its voice note and cover picture.
    const bool copy = fileShared(db, photoID, oldName, folder);
    QList<FileMove> moves{{oldPath, newPath, copy}};
    QString voiceNote = PathRules::findVoiceNote(oldPath);
    if (voiceNote == oldPath) // a sound file is not its own voice note
        voiceNote.clear();
    if (!voiceNote.isEmpty())
        moves.append({voiceNote, PathRules::voiceNotePath(newPath), copy});
    const QString cover = PathRules::findCoverPicture(oldPath);
    if (!cover.isEmpty() && cover != oldPath)
        moves.append({cover, PathRules::coverPicturePath(newPath), copy});

    Transaction tx(db);
    db.execute(QStringLiteral("UPDATE Photo SET PicName = ? WHERE PhotoID = ?"), {name, photoID});

    if (!voiceNote.isEmpty() && !copy && DataHooks::releaseVoicePlayer)
        DataHooks::releaseVoicePlayer(voiceNote);

    QList<FileMove> done;
    try {
        for (FileMove move : std::as_const(moves)) {
            if (move.from == move.to)
                continue; // same base name: the companion keeps its name
            carryOut(move);
            done.append(move);
        }
        tx.commit();
    } catch (const StepFailure &f) {
        const QStringList kept = undoMoves(done);
        if (kept.isEmpty())
            throw;
        throw StepFailure{f.number, f.message + keptText(kept)};
    } catch (const DbError &e) {
        const QStringList kept = undoMoves(done);
        if (kept.isEmpty())
            throw;
        const int n = e.number();
        throw StepFailure{qint16(n > 0 && n <= 32767 ? n : 32767), e.description() + keptText(kept)};
    }
    finishMoves(done);
}

// The file is found by its PhotoID when the key carries one (tree texts may hold more than
// the file name), otherwise by its name in the source subject.
void moveFile(Database &db, const NodeKey &source, const QString &picName, const NodeKey &target)
{
    Transaction tx(db);
    QVariant photoID;
    QString name = picName;
    if (source.PhotoID > 0) {
        const RecordsetPtr row = db.openQuery(
            QStringLiteral("SELECT PhotoID, PicName FROM Photo WHERE PhotoID = ? AND AlbumID = ? AND SubjectID = ?"),
            {source.PhotoID, source.AlbumID, source.SubjectID});
        if (!row->eof()) {
            photoID = row->field(QStringLiteral("PhotoID"));
            name = row->field(QStringLiteral("PicName")).toString();
        }
        row->close();
    }
    const QString findName =
        QStringLiteral("SELECT PhotoID FROM Photo WHERE AlbumID = ? AND SubjectID = ? AND PicName = ?");
    if (db.scalar(findName, {target.AlbumID, target.SubjectID, name}).isValid())
        throw StepFailure{DbRefused, PictureExistsText};
    if (!photoID.isValid())
        photoID = db.scalar(findName, {source.AlbumID, source.SubjectID, name});
    if (!photoID.isValid())
        throw StepFailure{DbRefused, PictureGoneText};
    // A protected picture never comes out into the open by a move.
    if (ProtectedInDb(db, source.AlbumID, source.SubjectID) && !ProtectedInDb(db, target.AlbumID, target.SubjectID))
        throw StepFailure{DbRefused, StaysProtectedText.arg(name)};
    db.execute(QStringLiteral("UPDATE Photo SET SubjectID = ?, AlbumID = ? WHERE PhotoID = ?"),
               {target.SubjectID, target.AlbumID, photoID});
    tx.commit();
}

// The subject keeps its SubjectID, and its files keep everything but their AlbumID. Its
// protection goes with it: its own password row, or its old album's password as a row of its
// own (unless the new album is protected as a whole, which then protects it).
QList<CarriedProtection> moveSubject(Database &db, const NodeKey &source, const NodeKey &target,
                                     const QString &targetAlbumName)
{
    Transaction tx(db);
    const RecordsetPtr row =
        db.openQuery(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE AlbumID = ? AND SubjectID = ?"),
                     {source.AlbumID, source.SubjectID});
    if (row->eof())
        return {};
    const QString subjectName = row->field(QStringLiteral("SubjectName")).toString();
    row->close();

    // A move into the subject's own album meets the subject itself.
    const QVariant clash = db.scalar(
        QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE AlbumID = ? AND SubjectName = ?"),
        {target.AlbumID, subjectName});
    if (clash.isValid())
        throw StepFailure{DbRefused, SubjectExistsText};

    // Subject rows repeat the name their album has in its own row.
    const QVariant ownName =
        db.scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {target.AlbumID});
    const QString albumName = ownName.isValid() && !ownName.isNull() ? ownName.toString() : targetAlbumName;
    db.execute(QStringLiteral("UPDATE AlbumSubjectID SET AlbumID = ?, AlbumName = ? "
                              "WHERE AlbumID = ? AND SubjectID = ?"),
               {target.AlbumID, albumName, source.AlbumID, source.SubjectID});
    db.execute(QStringLiteral("UPDATE Photo SET AlbumID = ? WHERE AlbumID = ? AND SubjectID = ?"),
               {target.AlbumID, source.AlbumID, source.SubjectID});
    const QList<CarriedProtection> carried =
        CarryProtection(db, source.AlbumID, source.SubjectID, target.AlbumID, source.SubjectID, true);
    tx.commit();
    return carried;
}

} // namespace

void RenameNode(qint16 &ErrNo, const NodeKey &key, const QString &newName, QString &ErrMsg)
{
    ErrNo = 0;
    const bool node = key.Level == QLatin1String("A") || key.Level == QLatin1String("S");
    // An album or subject name is stored composed; a file's name stays as typed, as the file's.
    const QString name = node ? ComposedText(newName.trimmed()) : newName.trimmed();
    CheckNodeName(ErrNo, key.Level == QLatin1String("A") ? QStringLiteral("Album") : QStringLiteral("Subject"), name,
                  ErrMsg, node ? NameRule::New : NameRule::NotEmpty);
    if (ErrNo != 0)
        return;
    if (key.Level == QLatin1String("P")) {
        const QString fault = fileNameFault(name);
        if (!fault.isEmpty()) {
            ErrNo = DbRefused;
            ErrMsg = fault;
            return;
        }
    }

    try {
        // A closed album, subject or file keeps its name until its password is given.
        if (key.Level == QLatin1String("A"))
            checkGate(OpenForChange(key.AlbumID, 0, false));
        else if (key.Level == QLatin1String("S"))
            checkGate(OpenForChange(key.AlbumID, key.SubjectID));
        else if (key.Level == QLatin1String("P"))
            checkGate(OpenPhotoForChange(key.PhotoID));
        Database &db = PhotoDb();
        if (key.Level == QLatin1String("A"))
            renameAlbum(db, key.AlbumID, name);
        else if (key.Level == QLatin1String("S"))
            renameSubject(db, key.AlbumID, key.SubjectID, name);
        else if (key.Level == QLatin1String("P"))
            renamePicture(db, key.PhotoID, name);
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        // A name taken by a neighbour is said plainly, never in the engine's words.
        if (e.number() == DbErr::DuplicateKey) {
            if (key.Level == QLatin1String("S"))
                ErrMsg = QStringLiteral("The Subject name \"%1\" already exists in this Album. Please choose another name.").arg(name);
            else if (key.Level == QLatin1String("P"))
                ErrMsg = QStringLiteral("The file name \"%1\" is already used in this Subject. Please choose another name.").arg(name);
            else
                ErrMsg = AlbumExistsText.arg(name);
        }
    } catch (const StepFailure &f) {
        ErrNo = f.number;
        ErrMsg = f.message;
    }
}

void MoveNode(qint16 &ErrNo, const NodeKey &source, const QString &picName, const NodeKey &target,
              const QString &targetAlbumName, QString &ErrMsg)
{
    ErrNo = 0;
    try {
        // What is moved, and where it goes, are asked for before anything moves.
        if (source.Level == QLatin1String("P")) {
            checkGate(source.PhotoID > 0 ? OpenPhotoForChange(source.PhotoID)
                                         : OpenForChange(source.AlbumID, source.SubjectID));
            checkGate(OpenForChange(target.AlbumID, target.SubjectID));
            moveFile(PhotoDb(), source, picName, target);
        } else if (source.Level == QLatin1String("S")) {
            checkGate(OpenForChange(source.AlbumID, source.SubjectID));
            checkGate(OpenForChange(target.AlbumID, 0, false));
            const QList<CarriedProtection> carried = moveSubject(PhotoDb(), source, target, targetAlbumName);
            if (AnyProtection())
                RereadRunPasswords(carried);
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    } catch (const StepFailure &f) {
        ErrNo = f.number;
        ErrMsg = f.message;
    }
}
