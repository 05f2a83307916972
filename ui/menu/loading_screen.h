#pragma once
// The scene shown while a level or the menus load; its animation time is the loading progress.
// Every progress change draws the screen at once into both buffers of the swap chain, so the
// caller limits the rate. A scene that cannot be loaded leaves one line on the log stream and
// black frames.

#include <memory>

#include "app/core/core_services.h"
#include "foundation/text/string.h"

class scene_c;

class loading_screen_c : public loading_bar_c {
public:
  static constexpr const char* LOAD_ERROR_LOG = "error: can't load loading screen '";

  loading_screen_c();
  // load(_name, _resolved).
  loading_screen_c(const char* _name, bool _resolved);
  // release().
  ~loading_screen_c() override;

  // A scene file (_resolved) or a level name turned into the level's loading-screen scene by the
  // application; the scene is loaded, the progress and its time set to 0, and the screen drawn.
  void load(const char* _name, bool _resolved);
  // Clamps to [0, 1], sets the scene's time and draws.
  void setProgress(float _fraction) override;
  void draw();
  void release();

  scene_c* getScene() const { return scene_.get(); }
  float getProgress() const { return progress_; }

private:
  std::unique_ptr<scene_c> scene_;
  float progress_ = 0;
};
