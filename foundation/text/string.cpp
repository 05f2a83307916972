/*
 * Compares, searches, converts and formats narrow and wide text. Everything that ignores case
 * rests on foldCase and upperCase: the comparison functions are thin forms of compareNoCase, which
 * folds one code point at a time, while the searches match single code units against both cases of
 * a letter. Conversions size their output for the worst case, let the UTF converters fill it and
 * then trim it. formatWide parses its format itself, pads text in UTF-16 units and passes numbers
 * to the narrow formatString. No state is kept between calls.
 */
#include "foundation/text/string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "foundation/text/utf.h"

// ---- case folding ---------------------------------------------------------------------------

namespace {

// Code points outside the Unicode range stand for bytes that do not form UTF-8, so that every
// byte string has one well-defined order.
const char32_t strayByteBase = 0x110000;

bool inRange(char32_t _c, char32_t _first, char32_t _last) { return _c >= _first && _c <= _last; }

// Next code point of narrow text; ill-formed bytes come one at a time above the Unicode range.
char32_t nextCodePoint(const unsigned char*& _p, const unsigned char* _end) {
  // _p must be before _end, as its first byte is read unchecked. The length test comes before
  // isLegalUtf8 so that a sequence cut off by the end of the text is not read past it.
  int length = utf8SequenceLength(*_p);
  if (length > 1 && length <= _end - _p && isLegalUtf8(_p, length)) {
    // The shift leaves the payload bits of the lead byte. For C3 A9, length 2 gives the mask 0x1F,
    // so 3 is kept, and 3 << 6 joined with 0x29 makes 0xE9.
    char32_t c = *_p & (0x7F >> length);
    for (int i = 1; i < length; ++i) c = (c << 6) | (_p[i] & 0x3F);
    _p += length;
    return c;
  }
  char32_t c = *_p++;
  // A stray byte 0x80 becomes 0x110080, which foldCase leaves alone, so it equals only the same
  // stray byte and sorts after real characters.
  return c < 0x80 ? c : strayByteBase + c;
}

}  // namespace

char32_t foldCase(char32_t _c) {
  if (_c < 0x80) return inRange(_c, 'A', 'Z') ? _c + 32 : _c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no case.
  if (inRange(_c, 0xC0, 0xDE) && _c != 0xD7) return _c + 32;
  // In these blocks capitals are even and their small letters follow, so setting the low bit folds
  // 0x100 to 0x101 and leaves 0x101 unchanged.
  if (inRange(_c, 0x100, 0x137) || inRange(_c, 0x14A, 0x177)) return _c | 1;
  // Here the pairs start at odd numbers: 0x139 goes to 0x13A, and the even small letters stay.
  if (inRange(_c, 0x139, 0x148) || inRange(_c, 0x179, 0x17E)) return (_c & 1) ? _c + 1 : _c;
  // This capital lies in Latin Extended-A but its small letter is in Latin-1, so no range rule
  // reaches it.
  if (_c == 0x178) return 0xFF;
  // 0x3A2 is unassigned; adding 32 would turn it into the final sigma 0x3C2.
  if (inRange(_c, 0x391, 0x3AB) && _c != 0x3A2) return _c + 32;
  if (inRange(_c, 0x410, 0x42F)) return _c + 32;
  if (inRange(_c, 0x400, 0x40F)) return _c + 80;
  // The gaps between the ranges hold signs, combining marks and letters paired differently, which
  // are returned unchanged.
  if (inRange(_c, 0x460, 0x481) || inRange(_c, 0x48A, 0x4BF) || inRange(_c, 0x4D0, 0x52F)) return _c | 1;
  return _c;
}

// Mirrors the ranges of foldCase. A range changed in one function must change in the other, or
// findCased and isLetter will disagree with the comparisons.
char32_t upperCase(char32_t _c) {
  if (_c < 0x80) return inRange(_c, 'a', 'z') ? _c - 32 : _c;
  if (inRange(_c, 0xE0, 0xFE) && _c != 0xF7) return _c - 32;
  if (_c == 0xFF) return 0x178;
  if (inRange(_c, 0x100, 0x137) || inRange(_c, 0x14A, 0x177)) return _c & ~char32_t(1);
  if (inRange(_c, 0x139, 0x148) || inRange(_c, 0x179, 0x17E)) return (_c & 1) ? _c : _c - 1;
  // The final sigma 0x3C2 has no capital 32 below it and stays as it is. foldCase leaves it alone
  // too, so it does not equal the ordinary sigma 0x3C3.
  if (inRange(_c, 0x3B1, 0x3CB) && _c != 0x3C2) return _c - 32;
  if (inRange(_c, 0x430, 0x44F)) return _c - 32;
  if (inRange(_c, 0x450, 0x45F)) return _c - 80;
  if (inRange(_c, 0x460, 0x481) || inRange(_c, 0x48A, 0x4BF) || inRange(_c, 0x4D0, 0x52F)) return _c & ~char32_t(1);
  return _c;
}

bool isLetter(char32_t _c) {
  if (_c < 0x80) return inRange(_c, 'A', 'Z') || inRange(_c, 'a', 'z');
  // Outside ASCII a letter is a code point with another case in the tables above, so scripts
  // without case, and 0xDF, give false.
  return foldCase(_c) != _c || upperCase(_c) != _c;
}

int compareNoCase(const char* _a, size_t _aLength, const char* _b, size_t _bLength) {
  // A zero length keeps a null pointer from being dereferenced, whatever length came with it.
  if (!_a) _aLength = 0;
  if (!_b) _bLength = 0;
  const unsigned char* a = reinterpret_cast<const unsigned char*>(_a);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(_b);
  const unsigned char* aEnd = a + _aLength;
  const unsigned char* bEnd = b + _bLength;
  while (a < aEnd && b < bEnd) {
    // Two ASCII bytes, by far the common case (shader parameter and file names), fold as the
    // full path below would, without decoding.
    if (*a < 0x80 && *b < 0x80) {
      const unsigned ca = *a++, cb = *b++;
      // The subtraction is unsigned, so one comparison tests both ends of the range: '0' - 'A'
      // wraps to a huge number, and 'Z' - 'A' is 25.
      const unsigned fa = ca - 'A' < 26u ? ca + 32 : ca, fb = cb - 'A' < 26u ? cb + 32 : cb;
      if (fa != fb) return fa < fb ? -1 : 1;
      continue;
    }
    // Also taken when just one side is ASCII. Each pointer advances by its own sequence length, so
    // the two texts may differ in bytes and still be equal.
    char32_t ca = foldCase(nextCodePoint(a, aEnd));
    char32_t cb = foldCase(nextCodePoint(b, bEnd));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // One text is a prefix of the other, and the shorter sorts first: "ab" comes before "ABC".
  if (a < aEnd) return 1;
  if (b < bEnd) return -1;
  return 0;
}

bool equalsNoCase(const std::string& _a, const std::string& _b) {
  return compareNoCase(_a.data(), _a.size(), _b.data(), _b.size()) == 0;
}

bool equalsNoCase(const std::string& _a, const char* _b) {
  return compareNoCase(_a.data(), _a.size(), _b, _b ? std::strlen(_b) : 0) == 0;
}

bool differsNoCase(const std::string& _a, const std::string& _b) { return !equalsNoCase(_a, _b); }
bool differsNoCase(const std::string& _a, const char* _b) { return !equalsNoCase(_a, _b); }

bool lessNoCase(const std::string& _a, const std::string& _b) {
  return compareNoCase(_a.data(), _a.size(), _b.data(), _b.size()) < 0;
}

// ---- search and substrings ------------------------------------------------------------------

namespace {

// Shared search of findNoCase: forward from min(start, size), or backward from size + start.
template <class S, class Match>
int findFrom(const S& _s, int _start, Match _match) {
  int n = static_cast<int>(_s.size());
  if (n == 0) return -1;
  if (_start >= 0) {
    // A start at or beyond the size skips the loop, which gives -1.
    for (int i = _start < n ? _start : n; i < n; ++i)
      if (_match(_s[i])) return i;
    return -1;
  }
  // With 5 units, a start of -1 begins at index 4, the last one; -9 is clamped to 0, so only the
  // first unit is tested.
  int from = n + _start;
  if (from < 0) from = 0;
  if (from > n - 1) from = n - 1;
  for (int i = from; i >= 0; --i)
    if (_match(_s[i])) return i;
  return -1;
}

template <class S, class C>
int findCased(const S& _s, C _c, int _start) {
  char32_t c = static_cast<char32_t>(_c);
  if (!isLetter(c)) return findFrom(_s, _start, [c](C _x) { return static_cast<char32_t>(_x) == c; });
  // Both forms are worked out once, so each unit in the search costs two comparisons and no
  // folding.
  char32_t upper = upperCase(c), lower = foldCase(c);
  return findFrom(_s, _start, [upper, lower](C _x) {
    char32_t x = static_cast<char32_t>(_x);
    return x == upper || x == lower;
  });
}

}  // namespace

string_c::string_c(const char* _text) : std::string(_text ? _text : "") {}
// The count is dropped for a null text; otherwise _count characters would be read from the
// one-byte "".
string_c::string_c(const char* _text, size_type _count) : std::string(_text ? _text : "", _text ? _count : 0) {}

string_c& string_c::operator=(const char* _text) {
  assign(_text ? _text : "");
  return *this;
}

string_c& string_c::operator=(const std::string& _text) {
  assign(_text);
  return *this;
}

int string_c::findNoCase(char _c) const { return findNoCase(_c, 0); }

int string_c::findNoCase(char _c, int _start) const {
  // Only ASCII letters have another case as single bytes of UTF-8.
  unsigned char c = static_cast<unsigned char>(_c);
  if (c >= 0x80) return findFrom(*this, _start, [_c](char _x) { return _x == _c; });
  // Bytes of 0x80 and above in the text cannot match here, whether char is signed or not, since
  // both cases of an ASCII letter are ASCII.
  return findCased(*this, static_cast<char>(c), _start);
}

string_c string_c::left(int _n) const {
  if (_n <= 0) return string_c();
  return string_c(substr(0, static_cast<size_type>(_n)));
}

string_c string_c::right(int _n) const {
  if (_n <= 0) return string_c();
  // substr clamps a count but not a start, so n is limited here; a larger n would make size() - n
  // wrap around. left needs no such step.
  size_type n = static_cast<size_type>(_n) < size() ? static_cast<size_type>(_n) : size();
  return string_c(substr(size() - n));
}

string_c operator+(const string_c& _a, const char* _b) {
  string_c r(_a);
  if (_b) r.append(_b);
  return r;
}

string_c operator+(const string_c& _a, char _c) {
  string_c r(_a);
  r.push_back(_c);
  return r;
}

string_c operator+(const string_c& _a, const std::string& _b) {
  string_c r(_a);
  r.append(_b);
  return r;
}

wstring_c::wstring_c(const char16_t* _text) : std::u16string(_text ? _text : u"") {}
wstring_c::wstring_c(const char16_t* _text, size_type _count)
    : std::u16string(_text ? _text : u"", _text ? _count : 0) {}

int wstring_c::findNoCase(char16_t _c) const { return findNoCase(_c, 0); }
int wstring_c::findNoCase(char16_t _c, int _start) const { return findCased(*this, _c, _start); }

wstring_c wstring_c::right(int _n) const {
  if (_n <= 0) return wstring_c();
  size_type n = static_cast<size_type>(_n) < size() ? static_cast<size_type>(_n) : size();
  return wstring_c(substr(size() - n));
}

wstring_c wstring_c::mid(int _start, int _count) const {
  if (_count <= 0) return wstring_c();
  int n = static_cast<int>(size());
  int start = _start < 0 ? n + _start : _start;
  if (start < 0) start = 0;
  if (start > n) start = n;
  // Comparing with n - start avoids the overflow that start + _count could cause for a huge count.
  // With 5 units, start -2 and count 10 become 3 and 2.
  int count = _count < n - start ? _count : n - start;
  return wstring_c(substr(static_cast<size_type>(start), static_cast<size_type>(count)));
}

// ---- conversions ----------------------------------------------------------------------------

namespace {

string_c narrowFrom(const char16_t* _text, size_t _count) {
  // Three bytes per unit is the most needed: a single unit takes up to 3 bytes, a surrogate pair 4
  // for its two units. That also leaves room for the high surrogate written by hand below.
  std::string out(_count * 3, '\0');
  const char16_t* src = _text;
  const char16_t* end = _text + _count;
  char* base = &out[0];
  char* dst = base;
  // Lenient: unpaired surrogates are kept as their own value. The conversion stops only before a
  // high surrogate that ends the text, which is kept the same way.
  if (utf16ToUtf8(&src, end, &dst, base + out.size(), lenient_conversion) == source_exhausted) {
    // A final 0xD83D, for example, is written as ED A0 BD.
    char32_t c = *src;
    *dst++ = static_cast<char>(0xE0 | (c >> 12));
    *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *dst++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.resize(static_cast<size_t>(dst - base));
  return string_c(std::move(out));
}

wstring_c wideFrom(const char* _text, size_t _count) {
  // One unit per byte is enough: sequences of up to 3 bytes make one unit, 4 bytes make two, and a
  // replaced byte makes one.
  std::u16string out(_count, u'\0');
  const char* src = _text;
  const char* end = _text + _count;
  char16_t* base = &out[0];
  char16_t* dst = base;
  // The converter moves src and dst as it goes, so each round resumes after the replaced byte:
  // 'a', 0xFF, 'b' becomes 'a', U+FFFD, 'b'.
  while (src < end) {
    conversion_result_e r = utf8ToUtf16(&src, end, &dst, base + out.size(), lenient_conversion);
    if (r == conversion_ok) break;
    // An ill-formed or cut-off sequence: one replacement character for its first byte.
    *dst++ = u'\xFFFD';
    ++src;
  }
  out.resize(static_cast<size_t>(dst - base));
  return wstring_c(std::move(out));
}

}  // namespace

string_c::string_c(const std::u16string& _wide) : string_c(narrowFrom(_wide.data(), _wide.size())) {}
string_c::string_c(const char16_t* _wide)
    : string_c(_wide ? narrowFrom(_wide, std::char_traits<char16_t>::length(_wide)) : string_c()) {}

wstring_c::wstring_c(const char* _narrow) : wstring_c(_narrow ? wideFrom(_narrow, std::strlen(_narrow)) : wstring_c()) {}
wstring_c::wstring_c(const std::string& _narrow) : wstring_c(wideFrom(_narrow.data(), _narrow.size())) {}

// ---- formatting ------------------------------------------------------------------------------

namespace {

const size_t formatStartSize = 4096;

std::string formatNarrow(const char* _format, va_list _args) {
  std::vector<char> buffer(formatStartSize);
  for (;;) {
    // vsnprintf uses up its argument list, and a second round must read the arguments from the
    // start, so each round works on a copy.
    va_list copy;
    va_copy(copy, _args);
    int n = std::vsnprintf(buffer.data(), buffer.size(), _format, copy);
    va_end(copy);
    // An error (negative) and an empty result are treated alike.
    if (n <= 0) return std::string();
    // The NUL needs a place too: 4095 characters fit the first buffer, while 4096 lead to another
    // round with 4097 bytes.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(static_cast<size_t>(n) + 1);
  }
}

}  // namespace

string_c formatString(const char* _format, ...) {
  if (!_format || !*_format) return string_c();
  va_list args;
  va_start(args, _format);
  std::string r = formatNarrow(_format, args);
  va_end(args);
  return string_c(std::move(r));
}

namespace {

// One conversion of a wide format: flags, width, precision and length letters as given.
struct conversion_s {
  std::string spec;   // the narrow printf form, '%' included
  char kind = 0;      // the conversion letter
  // How many '*' the spec holds; each one takes an int argument ahead of the value.
  int stars = 0;
};

// Applies the width and precision of a text conversion ("%-8.3s") counted in UTF-16 units, so a
// character outside ASCII takes one column like any other. `_star` holds the '*' arguments in order.
std::u16string padText(const std::string& _spec, const int _star[2], std::u16string _text, bool _precision) {
  // Reads the spec in printf's order from just after the '%': flags, width, then precision.
  bool left = false;
  size_t i = 1;
  // Counts the '*' used so far: the precision takes _star[1] in "%*.*s" but _star[0] in "%8.*s".
  int nextStar = 0;
  while (i < _spec.size() && std::strchr("-+ #0", _spec[i])) left |= _spec[i++] == '-';
  long width = 0;
  if (i < _spec.size() && _spec[i] == '*') {
    width = _star[nextStar++];
    ++i;
  } else {
    while (i < _spec.size() && _spec[i] >= '0' && _spec[i] <= '9') width = std::min(width * 10 + (_spec[i++] - '0'), 1L << 20);
  }
  // As in printf, a negative '*' width means left alignment with the positive width.
  if (width < 0) {
    left = true;
    width = std::min(-width, 1L << 20);
  }
  if (i < _spec.size() && _spec[i] == '.') {
    ++i;
    // A '.' without digits stays 0 and empties the text, as in printf. For characters the
    // precision is read but not applied.
    long precision = 0;
    if (i < _spec.size() && _spec[i] == '*') {
      precision = _star[nextStar++];
      ++i;
    } else {
      while (i < _spec.size() && _spec[i] >= '0' && _spec[i] <= '9')
        precision = std::min(precision * 10 + (_spec[i++] - '0'), 1L << 20);
    }
    // A negative precision counts as none.
    if (_precision && precision >= 0 && static_cast<size_t>(precision) < _text.size())
      _text.resize(static_cast<size_t>(precision));
  }
  // Padding follows the cut: "%-8.3s" with "abcdef" keeps "abc" and adds five spaces after it.
  if (static_cast<size_t>(width) > _text.size()) {
    std::u16string pad(static_cast<size_t>(width) - _text.size(), u' ');
    _text = left ? _text + pad : pad + _text;
  }
  return _text;
}

}  // namespace

wstring_c formatWide(const char16_t* _format, ...) {
  if (!_format || !*_format) return wstring_c();
  va_list args;
  va_start(args, _format);
  wstring_c out;
  const char16_t* p = _format;
  while (*p) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    if (p[1] == u'%') {
      out.push_back(u'%');
      p += 2;
      continue;
    }
    conversion_s c;
    c.spec = "%";
    ++p;
    // strchr also finds the terminating NUL, so a unit like 0x100, whose low seven bits are zero,
    // would pass without the test against 0x80.
    while (*p && std::strchr("-+ #0123456789.*", static_cast<char>(*p & 0x7F)) && *p < 0x80) {
      if (*p == u'*') ++c.stars;
      c.spec.push_back(static_cast<char>(*p++));
    }
    std::string length;
    while (*p && *p < 0x80 && std::strchr("hlLqjzt", static_cast<char>(*p))) length.push_back(static_cast<char>(*p++));
    // The format ends inside a conversion: the unfinished part is dropped and the text built so
    // far is returned.
    if (!*p) break;
    // A letter outside ASCII becomes '?', which falls to the default case below.
    c.kind = static_cast<char>(*p < 0x80 ? *p : '?');
    ++p;
    int star[2] = {0, 0};
    // The '*' arguments stand before the value in the argument list, so they must be taken first.
    for (int i = 0; i < c.stars && i < 2; ++i) star[i] = va_arg(args, int);
    // Formats one value with the conversion's own width and precision arguments.
    auto one = [&](const std::string& _spec, auto _value) -> std::string {
      if (c.stars == 0) return formatString(_spec.c_str(), _value);
      if (c.stars == 1) return formatString(_spec.c_str(), star[0], _value);
      return formatString(_spec.c_str(), star[0], star[1], _value);
    };
    // Text does not go through the narrow printf, which would count width and precision in bytes
    // and cannot take UTF-16.
    if (c.kind == 's' || c.kind == 'S' || c.kind == 'c' || c.kind == 'C') {
      // Only a single 'h' selects narrow text; with "l" or no length letter the argument is
      // UTF-16.
      bool narrow = length == "h";
      std::u16string text;
      if (c.kind == 's' || c.kind == 'S') {
        if (narrow) {
          const char* s = va_arg(args, const char*);
          text = wstring_c(s ? s : "(null)");
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          text = s ? std::u16string(s) : std::u16string(u"(null)");
        }
      } else {
        // Character arguments arrive promoted to int in a variadic call. A narrow byte of 0x80 or
        // more is not UTF-8 on its own and comes out as U+FFFD.
        int ch = va_arg(args, int);
        text = narrow ? std::u16string(wstring_c(std::string(1, static_cast<char>(ch))))
                      : std::u16string(1, static_cast<char16_t>(ch));
      }
      out += padText(c.spec, star, text, c.kind == 's' || c.kind == 'S');
      continue;
    }
    std::string spec = c.spec + length + c.kind;
    std::string formatted;
    switch (c.kind) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': {
        // The length letters choose the type taken from the list, which must match the one given
        // to printf. Unsigned values pass through the signed type of the same size, and the letter
        // in spec decides how the bits are shown.
        if (length == "ll" || length == "q" || length == "j") {
          long long v = va_arg(args, long long);
          formatted = one(spec, v);
        } else if (length == "l" || length == "z" || length == "t") {
          long v = va_arg(args, long);
          formatted = one(spec, v);
        } else {
          // "h" and "hh" arguments also arrive as int; the letters stay in spec, so printf narrows
          // the value itself.
          int v = va_arg(args, int);
          formatted = one(spec, v);
        }
        break;
      }
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
        if (length == "L") {
          long double v = va_arg(args, long double);
          formatted = one(spec, v);
        } else {
          // A float argument arrives promoted to double, so only "L" needs a type of its own.
          double v = va_arg(args, double);
          formatted = one(spec, v);
        }
        break;
      }
      case 'p': {
        void* v = va_arg(args, void*);
        formatted = formatString("%p", v);
        break;
      }
      // No value is taken from the argument list here, so the next conversion reads the argument
      // that follows any '*' ones.
      default:
        // An unknown conversion is copied as it stands.
        formatted = spec;
        break;
    }
    out += wstring_c(formatted);
  }
  va_end(args);
  return out;
}
