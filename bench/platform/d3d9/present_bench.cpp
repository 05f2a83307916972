// Presents per second of a 1024 x 768 frame that is cleared and gets one small quad. Arg 0: the
// clear names no rectangle, which lets the back buffer hand the presented frame to the front image
// without a copy; arg 1: the same pixels cleared through a rectangle list, after which the presented
// frame is copied into the front image first. The difference is the cost of that copy. Arg 2: a
// fade, as a level starts: the whole clear, and after each present a ramp that darkens by a step
// less than the last one, which shows the presented frame again through it; arg 3: the same fade
// with each ramp set for the frame being drawn, which only its present shows; arg 4: arg 0's frames
// drawn straight into the window, whose present copies nothing; arg 5: arg 3's fade made of ramps
// that move every level by the same number of levels, as a level's fade from black does. Needs a
// display (run under xvfb-run where there is none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/window/window.h"

namespace {

using namespace d3d9;

struct screen_vertex_c {
  float x, y, z, rhw;
  uint32_t colour;
};

void presentFrames(benchmark::State& _state) {
  const bool clearWhole = _state.range(0) != 1, fadeAtOnce = _state.range(0) == 2;
  const bool fadeWithFrame = _state.range(0) == 3 || _state.range(0) == 5, fadeByShift = _state.range(0) == 5;
  const bool inWindow = _state.range(0) == 4;
  // A ramp that differs from the last one every frame: 64 steps from black to full.
  int step = 0;
  const auto fadeStep = [&] {
    const float scale = float(++step % 64) / 64.0f;
    gamma_ramp_c ramp{};
    for (int i = 0; i < 256; ++i) {
      const int shifted = std::max(i - 255 + int(scale * 255.0f), 0);
      ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(fadeByShift ? shifted * 257 : float(i * 257) * scale);
    }
    return ramp;
  };
  window_c window("present bench", 1024, 768, true);
  auto d3d = Direct3DCreate9(32);
  present_parameters_c parameters;
  parameters.BackBufferWidth = 1024;
  parameters.BackBufferHeight = 768;
  parameters.BackBufferFormat = FMT_X8R8G8B8;
  parameters.EnableAutoDepthStencil = true;
  parameters.AutoDepthStencilFormat = FMT_D24S8;
  parameters.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
  std::unique_ptr<device_c> device;
  if (d3d->CreateDevice(0, DEVTYPE_HAL, &window, CREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device) != OK) {
    _state.SkipWithError("no device");
    return;
  }
  device->setWindowDrawing(inWindow);
  device->SetRenderState(RS_LIGHTING, 0);
  device->SetRenderState(RS_ZENABLE, 0);
  device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
  device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
  const screen_vertex_c quad[4] = {{10, 10, 0, 1, 0xFFFF8000},
                                   {20, 10, 0, 1, 0xFFFF8000},
                                   {10, 20, 0, 1, 0xFFFF8000},
                                   {20, 20, 0, 1, 0xFFFF8000}};
  for (auto _ : _state) {
    device->BeginScene();
    const rect_c all{0, 0, 1024, 768};
    device->Clear(clearWhole ? 0 : 1, clearWhole ? nullptr : &all, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(screen_vertex_c));
    if (fadeWithFrame) {
      const gamma_ramp_c ramp = fadeStep();
      device->setGammaRampForNextFrame(&ramp);
    }
    device->EndScene();
    device->Present();
    if (fadeAtOnce) {
      const gamma_ramp_c ramp = fadeStep();
      device->SetGammaRamp(0, 0, &ramp);
    }
  }
  _state.counters["presents_per_second"] = benchmark::Counter(double(_state.iterations()), benchmark::Counter::kIsRate);
  device.reset();
}
BENCHMARK(presentFrames)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
