// Screenshots read from the X server itself. Compiled on its own: Xlib's names (None, Status,
// Window, ...) are macros and types that would reach into the tests' sources.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>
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
    // The words are in the server's byte order, whatever the test's own is: least significant byte
    // first, a pixel's bytes are blue, green, red and the unused one; most significant first, the
    // unused one, red, green and blue.
    const bool lsbFirst = image->byte_order == LSBFirst;
    const int redAt = lsbFirst ? 2 : 1, greenAt = lsbFirst ? 1 : 2, blueAt = lsbFirst ? 0 : 3;
    _width = image->width;
    _height = image->height;
    _pixels.assign(size_t(_width) * size_t(_height) * 3, 0);
    for (int y = 0; y < _height; ++y) {
      const unsigned char* row =
          reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * size_t(image->bytes_per_line);
      unsigned char* out = &_pixels[size_t(y) * size_t(_width) * 3];
      for (int x = 0; x < _width; ++x, out += 3) {
        const unsigned char* word = row + size_t(x) * 4;
        out[0] = word[redAt];
        out[1] = word[greenAt];
        out[2] = word[blueAt];
      }
    }
  }
  if (image) XDestroyImage(image);
  XCloseDisplay(connection);
  return got;
}

bool screenRowsHash(const std::string& _display, int _top, int _rows, uint64_t& _hash) {
  Display* connection = XOpenDisplay(_display.c_str());
  if (!connection) return false;
  const Window root = DefaultRootWindow(connection);
  XWindowAttributes attributes;
  XImage* image = nullptr;
  if (XGetWindowAttributes(connection, root, &attributes) && _top >= 0 && _rows > 0 &&
      _top + _rows <= attributes.height)
    image = XGetImage(connection, root, 0, _top, unsigned(attributes.width), unsigned(_rows), AllPlanes, ZPixmap);
  if (image) {
    uint64_t hash = 1469598103934665603ull;
    const size_t bytes = size_t(image->bytes_per_line) * size_t(image->height);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ static_cast<unsigned char>(image->data[i])) * 1099511628211ull;
    _hash = hash;
    XDestroyImage(image);
  }
  XCloseDisplay(connection);
  return image != nullptr;
}

bool unacceleratePointer(const std::string& _display) {
  Display* connection = XOpenDisplay(_display.c_str());
  if (!connection) return false;
  XChangePointerControl(connection, True, True, 1, 1, 0);
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}

bool stopKeyRepeat(const std::string& _display) {
  Display* connection = XOpenDisplay(_display.c_str());
  if (!connection) return false;
  XAutoRepeatOff(connection);
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}

}  // namespace game_process
