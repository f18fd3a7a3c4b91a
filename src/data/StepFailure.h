#pragma once

// A failed step of a data routine (a refusal, or the status another routine reported),
// carried to the routine's one reporting point together with engine errors.

#include <QString>

struct StepFailure
{
    qint16 number;
    QString message;
};
