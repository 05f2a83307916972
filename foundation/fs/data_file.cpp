#include "foundation/fs/data_file.h"

#include <iostream>

#include "foundation/fs/path.h"

const char* const dataPathRefusedText = "refused a path outside the data root: ";

void requireDataPath(const std::string& _path)
{
  if (isDataRelativePath(_path)) return;
  // The path may hold any bytes; only the part up to a NUL or a line break is logged, so the log
  // keeps one line per refusal.
  const std::string shown = _path.substr(0, _path.find_first_of(std::string("\0\r\n", 3)));
  std::clog << dataPathRefusedText << shown << std::endl;
  throw makeFsError(_path, not_found);
}
