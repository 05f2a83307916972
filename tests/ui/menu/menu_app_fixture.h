#pragma once
// The menu fixture with the application object over a fake platform: the DejaVu fonts registered,
// no decals in "config.lua" and the test's own "strings.txt".

#include <memory>

#include "tests/app/object/app_fixture.h"
#include "tests/render/font/font_test_support.h"
#include "tests/ui/menu/menu_fixture.h"

namespace menu_test {

class menu_app_fixture_c : public menu_fixture_c {
protected:
  explicit menu_app_fixture_c(const char* _strings) : strings_(_strings) {}
  void SetUp() override {
    menu_fixture_c::SetUp();
    registerDejaVu();
    write("config.lua", "decals = {}\n");
    write("strings.txt", strings_);
    app.reset(new app_c(platform, nullptr, "Test Maker\\Test Game", false));
  }
  void TearDown() override {
    core.reset();
    app.reset();
    menu_fixture_c::TearDown();
  }

  fake_platform_c platform;
  std::unique_ptr<app_c> app;

private:
  const char* strings_;
};

}  // namespace menu_test
