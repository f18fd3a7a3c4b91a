#include "data/PageItemSteps.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/RowsWithFiles.h"
#include "platform/db/Database.h"

// The steps' files and rows go through the rule (RowsWithFiles; its replace and repoint in
// RowsWithFilesReplace.cpp).

QString ItemGoneText(const PageItem &item, const QString &why)
{
    return QStringLiteral("The photo '%1' cannot be reached now (%2); nothing was changed.").arg(ShownName(item.PicName).text(), why);
}

StepResult DeleteItemRow(const PageItem &item)
{
    QString why;
    if (!AlbumPageModel::reach(item, why))
        return StepResult::failure(ItemGoneText(item, why), QString(), DbNotFound);
    const ChangeAnswer gate = OpenForChange(item.AlbumID, item.SubjectID);
    if (gate.failed())
        return StepResult::failure(gate.text(), QString(), DbRefused);
    // The question may have let events run: the cursor is put on the item's row again.
    if (!AlbumPageModel::reach(item, why))
        return StepResult::failure(ItemGoneText(item, why), QString(), DbNotFound);
    try {
        const ChangePermit permit = gate.permit();
        PageRows().RsPhoto->deleteRow();
    } catch (const DbError &e) {
        qint16 number = 0;
        QString message;
        SetDbError(number, message, e);
        return StepResult::failure(message, QString(), number);
    }
    return StepResult::success();
}

QString DeleteFileQuestion(const PageItem &item)
{
    QString question = QStringLiteral("Are you sure to delete photo '%1' and move its file to the Trash?").arg(ShownName(item.PicName).text());
    const QString outside = RowsWithFiles::outsideText(item.path());
    if (!outside.isEmpty())
        question += QStringLiteral("\n\n") + outside;
    return question;
}

ItemFileFate TrashItemFile(const PageItem &item, QString &message, RowsWithFiles::Outside outside)
{
    // Pasted copies of the photo in other albums share its file.
    const RowsWithFiles::LetGo letGo = RowsWithFiles::trashUnlessNamed(item.path(), 0, outside);
    message = letGo.message;
    switch (letGo.fate) {
    case RowsWithFiles::Fate::Trashed: return ItemFileFate::Trashed;
    case RowsWithFiles::Fate::InUse: return ItemFileFate::InUse;
    case RowsWithFiles::Fate::Missing: return ItemFileFate::Missing;
    case RowsWithFiles::Fate::Kept: return ItemFileFate::Kept;
    }
    return ItemFileFate::Kept;
}
