// "strings.txt": the line rules, the duplicate-id error and the look-ups.

#include "app/object/app_strings.h"

#include <climits>
#include <string>

#include "tests/app/object/app_fixture.h"
#include "tests/foundation/stream_capture.h"

TEST(app_strings_test, LineRules) {
  struct case_s {
    const char16_t* line;
    bool valid;
    int id;
    const char16_t* text;
  } cases[] = {
      {u"[menu_start,12]Start game", true, 12, u"Start game"},
      {u"[menu_start,12]", true, 12, u""},
      {u"[k, 12 ]x", true, 12, u"x"},           // blanks before the number; reading stops at the next
      {u"[k,7]a ] b [c,d]", true, 7, u"a ] b [c,d]"},  // only the first "]" after the comma ends the id
      {u"[k,0]zero", true, 0, u"zero"},
      {u"[k,-3]negative", true, -3, u"negative"},
      {u"[k,abc]no digits", true, 0, u"no digits"},
      {u"[k,12x]tail", true, 12, u"tail"},
      {u"[k,99999999999]huge", true, 2147483647, u"huge"},
      {u"text [k,5]after", true, 5, u"after"},
      {u"", false, 0, u""},
      {u"k,12]no bracket", false, 0, u""},
      {u"[k 12]no comma", false, 0, u""},
      {u",12][k]comma before bracket", false, 0, u""},
      {u"[k,12 no closing", false, 0, u""},
      {u"[k]x,12", false, 0, u""},
  };
  for (const case_s& c : cases) {
    int id = -100;
    wstring_c text;
    const bool valid = app_strings_c::parseLine(c.line, id, text);
    EXPECT_EQ(c.valid, valid) << string_c(c.line);
    if (c.valid) {
      EXPECT_EQ(c.id, id) << string_c(c.line);
      EXPECT_EQ(std::u16string(c.text), text) << string_c(c.line);
    }
  }
}

using strings_test = app_fixture_c;

// A text the file lacks is named once on the error stream, by file and id, however often and
// through whichever lookup it is asked for; id 0 and below ("no text") is never reported. A
// reload forgets what was reported.
TEST_F(strings_test, AMissingIdIsReportedOncePerId) {
  writeFile("strings.txt", "[a,2]two\n");
  app_c& a = start();
  error_capture_c errors;
  EXPECT_EQ(nullptr, a.findString(1));
  EXPECT_EQ(nullptr, a.findString(1));
  EXPECT_THROW(a.getStr(1), std::runtime_error);
  EXPECT_THROW(a.getStr(7), std::runtime_error);
  EXPECT_EQ(nullptr, a.findString(7));
  EXPECT_EQ(nullptr, a.findString(0));
  EXPECT_EQ(nullptr, a.findString(-3));
  EXPECT_EQ(u"two", a.getStr(2));
  EXPECT_EQ("strings.txt: no text with id 1\nstrings.txt: no text with id 7\n", errors.str());
  a.loadAppStrings();
  EXPECT_EQ(nullptr, a.findString(1));
  EXPECT_EQ(3, errors.lines()) << errors.str();
}

// A script may ask for any int as a text id: the first 1024 missing ids are named and remembered,
// one line says further ones are not named, and none after it is (nor remembered). An id named
// before stays quiet; a reload starts the count again.
TEST_F(strings_test, AtMost1024MissingIdsAreNamed) {
  writeFile("strings.txt", "[a,2]two\n");
  app_c& a = start();
  error_capture_c errors;
  int asked = 0;
  for (int id = 3; asked < 1024; ++id, ++asked) EXPECT_EQ(nullptr, a.findString(id));
  EXPECT_EQ(1024, errors.lines());
  EXPECT_NE(std::string::npos, errors.str().find("strings.txt: no text with id 1026\n"));
  EXPECT_THROW(a.getStr(INT_MAX), std::runtime_error);
  for (int id = 5000; id < 7000; ++id) EXPECT_EQ(nullptr, a.findString(id));
  EXPECT_EQ(nullptr, a.findString(3));
  EXPECT_EQ(u"two", a.getStr(2));
  EXPECT_EQ(1025, errors.lines());
  const std::string all = errors.str();
  EXPECT_EQ("strings.txt: more than 1024 text ids the file lacks were asked for; further ones are not named\n",
            all.substr(all.rfind('\n', all.size() - 2) + 1));
  EXPECT_EQ(std::string::npos, all.find("2147483647"));
  a.loadAppStrings();
  EXPECT_EQ(nullptr, a.findString(INT_MAX));
  EXPECT_EQ(1026, errors.lines());
  EXPECT_NE(std::string::npos, errors.str().find("strings.txt: no text with id 2147483647\n"));
}

TEST_F(strings_test, FileLoadsValidLinesAndSkipsTheRest) {
  writeFile("strings.txt",
            "\xEF\xBB\xBF[a,1]First\n"
            "[b,2]\n"
            "\n"
            "[c,0]zero\n"
            "[d,-4]negative\n"
            "no brackets at all\n"
            "[e,30]Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 ]kept\r\n"
            "[f,4]last line without a line feed");
  app_c& a = start();
  EXPECT_EQ(4u, a.getStrings().size());
  EXPECT_EQ(u"First", a.getStr(1));
  EXPECT_EQ(u"", a.getStr(2));
  EXPECT_EQ(std::u16string(u"Za\u017C\u00F3\u0142\u0107 ]kept"), std::u16string(a.findString(30)));
  EXPECT_EQ(u"last line without a line feed", a.getStr(4));
  EXPECT_EQ(nullptr, a.findString(0));
  EXPECT_EQ(nullptr, a.findString(-4));
  EXPECT_EQ(nullptr, a.findString(3));
  try {
    a.getStr(3);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("app_c::getStr() wrong _id", e.what());
  }
}

TEST_F(strings_test, DuplicateIdStopsStartUp) {
  writeFile("strings.txt", "[a,5]one\n[b,6]two\n[c,5]three\n");
  try {
    start();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("app_c::loadAppStrings() not unique ID: 5", e.what());
  }
  EXPECT_EQ(nullptr, app_c::getInstance());
}

TEST_F(strings_test, MissingFileGivesNoStringsAndReloadStartsAfresh) {
  std::filesystem::remove(dir / "work" / "strings.txt");
  app_c& a = start();
  EXPECT_TRUE(a.getStrings().empty());
  writeFile("strings.txt", "[a,8]eight\n");
  a.loadAppStrings();
  EXPECT_EQ(u"eight", a.getStr(8));
  writeFile("strings.txt", "[a,9]nine\n");
  a.loadAppStrings();
  EXPECT_EQ(nullptr, a.findString(8));
  EXPECT_EQ(u"nine", a.getStr(9));
}

// The texts are kept as a table of wide strings, several times the bytes of their lines: a file
// of at most 16 MiB is read, a larger one is refused from its size with a line naming it and
// leaves the table empty, as a missing file does. 16 MiB to the byte loads.
TEST_F(strings_test, AFileLargerThanItsBoundIsRefusedFromItsSize) {
  ASSERT_EQ(size_t(16) << 20, app_strings_c::maxFileBytes);
  const std::string first = "[a,1]one\n";
  app_c& a = start();
  for (const size_t bytes : {app_strings_c::maxFileBytes, app_strings_c::maxFileBytes + 1}) {
    SCOPED_TRACE(bytes);
    // The rest is one line without brackets, which the reader skips.
    writeFile("strings.txt", first + std::string(bytes - first.size(), 'x'));
    error_capture_c errors;
    a.loadAppStrings();
    if (bytes == app_strings_c::maxFileBytes) {
      EXPECT_EQ(u"one", a.getStr(1));
      EXPECT_EQ("", errors.str());
    } else {
      EXPECT_TRUE(a.getStrings().empty());
      EXPECT_EQ("strings.txt: the file holds 16777217 bytes, more than the 16777216 a strings file may hold; "
                "its texts are not read\n",
                errors.str());
    }
  }
}
