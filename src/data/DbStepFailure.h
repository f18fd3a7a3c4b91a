#pragma once

// A step's failure on a database as a result value: what was not done, in the step's own
// words naming the photo or file; why, in the words the access layer gives a full disk, a
// file another program holds or a damaged file; the engine's own words only as the detail.

#include "platform/base/StepResult.h"
#include "platform/db/Database.h"

// what: a sentence of what was not done ("The notes of the photo 'a.jpg' were not saved.").
inline StepResult DbStepFailure(const QString &what, const DbError &error)
{
    // An error the access layer words itself carries the engine's words apart; any other is
    // the engine's words alone, which only go into the detail.
    if (!error.detail().isEmpty())
        return StepResult::failure(what + QLatin1Char(' ') + error.description(), error.detail(), error.number());
    return StepResult::failure(what, error.description(), error.number());
}
