// The value forms of the saved text streams: sanitised numbers, quoted and wide strings, vectors,
// matrices and angles, and readers that stop at a truncated stream.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "foundation/save/text_stream.h"

namespace {

TEST(text_stream_test, NumbersAreSanitisedAndWrittenWithSixDigits) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {1e-8, "0"},           {-1e-8, "0"},          {-0.0, "0"},
      {std::nan(""), "0"},   {1e39, "3.40282e+38"}, {inf, "3.40282e+38"},
      {3.5e38, "3.40282e+38"}, {-1e39, "-3.40282e+38"}, {-inf, "-3.40282e+38"},
      {123.456789, "123.457"}, {1234567.0, "1.23457e+06"}, {12345.678, "12345.7"},
      {12.5, "12.5"},         {1.2e-7, "1.2e-07"},  {-2.0, "-2"},
  };
  // The comparison uses the printed text, so a limit is pinned by the rows on either side of it:
  // 1e-8 is flushed to 0, while 1.2e-7 is kept and written as 1.2e-07.
  for (const auto& row : rows) {
    std::ostringstream d;
    writeDouble(d, row.value);
    EXPECT_EQ(row.text, d.str()) << row.value;
    std::ostringstream f;
    writeFloat(f, static_cast<float>(row.value));
    // The float form is compared for magnitudes below 1e30 and for infinities. The rows 1e39,
    // -1e39, 3.5e38 and NaN are therefore checked in their double form only.
    if (std::fabs(row.value) < 1e30 || std::isinf(row.value)) EXPECT_EQ(row.text, f.str()) << row.value;
  }
  // The largest float reads back as a finite float, and both exponent widths read.
  for (const char* text : {"3.40282e+38", "1.5e+006", "1.5e+06"}) {
    // Six digits round the largest float, about 3.4028235e38, down to 3.40282e+38. Rounding up
    // would give a text beyond the float range, and the extraction would fail.
    std::istringstream in(text);
    float value = 0;
    ASSERT_TRUE(in >> value) << text;
    EXPECT_TRUE(std::isfinite(value)) << text;
  }
}

TEST(text_stream_test, QuotedStringsEscapeQuotesBackslashesAndNewlines) {
  const std::string value = "a\"b\\c\n";
  std::ostringstream out;
  writeQuotedString(out, value);
  // A newline is escaped as a backslash followed by a real line break, not by the letter n, so a
  // saved string can span lines.
  EXPECT_EQ(std::string("\"a\\\"b\\\\c\\\n\""), out.str());
  std::ostringstream empty;
  writeQuotedString(empty, "");
  EXPECT_EQ("\"\"", empty.str());

  // Back through a record with other values around it; leading text before the quote is skipped.
  std::istringstream in("junk " + out.str() + " 7 \"with  two spaces\"");
  std::string back, spaced;
  int after = 0;
  // The reader returns its stream, so the number after the closing quote can be extracted in the
  // same expression.
  ASSERT_TRUE(readQuotedString(in, back) >> after);
  EXPECT_EQ(value, back);
  EXPECT_EQ(7, after);
  ASSERT_TRUE(readQuotedString(in, spaced));
  EXPECT_EQ("with  two spaces", spaced);
}

TEST(text_stream_test, LongStringsRoundTripWhole) {
  std::string value;
  // Every third character is a quote. That makes 6667 escapes, so 20000 characters become 26669 in
  // the stream with the enclosing quotes.
  for (int n = 0; n < 20000; ++n) value += static_cast<char>(n % 3 == 0 ? '"' : 'a' + n % 26);
  std::stringstream stream;
  writeQuotedString(stream, value);
  std::string back;
  ASSERT_TRUE(readQuotedString(stream, back));
  EXPECT_EQ(value, back);
}

TEST(text_stream_test, TruncatedQuotedStringsEndTheRead) {
  const struct {
    const char* text;
    const char* value;  // what the string holds afterwards
  } rows[] = {
      {"", "old"},                // no opening quote: unchanged
      {"   no quote", "old"},
      {"\"abc", "abc"},           // ends inside the string
      {"\"ab\\", "ab"},           // ends after a backslash
  };
  for (const auto& row : rows) {
    std::istringstream in(row.text);
    // The preset tells an untouched string from a cleared or partly filled one: without an opening
    // quote "old" stays, while a string cut short keeps the characters read so far and drops a
    // dangling backslash.
    std::string value = "old";
    EXPECT_FALSE(readQuotedString(in, value)) << row.text;
    EXPECT_EQ(row.value, value) << row.text;
  }
}

TEST(text_stream_test, WideStringsAreLengthAndUnits) {
  std::ostringstream out;
  writeWideString(out, u"");
  // Braces give a list of two units; parentheses would make 72 copies of unit 1081.
  writeWideString(out, std::u16string{72, 1081});
  EXPECT_EQ("0 2 72 1081 ", out.str());
  std::istringstream in(out.str());
  // The first string starts non-empty so that reading a length of 0 has to clear it.
  std::u16string empty = u"x", two;
  ASSERT_TRUE(readWideString(in, empty));
  ASSERT_TRUE(readWideString(in, two));
  EXPECT_EQ(u"", empty);
  EXPECT_EQ((std::u16string{72, 1081}), two);

  // In turn: fewer units than the length promises, a negative length, a unit above the 16-bit
  // maximum of 65535, and a length that is no number.
  for (const char* bad : {"3 1 2", "-1 ", "1 70000 ", "x"}) {
    std::istringstream broken(bad);
    std::u16string value;
    EXPECT_FALSE(readWideString(broken, value)) << bad;
  }
}

TEST(text_stream_test, VectorsMatricesAndAngles) {
  std::ostringstream out;
  mat4x3_c m;
  m.setIdentity();
  m.setTranslation(vec3_c(1, 2, 3));
  writeMat4x3(out, m);
  // The twelve stored values go out as four rows of four, with a fourth column of 0 0 0 1 added
  // and the translation in the last row.
  EXPECT_EQ("1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1", out.str());

  std::ostringstream angles;
  writeHpbDegrees(angles, hpb_c(1.5707964f, 0, 0));
  EXPECT_EQ("90 0 0", angles.str());

  std::ostringstream vectors;
  // Components follow the same number rules as single values, so 1e-9 comes out as 0.
  vectors << makeStreamRef(vec2_c(0.5f, 1e-9f)) << ' ' << makeStreamRef(vec3_c(1, -2, 3)) << ' '
          << makeStreamRef(mat3x3_c(1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_EQ("0.5 0 1 -2 3 1 2 3 4 5 6 7 8 9", vectors.str());

  // The math readers take the forms back.
  mat4x3_c turned;
  turned.setRotation(hpb_c(0.3f, -0.2f, 0.1f));
  turned.getTranslation() = vec3_c(-5, 6.5f, 700);
  std::stringstream stream;
  writeMat4x3(stream, turned) << ' ';
  writeHpbDegrees(stream, hpb_c(0.3f, -0.2f, 0.1f));
  mat4x3_c back;
  hpb_c backAngles;
  // Angles are written in degrees and read back as radians: 0.3 becomes about 17.1887 and returns
  // as 0.3 within the tolerance, which allows for the six written digits.
  ASSERT_TRUE(stream >> back >> backAngles);
  for (int n = 0; n < mat4x3_c::ELEMENTS; ++n) EXPECT_NEAR(turned.data()[n], back.data()[n], 1e-5) << n;
  EXPECT_NEAR(0.3f, backAngles.h, 1e-5);
  EXPECT_NEAR(-0.2f, backAngles.p, 1e-5);
  EXPECT_NEAR(0.1f, backAngles.b, 1e-5);
}

}  // namespace
