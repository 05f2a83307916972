#include "platform/window/window.h"

#include "platform/window/x_errors.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

const char* const errorVideo = "window_c: SDL video could not be started: ";
const char* const errorNoDisplay = "no display could be reached";
const char* const errorWindow = "window_c: the window could not be created: ";
const char* const errorContext = "window_c: no OpenGL 3.3 core context: ";

// SDL's video subsystem is started by the first window and stopped with the last one.
int videoUsers = 0;

// When the display refuses the connection, SDL quietly moves on to drivers that show nothing
// (its off-screen and dummy drivers). Those are taken only when asked for by name (the
// SDL_VIDEODRIVER hint or variable); otherwise they mean that no display was reached.
const char* const displaylessDrivers[] = {"offscreen", "dummy"};

// A display server under load now and then drops a new connection before answering it; the
// next connection is served. A few tries tell that from a display that is not there.
const int videoStartTries = 5;
const Uint32 videoRetryPauseMs = 20;

// The refresh rate vertical sync keeps to on a display that names none.
const int fallbackRefreshHz = 60;

bool isDisplayless(const char* _driver) {
  for (const char* name : displaylessDrivers) {
    if (_driver && std::strcmp(_driver, name) == 0) {
      return true;
    }
  }
  return false;
}

// Whether the environment names a display that a retry could reach.
bool displayNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

void startVideo() {
  const bool driverAsked = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
  // On an X display with no Wayland session named, X is asked for directly. Left to itself SDL
  // goes on to Wayland when the X server does not answer yet (a display started with the game),
  // and Wayland's library then prints an error about its runtime folder before the retry below.
  // A driver chosen through SDL_VIDEODRIVER, or a Wayland session, keeps SDL's own choice.
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool xAsked = !driverAsked && x && *x && !(wayland && *wayland);
  struct x_hint_c {
    explicit x_hint_c(bool _set) : set(_set) {
      if (set) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    }
    // Taken back once the start is over, so that a later start judges the environment afresh.
    ~x_hint_c() {
      if (set) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    bool set;
  } hint(xAsked);
  const int tries = displayNamed() ? videoStartTries : 1;
  for (int attempt = 1;; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      // An X display that does not answer (yet) is tried again, as a display-less start is.
      if (!xAsked) {
        throw std::runtime_error(std::string(errorVideo) + SDL_GetError());
      }
      if (attempt >= tries) {
        throw std::runtime_error(std::string(errorVideo) + errorNoDisplay);
      }
      SDL_Delay(videoRetryPauseMs);
      continue;
    }
    if (driverAsked || !isDisplayless(SDL_GetCurrentVideoDriver())) {
      x_errors::install();
      return;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (attempt >= tries) {
      throw std::runtime_error(std::string(errorVideo) + errorNoDisplay);
    }
    SDL_Delay(videoRetryPauseMs);
  }
}

void acquireVideo() {
  if (videoUsers == 0) {
    startVideo();
  }
  ++videoUsers;
}

// As acquireVideo, but false instead of an exception when there is no display.
bool tryAcquireVideo() {
  try {
    acquireVideo();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

void releaseVideo() {
  if (--videoUsers == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

// Keeps the OpenGL driver's modules (and whatever else is loaded by then) until the process ends. Unloading them at the last
// context gains nothing, and leaves what they allocated without a module name, so that leak
// checkers can neither attribute nor suppress it.
void pinDriverModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* _info, size_t, void*) {
        const char* name = _info->dlpi_name;
        if (name && *name) {
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace

// The driver setting of Mesa's GL thread.
const char* const driverThreadVariable = "mesa_glthread";
const char* const driverNoticesVariable = "MESA_DEBUG";

// Where a window keeps the size of the picture it presents (see setPresentedSize).
const char* const presentedSizeKey = "vo.presented_size";

struct presented_size_s {
  int width = 0;
  int height = 0;
};

struct window_c::impl_c {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  presented_size_s presented;
  // Vertical sync the driver cannot give (a software display: no swap interval, no refresh):
  // swapBuffers then waits itself until a refresh period has passed since the last swap.
  bool pacedSync = false;
  std::chrono::steady_clock::duration refreshPeriod{};
  std::chrono::steady_clock::time_point lastSwap{};
  // The window's X id while it is watched for another program destroying it (0: not on X).
  unsigned long xWindow = 0;
};

window_c::window_c(const std::string& _title, int _width, int _height, bool _hidden) : impl(new impl_c) {
  acquireVideo();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // Alpha, depth and stencil buffers of its own let a device draw a frame straight into the
  // window. A window whose pixels would carry alpha to the desktop (which may show it through),
  // or a display without such a configuration, gets fewer of them.
  struct buffers_s {
    int alpha, depth, stencil;
  };
  const buffers_s tries[] = {{8, 24, 8}, {0, 24, 8}, {0, 0, 0}};
  Uint32 flags = SDL_WINDOW_OPENGL | (_hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  for (const buffers_s& b : tries) {
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, b.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, b.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, b.stencil);
    impl->window = SDL_CreateWindow(_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, _width, _height, flags);
    if (impl->window && b.alpha > 0 && SDL_ISPIXELFORMAT_ALPHA(SDL_GetWindowPixelFormat(impl->window))) {
      SDL_DestroyWindow(impl->window);
      impl->window = nullptr;
    }
    if (impl->window) {
      break;
    }
  }
  if (!impl->window) {
    std::string reason = SDL_GetError();
    releaseVideo();
    throw std::runtime_error(errorWindow + reason);
  }
  impl->context = SDL_GL_CreateContext(impl->window);
  if (!impl->context) {
    std::string reason = SDL_GetError();
    SDL_DestroyWindow(impl->window);
    releaseVideo();
    throw std::runtime_error(errorContext + reason);
  }
  // Watched before the driver first asks for the window's size, which it may do as soon as the
  // context is current.
  impl->xWindow = x_errors::watch(impl->window);
  SDL_GL_MakeCurrent(impl->window, impl->context);
  SDL_SetWindowData(impl->window, presentedSizeKey, &impl->presented);
  pinDriverModules();
}

void window_c::useDriverThread() {
  if (std::getenv(driverThreadVariable)) return;
  setenv(driverThreadVariable, "true", 1);
  // Mesa tells on standard error of every driver option taken from the environment ("ATTENTION:
  // default value of option ... overridden by environment"), which reads as a fault to a player.
  // The option is the game's own choice here, so the notice is left out; a debug setting the user
  // made stays.
  setenv(driverNoticesVariable, "silent", 0);
}

window_c::~window_c() {
  // The context goes first (its driver thread ends with it), then the window; the display server's
  // answers to what went with them are read before SDL's video, and with it the connection, stops.
  SDL_GL_DeleteContext(impl->context);
  SDL_DestroyWindow(impl->window);
  x_errors::forget(impl->xWindow);
  releaseVideo();
}

int window_c::getWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl->window, &w, &h);
  return w;
}

int window_c::getHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl->window, &w, &h);
  return h;
}

void window_c::setClientSize(int _width, int _height) {
  SDL_SetWindowSize(impl->window, _width, _height);
}

void window_c::setPresentedSize(int _width, int _height) {
  impl->presented.width = std::max(_width, 0);
  impl->presented.height = std::max(_height, 0);
}

void window_c::mapPointer(uint32_t _windowId, int& _x, int& _y) {
  SDL_Window* window = SDL_GetWindowFromID(_windowId);
  if (!window) {
    return;
  }
  const auto* presented = static_cast<const presented_size_s*>(SDL_GetWindowData(window, presentedSizeKey));
  if (!presented || presented->width <= 0 || presented->height <= 0) {
    return;
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (w <= 0 || h <= 0 || (w == presented->width && h == presented->height)) {
    return;
  }
  _x = int(int64_t(_x) * presented->width / w);
  _y = int(int64_t(_y) * presented->height / h);
}

void window_c::makeCurrent() {
  SDL_GL_MakeCurrent(impl->window, impl->context);
}

void window_c::swapBuffers() {
  SDL_GL_SwapWindow(impl->window);
  if (!impl->pacedSync) return;
  const auto now = std::chrono::steady_clock::now();
  const auto next = impl->lastSwap + impl->refreshPeriod;
  if (now < next) std::this_thread::sleep_until(next);
  impl->lastSwap = std::max(now, next);
}

bool window_c::setVerticalSync(bool _on) {
  impl->pacedSync = false;
  if (!_on) return SDL_GL_SetSwapInterval(0) == 0;
  if (SDL_GL_SetSwapInterval(1) == 0) return true;
  // The driver swaps at once whatever is asked (Mesa's software drivers on a virtual display):
  // the swaps are paced to the display's refresh rate here, 60 Hz where the display names none,
  // so that a frame is still shown at most once a refresh and the game does not draw frames
  // nobody sees with all the processor it can get.
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(impl->window);
  const int hz = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : fallbackRefreshHz;
  impl->refreshPeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / hz));
  impl->lastSwap = std::chrono::steady_clock::now();
  impl->pacedSync = true;
  return true;
}

bool window_c::pacesSwaps() const { return impl->pacedSync; }

std::chrono::steady_clock::duration window_c::pacedPeriod() const {
  return impl->pacedSync ? impl->refreshPeriod : std::chrono::steady_clock::duration::zero();
}

void* window_c::getProcAddress(const char* _name) {
  return SDL_GL_GetProcAddress(_name);
}

bool window_c::keepsBackBufferOnSwap() {
  // X11's software OpenGL shows a frame by copying the back buffer into the window, so the back
  // buffer still holds the frame afterwards. Other systems may hand out another buffer instead.
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

namespace {

window_mode_c toMode(const SDL_DisplayMode& _mode) {
  window_mode_c m;
  m.width = _mode.w;
  m.height = _mode.h;
  m.bits = int(SDL_BITSPERPIXEL(_mode.format));
  if (m.bits == 24) {
    m.bits = 32;  // X8R8G8B8 desktops report 24 significant bits
  }
  m.refresh = _mode.refresh_rate;
  return m;
}

}  // namespace

bool window_c::isVideoAvailable() {
  if (!tryAcquireVideo()) {
    return false;
  }
  releaseVideo();
  return true;
}

window_mode_c window_c::getDesktopMode() {
  if (!tryAcquireVideo()) {
    return window_mode_c{};
  }
  SDL_DisplayMode mode{};
  window_mode_c result;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    result = toMode(mode);
  }
  releaseVideo();
  return result;
}

std::vector<window_mode_c> window_c::getDisplayModes() {
  std::vector<window_mode_c> modes;
  if (!tryAcquireVideo()) {
    return modes;
  }
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(0, i, &mode) == 0) {
      modes.push_back(toMode(mode));
    }
  }
  releaseVideo();
  return modes;
}
