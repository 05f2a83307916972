// The script host's tests stop runaway scripts: a fault in that stop makes a test hang, which the
// alarm turns into a failure of that test. The slowest test here takes seconds.

#include "tests/test_alarm.h"

namespace {
const bool alarmInstalled = test_alarm_c::install(TEST_ALARM_SECONDS);
}  // namespace
