#pragma once
// Images shared by name: equal requests (file, size and format) share one image through a
// process-wide cache. A file that cannot be read gives a visible placeholder instead of an error.

#include <boost/shared_ptr.hpp>
#include <string>

#include "render/image/image.h"

class shared_image_c {
 public:
  // Width or height 0: the file's own; format FORMAT_NONE: the file's own; the alpha format, when
  // set, is used instead of the format for images with alpha.
  explicit shared_image_c(const char* _path, int _width = 0, int _height = 0, format_e _format = FORMAT_NONE,
                          format_e _alphaFormat = FORMAT_NONE);

  // A name of more than MAX_NAME bytes names no file (a path holds at most 4096): it is neither
  // looked up nor kept, so that a script handing pictures ever new names of megabytes keeps
  // nothing of them. The image is the placeholder, its name empty, told in one line giving the
  // name's first NAME_SHOWN bytes (NAME_TOO_LONG_TEXT after them).
  static constexpr size_t MAX_NAME = 4096;
  static constexpr size_t NAME_SHOWN = 64;
  static constexpr const char* NAME_TOO_LONG_TEXT = "...: an image named with more than 4096 bytes is not loaded";

  // Every file that cannot be loaded shares one placeholder for each size and format asked for
  // (no copy a name). The cache remembers at most MAX_MISSING_NAMES such names taking at most
  // MAX_MISSING_BYTES (a name's key and MISSING_ENTRY_BYTES beside it), each told in one line when
  // first asked for. Past either, a further one still gets the placeholder but is neither kept nor
  // named: one line (FURTHER_MISSING_TEXT) says so until a purge makes room again. The shipped data
  // names no missing image; a script handing pictures ever new missing names keeps no more.
  static constexpr size_t MAX_MISSING_NAMES = 1024;
  static constexpr size_t MAX_MISSING_BYTES = 256 * 1024;
  static constexpr size_t MISSING_ENTRY_BYTES = 128;
  static constexpr const char* FURTHER_MISSING_TEXT =
      "more than 1024 images, or 262144 bytes of their names, could not be loaded: further ones show "
      "the placeholder and are not named";

  // The normalised path of the file.
  const std::string& getName() const { return name; }
  // Shared images must not be changed; a user that needs to change one copies it.
  const image_c& getImage() const { return *image; }
  const boost::shared_ptr<image_c>& getSharedImage() const { return image; }

 private:
  std::string name;
  boost::shared_ptr<image_c> image;
};

// Drops every cached image that no handle holds any more.
void purgeImageCache();

// Number of images held by the cache (placeholders of missing files included).
size_t getImageCacheSize();

// The names of files that could not be loaded which the cache remembers, and the bytes counted
// for them against MAX_MISSING_BYTES.
struct missing_image_names_s {
  size_t names = 0;
  size_t bytes = 0;
};
missing_image_names_s getMissingImageNames();

// The count of remembered names of files that could not be loaded, bounded as the image cache
// bounds its own (shared_image_c::MAX_MISSING_NAMES names, MAX_MISSING_BYTES bytes counting a
// key and MISSING_ENTRY_BYTES beside it). Used by every cache that shares one placeholder.
class missing_names_c {
 public:
  // True when the key fits the bound and is now counted; false past the bound.
  bool admit(const std::string& _key);
  // True the first time after a refusal (until forget makes room again): the caller writes its one
  // line that further names are not told.
  bool tellFurther();
  // Uncounts a key that admit took.
  void forget(const std::string& _key);
  const missing_image_names_s& kept() const { return kept_; }

 private:
  missing_image_names_s kept_;
  bool furtherTold_ = false;
};

// The cache key of a request: the quoted name, then " w:", " h:", " f:" and " af:" parts for what
// was asked for.
std::string makeImageCacheKey(const std::string& _name, int _width, int _height, format_e _format,
                              format_e _alphaFormat);
// The 64 x 64 checkerboard shown for an unreadable file.
void makePlaceholderImage(image_c& _image);
