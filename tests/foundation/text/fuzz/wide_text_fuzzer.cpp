// Decodes arbitrary bytes as a wide text file and checks that text without unpaired surrogates
// survives being written and read back, and that the no-case comparisons agree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/text/string.h"
#include "foundation/text/wide_stream.h"

namespace {

bool hasUnpairedSurrogate(const std::u16string& _text) {
  for (size_t i = 0; i < _text.size(); ++i) {
    char16_t u = _text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < _text.size() && _text[i + 1] >= 0xDC00 && _text[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  const char* bytes = reinterpret_cast<const char*>(_data);
  for (bool binary : {false, true}) {
    wstring_c text = w_fs_streambuf_c::decode(bytes, _size, binary);
    std::string encoded = w_fs_streambuf_c::encode(text, true);
    wstring_c again = w_fs_streambuf_c::decode(encoded.data(), encoded.size(), true);
    if (!hasUnpairedSurrogate(text) && again != text) std::abort();
  }
  // Exactly one of a < b, b < a and a == b holds for any two texts.
  std::string a(bytes, _size / 2), b(bytes + _size / 2, _size - _size / 2);
  if (int(lessNoCase(a, b)) + int(lessNoCase(b, a)) + int(equalsNoCase(a, b)) != 1) std::abort();
  return 0;
}
