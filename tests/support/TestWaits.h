#pragma once

// Included before every test source: QTRY_VERIFY, QTRY_COMPARE and QTRY_VERIFY2 wait up to
// 30 s instead of Qt's 5 s. Their bound is not a timing check, only how long a test waits for
// something to come before it fails; on a busy machine (a second test run beside this one,
// a busy loop on every core) workers can take longer than 5 s to get a processor. A timing
// check measures the window thread's own time (ThreadClock.h) instead.

#include <QTest>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)
