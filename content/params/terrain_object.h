#pragma once
// The terrain object: a few editable values (height-map image, colour and detail textures, size,
// position, accuracy) that build one engine terrain in world coordinates. Size and position are
// whole numbers; the terrain is square in x and z, size x giving both extents and size z placing
// only the lower z edge. A scene file read with its reduce flag halves the height field.
//
// Chunks: the base chunks, then "exte", "heiM", "accu", "deSX", "deSY", "deSZ", "coTe", "deTX",
// "deTY", "deTZ", "dSiX", "dSiY", "dSiZ".

#include <vector>

#include "content/params/parameter_object.h"
#include "content/params/scene_links.h"
#include "scene/box.h"

class terrain_c;

class terrain_object_c : public parameter_object_c, public terrain_link_c {
public:
  explicit terrain_object_c(renderer_c* _context = nullptr);

  // A terrain object of the same context with a clone of the built terrain, then this one's
  // extra parameters and settings (which rebuild it).
  parameter_object_c* clone() override;
  uint32_t getType() const override { return 9; }
  const char* getTypeName() const override { return "Terrain"; }
  // Position and size are cut to whole numbers; writing leaves the built terrain unmoved (it is
  // built in world coordinates); reading builds the terrain anew and makes it visible.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // Builds the terrain in the old one's container. A height-map file that cannot be read throws
  // the image loader's error, leaving the new terrain without a height field; a height map that
  // the height field refuses leaves it without one silently.
  void rebuild() override;
  void setHalve(bool _halve) override { halve_ = _halve; }
  bool getHalve() const { return halve_; }

  // The built terrain (null before the first build).
  terrain_c* getTerrain() const;
  // The box of the height field: (p.x - s.x/2, p.y, p.z - s.z/2) to (p.x + s.x/2, p.y + s.y,
  // p.z - s.z/2 + s.x).
  aa_box_c getBox() const;
  // The name of the colour texture of the patch in column _column and row _row of level _depth of
  // the patch tree (level d holds 4^d names in rows of 2^d, after the levels above it); null past
  // the list.
  static const string_c* colorTextureAt(const std::vector<string_c>& _names, int _depth, int _column, int _row);

  vec3_c size{100.0f, 100.0f, 100.0f};
  string_c heightMap;
  float accuracy = 1.0f;
  vec3_c detailStrength{1.0f, 1.0f, 1.0f};
  vec3_c detailSize{50.0f, 50.0f, 50.0f};
  string_c colorTextures;
  string_c detailTextures[3];

private:
  // Gives the patch and, level by level, its descendants their colour textures.
  void handOutColorTextures(terrain_c& _patch, const std::vector<string_c>& _names, int _depth, int _column, int _row);
  void truncatePosition();

  bool halve_ = false;
};
