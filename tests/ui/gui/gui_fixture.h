#pragma once
// A GUI application in a scratch world: a working folder as the current file system, a private
// registry store, a frozen sound clock, and a script function `note` through which event scripts
// write what ran into a list the tests compare.

#include <gtest/gtest.h>

#include "tests/foundation/stream_capture.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/sound/sound_system.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/script/script_error.h"
#include "tests/app/sound/sound_fixtures.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "render/image/image.h"
#include "ui/gui/widget.h"
#include "tests/scratch_home.h"

namespace gui_test {

// The text of a script value as `note` writes it: strings and numbers as they are, nil as "nil".
// Writes a PNG file of the given format whose pixel (x, y) is _pixel(x, y); returns its path.
template <class F>
std::string writePixelImage(const std::filesystem::path& _folder, const std::string& _name, int _width, int _height,
                            format_e _format, F&& _pixel) {
  image_c image(_width, _height, _format);
  uint32_t* pixels = reinterpret_cast<uint32_t*>(image.getPixels());
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x) pixels[y * _width + x] = _pixel(x, y);
  const std::string path = (_folder / _name).string();
  image.save(path.c_str(), image_c::TYPE_PNG, 1.0f);
  return path;
}

inline std::string noteText(lua_State* _state, int _index) {
  if (lua_isnil(_state, _index)) return "nil";
  if (lua_type(_state, _index) == LUA_TSTRING || lua_type(_state, _index) == LUA_TNUMBER)
    return scriptScalarText(_state, _index);
  return lua_typename(_state, lua_type(_state, _index));
}

// note(a, b, ...): appends the arguments, joined by spaces, to the list in the upvalue.
inline int noteFunction(lua_State* _state) {
  return scriptGuard(_state, [&] {
    std::vector<std::string>* notes = static_cast<std::vector<std::string>*>(lua_touserdata(_state, lua_upvalueindex(1)));
    std::string line;
    for (int i = 1; i <= lua_gettop(_state); ++i) line += (i > 1 ? " " : "") + noteText(_state, i);
    notes->push_back(line);
    return 0;
  });
}

// fail(): a C++ exception thrown inside a function the state calls.
inline int failFunction(lua_State* _state) {
  return scriptGuard(_state, []() -> int { throw std::runtime_error("the widget list is gone"); });
}

// Everything written to the log stream while it lives.
// A widget that notes the input that reaches it.
class probe_widget_c : public widget_c {
public:
  probe_widget_c(const char* _name, gui_page_c* _page, widget_c* _parent, std::vector<std::string>* _notes)
      : widget_c(_name, _page, _parent), notes_(_notes) {}
  void mouseWheel(int _notches) override {
    note("wheel " + std::to_string(_notches));
    widget_c::mouseWheel(_notches);
  }
  void mouseDown(int _button) override {
    note("down " + std::to_string(_button));
    widget_c::mouseDown(_button);
  }
  void keyUp(int _key) override {
    note("key up " + std::to_string(_key));
    widget_c::keyUp(_key);
  }
  void keyDown(const key_down_t& _key) override {
    note("key down " + std::to_string(_key.key));
    widget_c::keyDown(_key);
  }
  void charInput(char16_t _character) override {
    note("char " + std::to_string(int(_character)));
    widget_c::charInput(_character);
  }
  void update() override {
    note("update");
    widget_c::update();
  }
  void draw() override {
    note("draw");
    widget_c::draw();
  }

private:
  void note(const std::string& _what) { notes_->push_back(getName() + " " + _what); }
  std::vector<std::string>* notes_;
};

// A sound counter that stands still.
class frozen_counter_c : public timer_counter_c {
public:
  uint64_t getFrequency() const override { return 1000000; }
  uint64_t getCounter() const override { return 5000000; }
};
inline const frozen_counter_c frozenClock;

class gui_test_c : public testing::Test {
protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(testScratchDir()) / "scratch" /
              (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "registry");
    setenv("VO_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
    previousFs_ = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs_);
    setSoundCounter(&frozenClock);
    app_.reset(new gui_application_c("Menu"));
    registerNotes(*app_);
  }
  void TearDown() override {
    app_.reset();
    setSoundCounter(nullptr);
    vfs_c::setCurrent(previousFs_);
    unsetenv("VO_REGISTRY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void registerNotes(gui_application_c& _app) {
    lua_State* state = _app.getScriptState();
    lua_pushlightuserdata(state, &notes_);
    lua_pushcclosure(state, noteFunction, 1);
    lua_setglobal(state, "note");
    lua_pushcfunction(state, failFunction);
    lua_setglobal(state, "fail");
  }

  // Writes a file into the scratch folder; returns its full path.
  std::string writeFile(const std::string& _name, const std::vector<unsigned char>& _bytes) {
    const std::filesystem::path path = folder_ / _name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(_bytes.data()), std::streamsize(_bytes.size()));
    return path.string();
  }
  // A mono WAV file of silence, one second long.
  std::string writeSound(const std::string& _name) {
    using namespace sound_fixtures;
    return writeFile(_name, wavFile(1, 1000, 16, bytes_t(2000, 0)));
  }

  // Scripts that note each page event as "<page> <event>".
  static void notePageEvents(gui_page_c* _page) {
    const std::string n = _page->getName();
    _page->setScript(gui_page_c::SCRIPT_PRELOAD, ("note('" + n + " preload')").c_str());
    _page->setScript(gui_page_c::SCRIPT_SHOW, ("note('" + n + " show')").c_str());
    _page->setScript(gui_page_c::SCRIPT_HIDE, ("note('" + n + " hide')").c_str());
  }
  // Scripts that note each widget event as "<this> enter", "<this> leave", "<this> click".
  static void noteWidgetEvents(widget_c* _widget) {
    _widget->setScript(widget_c::EVENT_ENTER, "note(this, 'enter')");
    _widget->setScript(widget_c::EVENT_LEAVE, "note(this, 'leave')");
    _widget->setScript(widget_c::EVENT_CLICK, "note(this, 'click')");
  }

  std::vector<std::string> takeNotes() {
    std::vector<std::string> taken;
    taken.swap(notes_);
    return taken;
  }

  std::filesystem::path folder_;
  win32_fs_c fs_;
  vfs_c* previousFs_ = nullptr;
  std::vector<std::string> notes_;
  std::unique_ptr<gui_application_c> app_;
};

typedef std::vector<std::string> notes_t;

}  // namespace gui_test
