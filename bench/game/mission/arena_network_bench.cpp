// The arena of network games hosted in the bench process, as the game hosts it (the level's
// session on a real transport bound to 127.0.0.1, the level drawn on the Direct3D renderer at
// 1024 x 768), first alone and then with 15 scripted peers on 127.0.0.1 that join it, announce
// their fighters and fly them round circles over the ground, sending their unit state every 0.09 s
// and firing their guns in bursts of one second every two. The host runs at 60 frames a second of
// wall time in both phases.
//
// Each phase lasts VO_BENCH_ARENA_SECONDS seconds (60 when unset; a short run such as CI's sets a
// few). Counters:
// - "motion_bytes_per_ghost_s": the unit-state messages one peer (the receiver) gets, bodies with
//   their message words, per ghost it sees (the other peers' fighters and the host's) and second;
//   goal at most 1000;
// - "game_bytes_per_ghost_s": every game message the receiver gets (states, firing, shots), the same
//   way;
// - "wire_bytes_per_ghost_s": what the receiver's socket got, the transport's own headers and 28
//   bytes of IP and UDP headers per datagram included, per ghost and second;
// - "frame_ms_mean_alone", "frame_ms_mean", "frame_ms_p99", "frame_ms_worst": the host's frame (the
//   level's tick: network, simulation, drawing, present) alone and with the peers; goals: the mean
//   within 2 ms of the arena alone, no frame above 16;
// - "frame_cpu_ms_mean_alone", "frame_cpu_ms_mean": the processor time the host's thread spent in its
//   frames, alone and with the peers. The software renderer's own threads are not in it, nor the time
//   the thread waited for them or for a processor, so on a busy machine it moves far less than the
//   frame time does;
// - "ghosts", "dropped": ghosts the receiver saw, and the messages the host dropped.
// The peers stand for other machines. With VO_BENCH_ARENA_PEERS_LOWERED=1 their threads (each
// peer's network service) run at the lowest priority, taking only the processors the host and its
// renderer leave ("peers_lowered": the threads lowered); by default they run as the host's equals.
// "frames_above_16ms_alone", "frames_above_16ms": the host's frames longer than 16 ms.
// BM_ArenaHostUnderFlood: the arena with one honest and one hostile peer, the host's frame time
// quiet and while the hostile peer floods it (see there).
// Needs a display.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/net/directplay_net.h"
#include "app/net/game_net_manager.h"
#include "bench/game/mission/level_bench_setup.h"
#include "foundation/save/save_archive.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/game_messages.h"
#include "main/hooks/game_hooks.h"
#include "tests/app/core/test_state.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/hosting_network.h"

namespace {
namespace arena_network_bench {

using namespace game_message;

constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr int PEERS = 15;
constexpr double FRAME_STEP = 1.0 / 60.0;
constexpr double STATE_PERIOD = 0.09;  // a fighter's unit state, at its fastest
constexpr double SHOT_PERIOD = 0.1;    // the light machine gun's volleys
constexpr int BULLET_TYPE = 1;         // the level's machine-gun bullet
constexpr double BURST = 1.0, BURST_CYCLE = 2.0;
constexpr double IP_UDP_HEADERS = 28.0;
constexpr const char* ARENA = "levels/arena/arena.lua";
constexpr const char* PLANE = "planes/demo_fighter";
constexpr const char* EXPLOSION = "effects/explosion.ent";  // the fighter's blow-up
constexpr double DEFAULT_SECONDS = 60.0;

double phaseSeconds()
{
  const char* text = getenv("VO_BENCH_ARENA_SECONDS");
  const double seconds = text ? atof(text) : 0.0;
  return seconds > 0.0 ? seconds : DEFAULT_SECONDS;
}

double since(std::chrono::steady_clock::time_point _start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

std::vector<uint8_t> imageOf(const save_archive_c& _archive)
{
  std::vector<uint8_t> image(_archive.getImageSize());
  image.resize(_archive.writeImage(image.data()));
  return image;
}

// The level's network: it hosts on the bench's own transport, as the menus' "Start" makes the game
// host on the core's.
std::unique_ptr<hosting_network_c> arenaNetwork(GameNetManager& _net)
{
  session_settings_s settings;
  settings.sessionName = "arena";
  settings.maxPlayers = PEERS + 1;
  settings.gameName = "arena";
  settings.limitType = multiplayer_session_c::TIME_LIMIT;
  settings.limit = 60;
  return std::make_unique<hosting_network_c>(_net, settings);
}

// A peer that plays by script: it joins, announces a fighter made from the host's own fighter's
// record, flies it round a circle and fires bursts. The receiver counts what it gets.
class scripted_peer_c {
public:
  scripted_peer_c(int _index, bool _receiver) : index_(_index), receiver_(_receiver)
  {
    net.setCallback(&onMessage, this);
    net.open(1);
  }

  void connect(uint16_t _port) { net.connect("127.0.0.1:" + std::to_string(_port)); }
  bool connected() const { return connected_; }
  void join() { net.join("Peer" + std::to_string(index_)); }
  bool welcomed() const { return net.getOwnId() != 0 && accepted_; }
  void askToJoin()
  {
    net_message_c empty;
    net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
  }
  bool answered() const { return answered_; }

  // The first uid of the block the host's join answer gave this peer; 0 before it.
  uint32_t block() const { return uidBlockOfAnswer(answer_.data(), answer_.size()); }
  uint32_t uid() const { return uid_; }

  // Announces the fighter: the host's fighter's record under the first uid of this peer's block.
  bool announce(const std::string& _hostRecord, uint32_t _hostUid)
  {
    uid_ = block();
    return uid_ != 0 && announceAs(_hostRecord, _hostUid, uid_);
  }
  // Announces a fighter made from the host's fighter's record under _uid.
  bool announceAs(const std::string& _hostRecord, uint32_t _hostUid, uint32_t _uid)
  {
    uid_ = _uid;
    const std::string oldHead = std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(_hostUid) + " ";
    if (_hostRecord.compare(0, oldHead.size(), oldHead) != 0) return false;
    std::string record = _hostRecord;
    record.replace(0, oldHead.size(), std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(uid_) + " ");
    save_archive_c archive;
    archive.setText("ala", record);
    object_announce_s announce;
    announce.sender = announce.owner = int16_t(net.getOwnId());
    announce.uid = uid_;
    announce.sideSign = 1;
    announce.image = imageOf(archive);
    net_message_c body;
    if (!write(body, announce)) return false;
    net.send(wordOf(OBJECT_ANNOUNCE), body, true, false, false);
    return true;
  }

  // The fighter's place at _t: a circle of 250 round a point of its own, 150 units a second.
  mat4x3_c transformAt(double _t) const
  {
    const double radius = 250.0, speed = 150.0;
    const double angle = _t * speed / radius + index_ * 0.7;
    const float cx = float((index_ % 4) * 400 - 600), cz = float((index_ / 4) * 400 - 600);
    const float y = 200.0f + 15.0f * float(index_);
    const vec3_c at(cx + float(radius * std::sin(angle)), y, cz + float(radius * std::cos(angle)));
    const vec3_c nose(float(std::cos(angle)), 0.0f, float(-std::sin(angle)));
    const vec3_c up(0, 1, 0);
    const vec3_c right(nose.z, 0.0f, -nose.x);
    return mat4x3_c(right.x, right.y, right.z, up.x, up.y, up.z, nose.x, nose.y, nose.z, at.x, at.y, at.z);
  }

  // Sends what is due at _t: the unit state, the trigger's changes and the shots.
  void fly(double _t)
  {
    const int16_t id = int16_t(net.getOwnId());
    net_message_c body;
    if (_t >= nextState_) {
      nextState_ = _t + STATE_PERIOD;
      unit_state_s state;
      state.sender = id;
      state.uid = uid_;
      state.transform = transformAt(_t);
      state.linear = state.transform.getRow(2) * 150.0f;
      state.energy = 100.0f;
      write(body, state);
      net.send(wordOf(UNIT_STATE), body, true, false, false);
    }
    const bool firing = std::fmod(_t + 0.13 * index_, BURST_CYCLE) < BURST;
    if (firing != firing_) {
      firing_ = firing;
      unit_value_s trigger;
      trigger.sender = id;
      trigger.uid = uid_;
      trigger.value = firing ? 1 : 0;
      writeFiring(body, trigger);
      net.send(wordOf(FIRING), body, true, false, false);
    }
    if (firing && _t >= nextShot_) {
      nextShot_ = _t + SHOT_PERIOD;
      bullet_fired_s shot;
      shot.sender = id;
      shot.bulletType = BULLET_TYPE;
      shot.transform = transformAt(_t);
      shot.shooter = uid_;
      write(body, shot);
      net.send(wordOf(BULLET_FIRED), body, true, false, false);
    }
  }

  void startCounting()
  {
    counting_ = true;
    motionBytes = gameBytes = 0;
    ghosts.clear();
    wireStart_ = net.getTransport()->receivedTraffic();
  }
  dplay8::traffic_c wireSinceStart()
  {
    const dplay8::traffic_c now = net.getTransport()->receivedTraffic();
    dplay8::traffic_c d;
    d.bytes = now.bytes - wireStart_.bytes;
    d.datagrams = now.datagrams - wireStart_.datagrams;
    return d;
  }

  size_t motionBytes = 0, gameBytes = 0;
  std::set<uint32_t> ghosts;
  GameNetManager net;  // last, so that it goes first

private:
  static void onMessage(int _type, net_message_c& _message, net_player_c*, void* _user)
  {
    scripted_peer_c& self = *static_cast<scripted_peer_c*>(_user);
    switch (_type) {
      case directplay_net_c::connected: self.connected_ = true; return;
      case directplay_net_c::join_accepted: self.accepted_ = true; return;
      case JOIN_ANSWER:
        self.answered_ = true;
        self.answer_.assign(_message.data, _message.data + _message.length);
        return;
      default: break;
    }
    if (!self.receiver_ || !self.counting_ || _type < JOIN_REQUEST) return;
    // The body and its 16-bit message word.
    const size_t bytes = size_t(_message.length) + 2;
    self.gameBytes += bytes;
    if (_type != UNIT_STATE) return;
    self.motionBytes += bytes;
    unit_state_s state;
    const char* why = nullptr;
    net_message_c copy = _message;
    copy.readPos = 0;
    if (read(copy, state, why)) self.ghosts.insert(state.uid);
  }

  int index_;
  bool receiver_;
  bool connected_ = false, accepted_ = false, answered_ = false, counting_ = false, firing_ = false;
  uint32_t uid_ = 0;
  std::vector<uint8_t> answer_;
  double nextState_ = 0.0, nextShot_ = 0.0;
  dplay8::traffic_c wireStart_;
};

// The host's frames in milliseconds, paced to 60 a second of wall time; _between runs after each.
// _cpu gets each frame's processor time of this thread, _other that of the process's other threads
// during the frame, _scheduler (only when frames are logged) the threads' scheduler times.
template <class Between>
std::vector<double> runFrames(state_game_c& _level, double& _now, double _seconds, std::vector<double>& _cpu,
                              std::vector<double>& _other, std::vector<level_bench::thread_times_c::sums_s>& _scheduler,
                              Between _between)
{
  std::vector<double> frames;
  _cpu.clear();
  _other.clear();
  _scheduler.clear();
  const bool logged = level_bench::frameLogWanted();
  level_bench::thread_times_c threads;
  const auto start = std::chrono::steady_clock::now();
  int n = 0;
  while (since(start) < _seconds) {
    if (logged) threads.snapshot();
    const auto before = std::chrono::steady_clock::now();
    const double cpuBefore = level_bench::threadCpuMs();
    const double processBefore = level_bench::processCpuMs();
    _level.tick(_now += FRAME_STEP);
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    _cpu.push_back(level_bench::threadCpuMs() - cpuBefore);
    _other.push_back(level_bench::processCpuMs() - processBefore - _cpu.back());
    if (logged) {
      threads.snapshot();
      _scheduler.push_back(threads.sinceLast());
    }
    _between();
    ++n;
    const auto due = start + std::chrono::duration<double>(n * FRAME_STEP);
    std::this_thread::sleep_until(std::chrono::time_point_cast<std::chrono::steady_clock::duration>(due));
  }
  return frames;
}

double mean(const std::vector<double>& _values)
{
  double sum = 0.0;
  for (double v : _values) sum += v;
  return _values.empty() ? 0.0 : sum / double(_values.size());
}

double percentile(std::vector<double> _values, double _q)
{
  std::sort(_values.begin(), _values.end());
  return level_bench::percentileOfSorted(_values, _q);
}

// The explosions the host draws now: its effects that run the explosion's file.
int explosionsAlive(const state_game_c& _level)
{
  const fx_manager_c* effects = dynamic_cast<const fx_manager_c*>(_level.getEffects());
  if (!effects) return 0;
  int alive = 0;
  for (const auto& visual : effects->getVisuals())
    alive += visual.second->isStarted() && visual.second->effect_file == EXPLOSION ? 1 : 0;
  return alive;
}

// Updates the peers and ticks the host until _done holds; false after 10 s.
template <class Done>
bool settle(state_game_c& _level, double& _now, std::vector<std::unique_ptr<scripted_peer_c>>& _peers, Done _done)
{
  const auto start = std::chrono::steady_clock::now();
  while (since(start) < 10.0) {
    _level.tick(_now += FRAME_STEP);
    for (auto& peer : _peers) peer->net.update(float(FRAME_STEP));
    if (_done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The ids of the process's threads.
std::set<long> threadIds()
{
  std::set<long> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ids.insert(atol(entry->d_name));
    }
    closedir(tasks);
  }
  return ids;
}

// Gives the threads started since _before the lowest priority; the number of threads lowered.
int lowerThreadsSince(const std::set<long>& _before)
{
  int lowered = 0;
  for (long id : threadIds()) {
    if (_before.count(id) == 0 && setpriority(PRIO_PROCESS, id_t(id), 19) == 0) ++lowered;
  }
  return lowered;
}

bool peersLowered()
{
  const char* lowered = getenv("VO_BENCH_ARENA_PEERS_LOWERED");
  return lowered && *lowered && std::string(lowered) != "0";
}

void BM_ArenaHostWithPeers(benchmark::State& _state)
{
  useTestNetworkSettings(5000);
  level_bench::environment_c environment("arena network bench", WIDTH, HEIGHT);
  const double seconds = phaseSeconds();
  {
    GameNetManager hostNet;
    hostNet.open(1);
    application_c core(environment.services, false);
    test_state_c menu("menu", environment.log);
    level_bridges_s bridges = createGameLevelBridges();
    auto network = arenaNetwork(hostNet);
    hosting_network_c& hosting = *network;
    bridges.network = std::move(network);
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>(ARENA));
    game_object_c* hostFighter = level.getPlayerObject();
    if (core.getCurrentState() != &level || !hostFighter || !hosting.session || hostNet.hostPort() == 0) {
      _state.SkipWithError("the arena was not hosted");
      return;
    }
    save_archive_c sent;
    const std::vector<uint8_t> image = level_multiplayer_c::objectImage(*hostFighter);
    sent.readImage(image.data(), image.size());
    const std::string hostRecord = sent.getText("ala");

    double now = 10.0;
    std::vector<double> alone, frames, cpuAlone, cpu, otherAlone, other;
    std::vector<level_bench::thread_times_c::sums_s> schedulerAlone, scheduler;
    std::vector<std::unique_ptr<scripted_peer_c>> peers;
    double motion = 0.0, game = 0.0, wire = 0.0, ghosts = 0.0;
    int lowered = 0;
    for (auto _ : _state) {
      alone = runFrames(level, now, seconds, cpuAlone, otherAlone, schedulerAlone, [] {});

      const std::set<long> hostThreads = threadIds();
      for (int i = 0; i < PEERS; ++i) peers.push_back(std::make_unique<scripted_peer_c>(i, i == 0));
      for (auto& peer : peers) peer->connect(hostNet.hostPort());
      lowered = peersLowered() ? lowerThreadsSince(hostThreads) : 0;
      bool ready = settle(level, now, peers, [&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto& _p) { return _p->connected(); });
      });
      for (auto& peer : peers) peer->join();
      ready = ready && settle(level, now, peers, [&] {
                return std::all_of(peers.begin(), peers.end(), [](const auto& _p) { return _p->welcomed(); });
              });
      for (auto& peer : peers) peer->askToJoin();
      ready = ready && settle(level, now, peers, [&] {
                return std::all_of(peers.begin(), peers.end(), [](const auto& _p) { return _p->answered(); });
              });
      for (auto& peer : peers) ready = ready && peer->announce(hostRecord, hostFighter->getUID());
      ready = ready && settle(level, now, peers, [&] {
                return hosting.session->getPlayers().size() == size_t(PEERS + 1);
              });
      if (!ready) {
        _state.SkipWithError("the peers did not join");
        break;
      }

      scripted_peer_c& receiver = *peers.front();
      receiver.startCounting();
      const auto start = std::chrono::steady_clock::now();
      auto lastUpdate = start;
      frames = runFrames(level, now, seconds, cpu, other, scheduler, [&] {
        const double t = since(start);
        const float elapsed = float(std::chrono::duration<double>(std::chrono::steady_clock::now() - lastUpdate).count());
        lastUpdate = std::chrono::steady_clock::now();
        for (auto& peer : peers) {
          peer->fly(t);
          peer->net.update(elapsed);
        }
      });
      const double measured = since(start);
      const dplay8::traffic_c wireBytes = receiver.wireSinceStart();
      ghosts = double(receiver.ghosts.size());
      const double perGhostSecond = ghosts > 0.0 ? 1.0 / (ghosts * measured) : 0.0;
      motion = double(receiver.motionBytes) * perGhostSecond;
      game = double(receiver.gameBytes) * perGhostSecond;
      wire = (double(wireBytes.bytes) + IP_UDP_HEADERS * double(wireBytes.datagrams)) * perGhostSecond;
    }
    level_bench::writeFrameLog("arena-alone", alone, cpuAlone, otherAlone, schedulerAlone);
    level_bench::writeFrameLog("arena-peers", frames, cpu, other, scheduler);
    _state.counters["motion_bytes_per_ghost_s"] = motion;
    _state.counters["game_bytes_per_ghost_s"] = game;
    _state.counters["wire_bytes_per_ghost_s"] = wire;
    _state.counters["ghosts"] = ghosts;
    _state.counters["frame_ms_mean_alone"] = mean(alone);
    _state.counters["frame_ms_mean"] = mean(frames);
    _state.counters["frame_ms_p99"] = percentile(frames, 0.99);
    _state.counters["frame_ms_worst"] = frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end());
    _state.counters["frame_cpu_ms_mean_alone"] = mean(cpuAlone);
    _state.counters["frame_cpu_ms_mean"] = mean(cpu);
    _state.counters["frame_ms_worst_alone"] = alone.empty() ? 0.0 : *std::max_element(alone.begin(), alone.end());
    _state.counters["dropped"] = double(hosting.linesWith("Dropped"));
    auto above16 = [](const std::vector<double>& _frames) {
      return double(std::count_if(_frames.begin(), _frames.end(), [](double _ms) { return _ms > 16.0; }));
    };
    _state.counters["frames_above_16ms_alone"] = above16(alone);
    _state.counters["frames_above_16ms"] = above16(frames);
    _state.counters["peers_lowered"] = double(lowered);
    peers.clear();
    core.changeState("menu", nullptr);
  }
}
BENCHMARK(BM_ArenaHostWithPeers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What a hostile peer sends in one flood case, so many a frame (at 60 frames a second).
struct flood_case_s {
  const char* name;
  int perFrame;
};
const flood_case_s FLOODS[] = {
    {"announce", 170},          // 259 to the host alone: missiles under fresh uids of its block
    {"announce_relayed", 170},  // the same, relayed
    {"join", 170},              // 257
    {"hit", 170},               // 265 on the host's fighter, with the honest peer's fighter as shooter
    {"state_forged", 170},      // 260 about the honest peer's fighter
    {"kill_farmed", 170},       // 261 of its own fighter's death, the honest peer named as killer
    {"death_cycle", 1},         // its fighter's death (261) and a new fighter (259), every 4th frame
};
// The death cycles run this many times as long as the other cases: their effects last 30 to 40 s.
constexpr double DEATH_CYCLE_PHASES = 3.0;
// A death and a new fighter every this many frames: 15 a second, within the host's rate of each.
constexpr uint32_t DEATH_CYCLE_FRAMES = 4;
// Peers that join, die and leave over and over in the last phase.
constexpr int REJOINERS = 8;

// The messages of one frame of a flood case from _hostile, about the honest fighter _honest and
// the host's fighter _hostFighter; _next counts the uids announced so far.
void sendFlood(const flood_case_s& _case, scripted_peer_c& _hostile, uint32_t _honest, uint32_t _hostFighter,
               int16_t _hostId, uint32_t& _next, const std::string& _hostRecord)
{
  const int16_t id = int16_t(_hostile.net.getOwnId());
  net_message_c body;
  const std::string name = _case.name;
  for (int i = 0; i < _case.perFrame; ++i) {
    if (name == "announce" || name == "announce_relayed") {
      const uint32_t uid = _hostile.block() + 1 + (_next++ % (object_manager_c::NETWORK_UID_STEP - 1));
      save_archive_c archive;
      archive.setText("ala", std::to_string(OBJ_MISSILE) + " " + std::to_string(uid) + " ");
      object_announce_s announce;
      announce.sender = announce.owner = id;
      announce.uid = uid;
      announce.image = imageOf(archive);
      write(body, announce);
      _hostile.net.send(wordOf(OBJECT_ANNOUNCE), body, name == "announce_relayed", false, false);
    } else if (name == "death_cycle") {
      // Every DEATH_CYCLE_FRAMES frames (within the host's rate of announcements and kills), the
      // last fighter announced dies (its first one at the first cycle) and the next one comes.
      if (_next++ % DEATH_CYCLE_FRAMES != 0) continue;
      kill_s kill;
      kill.sender = id;
      kill.victim = _hostile.uid();
      kill.victimDeaths = int32_t(_next);
      write(body, kill);
      _hostile.net.send(wordOf(KILL), body, true, false, false);
      const uint32_t cycle = _next / DEATH_CYCLE_FRAMES;
      _hostile.announceAs(_hostRecord, _hostFighter,
                          _hostile.block() + 1 + (cycle % (object_manager_c::NETWORK_UID_STEP - 1)));
    } else if (name == "join") {
      body.clear();
      _hostile.net.send(wordOf(JOIN_REQUEST), body, false, false, false);
    } else if (name == "hit") {
      hit_s hit;
      hit.owner = _hostId;
      hit.uid = _hostFighter;
      hit.damage = 1e30f;
      hit.shooter = _honest;
      write(body, hit);
      _hostile.net.send(wordOf(HIT_REQUEST), body, false, false, false);
    } else if (name == "state_forged") {
      unit_state_s state;
      state.sender = id;
      state.uid = _honest;
      state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 100, 0);
      write(body, state);
      _hostile.net.send(wordOf(UNIT_STATE), body, true, false, false);
    } else {
      kill_s kill;
      kill.sender = id;
      kill.victim = _hostile.uid();
      kill.victimDeaths = 1;
      kill.killer = _honest;
      kill.killerKills = 1;
      write(body, kill);
      _hostile.net.send(wordOf(KILL), body, true, false, false);
    }
  }
}

// The arena hosted with one honest peer and one hostile peer: first both play honestly ("quiet"),
// then the hostile one floods the host with each case in turn for a phase, while the honest one
// keeps flying. In the last case, three phases long, it reports its fighter's death and announces
// a new one 15 times a second. Then, as long again, eight more peers join, announce a fighter where
// the host's is, report its death and leave, over and over ("death_rejoin"). Counters:
// "frame_ms_mean_quiet" and "frame_ms_mean_<case>" (goal: within twice the quiet figure),
// "frame_ms_p99_<case>", "frame_ms_mean_death_cycle_last" (the death cycles' last third),
// "hostile_deaths" (the deaths of its fighters the host took), "rejoin_deaths" (the deaths the
// rejoining peers reported), "explosions_mean_<case>" and "explosions_max_<case>" (the fighters'
// explosions the host drew a frame, in the two death cases) and "dropped": the messages the host
// dropped.
void BM_ArenaHostUnderFlood(benchmark::State& _state)
{
  useTestNetworkSettings(5000);
  level_bench::environment_c environment("arena flood bench", WIDTH, HEIGHT);
  const double seconds = std::min(phaseSeconds(), 20.0);
  {
    GameNetManager hostNet;
    hostNet.open(1);
    application_c core(environment.services, false);
    test_state_c menu("menu", environment.log);
    level_bridges_s bridges = createGameLevelBridges();
    auto network = arenaNetwork(hostNet);
    hosting_network_c& hosting = *network;
    bridges.network = std::move(network);
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>(ARENA));
    game_object_c* hostFighter = level.getPlayerObject();
    if (core.getCurrentState() != &level || !hostFighter || !hosting.session || hostNet.hostPort() == 0) {
      _state.SkipWithError("the arena was not hosted");
      return;
    }
    const uint32_t hostFighterUid = hostFighter->getUID();
    const int16_t hostId = int16_t(hostNet.getOwnId());
    save_archive_c sent;
    const std::vector<uint8_t> image = level_multiplayer_c::objectImage(*hostFighter);
    sent.readImage(image.data(), image.size());
    const std::string hostRecord = sent.getText("ala");

    double now = 10.0;
    std::vector<double> cpu, other;
    std::vector<level_bench::thread_times_c::sums_s> scheduler;
    std::vector<std::unique_ptr<scripted_peer_c>> peers;
    for (auto _ : _state) {
      for (int i = 0; i < 2; ++i) peers.push_back(std::make_unique<scripted_peer_c>(i, false));
      for (auto& peer : peers) peer->connect(hostNet.hostPort());
      bool ready = settle(level, now, peers, [&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto& _p) { return _p->connected(); });
      });
      for (auto& peer : peers) peer->join();
      ready = ready && settle(level, now, peers, [&] {
                return std::all_of(peers.begin(), peers.end(), [](const auto& _p) { return _p->welcomed(); });
              });
      for (auto& peer : peers) peer->askToJoin();
      ready = ready && settle(level, now, peers, [&] {
                return std::all_of(peers.begin(), peers.end(), [](const auto& _p) { return _p->answered(); });
              });
      for (auto& peer : peers) ready = ready && peer->announce(hostRecord, hostFighterUid);
      ready = ready && settle(level, now, peers, [&] { return hosting.session->getPlayers().size() == 3u; });
      if (!ready) {
        _state.SkipWithError("the peers did not join");
        break;
      }
      scripted_peer_c& honest = *peers[0];
      scripted_peer_c& hostile = *peers[1];
      uint32_t next = 0;
      // The explosions drawn after each frame of a phase.
      std::vector<double> explosions;
      auto phase = [&](const flood_case_s* _flood) {
        const auto start = std::chrono::steady_clock::now();
        auto lastUpdate = start;
        const bool cycles = _flood && std::string(_flood->name) == "death_cycle";
        explosions.clear();
        return runFrames(level, now, cycles ? seconds * DEATH_CYCLE_PHASES : seconds, cpu, other, scheduler, [&] {
          explosions.push_back(explosionsAlive(level));
          const double t = since(start);
          const float elapsed =
              float(std::chrono::duration<double>(std::chrono::steady_clock::now() - lastUpdate).count());
          lastUpdate = std::chrono::steady_clock::now();
          honest.fly(t);
          if (_flood) sendFlood(*_flood, hostile, honest.uid(), hostFighterUid, hostId, next, hostRecord);
          else hostile.fly(t);
          for (auto& peer : peers) peer->net.update(elapsed);
        });
      };
      phase(nullptr);  // the level's first frames with both peers settle its caches
      const std::vector<double> quiet = phase(nullptr);
      _state.counters["frame_ms_mean_quiet"] = mean(quiet);
      _state.counters["frame_ms_p99_quiet"] = percentile(quiet, 0.99);
      for (const flood_case_s& flood : FLOODS) {
        const std::vector<double> frames = phase(&flood);
        _state.counters[std::string("frame_ms_mean_") + flood.name] = mean(frames);
        _state.counters[std::string("frame_ms_p99_") + flood.name] = percentile(frames, 0.99);
        if (std::string(flood.name) == "death_cycle") {
          // The last third, when the effects of the cycles before would have piled up.
          const std::vector<double> last(frames.begin() + std::ptrdiff_t(frames.size() * 2 / 3), frames.end());
          _state.counters["frame_ms_mean_death_cycle_last"] = mean(last);
          // Each fighter the host took of it died: its deaths on the host's scoreboard.
          const player_record_c* record = hosting.session->findRecord(int16_t(hostile.net.getOwnId()));
          _state.counters["hostile_deaths"] = record ? double(record->deaths) : 0.0;
          _state.counters["explosions_mean_death_cycle"] = mean(explosions);
          _state.counters["explosions_max_death_cycle"] =
              explosions.empty() ? 0.0 : *std::max_element(explosions.begin(), explosions.end());
        }
      }
      {
        // Fighters die and rejoin: REJOINERS peers each connect, join, ask for the level, announce
        // a fighter where the host's is, report its death a moment later and leave, again and
        // again, as fast as the host answers them.
        struct rejoiner_s {
          std::unique_ptr<scripted_peer_c> peer;
          int step = 0;
          std::chrono::steady_clock::time_point since;
        };
        std::vector<rejoiner_s> rejoiners(REJOINERS);
        int index = 100;
        double cycles = 0.0;
        const auto start = std::chrono::steady_clock::now();
        auto lastUpdate = start;
        explosions.clear();
        const std::vector<double> frames =
            runFrames(level, now, seconds * DEATH_CYCLE_PHASES, cpu, other, scheduler, [&] {
              explosions.push_back(explosionsAlive(level));
              const double t = since(start);
              const auto wall = std::chrono::steady_clock::now();
              const float elapsed = float(std::chrono::duration<double>(wall - lastUpdate).count());
              lastUpdate = wall;
              honest.fly(t);
              hostile.fly(t);
              for (rejoiner_s& r : rejoiners) {
                const double waited = std::chrono::duration<double>(wall - r.since).count();
                auto next = [&](int _step) {
                  r.step = _step;
                  r.since = wall;
                };
                if (r.step != 0 && waited > 10.0) r.step = 6;  // stuck: start again
                switch (r.step) {
                  case 0:
                    r.peer = std::make_unique<scripted_peer_c>(index++, false);
                    r.peer->connect(hostNet.hostPort());
                    next(1);
                    break;
                  case 1:
                    if (r.peer->connected()) {
                      r.peer->join();
                      next(2);
                    }
                    break;
                  case 2:
                    if (r.peer->welcomed()) {
                      r.peer->askToJoin();
                      next(3);
                    }
                    break;
                  case 3:
                    if (r.peer->answered()) next(r.peer->announce(hostRecord, hostFighterUid) ? 4 : 6);
                    break;
                  case 4:
                    if (waited >= 0.2) {
                      kill_s kill;
                      kill.sender = int16_t(r.peer->net.getOwnId());
                      kill.victim = r.peer->uid();
                      kill.victimDeaths = 1;
                      net_message_c body;
                      write(body, kill);
                      r.peer->net.send(wordOf(KILL), body, true, false, false);
                      cycles += 1.0;
                      next(5);
                    }
                    break;
                  case 5:
                    if (waited >= 0.2) next(6);
                    break;
                  default:
                    r.peer.reset();
                    next(0);
                    break;
                }
                if (r.peer) r.peer->net.update(elapsed);
              }
              for (auto& peer : peers) peer->net.update(elapsed);
            });
        _state.counters["frame_ms_mean_death_rejoin"] = mean(frames);
        _state.counters["frame_ms_p99_death_rejoin"] = percentile(frames, 0.99);
        _state.counters["rejoin_deaths"] = cycles;
        _state.counters["explosions_mean_death_rejoin"] = mean(explosions);
        _state.counters["explosions_max_death_rejoin"] =
            explosions.empty() ? 0.0 : *std::max_element(explosions.begin(), explosions.end());
      }
      _state.counters["host_objects"] = double(level.getObjects() ? level.getObjects()->getObjects().size() : 0);
      _state.counters["honest_players"] = double(hosting.session->getPlayers().size());
    }
    _state.counters["dropped"] = double(hosting.linesWith("Dropped"));
    peers.clear();
    core.changeState("menu", nullptr);
  }
}
BENCHMARK(BM_ArenaHostUnderFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace arena_network_bench
}  // namespace
