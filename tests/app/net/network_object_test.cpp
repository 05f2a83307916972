// The application core's network object writes the session layer's progress and error lines to the
// log, and its trace lines (notifications, addresses, welcomes) only when VO_NET_TRACE asks.

#include "app/net/network_object.h"
#include "net_test_support.h"
#include "tests/foundation/stream_capture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {
namespace network_object_trace {

struct trace_case_s {
  const char* value;  // null: the variable is unset
  bool traced;
};

class network_object_trace_test : public ::testing::TestWithParam<trace_case_s> {
protected:
  void SetUp() override { useTestNetworkSettings(); }
  void TearDown() override { ::unsetenv(game_network_object_c::TRACE_VARIABLE); }
};

TEST_P(network_object_trace_test, TraceLinesOnlyWhenAsked) {
  const trace_case_s c = GetParam();
  if (c.value) ::setenv(game_network_object_c::TRACE_VARIABLE, c.value, 1);
  else ::unsetenv(game_network_object_c::TRACE_VARIABLE);

  log_capture_c log;
  {
    game_network_object_c network;
    ASSERT_EQ(0, network.open(1));
    GameNetManager& net = *network.getNetManager();
    net.host("trace session", 4, 0, 0);
    net.join("Host");
    for (int i = 0; i < 20 && net.getOwnId() == 0; ++i) network.update(0.01);
    ASSERT_NE(0, net.getOwnId());
    network.close();
  }
  const std::string text = log.str();
  // Progress (level 0) always.
  EXPECT_NE(std::string::npos, text.find("Starting session ...")) << text;
  EXPECT_NE(std::string::npos, text.find("... server is running!.")) << text;
  // Addresses and welcomes (level 4) only with the trace.
  EXPECT_EQ(c.traced, text.find("SetServerUrl: \"") != std::string::npos) << text;
  EXPECT_EQ(c.traced, text.find("Welcome new player: \"Host\"") != std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Values, network_object_trace_test,
                         ::testing::Values(trace_case_s{nullptr, false}, trace_case_s{"", false},
                                           trace_case_s{"0", false}, trace_case_s{"1", true},
                                           trace_case_s{"yes", true}));

}  // namespace network_object_trace
}  // namespace
