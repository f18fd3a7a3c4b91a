#include "data/PhotoDetailsRow.h"

#include "data/DbStepFailure.h"

StepResult SavePhotoDetailsRow(Recordset &row, const QList<std::pair<QString, QVariant>> &columns,
                               const QString &picName)
{
    try {
        row.edit();
        for (const auto &[name, value] : columns)
            row.setField(name, value);
        row.update();
        return StepResult::success();
    } catch (const DbError &error) {
        try {
            row.cancelUpdate();
        } catch (const DbError &) {
            // Nothing was written: there is nothing to take back.
        }
        return DbStepFailure(QStringLiteral("The details of the photo '%1' were not saved.").arg(picName), error);
    }
}
