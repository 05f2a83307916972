#pragma once
// The engine's geometry container: one primitive type, per-vertex streams and an optional list of
// 32-bit indices. Plain data shared through boost::shared_ptr; copies are deep.

#include <cstdint>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "render/vertex_format.h"
#include "scene/box.h"
#include "scene/object_stream.h"

enum primitive_e : int32_t {
  PRIMITIVE_POINTS = 0,
  PRIMITIVE_LINES = 1,
  PRIMITIVE_LINE_STRIP = 2,
  PRIMITIVE_TRIANGLES = 3,
  PRIMITIVE_TRIANGLE_STRIP = 4
};

// Four blend weights and one word the skinning reads (kept and compared whole here).
struct skin_weight_c {
  float w[4];
  int32_t bones;
};

// The unit normal of (b - a) x (c - a); the zero vector for a triangle of zero area.
vec3_c computeTriangleNormal(const vec3_c& _a, const vec3_c& _b, const vec3_c& _c);

extern const char* const meshIndexError;  // "Mesh index past the last vertex"

namespace q7e {

class mesh_c : public stream_entry_c {
public:
  static constexpr int UV_SETS = 8;

  int32_t type;  // a primitive_e
  std::vector<vec3_c> positions;
  std::vector<vec3_c> tangents;
  std::vector<vec3_c> binormals;
  std::vector<vec3_c> normals;
  std::vector<skin_weight_c> weights;
  std::vector<uint32_t> colors;
  std::vector<vec2_c> uvs[UV_SETS];
  std::vector<uint32_t> indices;

  explicit mesh_c(int32_t _type = PRIMITIVE_TRIANGLES) : type(_type) {}

  // Sets the type and empties every stream, the index list included.
  void clear(int32_t _type);

  // Primitives of the type for the corner count; 0 unless _class is 0 or the type's class.
  int countPrimitives(int _class = 0) const;
  // Vertices per primitive: 1 points, 2 lines and line strips, 3 triangles and strips, else 0.
  int getVerticesPerPrimitive() const;
  // Corner _corner of primitive _primitive, through the index list when there is one.
  uint32_t getVertexIndex(int _primitive, int _corner) const;
  int getCornerCount() const { return int(indices.empty() ? positions.size() : indices.size()); }

  // Every present stream has one entry per position.
  bool isConsistent() const;
  // Every index is below the vertex count. Meshes built stream by stream are not checked; code
  // that looks positions up by index checks this first.
  bool hasValidIndices() const;
  // The mesh holds exactly the streams the format names.
  bool matchesFormat(const vertex_format_c& _format) const;

  aa_box_c computeBoundingBox() const;
  // Positions become p * _m; tangents, binormals and normals are carried by the inverse
  // transpose; normals are made unit length when _renormalize is set.
  void transform(const mat3x3_c& _m, bool _renormalize);
  // Ray parameter of the nearest front-facing triangle hit, +infinity without one. The outputs
  // are written only on a hit. Triangles are closed and the test is watertight: a ray through an
  // edge or corner that front-facing triangles share meets at least one of them.
  float intersectRay(const vec3_c& _origin, const vec3_c& _direction, vec3_c* _normal = nullptr,
                     int (*_corners)[3] = nullptr) const;
  // Appends every stream of the other mesh; its indices are moved past this mesh's vertices.
  void append(const mesh_c& _other);

  // Merges vertices equal in every attribute and makes the mesh indexed. False, changing
  // nothing, when refused or when no two vertices are equal.
  bool weld();
  // Turns an indexed triangle list into one strip when it saves enough indices.
  bool stripify();
  // Normals, tangents and binormals from uv set _uvSet (angles in radians); vertices may be split.
  bool buildTangentSpace(int _uvSet, float _tangentCrease, float _binormalCrease, float _normalCrease,
                         float _weightByArea, bool _respectSplits, bool _fixCylindrical);

  // The object-stream body (class id "MESH").
  void write(ofs_file_c& _out, int _version) const;
  // Throws stream_error_c when a count runs past the file or an index past the vertices.
  void read(ifs_file_c& _in, int _version);

private:
  // Applies _f to every per-vertex stream (not the index list).
  template <class F>
  void forEachStream(F&& _f);
  uint32_t hashVertex(size_t _v) const;
  bool sameVertex(size_t _a, size_t _b) const;
};

}  // namespace q7e

constexpr uint32_t meshClassId = fourCC("MESH");
