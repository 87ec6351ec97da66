/*
 * Drives MusicDirector, HuntingGroundLocator and AmbienceDirector against a recording backend and
 * a hand-moved clock, and checks which tracks start, fade and stop. A test sends a position
 * through updateWorld, moves the clock with advance, often sends another position, then reads the
 * backend's lists. Both fixtures load the same small catalog before they hand over the backend and
 * call catalogLoaded. The last test of each fixture holds back the backend's answers, to check
 * voices that arrive after they are no longer wanted.
 */
#include <gtest/gtest.h>

#include "audio/ambience_director.h"
#include "audio/music_director.h"
#include "tests/audio/recording_backends.h"

namespace quill::audio {
namespace {

using testing::ManualTime;
using testing::RecordingMusicBackend;

// Floor 100 has two music tracks, so a test can tell whether the other one was chosen after a
// rest. Floor 300 has one track that does not loop and lasts 90 s. The track night_reign lists no
// contexts and is asked for by id. Among the ambience beds, gulls fits both the harbour and floor
// 100, while cave is the sole bed of floor -101.
constexpr const char* kCatalog = R"({
  "places":[{"name":"harbour","floor":100,"x0":50,"y0":50,"x1":60,"y1":60}],
  "music":[
    {"id":"title","file":"t.ogg","loop":true,"contexts":["screen:welcome"]},
    {"id":"city_a","file":"a.ogg","loop":true,"contexts":["floor:100"]},
    {"id":"city_b","file":"b.ogg","loop":true,"contexts":["floor:100"]},
    {"id":"harbour","file":"h.ogg","loop":true,"contexts":["place:harbour"]},
    {"id":"ballad","file":"o.ogg","durationMs":90000,"contexts":["floor:300"]},
    {"id":"boss","file":"x.ogg","loop":true,"contexts":["boss:any"]},
    {"id":"night_reign","file":"n.ogg","loop":true}],
  "ambience":[
    {"id":"wind","file":"w.ogg","loop":true,"contexts":["floor:100"]},
    {"id":"gulls","file":"g.ogg","loop":true,"contexts":["place:harbour","floor:100"]},
    {"id":"cave","file":"c.ogg","loop":true,"contexts":["floor:-101"]}]})";

class MusicFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioCatalog::loadFromJsonString(kCatalog);
    director.useBackend(backend);
    // The title already starts during this set-up: the first test finds it before it has called
    // anything on the director.
    director.catalogLoaded();
  }
  void walkTo(std::int64_t floor, std::int64_t x, std::int64_t y) { director.updateWorld(floor, x, y); }

  // The clock is declared before the director because members are built in that order, and the
  // director's initializer already calls time.timers().
  ManualTime time;
  std::shared_ptr<RecordingMusicBackend> backend = std::make_shared<RecordingMusicBackend>();
  MusicDirector director{[] { return 1.0; }, DirectorEnvironment{.nowMs = [this] { return time.now; },
                                                                 .after = time.timers(),
                                                                 .random = std::make_shared<AudioRandom>(11),
                                                                 .groundsOnFloor = {}}};
};

TEST_F(MusicFixture, TheTitleTrackPlaysUntilTheFirstPlaceInTheWorld) {
  ASSERT_EQ(backend->lastStarted(), "title");
  EXPECT_DOUBLE_EQ(backend->starts.back().volume, 1.0);
  director.enterWorld();
  // Entering the world starts nothing new. The title plays on and is lowered to half over 6 s
  // until a place is known.
  EXPECT_EQ(backend->starts.size(), 1U);
  ASSERT_FALSE(backend->fades.empty());
  EXPECT_DOUBLE_EQ(backend->fades.back().seconds, 6.0);
  EXPECT_DOUBLE_EQ(backend->fades.back().target, 0.5);
  walkTo(100, 10, 10);
  // Both tracks fit floor 100 and the choice is random, so either is accepted.
  EXPECT_TRUE(backend->lastStarted() == "city_a" || backend->lastStarted() == "city_b");
  EXPECT_DOUBLE_EQ(backend->starts.back().fade, 6.0);
  EXPECT_FALSE(director.resting()) << "the title is no world track, so no rest before the first";
}

TEST_F(MusicFixture, AChangeOfPlaceGoesThroughARestAndAfterItTheOtherTrackOfTheFloor) {
  director.enterWorld();
  walkTo(100, 10, 10);
  const std::string first = backend->lastStarted();
  // (55, 55) lies inside the harbour's 50 to 60 square, so the place changes. The rest begins
  // while the harbour track is still not started.
  walkTo(100, 55, 55);
  EXPECT_TRUE(director.resting());
  EXPECT_EQ(backend->lastStarted(), first);
  walkTo(100, 10, 10);
  // 41 s is long enough for the rest to be over when the next position comes in.
  time.advance(41000);
  walkTo(100, 10, 11);
  EXPECT_FALSE(director.resting());
  EXPECT_NE(backend->lastStarted(), first) << "after a rest the floor's other track";
}

TEST_F(MusicFixture, ABossCutsThroughARestAndLeavesThreeSecondsAfterTheFight) {
  director.enterWorld();
  walkTo(100, 10, 10);
  walkTo(100, 55, 55);
  ASSERT_TRUE(director.resting());
  director.setCombat(512, true);
  EXPECT_EQ(backend->lastStarted(), "boss");
  EXPECT_FALSE(director.resting());
  director.setCombat(std::nullopt, false);
  // 2.9 s after the fight the boss still counts. The 200 ms added below make 3.1 s, just past the
  // three seconds.
  time.advance(2900);
  EXPECT_EQ(director.bossId(), 512);
  time.advance(200);
  EXPECT_EQ(director.bossId(), std::nullopt);
  EXPECT_EQ(backend->lastStarted(), "harbour") << "straight back to the place, no rest";
}

TEST_F(MusicFixture, APlayOnceTrackEndsIntoARestAndPausingPushesItsEnd) {
  director.enterWorld();
  walkTo(300, 1, 1);
  ASSERT_EQ(backend->lastStarted(), "ballad");
  EXPECT_FALSE(backend->starts.back().loop);
  time.advance(60000);
  director.setPaused(true);
  // This minute is paused and must not count as play. The clock reaches 149 s, but the 90 s track
  // has played 60 + 29 = 89 s. Two more seconds make 91 and bring the rest.
  time.advance(60000);
  director.setPaused(false);
  time.advance(29000);
  walkTo(300, 1, 2);
  EXPECT_FALSE(director.resting()) << "89 s of unpaused play";
  time.advance(2000);
  walkTo(300, 1, 3);
  EXPECT_TRUE(director.resting());
}

TEST_F(MusicFixture, ARestDueInCombatWaitsForItsEnd) {
  director.enterWorld();
  walkTo(100, 10, 10);
  // Combat without a boss id leaves the floor's track playing, but holds back the rest.
  director.setCombat(std::nullopt, true);
  time.advance(421000);
  walkTo(100, 10, 11);
  EXPECT_FALSE(director.resting());
  director.setCombat(std::nullopt, false);
  // The fight's end does not bring the rest by itself here. The test lets another 31 s pass and
  // sends a position before it expects one.
  time.advance(31000);
  walkTo(100, 10, 12);
  EXPECT_TRUE(director.resting());
}

TEST_F(MusicFixture, AnEventTrackWinsAndLeavingTheWorldGoesBackToTheTitle) {
  director.enterWorld();
  walkTo(100, 10, 10);
  director.setEventTrack(std::string("night_reign"));
  EXPECT_EQ(backend->lastStarted(), "night_reign");
  director.setEventTrack(std::nullopt);
  director.showMenu();
  EXPECT_EQ(backend->lastStarted(), "title");
  EXPECT_DOUBLE_EQ(backend->starts.back().fade, 2.5);
}

TEST_F(MusicFixture, AStartAnsweredAfterTheBackendChangedIsStoppedNotKept) {
  // Set after SetUp, so the title already has its voice and the single held start is the floor's
  // track.
  backend->holdStarts = true;
  director.enterWorld();
  walkTo(100, 10, 10);
  ASSERT_EQ(backend->held.size(), 1U);
  auto other = std::make_shared<RecordingMusicBackend>();
  // Set before the switch, so that a start made during useBackend is held as well.
  other->holdStarts = true;
  director.useBackend(other);
  // The old backend answers after the switch. The director must stop that voice at once, with a
  // fade of 0, and still accept the new backend's voice below.
  backend->completeHeld();
  ASSERT_FALSE(backend->stops.empty());
  EXPECT_EQ(backend->stops.back().second, 0);
  other->completeHeld();
  EXPECT_TRUE(director.hasVoice());
}

// The order of the updates matters, since the locator remembers whether it is inside. At 25 tiles
// the first call finds nothing, but after an entry at 22 the same spot still counts. Both limits
// are inclusive: 22 enters, 30 stays and 31 leaves.
TEST(HuntingGroundLocator, EntersWithinTwentyTwoTilesAndLeavesBeyondThirty) {
  HuntingGroundLocator locator;
  const std::vector<HuntingGroundSpot> grounds = {{"Wolf Wood", 0, 0}};
  EXPECT_EQ(locator.update(100, grounds, 25, 0), nullptr);
  EXPECT_NE(locator.update(100, grounds, 22, 0), nullptr);
  EXPECT_NE(locator.update(100, grounds, 25, 0), nullptr);
  EXPECT_NE(locator.update(100, grounds, 30, 0), nullptr);
  EXPECT_EQ(locator.update(100, grounds, 31, 0), nullptr);
}

class AmbienceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioCatalog::loadFromJsonString(kCatalog);
    director.useBackend(backend);
    director.catalogLoaded();
    director.enterWorld();
  }
  ManualTime time;
  std::shared_ptr<RecordingMusicBackend> backend = std::make_shared<RecordingMusicBackend>();
  AmbienceDirector director{[] { return 1.0; }, DirectorEnvironment{.nowMs = [this] { return time.now; },
                                                                    .after = time.timers(),
                                                                    .random = std::make_shared<AudioRandom>(5),
                                                                    .groundsOnFloor = {}}};
};

TEST_F(AmbienceFixture, ANewZoneWaitsTwoSecondsThenFadesABedIn) {
  director.updateWorld(100, 10, 10);
  EXPECT_TRUE(backend->starts.empty());
  time.advance(2000);
  // The same position again: the first update began the two-second wait, and this one finds it
  // over and starts the bed.
  director.updateWorld(100, 10, 10);
  ASSERT_EQ(backend->starts.size(), 1U);
  EXPECT_DOUBLE_EQ(backend->starts[0].fade, 5.0);
  EXPECT_DOUBLE_EQ(backend->starts[0].volume, 0.6);
}

TEST_F(AmbienceFixture, ABedOfBothZonesGoesOnAndOneOfNeitherStops) {
  director.updateWorld(100, 10, 10);
  time.advance(2000);
  // Walk into the harbour until the gulls play, the bed both zones share.
  for (int i = 0; i < 30 && !(director.bed() && director.bed()->id == "gulls"); ++i) {
    // The position stays on floor 100 outside the harbour, and each 100 s jump gives the current
    // bed or silence time to end, so that another bed can be drawn. Thirty passes bound the
    // search, and the assert after the loop fails if gulls never came up.
    time.advance(100000);
    director.updateWorld(100, 10, 10);
  }
  ASSERT_TRUE(director.bed() && director.bed()->id == "gulls");
  // Counted before the walk, so that an equal count afterwards shows the same bed went on rather
  // than a new start of it.
  const auto starts = backend->starts.size();
  director.updateWorld(100, 55, 55);
  EXPECT_EQ(director.zoneKey(), "place:harbour");
  EXPECT_EQ(backend->starts.size(), starts);
  EXPECT_TRUE(director.playing());
  // Gulls does not list floor -101, so the bed stops on this update, with a 3 s fade and without
  // the two-second wait a new bed needs.
  director.updateWorld(-101, 1, 1);
  EXPECT_FALSE(director.playing());
  ASSERT_FALSE(backend->stops.empty());
  EXPECT_DOUBLE_EQ(backend->stops.back().second, 3.0);
}

TEST_F(AmbienceFixture, CombatHalvesTheBedAndMusicRestsFillTheSilence) {
  director.updateWorld(-101, 1, 1);
  time.advance(2000);
  director.updateWorld(-101, 1, 1);
  ASSERT_TRUE(director.playing());
  director.setCombat(true);
  ASSERT_FALSE(backend->fades.empty());
  EXPECT_DOUBLE_EQ(backend->fades.back().seconds, 1.5);
  // Half of the bed's usual 0.6.
  EXPECT_DOUBLE_EQ(backend->fades.back().target, 0.3);
  director.setCombat(false);
  time.advance(91000);
  director.updateWorld(-101, 1, 1);
  EXPECT_FALSE(director.playing()) << "the bed ended into a silence";
  director.setMusicResting(true);
  EXPECT_TRUE(director.playing()) << "the music's rest ends the silence at once";
  // Far more than the 91 s after which the bed had ended before; here the resting music keeps it
  // going.
  time.advance(200000);
  director.updateWorld(-101, 1, 1);
  EXPECT_TRUE(director.playing()) << "and the bed outlasts its time while the music rests";
}

TEST_F(AmbienceFixture, ALateVoiceOfAStoppedBedIsStopped) {
  backend->holdStarts = true;
  director.updateWorld(-101, 1, 1);
  time.advance(2000);
  director.updateWorld(-101, 1, 1);
  ASSERT_EQ(backend->held.size(), 1U);
  // Leaves while the start is still unanswered. The voice delivered afterwards belongs to no bed
  // and must be stopped with no fade.
  director.leaveWorld();
  backend->completeHeld();
  ASSERT_FALSE(backend->stops.empty());
  EXPECT_EQ(backend->stops.back().second, 0);
}

}  // namespace
}  // namespace quill::audio
