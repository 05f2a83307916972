// Session names come from anyone who answers a server search. Parsing any bytes gives a prefix of
// them as the name; a cleaned name encoded with the parsed values parses back to both; a cut text
// is a prefix that ends on a character boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/menu/session_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  const std::string text(reinterpret_cast<const char*>(_data), _size);
  session_name::values_s values{1, 2, 3, 4};
  const std::string name = session_name::parse(text, values);
  if (text.compare(0, name.size(), name) != 0) std::abort();

  const std::string clean = session_name::clean(name);
  session_name::values_s back{9, 9, 9, 9};
  if (session_name::parse(session_name::encode(clean, values), back) != clean) std::abort();
  if (back.level != values.level || back.mode != values.mode || back.limit != values.limit ||
      back.fourth != values.fourth)
    std::abort();

  const size_t count = _size == 0 ? 0 : _data[0] % 16;
  const std::string cut = session_name::cutCharacters(text, count);
  if (text.compare(0, cut.size(), cut) != 0) std::abort();
  if (cut.size() < text.size() && (static_cast<unsigned char>(text[cut.size()]) & 0xC0) == 0x80) std::abort();
  return 0;
}
