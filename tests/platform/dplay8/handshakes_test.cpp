// Which unfinished handshakes a server keeps, drops and refuses, followed with a clock of the
// test's own: slots are plain tokens, times milliseconds.
#include "platform/dplay8/dplay8.h"
#include "platform/dplay8/handshakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dplay8;

namespace {

struct attempt_c {
  uint32_t host;
  uint64_t at;
};

// The attempts of a case go to slots 0, 1, ... in turn; answers the slots (as attempt numbers)
// dropped for each attempt, -1 marking a refused one, and the slots left.
struct outcome_c {
  std::vector<std::vector<int>> dropped;
  std::vector<int> left;
};

outcome_c run(handshakes_c& _ledger, const std::vector<attempt_c>& _attempts) {
  static char slots[64];
  outcome_c out;
  for (size_t i = 0; i < _attempts.size(); ++i) {
    std::vector<handshakes_c::slot_t> drop;
    std::vector<int> mine;
    const bool room = _ledger.makeRoom(_attempts[i].host, _attempts[i].at, drop);
    for (handshakes_c::slot_t s : drop) mine.push_back(int(static_cast<const char*>(s) - slots));
    if (room) _ledger.note(&slots[i], _attempts[i].host, 1000, uint32_t(i), _attempts[i].at);
    else mine.push_back(-1);
    out.dropped.push_back(mine);
  }
  for (size_t i = 0; i < _attempts.size(); ++i)
    if (_ledger.holds(&slots[i])) out.left.push_back(int(i));
  return out;
}

}  // namespace

// Two from an address, four in all, a handshake younger than a second never pushed out.
TEST(Handshakes, AnAddressPushesOutOnlyItsOwnOldestAndYoungOnesAreNeverPushedOut) {
  const uint32_t A = 1, B = 2, C = 3, D = 4, E = 5;
  struct case_c {
    const char* what;
    std::vector<attempt_c> attempts;
    outcome_c expected;
  };
  const std::vector<case_c> cases = {
      {"an address's third attempt drops its own oldest, not an older one of another address",
       {{B, 0}, {A, 10}, {A, 20}, {A, 30}},
       {{{}, {}, {}, {1}}, {0, 2, 3}}},
      {"an address's attempts wait in the order they came: each newcomer drops the oldest of them",
       {{A, 0}, {A, 5}, {A, 7}, {A, 9}},
       {{{}, {}, {0}, {1}}, {2, 3}}},
      {"at the bound in all the oldest goes once it is a second old",
       {{A, 0}, {B, 100}, {C, 200}, {D, 300}, {E, 1000}},
       {{{}, {}, {}, {}, {0}}, {1, 2, 3, 4}}},
      {"at the bound in all a newcomer is refused while every handshake is younger than a second",
       {{A, 0}, {B, 100}, {C, 200}, {D, 300}, {E, 999}},
       {{{}, {}, {}, {}, {-1}}, {0, 1, 2, 3}}},
      {"an address at its bound makes its own room even when the bound in all is reached",
       {{A, 0}, {A, 100}, {C, 200}, {D, 300}, {A, 400}},
       {{{}, {}, {}, {}, {0}}, {1, 2, 3, 4}}},
  };
  for (const case_c& c : cases) {
    handshakes_c ledger(2, 4);
    const outcome_c got = run(ledger, c.attempts);
    EXPECT_EQ(got.dropped, c.expected.dropped) << c.what;
    EXPECT_EQ(got.left, c.expected.left) << c.what;
  }
}

// A handshake is dropped once it is older than the time-out, not at it; the server's time-out is
// two seconds unless set otherwise.
TEST(Handshakes, OnesOlderThanTheTimeOutExpire) {
  EXPECT_EQ(settings_c().handshakeTimeoutMs, 2000u);
  static char slots[2];
  handshakes_c ledger(2, 8);
  ledger.note(&slots[0], 1, 1000, 7, 0);
  ledger.note(&slots[1], 2, 1000, 8, 500);
  ledger.note(&slots[0], 1, 1000, 7, 400);  // the same attempt again keeps its age
  EXPECT_TRUE(ledger.expire(2000, 2000).empty());
  EXPECT_EQ(ledger.expire(2001, 2000), (std::vector<handshakes_c::slot_t>{&slots[0]}));
  EXPECT_EQ(ledger.expire(2500, 2000), (std::vector<handshakes_c::slot_t>{}));
  EXPECT_EQ(ledger.expire(2501, 2000), (std::vector<handshakes_c::slot_t>{&slots[1]}));
  EXPECT_EQ(ledger.size(), 0u);
  // A new attempt in a slot starts its own age.
  ledger.note(&slots[0], 1, 1000, 7, 0);
  ledger.note(&slots[0], 1, 1000, 9, 1500);
  EXPECT_TRUE(ledger.expire(3500, 2000).empty());
  EXPECT_TRUE(ledger.knows(1, 1000, 9));
  EXPECT_FALSE(ledger.knows(1, 1000, 7));
  EXPECT_FALSE(ledger.knows(1, 1001, 9));
}
