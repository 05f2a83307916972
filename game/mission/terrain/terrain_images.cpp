#include "game/mission/terrain/terrain_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "content/params/parameter_scene.h"
#include "content/params/vob_object.h"
#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "game/mission/once_line.h"
#include "game/mission/state_game.h"
#include "game/mission/terrain/passability_map.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/scene_tree.h"
#include "render/image/image.h"
#include "scene/geom_object.h"

namespace {

constexpr uint8_t OPEN = 255;
constexpr uint8_t BLOCKED = 0;
// The vertical test segment of a passability cell: from far above down through the building.
constexpr float DROP_HEIGHT = 1000000.0f;
constexpr float DROP_LENGTH = 2000000.0f;
// The shadow segment starts this far back toward the light and stops 0.1 short of the point.
constexpr float LIGHT_DISTANCE = 100000.0f;
constexpr float LIGHT_REACH = 99999.9f;

// Sets every pixel of the L8 image to _value.
void fillL8(image_c& _image, uint8_t _value)
{
  uint8_t* pixels = _image.getPixels();
  for (int row = 0; row < _image.getHeight(); ++row)
    std::memset(pixels + size_t(row) * _image.getRowSize(), _value, size_t(_image.getWidth()));
}

uint8_t& pixel(image_c& _image, int _column, int _row)
{
  return _image.getPixels()[size_t(_row) * _image.getRowSize() + size_t(_column)];
}

// Writes the image as a PNG file named _name over what is there, within the time limit of the
// script that called _service: the encoding checks it every band of rows and once more before the
// file is opened, so a call stopped at its limit leaves no file made and an existing one as it was.
void savePng(const image_c& _image, const std::string& _name, const char* _service)
{
  std::vector<uint8_t> bytes;
  _image.savePngToMemory(bytes, _name, [_service] { scriptStopWhenPastLimit(_service); });
  scriptStopWhenPastLimit(_service);
  std::unique_ptr<obuf_file_c> file = openDataFile<obuf_file_c>(_name);
  file->write(bytes.data(), int(bytes.size()));
  file->close();
}

// The cell index of a position in cells, rounded down (_up false) or up, limited to -1.._count
// (-1 when before the first cell, _count when after the last).
int cellIndex(double _cells, bool _up, int _count)
{
  if (std::isnan(_cells)) return -1;
  const double index = _up ? std::ceil(_cells) : std::floor(_cells);
  if (index < 0.0) return -1;
  if (index >= double(_count)) return _count;
  return int(index);
}

// The live buildings of the level with a scene entity.
std::vector<game_object_c*> liveBuildings(state_game_c& _level)
{
  std::vector<game_object_c*> alive, buildings;
  if (object_manager_c* objects = _level.getObjectManager()) objects->getAliveObjects(alive);
  for (game_object_c* object : alive)
    if (object->getType() == OBJ_BUILDING && object->getEntity()) buildings.push_back(object);
  return buildings;
}

}  // namespace

state_game_c& terrain_images_c::level() const
{
  state_game_c* level = level_ ? level_ : state_game_c::instance;
  if (!level) throw std::runtime_error("terrain images used without a level");
  return *level;
}

void terrain_images_c::loadPassabilityMap(const char* _image, int _blockSize)
{
  state_game_c& game = level();
  if (_blockSize < int(passability_map_c::MIN_BLOCK_SIZE) || _blockSize > int(passability_map_c::MAX_BLOCK_SIZE))
    throw std::runtime_error(formatString(BAD_BLOCK_SIZE_ERROR, _blockSize));
  const std::string name = _image ? _image : "";
  game.setPassabilityMap(nullptr, "", 0);
  std::string path = name;
  if (path.find('.') == std::string::npos) path += ".png";

  std::unique_ptr<ibuf_file_c> file = openDataFile<ibuf_file_c>(path);
  image_c image(*file);
  image.changeFormat(FORMAT_L8, PASSABILITY_QUALITY);
  const int width = image.getWidth(), height = image.getHeight();
  const uint8_t* source = image.getPixels();
  if (!source || width < 1 || height < 1) throw std::runtime_error("loadPassabilityMap: " + path + " holds no pixels");
  // The map reads tightly packed rows.
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row)
    std::memcpy(pixels.data() + size_t(row) * size_t(width), source + size_t(row) * image.getRowSize(), size_t(width));

  auto map = std::make_unique<passability_map_c>(
      width, height, uint32_t(_blockSize), game.getGameAreaMin(), game.getGameAreaMax(),
      [&game](float _x, float _z) { return game.getTerrainHeightAt(_x, _z); });
  map->loadFromImage(pixels.data());
  game.setPassabilityMap(std::move(map), name, _blockSize);
}

void terrain_images_c::createPassabilityMap(const char* _output, int _width, int _height)
{
  state_game_c& game = level();
  const std::string name = std::string(_output ? _output : "") + ".png";
  requireDataPath(name);
  if (_width < 1 || _height < 1 || _width > MAX_IMAGE_SIDE || _height > MAX_IMAGE_SIDE) {
    levelLogLines().tell(formatString(BAD_PASSABILITY_SIZE_LOG, _width, _height));
    return;
  }
  const vec3_c& areaMin = game.getGameAreaMin();
  const vec3_c& areaMax = game.getGameAreaMax();
  const float cx = (areaMax.x - areaMin.x) / float(_width);
  const float cz = (areaMax.z - areaMin.z) / float(_height);
  if (!(cx > 0.0f) || !(cz > 0.0f) || !std::isfinite(cx) || !std::isfinite(cz)) {
    levelLogLines().tell(BAD_AREA_LOG);
    return;
  }

  scriptStopWhenPastLimit(PASSABILITY_SERVICE);
  image_c image(_width, _height, FORMAT_L8);
  fillL8(image, OPEN);
  // Image rows run from the largest z down: cell row j is image row height - 1 - j.
  auto cell = [&](int _k, int _j) -> uint8_t& { return pixel(image, _k, _height - 1 - _j); };
  for (game_object_c* building : liveBuildings(game)) {
    entity_c* entity = building->getEntity();
    auto* node = dynamic_cast<null_object_c*>(entity);
    if (!node) continue;
    const aa_box_c& box = node->getBoundingBox();
    const vec3_c& p = building->getPosition();
    // Every cell the box reaches into, the first partly covered one too (its centre may lie
    // under the building).
    const int k0 = std::max(0, cellIndex((double(p.x) + box.min.x - areaMin.x) / cx, false, _width));
    const int k1 = std::min(_width - 1, cellIndex((double(p.x) + box.max.x - areaMin.x) / cx, true, _width));
    const int j0 = std::max(0, cellIndex((double(p.z) + box.min.z - areaMin.z) / cz, false, _height));
    const int j1 = std::min(_height - 1, cellIndex((double(p.z) + box.max.z - areaMin.z) / cz, true, _height));
    for (int k = k0; k <= k1; ++k) {
      scriptStopWhenPastLimit(PASSABILITY_SERVICE);
      for (int j = j0; j <= j1; ++j) {
        const vec3_c start(areaMin.x + (float(k) + 0.5f) * cx, DROP_HEIGHT, areaMin.z + (float(j) + 0.5f) * cz);
        // A miss leaves the cell as it is: it may lie under a neighbouring building whose box
        // overlaps this one's.
        if (segmentHitsNode(entity, start, vec3_c(0, -DROP_LENGTH, 0))) cell(k, j) = BLOCKED;
      }
    }
  }
  for (int j = 0; j < _height; ++j) {
    scriptStopWhenPastLimit(PASSABILITY_SERVICE);
    for (int k = 0; k < _width; ++k) {
      uint8_t& value = cell(k, j);
      if (value == BLOCKED) continue;
      value = OPEN;
      const float x = areaMin.x + (float(k) + 0.5f) * cx, z = areaMin.z + (float(j) + 0.5f) * cz;
      if (game.getTerrainHeightAt(x, z) <= 0.0f) value = BLOCKED;
    }
  }
  savePng(image, name, PASSABILITY_SERVICE);
}

void terrain_images_c::burnShadowsForObject(const char* _sceneFile, const char* _objectName, float _cellSize)
{
  state_game_c& game = level();
  const std::string sceneFile = _sceneFile ? _sceneFile : "";
  const std::string objectName = _objectName ? _objectName : "";
  requireDataPath(sceneFile);
  if (!(_cellSize > 0.0f) || !std::isfinite(_cellSize)) {
    levelLogLines().tell(formatString(BAD_CELL_SIZE_LOG, double(_cellSize)));
    return;
  }
  const size_t dot = sceneFile.rfind('.');
  const std::string output = sceneFile.substr(0, dot) + "_" + objectName + ".png";
  requireDataPath(output);

  scriptStopWhenPastLimit(SHADOW_SERVICE);
  const std::vector<game_object_c*> buildings = liveBuildings(game);
  parameter_scene_c doc;
  doc.load(game.getScene(), sceneFile.c_str(), nullptr);
  // With several matches each later image overwrites the file: only the last one is written, once
  // all are made, so that a call stopped at its limit has written nothing.
  std::unique_ptr<image_c> last;
  for (int i = 0; i < doc.countObjects(); ++i) {
    auto* placement = dynamic_cast<vob_object_c*>(doc.getObject(i));
    if (!placement || placement->getType() != 6 || !equalsNoCase(placement->getName(), objectName)) continue;
    try {
      placement->loadObject();
    } catch (const script_stopped_c&) {
      throw;
    } catch (const script_past_limit_c&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& _error) {
      const script_c* script = game.getScript();
      const std::string scriptName = script && !script->getFileName().empty() ? script->getFileName() : "level";
      levelLogLines().tell(formatString(MODEL_NOT_LOADED_LOG, toldText(scriptName).c_str(), toldText(objectName).c_str(),
                                        toldText(sceneFile).c_str(), toldText(placement->getFileName()).c_str(),
                                        toldText(_error.what()).c_str()));
      continue;
    }
    geom_object_c* geometry = dynamic_cast<geom_object_c*>(placement->getLoadedObject());
    if (!geometry) continue;

    const aa_box_c box = geometry->getBoundingBox();
    const double columns = std::ceil((double(box.max.x) - box.min.x) / _cellSize);
    const double rows = std::ceil((double(box.max.z) - box.min.z) / _cellSize);
    if (!(columns >= 1.0 && columns <= MAX_IMAGE_SIDE && rows >= 1.0 && rows <= MAX_IMAGE_SIDE)) {
      levelLogLines().tell(formatString(BAD_SHADOW_SIZE_LOG, toldText(output).c_str(), int(std::min(columns, 1e9)),
                                        int(std::min(rows, 1e9))));
      continue;
    }
    // Without a light nothing is shaded.
    vec3_c light(0, 0, 0);
    const bool lit = game.getLightDirection(light);
    const int width = int(columns), height = int(rows);
    const float cx = (box.max.x - box.min.x) / float(width);
    const float cz = (box.max.z - box.min.z) / float(height);
    const mat4x3_c& world = geometry->getWorldTransformation();
    // The image of an earlier match goes first: this one takes its place.
    last.reset();
    auto image = std::make_unique<image_c>(width, height, FORMAT_L8);
    fillL8(*image, OPEN);
    for (int k = 0; k < width; ++k) {
      scriptStopWhenPastLimit(SHADOW_SERVICE);
      for (int j = 0; j < height; ++j) {
        const vec3_c local(box.min.x + (float(k) + 0.5f) * cx, box.max.y, box.min.z + (float(j) + 0.5f) * cz);
        vec3_c point;
        point.setProduct(local, world);
        const vec3_c start = point - light * LIGHT_DISTANCE;
        const vec3_c reach = light * LIGHT_REACH;
        for (game_object_c* building : lit ? buildings : std::vector<game_object_c*>())
          if (segmentReachesNode(building->getEntity(), start, reach)) {
            pixel(*image, k, height - 1 - j) = BLOCKED;
            break;
          }
      }
    }
    last = std::move(image);
  }
  if (last) savePng(*last, output, SHADOW_SERVICE);
}
