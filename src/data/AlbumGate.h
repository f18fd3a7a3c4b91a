#pragma once

// The one gate of protected albums: whether what an album or subject holds may be shown,
// printed, written, copied or sent in this run. Every view and step asks here (or asks for the
// password first); nothing keeps the rule on its own.

#include <QtGlobal>

// Whether a password protects the album or the subject (given in this run or not). The
// passwords are read from the album at the first question of the run.
bool IsProtected(qint32 albumID, qint32 subjectID);

// Whether the album or subject is open in this run: not protected, or its password given.
bool IsOpenInRun(qint32 albumID, qint32 subjectID);
