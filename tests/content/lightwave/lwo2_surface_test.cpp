// Surfaces, clips, envelopes and texture blocks of object files mapped onto the engine's
// materials.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "content/lightwave/lwo2_clip.h"
#include "content/lightwave/lwo2_envelope.h"
#include "content/lightwave/lwo2_surface.h"
#include "content/lightwave/lwo2_texture_layer.h"
#include "foundation/fs/data_file.h"
#include "scene/texture_map.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/stream_capture.h"

namespace {

// Test input is assembled as byte strings: the static helpers return finished pieces that are
// joined with +, while a W() chain gathers single fields until str() hands them over. Pieces nest,
// so a sub-chunk's bytes can become the data of a block or of a top-level chunk.
typedef lwo2_writer_c W;

// Clip paths lose their own folders and get this one instead: a clip path "C:/Images/wood.png"
// ends up as the map name "models\wood.png".
const char* const DIRECTORY = "models";

// A cursor over a chunk that the test keeps alive.
class chunk_c {
public:
  // The cursor is set in the body, not in the initialiser list. Members are built in declaration
  // order, cursor before bytes_, so an initialiser for the cursor would point into a string that
  // does not exist yet.
  explicit chunk_c(const std::string& _bytes) : bytes_(_bytes) {
    cursor = lwo2_chunk_c::openFile(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size(), "jet.lwo");
  }
  lwo2_chunk_c cursor;

private:
  std::string bytes_;
};

// The lists of one layer with a surface "Hull" used by one triangle.
struct layer_c {
  lwo2_surface_list_t surfaces;
  lwo2_envelope_list_t envelopes;
  lwo2_clip_list_c clips;

  layer_c() {
    surfaces.emplace_back(new lwo2_surface_c("Hull"));
    // A surface that no point, line or triangle uses is skipped by the reader, so without this
    // count the SURF chunks in the tests below would change nothing.
    hull().triangleCount = 1;
  }
  // The list holds pointers, so a reference taken here stays valid when a test appends more
  // surfaces.
  lwo2_surface_c& hull() { return *surfaces[0]; }

  // Feeds one top-level chunk to the reader for its tag and returns that reader's message, or
  // nullptr when there is nothing to tell. Results gather in the three lists, so clips and
  // envelopes have to be read before the surface that names them by index.
  const char* read(const std::string& _topLevelChunk) {
    // This chunk and its bytes are gone when the function returns, so a message handed back must
    // not point into them.
    chunk_c c(_topLevelChunk);
    const uint32_t tag = c.cursor.getTag();
    if (tag == lwo2Tag("SURF")) return readLwo2Surface(DIRECTORY, surfaces, envelopes, clips, c.cursor);
    if (tag == lwo2Tag("ENVL")) return readLwo2Envelope(c.cursor, envelopes);
    // The clip's index leads the chunk's data and is passed as an argument of its own.
    if (tag == lwo2Tag("CLIP")) return readLwo2Clip(c.cursor.readU4(), clips, c.cursor);
    return "unexpected chunk";
  }
};

// Writes a value followed by an envelope index, the layout shared by the scalar surface settings.
// Index 0 means no envelope; a non-zero index on such a setting makes the reader return an
// "envelope ignored" message.
std::string enveloped(const char* _tag, float _value, uint32_t _envelope = 0) {
  return W::sub(_tag, W::f4s(_value) + W::u2s(_envelope));
}

// Index _index is what an image block's "IMAG" value has to match for the block to find this
// still.
std::string still(uint32_t _index, const std::string& _path) { return W::clip(_index, W::sub("STIL", W::s0s(_path))); }

// An image-map block of a channel with the given header extras and attributes.
std::string imageBlock(const char* _channel, uint32_t _image, const std::string& _attributes = "",
                       const std::string& _header = "") {
  // Extras such as "ENAB" and "OPAC" belong in the block's header behind the channel, while
  // projection, wrap and filter settings are attributes behind the image index.
  return W::block("IMAP", W::channel(_channel) + _header, W::sub("IMAG", W::u2s(_image)) + _attributes);
}

// Reads one block without a surface around it, so a test can look at the raw layer record and the
// channel it reports. Pass _clips when the block brings clips of its own, as a normal-map shader
// does; otherwise they go to a local list and are lost on return.
const char* readBlock(const std::string& _block, lwo2_texture_layer_c& _layer, uint32_t& _channel,
                      lwo2_clip_list_c* _clips = nullptr) {
  chunk_c c(W::top("SURF", _block));  // any 4-byte chunk around the sub-chunk
  lwo2_chunk_c blok = c.cursor.nextSubChunk();
  lwo2_clip_list_c clips;
  return readLwo2Block(_channel, _layer, blok, _clips ? *_clips : clips);
}

// Each row sets one sub-chunk, and its other columns hold the values the reset leaves: shininess
// 64, opacity 1, cosine 1, both flags off. A row therefore also shows that its sub-chunk leaves
// the other settings alone.
TEST(Lwo2SurfaceTest, ValuesOfTheSurfaceTable) {
  struct case_c {
    const char* what;
    std::string subChunk;
    // Opacity is 1 - TRAN held at 0 or above: 0.25 gives 0.75, and 1.5 gives 0. The two shininess
    // rows fit 2^(10 x GLOS + 2): 0.4 gives 2^6 = 64 and 0 gives 2^2 = 4.
    float shininess, opacity, cosine;
    // Smoothing goes on for the angle above 0 and stays off for 0. The "SMAN" angle is in radians
    // and is kept as its cosine: 89.5 degrees gives about 0.0087. Of the two "SIDE" rows, 3 makes
    // the surface double-sided and 1 does not.
    bool smoothing, doubleSided;
  } cases[] = {
      {"GLOS 0.4", enveloped("GLOS", 0.4f), 64.0f, 1.0f, 1.0f, false, false},
      {"GLOS 0", enveloped("GLOS", 0.0f), 4.0f, 1.0f, 1.0f, false, false},
      {"TRAN 0.25", enveloped("TRAN", 0.25f), 64.0f, 0.75f, 1.0f, false, false},
      {"TRAN 1.5", enveloped("TRAN", 1.5f), 64.0f, 0.0f, 1.0f, false, false},
      {"SMAN 89.5", W::sub("SMAN", W::f4s(89.5f * 3.14159265f / 180.0f)), 64.0f, 1.0f, 0.0087f, true, false},
      {"SMAN 0", W::sub("SMAN", W::f4s(0.0f)), 64.0f, 1.0f, 1.0f, false, false},
      {"SIDE 1", W::sub("SIDE", W::u2s(1)), 64.0f, 1.0f, 1.0f, false, false},
      {"SIDE 3", W::sub("SIDE", W::u2s(3)), 64.0f, 1.0f, 1.0f, false, true},
  };
  for (const case_c& c : cases) {
    layer_c l;
    l.hull().setShininess(1.0f);  // the reset gives 64
    // The chunk says "HULL" while the list holds "Hull", so the row works only if surface names
    // are matched without regard to case.
    EXPECT_EQ(l.read(W::surface("HULL", c.subChunk)), nullptr) << c.what;
    EXPECT_NEAR(l.hull().getShininess(), c.shininess, 1e-3f) << c.what;
    EXPECT_NEAR(l.hull().getOpacity(), c.opacity, 1e-6f) << c.what;
    EXPECT_NEAR(l.hull().smoothingCosine, c.cosine, 1e-4f) << c.what;
    EXPECT_EQ(l.hull().isSmoothingEnabled(), c.smoothing) << c.what;
    EXPECT_EQ(l.hull().isDoubleSided(), c.doubleSided) << c.what;
  }
}

TEST(Lwo2SurfaceTest, ClampsThresholdsAndDefaults) {
  // Each row reads one surface: reflectivity clamped to 0..1; vertex colours from an intensity of
  // 0.5; a bump layer of amplitude 0.5 gives bumpiness -(0.5 x bump strength), the strength 1.0
  // unless "BUMP" gives one.
  struct case_c {
    const char* what;
    std::string subChunks;
    float reflectivity, bumpiness;
    bool vertexColour;
  } cases[] = {
      {"REFL -0.5", enveloped("REFL", -0.5f), 0.0f, 0.0f, false},
      {"REFL 0.25", enveloped("REFL", 0.25f), 0.25f, 0.0f, false},
      {"REFL 1.5", enveloped("REFL", 1.5f), 1.0f, 0.0f, false},
      {"VCOL 0.5", W::sub("VCOL", W().f4(0.5f).u2(0).id4("RGB ").s0("Paint").str()), 0.0f, 0.0f, true},
      {"VCOL 0.49", W::sub("VCOL", W().f4(0.49f).u2(0).id4("RGB ").s0("Paint").str()), 0.0f, 0.0f, false},
      {"bump without BUMP", imageBlock("BUMP", 1, W::sub("TAMP", W::f4s(0.5f) + W::u2s(0))), 0.0f, -0.5f, false},
      {"bump with BUMP 3", enveloped("BUMP", 3.0f) + imageBlock("BUMP", 1, W::sub("TAMP", W::f4s(0.5f) + W::u2s(0))),
       0.0f, -1.5f, false},
  };
  for (const case_c& c : cases) {
    layer_c l;
    // The bump rows refer to image 1, and a bump layer whose image gives no map would leave the
    // bumpiness at 0.
    l.read(still(1, "bump.png"));
    EXPECT_EQ(l.read(W::surface("Hull", c.subChunks)), nullptr) << c.what;
    EXPECT_FLOAT_EQ(l.hull().getReflectivity(), c.reflectivity) << c.what;
    // Traced for the last row: strength 3 x amplitude 0.5 = 1.5, negated to -1.5. Rows without a
    // bump layer keep the 0 of the reset.
    EXPECT_FLOAT_EQ(l.hull().getBumpiness(), c.bumpiness) << c.what;
    // The limit is inclusive: 0.5 turns vertex colours on, 0.49 does not.
    EXPECT_EQ(l.hull().isVertexColorEnabled(), c.vertexColour) << c.what;
  }
}

// Any one of the three element counts is enough to make a surface count as used.
TEST(Lwo2SurfaceTest, ASurfaceOfPointsOrLinesOnlyIsRead) {
  for (int kind = 0; kind < 2; ++kind) {
    layer_c l;
    // Takes back the triangle that the constructor of layer_c gave the surface, so the point or
    // the line is its sole user.
    l.hull().triangleCount = 0;
    (kind == 0 ? l.hull().pointCount : l.hull().lineCount) = 1;
    EXPECT_EQ(l.read(W::surface("Hull", enveloped("TRAN", 0.25f))), nullptr) << kind;
    // 1 - 0.25 = 0.75 proves the chunk was read; a skipped surface would not have taken this
    // value.
    EXPECT_FLOAT_EQ(l.hull().getOpacity(), 0.75f) << kind;
  }
}

TEST(Lwo2SurfaceTest, ImageSequencesReplaceColoursButMakeNoNormalMap) {
  // A colour layer's image sequence replaces the colour as a still image does: diffusion (D, D, D).
  // Bump and normal-map layers take still images only: a sequence gives no normal map.
  const std::string iseq = W().u1(2).u1(0).i2(0).u2(0).i2(1).i2(3).s0("Images/frame").s0(".png").str();
  const std::string colour = W::sub("COLR", W().vec12(1.0f, 0.5f, 0.25f).u2(0).str()) + enveloped("DIFF", 0.8f);
  const struct {
    const char* what;
    std::string blocks;
    bool colourMap;
  } cases[] = {
      {"colour", imageBlock("COLR", 1), true},
      {"bump", imageBlock("BUMP", 1, W::sub("TAMP", W::f4s(0.5f) + W::u2s(0))), false},
      {"normal map", imageBlock("txtr", 1), false},
  };
  // The same colour and diffusion go with every row, so the result differs only through what the
  // image block does.
  for (const auto& c : cases) {
    layer_c l;
    l.read(W::clip(1, W::sub("ISEQ", iseq)));
    EXPECT_EQ(l.read(W::surface("Hull", colour + c.blocks)), nullptr) << c.what;
    const lwo2_surface_c& s = l.hull();
    // The bump and normal-map blocks name the same sequence, but they must not turn up among the
    // colour maps either.
    EXPECT_EQ(s.getColorMap(0) != nullptr, c.colourMap) << c.what;
    // The colour (1, 0.5, 0.25) x 0.8 unless an image replaces it.
    EXPECT_EQ(s.getDiffusion(), c.colourMap ? color_c(0.8f, 0.8f, 0.8f) : color_c(0.8f, 0.4f, 0.2f)) << c.what;
    EXPECT_EQ(s.getNormalMap(), nullptr) << c.what;
    EXPECT_FLOAT_EQ(s.getBumpiness(), 0.0f) << c.what;
    EXPECT_EQ(s.slotCount, 1) << c.what;  // the layer still takes its slot
  }
}

// Checks how the factors combine with the colour (1, 0.5, 0.25), and that an envelope on a scalar
// setting is reported but does not stop the surface from being filled in.
TEST(Lwo2SurfaceTest, ColoursFactorsAndEnvelopeMessages) {
  layer_c l;
  const std::string subs = W::sub("COLR", W().vec12(1.0f, 0.5f, 0.25f).u2(0).str()) + enveloped("LUMI", 0.5f) +
                           enveloped("DIFF", 0.8f) + enveloped("SPEC", 0.4f) + enveloped("REFL", 2.0f) +
                           enveloped("ADTR", 0.5f) + enveloped("CLRH", 1.0f) + enveloped("BUMP", 1.0f, 3);
  // The message is a warning: the values checked below are applied although one is returned.
  EXPECT_STREQ(l.read(W::surface("Hull", subs)), "Bump envelope ignored");
  const lwo2_surface_c& s = l.hull();
  // Green 0.5 x luminosity 0.5 = 0.25.
  EXPECT_FLOAT_EQ(s.getLuminosity().g, 0.25f);
  // Ambience takes the diffuse factor: blue 0.25 x 0.8 = 0.2.
  EXPECT_FLOAT_EQ(s.getAmbience().b, 0.2f);
  EXPECT_FLOAT_EQ(s.getDiffusion().r, 0.8f);
  EXPECT_FLOAT_EQ(s.getSpecularity().g, 0.2f);  // colour highlights: colour x S
  // The 2.0 from "REFL" is clamped to 1.
  EXPECT_FLOAT_EQ(s.getReflectivity(), 1.0f);
  EXPECT_TRUE(s.isAdditive());

  struct case_c {
    const char* tag;
    const char* message;
  } messages[] = {
      {"LUMI", "Luminosity envelope ignored"}, {"DIFF", "Diffuse envelope ignored"},
      {"SPEC", "Specular envelope ignored"},   {"REFL", "Reflection envelope ignored"},
      {"TRAN", "Transparency envelope ignored"}, {"GLOS", "Glossiness envelope ignored"},
      {"BUMP", "Bump envelope ignored"},       {"ADTR", "Additive transparency envelope ignored"},
      {"CLRH", "Color highlights envelope ignored"}, {"VCOL", "Vertex coloring envelope ignored"},
  };
  for (const case_c& c : messages) {
    layer_c m;
    // The fresh layer has no envelope 1, so the message depends on the non-zero index alone and
    // not on whether the envelope exists. The "VCOL" data ends right after that index, and the
    // envelope message is still the one returned.
    EXPECT_STREQ(m.read(W::surface("Hull", enveloped(c.tag, 0.0f, 1))), c.message) << c.tag;
  }
}

// Puts each setting into a state the reset has to undo or has to leave, then reads an empty
// surface chunk. Lighting and alpha blending are not stored in the chunk, so they must survive a
// read.
TEST(Lwo2SurfaceTest, ResetClearsWhatTheChunkSetsAndKeepsLightingAndBlending) {
  layer_c l;
  lwo2_surface_c& s = l.hull();
  s.setAdditivity(true);
  s.enableDoubleSidedness(true);
  s.enableVertexColor(true);
  s.enableSmoothing(true);
  s.enableLighting(true);
  s.enableAlphaBlending(true);
  s.setReflectivity(0.5f);
  s.setBumpiness(0.7f);
  s.setNormalMap(new still_map_c(texture_source_c("old.png")));
  // No sub-chunks at all: whatever changes here is the work of the reset.
  EXPECT_EQ(l.read(W::surface("Hull", "")), nullptr);
  EXPECT_FALSE(s.isAdditive());
  EXPECT_FALSE(s.isDoubleSided());
  EXPECT_FALSE(s.isVertexColorEnabled());
  EXPECT_FALSE(s.isSmoothingEnabled());
  EXPECT_TRUE(s.isLightingEnabled());
  EXPECT_TRUE(s.isAlphaBlendingEnabled());
  EXPECT_FLOAT_EQ(s.getReflectivity(), 0.0f);
  EXPECT_FLOAT_EQ(s.getBumpiness(), 0.0f);
  EXPECT_EQ(s.getNormalMap(), nullptr);

  // The flag thresholds of "ADTR" and "CLRH" are 0.5.
  struct case_c {
    float value;
    bool on;
  } thresholds[] = {{0.49f, false}, {0.5f, true}};
  for (const case_c& c : thresholds) {
    layer_c t;
    // Blue is 0.25 and the specular factor 0.4. With coloured highlights the result is 0.25 x 0.4
    // = 0.1, without them it is the plain factor 0.4, so one component tells the two cases apart.
    const std::string subs = W::sub("COLR", W().vec12(1.0f, 0.5f, 0.25f).u2(0).str()) + enveloped("SPEC", 0.4f) +
                             enveloped("ADTR", c.value) + enveloped("CLRH", c.value);
    EXPECT_EQ(t.read(W::surface("Hull", subs)), nullptr);
    EXPECT_EQ(t.hull().isAdditive(), c.on) << c.value;
    EXPECT_FLOAT_EQ(t.hull().getSpecularity().b, c.on ? 0.1f : 0.4f) << c.value;
  }
}

TEST(Lwo2SurfaceTest, OnlySurfacesTheLayerUsesAreRead) {
  layer_c l;
  l.surfaces.emplace_back(new lwo2_surface_c("Glass"));  // no polygon of the layer
  lwo2_surface_c& glass = *l.surfaces[1];
  // Differs both from the reset value 1 and from the 1 that "TRAN" 0 would give, so any write to
  // the opacity shows.
  glass.setOpacity(0.3f);
  // The envelope index 1 would give a message if the sub-chunk were read; nullptr shows that an
  // unused surface is passed over in silence.
  EXPECT_EQ(l.read(W::surface("Glass", enveloped("TRAN", 0.0f, 1))), nullptr);
  EXPECT_FLOAT_EQ(glass.getOpacity(), 0.3f);
  // A name that is not in the list is no error either.
  EXPECT_EQ(l.read(W::surface("Missing", enveloped("TRAN", 0.0f, 1))), nullptr);
}

TEST(Lwo2SurfaceTest, VertexColourMap) {
  layer_c l;
  // "RGBA" here and "RGB " below are accepted map types. The type and name follow the intensity
  // and its envelope index.
  EXPECT_EQ(l.read(W::surface("Hull", W::sub("VCOL", W().f4(1.0f).u2(0).id4("RGBA").s0("Paint").str()))), nullptr);
  EXPECT_TRUE(l.hull().isVertexColorEnabled());
  EXPECT_EQ(l.hull().colorMapName, "Paint");
  // A weight map holds no colours, so the type is refused with a message.
  EXPECT_STREQ(l.read(W::surface("Hull", W::sub("VCOL", W().f4(1.0f).u2(0).id4("WGHT").s0("W").str()))),
               "Unsupported vertex color map type");
  layer_c dim;
  EXPECT_EQ(dim.read(W::surface("Hull", W::sub("VCOL", W().f4(0.25f).u2(0).id4("RGB ").s0("Paint").str()))), nullptr);
  EXPECT_FALSE(dim.hull().isVertexColorEnabled());
  // Below the intensity limit the map's name is not taken over either, so an empty colorMapName
  // goes together with vertex colours being off.
  EXPECT_EQ(dim.hull().colorMapName, "");
}

// Covers how colour layers are spread over texture coordinate slots. Layers with equal projections
// share a slot unless the surface has a shader, while the colour map keeps the index of its layer.
TEST(Lwo2SurfaceTest, ColourLayersSlotsAndMaps) {
  // Two planar colour layers with the same projection share slot 0.
  layer_c l;
  // One path has a drive and forward slashes, the other backslashes; both must be reduced to the
  // bare file name before "models" goes in front.
  l.read(still(1, "C:/Images/wood.png"));
  l.read(still(2, "Images\\grain.png"));
  EXPECT_EQ(l.read(W::surface("Hull", imageBlock("COLR", 1) + imageBlock("COLR", 2))), nullptr);
  lwo2_surface_c& s = l.hull();
  EXPECT_EQ(s.slotCount, 1);
  ASSERT_NE(s.getColorMap(0), nullptr);
  ASSERT_NE(s.getColorMap(1), nullptr);
  EXPECT_EQ(s.getColorMap(0)->getSource(0.0f).getName(), "models\\wood.png");
  EXPECT_EQ(s.getColorMap(1)->getSource(0.0f).getName(), "models\\grain.png");
  // The map has index 1 but reads coordinate set 0, the slot it shares with the first layer.
  EXPECT_EQ(s.getColorMap(1)->getTextureCoordinateSet(), 0);
  EXPECT_EQ(s.projections[0].kind, lwo2_projection_c::PLANAR);
  // A normal-blend image replaces the colour: the colours are grey.
  EXPECT_FLOAT_EQ(s.getDiffusion().r, 1.0f);
  // No "DIFF" is given, so the factor is 1 and so is the grey.
  EXPECT_FLOAT_EQ(s.getDiffusion().g, 1.0f);

  // A comment script that sets a shader gives every layer a slot of its own.
  layer_c shaded;
  shaded.read(still(1, "wood.png"));
  // Both blocks are identical and would share a slot without the shader.
  EXPECT_EQ(shaded.read(W::surface("Hull", W::sub("CMNT", W::s0s("setShader(\"fx/hull.fx\")")) +
                                              imageBlock("COLR", 1) + imageBlock("COLR", 1))),
            nullptr);
  EXPECT_NE(shaded.hull().getShader(), nullptr);
  EXPECT_EQ(shaded.hull().slotCount, 2);
  EXPECT_EQ(shaded.hull().getColorMap(1)->getTextureCoordinateSet(), 1);

  // Multiply keeps the colour; a disabled block takes a slot and gives no map; a fifth block is dropped.
  layer_c more;
  more.read(still(1, "wood.png"));
  // Blend type 3 in the file is the engine's blend mode 1, as checked on the map below.
  const std::string multiply = W::sub("OPAC", W::u2s(3) + W::f4s(1.0f));
  const std::string disabled = W::sub("ENAB", W::u2s(0));
  const std::string cylinder = W::sub("PROJ", W::u2s(1));
  // Five blocks with different settings: multiply, disabled, cylindrical, spherical and cubic.
  // Index and slot have to stay in step even though the second yields no map.
  const std::string blocks = W::sub("COLR", W().vec12(0.5f, 0.5f, 0.5f).u2(0).str()) +
                             imageBlock("COLR", 1, "", multiply) + imageBlock("COLR", 1, "", disabled) +
                             imageBlock("COLR", 1, cylinder) + imageBlock("COLR", 1, W::sub("PROJ", W::u2s(2))) +
                             imageBlock("COLR", 1, W::sub("PROJ", W::u2s(3)));
  EXPECT_EQ(more.read(W::surface("Hull", blocks)), nullptr);
  lwo2_surface_c& m = more.hull();
  // With the multiplying layer first the colour stays 0.5, although normal-blend images follow in
  // later layers. A replaced colour would be 1 here.
  EXPECT_FLOAT_EQ(m.getDiffusion().r, 0.5f);
  EXPECT_NE(m.getColorMap(0), nullptr);
  EXPECT_EQ(m.getColorMap(0)->getBlendMode(), 1);
  EXPECT_EQ(m.getColorMap(1), nullptr);
  // Cylindrical is the third block: the disabled one before it used up slot 1, so this map reads
  // set 2.
  EXPECT_EQ(m.getColorMap(2)->getTextureCoordinateSet(), 2);
  EXPECT_EQ(m.getColorMap(3)->getTextureCoordinateSet(), 3);
  EXPECT_EQ(m.slotCount, 4);  // planar, the disabled block's default, cylindrical, spherical; no cubic
  // The disabled block's settings are not read, so its slot holds a default record, whose kind is
  // UV_MAP and not the PLANAR of an enabled block without "PROJ".
  EXPECT_EQ(m.projections[1].kind, lwo2_projection_c::UV_MAP);

  // Reading the surface again removes the maps it had.
  EXPECT_EQ(more.read(W::surface("Hull", "")), nullptr);
  EXPECT_EQ(m.getColorMap(0), nullptr);
  EXPECT_EQ(m.slotCount, 0);
}

TEST(Lwo2SurfaceTest, ReplacedColoursAreGreyAndHighlightsFollowTheEnvelope) {
  // A normal-blend image replaces the colour: luminosity L, ambience and diffusion D, specularity
  // S. Colour highlights still take colour x S, and the colour envelope drives only them.
  layer_c l;
  l.read(still(1, "wood.png"));
  const std::string twoKeys = W::sub("KEY ", W().f4(0.0f).f4(0.2f).str()) + W::sub("KEY ", W().f4(1.0f).f4(0.6f).str());
  // A colour names the first of three consecutive envelopes, here 5 for red, 6 for green and 7 for
  // blue.
  for (uint32_t e = 5; e < 8; ++e) l.read(W::envelope(e, twoKeys));
  const std::string colour = W::sub("COLR", W().vec12(1.0f, 0.5f, 0.25f).u2(5).str()) + enveloped("LUMI", 0.3f) +
                             enveloped("DIFF", 0.8f) + enveloped("SPEC", 0.4f);
  EXPECT_EQ(l.read(W::surface("Hull", colour + imageBlock("COLR", 1))), nullptr);
  const lwo2_surface_c& s = l.hull();
  EXPECT_EQ(s.getLuminosity(), color_c(0.3f, 0.3f, 0.3f));
  EXPECT_EQ(s.getAmbience(), color_c(0.8f, 0.8f, 0.8f));
  EXPECT_EQ(s.getDiffusion(), color_c(0.8f, 0.8f, 0.8f));
  EXPECT_EQ(s.getSpecularity(), color_c(0.4f, 0.4f, 0.4f));
  // The grey values do not depend on the colour, so its envelopes have nothing to drive.
  EXPECT_EQ(s.countControllers(), 0);

  // Coloured highlights make the specularity depend on the colour again, 0.5 x 0.4 = 0.2 for
  // green, and with it come three controllers, one for each component.
  EXPECT_EQ(l.read(W::surface("Hull", colour + enveloped("CLRH", 1.0f) + imageBlock("COLR", 1))), nullptr);
  EXPECT_FLOAT_EQ(s.getSpecularity().g, 0.2f);
  EXPECT_EQ(s.getDiffusion(), color_c(0.8f, 0.8f, 0.8f));
  ASSERT_EQ(s.countControllers(), 3);
  for (int c = 0; c < 3; ++c) {
    const envelope_c* e = dynamic_cast<const envelope_c*>(s.getController(c));
    ASSERT_NE(e, nullptr);
    // The red, green and blue specular channels are numbered in a row, and the controllers come in
    // that order.
    EXPECT_EQ(e->getChannel(), channel_specularity_r + c);
    // The copy's keys carry the specular factor: 0.6 x 0.4 = 0.24 for the second key.
    EXPECT_FLOAT_EQ(e->getKey(1).value, 0.6f * 0.4f);
  }
}

// Two layers that use the same UV map under differently cased names share one slot. Wrapping and
// filtering belong to the map, not to the slot, so sharing must not carry them from one layer to
// the other.
TEST(Lwo2SurfaceTest, SlotsMatchUvNamesIgnoringCaseAndMapsTakeTheLayersOptions) {
  layer_c l;
  l.read(still(1, "wood.png"));
  const std::string uv = W::sub("PROJ", W::u2s(5));
  // The second of the two wrap modes decides: 0 then 3 clamps, as the attribute table further down
  // shows too. "AAST" 1 turns linear filtering on.
  const std::string clampedAndFiltered = W::sub("WRAP", W::u2s(0) + W::u2s(3)) + W::sub("AAST", W::u2s(1));
  EXPECT_EQ(l.read(W::surface("Hull", imageBlock("COLR", 1, uv + W::sub("VMAP", W::s0s("Skin")) + clampedAndFiltered) +
                                          imageBlock("COLR", 1, uv + W::sub("VMAP", W::s0s("SKIN"))))),
            nullptr);
  const lwo2_surface_c& s = l.hull();
  EXPECT_EQ(s.slotCount, 1);
  ASSERT_NE(s.getColorMap(0), nullptr);
  ASSERT_NE(s.getColorMap(1), nullptr);
  EXPECT_EQ(s.getColorMap(1)->getTextureCoordinateSet(), 0);
  EXPECT_FALSE(s.getColorMap(0)->isWrapping());
  EXPECT_TRUE(s.getColorMap(0)->isLinearFiltering());
  EXPECT_TRUE(s.getColorMap(1)->isWrapping());
  EXPECT_FALSE(s.getColorMap(1)->isLinearFiltering());
}

TEST(Lwo2SurfaceTest, ImageSequenceAsColourMap) {
  layer_c l;
  // Three digits, loop flag set, first frame shown 2, frame numbers 1 to 10. The digit count gives
  // the zero padding, as in "seq003.png".
  const std::string iseq = W().u1(3).u1(1).i2(2).u2(0).i2(1).i2(10).s0("Images/seq").s0(".png").str();
  // Clips 4 and 5 differ only in the frame rate, -5 against 30. FLT_MAX as the duration sets no
  // end before the last frame.
  l.read(W::clip(4, W::sub("ISEQ", iseq) + W::sub("TIME", W().f4(0.1f).f4(FLT_MAX).f4(-5.0f).str())));
  l.read(W::clip(5, W::sub("ISEQ", iseq) + W::sub("TIME", W().f4(0.1f).f4(FLT_MAX).f4(30.0f).str())));
  // Clip 5 is named first and so becomes colour map 0; clip 4, with the negative rate, becomes map
  // 1.
  EXPECT_EQ(l.read(W::surface("Hull", imageBlock("COLR", 5) + imageBlock("COLR", 4))), nullptr);
  const sequent_map_c* map = dynamic_cast<const sequent_map_c*>(l.hull().getColorMap(0));
  ASSERT_NE(map, nullptr);
  // Starting at 0.1 s x 30 = frame 3, the sequence runs from 3 to 10, which makes 8 frames.
  ASSERT_EQ(map->getFrames().size(), 8u);
  EXPECT_EQ(map->getFrames()[0].getName(), "models\\seq003.png");
  EXPECT_EQ(map->getFrames()[7].getName(), "models\\seq010.png");
  // This is the offset field of the clip, not a file number; the first file listed is 003.
  EXPECT_EQ(map->getFirstFrame(), 2);
  EXPECT_FLOAT_EQ(map->getFrameRate(), 30.0f);
  EXPECT_TRUE(map->isLooping());
  // Only bit 0 of the flags is the loop flag.
  lwo2_clip_list_c flags;
  // Flags of 2 set bit 1 alone, which must not be taken for looping.
  chunk_c c(W::clip(6, W::sub("ISEQ", W().u1(3).u1(2).i2(0).u2(0).i2(1).i2(2).s0("a").s0("").str())));
  EXPECT_EQ(readLwo2Clip(c.cursor.readU4(), flags, c.cursor), nullptr);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].loop, 0u);
  const sequent_map_c* negative = dynamic_cast<const sequent_map_c*>(l.hull().getColorMap(1));
  ASSERT_NE(negative, nullptr);
  // A negative rate ends up as 0 on the map.
  EXPECT_FLOAT_EQ(negative->getFrameRate(), 0.0f);
}

TEST(Lwo2SurfaceTest, ImagesLeavingTheDataRootGiveNoMap) {
  // A sequence suffix keeps its forward slashes, so a frame's bare name can climb: three levels
  // from "models" lead out of the data root, two stay inside. A still named ".." names the folder
  // above the object's own.
  auto sequence = [](const char* _suffix) {
    return W::sub("ISEQ", W().u1(3).u1(0).i2(0).u2(0).i2(1).i2(2).s0("seq").s0(_suffix).str());
  };
  layer_c l;
  // The number goes before the suffix, so "seq001.png" counts as a folder level: models,
  // seq001.png, then three steps up end one level above the root. With two steps up, as in clip 3,
  // the path ends exactly at the root.
  l.read(W::clip(1, sequence(".png/../../../outside.png")));
  l.read(still(2, ".."));
  l.read(W::clip(3, sequence(".png/../../inside.png")));
  // The capture starts once the clips are read, so the log holds just what reading the surface
  // reports.
  stream_capture_c log(std::clog);
  // Names the refused still a second time, beside the colour block with the same image, to show
  // that the refusal is not logged twice.
  const std::string bump = imageBlock("BUMP", 2, W::sub("TAMP", W::f4s(0.5f) + W::u2s(0)));
  EXPECT_EQ(l.read(W::surface("Hull", imageBlock("COLR", 1) + imageBlock("COLR", 2) + imageBlock("COLR", 3) + bump)),
            nullptr);
  const std::string refused = dataPathRefusedText;
  // Each refused name is told once.
  EXPECT_EQ(log.str(), refused + "models\\seq001.png\\..\\..\\..\\outside.png\n" + refused + "models\\..\n");
  EXPECT_EQ(l.hull().getColorMap(0), nullptr);
  EXPECT_EQ(l.hull().getColorMap(1), nullptr);
  const sequent_map_c* inside = dynamic_cast<const sequent_map_c*>(l.hull().getColorMap(2));
  ASSERT_NE(inside, nullptr);
  ASSERT_EQ(inside->getFrames().size(), 2u);
  EXPECT_EQ(inside->getFrames()[1].getName(), "models\\seq002.png\\..\\..\\inside.png");
  // The refused bump image gives neither a normal map nor a bumpiness.
  EXPECT_EQ(l.hull().getNormalMap(), nullptr);
  EXPECT_EQ(l.hull().getBumpiness(), 0.0f);
}

TEST(Lwo2SurfaceTest, SequenceFramesOfOneLoadAreBounded) {
  layer_c l;
  l.surfaces.emplace_back(new lwo2_surface_c("Glass"));
  // Without an element that uses it "Glass" would be skipped and the limit would not be reached.
  l.surfaces[1]->lineCount = 1;
  // Starting 2000 s before time 0, every I2 frame number lies inside the timing.
  l.read(W::clip(1, W::sub("ISEQ", W().u1(5).u1(0).i2(0).u2(0).i2(-32768).i2(32767).s0("f").s0("").str()) +
                        W::sub("TIME", W().f4(-2000.0f).f4(FLT_MAX).f4(30.0f).str())));
  const std::string block = imageBlock("COLR", 1);
  // Four maps of 65536 frames, 262144 in all, still pass.
  EXPECT_EQ(l.read(W::surface("Hull", block + block + block + block)), nullptr);
  for (int j = 0; j < 4; ++j) {
    const sequent_map_c* map = dynamic_cast<const sequent_map_c*>(l.hull().getColorMap(j));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getFrames().size(), 65536u);
  }
  // The count carries on from one surface chunk to the next, so this fifth sequence is refused
  // although it is the first of its surface.
  EXPECT_STREQ(l.read(W::surface("Glass", block)), "Too many image sequence frames");
  EXPECT_EQ(l.surfaces[1]->getColorMap(0), nullptr);
  // As with other layers that yield no map, the slot is still taken.
  EXPECT_EQ(l.surfaces[1]->slotCount, 1);

  // The bound holds for the names too: one sequence of frames with a 2,000-character name would
  // list over 130 MB.
  layer_c names;
  names.read(W::clip(1, W::sub("ISEQ", W().u1(5).u1(0).i2(0).u2(0).i2(-32768).i2(32767).s0(std::string(2000, 'p')).s0("").str()) +
                            W::sub("TIME", W().f4(-2000.0f).f4(FLT_MAX).f4(30.0f).str())));
  // The 65536 frames alone were accepted above; here 65536 x 2000 = 131,072,000 characters are too
  // many.
  EXPECT_STREQ(names.read(W::surface("Hull", block)), "Too many image sequence frames");
  EXPECT_EQ(names.hull().getColorMap(0), nullptr);
}

// Covers the three cases a colour component can meet: an envelope with several keys becomes
// controllers, one with a single key replaces the constant value, and a missing one leaves the
// colour as it is.
TEST(Lwo2SurfaceTest, ColourEnvelopes) {
  layer_c l;
  // Red is animated by envelope 5 and green by 6. Blue would use envelope 7, which is not read.
  l.read(W::envelope(5, W::sub("KEY ", W().f4(0.0f).f4(0.2f).str()) + W::sub("KEY ", W().f4(1.0f).f4(0.6f).str())));
  l.read(W::envelope(6, W::sub("KEY ", W().f4(0.0f).f4(0.5f).str())));
  ASSERT_EQ(l.envelopes.size(), 2u);
  const std::string subs =
      W::sub("COLR", W().vec12(1.0f, 0.5f, 0.25f).u2(5).str()) + enveloped("LUMI", 0.5f) + enveloped("DIFF", 0.8f);
  EXPECT_EQ(l.read(W::surface("Hull", subs)), nullptr);
  const lwo2_surface_c& s = l.hull();

  // Green has one key of 0.5: the components become 0.5 x the factor.
  EXPECT_FLOAT_EQ(s.getAmbience().g, 0.4f);
  EXPECT_FLOAT_EQ(s.getDiffusion().g, 0.4f);
  EXPECT_FLOAT_EQ(s.getLuminosity().g, 0.25f);
  // Blue has no envelope and keeps colour x factor.
  EXPECT_FLOAT_EQ(s.getDiffusion().b, 0.2f);
  // Red has two keys: scaled copies drive luminosity, ambience and diffusion.
  ASSERT_EQ(s.countControllers(), 3);
  // No specular channel is listed: without "CLRH" the specularity does not depend on the colour.
  const int channels[] = {channel_luminosity_r, channel_ambience_r, channel_diffusion_r};
  // Luminosity is scaled by "LUMI" 0.5, ambience and diffusion both by "DIFF" 0.8.
  const float factors[] = {0.5f, 0.8f, 0.8f};
  for (int i = 0; i < 3; ++i) {
    const envelope_c* e = dynamic_cast<const envelope_c*>(s.getController(i));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getChannel(), channels[i]);
    ASSERT_EQ(e->countKeys(), 2u);
    EXPECT_FLOAT_EQ(e->getKey(1).value, 0.6f * factors[i]);
    // Scaling touches the values, not the times.
    EXPECT_FLOAT_EQ(e->getKey(1).time, 1.0f);
  }
  // The file's envelope itself is unchanged.
  EXPECT_FLOAT_EQ(l.envelopes[0].envelope.getKey(1).value, 0.6f);
}

TEST(Lwo2SurfaceTest, NormalAndBumpMaps) {
  layer_c l;
  l.read(still(1, "bump.png"));
  // An amplitude of 0 gives a bumpiness of 0, yet the image still has to be set as the normal map
  // and to take a slot.
  const std::string bump = imageBlock("BUMP", 1, W::sub("TAMP", W::f4s(0.0f) + W::u2s(0)));
  EXPECT_EQ(l.read(W::surface("Hull", enveloped("BUMP", 2.0f) + bump)), nullptr);
  ASSERT_NE(l.hull().getNormalMap(), nullptr);
  EXPECT_EQ(l.hull().getNormalMap()->getSource(0.0f).getName(), "models\\bump.png");
  EXPECT_FLOAT_EQ(l.hull().getBumpiness(), 0.0f);
  EXPECT_EQ(l.hull().slotCount, 1);

  layer_c amp;
  amp.read(still(1, "bump.png"));
  EXPECT_STREQ(amp.read(W::surface("Hull", enveloped("BUMP", 2.0f) +
                                               imageBlock("BUMP", 1, W::sub("TAMP", W::f4s(0.5f) + W::u2s(2))))),
               "Texture amplitude envelope ignored");
  // The envelope is ignored but the amplitude beside it counts: -(0.5 x 2) = -1.
  EXPECT_FLOAT_EQ(amp.hull().getBumpiness(), -1.0f);

  // The normal-map shader's block wins over the bump layer; its image index carries bit 24 and
  // its own clip is kept under that index.
  layer_c shader;
  shader.read(still(1, "bump.png"));
  const std::string inner = imageBlock("txtr", 1);
  const std::string clip = W::sub("CLIP", W::sub("STIL", W::s0s("Maps\\normal.png")));
  // The shader's data holds two parts: the texture block under TXTR and TBLK, and the image it
  // uses as a nested CLIP under IMGS.
  const std::string nmap = W::sub("NMAP", W::sub("TXTR", W::sub("TBLK", inner)) + W::sub("IMGS", clip));
  const std::string shdr = W::block("SHDR", W::channel("COLR"), W::sub("FUNC", W::s0s("normalmapshader") + nmap));
  lwo2_texture_layer_c layer;
  uint32_t channel = 0;
  // The object's clip list is passed in, so the shader's own clip lands beside the object's still
  // 1.
  EXPECT_EQ(readBlock(shdr, layer, channel, &shader.clips), nullptr);
  // The block's header says "COLR", but the channel reported is that of the texture block inside
  // the shader.
  EXPECT_EQ(channel, lwo2Tag("txtr"));
  // The inner block says image 1, which is also the index of the object's "bump.png"; bit 24 keeps
  // the two numberings apart.
  EXPECT_EQ(layer.imageIndex, 0x01000001u);
  ASSERT_NE(shader.clips.find(0x01000001u), nullptr);

  // The bump block stands first in the chunk, so the result cannot come from order alone. Getting
  // "normal.png" also shows that the shader's image 1 was not mixed up with clip 1.
  EXPECT_EQ(shader.read(W::surface("Hull", bump + shdr)), nullptr);
  ASSERT_NE(shader.hull().getNormalMap(), nullptr);
  EXPECT_EQ(shader.hull().getNormalMap()->getSource(0.0f).getName(), "models\\normal.png");
}

TEST(Lwo2SurfaceTest, TheFirstBumpAndNormalMapLayersWin) {
  layer_c l;
  l.read(still(1, "first.png"));
  l.read(still(2, "second.png"));
  EXPECT_EQ(l.read(W::surface("Hull", imageBlock("BUMP", 1) + imageBlock("BUMP", 2))), nullptr);
  ASSERT_NE(l.hull().getNormalMap(), nullptr);
  EXPECT_EQ(l.hull().getNormalMap()->getSource(0.0f).getName(), "models\\first.png");
  // The bump layer and the last normal-map layer both name "second.png", so "first.png" can come
  // only from the first normal-map layer. It wins over a bump layer read earlier.
  EXPECT_EQ(l.read(W::surface("Hull", imageBlock("BUMP", 2) + imageBlock("txtr", 1) + imageBlock("txtr", 2))), nullptr);
  ASSERT_NE(l.hull().getNormalMap(), nullptr);
  EXPECT_EQ(l.hull().getNormalMap()->getSource(0.0f).getName(), "models\\first.png");
}

TEST(Lwo2SurfaceTest, NestedShaderBlocksEndAtADepth) {
  // Each level is a shader block whose normal-map data holds the next; the innermost is an image.
  std::string block = imageBlock("txtr", 5);
  // Wraps the image block 40 levels deep. A reader that followed nested blocks without a limit
  // could be driven into ever deeper recursion by the file's data.
  for (int level = 0; level < 40; ++level) {
    const std::string nmap = W::sub("NMAP", W::sub("TXTR", W::sub("TBLK", block)));
    block = W::block("SHDR", W::channel("txtr"), W::sub("FUNC", W::s0s("NormalMapShader") + nmap));
  }
  lwo2_texture_layer_c layer;
  uint32_t channel = 0;
  // Stopping at the limit is not reported as an error.
  EXPECT_EQ(readBlock(block, layer, channel), nullptr);
  EXPECT_EQ(channel, lwo2Tag("txtr"));
  // The inner index stays at its default 0 and gets the shader bit, which leaves the bit alone
  // instead of the 5 in the innermost block.
  EXPECT_EQ(layer.imageIndex, LWO2_SHADER_IMAGE_BIT);  // the image lies deeper than is read
}

TEST(Lwo2SurfaceTest, CommentScripts) {
  layer_c l;
  // The comment text is run as a script on the surface being read. The error text checked below
  // shows that "this:" is put in front, so the call goes to that surface.
  EXPECT_EQ(l.read(W::surface("Hull", W::sub("CMNT", W::s0s("setOpacity(0.5)")))), nullptr);
  EXPECT_FLOAT_EQ(l.hull().getOpacity(), 0.5f);
  const char* message = l.read(W::surface("Hull", W::sub("CMNT", W::s0s("nonsense("))));
  // A script error comes back through the same return value as the reader's other messages.
  ASSERT_NE(message, nullptr);
  // Just the start is compared, which names the script; the wording of the error behind it is left
  // open.
  EXPECT_EQ(std::string(message).find("[string \"this:nonsense(\"]"), 0u) << message;
  // The reset comes first: the opacity the script set earlier is gone.
  EXPECT_FLOAT_EQ(l.hull().getOpacity(), 1.0f);
}

TEST(Lwo2SurfaceTest, BlockAttributes) {
  struct case_c {
    const char* what;
    std::string attributes;
    std::string header;
    const char* message;
    // Kind 0 is UV_MAP and 1 is PLANAR. Rows with a bad value show the fallback beside the
    // message: an unsupported projection becomes planar, and axis 3 is held at 2.
    int kind, axis, blend;
    // The second wrap mode decides: 0 then 3 clamps, 3 then 1 does not.
    bool clamping;
    std::string uvMap;
  } cases[] = {
      {"defaults", "", "", nullptr, lwo2_projection_c::PLANAR, 0, 0, false, ""},
      {"UV map", W::sub("PROJ", W::u2s(5)) + W::sub("VMAP", W::s0s("Skin")), "", nullptr, 0, 0, 0, false, "Skin"},
      {"planar ignores the VMAP name", W::sub("VMAP", W::s0s("Skin")), "", nullptr, 1, 0, 0, false, ""},
      {"front projection", W::sub("PROJ", W::u2s(4)), "", "Unsupported projection mode", 1, 0, 0, false, ""},
      {"axis 3", W::sub("AXIS", W::u2s(3)), "", "Invalid axis", 1, 2, 0, false, ""},
      {"axis 1", W::sub("AXIS", W::u2s(1)), "", nullptr, 1, 1, 0, false, ""},
      {"wrap reset, edge", W::sub("WRAP", W::u2s(0) + W::u2s(3)), "", nullptr, 1, 0, 0, true, ""},
      {"wrap edge, repeat", W::sub("WRAP", W::u2s(3) + W::u2s(1)), "", nullptr, 1, 0, 0, false, ""},
      {"opacity 3", "", W::sub("OPAC", W::u2s(3) + W::f4s(1)), nullptr, 1, 0, 1, false, ""},
      {"opacity 4", "", W::sub("OPAC", W::u2s(4) + W::f4s(1)), nullptr, 1, 0, 2, false, ""},
      {"opacity 7", "", W::sub("OPAC", W::u2s(7) + W::f4s(1)), nullptr, 1, 0, 3, false, ""},
      {"opacity 5", "", W::sub("OPAC", W::u2s(5) + W::f4s(1)), nullptr, 1, 0, 0, false, ""},
  };
  for (const case_c& c : cases) {
    lwo2_texture_layer_c layer;
    uint32_t channel = 0;
    const char* message = readBlock(imageBlock("COLR", 7, c.attributes, c.header), layer, channel);
    // EXPECT_STREQ takes null pointers and matches nullptr only with nullptr, so rows without a
    // message need no case of their own.
    EXPECT_STREQ(message, c.message) << c.what;
    EXPECT_EQ(channel, lwo2Tag("COLR")) << c.what;
    EXPECT_EQ(layer.imageIndex, 7u) << c.what;
    EXPECT_EQ(layer.projection.kind, c.kind) << c.what;
    EXPECT_EQ(layer.projection.axis, c.axis) << c.what;
    // File types 3, 4 and 7 become modes 1, 2 and 3; type 5 falls back to normal blend, 0.
    EXPECT_EQ(layer.blendMode, c.blend) << c.what;
    EXPECT_EQ(layer.clamping != 0, c.clamping) << c.what;
    EXPECT_EQ(layer.uvMapName, c.uvMap) << c.what;
  }

  // The texture map's children, wrap amounts, filtering and the reference object.
  const std::string tmap = W::sub("TMAP", W::sub("CNTR", W().vec12(1, 2, 3).str()) + W::sub("SIZE", W().vec12(2, 2, 2).str()) +
                                              W::sub("ROTA", W().vec12(0.5f, 0, 0).str()) + W::sub("OREF", W::s0s("(NONE)")));
  lwo2_texture_layer_c layer;
  uint32_t channel = 0;
  readBlock(imageBlock("COLR", 1, tmap + W::sub("WRPW", W::f4s(2.0f)) + W::sub("PIXB", W::u2s(1))), layer, channel);
  EXPECT_FLOAT_EQ(layer.projection.centre.z, 3.0f);
  EXPECT_FLOAT_EQ(layer.projection.size.x, 2.0f);
  EXPECT_FLOAT_EQ(layer.projection.rotation.x, 0.5f);
  EXPECT_FLOAT_EQ(layer.projection.wrapWidth, 2.0f);
  // "PIXB" turns filtering on here, and "AAST" does the same for the second layer below.
  EXPECT_TRUE(layer.filtering);
  // The name "(NONE)" in the file stands for no reference object and is stored as an empty name.
  EXPECT_EQ(layer.referenceObject, "");
  lwo2_texture_layer_c other;
  readBlock(imageBlock("COLR", 1, W::sub("TMAP", W::sub("OREF", W::s0s("Ship"))) + W::sub("WRPH", W::f4s(3.0f)) +
                                      W::sub("AAST", W::u2s(1))),
            other, channel);
  EXPECT_EQ(other.referenceObject, "Ship");
  // Setting the height amount leaves the width amount at its default of 1.
  EXPECT_FLOAT_EQ(other.projection.wrapWidth, 1.0f);
  EXPECT_FLOAT_EQ(other.projection.wrapHeight, 3.0f);
  EXPECT_TRUE(other.filtering);

  // A disabled block keeps the record's defaults but reports its channel.
  lwo2_texture_layer_c off;
  readBlock(imageBlock("BUMP", 1, W::sub("PROJ", W::u2s(2)), W::sub("ENAB", W::u2s(0))), off, channel);
  // The variable still held "COLR" from the blocks above, so "BUMP" shows that a disabled block
  // writes its channel too.
  EXPECT_EQ(channel, lwo2Tag("BUMP"));
  // Image 1 and projection 2 are in the block's data, but a disabled block's attributes are not
  // taken over.
  EXPECT_EQ(off.imageIndex, 0u);
  EXPECT_EQ(off.projection.kind, lwo2_projection_c::UV_MAP);
}

TEST(Lwo2EnvelopeTest, BehavioursKeysAndSpans) {
  lwo2_envelope_list_t envelopes;
  auto read = [&](const std::string& _subs) {
    chunk_c c(W::envelope(9, _subs));
    return readLwo2Envelope(c.cursor, envelopes);
  };
  // The keys come in reverse order of time, and the span follows the key at time 1. It still goes
  // to the key at time 2, because a span belongs to the latest key and not to the one read last.
  EXPECT_EQ(read(W::sub("PRE ", W::u2s(2)) + W::sub("POST", W::u2s(7)) + W::sub("KEY ", W().f4(2).f4(5).str()) +
                 W::sub("KEY ", W().f4(1).f4(4).str()) + W::sub("SPAN", W().id4("BEZI").f4(0.1f).f4(0.2f).str())),
            nullptr);
  ASSERT_EQ(envelopes.size(), 1u);
  const envelope_c& e = envelopes[0].envelope;
  EXPECT_EQ(envelopes[0].index, 9u);
  EXPECT_EQ(e.getName(), "(envelope)");
  EXPECT_EQ(e.getPreBehaviour(), 2);
  // The file's 7 is not a known behaviour and becomes 1, constant.
  EXPECT_EQ(e.getPostBehaviour(), 1);
  ASSERT_EQ(e.countKeys(), 2u);
  EXPECT_FLOAT_EQ(e.getKey(0).time, 1.0f);
  const envelope_key_c& last = e.getKey(1);
  EXPECT_FLOAT_EQ(last.value, 5.0f);
  EXPECT_EQ(last.shape, 1);
  EXPECT_FLOAT_EQ(last.parameters[0], 0.1f);
  EXPECT_FLOAT_EQ(last.parameters[1], 0.2f);
  // The span gives two parameters; the rest are 0.
  EXPECT_FLOAT_EQ(last.parameters[2], 0.0f);

  struct case_c {
    std::string span;
    int shape;
    float tension;
  } spans[] = {
      {W().id4("TCB ").f4(0.5f).f4(0).f4(0).str(), 0, 0.5f},
      {W().id4("LINE").str(), 3, 0.7f},
      {W().id4("STEP").str(), 4, 0.7f},
      {W().id4("BEZ2").f4(1).f4(2).f4(3).f4(4).str(), 2, 0.7f},
      {W().id4("XXXX").str(), 0, 0.0f},
  };
  for (const case_c& c : spans) {
    // Reading appends to the list, so without the clear envelopes[0] would still be the one from
    // the row before.
    envelopes.clear();
    // A first span with tension 0.7 goes before the one under test. The row then shows what the
    // second span leaves: line, step and Bezier keep the 0.7, "TCB " overwrites it, and an unknown
    // type resets shape and tension to 0.
    read(W::sub("KEY ", W().f4(0).f4(1).str()) + W::sub("SPAN", W().id4("TCB ").f4(0.7f).f4(0).f4(0).str()) +
         W::sub("SPAN", c.span));
    EXPECT_EQ(envelopes[0].envelope.getKey(0).shape, c.shape) << c.span;
    EXPECT_FLOAT_EQ(envelopes[0].envelope.getKey(0).tension, c.tension) << c.span;
  }

  // Every behaviour value: 0, 2, 3, 4 and 5 are kept, the others are constant (1).
  for (unsigned value = 0; value < 8; ++value) {
    envelopes.clear();
    read(W::sub("PRE ", W::u2s(value)) + W::sub("POST", W::u2s(value)));
    const int expected = value == 0 || (value >= 2 && value <= 5) ? int(value) : 1;
    EXPECT_EQ(envelopes[0].envelope.getPreBehaviour(), expected) << value;
    EXPECT_EQ(envelopes[0].envelope.getPostBehaviour(), expected) << value;
  }

  // "TCB " reads all three values; "HERM" is shape 1 like "BEZI", and its missing parameters are
  // 0 even where an earlier span set them.
  envelopes.clear();
  read(W::sub("KEY ", W().f4(0).f4(1).str()) + W::sub("SPAN", W().id4("TCB ").f4(0.1f).f4(0.2f).f4(0.3f).str()));
  EXPECT_FLOAT_EQ(envelopes[0].envelope.getKey(0).continuity, 0.2f);
  EXPECT_FLOAT_EQ(envelopes[0].envelope.getKey(0).bias, 0.3f);
  envelopes.clear();
  read(W::sub("KEY ", W().f4(0).f4(1).str()) + W::sub("SPAN", W().id4("BEZ2").f4(1).f4(2).f4(3).f4(4).str()) +
       W::sub("SPAN", W().id4("HERM").f4(5).str()));
  const envelope_key_c& hermite = envelopes[0].envelope.getKey(0);
  EXPECT_EQ(hermite.shape, 1);
  EXPECT_FLOAT_EQ(hermite.parameters[0], 5.0f);
  EXPECT_FLOAT_EQ(hermite.parameters[1], 0.0f);
  EXPECT_FLOAT_EQ(hermite.parameters[3], 0.0f);

  envelopes.clear();
  // A span before the first key gives a message, but reading goes on and the key behind it is
  // kept.
  EXPECT_STREQ(read(W::sub("SPAN", W().id4("LINE").str()) + W::sub("KEY ", W().f4(0).f4(1).str())), "Key not found");
  EXPECT_EQ(envelopes[0].envelope.countKeys(), 1u);

  // Of keys at the latest time the one read last is last: it takes the span, also after an
  // earlier key read later.
  envelopes.clear();
  read(W::sub("KEY ", W().f4(3).f4(1).str()) + W::sub("KEY ", W().f4(3).f4(2).str()) + W::sub("KEY ", W().f4(1).f4(3).str()) +
       W::sub("SPAN", W().id4("STEP").str()));
  const envelope_c& equal = envelopes[0].envelope;
  ASSERT_EQ(equal.countKeys(), 3u);
  // Sorted by time: the key at 1 with value 3, then the two at time 3 in the order they were read,
  // values 1 and 2. The step shape 4 goes to the last of them.
  const float values[] = {3, 1, 2};
  const int shapes[] = {0, 0, 4};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(equal.getKey(k).value, values[k]) << k;
    EXPECT_EQ(equal.getKey(k).shape, shapes[k]) << k;
  }
}

TEST(Lwo2ClipTest, ReadingAndCrossReferences) {
  lwo2_clip_list_c clips;
  auto read = [&](uint32_t _index, const std::string& _subs) {
    chunk_c c(W::clip(_index, _subs));
    return readLwo2Clip(c.cursor.readU4(), clips, c.cursor);
  };
  // A clip without an image definition is not added to the list, so no later block can find it.
  EXPECT_STREQ(read(1, W::sub("TIME", W().f4(1).f4(2).f4(3).str())), "Unsupported image definition");
  EXPECT_EQ(clips.size(), 0u);
  EXPECT_EQ(read(1, W::sub("STIL", W::s0s("C:/Images/wood.png"))), nullptr);
  // This clip takes its image from clip 1 but has a timing of its own.
  EXPECT_EQ(read(2, W::sub("XREF", W().u4(1).s0("Ref").str()) + W::sub("TIME", W().f4(1).f4(2).f4(24).str())), nullptr);
  // Clip 4 does not exist yet: a reference is just stored while reading and is followed later by
  // resolveLwo2Clip().
  EXPECT_EQ(read(3, W::sub("XREF", W().u4(4).str())), nullptr);
  EXPECT_EQ(read(4, W::sub("XREF", W().u4(3).str())), nullptr);
  // A truncated sub-chunk is left out.
  stream_capture_c err(std::cerr);
  EXPECT_EQ(read(5, W::sub("STIL", W::s0s("a.png")) + W::sub("TIME", W().f4(1).f4(2).str())), nullptr);

  lwo2_clip_c clip;
  ASSERT_TRUE(resolveLwo2Clip(clip, clips, 2));
  // The image comes from clip 1, with the drive cut off and the slashes turned round, while the
  // three timing values below come from clip 2, the one asked for.
  EXPECT_EQ(clip.stillPath, "\\Images\\wood.png");
  EXPECT_FLOAT_EQ(clip.startTime, 1.0f);
  EXPECT_FLOAT_EQ(clip.duration, 2.0f);
  EXPECT_FLOAT_EQ(clip.frameRate, 24.0f);
  ASSERT_TRUE(resolveLwo2Clip(clip, clips, 5));
  // "TIME" holds two of its three numbers, so the whole sub-chunk is dropped and the default rate
  // of 30 stays.
  EXPECT_FLOAT_EQ(clip.frameRate, 30.0f);

  lwo2_clip_c untouched;
  untouched.stillPath = "kept";
  // A circle of references has to end in failure instead of an endless walk, and on failure the
  // output clip is left as it was.
  EXPECT_FALSE(resolveLwo2Clip(untouched, clips, 3));  // 3 and 4 refer to each other
  EXPECT_FALSE(resolveLwo2Clip(untouched, clips, 9));
  EXPECT_EQ(untouched.stillPath, "kept");

  // A long chain is followed without recursion.
  lwo2_clip_list_c chain;
  lwo2_clip_c link;
  for (uint32_t i = 1; i < 100000; ++i) {
    link.index = i;
    link.crossReference = i + 1;
    chain.append(link);
  }
  link.index = 100000;
  // A cross reference of 0 means none, which ends the chain of 100,000 clips here.
  link.crossReference = 0;
  link.stillPath = "end.png";
  chain.append(link);
  // One stack frame for each link could exhaust the stack at this length.
  ASSERT_TRUE(resolveLwo2Clip(clip, chain, 1));
  EXPECT_EQ(clip.stillPath, "end.png");
}

TEST(Lwo2ClipTest, SequenceFrames) {
  lwo2_clip_c clip;
  clip.prefix = "Images\\seq";
  clip.suffix = ".tga";
  clip.digits = 2;
  clip.firstFrame = 1;
  clip.lastFrame = 10;
  clip.startTime = 0.1f;
  std::vector<texture_source_c> frames = listImageSequenceFrames(clip, "");
  // The rate is the default 30: trunc(0.1 x 30 + 0.5) = 3, so frames 3 to 10 are listed, 8 in all.
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames[0].getName(), "seq03.tga");
  clip.duration = 0.2f;  // until frame trunc(0.3 x 30 + 0.5) - 1 = 8
  // Frames 3 to 8 remain, which is 6.
  EXPECT_EQ(listImageSequenceFrames(clip, "").size(), 6u);

  // Times that fall on half a frame round up: 0.05 s x 30 = 1.5, so the first frame is
  // trunc(1.5 + 0.5) = 2; (0 + 0.25 s) x 30 = 7.5, so the last is trunc(7.5 + 0.5) - 1 = 7.
  const struct {
    float start, duration;
    const char* first;
    // First row: frames 2 to 10 make 9. Second row: the start gives trunc(0.5) = 0, which is
    // raised to firstFrame 1, so 1 to 7 make 7.
    size_t count;
  } halves[] = {{0.05f, FLT_MAX, "seq02.tga", 9}, {0.0f, 0.25f, "seq01.tga", 7}};
  for (const auto& h : halves) {
    clip.startTime = h.start;
    clip.duration = h.duration;
    frames = listImageSequenceFrames(clip, "");
    ASSERT_EQ(frames.size(), h.count) << h.start;
    EXPECT_EQ(frames[0].getName(), h.first) << h.start;
  }

  // Converting a NaN or a float outside the integer's range to an integer is undefined behaviour
  // in C++, so the listing has to bound these values first. The test fixes no exact list for them,
  // just that it never exceeds the 65536 numbers between the first and last frame.
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, std::numeric_limits<float>::infinity()};
  for (float t : odd) {
    lwo2_clip_c c;
    c.prefix = "f";
    c.firstFrame = -32768;
    c.lastFrame = 32767;
    c.startTime = t;
    const size_t n = listImageSequenceFrames(c, "").size();
    EXPECT_LE(n, 65536u) << t;
    c.startTime = 0.0f;
    // The same odd values now go into the rate, with a normal start time.
    c.frameRate = t;
    EXPECT_LE(listImageSequenceFrames(c, "").size(), 65536u) << t;
  }
  // Slashes inside the directory are turned round too, not just the one that joins it to the name.
  EXPECT_EQ(joinModelDirectory("models/planes", "wood.png"), "models\\planes\\wood.png");
}

}  // namespace
