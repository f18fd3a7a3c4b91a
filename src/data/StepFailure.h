#pragma once

// A failed step of a data routine (a refusal, or the status another routine reported),
// carried to the routine's one reporting point together with engine errors.

#include "platform/base/StepResult.h"
#include "platform/db/Database.h"

#include <QString>

struct StepFailure
{
    qint16 number;
    QString message;
};

// Carries a nonzero status of a routine called as a step to the caller's reporting point.
inline void CheckStep(qint16 status, const QString &message)
{
    if (status != 0)
        throw StepFailure{status, message};
}

// A named routine's status and message as a step's result: success for 0, else a failure of
// that number with the routine's message.
inline StepResult StatusResult(qint16 status, const QString &message)
{
    return status == 0 ? StepResult::success() : StepResult::failure(message, QString(), status);
}

// Subject pairs are found by names without letter case, album names exactly: the subject
// found for a pair may belong to another album whose name differs only in case. File rows
// put under albumID would then belong to no subject, so the step is refused.
inline void CheckSubjectAlbum(Database &db, qint32 subjectID, qint32 albumID, const QString &albumName,
                              const QString &subjectName)
{
    const QVariant owner =
        db.scalar(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {subjectID});
    if (owner.isValid() && owner.toInt() == albumID)
        return;
    const QString ownerName =
        db.scalar(QStringLiteral("SELECT AlbumName FROM AlbumSubjectID WHERE SubjectID = ?"), {subjectID}).toString();
    throw StepFailure{DbErr::DuplicateKey, QStringLiteral("The Subject name \"%1\" already existed in the Album \"%2\", whose name "
                                           "differs from \"%3\" only in letter case. Please rename one of the "
                                           "albums.")
                                .arg(ShownName(subjectName), ShownName(ownerName), ShownName(albumName))};
}
