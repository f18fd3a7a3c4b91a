#include "data/PageItemSteps.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PathRules.h"
#include "platform/base/Trash.h"
#include "platform/db/Database.h"

#include <QFileInfo>

namespace {

// The item's row as it stands now, when it still names the item's file.
bool current(const PageItem &item, PageItem &now, QString &ErrMsg)
{
    QString why;
    now = PageItem::fromRow(item.PhotoID, &why);
    if (now.isValid() && !now.sameAs(item))
        why = now.PicName != item.PicName ? QStringLiteral("its file is now '%1'").arg(now.PicName)
                                          : QStringLiteral("its file is now in another folder");
    if (why.isEmpty())
        return true;
    ErrMsg = ItemGoneText(item, why);
    return false;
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
    try {
        PageRows().RsPhoto->deleteRow();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

ItemFileFate TrashItemFile(const PageItem &item, QString &message)
{
    const QString path = item.path();
    try {
        // Pasted copies of the photo in other albums share its file.
        const qint64 users = PhotoDb()
                                 .scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PathID = ? AND PicName = ?"),
                                         {item.PathID, item.PicName})
                                 .toLongLong();
        if (users > 0) {
            message = QStringLiteral("The file '%1' is kept: other photos in the albums still use it.").arg(path);
            return ItemFileFate::InUse;
        }
    } catch (const DbError &e) {
        message = QStringLiteral("The file '%1' is kept: %2").arg(path, e.description());
        return ItemFileFate::Kept;
    }
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return ItemFileFate::Missing;
    QString error;
    if (Trash::moveToTrash(path, error))
        return ItemFileFate::Trashed;
    message = QStringLiteral("The file '%1' is kept: it cannot be moved to the trash (%2).").arg(path, error);
    return ItemFileFate::Kept;
}

void ReplaceItemFile(qint16 &ErrNo, const PageItem &item, const QString &newName, bool keepOld,
                     const std::function<int(const QString &path)> &write, int &writeError, PageItem &replaced,
                     QString &ErrMsg)
{
    ErrNo = DbOk;
    writeError = 0;
    PageItem now;
    if (!current(item, now, ErrMsg)) {
        ErrNo = DbNotFound;
        return;
    }
    const QString oldPath = item.path();
    const QString newPath = AbsFromAlbumDir(item.Folder + newName);
    const bool oldThere = QFileInfo(oldPath).exists() || QFileInfo(oldPath).isSymLink();
    // The new file takes the old one's name (in any letter case): the old one goes first.
    const bool sameName = newName.compare(item.PicName, Qt::CaseInsensitive) == 0;
    QString trashed;
    QString error;
    if (!keepOld && sameName && oldThere && !Trash::moveToTrash(oldPath, error, &trashed)) {
        ErrNo = DbRefused;
        ErrMsg = QStringLiteral("The file '%1' cannot be moved to the trash (%2); nothing was changed.").arg(oldPath, error);
        return;
    }
    writeError = write(newPath);
    if (writeError != 0) {
        if (!trashed.isEmpty() && !Trash::putBack(trashed, oldPath, error))
            ErrMsg = QStringLiteral("The file '%1' is in the trash: %2").arg(oldPath, error);
        ErrNo = -1;
        return;
    }
    QString kept;
    if (!keepOld && !sameName && oldThere && !Trash::moveToTrash(oldPath, error))
        kept = QStringLiteral("The file '%1' is kept: it cannot be moved to the trash (%2).").arg(oldPath, error);
    try {
        if (newName != item.PicName)
            PhotoDb().execute(QStringLiteral("UPDATE Photo SET PicName = ? WHERE PhotoID = ?"), {newName, item.PhotoID});
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        return;
    }
    replaced = now;
    replaced.PicName = newName;
    replaced.Kind = FileKindOf(FileExtOf(newName));
    ErrMsg = kept;
}

void RepointItem(qint16 &ErrNo, const PageItem &item, const QString &folder, const QString &name, PageItem &repointed,
                 QString &ErrMsg)
{
    ErrNo = DbOk;
    PageItem now;
    if (!current(item, now, ErrMsg)) {
        ErrNo = DbNotFound;
        return;
    }
    qint32 pathID = 0;
    GetOrAddPathID(ErrNo, folder, pathID, ErrMsg);
    if (ErrNo != 0)
        return;
    try {
        PhotoDb().execute(QStringLiteral("UPDATE Photo SET PicName = ?, PathID = ? WHERE PhotoID = ?"),
                          {name, pathID, item.PhotoID});
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        return;
    }
    repointed = now;
    repointed.PicName = name;
    repointed.PathID = pathID;
    repointed.Kind = FileKindOf(FileExtOf(name));
    QString stored;
    qint16 status = 0;
    QString unused;
    GetAlbumPath(status, pathID, stored, unused);
    repointed.Folder = status == 0 ? stored : folder;
}
