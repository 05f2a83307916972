#pragma once
// A geometry source on the device: all its meshes interleaved into one vertex buffer and one index
// buffer, with one draw batch per mesh. It keeps a copy of its source to refill the buffers after
// the source changed and to re-create them after a device reset.

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "render/device_sizes.h"
#include "render/geometry_source.h"
#include "render/resources.h"

class d3d_renderer_c;

struct mesh_batch_c {
  static constexpr int32_t EMPTY = 0x7fffffff;
  int32_t type = EMPTY;  // device primitive type, EMPTY for a mesh without vertices and indices
  int32_t verticesPerPrimitive = 0;
  int32_t firstVertex = 0, vertexCount = 0;
  int32_t firstPrimitive = 0, primitiveCount = 0;
  int32_t firstIndex = 0, indexCount = 0;
};

// A run of triangles sharing one key in a grouped index buffer.
struct triangle_group_c {
  int key = 0;
  int32_t firstIndex = 0, primitiveCount = 0;
};

// The triangles of one index batch reordered into groups by a key per triangle: an index buffer of
// their own with the groups one after the other, in ascending key order, each keeping the batch's
// order of its triangles. The index values are those of the batch.
struct grouped_triangles_c {
  std::shared_ptr<d3d9::index_buffer_c> indices;
  std::vector<triangle_group_c> groups;
};

class d3d_mesh_c : public geometry_res_c {
public:
  // Registers in the renderer's list of live meshes (a null renderer keeps it unlisted).
  explicit d3d_mesh_c(d3d_renderer_c* _renderer);
  ~d3d_mesh_c() override;
  d3d_mesh_c(const d3d_mesh_c&) = delete;
  d3d_mesh_c& operator=(const d3d_mesh_c&) = delete;

  renderer_c* getRenderer() const override;
  // The renderer is going away: the resource stops reaching it.
  void detachRenderer() { renderer_ = nullptr; }
  const geometry_source_c& getSource() const override { return source_; }
  bool refresh() override;

  bool create(d3d9::device_c* _device, const geometry_source_c& _source, bool _dynamic, bool _software);
  // After a device reset: the buffers again at their capacities, refilled.
  bool recreate();
  // Before a device reset: the buffers go, everything else stays.
  void releaseBuffers();
  void release();

  // The device's result of the draw; OK when there is nothing to draw.
  d3d9::result_e drawBatch(int _batch, int _offset, int _maxCount);
  // The first failing batch's result, else OK.
  d3d9::result_e drawAll();

  // The triangle list of batch _indexBatch, whose index values count from the first vertex of batch
  // _vertexBatch, grouped by _key of each triangle's three vertex numbers (all below that batch's
  // vertex count). Made on first use of (_vertexBatch, _indexBatch, _kind) and kept until the
  // buffers are released or refreshed, so that a drawer groups static geometry once; _kind tells
  // apart keys of different meaning for one pair of batches. Null when the batches are no
  // triangle list with its vertices, an index is out of the vertex batch, or the buffer fails.
  using triangle_key_t = std::function<int(uint32_t, uint32_t, uint32_t)>;
  const grouped_triangles_c* groupTriangles(int _vertexBatch, int _indexBatch, int _kind, const triangle_key_t& _key);

  const std::vector<mesh_batch_c>& getBatches() const { return batches_; }
  int getStride() const { return stride_; }
  int getIndexSize() const { return indexSize_; }
  int getVertexTotal() const { return vertexTotal_; }
  int getPrimitiveTotal() const { return primitiveTotal_; }
  int getIndexTotal() const { return indexTotal_; }
  bool isSoftware() const { return software_; }
  const std::shared_ptr<d3d9::vertex_buffer_c>& getVertexBuffer() const { return vertexBuffer_; }
  const std::shared_ptr<d3d9::index_buffer_c>& getIndexBuffer() const { return indexBuffer_; }

private:
  bool buildBatches();
  bool createVertexBuffer();
  bool createIndexBuffer();
  bool fillBuffers();
  uint32_t usage() const;

  d3d_renderer_c* renderer_;
  d3d9::device_c* device_ = nullptr;
  geometry_source_c source_;
  bool dynamic_ = false;
  bool software_ = false;
  int stride_ = 0;
  std::vector<mesh_batch_c> batches_;
  int vertexTotal_ = 0, primitiveTotal_ = 0, indexTotal_ = 0;
  int points_ = 0;
  int indexSize_ = 2;
  int vertexCapacity_ = 0, indexCapacity_ = 0;
  std::shared_ptr<d3d9::vertex_buffer_c> vertexBuffer_;
  std::shared_ptr<d3d9::index_buffer_c> indexBuffer_;
  // Null entries remember batches that cannot be grouped.
  std::map<std::tuple<int, int, int>, std::unique_ptr<grouped_triangles_c>> groupedTriangles_;
};
