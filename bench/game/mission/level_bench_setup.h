// What the level benches share: the shipped data as the working folder, a window with the Direct3D
// renderer over it, the application's services and the shipped start-up configuration, as the game
// has them before its first level.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <dirent.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/startup/startup_config.h"
#include "foundation/script/script.h"
#include "game/mission/object_type_registration.h"
#include "platform/system/heap.h"
#include "platform/window/window.h"
#include "render/font/font_instance.h"
#include "tests/app/core/fakes.h"
#include "tests/app/object/device_platform.h"
#include "tests/app/startup/quiet_startup_services.h"

namespace level_bench {

// The shipped data as the working folder and current file system, and a registry of its own.
class shipped_data_c {
public:
  shipped_data_c()
  {
    char folder[] = "/tmp/vo-bench-registry-XXXXXX";
    if (mkdtemp(folder)) registry_ = folder;
    setenv("VO_REGISTRY_DIR", registry_.c_str(), 1);
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(VO_GAME_DATA_DIR);
    previousFs_ = vfs_c::getCurrent();
    vfs_c::setCurrent(&files_);
  }
  ~shipped_data_c()
  {
    vfs_c::setCurrent(previousFs_);
    std::error_code ignored;
    std::filesystem::current_path(previousFolder_, ignored);
    if (!registry_.empty()) std::filesystem::remove_all(registry_, ignored);
    unsetenv("VO_REGISTRY_DIR");
  }
  shipped_data_c(const shipped_data_c&) = delete;
  shipped_data_c& operator=(const shipped_data_c&) = delete;

private:
  std::string registry_;
  std::filesystem::path previousFolder_;
  vfs_c* previousFs_ = nullptr;
  win32_fs_c files_;
};

// Start-up services that register the shipped fonts as the game does, so that the heads-up
// display draws its texts in the game's faces (its bold messages included).
class bench_startup_services_c : public quiet_startup_services_c {
public:
  using quiet_startup_services_c::quiet_startup_services_c;
  bool registerFont(const std::string& _path) override { return ::registerFont(_path); }
};

// The start-up configuration of the shipped "config.lua" (default plane, loading screens, fonts).
inline void readShippedConfig(core_services_c& _services)
{
  script_c config;
  config.load("config.lua", nullptr, nullptr);
  config.call(nullptr, 0);
  bench_startup_services_c startup(_services);
  startup_config_c::get().readFrom(config, startup);
}

// Everything a level needs before the application core is made: the shipped data, a window of
// _width x _height with the renderer's platform (and the driver's thread and the one kept heap,
// as the game asks for them), the services, the configuration, the shell and the object types. It undoes the shell and the configuration when it goes.
class environment_c {
public:
  environment_c(const char* _title, int _width, int _height)
      : window((keepFreedHeapMemory(), window_c::useDriverThread(), _title), _width, _height, true), platform(window),
        services(log, platform), shell(log)
  {
    readShippedConfig(services);
    window_shell_c::setCurrent(&shell);
    registerObjectTypes();
  }
  ~environment_c()
  {
    window_shell_c::setCurrent(nullptr);
    startup_config_c::get().reset();
  }
  environment_c(const environment_c&) = delete;
  environment_c& operator=(const environment_c&) = delete;

  shipped_data_c data;
  window_c window;
  device_platform_c platform;
  call_log_t log;
  app_core_services_c services;
  fake_shell_c shell;
};

// The value at the fraction _q (0..1) of the sorted values, nearest rank; 0 for none.
inline double percentileOfSorted(const std::vector<double>& _sorted, double _q)
{
  if (_sorted.empty()) return 0.0;
  const size_t rank = size_t(std::ceil(_q * double(_sorted.size())));
  return _sorted[std::min(_sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// The processor time this thread has used, in milliseconds.
inline double threadCpuMs()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The processor time all threads of the process have used, in milliseconds. Less this thread's, it
// is the work of the software rasterizer's threads, which the machine's load disturbs far less than
// the wall time.
inline double processCpuMs()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The scheduler's times of the process's threads, for the frame log: each thread's time on a
// processor and time spent runnable but waiting for one, from /proc. Tells a frame slowed by work
// from one slowed by threads waiting for a processor.
class thread_times_c {
public:
  struct sums_s {
    double mainRun = 0.0, mainWait = 0.0;       // this thread
    double rasterRun = 0.0, rasterWaitMax = 0.0; // the rasterizer's threads: total run, longest wait
    double otherRun = 0.0, otherWaitMax = 0.0;   // every other thread
  };

  // Reads every thread's times now.
  void snapshot()
  {
    previous_.swap(current_);
    current_.clear();
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const std::string folder = std::string("/proc/self/task/") + entry->d_name;
      thread_s t;
      t.tid = atol(entry->d_name);
      if (FILE* f = fopen((folder + "/schedstat").c_str(), "r")) {
        unsigned long long run = 0, wait = 0;
        if (fscanf(f, "%llu %llu", &run, &wait) == 2) {
          t.runMs = double(run) / 1e6;
          t.waitMs = double(wait) / 1e6;
        }
        fclose(f);
      }
      if (FILE* f = fopen((folder + "/comm").c_str(), "r")) {
        char name[64] = {};
        if (fgets(name, sizeof name, f)) t.name = name;
        fclose(f);
      }
      current_.push_back(t);
    }
    closedir(tasks);
  }

  // What changed between the last two snapshots.
  sums_s sinceLast() const
  {
    sums_s sums;
    const long self = long(syscall(SYS_gettid));
    for (const thread_s& now : current_) {
      const thread_s* before = nullptr;
      for (const thread_s& old : previous_)
        if (old.tid == now.tid) before = &old;
      const double run = now.runMs - (before ? before->runMs : 0.0);
      const double wait = now.waitMs - (before ? before->waitMs : 0.0);
      if (now.tid == self) {
        sums.mainRun = run;
        sums.mainWait = wait;
      } else if (now.name.compare(0, 8, "llvmpipe") == 0) {
        sums.rasterRun += run;
        sums.rasterWaitMax = std::max(sums.rasterWaitMax, wait);
      } else {
        sums.otherRun += run;
        sums.otherWaitMax = std::max(sums.otherWaitMax, wait);
      }
    }
    return sums;
  }

private:
  struct thread_s {
    long tid = 0;
    std::string name;
    double runMs = 0.0, waitMs = 0.0;
  };
  std::vector<thread_s> previous_, current_;
};

// Mesa's HUD counters of the frames a bench draws: made before the window (the driver reads its
// settings when the drawing context is made), it asks the HUD for frames per second, primitives
// and fragment shader invocations ("fragments", which the rasterizer counts in blocks of 4 x 4
// pixels before the depth test) and fragments that passed the depth test, dumped unseen into a
// scratch folder twenty times a second. A caller that set GALLIUM_HUD itself keeps its own.
class hud_counters_c {
public:
  // The mean per frame of each counter over a span of frames (weighted by the frames of each
  // dumped value); every value -1 when there is no dump.
  struct per_frame_s {
    double primitives = -1.0, fragments = -1.0, passed = -1.0;
  };

  hud_counters_c()
  {
    if (getenv("GALLIUM_HUD")) return;
    char folder[] = "/tmp/vo-bench-hud-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    setenv("GALLIUM_HUD", "fps,primitives-generated,ps-invocations,samples-passed", 1);
    setenv("GALLIUM_HUD_PERIOD", "0.05", 1);
    setenv("GALLIUM_HUD_VISIBLE", "false", 1);
    setenv("GALLIUM_HUD_DUMP_DIR", folder_.c_str(), 1);
  }
  ~hud_counters_c()
  {
    if (folder_.empty()) return;
    unsetenv("GALLIUM_HUD");
    unsetenv("GALLIUM_HUD_PERIOD");
    unsetenv("GALLIUM_HUD_VISIBLE");
    unsetenv("GALLIUM_HUD_DUMP_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  hud_counters_c(const hud_counters_c&) = delete;
  hud_counters_c& operator=(const hud_counters_c&) = delete;

  // A mark in the dump: the values written so far (the HUD writes each line as it goes).
  size_t mark() const { return read("fps").size(); }
  // The means over the values dumped between two marks.
  per_frame_s between(size_t _from, size_t _to) const
  {
    per_frame_s means;
    const std::vector<double> fps = read("fps"), primitives = read("primitives_generated"),
                              fragments = read("ps_invocations"), passed = read("samples_passed");
    const size_t end = std::min({_to, fps.size(), primitives.size(), fragments.size(), passed.size()});
    double frames = 0.0, p = 0.0, f = 0.0, s = 0.0;
    for (size_t i = _from; i < end; ++i) {
      frames += fps[i];
      p += fps[i] * primitives[i];
      f += fps[i] * fragments[i];
      s += fps[i] * passed[i];
    }
    if (frames > 0.0) means = {p / frames, f / frames, s / frames};
    return means;
  }

private:
  std::vector<double> read(const char* _name) const
  {
    std::vector<double> values;
    if (folder_.empty()) return values;
    std::ifstream in(folder_ + "/" + _name);
    for (double v; in >> v;) values.push_back(v);
    return values;
  }

  std::string folder_;
};

// The processor time of the process's threads over a span: this thread's (the engine thread,
// which records the drawing), the rasterizer's threads' and every other thread's (Mesa's GL
// thread among them), from the scheduler's counts.
class thread_split_c {
public:
  struct sums_s {
    double engine = 0.0, raster = 0.0, other = 0.0;
  };
  void start()
  {
    times_.snapshot();
    times_.snapshot();
  }
  sums_s stop()
  {
    times_.snapshot();
    const thread_times_c::sums_s t = times_.sinceLast();
    return {t.mainRun, t.rasterRun, t.otherRun};
  }

private:
  thread_times_c times_;
};

// Whether frames are logged (VO_BENCH_FRAME_LOG set).
inline bool frameLogWanted()
{
  const char* prefix = getenv("VO_BENCH_FRAME_LOG");
  return prefix && *prefix;
}

// With VO_BENCH_FRAME_LOG set, writes the frames in the order they ran to "<VO_BENCH_FRAME_LOG>-<_name>.txt",
// a line each: its number, its wall time, this thread's processor time and, where given, the other
// threads' processor time during the frame and the scheduler's times (thread_times_c::sums_s: this
// thread's run and wait, the rasterizer's run and longest wait, the others' run and longest wait), in
// milliseconds. Shows which frames were slow and whether work or waiting for a processor took the time.
inline void writeFrameLog(const char* _name, const std::vector<double>& _wall, const std::vector<double>& _cpu,
                          const std::vector<double>& _other = {},
                          const std::vector<thread_times_c::sums_s>& _scheduler = {})
{
  const char* prefix = getenv("VO_BENCH_FRAME_LOG");
  if (!prefix || !*prefix) return;
  const std::string path = std::string(prefix) + "-" + _name + ".txt";
  FILE* out = fopen(path.c_str(), "w");
  if (!out) return;
  for (size_t i = 0; i < _wall.size(); ++i)
  {
    fprintf(out, "%zu %.3f %.3f", i, _wall[i], i < _cpu.size() ? _cpu[i] : 0.0);
    if (i < _other.size()) fprintf(out, " %.3f", _other[i]);
    if (i < _scheduler.size()) {
      const thread_times_c::sums_s& t = _scheduler[i];
      fprintf(out, "  %.3f %.3f  %.3f %.3f  %.3f %.3f", t.mainRun, t.mainWait, t.rasterRun, t.rasterWaitMax, t.otherRun,
              t.otherWaitMax);
    }
    fputc('\n', out);
  }
  fclose(out);
}

}  // namespace level_bench
