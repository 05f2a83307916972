// The nesting scan of XML text, following the reading of the XML parser the readers use.

#include "foundation/text/xml_nesting.h"

#include <strings.h>

#include <algorithm>

namespace {

bool isDigit(char _c) { return _c >= '0' && _c <= '9'; }

// The scan below follows the parser's own reading of markup, so that both see the same nodes:
// after '<', "<?xml" (any case) is a declaration whose version, encoding and standalone values
// may be quoted; "<!--" a comment to "-->"; "<![CDATA[" character data to "]]>"; "</" an end
// tag; a letter, '_' or a byte from 127 up starts an element, whose quoted attribute values may
// hold '>'; anything else ("<!DOCTYPE", "<?other", "<1") is a node of its own that runs to the
// first '>'. Texts and quoted values are read a character at a time (see characterEnd), the
// rest a byte at a time.
bool isMarkupSpace(const std::string& _text, size_t _at, size_t& _length) {
  const unsigned char c = static_cast<unsigned char>(_text[_at]);
  _length = 1;
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  // The parser also passes over byte-order marks and the two non-characters U+FFFE and U+FFFF.
  if (c == 0xEF && _at + 2 < _text.size()) {
    const unsigned char c1 = static_cast<unsigned char>(_text[_at + 1]);
    const unsigned char c2 = static_cast<unsigned char>(_text[_at + 2]);
    if ((c1 == 0xBB && c2 == 0xBF) || (c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF))) {
      _length = 3;
      return true;
    }
  }
  return false;
}

bool startsElement(char _c) {
  const unsigned char c = static_cast<unsigned char>(_c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 127;
}

bool isNameCharacter(char _c) { return startsElement(_c) || isDigit(_c) || _c == '-' || _c == '.' || _c == ':'; }

bool startsWithNoCase(const std::string& _text, size_t _at, const char* _word) {
  const size_t length = std::char_traits<char>::length(_word);
  return _text.size() - _at >= length && strncasecmp(_text.c_str() + _at, _word, length) == 0;
}

// Where the character reference at _at ("&#" or "&#x", in text and quoted values) ends for the
// parser, or _at + 1 for anything else. The parser takes everything up to the first ';' as the
// reference when the characters just before that ';', back to the nearest '#' (decimal) or 'x'
// (hexadecimal), are digits: markup in between is part of the reference.
size_t referenceEnd(const std::string& _text, size_t _at) {
  const size_t n = _text.size();
  if (_at + 2 >= n || _text[_at] != '&' || _text[_at + 1] != '#') return _at + 1;
  const bool hex = _text[_at + 2] == 'x';
  if (hex && _at + 3 >= n) return _at + 1;
  const size_t semicolon = _text.find(';', _at + (hex ? 3 : 2));
  if (semicolon == std::string::npos) return _at + 1;
  for (size_t q = semicolon - 1; _text[q] != (hex ? 'x' : '#'); --q) {
    const char c = _text[q];
    if (!isDigit(c) && !(hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))) return _at + 1;
  }
  return semicolon + 1;
}

// Where the character at _at of a text or quoted value ends for the parser: a reference as
// above, or as many bytes as a UTF-8 lead byte announces, whatever those bytes are.
size_t characterEnd(const std::string& _text, size_t _at) {
  const unsigned char c = static_cast<unsigned char>(_text[_at]);
  if (c == '&') return referenceEnd(_text, _at);
  const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  return std::min(_at + length, _text.size());
}

// Where the quoted value whose opening quote is at _at ends (past its closing quote), or npos.
size_t quotedEnd(const std::string& _text, size_t _at) {
  const char quote = _text[_at];
  for (size_t p = _at + 1; p < _text.size(); p = characterEnd(_text, p))
    if (_text[p] == quote) return p + 1;
  return std::string::npos;
}

// Where the declaration that starts at _at ends (past its '>'), or npos where the parser gives up
// on it (and so reads nothing after it).
size_t declarationEnd(const std::string& _text, size_t _at) {
  const size_t n = _text.size();
  size_t length = 0;
  auto skipSpace = [&](size_t _p) {
    while (_p < n && isMarkupSpace(_text, _p, length)) _p += length;
    return _p;
  };
  size_t p = _at + 5;
  while (p < n) {
    if (_text[p] == '>') return p + 1;
    p = skipSpace(p);
    if (startsWithNoCase(_text, p, "version") || startsWithNoCase(_text, p, "encoding") ||
        startsWithNoCase(_text, p, "standalone")) {
      while (p < n && isNameCharacter(_text[p])) ++p;
      p = skipSpace(p);
      if (p >= n || _text[p] != '=') return std::string::npos;
      p = skipSpace(p + 1);
      if (p >= n) return std::string::npos;
      const char quote = _text[p];
      if (quote == '"' || quote == '\'') {
        p = quotedEnd(_text, p);
        if (p == std::string::npos) return std::string::npos;
      } else {
        for (; p < n && !isMarkupSpace(_text, p, length) && _text[p] != '/' && _text[p] != '>'; ++p)
          if (_text[p] == '"' || _text[p] == '\'') return std::string::npos;
      }
    } else {
      while (p < n && _text[p] != '>' && !isMarkupSpace(_text, p, length)) ++p;
    }
  }
  return std::string::npos;
}

}  // namespace

size_t findTooDeepNesting(const std::string& _text, int _maxNesting) {
  const size_t n = _text.size();
  size_t i = 0;
  int depth = 0;
  auto skipPast = [&](const char* _end) {
    const size_t at = _text.find(_end, i);
    i = at == std::string::npos ? n : at + std::char_traits<char>::length(_end);
  };
  while (i < n) {
    // Text between the nodes, a character at a time.
    if (_text[i] != '<') {
      i = characterEnd(_text, i);
      continue;
    }
    const char next = i + 1 < n ? _text[i + 1] : '\0';
    if (startsWithNoCase(_text, i, "<?xml")) {
      // Nothing after a declaration the parser gives up on is read.
      i = declarationEnd(_text, i);
      if (i == std::string::npos) return std::string::npos;
    } else if (_text.compare(i, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (_text.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (next == '/') {
      depth = std::max(0, depth - 1);
      skipPast(">");
    } else if (startsElement(next)) {
      // A start tag runs to the first '>' outside quoted attribute values.
      size_t j = i + 1;
      while (j < n && _text[j] != '>') {
        if (_text[j] == '"' || _text[j] == '\'') {
          j = quotedEnd(_text, j);
          if (j == std::string::npos) j = n;
        } else {
          ++j;
        }
      }
      const bool empty = j < n && _text[j - 1] == '/';
      if (!empty && ++depth > _maxNesting) return i;
      i = j < n ? j + 1 : n;
    } else {
      // "<!DOCTYPE ...>", "<?target ...>" and the like, quotes or not.
      ++i;
      skipPast(">");
    }
  }
  return std::string::npos;
}
