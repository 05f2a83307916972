// The menus' data: the background of the page "Main", its start, about and quit buttons, the
// panel of the about dialog, the menu music and the loading scene. The pictures are flat colours,
// far from each other and from black, so a picture of the screen shows which one is where.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "foundation/math/color.h"
#include "render/image/image.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"

namespace {

constexpr int MUSIC_RATE = 22050;
constexpr float MUSIC_SECONDS = 4.0f;
constexpr float PI = 3.14159265f;
constexpr float VORBIS_QUALITY = 0.1f;

void writeFlatImage(data_writer_c& _writer, const char* _file, int _width, int _height, uint8_t _r, uint8_t _g,
                    uint8_t _b)
{
  image_c image(_width, _height, FORMAT_A8R8G8B8);
  for (int y = 0; y < _height; ++y) {
    uint8_t* row = image.getPixels() + y * image.getRowSize();
    for (int x = 0; x < _width; ++x) {
      row[x * 4 + 0] = _b;
      row[x * 4 + 1] = _g;
      row[x * 4 + 2] = _r;
      row[x * 4 + 3] = 255;
    }
  }
  _writer.writeImage(_file, image);
}

// A quiet chord that swells and fades, so the loop point is silent.
std::vector<float> menuChord()
{
  const int count = int(MUSIC_SECONDS * MUSIC_RATE);
  std::vector<float> samples(size_t(count), 0.0f);
  const float notes[] = {220.0f, 277.18f, 329.63f};
  for (int i = 0; i < count; ++i) {
    const float t = float(i) / MUSIC_RATE;
    const float envelope = std::sin(PI * t / MUSIC_SECONDS);
    float sum = 0;
    for (float f : notes) sum += std::sin(2.0f * PI * f * t);
    samples[size_t(i)] = 0.2f * envelope * sum / 3.0f;
  }
  return samples;
}

void appendPage(std::vector<uint8_t>& _out, const ogg_page& _page)
{
  _out.insert(_out.end(), _page.header, _page.header + _page.header_len);
  _out.insert(_out.end(), _page.body, _page.body + _page.body_len);
}

// Mono Ogg Vorbis at a low variable bit rate.
std::vector<uint8_t> encodeVorbis(const std::vector<float>& _samples, int _rate)
{
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, _rate, VORBIS_QUALITY) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("the vorbis encoder refused its settings");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);  // a fixed serial number keeps the file the same on every build

  std::vector<uint8_t> out;
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

  constexpr int CHUNK = 1024;
  size_t done = 0;
  bool ended = false;
  while (!ended) {
    const int n = int(std::min<size_t>(CHUNK, _samples.size() - done));
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int i = 0; i < n; ++i) buffer[0][i] = _samples[done + size_t(i)];
      done += size_t(n);
    }
    vorbis_analysis_wrote(&dsp, n);  // 0 marks the end of the input
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          appendPage(out, page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
    if (n == 0 && !ended) {
      while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
      ended = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// A camera before a lit box: the picture shown while the menus and the demo level load.
void writeLoadingScene(data_writer_c& _writer)
{
  std::unique_ptr<scene_c> scene(new scene_c("loading"));
  scene->setAmbientColor(color_c(1, 1, 1));
  scene->setAmbientIntensity(1.0f);
  camera_c* camera = scene->addCamera(new camera_c("eye"));
  camera->setTranslation(vec3_c(0, 0, -10));
  const color_c boxColor(0.9f, 0.55f, 0.1f);
  scene->addObject(geom_object_c::createBox("loading_box", vec3_c(3, 3, 3), &boxColor));
  _writer.writeObject("menu/loading/loading.scn", *scene);
}

}  // namespace

void generateMenus(data_writer_c& _writer)
{
  writeFlatImage(_writer, "menu/main_background.png", 640, 480, 24, 72, 112);
  writeFlatImage(_writer, "menu/button_start.png", 160, 40, 220, 160, 40);
  writeFlatImage(_writer, "menu/button_about.png", 160, 40, 60, 180, 90);
  writeFlatImage(_writer, "menu/button_quit.png", 160, 40, 180, 50, 60);
  writeFlatImage(_writer, "menu/dialog_panel.png", 400, 220, 40, 40, 48);
  _writer.writeBytes("music/menu.ogg", encodeVorbis(menuChord(), MUSIC_RATE));
  writeLoadingScene(_writer);
}
