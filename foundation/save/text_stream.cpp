/*
 * Writes numbers, vectors, matrices, angles and strings as save text, and reads the two string
 * forms back. Each floating-point number passes through sanitizeSavedNumber and then "%g", so
 * neither NaN nor infinity reaches the text. Quoted strings rely on backslash escapes, wide
 * strings on a leading count, and each reader mirrors its writer.
 */
#include "foundation/save/text_stream.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Radians to the degrees of the saved angles.
constexpr float SAVED_DEGREES_PER_RADIAN = 57.295776f;

}  // namespace

double sanitizeSavedNumber(double _value)
{
  // NaN needs its own test: it compares false with everything and would otherwise fall through to
  // the last return.
  if (std::isnan(_value)) return 0.0;
  // Also turns -0.0 into 0, so "-0" is not written. The bounds are exclusive: 1e-8 becomes 0,
  // FLT_EPSILON itself stays.
  if (_value > -FLT_EPSILON && _value < FLT_EPSILON) return 0.0;
  if (_value > FLT_MAX) return FLT_MAX;
  if (_value < -FLT_MAX) return -FLT_MAX;
  return _value;
}

std::string formatSavedNumber(double _value)
{
  char text[32];
  // "%g" keeps six significant digits: 1234567 becomes 1.23457e+06. Clamping to the float range
  // keeps the text well within 32 characters.
  std::snprintf(text, sizeof text, "%g", sanitizeSavedNumber(_value));
  return text;
}

std::string escapeString(const char* _begin, const char* _end)
{
  std::string quoted;
  quoted.reserve(static_cast<size_t>(_end - _begin) + 2);
  quoted += '"';
  for (const char* c = _begin; c != _end; ++c) {
    // A newline stays a real newline behind its backslash; it is not turned into the letter n. The
    // text a"b becomes "a\"b".
    if (*c == '"' || *c == '\\' || *c == '\n') quoted += '\\';
    quoted += *c;
  }
  quoted += '"';
  return quoted;
}

std::ostream& writeQuotedString(std::ostream& _out, const std::string& _value)
{
  const std::string quoted = escapeString(_value.data(), _value.data() + _value.size());
  return _out.write(quoted.data(), static_cast<std::streamsize>(quoted.size()));
}

std::ostream& writeWideString(std::ostream& _out, const std::u16string& _value)
{
  // The count is in UTF-16 units, so a surrogate pair counts as two. The letters AB give "2 65 66
  // " with a closing space.
  _out << _value.size() << ' ';
  for (char16_t unit : _value) _out << static_cast<unsigned>(unit) << ' ';
  return _out;
}

std::ostream& writeFloat(std::ostream& _out, float _value) { return _out << formatSavedNumber(_value); }

// A double gets the same six digits and float range as a float.
std::ostream& writeDouble(std::ostream& _out, double _value) { return _out << formatSavedNumber(_value); }

std::ostream& writeVec2(std::ostream& _out, const vec2_c& _value)
{
  writeFloat(_out, _value.x) << ' ';
  return writeFloat(_out, _value.y);
}

std::ostream& writeVec3(std::ostream& _out, const vec3_c& _value)
{
  writeFloat(_out, _value.x) << ' ';
  writeFloat(_out, _value.y) << ' ';
  return writeFloat(_out, _value.z);
}

std::ostream& writeMat3x3(std::ostream& _out, const mat3x3_c& _value)
{
  // Walks the elements as one array, so they must lie contiguously from a onwards.
  const float* v = &_value.a;
  for (int n = 0; n < mat3x3_c::ELEMENTS; ++n) {
    if (n) _out << ' ';
    writeFloat(_out, v[n]);
  }
  return _out;
}

std::ostream& writeMat4x3(std::ostream& _out, const mat4x3_c& _value)
{
  // Adds the fourth column, 0 for the first three rows and 1 for the last, giving 16 numbers.
  for (int row = 0; row < 3; ++row) writeVec3(_out, _value.getRow(row)) << " 0 ";
  return writeVec3(_out, _value.getRow(3)) << " 1";
}

std::ostream& writeHpbDegrees(std::ostream& _out, const hpb_c& _value)
{
  writeFloat(_out, _value.h * SAVED_DEGREES_PER_RADIAN) << ' ';
  writeFloat(_out, _value.p * SAVED_DEGREES_PER_RADIAN) << ' ';
  return writeFloat(_out, _value.b * SAVED_DEGREES_PER_RADIAN);
}

std::istream& readQuotedString(std::istream& _in, std::string& _value)
{
  char c = 0;
  // The opening quote, after anything else.
  while (_in >> c) {
    if (c == '"') break;
  }
  // Without an opening quote _value keeps its old content.
  if (!_in) return _in;
  std::string text;
  // Passing true stops the sentry from skipping whitespace, so blanks right after the quote stay
  // part of the string.
  std::istream::sentry keepSpaces(_in, true);
  std::streambuf* buffer = _in.rdbuf();
  bool closed = false;
  while (true) {
    int next = buffer->sbumpc();
    if (next == std::char_traits<char>::eof()) break;
    if (next == '"') {
      closed = true;
      break;
    }
    if (next == '\\') {
      // The character after a backslash is taken as it is, so an escaped quote does not end the
      // string.
      next = buffer->sbumpc();
      if (next == std::char_traits<char>::eof()) break;
    }
    text += static_cast<char>(next);
  }
  _value = text;
  // Reading straight from the buffer sets no stream flags, so a missing closing quote is reported
  // here; _value already holds the partial text.
  if (!closed) _in.setstate(std::ios::eofbit | std::ios::failbit);
  return _in;
}

std::istream& readWideString(std::istream& _in, std::u16string& _value)
{
  long long length = 0;
  if (!(_in >> length)) return _in;
  _value.clear();
  if (length < 0) {
    _in.setstate(std::ios::failbit);
    return _in;
  }
  // The string grows only as units arrive, so an overlong count fails at the end of the input
  // without a large allocation up front. Units read before a failure stay in _value.
  for (long long n = 0; n < length; ++n) {
    unsigned long unit = 0;
    if (!(_in >> unit)) return _in;
    if (unit > 0xffff) {
      _in.setstate(std::ios::failbit);
      return _in;
    }
    _value += static_cast<char16_t>(unit);
  }
  return _in;
}
