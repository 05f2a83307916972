/*
 * Gives the fixture's static window pointer its single definition, initially null.
 */
#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {

std::unique_ptr<window_c> device_fixture_c::window;

}  // namespace d3d9_test
