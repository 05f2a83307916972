// Sessions between processes on 127.0.0.1: this test executable runs itself as a helper peer
// (the test NetChild.Run, active only with VO_NET_CHILD set) and drives it through its standard
// input; the helper reports what it receives on its standard output as lines starting "@@ ".
#include "app/net/net_clock.h"
#include "app/net/net_wire.h"
#include "net_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

const char* const child_variable = "VO_NET_CHILD";
// The helper ends when the test closes its input; this bounds it should the test be stopped hard.
const int child_lifetime_ms = 300000;
// The longest wait for a report of the helper: it ends when the report comes.
const int REPORT_WAIT_MS = 60000;

// --- the helper peer --------------------------------------------------------------------------

void report(const std::string& _line) {
  std::string text = "@@ " + _line + "\n";
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

void childMessage(int _type, net_message_c& _m, net_player_c* _sender, void*) {
  std::ostringstream line;
  line << "msg " << _type;
  std::string s;
  uint16_t id;
  float t;
  switch (_type) {
    case 2:
    case 13:
      if (_m.readString(s) && _m.readShort(id)) line << " " << s << " " << id;
      break;
    case 3:
      if (_m.readShort(id) && _m.readFloat(t)) line << " " << id;
      break;
    case 4:
      if (_m.readShort(id)) line << " " << id;
      break;
    case 8: {
      uint8_t reason;
      if (_m.readByte(reason)) line << " " << int(reason);
      break;
    }
    case 12:
      if (_m.readShort(id) && _m.readString(s)) line << " " << id << " " << s;
      break;
    default:
      if (_type >= 257 && _m.readShort(id)) line << " " << id;
      break;
  }
  report(line.str());
}

void runChild() {
  useTestNetworkSettings();
  GameNetManager net;
  net.setCallback(&childMessage, nullptr);
  net.open(1);
  fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  std::string pending;
  bool silent = false;
  for (int waited = 0; waited < child_lifetime_ms; waited += 5) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    poll(&in, 1, 5);
    char buffer[512];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n == 0) return;  // the test went away
    if (n > 0) pending.append(buffer, size_t(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::istringstream command(pending.substr(0, end));
      pending.erase(0, end + 1);
      std::string verb, arg;
      command >> verb;
      std::getline(command >> std::ws, arg);
      net_message_c m;
      if (verb == "connect") {
        net.connect("127.0.0.1:" + arg);
      } else if (verb == "host") {
        net.host("child session", std::atoi(arg.c_str()), 0, 0);
        report("port " + std::to_string(net.hostPort()));
        net.join("ChildHost");
      } else if (verb == "join") {
        net.join(arg);
      } else if (verb == "chat") {
        m.appendString(arg);
        net.send(11, m, false, false, false);
      } else if (verb == "rename") {
        m.appendString(arg);
        m.writeShort(net.getOwnId());
        net.send(13, m, false, false, false);
      } else if (verb == "game") {
        m.writeShort(net.getOwnId());
        net.send(uint16_t(std::atoi(arg.c_str())), m, true, false, false);
      } else if (verb == "silent") {
        silent = true;
      } else if (verb == "quit") {
        net.close();
        return;
      }
    }
    if (!silent) net.update(0.005f);
  }
}

// --- the test's side ----------------------------------------------------------------------------

class child_c {
 public:
  child_c() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      ::close(in[1]);
      ::close(out[0]);
      setenv(child_variable, "1", 1);
      char self[] = "/proc/self/exe";
      char filter[] = "--gtest_filter=NetChild.Run";
      char* argv[] = {self, filter, nullptr};
      execv(self, argv);
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild = in[1];
    fromChild = out[0];
  }

  ~child_c() {
    if (pid > 0) {
      command("quit");
      ::close(toChild);
      for (int i = 0; i < 200 && pid > 0; ++i) {
        // Once waited for, the child's id is forgotten: it may soon name another program.
        if (waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
        else usleep(10000);
      }
      kill();
    }
    if (fromChild >= 0) ::close(fromChild);
  }

  void command(const std::string& _line) {
    std::string text = _line + "\n";
    ssize_t ignored = write(toChild, text.data(), text.size());
    (void)ignored;
  }

  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // Reads report lines (bounded) until one starts with _prefix; keeps all of them in lines. Lines
  // are taken in order: one passed over while waiting is not looked at again.
  // The wait is bounded by the clock, generously: a child that shares a busy machine's processors
  // may take many seconds to answer, and a wait that ends early tells nothing.
  bool waitFor(const std::string& _prefix, std::string* _line = nullptr, int _ms = REPORT_WAIT_MS,
               const std::function<void()>& _meanwhile = {}) {
    if (findNext(_prefix, _line)) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (_meanwhile) _meanwhile();
      pollfd p{fromChild, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      char buffer[1024];
      ssize_t n = read(fromChild, buffer, sizeof(buffer));
      if (n <= 0) return false;
      pending.append(buffer, size_t(n));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.compare(0, 3, "@@ ") != 0) continue;
        lines.push_back(line.substr(3));
      }
      if (findNext(_prefix, _line)) return true;
    }
    return false;
  }

  bool saw(const std::string& _prefix) const {
    for (const std::string& l : lines)
      if (l.compare(0, _prefix.size(), _prefix) == 0) return true;
    return false;
  }

  std::vector<std::string> lines;

 private:
  // The next line not yet looked at that starts with the prefix.
  bool findNext(const std::string& _prefix, std::string* _line) {
    for (size_t i = scanned; i < lines.size(); ++i)
      if (lines[i].compare(0, _prefix.size(), _prefix) == 0) {
        if (_line) *_line = lines[i];
        scanned = i + 1;
        return true;
      }
    scanned = lines.size();
    return false;
  }

  pid_t pid = -1;
  int toChild = -1, fromChild = -1;
  std::string pending;
  size_t scanned = 0;
};

class NetProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { useTestNetworkSettings(); }
  void TearDown() override { setNetClock(nullptr); }

  std::function<void()> pumpHost() {
    return [this] { host.net.update(0.002f); };
  }

  // Connects the child to the test's host and joins it; answers the child's id.
  uint16_t join(child_c& _child, const std::string& _name) {
    _child.command("connect " + std::to_string(host.net.hostPort()));
    EXPECT_TRUE(_child.waitFor("msg 7", nullptr, REPORT_WAIT_MS, pumpHost()));
    _child.command("join " + _name);
    std::string accepted;
    EXPECT_TRUE(_child.waitFor("msg 3 ", &accepted, REPORT_WAIT_MS, pumpHost()));
    return uint16_t(std::atoi(accepted.c_str() + 6));
  }

  test_peer_c host;
};

}  // namespace

TEST(NetChild, Run) {
  if (!std::getenv(child_variable)) GTEST_SKIP() << "runs only as a helper process of the network tests";
  runChild();
  std::fflush(stdout);
  _exit(0);
}

TEST_F(NetProcessTest, HostAndTwoClients) {
  child_c alice, bob;  // started before the host's threads exist
  manual_net_clock_c clock;  // pings go out only when the test moves it
  setNetClock(&clock);
  host.net.host("process session", 8, 0, 0);
  host.net.join("Host");
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.getOwnId() != 0; }));
  uint16_t hostId = host.net.getOwnId();

  // Join order: connected, accepted, then the player list.
  uint16_t aliceId = join(alice, "Alice");
  ASSERT_TRUE(alice.waitFor("msg 2 Host " + std::to_string(hostId), nullptr, REPORT_WAIT_MS, pumpHost()));
  ASSERT_TRUE(alice.waitFor("msg 2 Alice " + std::to_string(aliceId), nullptr, REPORT_WAIT_MS, pumpHost()));
  EXPECT_EQ(alice.lines[0], "msg 7");
  EXPECT_EQ(alice.lines[1].substr(0, 6), "msg 3 ");
  uint16_t bobId = join(bob, "Bob");
  ASSERT_TRUE(alice.waitFor("msg 2 Bob " + std::to_string(bobId), nullptr, REPORT_WAIT_MS, pumpHost()));
  EXPECT_EQ(host.net.group(0).size(), 3u);

  // Relay: reaches the other client and the host, not the sender.
  alice.command("game 300");
  ASSERT_TRUE(bob.waitFor("msg 300 " + std::to_string(aliceId), nullptr, REPORT_WAIT_MS, pumpHost()));
  ASSERT_NE(host.last(300), nullptr);
  EXPECT_EQ(host.last(300)->sender, aliceId);
  net_message_c marker;
  marker.writeShort(hostId);
  host.net.sendTo(host.net.findPlayer(aliceId), 301, marker, false, false);
  ASSERT_TRUE(alice.waitFor("msg 301", nullptr, REPORT_WAIT_MS, pumpHost()));
  EXPECT_FALSE(alice.saw("msg 300"));

  // Chat goes through the filter to everybody.
  bob.command("chat you shit");
  std::string line;
  ASSERT_TRUE(alice.waitFor("msg 12 " + std::to_string(bobId) + " you ", &line, REPORT_WAIT_MS, pumpHost()));
  EXPECT_EQ(line.find("shit"), std::string::npos);
  EXPECT_EQ(line.size(), std::string("msg 12 " + std::to_string(bobId) + " you shit").size());
  ASSERT_TRUE(bob.waitFor("msg 12 ", nullptr, REPORT_WAIT_MS, pumpHost()));

  // A name change reaches the host and the others.
  alice.command("rename Alicia");
  ASSERT_TRUE(bob.waitFor("msg 13 Alicia " + std::to_string(aliceId), nullptr, REPORT_WAIT_MS, pumpHost()));
  EXPECT_EQ(host.net.findPlayer(aliceId)->name, "Alicia");
  EXPECT_TRUE(host.hasLog("Player Alice changed his name to Alicia"));

  // A silent player is dropped after 40 unanswered pings, by the host's network clock.
  bob.command("silent");
  int rounds = 0;
  while (host.net.findPlayer(bobId) && rounds < 45) {
    ++rounds;
    clock.advance(4.1);
    host.net.update(0.0f);
    ASSERT_TRUE(pumpUntil({&host}, [&] {
      const net_player_c* a = host.net.findPlayer(aliceId);
      return a && a->missedPings == 0;
    }));
  }
  EXPECT_EQ(host.net.findPlayer(bobId), nullptr);
  ASSERT_TRUE(alice.waitFor("msg 4 " + std::to_string(bobId), nullptr, REPORT_WAIT_MS, pumpHost()));

  // A killed client is reported as left once its connection times out.
  alice.kill();
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.findPlayer(aliceId) == nullptr; }));
  ASSERT_NE(host.last(4), nullptr);
  EXPECT_EQ(payloadU16(*host.last(4), 0), aliceId);
  EXPECT_TRUE(host.hasLog("Received: \"DPN_MSGID_DESTROY_PLAYER\""));
  EXPECT_EQ(host.net.group(0).size(), 1u);
}

TEST_F(NetProcessTest, ClientsOfAHostProcess) {
  child_c remoteHost;
  remoteHost.command("host 2");  // the host and one client
  std::string portLine;
  ASSERT_TRUE(remoteHost.waitFor("port ", &portLine));
  uint16_t port = uint16_t(std::atoi(portLine.c_str() + 5));

  // The search finds it once, then ends.
  dplay8::settings_c s = dplay8::settings();
  s.searchPorts = {port};
  dplay8::setSettings(s);
  test_peer_c searcher;
  searcher.net.enumHosts();
  ASSERT_TRUE(pumpUntil({&searcher}, [&] { return searcher.count(10) > 0; }));
  ASSERT_EQ(searcher.types(), (std::vector<int>{9, 10}));
  EXPECT_EQ(payloadString(searcher.messages[0]), "child session");
  std::string url = payloadString(searcher.messages[0], 14);

  test_peer_c& client = host;  // this process is a client here
  client.net.connect(url);
  ASSERT_TRUE(pumpUntil({&client}, [&] { return client.count(7) > 0; }));
  client.net.join("Lonely");
  ASSERT_TRUE(pumpUntil({&client}, [&] { return client.net.getOwnId() != 0; }));

  test_peer_c late;
  late.net.connect("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(pumpUntil({&late}, [&] { return late.count(8) > 0; }));
  EXPECT_EQ(late.last(8)->payload, std::vector<uint8_t>{directplay_net_c::reason_session_full});

  // A host that goes silent ends the session by the transport's time-out.
  remoteHost.kill();
  ASSERT_TRUE(pumpUntil({&client}, [&] { return client.count(6) > 0; }));
  EXPECT_EQ(payloadU16(*client.last(4), 0), client.net.getOwnId());
  EXPECT_TRUE(client.hasLog("Server has closed your connection!"));
  EXPECT_TRUE(client.hasLog("Received: \"DPN_MSGID_TERMINATE_SESSION\""));

  // Its port is closed now.
  test_peer_c after;
  after.net.connect("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(pumpUntil({&after}, [&] { return after.count(8) > 0; }));
  EXPECT_EQ(after.last(8)->payload, std::vector<uint8_t>{directplay_net_c::reason_no_response});
}
