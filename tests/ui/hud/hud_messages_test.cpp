// The message and objective queue: ordering by wait limit, refusals, speech with its repeat
// limit, heads and end events, the first ticks, speakers, wrapping, durations and fades, clearing
// and repeating, and the speech source across a change of the sound settings.

#include "tests/ui/hud/hud_fixture.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/sound/sound_system.h"
#include "render/scene_drawing/screen_text.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/objects/fakes.h"
#include "tests/foundation/stream_capture.h"

namespace {

class hud_messages_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    writeHud();
    hud->load("hud.lua");
    tickTo(10);
  }
  // The bytes the display counts for its queue and its objectives are those of the records it holds
  // (the bounds weigh them), whatever came and went.
  void expectBytesCounted() const
  {
    size_t queued = 0, listed = 0;
    for (const hud_message_c& m : hud->getMessages()) queued += hud_c::messageBytes(m);
    for (const hud_message_c& m : hud->getObjectives()) listed += hud_c::messageBytes(m);
    EXPECT_EQ(hud->getQueuedBytes(), queued);
    EXPECT_EQ(hud->getObjectiveBytes(), listed);
  }
  // The time events the level holds by name.
  std::vector<std::string> events() const
  {
    std::vector<std::string> names;
    for (const auto& event : level->getTimeEvents()) names.push_back(event.name);
    return names;
  }
};

TEST_F(hud_messages_test, WaitLimitsOrderTheQueueAndArrivalOrderKeepsEquals)
{
  const int first = say("a", 5.0, 0, nullptr, 1.0f), second = say("b", 10.0, 0, nullptr, 1.0f);
  say("c", 5.0, 0, nullptr, 1.0f);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  EXPECT_EQ(queuedIds(), (std::vector<int>{6, 5, 7}));
  // They appear in that order, each after the one before has gone.
  std::vector<int> shown;
  for (int step = 10; step < 60; ++step) {
    at(step * 0.1);
    if (hud->isMessageShown() && (shown.empty() || shown.back() != hud->getMessages().front().id))
      shown.push_back(hud->getMessages().front().id);
  }
  EXPECT_EQ(shown, (std::vector<int>{6, 5, 7}));
}

TEST_F(hud_messages_test, ANewMessageNeverGoesBeforeTheOneOnScreen)
{
  say("low", 1.0);
  at(1.0);
  ASSERT_TRUE(hud->isMessageShown());
  say("high", 50.0);
  EXPECT_EQ(queuedIds(), (std::vector<int>{5, 6}));
}

TEST_F(hud_messages_test, KindTwoIsRefusedWhileAnotherWaitsOrShows)
{
  EXPECT_EQ(say("only", 5.0, 2), 5);
  EXPECT_EQ(say("refused", 5.0, 2), 0);
  at(1.0);
  ASSERT_TRUE(hud->isMessageShown());
  EXPECT_EQ(say("refused", 5.0, 2), 0);
  at(3.5);  // gone after 2 s
  EXPECT_TRUE(hud->getMessages().empty());
  // Refused messages take no id.
  EXPECT_EQ(say("alone again", 5.0, 2), 6);
}

TEST_F(hud_messages_test, NothingIsQueuedWithoutTextPanelsOrStyles)
{
  EXPECT_EQ(say(nullptr), 0);
  EXPECT_EQ(say(""), 0);
  writeFile("styles_only.lua", "fonts = {'f'}\nf = {'DejaVu Sans', 12}\n");
  hud->load("styles_only.lua");
  EXPECT_EQ(say("no panel"), 0);
  writeFile("panels_only.lua", "panels = {'p'}\np = {{0, 0}, {1, 1}}\n");
  hud->load("panels_only.lua");
  EXPECT_EQ(say("no style"), 0);
  EXPECT_EQ(level->message(0, "", 0, 0, 0, nullptr, 1.0f), 0);
}

// A HUD script's list is read as far as 256 entries; the rest are left out with one line naming the
// file and the list.
TEST_F(hud_messages_test, AHudScriptsListIsReadAsFarAs256Entries)
{
  writeFile("many_panels.lua", "panels = {} for i = 1, 300 do panels[i] = 'p' end\np = {{0, 0}, {1, 1}}\n");
  log_capture_c lines;
  hud->load("many_panels.lua");
  EXPECT_EQ(256u, hud->getPanels().size());
  EXPECT_EQ("many_panels.lua: the list \"panels\" holds more than the 256 entries a HUD script's list may; the rest "
            "are left out\n",
            lines.str());
}

TEST_F(hud_messages_test, OutOfRangeIndicesFallBackAndKindsMarkObjectivesAndKeptMessages)
{
  EXPECT_EQ(hud->message(0, "x", 3, -1, 9, nullptr, 1.0f, 5, 0, nullptr, 5.0, nullptr), 5);
  const hud_message_c& kept = hud->getMessages().front();
  EXPECT_EQ(kept.panel, 0);
  EXPECT_EQ(kept.style, 0);
  EXPECT_EQ(kept.head, 0);
  EXPECT_TRUE(kept.keep);
  EXPECT_FALSE(kept.objective);
  EXPECT_TRUE(hud->getObjectives().empty());
  say("goal", 5.0, 1);
  ASSERT_EQ(hud->getObjectives().size(), 1u);
  EXPECT_EQ(hud->getObjectives().front().id, 6);
}

TEST_F(hud_messages_test, NothingAppearsDuringTheFirstTenTicks)
{
  core->changeState("menu", nullptr);
  core->changeState("level", const_cast<char*>("m.lua"));
  hud->load("hud.lua");
  say("early", 100.0);
  while (level->getTickCount() < 9) {
    level->tick(now += 0.05);
    EXPECT_FALSE(hud->isMessageShown()) << level->getTickCount();
  }
  level->tick(now += 0.05);
  EXPECT_EQ(level->getTickCount(), 10);
  EXPECT_TRUE(hud->isMessageShown());
}

TEST_F(hud_messages_test, ADashTextShowsNothingButPlaysItsSpeechHeadAndEndEvent)
{
  writeScene("head.scn");
  writeSpeech("hello.wav");
  writeHud("heads = {'face'}\nface = {'head.scn'}\n");
  hud->load("hud.lua");
  const int id = say("-silent", 5.0, 0, "hello.wav", 2.0f, 1, "onDone");
  ASSERT_EQ(id, 5);
  at(1.0);
  ASSERT_TRUE(hud->isMessageShown());
  ASSERT_NE(hud->getSpeech(), nullptr);
  EXPECT_TRUE(hud->getSpeech()->getDecoder() != nullptr);
  EXPECT_EQ(hud->getSpeech()->getRoom(), app->getEnvironment());
  EXPECT_FLOAT_EQ(hud->getSpeech()->getGain(), app->getSpeechVolume());
  EXPECT_FLOAT_EQ(hud->getSpeech()->getPriority(), 1.0f);
  EXPECT_TRUE(hud->getSpeech()->isTwoDimensional());
  EXPECT_TRUE(hud->getSpeech()->isStreamed());
  EXPECT_EQ(hud->getHeadIndex(), 0);
  EXPECT_TRUE(drawnAt(1.5).empty());
  at(3.5);
  EXPECT_FALSE(hud->isMessageShown());
  EXPECT_EQ(events(), std::vector<std::string>{"onDone"});
  EXPECT_EQ(level->getTimeEvents().front().value, 0);
}

TEST_F(hud_messages_test, ASpeechNamePlaysAtMostItsRepeatLimit)
{
  writeSpeech("hello.wav");
  for (const char* name : {"hello.wav", "HELLO.wav", "Hello.wav"}) say("x", 50.0, 0, name, 1.0f, 0, nullptr, 2);
  std::vector<std::string> speeches;
  for (const hud_message_c& queued : hud->getMessages()) speeches.push_back(queued.speech);
  EXPECT_EQ(speeches, (std::vector<std::string>{"hello.wav", "HELLO.wav", ""}));
  // Each shown message's speech replaces the one before, which fades out over a second.
  at(1.0);
  sound_source_c* first = hud->getSpeech();
  ASSERT_NE(first, nullptr);
  at(2.1);  // first gone
  at(2.2);  // second shown
  EXPECT_EQ(hud->getFadingSpeech(), first);
  at(2.7);
  EXPECT_FLOAT_EQ(first->getGain(), 0.5f * app->getSpeechVolume());
  at(3.3);  // the second gone; the first has faded out completely
  EXPECT_EQ(hud->getFadingSpeech(), nullptr);
  at(3.4);  // the third: silent, the second's speech fades
  ASSERT_TRUE(hud->isMessageShown());
  EXPECT_EQ(hud->getSpeech(), nullptr);
  EXPECT_NE(hud->getFadingSpeech(), nullptr);
}

TEST_F(hud_messages_test, ASpeakerPrefixesItsNameAndAStringIdReplacesTheText)
{
  script_c script;
  script.load("o.lua");
  script.call(nullptr, 0);
  auto* pilot = new test_object_c(42, OBJ_VEHICLE, "pilot", &script, nullptr, 0, level->getObjects());
  pilot->setMissionName(70);
  EXPECT_EQ(level->message(0, "Go", 0, 0, 0, nullptr, 1.0f, 0, 0, nullptr, 5.0, 42), 5);
  EXPECT_EQ(hud->getMessages().back().text, u"Kowalski: Go");
  EXPECT_EQ(level->message(71, "abc", 0, 0, 0, nullptr, 0.0f, 0, 0, nullptr, 5.0, 99), 6);
  EXPECT_EQ(hud->getMessages().back().text, u"From the table");
  // The duration rule measures the narrow text argument: 3 bytes.
  EXPECT_DOUBLE_EQ(hud->getMessages().back().duration, 3.0 / 14.0 + 1.0);
  pilot->setMissionName(0);
  say("plain");
  EXPECT_EQ(hud->message(0, "Quiet", 0, 0, 0, nullptr, 1.0f, 0, 0, nullptr, 5.0, pilot), 8);
  EXPECT_EQ(hud->getMessages().back().text, u"Quiet");
}

TEST_F(hud_messages_test, AWaitingMessagePastItsWaitLimitIsDropped)
{
  say("shown", 20.0);
  at(1.0);
  say("patient", 5.0);
  say("hasty", 0.5);
  at(1.4);
  EXPECT_EQ(queuedIds(), (std::vector<int>{5, 6, 7}));
  at(1.5);  // created at 1.0, half a second allowed
  EXPECT_EQ(queuedIds(), (std::vector<int>{5, 6}));
  expectBytesCounted();
  at(4.0);  // the shown one expires on its own time, not by its wait limit
  EXPECT_EQ(queuedIds(), (std::vector<int>{6}));
  expectBytesCounted();
}

TEST(hud_duration_test, BytesOverFourteenPlusOne)
{
  EXPECT_DOUBLE_EQ(hud_c::messageDuration("abc"), 3.0 / 14.0 + 1.0);
  EXPECT_DOUBLE_EQ(hud_c::messageDuration(""), 0.0);
  EXPECT_DOUBLE_EQ(hud_c::messageDuration(nullptr), 0.0);
  EXPECT_DOUBLE_EQ(hud_c::messageDuration("\xc5\x82"), 2.0 / 14.0 + 1.0);  // bytes, not characters
}

TEST_F(hud_messages_test, DurationZeroComesFromTheTextAndFadesTakeAQuarterSecondEachWay)
{
  say("abc", 5.0, 0, nullptr, 0.0f);
  EXPECT_DOUBLE_EQ(hud->getMessages().front().duration, 3.0 / 14.0 + 1.0);
  say("fade", 5.0, 0, nullptr, 2.0f);
  at(1.0);  // "abc" appears at 1.0
  const struct {
    double time;
    float opacity;
  } cases[] = {{1.125, 0.5f}, {1.25, 1.0f}, {1.6, 1.0f}, {2.0892857, 0.5f}};
  for (const auto& c : cases) {
    const auto texts = drawnAt(c.time);
    ASSERT_EQ(texts.size(), 2u) << c.time;
    EXPECT_NEAR(texts.back().opacity, c.opacity, 1e-3) << c.time;
    EXPECT_NEAR(hud->getFont(0)->shadowOpacity, 0.5f * c.opacity, 1e-3) << c.time;
  }
  // Fully faded at both ends: nothing is drawn.
  EXPECT_TRUE(drawnAt(1.0).empty());
  EXPECT_TRUE(drawnAt(1.0 + 3.0 / 14.0 + 1.0).empty());
  at(2.22);
  EXPECT_FALSE(hud->isMessageShown());
  EXPECT_EQ(hud->getMessages().front().id, 6);
  EXPECT_TRUE(drawnAt(2.22).empty());
  at(2.23);
  EXPECT_TRUE(hud->isMessageShown());
}

TEST_F(hud_messages_test, TheTextTakesTheStyleAndTheColourSet)
{
  say("Styled", 5.0, 0, nullptr, 2.0f);
  at(1.0);
  auto texts = drawnAt(1.5);
  ASSERT_EQ(texts.size(), 2u);  // shadow, then the text
  EXPECT_EQ(texts[1].text, u"Styled");
  EXPECT_FLOAT_EQ(texts[1].color.g, 1.0f);
  EXPECT_FLOAT_EQ(texts[1].color.r, 1.0f);
  EXPECT_FLOAT_EQ(texts[0].opacity, 0.5f);
  EXPECT_FLOAT_EQ(texts[0].color.r, 0.0f);  // the shadow's own colour
  EXPECT_EQ(texts[1].x, 64);  // 0.1 of 640
  EXPECT_EQ(texts[1].y, 48);
  hud->toggleColor();
  texts = drawnAt(1.5);
  EXPECT_FLOAT_EQ(texts[1].color.r, 0.0f);
  EXPECT_FLOAT_EQ(texts[1].color.g, 1.0f);
  hud->toggleColor();
  // The layer bit 4 of the debug setting `no_hud` draws the message.
  app->getSettings().debug.noHud = 15 & ~4;
  textPlatform.renderer->texts.clear();
  hud->render(false, true);
  EXPECT_TRUE(textPlatform.renderer->texts.empty());
  app->getSettings().debug.noHud = 4;
  hud->render(false, true);
  EXPECT_FALSE(textPlatform.renderer->texts.empty());
}

// The available width: a line fits while width + (1 - extent.x) + position.x stays within 0.98.
TEST_F(hud_messages_test, WrappingBreaksAtTheLastSpaceThatFitsAndLeavesAWideWordAlone)
{
  const float word = hud->getFont(0)->getWidth(u"aaaa bbbb");
  ASSERT_GT(word, 0.0f);
  // A panel whose lines hold "aaaa bbbb" and no more.
  const float right = 0.5f;
  const float left = 0.98f - word - (1.0f - right) - 0.001f;
  writeFile("narrow.lua", "fonts = {'plain'}\nplain = {'DejaVu Sans', 12}\npanels = {'p'}\n"
                          "p = {{" + std::to_string(left) + ", 0.1}, {" + std::to_string(right) + ", 0}}\n");
  hud->load("narrow.lua");
  const float panelLeft = hud->getPanels()[0].position.x;
  ASSERT_LE(hud->getFont(0)->getWidth(u"aaaa bbbb") + (1.0f - right) + panelLeft, 0.98f);
  ASSERT_GT(hud->getFont(0)->getWidth(u"aaaa bbbb cccc") + (1.0f - right) + panelLeft, 0.98f);
  EXPECT_EQ(hud->wrapText(u"aaaa bbbb", 0, 0), u"aaaa bbbb");
  EXPECT_EQ(hud->wrapText(u"aaaa bbbb cccc", 0, 0), u"aaaa bbbb\ncccc");
  EXPECT_EQ(hud->wrapText(u"aaaa bbbb cccc dddd e", 0, 0), u"aaaa bbbb\ncccc dddd\ne");
  EXPECT_EQ(hud->wrapText(u"wwwwwwwwwwwwwwwwwwwwwwww x y", 0, 0), u"wwwwwwwwwwwwwwwwwwwwwwww\nx y");
  EXPECT_EQ(hud->wrapText(u"x wwwwwwwwwwwwwwwwwwwwwwww y", 0, 0), u"x\nwwwwwwwwwwwwwwwwwwwwwwww\ny");
  EXPECT_EQ(hud->wrapText(u"wwwwwwwwwwwwwwwwwwwwwwww", 0, 0), u"wwwwwwwwwwwwwwwwwwwwwwww");
  // Queued messages arrive wrapped.
  say("aaaa bbbb cccc");
  EXPECT_EQ(hud->getMessages().back().text, u"aaaa bbbb\ncccc");
}

TEST_F(hud_messages_test, ClearingRemovesTheShownMessageAndThoseWaitingWhenItAppeared)
{
  say("shown", 9.0);
  say("waiting", 8.0);
  hud->message(0, "kept", 0, 0, 0, nullptr, 1.0f, 4, 0, nullptr, 7.0, nullptr);
  // Before anything appeared, clearing leaves all.
  hud->clearCurrentMessages();
  EXPECT_EQ(queuedIds(), (std::vector<int>{5, 6, 7}));
  at(1.0);
  say("later", 6.0);
  level->clearCurrentMessages();
  EXPECT_EQ(queuedIds(), (std::vector<int>{7, 8}));
  expectBytesCounted();
  EXPECT_FALSE(hud->isMessageShown());
  EXPECT_EQ(hud->getHeadIndex(), -1);
  at(1.1);
  EXPECT_TRUE(hud->isMessageShown());
  EXPECT_EQ(hud->getMessages().front().id, 7);
}

TEST_F(hud_messages_test, RepeatedObjectivesKeepTheirIdCreationAndWaitLimit)
{
  core->changeState("menu", nullptr);
  core->changeState("level", const_cast<char*>("m.lua"));
  hud->load("hud.lua");
  tickTo(10);
  const double created = level->getGameTime();
  say("goal one", 3.0, 1, nullptr, 10.0f);
  say("goal two", 30.0, 1, nullptr, 10.0f);
  level->repeatObjectives(false);  // tick 10: too early
  EXPECT_EQ(hud->getMessages().size(), 2u);
  tickTo(11);
  at(created + 0.5);
  ASSERT_TRUE(hud->isMessageShown());
  level->repeatObjectives(false);  // a message is on screen
  EXPECT_EQ(hud->getMessages().size(), 2u);
  level->repeatObjectives(true);
  ASSERT_EQ(hud->getMessages().size(), 4u);
  const hud_message_c& copy = hud->getMessages().back();
  EXPECT_EQ(copy.id, 6);
  EXPECT_DOUBLE_EQ(copy.created, created);
  EXPECT_DOUBLE_EQ(copy.waitLimit, 30.0);
  // The copy of "goal one" waits past its limit and is dropped.
  at(created + 3.0);
  EXPECT_EQ(queuedIds(), (std::vector<int>{6, 6}));

  // Removing: the objective, then its first waiting copy; the one on screen stays.
  level->removeObjective(6);
  ASSERT_EQ(hud->getObjectives().size(), 1u);
  EXPECT_EQ(hud->getObjectives().front().id, 5);
  EXPECT_EQ(queuedIds(), (std::vector<int>{6}));
  // A mission that is over repeats nothing.
  level->exitMission();
  level->repeatObjectives(true);
  EXPECT_EQ(queuedIds(), (std::vector<int>{6}));
  level->removeAllObjectives();
  EXPECT_TRUE(hud->getObjectives().empty());
  EXPECT_EQ(queuedIds(), (std::vector<int>{6}));
}

// A duration or wait limit not finite or past the world (1e6) queues nothing, told once a level.
TEST_F(hud_messages_test, AMessageTakesNoDurationOrWaitLimitNotFiniteOrPastTheWorld)
{
  log_capture_c log;
  const size_t queued = hud->getMessages().size();
  for (const double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1.0e7}) {
    EXPECT_EQ(level->message(0, "x", 0, 0, 0, nullptr, float(bad), 0, 0, nullptr, 5.0, 0), 0) << bad;
  }
  for (const double bad : {double(NAN), -double(INFINITY), -1.0e7}) {
    EXPECT_EQ(level->message(0, "x", 0, 0, 0, nullptr, 2.0f, 0, 0, nullptr, bad, 0), 0) << bad;
  }
  EXPECT_EQ(hud->getMessages().size(), queued);
  EXPECT_EQ(log.str(), "m.lua: message: a number not finite or past 1e+06, or a turn that is not a rotation, is not "
                       "taken; the call does nothing\n");
  // The world's own bound is taken, and a wait limit past it, infinity included, means the message
  // waits as long as it takes.
  for (const double wait : {1.0e6, 1.0e7, double(INFINITY)}) {
    EXPECT_NE(level->message(0, "x", 0, 0, 0, nullptr, 2.0f, 0, 0, nullptr, wait, 0), 0) << wait;
  }
  EXPECT_EQ(hud->getMessages().size(), queued + 3);
}

// Repeated objectives fill the queue only up to its bound, told once.
TEST_F(hud_messages_test, RepeatedObjectivesQueueOnlyUpToTheQueuesBound)
{
  core->changeState("menu", nullptr);
  core->changeState("level", const_cast<char*>("m.lua"));
  hud->load("hud.lua");
  tickTo(11);
  log_capture_c log;
  for (size_t i = 0; i < hud_c::MAX_OBJECTIVES; ++i) ASSERT_NE(say("goal", 60.0, 1, nullptr, 10.0f), 0);
  ASSERT_EQ(hud->getMessages().size(), 2048u);
  level->repeatObjectives(true);
  EXPECT_EQ(hud->getMessages().size(), 4096u);
  expectBytesCounted();
  EXPECT_EQ(log.str(), "");
  level->repeatObjectives(true);
  EXPECT_EQ(hud->getMessages().size(), 4096u);
  EXPECT_EQ(log.str(), "m.lua: repeatObjectives: the display already queues 4096 messages of " +
                           std::to_string(4096 * (sizeof(hud_message_c) + 2 * 4)) +
                           " bytes; it keeps at most 4096 messages and 8388608 bytes of them\n");
}

TEST_F(hud_messages_test, PauseAndResumeKeepTheSpeechAtTheSpeechVolume)
{
  writeSpeech("hello.wav");
  say("talk", 5.0, 0, "hello.wav", 5.0f);
  at(1.0);
  sound_source_c* speech = hud->getSpeech();
  ASSERT_NE(speech, nullptr);
  level->pause(true);
  EXPECT_TRUE(speech->isPaused());
  app->setSpeechVolume(0.25f);
  level->pause(false);
  EXPECT_FALSE(speech->isPaused());
  EXPECT_FLOAT_EQ(speech->getGain(), 0.25f);

  // A fading speech pauses and resumes with it and keeps its gain.
  hud->clearCurrentMessages();
  say("next", 5.0, 0, nullptr, 5.0f);
  at(1.5);
  ASSERT_EQ(hud->getFadingSpeech(), speech);
  EXPECT_FLOAT_EQ(speech->getGain(), 0.25f);
  at(1.75);
  const float fading = speech->getGain();
  level->pause(true);
  EXPECT_TRUE(speech->isPaused());
  app->setSpeechVolume(1.0f);
  level->pause(false);
  EXPECT_FALSE(speech->isPaused());
  EXPECT_FLOAT_EQ(speech->getGain(), fading);
}

// The level lets the display take its speech back before a change of the sound settings deletes
// the environment: nothing is deleted twice, and the display still owns a working source.
TEST_F(hud_messages_test, ASoundChangeDuringSpeechLeavesTheSourceWithTheDisplay)
{
  writeSpeech("hello.wav");
  say("one", 5.0, 0, "hello.wav", 1.0f);
  say("two", 5.0, 0, "hello.wav", 1.0f);
  at(1.0);
  at(2.1);
  at(2.2);
  ASSERT_NE(hud->getSpeech(), nullptr);
  ASSERT_NE(hud->getFadingSpeech(), nullptr);
  app->changeVideoAndSound(nullptr, 0);
  EXPECT_EQ(hud->getSpeech()->getRoom(), nullptr);
  EXPECT_EQ(hud->getFadingSpeech()->getRoom(), nullptr);
  at(2.5);
  at(3.5);  // the fading speech is released; "two" ends
  EXPECT_EQ(hud->getFadingSpeech(), nullptr);
  say("three", 5.0, 0, "hello.wav", 1.0f);
  at(3.6);
  ASSERT_NE(hud->getSpeech(), nullptr);
  EXPECT_EQ(hud->getSpeech()->getRoom(), app->getEnvironment());
  core->changeState("menu", nullptr);
}

// The level's `message` passes its twelve arguments in order, with the script's defaults for the
// last five.
TEST_F(hud_messages_test, TheLevelPassesTheTwelveArgumentsInOrderAndTheDefaults)
{
  writeScene("head.scn");
  writeFile("two.lua", "fonts = {'a', 'b'}\na = {'DejaVu Sans', 12}\nb = {'DejaVu Sans', 20}\n"
                       "panels = {'p', 'q'}\np = {{0, 0}, {1, 1}}\nq = {{0.5, 0.5}, {1, 1}}\n"
                       "heads = {'face'}\nface = {'head.scn'}\n");
  hud->load("two.lua");
  script_c script;
  script.load("o.lua");
  script.call(nullptr, 0);
  auto* pilot = new test_object_c(42, OBJ_VEHICLE, "pilot", &script, nullptr, 0, level->getObjects());
  pilot->setMissionName(70);

  EXPECT_EQ(level->message(0, "Go", 1, 0, 1, "talk.wav", 3.0f, 1, 2, "onGo", 7.0, 42), 5);
  const hud_message_c first = hud->getMessages().back();
  EXPECT_EQ(first.text, u"Kowalski: Go");
  EXPECT_EQ(first.panel, 1);
  EXPECT_EQ(first.style, 0);
  EXPECT_EQ(first.head, 1);
  EXPECT_EQ(first.speech, "talk.wav");
  EXPECT_DOUBLE_EQ(first.duration, 3.0);
  EXPECT_TRUE(first.objective);
  EXPECT_FALSE(first.keep);
  EXPECT_EQ(first.onEnd, "onGo");
  EXPECT_DOUBLE_EQ(first.waitLimit, 7.0);

  // The repeat limit 2 lets the same speech play once more, then never.
  EXPECT_EQ(level->message(0, "Again", 0, 1, 0, "talk.wav", 3.0f, 4, 2, nullptr, 7.0, 0), 6);
  const hud_message_c second = hud->getMessages().back();
  EXPECT_EQ(second.panel, 0);
  EXPECT_EQ(second.style, 1);
  EXPECT_TRUE(second.keep);
  EXPECT_FALSE(second.objective);
  EXPECT_EQ(second.speech, "talk.wav");
  level->message(0, "Silent", 0, 0, 0, "talk.wav", 3.0f, 0, 2, nullptr, 7.0, 0);
  EXPECT_EQ(hud->getMessages().back().speech, "");

  EXPECT_EQ(level->message(0, "Plain", 0, 0, 0, nullptr, 3.0f), 8);
  const hud_message_c plain = hud->getMessages().back();
  EXPECT_EQ(plain.text, u"Plain");
  EXPECT_FALSE(plain.objective);
  EXPECT_FALSE(plain.keep);
  EXPECT_EQ(plain.onEnd, "");
  EXPECT_DOUBLE_EQ(plain.waitLimit, 5.0);
}

// Kind 6 is not kind 2: it is taken while the queue holds messages, as a kept ordinary message.
// A speech name beginning with '-' is no speech.
TEST_F(hud_messages_test, OnlyExactlyKindTwoWaitsForAnEmptyQueueAndADashSpeechIsNone)
{
  say("first");
  EXPECT_EQ(say("kept", 5.0, 6), 6);
  EXPECT_TRUE(hud->getMessages().back().keep);
  EXPECT_FALSE(hud->getMessages().back().objective);
  say("quiet", 5.0, 0, "-quiet.wav");
  EXPECT_EQ(hud->getMessages().back().speech, "");
}

// A duration of 0.01 s or less is taken from the text; above it, as given.
TEST_F(hud_messages_test, DurationsUpToAHundredthComeFromTheText)
{
  say("abc", 5.0, 0, nullptr, 0.01f);
  EXPECT_DOUBLE_EQ(hud->getMessages().back().duration, 3.0 / 14.0 + 1.0);
  say("abc", 5.0, 0, nullptr, 0.02f);
  EXPECT_DOUBLE_EQ(hud->getMessages().back().duration, double(0.02f));
}

// A message leaves the screen the moment its duration is over, and its end event is due then.
TEST_F(hud_messages_test, TheMessageEndsExactlyAtItsDurationWithItsEventDueThen)
{
  say("timed", 5.0, 0, nullptr, 2.0f, 0, "onTimed");
  at(1.0);
  at(2.9375);
  EXPECT_TRUE(hud->isMessageShown());
  at(3.0);
  EXPECT_FALSE(hud->isMessageShown());
  ASSERT_EQ(events(), std::vector<std::string>{"onTimed"});
  EXPECT_DOUBLE_EQ(level->getTimeEvents().front().time, 3.0);
}

// A message's end event is scheduled like a script's, within the level's bounds: one no function
// can have (a name past 256 bytes) is left out when the message is queued, named in one line, and
// the message ends all the same, the next one showing.
TEST_F(hud_messages_test, AnEndEventTheLevelRefusesIsNamedAndTheMessageEnds)
{
  const std::string longName(257, 'e');
  log_capture_c log;
  say("long", 5.0, 0, nullptr, 2.0f, 0, longName.c_str());
  say("next", 5.0, 0, nullptr, 2.0f, 0, "onNext");
  EXPECT_EQ(log.str(), "m.lua: message: a speech file or end event named with more than 256 bytes is left out\n");
  testing::internal::CaptureStderr();
  at(1.0);
  at(3.0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(events().empty());
  at(4.0);
  ASSERT_FALSE(hud->getMessages().empty());
  EXPECT_EQ(hud->getMessages().front().onEnd, "onNext");
}

// The wrap limit is 0.98 of the viewport: two panels either side of it by 0.002.
TEST_F(hud_messages_test, TheWrapLimitIsNinetyEightHundredths)
{
  const float width = hud->getFont(0)->getWidth(u"aaaa bbbb");
  const float right = 0.5f;
  const float inside = 0.98f - width - (1.0f - right) - 0.002f, outside = inside + 0.004f;
  writeFile("limit.lua", "fonts = {'plain'}\nplain = {'DejaVu Sans', 12}\npanels = {'fits', 'over'}\n"
                         "fits = {{" + std::to_string(inside) + ", 0.1}, {" + std::to_string(right) + ", 0}}\n"
                         "over = {{" + std::to_string(outside) + ", 0.1}, {" + std::to_string(right) + ", 0}}\n");
  hud->load("limit.lua");
  EXPECT_EQ(hud->wrapText(u"aaaa bbbb", 0, 0), u"aaaa bbbb");
  EXPECT_EQ(hud->wrapText(u"aaaa bbbb", 1, 0), u"aaaa\nbbbb");
}

// The opacity is drawn clamped to 0 .. 1, the shadow offset to 1.1920929e-7 .. 1.
TEST_F(hud_messages_test, OpacityAndShadowOffsetAreClampedWhenDrawn)
{
  writeFile("shadows.lua", "fonts = {'none', 'huge'}\n"
                           "none = {'DejaVu Sans', 12, false, false, false, {1, 1, 1}, 1, {0, 0, 0}, 1, 0}\n"
                           "huge = {'DejaVu Sans', 14, false, false, false, {1, 1, 1}, 2, {0, 0, 0}, 1, 3}\n"
                           "panels = {'p'}\np = {{0.1, 0.1}, {0.9, 0.3}}\n");
  hud->load("shadows.lua");
  hud->message(0, "none", 0, 0, 0, nullptr, 1.0f, 0, 0, nullptr, 5.0, nullptr);
  hud->message(0, "huge", 0, 1, 0, nullptr, 1.0f, 0, 0, nullptr, 5.0, nullptr);
  at(1.0);
  drawnAt(1.5);
  EXPECT_FLOAT_EQ(hud->getFont(hud->getTextStyles()[0].font)->shadowOffset, 1.1920929e-7f);
  at(2.0);
  at(2.1);
  const auto texts = drawnAt(2.5);
  EXPECT_FLOAT_EQ(hud->getFont(hud->getTextStyles()[1].font)->shadowOffset, 1.0f);
  ASSERT_FALSE(texts.empty());
  EXPECT_FLOAT_EQ(texts.back().opacity, 1.0f);
}

// removeObjective leaves the copy on screen.
TEST_F(hud_messages_test, RemovingAnObjectiveLeavesItsCopyOnScreen)
{
  EXPECT_EQ(say("goal", 5.0, 1), 5);
  at(1.0);
  ASSERT_TRUE(hud->isMessageShown());
  level->removeObjective(5);
  EXPECT_TRUE(hud->getObjectives().empty());
  EXPECT_EQ(queuedIds(), std::vector<int>{5});
  EXPECT_TRUE(hud->isMessageShown());
  // A waiting copy goes with its objective; all objectives go at once.
  EXPECT_EQ(say("second goal", 5.0, 1), 6);
  EXPECT_EQ(say("third goal", 5.0, 1), 7);
  level->removeObjective(6);
  EXPECT_EQ(queuedIds(), (std::vector<int>{5, 7}));
  expectBytesCounted();
  level->removeAllObjectives();
  expectBytesCounted();
}

// A hud script load starts the speech counts afresh.
TEST_F(hud_messages_test, ReloadingStartsTheSpeechCountsAfresh)
{
  say("x", 50.0, 0, "hello.wav", 1.0f, 0, nullptr, 1);
  say("x", 50.0, 1, "hello.wav", 1.0f, 0, nullptr, 1);
  EXPECT_EQ(hud->getMessages().back().speech, "");
  // The queue and the objectives go with the reload, and their bytes.
  hud->load("hud.lua");
  expectBytesCounted();
  say("x", 50.0, 0, "hello.wav", 1.0f, 0, nullptr, 1);
  EXPECT_EQ(hud->getMessages().back().speech, "hello.wav");
}

// A head number below 0 or past the heads (to the ends of int, as a script may give) shows no head:
// the message keeps head 0 and, once on screen, runs none; a number of the heads runs that head.
TEST_F(hud_messages_test, AHeadNumberOutsideTheHeadsShowsNone)
{
  writeScene("head.scn");
  writeHud("heads = {'face'}\nface = {'head.scn'}\n");
  struct row_s {
    int head;
    int kept;
    int index;  // the head running once the message shows
  };
  const row_s rows[] = {{INT_MIN, 0, -1}, {-1, 0, -1}, {0, 0, -1}, {1, 1, 0}, {2, 0, -1}, {INT_MAX, 0, -1}};
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.head);
    hud->load("hud.lua");
    ASSERT_NE(say("face", 5.0, 0, nullptr, 2.0f, r.head), 0);
    EXPECT_EQ(hud->getMessages().front().head, r.kept);
    at(level->getClock().gameTime + 1.0);
    ASSERT_TRUE(hud->isMessageShown());
    EXPECT_EQ(hud->getHeadIndex(), r.index);
  }
}

// The talking head starts its clock when it first runs, follows game time, and stops with the
// message cleared from the screen.
TEST_F(hud_messages_test, TheHeadRunsOnGameTimeAndStopsWhenCleared)
{
  writeScene("head.scn");
  writeHud("heads = {'face'}\nface = {'head.scn'}\n");
  hud->load("hud.lua");
  say("face", 5.0, 0, nullptr, 2.0f, 1);
  at(5.0);
  EXPECT_EQ(hud->getHeadIndex(), 0);
  at(5.5);
  EXPECT_EQ(hud->getHeadIndex(), 0);
  EXPECT_FLOAT_EQ(hud->getHead(0)->getTime(), 5.5f);
  hud->clearCurrentMessages();
  EXPECT_EQ(hud->getHeadIndex(), -1);
}

TEST_F(hud_messages_test, ALongTextIsCutAtTheStartOfACharacterAndLongNamesAreLeftOut)
{
  // Each row: the text a script passes, the text the message keeps, and whether it was cut. "é"
  // takes two bytes, "€" three.
  const std::string eacute = "\xc3\xa9", euro = "\xe2\x82\xac";
  struct row_s {
    std::string given;
    std::u16string kept;
    bool cut;
  };
  const row_s rows[] = {
      {std::string(1024, 'a'), std::u16string(1024, u'a'), false},
      {std::string(1025, 'a'), std::u16string(1024, u'a'), true},
      {std::string(1 << 20, 'a'), std::u16string(1024, u'a'), true},
      // 1023 bytes, then a character of two across the bound: it goes whole.
      {std::string(1023, 'a') + eacute, std::u16string(1023, u'a'), true},
      {std::string(1022, 'a') + eacute + "b", std::u16string(1022, u'a') + u"\u00e9", true},
      {std::string(1022, 'a') + euro, std::u16string(1022, u'a'), true},
  };
  bool cutSaid = false;
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.given.size());
    log_capture_c log;
    // Two messages of the text: the line is told once a level.
    ASSERT_NE(say(row.given.c_str(), 5.0, 1, nullptr, 0.0f), 0);
    ASSERT_NE(say(row.given.c_str(), 5.0, 1, nullptr, 0.0f), 0);
    const hud_message_c& kept = *std::prev(hud->getObjectives().end(), 2);
    // No panel is narrow enough to wrap a text without spaces.
    EXPECT_EQ(std::u16string(kept.text), row.kept);
    // The length rule measures the bytes kept.
    size_t bytes = 0;
    for (char16_t c : row.kept) bytes += c < 0x80 ? 1 : 2;
    EXPECT_DOUBLE_EQ(kept.duration, double(bytes) / 14.0 + 1.0);
    EXPECT_EQ(log.str(), row.cut && !cutSaid
                             ? "m.lua: message: a text is longer than the 1024 bytes a message may hold; it is cut there\n"
                             : "");
    cutSaid = cutSaid || row.cut;
  }
  // A speech file or an end event named with more than 256 bytes is left out, told once.
  log_capture_c log;
  const std::string name256(256, 'f'), name257(257, 'f');
  hud->removeAllObjectives();
  say("a", 5.0, 1, name256.c_str(), 2.0f, 0, name256.c_str());
  say("b", 5.0, 1, name257.c_str(), 2.0f, 0, name257.c_str());
  ASSERT_EQ(hud->getObjectives().size(), 2u);
  EXPECT_EQ(hud->getObjectives().front().speech, name256);
  EXPECT_EQ(hud->getObjectives().front().onEnd, name256);
  EXPECT_EQ(hud->getObjectives().back().speech, "");
  EXPECT_EQ(hud->getObjectives().back().onEnd, "");
  EXPECT_EQ(log.str(), "m.lua: message: a speech file or end event named with more than 256 bytes is left out\n");
  // A text of the strings file is cut after 1024 UTF-16 units, not between the two of a character;
  // the length rule still measures the narrow text.
  ASSERT_NE(level->message(72, "abc", 0, 0, 0, nullptr, 0.0f, 0, 0, nullptr, 5.0, 0), 0);
  EXPECT_EQ(std::u16string(hud->getMessages().back().text), std::u16string(1023, u'a'));
  EXPECT_DOUBLE_EQ(hud->getMessages().back().duration, 3.0 / 14.0 + 1.0);
}

// A text of the strings file cut so is told as a script's text is, once a level; one that fits is
// not told.
TEST_F(hud_messages_test, ACutTextOfTheStringsFileIsTold)
{
  log_capture_c log;
  ASSERT_NE(level->message(71, "abc", 0, 0, 0, nullptr, 0.0f, 0, 0, nullptr, 5.0, 0), 0);
  EXPECT_EQ(log.str(), "");
  ASSERT_NE(level->message(72, "abc", 0, 0, 0, nullptr, 0.0f, 0, 0, nullptr, 5.0, 0), 0);
  EXPECT_EQ(log.str(), "m.lua: message: a text is longer than the 1024 bytes a message may hold; it is cut there\n");
}

// The plays of at most 1024 speech files are counted against their repeat limits: a new one past
// it is not played (its message shows), told once; the names counted play as before.
TEST_F(hud_messages_test, RepeatLimitsCountTheSpeechesOfAtMost1024Files)
{
  log_capture_c log;
  const auto sayWith = [&](const std::string& _speech) {
    const int id = say("talk", 5.0, 0, _speech.c_str(), 2.0f, 0, nullptr, 2);
    EXPECT_NE(id, 0);
    const std::string kept = hud->getMessages().back().speech;
    hud->removeObjective(id);
    return kept;
  };
  for (size_t i = 0; i < hud_c::MAX_COUNTED_SPEECHES; ++i)
    ASSERT_EQ(sayWith("s" + std::to_string(i) + ".wav"), "s" + std::to_string(i) + ".wav");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(sayWith("new.wav"), "");
  EXPECT_EQ(sayWith("other.wav"), "");
  EXPECT_EQ(log.str(), "m.lua: message: the display already counts the plays of 1024 speech files, the most it keeps; "
                       "a new one is not played\n");
  // A counted name plays up to its limit of 2.
  EXPECT_EQ(sayWith("s7.wav"), "s7.wav");
  EXPECT_EQ(sayWith("s7.wav"), "");
}

}  // namespace
