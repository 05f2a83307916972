#pragma once
// Conversion between UTF-16 and UTF-8 after the Unicode standard's transformation formats.

#include <cstddef>
#include <cstdint>
#include <string>

enum conversion_result_e {
  conversion_ok = 0,   // the whole source was converted
  source_exhausted,    // a sequence runs past the end of the source
  target_exhausted,    // the destination cannot take the next sequence
  source_illegal       // an ill-formed sequence in the source
};

enum conversion_flags_e {
  strict_conversion = 0,
  lenient_conversion
};

// Both convert [*_srcStart, _srcEnd) into [*_dstStart, _dstEnd) and move both start pointers past
// what was converted; they stop before a sequence that does not fit or is ill-formed.
conversion_result_e utf16ToUtf8(const char16_t** _srcStart, const char16_t* _srcEnd,
                                char** _dstStart, char* _dstEnd, conversion_flags_e _flags);
conversion_result_e utf8ToUtf16(const char** _srcStart, const char* _srcEnd,
                                char16_t** _dstStart, char16_t* _dstEnd, conversion_flags_e _flags);
// True when the _length (1 to 4) bytes form one well-formed UTF-8 sequence.
bool isLegalUtf8(const unsigned char* _source, int _length);
// Bytes of the UTF-8 sequence that starts with _lead (1 for bytes that cannot lead a sequence).
int utf8SequenceLength(unsigned char _lead);
// Text from outside (a peer's name) made fit for one line of UTF-8: each ill-formed or cut-off
// sequence becomes U+FFFD, each control character (C0, DEL and C1) a space.
std::string oneLineUtf8(const std::string& _text);
// The same for [_text, _text + _length), at most _maxBytes of it: cut before the first character
// that does not fit (never inside one), *_cut (when given) telling whether any was left out. The
// text is read only as far as the kept line needs. With _lineFeeds, line feeds and tabs are kept.
std::string oneLineUtf8(const char* _text, size_t _length, size_t _maxBytes, bool* _cut = nullptr,
                        bool _lineFeeds = false);
// Text from outside (a peer's name, an error a host sent) as one line of words: each control
// character (C0, DEL and C1) stands for a space, each ill-formed or cut-off byte is dropped, and
// spaces run together, none first or last. At most _maxBytes are kept, cut before the first
// character that does not fit (never inside one); *_cut, when given, tells whether any was left
// out. The text is read only as far as the kept line needs.
std::string cleanLineUtf8(const std::string& _text, size_t _maxBytes = std::string::npos, bool* _cut = nullptr);
// At least as many UTF-16 code units as the UTF-8 bytes [_text, _text + _bytes) convert to,
// without converting them: each byte that does not continue a sequence (not 0x80..0xBF) counts
// one unit. Counted 8 bytes at a time, a block of 4096 bytes after another until the count reaches
// _most (so it stops within 4096 bytes past it). *_pairs, when given, is set when a byte of
// 0xF0..0xFF was counted: one that may lead a four-byte sequence, which converts to two units.
size_t leastUtf16Units(const char* _text, size_t _bytes, size_t _most = SIZE_MAX, bool* _pairs = nullptr);
// The bytes kept of the zero-terminated UTF-8 _text (0 for null) cut to at most _most: the whole
// text when it is no longer, else its first _most bytes without a character the cut would split.
// Reads no further than _most + 1 bytes; *_cut (when given) tells whether any was left out.
size_t keptUtf8Bytes(const char* _text, size_t _most, bool* _cut = nullptr);
// The code units kept of the UTF-16 text [_text, _text + _length) cut to at most _most: the whole
// text when it is no longer, else its first _most without the first half of a surrogate pair the
// cut would split.
inline size_t keptUtf16Units(const char16_t* _text, size_t _length, size_t _most) {
  if (_length <= _most) return _length;
  return _most > 0 && _text[_most - 1] >= 0xD800 && _text[_most - 1] <= 0xDBFF ? _most - 1 : _most;
}
// The same for the zero-terminated _text (0 for null), read no further than _most + 1 units: a
// line of millions of letters costs no more than what is kept of it.
inline size_t keptUtf16Units(const char16_t* _text, size_t _most) {
  if (!_text) return 0;
  size_t length = 0;
  while (length <= _most && _text[length]) ++length;
  return keptUtf16Units(_text, length, _most);
}
