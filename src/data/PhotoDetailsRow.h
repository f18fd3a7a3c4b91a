#pragma once

// The details dialog's write of a photo's row: its notes, number, delay, music, date and time
// (and prices and product-style lines) in one update.

#include "platform/base/StepResult.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

class ChangePermit;
class Database;
class QObject;

// Writes the columns given into the row under the cursor. When the write fails (a full disk, a
// read-only album), the row keeps every value it had and the result names the photo (picName)
// and says why.
StepResult SavePhotoDetailsRow(Recordset &row, const QList<std::pair<QString, QVariant>> &columns,
                               const QString &picName);

// What the details dialog writes for one photo.
struct PhotoDetailsChange
{
    qint32 photoID = 0;
    QString picName;                              // names the photo in a failure
    QList<std::pair<QString, QVariant>> columns;  // the Photo row's columns and their values
    bool styles = false;                          // the product-style lines are rewritten too
    QString sizeText;
    QString colourText;
    QString weightText;
};

// Writes the change through db as one transaction: the Photo row's columns and (styles) its
// product-style lines, all or nothing. A photo no longer in the album, a refused write (a
// damaged or read-only album), a full disk: nothing is written, and the result names the photo
// and says why.
StepResult WritePhotoDetails(Database &db, const PhotoDetailsChange &change, const ChangePermit &permit);

// Writes the change off the window's thread, on the "photo details" worker, through a
// connection of its own to the open album: its writes wait there for the verdict of the
// album's check (as the album's own connection's would), never on the window's thread. done
// gets the outcome on the window's thread while receiver lives. False when it could not be
// sent (no album open, the program ending): nothing was written and done is not called.
bool SavePhotoDetailsAside(QObject *receiver, PhotoDetailsChange change, std::function<void(StepResult)> done);

// Until every change sent aside has been written (or has failed): where the album is closed
// and the program ends, so that no save is lost. Blocks the caller (the writes may wait for the
// album's check); at once when none is under way. Runs no event: the outcomes stay posted and
// are told at the next turn of the window's event loop, after the caller (the album's close)
// has finished, to a dialog that still lives.
void WaitForPhotoDetailsSaves();
