#include "app/net/chat_filter.h"

#include <cctype>

const char* const chat_replacement_set = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^*()";

namespace {

const char* const chat_words[] = {"kurwa", "dupa", "huj", "jeba", "skurw", "fuck", "shit", "bitch"};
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
  std::uniform_int_distribution<int> pick(0, 34);
  for (int round = 0;; ++round) {
    size_t length = 0;
    size_t at = findWord(lowered(text), length);
    if (at == std::string::npos) break;
    for (size_t i = 0; i < length; ++i)
      text[at + i] = round < max_random_rounds ? chat_replacement_set[pick(_random)] : '*';
  }
  return text;
}
