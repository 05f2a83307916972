#pragma once
// Runs a Lua case file of a test folder in a script state: first the shared case runner
// (case_runner.lua of this folder, with its checks of bound functions), then the case file, and
// expects every case to pass. VO_TEST_SOURCE_DIR names the folder of the test that includes this;
// the test folders that use it stand two levels below tests/, as this one does.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/script/script.h"

// The whole content of the file at _path; empty when it cannot be read.
inline std::string readCaseSource(const std::string& _path)
{
  std::ifstream in(_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the case runner and then _name of the including test's folder in _script; every case passes.
inline void runScriptCaseFile(script_c& _script, const char* _name)
{
  const std::string runner = readCaseSource(std::string(VO_TEST_SOURCE_DIR) + "/../../foundation/script/case_runner.lua");
  const std::string cases = readCaseSource(std::string(VO_TEST_SOURCE_DIR) + "/" + _name);
  ASSERT_FALSE(runner.empty());
  ASSERT_FALSE(cases.empty()) << _name;
  _script.load("case_runner.lua", nullptr, runner.c_str());
  _script.call(nullptr);
  _script.load(_name, nullptr, cases.c_str());
  _script.call(nullptr);
  EXPECT_EQ(0, _script.getInt("failure_count", -1)) << _script.getString("failure_text", "");
}
