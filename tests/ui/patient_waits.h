// Waits of the window tests: each ends as soon as its condition holds, and its limit only
// catches a hang. Qt's own limit of five seconds is reached by a sound run on a loaded machine
// (a sanitizer build beside another build), so every QTRY_ wait that names no limit of its own
// gets half a minute. The test programs take this header with their precompiled toolkit headers.
#pragma once

#include <QTest>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)
