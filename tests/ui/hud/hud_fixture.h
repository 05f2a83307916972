#pragma once
// A running level with the real heads-up display: the application object over a fake platform
// whose renderer records the texts drawn (640 x 480, DejaVu registered), an application core over
// the core's fakes, and the level state activated with a mission script. Files live in the test's
// working folder; scene and model files are written with the object stream.

#include "tests/app/object/app_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "app/sound/room.h"
#include "app/sound/sound_source.h"
#include "foundation/fs/fs_file.h"
#include "game/mission/state_game.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "tests/app/core/fakes.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/game/mission/fakes.h"
#include "tests/render/font/font_test_support.h"
#include "ui/hud/hud.h"

// A recording renderer that keeps every text drawn with its place, colour and opacity, and every
// scene drawn.
class text_renderer_c : public recording_renderer_c {
public:
  void renderLayers(const render_layers_c& _layers, camera_c* _camera, const vec4_c* _clip, scene_c* _scene,
                    const render_options_c* _options) override
  {
    recording_renderer_c::renderLayers(_layers, _camera, _clip, _scene, _options);
    scenes.push_back(_scene);
  }
  std::vector<scene_c*> scenes;
  // Every buffer fill: the colour, alpha and the colour, depth and stencil flags.
  struct fill_s {
    color_c color;
    float alpha;
    bool color_, depth, stencil;
  };
  void fillBuffers(const color_c& _color, float _alpha, bool _fillColor, bool _fillDepth, bool _fillStencil) override
  {
    recording_renderer_c::fillBuffers(_color, _alpha, _fillColor, _fillDepth, _fillStencil);
    fills.push_back(fill_s{_color, _alpha, _fillColor, _fillDepth, _fillStencil});
  }
  std::vector<fill_s> fills;
  struct text_s {
    std::u16string text;
    int x, y;
    color_c color;
    float opacity;
  };
  void drawText(const font_res_c&, const wstring_c& _text, int _x, int _y, const color_c& _color, float _opacity,
                texture_res_c*) override
  {
    texts.push_back(text_s{_text, _x, _y, _color, _opacity});
  }
  std::vector<text_s> texts;
};

class text_platform_c : public fake_platform_c {
public:
  std::unique_ptr<renderer_c> createRenderer(const renderer_params_s&) override
  {
    auto made = std::make_unique<text_renderer_c>();
    made->setScreenSize(640, 480);
    renderer = made.get();
    return made;
  }
  text_renderer_c* renderer = nullptr;
};

class hud_fixture_c : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    registerDejaVu();
    // Text 72: 1023 units, then a character of two UTF-16 units across a message's bound of 1024.
    writeFile("strings.txt", "[a,1]one\n[pilot,70]Kowalski\n[said,71]From the table\n[long,72]" +
                                 std::string(1023, 'a') + "\xf0\x9f\x98\x80" "b\n");
    app.reset(new app_c(textPlatform, nullptr, path, false));
    writeFile("m.lua", "x = 1\n");
    writeFile("o.lua", "energy = 10\n");
    window_shell_c::setCurrent(&shell);
    core = std::make_unique<application_c>(services, false);
    menu = std::make_unique<test_state_c>("menu", log);
    level_bridges_s bridges;
    installRecordingCameras(bridges, log, cameras);
    bridges.makeHud = [this] {
      auto made = std::make_unique<hud_c>(*state_game_c::instance);
      hud = made.get();
      return made;
    };
    level = std::make_unique<state_game_c>(std::move(bridges));
    core->changeState("level", const_cast<char*>("m.lua"));
  }
  void TearDown() override
  {
    level.reset();
    menu.reset();
    core.reset();
    window_shell_c::setCurrent(nullptr);
    if (textPlatform.renderer) textPlatform.renderer->flushAll();
    app_fixture_c::TearDown();
  }

  // Ticks the level until its tick counter reaches _count (each tick 0.05 s of real time).
  void tickTo(int _count)
  {
    while (level->getTickCount() < _count) level->tick(now += 0.05);
  }
  // The display's message update at game time _time.
  void at(double _time)
  {
    level->getClock().gameTime = _time;
    hud->updateMessages();
  }
  // Draws the message layer at game time _time and returns the texts drawn.
  std::vector<text_renderer_c::text_s> drawnAt(double _time)
  {
    level->getClock().gameTime = _time;
    textPlatform.renderer->texts.clear();
    hud->renderMessage();
    return textPlatform.renderer->texts;
  }

  // A scene file with a camera and the given top-level objects (owned by the scene).
  void writeScene(const std::string& _name, std::vector<null_object_c*> _objects = {})
  {
    scene_c scene("scene");
    scene.addCamera(new camera_c("eye"));
    for (null_object_c* object : _objects) scene.addObject(object);
    ofs_file_c out(_name);
    writeObject(out, &scene);
    out.close();
  }
  // A model file: a box named _node.
  void writeModel(const std::string& _name, const char* _node)
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<geom_object_c> box(geom_object_c::createBox(_node, vec3_c(1, 1, 1), &grey));
    box->save(_name);
  }
  // A box whose one surface is named _surface and shows the texture _texture.
  static geom_object_c* surfaced(const char* _node, const char* _surface, const char* _texture = "")
  {
    geom_object_c* object = new geom_object_c(_node);
    surface_c* surface = object->addSurface(new surface_c(_surface));
    if (*_texture) surface->setColorMap(0, _texture);
    return object;
  }
  // A minimal hud script: one style and one panel, plus _more.
  void writeHud(const std::string& _more = "")
  {
    writeFile("hud.lua",
              "fonts = {'plain'}\n"
              "plain = {'DejaVu Sans', 12, false, false, false, {255, 255, 255}, 1, {0, 0, 0}, 0.5, 0.05, '', "
              "{0, 255, 0}}\n"
              "panels = {'top'}\n"
              "top = {{0.1, 0.1}, {0.9, 0.3}}\n" +
                  _more);
  }
  // Queues a plain message; the other arguments take the script's defaults.
  int say(const char* _text, double _waitLimit = 5.0, int _kind = 0, const char* _speech = nullptr,
          float _duration = 2.0f, int _head = 0, const char* _onEnd = nullptr, int _repeatLimit = 0)
  {
    return hud->message(0, _text, 0, 0, _head, _speech, _duration, _kind, _repeatLimit, _onEnd, _waitLimit, nullptr);
  }
  std::vector<int> queuedIds() const
  {
    std::vector<int> ids;
    for (const hud_message_c& queued : hud->getMessages()) ids.push_back(queued.id);
    return ids;
  }
  void writeSpeech(const std::string& _name)
  {
    const sound_fixtures::bytes_t wave = sound_fixtures::monoWav(std::vector<int16_t>(22050, 1000));
    writeFile(_name, std::string(wave.begin(), wave.end()));
  }

  text_platform_c textPlatform;
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  std::unique_ptr<application_c> core;
  std::unique_ptr<test_state_c> menu;
  std::unique_ptr<state_game_c> level;
  hud_c* hud = nullptr;
  // The game cameras of the level's two views.
  recording_camera_c* cameras[2] = {nullptr, nullptr};
  double now = 10.0;
};
