// Operations of the renderer that draw nothing yet: full-target effects and text. Brackets,
// clearing and screen drawing are in d3d_renderer_screen.cpp, scene passes in d3d_renderer_scene.cpp.
#include "render/d3d9/d3d_renderer.h"

using namespace d3d9;

void d3d_renderer_c::renderPreSceneEffect(shader_c*, camera_c*, scene_c*, const render_options_c*) {}
void d3d_renderer_c::renderPostSceneEffect(shader_c*, camera_c*, scene_c*, const render_options_c*) {}
void d3d_renderer_c::drawText(const font_res_c&, const wstring_c&, int, int, const color_c&, float, texture_res_c*) {}
