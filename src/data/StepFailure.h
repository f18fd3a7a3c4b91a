#pragma once

// A failed step of a data routine (a refusal, or the status another routine reported),
// carried to the routine's one reporting point together with engine errors.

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
