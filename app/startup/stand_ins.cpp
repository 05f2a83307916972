#include "app/startup/stand_ins.h"

#include "render/renderer.h"

// A dark slate blue, far from black, white and the grey of an empty screen.
const color_c backdrop_menu_c::backdropColor(0.125f, 0.25f, 0.5f);

void backdrop_menu_c::draw() {
  if (renderer_c* renderer = renderer_c::getCurrent()) renderer->clearBuffers(backdropColor, 1.0f, true, false, false);
}
