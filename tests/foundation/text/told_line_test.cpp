#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/text/told_line.h"

namespace {

// Every way a text meets the cut of a few hundred bytes: kept whole up to the bound, cut before the
// character that does not fit (one, two, three and four bytes long) with "..." within the bound,
// made one line (controls a space, ill-formed bytes U+FFFD, both counted in what is kept).
TEST(ToldText, CutBeforeACharacterWithinTheBoundAndMadeOneLine) {
  const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80", e = "\xC3\xA9";
  const auto times = [](const std::string& _s, int _n) {
    std::string out;
    for (int i = 0; i < _n; ++i) out += _s;
    return out;
  };
  const struct {
    std::string in;
    size_t most;
    std::string out;
  } table[] = {
      {"", 256, ""},
      {std::string(256, 'a'), 256, std::string(256, 'a')},
      {std::string(257, 'a'), 256, std::string(253, 'a') + "..."},
      // 126 two-byte letters fill 252 bytes; the 127th would pass 253.
      {times(e, 200), 256, times(e, 126) + "..."},
      {"a" + times(e, 200), 256, "a" + times(e, 126) + "..."},
      {times(euro, 100), 256, times(euro, 84) + "..."},
      {"a" + times(euro, 100), 256, "a" + times(euro, 84) + "..."},
      {"ab" + times(euro, 100), 256, "ab" + times(euro, 83) + "..."},
      {times(smile, 70), 256, times(smile, 63) + "..."},
      {"line\nfeed\ttab\x1b[2J", 256, "line feed tab [2J"},
      {"bad\xFF" "byte", 256, "bad\xEF\xBF\xBD" "byte"},
      // The replacement character takes three bytes of the bound.
      {std::string(254, 'a') + "\xFF", 256, std::string(253, 'a') + "..."},
      {std::string(10, 'a'), 3, "..."},
      {std::string(10, 'a'), 2, ".."},
      {"abc", 3, "abc"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(row.out, toldText(row.in, row.most)) << row.in.size() << " bytes, most " << row.most;
    EXPECT_EQ(row.out, toldText(row.in.c_str(), row.most)) << row.in.size() << " bytes, most " << row.most;
  }
  EXPECT_EQ("", toldText(nullptr));
  EXPECT_EQ(std::string(253, 'x') + "...", toldText(std::string(1 << 20, 'x')));
}

// A zero-terminated text of megabytes is read only as far as the kept line needs: a buffer
// without a terminator past that is never read beyond (the sanitizers would stop the test).
TEST(ToldText, ReadsNoFurtherThanTheLineNeeds) {
  for (const char fill : {'a', '\x01', '\xFF'}) {
    std::vector<char> text(2 * TOLD_TEXT_BYTES + 8, fill);
    const std::string told = toldText(text.data());
    EXPECT_LE(told.size(), TOLD_TEXT_BYTES) << int(fill);
    EXPECT_EQ("...", told.substr(told.size() - 3)) << int(fill);
  }
}

double fakeNow = 0;
double fakeClock() { return fakeNow; }

struct told_s {
  std::ostringstream out;
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

// A line is told once: the same line again writes nothing, another line is told, and after
// forget() the first is told again. Only the first `remembered` lines are kept in mind.
TEST(ToldLines, EachLineOnceWithinTheLinesRemembered) {
  fakeNow = 0;
  told_s told;
  told_lines_c::rules_s rules;
  rules.remembered = 2;
  told_lines_c lines("menu error", told.out, rules, fakeClock);
  EXPECT_TRUE(lines.tell("menu error: no description for plane a"));
  EXPECT_FALSE(lines.tell("menu error: no description for plane a\n"));
  EXPECT_TRUE(lines.tell("menu error: no description for plane b"));
  EXPECT_TRUE(lines.tell("menu error: no description for plane c"));
  EXPECT_FALSE(lines.tell("menu error: no description for plane b"));
  // The third was not kept in mind: it is told again, within the rate.
  EXPECT_TRUE(lines.tell("menu error: no description for plane c"));
  lines.forget();
  fakeNow = 10;
  EXPECT_TRUE(lines.tell("menu error: no description for plane a"));
  const std::vector<std::string> expected = {
      "menu error: no description for plane a", "menu error: no description for plane b",
      "menu error: no description for plane c", "menu error: no description for plane c",
      "menu error: no description for plane a"};
  EXPECT_EQ(expected, told.lines());

  // Told every time: the same line again is written, within the rate.
  told_s again;
  rules.once = false;
  told_lines_c every("join", again.out, rules, fakeClock);
  EXPECT_TRUE(every.tell("x joined"));
  EXPECT_TRUE(every.tell("x joined"));
  EXPECT_EQ(2u, again.lines().size());
}

// 64 lines at once, then four a second: the first line past the rate writes one summary line
// naming the kind instead, the ones after it nothing, until the bucket has filled again; a line told
// lets the summary come again at the next excess.
TEST(ToldLines, AFewLinesASecondThenOneSummaryLine) {
  fakeNow = 100;
  told_s told;
  told_lines_c lines("menu error: no description", told.out, told_lines_c::rules_s(), fakeClock);
  int written = 0;
  for (int n = 0; n < 1000; ++n) written += lines.tell("plane " + std::to_string(n)) ? 1 : 0;
  EXPECT_EQ(64, written);
  const std::string summary =
      "menu error: no description: further lines of this kind are not told while they come faster than 4 a second";
  std::vector<std::string> got = told.lines();
  ASSERT_EQ(65u, got.size());
  EXPECT_EQ("plane 0", got[0]);
  EXPECT_EQ("plane 63", got[63]);
  EXPECT_EQ(summary, got[64]);
  // A quarter of a second fills one line: one told, the next one the summary again.
  fakeNow += 0.25;
  EXPECT_TRUE(lines.tell("plane 1000"));
  EXPECT_FALSE(lines.tell("plane 1001"));
  EXPECT_FALSE(lines.tell("plane 1002"));
  got = told.lines();
  ASSERT_EQ(67u, got.size());
  EXPECT_EQ("plane 1000", got[65]);
  EXPECT_EQ(summary, got[66]);
  // Ten seconds of a line every 1/1024 s: 4 a second (one each 256 lines, the last with the last
  // line) and a summary after each but the last.
  const size_t before = got.size();
  const double start = fakeNow;
  for (int n = 1; n <= 10240; ++n) {
    fakeNow = start + n / 1024.0;
    lines.tell("plane again " + std::to_string(n));
  }
  got = told.lines();
  ASSERT_EQ(before + 79, got.size());
  EXPECT_EQ("plane again 256", got[before]);
  EXPECT_EQ(summary, got[before + 1]);
  EXPECT_EQ("plane again 10240", got.back());
  // Lines told already are not counted against the rate, nor summarised.
  fakeNow += 100;
  for (int n = 0; n < 100; ++n) lines.tell("plane 0");
  EXPECT_EQ(before + 79, told.lines().size());
}

// forgetAll starts every kind as a new process would: the lines told may be told again and the
// bucket is full, also when the clock starts again from an earlier time (each test's fake clock
// does; the bucket then fills by that clock, not from the time the last test stopped at).
TEST(ToldLines, ForgetAllStartsEachKindAfresh) {
  fakeNow = 1000;
  told_s told;
  told_lines_c lines("kind", told.out, told_lines_c::rules_s(), fakeClock);
  for (int n = 0; n < 65; ++n) lines.tell("line " + std::to_string(n));
  ASSERT_EQ(65u, told.lines().size());
  told_lines_c::forgetAll();
  fakeNow = 0;
  // The first line again, then the burst's 63 others and the summary.
  for (int n = 0; n < 100; ++n) lines.tell("line " + std::to_string(n));
  std::vector<std::string> got = told.lines();
  ASSERT_EQ(65u + 65u, got.size());
  EXPECT_EQ("line 0", got[65]);
  // A second later by the new clock four lines more are told.
  fakeNow = 1;
  int written = 0;
  for (int n = 100; n < 110; ++n) written += lines.tell("line " + std::to_string(n)) ? 1 : 0;
  EXPECT_EQ(4, written);
}

// A line is cut to its bound with "..." and made one line, the line feeds at its end dropped; a
// multi-line kind keeps its line feeds and tabs.
TEST(ToldLines, LinesCutToTheirBoundAndMadeOneLine) {
  fakeNow = 0;
  told_s told;
  told_lines_c::rules_s rules;
  rules.lineBytes = 16;
  told_lines_c lines("errors", told.out, rules, fakeClock);
  lines.tell("script.lua:1: " + std::string(1 << 20, 'x') + "\n");
  lines.tell("two\nlines\r\n\n");
  rules.multiline = true;
  told_lines_c multi("compiler", told.out, rules, fakeClock);
  multi.tell("a\n\tb\x07\n");
  EXPECT_EQ("script.lua:1:...\ntwo lines\na\n\tb \n", told.out.str());
}

}  // namespace
