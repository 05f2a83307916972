/*
 * Forwards progress amounts to one unowned sink pointer; the installed sink clears it when
 * destroyed, so later calls find null, not a dangling pointer.
 */
#include "foundation/script/loading_progress.h"

namespace {
loading_progress_c* currentSink = nullptr;
}

loading_progress_c::~loading_progress_c()
{
  if (currentSink == this) currentSink = nullptr;
}

loading_progress_c* loading_progress_c::getCurrent()
{
  return currentSink;
}

void loading_progress_c::setCurrent(loading_progress_c* _sink)
{
  currentSink = _sink;
}

void addLoadingProgress(float _amount)
{
  if (currentSink) currentSink->addLoadingProgress(_amount);
}
