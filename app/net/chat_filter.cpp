/*
 * Masks listed words in a chat line without changing its length. A lowercase copy is searched
 * while the same positions are overwritten in both strings, so an index found in one holds in the
 * other.
 */
#include "app/net/chat_filter.h"

#include <cctype>

const char* const chat_replacement_set = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^*()";

namespace {

const char* const chat_words[] = {"kurwa", "dupa", "huj", "jeba", "skurw", "fuck", "shit", "bitch"};
// One round masks one occurrence, not one pass over the line: with 70 hits, at least 6 are left to
// the '*' pass.
const int max_random_rounds = 64;

// The first occurrence of the first listed word found, or npos.
size_t findWord(const std::string& _lowered, size_t& _length) {
  for (const char* w : chat_words) {
    size_t at = _lowered.find(w);
    if (at != std::string::npos) {
      _length = std::char_traits<char>::length(w);
      return at;
    }
  }
  return std::string::npos;
}

std::string lowered(const std::string& _text) {
  std::string out = _text;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string filterChat(const std::string& _text, std::mt19937& _random) {
  std::string text = _text;
  std::string lower = lowered(text);
  // Inclusive bounds: 26 letters and 9 signs give indexes 0 to 34, so a change to the set must
  // change this too.
  std::uniform_int_distribution<int> pick(0, 34);
  for (int round = 0; round < max_random_rounds; ++round) {
    size_t length = 0;
    size_t at = findWord(lower, length);
    if (at == std::string::npos) return text;
    for (size_t i = at; i < at + length; ++i) {
      text[i] = chat_replacement_set[pick(_random)];
      // The next round searches this copy, so it must see the new characters, or the same word
      // would be found again.
      lower[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
    }
  }
  // '*' never spells a word, so one pass over every word leaves none.
  for (const char* w : chat_words) {
    size_t length = std::char_traits<char>::length(w);
    for (size_t at = lower.find(w); at != std::string::npos; at = lower.find(w, at + length))
      for (size_t i = at; i < at + length; ++i) text[i] = lower[i] = '*';
  }
  return text;
}
