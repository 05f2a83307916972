#pragma once
// The CPU-side picture of one GPU texture: a size, a format and up to six faces (cube maps), each
// a chain of mip levels. DDS files are taken whole and may be reduced by dropping their largest
// levels under the process-wide texture-reduction settings.

#include <cstdint>
#include <string>
#include <vector>

#include "render/image/image.h"

class ibuf_file_c;

class texture_image_c {
 public:
  static const int MAX_FACES = 6;

  // Face 0 holds one empty image, so that level 0 of face 0 exists.
  texture_image_c();
  // Six empty faces, then create; invalid arguments leave a texture without levels.
  texture_image_c(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic);
  texture_image_c(const texture_image_c& _texture) = default;
  texture_image_c& operator=(const texture_image_c& _texture) = default;

  void create(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic);

  // Throws std::out_of_range for a level or face that does not exist.
  image_c& getImage(int _level = 0, int _face = 0);
  const image_c& getImage(int _level = 0, int _face = 0) const;

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  format_e getFormat() const { return format; }
  int getLevelCount() const { return int(faces[0].size()); }
  bool hasMipmaps() const { return faces[0].size() > 1; }
  int getFaceCount() const { return isCubic() ? MAX_FACES : 1; }
  bool isCubic() const { return !faces[1].empty(); }
  bool hasAlpha() const { return ::hasAlpha(format); }
  bool isValid() const;

  void changeFormat(format_e _format, float _quality);
  void scale(int _width, int _height, resample_e _resample);
  void dropMipmaps();
  void createMipmaps();

  image_base_c::type_e load(ibuf_file_c& _file);
  image_base_c::type_e load(const char* _path);
  // Reads a file held in memory; `_path` names it in errors, warnings and the reduction lists.
  image_base_c::type_e loadFromMemory(const uint8_t* _data, size_t _size, const std::string& _path);

 private:
  // Tests build chains no operation makes, to check what isValid refuses.
  friend struct texture_image_test_access;

  void clear();
  void loadDds(const uint8_t* _data, size_t _size, const std::string& _path);

  int width = 0;
  int height = 0;
  format_e format = FORMAT_NONE;
  std::vector<image_c> faces[MAX_FACES];
};

// Texture-reduction settings, read from the level texture list by the application. The lists are
// the application's; it clears them here before freeing them.
typedef std::vector<std::string> texture_name_list_t;

void setMaxTextureResolution(unsigned _resolution);
unsigned getMaxTextureResolution();
void setTextureExcludeFilter(const texture_name_list_t* _names);
void setTextureIncludeFilter(const texture_name_list_t* _names);
void clearTextureFilters();
// True when the name is in the list, compared without regard to case or to the slash direction:
// the file systems take `\` and `/` alike as separators, so "levels\a.dds" in a list and
// "levels/a.dds" as opened are the same file and must match.
bool isTextureExcluded(const std::string& _name);
bool isTextureIncluded(const std::string& _name);

extern const char* const TEXTURE_CREATE_ERROR;
extern const char* const TEXTURE_MIPMAPS_ERROR;
extern const char* const NOT_DDS_WARNING;
extern const char* const NO_MIPMAPS_WARNING;
