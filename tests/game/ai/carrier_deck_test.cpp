// Carrier decks: parking planes on carriages, the lift, launches one at a time with their messages
// and callbacks, the player's plane holding the deck, a sunk carrier, and the saved deck line.

#include "tests/game/ai/boat_fixture.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "foundation/fs/data_file.h"
#include "scene/aggregate.h"

namespace {

constexpr uint32_t DECK_PLANE_TYPE = 0x7201;

// A plane that remembers what its script said and when it got which message; 2 wide, 3 high and 8
// long.
class deck_plane_c : public test_object_c {
public:
  deck_plane_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
               object_manager_c* _manager)
      : test_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
  {
    if (_script) {
      onBoat = _script->getBool("start_on_boat", false);
      onGround = _script->getBool("start_on_ground", false);
      player = _script->getBool("player", false);
    }
    setModelSize(vec3_c(2, 3, 8), 8);
  }
  int onMessage(int _code, float _value, game_object_c* _data) override
  {
    const level_services_c* level = getManager() ? getManager()->getLevel() : nullptr;
    times.push_back(level ? level->getGameTime() : -1.0);
    return test_object_c::onMessage(_code, _value, _data);
  }
  bool onBoat = false, onGround = false, player = false;
  std::vector<double> times;
};

}  // namespace

class carrier_deck_test : public boat_fixture_c {
protected:
  carrier_deck_test()
  {
    if (!isObjectTypeRegistered("deck_plane_c"))
      registerObjectType("deck_plane_c", DECK_PLANE_TYPE, makeGameObject<deck_plane_c>);
    if (!isObjectTypeRegistered("deck_fighter_c"))
      registerObjectType("deck_fighter_c", OBJ_PLAYER_FIGHTER, makeGameObject<deck_plane_c>);
    fs.files["plane.lua"] = "type = 'deck_plane_c' energy = 10\n";
    fs.files["fighter.lua"] = "type = 'deck_fighter_c' energy = 10\n";
    // The carrier: a hull with the lift aft and two carriages forward.
    const color_c grey(0.5f, 0.5f, 0.5f);
    auto root = std::make_unique<aggregate_c>("carrier");
    std::vector<std::unique_ptr<null_object_c>> parts;
    struct node_s {
      const char* name;
      vec3_c size, at;
    };
    for (const node_s& node :
         {node_s{"hull", vec3_c(30, 10, 100), vec3_c(0, 0, 0)}, node_s{"lift", vec3_c(8, 1, 8), vec3_c(0, 5, -30)},
          node_s{"cat1", vec3_c(2, 1, 20), vec3_c(5, 5, 20)}, node_s{"cat2", vec3_c(2, 1, 20), vec3_c(-5, 5, 20)}}) {
      geom_object_c* box = geom_object_c::createBox(node.name, node.size, &grey);
      box->setTranslation(node.at);
      root->addObject(box);
      parts.emplace_back(box);
    }
    root->save("carrier.vo", &fs);
    parts.clear();
  }

  boat_c& carrier(const std::string& _deck = "lift = 'lift' carriages = {'cat1', 'cat2', 'nothing'}")
  {
    return boat(std::string(BOAT) + "model = 'carrier.vo' " + _deck + "\n", vec3_c(0, 0, 0), "c");
  }
  deck_plane_c* plane(const char* _name)
  {
    for (const auto& entry : boats.getObjects())
      if (entry.second->getName() == _name) return dynamic_cast<deck_plane_c*>(entry.second);
    return nullptr;
  }
  deck_plane_c* planeOf(uint32_t _uid) { return dynamic_cast<deck_plane_c*>(boats.getObject(_uid)); }
};

TEST_F(carrier_deck_test, TheScriptNamesTheLiftAndTheCarriagesThatExist)
{
  boat_c& c = carrier();
  EXPECT_TRUE(c.getDeck().hasLift());
  ASSERT_EQ(2u, c.getDeck().carriages.size());
  EXPECT_EQ("cat1", c.getDeck().carriages[0]->nodeName);
  EXPECT_EQ("cat2", c.getDeck().carriages[1]->nodeName);
  boat_c& plain = boat(BOAT, vec3_c(0, 0, 200));
  EXPECT_FALSE(plain.getDeck().hasLift());
  EXPECT_TRUE(plain.getDeck().carriages.empty());
}

TEST_F(carrier_deck_test, PlanesParkOnTheFreeCarriagesAndTheRestWaitForTheLift)
{
  boat_c& c = carrier();
  c.setLinearVelocity(vec3_c(0, 0, 4));
  c.aiAddPlanes("plane.lua", 3);
  const carrier_deck_c& deck = c.getDeck();
  deck_plane_c* first = plane("c_plane_1");
  deck_plane_c* second = plane("c_plane_2");
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(nullptr, plane("c_plane_3"));
  EXPECT_EQ(first->getUID(), deck.carriages[0]->plane);
  EXPECT_EQ(second->getUID(), deck.carriages[1]->plane);
  ASSERT_EQ(1u, deck.queue.size());
  EXPECT_EQ("plane.lua", deck.queue.front().script);
  EXPECT_EQ(1, deck.queue.front().count);
  EXPECT_EQ(3, deck.planeCounter);
  EXPECT_TRUE(first->onBoat);
  EXPECT_TRUE(first->onGround);
  EXPECT_FALSE(first->player);
  // On the node, raised by half the plane's height and 0.01, back by half its length.
  const vec3_c at = first->getPosition();
  EXPECT_NEAR(5.0f, at.x, 1e-4f);
  EXPECT_NEAR(5.0f + 1.5f + 0.01f, at.y, 1e-4f);
  EXPECT_NEAR(20.0f - 4.0f, at.z, 1e-4f);
  EXPECT_EQ(vec3_c(0, 0, 4), first->getLinearVelocity());
  const std::vector<std::string> calls = sea.calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("onCreatePlane_c " + std::to_string(first->getUID()) + " " + std::to_string(c.getUID()), calls[0]);

  // An empty name or no planes adds nothing.
  c.aiAddPlanes("", 2);
  c.aiAddPlanes("plane.lua", 0);
  EXPECT_EQ(1u, deck.queue.size());
}

// A level script ordering planes in a loop: the deck keeps at most 64 orders, an order of the same
// script as the last one adds to it (at most INT_MAX planes), and a name longer than a file name
// (260 bytes) is refused; each refusal goes to the level, which tells the first of a level.
TEST_F(carrier_deck_test, OrdersArePastTheirBoundsRefusedAndRepeatedOnesShareOneOrder)
{
  const std::string longest(carrier_deck_c::MAX_SCRIPT_NAME, 'n');
  struct order_s {
    std::string script;
    int count;
  };
  struct case_s {
    const char* what;
    std::vector<order_s> orders;
    size_t queued;
    int lastCount;
    std::string refusal;
  };
  std::vector<case_s> cases;
  {
    case_s distinct{"65 orders of two scripts in turn", {}, 64, 1, ""};
    for (int i = 0; i < 65; ++i) distinct.orders.push_back({i % 2 ? "a.lua" : "b.lua", 1});
    distinct.refusal =
        "aiAddPlanes: the carrier \"c\" already holds 64 orders of planes, the most it keeps; 1 planes of "
        "\"b.lua\" are not ordered";
    cases.push_back(distinct);
  }
  {
    case_s same{"100000 orders of one script", {}, 1, 100000, ""};
    for (int i = 0; i < 100000; ++i) same.orders.push_back({"a.lua", 1});
    cases.push_back(same);
  }
  cases.push_back({"counts that pass INT_MAX together", {{"a.lua", INT_MAX}, {"a.lua", 5}}, 1, INT_MAX, ""});
  cases.push_back({"a name of 260 bytes", {{longest, 2}}, 1, 2, ""});
  cases.push_back({"a name of 261 bytes",
                   {{longest + "n", 2}},
                   0,
                   0,
                   "aiAddPlanes: a plane script's name of 261 bytes is longer than the 260 a name may have; its "
                   "planes are not ordered"});
  cases.push_back({"counts below 1 order nothing", {{"a.lua", -1}, {"a.lua", INT_MIN}}, 0, 0, ""});
  for (const case_s& c : cases) {
    boat_c& deck = carrier("carriages = {}");
    sea.refusals.clear();
    for (const order_s& order : c.orders) deck.aiAddPlanes(order.script.c_str(), order.count, true);
    const carrier_deck_c& kept = deck.getDeck();
    EXPECT_EQ(c.queued, kept.queue.size()) << c.what;
    if (!kept.queue.empty()) EXPECT_EQ(c.lastCount, kept.queue.back().count) << c.what;
    if (c.refusal.empty()) {
      EXPECT_TRUE(sea.refusals.empty()) << c.what;
    } else {
      ASSERT_FALSE(sea.refusals.empty()) << c.what;
      EXPECT_EQ(c.refusal, sea.refusals.front()) << c.what;
    }
    deck.kill();
  }
}

TEST_F(carrier_deck_test, ALevelWithoutRoomForMoreUnitsKeepsTheOrderForLater)
{
  boat_c& c = carrier();
  sea.unitRoom = 1;
  c.aiAddPlanes("plane.lua", 3);
  const carrier_deck_c& deck = c.getDeck();
  deck_plane_c* first = plane("c_plane_1");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first->getUID(), deck.carriages[0]->plane);
  // The second carriage stays empty; the two planes not made stay ordered.
  EXPECT_EQ(0u, deck.carriages[1]->plane);
  EXPECT_EQ(nullptr, plane("c_plane_2"));
  ASSERT_EQ(1u, deck.queue.size());
  EXPECT_EQ(2, deck.queue.front().count);
  EXPECT_EQ(2, deck.planeCounter);
  EXPECT_EQ(std::vector<std::string>{"a carrier's deck"}, sea.refusedRoutes);
  const std::vector<std::string> calls = sea.calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("onCreatePlane_c " + std::to_string(first->getUID()) + " " + std::to_string(c.getUID()), calls[0]);
}

TEST_F(carrier_deck_test, TwoLaunchesStartElevenSecondsApartEachAtTheEndOfItsStroke)
{
  boat_c& c = carrier("carriages = {'cat1', 'cat2'}");
  c.aiAddPlanes("plane.lua", 2);
  deck_plane_c* first = plane("c_plane_1");
  deck_plane_c* second = plane("c_plane_2");
  ASSERT_TRUE(first && second);
  c.aiStartPlanes(2);
  run(c, 200);
  ASSERT_EQ(1u, first->messages.size());
  ASSERT_EQ(1u, second->messages.size());
  EXPECT_EQ(carrier_deck_c::MSG_START, first->messages[0]);
  // The first stroke starts at the first update (0.1) and ends past 5 s later; the second starts
  // 5 + 5 + 1 s after the first.
  EXPECT_NEAR(5.1 + 0.1, first->times[0], 0.051);
  EXPECT_NEAR(16.1 + 0.1, second->times[0], 0.051);
  EXPECT_EQ(0u, c.getDeck().carriages[0]->plane);
  EXPECT_EQ(0, c.getDeck().pendingLaunches);
  const std::vector<std::string> names = sea.callNames();
  EXPECT_EQ(2, std::count(names.begin(), names.end(), "onStartPlane_c"));
}

TEST_F(carrier_deck_test, TheLiftMakesItsPlaneAtTheTopAndStartsItOnTheWayDown)
{
  boat_c& c = carrier("lift = 'lift'");
  c.aiAddPlanes("plane.lua", 1);
  ASSERT_EQ(1u, c.getDeck().queue.size());
  c.aiStartPlanes(1);
  run(c, 1);
  EXPECT_EQ(1, c.getDeck().liftState);
  run(c, 50);
  EXPECT_EQ(nullptr, plane("c_plane_1"));
  run(c, 1);
  deck_plane_c* made = plane("c_plane_1");
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(2, c.getDeck().liftState);
  EXPECT_TRUE(c.getDeck().queue.empty());
  EXPECT_TRUE(made->messages.empty());
  run(c, 50);
  EXPECT_TRUE(made->messages.empty());
  run(c, 1);
  ASSERT_EQ(1u, made->messages.size());
  EXPECT_EQ(0, c.getDeck().liftState);
  const std::vector<std::string> calls = sea.calls();
  ASSERT_EQ(2u, calls.size());
  const std::string args = " " + std::to_string(made->getUID()) + " " + std::to_string(c.getUID());
  EXPECT_EQ("onCreatePlane_c" + args, calls[0]);
  EXPECT_EQ("onStartPlane_c" + args, calls[1]);
}

TEST_F(carrier_deck_test, ThePlayersPlaneHoldsTheDeckUntilItLetsGo)
{
  sea.selectedPlane = "fighter";
  boat_c& c = carrier("carriages = {'cat1', 'cat2'}");
  c.aiAddPlanes("Player", 1);
  c.aiAddPlanes("plane.lua", 1);
  deck_plane_c* player = plane("player");
  // The player's plane takes a number too.
  deck_plane_c* other = plane("c_plane_2");
  ASSERT_TRUE(player && other);
  EXPECT_TRUE(player->player);
  EXPECT_EQ(OBJ_PLAYER_FIGHTER, player->getType());
  c.aiStartPlanes(2);
  run(c, 300);
  EXPECT_EQ(1u, player->messages.size());
  EXPECT_TRUE(c.isHolding());
  EXPECT_TRUE(other->messages.empty());
  c.onMessage(boat_c::MSG_HOLD_OFF, 0, player);
  run(c, 80);
  EXPECT_EQ(1u, other->messages.size());
  // A carrier that is reset lets go of the hold.
  c.onMessage(boat_c::MSG_HOLD_ON, 0, player);
  c.kill();
  EXPECT_FALSE(c.isHolding());
}

// While the deck is held every step puts the next launch a second after it; released, the first
// launch waits for that second to pass: held at 20, the launch starts after 21.
TEST_F(carrier_deck_test, ALaunchWaitsASecondAfterTheHoldIsReleased)
{
  boat_c& c = carrier("carriages = {'cat1'}");
  c.aiAddPlanes("plane.lua", 1);
  c.onMessage(boat_c::MSG_HOLD_ON, 0, nullptr);
  c.aiStartPlanes(1);
  const deck_carriage_c& carriage = *c.getDeck().carriages[0];
  struct case_s {
    double time;
    int state;
  };
  for (const case_s& test : {case_s{20.0, 0}, case_s{20.5, 0}, case_s{21.0, 0}, case_s{21.25, 1}}) {
    sea.gameTime = test.time;
    c.update(test.time, 0);
    if (test.time == 20.0) c.onMessage(boat_c::MSG_HOLD_OFF, 0, nullptr);
    EXPECT_EQ(test.state, carriage.state) << test.time;
  }
}

// The deck line ends with the hold flag, which a loaded deck takes back; a reset deck numbers its
// planes from 1 again.
TEST_F(carrier_deck_test, TheDeckLineKeepsTheHoldAndAResetDeckCountsFromOne)
{
  boat_c& c = carrier("carriages = {'cat1', 'cat2'}");
  c.aiAddPlanes("plane.lua", 2);
  for (bool hold : {true, false}) {
    c.onMessage(hold ? boat_c::MSG_HOLD_ON : boat_c::MSG_HOLD_OFF, 0, nullptr);
    std::ostringstream line;
    c.saveDeck(line);
    const std::string text = line.str();
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(hold ? " 1\n" : " 0\n", text.substr(text.size() - 3)) << hold;
    // Read into a carrier of its own (which takes the planes' uids only).
    boat_c& other = carrier("carriages = {'cat1', 'cat2'}");
    other.onMessage(hold ? boat_c::MSG_HOLD_OFF : boat_c::MSG_HOLD_ON, 0, nullptr);
    std::istringstream in(text);
    other.loadDeck(in);
    EXPECT_EQ(hold, other.isHolding()) << hold;
    other.getDeck().carriages.clear();
    other.getDeck().boat = nullptr;
    other.kill();
  }
  ASSERT_EQ(3, c.getDeck().planeCounter);
  deck_plane_c* first = planeOf(c.getDeck().carriages[0]->plane);
  deck_plane_c* second = planeOf(c.getDeck().carriages[1]->plane);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  c.kill();
  EXPECT_EQ(1, c.getDeck().planeCounter);
  // Reset with the boat, the deck kills the planes parked on it.
  EXPECT_TRUE(first->isKilled());
  EXPECT_TRUE(second->isKilled());
}

// The deck line names its boat by uid: read back by that boat, the deck is bound to it again; a
// line that names another boat, or none, leaves a deck without a boat: no lift, no carriage
// nodes, no planes. A boat that was killed writes uid 0.
TEST_F(carrier_deck_test, TheDeckIsBoundOnlyToTheBoatItsLineNames)
{
  boat_c& c = carrier("lift = 'lift' carriages = {'cat1', 'cat2'}");
  c.aiAddPlanes("plane.lua", 2);
  std::ostringstream line;
  c.saveDeck(line);
  const std::string text = line.str();
  ASSERT_EQ(std::to_string(c.getUID()) + " ", text.substr(0, text.find(' ') + 1));

  boat_c& other = carrier("lift = 'lift' carriages = {'cat1', 'cat2'}");
  std::istringstream foreign(text);
  other.loadDeck(foreign);
  EXPECT_EQ(nullptr, other.getDeck().getBoat());
  EXPECT_FALSE(other.getDeck().hasLift());
  ASSERT_EQ(2u, other.getDeck().carriages.size());
  EXPECT_EQ(nullptr, other.getDeck().carriages[0]->node);
  EXPECT_EQ(0u, other.getDeck().carriages[0]->plane);
  // The planes on c's deck are still c's.
  EXPECT_FALSE(plane("c_plane_1")->isKilled());
  std::ostringstream unbound;
  other.saveDeck(unbound);
  EXPECT_EQ("0 ", unbound.str().substr(0, 2));

  std::istringstream own(text);
  c.loadDeck(own);
  EXPECT_EQ(&c, c.getDeck().getBoat());
  EXPECT_TRUE(c.getDeck().hasLift());
  ASSERT_EQ(2u, c.getDeck().carriages.size());
  EXPECT_NE(nullptr, c.getDeck().carriages[0]->node);

  // Killed (as the object base marks it), the boat is saved as none.
  c.game_object_c::kill();
  ASSERT_EQ(&c, c.getDeck().getBoat());
  std::ostringstream killed;
  c.saveDeck(killed);
  EXPECT_EQ("0 ", killed.str().substr(0, 2));
}

TEST_F(carrier_deck_test, WithoutALevelScriptPlanesLeaveInOrderSilently)
{
  boat_c& c = carrier("carriages = {'cat1', 'cat2'}");
  c.aiAddPlanes("plane.lua", 2);
  deck_plane_c* first = plane("c_plane_1");
  deck_plane_c* second = plane("c_plane_2");
  sea.withScript = false;
  c.aiStartPlanes(2);
  run(c, 60);
  EXPECT_EQ(0u, c.getDeck().carriages[0]->plane);
  EXPECT_EQ(second->getUID(), c.getDeck().carriages[1]->plane);
  run(c, 120);
  EXPECT_EQ(0u, c.getDeck().carriages[1]->plane);
  EXPECT_TRUE(first->messages.empty());
  EXPECT_TRUE(second->messages.empty());
  sea.withScript = true;
  EXPECT_EQ(2u, sea.calls().size());  // the two creations only
}

TEST_F(carrier_deck_test, OnceTheMissionIsOverPlanesLeaveInOrderSilently)
{
  boat_c& c = carrier("lift = 'lift' carriages = {'cat1'}");
  c.aiAddPlanes("plane.lua", 2);
  deck_plane_c* parked = plane("c_plane_1");
  ASSERT_NE(nullptr, parked);
  const size_t created = sea.calls().size();
  sea.missionOver = true;
  c.aiStartPlanes(2);
  run(c, 300);
  // The carriage's plane left, and the lift made and launched the second: no message, no call.
  deck_plane_c* lifted = plane("c_plane_2");
  ASSERT_NE(nullptr, lifted);
  EXPECT_EQ(0u, c.getDeck().carriages[0]->plane);
  EXPECT_EQ(0u, c.getDeck().liftPlane);
  EXPECT_EQ(0, c.getDeck().liftState);
  EXPECT_TRUE(parked->messages.empty());
  EXPECT_TRUE(lifted->messages.empty());
  sea.missionOver = false;
  EXPECT_EQ(created, sea.calls().size());
}

TEST_F(carrier_deck_test, ASunkCarrierDestroysItsPlanesImmortalOnesToo)
{
  boat_c& c = carrier();
  c.aiAddPlanes("plane.lua", 3);
  deck_plane_c* first = plane("c_plane_1");
  deck_plane_c* second = plane("c_plane_2");
  first->setImmortal(true);
  c.aiStartPlanes(1);
  EXPECT_TRUE(c.hit(100000.0f, nullptr, nullptr));
  EXPECT_TRUE(first->isDead());
  EXPECT_TRUE(second->isDead());
  // Destroyed by a hit, not only removed.
  EXPECT_EQ(0.0f, first->getEnergy());
  EXPECT_EQ(0.0f, second->getEnergy());
  EXPECT_TRUE(c.getDeck().carriages.empty());
  EXPECT_TRUE(c.getDeck().queue.empty());
  EXPECT_EQ(0, c.getDeck().pendingLaunches);
}

TEST_F(carrier_deck_test, APlaneScriptThatFailsReachesTheCallerButOnlyDropsALiftOrder)
{
  boat_c& c = carrier("lift = 'lift'");
  c.aiAddPlanes("missing.lua", 1);
  c.aiStartPlanes(1);
  std::ostringstream log;
  std::streambuf* previousLog = std::clog.rdbuf(log.rdbuf());
  EXPECT_NO_THROW(run(c, 60));
  std::clog.rdbuf(previousLog);
  EXPECT_TRUE(c.getDeck().queue.empty());
  EXPECT_EQ(0u, c.getDeck().liftPlane);
  // One line, naming the file and the boat.
  const std::string line = log.str();
  EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;
  EXPECT_NE(std::string::npos, line.find("missing.lua")) << line;
  EXPECT_NE(std::string::npos, line.find(" c ")) << line;

  boat_c& other = boat(std::string(BOAT) + "model = 'carrier.vo' carriages = {'cat1'}\n", vec3_c(0, 0, 300), "d");
  EXPECT_THROW(other.aiAddPlanes("missing.lua", 1), std::runtime_error);
}

TEST_F(carrier_deck_test, TheDeckLineRoundTripsInTheBoatsLinks)
{
  boat_c& c = carrier();
  c.aiAddPlanes("plane.lua", 4);
  c.aiStartPlanes(3);
  run(c, 2);
  ASSERT_EQ(1, c.getDeck().carriages[0]->state);
  c.getDeck().liftState = 1;
  c.getDeck().liftStateStart = 0.1f;
  std::ostringstream state, links;
  c.saveState(state, 0);
  c.saveLinks(links, 0);
  const std::string deckLine = links.str().substr(links.str().rfind(std::to_string(c.getUID()) + " 3 1 "));
  EXPECT_NE(std::string::npos, deckLine.find("\"plane.lua\" 2 \"lift\" 5 5 1 0 0.1 2 \"cat1\" 5 5 1 "));
  EXPECT_EQ('\n', deckLine.back());

  // A copy under the carrier's uid (the carrier makes way for it and leaves its planes) reads the
  // same line and writes it again.
  const uint32_t uid = c.getUID();
  c.getDeck().carriages.clear();
  c.getDeck().liftPlane = 0;
  c.getDeck().boat = nullptr;
  delete &c;
  std::istringstream in(state.str());
  auto copy = std::make_unique<boat_c>(uid, OBJ_BOAT, "c", nullptr, &in, 0, &boats);
  std::istringstream linksIn(links.str());
  copy->loadLinks(linksIn, 0);
  EXPECT_EQ(copy.get(), copy->getDeck().getBoat());
  EXPECT_TRUE(copy->getDeck().hasLift());
  ASSERT_EQ(2u, copy->getDeck().carriages.size());
  EXPECT_EQ(plane("c_plane_1")->getUID(), copy->getDeck().carriages[0]->plane);
  std::ostringstream again;
  copy->saveDeck(again);
  EXPECT_EQ(deckLine, again.str());
  copy->getDeck().boat = nullptr;
  copy->getDeck().carriages.clear();
  copy->getDeck().liftPlane = 0;

  // A cut line throws.
  for (size_t cut : {links.str().size() - 3, links.str().size() - 20}) {
    std::istringstream in2(state.str());
    boat_c partial(uid + 200 + static_cast<uint32_t>(cut), OBJ_BOAT, "c", nullptr, &in2, 0, &boats);
    std::istringstream cutLinks(links.str().substr(0, cut));
    EXPECT_THROW(partial.loadLinks(cutLinks, 0), std::runtime_error) << cut;
    partial.getDeck().carriages.clear();
    partial.getDeck().liftPlane = 0;
  }
}

TEST_F(carrier_deck_test, AWholeCarrierRecordRoundTripsWithPathQueueAndLiftUnderWay)
{
  walk_path_c path;
  makePath(path, {vec3_c(0, 0, 0), vec3_c(500, 0, 0)});
  sea.paths["lane"] = &path;
  // (A body made at game time 0 reads its start time back as the time of loading.)
  sea.gameTime = 1.0;
  boat_c& c = carrier();
  c.setOrientation(facing(vec3_c(1, 0, 0)));
  c.aiFollowPath("lane");
  c.aiAddPlanes("plane.lua", 4);
  c.aiStartPlanes(3);
  run(c, 3);
  c.getDeck().liftState = 1;
  c.getDeck().liftStateStart = 1.2f;
  ASSERT_EQ(1u, c.getDeck().queue.size());
  std::ostringstream state, links;
  c.saveState(state, 0);
  c.saveLinks(links, 0);

  // The carrier goes (its planes stay, let go of first), and one is read back under its uid.
  const uint32_t uid = c.getUID();
  c.getDeck().carriages.clear();
  c.getDeck().liftPlane = 0;
  delete &c;
  std::istringstream in(state.str());
  auto* copy = new boat_c(uid, OBJ_BOAT, "c", nullptr, &in, 0, &boats);
  std::istringstream linksIn(links.str());
  copy->loadLinks(linksIn, 0);
  std::ostringstream again, againLinks;
  copy->saveState(again, 0);
  copy->saveLinks(againLinks, 0);
  EXPECT_EQ(state.str(), again.str());
  EXPECT_EQ(links.str(), againLinks.str());
  EXPECT_EQ(1, copy->getDeck().liftState);
  EXPECT_EQ(&path, copy->getPath());
}

TEST_F(carrier_deck_test, ADeckLineWithHugeCountsThrowsWithoutReservingThem)
{
  boat_c& c = carrier();
  const std::string boatUid = std::to_string(c.getUID());
  for (const std::string& line :
       {boatUid + " 1 999999999999 \"plane.lua\" 1\n",
        boatUid + " 1 0 \"lift\" 5 5 0 0 0 999999999999 \"cat1\" 5 5 0 0 0\n"}) {
    std::istringstream in(line);
    EXPECT_THROW(c.loadDeck(in), std::runtime_error) << line;
  }
  // A well-formed line still loads after them.
  std::istringstream good(boatUid + " 2 1 \"plane.lua\" 3 \"lift\" 4 6 0 0 0 1 \"cat1\" 3 7 0 0 0 1 0 0\n");
  c.loadDeck(good);
  EXPECT_EQ(2, c.getDeck().planeCounter);
  EXPECT_EQ(4.0f, c.getDeck().liftUpTime);
  EXPECT_EQ(6.0f, c.getDeck().liftDownTime);
  ASSERT_EQ(1u, c.getDeck().queue.size());
  EXPECT_EQ(3, c.getDeck().queue.front().count);
  EXPECT_TRUE(c.getDeck().hasLift());
  ASSERT_EQ(1u, c.getDeck().carriages.size());
  EXPECT_EQ(3.0f, c.getDeck().carriages[0]->upTime);
  EXPECT_EQ(7.0f, c.getDeck().carriages[0]->downTime);
  EXPECT_EQ(1, c.getDeck().pendingLaunches);
}

TEST_F(carrier_deck_test, APlaneScriptOutsideTheDataFolderIsRefused)
{
  fs.files["../outside.lua"] = "type = 'deck_plane_c' energy = 10\n";
  fs.files["/outside.lua"] = fs.files["../outside.lua"];
  boat_c& c = carrier("lift = 'lift' carriages = {'cat1'}");
  std::ostringstream log;
  std::streambuf* previousLog = std::clog.rdbuf(log.rdbuf());
  for (const char* name : {"../outside.lua", "/outside.lua"}) {
    EXPECT_THROW(c.aiAddPlanes(name, 1), std::runtime_error) << name;
    c.getDeck().queue.clear();
  }
  // From a saved queue, the lift drops the order.
  c.aiAddPlanes("../outside.lua", 1, true);
  c.aiStartPlanes(1);
  run(c, 60);
  std::clog.rdbuf(previousLog);
  // Each name was refused as outside the data root, never looked for; a name refused again is
  // told once.
  const std::string lines = log.str();
  size_t refusals = 0;
  for (size_t at = lines.find(dataPathRefusedText); at != std::string::npos;
       at = lines.find(dataPathRefusedText, at + 1))
    ++refusals;
  EXPECT_EQ(2u, refusals) << lines;
  EXPECT_TRUE(c.getDeck().queue.empty());
  EXPECT_EQ(0u, c.getDeck().liftPlane);
  EXPECT_EQ(1u, boats.getObjects().size());
}

TEST_F(carrier_deck_test, OnlyLivePlanesMoveWithTheCarrier)
{
  boat_c& c = carrier("carriages = {'cat1', 'cat2'}");
  c.aiAddPlanes("plane.lua", 2);
  deck_plane_c* live = plane("c_plane_1");
  deck_plane_c* wrecked = plane("c_plane_2");
  ASSERT_TRUE(live && wrecked);
  wrecked->setEnergy(0.0f, 0.0f);
  const vec3_c liveAt = live->getPosition(), wreckAt = wrecked->getPosition();
  c.setPosition(vec3_c(0, 0, 50));
  c.applyTransformation();
  EXPECT_NEAR(liveAt.z + 50.0f, live->getPosition().z, 1e-3f);
  EXPECT_EQ(wreckAt, wrecked->getPosition());
}

TEST_F(carrier_deck_test, EachStrokeRunsItsNodeOverHalfTheAnimation)
{
  boat_c& c = carrier("lift = 'lift' carriages = {'cat1'}");
  carrier_deck_c& deck = c.getDeck();
  entity_c* carriage = deck.carriages[0]->node;
  // Parking a plane puts its carriage back at the start.
  carriage->setTime(0.7f);
  c.aiAddPlanes("plane.lua", 2);
  EXPECT_EQ(0.0f, carriage->getTime());
  // The first update starts both strokes at 0.1 (the lift's a pause later); sampled halfway
  // through the stroke, at its end, halfway back and at the end of the way back.
  c.aiStartPlanes(1);
  struct sample_s {
    int updates;
    float time;
    int state;
  };
  int done = 0;
  for (const sample_s& sample : {sample_s{26, 0.25f, 1}, sample_s{52, 0.5f, 2}, sample_s{77, 0.75f, 2},
                                 sample_s{103, 0.0f, 0}}) {
    run(c, sample.updates - done);
    done = sample.updates;
    EXPECT_NEAR(sample.time, carriage->getTime(), 0.011f) << sample.updates;
    EXPECT_EQ(sample.state, deck.carriages[0]->state) << sample.updates;
  }
  // The lift: its cycle begins with the next launch, after the carriage's pause.
  c.aiStartPlanes(1);
  for (int k = 0; k < 30 && deck.liftState == 0; ++k) run(c, 1);
  ASSERT_EQ(1, deck.liftState);
  done = 0;
  for (const sample_s& sample : {sample_s{25, 0.25f, 1}, sample_s{51, 0.5f, 2}, sample_s{76, 0.75f, 2},
                                 sample_s{102, 0.0f, 0}}) {
    run(c, sample.updates - done);
    done = sample.updates;
    // (The clock's sums of 0.1 may end a stroke an update early.)
    EXPECT_NEAR(sample.time, deck.liftNode->getTime(), 0.011f) << sample.updates;
    EXPECT_EQ(sample.state, deck.liftState) << sample.updates;
  }
}

TEST_F(carrier_deck_test, PlanesThatDieOnDeckAreForgottenAndNeverStarted)
{
  boat_c& c = carrier("lift = 'lift' carriages = {'cat1'}");
  c.aiAddPlanes("plane.lua", 1);
  deck_plane_c* first = plane("c_plane_1");
  ASSERT_NE(nullptr, first);
  first->setEnergy(0.0f, 0.0f);
  run(c, 1);
  EXPECT_EQ(0u, c.getDeck().carriages[0]->plane);
  // The free carriage takes the next plane.
  c.aiAddPlanes("plane.lua", 2);
  deck_plane_c* second = plane("c_plane_2");
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second->getUID(), c.getDeck().carriages[0]->plane);
  // A plane that dies on the lift on its way is never started.
  c.aiStartPlanes(2);
  for (int k = 0; k < 300 && !c.getDeck().liftPlane; ++k) run(c, 1);
  deck_plane_c* lifted = plane("c_plane_3");
  ASSERT_NE(nullptr, lifted);
  ASSERT_EQ(lifted->getUID(), c.getDeck().liftPlane);
  lifted->setEnergy(0.0f, 0.0f);
  run(c, 60);
  EXPECT_TRUE(lifted->messages.empty());
  const std::vector<std::string> names = sea.callNames();
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "onStartPlane_c"));
  EXPECT_EQ(0, c.getDeck().liftState);
  EXPECT_EQ(1u, second->messages.size());
  EXPECT_TRUE(first->messages.empty());
}

// A script may add any int to the pending launches: the sum stays at the ends of the int range,
// and a count below 0 takes launches back.
TEST_F(carrier_deck_test, ThePendingLaunchesStayWithinTheIntRange)
{
  boat_c& c = carrier("lift = 'lift'");
  carrier_deck_c& deck = c.getDeck();
  const struct {
    int count, pending;
  } steps[] = {{2, 2},         {-1, 1},     {-2, -1},          {INT_MIN, INT_MIN}, {-1, INT_MIN},
               {INT_MAX, -1},  {INT_MAX, INT_MAX - 1}, {5, INT_MAX}, {INT_MAX, INT_MAX}, {INT_MIN, -1}};
  for (const auto& step : steps) {
    c.aiStartPlanes(step.count);
    EXPECT_EQ(step.pending, deck.pendingLaunches) << step.count;
  }
  // Nothing pending below 0: the queued planes wait.
  c.aiAddPlanes("plane.lua", 1);
  run(c, 20);
  EXPECT_EQ(0, deck.liftState);
  EXPECT_EQ(-1, deck.pendingLaunches);
}

TEST_F(carrier_deck_test, TheLiftRunsOnlyForQueuedPlanesElevenSecondsApart)
{
  boat_c& c = carrier("lift = 'lift'");
  carrier_deck_c& deck = c.getDeck();
  // Nothing queued: the launch waits.
  c.aiStartPlanes(2);
  run(c, 20);
  EXPECT_EQ(0, deck.liftState);
  EXPECT_EQ(2, deck.pendingLaunches);
  c.aiAddPlanes("plane.lua", 2);
  run(c, 1);
  ASSERT_EQ(1, deck.liftState);
  const double first = sea.gameTime;
  // The next cycle starts once 5 s up, 5 s down and 1 s of pause have passed.
  double second = 0.0;
  for (int k = 0, was = 1; k < 200 && second == 0.0; ++k) {
    run(c, 1);
    if (deck.liftState == 1 && was == 0) second = sea.gameTime;
    was = deck.liftState;
  }
  EXPECT_NEAR(11.1, second - first, 0.051);
  EXPECT_EQ(0, deck.pendingLaunches);
}
