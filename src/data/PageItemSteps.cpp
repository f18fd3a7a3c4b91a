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

#include <unistd.h>

namespace {

// The item's row as it stands now, when it still names the item's file and its album or subject
// is open (or opened now: a closed one changes nothing).
bool current(const PageItem &item, PageItem &now, QString &ErrMsg)
{
    QString why;
    now = PageItem::fromRow(item.PhotoID, &why);
    if (now.isValid() && !now.sameAs(item))
        why = now.PicName != item.PicName ? QStringLiteral("its file is now '%1'").arg(now.PicName)
                                          : QStringLiteral("its file is now in another folder");
    if (!why.isEmpty()) {
        ErrMsg = ItemGoneText(item, why);
        return false;
    }
    if (const StepResult gate = OpenForChange(now.AlbumID, now.SubjectID); gate.failed()) {
        ErrMsg = gate.text();
        return false;
    }
    return true;
}

} // namespace

QString ItemGoneText(const PageItem &item, const QString &why)
{
    return QStringLiteral("The photo '%1' cannot be reached now (%2); nothing was changed.").arg(item.PicName, why);
}

void DeleteItemRow(qint16 &ErrNo, const PageItem &item, QString &ErrMsg)
{
    ErrNo = DbOk;
    QString why;
    if (!AlbumPageModel::reach(item, why)) {
        ErrNo = DbNotFound;
        ErrMsg = ItemGoneText(item, why);
        return;
    }
    if (const StepResult gate = OpenForChange(item.AlbumID, item.SubjectID); gate.failed()) {
        ErrNo = DbRefused;
        ErrMsg = gate.text();
        return;
    }
    // The question may have let events run: the cursor is put on the item's row again.
    if (!AlbumPageModel::reach(item, why)) {
        ErrNo = DbNotFound;
        ErrMsg = ItemGoneText(item, why);
        return;
    }
    try {
        PageRows().RsPhoto->deleteRow();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

ItemFileFate TrashItemFile(const PageItem &item, QString &message)
{
    // Pasted copies of the photo in other albums share its file.
    const RowsWithFiles::LetGo letGo = RowsWithFiles::trashUnlessNamed(item.path());
    message = letGo.message;
    switch (letGo.fate) {
    case RowsWithFiles::Fate::Trashed: return ItemFileFate::Trashed;
    case RowsWithFiles::Fate::InUse: return ItemFileFate::InUse;
    case RowsWithFiles::Fate::Missing: return ItemFileFate::Missing;
    case RowsWithFiles::Fate::Kept: return ItemFileFate::Kept;
    }
    return ItemFileFate::Kept;
}

namespace {

// A second name for the file at path, hidden beside it, so that a new file may take its name in
// one step while the old one still goes to the trash: a link where the disk keeps links, else a
// whole copy. The second name, or "" with why.
QString keepAside(const QString &path, QString &why)
{
    const QFileInfo info(path);
    for (int n = 0; n < 1000; ++n) {
        const QString aside = info.absolutePath() + QStringLiteral("/.%1.replaced%2").arg(info.fileName()).arg(n);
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

StepValue<ReplacedFile> ReplaceItemFile(const PageItem &item, const QString &newName, bool keepOld,
                                        const std::function<int(const QString &path)> &write)
{
    StepValue<ReplacedFile> replaced;
    PageItem now;
    QString gone;
    if (!current(item, now, gone)) {
        replaced.result = StepResult::failure(gone, QString(), DbNotFound);
        return replaced;
    }
    const QString oldPath = item.path();
    const QString newPath = AbsFromAlbumDir(item.Folder + newName);
    replaced.value.written = newPath;
    const bool oldThere = QFileInfo(oldPath).exists() || QFileInfo(oldPath).isSymLink();
    // The new file takes the old one's very place (the same name, or on a disk that folds letter
    // case the same name in other letters).
    const bool samePlace = newPath == oldPath || (oldThere && RowsWithFiles::sameFile(newPath, oldPath));

    // The old file is kept aside under a second name before the new one takes its name, so that
    // the name never stands empty and the old file can still go to the trash.
    QString aside;
    if (!keepOld && samePlace && oldThere) {
        QString why;
        aside = keepAside(oldPath, why);
        if (aside.isEmpty()) {
            replaced.result = StepResult::failure(
                QStringLiteral("The file '%1' cannot be kept for the trash; nothing was changed.").arg(oldPath), why,
                DbRefused);
            return replaced;
        }
    }
    replaced.value.writeError = write(newPath);
    if (replaced.value.writeError != 0) {
        removeQuietly(aside);
        // The writer's own number says why (the caller words it: a full disk is named as such).
        replaced.result = StepResult::failure(
            QStringLiteral("The picture could not be saved as '%1'; nothing was changed.").arg(newPath));
        return replaced;
    }
    // The row names the new file only now that it is whole in its place.
    try {
        if (newName != item.PicName)
            PhotoDb().execute(QStringLiteral("UPDATE Photo SET PicName = ? WHERE PhotoID = ?"), {newName, item.PhotoID});
    } catch (const DbError &e) {
        if (!samePlace)
            removeQuietly(newPath);
        removeQuietly(aside);
        replaced.result = StepResult::failure(
            RowsWithFiles::albumWriteText(e.number(), e.description())
                + QStringLiteral(" The photo '%1' still shows its old file.").arg(item.PicName),
            e.description(), e.number());
        return replaced;
    }
    replaced.value.item = now;
    replaced.value.item.PicName = newName;
    replaced.value.item.Kind = FileKindOf(FileExtOf(newName));

    if (!aside.isEmpty()) {
        QString error;
        if (!Trash::moveToTrash(aside, error, nullptr, oldPath))
            replaced.value.note =
                QStringLiteral("The old file is kept as '%1': it cannot be moved to the trash (%2).").arg(aside, error);
    } else if (!keepOld && !samePlace && oldThere) {
        // Only once no row names it: a pasted copy in another album keeps the file.
        replaced.value.note = RowsWithFiles::trashUnlessNamed(oldPath).message;
    }
    return replaced;
}

StepValue<PageItem> RepointItem(const PageItem &item, const QString &folder, const QString &name)
{
    StepValue<PageItem> repointed;
    PageItem now;
    QString gone;
    if (!current(item, now, gone)) {
        repointed.result = StepResult::failure(gone, QString(), DbNotFound);
        return repointed;
    }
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
    repointed.value.PicName = name;
    repointed.value.PathID = pathID;
    repointed.value.Kind = FileKindOf(FileExtOf(name));
    QString stored;
    qint16 status = 0;
    QString unused;
    GetAlbumPath(status, pathID, stored, unused);
    repointed.value.Folder = status == 0 ? stored : folder;
    return repointed;
}
