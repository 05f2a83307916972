// Speed of the per-pixel image operations on a 512 x 512 image.

#include <benchmark/benchmark.h>

#include "render/image/image.h"
#include "render/image/texture_image.h"

namespace {

// Times format conversion, scaling and mipmap creation on square images filled with a repeatable
// byte pattern. The source image is made once outside the timed loop, and each iteration works on
// a fresh copy, so no iteration sees the result of the one before.
const int SIDE = 512;

image_c makeImage(format_e _format) {
  image_c image(SIDE, SIDE, _format);
  uint8_t* p = image.getPixels();
  // Filled byte by byte over the whole data size, so it serves block-compressed formats as well as
  // plain ones. The shifted term keeps 512-byte rows from being alike: byte 0 is 0, while byte 512
  // is 15873, which wraps to 1.
  for (size_t i = 0; i < image.getDataSize(); ++i) p[i] = uint8_t(i * 31 + (i >> 9));
  return image;
}

void convert(benchmark::State& _state, format_e _from, format_e _to) {
  const image_c source = makeImage(_from);
  for (auto _ : _state) {
    image_c copy(source, _to, 0.75f);
    benchmark::DoNotOptimize(copy.getPixels());
  }
  _state.SetItemsProcessed(_state.iterations() * SIDE * SIDE);
}

void scale(benchmark::State& _state, resample_e _resample) {
  const image_c source = makeImage(FORMAT_A8R8G8B8);
  for (auto _ : _state) {
    image_c copy(source);
    // Shrinks to 384 x 256, a different ratio on each axis. It changes the image in place, hence
    // the copy above, which is timed too.
    copy.scale(SIDE * 3 / 4, SIDE / 2, _resample);
    benchmark::DoNotOptimize(copy.getPixels());
  }
  // Counts the 262,144 source pixels, not the 98,304 written.
  _state.SetItemsProcessed(_state.iterations() * SIDE * SIDE);
}

void mipmaps(benchmark::State& _state) {
  const image_c source = makeImage(FORMAT_A8R8G8B8);
  for (auto _ : _state) {
    texture_image_c texture(SIDE, SIDE, FORMAT_A8R8G8B8, false, false);
    // Size and format match those the texture was made with; this sets the level the smaller ones
    // are derived from.
    texture.getImage() = source;
    texture.createMipmaps();
    benchmark::DoNotOptimize(texture.getImage(1).getPixels());
  }
}

}  // namespace

BENCHMARK_CAPTURE(convert, argb_to_565, FORMAT_A8R8G8B8, FORMAT_R5G6B5);
BENCHMARK_CAPTURE(convert, l8_to_argb, FORMAT_L8, FORMAT_A8R8G8B8);
BENCHMARK_CAPTURE(convert, dxt5_to_argb, FORMAT_DXT5, FORMAT_A8R8G8B8);
BENCHMARK_CAPTURE(convert, argb_to_dxt1, FORMAT_A8R8G8B8, FORMAT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scale, point, RESAMPLE_POINT);
BENCHMARK_CAPTURE(scale, bilinear, RESAMPLE_BILINEAR);
BENCHMARK_CAPTURE(scale, bicubic, RESAMPLE_BICUBIC)->Unit(benchmark::kMillisecond);
BENCHMARK(mipmaps);
