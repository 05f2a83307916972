#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "scene/controller.h"

namespace {

envelope_key_c key(float _time, float _value, int _shape = envelope_key_c::linear) {
  return envelope_key_c(_value, _time, _shape);
}

// Keys (0, 1) and (10, 3), both linear: the straight line 1 + t / 5 inside the range.
envelope_c line(int _pre, int _post) {
  envelope_c e("line", 0);
  e.insertKey(key(0, 1));
  e.insertKey(key(10, 3));
  e.setPreBehaviour(_pre);
  e.setPostBehaviour(_post);
  return e;
}

}  // namespace

TEST(Envelope, NoKeysAndOneKey) {
  envelope_c e;
  EXPECT_EQ(e.getName(), "(unnamed)");
  EXPECT_EQ(e.getPreBehaviour(), envelope_c::constant);
  EXPECT_EQ(e.getPostBehaviour(), envelope_c::constant);
  for (float t : {-100.0f, 0.0f, 3.5f, 1e9f}) EXPECT_EQ(e.getValue(t), 0.0f);
  e.insertKey(key(4, 7.5f, envelope_key_c::tcb));
  for (float t : {-100.0f, 0.0f, 4.0f, 1e9f}) EXPECT_EQ(e.getValue(t), 7.5f);
}

TEST(Envelope, BehavioursBeforeAndAfterTheKeys) {
  struct row_t {
    int pre, post;
    float time, expected;
  };
  const row_t rows[] = {
      {envelope_c::reset, 1, -5, 0.0f},
      {envelope_c::constant, 1, -5, 1.0f},
      {envelope_c::repeat, 1, -7, 1.6f},           // the value at 3
      {envelope_c::oscillate, 1, -7, 2.4f},        // cycle -1 is odd: the value at 10 - 3
      {envelope_c::offset_repeat, 1, -7, -0.4f},   // the value at 3 lowered by one cycle of 2
      {envelope_c::linear, 1, -5, 0.0f},           // slope 0.2 extended backward
      {7, 1, -5, 0.0f},                            // unknown: the first span's curve
      {1, envelope_c::reset, 25, 0.0f},
      {1, envelope_c::constant, 25, 3.0f},
      {1, envelope_c::repeat, 25, 2.0f},           // the value at 5
      {1, envelope_c::oscillate, 13, 2.4f},        // cycle 1 is odd: the value at 10 - 3
      {1, envelope_c::oscillate, 23, 1.6f},        // cycle 2 is even: the value at 3
      {1, envelope_c::offset_repeat, 25, 6.0f},    // the value at 5 plus 2 x 2
      {1, envelope_c::offset_repeat, 10, 3.0f},    // the last key itself
      {1, envelope_c::linear, 15, 4.0f},
      {1, 9, 15, 4.0f},                            // unknown: the last span's curve
  };
  for (const row_t& r : rows) {
    envelope_c e = line(r.pre, r.post);
    EXPECT_NEAR(e.getValue(r.time), r.expected, 1e-5f) << "pre " << r.pre << " post " << r.post << " t " << r.time;
  }
}

TEST(Envelope, OscillateMirrorsInsideTheKeysWhateverTheFirstTime) {
  // Keys (2, 1) and (12, 3): the line 1 + (t - 2) / 5. Oscillating, the curve runs forward and back
  // through the range as a triangle wave of period 20, continuous at every period edge.
  envelope_c e;
  e.insertKey(key(2, 1));
  e.insertKey(key(12, 3));
  e.setPreBehaviour(envelope_c::oscillate);
  e.setPostBehaviour(envelope_c::oscillate);
  struct row_t {
    float time, at;  // the time of the range whose value is expected
  };
  const row_t rows[] = {
      {15, 9},       // first odd cycle: three past the last key is three before it
      {12.5f, 11.5f},
      {21.5f, 2.5f},
      {22, 2},       // the end of the odd cycle meets the first key
      {25, 5},       // even cycle: forward again
      {-1, 5},       // cycle -1 is odd: three before the first key is three after it
      {-7.5f, 11.5f},
  };
  for (const row_t& r : rows)
    EXPECT_NEAR(e.getValue(r.time), 1.0f + (r.at - 2.0f) / 5.0f, 1e-5f) << "t " << r.time;
}

TEST(Envelope, OffsetRepeatAcrossPeriods) {
  envelope_c e = line(envelope_c::offset_repeat, envelope_c::offset_repeat);
  for (int cycle = -3; cycle <= 3; ++cycle) {
    const float base = 10.0f * cycle;
    EXPECT_NEAR(e.getValue(base + 5), 2.0f + 2.0f * cycle, 1e-4f) << cycle;
    EXPECT_NEAR(e.getValue(base + 2.5f), 1.5f + 2.0f * cycle, 1e-4f) << cycle;
  }
}

TEST(Envelope, RepeatWithAllKeysAtOneTimeGivesTheFirstValue) {
  envelope_c e;
  e.insertKey(key(5, 1));
  e.insertKey(key(5, 3));
  e.setPreBehaviour(envelope_c::repeat);
  EXPECT_EQ(e.getValue(0), 1.0f);
  e.setPreBehaviour(envelope_c::oscillate);
  EXPECT_EQ(e.getValue(-30), 1.0f);
}

TEST(Envelope, KeyTimesGiveExactlyTheKeyValues) {
  envelope_c e;
  const float values[] = {0.3f, -7.25f, 11.0f, 2.5f, 2.5f};
  const int shapes[] = {0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) e.insertKey(envelope_key_c(values[i], 2.0f * i, shapes[i]));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e.getValue(2.0f * i), values[i]) << i;
}

TEST(Envelope, StepHoldsThePreviousValueUpToTheKey) {
  envelope_c e;
  e.insertKey(key(0, 1));
  e.insertKey(key(10, 3, envelope_key_c::stepped));
  EXPECT_EQ(e.getValue(0.5f), 1.0f);
  EXPECT_EQ(e.getValue(9.999f), 1.0f);
  EXPECT_EQ(e.getValue(10.0f), 3.0f);
}

TEST(Envelope, SplineShapesMatchHandComputedValues) {
  // TCB: keys (0,0) (10,10) (20,0). Span 0..10 at u = 0.5: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125;
  // outgoing tangent 10 (no key before), incoming 0.5 x (b x -10 + a x 10).
  {
    envelope_c e;
    e.insertKey(key(0, 0, envelope_key_c::tcb));
    e.insertKey(key(10, 10, envelope_key_c::tcb));
    e.insertKey(key(20, 0, envelope_key_c::tcb));
    EXPECT_NEAR(e.getValue(5), 6.25f, 1e-5f);
    envelope_key_c k = e.getKey(1);
    k.continuity = 0.5f;  // a = 0.5, b = 1.5: incoming -5
    e.setKey(1, k);
    EXPECT_NEAR(e.getValue(5), 6.875f, 1e-5f);
    k.tension = 1.0f;  // a = b = 0: no incoming tangent
    e.setKey(1, k);
    EXPECT_NEAR(e.getValue(5), 6.25f, 1e-5f);
  }
  // Hermite: outgoing tangent = parameter 1 of the first key, incoming = parameter 0 of the second.
  {
    envelope_c e;
    envelope_key_c a = key(0, 0, envelope_key_c::hermite), b = key(10, 10, envelope_key_c::hermite);
    a.parameters[1] = 4;
    b.parameters[0] = 2;
    e.insertKey(a);
    e.insertKey(b);
    EXPECT_NEAR(e.getValue(5), 5.0f + 0.125f * 4 - 0.125f * 2, 1e-5f);
    // u = 0.25: h2 = 0.15625, h3 = 0.140625, h4 = -0.046875.
    EXPECT_NEAR(e.getValue(2.5f), 0.15625f * 10 + 0.140625f * 4 - 0.046875f * 2, 1e-5f);
  }
  // Linear with a key after: the span alone decides.
  {
    envelope_c e;
    e.insertKey(key(0, 0));
    e.insertKey(key(10, 10));
    e.insertKey(key(20, 0));
    EXPECT_NEAR(e.getValue(15), 5.0f, 1e-5f);
    EXPECT_NEAR(e.getValue(2), 2.0f, 1e-5f);
  }
}

TEST(Envelope, BezierOverTimeAndValue) {
  // Time handles a third of the span: X(s) = 10 s. Values 0, 0, 10, 10: y = 30 s^2 - 20 s^3.
  envelope_c e;
  envelope_key_c a = key(0, 0, envelope_key_c::bezier2), b = key(10, 10, envelope_key_c::bezier2);
  a.parameters[2] = 10.0f / 3;
  b.parameters[0] = -10.0f / 3;
  e.insertKey(a);
  e.insertKey(b);
  EXPECT_NEAR(e.getValue(5), 5.0f, 1e-3f);
  EXPECT_NEAR(e.getValue(2.5f), 1.5625f, 1e-3f);
  EXPECT_NEAR(e.getValue(7.5f), 8.4375f, 1e-3f);
}

TEST(Envelope, BezierBisectionEndsWhereFloatsCannotReachTheTolerance) {
  // Near 1e6 neighbouring floats are 0.0625 apart: the time is never within 0.0001 of the curve.
  envelope_c e;
  envelope_key_c a = key(1e6f, 0, envelope_key_c::bezier2), b = key(1e6f + 10, 10, envelope_key_c::bezier2);
  a.parameters[2] = 3;
  b.parameters[0] = -3;
  e.insertKey(a);
  e.insertKey(b);
  const float v = e.getValue(1e6f + 3.3f);
  EXPECT_GT(v, 0.0f);
  EXPECT_LT(v, 10.0f);
}

TEST(Envelope, SpanSearchStaysInsideTheKeys) {
  // Oscillating with a first key at a negative time mirrors past the last key; unknown post
  // behaviours keep such times. The last span's curve answers, without reading past the keys.
  envelope_c e;
  e.insertKey(key(-10, 0));
  e.insertKey(key(0, 5));
  e.insertKey(key(5, 10));
  e.setPostBehaviour(envelope_c::oscillate);
  EXPECT_TRUE(std::isfinite(e.getValue(21)));
  e.setPostBehaviour(200);
  EXPECT_NEAR(e.getValue(10), 15.0f, 1e-5f);
  EXPECT_TRUE(std::isnan(e.getValue(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Envelope, KeyEditing) {
  envelope_c e;
  e.insertKey(key(5, 7));
  e.insertKey(key(5, 8));  // after the key of equal time
  e.insertKey(key(1, 9));
  ASSERT_EQ(e.countKeys(), 3u);
  EXPECT_EQ(e.getKey(0).value, 9.0f);
  EXPECT_EQ(e.getKey(1).value, 7.0f);
  EXPECT_EQ(e.getKey(2).value, 8.0f);
  EXPECT_EQ(e.getKey(3).value, 0.0f);
  EXPECT_EQ(e.getKey(3).time, 0.0f);

  // Past the end: cleared keys fill the gap and are sorted by their time like the others.
  envelope_c f;
  f.insertKey(key(5, 7));
  f.setKey(3, key(2, 9));
  ASSERT_EQ(f.countKeys(), 4u);
  const float times[] = {0, 0, 2, 5}, values[] = {0, 0, 9, 7};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.getKey(i).time, times[i]) << i;
    EXPECT_EQ(f.getKey(i).value, values[i]) << i;
  }
  EXPECT_THROW(f.setKey(std::numeric_limits<size_t>::max(), key(0, 0)), std::length_error);

  // Keys of equal time keep the order of their places, however many there are: a key moved onto
  // another's time stays before it when its place was before, and a long run of equal times (more
  // than a quick sort leaves to insertion) is not shuffled.
  envelope_c s;
  for (int i = 0; i < 3; ++i) s.insertKey(key(float(i) * 5, float(i)));
  s.setKey(0, key(5, 10));
  EXPECT_EQ(s.getKey(0).value, 10.0f);
  EXPECT_EQ(s.getKey(1).value, 1.0f);
  envelope_c run;
  for (int i = 0; i < 40; ++i) run.setKey(size_t(i), key(1, float(i)));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(run.getKey(size_t(i)).value, float(i)) << i;

  envelope_c g;
  for (float t : {0.0f, 5.0f, 10.0f}) g.insertKey(key(t, t * 2));
  g.shiftKeys(1, -1);
  EXPECT_EQ(g.getKey(2).time, 11.0f);
  EXPECT_EQ(g.getKey(2).value, 19.0f);
  g.scaleKeys(-1, 1, 2, 1);  // times mirrored about 1, values doubled about 1
  const float scaledTimes[] = {-9, -4, 1}, scaledValues[] = {37, 17, -3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.getKey(i).time, scaledTimes[i]) << i;
    EXPECT_EQ(g.getKey(i).value, scaledValues[i]) << i;
  }
}

TEST(Envelope, CloneCopiesKeysAndBehavioursWithoutOwner) {
  envelope_c e = line(envelope_c::repeat, envelope_c::linear);
  e.setChannel(14);
  std::unique_ptr<envelope_c> copy(e.clone());
  EXPECT_EQ(copy->getName(), "line");
  EXPECT_EQ(copy->getChannel(), 14);
  EXPECT_EQ(copy->countKeys(), 2u);
  EXPECT_EQ(copy->getPreBehaviour(), envelope_c::repeat);
  EXPECT_EQ(copy->getPostBehaviour(), envelope_c::linear);
  EXPECT_EQ(copy->getOwner(), nullptr);
  EXPECT_EQ(copy->getValue(15), e.getValue(15));
}

TEST(EnvelopeTangents, NeighbourKeysScaleTheTangentsBySpanRatios) {
  // Keys p (0, 0), k0 (4, 2), k1 (10, 5), q (20, 1); the span k0..k1 at t = 7 (u = 0.5: h1 = h2 =
  // 0.5, h3 = 0.125, h4 = -0.125). Outgoing ratio (10 - 4) / (10 - 0) = 0.6, incoming ratio
  // (10 - 4) / (20 - 4) = 0.375.
  struct row_t {
    const char* what;
    envelope_key_c k0, k1;
    float expected;
  };
  envelope_key_c linear0 = key(4, 2, envelope_key_c::linear);
  envelope_key_c hermite1 = key(10, 5, envelope_key_c::hermite);
  hermite1.parameters[0] = 3;
  envelope_key_c tcb0 = key(4, 2, envelope_key_c::tcb);
  tcb0.bias = 0.5f;  // a = 1.5, b = 0.5
  envelope_key_c tcb1 = key(10, 5, envelope_key_c::tcb);
  tcb1.bias = -0.5f;  // incoming a = 0.5, b = 1.5
  envelope_key_c hermite0 = key(4, 2, envelope_key_c::hermite);
  hermite0.parameters[1] = 3;
  const envelope_key_c plainTcb1 = key(10, 5, envelope_key_c::tcb);  // a = b = 1
  envelope_key_c continuous0 = key(4, 2, envelope_key_c::tcb);
  continuous0.continuity = 0.5f;  // outgoing a = 1.5, b = 0.5
  const row_t rows[] = {
      // out = 0.6 (1.5 x 2 + 0.5 x 3) = 2.7; in = 3 x 0.375 = 1.125.
      {"tcb with continuity then hermite", continuous0, hermite1,
       0.5f * 2 + 0.5f * 5 + 0.125f * 2.7f - 0.125f * 1.125f},
      // out = 3 x 0.6 = 1.8; in = 0.375 (1 - 5 + 3) = -0.375.
      {"hermite then tcb", hermite0, plainTcb1, 0.5f * 2 + 0.5f * 5 + 0.125f * 1.8f - 0.125f * -0.375f},
      // out = 0.6 (2 - 0 + 3) = 3; in = 3 x 0.375 = 1.125.
      {"linear then hermite", linear0, hermite1, 0.5f * 2 + 0.5f * 5 + 0.125f * 3.0f - 0.125f * 1.125f},
      // out = 0.6 (1.5 x 2 + 0.5 x 3) = 2.7; in = 0.375 (1.5 x (1 - 5) + 0.5 x 3) = -1.6875.
      {"tcb both ends", tcb0, tcb1, 0.5f * 2 + 0.5f * 5 + 0.125f * 2.7f - 0.125f * -1.6875f},
  };
  for (const row_t& r : rows) {
    envelope_c e;
    e.insertKey(key(0, 0));
    e.insertKey(r.k0);
    e.insertKey(r.k1);
    e.insertKey(key(20, 1));
    EXPECT_NEAR(e.getValue(7), r.expected, 1e-5f) << r.what;
  }
}

TEST(EnvelopeTangents, LinearBehavioursExtendTheEndKeysOwnTangents) {
  // Keys (0, 0) and (10, 10). Before the first key the line has the first key's outgoing tangent
  // over the first span, after the last key the last key's incoming tangent over the last span;
  // neither is the tangent the other key of the span gives.
  struct row_t {
    const char* what;
    envelope_key_c first, last;
    float before, after;  // at -5 and at 15
  };
  envelope_key_c hermiteFirst = key(0, 0, envelope_key_c::hermite), hermiteLast = key(10, 10, envelope_key_c::hermite);
  hermiteFirst.parameters[0] = 6;  // incoming: not read before the keys
  hermiteFirst.parameters[1] = 4;  // outgoing 4: slope 0.4
  hermiteLast.parameters[0] = 2;   // incoming 2: slope 0.2
  hermiteLast.parameters[1] = 8;   // outgoing: not read after the keys
  envelope_key_c tcbFirst = key(0, 0, envelope_key_c::tcb), tcbLast = key(10, 10, envelope_key_c::tcb);
  tcbFirst.tension = 0.5f;  // outgoing b = 0.5: 5 over the span; slope 0.5
  tcbLast.continuity = 0.5f;
  tcbLast.bias = -0.5f;  // incoming a = 0.5 x 0.5 = 0.25: 2.5 over the span; slope 0.25
  const row_t rows[] = {
      {"hermite", hermiteFirst, hermiteLast, -2.0f, 11.0f},
      {"tcb", tcbFirst, tcbLast, -2.5f, 11.25f},
      {"linear", key(0, 0), key(10, 10), -5.0f, 15.0f},
  };
  for (const row_t& r : rows) {
    envelope_c e;
    e.insertKey(r.first);
    e.insertKey(r.last);
    e.setPreBehaviour(envelope_c::linear);
    e.setPostBehaviour(envelope_c::linear);
    EXPECT_NEAR(e.getValue(-5), r.before, 1e-5f) << r.what;
    EXPECT_NEAR(e.getValue(15), r.after, 1e-5f) << r.what;
  }
}

TEST(EnvelopeTangents, BezierKeyAfterAPlainKeyTakesAThirdOfTheSpan) {
  // k0 is Hermite: its time handle is a third of the span and its value handle a third of its
  // outgoing parameter (6 / 3 = 2). With k1's time handle at -10/3 the time runs linearly with
  // the curve parameter: t = 5 is s = 0.5, where the value cubic (0, 2, 10, 10) gives 46 / 8.
  envelope_c e;
  envelope_key_c k0 = key(0, 0, envelope_key_c::hermite), k1 = key(10, 10, envelope_key_c::bezier2);
  k0.parameters[1] = 6;
  k0.parameters[2] = 7;  // Bezier handles of a plain key are not read
  k0.parameters[3] = 7;
  k1.parameters[0] = -10.0f / 3;
  e.insertKey(k0);
  e.insertKey(k1);
  EXPECT_NEAR(e.getValue(5), 5.75f, 1e-3f);
}

TEST(EnvelopeTangents, NearZeroBezierTimeHandleCountsAsTinyNotZero) {
  // A Bezier key's tangent is span x value handle / time handle; a time handle of at most
  // 0.00001 multiplies by 100000 instead. The outgoing one is read by a Hermite span after it,
  // the incoming one by the linear post behaviour after it.
  struct row_t {
    float timeHandle, valueHandle, tangent;
  };
  const row_t rows[] = {{0.5f, 2.0f, 40.0f}, {0.0f, 1e-6f, 1.0f}, {-1e-5f, 2e-6f, 2.0f}, {2e-5f, 1e-6f, 0.5f}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.timeHandle);
    envelope_c out;
    envelope_key_c a = key(0, 0, envelope_key_c::bezier2), b = key(10, 0, envelope_key_c::hermite);
    a.parameters[2] = r.timeHandle;
    a.parameters[3] = r.valueHandle;
    out.insertKey(a);
    out.insertKey(b);
    EXPECT_NEAR(out.getValue(5), 0.125f * r.tangent, 1e-5f);

    envelope_c in;
    envelope_key_c c = key(0, 0, envelope_key_c::linear), d = key(10, 3, envelope_key_c::bezier2);
    d.parameters[0] = r.timeHandle;
    d.parameters[1] = r.valueHandle;
    in.insertKey(c);
    in.insertKey(d);
    in.setPostBehaviour(envelope_c::linear);
    EXPECT_NEAR(in.getValue(20), 3.0f + r.tangent, 1e-4f);
  }
}

TEST(Envelope, KeysInsertedTogetherStandAsInsertedOneByOne) {
  // (time, value) pairs; the values name the keys. Each key goes after every key of its time or
  // earlier, the held ones included.
  struct row_t {
    std::vector<std::pair<float, float>> held, added;
    std::vector<float> values;  // in the envelope's order afterwards
  };
  const row_t rows[] = {
      {{}, {{3, 1}, {2, 2}, {1, 3}}, {3, 2, 1}},
      {{{1, 10}, {2, 20}}, {{2, 21}, {1, 11}, {0, 0}, {5, 50}}, {0, 10, 11, 20, 21, 50}},
      {{}, {{1, 1}, {1, 2}, {0, 3}, {1, 4}}, {3, 1, 2, 4}},
      {{{4, 40}}, {}, {40}},
  };
  for (const row_t& r : rows) {
    envelope_c together, oneByOne;
    for (const auto& k : r.held) {
      together.insertKey(key(k.first, k.second));
      oneByOne.insertKey(key(k.first, k.second));
    }
    std::vector<envelope_key_c> added;
    for (const auto& k : r.added) {
      added.push_back(key(k.first, k.second));
      oneByOne.insertKey(added.back());
    }
    together.insertKeys(added);
    ASSERT_EQ(together.countKeys(), r.values.size());
    for (size_t i = 0; i < r.values.size(); ++i) {
      EXPECT_EQ(together.getKey(i).value, r.values[i]) << i;
      EXPECT_EQ(oneByOne.getKey(i).value, r.values[i]) << i;
    }
  }
}

TEST(Envelope, ManyKeysOfEqualTimesKeepTheirOrderWhenInsertedTogether) {
  // 100 keys whose times take only five values: key k (value k) has the time 7k mod 5, so the
  // times run 0 2 4 1 3 0 2 4 ... and each time is held by 20 keys. Inserted together, as one by
  // one, the keys stand by time and, within a time, in the order given: for time 0 the values
  // 0 5 10 ... 95, for time 1 the values 3 8 13 ... 98, and so on.
  std::vector<envelope_key_c> added;
  envelope_c oneByOne;
  for (int k = 0; k < 100; ++k) {
    added.push_back(key(float(7 * k % 5), float(k)));
    oneByOne.insertKey(added.back());
  }
  envelope_c together;
  together.insertKeys(added);
  ASSERT_EQ(together.countKeys(), 100u);
  // Time t is held by the keys k = f(t) + 5j, f = (0, 3, 1, 4, 2) for t = 0 .. 4 (7 f(t) mod 5 = t).
  const int firstOfTime[5] = {0, 3, 1, 4, 2};
  for (int t = 0; t < 5; ++t)
    for (int j = 0; j < 20; ++j) {
      const size_t at = size_t(20 * t + j);
      EXPECT_EQ(together.getKey(at).time, float(t)) << at;
      EXPECT_EQ(together.getKey(at).value, float(firstOfTime[t] + 5 * j)) << at;
      EXPECT_EQ(oneByOne.getKey(at).value, float(firstOfTime[t] + 5 * j)) << at;
    }
}
