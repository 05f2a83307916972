#include "app/net/net_log_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using lines_t = net_log_lines_c<std::string, uint64_t>;
using rule_e = net_log_rule_e;

const uint64_t period = 10;  // counter ticks

// One step of a sequence: at a moment, a line of a kind (told or not), lines only counted, or the
// summaries due then (as "kind:count" in the order of the kinds).
struct step_s {
  char what;  // 't' tell, 'c' count, 's' summarise, 'a' summarise all
  uint64_t now;
  std::string kind;
  std::string expected;  // 't': "told" or "counted"; 's'/'a': the summaries
};

std::string summaries(lines_t& _lines, uint64_t _now, bool _all) {
  std::string text;
  _lines.summarise(
      _now, period,
      [&](const std::string& _kind, size_t _count) {
        text += (text.empty() ? "" : " ") + _kind + ":" + std::to_string(_count);
      },
      _all);
  return text;
}

void play(lines_t& _lines, const std::vector<step_s>& _steps) {
  for (size_t i = 0; i < _steps.size(); ++i) {
    const step_s& s = _steps[i];
    switch (s.what) {
      case 't':
        EXPECT_EQ(_lines.tell(s.kind, s.now, period) ? "told" : "counted", s.expected) << "step " << i;
        break;
      case 'c':
        _lines.count(s.kind);
        break;
      default:
        EXPECT_EQ(summaries(_lines, s.now, s.what == 'a'), s.expected) << "step " << i;
    }
  }
}

}  // namespace

// Three lines a period; the rest in one summary once the period is over; the next line begins a new
// period of three, however soon after the summary it comes.
TEST(NetLogLines, AFewLinesAPeriodThenASummaryAtItsEnd) {
  lines_t lines(rule_e::summary_ends_period, 3, 16);
  play(lines, {
                  {'t', 100, "a", "told"},  // the period begins: 100 to 110
                  {'t', 100, "a", "told"},
                  {'t', 104, "a", "told"},
                  {'t', 104, "a", "counted"},
                  {'t', 105, "b", "told"},  // another kind has lines of its own
                  {'s', 109, "", ""},       // not over yet
                  {'t', 109, "a", "counted"},
                  {'s', 110, "", "a:2"},    // over: the two counted; b has nothing counted
                  {'t', 111, "a", "told"},  // a new period: 111 to 121
                  {'t', 111, "a", "told"},
                  {'t', 111, "a", "told"},
                  {'t', 111, "a", "counted"},
                  {'s', 120, "", ""},
                  // Over but not yet summarised: a line still counts into the held summary.
                  {'t', 121, "a", "counted"},
                  {'s', 121, "", "a:2"},
                  {'s', 140, "", ""},  // nothing more counted
              });
  // Kinds with nothing counted and their period over are let go; they would behave as new ones.
  EXPECT_EQ(lines.kindsKept(), 0u);
}

// The summary is told as soon as the period is over and is the first line of the next one; a kind
// that is only counted has its first summary at once, then one a period.
TEST(NetLogLines, TheSummaryBeginsTheNextPeriod) {
  lines_t lines(rule_e::summary_begins_period, 4, 16);
  play(lines, {
                  {'t', 100, "board", "told"},
                  {'t', 100, "board", "told"},
                  {'t', 101, "board", "told"},
                  {'t', 101, "board", "told"},
                  {'t', 101, "board", "counted"},
                  {'t', 102, "board", "counted"},
                  {'s', 109, "", ""},
                  {'s', 110, "", "board:2"},  // the period 110 to 120 has had one line
                  {'t', 111, "board", "told"},
                  {'t', 111, "board", "told"},
                  {'t', 111, "board", "told"},
                  {'t', 111, "board", "counted"},
                  {'a', 112, "", "board:1"},  // all, due or not
                  {'c', 200, "drops", ""},
                  {'s', 200, "", "drops:1"},  // at once the first time
                  {'c', 201, "drops", ""},
                  {'c', 201, "drops", ""},
                  {'c', 202, "drops", ""},
                  {'s', 205, "", ""},
                  {'s', 209, "", ""},
                  {'s', 210, "", "drops:3"},
                  {'s', 220, "", ""},  // idle and over: let go
                  {'c', 221, "drops", ""},
                  {'s', 221, "", "drops:1"},  // at once again, as a new kind
              });
}

// The first three lines of a kind are told, for as long as the kind is kept; the rest are summarised
// at once the first time, then once a period, and every one when asked for all.
TEST(NetLogLines, FirstLinesOnlyThenSummariesAPeriodApart) {
  lines_t lines(rule_e::first_lines, 3, 16);
  play(lines, {
                  {'t', 100, "a", "told"},
                  {'t', 100, "a", "told"},
                  {'t', 100, "a", "told"},
                  {'t', 100, "a", "counted"},
                  {'t', 100, "a", "counted"},
                  {'s', 100, "", "a:2"},  // at once
                  {'t', 101, "a", "counted"},
                  {'s', 109, "", ""},
                  {'s', 110, "", "a:1"},
                  {'s', 500, "", ""},          // idle for long: still kept
                  {'t', 500, "a", "counted"},  // the allowance does not come back
                  {'s', 500, "", "a:1"},
                  {'t', 501, "a", "counted"},
                  {'s', 502, "", ""},
                  {'a', 502, "", "a:1"},
              });
  EXPECT_EQ(lines.kindsKept(), 1u);
  lines.forget([](const std::string& _kind) { return _kind == "a"; });
  EXPECT_EQ(lines.kindsKept(), 0u);
  EXPECT_TRUE(lines.tell("a", 503, period));  // a forgotten kind starts anew
}

// Past the bound a new kind's line goes to the stand-in given for it (kept past the bound), or, with
// none, is neither told nor counted.
TEST(NetLogLines, KindsAreBounded) {
  lines_t lines(rule_e::first_lines, 1, 2);
  EXPECT_TRUE(lines.tell("a", 100, period));
  EXPECT_TRUE(lines.tell("b", 100, period));
  EXPECT_TRUE(lines.tell("c", "other", 100, period));   // the stand-in's first line
  EXPECT_FALSE(lines.tell("d", "other", 100, period));  // and its count
  lines.count("e", "other", 2);
  EXPECT_FALSE(lines.tell("f", 100, period));
  lines.count("f");
  EXPECT_EQ(lines.kindsKept(), 3u);
  EXPECT_EQ(lines.pending("c"), 0u);
  EXPECT_EQ(lines.pending("f"), 0u);
  EXPECT_EQ(lines.pending("other"), 3u);
  EXPECT_FALSE(lines.tell("a", 100, period));  // a kind kept takes its own lines
  EXPECT_EQ(summaries(lines, 100, false), "a:1 other:3");
}

// A clock that went back (another clock put in place) counts as a period that is over, with counter
// ticks and with seconds alike; a period is over after exactly its length.
TEST(NetLogLines, AClockThatWentBackEndsThePeriod) {
  lines_t ticks(rule_e::summary_ends_period, 1, 4);
  EXPECT_TRUE(ticks.tell("a", 1000, period));
  EXPECT_FALSE(ticks.tell("a", 1000, period));
  EXPECT_EQ(summaries(ticks, 3, false), "a:1");
  EXPECT_TRUE(ticks.tell("a", 3, period));

  net_log_lines_c<int, double> seconds(net_log_rule_e::summary_begins_period, 1, 4);
  std::vector<size_t> told;
  auto summarise = [&](double _now) {
    seconds.summarise(_now, 1.0, [&](int, size_t _count) { told.push_back(_count); });
  };
  seconds.count(7);
  summarise(5.0);
  seconds.count(7);
  summarise(5.999);
  EXPECT_EQ(told, std::vector<size_t>({1}));
  summarise(6.0);
  EXPECT_EQ(told, std::vector<size_t>({1, 1}));
  seconds.count(7);
  summarise(2.0);
  EXPECT_EQ(told, std::vector<size_t>({1, 1, 1}));
}
