#pragma once

// The album page's commands as a test reads them: the codes posted to the page model's queue
// (the one way a command reaches the page) and not yet taken by the page, oldest first.

#include <QList>

QList<int> PostedPageCodes();

// What PostedPageCodes() reads when code alone was posted, or nothing when code is CmdNone.
QList<int> OnlyPosted(int code);
