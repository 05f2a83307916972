#pragma once
// Decal categories: per category, the texture names a surface of that category can show. The
// categories and their own names come from the "decals" table of "config.lua"; every image of the
// "decals" folder is added to every category. Names compare without regard to case.

#include <string>
#include <vector>

class entity_c;
class material_c;
class script_c;

class decal_catalogue_c {
public:
  static constexpr const char* configFile = "config.lua";
  static constexpr const char* tableName = "decals";
  static constexpr const char* folder = "decals";
  static constexpr const char* namePrefix = "decals\\";

  struct category_s {
    std::string name;
    std::vector<std::string> names;
  };

  // Rebuilds the catalogue: "config.lua" run again in a state of its own, then the images of the
  // "decals" folder of the working folder.
  void load();
  // The categories listed by the "decals" table of a state that ran the configuration: each
  // entry names a global table whose first text is the category's name and the rest its names.
  // A table without a first text makes no category.
  void addCategories(script_c& _script);
  // The .png, then .bmp, then .jpg files of the folder on disk (any case, dot names and folders
  // skipped, each kind in name order), as _prefix + file name, appended to every category.
  void addFolderImages(const std::string& _folder, const std::string& _prefix);
  void clear() { categories_.clear(); }

  // The first category that lists the name; -1 when none.
  int indexOf(const std::string& _name) const;
  bool has(int _category, const std::string& _name) const;
  bool hasPrev(int _category, const std::string& _name) const;
  bool hasNext(int _category, const std::string& _name) const;
  // As hasPrev and hasNext; on success _name becomes the neighbouring entry.
  bool prev(int _category, std::string& _name) const;
  bool next(int _category, std::string& _name) const;
  // The category of the first listed name among a model's colour-map names, in surface order;
  // _name becomes that map name, or empty with -1 when none is listed.
  int findCategory(const std::vector<std::string>& _mapNames, std::string& _name) const;

  // The same over the surfaces of a drawable object, in the order of its model parts and their
  // surface tables: each surface's colour map in slot 0 gives the name; null surfaces and empty
  // slots are passed over.
  int findSurfaceCategory(const std::vector<const material_c*>& _surfaces, std::string& _name) const;
  // The same over a scene entity: a geometry object's model parts in order, each with its surface
  // table; a group's objects in order, recursively, the first one that finds a category deciding.
  // A null entity or any other kind of entity gives -1 and an empty name.
  int findEntityCategory(const entity_c* _entity, std::string& _name) const;

  const std::vector<category_s>& getCategories() const { return categories_; }

private:
  // The index of the name's first occurrence in a valid category, else -1.
  int position(int _category, const std::string& _name) const;
  // The entry _step away from the name's first occurrence, or null.
  const std::string* neighbour(int _category, const std::string& _name, int _step) const;

  std::vector<category_s> categories_;
};
