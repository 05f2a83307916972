#pragma once
// The level's terrain images: loads the passability map for units on foot, and the two authoring
// tools of level scripts, which write a passability image of the game area and the shadows the
// level's buildings cast on an object of a scene file. Only buildings count as obstacles. Every
// file name comes from a script and is opened as a data file.

#include <string>

#include "game/mission/services/service_bridges.h"

class state_game_c;

class terrain_images_c : public level_terrain_images_c {
public:
  // Works on _level, or on the one running level when none is given.
  explicit terrain_images_c(state_game_c* _level = nullptr) : level_(_level) {}

  static constexpr int MAX_IMAGE_SIDE = 16384;
  static constexpr const char* BAD_BLOCK_SIZE_ERROR = "loadPassabilityMap: block size %d is outside 1..1024";
  static constexpr const char* BAD_PASSABILITY_SIZE_LOG = "createPassabilityMap: size %d x %d is outside 1..16384\n";
  static constexpr const char* BAD_AREA_LOG = "createPassabilityMap: the game area has no extent\n";
  static constexpr const char* BAD_CELL_SIZE_LOG = "burnShadowsForObject: cell size %g is not above 0\n";
  static constexpr const char* BAD_SHADOW_SIZE_LOG = "burnShadowsForObject: %s would be %d x %d cells\n";
  // A matching placement whose model cannot be loaded (the level's script, the object's name, the
  // scene file, the model's file, why): it is passed over, as one that is no geometry object.
  static constexpr const char* MODEL_NOT_LOADED_LOG =
      "%s: burnShadowsForObject: the object \"%s\" of %s is passed over: its model %s cannot be loaded (%s)";
  // The two writers check the time limit of the script that called them before they start, every
  // row of cells, every band of rows of the PNG encoding and before the file is opened: past it
  // they stop, write nothing (an existing file keeps what it held) and throw script_past_limit_c
  // naming the service, which the script sees as the error of a script that ran past its limit
  // (script_c::RUNAWAY_TEXT).
  static constexpr const char* PASSABILITY_SERVICE = "createPassabilityMap";
  static constexpr const char* SHADOW_SERVICE = "burnShadowsForObject";
  // Passability images: 255 passable, 0 blocked.
  static constexpr float PASSABILITY_QUALITY = 0.75f;

  // Replaces the level's map with one read from _image (".png" added when the name has no '.').
  // A block size outside 1..1024 is a std::runtime_error; the map is then kept.
  void loadPassabilityMap(const char* _image, int _blockSize) override;
  // Writes _output + ".png": buildings' roofs and terrain at height 0 or below are 0, the rest 255.
  void createPassabilityMap(const char* _output, int _width, int _height) override;
  // For every placement named _objectName of _sceneFile whose object is a geometry object: writes
  // "<scene file without extension>_<object name>.png", 0 where a building shades the top of the
  // object's box from the level's first light, 255 elsewhere. A placement whose model cannot be
  // loaded (a stand-in name no file has) is passed over with MODEL_NOT_LOADED_LOG.
  void burnShadowsForObject(const char* _sceneFile, const char* _objectName, float _cellSize) override;

private:
  state_game_c& level() const;
  state_game_c* level_;
};
