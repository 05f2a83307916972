// Effect-file text of any shape: parsed or refused, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dinput8/ff_effect_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  std::vector<di_file_effect_s> effects;
  std::string error;
  parseEffectFile(std::string(reinterpret_cast<const char*>(_data), _size), effects, error);
  return 0;
}
