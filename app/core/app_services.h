#pragma once
// What the application core and its states use of the application object and of the engine
// services it owns (the renderer's frame calls and the sound system). The application object
// implements app_services_c; tests hand in fakes.

#include <functional>
#include <memory>

#include "foundation/math/color.h"
#include "foundation/text/string.h"

class timer_c;

// The renderer's calls made by frames and state switches.
class frame_renderer_c {
public:
  virtual ~frame_renderer_c();
  // Viewport as fractions of the window, with its aspect.
  virtual void setViewport(float _x, float _y, float _width, float _height, float _aspect) = 0;
  virtual void clearBuffers(const color_c& _color, float _depth, bool _clearColor, bool _clearDepth,
                            bool _clearStencil) = 0;
  virtual void beginRendering() = 0;
  virtual void endRendering() = 0;
  // Presents the frame; false when the device is lost and not restored.
  virtual bool swapBuffers(bool _wait) = 0;
  virtual void syncBuffers() = 0;
  virtual void setBrightness(float _value, bool _apply) = 0;
  // Has the renderer draw a frame with _drawFrame, unshown, into each kind of target frames go to
  // (renderer_c::prepareFirstFrame); without a renderer that needs it, nothing is drawn.
  virtual void prepareFirstFrame(const std::function<void()>& _drawFrame) { (void)_drawFrame; }
};

// The looping, streamed background music. Deleting it stops and releases it.
class music_stream_c {
public:
  virtual ~music_stream_c();
  virtual void setGain(float _gain) = 0;
  virtual void play() = 0;
};

// The sound system as the core sees it. Each call takes the sound system's own lock.
class sound_services_c {
public:
  virtual ~sound_services_c();
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void update() = 0;
  // A looping, streamed source for the named file, added to the application's environment and
  // set looping, not yet playing; null when there is no environment to put it in.
  virtual std::unique_ptr<music_stream_c> createMusic(const string_c& _fileName) = 0;
};

// The application object: settings and the engine services built from them.
class app_services_c {
public:
  virtual ~app_services_c();
  // The frame clock.
  virtual timer_c& getTimer() = 0;
  // The renderer, or null between shutdownServices and restartServices.
  virtual frame_renderer_c* getRenderer() = 0;
  // The sound system, or null when sound is off or failed to start.
  virtual sound_services_c* getSound() = 0;

  virtual float getMusicVolume() const = 0;
  virtual bool getAlwaysOnTop() const = 0;
  virtual int getTextureQuality() const = 0;

  // A black frame on the whole window, then the letterbox viewport again.
  virtual void blackFrame() = 0;
  // The letterbox viewport of the 4:3 picture.
  virtual void setFullViewport() = 0;
  // Drops the renderer, texture, sound and audio cache entries nobody else holds.
  virtual void flushResources() = 0;
  // Tears down the renderer, sound system and input devices (around a movie).
  virtual void shutdownServices() = 0;
  // Builds them again.
  virtual void restartServices(bool _keepBindings) = 0;
};
