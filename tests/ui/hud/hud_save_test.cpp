// The display's save stream "hud.txt": the order of its lines, a round trip through a freshly
// loaded display, the shift of `created`, tags in any case, frames of units that are gone and
// speech names that leave the data root.

#include "tests/ui/hud/hud_fixture.h"

#include <cstdlib>
#include <sstream>

#include "app/startup/startup_config.h"

namespace {

class hud_save_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    writeScene("frames.scn");
    std::unique_ptr<geom_object_c>(surfaced("frame", "f", "green.png"))->save("frame.vo");
    std::string kinds;
    for (const char* key : hud_c::FRAME_KEYS)
      kinds += std::string(key) + " = {'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', "
                                  "'frame.vo'}\n";
    writeHud("frames_scene = 'frames.scn'\n" + kinds);
    hud->load("hud.lua");
    ASSERT_NE(hud->getFramesScene(), nullptr);
    cameras[0]->getCamera()->setFOV(vec2_c(1.2f, 0.9f));
  }
  view_unit_c* unit(const vec3_c& _position, int _iff)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    auto* made = new view_unit_c(nextUid++, 8, "u", &script, nullptr, 0, level->getObjects());
    made->setPosition(_position);
    made->setIFF(_iff);
    made->setCategory(8);
    return made;
  }
  std::string saveAt(double _time)
  {
    level->getClock().gameTime = _time;
    std::ostringstream out;
    hud->save(out, 0);
    return out.str();
  }
  // Reloads the hud script (which empties the display, as a restored level's "HUD" line does) and
  // restores _text at game time _time.
  void restoreAt(double _time, const std::string& _text)
  {
    hud->load("hud.lua");
    level->getClock().gameTime = _time;
    std::istringstream in(_text);
    hud->restore(in, 0);
  }
  static std::vector<std::string> lines(const std::string& _text)
  {
    std::vector<std::string> result;
    std::istringstream in(_text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  uint32_t nextUid = 100;
};

TEST_F(hud_save_test, LinesComeInTheirOrderAndARestoreBringsBackTheSameDisplay)
{
  level->getClock().gameTime = 40.0;
  say("one", 9.0, 0, "speech/one.ogg", 3.0f, 0, "onOne");
  say("two", 5.0, hud_c::KIND_OBJECTIVE);
  say("three", 4.0, hud_c::KIND_OBJECTIVE | 0);
  ASSERT_EQ(hud->getMessages().size(), 3u);
  ASSERT_EQ(hud->getObjectives().size(), 2u);
  view_unit_c* marked = unit(vec3_c(50, 0, 100), -1);
  view_unit_c* automatic = unit(vec3_c(-50, 0, 100), -1);
  hud->update({automatic}, 0, 0, false, vec3_c(0, 0, 1000), vec3_c(0, 0, 1000), vec3_c(0, 0, 1000), nullptr, 0,
              nullptr);
  ASSERT_EQ(hud->markObjective(marked), int(marked->getUID()));
  ASSERT_EQ(hud->markArea(vec3_c(0, 0, 300), 60), -1);
  ASSERT_EQ(hud->getFrames().size(), 3u);

  const std::string text = saveAt(100.0);
  std::vector<std::string> tags;
  for (const std::string& line : lines(text)) tags.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(tags, (std::vector<std::string>{"MSGOPT", "MESSAGE", "MESSAGE", "MESSAGE", "OBJECTIVE", "OBJECTIVE",
                                            "FRAMESOPT", "FRAME", "FRAME", "ROTORS"}))
      << text;
  EXPECT_EQ(lines(text)[1], "MESSAGE 5 3 111 110 101 0 0 3 0 0 \"speech/one.ogg\" 0 0 40 9 \"onOne\" 100");
  EXPECT_EQ(lines(text)[7].substr(0, 13), "FRAME 5 1 -1 ");
  EXPECT_EQ(lines(text)[8].substr(0, 10), "FRAME 3 1 ");
  EXPECT_EQ(lines(text)[9], "ROTORS 0 0 0 -1 1.1 16 15 1.1 4 14 0.7 0 ");

  // At the same game time the records come back as they were, `created` included.
  const auto before = hud->getMessages();
  const auto objectives = hud->getObjectives();
  restoreAt(100.0, text);
  ASSERT_EQ(hud->getMessages().size(), before.size());
  auto back = hud->getMessages().begin();
  for (const hud_message_c& m : before) {
    EXPECT_EQ(back->id, m.id);
    EXPECT_EQ(back->text, m.text);
    EXPECT_EQ(back->speech, m.speech);
    EXPECT_EQ(back->onEnd, m.onEnd);
    EXPECT_EQ(back->objective, m.objective);
    EXPECT_DOUBLE_EQ(back->created, m.created);
    EXPECT_DOUBLE_EQ(back->waitLimit, m.waitLimit);
    ++back;
  }
  ASSERT_EQ(hud->getObjectives().size(), objectives.size());
  EXPECT_EQ(hud->getObjectives().front().id, objectives.front().id);
  EXPECT_EQ(hud->getNextMessageId(), 8);
  // The automatic frame is left for the next update to rebuild.
  ASSERT_EQ(hud->getFrames().size(), 2u);
  ASSERT_NE(hud->findFrame(-1), nullptr);
  EXPECT_EQ(hud->findFrame(-1)->kind, hud_c::KIND_AREA);
  EXPECT_FLOAT_EQ(hud->findFrame(-1)->radius, 60.0f);
  EXPECT_NE(hud->findFrame(-1)->model, nullptr);
  ASSERT_NE(hud->findFrame(int(marked->getUID())), nullptr);
  EXPECT_EQ(hud->findFrame(int(marked->getUID()))->object, marked);
  // Saved again: the same text.
  EXPECT_EQ(saveAt(100.0), text);
  // A new area mark goes on from the saved counter.
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 300), 60), -2);
}

TEST_F(hud_save_test, CreatedMovesToTheRestoredClockAndTagsMatchInAnyCase)
{
  const std::string text = "msgopt 0 12\n"
                           "message 9 1 65 0 0 2 0 0 \"\" 0 0 40 5 \"\" 100\n"
                           "Objective 10 1 66 0 0 2 0 0 \"\" 1 0 70 5 \"\" 100\n"
                           "junk framesopt -4 0 0\n"
                           "frame 5 1 -3 1 2 3 50 0 0 0 0\n";
  restoreAt(150.0, text);
  ASSERT_EQ(hud->getMessages().size(), 1u);
  EXPECT_DOUBLE_EQ(hud->getMessages().front().created, 90.0);
  EXPECT_EQ(hud->getMessages().front().text, u"A");
  ASSERT_EQ(hud->getObjectives().size(), 1u);
  EXPECT_DOUBLE_EQ(hud->getObjectives().front().created, 120.0);
  EXPECT_EQ(hud->getNextMessageId(), 12);
  ASSERT_NE(hud->findFrame(-3), nullptr);
  EXPECT_FLOAT_EQ(hud->findFrame(-3)->position.y, 2.0f);
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 0), 10), -5);
}

// The frames line carries the next area id, then the candidate's id, then the locked target's:
// each comes back in its place and is written again so.
TEST_F(hud_save_test, TheCandidateAndTheLockedTargetComeBackApart)
{
  restoreAt(10.0, "FRAMESOPT -4 11 22\n");
  EXPECT_EQ(hud->getCandidateId(), 11);
  EXPECT_EQ(hud->getLockedId(), 22);
  bool written = false;
  for (const std::string& line : lines(saveAt(10.0)))
    if (line.rfind("FRAMESOPT ", 0) == 0) {
      EXPECT_EQ(line, "FRAMESOPT -4 11 22");
      written = true;
    }
  EXPECT_TRUE(written);
}

TEST_F(hud_save_test, FramesOfGoneUnitsAreDroppedAndOutsideSpeechNamesAreMissing)
{
  view_unit_c* kept = unit(vec3_c(0, 0, 100), -1);
  const std::string keptId = std::to_string(kept->getUID());
  const std::string text = "FRAME 3 1 " + keptId + " 0 0 0 0 0 0 0 0\n"
                           "FRAME 3 1 999 0 0 0 0 0 0 0 0\n"
                           "FRAME 6 1 998 0 0 0 0 0 0 0 0\n"
                           "FRAME 4 1 997 0 0 0 0 0 0 0 0\n"
                           "FRAME 6 1 0 0 0 0 0 0 0 0 0\n"
                           "FRAME 9 1 " + keptId + " 0 0 0 0 0 0 0 0\n"
                           "MESSAGE 9 1 65 0 0 2 0 0 \"../../etc/x.ogg\" 0 0 0 5 \"\" 0\n"
                           "MESSAGE 10 1 66 0 0 2 0 0 \"/tmp/y.ogg\" 0 0 0 5 \"\" 0\n"
                           "MESSAGE 11 1 67 0 0 2 0 0 \"speech/z.ogg\" 0 0 0 5 \"\" 0\n";
  restoreAt(10.0, text);
  ASSERT_EQ(hud->getFrames().size(), 1u);
  ASSERT_NE(hud->findFrame(int(kept->getUID())), nullptr);
  EXPECT_EQ(hud->findFrame(int(kept->getUID()))->kind, hud_c::KIND_OBJECTIVE_GROUND);
  std::vector<std::string> speech;
  for (const hud_message_c& m : hud->getMessages()) speech.push_back(m.speech);
  EXPECT_EQ(speech, (std::vector<std::string>{"", "", "speech/z.ogg"}));
}

TEST_F(hud_save_test, ATruncatedStreamKeepsWhatWasRead)
{
  restoreAt(10.0, "MSGOPT 1 30\nMESSAGE 9 3 65 66");
  EXPECT_EQ(hud->getNextMessageId(), 30);
  ASSERT_EQ(hud->getMessages().size(), 1u);
  EXPECT_EQ(hud->getMessages().front().id, 9);
}

TEST_F(hud_save_test, EveryValueOfAMessageLineComesBackInItsPlaceAndIsWrittenAgainAsItWas)
{
  const std::string line = "MESSAGE 21 2 72 105 4 5 7.5 12.25 3 \"speech/x.ogg\" 1 1 30 45 \"onX\" 60";
  restoreAt(60.0, line + "\n");
  ASSERT_EQ(hud->getMessages().size(), 1u);
  const hud_message_c& m = hud->getMessages().front();
  EXPECT_EQ(m.id, 21);
  EXPECT_EQ(m.text, u"Hi");
  EXPECT_EQ(m.panel, 4);
  EXPECT_EQ(m.style, 5);
  EXPECT_DOUBLE_EQ(m.duration, 7.5);
  EXPECT_DOUBLE_EQ(m.start, 12.25);
  EXPECT_EQ(m.head, 3);
  EXPECT_EQ(m.speech, "speech/x.ogg");
  EXPECT_TRUE(m.objective);
  EXPECT_TRUE(m.keep);
  EXPECT_DOUBLE_EQ(m.created, 30.0);
  EXPECT_DOUBLE_EQ(m.waitLimit, 45.0);
  EXPECT_EQ(m.onEnd, "onX");
  EXPECT_EQ(lines(saveAt(60.0))[1], line);
}

TEST_F(hud_save_test, AFrameLineForAnIdAlreadyPlacedOnlyChangesThatFramesKindAndVariant)
{
  restoreAt(10.0, "FRAME 5 1 -3 1 2 3 50 0 0 0 0\nFRAME 5 2 -3 7 8 9 10 0 0 0 0\n");
  ASSERT_EQ(hud->getFrames().size(), 1u);
  const hud_frame_c* frame = hud->findFrame(-3);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->variant, 2);
  EXPECT_FLOAT_EQ(frame->position.x, 1.0f);
  EXPECT_FLOAT_EQ(frame->radius, 50.0f);
}

// A frame's variant picks its models by its number less 1: a line of a variant other than 1 to 3
// (to the ends of int) is left out, as a line of an unknown kind is, and leaves a frame already
// placed under its id as it was.
TEST_F(hud_save_test, AFrameLineOfAVariantOutside1To3IsLeftOut)
{
  struct row_s {
    const char* variant;
    bool placed;
  };
  const row_s rows[] = {{"-2147483648", false}, {"-1", false}, {"0", false}, {"1", true},
                        {"3", true},           {"4", false},  {"2147483647", false}};
  for (const row_s& r : rows) {
    restoreAt(10.0, std::string("FRAME 5 ") + r.variant + " -3 1 2 3 50 0 0 0 0\n");
    EXPECT_EQ(hud->getFrames().size(), r.placed ? 1u : 0u) << r.variant;
    restoreAt(10.0, std::string("FRAME 5 2 -3 1 2 3 50 0 0 0 0\nFRAME 5 ") + r.variant + " -3 7 8 9 10 0 0 0 0\n");
    ASSERT_NE(hud->findFrame(-3), nullptr) << r.variant;
    EXPECT_EQ(hud->findFrame(-3)->variant, r.placed ? std::atoi(r.variant) : 2) << r.variant;
  }
}

// A saved head number past what an int holds shows no head; one within the heads is kept.
TEST_F(hud_save_test, AMessagesHeadPastAnIntShowsNone)
{
  tickTo(10);
  for (const char* head : {"2147483648", "4294967295", "2147483647", "1"}) {
    restoreAt(10.0, std::string("MESSAGE 21 2 72 105 0 0 7.5 0 ") + head + " \"\" 0 0 30 45 \"\" 10\n");
    ASSERT_EQ(hud->getMessages().size(), 1u) << head;
    const long long expected = std::atoll(head) <= 2147483647LL ? std::atoll(head) : 0;
    EXPECT_EQ(hud->getMessages().front().head, expected) << head;
    // Shown, it takes its head number less 1 as the head to run.
    level->getClock().gameTime = 20.0;
    hud->updateMessages();
    ASSERT_TRUE(hud->isMessageShown()) << head;
    EXPECT_EQ(hud->getHeadIndex(), expected - 1) << head;
  }
}

TEST_F(hud_save_test, OnlyMarkedFramesOfKinds3To6AreWrittenInAscendingIdOrder)
{
  // One frame of every kind, the area under a negative id and the others on units.
  std::string text;
  for (int kind = 1; kind <= 7; ++kind) {
    const int id = kind == hud_c::KIND_AREA ? -2 : int(unit(vec3_c(10.0f * kind, 0, 100), -1)->getUID());
    text += "FRAME " + std::to_string(kind) + " 1 " + std::to_string(id) + " 0 0 0 0 0 0 0 0\n";
  }
  restoreAt(10.0, text);
  ASSERT_EQ(hud->getFrames().size(), 7u);
  std::vector<std::string> written;
  for (const std::string& line : lines(saveAt(10.0)))
    if (line.compare(0, 6, "FRAME ") == 0) written.push_back(line.substr(0, line.find(' ', 6)));
  EXPECT_EQ(written, (std::vector<std::string>{"FRAME 5", "FRAME 3", "FRAME 4", "FRAME 6"}));
}

}  // namespace

TEST_F(hud_save_test, TheCockpitRotorsComeBackFromTheirLine)
{
  script_c script;
  script.load("cockpit.lua", nullptr, "rotors = { starting_time = 6 } rotor = { name_rotory = 'blade' }");
  script.call(nullptr, 0);
  hud->readRotorScript(script);
  level->getClock().gameTime = 5.0;
  hud->setRotorsRunning(false);
  hud->setRotorThrottle(0.5f);
  const std::string text = saveAt(7.0);
  const std::string line = lines(text).back();
  EXPECT_EQ(line.substr(0, 39), "ROTORS 1 0 0 5 3.1 16 15 1.1 4 6 0.7 1 ") << line;
  EXPECT_NE(line.find("\"blade\""), std::string::npos) << line;

  restoreAt(7.0, text);
  EXPECT_EQ(saveAt(7.0), text);

  // A display that never read the cockpit script takes them from the line as well.
  hud_c fresh(*state_game_c::instance);
  std::istringstream in(text);
  fresh.restore(in, 0);
  std::ostringstream again;
  fresh.save(again, 0);
  EXPECT_EQ(lines(again.str()).back(), line);
}
