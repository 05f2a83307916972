// The menus' data: the background of the page "Main", the pictures of its start, about and quit
// buttons in their normal, hovered and pressed states, the panel of the about dialog and the menu
// music. The pictures are flat colours, far from each other and from black, so a picture of the
// screen shows which one is where; the buttons' labels are texts of the menu files.

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "foundation/math/color.h"
#include "render/image/image.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"
#include "tools/demodata/interface_look.h"
#include "tools/demodata/vorbis_writer.h"

namespace {

constexpr int MUSIC_RATE = 22050;
constexpr float MUSIC_SECONDS = 4.0f;
constexpr float PI = 3.14159265f;
constexpr float VORBIS_QUALITY = 0.1f;

uint8_t channel(int _value) { return uint8_t(std::clamp(_value, 0, 255)); }

// A picture of one colour, with a rim _rim pixels wide in _rimColour when _rim is above 0.
void writeFlatImage(data_writer_c& _writer, const std::string& _file, int _width, int _height,
                    const interface_look::rgb_s& _colour, int _rim = 0, const interface_look::rgb_s& _rimColour = {})
{
  image_c image(_width, _height, FORMAT_A8R8G8B8);
  for (int y = 0; y < _height; ++y) {
    uint8_t* row = image.getPixels() + y * image.getRowSize();
    for (int x = 0; x < _width; ++x) {
      const bool rim = x < _rim || y < _rim || x >= _width - _rim || y >= _height - _rim;
      const interface_look::rgb_s& c = rim ? _rimColour : _colour;
      row[x * 4 + 0] = channel(c.b);
      row[x * 4 + 1] = channel(c.g);
      row[x * 4 + 2] = channel(c.r);
      row[x * 4 + 3] = 255;
    }
  }
  _writer.writeImage(_file, image);
}

interface_look::rgb_s shifted(const interface_look::rgb_s& _c, int _by) { return {_c.r + _by, _c.g + _by, _c.b + _by}; }

// A button's pictures: "menu/button_<name>.png" as it rests, "_hover" lighter with a light rim,
// "_pressed" darker with a dark rim.
void writeButton(data_writer_c& _writer, const std::string& _name, const interface_look::rgb_s& _colour)
{
  constexpr int WIDTH = interface_look::BUTTON_WIDTH, HEIGHT = interface_look::BUTTON_HEIGHT, RIM = 3;
  const std::string file = "menu/button_" + _name;
  writeFlatImage(_writer, file + ".png", WIDTH, HEIGHT, _colour, 1, shifted(_colour, 30));
  writeFlatImage(_writer, file + "_hover.png", WIDTH, HEIGHT, shifted(_colour, interface_look::HOVER_LIGHTER), RIM,
                 {255, 245, 200});
  writeFlatImage(_writer, file + "_pressed.png", WIDTH, HEIGHT, shifted(_colour, -interface_look::PRESSED_DARKER), RIM,
                 {10, 10, 10});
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

}  // namespace

static void appendPage(std::vector<uint8_t>& _out, const ogg_page& _page)
{
  _out.insert(_out.end(), _page.header, _page.header + _page.header_len);
  _out.insert(_out.end(), _page.body, _page.body + _page.body_len);
}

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

void generateMenus(data_writer_c& _writer)
{
  writeFlatImage(_writer, "menu/main_background.png", 640, 480, interface_look::BACKGROUND);
  writeButton(_writer, "start", interface_look::START_BUTTON);
  writeButton(_writer, "about", interface_look::ABOUT_BUTTON);
  writeButton(_writer, "quit", interface_look::QUIT_BUTTON);
  writeButton(_writer, "dogfight", interface_look::DOGFIGHT_BUTTON);
  writeFlatImage(_writer, "menu/dialog_panel.png", interface_look::PANEL_WIDTH, interface_look::PANEL_HEIGHT,
                 {40, 40, 48}, 2, {120, 130, 150});
  _writer.writeBytes("music/menu.ogg", encodeVorbis(menuChord(), MUSIC_RATE));
}
