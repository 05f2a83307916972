#pragma once
// Ogg Vorbis files encoded in memory with libvorbisenc, for the sound tests.

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace sound_fixtures {

inline void appendPage(std::vector<unsigned char>& _out, const ogg_page& _page) {
  _out.insert(_out.end(), _page.header, _page.header + _page.header_len);
  _out.insert(_out.end(), _page.body, _page.body + _page.body_len);
}

// Interleaved 16-bit samples encoded as one Ogg Vorbis stream.
// _serial numbers the logical stream: links of one chained file need their own. With
// _pagePerPacket every audio packet gets a page of its own (a short sound then has several).
inline std::vector<unsigned char> oggFile(const std::vector<int16_t>& _samples, int _channels,
                                          long _rate, int _serial = 1234,
                                          bool _pagePerPacket = false) {
  std::vector<unsigned char> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, _channels, _rate, 0.5f) != 0) {
    std::abort();
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, _serial);

  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) {
    appendPage(out, page);
  }

  const size_t frames = _samples.size() / size_t(_channels);
  size_t done = 0;
  bool ended = false;
  while (!ended) {
    const size_t chunk = std::min<size_t>(1024, frames - done);
    if (chunk == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, int(chunk));
      for (size_t f = 0; f < chunk; ++f) {
        for (int c = 0; c < _channels; ++c) {
          buffer[c][f] = _samples[(done + f) * size_t(_channels) + size_t(c)] / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&dsp, int(chunk));
      done += chunk;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while ((_pagePerPacket ? ogg_stream_flush(&stream, &page)
                               : ogg_stream_pageout(&stream, &page)) != 0) {
          appendPage(out, page);
          if (ogg_page_eos(&page)) {
            ended = true;
          }
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// The file with the granule position of its last page replaced by _granule, the page's checksum
// made anew: a page that claims a length its packets do not hold.
inline std::vector<unsigned char> withLastGranule(std::vector<unsigned char> _file, int64_t _granule) {
  size_t last = _file.size();
  for (size_t at = 0; at + 27 <= _file.size();) {
    if (_file[at] != 'O' || _file[at + 1] != 'g' || _file[at + 2] != 'g' || _file[at + 3] != 'S') {
      std::abort();
    }
    const size_t segments = _file[at + 26];
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) {
      body += _file[at + 27 + i];
    }
    last = at;
    at += 27 + segments + body;
  }
  if (last == _file.size()) {
    std::abort();
  }
  for (int i = 0; i < 8; ++i) {
    _file[last + 6 + size_t(i)] = (unsigned char)(uint64_t(_granule) >> (8 * i));
  }
  ogg_page page;
  page.header = _file.data() + last;
  page.header_len = 27 + long(_file[last + 26]);
  page.body = page.header + page.header_len;
  page.body_len = long(_file.size() - last) - page.header_len;
  ogg_page_checksum_set(&page);
  return _file;
}

}  // namespace sound_fixtures
