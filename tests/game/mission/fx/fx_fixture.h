#pragma once
// An effects manager over a level of its own: a camera of view 0 at the origin looking along +z,
// a level scene, an optional physics world, effect files written into the working folder of an
// application object whose sound system is quiet, and a sound clock that tests move by hand.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/sound/sound_system.h"
#include "game/mission/fx/fx_manager.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/physics/world.h"
#include "tests/app/clock/fake_counter.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/sound/sound_fixtures.h"

// The level as the manager sees it; every part is the test's to set.
class test_fx_level_c : public fx_level_c {
public:
  double getGameTime() const override { return gameTime; }
  double getFrameStep() const override { return step; }
  camera_c* getViewCamera() override { return camera; }
  aggregate_c* getScene() override { return scene; }
  void setWaterReflected(null_object_c* _entity, bool _on) override
  {
    if (_on)
      reflected.insert(_entity);
    else
      reflected.erase(_entity);
  }
  world_c* getWorld() override { return world; }
  uint32_t getCollideBits(uint32_t _category) const override { return _category == 0x800 ? 0x2043 : 0; }
  void computeModelBounds(aa_box_c& _box, null_object_c* _node) const override
  {
    const aa_box_c& bounds = _node->getBoundingBox();
    if (bounds.isValid()) _box.merge(_box, bounds);
  }

  double gameTime = 0.0;
  double step = 0.0;
  camera_c* camera = nullptr;
  aggregate_c* scene = nullptr;
  world_c* world = nullptr;
  std::set<null_object_c*> reflected;
};

class fx_fixture_c : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    setSoundCounter(&counter);
    start();
    camera.setProjection(1.0f, 0.75f, 1.0f, 10000.0f);
    auto made = std::make_unique<test_fx_level_c>();
    level = made.get();
    level->camera = &camera;
    level->scene = &scene;
    fx = std::make_unique<fx_manager_c>(std::move(made));
    writeBox("box.q7e");
    writeSound("shot.wav");
    writeSound("loop.wav");
  }
  void TearDown() override
  {
    // Effects leave the scene, the world and the sound environment before those go.
    fx.reset();
    world.reset();
    app_fixture_c::TearDown();
    setSoundCounter(nullptr);
  }

  // A one-second 440 Hz tone.
  void writeSound(const std::string& _name)
  {
    using namespace sound_fixtures;
    const bytes_t wav = monoWav(sine(440.0, 22050, 22050, 0.25), 22050);
    writeFile(_name, std::string(wav.begin(), wav.end()));
  }
  // One box piece.
  void writeBox(const std::string& _name)
  {
    std::unique_ptr<geom_object_c> box(geom_object_c::createBox("box", vec3_c(1, 1, 1), &grey));
    box->save(_name, &files);
  }
  // A group of _pieces boxes of edge 2 (the debris) and, after them, one box driven by a
  // position controller, one box parented to the first piece and one plain null object (none of
  // which is debris).
  void writeDebris(const std::string& _name, int _pieces)
  {
    aggregate_c group("group");
    geom_object_c* first = nullptr;
    for (int i = 0; i < _pieces; ++i) {
      geom_object_c* piece = geom_object_c::createBox(("piece" + std::to_string(i)).c_str(), vec3_c(2, 2, 2), &grey);
      group.addObject(piece);
      if (!first) first = piece;
    }
    geom_object_c* driven = geom_object_c::createBox("driven", vec3_c(2, 2, 2), &grey);
    driven->addController(new envelope_c("move", channel_position_x));
    group.addObject(driven);
    geom_object_c* child = geom_object_c::createBox("child", vec3_c(2, 2, 2), &grey);
    group.addObject(child);
    child->setParent(first);
    group.addObject(new null_object_c("pivot"));
    group.save(_name, &files);
  }
  void giveWorld()
  {
    world = std::make_unique<world_c>("world", -3, 8);
    world->enable(true);
    world->setGravity(vec3_c(0, 0, 0));
    level->world = world.get();
  }
  static mat4x3_c at(float _x, float _y, float _z) { return mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _x, _y, _z); }
  vfx_def_c visual(const char* _file = "box.q7e", float _z = 50.0f) const
  {
    vfx_def_c def;
    def.name = "fx_test";
    def.effect_file = _file;
    def.transformation = at(0, 0, _z);
    return def;
  }
  sfx_def_c sound(const char* _file, bool _loop, float _z = 10.0f) const
  {
    sfx_def_c def;
    def.name = _file;
    def.sound_file = _file;
    def.loop = _loop;
    def.position = vec3_c(0, 0, _z);
    return def;
  }
  // Advances game time (and the sound clock) by _seconds and runs the manager once.
  void advance(double _seconds)
  {
    level->gameTime += _seconds;
    level->step = _seconds;
    counter.counter += uint64_t(_seconds * 1e6);
    fx->update();
  }

  const color_c grey{0.5f, 0.5f, 0.5f};
  fake_counter_c counter;
  camera_c camera{"view0"};
  aggregate_c scene{"level"};
  std::unique_ptr<world_c> world;
  test_fx_level_c* level = nullptr;
  std::unique_ptr<fx_manager_c> fx;
};
