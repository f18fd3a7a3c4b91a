#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/ProtectionRows.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumState.h"
#include "data/DbStepFailure.h"
#include "data/RowsWithFiles.h"
#include "data/StepFailure.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PathRules.h"
#include "platform/base/ComposedText.h"

#include <QString>

// Renaming albums, subjects and files (a file on disk too, with its companion files), and
// moving a file to another subject or a subject with its files to another album. The rows
// change in one transaction; a file on disk takes its new name through the rule for rows and
// files (RowsWithFiles::FileRename): beside the old one before the row changes, the old one
// going after, so a program ended at any moment leaves the row naming a file that is there. A
// move changes rows only: every file stays where it is, named by the same folder and name.

namespace {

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
// The step's permit from the gate's yes; a no stops the step.
ChangePermit checkGate(const ChangeAnswer &gate)
{
    if (gate.failed())
        throw StepFailure{DbRefused, gate.text()};
    return gate.permit();
}

// Why a name typed for a file cannot be used; empty when it can.
QString fileNameFault(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("The name \"%1\" cannot be used: a file name must not hold \"/\" or \"\\\".")
            .arg(ShownName(name));
    if (name.contains(QLatin1String("..")))
        return QStringLiteral("The name \"%1\" cannot be used: a file name must not hold \"..\".").arg(ShownName(name));
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The name cannot be used: a file name must not hold a control character.");
    }
    if (PathRules::nameTooLong(name))
        return PathRules::nameTooLongText(name);
    if (!PathRules::isSafeName(name))
        return QStringLiteral("The name \"%1\" cannot be used as a file name.").arg(ShownName(name));
    return QString();
}

void renameAlbum(Database &db, qint32 albumID, const QString &name, const ChangePermit &)
{
    Transaction tx(db);
    // Two albums of one name (in any letter case) would share their subjects' name pairs.
    if (db.scalar(QStringLiteral("SELECT 1 FROM AlbumID WHERE AlbumName = ? AND AlbumID <> ?"), {name, albumID})
            .isValid())
        throw StepFailure{DbRefused, AlbumExistsText.arg(ShownName(name))};
    db.execute(QStringLiteral("UPDATE AlbumID SET AlbumName = ? WHERE AlbumID = ?"), {name, albumID});
    // Every subject row repeats its album's name; a pair of names that would then exist twice
    // fails here and takes the album row's change back with it.
    db.execute(QStringLiteral("UPDATE AlbumSubjectID SET AlbumName = ? WHERE AlbumID = ?"), {name, albumID});
    tx.commit();
}

void renameSubject(Database &db, qint32 albumID, qint32 subjectID, const QString &name, const ChangePermit &)
{
    Transaction tx(db);
    db.execute(QStringLiteral("UPDATE AlbumSubjectID SET SubjectName = ? WHERE AlbumID = ? AND SubjectID = ?"),
               {name, albumID, subjectID});
    tx.commit();
}

// The file is found by its PhotoID when the key carries one (tree texts may hold more than
// the file name), otherwise by its name in the source subject.
qint32 moveFile(Database &db, const NodeKey &source, const QString &picName, const NodeKey &target,
                const ChangePermit &permit)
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
    if (ProtectedInDb(db, source.AlbumID, source.SubjectID, permit)
        && !ProtectedInDb(db, target.AlbumID, target.SubjectID, permit))
        throw StepFailure{DbRefused, StaysProtectedText.arg(ShownName(name))};
    // A subject without files takes the file's folder as its own: part of the move, so it is
    // written only once the move was let through, and goes back with it.
    qint16 status = 0;
    QString text;
    SetDefaultPathIfEmpty(status, target, photoID.toInt(), text);
    if (status != 0)
        throw DbError(status, text.isEmpty() ? QStringLiteral("The subject's folder cannot be set.") : text);
    db.execute(QStringLiteral("UPDATE Photo SET SubjectID = ?, AlbumID = ? WHERE PhotoID = ?"),
               {target.SubjectID, target.AlbumID, photoID});
    tx.commit();
    return photoID.toInt();
}

// The subject keeps its SubjectID, and its files keep everything but their AlbumID. Its
// protection goes with it: its own password row, or its old album's password as a row of its
// own (unless the new album is protected as a whole, which then protects it).
QList<CarriedProtection> moveSubject(Database &db, const NodeKey &source, const NodeKey &target,
                                     const QString &targetAlbumName, const ChangePermit &permit)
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
        CarryProtection(db, source.AlbumID, source.SubjectID, target.AlbumID, source.SubjectID, true, permit);
    tx.commit();
    return carried;
}

} // namespace

StepResult RenameNode(const NodeKey &key, const QString &newName,
                      const std::function<bool(const QString &question)> &askOutside)
{
    const bool node = key.Level == QLatin1String("A") || key.Level == QLatin1String("S");
    // An album or subject name is stored composed; a file's name stays as typed, as the file's.
    const QString name = node ? ComposedText(newName.trimmed()) : newName.trimmed();
    if (StepResult named = CheckNodeName(key.Level == QLatin1String("A") ? QStringLiteral("Album") : QStringLiteral("Subject"),
                                         name, node ? NameRule::New : NameRule::NotEmpty);
        named.failed())
        return named;
    if (key.Level == QLatin1String("P")) {
        const QString fault = fileNameFault(name);
        if (!fault.isEmpty())
            return StepResult::failure(fault, QString(), DbRefused);
    }

    try {
        // A closed album, subject or file keeps its name until its password is given.
        const ChangePermit permit = checkGate(key.Level == QLatin1String("A")   ? OpenForChange(key.AlbumID, 0, false)
                                              : key.Level == QLatin1String("S") ? OpenForChange(key.AlbumID, key.SubjectID)
                                                                                : OpenPhotoForChange(key.PhotoID));
        Database &db = PhotoDb();
        if (key.Level == QLatin1String("A"))
            renameAlbum(db, key.AlbumID, name, permit);
        else if (key.Level == QLatin1String("S"))
            renameSubject(db, key.AlbumID, key.SubjectID, name, permit);
        else if (key.Level == QLatin1String("P"))
            RowsWithFiles::renameRowFile(db, key.PhotoID, name, askOutside, permit);
    } catch (const DbError &e) {
        // A name taken by a neighbour is said plainly, never in the engine's words.
        if (e.number() == DbErr::DuplicateKey) {
            const QString taken = key.Level == QLatin1String("S")
                ? QStringLiteral("The Subject name \"%1\" already exists in this Album. Please choose another name.")
                : key.Level == QLatin1String("P")
                ? QStringLiteral("The file name \"%1\" is already used in this Subject. Please choose another name.")
                : AlbumExistsText;
            return StepResult::failure(taken.arg(ShownName(name)), QString(), e.number());
        }
        return DbStepFailure(QStringLiteral("Nothing was renamed."), e);
    } catch (const StepFailure &f) {
        return StepResult::failure(f.message, QString(), f.number);
    }
    return StepResult::success();
}

StepResult MoveNode(const NodeKey &source, const QString &picName, const NodeKey &target,
                    const QString &targetAlbumName)
{
    try {
        // What is moved, and where it goes, are asked for before anything moves.
        if (source.Level == QLatin1String("P")) {
            checkGate(source.PhotoID > 0 ? OpenPhotoForChange(source.PhotoID)
                                         : OpenForChange(source.AlbumID, source.SubjectID));
            const ChangePermit permit = checkGate(OpenForChange(target.AlbumID, target.SubjectID));
            NodeKey moved = source;
            moved.PhotoID = moveFile(PhotoDb(), source, picName, target, permit);
            // A file list of either subject shows the file where it now is.
            PageModel().followRemoval(moved);
            PageModel().followAddition(target.AlbumID, target.SubjectID);
        } else if (source.Level == QLatin1String("S")) {
            checkGate(OpenForChange(source.AlbumID, source.SubjectID));
            const ChangePermit permit = checkGate(OpenForChange(target.AlbumID, 0, false));
            const QList<CarriedProtection> carried = moveSubject(PhotoDb(), source, target, targetAlbumName, permit);
            if (AnyProtection())
                RereadRunPasswords(carried);
        }
    } catch (const DbError &e) {
        return DbStepFailure(QStringLiteral("Nothing was moved."), e);
    } catch (const StepFailure &f) {
        return StepResult::failure(f.message, QString(), f.number);
    }
    return StepResult::success();
}
