/*
 * Runs a one-line script and reads a global back as an integer.
 */
#include <gtest/gtest.h>
#include "foundation/script/script.h"
TEST(Smoke, Opens) { script_c s; s.load("x", nullptr, "y = vec3_c(1,2,3).y"); s.call(nullptr); EXPECT_EQ(2, s.getInt("y", 0)); }
