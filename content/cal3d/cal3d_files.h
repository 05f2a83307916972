#pragma once
// Readers of the binary character files: skeleton (CSF), animation (CAF), mesh (CMF) and material
// (CRF, or the XML material), and the text model configuration that names them.
//
// The binary files are little-endian without alignment. Lengths become engine units (x 0.01),
// quaternions are reordered to (w, x, y, z), and the root bone is turned from the files' up axis to
// the engine's. Every count in a file is checked against the bytes left before anything is made;
// a file that fails a check writes the bad-format error line and adds nothing. Parent chains of
// the skeleton are cut at MAX_IMPORTED_PARENT_DEPTH (content/import/parent_depth.h).

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class bone_c;
class ifs_file_c;
class rig_animation_c;
class rigged_object_c;
class surface_c;
namespace q7e {
class mesh_c;
}

constexpr uint32_t CAL3D_SKELETON_MAGIC = 4608835;   // "CSF\0"
constexpr uint32_t CAL3D_ANIMATION_MAGIC = 4604227;  // "CAF\0"
constexpr uint32_t CAL3D_MESH_MAGIC = 4607299;       // "CMF\0"
constexpr uint32_t CAL3D_MATERIAL_MAGIC = 4608579;   // "CRF\0"
constexpr uint32_t CAL3D_MIN_VERSION = 699;
constexpr uint32_t CAL3D_MIN_XML_VERSION = 1000;

// Bone ids index one byte of a vertex's skinning record.
constexpr uint32_t CAL3D_MAX_BONE_ID = 255;
// The used bone ids take the slots 1, 2, 3 ... of one byte (slot 0 is "no bone").
constexpr size_t CAL3D_MAX_USED_BONES = 255;

// The files one model configuration names hold at most this many bytes together, counted each time
// a name is read (a configuration may name one file many times): a file that would pass it is not
// read, with CAL3D_NAMED_FILES_TOO_LARGE and its name on the configuration's line.
constexpr uint64_t CAL3D_MAX_NAMED_BYTES = uint64_t(64) << 20;
extern const char* const CAL3D_NAMED_FILES_TOO_LARGE;  // "the files it names would hold more than 67108864 bytes together; not read: "

extern const char* const CAL3D_BONE_ID_TOO_LARGE;   // "bone id above 255 does not fit the skinning record"
extern const char* const CAL3D_TOO_MANY_BONES;      // "meshes use more than 255 bones, the slots of the skinning record"

// One quarter turn about x: the root bone's turn from the files' up axis to the engine's.
extern const float CAL3D_ROOT_TURN[4];  // (0.70710677, 0.70710677, 0, 0) as (w, x, y, z)

typedef std::vector<std::pair<int32_t, bone_c*>> cal3d_bone_list_t;
typedef std::vector<std::pair<uint32_t, boost::shared_ptr<q7e::mesh_c>>> cal3d_mesh_list_t;

// True when the file begins with the configuration header, with LF or CR LF line ends.
bool isCal3dModelConfig(const ifs_file_c& _file);

// Fills the skinned object from the configuration (nothing for a null object): its name becomes
// the configuration's stem, its surfaces, models and bones are replaced (animations stay), and
// the files the configuration names are read in the order skeleton, animations, materials,
// meshes. A named file that cannot be opened (or whose name leaves the data root) throws the file
// system's error; what was built until then stays.
void loadCal3dModel(ifs_file_c& _file, rigged_object_c* _object);

// Appends (parent id, bone) per bone in file order; returns the bone count (0 for a refused file).
int loadCal3dSkeleton(const ifs_file_c& _file, cal3d_bone_list_t& _bones);

// Appends the animation and returns it; null for a refused file. Track k belongs to bone k: gaps
// between the tracks' bone ids get empty tracks, and tracks beyond the skeleton's bones are kept
// (they move nothing). A track whose bone id is above CAL3D_MAX_BONE_ID refuses the file.
rig_animation_c* loadCal3dAnimation(const ifs_file_c& _file, std::vector<rig_animation_c*>& _animations);

// Appends (material id, triangle-list mesh) per submesh, adds the bone ids the kept influences
// use, raises _uvSets and _maxInfluences; returns the submesh count (0 for a refused file). A mesh
// that would bring the used bone ids (with those of _usedBones) above CAL3D_MAX_USED_BONES is
// refused with CAL3D_TOO_MANY_BONES: the last bone would have no slot.
int loadCal3dMesh(const ifs_file_c& _file, cal3d_mesh_list_t& _meshes, std::set<uint32_t>& _usedBones, int& _uvSets,
                  int& _maxInfluences);

// A CRF material, or an XML one when the file lacks the CRF magic; appends and returns the
// surface, null (and the bad-format line) when neither reads. A map name that leads out of the
// data root leaves its colour map slot empty, with the refusal's log line.
surface_c* loadCal3dMaterial(const ifs_file_c& _file, std::vector<surface_c*>& _surfaces);
surface_c* loadCal3dXmlMaterial(const ifs_file_c& _file, std::vector<surface_c*>& _surfaces);

// Writes "[file] message\n" to the error stream.
void reportCal3d(const std::string& _fileName, const char* _message);
// Writes the bad-format file-system error of the path and a newline to the error stream.
void reportCal3dBadFormat(const std::string& _fileName);
