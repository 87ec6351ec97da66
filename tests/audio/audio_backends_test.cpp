/*
 * Exercises the effect and music backends on a loopback engine with a generated tone, so no sound
 * card is needed. The fixture writes the tone into a temporary directory and supplies tasks that
 * run their work at once, so a load has finished by the time the call that began it returns. One
 * test swaps the background task for a queue, to put an engine shutdown between request and load.
 */
#include "audio/audio_backends.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "audio/openal_engine.h"
#include "support/temp_dir.h"

namespace quill::audio {
namespace {

// Writes one second of mono sound, 22050 frames at 22050 Hz. A failed assert returns only from
// this helper, but it is fatal, so googletest skips the test body once SetUp ends.
void writeTone(const std::filesystem::path& path) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> samples(22050);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3F * std::sin(static_cast<float>(i) * 0.05F);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

AudioEntry entryFor(std::string file) {
  AudioEntry e;
  // The id takes its copy before the next line moves file away.
  e.id = file;
  e.file = std::move(file);
  return e;
}

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "audio");
    writeTone(dir / "audio" / "tone.ogg");
    tasks.report = [this](const std::string& line) { reports.push_back(line); };
  }
  quill::testing::TempDir dir{"backends"};
  std::shared_ptr<OpenAlEngine> engine = std::make_shared<OpenAlEngine>(
      OpenAlEngine::Options{.loopback = true, .sampleRate = 48000, .serviceThread = false});
  // Everything at once, on the test's thread.
  AudioTasks tasks{.background = [](std::function<void()> work) { work(); },
                   .post = [](std::function<void()> work) { work(); },
                   .after = [](double, std::function<void()> work) { work(); },
                   .report = [](const std::string&) {}};
  std::vector<std::string> reports;
};

TEST_F(BackendFixture, TheFirstPlayStartsTheEngineAndLoadsLaterPlaysSound) {
  std::vector<std::string> unavailable;
  EngineSfxBackend backend(engine, tasks, dir.string(), [&](const AudioEntry& e) { unavailable.push_back(e.file); });
  const AudioEntry tone = entryFor("audio/tone.ogg");
  EXPECT_FALSE(backend.play(tone, 1.0));
  EXPECT_TRUE(engine->initialized());
  EXPECT_FALSE(backend.play(tone, 1.0)) << "an effect nobody preloaded is silent the first time";
  EXPECT_TRUE(backend.isLoaded("audio/tone.ogg"));
  // The load ran inline during the second call, so the third finds the sound ready and returns a
  // voice.
  const auto voice = backend.play(tone, 3.0, false, -2.0);
  ASSERT_TRUE(voice);
  EXPECT_TRUE(engine->valid(voice->handle));
  EXPECT_TRUE(unavailable.empty());
}

TEST_F(BackendFixture, AMissingOrEscapingFileIsReportedOnceAndUnavailableEveryTime) {
  std::vector<std::string> unavailable;
  EngineSfxBackend backend(engine, tasks, dir.string(), [&](const AudioEntry& e) { unavailable.push_back(e.file); });
  bool done = false;
  backend.preload({entryFor("audio/none.ogg"), entryFor("../outside.ogg")}, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(backend.hasFailed("audio/none.ogg"));
  EXPECT_TRUE(backend.hasFailed("../outside.ogg"));
  // One callback per failed file; the play below adds a third, although the failure is already
  // known.
  EXPECT_EQ(unavailable.size(), 2U);
  EXPECT_FALSE(backend.play(entryFor("audio/none.ogg"), 1.0));
  EXPECT_EQ(unavailable.size(), 3U);
  ASSERT_FALSE(reports.empty());
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // error detail free.
  EXPECT_EQ(reports.front().rfind("Sfx: cannot load audio/none.ogg: ", 0), 0U);
}

TEST_F(BackendFixture, MusicStartsSilentWhenItFadesInAndAtItsVolumeWhenNot) {
  EngineMusicBackend backend(engine, tasks, dir.string());
  std::optional<MusicVoice> faded, direct;
  backend.start(entryFor("audio/tone.ogg"), 2.0, 0.8, [&](std::optional<MusicVoice> v) { faded = v; });
  backend.start(entryFor("audio/tone.ogg"), 0.0, 0.8, [&](std::optional<MusicVoice> v) { direct = v; });
  ASSERT_TRUE(faded);
  ASSERT_TRUE(direct);
  bool stopped = false;
  backend.stop(*direct, 0, [&] { stopped = true; });
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(engine->valid(direct->handle));
  // Starts out holding a voice, so the check below passes only if the callback ran and delivered
  // nullopt.
  std::optional<MusicVoice> missing = MusicVoice{};
  backend.start(entryFor("audio/none.ogg"), 0, 1, [&](std::optional<MusicVoice> v) { missing = v; });
  EXPECT_FALSE(missing);
  EXPECT_EQ(reports.back().rfind("Music: cannot play audio/none.ogg: ", 0), 0U);
}

}  // namespace
}  // namespace quill::audio

namespace quill::audio {
namespace {

TEST_F(BackendFixture, AFileReadWhileTheDeviceWentAwayIsLoadedAgainLater) {
  std::vector<std::function<void()>> held;
  AudioTasks deferred = tasks;
  // Holds file work back until the test runs it; the other tasks stay those of the fixture, as
  // deferred is a copy.
  deferred.background = [&](std::function<void()> work) { held.push_back(std::move(work)); };
  std::vector<std::string> unavailable;
  EngineSfxBackend backend(engine, deferred, dir.string(), [&](const AudioEntry& e) { unavailable.push_back(e.file); });
  engine->initialize();
  engine->setMaxVoices(AudioEngine::kVoiceLimit);
  const AudioEntry tone = entryFor("audio/tone.ogg");
  EXPECT_FALSE(backend.play(tone, 1.0));
  ASSERT_EQ(held.size(), 1U);
  engine->shutdown();
  // Emptying held first lets the work queue more without disturbing the function being run, and
  // makes the next size check count only new work.
  std::exchange(held, {}).front()();
  EXPECT_FALSE(backend.hasFailed("audio/tone.ogg")) << "the file is fine; the device was not";
  EXPECT_TRUE(unavailable.empty());
  engine->initialize();
  engine->setMaxVoices(AudioEngine::kVoiceLimit);
  EXPECT_FALSE(backend.play(tone, 1.0));
  // A second queued load shows that the lost one left no mark that blocks a retry.
  ASSERT_EQ(held.size(), 1U);
  std::exchange(held, {}).front()();
  EXPECT_TRUE(backend.isLoaded("audio/tone.ogg"));
  EXPECT_TRUE(backend.play(tone, 1.0));
}

}  // namespace
}  // namespace quill::audio
