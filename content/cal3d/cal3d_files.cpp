// The binary character files and the XML material.

#include "content/cal3d/cal3d_files.h"

#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "content/cal3d/cal3d_cursor.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/path.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quat.h"
#include "foundation/text/told_line.h"
#include "foundation/text/xml_nesting.h"
#include "render/resource_source.h"
#include "scene/bone.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/rig_animation.h"
#include "scene/rig_track.h"
#include "scene/texture_map.h"

// The limits are typed out in these messages: 255 stands for CAL3D_MAX_BONE_ID and
// CAL3D_MAX_USED_BONES, 67108864 for CAL3D_MAX_NAMED_BYTES (64 << 20). Whoever changes a limit
// must change its text too.
const char* const CAL3D_BONE_ID_TOO_LARGE = "bone id above 255 does not fit the skinning record";
const char* const CAL3D_NAMED_FILES_TOO_LARGE =
    "the files it names would hold more than 67108864 bytes together; not read: ";
const char* const CAL3D_TOO_MANY_BONES = "meshes use more than 255 bones, the slots of the skinning record";
// cos 45° and sin 45°: a quaternion holds half the angle of its 90° turn.
const float CAL3D_ROOT_TURN[4] = {0.70710677f, 0.70710677f, 0.0f, 0.0f};

namespace {

constexpr float UNIT_SCALE = 0.01f;
// A skinning record has four weights and packs four bone ids into one 32-bit value, a byte each.
constexpr int MAX_INFLUENCES = 4;

// Bytes of the smallest record of each kind, for the checks of counts against the bytes left.
constexpr uint64_t MIN_BONE_BYTES = 4 + 14 * 4 + 4 + 4;  // name length, 14 floats, parent, child count
// Bone id and key count; a track without keys is just this.
constexpr uint64_t TRACK_HEADER_BYTES = 8;
// Time, translation (3 floats) and rotation (4 floats).
constexpr uint64_t KEY_BYTES = 8 * 4;
constexpr uint64_t MIN_VERTEX_BYTES = 6 * 4 + 4 + 4 + 4;  // position, normal, collapse, face collapses, influences
constexpr uint64_t SPRING_BYTES = 16;
constexpr uint64_t FACE_BYTES = 12;
// Six uint32 values: material, vertices, faces, levels of detail, springs and uv sets.
constexpr uint64_t SUBMESH_HEADER_BYTES = 24;
constexpr uint64_t INFLUENCE_BYTES = 8;
// Elements an XML material may nest before it is refused.
constexpr int XML_MAX_NESTING = 256;

quat_c rootTurn() { return quat_c(CAL3D_ROOT_TURN[0], CAL3D_ROOT_TURN[1], CAL3D_ROOT_TURN[2], CAL3D_ROOT_TURN[3]); }

// The file's (x, y, z, w) as the engine's (w, x, y, z).
quat_c readRotation(cal3d_cursor_c& _in) {
  // Each float is read in its own statement because C++ leaves the evaluation order of function
  // arguments open: reads inside the constructor call could swap the components.
  const float x = _in.readFloat();
  const float y = _in.readFloat();
  const float z = _in.readFloat();
  const float w = _in.readFloat();
  return quat_c(w, x, y, z);
}

// Gives the values as stored. Lengths go through scaled() afterwards, while normals are used as
// read, since scaling would shorten them to a hundredth.
vec3_c readVector(cal3d_cursor_c& _in) {
  const float x = _in.readFloat();
  const float y = _in.readFloat();
  const float z = _in.readFloat();
  return vec3_c(x, y, z);
}

vec3_c scaled(const vec3_c& _v) { return vec3_c(_v.x * UNIT_SCALE, _v.y * UNIT_SCALE, _v.z * UNIT_SCALE); }

// The root's translation and rotation in the engine's axes.
void turnRoot(vec3_c& _translation, quat_c& _rotation) {
  // (1, 2, 3) becomes (1, 3, 2). The skeleton and animation readers both come through here, so a
  // root key and the root bone's own pose stay in the same axes.
  std::swap(_translation.y, _translation.z);
  _rotation = _rotation * rootTurn();
}

// "chars/orc/skin.crf" gives "chars/orc"; a bare "skin.crf" gives an empty string. Both kinds of
// slash count.
std::string directoryOf(const std::string& _path) {
  const std::string::size_type slash = _path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : _path.substr(0, slash);
}

// The header check every binary file starts with; false after writing the bad-format line.
bool checkHeader(cal3d_cursor_c& _in, uint32_t _magic, const std::string& _path) {
  // Both words are read before the test, which leaves the cursor at byte 8 for the caller. A file
  // too short for them reads as 0 and fails on the magic or the version.
  const uint32_t magic = _in.readU32();
  const uint32_t version = _in.readU32();
  if (magic == _magic && version >= CAL3D_MIN_VERSION) return true;
  reportCal3dBadFormat(_path);
  return false;
}

// Clears the four colour maps and makes the first four names still maps beside the material. A
// name that leads out of the data root is refused (one log line) and its slot stays empty.
void setMaps(surface_c& _surface, const std::vector<std::string>& _maps, const std::string& _materialPath) {
  for (int slot = 0; slot < 4; ++slot) _surface.setColorMap(slot, static_cast<map_c*>(nullptr));
  const std::string directory = directoryOf(_materialPath);
  // The slot is the name's place in the list, so a refused name does not move the later ones up.
  // Names after the fourth are ignored.
  for (size_t slot = 0; slot < _maps.size() && slot < 4; ++slot) {
    const std::string path = joinPath(directory, _maps[slot]);
    if (acceptDataPath(path)) _surface.setColorMap(int(slot), new still_map_c(texture_source_c(path)));
  }
}

// Maps 0..255 to 0..1, so 255 gives 1.0 and 51 gives 0.2. The fourth byte of a file colour has no
// parameter here and is dropped.
color_c byteColor(uint32_t _r, uint32_t _g, uint32_t _b) {
  return color_c(float(_r) / 255.0f, float(_g) / 255.0f, float(_b) / 255.0f);
}

// The (weight, bone id) pairs of one vertex; shared by every vertex of every mesh file.
std::vector<std::pair<float, uint32_t>> influenceScratch;

// Equal weights are ordered by the higher bone id. partial_sort is not stable, so without this
// rule the influences kept from a tie could depend on the library: of (0.25, 3) and (0.25, 7),
// bone 7 comes first.
bool heavierFirst(const std::pair<float, uint32_t>& _a, const std::pair<float, uint32_t>& _b) {
  if (_a.first != _b.first) return _a.first > _b.first;
  return _a.second > _b.second;
}

}  // namespace

void reportCal3d(const std::string& _fileName, const char* _message) {
  writeLoadLine("[" + toldText(_fileName) + "] " + (_message ? _message : ""));
}

void reportCal3dBadFormat(const std::string& _fileName) {
  writeLoadLine(makeFsError(toldText(_fileName), bad_format).what());
}

// Bones collect in a local list of unique_ptrs and move to _bones only after the last one has been
// read, so a refusal halfway frees them and leaves _bones as it was. Parent ids are passed on
// unchecked; loadSkeleton in cal3d_model.cpp links them and ignores those out of range.
int loadCal3dSkeleton(const ifs_file_c& _file, cal3d_bone_list_t& _bones) {
  cal3d_cursor_c in(_file);
  if (!checkHeader(in, CAL3D_SKELETON_MAGIC, _file.getPath())) return 0;
  const uint32_t count = in.readU32();
  // Must come before the reserve, or a damaged count could ask for a huge allocation. A bone takes
  // at least 68 bytes, so with 680 bytes left a count of 10 passes and 11 is refused.
  if (!in.fits(count, MIN_BONE_BYTES)) {
    reportCal3dBadFormat(_file.getPath());
    return 0;
  }

  std::vector<std::pair<int32_t, std::unique_ptr<bone_c>>> read;
  read.reserve(count);
  for (uint32_t n = 0; n < count; ++n) {
    std::string name;
    if (!in.readCal3dString(name)) {
      reportCal3dBadFormat(_file.getPath());
      return 0;
    }
    vec3_c translation = scaled(readVector(in));
    quat_c rotation = readRotation(in);
    const vec3_c restTranslation = scaled(readVector(in));
    const quat_c restRotation = readRotation(in);
    const int32_t parent = in.readI32();
    const uint32_t children = in.readU32();
    // The child ids are only stepped over, as the parent ids already give the tree. The check is
    // still needed: skip() stops at the end of the file, and the bones after it would read as
    // zeros.
    if (!in.fits(children, 4)) {
      reportCal3dBadFormat(_file.getPath());
      return 0;
    }
    in.skip(uint64_t(children) * 4);

    std::unique_ptr<bone_c> bone(new bone_c(name.c_str()));
    if (parent == -1) turnRoot(translation, rotation);
    bone->setTranslation(translation);
    bone->setQuaternion(rotation);
    // The rest pose is scaled but not turned, even for the root. The mesh reader leaves its
    // vertices in the file's axes too, so the two still match.
    mat4x3_c rest;
    rest.setIdentity();
    rest.setRotation(restRotation);
    mat4x3_c shift;
    shift.setTranslation(restTranslation);
    bone->setInverseRestTransformation(rest * shift);
    read.emplace_back(parent, std::move(bone));
  }

  // Nothing below can refuse the file, so the bones now pass to the raw pointers of the caller's
  // list.
  for (auto& entry : read) _bones.emplace_back(entry.first, entry.second.release());
  return int(count);
}

// Tracks are gathered locally, sorted by bone id and filled up where ids are missing. The
// animation is created only after the last check, so a refused file leaves _animations unchanged.
rig_animation_c* loadCal3dAnimation(const ifs_file_c& _file, std::vector<rig_animation_c*>& _animations) {
  cal3d_cursor_c in(_file);
  if (!checkHeader(in, CAL3D_ANIMATION_MAGIC, _file.getPath())) return nullptr;
  const float duration = in.readFloat();
  const uint32_t trackCount = in.readU32();
  if (!in.fits(trackCount, TRACK_HEADER_BYTES)) {
    reportCal3dBadFormat(_file.getPath());
    return nullptr;
  }

  std::vector<std::pair<uint32_t, std::unique_ptr<rig_track_c>>> tracks;
  tracks.reserve(trackCount);
  for (uint32_t t = 0; t < trackCount; ++t) {
    const uint32_t bone = in.readU32();
    const uint32_t keyCount = in.readU32();
    // The dense list below makes a track per id up to the largest.
    if (bone > CAL3D_MAX_BONE_ID) {
      reportCal3d(_file.getPath(), CAL3D_BONE_ID_TOO_LARGE);
      return nullptr;
    }
    if (!in.fits(keyCount, KEY_BYTES)) {
      reportCal3dBadFormat(_file.getPath());
      return nullptr;
    }
    std::unique_ptr<rig_track_c> track(new rig_track_c());
    for (uint32_t k = 0; k < keyCount; ++k) {
      const float time = in.readFloat();
      vec3_c translation = scaled(readVector(in));
      quat_c rotation = readRotation(in);
      // A track stores no parent, so id 0 is taken as the root here, where the skeleton reader
      // goes by parent -1.
      if (bone == 0) turnRoot(translation, rotation);
      track->addKey(rig_key_c(translation, rotation, time));
    }
    tracks.emplace_back(bone, std::move(track));
  }

  // The file may list tracks in any order, and the gap filling below compares each id with its
  // index, which needs ascending ids. Ids 3 and 0 are sorted to 0, 3; then empty tracks go in at 1
  // and 2, and 3 lands at index 3.
  std::stable_sort(tracks.begin(), tracks.end(),
                   [](const auto& _a, const auto& _b) { return _a.first < _b.first; });
  // Track k drives bone k: a gap in the ids gets an empty track.
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].first > i)
      tracks.insert(tracks.begin() + std::ptrdiff_t(i),
                    std::make_pair(uint32_t(i), std::unique_ptr<rig_track_c>(new rig_track_c())));

  rig_animation_c* animation = new rig_animation_c(getFileStem(_file.getPath()).c_str());
  // A negative duration becomes 0.
  animation->setLength(std::max(duration, 0.0f));
  for (auto& entry : tracks) animation->addTrack(entry.second.release());
  _animations.push_back(animation);
  return animation;
}

// Works on local copies of all four outputs and writes them back at the end, so a file refused at
// any submesh changes nothing for the caller. Each submesh is read in file order: header,
// vertices, springs, faces.
int loadCal3dMesh(const ifs_file_c& _file, cal3d_mesh_list_t& _meshes, std::set<uint32_t>& _usedBones, int& _uvSets,
                  int& _maxInfluences) {
  cal3d_cursor_c in(_file);
  if (!checkHeader(in, CAL3D_MESH_MAGIC, _file.getPath())) return 0;
  const uint32_t count = in.readU32();
  if (!in.fits(count, SUBMESH_HEADER_BYTES)) {
    reportCal3dBadFormat(_file.getPath());
    return 0;
  }

  cal3d_mesh_list_t read;
  std::set<uint32_t> used;
  int uvSets = _uvSets;
  int maxInfluences = _maxInfluences;
  for (uint32_t s = 0; s < count; ++s) {
    const uint32_t material = in.readU32();
    const uint32_t vertexCount = in.readU32();
    const uint32_t faceCount = in.readU32();
    in.readU32();  // levels of detail
    const uint32_t springCount = in.readU32();
    const uint32_t setCount = in.readU32();
    // The least a vertex can take, without its influences: two uv sets and springs give 36 + 16 +
    // 4 = 56 bytes. The 64-bit cast keeps a large set count from wrapping round to a small size
    // that would pass the check.
    const uint64_t vertexBytes = MIN_VERTEX_BYTES + uint64_t(setCount) * 8 + (springCount ? 4 : 0);
    if (!in.fits(vertexCount, vertexBytes)) {
      reportCal3dBadFormat(_file.getPath());
      return 0;
    }

    boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
    const int kept = int(std::min<uint32_t>(setCount, q7e::mesh_c::UV_SETS));
    uvSets = std::max(uvSets, kept);
    mesh->positions.resize(vertexCount);
    mesh->normals.resize(vertexCount);
    mesh->weights.resize(vertexCount);
    for (int set = 0; set < kept; ++set) mesh->uvs[set].resize(vertexCount);

    for (uint32_t v = 0; v < vertexCount; ++v) {
      mesh->positions[v] = scaled(readVector(in));
      mesh->normals[v] = readVector(in);
      in.readU32();  // collapse id
      in.readU32();  // face collapse count
      // Runs over every set in the file, also those past UV_SETS that are not stored; stopping at
      // kept would leave the cursor in the middle of the vertex.
      for (uint32_t set = 0; set < setCount; ++set) {
        const float u = in.readFloat();
        const float w = in.readFloat();
        if (set < uint32_t(kept)) mesh->uvs[set][v] = vec2_c(u, w);
      }
      const uint32_t influences = in.readU32();
      if (!in.fits(influences, INFLUENCE_BYTES)) {
        reportCal3dBadFormat(_file.getPath());
        return 0;
      }
      // Sized only after the check above, since the count comes from the file. The buffer is
      // reused from vertex to vertex, which saves an allocation each time.
      influenceScratch.resize(influences);
      for (uint32_t n = 0; n < influences; ++n) {
        const uint32_t bone = in.readU32();
        const float weight = in.readFloat();
        // Tested for every influence, so an id that is too large refuses the file even if its
        // weight would not be among the four kept.
        if (bone > CAL3D_MAX_BONE_ID) {
          reportCal3d(_file.getPath(), CAL3D_BONE_ID_TOO_LARGE);
          return 0;
        }
        influenceScratch[n] = std::make_pair(weight, bone);
      }
      // This float exists only in submeshes with springs, matching the 4 bytes added to
      // vertexBytes.
      if (springCount) in.readFloat();

      // With five influences the four heaviest stay, heaviest first, and the lightest is dropped.
      const int keep = int(std::min<uint32_t>(influences, MAX_INFLUENCES));
      if (influences > 1)
        std::partial_sort(influenceScratch.begin(), influenceScratch.begin() + keep, influenceScratch.end(),
                          heavierFirst);
      // The largest count over all meshes becomes the weight count of the vertex format in
      // loadCal3dModel.
      maxInfluences = std::max(maxInfluences, keep);
      skin_weight_c& skin = mesh->weights[v];
      uint32_t bones = 0;
      for (int k = 0; k < MAX_INFLUENCES; ++k) {
        skin.w[k] = k < keep ? influenceScratch[k].first : 0.0f;
        if (k < keep) {
          // Influence k takes byte k: bones 5 and 18 pack to 5 | 18 << 8 = 4613. These are still
          // the file's bone ids; loadCal3dModel replaces them with slot numbers once the used ids
          // of all meshes are known.
          bones |= (influenceScratch[k].second & 0xFFu) << (8 * k);
          used.insert(influenceScratch[k].second);
        }
      }
      skin.bones = int32_t(bones);
    }

    if (!in.fits(springCount, SPRING_BYTES)) {
      reportCal3dBadFormat(_file.getPath());
      return 0;
    }
    in.skip(uint64_t(springCount) * SPRING_BYTES);

    if (!in.fits(faceCount, FACE_BYTES)) {
      reportCal3dBadFormat(_file.getPath());
      return 0;
    }
    // The cast comes before the multiplication so that three indices per face cannot overflow 32
    // bits.
    mesh->indices.resize(size_t(faceCount) * 3);
    for (uint32_t& index : mesh->indices) {
      index = in.readU32();
      // Weld, strips and drawing would read outside the vertices.
      if (index >= vertexCount) {
        reportCal3dBadFormat(_file.getPath());
        return 0;
      }
    }
    read.emplace_back(material, mesh);
  }

  // Counts only ids the earlier meshes have not used, so the sum is the size of both sets
  // together. With 250 ids in use, a mesh using 10, of which 4 are known, would make 256 and is
  // refused.
  size_t newBones = 0;
  for (uint32_t bone : used) newBones += _usedBones.count(bone) == 0 ? 1 : 0;
  if (_usedBones.size() + newBones > CAL3D_MAX_USED_BONES) {
    reportCal3d(_file.getPath(), CAL3D_TOO_MANY_BONES);
    return 0;
  }
  _meshes.insert(_meshes.end(), read.begin(), read.end());
  _usedBones.insert(used.begin(), used.end());
  _uvSets = uvSets;
  _maxInfluences = maxInfluences;
  return int(count);
}

// The magic decides the format. Anything else, including a file under 4 bytes, goes to the XML
// reader, which starts again from the file's first byte and writes no error line itself; that is
// why the line is written here.
surface_c* loadCal3dMaterial(const ifs_file_c& _file, std::vector<surface_c*>& _surfaces) {
  cal3d_cursor_c in(_file);
  if (in.readU32() != CAL3D_MATERIAL_MAGIC) {
    surface_c* surface = loadCal3dXmlMaterial(_file, _surfaces);
    if (!surface) reportCal3dBadFormat(_file.getPath());
    return surface;
  }
  if (in.readU32() < CAL3D_MIN_VERSION) {
    reportCal3dBadFormat(_file.getPath());
    return nullptr;
  }

  // Rows are ambient, diffuse and specular, four bytes each. The fourth byte is read to keep the
  // cursor in step but is not used.
  uint8_t colors[3][4];
  for (auto& color : colors)
    for (uint8_t& c : color) c = in.readU8();
  in.readFloat();  // shininess: the engine uses its own
  const uint32_t mapCount = in.readU32();
  if (!in.fits(mapCount, 4)) {
    reportCal3dBadFormat(_file.getPath());
    return nullptr;
  }
  // All names are read before the surface exists, so a bad string returns without adding anything
  // to _surfaces.
  std::vector<std::string> maps;
  maps.reserve(mapCount);
  for (uint32_t m = 0; m < mapCount; ++m) {
    std::string name;
    if (!in.readCal3dString(name)) {
      reportCal3dBadFormat(_file.getPath());
      return nullptr;
    }
    maps.push_back(name);
  }

  surface_c* surface = new surface_c(getFileStem(_file.getPath()).c_str());
  _surfaces.push_back(surface);
  surface->enableSmoothing(true);
  surface->setAmbience(byteColor(colors[0][0], colors[0][1], colors[0][2]));
  surface->setDiffusion(byteColor(colors[1][0], colors[1][1], colors[1][2]));
  surface->setSpecularity(byteColor(colors[2][0], colors[2][1], colors[2][2]));
  // Stands in for the value skipped above; an XML material sets the shininess from its file
  // instead.
  surface->setShininess(50.0f);
  setMaps(*surface, maps, _file.getPath());
  return surface;
}

namespace {

bool namedLike(const TiXmlElement& _element, const char* _name) {
  return _element.Value() && std::strcmp(_element.Value(), _name) == 0;
}

// The element's text when its first child is text; null otherwise.
const char* elementText(const TiXmlElement& _element) {
  // Looks at the first child only, so a comment ahead of the text gives null. The pointer belongs
  // to the document and must be copied before that goes away.
  const TiXmlNode* first = _element.FirstChild();
  if (!first || !first->ToText()) return nullptr;
  return first->Value();
}

// "r g b a" as a colour (alpha dropped); missing numbers count as 0.
color_c textColor(const char* _text) {
  // "255 51 0 255" gives (1, 0.2, 0). strtol moves p past each number, and the first one it cannot
  // read ends the loop with the rest at 0.
  long values[3] = {0, 0, 0};
  const char* p = _text;
  for (long& value : values) {
    char* end = nullptr;
    value = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
  }
  return color_c(float(values[0]) / 255.0f, float(values[1]) / 255.0f, float(values[2]) / 255.0f);
}

}  // namespace

surface_c* loadCal3dXmlMaterial(const ifs_file_c& _file, std::vector<surface_c*>& _surfaces) {
  // The clamp keeps a negative size from becoming a huge size_t.
  std::string text(reinterpret_cast<const char*>(_file.data()), size_t(std::max(_file.size(), 0)));
  // The parser recurses per element; a material nests two levels.
  if (findTooDeepNesting(text, XML_MAX_NESTING) != std::string::npos) return nullptr;
  // The parser takes a UTF-8 lead byte with the bytes it announces even past the end of the
  // text: the padding keeps it inside the buffer, where it stops at the first NUL.
  text.append(4, '\0');
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document.Error()) return nullptr;
  const TiXmlElement* root = document.RootElement();
  if (!root || !root->Value() || strcasecmp(root->Value(), "MATERIAL") != 0) return nullptr;
  // A missing or non-numeric VERSION counts as 0 and is refused below.
  int version = 0;
  if (root->QueryIntAttribute("VERSION", &version) != TIXML_SUCCESS) version = 0;
  if (version < int(CAL3D_MIN_XML_VERSION)) return nullptr;

  surface_c* surface = new surface_c(getFileStem(_file.getPath()).c_str());
  _surfaces.push_back(surface);
  surface->enableSmoothing(true);
  double threshold = 0.0;
  if (root->QueryDoubleAttribute("ALPHATHRESHOLD", &threshold) == TIXML_SUCCESS)
    surface->setAlphaThreshold(std::min(std::max(float(threshold), 0.0f), 1.0f));

  static const char* const ORDER[4] = {"AMBIENT", "DIFFUSE", "SPECULAR", "SHININESS"};
  std::vector<std::string> maps;
  int position = 0;
  // Elements are recognised by place and name together: the first four must follow ORDER, later
  // ones must be MAP. position also advances past a skipped element, so a MAP in third place is
  // ignored rather than taken as a map.
  for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement(), ++position) {
    const char* expected = position < 4 ? ORDER[position] : "MAP";
    const char* value = elementText(*child);
    if (!namedLike(*child, expected) || !value) continue;
    switch (position) {
      case 0: surface->setAmbience(textColor(value)); break;
      case 1: surface->setDiffusion(textColor(value)); break;
      case 2: surface->setSpecularity(textColor(value)); break;
      case 3: surface->setShininess(float(std::atof(value))); break;
      // Maps are numbered as they are accepted, so a MAP without text leaves no empty slot and the
      // next one takes its place.
      default: maps.push_back(value); break;
    }
  }
  setMaps(*surface, maps, _file.getPath());
  return surface;
}
