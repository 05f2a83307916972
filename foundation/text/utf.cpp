/*
 * Converts text between UTF-8 and UTF-16, and cuts, cleans or counts UTF-8 text without splitting
 * a character. The functions that decode UTF-8 first take a length from the lead byte with
 * utf8SequenceLength, then check that so many bytes are left, and then let isLegalUtf8 judge them.
 * That order matters, because isLegalUtf8 reads the whole length it is given. The functions share
 * no state beyond constants, so the results depend on the arguments alone.
 */
#include "foundation/text/utf.h"

#include <algorithm>
#include <cstring>

namespace {

const char32_t replacementChar = 0xFFFD;
const char32_t maxBmp = 0xFFFF;
const char32_t maxUtf16 = 0x10FFFF;
const char32_t highSurrogateStart = 0xD800;
const char32_t highSurrogateEnd = 0xDBFF;
const char32_t lowSurrogateStart = 0xDC00;
const char32_t lowSurrogateEnd = 0xDFFF;
const int halfShift = 10;
const char32_t halfBase = 0x10000;
const char32_t halfMask = 0x3FF;

// Marks the first byte of a sequence of 1 to 4 bytes.
const unsigned char firstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

}  // namespace

// The answer is only a length, not a verdict. Stray continuation bytes and 0xF8 up give 1, C0 and
// C1 give 2, F5 to F7 give 4, and isLegalUtf8 then refuses them all.
int utf8SequenceLength(unsigned char _lead) {
  if (_lead < 0xC0) return 1;
  if (_lead < 0xE0) return 2;
  if (_lead < 0xF0) return 3;
  if (_lead < 0xF8) return 4;
  return 1;
}

// Room for the whole sequence is checked before its first byte is written, and each early stop
// puts source back to start. The pointers handed back therefore lie between characters, and a
// caller can go on from them with a new destination.
conversion_result_e utf16ToUtf8(const char16_t** _srcStart, const char16_t* _srcEnd,
                                char** _dstStart, char* _dstEnd, conversion_flags_e _flags) {
  conversion_result_e result = conversion_ok;
  const char16_t* source = *_srcStart;
  char* target = *_dstStart;

  while (source < _srcEnd) {
    const char16_t* start = source;
    char32_t ch = *source++;

    if (ch >= highSurrogateStart && ch <= highSurrogateEnd) {
      // A high surrogate as the last unit stops lenient conversion too. It stays unread, so the
      // caller can offer it again together with the unit that follows.
      if (source >= _srcEnd) {
        source = start;
        result = source_exhausted;
        break;
      }
      char32_t ch2 = *source;
      if (ch2 >= lowSurrogateStart && ch2 <= lowSurrogateEnd) {
        // Each half carries ten bits: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
        // Only here is the second unit consumed; in lenient mode an unpaired half goes on alone as
        // a three-byte sequence.
        ch = ((ch - highSurrogateStart) << halfShift) + (ch2 - lowSurrogateStart) + halfBase;
        ++source;
      } else if (_flags == strict_conversion) {
        source = start;
        result = source_illegal;
        break;
      }
    } else if (_flags == strict_conversion && ch >= lowSurrogateStart && ch <= lowSurrogateEnd) {
      source = start;
      result = source_illegal;
      break;
    }

    int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
    if (_dstEnd - target < bytes) {
      source = start;
      result = target_exhausted;
      break;
    }
    // The bytes are written from last to first, six low bits at a time, so target jumps to the end
    // of the sequence beforehand. U+20AC takes three bytes: AC, then 82, then 2 with the mark E0,
    // which reads E2 82 AC in memory.
    target += bytes;
    char* p = target;
    switch (bytes) {
      case 4: *--p = static_cast<char>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
      case 3: *--p = static_cast<char>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
      case 2: *--p = static_cast<char>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
      case 1: *--p = static_cast<char>(ch | firstByteMark[bytes]);
    }
  }
  *_srcStart = source;
  *_dstStart = target;
  return result;
}

// Checks the bytes from the last to the first by falling through the cases. The length is not
// compared with the lead byte, so callers pass what utf8SequenceLength gave for it and make sure
// that many bytes can be read.
bool isLegalUtf8(const unsigned char* _source, int _length) {
  if (_length < 1 || _length > 4) return false;
  const unsigned char* p = _source + _length;
  unsigned char a;
  switch (_length) {
    case 4: if ((a = *--p) < 0x80 || a > 0xBF) return false; [[fallthrough]];
    case 3: if ((a = *--p) < 0x80 || a > 0xBF) return false; [[fallthrough]];
    case 2:
      // The second byte is a continuation byte, narrowed further after E0, ED, F0 and F4.
      if ((a = *--p) < 0x80 || a > 0xBF) return false;
      // Below A0 after E0 and below 90 after F0 the character would have a shorter form; above 9F
      // after ED it would be a surrogate; above 8F after F4 it would lie past U+10FFFF.
      switch (*_source) {
        case 0xE0: if (a < 0xA0) return false; break;
        case 0xED: if (a > 0x9F) return false; break;
        case 0xF0: if (a < 0x90) return false; break;
        case 0xF4: if (a > 0x8F) return false; break;
        default: break;
      }
      [[fallthrough]];
    case 1:
      // 80 to BF can only continue a sequence, and C0 or C1 could only begin a two-byte form of an
      // ASCII character.
      if (*_source >= 0x80 && *_source < 0xC2) return false;
  }
  return *_source <= 0xF4;
}

// The source moves on only at the end of a turn, so each break leaves it at the lead byte of the
// sequence that was not converted. Ill-formed bytes stop the conversion in lenient mode as well.
conversion_result_e utf8ToUtf16(const char** _srcStart, const char* _srcEnd,
                                char16_t** _dstStart, char16_t* _dstEnd, conversion_flags_e _flags) {
  conversion_result_e result = conversion_ok;
  const unsigned char* source = reinterpret_cast<const unsigned char*>(*_srcStart);
  const unsigned char* end = reinterpret_cast<const unsigned char*>(_srcEnd);
  char16_t* target = *_dstStart;

  while (source < end) {
    int length = utf8SequenceLength(*source);
    if (length > end - source) {
      result = source_exhausted;
      break;
    }
    if (!isLegalUtf8(source, length)) {
      result = source_illegal;
      break;
    }
    // The mask keeps the lead's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. A
    // single byte is taken whole, since 0x7F >> 1 would strip bit 6 and turn 'A' (0x41) into 0x01.
    char32_t ch = length == 1 ? *source : *source & (0x7F >> length);
    for (int i = 1; i < length; ++i) ch = (ch << 6) | (source[i] & 0x3F);

    if (ch <= maxBmp) {
      if (target >= _dstEnd) {
        result = target_exhausted;
        break;
      }
      if (ch >= highSurrogateStart && ch <= lowSurrogateEnd) {
        if (_flags == strict_conversion) {
          result = source_illegal;
          break;
        }
        *target++ = static_cast<char16_t>(replacementChar);
      } else {
        *target++ = static_cast<char16_t>(ch);
      }
    } else if (ch > maxUtf16) {
      if (_flags == strict_conversion) {
        result = source_illegal;
        break;
      }
      if (target >= _dstEnd) {
        result = target_exhausted;
        break;
      }
      *target++ = static_cast<char16_t>(replacementChar);
    } else {
      // Both halves must fit, or neither is written.
      if (_dstEnd - target < 2) {
        result = target_exhausted;
        break;
      }
      // The reverse of the sum in utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose upper ten
      // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
      ch -= halfBase;
      *target++ = static_cast<char16_t>((ch >> halfShift) + highSurrogateStart);
      *target++ = static_cast<char16_t>((ch & halfMask) + lowSurrogateStart);
    }
    source += length;
  }
  *_srcStart = reinterpret_cast<const char*>(source);
  *_dstStart = target;
  return result;
}

namespace {

// Whether the well-formed sequence of _length bytes at _p is a control character: C0, DEL or C1.
bool isControl(const unsigned char* _p, int _length) {
  // C1 is U+0080 to U+009F, in UTF-8 C2 80 to C2 9F. The sequence must have been checked before,
  // as its second byte is read here.
  return (_length == 1 && (*_p < 0x20 || *_p == 0x7F)) || (_length == 2 && _p[0] == 0xC2 && _p[1] < 0xA0);
}

}  // namespace

std::string oneLineUtf8(const std::string& _text) {
  return oneLineUtf8(_text.data(), _text.size(), std::string::npos);
}

std::string oneLineUtf8(const char* _text, size_t _length, size_t _maxBytes, bool* _cut, bool _lineFeeds) {
  static const char replacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(std::min(_length, _maxBytes));
  bool cut = false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(_text);
  const unsigned char* end = p + _length;
  while (p < end) {
    const int length = utf8SequenceLength(*p);
    const bool legal = length <= end - p && isLegalUtf8(p, length);
    // One byte at a time when ill-formed: the next well-formed sequence after it is kept.
    const size_t read = legal ? size_t(length) : 1;
    const bool kept = legal && (!isControl(p, length) || (_lineFeeds && (*p == '\n' || *p == '\t')));
    // The cost in the output can differ from the bytes read: an ill-formed byte grows to the three
    // of U+FFFD, a two-byte control shrinks to one space. With a limit of 4, "abc" and a stray FF
    // keep just "abc", as 3 + 3 is over.
    const size_t written = !legal ? sizeof replacement - 1 : kept ? read : 1;
    if (out.size() + written > _maxBytes) {
      cut = true;
      break;
    }
    if (!legal) out += replacement;
    else if (kept) out.append(reinterpret_cast<const char*>(p), read);
    else out += ' ';
    p += read;
  }
  if (_cut) *_cut = cut;
  return out;
}

// A space is not written when met but remembered until a kept character follows. That merges runs
// and leaves none at the end: "  a \n b " becomes "a b".
std::string cleanLineUtf8(const std::string& _text, size_t _maxBytes, bool* _cut) {
  std::string out;
  bool space = false;  // a space waits for the next character kept
  bool cut = false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(_text.data());
  const unsigned char* end = p + _text.size();
  while (p < end) {
    const int length = utf8SequenceLength(*p);
    if (length > end - p || !isLegalUtf8(p, length)) {
      // One byte at a time: the next well-formed sequence after it is kept.
      ++p;
      continue;
    }
    if (isControl(p, length) || *p == ' ') {
      space = !out.empty();
    } else {
      // The waiting space is counted along with its character, so a cut never leaves a space last:
      // "a b" cut to 2 gives "a". Spaces or dropped bytes after the last kept character do not
      // count as a cut.
      if (out.size() + (space ? 1 : 0) + size_t(length) > _maxBytes) {
        cut = true;
        break;
      }
      if (space) out += ' ';
      space = false;
      out.append(reinterpret_cast<const char*>(p), size_t(length));
    }
    p += length;
  }
  if (_cut) *_cut = cut;
  return out;
}

size_t keptUtf8Bytes(const char* _text, size_t _most, bool* _cut) {
  // One byte past the limit is enough to tell a text that just fits from a longer one. SIZE_MAX is
  // passed as it is, because adding one would wrap to 0.
  const size_t length = _text ? strnlen(_text, _most == SIZE_MAX ? _most : _most + 1) : 0;
  if (_cut) *_cut = length > _most;
  // Past this point _text[_most] exists and is the first byte left out. For "a" and U+20AC (61 E2
  // 82 AC) cut to 3, the walk back goes from AC over 82 to E2 and keeps 1 byte.
  if (length <= _most) return length;
  // Back over the continuation bytes of the character the cut splits, and its lead.
  size_t kept = _most;
  while (kept > 0 && (static_cast<unsigned char>(_text[kept]) & 0xC0) == 0x80) --kept;
  return kept;
}

size_t leastUtf16Units(const char* _text, size_t _bytes, size_t _most, bool* _pairs) {
  constexpr size_t BLOCK = 4096;
  constexpr uint64_t TOP_BITS = 0x8080808080808080ull;
  size_t units = 0, at = 0;
  bool pairs = false;
  // Bit 7 of each byte of the word, shifted left by 1 to 3, meets bits 6 to 4 of the same byte:
  // bit 7 set and bit 6 clear marks a continuation byte (10xxxxxx), bits 7 to 4 all set 1111xxxx.
  const auto count = [&](uint64_t _word) {
    // Bits that a shift carries into the neighbouring byte land in its low bits, which TOP_BITS
    // masks away, so the byte order of the machine does not matter.
    units += 8 - size_t(__builtin_popcountll(_word & ~(_word << 1) & TOP_BITS));
    pairs = pairs || (_word & (_word << 1) & (_word << 2) & (_word << 3) & TOP_BITS) != 0;
  };
  // The limit is tested between blocks only. As a block is a multiple of 8, a partial word can
  // occur only at the very end of the text.
  while (at < _bytes && units < _most) {
    const size_t end = std::min(_bytes, at + BLOCK);
    for (; at + 8 <= end; at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, _text + at, 8);
      count(word);
    }
    if (at < end) {
      uint64_t word = 0;
      std::memcpy(&word, _text + at, end - at);
      count(word);
      // Zero bytes count as units, so they are taken off again: a tail of "abc" adds 8 and loses
      // 5.
      units -= 8 - (end - at);  // the zero bytes that filled the word
      at = end;
    }
  }
  // Covers just the bytes scanned; a lead byte after an early stop at _most is not seen.
  if (_pairs) *_pairs = pairs;
  return units;
}
