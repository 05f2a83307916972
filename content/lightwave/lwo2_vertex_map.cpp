/*
 * Decodes one vertex-map chunk of a LightWave layer and merges its entries into the layer's named
 * maps. The type tag and dimension come first and decide which reader runs. Colour, UV and weight
 * maps share one template path, which takes a small function for the values of a single entry,
 * while morph maps have their own loop because their entries carry no polygon. Entries are
 * gathered in a local vector and join the map list only when the whole chunk was read, so a chunk
 * that ends early leaves the maps untouched.
 */
#include "content/lightwave/lwo2_vertex_map.h"

#include "foundation/text/string.h"

const char* const LWO2_INVALID_UV_DIMENSION = "Invalid UV mapping dimension";
const char* const LWO2_INVALID_RGB_DIMENSION = "Invalid RGB mapping dimension";
const char* const LWO2_INVALID_RGBA_DIMENSION = "Invalid RGBA mapping dimension";
const char* const LWO2_INVALID_WEIGHT_DIMENSION = "Invalid weight mapping dimension";
const char* const LWO2_INVALID_MORPH_DIMENSION = "Invalid vertex displacement mapping dimension";
const char* const LWO2_INVALID_DISCONTINUOUS_TYPE = "Invalid discontinuous vertex mapping type";

namespace {

constexpr uint32_t TXUV = lwo2Tag("TXUV");
using lwo2_tag::RGB;
using lwo2_tag::RGBA;
using lwo2_tag::WGHT;
constexpr uint32_t MORF = lwo2Tag("MORF");
constexpr uint32_t SPOT = lwo2Tag("SPOT");

// The returned reference points into _maps and holds only until the next append to that list.
template <class Map>
Map& findOrAppend(std::vector<Map>& _maps, const std::string& _name) {
  for (Map& m : _maps)
    if (equalsNoCase(m.name, _name)) return m;
  _maps.emplace_back(_name);
  return _maps.back();
}

// Reads the rest of the chunk as entries; false, with _entries incomplete, when the chunk ends
// inside one. _readValues fills the values of one entry.
template <class Entry, class ReadValues>
bool readEntries(lwo2_chunk_c& _chunk, bool _discontinuous, std::vector<Entry>& _entries, ReadValues _readValues) {
  while (_chunk.hasLeft()) {
    Entry e{};
    e.point = _chunk.readVX();
    e.polygon = _discontinuous ? _chunk.readVX() : 0;
    _readValues(e);
    // Tested before the entry is stored, so values read past the end of the chunk never reach the
    // list.
    if (_chunk.hasFailed()) return false;
    _entries.push_back(e);
  }
  return true;
}

// Reads the name and the entries, then adds both to the map list; nothing is added when the chunk
// ends inside the name or an entry.
template <class Entry, class ReadValues>
void readMap(lwo2_chunk_c& _chunk, bool _discontinuous, std::vector<lwo2_vertex_map_c<Entry>>& _maps,
             ReadValues _readValues) {
  const std::string name = _chunk.readS0();
  std::vector<Entry> entries;
  if (_chunk.hasFailed() || !readEntries(_chunk, _discontinuous, entries, _readValues)) return;
  lwo2_vertex_map_c<Entry>& map = findOrAppend(_maps, name);
  std::vector<Entry>& target = _discontinuous ? map.discontinuous : map.continuous;
  // Appended rather than assigned: a second chunk of the same name adds to the first, and "VMAP"
  // and "VMAD" chunks of one name fill the two lists of one map.
  target.insert(target.end(), entries.begin(), entries.end());
}

}  // namespace

const char* readLwo2VertexMap(lwo2_chunk_c& _chunk, bool _discontinuous, lwo2_vertex_maps_c& _maps) {
  const uint32_t type = _chunk.readID4();
  const unsigned dimension = _chunk.readU2();
  if (_chunk.hasFailed()) return nullptr;
  if (_discontinuous && (type == MORF || type == SPOT)) return LWO2_INVALID_DISCONTINUOUS_TYPE;

  if (type == TXUV) {
    if (dimension != 2) return LWO2_INVALID_UV_DIMENSION;
    readMap(_chunk, _discontinuous, _maps.uvMaps, [&](lwo2_uv_entry_c& _e) {
      _e.u = _chunk.readF4();
      // Flips the vertical axis: 0.25 in the file becomes 0.75.
      _e.v = 1.0f - _chunk.readF4();
    });
  } else if (type == RGB) {
    if (dimension != 3) return LWO2_INVALID_RGB_DIMENSION;
    readMap(_chunk, _discontinuous, _maps.colorMaps, [&](lwo2_color_entry_c& _e) {
      _e.r = _chunk.readF4();
      _e.g = _chunk.readF4();
      _e.b = _chunk.readF4();
      _e.a = 0.0f;
    });
  } else if (type == RGBA) {
    if (dimension != 4) return LWO2_INVALID_RGBA_DIMENSION;
    readMap(_chunk, _discontinuous, _maps.colorMaps, [&](lwo2_color_entry_c& _e) {
      _e.r = _chunk.readF4();
      _e.g = _chunk.readF4();
      _e.b = _chunk.readF4();
      _e.a = _chunk.readF4();
    });
  } else if (type == WGHT) {
    if (dimension != 1) return LWO2_INVALID_WEIGHT_DIMENSION;
    readMap(_chunk, _discontinuous, _maps.weightMaps, [&](lwo2_weight_entry_c& _e) { _e.weight = _chunk.readF4(); });
  } else if (type == MORF || type == SPOT) {
    if (dimension != 3) return LWO2_INVALID_MORPH_DIMENSION;
    // Only "VMAP" reaches here: morph maps have no per-polygon entries.
    const std::string name = _chunk.readS0();
    if (_chunk.hasFailed()) return nullptr;
    std::vector<lwo2_morph_entry_c> entries;
    while (_chunk.hasLeft()) {
      lwo2_morph_entry_c e;
      e.point = _chunk.readVX();
      e.offset = _chunk.readVEC12();
      // Leaves before the map is looked up, so an incomplete chunk creates no empty morph map.
      if (_chunk.hasFailed()) return nullptr;
      entries.push_back(e);
    }
    lwo2_morph_map_c& map = findOrAppend(_maps.morphMaps, name);
    // When chunks of both types share a name, the last one read sets the flag for the entries of
    // both.
    map.relative = type == MORF;
    map.entries.insert(map.entries.end(), entries.begin(), entries.end());
  }
  // Null means no message, not that a map was added: unknown types and chunks that ended early
  // return it too.
  return nullptr;
}
