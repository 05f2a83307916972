#pragma once
// The classic ten-patch teapot: 127 control points and ten bicubic patches of 16 point indices.
// Points are (x, y, z) with z the height (0 to 3.15); the patches come in the order rim, two body
// patches, two lid patches (the first holding the knob's top pole), bottom, two handle patches
// and two spout patches.

namespace teapot_data {

constexpr int POINT_COUNT = 127;
constexpr int PATCH_COUNT = 10;

extern const float points[POINT_COUNT][3];
extern const int patches[PATCH_COUNT][16];

}  // namespace teapot_data
