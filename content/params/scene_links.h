#pragma once
// What the scene-description document asks of terrain and forest objects while it reads and
// writes a file: terrain objects take a halve flag before they read their body, and a forest is
// linked to a terrain by the index of the terrain object in the document ("terI").

#include <cstdint>

class terrain_c;

class terrain_link_c {
public:
  virtual ~terrain_link_c() = default;
  // Set by the document's reduce flag before the terrain reads its body.
  virtual void setHalve(bool _halve) = 0;
};

class forest_link_c {
public:
  virtual ~forest_link_c() = default;
  virtual int32_t getTerrainIndex() const = 0;
  virtual void setTerrainIndex(int32_t _index) = 0;
  // The terrain scene object the forest grows on (not owned), or null.
  virtual terrain_c* getTerrain() const = 0;
  virtual void setTerrain(terrain_c* _terrain) = 0;
};
