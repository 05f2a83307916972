#pragma once
// A script state as the importers' sandbox has it (math, colour and engine packages), with the
// base, string and table libraries added for the Lua case tables (case_runner.lua of the
// foundation's script tests).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "content/script/engine_package.h"
#include "foundation/script/math_package.h"
#include "scene/controller.h"

class engine_state_c {
public:
  engine_state_c()
  {
    state_ = luaL_newstate();
    luaL_openlibs(state_);
    openMathPackage(state_);
    openColorBindings(state_);
    registerEngineBindings(state_);
  }
  engine_state_c(const engine_state_c&) = delete;
  engine_state_c& operator=(const engine_state_c&) = delete;
  ~engine_state_c() { close(); }

  lua_State* get() const { return state_; }

  void close()
  {
    if (state_) lua_close(state_);
    state_ = nullptr;
  }

  // Sets the global this to the item, pushed as the runner pushes it.
  void setThis(animation_c* _item)
  {
    pushEngineItem(state_, _item);
    lua_setglobal(state_, "this");
  }

  // Runs the chunk in protected mode: the error message, or "" when it ran.
  std::string run(const std::string& _chunk)
  {
    if (luaL_loadbuffer(state_, _chunk.data(), _chunk.size(), "=chunk") || lua_pcall(state_, 0, 0, 0)) {
      const char* message = lua_tostring(state_, -1);
      std::string text = message ? message : "(no message)";
      lua_pop(state_, 1);
      return text;
    }
    return "";
  }

  // Runs the case runner and then the named case file of this folder; every case must pass.
  void runCaseFile(const char* _name)
  {
    ASSERT_EQ("", run(read(std::string(VO_TEST_SOURCE_DIR) + "/../../foundation/script/case_runner.lua")));
    const std::string cases = read(std::string(VO_TEST_SOURCE_DIR) + "/" + _name);
    ASSERT_FALSE(cases.empty()) << _name;
    ASSERT_EQ("", run(cases)) << _name;
    lua_getglobal(state_, "failure_count");
    const int failures = int(lua_tonumber(state_, -1));
    lua_pop(state_, 1);
    lua_getglobal(state_, "failure_text");
    const char* text = lua_tostring(state_, -1);
    EXPECT_EQ(0, failures) << (text ? text : "");
    lua_pop(state_, 1);
  }

  // The number global _name (-12345 when it is none).
  double number(const char* _name)
  {
    lua_getglobal(state_, _name);
    const double value = lua_isnumber(state_, -1) ? lua_tonumber(state_, -1) : -12345;
    lua_pop(state_, 1);
    return value;
  }

private:
  static std::string read(const std::string& _path)
  {
    std::ifstream in(_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  lua_State* state_ = nullptr;
};

// A controller that counts its destructions: given to an engine object, it dies when the object
// does (objects delete the controllers they own).
class counting_controller_c : public controller_c {
public:
  ~counting_controller_c() override { ++destroyed; }
  static inline int destroyed = 0;
};
