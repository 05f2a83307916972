/*
 * Builds skeleton, animation, mesh and material files as byte strings in memory. One chainable
 * writer appends little-endian values to a growing string, and each builder passes plain structs
 * through it in file order and returns the result. Counts are taken from the vectors' sizes and
 * written before the elements, with nothing patched later, so the order of the calls is the file
 * layout. Bone ids, parents and indices go out as given, which lets a caller describe broken files
 * too.
 */
#pragma once
// Small writers of the binary character files for tests and fuzz seeds.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class cal3d_writer_c {
public:
  std::string bytes;

  cal3d_writer_c& u32(uint32_t _v) {
    // Shifting puts the low byte first whatever the host's byte order: 1000 (0x3E8) becomes E8 03
    // 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(char((_v >> (8 * i)) & 0xFF));
    return *this;
  }
  cal3d_writer_c& i32(int32_t _v) { return u32(uint32_t(_v)); }
  cal3d_writer_c& f32(float _v) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the value, so 1.0f is written as 00 00 80 3F.
    std::memcpy(&bits, &_v, 4);
    return u32(bits);
  }
  cal3d_writer_c& u8(uint8_t _v) {
    bytes.push_back(char(_v));
    return *this;
  }
  cal3d_writer_c& str(const std::string& _s) {
    // The length counts the closing zero: "abc" is written as 4 and four bytes, an empty string as
    // 1 and a single zero.
    u32(uint32_t(_s.size() + 1));
    bytes += _s;
    bytes.push_back('\0');
    return *this;
  }
  cal3d_writer_c& header(const char* _magic, uint32_t _version = 1000) {
    // Copies exactly three characters, so _magic must hold at least that many; the zero pushed
    // next fills the fourth byte.
    bytes.append(_magic, 3);
    bytes.push_back('\0');
    return u32(_version);
  }
};

struct cal3d_bone_s {
  std::string name;
  float translation[3];
  float rotation[4];  // x, y, z, w
  float restTranslation[3];
  float restRotation[4];
  // Index into the same bone list; a value matching no index, such as -1, puts the bone in no
  // child list.
  int32_t parent;
};

inline std::string cal3dSkeleton(const std::vector<cal3d_bone_s>& _bones) {
  cal3d_writer_c w;
  w.header("CSF").u32(uint32_t(_bones.size()));
  for (size_t b = 0; b < _bones.size(); ++b) {
    const cal3d_bone_s& bone = _bones[b];
    w.str(bone.name);
    for (float v : bone.translation) w.f32(v);
    for (float v : bone.rotation) w.f32(v);
    for (float v : bone.restTranslation) w.f32(v);
    for (float v : bone.restRotation) w.f32(v);
    w.i32(bone.parent);
    // Children are listed by the file and skipped by the reader.
    std::vector<uint32_t> children;
    // Scans the whole list for each bone, so a child may stand before its parent. Parents -1, 0, 0
    // give bone 0 the children 1 and 2.
    for (size_t c = 0; c < _bones.size(); ++c)
      if (_bones[c].parent == int32_t(b)) children.push_back(uint32_t(c));
    w.u32(uint32_t(children.size()));
    for (uint32_t c : children) w.u32(c);
  }
  return w.bytes;
}

struct cal3d_key_s {
  float time;
  float translation[3];
  float rotation[4];  // x, y, z, w
};

struct cal3d_track_s {
  uint32_t bone;
  std::vector<cal3d_key_s> keys;
};

inline std::string cal3dAnimation(float _duration, const std::vector<cal3d_track_s>& _tracks) {
  cal3d_writer_c w;
  w.header("CAF").f32(_duration).u32(uint32_t(_tracks.size()));
  for (const cal3d_track_s& track : _tracks) {
    w.u32(track.bone).u32(uint32_t(track.keys.size()));
    for (const cal3d_key_s& key : track.keys) {
      w.f32(key.time);
      for (float v : key.translation) w.f32(v);
      for (float v : key.rotation) w.f32(v);
    }
  }
  return w.bytes;
}

struct cal3d_vertex_s {
  float position[3];
  std::vector<std::pair<uint32_t, float>> influences;  // bone id, weight
  float u = 0.0f;
  float v = 0.0f;
  float normal[3] = {0.0f, 0.0f, 1.0f};
};

struct cal3d_submesh_s {
  uint32_t material;
  std::vector<cal3d_vertex_s> vertices;
  std::vector<uint32_t> indices;  // three per face
  uint32_t sets = 1;
  uint32_t lods = 0;
  uint32_t springs = 0;  // each vertex then carries a spring weight, and the springs follow
};

inline std::string cal3dMesh(const std::vector<cal3d_submesh_s>& _submeshes) {
  cal3d_writer_c w;
  w.header("CMF").u32(uint32_t(_submeshes.size()));
  for (const cal3d_submesh_s& s : _submeshes) {
    // Faces are counted as a third of the indices, yet every index is written below, so indices
    // must come in whole threes.
    w.u32(s.material).u32(uint32_t(s.vertices.size())).u32(uint32_t(s.indices.size() / 3)).u32(s.lods);
    w.u32(s.springs).u32(s.sets);
    for (const cal3d_vertex_s& v : s.vertices) {
      for (float p : v.position) w.f32(p);
      for (float n : v.normal) w.f32(n);
      w.u32(0).u32(0);  // collapse id, face collapses
      // Each further set moves u by one to keep the sets distinguishable: u = 0.25 with two sets
      // gives 0.25 and 1.25.
      for (uint32_t set = 0; set < s.sets; ++set) w.f32(v.u + float(set)).f32(v.v);
      w.u32(uint32_t(v.influences.size()));
      for (const auto& influence : v.influences) w.u32(influence.first).f32(influence.second);
      if (s.springs) w.f32(0.5f);
    }
    // Every spring is the same 16-byte record; only the number of them varies.
    for (uint32_t spring = 0; spring < s.springs; ++spring) w.u32(0).u32(1).f32(2.0f).f32(3.0f);
    for (uint32_t index : s.indices) w.u32(index);
  }
  return w.bytes;
}

// A triangle whose three vertices are bound to _bone with weight 1.
inline cal3d_submesh_s cal3dTriangle(uint32_t _material, uint32_t _bone, float _x = 0.0f) {
  // With _x = 2 the corners are (2, 0, 0), (3, 0, 0) and (4, 1, 0).
  cal3d_submesh_s s;
  s.material = _material;
  for (int v = 0; v < 3; ++v) s.vertices.push_back({{_x + float(v), float(v == 2), 0}, {{_bone, 1.0f}}});
  s.indices = {0, 1, 2};
  return s;
}

inline std::string cal3dMaterial(const uint8_t (&_colors)[3][4], float _shininess, const std::vector<std::string>& _maps) {
  cal3d_writer_c w;
  w.header("CRF");
  for (const auto& color : _colors)
    for (uint8_t c : color) w.u8(c);
  w.f32(_shininess).u32(uint32_t(_maps.size()));
  for (const std::string& map : _maps) w.str(map);
  return w.bytes;
}
