// Materials and surfaces: factors, colour maps, ownership of maps and shaders, layers, copies,
// owners and the object stream.

#include <functional>
#include <memory>

#include "foundation/fs/fs_file.h"
#include "scene/entity.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/scene/surfaces/surface_fixture.h"

namespace {

// Pins how materials and surfaces hold their factors, colour maps, normal map, shader and owner,
// in memory and through the object stream. A map or shader has one holder at a time, shown by
// isAttached(), and many cases here check what a slot keeps when that rule refuses a call. The
// surface tests build on the material ones, since a surface has the same factors and colour-map
// slots. The last tests write stream bodies field by field, so a change to the order of fields in
// the format must be made in them too.
class material_test : public surface_fixture_c {};

// Records the surfaces that leave it, so a test can see that a dying surface told its owner. It is
// an entity as well as a surface owner, the combination that the plain entity in the last test
// lacks.
class fake_owner_c : public entity_c, public surface_owner_c {
 public:
  surface_c* removeSurface(surface_c* _surface) override {
    removed.push_back(_surface);
    // The link is cleared here, by the owner, so the surface does not go on pointing at an owner
    // that has let it go.
    _surface->setOwner(nullptr);
    return _surface;
  }
  // Answers yes for every surface, because this owner keeps no list of what it holds, only of what
  // was removed.
  bool holdsSurface(const surface_c*) const override { return true; }
  std::vector<surface_c*> removed;
};

// Opacity is held to 0..1, reflectivity is cut at 1 and shininess at 0, while bumpiness keeps its
// sign and size: -3 stays -3.
TEST_F(material_test, FactorsAreClampedAsDocumented) {
  material_c material;
  EXPECT_EQ(material.getFlags(), 0u);
  EXPECT_EQ(material.getOpacity(), 1.0f);
  material.setOpacity(1.5f);
  EXPECT_EQ(material.getOpacity(), 1.0f);
  material.setOpacity(-1.0f);
  EXPECT_EQ(material.getOpacity(), 0.0f);
  material.setReflectivity(2.0f);
  EXPECT_EQ(material.getReflectivity(), 1.0f);
  material.setShininess(-3.0f);
  EXPECT_EQ(material.getShininess(), 0.0f);
  material.setBumpiness(-3.0f);
  EXPECT_EQ(material.getBumpiness(), -3.0f);
  material.setAdditivity(true);
  EXPECT_EQ(material.getFlags(), 0x1u);

  surface_c surface;
  EXPECT_TRUE(surface.isLightingEnabled());
  // A new surface has just the lighting bit, 0x100000; a new material has no flags at all.
  EXPECT_EQ(surface.getFlags(), 0x100000u);
  surface.setAlphaThreshold(4.0f);
  EXPECT_EQ(surface.getAlphaThreshold(), 1.0f);
  surface.enableDoubleSidedness(true);
  surface.enableVertexColor(true);
  surface.enableSmoothing(true);
  surface.enableAlphaBlending(true);
  surface.enableLighting(false);
  // The whole word is compared, so this also proves that switching lighting off cleared 0x100000
  // and that the four other switches left no stray bits.
  EXPECT_EQ(surface.getFlags(), 0x10000u | 0x20000u | 0x80000u | 0x200000u);
}

TEST_F(material_test, ColourChannelsAreAnimatable) {
  material_c material;
  // Channels count from 1 in steps of three per colour: 1 is luminosity red, 5 ambience green, 9
  // diffusion blue and 12 specularity blue. 13 is past the end and gives null. findChannel goes
  // the other way, from a member's address to its number, so reordering the colours would break
  // existing animation channels.
  EXPECT_EQ(material.getChannelMember(1), &material.getLuminosity().r);
  EXPECT_EQ(material.getChannelMember(9), &material.getDiffusion().b);
  EXPECT_EQ(material.getChannelMember(12), &material.getSpecularity().b);
  EXPECT_EQ(material.getChannelMember(13), nullptr);
  EXPECT_EQ(material.findChannel(&material.getAmbience().g), 5);
}

TEST_F(material_test, ColourMapSlots) {
  material_c material;
  auto* map = new still_map_c(texture_source_c("a.png"));
  EXPECT_EQ(material.setColorMap(2, map), map);
  EXPECT_EQ(material.countColorMaps(), 1);
  // Slots run from 0 to 3; an index outside them yields null and leaves the other slots as they
  // were.
  EXPECT_EQ(material.setColorMap(4, "b.png"), nullptr);
  EXPECT_EQ(material.setColorMap(-1, "b.png"), nullptr);
  EXPECT_EQ(material.getColorMap(2), map);

  // A map held elsewhere is refused after the slot was emptied.
  material_c other;
  material.setColorMap(0, "c.png");
  EXPECT_EQ(material.countColorMaps(), 2);
  EXPECT_EQ(other.setColorMap(0, "d.png") != nullptr, true);
  EXPECT_EQ(material.setColorMap(0, other.getColorMap(0)), nullptr);
  EXPECT_EQ(material.getColorMap(0), nullptr);
  EXPECT_NE(other.getColorMap(0), nullptr);

  EXPECT_EQ(material.setColorMap(2, ""), nullptr);
  // Two maps were counted above. The refused call emptied slot 0 and the empty name emptied slot
  // 2, so none are left.
  EXPECT_EQ(material.countColorMaps(), 0);
}

TEST_F(material_test, SettingASlotToWhatItHoldsChangesNothing) {
  surface_c surface;
  map_c* color = surface.setColorMap(1, "a.png");
  // Passing the held map back must not release it first, or the slot would end up with a dead
  // pointer. The checks after this read through the old pointer to show that the map is still
  // alive and attached.
  EXPECT_EQ(surface.setColorMap(1, color), color);
  EXPECT_EQ(surface.getColorMap(1), color);
  EXPECT_TRUE(color->isAttached());
  EXPECT_EQ(color->getSource(0).getName(), "a.png");

  // In another slot of the same holder it is held elsewhere: refused, that slot emptied.
  surface.setColorMap(2, "b.png");
  // The refusal costs slot 2 its own map, b.png, while slot 1 keeps the map it shares with nobody.
  EXPECT_EQ(surface.setColorMap(2, color), nullptr);
  EXPECT_EQ(surface.getColorMap(2), nullptr);
  EXPECT_EQ(surface.getColorMap(1), color);

  map_c* normal = surface.setNormalMap("n.png");
  EXPECT_EQ(surface.setNormalMap(normal), normal);
  EXPECT_EQ(surface.getNormalMap(), normal);
  // An empty name makes no map and empties the slot.
  EXPECT_EQ(surface.setNormalMap(""), nullptr);
  EXPECT_EQ(surface.getNormalMap(), nullptr);

  shader_c* shader = surface.setShader("a.fx");
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(surface.setShader(shader), shader);
  EXPECT_EQ(surface.getShader(), shader);
  EXPECT_TRUE(shader->isAttached());
}

TEST_F(material_test, ShaderSlot) {
  surface_c surface, other;
  shader_c* shader = surface.setShader("a.fx");
  ASSERT_NE(shader, nullptr);
  EXPECT_TRUE(shader->isAttached());
  // The shader is still attached to the first surface, so the second may not take it; a shader has
  // to be cloned to be used twice.
  EXPECT_EQ(other.setShader(shader), nullptr);
  EXPECT_EQ(surface.setShader(""), nullptr);
  EXPECT_EQ(surface.getShader(), nullptr);
}

// Layer 3 takes opaque surfaces and layer 7 transparent ones. A surface is opaque only with full
// opacity, no additivity, no blending and a dissolve of zero or less. The NaN row matters because
// every ordered comparison with NaN is false: a test written as dissolve > 0 would wrongly call
// that surface opaque.
TEST_F(material_test, LayersOfASurface) {
  struct case_c {
    float opacity;
    bool additive, blending;
    float dissolve;
    bool opaqueLayer, transparentLayer;
  } cases[] = {
      {1.0f, false, false, 0.0f, true, false},   {0.99f, false, false, 0.0f, false, true},
      {1.0f, false, false, 0.01f, false, true},  {1.0f, true, false, 0.0f, false, true},
      {1.0f, false, true, 0.0f, false, true},    {1.0f, false, false, -1.0f, true, false},
      {1.0f, false, false, NAN, false, true},
  };
  for (const case_c& c : cases) {
    surface_c surface;
    surface.setOpacity(c.opacity);
    surface.setAdditivity(c.additive);
    surface.enableAlphaBlending(c.blending);
    for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer) {
      const bool expected = layer == 3 ? c.opaqueLayer : layer == 7 ? c.transparentLayer : false;
      EXPECT_EQ(surface.isInLayer(layer, c.dissolve), expected)
          << "layer " << layer << " opacity " << c.opacity << " dissolve " << c.dissolve;
    }
  }

  // With a shader the effect decides, whatever the opacity.
  surface_c shaded;
  shaded.setOpacity(0.5f);
  // At opacity 0.5 a surface without a shader would be in layer 7 alone; with this effect it is in
  // 3 and 5 and not in 7.
  shaded.setShader("fx/two.fx#35");
  EXPECT_TRUE(shaded.isInLayer(3, 0.0f));
  EXPECT_TRUE(shaded.isInLayer(5, 0.0f));
  EXPECT_FALSE(shaded.isInLayer(7, 0.0f));
  shaded.freeResources();
}

TEST_F(material_test, CloneGetsItsOwnMapsAndShader) {
  surface_c surface("hull");
  surface.setColorMap(0, "c.png");
  surface.setNormalMap("n.png");
  surface.setShader("s.fx")->setParameter("tex", "t.png");
  fake_owner_c owner;
  surface.setOwner(&owner);

  std::unique_ptr<surface_c> copy(surface.clone());
  EXPECT_EQ(copy->getOwner(), nullptr);
  EXPECT_EQ(copy->getName(), "hull");
  ASSERT_NE(copy->getColorMap(0), nullptr);
  EXPECT_NE(copy->getColorMap(0), surface.getColorMap(0));
  EXPECT_TRUE(copy->getColorMap(0)->isAttached());
  EXPECT_NE(copy->getNormalMap(), surface.getNormalMap());
  EXPECT_TRUE(copy->getNormalMap()->isAttached());
  ASSERT_NE(copy->getShader(), nullptr);
  EXPECT_NE(copy->getShader(), surface.getShader());
  EXPECT_TRUE(copy->getShader()->isAttached());
  EXPECT_EQ(copy->getShader()->countParameters(), 1);
  // Locals die in reverse order, so the owner goes before the surface. Without this the surface's
  // destructor would call removeSurface on an owner that no longer exists.
  surface.setOwner(nullptr);
}

TEST_F(material_test, DestructionLeavesTheOwnerFirst) {
  fake_owner_c owner;
  auto* surface = new surface_c;
  surface->setOwner(&owner);
  delete surface;
  ASSERT_EQ(owner.removed.size(), 1u);
  // Only the address is compared; the surface is already destroyed and must not be dereferenced
  // here.
  EXPECT_EQ(owner.removed[0], surface);
}

TEST_F(material_test, UploadsReachEveryMapAndTheShader) {
  surface_c surface;
  surface.setColorMap(0, "c.png");
  surface.setColorMap(3, "d.png");
  surface.setNormalMap("n.png");
  surface.setShader("s.fx");
  surface.uploadResources();
  // Three names cached; the files are missing, so they share the one placeholder texture.
  EXPECT_EQ(renderer.getTextureCache().size(), 3u);
  EXPECT_EQ(renderer.count("newTexture"), 1);
  EXPECT_EQ(renderer.count("newShader"), 1);
  // One reference belongs to the cache and one to the map using that name. After freeResources
  // only the cache's own is left, so the entry stays cached with a count of 1.
  EXPECT_EQ(renderer.getTextureCache().begin()->second.use_count(), 2);
  surface.freeResources();
  EXPECT_EQ(renderer.getTextureCache().begin()->second.use_count(), 1);
}

TEST_F(material_test, SurfaceWithMapsAndEveryParameterTypeRoundTrips) {
  surface_c surface("deck");
  surface.setDiffusion(color_c(0.25f, 0.5f, 0.75f));
  surface.setSpecularity(color_c(1, 0, 1));
  surface.setShininess(12.0f);
  surface.setOpacity(0.5f);
  surface.setReflectivity(0.25f);
  surface.setBumpiness(-2.0f);
  surface.enableDoubleSidedness(true);
  surface.setAlphaThreshold(0.125f);
  surface.setColorMap(1, "textures/deck.png");
  // Slot 3 gets a map of another class than slot 1, and slots 0 and 2 stay empty, so the round
  // trip has to keep both the concrete class and the gaps.
  sequent_map_c* waves = new sequent_map_c({texture_source_c("w0.png"), texture_source_c("w1.png")});
  surface.setColorMap(3, waves);
  surface.setNormalMap("textures/deck_n.png");

  shader_c* shader = surface.setShader("fx/deck.fx");
  shader->setParameter("b", true);
  shader->setParameter("A", 7);
  shader->setParameter("f", 2.5f);
  shader->setParameter("v", vec4_c(1, 2, 3, 4));
  mat4x4_c m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  shader->setParameter("m", m);
  // A text value becomes a map owned by the shader, which is why it is read back below as a map_c
  // pointer and not as a string.
  shader->setParameter("tex", "textures/detail.png");
  const vec4_c list[] = {vec4_c(1, 1, 1, 1), vec4_c(2, 2, 2, 2), vec4_c(3, 3, 3, 3)};
  shader->setParameter("vl", list, 3);

  std::unique_ptr<surface_c> back(roundTrip<surface_c>("surface.bin", &surface));
  EXPECT_EQ(back->getName(), "deck");
  EXPECT_EQ(back->getDiffusion().g, 0.5f);
  EXPECT_EQ(back->getSpecularity().b, 1.0f);
  EXPECT_EQ(back->getShininess(), 12.0f);
  EXPECT_EQ(back->getOpacity(), 0.5f);
  EXPECT_EQ(back->getReflectivity(), 0.25f);
  EXPECT_EQ(back->getBumpiness(), -2.0f);
  EXPECT_EQ(back->getFlags(), surface.getFlags());
  EXPECT_EQ(back->getAlphaThreshold(), 0.125f);
  EXPECT_EQ(back->countColorMaps(), 2);
  ASSERT_NE(back->getColorMap(1), nullptr);
  EXPECT_EQ(back->getColorMap(1)->getSource(0).getName(), "textures/deck.png");
  EXPECT_TRUE(back->getColorMap(1)->isAttached());
  auto* backWaves = dynamic_cast<sequent_map_c*>(back->getColorMap(3));
  ASSERT_NE(backWaves, nullptr);
  EXPECT_EQ(backWaves->getFrames().size(), 2u);
  ASSERT_NE(back->getNormalMap(), nullptr);
  EXPECT_EQ(back->getNormalMap()->getSource(0).getName(), "textures/deck_n.png");

  shader_c* s = back->getShader();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isAttached());
  EXPECT_EQ(s->getSource().getName(), "fx/deck.fx");
  ASSERT_EQ(s->countParameters(), 7);
  std::vector<std::string> order;
  for (const auto& entry : s->getParameters()) order.push_back(entry.first);
  // Parameters come back sorted by name, not in the order they were set, which was b, A, f, v, m,
  // tex, vl.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "b", "f", "m", "tex", "v", "vl"}));
  EXPECT_EQ(boost::any_cast<bool>(s->findParameter("b")->value), true);
  // Set as "A" and found as "a": lookup ignores case, though the stored name keeps its spelling.
  EXPECT_EQ(boost::any_cast<int32_t>(s->findParameter("a")->value), 7);
  EXPECT_EQ(boost::any_cast<float>(s->findParameter("f")->value), 2.5f);
  EXPECT_EQ(boost::any_cast<vec4_c>(s->findParameter("v")->value), vec4_c(1, 2, 3, 4));
  EXPECT_EQ(boost::any_cast<mat4x4_c>(s->findParameter("m")->value), m);
  map_c* tex = boost::any_cast<map_c*>(s->findParameter("tex")->value);
  ASSERT_NE(tex, nullptr);
  EXPECT_TRUE(tex->isAttached());
  EXPECT_EQ(tex->getSource(0).getName(), "textures/detail.png");
  const auto& vl = boost::any_cast<const std::vector<vec4_c>&>(s->findParameter("vl")->value);
  ASSERT_EQ(vl.size(), 3u);
  EXPECT_EQ(vl[2], vec4_c(3, 3, 3, 3));
}

// A material body written by hand, whose colour-map references are given by the caller.
std::vector<uint8_t> materialWithReferences(const std::string& _path, vfs_c* _fs,
                                            const std::function<void(ofs_file_c&)>& _references) {
  ofs_file_c out(_path, _fs);
  // Its address serves as the identity of the written object, as there is no real material behind
  // this body.
  static const int key = 0;
  object_stream::writeHeader(out, &key, fourCC("MTRL"), 0);
  out << int32_t(0);
  animation_c("m").write(out, 0);
  // Sixteen floats: four colours of three parts make 12, and opacity, reflectivity, shininess and
  // bumpiness make 16. The caller must then write exactly four references, one per slot, or
  // everything after them is read from the wrong place.
  for (int i = 0; i < 16; ++i) out << 0.0f;
  _references(out);
  out << int32_t(0);
  out.close();
  return {};
}

// Loading the same map into two slots would give it two holders, so the reader throws instead.
TEST_F(material_test, AMapReferencedTwiceIsRejected) {
  const std::string name = path("twice.bin");
  still_map_c map(texture_source_c("a.png"));
  materialWithReferences(name, fs(), [&](ofs_file_c& _out) {
    writeObject(_out, &map);
    writeObject(_out, &map);  // a back-reference to the same map
    _out << int32_t(-1) << int32_t(-1);
  });
  EXPECT_THROW(loadObjectFile<material_c>(name, fs()), stream_error_c);

  // The control case: the same body with one reference and three empty slots loads, so the throw
  // above came from the repeated map and not from a mistake in the handmade layout.
  materialWithReferences(name, fs(), [&](ofs_file_c& _out) {
    writeObject(_out, &map);
    _out << int32_t(-1) << int32_t(-1) << int32_t(-1);
  });
  std::unique_ptr<material_c> once(loadObjectFile<material_c>(name, fs()));
  ASSERT_NE(once->getColorMap(0), nullptr);
  EXPECT_TRUE(once->getColorMap(0)->isAttached());
}

TEST_F(material_test, ASurfaceOwnerMustBeAGeometryHolder) {
  // The owner reference points at a plain entity, which holds no surfaces.
  entity_c notAnOwner;
  surface_c surface;
  const std::string name = path("owner.bin");
  {
    ofs_file_c out(name, fs());
    static const int key = 0;
    object_stream::writeHeader(out, &key, fourCC("SURF"), 0);
    out << int32_t(0);
    // Only the material's body is wanted inside the surface's, so write is called directly;
    // writeObject would put a reference in front of it.
    material_c("m").write(out, 0);
    writeObject(out, &notAnOwner);
    out << 0.0f << int32_t(-1) << int32_t(-1);
    out.close();
  }
  // The entity itself is well formed in the stream; the load fails because a surface's owner must
  // also be a surface_owner_c.
  EXPECT_THROW(loadObjectFile<surface_c>(name, fs()), stream_error_c);
}

}  // namespace
