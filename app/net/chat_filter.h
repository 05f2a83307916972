// The chat filter: listed words in a chat line are replaced by random characters.
#pragma once

#include <random>
#include <string>

// Replaces every occurrence of a listed word (compared ignoring case) by as many characters drawn
// from the replacement set. The random replacement is tried a bounded number of times; whatever
// is still found after that (replacement characters can spell a word again) becomes '*'.
std::string filterChat(const std::string& _text, std::mt19937& _random);

extern const char* const chat_replacement_set;
