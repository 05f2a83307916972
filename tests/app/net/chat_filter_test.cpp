/*
 * Checks that filterChat() swaps listed words for replacement characters, keeping the length and
 * the rest of the text, and that no listed word is left in its output. The tests pass in the
 * random generator with fixed seeds, so that a failure can be repeated.
 */
#include "app/net/chat_filter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool isReplacement(char _c) { return std::strchr(chat_replacement_set, _c) != nullptr; }

}  // namespace

TEST(ChatFilter, ReplacesListedWordsKeepingTheRest) {
  struct case_c {
    const char* text;
    std::vector<std::pair<size_t, size_t>> replaced;  // start, length
  };
  // A span covers only the listed part: "skurwysyn" has {0, 5} for "skurw", and "ysyn" must come
  // through unchanged.
  const case_c cases[] = {
      {"hello there", {}},
      {"oh SHIT man", {{3, 4}}},
      {"fuck and fuck", {{0, 4}, {9, 4}}},
      {"DuPa", {{0, 4}}},
      {"skurwysyn", {{0, 5}}},
      {"", {}},
  };
  std::mt19937 random(7);
  for (const case_c& c : cases) {
    std::string out = filterChat(c.text, random);
    ASSERT_EQ(out.size(), std::strlen(c.text)) << c.text;
    std::vector<bool> changed(out.size(), false);
    for (auto r : c.replaced)
      for (size_t i = r.first; i < r.first + r.second; ++i) {
        changed[i] = true;
        EXPECT_TRUE(isReplacement(out[i])) << c.text;
      }
    for (size_t i = 0; i < out.size(); ++i)
      if (!changed[i]) EXPECT_EQ(out[i], c.text[i]) << c.text;
  }
}

TEST(ChatFilter, EndsWithNoListedWordEvenWhenReplacementsSpellOne) {
  // Many words side by side give the random characters many chances to spell another one.
  std::string text;
  // 200 copies of 12 characters give 2400, all of them in listed words.
  for (int i = 0; i < 200; ++i) text += "hujshitkurwa";
  for (unsigned seed = 0; seed < 20; ++seed) {
    std::mt19937 random(seed);
    std::string out = filterChat(text, random);
    // The filter ignores case, so the search runs on a lower-case copy; a mixed-case word would
    // otherwise go unnoticed.
    std::string lower = out;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* w : {"kurwa", "dupa", "huj", "jeba", "skurw", "fuck", "shit", "bitch"})
      EXPECT_EQ(lower.find(w), std::string::npos) << w;
  }
}
