// Draw calls per second: 10,000 small batches per frame, each with its own world matrix, as the
// renderer draws many small meshes. Needs a display (run under xvfb-run where there is none).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/window/window.h"

namespace {

using namespace d3d9;

// Uploads one small quad once and then draws it 10,000 times a frame, moving it by the world
// matrix alone, so the time goes into issuing draws rather than into filling buffers. The
// benchmark argument chooses the lighting and whether a texture stage changes between draws; the
// rest of the state is set once before the loop. The fields here are read by the device as raw
// bytes, so their order must match the vertex format given to SetFVF, and their 28 bytes are the
// stream's stride.
struct vertex_c {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
};

void drawSmallBatches(benchmark::State& _state) {
  // 0: unlit, 1: lit, 2: lit with the stage operation changing every batch (program switches).
  const bool lit = _state.range(0) != 0;
  const bool switching = _state.range(0) == 2;
  window_c window("draw bench", 256, 256, true);
  auto d3d = Direct3DCreate9(32);
  present_parameters_c parameters;
  parameters.BackBufferFormat = FMT_A8R8G8B8;
  parameters.EnableAutoDepthStencil = true;
  parameters.AutoDepthStencilFormat = FMT_D24S8;
  // Presents do not wait for the display's refresh, which would otherwise round the frame time up.
  parameters.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
  std::unique_ptr<device_c> device;
  // On failure the benchmark is marked as skipped and left before the loop, as nothing below works
  // without a device.
  if (d3d->CreateDevice(0, DEVTYPE_HAL, &window, CREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device) != OK) {
    _state.SkipWithError("no device");
    return;
  }
  std::shared_ptr<vertex_buffer_c> vertices;
  std::shared_ptr<index_buffer_c> indices;
  device->CreateVertexBuffer(4 * sizeof(vertex_c), USAGE_WRITEONLY, 0, POOL_MANAGED, &vertices);
  device->CreateIndexBuffer(6 * sizeof(uint16_t), USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &indices);
  void* data = nullptr;
  vertices->Lock(0, 0, &data, 0);
  // Each quad is 0.02 wide and high, the same as the grid step in the loop, so neighbours touch
  // without overlapping.
  vertex_c quad[4] = {{-0.01f, 0.01f, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                      {0.01f, 0.01f, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                      {-0.01f, -0.01f, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                      {0.01f, -0.01f, 0.5f, 0, 0, -1, 0xFFFFFFFF}};
  std::memcpy(data, quad, sizeof quad);
  vertices->Unlock();
  indices->Lock(0, 0, &data, 0);
  // Both triangles run clockwise as seen by the viewer, which the default cull mode keeps.
  uint16_t list[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(data, list, sizeof list);
  indices->Unlock();

  device->SetFVF(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE);
  device->SetStreamSource(0, vertices, 0, sizeof(vertex_c));
  device->SetIndices(indices);
  device->SetRenderState(RS_LIGHTING, lit ? 1 : 0);
  light_c light{};
  light.Type = LIGHT_DIRECTIONAL;
  light.Diffuse = color_value_c{1, 1, 1, 1};
  // The light travels along +z, straight against the normals at -z, so the diffuse term is at its
  // full value.
  light.Direction = vector_c{0, 0, 1};
  device->SetLight(0, &light);
  device->LightEnable(0, lit);
  material_c material{};
  material.Diffuse = color_value_c{1, 1, 1, 1};
  device->SetMaterial(&material);

  const int batches = 10000;
  for (auto _ : _state) {
    device->BeginScene();
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0);
    for (int i = 0; i < batches; ++i) {
      matrix_c world = matrix_c::identity();
      // No view or projection is set, so these are clip coordinates: 100 columns and 100 rows
      // cover -1 to 1. Batch 250 is column 50, row 2, and lands at x = 0, y = -0.96.
      world.m[3][0] = float(i % 100) * 0.02f - 1.0f;
      world.m[3][1] = float(i / 100) * 0.02f - 1.0f;
      device->SetTransform(worldMatrix(0), &world);
      if (switching) {
        // Odd and even batches differ, and a frame ends on an odd one and starts on an even one,
        // so every draw follows a real change of state.
        device->SetTextureStageState(0, TSS_COLOROP, (i & 1) ? TOP_MODULATE : TOP_SELECTARG2);
      }
      device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    device->EndScene();
    device->Present();
  }
  _state.counters["draws_per_second"] = benchmark::Counter(double(batches) * double(_state.iterations()), benchmark::Counter::kIsRate);
  // The buffers are let go before the device that made them, and the device before the window, a
  // local that lives until the return.
  vertices.reset();
  indices.reset();
  device.reset();
}
BENCHMARK(drawSmallBatches)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
