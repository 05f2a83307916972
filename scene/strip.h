#pragma once
// Triangle strips from indexed triangle lists: strips grown greedily from trial seeds, cut to the
// vertex cache's size, ordered by simulated cache hits and stitched into one strip with
// degenerate triangles.

#include <cstdint>
#include <memory>
#include <vector>

class primitive_group_c {
public:
  enum type_e : uint32_t { triangle_list = 0, triangle_strip = 1 };

  uint32_t type = triangle_strip;
  uint32_t numIndices = 0;
  std::unique_ptr<uint16_t[]> indices;
};

// The vertex cache size the strips are made for; 16 until changed. The generator works with
// max(size - 6, 1) entries.
void setStripCacheSize(unsigned _size);
unsigned getStripCacheSize();

// Strips the triangles _indices[3k .. 3k+2] (taken as 16-bit values; the caller keeps them below
// 65,536). Always gives one group of type strip and returns true; the caller owns the groups.
// Triangles with two equal indices and repeats of a triangle are dropped.
bool generate_strips(const uint32_t* _indices, uint32_t _count, std::unique_ptr<primitive_group_c[]>& _groups,
                     uint16_t& _groupCount, bool _check = false);
