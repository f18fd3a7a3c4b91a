#pragma once

// The details dialog's write of a photo's row: its notes, number, delay, music, date and time
// (and prices) in one update.

#include "platform/base/StepResult.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// Writes the columns given into the row under the cursor. When the write fails (a full disk, a
// read-only album), the row keeps every value it had and the result names the photo (picName)
// and says why.
StepResult SavePhotoDetailsRow(Recordset &row, const QList<std::pair<QString, QVariant>> &columns,
                               const QString &picName);
