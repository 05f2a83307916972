#include "foundation/fs/data_file.h"

#include <iostream>

#include "foundation/fs/path.h"

const char* const dataPathRefusedText = "refused a path outside the data root: ";

bool acceptDataPath(const std::string& _path)
{
  if (isDataRelativePath(_path)) return true;
  // The path may hold any bytes: control bytes (NUL, line breaks, terminal escapes) are logged as
  // '?', so the log keeps one line per refusal that nobody outside can forge or recolour.
  std::string shown = _path;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  std::clog << dataPathRefusedText << shown << std::endl;
  return false;
}

void requireDataPath(const std::string& _path)
{
  if (!acceptDataPath(_path)) throw makeFsError(_path, not_found);
}
