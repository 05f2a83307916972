#pragma once
// The engine's narrow and wide strings, case-insensitive comparison and printf-style formatting.
// Narrow text is UTF-8 throughout the program; wide text is UTF-16 code units.

#include <string>

// Narrow string: the standard string of char with a few helpers. A null C text counts as empty.
class string_c : public std::string {
public:
  string_c() = default;
  string_c(const char* _text);
  string_c(const char* _text, size_type _count);
  string_c(const std::string& _text) : std::string(_text) {}
  string_c(std::string&& _text) : std::string(std::move(_text)) {}
  string_c(size_type _count, char _c) : std::string(_count, _c) {}
  template <class It> string_c(It _first, It _last) : std::string(_first, _last) {}
  // Converts UTF-16 text to the narrow encoding; unpaired surrogates are kept as their own value.
  explicit string_c(const std::u16string& _wide);
  explicit string_c(const char16_t* _wide);

  string_c& operator=(const char* _text);
  string_c& operator=(const std::string& _text);

  // Index of the first character equal to _c; a letter also matches its other case. -1 when absent.
  int findNoCase(char _c) const;
  // From _start forward (_start >= 0, clamped to the size) or backward from size + _start down to 0.
  int findNoCase(char _c, int _start) const;

  string_c left(int _n) const;   // the first min(n, size) characters; n < 0 gives empty
  string_c right(int _n) const;  // the last min(n, size) characters; n < 0 gives empty
};

string_c operator+(const string_c& _a, const char* _b);
string_c operator+(const string_c& _a, char _c);
string_c operator+(const string_c& _a, const std::string& _b);

// Wide string: UTF-16 code units.
class wstring_c : public std::u16string {
public:
  wstring_c() = default;
  wstring_c(const char16_t* _text);
  wstring_c(const char16_t* _text, size_type _count);
  wstring_c(const std::u16string& _text) : std::u16string(_text) {}
  wstring_c(std::u16string&& _text) : std::u16string(std::move(_text)) {}
  wstring_c(size_type _count, char16_t _c) : std::u16string(_count, _c) {}
  template <class It> wstring_c(It _first, It _last) : std::u16string(_first, _last) {}
  // Converts narrow text; null or empty gives empty. Ill-formed bytes become U+FFFD.
  explicit wstring_c(const char* _narrow);
  explicit wstring_c(const std::string& _narrow);

  int findNoCase(char16_t _c) const;
  int findNoCase(char16_t _c, int _start) const;

  wstring_c right(int _n) const;
  // _start < 0 counts from the end (clamped to 0), clamped to the size; at most _count units.
  wstring_c mid(int _start, int _count) const;
};

// Case-insensitive comparison of whole texts. The fold works on code points (ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic) independent of any locale, so equality and ordering agree.
bool equalsNoCase(const std::string& _a, const std::string& _b);
bool equalsNoCase(const std::string& _a, const char* _b);
bool differsNoCase(const std::string& _a, const std::string& _b);
bool differsNoCase(const std::string& _a, const char* _b);
bool lessNoCase(const std::string& _a, const std::string& _b);
// <0, 0, >0 like strcmp, ignoring case. Null texts count as empty.
int compareNoCase(const char* _a, size_t _aLength, const char* _b, size_t _bLength);

struct nocase_less_c {
  bool operator()(const std::string& _a, const std::string& _b) const { return lessNoCase(_a, _b); }
};

// The lower-case form of a code point under the fold above; other code points are returned as is.
char32_t foldCase(char32_t _c);
// The upper-case form of a code point (the inverse of the fold where there is one).
char32_t upperCase(char32_t _c);
bool isLetter(char32_t _c);

// printf-style formatting. A null or empty format, or an empty result, gives an empty string.
// The result grows as needed (no length limit).
string_c formatString(const char* _format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Wide formatting: the format is UTF-16; %s and %ls take UTF-16 text (const char16_t*), %hs takes
// narrow UTF-8 text, %c takes a UTF-16 unit; numbers as in printf.
wstring_c formatWide(const char16_t* _format, ...);
