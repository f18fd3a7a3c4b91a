// The rule's replace and repoint: an album page item's row named anew, its file written or
// another file of the album's folders, the old file let go only as the rule says (kept when
// another row or a pending cut names it, asked for when it is not the album's own).

#include "data/PageItemSteps.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/RowsWithFiles.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"
#include "platform/base/Trash.h"
#include "platform/db/Database.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

#include <unistd.h>

namespace {

// The item's row as it stands now, when it still names the item's file and its album or subject
// is open (or opened now: a closed one changes nothing). A failure is numbered DbNotFound.
// answer gets the gate's yes, from which the step takes its permit.
StepValue<PageItem> current(const PageItem &item, std::optional<ChangeAnswer> &answer)
{
    StepValue<PageItem> now;
    QString why;
    now.value = PageItem::fromRow(item.PhotoID, &why);
    if (now.value.isValid() && !now.value.sameAs(item))
        why = now.value.PicName != item.PicName ? QStringLiteral("its file is now '%1'").arg(ShownName(now.value.PicName).text())
                                                : QStringLiteral("its file is now in another folder");
    if (!why.isEmpty())
        now.result = StepResult::failure(ItemGoneText(item, why), QString(), DbNotFound);
    else if (const ChangeAnswer gate = OpenForChange(now.value.AlbumID, now.value.SubjectID); gate.failed())
        now.result = StepResult::failure(gate.text(), QString(), DbNotFound);
    else
        answer.emplace(gate);
    return now;
}

// A second name for the file at path, hidden beside it, so that a new file may take its name in
// one step while the old one still goes to the trash: a link where the disk keeps links, else a
// whole copy. The second name, or "" with why.
QString keepAside(const QString &path, QString &why)
{
    for (int n = 0; n < 1000; ++n) {
        const QString aside = SafeWrite::besideName(path, "aside");
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
            return aside;
        const int err = errno;
        if (err == EEXIST)
            continue;
        if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS) {
            why = FileWriteProblem(err, aside);
            return QString();
        }
        QString reason;
        if (SafeWrite::copyFile(path, aside, {}, &reason) == SafeWrite::CopyResult::Copied)
            return aside;
        why = reason;
        return QString();
    }
    why = QStringLiteral("no free name beside it");
    return QString();
}

void removeQuietly(const QString &path)
{
    if (!path.isEmpty())
        (void)::unlink(QFile::encodeName(path).constData());
}

} // namespace

QString ReplaceQuestion(const QString &oldPath, qint32 photoID)
{
    if (!QFileInfo(oldPath).exists() && !QFileInfo(oldPath).isSymLink())
        return QString();
    const QString outside = RowsWithFiles::outsideText(oldPath);
    if (outside.isEmpty())
        return QString();
    // A file another row or a pending cut names stays for them whatever the answer: what a yes
    // writes is a new file beside it, in that folder (ReplaceItemFile), and the question says so.
    const StepValue<RowsWithFiles::Naming> named = RowsWithFiles::whoNames(oldPath, photoID);
    if (named.ok() && named.value.total() > 0) {
        return outside
            + QStringLiteral("\n\nAnother row names it too, so it stays as it is, and the new picture would be written "
                             "there beside it under a new name. Write it there?");
    }
    return outside + QStringLiteral("\n\nReplace it?");
}

StepValue<ReplacedFile> ReplaceItemFile(const PageItem &item, const QString &newName, bool keepOld,
                                        const std::function<int(const QString &path)> &write,
                                        RowsWithFiles::Outside outside)
{
    StepValue<ReplacedFile> replaced;
    std::optional<ChangeAnswer> answer;
    const StepValue<PageItem> found = current(item, answer);
    if (!found.ok()) {
        replaced.result = found.result;
        return replaced;
    }
    const PageItem &now = found.value;
    const QString oldPath = item.path();
    QString name = newName;
    QString newPath = AbsFromAlbumDir(item.Folder.raw() + name);
    const bool oldThere = QFileInfo(oldPath).exists() || QFileInfo(oldPath).isSymLink();
    if (!keepOld && oldThere && outside != RowsWithFiles::Outside::Agreed && !RowsWithFiles::isAlbumOwn(oldPath)) {
        replaced.result = StepResult::failure(RowsWithFiles::outsideText(oldPath) + QStringLiteral(" Nothing was changed."),
                                              QString(), DbRefused);
        return replaced;
    }
    // The new file takes the old one's very place (the same name, or on a disk that folds letter
    // case the same name in other letters).
    bool samePlace = newPath == oldPath || (oldThere && RowsWithFiles::sameFile(newPath, oldPath));
    if (samePlace && oldThere) {
        // A file that stays (kept, or another row or a pending cut names it) is never written
        // over: the new one takes a free name beside it, for this row alone.
        QString keptWhy;
        if (!keepOld) {
            const StepValue<RowsWithFiles::Naming> named = RowsWithFiles::whoNames(oldPath, item.PhotoID);
            if (!named.ok()) {
                replaced.result = StepResult::failure(
                    QStringLiteral("The file '%1' was not replaced; nothing was changed.").arg(ShownName(oldPath)),
                    named.result.text(), DbRefused);
                return replaced;
            }
            if (named.value.total() > 0)
                keptWhy = RowsWithFiles::keptForText(oldPath, named.value);
        }
        if (keepOld || !keptWhy.isEmpty()) {
            keepOld = true;
            name = RowsWithFiles::freeName(newName, item.AlbumID, item.SubjectID, AbsFromAlbumDir(item.Folder.raw()));
            newPath = AbsFromAlbumDir(item.Folder.raw() + name);
            samePlace = false;
            if (!keptWhy.isEmpty())
                replaced.value.note = keptWhy + QStringLiteral(" The new picture is saved as '%1'.").arg(ShownName(name));
            if (name.compare(newName, Qt::CaseInsensitive) == 0) {
                replaced.result = StepResult::failure(
                    QStringLiteral("No free name is left beside '%1'; nothing was changed.").arg(ShownName(oldPath)), QString(),
                    DbRefused);
                return replaced;
            }
        }
    }
    // Nothing is written into a folder outside the album (the old file kept beside the new one)
    // unless the user agreed, told the place.
    if (outside != RowsWithFiles::Outside::Agreed && !RowsWithFiles::isAlbumOwn(newPath)) {
        replaced.result = StepResult::failure(
            QStringLiteral("The picture would be saved as '%1', outside the album folder (%2); nothing was changed.")
                .arg(ShownName(newPath), ShownName(RowsWithFiles::realPlace(newPath))),
            QString(), DbRefused);
        return replaced;
    }
    replaced.value.written = newPath;

    // The old file is kept aside under a second name before the new one takes its name, so that
    // the name never stands empty and the old file can still go to the trash.
    QString aside;
    if (!keepOld && samePlace && oldThere) {
        QString why;
        aside = keepAside(oldPath, why);
        if (aside.isEmpty()) {
            replaced.result = StepResult::failure(
                QStringLiteral("The file '%1' cannot be kept for the trash; nothing was changed.").arg(ShownName(oldPath)), why,
                DbRefused);
            return replaced;
        }
    }
    replaced.value.writeError = write(newPath);
    if (replaced.value.writeError != 0) {
        removeQuietly(aside);
        // The writer's own number says why (the caller words it: a full disk is named as such).
        replaced.result = StepResult::failure(
            QStringLiteral("The picture could not be saved as '%1'; nothing was changed.").arg(ShownName(newPath)));
        return replaced;
    }
    // The row names the new file only now that it is whole in its place.
    try {
        const ChangePermit permit = answer->permit();
        if (name != item.PicName.raw())
            PhotoDb().execute(QStringLiteral("UPDATE Photo SET PicName = ? WHERE PhotoID = ?"), {name, item.PhotoID});
    } catch (const DbError &e) {
        if (!samePlace)
            removeQuietly(newPath);
        removeQuietly(aside);
        replaced.result = StepResult::failure(
            RowsWithFiles::albumWriteText(e.number(), e.description())
                + QStringLiteral(" The photo '%1' still shows its old file.").arg(ShownName(item.PicName).text()),
            e.description(), e.number());
        return replaced;
    }
    replaced.value.item = now;
    replaced.value.item.PicName = StoredName(name);
    replaced.value.item.Kind = FileKindOf(FileExtOf(name));

    if (!aside.isEmpty()) {
        QString error;
        if (!Trash::moveToTrash(aside, error, nullptr, oldPath))
            replaced.value.note =
                QStringLiteral("The old file is kept as '%1': it cannot be moved to the trash (%2).").arg(ShownName(aside), error);
    } else if (!keepOld && !samePlace && oldThere) {
        // Only once no row names it: a pasted copy in another album keeps the file.
        replaced.value.note = RowsWithFiles::trashUnlessNamed(oldPath, 0, outside).message;
    }
    return replaced;
}

StepValue<PageItem> RepointItem(const PageItem &item, const QString &folder, const QString &name)
{
    StepValue<PageItem> repointed;
    std::optional<ChangeAnswer> answer;
    const StepValue<PageItem> found = current(item, answer);
    if (!found.ok()) {
        repointed.result = found.result;
        return repointed;
    }
    const PageItem &now = found.value;
    // The row follows a file that is whole in its place only.
    const QString path = PathRules::join(folder.isEmpty() ? AlbumDir : AbsFromAlbumDir(folder), name);
    if (!RowsWithFiles::isWhole(path)) {
        repointed.result = StepResult::failure(RowsWithFiles::notThereText(path), QString(), DbNotFound);
        return repointed;
    }
    qint16 ErrNo = 0;
    QString ErrMsg;
    qint32 pathID = 0;
    GetOrAddPathID(ErrNo, folder, pathID, ErrMsg);
    if (ErrNo == 0) {
        try {
            const ChangePermit permit = answer->permit();
            PhotoDb().execute(QStringLiteral("UPDATE Photo SET PicName = ?, PathID = ? WHERE PhotoID = ?"),
                              {name, pathID, item.PhotoID});
        } catch (const DbError &e) {
            SetDbError(ErrNo, ErrMsg, e);
        }
    }
    if (ErrNo != 0) {
        repointed.result = StepResult::failure(ErrNo == DbErr::DuplicateKey
                                                   ? QStringLiteral("Picture already stored in the album")
                                                   : RowsWithFiles::albumWriteText(ErrNo, ErrMsg),
                                               ErrMsg, ErrNo);
        return repointed;
    }
    repointed.value = now;
    repointed.value.PicName = StoredName(name);
    repointed.value.PathID = pathID;
    repointed.value.Kind = FileKindOf(FileExtOf(name));
    QString stored;
    qint16 status = 0;
    QString unused;
    GetAlbumPath(status, pathID, stored, unused);
    repointed.value.Folder = StoredName(status == 0 ? stored : folder);
    return repointed;
}
