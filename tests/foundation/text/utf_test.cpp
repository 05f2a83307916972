#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/utf.h"

namespace {

TEST(Utf8Legality, WellFormedSequencesOnly) {
  const struct {
    std::vector<unsigned char> bytes;
    bool legal;
  } table[] = {
      {{0x41}, true},           {{0x80}, false},          {{0xC1, 0xBF}, false},    {{0xC2, 0x80}, true},
      {{0xE0, 0x9F, 0x80}, false}, {{0xE0, 0xA0, 0x80}, true}, {{0xED, 0x9F, 0xBF}, true}, {{0xED, 0xA0, 0x80}, false},
      {{0xF0, 0x8F, 0x80, 0x80}, false}, {{0xF0, 0x90, 0x80, 0x80}, true}, {{0xF4, 0x8F, 0xBF, 0xBF}, true},
      {{0xF4, 0x90, 0x80, 0x80}, false}, {{0xF5, 0x80, 0x80, 0x80}, false}, {{0xE2, 0x28, 0xA1}, false},
  };
  for (const auto& row : table)
    EXPECT_EQ(isLegalUtf8(row.bytes.data(), static_cast<int>(row.bytes.size())), row.legal) << int(row.bytes[0]);
}

// Every byte after every multi-byte lead at both ends of its range and one step outside it: a
// narrowed range (E0, ED, F0, F4) still requires a continuation byte, so 0x41 or 0x00 there is illegal.
TEST(Utf8Legality, ContinuationBoundariesOfEveryLead) {
  struct range_s {
    unsigned char lead;
    unsigned char low, high;
    int length;
  };
  std::vector<range_s> ranges;
  for (int lead = 0xC2; lead <= 0xDF; ++lead) ranges.push_back({static_cast<unsigned char>(lead), 0x80, 0xBF, 2});
  for (int lead = 0xE0; lead <= 0xEF; ++lead) {
    unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    ranges.push_back({static_cast<unsigned char>(lead), low, high, 3});
  }
  for (int lead = 0xF0; lead <= 0xF4; ++lead) {
    unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    ranges.push_back({static_cast<unsigned char>(lead), low, high, 4});
  }
  for (const range_s& r : ranges) {
    for (int second : {0x00, 0x41, 0x7F, r.low - 1, int(r.low), int(r.high), r.high + 1, 0xC0, 0xFF}) {
      std::vector<unsigned char> bytes(static_cast<size_t>(r.length), 0x80);
      bytes[0] = r.lead;
      bytes[1] = static_cast<unsigned char>(second);
      bool legal = second >= r.low && second <= r.high;
      EXPECT_EQ(isLegalUtf8(bytes.data(), r.length), legal) << std::hex << int(r.lead) << ' ' << second;
    }
    // The third and fourth bytes, behind a legal second byte, at the ends of the continuation range.
    for (int at = 2; at < r.length; ++at) {
      for (int later : {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF}) {
        std::vector<unsigned char> bytes(static_cast<size_t>(r.length), 0x80);
        bytes[0] = r.lead;
        bytes[1] = r.low;
        bytes[static_cast<size_t>(at)] = static_cast<unsigned char>(later);
        const bool legal = later >= 0x80 && later <= 0xBF;
        EXPECT_EQ(isLegalUtf8(bytes.data(), r.length), legal) << std::hex << int(r.lead) << " byte " << at << ' ' << later;
      }
    }
  }
  // Leads that begin no sequence, at every length.
  for (int lead : {0x80, 0xBF, 0xC0, 0xC1, 0xF5, 0xF7, 0xF8, 0xFF}) {
    unsigned char bytes[4] = {static_cast<unsigned char>(lead), 0x80, 0x80, 0x80};
    for (int length = 1; length <= 4; ++length)
      EXPECT_FALSE(isLegalUtf8(bytes, length)) << std::hex << lead << " length " << length;
  }
}

conversion_result_e toUtf16(const std::string& _in, std::u16string& _out, size_t _room, conversion_flags_e _flags,
                            size_t* _consumed = nullptr) {
  _out.assign(_room, u'\0');
  const char* src = _in.data();
  char16_t* dst = &_out[0];
  conversion_result_e r = utf8ToUtf16(&src, _in.data() + _in.size(), &dst, dst + _room, _flags);
  _out.resize(static_cast<size_t>(dst - _out.data()));
  if (_consumed) *_consumed = static_cast<size_t>(src - _in.data());
  return r;
}

conversion_result_e toUtf8(const std::u16string& _in, std::string& _out, size_t _room, conversion_flags_e _flags) {
  _out.assign(_room, '\0');
  const char16_t* src = _in.data();
  char* dst = &_out[0];
  conversion_result_e r = utf16ToUtf8(&src, _in.data() + _in.size(), &dst, dst + _room, _flags);
  _out.resize(static_cast<size_t>(dst - _out.data()));
  return r;
}

TEST(Utf8ToUtf16, ResultsAndSurrogates) {
  std::u16string out;
  EXPECT_EQ(toUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", out, 10, strict_conversion), conversion_ok);
  EXPECT_EQ(out, u"a\u00E9\u20AC\U0001F600");

  size_t consumed = 0;
  EXPECT_EQ(toUtf16("ab\xE2\x82", out, 10, strict_conversion, &consumed), source_exhausted);
  EXPECT_EQ(out, u"ab");
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(toUtf16("a\xC0\x80", out, 10, lenient_conversion), source_illegal);
  EXPECT_EQ(out, u"a");
  EXPECT_EQ(toUtf16("ab\xF0\x9F\x98\x80", out, 3, strict_conversion, &consumed), target_exhausted);
  EXPECT_EQ(out, u"ab");  // the pair does not fit in one unit
  EXPECT_EQ(consumed, 2u);
}

TEST(Utf8ToUtf16, ContinuationAfterNarrowedLeadsIsChecked) {
  std::u16string out;
  size_t consumed = 0;
  const std::string cases[] = {"x\xED\x41\x80y", std::string("x\xED\x00\x80y", 5), "x\xF4\x41\x80\x80y",
                               "x\xE0\x41\x80y"};
  for (const std::string& text : cases) {
    EXPECT_EQ(toUtf16(text, out, 10, strict_conversion, &consumed), source_illegal) << text;
    EXPECT_EQ(out, u"x");
    EXPECT_EQ(consumed, 1u);
  }
}

TEST(Utf16ToUtf8, ResultsAndSurrogates) {
  std::string out;
  EXPECT_EQ(toUtf8(u"a\u00E9\u20AC\U0001F600", out, 20, strict_conversion), conversion_ok);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(toUtf8(std::u16string(u"a") + char16_t(0xD83D), out, 20, lenient_conversion), source_exhausted);
  EXPECT_EQ(out, "a");
  std::u16string unpaired = std::u16string(u"a") + char16_t(0xDC00) + u"b";
  EXPECT_EQ(toUtf8(unpaired, out, 20, strict_conversion), source_illegal);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(toUtf8(unpaired, out, 20, lenient_conversion), conversion_ok);
  EXPECT_EQ(out, "a\xED\xB0\x80" "b");
  EXPECT_EQ(toUtf8(u"ab\u20AC", out, 4, strict_conversion), target_exhausted);
  EXPECT_EQ(out, "ab");

  // A high surrogate before a unit that is not a low one: illegal when strict, its own three bytes
  // when lenient.
  const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b";
  EXPECT_EQ(toUtf8(lone, out, 20, strict_conversion), source_illegal);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(toUtf8(lone, out, 20, lenient_conversion), conversion_ok);
  EXPECT_EQ(out, "a\xED\xA0\x80" "b");
}

// Each code point takes 1, 2, 3 or 4 bytes, the thresholds being 0x80, 0x800 and 0x10000.
TEST(Utf16ToUtf8, ByteCountsAtTheThresholds) {
  const struct {
    std::u16string text;
    const char* bytes;
  } rows[] = {
      {u"\u007F", "\x7F"},         {u"\u0080", "\xC2\x80"},         {u"\u07FF", "\xDF\xBF"},
      {u"\u0800", "\xE0\xA0\x80"}, {u"\uFFFF", "\xEF\xBF\xBF"},     {u"\U00010000", "\xF0\x90\x80\x80"},
  };
  for (const auto& r : rows) {
    std::string out;
    EXPECT_EQ(toUtf8(r.text, out, 8, strict_conversion), conversion_ok);
    EXPECT_EQ(out, r.bytes) << r.bytes;
  }
}

}  // namespace

// Text from outside made one line of UTF-8: ill-formed or cut-off sequences become U+FFFD (one per
// byte that cannot start a sequence here), control characters of C0, DEL and C1 a space; all the
// rest passes as it is.
TEST(OneLineUtf8, ControlsBecomeSpacesAndIllFormedBytesTheReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct case_s {
    std::string in, out;
  } const cases[] = {
      {"Alpha", "Alpha"},
      {"", ""},
      {"a\x1b[2Jb", "a [2Jb"},
      {"\t\r\n\x7f", "    "},
      {"x\xC2\x85y\xC2\x9F\xC2\xA0", "x y \xC2\xA0"},         // C1 controls; U+00A0 is kept
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // é, €, an emoji
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xC3", fffd},                                         // cut off at the end
      {"\xE2\x82", fffd + fffd},
      {"\xC0\xAF", fffd + fffd},                              // an overlong '/'
      {"\xED\xA0\x80", fffd + fffd + fffd},                   // a surrogate
      {"\x80" "A", fffd + "A"},
  };
  for (const case_s& c : cases) EXPECT_EQ(c.out, oneLineUtf8(c.in)) << c.in;
}

// Text from outside as one line of words: controls stand for spaces, ill-formed bytes go, spaces
// run together and none leads or trails; a bound cuts before the first character that does not
// fit, never inside one, and says so.
TEST(CleanLineUtf8, ControlsAndIllFormedBytesGoAndSpacesRunTogether) {
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  struct case_s {
    const char* what;
    std::string in;
    size_t most;
    std::string out;
    bool cut;
  } const cases[] = {
      {"plain", "Alpha", std::string::npos, "Alpha", false},
      {"empty", "", std::string::npos, "", false},
      {"runs of spaces", "  a  \t\r\n b   ", std::string::npos, "a b", false},
      {"line feeds before a word", std::string(1000, '\n') + "Word", std::string::npos, "Word", false},
      {"C0, DEL and C1 controls", "a\x1b[2J\x7F" "b\xC2\x85" "c\xC2\x9F", std::string::npos, "a [2J b c", false},
      {"no-break space kept", "x\xC2\xA0y", std::string::npos, "x\xC2\xA0y", false},
      {"well-formed of every length", e + euro + smile, std::string::npos, e + euro + smile, false},
      {"a byte that leads nothing", "a\xFF" "b\x80" "c", std::string::npos, "abc", false},
      {"cut off at the end", "ab\xE2\x82", std::string::npos, "ab", false},
      {"cut off before a letter", "hud/\xFF\xC3(\xE2\x82.lua", std::string::npos, "hud/(.lua", false},
      {"overlong and surrogate", "\xC0\xAF" "a\xED\xA0\x80" "b", std::string::npos, "ab", false},
      {"spaces around dropped bytes", "a \xFF\xFE b", std::string::npos, "a b", false},
      {"a real replacement character", "a\xEF\xBF\xBD" "b", std::string::npos, "a\xEF\xBF\xBD" "b", false},
      {"fits exactly", "abc", 3, "abc", false},
      {"one letter more", "abcd", 3, "abc", true},
      {"the space and the word after it do not fit", "ab cd", 3, "ab", true},
      {"a trailing space is no cut", "ab  \n", 2, "ab", false},
      {"never inside a two-byte character", "x" + e + e, 4, "x" + e, true},
      {"never inside a three-byte character", "xy" + euro, 4, "xy", true},
      {"never inside a four-byte character", smile + smile, 7, smile, true},
      {"a four-byte character that fits", "a" + smile, 5, "a" + smile, false},
      {"nothing kept", "a", 0, "", true},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    bool cut = !c.cut;
    EXPECT_EQ(c.out, cleanLineUtf8(c.in, c.most, &cut));
    EXPECT_EQ(c.cut, cut);
  }
}

// The least count of UTF-16 units: one for each byte that does not continue a sequence, whatever
// its place in the 8-byte words it is read in, and whatever the text's length.
TEST(LeastUtf16Units, CountsEveryByteThatDoesNotContinueASequence) {
  struct case_s {
    const char* what;
    std::string in;
    size_t units;
    bool pairs;
  } const cases[] = {
      {"empty", "", 0, false},
      {"ASCII, shorter than a word", "hello", 5, false},
      {"ASCII, a word and a bit", "hello, world", 12, false},
      {"the highest ASCII byte and bit 6 alone", "\x7F\x40\x7F\x40\x7F\x40\x7F\x40\x7F", 9, false},
      {"two-byte sequences", "\xC3\xA9\xC3\xA9\xDF\xBF", 3, false},
      {"three-byte sequences", "\xE2\x82\xAC" "a\xEF\xBF\xBD", 3, false},
      {"a four-byte sequence: two units, counted one", "a\xF0\x9F\x98\x80" "b", 3, true},
      {"lone continuation bytes", "\x80\xBF\x80\xBF\x80\xBF\x80\xBF\x80", 0, false},
      {"leads that lead nothing", "\xC0\xC1", 2, false},
      {"bytes past F4", "\xF5\xF8\xFF", 3, true},
      {"E0 to EF are no four-byte lead", "\xE0\xEF", 2, false},
      {"a zero byte counts", std::string("a\0b", 3), 3, false},
      {"continuations across a word's end", "abcdef\xE2\x82\xAC" "gh", 9, false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    bool pairs = !c.pairs;
    EXPECT_EQ(c.units, leastUtf16Units(c.in.data(), c.in.size(), SIZE_MAX, &pairs));
    EXPECT_EQ(c.pairs, pairs);
  }
  // A continuation byte or a four-byte lead at every place of texts of 1 to 24 bytes.
  for (size_t length = 1; length <= 24; ++length)
    for (size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(std::to_string(at) + " of " + std::to_string(length));
      std::string text(length, 'a');
      text[at] = '\x80';
      bool pairs = true;
      EXPECT_EQ(length - 1, leastUtf16Units(text.data(), text.size(), SIZE_MAX, &pairs));
      EXPECT_FALSE(pairs);
      text[at] = '\xF0';
      EXPECT_EQ(length, leastUtf16Units(text.data(), text.size(), SIZE_MAX, &pairs));
      EXPECT_TRUE(pairs);
    }
}

// The count goes a block of 4096 bytes after another and stops after the block that reaches the
// most asked for; what lies past it, a four-byte lead too, is not looked at.
TEST(LeastUtf16Units, StopsAfterTheBlockThatReachesTheMost) {
  std::string text(10000, 'a');
  text[9000] = '\xF0';
  struct case_s {
    size_t most, units;
    bool pairs;
  } const cases[] = {
      {1, 4096, false}, {4096, 4096, false}, {4097, 8192, false}, {8193, 10000, true}, {SIZE_MAX, 10000, true},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.most);
    bool pairs = !c.pairs;
    EXPECT_EQ(c.units, leastUtf16Units(text.data(), text.size(), c.most, &pairs));
    EXPECT_EQ(c.pairs, pairs);
  }
}

// A UTF-16 text cut to at most a number of units keeps that many, one fewer where the last kept
// would be the first half of a pair (U+1F600 is D83D DE00); the zero-terminated form reads no
// further than one unit past the most (the buffers below have no terminator after that).
TEST(KeptUtf16Units, CutsBeforeASplitPairAndReadsNoFurther) {
  const std::u16string text = u"ab\U0001F600c";  // a b D83D DE00 c
  const struct {
    size_t most, kept;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {6, 5}, {100, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.most);
    EXPECT_EQ(c.kept, keptUtf16Units(text.data(), text.size(), c.most));
    EXPECT_EQ(c.kept, keptUtf16Units(text.c_str(), c.most));
  }
  const char16_t open[4] = {u'a', u'b', 0xD83D, 0xDE00};
  EXPECT_EQ(2u, keptUtf16Units(open, 3));
  EXPECT_EQ(2u, keptUtf16Units(open, 2));
  const char16_t pair[2] = {0xD83D, 0xDE00};
  EXPECT_EQ(0u, keptUtf16Units(pair, 1));
  // The first halves run from D800 to DBFF; a second half (DC00 up) or a letter before it is kept.
  const struct {
    char16_t last;
    size_t kept;
  } edges[] = {{0xD7FF, 2}, {0xD800, 1}, {0xDBFF, 1}, {0xDC00, 2}, {0xDFFF, 2}};
  for (const auto& e : edges) {
    SCOPED_TRACE(int(e.last));
    const char16_t cut[3] = {u'a', e.last, u'b'};
    EXPECT_EQ(e.kept, keptUtf16Units(cut, 3, 2));
  }
  EXPECT_EQ(0u, keptUtf16Units(static_cast<const char16_t*>(nullptr), 10));
}
