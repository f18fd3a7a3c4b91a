/*
 * Saves a photo's details in two ways: through a cursor standing on the row, or as one SQL
 * transaction on a worker thread. For the second, SavePhotoDetailsAside asks the gate on the
 * window's thread, then hands the change to the worker, which opens its own connection, runs
 * WritePhotoDetails and posts the result back through the teller object. Either way a DbError
 * becomes a StepResult that names the photo.
 */
#include "data/PhotoDetailsRow.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/DbStepFailure.h"
#include "platform/base/SerialWorker.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>


// The cursor must already stand on the photo's row: its AlbumID and SubjectID decide what the gate
// is asked.
StepResult SavePhotoDetailsRow(Recordset &row, const QList<std::pair<QString, QVariant>> &columns,
                               const QString &picName)
{
    try {
        // A closed album or subject keeps its details until its password is given.
        const ChangeAnswer gate =
            OpenForChange(row.field(QStringLiteral("AlbumID")).toInt(), row.field(QStringLiteral("SubjectID")).toInt());
        if (gate.failed())
            return StepResult::failure(QStringLiteral("The details of the photo '%1' were not saved.").arg(ShownName(picName)),
                                       gate.message(), DbRefused);
        const ChangePermit permit = gate.permit();
        row.edit();
        for (const auto &[name, value] : columns)
            row.setField(name, value);
        row.update();
        return StepResult::success();
    } catch (const DbError &error) {
        try {
            // Ends the edit begun above. An error here is swallowed so that the first one, the
            // reason for the failure, is the one reported.
            row.cancelUpdate();
        } catch (const DbError &) {
            // Nothing was written: there is nothing to take back.
        }
        return DbStepFailure(QStringLiteral("The details of the photo '%1' were not saved.").arg(ShownName(picName)), error);
    }
}

namespace {

QString notSaved(const QString &picName)
{
    return QStringLiteral("The details of the photo '%1' were not saved.").arg(ShownName(picName));
}

// Made at the first call and shared from then on, so WaitForPhotoDetailsSaves waits on the same
// worker the saves were sent to.
SerialWorker &detailsWorker()
{
    static SerialWorker worker(QStringLiteral("photo details"));
    return worker;
}

// The object of the window's thread the outcomes are posted to (made at the first save).
QPointer<QObject> &teller()
{
    static QPointer<QObject> object;
    return object;
}

} // namespace

StepResult WritePhotoDetails(Database &db, const PhotoDetailsChange &change, const ChangePermit &)
{
    try {
        Transaction tx(db);
        if (!change.columns.isEmpty()) {
            QStringList sets;
            QVariantList values;
            for (const auto &[name, value] : change.columns) {
                // Column names become part of the SQL text and only values are bound: PicDesc and
                // Link_AdrID give "PicDesc = ?, Link_AdrID = ?".
                sets << name + QStringLiteral(" = ?");
                values << value;
            }
            // The id goes last because its placeholder stands in the WHERE clause, after those of
            // SET: two columns make three values.
            values << change.photoID;
            const int changed = db.execute(
                QStringLiteral("UPDATE Photo SET %1 WHERE PhotoID = ?").arg(sets.join(QStringLiteral(", "))), values);
            if (changed == 0)
                return StepResult::failure(notSaved(change.picName)
                                           + QStringLiteral(" The photo was removed from the album meanwhile."));
        } else if (!db.scalar(QStringLiteral("SELECT 1 FROM Photo WHERE PhotoID = ?"), {change.photoID}).isValid()) {
            // Without columns there is no UPDATE whose count could show that the row is gone, so
            // the SELECT checks it before style lines are written.
            return StepResult::failure(notSaved(change.picName)
                                       + QStringLiteral(" The photo was removed from the album meanwhile."));
        }
        if (change.styles) {
            qint16 err = 0;
            QString message;
            // Given db, the lines go through this connection; without it they would go to
            // PhotoDb(). Failure comes back as a number, and returning on it skips the commit.
            SaveProductStyle(err, change.photoID, change.sizeText, change.colourText, change.weightText, message, &db);
            if (err != 0)
                return StepResult::failure(notSaved(change.picName), message, err);
        }
        tx.commit();
        return StepResult::success();
    } catch (const DbError &error) {
        return DbStepFailure(notSaved(change.picName), error);
    }
}

bool SavePhotoDetailsAside(QObject *receiver, PhotoDetailsChange change, std::function<void(StepResult)> done)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !SerialWorker::onWindowThread() || !AlbumView.DbPhoto || !AlbumView.DbPhoto->isOpen())
        return false;
    // Made on the window's thread, so calls queued to it run there.
    if (!teller())
        teller() = new QObject(app);
    const QPointer<QObject> to = teller();
    const QPointer<QObject> guard(receiver);
    // A closed album or subject keeps its details until its password is given: told as any
    // other outcome.
    const ChangeAnswer gate = OpenPhotoForChange(change.photoID);
    if (gate.failed()) {
        const StepResult refused =
            StepResult::failure(notSaved(change.picName), gate.message(), DbRefused);
        // Queued although this is the window's thread already, so that done runs after this
        // function has returned, as it does for a written change.
        QMetaObject::invokeMethod(
            to.data(),
            [guard, done, refused] {
                if (guard)
                    done(refused);
            },
            Qt::QueuedConnection);
        // True although refused: the outcome is on its way to done.
        return true;
    }
    // Path and verdict are fetched here so that the worker does not touch AlbumView.
    const QString path = AlbumView.DbPhoto->path();
    // The worker's connection waits for the same verdict as the album's own.
    const std::shared_ptr<WriteVerdict> verdict = AlbumView.DbPhoto->writeVerdict();
    // The worker's permit is its own, taken from the gate's yes on the worker's thread.
    return detailsWorker().submit([to, guard, path, verdict, gate, change = std::move(change), done = std::move(done)] {
        DatabasePtr db;
        StepResult result;
        try {
            db = OpenAlbumDatabase(path, false, false);
            if (verdict)
                db->holdWritesFor(verdict);
            result = WritePhotoDetails(*db, change, gate.permit());
        } catch (const DbError &error) {
            result = DbStepFailure(notSaved(change.picName), error);
        }
        // Closed before the outcome is posted, after a failure too, so done never runs while this
        // connection is still open.
        CloseQuietly(db);
        if (to)
            QMetaObject::invokeMethod(
                to.data(),
                [guard, done, result] {
                    if (guard)
                        done(result);
                },
                Qt::QueuedConnection);
    });
}

void WaitForPhotoDetailsSaves()
{
    // Without this test a call before the first save would create the worker just to wait for it.
    if (!teller())
        return;
    detailsWorker().wait();
}
