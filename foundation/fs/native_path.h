#pragma once
// Finding files on the disk by the program's names: `\` and `/` separate folders, and the case of
// letters does not matter.

#include <string>

// The path with every `\` turned into `/`.
std::string toPosixSeparators(const std::string& _path);

// The existing path on disk that _path names ignoring case: an exact match first, otherwise each
// element is looked up in its folder's listing without regard to case. When no file matches, the
// folders that exist are resolved and the remaining elements are kept as given (so a file to be
// created lands in the right folder).
std::string resolveNativePath(const std::string& _path);
