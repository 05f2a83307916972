/*
 * Turns effect-file text into effect records, accepting or rejecting a file as a whole. The reader
 * loads the file under a size limit and hands the text to the parser, which goes line by line and
 * tracks whether the header was seen, whether an effect is open and whether that effect has its
 * kind. Numeric settings are looked up in a table of ranges, clamped, and then stored by name into
 * the open effect. The caller's list is replaced only when the whole text is good.
 */
#include "platform/dinput8/ff_effect_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The position of a name is cast directly to di_effect_kind_e, so the order must match that enum:
// "sine" at index 2 becomes di_effect_sine.
const char* const kindNames[] = {"constant", "ramp",         "sine",          "square",
                                 "triangle", "sawtooth_up",  "sawtooth_down", "spring",
                                 "damper",   "inertia",      "friction"};

// Both limits are inclusive. They are long long so that one type holds -10000 as well as
// UINT32_MAX.
struct key_s {
  const char* name;
  long long min;
  long long max;
};

// Each key here also needs a branch in store; without one its lines would be accepted and their
// values silently dropped.
const key_s keys[] = {
    {"gain", 0, 10000},         {"direction", 0, 35999},    {"magnitude", -10000, 10000},
    {"end_magnitude", -10000, 10000}, {"offset", -10000, 10000}, {"period", 0, UINT32_MAX},
    {"phase", 0, 35999},        {"coefficient", -10000, 10000}, {"saturation", 0, 10000},
    {"dead_band", 0, 10000},    {"attack_level", 0, 10000}, {"attack_time", 0, UINT32_MAX},
    {"fade_level", 0, 10000},   {"fade_time", 0, UINT32_MAX}, {"duration", 0, UINT32_MAX}};

// Expects a value already clamped to the key's range, which makes the narrowing casts lossless.
void store(di_file_effect_s& _e, const std::string& _key, long long _v) {
  if (_key == "gain") _e.gain = static_cast<uint32_t>(_v);
  else if (_key == "direction") _e.direction = static_cast<int32_t>(_v);
  else if (_key == "magnitude") _e.magnitude = static_cast<int32_t>(_v);
  else if (_key == "end_magnitude") _e.endMagnitude = static_cast<int32_t>(_v);
  else if (_key == "offset") _e.offset = static_cast<int32_t>(_v);
  else if (_key == "period") _e.period = static_cast<uint32_t>(_v);
  else if (_key == "phase") _e.phase = static_cast<uint32_t>(_v);
  else if (_key == "coefficient") _e.coefficient = static_cast<int32_t>(_v);
  else if (_key == "saturation") _e.saturation = static_cast<uint32_t>(_v);
  else if (_key == "dead_band") _e.deadBand = static_cast<uint32_t>(_v);
  else if (_key == "attack_level") _e.attackLevel = static_cast<uint32_t>(_v);
  else if (_key == "attack_time") _e.attackTime = static_cast<uint32_t>(_v);
  else if (_key == "fade_level") _e.fadeLevel = static_cast<uint32_t>(_v);
  else if (_key == "fade_time") _e.fadeTime = static_cast<uint32_t>(_v);
  else if (_key == "duration") _e.duration = static_cast<uint32_t>(_v);
}

// Stripping '\r' makes CRLF files parse like LF ones, as the file is read in binary mode.
std::string trim(const std::string& _s) {
  size_t b = _s.find_first_not_of(" \t\r"), e = _s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : _s.substr(b, e - b + 1);
}

bool parseNumber(const std::string& _text, long long& _value) {
  if (_text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(_text.c_str(), &end, 10);
  // The number must reach the end of the text, so "12x" and a lone "-" fail. A value too large for
  // long long is also an error, whereas one that merely exceeds its key's range is clamped later.
  // errno is cleared beforehand because strtoll does not reset it on success.
  if (*end || errno == ERANGE) return false;
  _value = v;
  return true;
}

}  // namespace

di_guid_s effectKindGuid(di_effect_kind_e _kind) {
  // The kind is added to the first field, giving each kind its own GUID: sine (2) yields
  // 0x13541C22.
  di_guid_s g = {0x13541C20u + static_cast<uint32_t>(_kind), 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
  return g;
}

ff_file_result_e parseEffectFile(const std::string& _text, std::vector<di_file_effect_s>& _effects,
                                 std::string& _error) {
  std::vector<di_file_effect_s> effects;
  std::istringstream in(_text);
  std::string line;
  int number = 0;
  bool header = false, inEffect = false, hasKind = false;
  // Captures the line counter by reference, so the message names the line being parsed, or the
  // last one read for faults found after the loop.
  auto bad = [&](const std::string& _what) {
    _error = "line " + std::to_string(number) + ": " + _what;
    return ff_file_bad;
  };
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find_first_of(" \t");
    std::string key = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space));
    if (!header) {
      if (key != "ffe" || rest != "1") return bad("not an effect file of version 1");
      header = true;
    } else if (key == "effect") {
      if (inEffect) return bad("effect without end");
      if (effects.size() >= ffMaxEffects) return bad("too many effects");
      // The new effect starts from the defaults in di_file_effect_s, so keys left out keep them,
      // such as a gain of 10000.
      effects.emplace_back();
      effects.back().name = rest;
      inEffect = true;
      hasKind = false;
    } else if (!inEffect) {
      return bad("'" + key + "' outside an effect");
    } else if (key == "end") {
      if (!hasKind) return bad("effect without kind");
      inEffect = false;
    } else if (key == "kind") {
      auto k = std::find(std::begin(kindNames), std::end(kindNames), rest);
      if (k == std::end(kindNames)) return bad("unknown kind '" + rest + "'");
      effects.back().kind = static_cast<di_effect_kind_e>(k - std::begin(kindNames));
      effects.back().guid = effectKindGuid(effects.back().kind);
      hasKind = true;
    } else {
      auto k = std::find_if(std::begin(keys), std::end(keys), [&](const key_s& _k) { return key == _k.name; });
      if (k == std::end(keys)) return bad("unknown key '" + key + "'");
      long long v = 0;
      // Only duration accepts the word, stored as UINT32_MAX, the value that plays until stopped.
      if (key == "duration" && rest == "infinite") v = UINT32_MAX;
      else if (!parseNumber(rest, v)) return bad("bad number '" + rest + "'");
      // Clamping precedes the cast to unsigned: a period of -5 becomes 0 and not a huge number,
      // and a magnitude of 12000 becomes 10000.
      store(effects.back(), key, std::clamp(v, k->min, k->max));
    }
  }
  // Reached without a header when the text is empty or holds only comments and blank lines.
  if (!header) return bad("not an effect file of version 1");
  if (inEffect) return bad("effect without end");
  _effects = std::move(effects);
  return ff_file_ok;
}

ff_file_result_e readEffectFile(const std::string& _path, std::vector<di_file_effect_s>& _effects,
                                std::string& _error) {
  std::string path = _path;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    _error = "cannot open " + _path;
    return ff_file_missing;
  }
  std::string text;
  char buffer[4096];
  // The final short read sets the stream's fail state but still delivers bytes, so gcount keeps
  // the loop going for them. A 5000-byte file arrives as 4096 and then 904 bytes.
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Checked after each block, so an oversized file is abandoned at most one buffer past the
    // limit; exactly ffMaxBytes is still accepted.
    if (text.size() > ffMaxBytes) {
      _error = "file larger than " + std::to_string(ffMaxBytes) + " bytes";
      return ff_file_bad;
    }
  }
  return parseEffectFile(text, _effects, _error);
}
