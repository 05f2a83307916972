// The model configuration: the skinned object built from the files it names.

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "content/cal3d/cal3d_files.h"
#include "content/import/parent_depth.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/path.h"
#include "foundation/script/scene_services.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/rigged_object.h"

namespace {

const char HEADER_LF[] = "#\n# cal3d model configuration file\n#";
const char HEADER_CRLF[] = "#\r\n# cal3d model configuration file\r\n#";

bool startsWith(const ifs_file_c& _file, const char* _text, size_t _length) {
  return size_t(std::max(_file.size(), 0)) >= _length && std::memcmp(_file.data(), _text, _length) == 0;
}

// The file names and the values of one configuration, as its lines give them.
class cal3d_config_c {
public:
  std::string path;
  std::string skeleton;
  std::vector<std::string> animations;
  std::vector<std::string> materials;
  std::vector<std::string> meshes;
};

std::string trimBlanks(const std::string& _line) {
  const std::string::size_type first = _line.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = _line.find_last_not_of(" \t");
  return _line.substr(first, last - first + 1);
}

// Reads the lines in order; "scale" applies at once.
cal3d_config_c readConfig(const std::string& _text, rigged_object_c& _object) {
  cal3d_config_c config;
  std::string::size_type start = 0;
  while (start <= _text.size()) {
    std::string::size_type end = _text.find('\n', start);
    if (end == std::string::npos) end = _text.size();
    const std::string line = trimBlanks(_text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::string::size_type equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (strcasecmp(key.c_str(), "path") == 0) {
      config.path = value;
    } else if (strcasecmp(key.c_str(), "scale") == 0) {
      _object.setScale(float(std::atof(value.c_str())));
    } else if (strcasecmp(key.c_str(), "skeleton") == 0) {
      config.skeleton = value;
    } else if (strcasecmp(key.c_str(), "animation") == 0) {
      config.animations.push_back(value);
    } else if (strcasecmp(key.c_str(), "material") == 0) {
      config.materials.push_back(value);
    } else if (strcasecmp(key.c_str(), "mesh") == 0) {
      config.meshes.push_back(value);
    }
  }
  return config;
}

void clearModel(rigged_object_c& _object) {
  while (surface_c* surface = _object.getSurface(0)) delete _object.removeSurface(surface);
  while (model_c* model = _object.getModel(0)) delete _object.removeModel(model);
  while (bone_c* bone = _object.getBone(0)) delete _object.removeBone(bone);
}

// Opens the files the configuration names (its folder, the "path" folder, the name) and counts
// their bytes: a file that would bring them past CAL3D_MAX_NAMED_BYTES is not read (null, and one
// line naming the configuration and the file).
class named_files_c {
public:
  named_files_c(const std::string& _configPath, const std::string& _directory, const cal3d_config_c& _config)
      : configPath_(_configPath),
        folder_(_config.path.empty() ? _directory : joinPath(_directory, _config.path)) {}

  std::unique_ptr<ifs_file_c> open(const std::string& _name) {
    std::unique_ptr<ifs_file_c> file = openDataFile<ifs_file_c>(joinPath(folder_, _name));
    const uint64_t bytes = uint64_t(std::max(file->size(), 0));
    if (bytes > CAL3D_MAX_NAMED_BYTES - spent_) {
      reportCal3d(configPath_, (CAL3D_NAMED_FILES_TOO_LARGE + file->getPath()).c_str());
      return nullptr;
    }
    spent_ += bytes;
    return file;
  }

private:
  std::string configPath_;
  std::string folder_;
  uint64_t spent_ = 0;
};

void loadSkeleton(ifs_file_c& _file, rigged_object_c& _object) {
  cal3d_bone_list_t bones;
  const int count = loadCal3dSkeleton(_file, bones);
  std::vector<entity_c*> added;
  for (const auto& entry : bones) added.push_back(_object.addBone(entry.second));
  for (size_t b = 0; b < bones.size(); ++b) {
    const int32_t parent = bones[b].first;
    if (parent >= 0 && parent < count) bones[b].second->setParent(bones[size_t(parent)].second);
  }
  cutDeepParentChains(added, _file.getPath());
}

// Makes the kept influence count of every mesh match the source's format: uv sets a mesh lacks
// are zero, and without influences no skinning records are kept, so every mesh draws with the
// source's vertex format.
void matchFormat(q7e::mesh_c& _mesh, const vertex_format_c& _format) {
  const size_t n = _mesh.positions.size();
  for (int set = 0; set < _format.uvSets; ++set) _mesh.uvs[set].resize(n, vec2_c(0.0f, 0.0f));
  if (_format.weights == 0) _mesh.weights.clear();
}

}  // namespace

bool isCal3dModelConfig(const ifs_file_c& _file) {
  return startsWith(_file, HEADER_LF, sizeof HEADER_LF - 1) || startsWith(_file, HEADER_CRLF, sizeof HEADER_CRLF - 1);
}

void loadCal3dModel(ifs_file_c& _file, rigged_object_c* _object) {
  if (!_object) return;
  std::string text;
  _file.seek(0, 0);
  readTextWithoutCr(_file, text);
  const std::string stem = getFileStem(_file.getPath());
  _object->rename(stem.c_str());
  clearModel(*_object);

  const cal3d_config_c config = readConfig(text, *_object);
  const std::string::size_type slash = _file.getPath().find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? std::string() : _file.getPath().substr(0, slash);

  named_files_c named(_file.getPath(), directory, config);
  if (!config.skeleton.empty()) {
    if (std::unique_ptr<ifs_file_c> file = named.open(config.skeleton)) loadSkeleton(*file, *_object);
  }

  for (const std::string& name : config.animations) {
    std::unique_ptr<ifs_file_c> file = named.open(name);
    if (!file) continue;
    std::vector<rig_animation_c*> animations;
    loadCal3dAnimation(*file, animations);
    for (rig_animation_c* animation : animations) _object->addAnimation(animation);
  }

  std::vector<surface_c*> surfaces;
  for (const std::string& name : config.materials) {
    std::vector<surface_c*> read;
    // A material not read leaves its id without a surface, as a file that does not read does.
    if (std::unique_ptr<ifs_file_c> file = named.open(name)) loadCal3dMaterial(*file, read);
    for (surface_c* surface : read) {
      _object->addSurface(surface);
      surfaces.push_back(surface);
    }
  }

  geometry_source_c source(_file.getNativePath());
  cal3d_mesh_list_t meshes;
  std::set<uint32_t> used;
  int uvSets = 0;
  int maxInfluences = 0;
  for (const std::string& name : config.meshes) {
    if (std::unique_ptr<ifs_file_c> file = named.open(name))
      loadCal3dMesh(*file, meshes, used, uvSets, maxInfluences);
  }
  source.setFormat(vertex_format_c(1, maxInfluences, 1, 0, uvSets));

  // Slot 0 means no bone; the used ids in ascending order take slots 1, 2, 3 ... (the mesh reader
  // keeps them to CAL3D_MAX_USED_BONES, so every slot fits its byte).
  uint8_t slots[CAL3D_MAX_BONE_ID + 1] = {};
  std::vector<uint32_t> slotBones(used.begin(), used.end());
  for (size_t s = 0; s < slotBones.size(); ++s) slots[slotBones[s]] = uint8_t(s + 1);

  // Before merging: appending joins the streams end to end, so a submesh must carry every set
  // the source has, or the sets of the next submesh would land on its vertices.
  for (const auto& entry : meshes) matchFormat(*entry.second, source.getFormat());
  std::stable_sort(meshes.begin(), meshes.end(), [](const auto& _a, const auto& _b) { return _a.first < _b.first; });
  cal3d_mesh_list_t merged;
  for (const auto& entry : meshes) {
    if (!merged.empty() && merged.back().first == entry.first)
      merged.back().second->append(*entry.second);
    else
      merged.push_back(entry);
  }

  for (const auto& entry : merged) {
    q7e::mesh_c& mesh = *entry.second;
    if (!used.empty()) {
      for (skin_weight_c& skin : mesh.weights) {
        uint32_t bones = uint32_t(skin.bones);
        for (int k = 0; k < maxInfluences; ++k) {
          const uint32_t shift = 8u * uint32_t(k);
          const uint32_t slot = slots[(bones >> shift) & 0xFFu];
          bones = (bones & ~(0xFFu << shift)) | slot << shift;
        }
        skin.bones = int32_t(bones);
      }
    }
    mesh.weld();
    mesh.stripify();
    source.addMesh(entry.second);
  }

  model_c* model = new model_c(stem.c_str(), source, false, false);
  _object->addModel(model);
  for (size_t m = 0; m < merged.size(); ++m)
    if (merged[m].first < surfaces.size()) model->setSurface(int(m), surfaces[merged[m].first]);
  // Slot 0 stays without a bone.
  for (size_t s = 0; s < slotBones.size(); ++s) model->setBone(int(s + 1), _object->getBone(int(slotBones[s])));
}
