#pragma once
// What the session fuzz targets share: the arena of network games running as the game runs it (the
// shipped level and fighter, the object manager, the physics world, the bullets and the heads-up
// display, over the application core's fakes), a network manager that plays the transport's part in
// process (the host's peer check, then the session; what goes out is kept for the input only), and
// a reader that turns an input into game messages with valid layouts whose fields come from it.
//
// The shipped data is read from a copy in a scratch folder of the process's own; the
// folder goes when the process ends. The network clock is a manual one that moves with the level's
// frames, so that an input does the same whenever it runs.

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/application.h"
#include "app/net/game_net_manager.h"
#include "app/net/net_clock.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/math/random.h"
#include "foundation/save/save_archive.h"
#include "game/mission/level_bridges.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/net/game_messages.h"
#include "game/objects/net/peer_transform.h"
#include "main/hooks/game_hooks.h"
#include "platform/window/window.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"

namespace arena_fuzz {

using namespace game_message;

constexpr const char* ARENA = "levels/arena/arena.lua";
// Each input runs at most this many level frames, of at most MAX_FRAME seconds.
constexpr int MAX_FRAMES = 24;
constexpr double MAX_FRAME = 0.25;
// And handles at most this many messages.
constexpr int MAX_MESSAGES = 96;

// The input, read field by field; past its end every field reads 0.
class reader_c {
public:
  reader_c(const uint8_t* _data, size_t _size) : data_(_data), size_(_size) {}
  bool done() const { return at_ >= size_; }
  uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return uint16_t(u8() | u8() << 8); }
  uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
  // A number from a table of the values that matter (signs, units, halves, the arena's distances,
  // what a float can barely hold), or four raw bytes.
  float number()
  {
    static const float TABLE[32] = {0.0f,   1.0f,    -1.0f,   0.5f,    -0.5f,  2.0f,    0.70710677f, -0.70710677f,
                                    10.0f,  -10.0f,  100.0f,  1000.0f, -1000.0f, 1e4f,  1e6f,        1e-6f,
                                    1e-30f, 1.4e-45f, 3e38f,  -3e38f,  1e20f,  0.001f,  200.0f,      1500.0f,
                                    500.0f, 2500.0f, -2500.0f, 50.0f,  5.0f,   0.1f,    3.0f,        1e9f};
    const uint8_t b = u8();
    if (b < 0xF0) return TABLE[b & 31];
    const uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  vec3_c vec3()
  {
    const float x = number(), y = number();
    return vec3_c(x, y, number());
  }
  // A transform: its rotation as heading, pitch and bank, or its nine numbers as they come; then
  // its place.
  mat4x3_c transform()
  {
    mat4x3_c m;
    if (u8() & 1) {
      const float h = number(), p = number();
      m.setRotation(hpb_c(h, p, number()));
    } else {
      for (int i = 0; i < 9; ++i) m.data()[i] = number();
    }
    m.getTranslation() = vec3();
    return m;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The transport's part: players by id, what is sent (kept for one input), and the delivery of a
// peer's message as the transport makes it on a host (the game's check, then the session).
class fuzz_net_c : public GameNetManager {
public:
  struct sent_s {
    int type;
    int to;  // -1: everybody
    std::vector<uint8_t> body;
  };
  fuzz_net_c(uint16_t _own, bool _host)
  {
    init();
    ownId = _own;
    host_ = _host;
    addPlayer(_own);
  }
  net_player_c* addPlayer(uint16_t _id)
  {
    players_.push_back(std::make_unique<net_player_c>());
    net_player_c* p = players_.back().get();
    p->id = _id;
    p->name = "P" + std::to_string(_id);
    p->connection = _id == ownId ? 0xFFFFFFFFu : 100u + _id;
    p->remoteHost = "127.0.0." + std::to_string(_id & 0xFF);
    groups[0].push_back(p);
    return p;
  }
  void removePlayer(uint16_t _id)
  {
    auto& group = groups[0];
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i]->id == _id) {
        group.erase(group.begin() + long(i));
        break;
      }
  }
  void host(const std::string&, int, int, int) override { state = net_state::host; }
  void connect(const std::string&) override { state = net_state::client; }
  void close() override {}
  bool isOpen() const override { return true; }
  void update(float _elapsed) override { time += _elapsed; }
  void send(uint16_t _word, const net_message_c& _m, bool, bool, bool) override { keep(_word, -1, _m); }
  void sendTo(net_player_c* _p, uint16_t _word, const net_message_c& _m, bool, bool) override
  {
    if (_p) keep(_word, _p->id, _m);
  }
  void sendToGroup(int, uint16_t _word, const net_message_c& _m, net_player_c*, net_player_c*, bool, bool) override
  {
    keep(_word, -1, _m);
  }
  void dropPlayer(uint16_t) override {}

  // A message of _from as the transport hands it on; false when the game's check refused it.
  bool deliver(int _type, net_message_c& _body, net_player_c* _from, bool _relay)
  {
    _body.arrived = netClock().counter();
    _body.time = time;
    if (host_ && _type >= JOIN_REQUEST && peerCheck && !peerCheck(_type, _relay, _body, *_from, peerCheckUser))
      return false;
    // What the host relays goes on as the check left it: every receiver must be able to take it.
    if (host_ && _relay && !readable(_type, _body)) __builtin_trap();
    _body.readPos = 0;
    _body.readBitIndex = 0;
    if (messageCallback) messageCallback(_type, _body, _from, messageUser);
    return true;
  }
  const std::vector<sent_s>& sent() const { return sent_; }

  // Whether a receiver reads the transforms of a relayed body as they are.
  static bool readable(int _type, const net_message_c& _payload)
  {
    net_message_c body = _payload;
    body.readPos = 0;
    body.readBitIndex = 0;
    const char* why = nullptr;
    if (_type == UNIT_STATE) {
      unit_state_s state;
      if (!read(body, state, why)) return false;
      // Taken as it came: a rotation made orthonormal is not made different again.
      unit_state_s again = state;
      return checkTransform(again.transform) == nullptr && again.transform == state.transform;
    }
    if (_type == BULLET_FIRED) {
      bullet_fired_s shot;
      return read(body, shot, why);
    }
    if (_type == OBJECT_ANNOUNCE) {
      object_announce_s announce;
      if (!read(body, announce, why)) return false;
      save_archive_c archive;
      archive.readImage(announce.image.data(), announce.image.size());
      std::istringstream record(archive.getText("ala"));
      uint32_t type = 0, uid = 0;
      return record >> type >> uid && checkRecordTransform(record) == nullptr;
    }
    return true;
  }

private:
  void keep(uint16_t _word, int _to, const net_message_c& _m)
  {
    // What a session sends is bounded by what it is fed; the first ones are all an input needs.
    if (sent_.size() < 4096) sent_.push_back({_word & 0x1FF, _to, std::vector<uint8_t>(_m.data, _m.data + _m.length)});
  }
  bool host_ = false;
  std::vector<std::unique_ptr<net_player_c>> players_;
  std::vector<sent_s> sent_;
};

// The level's network bridge over the current fuzz_net_c.
class fuzz_network_c : public level_network_c {
public:
  int getMode() const override { return mode; }
  std::unique_ptr<level_session_c> createSession(state_game_c& _level) override
  {
    session_settings_s settings;
    settings.mode = mode;
    settings.sessionName = settings.gameName = "arena";
    settings.maxPlayers = 8;
    settings.gameType = gameType;
    settings.limitType = multiplayer_session_c::KILL_LIMIT;
    settings.limit = 10;
    level_multiplayer_links_s links;
    links.selectedPlane = [] { return std::string("planes/demo_fighter"); };
    links.pilotName = [] { return std::string("Fuzz"); };
    links.localString = [](int) { return std::string(); };
    links.log = [](const std::string& _line) { std::clog << _line << '\n'; };
    auto made = std::make_unique<level_multiplayer_c>(_level, *net, settings, std::move(links));
    session = &made->getSession();
    return made;
  }
  int mode = HOST;
  int gameType = 0;
  fuzz_net_c* net = nullptr;
  multiplayer_session_c* session = nullptr;
};

// A fighter's record as a host sends it, cut where its transform stands so that a transform and
// other fields of the input's can be put in.
struct record_template_s {
  std::string head;                 // the record after type and uid, up to the transform
  std::vector<std::string> tail;    // the numbers after the transform
};

inline record_template_s templateOf(const std::string& _record)
{
  record_template_s t;
  std::istringstream in(_record);
  uint32_t type = 0, uid = 0;
  game_object_c::record_head_s head;
  in >> type >> uid;
  const std::streamoff afterUid = in.tellg();
  if (!game_object_c::readRecordHead(in, head)) return t;
  const std::streamoff afterTransform = in.tellg();
  // The transform is the 16 numbers before afterTransform.
  size_t start = size_t(afterTransform);
  for (int n = 0; n < 16; ++n) {
    while (start > 0 && _record[start - 1] == ' ') --start;
    while (start > 0 && _record[start - 1] != ' ') --start;
  }
  t.head = _record.substr(size_t(afterUid), start - size_t(afterUid));
  std::istringstream rest(_record.substr(size_t(afterTransform)));
  for (std::string word; rest >> word;) t.tail.push_back(word);
  return t;
}

inline std::string numberText(float _f)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(_f));
  return text;
}

// A record of the template with the type, uid, transform and changed numbers the input gives.
inline std::vector<uint8_t> recordImage(const record_template_s& _t, uint32_t _type, uint32_t _uid, reader_c& _in)
{
  const mat4x3_c m = _in.transform();
  std::string record = std::to_string(_type) + " " + std::to_string(_uid) + _t.head;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 3; ++c) record += numberText(m.data()[3 * row + c]) + " ";
    record += row == 3 ? "1 " : "0 ";
  }
  std::vector<std::string> tail = _t.tail;
  for (int changes = _in.u8() & 3; changes > 0 && !tail.empty(); --changes) {
    const size_t at = _in.u8() % tail.size();
    tail[at] = numberText(_in.number());
  }
  for (const std::string& word : tail) record += " " + word;
  save_archive_c archive;
  archive.setText("ala", record);
  std::vector<uint8_t> image(archive.getImageSize());
  image.resize(archive.writeImage(image.data()));
  return image;
}

// The process's scratch folder: a copy of the shipped data the level reads, named after the
// process; removed at exit. A process that ended on a crash leaves its folder: the next one removes
// the folders of processes that are gone.
inline std::string& scratchFolder()
{
  static std::string folder;
  return folder;
}

inline void removeScratch()
{
  std::error_code ignored;
  if (!scratchFolder().empty()) std::filesystem::remove_all(scratchFolder(), ignored);
}

inline void enterScratch()
{
  namespace fs = std::filesystem;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base(tmp && *tmp ? tmp : "/tmp");
  const std::string prefix = "arena_fuzz.";
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(base, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
  }
  std::string pattern = (base / (prefix + std::to_string(getpid()) + ".XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratchFolder() = pattern;
  std::atexit(removeScratch);
  const fs::path data(VO_GAME_DATA_DIR);
  for (const fs::directory_entry& entry : fs::directory_iterator(data))
    fs::copy(entry.path(), fs::path(pattern) / entry.path().filename(), fs::copy_options::recursive);
  fs::current_path(pattern);
}

// The level reads its data from the current folder, the scratch folder: what libFuzzer writes (a
// crash's input) goes to the folder the target was started in unless the command line says where.
inline void keepArtifactsHere(int* _argc, char*** _argv)
{
  static std::vector<std::string> texts;
  static std::vector<char*> args;
  for (int i = 1; i < *_argc; ++i)
    if (std::strncmp((*_argv)[i], "-artifact_prefix=", 17) == 0) return;
  texts.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
  args.assign(*_argv, *_argv + *_argc);
  args.insert(args.begin() + 1, texts.back().data());
  args.push_back(nullptr);
  *_argc += 1;
  *_argv = args.data();
}

// The application core over fakes and the game's level state, made once per process.
struct arena_world_s {
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  std::unique_ptr<manual_net_clock_c> clock;
  win32_fs_c files;
  std::unique_ptr<application_c> core;
  std::unique_ptr<test_state_c> menu;
  std::unique_ptr<state_game_c> level;
  fuzz_network_c* network = nullptr;
  double now = 10.0;

  arena_world_s()
  {
    enterScratch();
    vfs_c::setCurrent(&files);
    // The level's own log lines (refusals, the physics library's notes) are not the fuzzer's output
    // unless ARENA_FUZZ_LOG is set.
    if (!std::getenv("ARENA_FUZZ_LOG")) std::clog.rdbuf(nullptr);
    registerObjectTypes();
    window_shell_c::setCurrent(&shell);
    core = std::make_unique<application_c>(services, false);
    menu = std::make_unique<test_state_c>("menu", log);
    level_bridges_s bridges = createGameLevelBridges();
    bridges.selectedPlane = [] { return std::string("planes/demo_fighter"); };
    auto made = std::make_unique<fuzz_network_c>();
    network = made.get();
    bridges.network = std::move(made);
    level = std::make_unique<state_game_c>(std::move(bridges));
  }

  // Starts the arena on _net in _mode, on a network clock and random numbers of its own; false when
  // it did not start.
  bool start(fuzz_net_c& _net, int _mode)
  {
    auto fresh = std::make_unique<manual_net_clock_c>();
    setNetClock(fresh.get());
    clock = std::move(fresh);
    globalRandom().seed(1);
    network->net = &_net;
    network->mode = _mode;
    network->session = nullptr;
    core->changeState("level", const_cast<char*>(ARENA));
    if (core->getCurrentState() != level.get() || !network->session) return false;
    for (int i = 0; i < level_clock_c::FIRST_TICKS + 1; ++i) frame(0.02);
    return core->getCurrentState() == level.get();
  }
  // One frame of _step seconds (the network clock moves with it); false when the level has ended.
  bool frame(double _step)
  {
    now += _step;
    clock->advance(_step);
    level->tick(now);
    return core->getCurrentState() == level.get();
  }
  void stop()
  {
    core->changeState("menu", nullptr);
    network->net = nullptr;
    network->session = nullptr;
    log.clear();
  }
};

}  // namespace arena_fuzz

namespace arena_fuzz {

// Who a message speaks for and which units it names, as the input picks them among the ones in
// play: mostly the sender's own, sometimes another's, sometimes any number.
struct cast_s {
  int16_t self = 0;                // the sending player
  std::vector<int16_t> others;     // the other players, the host first
  std::vector<uint32_t> ownUids;   // the first uids of the sender's blocks, its fighter
  std::vector<uint32_t> otherUids; // the others' blocks and fighters
  uint32_t lastUid = 0;            // the uid the sender announced last
  object_manager_c* objects = nullptr;
};

inline int16_t playerOf(const cast_s& _cast, reader_c& _in)
{
  const uint8_t b = _in.u8();
  switch (b % 8) {
    case 5:
    case 6:
      return _cast.others.empty() ? _cast.self : _cast.others[(b >> 3) % _cast.others.size()];
    case 7:
      return int16_t(_in.u16());
    default:
      return _cast.self;
  }
}

inline uint32_t uidOf(const cast_s& _cast, reader_c& _in)
{
  const uint8_t b = _in.u8();
  const uint32_t step = b >> 3;
  switch (b % 8) {
    case 3:
      return _cast.otherUids.empty() ? step : _cast.otherUids[step % _cast.otherUids.size()] + step / 8;
    case 4:
      return _cast.lastUid;
    case 5:
      if (_cast.objects && !_cast.objects->getObjects().empty()) {
        auto it = _cast.objects->getObjects().begin();
        std::advance(it, long(step % _cast.objects->getObjects().size()));
        return it->first;
      }
      return step;
    case 6:
      return _in.u32();
    default:
      return _cast.ownUids.empty() ? step : _cast.ownUids[step % _cast.ownUids.size()] + step / 8;
  }
}

inline uint32_t announcedType(reader_c& _in)
{
  const uint8_t b = _in.u8();
  switch (b % 6) {
    case 1: return OBJ_MISSILE;
    case 2: return OBJ_SHADOW_FIGHTER;
    case 3: return OBJ_WW2BOMB;
    case 4: return OBJ_TORPEDO;
    case 5: return b >> 3;
    default: return OBJ_PLAYER_FIGHTER;
  }
}

// The body of a game message of _type from the input's fields; false when it cannot be written.
inline bool buildBody(int _type, const cast_s& _cast, const record_template_s& _record, reader_c& _in,
                      net_message_c& _body, uint32_t& _announced)
{
  _body = net_message_c();
  switch (_type) {
    case JOIN_REQUEST:
      return true;
    case JOIN_ANSWER: {
      join_answer_s a;
      a.gameName = "arena";
      a.spawnCounter = int8_t(_in.u8());
      return write(_body, a);
    }
    case OBJECT_ANNOUNCE: {
      object_announce_s a;
      a.sender = playerOf(_cast, _in);
      a.owner = playerOf(_cast, _in);
      a.uid = uidOf(_cast, _in);
      a.sideSign = int8_t(_in.u8());
      a.kills = int8_t(_in.u8());
      a.deaths = int8_t(_in.u8());
      const uint32_t type = announcedType(_in);
      const uint32_t imageUid = (_in.u8() & 7) == 7 ? uidOf(_cast, _in) : a.uid;
      a.image = recordImage(_record, type, imageUid, _in);
      _announced = a.uid;
      return write(_body, a);
    }
    case UNIT_STATE: {
      unit_state_s s;
      s.sender = playerOf(_cast, _in);
      s.uid = uidOf(_cast, _in);
      s.transform = _in.transform();
      s.linear = _in.vec3();
      s.angular = _in.vec3();
      s.energy = _in.number();
      write(_body, s);
      return true;
    }
    case KILL: {
      kill_s k;
      k.sender = playerOf(_cast, _in);
      k.victim = uidOf(_cast, _in);
      const uint8_t flags = _in.u8();
      k.victimSide = flags & 1;
      k.killerSide = flags & 2;
      k.victimKills = int8_t(_in.u8());
      k.victimDeaths = int8_t(_in.u8());
      k.killer = (flags & 4) ? 0 : uidOf(_cast, _in);
      k.killerKills = int8_t(_in.u8());
      k.killerDeaths = int8_t(_in.u8());
      write(_body, k);
      return true;
    }
    case FIRING:
    case OBJECT_VALUE:
    case FLIGHT_STATE: {
      unit_value_s v;
      v.sender = playerOf(_cast, _in);
      v.uid = uidOf(_cast, _in);
      v.value = int8_t(_in.u8());
      if (_type == FIRING) writeFiring(_body, v);
      else writeValue(_body, v);
      return true;
    }
    case SIDE: {
      side_s s;
      s.sender = playerOf(_cast, _in);
      s.uid = uidOf(_cast, _in);
      s.side = _in.u8() & 1;
      s.kills = int8_t(_in.u8());
      s.deaths = int8_t(_in.u8());
      write(_body, s);
      return true;
    }
    case HIT_REQUEST:
    case HIT_DELIVERY: {
      hit_s h;
      h.owner = playerOf(_cast, _in);
      h.uid = uidOf(_cast, _in);
      h.damage = _in.number();
      h.shooter = (_in.u8() & 3) == 0 ? 0 : uidOf(_cast, _in);
      h.point = _in.vec3();
      write(_body, h);
      return true;
    }
    case BULLET_FIRED: {
      bullet_fired_s b;
      b.sender = playerOf(_cast, _in);
      const uint8_t type = _in.u8();
      b.bulletType = type < 0xF0 ? type % 8 : int32_t(_in.u32());
      b.transform = _in.transform();
      b.shooter = (_in.u8() & 3) == 0 ? 0 : uidOf(_cast, _in);
      write(_body, b);
      return true;
    }
    case TIME: {
      time_s t;
      t.sender = playerOf(_cast, _in);
      t.startTime = _in.number();
      t.networkTime = _in.number();
      write(_body, t);
      return true;
    }
    case MATCH_OVER: {
      match_over_s m;
      m.sender = playerOf(_cast, _in);
      m.reason = _in.u8() % 4;
      m.player = playerOf(_cast, _in);
      m.side = _in.u8() % 3;
      write(_body, m);
      return true;
    }
    case PLAYER_LEFT:
      writePlayerLeft(_body, playerOf(_cast, _in));
      return true;
    default:
      return false;
  }
}

}  // namespace arena_fuzz
