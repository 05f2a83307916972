// Reducing a texture loops over its levels: a fault in the loop's bound makes a test hang, which the
// alarm turns into a failure of that test. Every test here takes well under a second.

#include "tests/test_alarm.h"

namespace {
const bool alarmInstalled = test_alarm_c::install(TEST_ALARM_SECONDS);
}  // namespace
