#pragma once

// The statement executor, the query opener and the photos of one day.

#include "platform/db/Recordset.h"

#include <QDate>
#include <QString>
#include <QVariantList>

// Statements are written with "?" placeholders; every value goes in through params.
void ExecuteSQL(qint16 &ErrNo, const QString &sql, QString &ErrMsg, const QVariantList &params = {});
void OpenSQLRecordset(qint16 &ErrNo, const QString &sql, RecordsetPtr &result, QString &ErrMsg,
                      const QVariantList &params = {});
// The files of the day that are open in this run (AlbumGate.h).
void GetDayPhotos(qint16 &ErrNo, const QDate &day, RecordsetPtr &result, QString &ErrMsg);
