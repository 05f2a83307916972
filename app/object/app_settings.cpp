#include "app/object/app_settings.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "foundation/text/registry_key.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

namespace {

// Each section's values in registry order; _v is called with the value name and the field.
template <class V>
void visitGeneral(general_settings_s& _s, V& _v) {
  _v("always_on_top", _s.alwaysOnTop);
  _v("mouse_sensitivity", _s.mouseSensitivity);
  _v("steers_mode", _s.steersMode);
  _v("invert_x_axis", _s.invertXAxis);
  _v("invert_y_axis", _s.invertYAxis);
  _v("player_view", _s.playerView);
  _v("physics_pf", _s.physicsPf);
  _v("no_advctrl", _s.noAdvctrl);
  _v("no_ss", _s.noSs);
}

template <class V>
void visitRender(render_settings_s& _s, V& _v) {
  _v("width", _s.width);
  _v("height", _s.height);
  _v("bpp", _s.bpp);
  _v("frequency", _s.frequency);
  _v("vertical_sync", _s.verticalSync);
  _v("stencil_buffer", _s.stencilBuffer);
  _v("antialiasing", _s.antialiasing);
  _v("gamma", _s.gamma);
  _v("texture_quality", _s.textureQuality);
  _v("lod_quality", _s.lodQuality);
  _v("camera_ncp", _s.cameraNcp);
  _v("camera_fcp", _s.cameraFcp);
  _v("camera_zoom_min", _s.cameraZoomMin);
  _v("camera_zoom_max", _s.cameraZoomMax);
  _v("secondary_cam", _s.secondaryCam);
  _v("performance_analysis", _s.performanceAnalysis);
  _v("reference_device", _s.referenceDevice);
  _v("software_processing", _s.softwareProcessing);
  _v("debug_vs", _s.debugVs);
  _v("debug_ps", _s.debugPs);
  _v("only_win", _s.onlyWin);
  _v("only_fs", _s.onlyFs);
  _v("glow", _s.glow);
  _v("heat", _s.heat);
  _v("berserk", _s.berserk);
  _v("blur", _s.blur);
  _v("trees_factor", _s.treesFactor);
  _v("water", _s.water);
  _v("terrain", _s.terrain);
  _v("shadows", _s.shadows);
}

// The volumes go to the registry in the order music, speech, sound.
template <class V>
void visitSound(sound_section_s& _s, V& _v) {
  _v("system_dll", _s.systemDll);
  _v("max_voices", _s.maxVoices);
  _v("frequency", _s.frequency);
  _v("refresh_frequency", _s.refreshFrequency);
  _v("music_volume", _s.musicVolume);
  _v("speach_volume", _s.speechVolume);
  _v("sound_volume", _s.soundVolume);
  _v("cut_off_volume", _s.cutOffVolume);
  _v("roll_off_factor", _s.rollOffFactor);
  _v("doppler_factor", _s.dopplerFactor);
  _v("camera_doppler_factor", _s.cameraDopplerFactor);
}

template <class V>
void visitDebug(debug_settings_s& _s, V& _v) {
  _v("cheats_unlocked", _s.cheatsUnlocked);
  _v("show_fps", _s.showFps);
  _v("show_profiler_stats", _s.showProfilerStats);
  _v("debug_object_types", _s.debugObjectTypes);
  _v("show_object_stats", _s.showObjectStats);
  _v("show_markers", _s.showMarkers);
  _v("no_hud", _s.noHud);
  _v("track_float_problems", _s.trackFloatProblems);
  _v("no_water", _s.noWater);
  _v("no_trees", _s.noTrees);
  _v("no_terrain", _s.noTerrain);
  _v("no_statics", _s.noStatics);
  _v("no_clouds", _s.noClouds);
  _v("lethal_bullets", _s.lethalBullets);
  _v("super_speed", _s.superSpeed);
  _v("immortal", _s.immortal);
  _v("show_bbox", _s.showBbox);
  _v("wireframe", _s.wireframe);
  _v("generating_options", _s.generatingOptions);
  _v("profiler_saves", _s.profilerSaves);
}

// Floats that a missing value leaves as they are instead of reading 0, because 0 makes them
// unusable: a camera near plane, far plane or zoom of 0 makes the projection degenerate (and a
// far plane of 0 a view distance of nothing); a cut-off of 0 dB (gain 1) silences every
// positional sound beyond its reference distance; a roll-off of 0 takes distance out of hearing,
// so every sound of the level is heard at full gain from anywhere. Every other float reads 0 when
// missing, whether its value or its whole section key is gone.
bool keptWhenMissing(const char* _name) {
  static const char* const names[] = {"camera_ncp",      "camera_fcp",     "camera_zoom_min",
                                      "camera_zoom_max", "cut_off_volume", "roll_off_factor"};
  for (const char* name : names) {
    if (std::strcmp(name, _name) == 0) return true;
  }
  return false;
}

// Reads over the fields; a key that could not be opened reads as one whose values are all missing.
class value_reader_c {
public:
  explicit value_reader_c(const registry_key_c& _key) : key_(_key) {}
  void operator()(const char* _name, int& _field) {
    uint32_t v;
    if (key_.readDword(_name, v)) _field = int32_t(v);
  }
  void operator()(const char* _name, bool& _field) {
    uint32_t v;
    if (key_.readDword(_name, v)) _field = v != 0;
  }
  void operator()(const char* _name, float& _field) {
    std::string text;
    if (!key_.readString(_name, text) && keptWhenMissing(_name)) return;
    _field = app_settings_store_c::parseFloat(text);
  }

private:
  const registry_key_c& key_;
};

bool stillHeld(held_settings_t& _held, const std::string& _section, const char* _name, const std::string& _text);

// Writes the fields, except a value that was held and still has the value it was held to: the
// store keeps what it had.
class value_writer_c {
public:
  value_writer_c(registry_key_c& _key, held_settings_t& _held, const char* _section)
      : key_(_key), held_(_held), section_(_section) {}
  void operator()(const char* _name, int& _field) {
    if (!stillHeld(held_, section_, _name, std::to_string(_field))) key_.writeDword(_name, uint32_t(_field));
  }
  void operator()(const char* _name, bool& _field) { key_.writeDword(_name, _field ? 1 : 0); }
  void operator()(const char* _name, float& _field) {
    const std::string text = app_settings_store_c::formatFloat(_field);
    if (!stillHeld(held_, section_, _name, text)) key_.writeString(_name, text);
  }

private:
  registry_key_c& key_;
  held_settings_t& held_;
  std::string section_;
};

std::string sectionKey(const std::string& _path, const char* _section) {
  return formatString(app_settings_store_c::sectionKeyFormat, _path.c_str(), _section);
}

template <class S, class F>
void readSection(const std::string& _path, const char* _section, S& _fields, F _visit) {
  registry_reader_c key(hkey_current_user, sectionKey(_path, _section).c_str());
  value_reader_c reader(key);
  _visit(_fields, reader);
}

template <class S, class F>
void writeSection(const std::string& _path, const char* _section, S& _fields, F _visit, held_settings_t& _held) {
  registry_writer_c key(hkey_current_user, sectionKey(_path, _section).c_str());
  value_writer_c writer(key, _held, _section);
  _visit(_fields, writer);
}

// Holds values and notes every change as one line; remembers each held value by its section
// and name with the value it was held to, in the form the registry keeps it.
class holder_c {
public:
  // A value kept as 0..1 (a share): held to the nearer end; a value that is not a number takes the
  // default.
  void share(const char* _name, float& _field, float _default) {
    if (!std::isfinite(_field)) {
      change(_name, _field, _default, "is not a number");
    } else if (_field < 0.0f || _field > 1.0f) {
      change(_name, _field, _field < 0.0f ? 0.0f : 1.0f, "is outside 0..1");
    }
  }
  // Any number: the default for one that is not.
  void finite(const char* _name, float& _field, float _default) {
    if (!std::isfinite(_field)) change(_name, _field, _default, "is not a number");
  }
  // A float the game can only use above (or from) _min: the default otherwise.
  void floatFrom(const char* _name, float& _field, float _min, bool _minAllowed, float _default) {
    if (!std::isfinite(_field)) {
      change(_name, _field, _default, "is not a number");
    } else if (_field < _min || (!_minAllowed && _field == _min)) {
      change(_name, _field, _default, std::string("is not ") + (_minAllowed ? "at least " : "above ") + text(_min));
    }
  }
  // An integer the game can only use above (or from) _min: the default otherwise.
  void intFrom(const char* _name, int& _field, int _min, bool _minAllowed, int _default) {
    if (_field < _min || (!_minAllowed && _field == _min))
      change(_name, _field, _default, std::string("is not ") + (_minAllowed ? "at least " : "above ") + text(_min));
  }
  // An integer that only takes the listed values: the default otherwise.
  void oneOf(const char* _name, int& _field, std::initializer_list<int> _values, int _default) {
    for (int value : _values)
      if (_field == value) return;
    std::string listed;
    for (int value : _values) listed += (listed.empty() ? "" : ", ") + text(value);
    change(_name, _field, _default, "is not one of " + listed);
  }

  // The section key of the values that follow; empty for the general values.
  std::string section;
  std::vector<std::string> lines;
  held_settings_t held;

private:
  static std::string text(float _value) { return app_settings_store_c::formatFloat(_value); }
  static std::string text(int _value) { return std::to_string(_value); }
  template <class T>
  void change(const char* _name, T& _field, T _now, const std::string& _why) {
    lines.push_back(std::string("\"") + _name + "\" " + text(_field) + " " + _why + "; " + text(_now) + " is used");
    held.push_back(held_setting_s{section, _name, text(_now)});
    _field = _now;
  }
};

// Whether the value _name of _section was held to _text and still has it. A held value that has
// changed since is written from then on like any other: it leaves _held.
bool stillHeld(held_settings_t& _held, const std::string& _section, const char* _name, const std::string& _text) {
  for (auto h = _held.begin(); h != _held.end(); ++h) {
    if (h->section != _section || h->name != _name) continue;
    if (h->value == _text) return true;
    _held.erase(h);
    return false;
  }
  return false;
}

locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

}  // namespace

held_settings_t app_settings_store_c::load(app_settings_s& _settings, const std::string& _path) {
  const std::string root = formatString(rootKeyFormat, _path.c_str());
  uint32_t version = 0;
  {
    registry_reader_c key(hkey_current_user, root.c_str());
    if (!key.isOpen() || !key.readDword(versionValue, version)) return {};
    if (version == settingsVersion) {
      value_reader_c reader(key);
      visitGeneral(_settings.general, reader);
    }
  }
  if (version != settingsVersion) {
    registry_key_c::deleteTree(hkey_current_user, root.c_str());
    return {};
  }
  readSection(_path, renderKey, _settings.render, visitRender<value_reader_c>);
  readSection(_path, soundKey, _settings.sound, visitSound<value_reader_c>);
  readSection(_path, debugKey, _settings.debug, visitDebug<value_reader_c>);
  held_settings_t held;
  static told_lines_c lines("settings", std::cerr);
  for (const std::string& line : hold(_settings, &held)) lines.tell("settings: " + line);
  return held;
}

std::vector<std::string> app_settings_store_c::hold(app_settings_s& _settings, held_settings_t* _held) {
  const app_settings_s defaults;
  holder_c h;
  general_settings_s& g = _settings.general;
  const general_settings_s& gd = defaults.general;
  h.share("mouse_sensitivity", g.mouseSensitivity, gd.mouseSensitivity);
  h.oneOf("steers_mode", g.steersMode, {0, 1, 2}, gd.steersMode);
  // 0 turns sub-stepping off.
  h.intFrom("physics_pf", g.physicsPf, 0, true, gd.physicsPf);

  h.section = renderKey;
  render_settings_s& r = _settings.render;
  const render_settings_s& rd = defaults.render;
  // 0 is the desktop's size and refresh rate.
  h.intFrom("width", r.width, 0, true, rd.width);
  h.intFrom("height", r.height, 0, true, rd.height);
  h.intFrom("bpp", r.bpp, 0, false, rd.bpp);
  h.intFrom("frequency", r.frequency, 0, true, rd.frequency);
  h.share("gamma", r.gamma, rd.gamma);
  h.floatFrom("camera_ncp", r.cameraNcp, 0.0f, false, rd.cameraNcp);
  h.floatFrom("camera_fcp", r.cameraFcp, 0.0f, false, rd.cameraFcp);
  h.floatFrom("camera_zoom_min", r.cameraZoomMin, 0.0f, false, rd.cameraZoomMin);
  h.floatFrom("camera_zoom_max", r.cameraZoomMax, 0.0f, false, rd.cameraZoomMax);
  h.share("trees_factor", r.treesFactor, rd.treesFactor);

  h.section = soundKey;
  sound_section_s& s = _settings.sound;
  const sound_section_s& sd = defaults.sound;
  h.intFrom("max_voices", s.maxVoices, 0, false, sd.maxVoices);
  h.intFrom("frequency", s.frequency, 0, false, sd.frequency);
  h.intFrom("refresh_frequency", s.refreshFrequency, 0, false, sd.refreshFrequency);
  h.share("music_volume", s.musicVolume, sd.musicVolume);
  h.share("speach_volume", s.speechVolume, sd.speechVolume);
  h.share("sound_volume", s.soundVolume, sd.soundVolume);
  h.finite("cut_off_volume", s.cutOffVolume, sd.cutOffVolume);
  h.floatFrom("roll_off_factor", s.rollOffFactor, 0.0f, true, sd.rollOffFactor);
  h.floatFrom("doppler_factor", s.dopplerFactor, 0.0f, true, sd.dopplerFactor);
  h.floatFrom("camera_doppler_factor", s.cameraDopplerFactor, 0.0f, true, sd.cameraDopplerFactor);
  if (_held) *_held = std::move(h.held);
  return h.lines;
}

void app_settings_store_c::write(const app_settings_s& _settings, const std::string& _path, held_settings_t* _held) {
  held_settings_t none;
  held_settings_t& held = _held ? *_held : none;
  // The visitors take the fields by reference for reading; writing only reads them.
  app_settings_s copy = _settings;
  {
    registry_writer_c key(hkey_current_user, formatString(rootKeyFormat, _path.c_str()).c_str());
    key.writeDword(versionValue, settingsVersion);
    value_writer_c writer(key, held, "");
    visitGeneral(copy.general, writer);
  }
  writeSection(_path, renderKey, copy.render, visitRender<value_writer_c>, held);
  writeSection(_path, soundKey, copy.sound, visitSound<value_writer_c>, held);
  writeSection(_path, debugKey, copy.debug, visitDebug<value_writer_c>, held);
}

std::string app_settings_store_c::formatFloat(float _value) {
  // to_chars in general form with six significant digits is printf's "%g", free of any locale.
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof(buffer), double(_value), std::chars_format::general, 6);
  return std::string(buffer, r.ptr);
}

float app_settings_store_c::parseFloat(const std::string& _text) {
  return float(strtod_l(_text.c_str(), nullptr, cLocale()));
}
