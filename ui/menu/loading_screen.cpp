/*
 * Keeps one scene and shows it as a progress picture: load and setProgress both put the progress
 * into the scene's time and then draw at once. The scene is owned here, and a new load or the
 * destructor frees it. Without a scene the frames are still cleared and swapped, so the screen is
 * black instead of stale.
 */
#include "ui/menu/loading_screen.h"

#include <exception>
#include <iostream>

#include "app/core/app_services.h"
#include "app/core/application.h"
#include "foundation/text/told_line.h"
#include "render/renderer.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "ui/gui/widget_texts.h"

loading_screen_c::loading_screen_c() = default;

loading_screen_c::loading_screen_c(const char* _name, bool _resolved) { load(_name, _resolved); }

loading_screen_c::~loading_screen_c() { release(); }

void loading_screen_c::load(const char* _name, bool _resolved) {
  // The old scene goes first, so two loading scenes are never held at once.
  release();
  string_c name(_name);
  application_c* core = application_c::getInstance();
  if (!_resolved && core) name = core->getLoadingScreen(name.c_str());
  try {
    if (name.empty()) throw std::runtime_error("no scene file");
    scene_.reset(loadObjectFile<scene_c>(name));
    // A null result joins the same path as a thrown load error: one log line, no scene.
    if (!scene_) throw std::runtime_error("the file holds no scene");
  } catch (const std::exception& _error) {
    // The loading goes on behind black frames.
    scene_.reset();
    menuLogLines().tell(LOAD_ERROR_LOG + toldText(name) + "': " + _error.what());
  }
  progress_ = 0;
  if (scene_) scene_->setTime(0);
  draw();
}

void loading_screen_c::setProgress(float _fraction) {
  // For example 1.4 becomes 1 and -0.2 becomes 0.
  progress_ = _fraction < 0 ? 0 : _fraction > 1 ? 1 : _fraction;
  if (scene_) scene_->setTime(progress_);
  draw();
}

void loading_screen_c::draw() {
  application_c* core = application_c::getInstance();
  if (app_services_c* app = core ? core->getAppObject() : nullptr) app->setFullViewport();
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;
  // Both buffers of the swap chain show the screen.
  for (int n = 0; n < 2; ++n) {
    renderer->clearBuffers(color_c(0, 0, 0), 0, true, true, true);
    renderer->beginRendering();
    if (scene_) scene_->render();
    renderer->endRendering();
    renderer->swapBuffers(true);
  }
}

void loading_screen_c::release() { scene_.reset(); }
