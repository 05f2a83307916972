#pragma once
// The value forms of the saved text streams. Records are lines of a tag word and values separated
// by single spaces; integers, booleans, characters and tag words use the stream's own insertion and
// extraction, numbers and vectors read back through the math library's extraction operators.
//
// Floats and doubles are written with six significant digits after sanitising: NaN and anything
// strictly inside (-2^-23, 2^-23) becomes 0, anything beyond the float range its bound. Doubles
// are confined to the float range and six digits as well, so a game time of 12345.678 s is saved
// as 12345.7: loads lose the fraction of long game times, which stored saves already carry.
// Quoted strings and wide strings have no length limit.

#include <istream>
#include <ostream>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"

// The sanitised value a float or double is written as (a float-range value, never NaN).
double sanitizeSavedNumber(double _value);
// The text of a sanitised number: "%g" with six significant digits.
std::string formatSavedNumber(double _value);

// The quoted form: a double quote, the characters with a backslash before every double quote,
// backslash and newline, and a closing double quote.
std::string escapeString(const char* _begin, const char* _end);

std::ostream& writeQuotedString(std::ostream& _out, const std::string& _value);
std::ostream& writeWideString(std::ostream& _out, const std::u16string& _value);
std::ostream& writeFloat(std::ostream& _out, float _value);
std::ostream& writeDouble(std::ostream& _out, double _value);
std::ostream& writeVec2(std::ostream& _out, const vec2_c& _value);
std::ostream& writeVec3(std::ostream& _out, const vec3_c& _value);
std::ostream& writeMat3x3(std::ostream& _out, const mat3x3_c& _value);
// Sixteen numbers: each rotation row followed by " 0 ", the translation row and " 1".
std::ostream& writeMat4x3(std::ostream& _out, const mat4x3_c& _value);
// Heading, pitch and bank in degrees.
std::ostream& writeHpbDegrees(std::ostream& _out, const hpb_c& _value);

// Skips everything up to the opening double quote, then reads up to the closing one; a backslash
// keeps the character after it whatever it is. A stream that ends before the opening quote leaves
// the string unchanged and the stream failed; one that ends inside the string keeps what was read
// and leaves the stream at its end (eof and fail set).
std::istream& readQuotedString(std::istream& _in, std::string& _value);
// A decimal length, then that many decimal code units. A malformed, negative or truncated form
// leaves the stream failed and the string with the units read so far.
std::istream& readWideString(std::istream& _in, std::u16string& _value);

// A reference that lets the writers above chain in one expression:
//   out << makeStreamRef(position) << ' ' << makeStreamRef(name);
template <class T>
struct stream_ref_s {
  const T* value;
};
template <class T>
stream_ref_s<T> makeStreamRef(const T& _value)
{
  return stream_ref_s<T>{&_value};
}
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<float> _r) { return writeFloat(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<double> _r) { return writeDouble(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<vec2_c> _r) { return writeVec2(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<vec3_c> _r) { return writeVec3(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<mat3x3_c> _r) { return writeMat3x3(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<mat4x3_c> _r) { return writeMat4x3(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<hpb_c> _r) { return writeHpbDegrees(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<string_c> _r) { return writeQuotedString(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<std::string> _r) { return writeQuotedString(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<wstring_c> _r) { return writeWideString(_out, *_r.value); }
inline std::ostream& operator<<(std::ostream& _out, stream_ref_s<std::u16string> _r) { return writeWideString(_out, *_r.value); }
