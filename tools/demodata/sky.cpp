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

// Sixteen puffs: a few overlapping round lobes each, placed by the tile's own noise, soft-edged.
void writeCloudAtlas(data_writer_c& _writer)
{
  constexpr int T = sky_data::ATLAS_TILE_SIDE, SIDE = 4 * T;
  image_c image(SIDE, SIDE, FORMAT_A8R8G8B8);
  for (int tile = 0; tile < 16; ++tile) {
    demo_noise_c noise(0xc10dU + uint32_t(tile) * 7919U);
    struct lobe_s {
      float x, y, r;
    };
    lobe_s lobes[5];
    const int count = 2 + tile % 4;
    for (int i = 0; i < count; ++i)
      lobes[i] = {0.5f + 0.18f * noise.next(), 0.5f + 0.12f * noise.next(), 0.22f + 0.08f * noise.next()};
    const int tx = (tile & 3) * T, ty = (tile >> 2) * T;
    for (int y = 0; y < T; ++y) {
      uint8_t* row = image.getPixels() + size_t(ty + y) * image.getRowSize() + size_t(tx) * 4;
      for (int x = 0; x < T; ++x) {
        const float u = (float(x) + 0.5f) / float(T), v = (float(y) + 0.5f) / float(T);
        float density = 0.0f;
        for (int i = 0; i < count; ++i) {
          const float d = std::hypot(u - lobes[i].x, v - lobes[i].y) / lobes[i].r;
          density = std::max(density, 1.0f - d * d);
        }
        // Nothing reaches the tile's border, so filtering never mixes in a neighbour.
        const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
        density *= std::clamp(edge * 16.0f, 0.0f, 1.0f);
        const uint8_t shade = toByte(0.85f + 0.15f * (1.0f - v));
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = shade;
        row[x * 4 + 3] = toByte(density);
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
