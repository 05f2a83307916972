// Reads arbitrary bytes as a menu file from a memory file system, without a renderer, and frees
// the application it builds.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>

#include "foundation/fs/mem_fs.h"
#include "foundation/text/string.h"
#include "render/font/font_instance.h"
#include "render/image/shared_image.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/menu_file.h"

namespace {

// Swallows the log stream: every rejected input writes a line.
class null_buffer_c : public std::streambuf {
protected:
  int overflow(int _c) override { return _c == traits_type::eof() ? 0 : _c; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static null_buffer_c* sink = new null_buffer_c;
  static bool quiet = (std::clog.rdbuf(sink), true);
  (void)quiet;
  if (_size > 0xFFFFFFFFu) return 0;
  mem_fs_c fs(_data, uint32_t(_size));
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  {
    // Paths inside the file name byte ranges of the same input, so images and sounds load too.
    std::unique_ptr<gui_application_c> application = loadMenuFile(formatString("0,%u", unsigned(_size)).c_str());
  }
  vfs_c::setCurrent(previous);
  purgeImageCache();
  clearRegisteredFonts();
  return 0;
}
