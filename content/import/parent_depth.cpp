/*
 * Detaches imported entities whose chain of parents is too long, logging a line for each.
 */
#include "content/import/parent_depth.h"

#include <iostream>

#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "scene/entity.h"

const char* const PARENT_CHAIN_TOO_DEEP = "Parent chain too deep, item left at the top";

void cutDeepParentChains(const std::vector<entity_c*>& _entities, const std::string& _fileName, int _maxDepth) {
  for (entity_c* entity : _entities) {
    if (!entity) continue;
    int depth = 0;
    // Counting stops at _maxDepth + 1, so a cycle of parents also ends the loop and gets cut.
    for (entity_c* p = entity->getParent(); p && depth <= _maxDepth; p = p->getParent()) ++depth;
    if (depth <= _maxDepth) continue;
    entity->setParent(nullptr);
    writeLoadLine("[" + toldText(_fileName) + "] " + PARENT_CHAIN_TOO_DEEP);
  }
}
