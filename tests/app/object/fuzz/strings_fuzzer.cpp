// Reads arbitrary bytes as "strings.txt" lines and as stored float texts: no line may crash the
// reader, a valid line's text is always the end of the line, and float texts always read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/object/app_settings.h"
#include "app/object/app_strings.h"
#include "foundation/text/wide_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  const char* bytes = reinterpret_cast<const char*>(_data);
  const wstring_c text = w_fs_streambuf_c::decode(bytes, _size, false);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(start, end - start);
    int id = 0;
    wstring_c value;
    if (app_strings_c::parseLine(line, id, value)) {
      if (value.size() >= line.size() || line.compare(line.size() - value.size(), value.size(), value) != 0)
        std::abort();
    }
    start = end + 1;
  }
  app_settings_store_c::parseFloat(std::string(bytes, _size));
  return 0;
}
