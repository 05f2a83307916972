/*
 * Builds a list of categories, each with its names, from a script and a folder of images, then
 * tells which category lists a name and which entry stands beside it. The script part has to run
 * first, because the folder part appends to the categories that exist at that moment. The lookups
 * by name all end in position, so they share its case-blind comparison and its rule that the first
 * occurrence counts. The searches over entities and surfaces boil their input down to colour-map
 * names and leave the decision to findCategory.
 */
#include "app/object/decal_catalogue.h"

#include <algorithm>
#include <filesystem>

#include "foundation/fs/native_path.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/texture_map.h"

namespace {
const char* const imageExtensions[] = {".png", ".bmp", ".jpg"};

// The size test is strict, so a file called just ".png" does not match, and the start handed to
// substr cannot wrap below zero.
bool hasExtension(const std::string& _name, const std::string& _extension) {
  return _name.size() > _extension.size() &&
         equalsNoCase(_name.substr(_name.size() - _extension.size()), _extension);
}
}  // namespace

void decal_catalogue_c::load() {
  categories_.clear();
  {
    // The script state lives in this block alone. The categories keep std::string copies, so
    // nothing in them depends on it afterwards.
    script_c script;
    script.load(configFile);
    script.call(nullptr);
    addCategories(script);
  }
  addFolderImages(folder, namePrefix);
}

void decal_catalogue_c::addCategories(script_c& _script) {
  for (int i = 0;; ++i) {
    const char* table = _script.getArrayString(tableName, i, nullptr);
    if (table == nullptr) break;
    // The copy keeps the table's name at hand, independent of the script's own storage, while more
    // strings are fetched below.
    const std::string tableCopy = table;
    const char* name = _script.getArrayString(tableCopy.c_str(), 0, nullptr);
    // Skips this table only; the tables listed after it are still read.
    if (name == nullptr) continue;
    category_s category;
    category.name = name;
    // Counts from 0 again, so the category's name is also its first entry: a table of "wall" and
    // "brick" gives the name "wall" and the names "wall", "brick".
    for (int j = 0;; ++j) {
      const char* entry = _script.getArrayString(tableCopy.c_str(), j, nullptr);
      if (entry == nullptr) break;
      category.names.push_back(entry);
    }
    categories_.push_back(std::move(category));
  }
}

void decal_catalogue_c::addFolderImages(const std::string& _folder, const std::string& _prefix) {
  namespace fs = std::filesystem;
  const fs::path path = resolveNativePath(_folder);
  // One pass per extension sets the order of the kinds: z.png comes before a.bmp.
  for (const char* extension : imageExtensions) {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code a folder that cannot be opened gives no files instead of an exception,
    // and an error on the way ends the walk with the files found so far.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code typeError;
      if (name.empty() || name[0] == '.' || it->is_directory(typeError)) continue;
      if (hasExtension(name, extension)) files.push_back(name);
    }
    // The order of a directory walk is unspecified; sorting makes the steps of prev and next the
    // same on every machine.
    std::sort(files.begin(), files.end(), lessNoCase);
    for (const std::string& file : files)
      for (category_s& category : categories_) category.names.push_back(_prefix + file);
  }
}

int decal_catalogue_c::position(int _category, const std::string& _name) const {
  if (_category < 0 || size_t(_category) >= categories_.size()) return -1;
  const std::vector<std::string>& names = categories_[_category].names;
  for (size_t i = 0; i < names.size(); ++i)
    if (equalsNoCase(names[i], _name)) return int(i);
  return -1;
}

// The pointer leads into the category's own vector, so it holds only until the catalogue is
// changed. There is no wrap-around: a step before the first or past the last entry gives null.
const std::string* decal_catalogue_c::neighbour(int _category, const std::string& _name, int _step) const {
  const int at = position(_category, _name);
  if (at < 0) return nullptr;
  const std::vector<std::string>& names = categories_[_category].names;
  const int to = at + _step;
  if (to < 0 || size_t(to) >= names.size()) return nullptr;
  return &names[to];
}

int decal_catalogue_c::indexOf(const std::string& _name) const {
  for (size_t i = 0; i < categories_.size(); ++i)
    if (position(int(i), _name) >= 0) return int(i);
  return -1;
}

bool decal_catalogue_c::has(int _category, const std::string& _name) const {
  return position(_category, _name) >= 0;
}

bool decal_catalogue_c::hasPrev(int _category, const std::string& _name) const {
  return neighbour(_category, _name, -1) != nullptr;
}

bool decal_catalogue_c::hasNext(int _category, const std::string& _name) const {
  return neighbour(_category, _name, 1) != nullptr;
}

bool decal_catalogue_c::prev(int _category, std::string& _name) const {
  const std::string* entry = neighbour(_category, _name, -1);
  // At either end of the list the caller's name stays as it was.
  if (entry) _name = *entry;
  return entry != nullptr;
}

bool decal_catalogue_c::next(int _category, std::string& _name) const {
  const std::string* entry = neighbour(_category, _name, 1);
  if (entry) _name = *entry;
  return entry != nullptr;
}

int decal_catalogue_c::findCategory(const std::vector<std::string>& _mapNames, std::string& _name) const {
  _name.clear();
  // The order of the map names decides, not that of the categories: the first map that is listed
  // anywhere wins.
  for (const std::string& map : _mapNames) {
    const int category = indexOf(map);
    if (category >= 0) {
      _name = map;
      return category;
    }
  }
  return -1;
}

int decal_catalogue_c::findSurfaceCategory(const std::vector<const material_c*>& _surfaces, std::string& _name) const {
  std::vector<std::string> mapNames;
  for (const material_c* surface : _surfaces) {
    const map_c* map = surface ? surface->getColorMap(0) : nullptr;
    if (map) mapNames.push_back(map->getSource(0.0f).getName());
  }
  return findCategory(mapNames, _name);
}

int decal_catalogue_c::findEntityCategory(const entity_c* _entity, std::string& _name) const {
  _name.clear();
  if (const geom_object_c* object = dynamic_cast<const geom_object_c*>(_entity)) {
    std::vector<const material_c*> surfaces;
    for (int m = 0; m < object->countModels(); ++m) {
      const model_c* model = object->getModel(unsigned(m));
      if (!model) continue;
      // The bound is the highest index, not a count, hence the <=. Null surfaces go into the list
      // too and are skipped by findSurfaceCategory.
      for (int i = 0; i <= model->getMaxSurfaceIndex(); ++i) surfaces.push_back(model->getSurface(i));
    }
    return findSurfaceCategory(surfaces, _name);
  }
  if (const aggregate_c* group = dynamic_cast<const aggregate_c*>(_entity)) {
    for (int i = 0; i < group->countObjects(); ++i) {
      // Each call empties _name before it searches, so a name left here belongs to the object that
      // decided.
      const int category = findEntityCategory(group->getObject(i), _name);
      if (category != -1) return category;
    }
    _name.clear();
  }
  return -1;
}
