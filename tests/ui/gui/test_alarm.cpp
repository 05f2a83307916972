// Event scripts that never return are stopped by the script host's call watch: a fault in that
// stop makes a test hang, which the alarm turns into a failure of that test.

#include "tests/test_alarm.h"

namespace {
const bool alarmInstalled = test_alarm_c::install(TEST_ALARM_SECONDS);
}  // namespace
