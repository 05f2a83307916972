/*
 * Packs the meshes of a geometry source into shared buffers and draws them batch by batch.
 * Creation copies the source, lets buildBatches work out the ranges and the index width, sizes the
 * buffers from those totals and then fills them; refresh and recreate rerun parts of that path.
 * Batches and source meshes share their numbering, which triangle grouping relies on. Index values
 * stay relative to their own mesh, and the base vertex of the draw call shifts them into the
 * shared vertex buffer.
 */
#include "render/d3d9/d3d_mesh.h"

#include <algorithm>
#include <cstring>

#include "render/d3d9/d3d_renderer.h"
#include "scene/mesh.h"

using namespace d3d9;

d3d_mesh_c::d3d_mesh_c(d3d_renderer_c* _renderer) : renderer_(_renderer) {
  if (renderer_) renderer_->addLiveMesh(this);
}

d3d_mesh_c::~d3d_mesh_c() {
  release();
  if (renderer_) renderer_->removeLiveMesh(this);
}

renderer_c* d3d_mesh_c::getRenderer() const { return renderer_; }

void d3d_mesh_c::release() {
  releaseBuffers();
  batches_.clear();
  batches_.shrink_to_fit();
  device_ = nullptr;
  source_.clear();
  vertexTotal_ = primitiveTotal_ = indexTotal_ = 0;
  vertexCapacity_ = indexCapacity_ = 0;
  points_ = 0;
  indexSize_ = 2;
  stride_ = 0;
}

// Grouped triangles go too, because their index buffers also live in the default pool. Pointers
// that groupTriangles handed out are invalid after this.
void d3d_mesh_c::releaseBuffers() {
  vertexBuffer_.reset();
  indexBuffer_.reset();
  groupedTriangles_.clear();
}

// The points flag comes from buildBatches, so the batches must be built before a buffer is
// created.
uint32_t d3d_mesh_c::usage() const {
  uint32_t u = USAGE_WRITEONLY;
  if (dynamic_) u |= USAGE_DYNAMIC;
  if (points_) u |= USAGE_POINTS;
  if (software_) u |= USAGE_SOFTWAREPROCESSING;
  return u;
}

// Lays the meshes end to end: after meshes of 4 and 3 vertices the second batch starts at vertex 4
// and the total is 7.
bool d3d_mesh_c::buildBatches() {
  batches_.clear();
  vertexTotal_ = primitiveTotal_ = indexTotal_ = 0;
  points_ = 0;
  indexSize_ = 2;
  const vertex_format_c& format = source_.getFormat();
  if (format.weights < 0 || format.weights > 4 || format.uvSets < 0 || format.uvSets > 8) return false;
  for (const auto& mesh : source_.getMeshes()) {
    // The fill reads every stream the format names for every vertex.
    if (!mesh || !mesh->matchesFormat(format)) return false;
    const int n = int(mesh->positions.size());
    const int p = mesh->countPrimitives();
    const int k = int(mesh->indices.size());
    if (mesh->type == PRIMITIVE_POINTS) {
      points_ = 1;
      // Points are drawn straight from the vertices, so a point mesh with indices rejects the
      // whole source.
      if (k > 0) return false;
    }
    // One mesh that needs 4-byte indices widens the shared index buffer for all of them. The
    // mesh's own vertex count decides, not the running total, since index values restart at 0 in
    // each mesh.
    if (deviceIndexSize(uint64_t(n)) == 4) indexSize_ = 4;
    mesh_batch_c batch;
    if (n > 0 || k > 0) {
      batch.type = int32_t(mesh->type) + int32_t(PT_POINTLIST);
      batch.verticesPerPrimitive = mesh->getVerticesPerPrimitive();
      batch.firstVertex = vertexTotal_;
      batch.vertexCount = n;
      batch.firstPrimitive = primitiveTotal_;
      batch.primitiveCount = p;
      batch.firstIndex = indexTotal_;
      batch.indexCount = k;
    }
    // An empty mesh still gets a batch of type EMPTY, so that batch numbers keep matching mesh
    // numbers.
    batches_.push_back(batch);
    vertexTotal_ += n;
    primitiveTotal_ += p;
    indexTotal_ += k;
  }
  return true;
}

bool d3d_mesh_c::createVertexBuffer() {
  vertexBuffer_.reset();
  // Zero capacity is a success with a null buffer; fillBuffers skips it and drawBatch draws
  // nothing.
  if (vertexCapacity_ == 0) return true;
  return device_->CreateVertexBuffer(uint32_t(vertexCapacity_) * uint32_t(stride_), usage(), 0, POOL_DEFAULT, &vertexBuffer_) == OK;
}

bool d3d_mesh_c::createIndexBuffer() {
  indexBuffer_.reset();
  if (indexCapacity_ == 0) return true;
  return device_->CreateIndexBuffer(uint32_t(indexCapacity_) * uint32_t(indexSize_), usage(),
                                    indexSize_ == 4 ? FMT_INDEX32 : FMT_INDEX16, POOL_DEFAULT, &indexBuffer_) == OK;
}

bool d3d_mesh_c::fillBuffers() {
  // Discarding lets a dynamic buffer be rewritten while the device may still read the old
  // contents. Direct3D allows it only for buffers created with dynamic usage, and it suits this
  // fill because everything is written again.
  const uint32_t lockFlags = dynamic_ ? (LOCK_DISCARD | LOCK_NOSYSLOCK) : LOCK_NOSYSLOCK;
  const vertex_format_c& f = source_.getFormat();
  const int b = storedBlendWeights(f.weights);
  if (vertexBuffer_) {
    void* data = nullptr;
    if (vertexBuffer_->Lock(0, 0, &data, lockFlags) != OK) return false;
    uint8_t* base = static_cast<uint8_t*>(data);
    size_t meshStart = 0;
    for (const auto& mesh : source_.getMeshes()) {
      const size_t n = mesh->positions.size();
      for (size_t v = 0; v < n; ++v) {
        // Each vertex starts at a multiple of the stride, so padding at its end is skipped. The
        // order of the puts below is the memory layout, and the vertex declaration must follow it.
        // Position, normal and one UV set take 12 + 12 + 8 = 32 bytes.
        uint8_t* out = base + (meshStart + v) * size_t(stride_);
        auto put = [&out](const void* _p, size_t _size) {
          std::memcpy(out, _p, _size);
          out += _size;
        };
        if (f.position) put(&mesh->positions[v], 12);
        if (f.weights > 0) {
          const skin_weight_c& w = mesh->weights[v];
          // A single weight is written as 1, whatever the source holds; otherwise the first b
          // weights are copied. The four bone bytes follow in both cases.
          if (f.weights == 1) {
            const float one = 1.0f;
            put(&one, 4);
          } else {
            put(w.w, size_t(4 * b));
          }
          put(&w.bones, 4);
        }
        if (f.normal) put(&mesh->normals[v], 12);
        if (f.colors) put(&mesh->colors[v], 4);
        for (int set = 0; set < f.uvSets; ++set) put(&mesh->uvs[set][v], 8);
        if (f.tangent) put(&mesh->tangents[v], 12);
        if (f.binormal) put(&mesh->binormals[v], 12);
      }
      meshStart += n;
    }
    vertexBuffer_->Unlock();
  }
  if (indexBuffer_) {
    void* data = nullptr;
    if (indexBuffer_->Lock(0, 0, &data, lockFlags) != OK) return false;
    uint8_t* out = static_cast<uint8_t*>(data);
    for (const auto& mesh : source_.getMeshes()) {
      for (uint32_t index : mesh->indices) {
        if (indexSize_ == 4) {
          std::memcpy(out, &index, 4);
        } else {
          const uint16_t low = uint16_t(index & 0xFFFF);
          std::memcpy(out, &low, 2);
        }
        out += indexSize_;
      }
    }
    indexBuffer_->Unlock();
  }
  return true;
}

// On failure the mesh ends up empty and without a device. _source must not be this mesh's own
// source, since release clears that before the copy is taken.
bool d3d_mesh_c::create(device_c* _device, const geometry_source_c& _source, bool _dynamic, bool _software) {
  release();
  device_ = _device;
  source_ = _source;
  dynamic_ = _dynamic;
  software_ = _software;
  stride_ = paddedVertexSize(rawVertexSize(source_.getFormat()));
  if (!device_ || !buildBatches()) {
    release();
    return false;
  }
  vertexCapacity_ = vertexTotal_;
  indexCapacity_ = indexTotal_;
  if (!createVertexBuffer() || !createIndexBuffer() || !fillBuffers()) {
    release();
    return false;
  }
  return true;
}

// Rebuilds the batches from the kept source and reuses the buffers where they still fit.
// Capacities only grow: with room for 100 vertices, a source of 60 keeps the buffer and one of 150
// makes a new one. The stride stays as create set it.
bool d3d_mesh_c::refresh() {
  if (!device_) return false;
  groupedTriangles_.clear();
  const int oldVertexCapacity = vertexCapacity_, oldIndexCapacity = indexCapacity_;
  const int oldIndexSize = indexSize_, oldPoints = points_;
  if (!buildBatches()) return false;
  vertexCapacity_ = std::max(oldVertexCapacity, vertexTotal_);
  indexCapacity_ = std::max(oldIndexCapacity, indexTotal_);
  const bool samePoints = points_ == oldPoints;
  // A change of the points flag alters the usage, which is fixed at creation, so both buffers are
  // then made anew.
  if (!(vertexBuffer_ && samePoints && vertexCapacity_ == oldVertexCapacity) && !createVertexBuffer()) return false;
  if (!(indexBuffer_ && samePoints && indexSize_ == oldIndexSize && indexCapacity_ == oldIndexCapacity) &&
      !createIndexBuffer())
    return false;
  return fillBuffers();
}

bool d3d_mesh_c::recreate() {
  // A mesh that was never created, or was released, has nothing to restore and must not make the
  // device reset fail.
  if (!device_) return true;
  return createVertexBuffer() && createIndexBuffer() && fillBuffers();
}

// A hit in the cache returns without calling _key, so a caller must keep _key's results the same
// for one _kind until the groups are dropped.
const grouped_triangles_c* d3d_mesh_c::groupTriangles(int _vertexBatch, int _indexBatch, int _kind,
                                                      const triangle_key_t& _key) {
  const auto key = std::make_tuple(_vertexBatch, _indexBatch, _kind);
  if (const auto found = groupedTriangles_.find(key); found != groupedTriangles_.end()) return found->second.get();
  // The null entry goes in before the checks, so each early return below leaves a remembered
  // failure and later calls do not repeat the work.
  std::unique_ptr<grouped_triangles_c>& entry = groupedTriangles_[key];
  const auto& meshes = source_.getMeshes();
  if (!device_ || !_key || _vertexBatch < 0 || _indexBatch < 0 || size_t(_vertexBatch) >= batches_.size() ||
      size_t(_indexBatch) >= batches_.size() || meshes.size() != batches_.size())
    return nullptr;
  const mesh_batch_c& vertices = batches_[size_t(_vertexBatch)];
  const mesh_batch_c& triangles = batches_[size_t(_indexBatch)];
  if (vertices.type != PT_TRIANGLELIST || triangles.primitiveCount <= 0 ||
      triangles.indexCount < 3 * triangles.primitiveCount)
    return nullptr;
  const std::vector<uint32_t>& indices = meshes[size_t(_indexBatch)]->indices;
  const uint32_t vertexCount = uint32_t(vertices.vertexCount);
  std::vector<std::pair<int, int32_t>> keyed;  // key, triangle
  keyed.reserve(size_t(triangles.primitiveCount));
  for (int32_t t = 0; t < triangles.primitiveCount; ++t) {
    const uint32_t a = indices[size_t(3 * t)], b = indices[size_t(3 * t + 1)], c = indices[size_t(3 * t + 2)];
    // Tested before _key is called, so the key function may index per-vertex data without checks
    // of its own.
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return nullptr;
    keyed.emplace_back(_key(a, b, c), t);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& _l, const auto& _r) { return _l.first < _r.first; });

  auto grouped = std::make_unique<grouped_triangles_c>();
  const uint32_t bytes = uint32_t(keyed.size()) * 3u * uint32_t(indexSize_);
  if (device_->CreateIndexBuffer(bytes, USAGE_WRITEONLY, indexSize_ == 4 ? FMT_INDEX32 : FMT_INDEX16, POOL_DEFAULT,
                                 &grouped->indices) != OK ||
      !grouped->indices)
    return nullptr;
  void* data = nullptr;
  if (grouped->indices->Lock(0, 0, &data, LOCK_NOSYSLOCK) != OK) return nullptr;
  uint8_t* out = static_cast<uint8_t*>(data);
  for (size_t i = 0; i < keyed.size(); ++i) {
    const auto& [triangleKey, triangle] = keyed[i];
    // Sorted neighbours with equal keys extend the last group. Triangles 0, 1, 2 with keys 2, 1, 2
    // are written as 1, 0, 2 and give key 1 at index 0 with one triangle, then key 2 at index 3
    // with two.
    if (grouped->groups.empty() || grouped->groups.back().key != triangleKey)
      grouped->groups.push_back({triangleKey, int32_t(3 * i), 0});
    ++grouped->groups.back().primitiveCount;
    for (int corner = 0; corner < 3; ++corner) {
      const uint32_t index = indices[size_t(3 * triangle + corner)];
      if (indexSize_ == 4) {
        std::memcpy(out, &index, 4);
      } else {
        const uint16_t low = uint16_t(index & 0xFFFF);
        std::memcpy(out, &low, 2);
      }
      out += indexSize_;
    }
  }
  grouped->indices->Unlock();
  entry = std::move(grouped);
  return entry.get();
}

// _offset counts vertices in a batch without indices and indices in one with them, so skipping 10
// triangles of a list takes 30. The count is clamped to the whole batch without regard to _offset;
// the caller must keep the sum inside it.
d3d9::result_e d3d_mesh_c::drawBatch(int _batch, int _offset, int _maxCount) {
  if (!device_ || !vertexBuffer_ || _batch < 0 || size_t(_batch) >= batches_.size()) return OK;
  const mesh_batch_c& b = batches_[size_t(_batch)];
  if (b.type == mesh_batch_c::EMPTY) return OK;
  const int count = std::min(b.primitiveCount, _maxCount);
  if (count <= 0) return OK;
  const d3d9::primitive_e type = d3d9::primitive_e(b.type);
  if (b.indexCount == 0) return device_->DrawPrimitive(type, uint32_t(b.firstVertex + _offset), uint32_t(count));
  if (type == PT_POINTLIST) return OK;
  // The base vertex moves the mesh's own indices to its place in the shared buffer: with
  // firstVertex 4, index 0 reads vertex 4.
  return device_->DrawIndexedPrimitive(type, b.firstVertex, 0, uint32_t(b.vertexCount),
                                       uint32_t(b.firstIndex + _offset), uint32_t(count));
}

d3d9::result_e d3d_mesh_c::drawAll() {
  d3d9::result_e result = OK;
  for (size_t i = 0; i < batches_.size(); ++i) {
    // A failing batch does not stop the later ones, and the count given here sets no limit.
    const d3d9::result_e r = drawBatch(int(i), 0, 0x7fffffff);
    if (result == OK) result = r;
  }
  return result;
}
