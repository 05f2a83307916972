// Screenshots read from the X server itself. Compiled on its own: Xlib's names (None, Status,
// Window, ...) are macros and types that would reach into the tests' sources.
//
// A test looks at the screen ten times a second while the game it waits for shares the
// processors with it: each display keeps one connection, and the server copies the screen into
// a block of memory shared with the test (MIT-SHM) that is made once, instead of sending a new
// image of millions of bytes over the socket into memory allocated for each screenshot. Where the
// server cannot share memory, the image comes over the connection as before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace game_process {

namespace {

// One display's connection and, when the server shares memory, its screen-sized shared image.
struct screen_reader_s {
  Display* connection = nullptr;
  int width = 0, height = 0;
  XImage* shared = nullptr;
  XShmSegmentInfo segment{};
};

// Readers by display name; the lock also keeps two threads of a test (one may watch for a result
// while the other looks at the screen) from using a connection at once.
std::mutex readersLock;
std::map<std::string, screen_reader_s>& readers() {
  static std::map<std::string, screen_reader_s> all;
  return all;
}

// Set by the error handler while the shared memory is attached: a server that cannot reach it
// refuses the attachment with an error, which must not end the test.
bool attachRefused = false;
int noteRefusal(Display*, XErrorEvent*) {
  attachRefused = true;
  return 0;
}

void close(screen_reader_s& _reader) {
  if (_reader.shared) {
    XShmDetach(_reader.connection, &_reader.segment);
    XDestroyImage(_reader.shared);
    shmdt(_reader.segment.shmaddr);
    _reader.shared = nullptr;
  }
  if (_reader.connection) XCloseDisplay(_reader.connection);
  _reader.connection = nullptr;
}

// The shared image of the whole screen, made once; false when the server does not share memory.
bool share(screen_reader_s& _reader) {
  Display* c = _reader.connection;
  if (!XShmQueryExtension(c)) return false;
  const int screen = DefaultScreen(c);
  XImage* image = XShmCreateImage(c, DefaultVisual(c, screen), unsigned(DefaultDepth(c, screen)), ZPixmap, nullptr,
                                  &_reader.segment, unsigned(_reader.width), unsigned(_reader.height));
  if (!image) return false;
  _reader.segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(image->height), IPC_CREAT | 0600);
  if (_reader.segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  _reader.segment.shmaddr = image->data = static_cast<char*>(shmat(_reader.segment.shmid, nullptr, 0));
  _reader.segment.readOnly = False;
  bool attached = false;
  if (_reader.segment.shmaddr != reinterpret_cast<char*>(-1)) {
    XSync(c, False);
    attachRefused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    const Bool asked = XShmAttach(c, &_reader.segment);
    XSync(c, False);
    XSetErrorHandler(previous);
    attached = asked && !attachRefused;
  }
  // The segment goes with its last user: this process or the server, whichever ends last.
  shmctl(_reader.segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (_reader.segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(_reader.segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  _reader.shared = image;
  return true;
}

// The reader of _display, connected on first use; nullptr when the server cannot be reached. The
// caller holds readersLock.
screen_reader_s* readerOf(const std::string& _display) {
  screen_reader_s& reader = readers()[_display];
  if (reader.connection) return &reader;
  reader.connection = XOpenDisplay(_display.c_str());
  if (!reader.connection) {
    readers().erase(_display);
    return nullptr;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(reader.connection, DefaultRootWindow(reader.connection), &attributes)) {
    close(reader);
    readers().erase(_display);
    return nullptr;
  }
  reader.width = attributes.width;
  reader.height = attributes.height;
  share(reader);
  return &reader;
}

}  // namespace

void forgetScreen(const std::string& _display) {
  std::lock_guard<std::mutex> lock(readersLock);
  const auto found = readers().find(_display);
  if (found == readers().end()) return;
  close(found->second);
  readers().erase(found);
}

bool grabScreen(const std::string& _display, int& _width, int& _height, std::vector<unsigned char>& _pixels) {
  std::lock_guard<std::mutex> lock(readersLock);
  screen_reader_s* reader = readerOf(_display);
  if (!reader) return false;
  const Window root = DefaultRootWindow(reader->connection);
  XImage* image = nullptr;
  if (reader->shared) {
    if (XShmGetImage(reader->connection, root, reader->shared, 0, 0, AllPlanes)) image = reader->shared;
  } else {
    image = XGetImage(reader->connection, root, 0, 0, unsigned(reader->width), unsigned(reader->height), AllPlanes,
                      ZPixmap);
  }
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
    // Every byte is written below: a screenshot of the same size reuses the buffer as it is.
    _pixels.resize(size_t(_width) * size_t(_height) * 3);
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
  if (image && image != reader->shared) XDestroyImage(image);
  return got;
}

bool screenRowsHash(const std::string& _display, int _top, int _rows, uint64_t& _hash) {
  std::lock_guard<std::mutex> lock(readersLock);
  screen_reader_s* reader = readerOf(_display);
  if (!reader) return false;
  XImage* image = nullptr;
  if (_top >= 0 && _rows > 0 && _top + _rows <= reader->height)
    image = XGetImage(reader->connection, DefaultRootWindow(reader->connection), 0, _top, unsigned(reader->width),
                      unsigned(_rows), AllPlanes, ZPixmap);
  if (image) {
    uint64_t hash = 1469598103934665603ull;
    const size_t bytes = size_t(image->bytes_per_line) * size_t(image->height);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ static_cast<unsigned char>(image->data[i])) * 1099511628211ull;
    _hash = hash;
    XDestroyImage(image);
  }
  return image != nullptr;
}

bool unacceleratePointer(const std::string& _display) {
  std::lock_guard<std::mutex> lock(readersLock);
  screen_reader_s* reader = readerOf(_display);
  if (!reader) return false;
  XChangePointerControl(reader->connection, True, True, 1, 1, 0);
  XSync(reader->connection, False);
  return true;
}

bool stopKeyRepeat(const std::string& _display) {
  std::lock_guard<std::mutex> lock(readersLock);
  screen_reader_s* reader = readerOf(_display);
  if (!reader) return false;
  XAutoRepeatOff(reader->connection);
  XSync(reader->connection, False);
  return true;
}

}  // namespace game_process
