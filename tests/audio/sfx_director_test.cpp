/*
 * Checks which sound cues SfxDirector lets through and with what volume, pan and speed, as seen by
 * a recording backend. The fixture loads a catalog, places the listener and owns the clock and
 * master volume, which the director reads through functions. Tests therefore move time by adding
 * to nowMs. Since a cue can be refused for several reasons, the time steps are chosen so that just
 * the rule under test applies.
 */
#include "audio/sfx_director.h"

#include <gtest/gtest.h>

#include "tests/audio/recording_backends.h"

namespace quill::audio {
namespace {

using testing::RecordingSfxBackend;

class SfxDirectorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The durations matter: together with the clock they decide how long a voice counts as
    // sounding.
    AudioCatalog::loadFromJsonString(R"({"sfx":[
      {"id":"combat/block","file":"block.ogg","durationMs":300},
      {"id":"combat/bow_shot","file":"bow.ogg","durationMs":1000},
      {"id":"monster/wolf_hurt","file":"wolf.ogg","durationMs":200},
      {"id":"ui/click","file":"click.ogg","durationMs":80},
      {"id":"quiet","file":"quiet.ogg","volume":0.009},
      {"id":"player/low_health","file":"beat.ogg","loop":true},
      {"id":"world/door_open","file":"door.ogg","preload":true}]})");
    director.useBackend(backend);
    director.catalogLoaded();
    director.setListener(SfxPos{100, 10, 10});
  }

  SfxCue at(std::string key, double x, double y, std::int64_t floor = 100) {
    return SfxCue{.key = std::move(key), .at = SfxPos{floor, x, y}};
  }

  // The clock and the volume are declared before the director, whose functions read them through
  // this.
  double nowMs = 1000;
  double volume = 1.0;
  std::shared_ptr<RecordingSfxBackend> backend = std::make_shared<RecordingSfxBackend>();
  SfxDirector director{[this] { return volume; }, [this] { return nowMs; }, std::make_shared<AudioRandom>(3)};
};

TEST_F(SfxDirectorFixture, DistanceFadesFromThreeTilesToTheEdgeAndPanFollowsTheSide) {
  // Volume is full up to 3 tiles and then falls in a straight line to 0.15 at 14. At 9 tiles it is
  // 1 - 6 / 11 * 0.85, about 0.54. Just beyond 14 the cue is refused. Pan follows dx alone and
  // takes its sign: 4.5 tiles to the left give -0.5, 9 to the right give 0.7.
  const struct {
    double dx, dy;
    bool plays;
    double volume, pan;
  } cases[] = {
      {0, 3, true, 1.0, 0},
      {0, 14, true, 0.15, 0},
      {0, 14.01, false, 0, 0},
      {9, 0, true, 1 - 6.0 / 11 * 0.85, 0.7},
      {-4.5, 0, true, 1 - 1.5 / 11 * 0.85, -0.5},
  };
  for (const auto& c : cases) {
    // Two seconds outlast the one-second take, so no case is refused because of the one before.
    nowMs += 2000;
    backend->plays.clear();
    EXPECT_EQ(director.play(at("combat/bow_shot", 10 + c.dx, 10 + c.dy)), c.plays) << c.dx << "," << c.dy;
    if (!c.plays) continue;
    ASSERT_EQ(backend->plays.size(), 1U);
    EXPECT_NEAR(backend->plays[0].volume, c.volume, 1e-9);
    EXPECT_NEAR(backend->plays[0].pan, c.pan, 1e-9);
  }
}

TEST_F(SfxDirectorFixture, PositionalCuesNeedAListenerOnTheSameFloor) {
  EXPECT_FALSE(director.play(at("combat/block", 10, 10, 200)));
  director.setListener(std::nullopt);
  EXPECT_FALSE(director.play(at("combat/block", 10, 10)));
  // Interface sounds have no position, so they play in the centre even without a listener.
  EXPECT_TRUE(director.playUi("ui/click"));
  EXPECT_EQ(backend->plays.back().pan, 0);
}

TEST_F(SfxDirectorFixture, VoiceCapsAndRepeatWindowsRefuseCrowdedSounds) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(director.play(at("combat/bow_shot", 10, 10)));
    // 50 ms is just over the 45 ms repeat window, so the fourth shot is refused for the number of
    // voices and not for coming too soon.
    nowMs += 50;
  }
  EXPECT_FALSE(director.play(at("combat/bow_shot", 10, 10))) << "a fourth voice of one key";
  nowMs += 1100;
  EXPECT_TRUE(director.play(at("combat/bow_shot", 10, 10)));

  EXPECT_TRUE(director.play(at("monster/wolf_hurt", 10, 10)));
  // The 200 ms take is already over, so it is the 350 ms window that refuses the second cue.
  nowMs += 300;
  EXPECT_FALSE(director.play(at("monster/wolf_hurt", 10, 10))) << "hurt sounds wait 350 ms";
  EXPECT_TRUE(director.play(at("combat/block", 10, 10)));
  nowMs += 50;
  EXPECT_TRUE(director.play(at("combat/block", 10, 10))) << "others wait 45 ms";
}

TEST_F(SfxDirectorFixture, NoMoreThanTwentyFourVoicesAtOnce) {
  // Thirty different keys, played once each, keep the limits per key out of the way. The clock
  // stands still, so no voice ends during the loop.
  AudioCatalog::loadFromJsonString([] {
    std::string json = R"({"sfx":[)";
    for (int i = 0; i < 30; ++i) json += (i ? "," : "") + std::string(R"({"id":"k)") + std::to_string(i) + R"(/x"})";
    return json + "]}";
  }());
  director.catalogLoaded();
  int played = 0;
  for (int i = 0; i < 30; ++i) played += director.playUi("k" + std::to_string(i) + "/x") ? 1 : 0;
  EXPECT_EQ(played, 24);
}

TEST_F(SfxDirectorFixture, SpeedIsSteadyForInterfaceSoundsAndJitteredForOthers) {
  director.playUi("ui/click");
  EXPECT_EQ(backend->plays.back().speed, 1.0);
  for (int i = 0; i < 20; ++i) {
    nowMs += 2000;
    director.play(at("combat/block", 10, 10));
    EXPECT_GE(backend->plays.back().speed, 0.95);
    EXPECT_LT(backend->plays.back().speed, 1.05);
  }
  // A doubled speed makes a one-second take sound for half a second.
  nowMs += 5000;
  for (int i = 0; i < 3; ++i) {
    SfxCue cue = at("combat/bow_shot", 10, 10);
    cue.pitch = 2.0;
    EXPECT_TRUE(director.play(cue));
    nowMs += 100;
  }
  // The three takes began at 0, 100 and 200 ms, and the clock is now at 550. At double speed the
  // first has ended, even with the slowest jitter (about 526 ms), so a voice is free. At normal
  // speed all three would still sound.
  nowMs += 250;
  EXPECT_TRUE(director.play(at("combat/bow_shot", 10, 10))) << "the first take has ended at 500 ms";
}

TEST_F(SfxDirectorFixture, QuietAndMutedSoundsAreRefusedButStillCounted) {
  EXPECT_FALSE(director.playUi("quiet"));
  volume = 0;
  const auto before = director.playRequests();
  EXPECT_FALSE(director.playUi("ui/click"));
  EXPECT_EQ(director.playRequests(), before + 1);
  // No catalog entry has this key, so the exact cue is refused although the volume is back at 1.
  SfxCue exact{.key = "combat/hit_bone", .exact = true};
  volume = 1;
  EXPECT_FALSE(director.play(exact));
}

TEST_F(SfxDirectorFixture, ALoopStartsChangesAndStopsWithItsFades) {
  director.setLoop("low_health", std::string("player/low_health"), 1.2);
  ASSERT_EQ(backend->plays.size(), 1U);
  EXPECT_TRUE(backend->plays[0].loop);
  EXPECT_NEAR(backend->plays[0].volume, 1.2, 1e-9);
  // The same request again changes nothing. A different volume, as below, adjusts the running
  // voice instead of starting a second one.
  director.setLoop("low_health", std::string("player/low_health"), 1.2);
  EXPECT_EQ(backend->plays.size(), 1U);
  director.setLoop("low_health", std::string("player/low_health"), 0.6);
  ASSERT_EQ(backend->volumes.size(), 1U);
  EXPECT_NEAR(backend->volumes[0].second, 0.6, 1e-9);
  // Pausing stops the voice with a short fade but keeps the loop, which is why unpausing makes it
  // sound again without another setLoop.
  director.setPaused(true);
  ASSERT_EQ(backend->stops.size(), 1U);
  EXPECT_DOUBLE_EQ(backend->stops[0].second, 0.15);
  EXPECT_FALSE(director.loopSounding("low_health"));
  director.setPaused(false);
  EXPECT_TRUE(director.loopSounding("low_health"));
  // An empty key ends the loop for good, with the longer 0.4 s fade.
  director.setLoop("low_health", std::nullopt);
  EXPECT_DOUBLE_EQ(backend->stops.back().second, 0.4);
  EXPECT_FALSE(director.hasLoop("low_health"));
}

TEST_F(SfxDirectorFixture, TheCatalogPreloadsItsFlaggedEffects) {
  // The preload was asked for during SetUp, and the door is the one entry with the flag.
  EXPECT_EQ(backend->preloaded, (std::vector<std::string>{"world/door_open"}));
}

TEST_F(SfxDirectorFixture, AnUnavailableFileIsNeverPickedAgain) {
  const AudioEntry* block = nullptr;
  for (const AudioEntry* e : AudioCatalog::entries(AudioCategory::sfx)) {
    if (e->id == "combat/block") block = e;
  }
  ASSERT_NE(block, nullptr);
  // This is the one entry for its key, so once it is marked there is nothing left to pick.
  director.markUnavailable(*block);
  EXPECT_FALSE(director.play(at("combat/block", 10, 10)));
}

TEST_F(SfxDirectorFixture, AFailedPlayKeepsNoVoiceAndNoStartTime) {
  backend->refuse = true;
  EXPECT_FALSE(director.play(at("combat/block", 10, 10)));
  backend->refuse = false;
  // The clock has not moved since the failed play. Had that left a start time behind, the 45 ms
  // window would refuse this one.
  EXPECT_TRUE(director.play(at("combat/block", 10, 10)));
}

}  // namespace
}  // namespace quill::audio
