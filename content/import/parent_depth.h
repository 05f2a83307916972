#pragma once
// A limit on the parent chains that imported files build: the scene graph walks parents
// recursively, so a chain of many thousands of nodes would exhaust the stack when drawn.

#include <string>
#include <vector>

class entity_c;

// Depth of the parent chains an importer leaves.
constexpr int MAX_IMPORTED_PARENT_DEPTH = 1000;

extern const char* const PARENT_CHAIN_TOO_DEEP;  // "Parent chain too deep, item left at the top"

// Walks the entities in order; one whose chain of parents is longer than _maxDepth is detached
// (it stays at the top) and "[file] message\n" goes to the error stream. Cutting only shortens
// chains, so every chain walked ends within the limit.
void cutDeepParentChains(const std::vector<entity_c*>& _entities, const std::string& _fileName,
                         int _maxDepth = MAX_IMPORTED_PARENT_DEPTH);
