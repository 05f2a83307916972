#pragma once
// The generated sky data: the cloud sprites' atlas beside the cloud shader, a cloud mask for a
// layer, and a play-area border (its height image and its wall texture). Shared by the generator
// and the tests that draw them.

namespace sky_data {

// 4 x 4 tiles of ATLAS_TILE_SIDE pixels, each a different soft puff of cloud, white on top and grey
// underneath, the puff in alpha.
constexpr const char* CLOUD_ATLAS = "fx/cloud_atlas.png";
constexpr int ATLAS_TILE_SIDE = 128;

// L8, MASK_WIDTH wide (a multiple of 8, as layer masks must be): bright blobs where clouds may
// stand, black elsewhere.
constexpr const char* CLOUD_MASK = "levels/demo/cloud_mask.png";
constexpr int MASK_WIDTH = 128, MASK_HEIGHT = 128;

// L8, BORDER_SIDE square: black inside (no wall), rising over the outer WALL_PIXELS pixels to
// white at the edge, with a gate of black columns GATE_FIRST..GATE_LAST through the northern wall
// (the image's top rows).
constexpr const char* BORDER_HEIGHT = "levels/demo/border_height.png";
constexpr int BORDER_SIDE = 64;
constexpr int WALL_PIXELS = 6;
constexpr int GATE_FIRST = 28, GATE_LAST = 35;
// The wall's colour texture: a light stone grey with darker courses.
constexpr const char* BORDER_TEXTURE = "levels/demo/border.png";
constexpr int BORDER_TEXTURE_SIDE = 64;

}  // namespace sky_data
