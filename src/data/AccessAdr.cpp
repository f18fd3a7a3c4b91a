#include "data/AccessAdr.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumState.h"

void ExecuteSQL(qint16 &ErrNo, const QString &sql, QString &ErrMsg, const QVariantList &params)
{
    ErrNo = 0;
    try {
        // The layer runs every statement whole or not at all and counts only its own rows,
        // so a table or index statement reports no affected row.
        if (PhotoDb().execute(sql, params) == 0) {
            ErrNo = DbNotFound;
            ErrMsg = QStringLiteral("Update, Delete or Insert is not successful: The record is not "
                                    "found or there is no affected row(s)");
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

void OpenSQLRecordset(qint16 &ErrNo, const QString &sql, RecordsetPtr &result, QString &ErrMsg,
                      const QVariantList &params)
{
    ErrNo = 0;
    try {
        RecordsetPtr opened = PhotoDb().openQuery(sql, params);
        result = opened;
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

void GetDayPhotos(qint16 &ErrNo, const QDate &day, RecordsetPtr &result, QString &ErrMsg)
{
    // The files of albums and subjects closed in this run are not the day's.
    OpenSQLRecordset(ErrNo,
                     QStringLiteral("Select B.AlbumName, B.SubjectName, A.AlbumID, A.SubjectID, "
                                    "A.PhotoID, A.PicName, C.AlbumPath "
                                    "From Photo A, AlbumSubjectID B, PathID C "
                                    "Where A.AlbumID = B.AlbumID And A.SubjectID = B.SubjectID "
                                    "And A.PicDate = ? And A.PathID = C.PathID And ")
                         + OpenRowsSql(QStringLiteral("A.AlbumID"), QStringLiteral("A.SubjectID"))
                         + QStringLiteral(" Order by B.AlbumName, B.SubjectName, A.PicName"),
                     result, ErrMsg, {toStoredValue(day)});
}
