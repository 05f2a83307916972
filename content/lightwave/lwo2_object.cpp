/*
 * Turns the chunks of a LightWave object into engine geometry, one layer at a time. In both
 * loading paths startLayer() empties the object, readChunk() collects chunks into a lwo2_layer_c
 * and finishLayer() builds from it. readLwo2Chunks() walks the whole file for one layer number,
 * while loadLwo2Layers() indexes the chunks once and replays for each layer its own and the shared
 * ones. File order matters in both, because the current layer and polygon type set by one chunk
 * decide whether later ones are read.
 */
#include "content/lightwave/lwo2_object.h"

#include <algorithm>
#include <iterator>

#include "content/lightwave/lwo2_build.h"
#include "content/lightwave/lwo2_layers.h"
#include "foundation/fs/fs_file.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"

namespace {

using lwo2_tag::LAYR;
constexpr uint32_t PNTS = lwo2Tag("PNTS");
constexpr uint32_t POLS = lwo2Tag("POLS");
constexpr uint32_t PTAG = lwo2Tag("PTAG");
using lwo2_tag::VMAP;
using lwo2_tag::VMAD;
constexpr uint32_t TAGS = lwo2Tag("TAGS");
using lwo2_tag::SURF;
using lwo2_tag::CLIP;
constexpr uint32_t ENVL = lwo2Tag("ENVL");
using lwo2_tag::FACE;

void clearObject(geom_object_c& _object) {
  while (model_c* model = _object.getModel(0)) delete _object.removeModel(model);
  while (surface_c* surface = _object.getSurface(0)) delete _object.removeSurface(surface);
}

// Hands one top-level chunk to its reader under the layer filters; returns the reader's message.
const char* readChunk(lwo2_layer_c& _layer, geom_object_c& _object, lwo2_chunk_c& _chunk) {
  // Geometry counts only while the current layer is the requested one. "PTAG" and "VMAD" also need
  // the layer's latest "POLS" chunk to have been of type "FACE"; polygons of other types are not
  // collected, so there would be nothing for their polygon numbers to refer to.
  const bool requested = _layer.current == _layer.requested;
  const bool faces = requested && _layer.polygonType == FACE;
  switch (_chunk.getTag()) {
    case LAYR: {
      std::string name;
      vec3_c pivot;
      const int number = readLwo2Layer(_chunk, name, pivot);
      if (number < 0) return nullptr;
      // Set for every readable record, so geometry after another layer's record is skipped; an
      // unreadable record leaves the earlier number in force.
      _layer.current = number;
      if (number == _layer.requested) {
        _object.rename((objectBaseName(_layer.fileName) + ":" + name).c_str());
        _layer.name = name;
        _layer.pivot = pivot;
      }
      return nullptr;
    }
    case PNTS: return requested ? readLwo2Points(_chunk, _layer.pointGroups[0]) : nullptr;
    case POLS: {
      if (!requested) return nullptr;
      return readLwo2Polygons(_chunk, _layer.polygonGroups[0], _layer.polygonType);
    }
    case PTAG:
      return faces ? readLwo2PolygonTags(_chunk, _layer.polygonGroups[0], _layer.tags, _layer.surfaces) : nullptr;
    case VMAP: return requested ? readLwo2VertexMap(_chunk, false, _layer.maps) : nullptr;
    case VMAD: return faces ? readLwo2VertexMap(_chunk, true, _layer.maps) : nullptr;
    case TAGS: return readLwo2Tags(_chunk, _layer.tags);
    case SURF: return readLwo2Surface(_layer.directory, _layer.surfaces, _layer.envelopes, _layer.clips, _chunk);
    case CLIP: {
      const uint32_t index = _chunk.readU4();
      return _chunk.hasFailed() ? nullptr : readLwo2Clip(index, _layer.clips, _chunk);
    }
    case ENVL: return readLwo2Envelope(_chunk, _layer.envelopes);
    default: return nullptr;
  }
}

// The chunks every layer's walk reads whatever the layer.
bool isShared(uint32_t _tag) { return _tag == TAGS || _tag == SURF || _tag == CLIP || _tag == ENVL; }

// A top-level chunk and the layer number in effect there (a "LAYR" chunk's own number when it
// reads), or -1 for a shared chunk.
struct layer_chunk_c {
  lwo2_chunk_c chunk;
  int layer;
};

void startLayer(const lwo2_layer_c& _layer, geom_object_c& _object) {
  _object.rename(objectBaseName(_layer.fileName).c_str());
  clearObject(_object);
}

void finishLayer(lwo2_layer_c& _layer, geom_object_c& _object) {
  const bool points = !_layer.pointGroups[0].points.empty();
  const bool polygons = !_layer.polygonGroups[0].polygons.empty();
  // A layer with neither points nor polygons leaves the emptied object as it is, without a
  // message.
  if (!points && polygons) _layer.report(LWO2_NO_POINTS);
  else if (points && !polygons) _layer.report(LWO2_NO_POLYGONS);
  else if (points && polygons) buildLwo2Layer(_layer, _object);
}

}  // namespace

const char* const LWO2_TOO_MANY_LAYERS = "Too many layers";

lwo2_context_c::lwo2_context_c(const uint8_t* _data, size_t _size, const std::string& _fileName)
    : form(lwo2_chunk_c::openFile(_data, _size, _fileName)) {
  const std::string::size_type slash = _fileName.find_last_of("/\\");
  if (slash != std::string::npos) directory = _fileName.substr(0, slash);
}

void readLwo2Chunks(const lwo2_context_c& _context, geom_object_c& _object, int _layer) {
  lwo2_layer_c layer(_context.form.getFileName(), _context.directory, _layer);
  startLayer(layer, _object);
  lwo2_chunk_c form = _context.form;
  if (form.getSize() != 0) {
    form.skip(4);  // the form type
    for (lwo2_chunk_c chunk = form.nextChunk(); chunk.getSize() != 0; chunk = form.nextChunk())
      layer.report(readChunk(layer, _object, chunk));
  }
  // Building waits for the last chunk because surfaces, clips and envelopes may stand after the
  // geometry in the file.
  finishLayer(layer, _object);
}

void loadLwo2Layer(const uint8_t* _data, size_t _size, const std::string& _fileName, int _layer,
                   geom_object_c* _object) {
  if (!_object) return;
  readLwo2Chunks(lwo2_context_c(_data, _size, _fileName), *_object, _layer);
}

void loadLwo2Layer(const ifs_file_c& _file, int _layer, geom_object_c* _object) {
  loadLwo2Layer(_file.data(), lwo2FileSize(_file), _file.getNativePath(), _layer, _object);
}

void loadLwo2Layers(const uint8_t* _data, size_t _size, const std::string& _fileName, aggregate_c* _aggregate) {
  if (!_aggregate) return;
  _aggregate->rename(objectBaseName(_fileName).c_str());
  while (camera_c* camera = _aggregate->getCamera(0)) delete _aggregate->removeCamera(camera);
  while (light_c* light = _aggregate->getLight(0)) delete _aggregate->removeLight(light);
  while (null_object_c* object = _aggregate->getObject(0)) delete _aggregate->removeObject(object);

  // One pass lists the layer names and indexes the chunks, so each layer's walk visits only its
  // own chunks and the shared ones instead of the whole file.
  const lwo2_context_c context(_data, _size, _fileName);
  std::vector<std::string> names;
  std::vector<layer_chunk_c> chunks;
  size_t sharedBytes = 0;
  lwo2_chunk_c form = context.form;
  if (form.getSize() != 0) {
    form.skip(4);  // the form type
    int current = 0;
    for (lwo2_chunk_c chunk = form.nextChunk(); chunk.getSize() != 0; chunk = form.nextChunk()) {
      if (chunk.getTag() == LAYR) {
        // Reading advances a cursor, so the name is read from a copy and the indexed chunk still
        // starts at its first byte when a layer's walk gets to it.
        lwo2_chunk_c record = chunk;
        std::string name;
        vec3_c pivot;
        const int number = readLwo2Layer(record, name, pivot);
        if (number >= 0) {
          // Changed before the chunk is stored below, so a "LAYR" chunk belongs to the layer it
          // opens. Chunks ahead of the first readable record count as layer 0.
          current = number;
          if (names.size() < size_t(number) + 1) names.resize(size_t(number) + 1);
          names[size_t(number)] = name;
        }
      }
      const bool shared = isShared(chunk.getTag());
      if (shared) sharedBytes += lwo2_chunk_c::CHUNK_HEADER + chunk.getSize();
      chunks.push_back({chunk, shared ? -1 : current});
    }
  }

  const size_t named = size_t(std::count_if(names.begin(), names.end(), [](const std::string& _n) { return !_n.empty(); }));
  // Dividing the budget avoids a product of layers and bytes that could overflow. With 1024 named
  // layers the shared chunks may take 2^30 / 1024 = 1048576 bytes, headers included. A single
  // layer is exempt, and a count of 0 never reaches the division. On refusal the aggregate has
  // already been renamed and emptied.
  if (named > 1 && sharedBytes > LWO2_LAYER_WALK_BUDGET / named) {
    reportLwo2(context.form.getFileName(), LWO2_TOO_MANY_LAYERS);
    return;
  }
  // Each layer's own chunks and the shared ones, by their place in the file.
  std::vector<size_t> shared;
  std::vector<std::vector<size_t>> own(names.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    const int number = chunks[i].layer;
    if (number < 0) shared.push_back(i);
    else if (size_t(number) < own.size()) own[size_t(number)].push_back(i);
  }
  std::vector<size_t> walk;
  for (size_t number = 0; number < names.size(); ++number) {
    if (names[number].empty()) continue;
    geom_object_c* object = new geom_object_c();
    lwo2_layer_c layer(context.form.getFileName(), context.directory, int(number));
    startLayer(layer, *object);
    walk.clear();
    // Both lists were filled in ascending order, as std::merge needs, so the result is in file
    // order again: own 0, 1, 4 and shared 2, 3 give 0, 1, 2, 3, 4.
    std::merge(own[number].begin(), own[number].end(), shared.begin(), shared.end(), std::back_inserter(walk));
    for (const size_t at : walk) {
      const layer_chunk_c& c = chunks[at];
      // Chunks ahead of the first record have no "LAYR" to set the number, so it comes from the
      // index; shared chunks leave it alone.
      if (c.layer >= 0) layer.current = c.layer;
      lwo2_chunk_c chunk = c.chunk;
      layer.report(readChunk(layer, *object, chunk));
    }
    finishLayer(layer, *object);
    // Replaces the longer name that the "LAYR" chunk gave, for example "ship:Hull" by "Hull".
    object->rename(names[number].c_str());
    _aggregate->addObject(object);
  }
}

void loadLwo2Layers(const ifs_file_c& _file, aggregate_c* _aggregate) {
  loadLwo2Layers(_file.data(), lwo2FileSize(_file), _file.getNativePath(), _aggregate);
}
