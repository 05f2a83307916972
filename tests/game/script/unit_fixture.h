#pragma once
// A level-like script state with the game package open and units handed to it as globals, a unit
// class that records the virtual operations the scripts call; the Lua case files run through
// runScriptCaseFile (tests/foundation/script/case_file.h).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>
#include <tolua++.h>

#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/script/game_package.h"
#include "tests/foundation/script/case_file.h"

// Records hits, area hits, animations and transformation pushes; applyTransformation throws when
// failApply is set; "gun" is a named node at (7, 8, 9). Counts its deletions in *deleted.
class recording_unit_c : public game_object_c {
public:
  recording_unit_c(uint32_t _uid, uint32_t _type, const char* _name, object_manager_c* _manager,
                   int* _deleted = nullptr)
      : game_object_c(_uid, _type, _name, nullptr, nullptr, 0, _manager), deleted_(_deleted)
  {
  }
  ~recording_unit_c() override
  {
    if (deleted_) ++*deleted_;
  }

  static constexpr const char* applyFailure = "the unit's body is gone";

  void applyTransformation() override
  {
    if (failApply) throw std::runtime_error(applyFailure);
    log.push_back("apply");
  }
  vec3_c getNamedNullPosition(const char* _name) override
  {
    if (_name && std::string(_name) == "gun") return vec3_c(7, 8, 9);
    return game_object_c::getNamedNullPosition(_name);
  }
  void animate(float _from, float _to) override { log.push_back("animate " + text(_from) + " " + text(_to)); }
  bool hit(float _damage, game_object_c* _by, const vec3_c* _point) override
  {
    log.push_back("hit " + text(_damage) + " " + (_by ? std::to_string(_by->getUID()) : "none") + " " +
                  (_point ? text(_point->x) + "," + text(_point->y) + "," + text(_point->z) : "none"));
    return game_object_c::hit(_damage, _by, _point);
  }
  bool hit_area(float _damage, game_object_c* _by, int _area) override
  {
    log.push_back("hit_area " + text(_damage) + " " + (_by ? std::to_string(_by->getUID()) : "none") + " " +
                  std::to_string(_area));
    return false;
  }

  std::vector<std::string> log;
  bool failApply = false;

private:
  static std::string text(float _value)
  {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", _value);
    return buffer;
  }
  int* deleted_;
};

// Hands _unit to the state as the global _name, typed as _type.
inline void publishUnit(lua_State* _state, const char* _name, game_object_c* _unit, const char* _type = "game_object_c")
{
  scriptPushUsertype(_state, _unit, _type);
  lua_setglobal(_state, _name);
}

// Runs _code in _state; the error message, or empty on success.
inline std::string runLua(lua_State* _state, const std::string& _code)
{
  if (luaL_loadbuffer(_state, _code.data(), _code.size(), "=test") != 0 || lua_pcall(_state, 0, 0, 0) != 0) {
    const char* text = lua_tostring(_state, -1);
    std::string message = text ? text : "(no message)";
    lua_pop(_state, 1);
    return message.empty() ? "(empty message)" : message;
  }
  return std::string();
}

class unit_script_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    openGamePackage(script);
    unit.setCategory(6);
    unit.setDetailedCategory("armour");
    ghost.setCategory(0x80000010u);
    publishUnit(state(), "u", &unit);
    publishUnit(state(), "unitAgain", &unit);
    publishUnit(state(), "other", &other);
    publishUnit(state(), "readOnlyUnit", &readOnlyUnit, "const game_object_c");
    publishUnit(state(), "ghost", &ghost);
  }

  lua_State* state() const { return script.getState(); }
  std::string run(const std::string& _code) { return runLua(state(), _code); }

  // Runs the foundation's case runner and then the case file of this folder; every case must pass.
  void runCaseFile(const char* _name) { runScriptCaseFile(script, _name); }

  object_manager_c manager;
  recording_unit_c unit{10, OBJ_VEHICLE, "tank", &manager};
  recording_unit_c other{11, OBJ_JET_PLANE, "red1", &manager};
  recording_unit_c readOnlyUnit{12, OBJ_BUILDING, "depot", &manager};
  recording_unit_c ghost{0xfffffffeu, OBJ_SHADOW_FIGHTER, "remote", &manager};
  script_c script;
};
