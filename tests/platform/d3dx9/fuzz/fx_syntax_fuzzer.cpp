// Damaged effect text: the parser and the state names give a clear error or a result, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx9/fx_syntax.h"
#include "platform/d3dx9/state_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  using namespace d3dx9;
  try {
    fx_file_c file = parseEffect(std::string(reinterpret_cast<const char*>(_data), _size), "fuzz.fx");
    for (const fx_sampler_c& s : file.samplers) {
      for (const fx_assignment_c& a : s.states) resolveState(a, true, file);
    }
    for (const fx_technique_c& t : file.techniques) {
      for (const fx_pass_c& p : t.passes) {
        for (const fx_assignment_c& a : p.states) resolveState(a, false, file);
      }
    }
  } catch (const fx_error_c&) {
  }
  return 0;
}
