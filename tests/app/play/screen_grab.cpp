// Screenshots read from the X server itself. Compiled on its own: Xlib's names (None, Status,
// Window, ...) are macros and types that would reach into the tests' sources.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace game_process {

bool grabScreen(const std::string& _display, int& _width, int& _height, std::vector<unsigned char>& _pixels) {
  Display* connection = XOpenDisplay(_display.c_str());
  if (!connection) return false;
  const Window root = DefaultRootWindow(connection);
  XWindowAttributes attributes;
  XImage* image = nullptr;
  if (XGetWindowAttributes(connection, root, &attributes))
    image = XGetImage(connection, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                      ZPixmap);
  // The test servers have a 24-bit screen kept in 32-bit words.
  const bool got = image && image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                   image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  if (got) {
    _width = image->width;
    _height = image->height;
    _pixels.assign(size_t(_width) * size_t(_height) * 3, 0);
    for (int y = 0; y < _height; ++y) {
      const unsigned char* row =
          reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * size_t(image->bytes_per_line);
      unsigned char* out = &_pixels[size_t(y) * size_t(_width) * 3];
      for (int x = 0; x < _width; ++x, out += 3) {
        uint32_t word = 0;
        std::memcpy(&word, row + size_t(x) * 4, 4);
        if (image->byte_order == MSBFirst) word = __builtin_bswap32(word);
        out[0] = static_cast<unsigned char>(word >> 16);
        out[1] = static_cast<unsigned char>(word >> 8);
        out[2] = static_cast<unsigned char>(word);
      }
    }
  }
  if (image) XDestroyImage(image);
  XCloseDisplay(connection);
  return got;
}

}  // namespace game_process
