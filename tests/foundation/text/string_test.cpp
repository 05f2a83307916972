#include <gtest/gtest.h>

#include <map>

#include "foundation/text/string.h"

namespace {

TEST(NoCase, EqualityAndOrderingAgree) {
  EXPECT_TRUE(equalsNoCase(string_c("Data"), "DATA"));
  EXPECT_TRUE(equalsNoCase(string_c(""), static_cast<const char*>(nullptr)));
  EXPECT_FALSE(equalsNoCase(string_c("x"), static_cast<const char*>(nullptr)));
  EXPECT_TRUE(differsNoCase(string_c("abc"), "abd"));
  EXPECT_FALSE(differsNoCase(std::string("MENU"), std::string("menu")));

  // Pairs that are the same name in any case, including letters beyond ASCII.
  const char* same[][2] = {{"Data", "dATA"}, {"Ünïcode", "üNÏCODE"}, {"Москва", "МОСКВА"},
                           {"Ωmega", "ωMEGA"}, {"Łódź", "łÓDŹ"}, {"Ÿves", "ÿVES"}, {"", ""}};
  nocase_less_c less;
  for (const auto& p : same) {
    EXPECT_TRUE(equalsNoCase(std::string(p[0]), p[1])) << p[0];
    EXPECT_FALSE(less(p[0], p[1])) << p[0];
    EXPECT_FALSE(less(p[1], p[0])) << p[0];
  }
  // Different names are ordered one way only, consistently with equality.
  const char* ordered[] = {"", "A", "ab", "B", "b1", "Z_", "zz", "é", "Ж", "\xFF"};
  for (size_t i = 0; i < sizeof(ordered) / sizeof(ordered[0]); ++i)
    for (size_t j = 0; j < sizeof(ordered) / sizeof(ordered[0]); ++j) {
      EXPECT_EQ(less(ordered[i], ordered[j]), i < j) << ordered[i] << " " << ordered[j];
      EXPECT_EQ(equalsNoCase(std::string(ordered[i]), ordered[j]), i == j);
    }
}

// Marks between the two ASCII letter ranges sort below every letter (letters compare in lower
// case), and ASCII next to other letters at the same place compares by code point.
TEST(NoCase, AsciiMarksAndOtherLettersKeepOneOrder) {
  nocase_less_c less;
  const char* ordered[] = {"@", "[", "_", "`", "a_", "aB", "Ab[", "AbC", "{", "é", "Éa", "éB"};
  const size_t count = sizeof(ordered) / sizeof(ordered[0]);
  for (size_t i = 0; i < count; ++i)
    for (size_t j = 0; j < count; ++j) EXPECT_EQ(less(ordered[i], ordered[j]), i < j) << ordered[i] << " " << ordered[j];
  const char* same[][2] = {{"xé", "XÉ"}, {"é1z", "É1Z"}, {"instance_ARRAY", "Instance_array"}};
  for (const auto& p : same) EXPECT_TRUE(equalsNoCase(std::string(p[0]), p[1])) << p[0];
}

TEST(NoCase, MapsKeyedByNameIgnoreCase) {
  std::map<string_c, int, nocase_less_c> m;
  m["Level"] = 1;
  m["LEVEL"] = 2;
  m["menu"] = 3;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m["level"], 2);
  EXPECT_EQ(m.find("MENU")->second, 3);
  EXPECT_EQ(m.begin()->first, "Level");  // keeps the first spelling
}

TEST(StringSearch, FindNoCase) {
  const string_c s("xAya");
  EXPECT_EQ(s.findNoCase('a'), 1);
  EXPECT_EQ(s.findNoCase('A'), 1);
  EXPECT_EQ(s.findNoCase('a', -1), 3);
  EXPECT_EQ(s.findNoCase('a', 2), 3);
  EXPECT_EQ(s.findNoCase('a', 99), -1);
  EXPECT_EQ(s.findNoCase('x', -100), 0);
  EXPECT_EQ(s.findNoCase('a', -100), -1);  // backward from the first character: only it is looked at
  EXPECT_EQ(s.findNoCase('A', -4), -1);
  EXPECT_EQ(s.findNoCase('A', -3), 1);
  EXPECT_EQ(s.findNoCase('q'), -1);
  EXPECT_EQ(string_c().findNoCase('a'), -1);
  EXPECT_EQ(string_c("a_b").findNoCase('_'), 1);

  const wstring_c w(u"xÄyä");
  EXPECT_EQ(w.findNoCase(u'ä'), 1);
  EXPECT_EQ(w.findNoCase(u'Ä', -1), 3);
  EXPECT_EQ(w.findNoCase(u'.'), -1);
  // The one Latin-1 small letter whose capital lies beyond Latin-1.
  const wstring_c y(u"aŸbÿ");
  EXPECT_EQ(y.findNoCase(u'ÿ'), 1);
  EXPECT_EQ(y.findNoCase(u'Ÿ', -1), 3);
}

TEST(StringSearch, Substrings) {
  const string_c s("abcdef");
  EXPECT_EQ(s.left(2), "ab");
  EXPECT_EQ(s.left(99), "abcdef");
  EXPECT_EQ(s.left(-1), "");
  EXPECT_EQ(s.right(2), "ef");
  EXPECT_EQ(s.right(99), "abcdef");
  EXPECT_EQ(s.right(-3), "");

  const wstring_c w(u"0123456789");
  EXPECT_EQ(w.mid(-3, 2), u"78");
  EXPECT_EQ(w.mid(2, 3), u"234");
  EXPECT_EQ(w.mid(8, 10), u"89");
  EXPECT_EQ(w.mid(-20, 2), u"01");
  EXPECT_EQ(w.mid(20, 2), u"");
  EXPECT_EQ(w.mid(2, -1), u"");
  EXPECT_EQ(w.right(3), u"789");
  EXPECT_EQ(w.right(-1), u"");
}

TEST(StringBasics, NullTextsCountAsEmpty) {
  EXPECT_EQ(string_c(static_cast<const char*>(nullptr)), "");
  string_c s("ab");
  EXPECT_EQ(s + static_cast<const char*>(nullptr), "ab");
  EXPECT_EQ(s + "cd", "abcd");
  EXPECT_EQ(s + 'c', "abc");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s, "");
  EXPECT_EQ(wstring_c(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(wstring_c(static_cast<const char16_t*>(nullptr)), u"");
}

TEST(StringConversion, RoundTripsThroughUtf16) {
  const char* texts[] = {"plain", "Grüße", "日本語", "emoji \xF0\x9F\x98\x80", ""};
  for (const char* t : texts) {
    wstring_c w(t);
    EXPECT_EQ(string_c(w), t);
  }
  EXPECT_EQ(wstring_c("\xF0\x9F\x98\x80").size(), 2u);  // a surrogate pair
  // Bytes that are not UTF-8 become replacement characters instead of ending the text.
  EXPECT_EQ(wstring_c("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(wstring_c("a\xE2\x82"), u"a\uFFFD\uFFFD");
  // A lead whose range is narrowed still needs a continuation byte: the 'A' after ED survives.
  EXPECT_EQ(wstring_c("x\xED" "A\x80y"), u"x\uFFFDA\uFFFDy");
  EXPECT_EQ(wstring_c("x\xF4" "A\x80\x80y"), u"x\uFFFDA\uFFFD\uFFFDy");
  // An unpaired surrogate is kept as its own value.
  EXPECT_EQ(string_c(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80");
  EXPECT_EQ(string_c(std::u16string(u"x") + char16_t(0xDC00) + u"y"), "x\xED\xB0\x80y");
}

TEST(Formatting, NarrowAndWide) {
  EXPECT_EQ(formatString("%s has %d kills (%.1f%%)", "pilot", 12, 50.0), "pilot has 12 kills (50.0%)");
  EXPECT_EQ(formatString(nullptr), "");
  const char* empty = "";
  EXPECT_EQ(formatString(empty), "");
  EXPECT_EQ(formatString("%s", ""), "");
  // Longer results than the old 4095-character limit come out whole.
  std::string longText(10000, 'x');
  EXPECT_EQ(formatString("<%s>", longText.c_str()), "<" + longText + ">");

  EXPECT_EQ(formatWide(u"%s: %d/%3d %x %c %hs %5.2f %%", u"Ärger", 7, 42, 255, u'ß', "narrow", 3.14159),
            u"Ärger: 7/ 42 ff ß narrow  3.14 %");
  EXPECT_EQ(formatWide(u"%*d|%-4s|", 4, 9, u"ab"), u"   9|ab  |");
  EXPECT_EQ(formatWide(u"%ld %lld", 5L, 6LL), u"5 6");
  EXPECT_EQ(formatWide(nullptr), u"");
  // Width and precision of texts count UTF-16 units, not the bytes of some narrow form.
  const struct {
    const char16_t* format;
    const char16_t* text;
    const char16_t* result;
  } texts[] = {
      {u"[%5s]", u"\u00E9", u"[    \u00E9]"},    {u"[%-3s]", u"\u00E9", u"[\u00E9  ]"},
      {u"[%.1s]", u"\u00E9x", u"[\u00E9]"},       {u"[%.2s]", u"\u65E5\u672C\u8A9E", u"[\u65E5\u672C]"},
      {u"[%4.1s]", u"\u00E9x", u"[   \u00E9]"},  {u"[%.0s]", u"\u00E9", u"[]"},
      {u"[%2s]", u"\u65E5\u672C\u8A9E", u"[\u65E5\u672C\u8A9E]"},
  };
  for (const auto& row : texts) EXPECT_EQ(formatWide(row.format, row.text), row.result) << string_c(row.format);
  EXPECT_EQ(formatWide(u"[%*.*s]", -4, 1, u"\u00E9x"), u"[\u00E9   ]");
  EXPECT_EQ(formatWide(u"[%3c][%5hs]", u'\u00E9', "\xC3\xA9"), u"[  \u00E9][    \u00E9]");
  std::u16string longWide(5000, u'y');
  EXPECT_EQ(formatWide(u"%s", longWide.c_str()).size(), 5000u);
}

}  // namespace
