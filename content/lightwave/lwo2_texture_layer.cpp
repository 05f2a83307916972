/*
 * Turns one texture block into a layer record and the channel it applies to. The block's header is
 * read first and decides what follows: an image map fills the layer directly, while a normal-map
 * shader holds further blocks inside its own data. The block and shader readers therefore call
 * each other, passing along the same layer and channel and a depth that bounds the nesting. A null
 * result means no message; a skipped block gives it too, so it does not show that the layer was
 * filled.
 */
#include "content/lightwave/lwo2_texture_layer.h"

#include "foundation/text/string.h"

const char* const LWO2_AMPLITUDE_ENVELOPE_IGNORED = "Texture amplitude envelope ignored";
const char* const LWO2_UNSUPPORTED_PROJECTION = "Unsupported projection mode";
const char* const LWO2_INVALID_AXIS = "Invalid axis";
const char* const LWO2_NORMAL_MAP_SHADER = "NormalMapShader";

namespace {

constexpr uint32_t CHAN = lwo2Tag("CHAN");
constexpr uint32_t OPAC = lwo2Tag("OPAC");
constexpr uint32_t ENAB = lwo2Tag("ENAB");
constexpr uint32_t IMAP = lwo2Tag("IMAP");
constexpr uint32_t SHDR = lwo2Tag("SHDR");
constexpr uint32_t IMAG = lwo2Tag("IMAG");
constexpr uint32_t PROJ = lwo2Tag("PROJ");
constexpr uint32_t AXIS = lwo2Tag("AXIS");
constexpr uint32_t TMAP = lwo2Tag("TMAP");
constexpr uint32_t CNTR = lwo2Tag("CNTR");
constexpr uint32_t SIZE = lwo2Tag("SIZE");
constexpr uint32_t ROTA = lwo2Tag("ROTA");
constexpr uint32_t OREF = lwo2Tag("OREF");
constexpr uint32_t WRAP = lwo2Tag("WRAP");
constexpr uint32_t WRPW = lwo2Tag("WRPW");
constexpr uint32_t WRPH = lwo2Tag("WRPH");
using lwo2_tag::VMAP;
constexpr uint32_t AAST = lwo2Tag("AAST");
constexpr uint32_t PIXB = lwo2Tag("PIXB");
constexpr uint32_t TAMP = lwo2Tag("TAMP");
constexpr uint32_t FUNC = lwo2Tag("FUNC");
constexpr uint32_t NMAP = lwo2Tag("NMAP");
constexpr uint32_t TXTR = lwo2Tag("TXTR");
constexpr uint32_t TBLK = lwo2Tag("TBLK");
using lwo2_tag::BLOK;
constexpr uint32_t IMGS = lwo2Tag("IMGS");
using lwo2_tag::CLIP;

// Normal-map shader blocks may hold shader blocks again; deeper ones than this are not read, so a
// crafted nesting cannot exhaust the stack.
constexpr int MAX_SHADER_DEPTH = 8;

// Wrap types reset (0) and edge (3) clamp; repeat and mirror wrap.
bool clamps(unsigned _wrapType) { return _wrapType == 0 || _wrapType == 3; }

// The attributes of an image map as read, before they are turned into the layer record.
struct image_map_c {
  uint32_t image = 0;
  vec3_c centre{0.0f, 0.0f, 0.0f};
  vec3_c rotation{0.0f, 0.0f, 0.0f};
  vec3_c size{1.0f, 1.0f, 1.0f};
  float wrapWidthAmount = 1.0f;
  float wrapHeightAmount = 1.0f;
  unsigned wrapWidth = 1;
  unsigned wrapHeight = 1;
  unsigned projection = 0;
  unsigned axis = 0;
  std::string uvMapName;
  bool antialiasing = false;
  bool pixelBlending = false;
  float amplitude = 0.0f;
  std::string referenceObject;
};

void readTextureMap(lwo2_chunk_c& _tmap, image_map_c& _map) {
  for (lwo2_chunk_c sub = _tmap.nextSubChunk(); sub.getSize() != 0; sub = _tmap.nextSubChunk()) {
    switch (sub.getTag()) {
      case CNTR: _map.centre = sub.readVEC12(); break;
      case SIZE: _map.size = sub.readVEC12(); break;
      case ROTA: _map.rotation = sub.readVEC12(); break;
      case OREF: {
        const std::string name = sub.readS0();
        // The placeholder leaves the reference object's name as it was, which is empty by default.
        if (!equalsNoCase(name, "(none)")) _map.referenceObject = name;
        break;
      }
      default: break;
    }
  }
}

// The image-map attributes into the layer; the opacity type of the header gives the blend mode.
const char* readImageMap(lwo2_chunk_c& _chunk, unsigned _opacityType, lwo2_texture_layer_c& _layer) {
  const char* message = nullptr;
  // Attributes are collected first because the sub-chunks may come in any order: the UV map name
  // can precede the projection that decides whether it is kept.
  image_map_c map;
  for (lwo2_chunk_c sub = _chunk.nextSubChunk(); sub.getSize() != 0; sub = _chunk.nextSubChunk()) {
    switch (sub.getTag()) {
      case IMAG: map.image = sub.readVX(); break;
      case PROJ: map.projection = sub.readU2(); break;
      case AXIS: map.axis = sub.readU2(); break;
      case TMAP: readTextureMap(sub, map); break;
      case WRAP:
        map.wrapWidth = sub.readU2();
        map.wrapHeight = sub.readU2();
        break;
      case WRPW: map.wrapWidthAmount = sub.readF4(); break;
      case WRPH: map.wrapHeightAmount = sub.readF4(); break;
      case VMAP: map.uvMapName = sub.readS0(); break;
      case AAST: map.antialiasing = sub.readU2() != 0; break;
      case PIXB: map.pixelBlending = sub.readU2() != 0; break;
      case TAMP: {
        map.amplitude = sub.readF4();
        if (sub.readVX() != 0) message = LWO2_AMPLITUDE_ENVELOPE_IGNORED;
        break;
      }
      default: break;
    }
  }

  _layer.imageIndex = map.image;
  lwo2_projection_c& projection = _layer.projection;
  projection.centre = map.centre;
  projection.rotation = map.rotation;
  projection.size = map.size;
  _layer.uvMapName.clear();
  // Type 5 is the one case that keeps the UV map name; otherwise it stays empty, so a stray name
  // cannot stop takeSlot from sharing a slot between equal projections. Types without a case, such
  // as 4, fall back to planar with a message.
  switch (map.projection) {
    case 0: projection.kind = lwo2_projection_c::PLANAR; break;
    case 1: projection.kind = lwo2_projection_c::CYLINDRICAL; break;
    case 2: projection.kind = lwo2_projection_c::SPHERICAL; break;
    case 3: projection.kind = lwo2_projection_c::CUBIC; break;
    case 5:
      projection.kind = lwo2_projection_c::UV_MAP;
      _layer.uvMapName = map.uvMapName;
      break;
    default:
      projection.kind = lwo2_projection_c::PLANAR;
      message = LWO2_UNSUPPORTED_PROJECTION;
      break;
  }
  // The axis is unsigned, so one upper bound is enough: 0, 1 and 2 pass, 3 becomes Z. This message
  // replaces a projection or amplitude message set earlier.
  if (map.axis <= lwo2_projection_c::AXIS_Z) {
    projection.axis = int(map.axis);
  } else {
    projection.axis = lwo2_projection_c::AXIS_Z;
    message = LWO2_INVALID_AXIS;
  }
  projection.wrapWidth = map.wrapWidthAmount;
  projection.wrapHeight = map.wrapHeightAmount;
  _layer.filtering = map.antialiasing || map.pixelBlending;
  // One flag covers both directions, so both must clamp: edge (3) in width with repeat (1) in
  // height gives a wrapping image.
  _layer.clamping = clamps(map.wrapWidth) && clamps(map.wrapHeight);
  // Opacity types without a case count as normal blending. The multiply type also matters to
  // readLwo2Surface, which keeps the surface colour under such a first layer.
  switch (_opacityType) {
    case 3: _layer.blendMode = lwo2_texture_layer_c::BLEND_MULTIPLY; break;
    case 4: _layer.blendMode = lwo2_texture_layer_c::BLEND_DIVIDE; break;
    case 7: _layer.blendMode = lwo2_texture_layer_c::BLEND_ADDITIVE; break;
    default: _layer.blendMode = lwo2_texture_layer_c::BLEND_NORMAL; break;
  }
  _layer.amplitude = map.amplitude;
  _layer.referenceObject = map.referenceObject;
  return message;
}

const char* readBlock(uint32_t& _channel, lwo2_texture_layer_c& _layer, lwo2_chunk_c& _chunk,
                      lwo2_clip_list_c& _clips, int _depth);

// Follows two paths inside each NMAP: TXTR, TBLK, BLOK for layers and IMGS, CLIP for images; other
// tags are stepped over. The blocks found share one layer and channel, so values from a later one
// replace those of an earlier one. The depth is passed on unchanged, as the caller has already
// counted this level.
const char* readShaderData(uint32_t& _channel, lwo2_texture_layer_c& _layer, lwo2_chunk_c& _chunk,
                           lwo2_clip_list_c& _clips, int _depth) {
  const char* message = nullptr;
  for (lwo2_chunk_c nmap = _chunk.nextSubChunk(); nmap.getSize() != 0; nmap = _chunk.nextSubChunk()) {
    if (nmap.getTag() != NMAP) continue;
    for (lwo2_chunk_c part = nmap.nextSubChunk(); part.getSize() != 0; part = nmap.nextSubChunk()) {
      if (part.getTag() == TXTR) {
        for (lwo2_chunk_c tblk = part.nextSubChunk(); tblk.getSize() != 0; tblk = part.nextSubChunk()) {
          if (tblk.getTag() != TBLK) continue;
          for (lwo2_chunk_c blok = tblk.nextSubChunk(); blok.getSize() != 0; blok = tblk.nextSubChunk()) {
            if (blok.getTag() != BLOK) continue;
            if (const char* m = readBlock(_channel, _layer, blok, _clips, _depth)) message = m;
            // Set even if the block left the index at 0, so layerClip does not take the layer for
            // one without an image.
            _layer.imageIndex |= LWO2_SHADER_IMAGE_BIT;
          }
        }
      } else if (part.getTag() == IMGS) {
        for (lwo2_chunk_c clip = part.nextSubChunk(); clip.getSize() != 0; clip = part.nextSubChunk()) {
          if (clip.getTag() != CLIP) continue;
          if (const char* m = readLwo2Clip(_layer.imageIndex, _clips, clip)) message = m;
        }
      }
    }
  }
  return message;
}

const char* readBlock(uint32_t& _channel, lwo2_texture_layer_c& _layer, lwo2_chunk_c& _chunk,
                      lwo2_clip_list_c& _clips, int _depth) {
  lwo2_chunk_c header = _chunk.nextSubChunk();
  if (header.getSize() == 0) return nullptr;
  const uint32_t kind = header.getTag();
  // The ordinal string precedes the header's sub-chunks, so it has to be passed to reach them.
  header.skipS0();  // ordinal
  unsigned opacityType = 0;
  bool enabled = true;
  for (lwo2_chunk_c sub = header.nextSubChunk(); sub.getSize() != 0; sub = header.nextSubChunk()) {
    switch (sub.getTag()) {
      case CHAN: {
        const uint32_t channel = sub.readID4();
        // A failed read keeps the former channel; inside a shader, a readable one replaces the
        // outer block's channel.
        if (!sub.hasFailed()) _channel = channel;
        break;
      }
      case OPAC: opacityType = sub.readU2(); break;
      case ENAB: enabled = sub.readU2() != 0; break;
      default: break;
    }
  }
  // Checked after the whole header, as the enabling sub-chunk can stand anywhere in it; without
  // one the block counts as enabled.
  if (!enabled) return nullptr;

  if (kind == IMAP) return readImageMap(_chunk, opacityType, _layer);
  // Blocks at depth 0 to 7 may open shader data. A shader at depth 7 still has its blocks read at
  // depth 8, where image maps are accepted and shaders refused.
  if (kind != SHDR || _depth >= MAX_SHADER_DEPTH) return nullptr;
  const char* message = nullptr;
  for (lwo2_chunk_c sub = _chunk.nextSubChunk(); sub.getSize() != 0; sub = _chunk.nextSubChunk()) {
    if (sub.getTag() != FUNC) continue;
    const std::string server = sub.readS0();
    if (sub.hasFailed() || !equalsNoCase(server, LWO2_NORMAL_MAP_SHADER)) continue;
    if (const char* m = readShaderData(_channel, _layer, sub, _clips, _depth + 1)) message = m;
  }
  return message;
}

}  // namespace

const char* readLwo2Block(uint32_t& _channel, lwo2_texture_layer_c& _layer, lwo2_chunk_c& _chunk,
                          lwo2_clip_list_c& _clips) {
  return readBlock(_channel, _layer, _chunk, _clips, 0);
}

// Entry for shader data that is read without its enclosing block. Starting at 1 counts that block
// as already entered, so nested blocks get the same depth as through readLwo2Block.
const char* readNormalMapShaderData(uint32_t& _channel, lwo2_texture_layer_c& _layer, lwo2_chunk_c& _chunk,
                                    lwo2_clip_list_c& _clips) {
  return readShaderData(_channel, _layer, _chunk, _clips, 1);
}
