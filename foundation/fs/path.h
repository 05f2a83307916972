#pragma once
// Path normalisation shared by the files and the packs.

#include <string>

// Both separators accepted; single-dot elements dropped; an element followed by ".." removed with
// it (".." with nothing before it is kept). Generic form with `/`; a leading separator is kept.
std::string normalizePath(const std::string& _path);
// True when a path read from outside (a save, a peer, a scene file) names something inside the
// data root: not empty, no drive, device or stream colon, no NUL byte, no leading separator of
// either kind, and no ".." left at its start once normalised.
bool isDataRelativePath(const std::string& _path);
// The same path with `\` between elements (the form handed to file systems).
std::string toNativePath(const std::string& _genericPath);
// The directory with the name appended as a further element, in native form.
std::string joinPath(const std::string& _directory, const std::string& _name);
// The last element of a path without its last extension.
std::string getFileStem(const std::string& _path);
