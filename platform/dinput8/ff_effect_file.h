#pragma once
// Force-feedback effect files ("*.ffe"): a small text format of our own.
//
//     # comment lines and blank lines are ignored
//     ffe 1                      first meaningful line: the format and its version
//     effect rumble              starts an effect; the name is the rest of the line
//     kind sine                  constant ramp sine square triangle sawtooth_up sawtooth_down
//                                spring damper inertia friction
//     duration 250000            microseconds, or "infinite"
//     magnitude 8000             then any of the keys below, one per line
//     end                        ends the effect
//
// Keys and ranges (values outside a range are clamped to it): gain 0..10000, direction
// 0..35999 (hundredths of a degree), magnitude and end_magnitude -10000..10000, offset
// -10000..10000, period (microseconds), phase 0..35999, coefficient -10000..10000, saturation
// 0..10000, dead_band 0..10000, attack_level 0..10000, attack_time (microseconds), fade_level
// 0..10000, fade_time (microseconds). Every effect needs its kind. Anything else (an unknown
// key, a number that does not parse, an effect without "end", a line outside an effect) makes
// the whole file bad; a file holds at most maxEffects effects and maxBytes bytes.

#include <string>
#include <vector>

#include "platform/dinput8/dinput8.h"

enum ff_file_result_e { ff_file_ok = 0, ff_file_missing, ff_file_bad };

constexpr size_t ffMaxEffects = 256;
constexpr size_t ffMaxBytes = 1 << 20;

// Parses effect-file text; on ff_file_bad _error tells the line and the fault.
ff_file_result_e parseEffectFile(const std::string& _text, std::vector<di_file_effect_s>& _effects,
                                 std::string& _error);
// Reads and parses a file at a native path ('\' separators are accepted).
ff_file_result_e readEffectFile(const std::string& _path, std::vector<di_file_effect_s>& _effects,
                                std::string& _error);
// The effect GUID of a kind.
di_guid_s effectKindGuid(di_effect_kind_e _kind);
