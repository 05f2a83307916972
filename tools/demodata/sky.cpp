// The sky's generated images: the cloud atlas, a cloud mask and the play-area border's height
// image and wall texture.

#include <algorithm>
#include <cmath>

#include "render/image/image.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"
#include "tools/demodata/sky_data.h"

namespace {

uint8_t toByte(float _value) { return uint8_t(std::lround(std::clamp(_value, 0.0f, 1.0f) * 255.0f)); }

// A smooth noise of the tile: values on a _cells x _cells lattice (a fresh set for each _seed),
// blended across each cell with a smooth step. Returns 0..1.
float latticeNoise(uint32_t _seed, float _u, float _v, int _cells)
{
  auto corner = [&](int _i, int _j) {
    uint32_t h = _seed ^ (uint32_t(_i) * 73856093U) ^ (uint32_t(_j) * 19349663U);
    h ^= h >> 13;
    h *= 0x5bd1e995U;
    h ^= h >> 15;
    return float(h & 0xffffU) / 65535.0f;
  };
  const float x = _u * float(_cells), y = _v * float(_cells);
  const int i = int(std::floor(x)), j = int(std::floor(y));
  const float fx = x - float(i), fy = y - float(j);
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = corner(i, j) + (corner(i + 1, j) - corner(i, j)) * sx;
  const float bottom = corner(i, j + 1) + (corner(i + 1, j + 1) - corner(i, j + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Sixteen puffs of cloud: each a heap of overlapping soft lobes, placed by the tile's own noise,
// its outline broken by a few octaves of smooth noise so that it reads as vapour rather than a
// round bubble. White on top where the sun lights it, a neutral grey underneath; the colour of the
// layer's sprites (grey to white in the level's cloud patterns) tints none of it.
void writeCloudAtlas(data_writer_c& _writer)
{
  constexpr int T = sky_data::ATLAS_TILE_SIDE, SIDE = 4 * T;
  image_c image(SIDE, SIDE, FORMAT_A8R8G8B8);
  for (int tile = 0; tile < 16; ++tile) {
    const uint32_t seed = 0xc10dU + uint32_t(tile) * 7919U;
    demo_noise_c noise(seed);
    struct lobe_s {
      float x, y, r;
    };
    lobe_s lobes[8];
    const int count = 4 + tile % 5;
    for (int i = 0; i < count; ++i)
      lobes[i] = {0.5f + 0.2f * noise.next(), 0.55f + 0.1f * noise.next(), 0.13f + 0.05f * noise.next()};
    const int tx = (tile & 3) * T, ty = (tile >> 2) * T;
    for (int y = 0; y < T; ++y) {
      uint8_t* row = image.getPixels() + size_t(ty + y) * image.getRowSize() + size_t(tx) * 4;
      for (int x = 0; x < T; ++x) {
        const float u = (float(x) + 0.5f) / float(T), v = (float(y) + 0.5f) / float(T);
        // The lobes join like smoke: one minus the product of what each leaves clear.
        float clear = 1.0f;
        for (int i = 0; i < count; ++i) {
          const float d = std::hypot(u - lobes[i].x, v - lobes[i].y) / lobes[i].r;
          clear *= 1.0f - std::exp(-d * d);
        }
        const float billow = 0.5f * latticeNoise(seed, u, v, 4) + 0.3f * latticeNoise(seed + 1, u, v, 8) +
                             0.2f * latticeNoise(seed + 2, u, v, 16);
        float density = (1.0f - clear) * (0.55f + 0.7f * billow);
        // Nothing reaches the tile's border, so filtering never mixes in a neighbour.
        const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
        density *= std::clamp(edge * 10.0f, 0.0f, 1.0f);
        const float alpha = std::clamp((density - 0.2f) / 0.6f, 0.0f, 1.0f);
        // Lit from above: the top white, the underside grey, the thin edges lighter.
        const float shade = std::clamp(0.7f + 0.3f * (1.0f - v) + 0.15f * (1.0f - alpha) + 0.1f * billow, 0.0f, 1.0f);
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = toByte(shade);
        row[x * 4 + 3] = toByte(alpha * alpha * (3 - 2 * alpha));
      }
    }
  }
  _writer.writeImage(sky_data::CLOUD_ATLAS, image);
}

// Soft bright blobs scattered over black: the layer's clouds stand only over the bright pixels.
void writeCloudMask(data_writer_c& _writer)
{
  image_c image(sky_data::MASK_WIDTH, sky_data::MASK_HEIGHT, FORMAT_L8);
  demo_noise_c noise(0x3a5cU);
  struct blob_s {
    float x, y, r;
  };
  blob_s blobs[12];
  for (blob_s& blob : blobs)
    blob = {0.5f + 0.45f * noise.next(), 0.5f + 0.45f * noise.next(), 0.08f + 0.04f * noise.next()};
  for (int y = 0; y < sky_data::MASK_HEIGHT; ++y) {
    uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
    for (int x = 0; x < sky_data::MASK_WIDTH; ++x) {
      const float u = (float(x) + 0.5f) / float(sky_data::MASK_WIDTH);
      const float v = (float(y) + 0.5f) / float(sky_data::MASK_HEIGHT);
      float value = 0.0f;
      for (const blob_s& blob : blobs) value = std::max(value, 1.0f - std::hypot(u - blob.x, v - blob.y) / blob.r);
      row[x] = toByte(value * 2.0f);
    }
  }
  _writer.writeImage(sky_data::CLOUD_MASK, image);
}

// The wall rises from nothing inside to full height at the image's edge; the gate's columns stay
// black through the northern wall.
void writeBorderHeight(data_writer_c& _writer)
{
  constexpr int SIDE = sky_data::BORDER_SIDE, WALL = sky_data::WALL_PIXELS;
  image_c image(SIDE, SIDE, FORMAT_L8);
  for (int y = 0; y < SIDE; ++y) {
    uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
    for (int x = 0; x < SIDE; ++x) {
      const int edge = std::min(std::min(x, SIDE - 1 - x), std::min(y, SIDE - 1 - y));
      const bool gate = y < WALL && x >= sky_data::GATE_FIRST && x <= sky_data::GATE_LAST;
      row[x] = edge >= WALL || gate ? 0 : toByte(1.0f - float(edge) / float(WALL));
    }
  }
  _writer.writeImage(sky_data::BORDER_HEIGHT, image);
}

// Stone grey in courses: every eighth row a darker joint, a little grain.
void writeBorderTexture(data_writer_c& _writer)
{
  constexpr int SIDE = sky_data::BORDER_TEXTURE_SIDE;
  image_c image(SIDE, SIDE, FORMAT_X8R8G8B8);
  demo_noise_c noise(0xb0deU);
  for (int y = 0; y < SIDE; ++y) {
    uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
    for (int x = 0; x < SIDE; ++x) {
      const float base = y % 8 == 0 ? 0.45f : 0.72f;
      const uint8_t grey = toByte(base + 0.04f * noise.next());
      row[x * 4 + 0] = toByte(float(grey) / 255.0f * 0.95f);
      row[x * 4 + 1] = row[x * 4 + 2] = grey;
      row[x * 4 + 3] = 255;
    }
  }
  _writer.writeImage(sky_data::BORDER_TEXTURE, image);
}

}  // namespace

void generateSky(data_writer_c& _writer)
{
  writeCloudAtlas(_writer);
  writeCloudMask(_writer);
  writeBorderHeight(_writer);
  writeBorderTexture(_writer);
}
