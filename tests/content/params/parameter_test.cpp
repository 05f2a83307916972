// Typed parameters: the chunk bytes of every kind, display texts, copying, parameter lists with
// damaged counts and unknown kinds, the exchange helpers and splitList.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "content/params/parameter.h"
#include "content/params/parameter_exchange.h"
#include "tests/content/params/chunk_bytes.h"

using namespace bytes;

namespace {

// A "prms" body holding the one parameter.
std::string oneParameter(uint32_t _kind, const std::string& _body) {
  // "ptyp" precedes the body because the reader must know the kind before it can create the
  // parameter that reads the rest.
  return chunk("nuop", u32(1)) + chunk("parm", chunk("ptyp", u32(_kind)) + _body);
}

// Works on the bare list, without a surrounding "prms" chunk, which is why oneParameter builds
// only the body.
std::string writeList(parameter_list_c& _list) {
  return writtenBytes([&](CChunkSaver& _s) { serializeParameterList(_list, _s); });
}

void readList(const std::string& _bytes, parameter_list_c& _list) {
  readBytes(_bytes, [&](CChunkSaver& _s) { serializeParameterList(_list, _s); });
}

// Returns the concrete type, so a caller can set value and range before handing the pointer to a
// list.
template <class T>
T* make(const char* _name) {
  auto* p = new T;
  p->setName(_name);
  return p;
}

// make is a function, so each parameter is created only when its case runs and goes straight into
// a list. body leaves out "ptyp", which oneParameter adds from kind.
struct kind_case_s {
  const char* label;
  std::function<parameter_c*()> make;
  uint32_t kind;
  std::string body;
  std::string text;
};

}  // namespace

TEST(Parameter, EachKindWritesItsChunksAndReadsThemBack) {
  // The expected bytes are put together by hand, so writing and reading are each checked against a
  // fixed layout. A mistake made the same way in both directions would still show.
  const kind_case_s cases[] = {
      {"float",
       [] {
         auto* p = make<parameter_float_c>("Speed");
         p->setValue(2.5f);
         p->setRange(-1.0, 10.0);
         return p;
       },
       1, text("name", "Speed") + chunk("vale", f32(2.5f)) + chunk("rMin", f32(-1.0f)) + chunk("rMax", f32(10.0f)),
       "2.500000"},
      {"bool",
       [] {
         auto* p = make<parameter_bool_c>("static");
         p->setValue(true);
         return p;
       },
       2, text("name", "static") + chunk("vale", u8(1)), "True"},
      {"int",
       [] {
         auto* p = make<parameter_int_c>("Count");
         p->setValue(-7);
         // The bounds are cut toward zero, not rounded: -100.9 is stored as -100 and 100.9 as 100.
         p->setRange(-100.9, 100.9);
         return p;
       },
       3, text("name", "Count") + chunk("vale", i32(-7)) + chunk("rMin", i32(-100)) + chunk("rMax", i32(100)), "-7"},
      {"string",
       [] {
         auto* p = make<parameter_string_c>("terrain_patch");
         p->setValue("north");
         return p;
       },
       4, text("name", "terrain_patch") + text("vale", "north"), "north"},
      {"color",
       [] {
         auto* p = make<parameter_color_c>("Tint");
         // Each channel is shown times 255 and truncated, so 0.5 gives 127.5 and then 127. Numbers
         // are padded to three characters, hence the spaces before the last 0.
         p->setValue(color_c(1.0f, 0.5f, 0.0f));
         return p;
       },
       5, text("name", "Tint") + chunk("vale", f32x3(1.0f, 0.5f, 0.0f)), "255, 127,   0"},
      {"file",
       [] {
         auto* p = make<parameter_file_c>("Texture");
         p->setValue("tex/a.dds");
         return p;
       },
       6, text("name", "Texture") + text("vale", "tex/a.dds"), "tex/a.dds"},
      {"vector",
       [] {
         auto* p = make<parameter_vector_c>("Gravity");
         p->setValue(vec3_c(0.0f, -9.5f, 1.25f));
         return p;
       },
       7, text("name", "Gravity") + chunk("vale", f32x3(0.0f, -9.5f, 1.25f)), "0.000000, -9.500000, 1.250000"},
      {"enum",
       [] {
         auto* p = make<parameter_enum_c>("Type");
         // setItems gets no count, so the array must end with a null pointer.
         const char* items[] = {"DISC", "CIRCLE", "SPHERE", nullptr};
         p->setItems(items);
         // Ranges are passed as double, which holds 2147483647 exactly; a float would round it up
         // to 2147483648, beyond the int range.
         p->setRange(0, 2147483647.0);
         // The value is the index: 2 selects "SPHERE" for display, while the file stores just the
         // number.
         p->setValue(2);
         return p;
       },
       8, text("name", "Type") + chunk("vale", i32(2)) + chunk("rMin", i32(0)) + chunk("rMax", i32(INT32_MAX)),
       "SPHERE"},
      {"array", [] { return make<parameter_array_c>("Group"); }, 100, text("name", "Group"), "<array>"},
  };
  for (const kind_case_s& c : cases) {
    SCOPED_TRACE(c.label);
    parameter_list_c list;
    list.append(c.make());
    EXPECT_EQ(list[0]->getKind(), c.kind);
    EXPECT_EQ(list[0]->toText(), c.text);
    const std::string expected = oneParameter(c.kind, c.body);
    EXPECT_EQ(writeList(list), expected);

    // Read from the hand-written bytes, the parameter writes the same bytes again.
    parameter_list_c back;
    readList(expected, back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->getKind(), c.kind);
    EXPECT_EQ(back[0]->getName(), list[0]->getName());
    // This holds for the enum too, because its items are not part of the bytes. Its display text
    // is not compared here, since the copy that was read has no items to show.
    EXPECT_EQ(writeList(back), expected);
  }
}

TEST(Parameter, FloatKeepsValueAndRangeBitForBit) {
  parameter_list_c list;
  auto* p = static_cast<parameter_float_c*>(list.append(make<parameter_float_c>("x")));
  // The next float above 0.1, a value that would be lost if it passed through a text with six
  // decimals.
  p->setValue(std::nextafter(0.1f, 1.0f));
  // Bounds near the largest and far below the ordinary float sizes; as doubles they are converted
  // to the nearest float.
  p->setRange(-3.4028235e38, 1e-30);
  parameter_list_c back;
  readList(writeList(list), back);
  auto* q = dynamic_cast<parameter_float_c*>(back[0]);
  ASSERT_NE(q, nullptr);
  // Compares the bit patterns, which is stricter than comparing the values.
  EXPECT_EQ(bitsOf(q->getValue()), bitsOf(p->getValue()));
  EXPECT_EQ(bitsOf(q->getMin()), bitsOf(-3.4028235e38f));
  EXPECT_EQ(bitsOf(q->getMax()), bitsOf(1e-30f));
}

TEST(Parameter, EnumKeepsIndexAndRangeButNotItsItems) {
  parameter_list_c list;
  auto* p = static_cast<parameter_enum_c*>(list.append(make<parameter_enum_c>("Type")));
  const char* items[] = {"A", "B", nullptr};
  p->setItems(items);
  // The range is independent of the items: 1 to 5 is kept although there are just two of them.
  p->setRange(1, 5);
  p->setValue(1);
  parameter_list_c back;
  readList(writeList(list), back);
  auto* q = dynamic_cast<parameter_enum_c*>(back[0]);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->getValue(), 1);
  EXPECT_EQ(q->getMin(), 1);
  EXPECT_EQ(q->getMax(), 5);
  EXPECT_TRUE(q->getItems().empty());
  // Index 1 was "B" in the source. Without items even a good index shows the error text, so the
  // items have to be set again after reading.
  EXPECT_EQ(q->toText(), BAD_ENUM_TEXT);
}

TEST(Parameter, EnumOutsideItsItemsShowsBadDefinition) {
  parameter_enum_c e;
  const char* items[] = {"TCB", "Linear", nullptr};
  e.setItems(items);
  // With two items the valid indices are 0 and 1. -1 and 2 are the nearest ones outside, and the
  // other two are the extremes of the type.
  for (int32_t index : {-1, 2, INT32_MIN, INT32_MAX}) {
    e.setValue(index);
    EXPECT_EQ(e.toText(), "<bad_enum_definition>") << index;
  }
  // A bad index does no lasting harm; the next valid one shows its item again.
  e.setValue(1);
  EXPECT_EQ(e.toText(), "Linear");
}

TEST(Parameter, DisplayTextsOfOddValues) {
  parameter_bool_c b;
  EXPECT_EQ(b.toText(), "False");
  // Channels are truncated after scaling; values beyond the int range do not overflow.
  parameter_color_c c;
  // 0.999 * 255 is 254.745 and is cut to 254; -0.5 * 255 is -127.5 and is cut toward zero to -127.
  // 1e30 does not fit an int and shows as the lowest one.
  c.setValue(color_c(0.999f, -0.5f, 1e30f));
  EXPECT_EQ(c.toText(), "254, -127, -2147483648");
  // NaN shows as the same lowest int as a value that is out of range.
  c.setValue(color_c(NAN, 0.0f, 0.0f));
  EXPECT_EQ(c.toText(), "-2147483648,   0,   0");
  // A long text is shown whole.
  parameter_string_c s;
  // Far longer than a typical fixed text buffer, so a cut would be noticed.
  s.setValue(std::string(5000, 'x'));
  EXPECT_EQ(s.toText().size(), 5000u);
}

TEST(Parameter, SetRangeTruncatesIntsAndIgnoresKindsWithoutRange) {
  parameter_int_c i;
  i.setRange(-2.9, 2.9);
  EXPECT_EQ(i.getMin(), -2);
  EXPECT_EQ(i.getMax(), 2);
  // Bounds that don't fit become INT32_MIN on either side. 1e20 is not held at INT32_MAX, so the
  // upper bound lands at the bottom of the range.
  i.setRange(NAN, 1e20);
  EXPECT_EQ(i.getMin(), INT32_MIN);
  EXPECT_EQ(i.getMax(), INT32_MIN);
  parameter_vector_c v;
  v.setRange(1, 2);  // no range: nothing to see, nothing to break
  EXPECT_EQ(v.getKind(), PARAMETER_VECTOR);
}

// The kinds are 1 to 8 and 100, with nothing in between. An unknown kind gives null, which the
// list reader has to handle.
TEST(Parameter, CreateParameterKnowsTheNineKinds) {
  for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 100u}) {
    std::unique_ptr<parameter_c> p(createParameter(kind));
    ASSERT_NE(p, nullptr) << kind;
    EXPECT_EQ(p->getKind(), kind);
  }
  for (uint32_t kind : {0u, 9u, 42u, 99u, 101u, 0xFFFFFFFFu}) EXPECT_EQ(createParameter(kind), nullptr) << kind;
  std::unique_ptr<parameter_float_c> f(static_cast<parameter_float_c*>(createParameter(1)));
  // The default range is -2^31 to 2^31. Both are powers of two, so a float holds them exactly.
  EXPECT_EQ(f->getMin(), -2147483648.0f);
  EXPECT_EQ(f->getMax(), 2147483648.0f);
}

TEST(ParameterList, CopyGivesEqualParametersOfTheSameKinds) {
  parameter_list_c source;
  auto* f = static_cast<parameter_float_c*>(source.append(make<parameter_float_c>("f")));
  f->setValue(3.0f);
  f->setRange(1, 4);
  auto* e = static_cast<parameter_enum_c*>(source.append(make<parameter_enum_c>("e")));
  const char* items[] = {"x", "y", nullptr};
  e->setItems(items);
  e->setValue(1);
  static_cast<parameter_file_c*>(source.append(make<parameter_file_c>("file")))->setValue("a.lwo");

  parameter_list_c target;
  // The target's earlier content is replaced, not extended, hence three parameters afterwards and
  // not four.
  target.append(make<parameter_bool_c>("old"));
  copyParameterList(source, target);
  ASSERT_EQ(target.size(), 3u);
  // Equal bytes mean equal names, values and ranges. Enum items are not written, so they need the
  // separate check below.
  EXPECT_EQ(writeList(target), writeList(source));
  EXPECT_EQ(target[1]->getKind(), PARAMETER_ENUM);
  EXPECT_TRUE(static_cast<parameter_enum_c*>(target[1])->getItems().empty()) << "items are not copied";
  EXPECT_EQ(target[2]->getKind(), PARAMETER_FILE);
}

TEST(ParameterList, CopyToAnotherKindTakesTheNameOnly) {
  parameter_float_c f;
  f.setName("x");
  f.setValue(5.0f);
  parameter_int_c i;
  // There is no conversion between kinds: 5.0 does not become 5, and the int keeps its 0.
  f.copyTo(i);
  EXPECT_EQ(i.getName(), "x");
  EXPECT_EQ(i.getValue(), 0);
}

TEST(ParameterList, FirstNameMatchIgnoringCaseWins) {
  parameter_list_c list;
  auto* first = static_cast<parameter_float_c*>(list.append(make<parameter_float_c>("Energy")));
  auto* second = static_cast<parameter_float_c*>(list.append(make<parameter_float_c>("ENERGY")));
  first->setValue(1.0f);
  second->setValue(2.0f);
  EXPECT_EQ(list.find("energy"), first);
  float member = 0.0f;
  // With true the value goes from the list into the member; with false it goes from the member
  // into the list.
  exchangeFloat(list, "eNeRgY", member, true, 0, 1);
  EXPECT_EQ(member, 1.0f);
  member = 9.0f;
  // The name is spelled exactly like the second parameter's, yet the first match is still the one
  // written. The value 9 is stored as it is, although the range passed here is 0 to 1.
  exchangeFloat(list, "ENERGY", member, false, 0, 1);
  EXPECT_EQ(first->getValue(), 9.0f);
  EXPECT_EQ(second->getValue(), 2.0f);
}

// An unknown or missing kind uses up one of the counted "parm" chunks but adds nothing: a count of
// 3 over "a", kind 42 and "b" gives two parameters. A document keeps a placeholder in that case, a
// list does not. The count is taken as signed, so 0x80000001 is negative and reads nothing.
TEST(ParameterList, ReadingOddCounts) {
  const std::string f1 = chunk("parm", chunk("ptyp", u32(1)) + text("name", "a") + chunk("vale", f32(1.0f)));
  const std::string f2 = chunk("parm", chunk("ptyp", u32(1)) + text("name", "b") + chunk("vale", f32(2.0f)));
  const std::string kind42 = chunk("parm", chunk("ptyp", u32(42)) + text("name", "odd") + chunk("vale", f32(4.0f)));
  const std::string noKind = chunk("parm", text("name", "none") + chunk("vale", f32(4.0f)));
  struct case_s {
    const char* label;
    std::string body;
    std::vector<std::string> names;
  } cases[] = {
      {"nuop 0", chunk("nuop", u32(0)) + f1, {}},
      {"no nuop", f1 + f2, {}},
      {"kind 42 between two floats", chunk("nuop", u32(3)) + f1 + kind42 + f2, {"a", "b"}},
      {"parm without ptyp", chunk("nuop", u32(3)) + f1 + noKind + f2, {"a", "b"}},
      // Each "parm" is read once, in order, whatever the count claims.
      {"count one past the chunks", chunk("nuop", u32(3)) + f1 + f2, {"a", "b"}},
      {"count past the chunks", chunk("nuop", u32(0x7FFFFFFF)) + f1 + f2, {"a", "b"}},
      {"negative count", chunk("nuop", u32(0x80000001)) + f1 + f2, {}},
      {"count below the chunks", chunk("nuop", u32(1)) + f1 + f2, {"a"}},
      {"other chunks between", chunk("nuop", u32(2)) + f1 + chunk("junk", "xyz") + f2, {"a", "b"}},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.label);
    parameter_list_c list;
    // Shows that reading drops the old content, even where the count is 0 or missing.
    list.append(make<parameter_bool_c>("stale"));
    readList(c.body, list);
    ASSERT_EQ(list.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(list[i]->getName(), c.names[i]);
      EXPECT_EQ(list[i]->getKind(), PARAMETER_FLOAT);
    }
  }
}

TEST(ParameterList, ValueChunksLongerOrShorterThanTheValue) {
  // A longer chunk is read up to the value's size; a shorter one fills what it holds.
  const std::string body =
      chunk("nuop", u32(2)) +
      chunk("parm", chunk("ptyp", u32(7)) + text("name", "v") + chunk("vale", f32x3(1, 2, 3) + f32(4))) +
      chunk("parm", chunk("ptyp", u32(5)) + text("name", "c") + chunk("vale", f32(0.5f)));
  parameter_list_c list;
  readList(body, list);
  // The vector's chunk has 16 bytes for a 12-byte value. Finding the second parameter shows that
  // the surplus was skipped and the reader went on at the right place.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(static_cast<parameter_vector_c*>(list[0])->getValue().z, 3.0f);
  const color_c c = static_cast<parameter_color_c*>(list[1])->getValue();
  // The four bytes present fill r; g and b stay at 0.
  EXPECT_EQ(c.r, 0.5f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 0.0f);
}

TEST(ParameterList, BoolBytesOtherThanOneReadAsTrue) {
  parameter_list_c list;
  readList(oneParameter(2, text("name", "b") + chunk("vale", u8(0x7F))), list);
  auto* b = dynamic_cast<parameter_bool_c*>(list[0]);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->getValue());
  // The byte is reduced to true or false on reading, so 0x7F is written back as 1 and the file
  // does not keep its original bytes.
  EXPECT_EQ(writeList(list), oneParameter(2, text("name", "b") + chunk("vale", u8(1))));
}

TEST(Exchange, DegreesGoOutAndComeBack) {
  parameter_list_c list;
  vec3_c rotation(1.5707964f, 0.0f, 0.0f);
  // The member is in radians and the list holds degrees: 1.5707964 is half of pi and goes out as
  // 90. The list is empty, so the call also appends the parameter, under the full name with its
  // "#R".
  exchangeDegrees(list, "Rotation#R", rotation, false);
  auto* p = dynamic_cast<parameter_vector_c*>(list.find("Rotation#R"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->toText(), "90.000000, 0.000000, 0.000000");

  p->setValue(vec3_c(90.0f, -45.0f, 180.0f));
  vec3_c back(0.0f, 0.0f, 0.0f);
  exchangeDegrees(list, "Rotation#R", back, true);
  // The conversion rounds, so the results are compared with a tolerance of a few float steps
  // instead of exactly.
  EXPECT_FLOAT_EQ(back.x, 1.5707964f);
  EXPECT_FLOAT_EQ(back.y, -0.7853982f);
  EXPECT_FLOAT_EQ(back.z, 3.1415927f);
}

TEST(Exchange, MissingNamesAreAppendedOrLeftAlone) {
  parameter_list_c list;
  float f = 2.0f;
  int32_t i = 5;
  bool b = true;
  string_c file = "x.dds";
  color_c c(0.1f, 0.2f, 0.3f);
  vec3_c v(1, 2, 3);
  int32_t e = 1;
  const char* items[] = {"one", "two", nullptr};

  // Applying from an empty list changes nothing.
  exchangeFloat(list, "F", f, true, 0, 1);
  exchangeEnum(list, "E", e, true, items);
  // Applying looks a name up but does not add it, so a missing parameter leaves both the list and
  // the member as they were.
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(f, 2.0f);

  exchangeFloat(list, "F", f, false, -1, 9);
  exchangeInt(list, "I", i, false, -3, 3);
  exchangeBool(list, "B", b, false);
  exchangeFile(list, "File", file, false);
  exchangeColor(list, "C", c, false);
  exchangeVector(list, "V", v, false);
  exchangeEnum(list, "E", e, false, items);
  // Each of the seven calls appended one parameter, in call order; the checks below rely on these
  // positions.
  ASSERT_EQ(list.size(), 7u);
  const uint32_t kinds[] = {1, 3, 2, 6, 5, 7, 8};
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(list[k]->getKind(), kinds[k]) << k;
  auto* fp = static_cast<parameter_float_c*>(list[0]);
  EXPECT_EQ(fp->getMin(), -1.0f);
  EXPECT_EQ(fp->getMax(), 9.0f);
  EXPECT_EQ(static_cast<parameter_int_c*>(list[1])->getMax(), 3);
  auto* ep = static_cast<parameter_enum_c*>(list[6]);
  EXPECT_EQ(ep->getMin(), 0);
  // The range set for an enum does not follow its items: with two of them the upper bound is still
  // INT32_MAX, so the range alone does not rule out a bad index.
  EXPECT_EQ(ep->getMax(), INT32_MAX);
  // The exchange also hands the items to the new parameter, which is why index 1 shows as "two".
  EXPECT_EQ(ep->toText(), "two");

  // Found and written: the value changes, the range stays.
  f = 7.0f;
  exchangeFloat(list, "F", f, false, 100, 200);
  EXPECT_EQ(fp->getValue(), 7.0f);
  // The range arguments count only when the parameter is created; the 100 and 200 of the second
  // call are ignored.
  EXPECT_EQ(fp->getMin(), -1.0f);
  EXPECT_EQ(list.size(), 7u);
}

TEST(Exchange, AParameterOfAnotherKindIsNeitherReadNorWritten) {
  parameter_list_c list;
  auto* b = static_cast<parameter_bool_c*>(list.append(make<parameter_bool_c>("Size")));
  b->setValue(true);
  float size = 3.0f;
  exchangeFloat(list, "Size", size, true, 0, 1);
  EXPECT_EQ(size, 3.0f);
  exchangeFloat(list, "Size", size, false, 0, 1);
  // The name is taken, so no second "Size" is appended, and the bool keeps its value because its
  // kind doesn't match.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(b->getValue());

  // An int parameter serves an enum, and a string parameter a file.
  auto* i = static_cast<parameter_int_c*>(list.append(make<parameter_int_c>("Type")));
  i->setValue(2);
  int32_t shape = 0;
  // Items are needed to show a value, not to fetch one, so null is accepted when applying.
  exchangeEnum(list, "Type", shape, true, nullptr);
  EXPECT_EQ(shape, 2);
  static_cast<parameter_string_c*>(list.append(make<parameter_string_c>("Texture")))->setValue("t.png");
  string_c texture;
  exchangeFile(list, "Texture", texture, true);
  EXPECT_EQ(texture, "t.png");
}

// A text with n bars gives n + 1 pieces, and empty ones are kept: "a||c" gives three and "a|"
// gives two. An empty or null text still gives one empty piece, so the result grows by at least
// one.
TEST(SplitList, CutsAtEveryBar) {
  struct case_s {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a|b|c", {"a", "b", "c"}},
      {"a||c", {"a", "", "c"}},
      {"", {""}},
      {"a|", {"a", ""}},
      {"|", {"", ""}},
      {"grass.dds", {"grass.dds"}},
      {nullptr, {""}},
  };
  for (const case_s& c : cases) {
    // The pieces are appended without clearing the vector. The entry already there must stay
    // first, and the expected pieces are found one position later.
    std::vector<string_c> pieces{"kept"};
    splitList(c.text, pieces);
    // The null case needs its own label, because a null char pointer must not be streamed into the
    // message.
    ASSERT_EQ(pieces.size(), c.pieces.size() + 1) << (c.text ? c.text : "(null)");
    EXPECT_EQ(pieces[0], "kept");
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(pieces[i + 1], c.pieces[i]);
  }
}
