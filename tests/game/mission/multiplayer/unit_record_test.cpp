// The host's record of where the units were: a unit flies straight between two places kept and
// stands at its last one; the record keeps the last second of places (and the one before it), one
// every 0.05 s at most, two for a unit standing still; a state read a frame late replaces what was
// shown after it came; a unit no frame notes is gone; and no more than 2048 units are kept.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/mission/multiplayer/unit_record.h"

namespace unit_record_cases {

void expectPlace(const vec3_c& _expected, const vec3_c& _got, const char* _what)
{
  EXPECT_NEAR(_expected.x, _got.x, 1e-3) << _what;
  EXPECT_NEAR(_expected.y, _got.y, 1e-3) << _what;
  EXPECT_NEAR(_expected.z, _got.z, 1e-3) << _what;
}

// A unit at (0, 0, 0) at 10 s and (100, 0, 0) at 10.5 s flew straight between them: at 10.25 it was
// at 50. Before its first place it is taken to be there, after its last it stands there. From
// (50, 30, 0) it came within 30 over the half second; over its first tenth (0 to 20 along) within
// 42.43 (at 20); after it stopped, 58.31 (from 100). The record holds nothing of it before 10 s
// (it was not there) and nothing of a unit never noted.
TEST(unit_record_test, AUnitFliesStraightBetweenItsPlacesAndStandsAtItsLast)
{
  unit_record_c record;
  record.note(1, 10.0, vec3_c(0, 0, 0));
  record.note(1, 10.5, vec3_c(100, 0, 0));
  vec3_c place;
  ASSERT_TRUE(record.placeAt(1, 10.25, place));
  expectPlace(vec3_c(50, 0, 0), place, "half way");
  ASSERT_TRUE(record.placeAt(1, 9.0, place));
  expectPlace(vec3_c(0, 0, 0), place, "before its first place");
  ASSERT_TRUE(record.placeAt(1, 11.0, place));
  expectPlace(vec3_c(100, 0, 0), place, "after its last place");
  EXPECT_FALSE(record.placeAt(2, 10.0, place));

  const vec3_c point(50, 30, 0);
  EXPECT_NEAR(30.0, record.nearest(1, 10.0, 10.5, point), 1e-3);
  EXPECT_NEAR(std::sqrt(30.0 * 30.0 + 30.0 * 30.0), record.nearest(1, 10.0, 10.1, point), 1e-3);
  EXPECT_NEAR(std::sqrt(50.0 * 50.0 + 30.0 * 30.0), record.nearest(1, 10.6, 11.0, point), 1e-3);
  // A window that ends where the path begins catches its first place only.
  EXPECT_NEAR(std::sqrt(50.0 * 50.0 + 30.0 * 30.0), record.nearest(1, 9.0, 10.0, point), 1e-3);
  EXPECT_EQ(std::numeric_limits<double>::infinity(), record.nearest(1, 9.0, 9.999, point));
  EXPECT_EQ(-1.0, record.nearest(2, 10.0, 10.5, point));
}

// A unit noted every 1/1024 s for 3 s, flying 100 a second along x: places 52/1024 s apart are
// kept (51/1024 is less than 0.05), so at 3 s the record holds the one at 2028/1024 s (the last
// before the second began at 2 s), the 20 from 2080 to 3068 and the latest: 22 places, never
// more than the 24 of a unit's bound. Within them the unit is where it flew; before them it is
// where the oldest one was.
TEST(unit_record_test, AUnitKeepsTheLastSecondOfPlacesAtMostOneEveryStep)
{
  unit_record_c record;
  size_t most = 0;
  for (int tick = 0; tick <= 3072; ++tick) {
    const double t = tick / 1024.0;
    record.note(2, t, vec3_c(float(100.0 * t), 0, 0));
    most = std::max(most, record.placesHeld(2));
  }
  EXPECT_EQ(22u, record.placesHeld(2));
  EXPECT_LE(most, unit_record_c::PLACES);
  vec3_c place;
  ASSERT_TRUE(record.placeAt(2, 2.5, place));
  expectPlace(vec3_c(250, 0, 0), place, "within the second");
  ASSERT_TRUE(record.placeAt(2, 1.5, place));
  expectPlace(vec3_c(float(100.0 * 2028 / 1024), 0, 0), place, "before the second");
}

// A unit standing at (5, 5, 5) every frame for 3 s keeps two places: where it began to stand and
// the latest. It stood there until 3 s: moved to (15, 5, 5) at 3.1 s, it was at (10, 5, 5) at 3.05.
TEST(unit_record_test, AUnitStandingStillKeepsTwoPlaces)
{
  unit_record_c record;
  for (int frame = 0; frame <= 48; ++frame) record.note(3, frame / 16.0, vec3_c(5, 5, 5));
  EXPECT_EQ(2u, record.placesHeld(3));
  record.note(3, 3.1, vec3_c(15, 5, 5));
  vec3_c place;
  ASSERT_TRUE(record.placeAt(3, 3.05, place));
  expectPlace(vec3_c(10, 5, 5), place, "leaving its stand");
  ASSERT_TRUE(record.placeAt(3, 0.5, place));
  expectPlace(vec3_c(5, 5, 5), place, "standing");
}

// Frames showed a ghost at 0, 10 and 20 along at 1.0, 1.1 and 1.2 s; a state that came at 1.15 s,
// read after the frame of 1.2 s, says 100: from its arrival the ghost was there, and the frame's
// place after it is let go of. At 1.125 it was half way from 10 to 100, at 1.2 at 100.
TEST(unit_record_test, AStateReadAFrameLateReplacesWhatWasShownAfterItCame)
{
  unit_record_c record;
  record.note(4, 1.0, vec3_c(0, 0, 0));
  record.note(4, 1.1, vec3_c(10, 0, 0));
  record.note(4, 1.2, vec3_c(20, 0, 0));
  record.note(4, 1.15, vec3_c(100, 0, 0));
  EXPECT_EQ(3u, record.placesHeld(4));
  vec3_c place;
  ASSERT_TRUE(record.placeAt(4, 1.125, place));
  expectPlace(vec3_c(55, 0, 0), place, "half way to the state");
  ASSERT_TRUE(record.placeAt(4, 1.2, place));
  expectPlace(vec3_c(100, 0, 0), place, "after the state");
}

// Frames every 1/8 s from 0 to 3 s: the record begins with the frame of 2 s, the last at or before
// the second that ends at 3 s (minus infinity before any frame). A unit a frame does not note is
// gone; one noted between frames (a state, an announcement) stays until the next frame's end.
TEST(unit_record_test, TheRecordBeginsASecondAgoAndAUnitNoFrameNotesIsGone)
{
  unit_record_c record;
  EXPECT_EQ(-std::numeric_limits<double>::infinity(), record.start());
  for (int frame = 0; frame <= 24; ++frame) {
    record.beginFrame(frame / 8.0);
    record.note(7, frame / 8.0, vec3_c(float(frame), 0, 0));
    if (frame < 24) record.note(8, frame / 8.0, vec3_c(0, 0, 0));
    record.endFrame();
  }
  EXPECT_DOUBLE_EQ(2.0, record.start());
  EXPECT_TRUE(record.holds(7));
  EXPECT_FALSE(record.holds(8));
  record.note(9, 3.05, vec3_c(0, 0, 0));
  EXPECT_TRUE(record.holds(9));
  record.beginFrame(3.125);
  record.note(9, 3.125, vec3_c(0, 0, 0));
  record.endFrame();
  EXPECT_TRUE(record.holds(9));
  EXPECT_FALSE(record.holds(7));
}

// The record keeps 2048 units: the ones past them are not recorded (placeAt answers false) until the
// end of a frame lets units gone go. A place that is not a number is not noted.
TEST(unit_record_test, NoMoreThanItsBoundOfUnitsIsRecorded)
{
  unit_record_c record;
  record.beginFrame(1.0);
  for (uint32_t uid = 1; uid <= unit_record_c::UNITS + 10; ++uid) record.note(uid, 1.0, vec3_c(float(uid), 0, 0));
  record.endFrame();
  EXPECT_EQ(unit_record_c::UNITS, record.size());
  vec3_c place;
  EXPECT_TRUE(record.placeAt(unit_record_c::UNITS, 1.0, place));
  EXPECT_FALSE(record.placeAt(unit_record_c::UNITS + 1, 1.0, place));
  record.beginFrame(1.1);
  record.note(1, 1.1, vec3_c(1, 0, 0));
  record.note(unit_record_c::UNITS + 1, 1.1, vec3_c(0, 0, 0));
  EXPECT_FALSE(record.holds(unit_record_c::UNITS + 1));
  record.endFrame();
  EXPECT_EQ(1u, record.size());
  record.note(unit_record_c::UNITS + 1, 1.15, vec3_c(0, 0, 0));
  EXPECT_TRUE(record.holds(unit_record_c::UNITS + 1));
  record.note(5000, std::numeric_limits<double>::quiet_NaN(), vec3_c(0, 0, 0));
  record.note(5001, 1.1, vec3_c(std::numeric_limits<float>::infinity(), 0, 0));
  EXPECT_FALSE(record.holds(5000));
  EXPECT_FALSE(record.holds(5001));
}

}  // namespace unit_record_cases
