#include "platform/video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <iostream>
#include <algorithm>
#include <string>
#include <vector>

const char* const movieMissingLog = "video: no movie file '%s'";

namespace {

const char* const movieFailedLog = "video: cannot play '";

void logLine(const std::string& _text) {
  std::clog << _text << std::endl;
}

// A missing movie is no fault (data sets may ship without movies): it is told on the standard
// output, as information, not on the log of errors.
void tellLine(const std::string& _text) {
  std::cout << _text << std::endl;
}

std::string formatMissing(const char* _path) {
  // The path as the system names it: the game's own names separate folders with backslashes.
  std::string path(_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string text(movieMissingLog);
  text.replace(text.find("%s"), 2, path);
  return text;
}

bool isRegularFile(const std::string& _path) {
  struct stat st;
  return stat(_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of _folder whose name equals _name ignoring case; empty when there is none.
std::string findNoCase(const std::string& _folder, const std::string& _name) {
  DIR* dir = opendir(_folder.empty() ? "." : _folder.c_str());
  if (!dir) {
    return std::string();
  }
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, _name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The path with `\` turned into `/`, each element matched ignoring case where the exact name is
// missing; empty when the file does not exist.
std::string resolveMoviePath(const char* _path) {
  std::string path(_path ? _path : "");
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty()) {
    return std::string();
  }
  if (isRegularFile(path)) {
    return path;
  }
  std::string resolved = path[0] == '/' ? "/" : "";
  size_t start = path[0] == '/' ? 1 : 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string element = path.substr(start, end - start);
    if (!element.empty()) {
      std::string folder = resolved;
      std::string candidate = folder + element;
      struct stat st;
      if (stat(candidate.c_str(), &st) != 0) {
        std::string match = findNoCase(folder.empty() ? std::string(".") : folder, element);
        if (match.empty()) {
          return std::string();
        }
        candidate = folder + match;
      }
      resolved = candidate;
      if (end < path.size()) resolved += '/';
    }
    start = end + 1;
  }
  return isRegularFile(resolved) ? resolved : std::string();
}

// FFmpeg's functions, from libraries opened when the first movie plays. Linked in, they and the
// hundred-odd libraries they need would be loaded and relocated at every start of the game (and
// of every program linking the player), whether a movie ever plays or not. The names follow the
// sonames of the headers the player is compiled against.
#define VO_FFMPEG_FUNCTIONS(X)                                                                       \
  X(avformat, avformat_open_input)                                                                 \
  X(avformat, avformat_find_stream_info)                                                           \
  X(avformat, av_find_best_stream)                                                                 \
  X(avformat, av_read_frame)                                                                       \
  X(avformat, avformat_close_input)                                                                \
  X(avcodec, avcodec_alloc_context3)                                                               \
  X(avcodec, avcodec_parameters_to_context)                                                        \
  X(avcodec, avcodec_open2)                                                                        \
  X(avcodec, avcodec_send_packet)                                                                  \
  X(avcodec, avcodec_receive_frame)                                                                \
  X(avcodec, avcodec_free_context)                                                                 \
  X(avcodec, av_packet_alloc)                                                                      \
  X(avcodec, av_packet_unref)                                                                      \
  X(avcodec, av_packet_free)                                                                       \
  X(avutil, av_frame_alloc)                                                                        \
  X(avutil, av_frame_unref)                                                                        \
  X(avutil, av_frame_free)                                                                         \
  X(swscale, sws_getCachedContext)                                                                 \
  X(swscale, sws_scale)                                                                            \
  X(swscale, sws_freeContext)

struct ffmpeg_s {
#define VO_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  VO_FFMPEG_FUNCTIONS(VO_FFMPEG_POINTER)
#undef VO_FFMPEG_POINTER
};

// The loaded functions, or null (with the reason logged once) when a library or a function is
// missing.
const ffmpeg_s* ffmpeg() {
  static const ffmpeg_s* loaded = []() -> const ffmpeg_s* {
    auto open = [](const char* _name) {
      void* handle = dlopen(_name, RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* reason = dlerror();
        logLine(std::string("video: cannot load '") + _name + "': " + (reason ? reason : "unknown error"));
      }
      return handle;
    };
    void* avutil = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    void* swscale = avutil ? open("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)) : nullptr;
    void* avcodec = swscale ? open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)) : nullptr;
    void* avformat = avcodec ? open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)) : nullptr;
    if (!avformat) return nullptr;
    static ffmpeg_s functions;
#define VO_FFMPEG_LOAD(library, name)                                                \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));     \
    if (!functions.name) {                                                           \
      logLine("video: no function '" #name "' in lib" #library);                     \
      return nullptr;                                                                \
    }
    VO_FFMPEG_FUNCTIONS(VO_FFMPEG_LOAD)
#undef VO_FFMPEG_LOAD
    return &functions;
  }();
  return loaded;
}

// Everything the player opens, released in one place.
struct movie_decoder_s {
  const ffmpeg_s& av;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  SDL_Surface* picture = nullptr;
  int stream = -1;

  explicit movie_decoder_s(const ffmpeg_s& _av) : av(_av) {}

  ~movie_decoder_s() {
    if (picture) SDL_FreeSurface(picture);
    if (scaler) av.sws_freeContext(scaler);
    if (packet) av.av_packet_free(&packet);
    if (frame) av.av_frame_free(&frame);
    if (codec) av.avcodec_free_context(&codec);
    if (format) av.avformat_close_input(&format);
  }

  bool open(const std::string& _path) {
    if (av.avformat_open_input(&format, _path.c_str(), nullptr, nullptr) < 0) return false;
    if (av.avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream = av.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return false;
    codec = av.avcodec_alloc_context3(decoder);
    if (!codec) return false;
    if (av.avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) return false;
    if (av.avcodec_open2(codec, decoder, nullptr) < 0) return false;
    frame = av.av_frame_alloc();
    packet = av.av_packet_alloc();
    return frame && packet;
  }
};

// The movie's picture fitted into the window with its aspect kept.
SDL_Rect fitRect(int _movieWidth, int _movieHeight, int _windowWidth, int _windowHeight) {
  SDL_Rect r{0, 0, _windowWidth, _windowHeight};
  if (_movieWidth <= 0 || _movieHeight <= 0) return r;
  if (int64_t(_windowWidth) * _movieHeight > int64_t(_windowHeight) * _movieWidth) {
    r.w = int(int64_t(_windowHeight) * _movieWidth / _movieHeight);
  } else {
    r.h = int(int64_t(_windowWidth) * _movieHeight / _movieWidth);
  }
  r.w = r.w > 0 ? r.w : 1;
  r.h = r.h > 0 ? r.h : 1;
  r.x = (_windowWidth - r.w) / 2;
  r.y = (_windowHeight - r.h) / 2;
  return r;
}

class movie_player_c {
public:
  movie_player_c(SDL_Window* _window, movie_decoder_s& _movie) : window_(_window), movie_(_movie) {}

  ~movie_player_c() {
    // Window events that arrived during the movie belong to the game's loop.
    for (SDL_Event& e : keptEvents_) SDL_PushEvent(&e);
  }

  movie_result_e run() {
    while (movie_.av.av_read_frame(movie_.format, movie_.packet) >= 0) {
      bool ours = movie_.packet->stream_index == movie_.stream;
      int sent = ours ? movie_.av.avcodec_send_packet(movie_.codec, movie_.packet) : 0;
      movie_.av.av_packet_unref(movie_.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return movie_failed;
      if (ours && !showDecodedFrames()) return movie_skipped;
    }
    movie_.av.avcodec_send_packet(movie_.codec, nullptr);
    return showDecodedFrames() ? movie_played : movie_skipped;
  }

private:
  // Shows every frame the decoder has ready, each at its time; false when the user skipped.
  bool showDecodedFrames() {
    while (movie_.av.avcodec_receive_frame(movie_.codec, movie_.frame) == 0) {
      bool go = waitForFrameTime() && present();
      movie_.av.av_frame_unref(movie_.frame);
      if (!go) return false;
    }
    return true;
  }

  double frameSeconds() {
    int64_t pts = movie_.frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return lastSeconds_;
    AVStream* s = movie_.format->streams[movie_.stream];
    double t = double(pts - (s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time)) * av_q2d(s->time_base);
    lastSeconds_ = t;
    return t;
  }

  bool waitForFrameTime() {
    if (startTicks_ == 0) startTicks_ = SDL_GetTicks64();
    uint64_t due = startTicks_ + uint64_t(frameSeconds() > 0 ? frameSeconds() * 1000.0 : 0.0);
    do {
      if (skipRequested()) return false;
      uint64_t now = SDL_GetTicks64();
      if (now >= due) break;
      SDL_Delay(uint32_t(due - now < 5 ? due - now : 5));
    } while (true);
    return true;
  }

  // A key press or a mouse click skips; closing the window skips and is kept for the game.
  bool skipRequested() {
    SDL_Event e;
    bool skip = false;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
          skip = true;
          break;
        case SDL_QUIT:
          keptEvents_.push_back(e);
          skip = true;
          break;
        case SDL_WINDOWEVENT:
          keptEvents_.push_back(e);
          skip = skip || e.window.event == SDL_WINDOWEVENT_CLOSE;
          break;
        default:
          break;
      }
    }
    return skip;
  }

  bool present() {
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen) return true;  // nothing to draw into; the movie still runs its time
    AVFrame* f = movie_.frame;
    SDL_Rect target = fitRect(f->width, f->height, screen->w, screen->h);
    if (!movie_.picture || movie_.picture->w != target.w || movie_.picture->h != target.h) {
      if (movie_.picture) SDL_FreeSurface(movie_.picture);
      movie_.picture = SDL_CreateRGBSurfaceWithFormat(0, target.w, target.h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!movie_.picture) return true;
    }
    movie_.scaler = movie_.av.sws_getCachedContext(movie_.scaler, f->width, f->height, AVPixelFormat(f->format), target.w,
                                         target.h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!movie_.scaler) return true;
    uint8_t* planes[4] = {static_cast<uint8_t*>(movie_.picture->pixels), nullptr, nullptr, nullptr};
    int pitches[4] = {movie_.picture->pitch, 0, 0, 0};
    movie_.av.sws_scale(movie_.scaler, f->data, f->linesize, 0, f->height, planes, pitches);
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_BlitSurface(movie_.picture, nullptr, screen, &target);
    SDL_UpdateWindowSurface(window_);
    return true;
  }

  SDL_Window* window_;
  movie_decoder_s& movie_;
  std::vector<SDL_Event> keptEvents_;
  uint64_t startTicks_ = 0;
  double lastSeconds_ = 0.0;
};

}  // namespace

movie_result_e play(const char* _path, uint32_t _window, int _mode, bool _tellMissing) {
  (void)_mode;  // every caller plays into the whole window
  std::string path = resolveMoviePath(_path);
  if (path.empty()) {
    if (_tellMissing) tellLine(formatMissing(_path ? _path : ""));
    return movie_missing;
  }
  SDL_Window* window = _window ? SDL_GetWindowFromID(_window) : nullptr;
  const ffmpeg_s* av = window ? ffmpeg() : nullptr;
  if (!av) {
    logLine(std::string(movieFailedLog) + path + "'");
    return movie_failed;
  }
  movie_decoder_s movie(*av);
  if (!movie.open(path)) {
    logLine(std::string(movieFailedLog) + path + "'");
    return movie_failed;
  }
  // Draw through the window's own framebuffer, never through a second renderer that would
  // replace the window the game's OpenGL context lives in.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  movie_player_c player(window, movie);
  return player.run();
}
