/*
 * Turns a LightWave surface chunk into the colours, flags, controllers and texture maps of a
 * surface that is already in the caller's list. Some sub-chunks write straight to the surface;
 * others gather in a working record, because the final colours depend on factors and layers that
 * may come later in the chunk. After the loop the layers' clips are looked up, then the colours
 * are computed, then the maps are built and given texture-coordinate slots. A message does not
 * stop the reading, and a later one overwrites it.
 */
#include "content/lightwave/lwo2_surface.h"

#include <algorithm>
#include <cmath>

#include "content/lightwave/lwo2_texture_layer.h"
#include "content/script/item_script.h"
#include "foundation/fs/data_file.h"
#include "foundation/text/string.h"
#include "scene/texture_map.h"

// The header's extern declarations give these constants external linkage; without that include,
// const pointers at namespace scope would be private to this file.
const char* const LWO2_LUMINOSITY_ENVELOPE_IGNORED = "Luminosity envelope ignored";
const char* const LWO2_DIFFUSE_ENVELOPE_IGNORED = "Diffuse envelope ignored";
const char* const LWO2_SPECULAR_ENVELOPE_IGNORED = "Specular envelope ignored";
const char* const LWO2_REFLECTION_ENVELOPE_IGNORED = "Reflection envelope ignored";
const char* const LWO2_TRANSPARENCY_ENVELOPE_IGNORED = "Transparency envelope ignored";
const char* const LWO2_GLOSSINESS_ENVELOPE_IGNORED = "Glossiness envelope ignored";
const char* const LWO2_BUMP_ENVELOPE_IGNORED = "Bump envelope ignored";
const char* const LWO2_ADDITIVE_ENVELOPE_IGNORED = "Additive transparency envelope ignored";
const char* const LWO2_HIGHLIGHTS_ENVELOPE_IGNORED = "Color highlights envelope ignored";
const char* const LWO2_VERTEX_COLOR_ENVELOPE_IGNORED = "Vertex coloring envelope ignored";
const char* const LWO2_UNSUPPORTED_VERTEX_COLOR_TYPE = "Unsupported vertex color map type";

namespace {

constexpr uint32_t COLR = lwo2Tag("COLR");
constexpr uint32_t LUMI = lwo2Tag("LUMI");
constexpr uint32_t DIFF = lwo2Tag("DIFF");
constexpr uint32_t SPEC = lwo2Tag("SPEC");
constexpr uint32_t REFL = lwo2Tag("REFL");
constexpr uint32_t TRAN = lwo2Tag("TRAN");
constexpr uint32_t GLOS = lwo2Tag("GLOS");
constexpr uint32_t BUMP = lwo2Tag("BUMP");
constexpr uint32_t ADTR = lwo2Tag("ADTR");
constexpr uint32_t CLRH = lwo2Tag("CLRH");
constexpr uint32_t SMAN = lwo2Tag("SMAN");
constexpr uint32_t SIDE = lwo2Tag("SIDE");
constexpr uint32_t VCOL = lwo2Tag("VCOL");
constexpr uint32_t CMNT = lwo2Tag("CMNT");
using lwo2_tag::BLOK;
using lwo2_tag::RGB;
using lwo2_tag::RGBA;
constexpr uint32_t TXTR_CHANNEL = lwo2Tag("txtr");

// Equals what readSubChunk computes for a glossiness of 0.4: 2^(10 x 0.4 + 2) = 2^6 = 64.
constexpr float DEFAULT_SHININESS = 64.0f;
constexpr int MAX_COLOR_LAYERS = material_c::COLOR_MAP_SLOTS;

// The argument order makes NaN come out as 0: the comparison inside max fails and keeps its first
// argument.
float clamp01(float _value) { return std::min(1.0f, std::max(0.0f, _value)); }

// What the sub-chunks of one "SURF" set before they are turned into the surface's colours.
struct working_c {
  color_c color{lwo2_surface_c::DEFAULT_GREY};
  float luminosity = 0.0f;
  float diffuse = 1.0f;
  float specular = 0.0f;
  float bumpStrength = 1.0f;
  uint32_t colorEnvelope = 0;  // 0 for none
  bool colorHighlights = false;
  std::vector<lwo2_texture_layer_c> colorLayers;
  bool hasBump = false;
  lwo2_texture_layer_c bump;
  bool hasNormal = false;
  lwo2_texture_layer_c normal;
};

// A value and its envelope: the value, and _ignored as the message when an envelope is named.
float readEnveloped(lwo2_chunk_c& _sub, const char* _ignored, const char*& _message) {
  // The envelope index has to be read even though its envelope is ignored: the vertex colour case
  // reads further fields after it from the same sub-chunk.
  const float value = _sub.readF4();
  if (_sub.readVX() != 0) _message = _ignored;
  return value;
}

// Clears the flags and values the chunk sets and removes the maps.
void resetSurface(lwo2_surface_c& _surface) {
  // Needed because several sub-chunks can switch a flag on but not off; without the reset a second
  // chunk of the same name would keep flags and maps of the first.
  _surface.setAdditivity(false);
  _surface.enableDoubleSidedness(false);
  _surface.enableVertexColor(false);
  _surface.enableSmoothing(false);
  _surface.setOpacity(1.0f);
  _surface.setReflectivity(0.0f);
  _surface.setShininess(DEFAULT_SHININESS);
  _surface.setBumpiness(0.0f);
  for (int slot = 0; slot < material_c::COLOR_MAP_SLOTS; ++slot) _surface.setColorMap(slot, static_cast<map_c*>(nullptr));
  _surface.setNormalMap(static_cast<map_c*>(nullptr));
}

// Reads one sub-chunk of a surface.
void readSubChunk(lwo2_chunk_c& _sub, lwo2_surface_c& _surface, working_c& _w, lwo2_clip_list_c& _clips,
                  const char*& _message) {
  switch (_sub.getTag()) {
    case COLR: {
      const vec3_c c = _sub.readVEC12();
      const uint32_t envelope = _sub.readVX();
      // Both fields are read before the check, so a cut-off sub-chunk changes neither the colour
      // nor the envelope.
      if (_sub.hasFailed()) break;
      _w.color = color_c(c.x, c.y, c.z);
      _w.colorEnvelope = envelope;
      break;
    }
    case LUMI: _w.luminosity = readEnveloped(_sub, LWO2_LUMINOSITY_ENVELOPE_IGNORED, _message); break;
    case DIFF: _w.diffuse = readEnveloped(_sub, LWO2_DIFFUSE_ENVELOPE_IGNORED, _message); break;
    case SPEC: _w.specular = readEnveloped(_sub, LWO2_SPECULAR_ENVELOPE_IGNORED, _message); break;
    case REFL:
      _surface.setReflectivity(clamp01(readEnveloped(_sub, LWO2_REFLECTION_ENVELOPE_IGNORED, _message)));
      break;
    case TRAN:
      _surface.setOpacity(1.0f - clamp01(readEnveloped(_sub, LWO2_TRANSPARENCY_ENVELOPE_IGNORED, _message)));
      break;
    case GLOS: {
      const float g = readEnveloped(_sub, LWO2_GLOSSINESS_ENVELOPE_IGNORED, _message);
      // The exponent runs from 2 to 12 for glossiness 0 to 1, so shininess goes from 4 to 4096.
      const float shininess = std::pow(2.0f, 10.0f * g + 2.0f);
      _surface.setShininess(shininess < 0.0f ? 0.0f : shininess);
      break;
    }
    case BUMP: _w.bumpStrength = readEnveloped(_sub, LWO2_BUMP_ENVELOPE_IGNORED, _message); break;
    case ADTR:
      if (readEnveloped(_sub, LWO2_ADDITIVE_ENVELOPE_IGNORED, _message) >= 0.5f) _surface.setAdditivity(true);
      break;
    case CLRH:
      if (readEnveloped(_sub, LWO2_HIGHLIGHTS_ENVELOPE_IGNORED, _message) >= 0.5f) _w.colorHighlights = true;
      break;
    case SMAN: {
      const float angle = _sub.readF4();
      // Zero, negative and NaN angles leave smoothing as it is. The cosine is held at 0 or more,
      // so 2 radians (cosine -0.42) stores 0, like a right angle.
      if (angle > 0.0f) {
        _surface.enableSmoothing(true);
        _surface.smoothingAngle = angle;
        _surface.smoothingCosine = clamp01(std::cos(angle));
      }
      break;
    }
    case SIDE:
      if (_sub.readU2() == 3) _surface.enableDoubleSidedness(true);
      break;
    case VCOL: {
      const float intensity = readEnveloped(_sub, LWO2_VERTEX_COLOR_ENVELOPE_IGNORED, _message);
      // Written as a negated test so that NaN also ends here, before the type and name are read.
      if (!(intensity >= 0.5f)) break;
      _surface.enableVertexColor(true);
      const uint32_t type = _sub.readID4();
      const std::string name = _sub.readS0();
      if (type != RGB && type != RGBA) _message = LWO2_UNSUPPORTED_VERTEX_COLOR_TYPE;
      _surface.colorMapName = name;
      break;
    }
    case CMNT: {
      const std::string text = _sub.readS0();
      if (_sub.hasFailed()) break;
      // The script acts on the surface at once: later sub-chunks can overwrite its settings, and
      // setColors sets luminosity, ambience, diffusion and specularity after it in any case.
      if (const char* error = runSurfaceScript(text.c_str(), &_surface)) _message = error;
      break;
    }
    case BLOK: {
      // Each block starts from a fresh layer and channel 0, which matches none of the channels
      // below, so a block without a readable channel is dropped.
      lwo2_texture_layer_c layer;
      uint32_t channel = 0;
      if (const char* m = readLwo2Block(channel, layer, _sub, _clips)) _message = m;
      if (channel == COLR) {
        if (_w.colorLayers.size() < size_t(MAX_COLOR_LAYERS)) _w.colorLayers.push_back(layer);
      } else if (channel == BUMP) {
        if (!_w.hasBump) _w.bump = layer;
        _w.hasBump = true;
      } else if (channel == TXTR_CHANNEL) {
        if (!_w.hasNormal) _w.normal = layer;
        _w.hasNormal = true;
      }
      break;
    }
    default: break;
  }
}

// The clip of a layer's image; an empty clip when the index is none or not found.
lwo2_clip_c layerClip(const lwo2_texture_layer_c& _layer, const lwo2_clip_list_c& _clips) {
  lwo2_clip_c clip;
  if (_layer.imageIndex != 0) resolveLwo2Clip(clip, _clips, _layer.imageIndex);
  return clip;
}

// One component of a colour driven by the colour envelope: two or more keys add a scaled copy as
// a controller of the channel; one key sets the component to key value x factor.
void applyColorEnvelope(lwo2_surface_c& _surface, const envelope_c& _envelope, int _channel, float _factor) {
  if (_envelope.countKeys() >= 2) {
    // The same envelope serves several channels with different factors, so a copy is scaled and
    // the shared one stays unchanged. Nothing here deletes the copy after handing it over. A
    // single key of 0.5 with factor 0.8 sets the component to 0.4; with no keys it stays as
    // setColors left it.
    envelope_c* copy = new envelope_c(_envelope);
    copy->scaleKeys(1.0f, 0.0f, _factor, 0.0f);
    copy->setChannel(_channel);
    _surface.addController(copy);
  } else if (_envelope.countKeys() == 1) {
    *_surface.getChannelMember(_channel) = _envelope.getKey(0).value * _factor;
  }
}

color_c scaled(const color_c& _c, float _f) { return color_c(_c.r * _f, _c.g * _f, _c.b * _f); }

// Starts from greys of the factors and tints them with the surface colour unless a texture
// replaces it. Colour (1, 0.5, 0) with diffuse 0.8 gives a diffusion of (0.8, 0.4, 0), or (0.8,
// 0.8, 0.8) when replaced. These values must be set before the envelopes are applied, since a
// one-key envelope overwrites single components.
void setColors(lwo2_surface_c& _surface, const working_c& _w, bool _replaced, const lwo2_envelope_list_t& _envelopes) {
  const float L = _w.luminosity, D = _w.diffuse, S = _w.specular;
  _surface.setLuminosity(color_c(L, L, L));
  _surface.setAmbience(color_c(D, D, D));
  _surface.setDiffusion(color_c(D, D, D));
  _surface.setSpecularity(color_c(S, S, S));
  if (!_replaced) {
    _surface.setLuminosity(scaled(_w.color, L));
    _surface.setAmbience(scaled(_w.color, D));
    _surface.setDiffusion(scaled(_w.color, D));
  }
  if (_w.colorHighlights) _surface.setSpecularity(scaled(_w.color, S));
  if (_w.colorEnvelope == 0) return;
  // The red, green and blue envelopes have consecutive indices: 7 means 7, 8 and 9. A missing one
  // leaves its component constant. Adding c to a channel relies on the same order there.
  for (int c = 0; c < 3; ++c) {
    const lwo2_envelope_c* e = findLwo2Envelope(_envelopes, _w.colorEnvelope + uint32_t(c));
    if (!e) continue;
    if (!_replaced) {
      applyColorEnvelope(_surface, e->envelope, channel_luminosity_r + c, L);
      applyColorEnvelope(_surface, e->envelope, channel_ambience_r + c, D);
      applyColorEnvelope(_surface, e->envelope, channel_diffusion_r + c, D);
    }
    if (_w.colorHighlights) applyColorEnvelope(_surface, e->envelope, channel_specularity_r + c, S);
  }
}

// The texture-coordinate slot of a layer: without a shader, the last slot in use with an equal
// projection and UV map name; otherwise (or with no match) a new slot. -1 when all are in use.
int takeSlot(lwo2_surface_c& _surface, const lwo2_texture_layer_c& _layer) {
  int slot = -1;
  if (!_surface.getShader()) {
    for (int i = 0; i < _surface.slotCount; ++i)
      if (_surface.projections[i] == _layer.projection && equalsNoCase(_surface.uvMapNames[i], _layer.uvMapName))
        slot = i;
  }
  if (slot >= 0) return slot;
  if (_surface.slotCount >= lwo2_surface_c::UV_SLOTS) return -1;
  slot = _surface.slotCount++;
  _surface.projections[slot] = _layer.projection;
  _surface.uvMapNames[slot] = _layer.uvMapName;
  return slot;
}

// Image names come from the object file: one that leads out of the data root gives no map (and
// one log line).
still_map_c* stillMap(const std::string& _directory, const lwo2_clip_c& _clip) {
  const std::string path = joinModelDirectory(_directory, lwo2BareFileName(_clip.stillPath));
  return acceptDataPath(path) ? new still_map_c(texture_source_c(path)) : nullptr;
}

sequent_map_c* sequenceMap(const std::string& _directory, const lwo2_clip_c& _clip) {
  std::vector<texture_source_c> frames = listImageSequenceFrames(_clip, _directory);
  const bool inside = std::all_of(frames.begin(), frames.end(),
                                  [](const texture_source_c& _frame) { return acceptDataPath(_frame.getName()); });
  if (!inside) return nullptr;
  sequent_map_c* sequence = new sequent_map_c(std::move(frames));
  sequence->setFirstFrame(_clip.frameOffset);
  sequence->setFrameRate(_clip.frameRate < 0.0f ? 0.0f : _clip.frameRate);
  sequence->setLooping(_clip.loop != 0);
  return sequence;
}

void setMapOptions(map_c& _map, int _slot, const lwo2_texture_layer_c& _layer) {
  _map.setTextureCoordinateSet(_slot);
  _map.setBlendMode(_layer.blendMode);
  _map.setLinearFiltering(_layer.filtering != 0);
  _map.setWrapping(!_layer.clamping);
}

// Colour clips run parallel to the colour layers, so _colorClips must hold one entry per layer. A
// layer claims its texture-coordinate slot before its image is tried, and keeps that slot even if
// it ends up without a map.
void setMaps(lwo2_surface_c& _surface, const working_c& _w, const std::vector<lwo2_clip_c>& _colorClips,
             const lwo2_clip_c& _bumpClip, const lwo2_clip_c& _normalClip, const std::string& _directory,
             lwo2_clip_list_c& _clips, const char*& _message) {
  _surface.slotCount = 0;
  for (size_t j = 0; j < _w.colorLayers.size(); ++j) {
    const lwo2_texture_layer_c& layer = _w.colorLayers[j];
    const lwo2_clip_c& clip = _colorClips[j];
    const int slot = takeSlot(_surface, layer);
    map_c* map = nullptr;
    if (!clip.stillPath.empty()) {
      map = stillMap(_directory, clip);
    } else if (!clip.prefix.empty() || !clip.suffix.empty()) {
      // The clip list has to grant the frame count and the bound on the names before the frames
      // are listed, so a refused sequence is dropped before its names are built. The remaining
      // layers go on.
      if (!_clips.takeFrames(countImageSequenceFrames(clip), boundImageSequenceNames(clip, _directory))) {
        _message = LWO2_TOO_MANY_FRAMES;
        continue;
      }
      map = sequenceMap(_directory, clip);
    }
    if (!map) continue;
    setMapOptions(*map, slot, layer);
    // Uses the layer's own index, so a layer without a map leaves a gap rather than moving later
    // maps down.
    _surface.setColorMap(int(j), map);
  }

  const lwo2_texture_layer_c* layer = nullptr;
  const lwo2_clip_c* clip = nullptr;
  // A normal layer wins over a bump layer even when its clip turns out to name no still image; the
  // bump layer is no fallback then.
  if (_w.hasNormal) {
    layer = &_w.normal;
    clip = &_normalClip;
  } else if (_w.hasBump) {
    layer = &_w.bump;
    clip = &_bumpClip;
  }
  if (!layer) return;
  const int slot = takeSlot(_surface, *layer);
  if (clip->stillPath.empty()) return;
  map_c* map = stillMap(_directory, *clip);
  if (!map) return;
  // For a bump amplitude of 0.8 and a strength of 0.5 the bumpiness is -0.4; with a normal layer
  // the value is left alone.
  if (!_w.hasNormal) _surface.setBumpiness(-(_w.bump.amplitude * _w.bumpStrength));
  setMapOptions(*map, slot, *layer);
  _surface.setNormalMap(map);
}

}  // namespace

// Returns null both when all went well and when the chunk was skipped, so null does not prove that
// the surface changed. The counts in the records must be filled beforehand, because they decide
// whether the surface is in use.
const char* readLwo2Surface(const std::string& _directory, lwo2_surface_list_t& _surfaces,
                            const lwo2_envelope_list_t& _envelopes, lwo2_clip_list_c& _clips, lwo2_chunk_c& _chunk) {
  const std::string name = _chunk.readS0();
  if (_chunk.hasFailed()) return nullptr;
  lwo2_surface_c* surface = nullptr;
  for (const std::unique_ptr<lwo2_surface_c>& s : _surfaces)
    if (equalsNoCase(s->getName(), name)) {
      surface = s.get();
      break;
    }
  if (!surface || (surface->pointCount == 0 && surface->lineCount == 0 && surface->triangleCount == 0)) return nullptr;
  _chunk.skipS0();  // the parent surface is not used

  resetSurface(*surface);
  working_c w;
  const char* message = nullptr;
  for (lwo2_chunk_c sub = _chunk.nextSubChunk(); sub.getSize() != 0; sub = _chunk.nextSubChunk())
    readSubChunk(sub, *surface, w, _clips, message);

  std::vector<lwo2_clip_c> colorClips;
  // Clips are looked up after the loop, when the blocks have all been read, since normal-map
  // shader blocks can bring clips of their own.
  for (const lwo2_texture_layer_c& layer : w.colorLayers) colorClips.push_back(layerClip(layer, _clips));
  const lwo2_clip_c bumpClip = w.hasBump ? layerClip(w.bump, _clips) : lwo2_clip_c();
  const lwo2_clip_c normalClip = w.hasNormal ? layerClip(w.normal, _clips) : lwo2_clip_c();

  // Judged by the first colour layer alone: its image hides the surface colour unless it
  // multiplies, in which case the colour stays as the other factor. What counts is that the clip
  // names an image, not that a map is made from it later.
  const bool replaced = !colorClips.empty() && colorClips[0].namesImage() &&
                        w.colorLayers[0].blendMode != lwo2_texture_layer_c::BLEND_MULTIPLY;
  setColors(*surface, w, replaced, _envelopes);
  setMaps(*surface, w, colorClips, bumpClip, normalClip, _directory, _clips, message);
  return message;
}
