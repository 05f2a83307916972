// Shader parameter sets: typed values by name, owned maps, the effect through the renderer and the
// stream body.

#include <memory>

#include "foundation/fs/fs_file.h"

#include "scene/material.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/scene/surfaces/surface_fixture.h"

namespace {

// Checks how shader_c stores named parameters, owns maps, obtains its effect and passes through an
// object stream. Values go in through the setParameter overloads and come back through valueOf, so
// both the value and its stored type are checked. Effects come from whichever renderer is current,
// which the fixture sets before each test and clears afterwards. The stream tests write a body by
// hand or from a shader, close the file, register the classes and load a new shader from it.
// Shaders that were set attached are detached before they are destroyed, except where the
// resulting log line is itself the subject.
class shader_test : public surface_fixture_c {};

// Throws when the entry is missing, and boost::any_cast throws when the held type is not exactly
// T, so a wrong storage type fails the test even if the value would convert. The result refers
// into the shader's own entry and must not be used after that entry is replaced or cleared.
template <class T>
const T& valueOf(const shader_c& _shader, const char* _name) {
  const shader_parameter_c* entry = _shader.findParameter(_name);
  if (!entry) throw std::runtime_error(std::string("no parameter ") + _name);
  return boost::any_cast<const T&>(entry->value);
}

TEST_F(shader_test, NamesIgnoreCaseAndTheLastTypeWins) {
  shader_c shader;
  shader.setParameter("Color", vec3_c(1, 2, 3));
  shader.setParameter("color", 2.0f);
  ASSERT_EQ(shader.countParameters(), 1);
  // Replacing a value keeps the key's first spelling: "Color" stays although the second call wrote
  // "color", while tag and value change from vector to float.
  EXPECT_EQ(shader.getParameters().begin()->first, "Color");
  EXPECT_EQ(shader.findParameter("COLOR")->tag, shader_tag::FLOAT);
  EXPECT_EQ(valueOf<float>(shader, "color"), 2.0f);
  EXPECT_FALSE(shader.clearParameter("other"));
  EXPECT_TRUE(shader.clearParameter("cOlOr"));
  EXPECT_EQ(shader.countParameters(), 0);
  shader.setParameter(nullptr, 1);
  EXPECT_EQ(valueOf<int32_t>(shader, ""), 1);
}

TEST_F(shader_test, VectorAndMatrixForms) {
  shader_c shader;
  shader.setParameter("v2", vec2_c(1, 2));
  shader.setParameter("v3", vec3_c(1, 2, 3));
  shader.setParameter("v3w", vec3_c(1, 2, 3), 0.5f);
  shader.setParameter("v4", vec4_c(1, 2, 3, 4));
  // Vectors of every size are stored as vec4_c: a missing z becomes 0 and a missing w becomes 1,
  // unless the caller passes w, as for "v3w".
  EXPECT_EQ(valueOf<vec4_c>(shader, "v2"), vec4_c(1, 2, 0, 1));
  EXPECT_EQ(valueOf<vec4_c>(shader, "v3"), vec4_c(1, 2, 3, 1));
  EXPECT_EQ(valueOf<vec4_c>(shader, "v3w"), vec4_c(1, 2, 3, 0.5f));
  EXPECT_EQ(valueOf<vec4_c>(shader, "v4"), vec4_c(1, 2, 3, 4));

  mat4x3_c m;
  m.setRotation(1, 0.5f);
  m.setTranslation(vec3_c(5, 6, 7));
  m.setRotation(1, 0.5f);
  m.x = 5, m.y = 6, m.z = 7;
  shader.setParameter("m43", m);
  const mat4x4_c& stored = valueOf<mat4x4_c>(shader, "m43");
  // The three-column matrix is widened with a fourth column of 0, 0, 0, 1, so the translation 5,
  // 6, 7 ends up in the last row.
  EXPECT_EQ(stored, mat4x4_c(m.a, m.b, m.c, 0, m.e, m.f, m.g, 0, m.i, m.j, m.k, 0, 5, 6, 7, 1));

  mat3x3_c r(1, 2, 3, 4, 5, 6, 7, 8, 9);
  shader.setParameter("m33", r);
  // A 3x3 matrix is widened the same way and gets a zero translation row.
  EXPECT_EQ(valueOf<mat4x4_c>(shader, "m33"), mat4x4_c(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1));

  const vec4_c list[] = {vec4_c(1, 0, 0, 0), vec4_c(0, 1, 0, 0)};
  shader.setParameter("list", list, 2);
  EXPECT_EQ(valueOf<std::vector<vec4_c>>(shader, "list").size(), 2u);
  // The overload decides the type, not the count: an array of one element is still stored as a
  // list, not as a single vec4_c.
  shader.setParameter("one", list, 1);
  EXPECT_EQ(valueOf<std::vector<vec4_c>>(shader, "one"), std::vector<vec4_c>{vec4_c(1, 0, 0, 0)});
  // A null array wins over its count: the old two-element list is replaced by an empty one, and no
  // five elements are read.
  shader.setParameter("list", nullptr, 5);
  EXPECT_TRUE(valueOf<std::vector<vec4_c>>(shader, "list").empty());
}

TEST_F(shader_test, MapValuesAreOwned) {
  shader_c shader;
  map_c* map = shader.setParameter("tex", "a.png");
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isAttached());
  EXPECT_EQ(valueOf<map_c*>(shader, "tex"), map);

  // An empty file name deletes the map and leaves an empty map entry.
  EXPECT_EQ(shader.setParameter("tex", ""), nullptr);
  EXPECT_EQ(shader.countParameters(), 1);
  EXPECT_EQ(shader.findParameter("tex")->tag, shader_tag::MAP);
  EXPECT_EQ(valueOf<map_c*>(shader, "tex"), nullptr);

  // A map that a surface holds stays with the surface.
  surface_c surface;
  // The surface attaches the map as its holder, and that is what makes the shader refuse it below.
  // The refused call still creates the "bump" entry, holding a null map.
  map_c* normal = surface.setNormalMap("n.png");
  EXPECT_EQ(shader.setParameter("bump", normal), nullptr);
  EXPECT_EQ(valueOf<map_c*>(shader, "bump"), nullptr);
  EXPECT_EQ(surface.getNormalMap(), normal);

  // Another type under the name deletes the map.
  shader.setParameter("tex", new still_map_c(texture_source_c("b.png")));
  shader.setParameter("tex", 1.0f);
  EXPECT_EQ(shader.findParameter("tex")->tag, shader_tag::FLOAT);
}

TEST_F(shader_test, SettingTheHeldMapAgainChangesNothing) {
  shader_c shader;
  map_c* map = shader.setParameter("tex", "a.png");
  // An attached map is normally refused, but not by the entry that already holds it, and the name
  // matches in any case. Deleting the old value before comparing pointers would leave the map
  // dangling for the checks below.
  EXPECT_EQ(shader.setParameter("TEX", map), map);
  EXPECT_EQ(valueOf<map_c*>(shader, "tex"), map);
  EXPECT_TRUE(map->isAttached());
  EXPECT_EQ(map->getSource(0).getName(), "a.png");

  // Under another name it is held elsewhere: refused, that entry left empty.
  EXPECT_EQ(shader.setParameter("other", map), nullptr);
  EXPECT_EQ(valueOf<map_c*>(shader, "other"), nullptr);
  EXPECT_EQ(valueOf<map_c*>(shader, "tex"), map);
}

TEST_F(shader_test, CloneOwnsItsOwnMaps) {
  shader_c shader("water.fx");
  map_c* map = shader.setParameter("tex", "a.png");
  shader.setParameter("n", 3);
  // Attached here so that the clone's cleared flag shows that attachment is not copied.
  shader.setAttached(true);
  std::unique_ptr<shader_c> copy(shader.clone());
  EXPECT_FALSE(copy->isAttached());
  EXPECT_EQ(copy->getSource().getName(), "water.fx");
  map_c* copied = valueOf<map_c*>(*copy, "tex");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, map);
  EXPECT_TRUE(copied->isAttached());
  // Destroying the clone may delete only its own map; with a shared pointer the two checks below
  // would read a deleted object.
  copy.reset();
  EXPECT_EQ(valueOf<map_c*>(shader, "tex"), map);
  EXPECT_EQ(map->getSource(0).getName(), "a.png");
  shader.setAttached(false);
}

TEST_F(shader_test, EffectComesFromTheCurrentRenderer) {
  shader_c shader("glass.fx#7");
  EXPECT_TRUE(shader.isInLayer(7));
  EXPECT_FALSE(shader.isInLayer(3));
  EXPECT_STREQ(shader.getTechniqueName(), "main");
  shader_c twin("GLASS.FX#7");
  EXPECT_EQ(twin.getEffect(), shader.getEffect());
  // Names differing only in case share one cached effect, so two shaders cost a single newShader
  // call.
  EXPECT_EQ(renderer.count("newShader"), 1);

  // A clone shares the effect: it still holds it when every other holder let it go and the
  // cache dropped what nobody held.
  std::unique_ptr<shader_c> copy(shader.clone());
  // A plain pointer kept for comparison; it does not hold the effect.
  const shader_res_c* effect = shader.getEffect();
  shader.freeResources();
  twin.freeResources();
  renderer.flushShaderCache();
  // After the flush the one remaining entry is kept alive by the clone alone.
  EXPECT_EQ(renderer.getShaderCache().size(), 1u);
  EXPECT_EQ(copy->getEffect(), effect);
  EXPECT_EQ(renderer.count("newShader"), 1);
  EXPECT_EQ(copy->getEffect(), shader.getEffect());
  // Every holder lets go before the renderer is taken away, so the queries below cannot be
  // answered from an effect still held.
  copy.reset();
  twin.freeResources();
  shader.freeResources();

  renderer_c::makeCurrent(nullptr);
  EXPECT_FALSE(shader.isInLayer(7));
  EXPECT_EQ(shader.getTechniqueName(), nullptr);
  EXPECT_EQ(shader.getEffect(), nullptr);
}

// An effect made by another renderer than the current one is let go and made again.
TEST_F(shader_test, AnotherRenderersEffectIsReplaced) {
  // Declared before the shader, so it is destroyed after it.
  recording_renderer_c other;
  shader_c shader("glass.fx");
  const shader_res_c* first = shader.getEffect();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getRenderer(), &renderer);
  other.becomeCurrent();
  const shader_res_c* second = shader.getEffect();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getRenderer(), &other);
  EXPECT_EQ(other.count("newShader"), 1);
  // The shader lets go of its effect before the other renderer is flushed, and the fixture's
  // renderer is current again before the other one goes out of scope.
  shader.freeResources();
  other.flushAll();
  renderer.becomeCurrent();
}

TEST_F(shader_test, DeletingAnAttachedShaderIsLogged) {
  stream_capture_c log(std::clog);
  auto* shader = new shader_c("a.fx");
  shader->setParameter("tex", "a.png");
  shader->setAttached(true);
  EXPECT_NO_THROW(delete shader);
  // The match is exact: the map held under "tex" is attached too, and deleting a map that is still
  // attached would add a line of its own.
  EXPECT_EQ(log.str(), "shader_c::~shader_c()\n");
}

}  // namespace

namespace {

// A shader body with the three list types this class never sets and a tag it does not know.
TEST_F(shader_test, ListTypesAndUnknownTagsRoundTripByteForByte) {
  const std::string name = path("lists.bin");
  {
    ofs_file_c out(name, fs());
    // Only the address is passed to the header, standing for the object's identity.
    static const int key = 0;
    object_stream::writeHeader(out, &key, fourCC("SHDR"), 0);
    // Attached byte, file name, then the parameter count, which must equal the entries that
    // follow. The casts fix the width of each number written.
    out << uint8_t(0) << std::string("fx/a.fx") << int32_t(4);
    // A list entry is its name, its tag, the element count and then the elements. The names f, i,
    // m, x are already in the order in which a shader writes them, which the byte comparison at
    // the end needs.
    out << std::string("f") << shader_tag::FLOAT_LIST << int32_t(2) << 1.5f << 2.5f;
    out << std::string("i") << shader_tag::INT_LIST << int32_t(3) << int32_t(1) << int32_t(2) << int32_t(3);
    out << std::string("m") << shader_tag::MATRIX_LIST << int32_t(1);
    for (int k = 0; k < 16; ++k) out << float(k);
    // An unknown tag is followed by no value bytes, so the entry ends here.
    out << std::string("x") << fourCC("what");
    out.close();
  }
  const std::vector<uint8_t> original = readBytes(name);
  std::unique_ptr<shader_c> shader;
  {
    ifs_file_c in(name, fs());
    registerObjectClasses(in);
    shader.reset(readTypedObject<shader_c>(in, fourCC("SHDR")));
  }
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->countParameters(), 4);
  EXPECT_EQ(valueOf<std::vector<float>>(*shader, "f")[1], 2.5f);
  EXPECT_EQ(valueOf<std::vector<int32_t>>(*shader, "i").size(), 3u);
  // The matrix was filled with 0 to 15 in order, so its last element is 15.
  EXPECT_EQ(valueOf<std::vector<mat4x4_c>>(*shader, "m")[0].w, 15.0f);
  // The entry survives with an empty value, and its tag is kept so that it can be written out
  // again.
  EXPECT_TRUE(shader->findParameter("x")->value.empty());

  {
    ofs_file_c out(path("lists2.bin"), fs());
    writeTypedObject(out, shader.get(), fourCC("SHDR"));
    out.close();
  }
  EXPECT_EQ(readBytes(path("lists2.bin")), original);
}

// The body's first byte is the attached flag, read back as it was written.
TEST_F(shader_test, TheAttachedByteIsRead) {
  for (const uint8_t attached : {uint8_t(0), uint8_t(1)}) {
    const std::string name = path("attached.bin");
    {
      ofs_file_c out(name, fs());
      static const int key = 0;
      object_stream::writeHeader(out, &key, fourCC("SHDR"), 0);
      out << attached << std::string("fx/a.fx") << int32_t(0);
      out.close();
    }
    ifs_file_c in(name, fs());
    registerObjectClasses(in);
    std::unique_ptr<shader_c> shader(readTypedObject<shader_c>(in, fourCC("SHDR")));
    ASSERT_TRUE(shader);
    // The cast to int makes a failure print a number; a uint8_t would print as a character.
    EXPECT_EQ(shader->isAttached(), attached != 0) << int(attached);
    // The pass with the flag set leaves an attached shader, whose destructor would otherwise log.
    shader->setAttached(false);
  }
}

TEST_F(shader_test, ParametersAreWrittenInNameOrder) {
  shader_c shader("a.fx");
  // Set in the reverse of the expected order, so insertion order cannot pass. The literal false
  // must also select the BOOL form rather than the integer one.
  shader.setParameter("b", false);
  shader.setParameter("A", 1);
  const std::string name = path("order.bin");
  {
    ofs_file_c out(name, fs());
    writeTypedObject(out, &shader, fourCC("SHDR"));
    out.close();
  }
  ifs_file_c in(name, fs());
  registerObjectClasses(in);
  std::unique_ptr<shader_c> back(readTypedObject<shader_c>(in, fourCC("SHDR")));
  std::vector<std::string> order;
  for (const auto& entry : back->getParameters()) order.push_back(entry.first);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(back->findParameter("b")->tag, shader_tag::BOOL);
}

}  // namespace

namespace {

// Names read from a stream may hold any byte, a NUL included.
TEST_F(shader_test, CloneCopesWithNamesHoldingNul) {
  const std::string name = path("nul.bin");
  still_map_c map(texture_source_c("a.png"));
  {
    ofs_file_c out(name, fs());
    static const int key = 0;
    object_stream::writeHeader(out, &key, fourCC("SHDR"), 0);
    out << uint8_t(0) << std::string("fx/a.fx") << int32_t(2);
    // The explicit length 3 keeps the bytes after the NUL; without it the string would end at "t".
    out << std::string("t\0x", 3) << shader_tag::MAP;
    writeObject(out, &map);
    // An entry after the map shows that reading goes on at the right byte once the nested object
    // is done.
    out << std::string("u") << shader_tag::INT << int32_t(4);
    out.close();
  }
  ifs_file_c in(name, fs());
  registerObjectClasses(in);
  std::unique_ptr<shader_c> shader(readTypedObject<shader_c>(in, fourCC("SHDR")));
  std::unique_ptr<shader_c> copy(shader->clone());
  ASSERT_EQ(copy->countParameters(), 2);
  // Reached through begin() because valueOf takes a C string, which would stop at the NUL. The
  // name starting with "t" sorts before "u", so the map comes first.
  map_c* copied = boost::any_cast<map_c*>(copy->getParameters().begin()->second.value);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, boost::any_cast<map_c*>(shader->getParameters().begin()->second.value));
  shader->setAttached(false);
}

}  // namespace
