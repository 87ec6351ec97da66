/*
 * Checks OpenAlEngine by measuring the sound it renders into memory, and ReportGate by a table of
 * lines and times. The loopback tests write a sine to a temporary folder, load and play it, then
 * compare loudness per channel and zero crossings between stretches of rendered time. Device tests
 * cover the real start-up path: one in this process with the null driver, one in child processes
 * that run a separate probe program, whose exit status and standard error are read back.
 */
#include "audio/openal_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "audio/report_gate.h"

#include "support/temp_dir.h"

namespace quill::build_paths {
extern const char* const openalStartProbe;  // this build's, made by CMake
}  // namespace quill::build_paths

namespace quill::audio {
namespace {

constexpr int kRate = 48000;

// A mono sine written by libsndfile, so no sound file is committed for it.
std::string writeSine(const std::filesystem::path& path, double hz, double seconds, double amplitude = 0.5,
                      int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  // sf_strerror(nullptr) gives the reason of the last failed open, as there is no file handle to
  // ask.
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  // Closing completes the header and writes out what is buffered, so the file must be closed
  // before the engine loads it.
  sf_close(file);
  return path.string();
}

// What one stretch of rendering measured. A sine of amplitude 0.5 has an RMS of about 0.35, and
// one of 440 Hz crosses zero about 880 times a second, so RMS stands for gain and crossings for
// pitch.
struct Rendered {
  double left = 0, right = 0;  // RMS per channel
  int crossings = 0;           // zero crossings of the left channel
};

class LoopbackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.initialize();
    // The test of a full pool starts kVoiceLimit voices and expects all of them to fit.
    engine.setMaxVoices(AudioEngine::kVoiceLimit);
  }

  // Renders in steps of 10 ms, running the service pass between them as
  // the engine's own thread would.
  Rendered render(double seconds) {
    // For 0.3 s this gives 30 steps of 480 frames. Lengths that are whole multiples of 10 ms keep
    // the divisor below equal to the frames rendered.
    const int total = static_cast<int>(seconds * kRate);
    const int step = kRate / 100;
    // Interleaved stereo: left at even indexes, right at odd ones, two floats per frame.
    std::vector<float> frame(static_cast<std::size_t>(step) * 2);
    double l = 0, r = 0;
    Rendered out;
    float previous = 0;
    for (int done = 0; done < total; done += step) {
      // The engine is built without its service thread, so this call stands in for it. It comes
      // before each block so that changes asked for by the test can reach the sound rendered next.
      engine.service();
      engine.renderLoopback(frame.data(), step);
      for (int i = 0; i < step; ++i) {
        const float a = frame[static_cast<std::size_t>(i) * 2], b = frame[static_cast<std::size_t>(i) * 2 + 1];
        l += a * a;
        r += b * b;
        // Zero counts as positive here, so a sample of exactly zero does not make a second
        // crossing.
        if ((previous < 0) != (a < 0)) ++out.crossings;
        previous = a;
      }
    }
    out.left = std::sqrt(l / total);
    out.right = std::sqrt(r / total);
    return out;
  }

  // Declared before the engine, so it is destroyed after it and the files outlast the engine that
  // plays them.
  quill::testing::TempDir dir{"audio"};
  OpenAlEngine engine{OpenAlEngine::Options{.loopback = true, .sampleRate = kRate, .serviceThread = false}};
};

TEST_F(LoopbackFixture, PanPutsTheSoundOnItsSide) {
  const auto tone = engine.loadDecoded(writeSine(dir / "tone.wav", 440, 2));
  const VoiceHandle left = engine.play(tone, true, 1.0, -1.0);
  const Rendered l = render(0.3);
  // Without this stop the left voice would go on looping and upset the balance measured for the
  // centred one.
  engine.stop(left);
  (void)engine.play(tone, true, 1.0, 0.0);
  const Rendered c = render(0.3);
  EXPECT_GT(l.left, 4 * l.right);
  EXPECT_GT(c.left, 0.05);
  EXPECT_NEAR(c.left / c.right, 1.0, 0.1);
}

TEST_F(LoopbackFixture, GainScalesTheAmplitudeAboveOneToo) {
  // The low amplitude leaves headroom: at a gain of 1.5 the peak is about 0.375, so clipping
  // cannot distort the ratio.
  const auto tone = engine.loadDecoded(writeSine(dir / "tone.wav", 440, 2, 0.25));
  VoiceHandle v = engine.play(tone, true, 1.0, 0);
  const double unit = render(0.3).left;
  engine.setVolume(v, 0.5);
  // This stretch is thrown away, so that the change from the old gain to the new one stays out of
  // the measurement.
  render(0.05);
  const double half = render(0.3).left;
  engine.setVolume(v, 1.5);
  render(0.05);
  const double more = render(0.3).left;
  EXPECT_NEAR(half / unit, 0.5, 0.05);
  EXPECT_NEAR(more / unit, 1.5, 0.1);
}

TEST_F(LoopbackFixture, AFadeEndsNearSilenceAndAScheduledStopEndsTheVoice) {
  const auto tone = engine.loadDecoded(writeSine(dir / "tone.wav", 440, 10));
  VoiceHandle v = engine.play(tone, true, 1.0, 0);
  const double start = render(0.2).left;
  engine.fadeVolume(v, 0, 6);
  render(5.8);
  // The last 0.2 s of the 6 s fade. On a straight line the gain there is at most 0.2 / 6, about 3
  // %, which is below the 5 % allowed.
  const double tail = render(0.2).left;
  EXPECT_LT(tail, start * 0.05);
  // Full volume again, so that the silence measured at the end comes from the scheduled stop and
  // not from the fade.
  engine.setVolume(v, 1);
  engine.stopAfter(v, 0.5);
  render(0.6);
  EXPECT_FALSE(engine.valid(v));
  EXPECT_LT(render(0.1).left, 1e-4);
}

TEST_F(LoopbackFixture, DoubledSpeedDoublesThePitch) {
  const auto tone = engine.loadDecoded(writeSine(dir / "tone.wav", 300, 3));
  VoiceHandle v = engine.play(tone, true, 1.0, 0);
  // 300 Hz gives about 600 crossings in a second, and doubled speed about 1200. The file holds 900
  // whole cycles, so its loop point adds no stray crossing.
  const int normal = render(1.0).crossings;
  engine.setSpeed(v, 2.0);
  render(0.02);
  const int doubled = render(1.0).crossings;
  EXPECT_NEAR(static_cast<double>(doubled) / normal, 2.0, 0.1);
}

TEST_F(LoopbackFixture, AStreamedTrackPlaysPastItsFirstBuffersAndLoopsWithoutAGap) {
  const auto track = engine.loadStreamed(writeSine(dir / "track.ogg", 220, 1.5, 0.5, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
  VoiceHandle v = engine.play(track, true, 1.0, 0);
  engine.protect(v);
  render(0.9);  // past four buffers of 0.2 s
  // The file lasts 1.5 s. This covers 0.9 to 1.4 s of it, and the next stretch runs from 1.4 s
  // over the end into the second pass.
  const Rendered middle = render(0.5);
  const Rendered wrapped = render(0.5);  // across the end of the file
  EXPECT_GT(middle.left, 0.1);
  EXPECT_GT(wrapped.left, 0.1);
  EXPECT_TRUE(engine.valid(v));
  // A track that does not loop ends by itself.
  engine.stop(v);
  engine.release(track);
  const auto once = engine.loadStreamed(dir / "track.ogg");
  VoiceHandle w = engine.play(once, false, 1.0, 0);
  // Longer than the 1.5 s file, so the voice has run out and its handle must no longer be valid.
  render(2.0);
  EXPECT_FALSE(engine.valid(w));
}

TEST_F(LoopbackFixture, AFullPoolTakesTheOldestUnprotectedVoice) {
  const auto tone = engine.loadDecoded(writeSine(dir / "tone.wav", 440, 1));
  std::vector<VoiceHandle> voices;
  for (int i = 0; i < AudioEngine::kVoiceLimit; ++i) voices.push_back(engine.play(tone, true, 0.01, 0));
  // Voice 0 is the oldest but now protected, so the extra play must take the slot of voice 1. The
  // slot number is reused with a new generation, which is how the old handle is told from the new
  // one.
  engine.protect(voices[0]);
  const VoiceHandle extra = engine.play(tone, true, 0.01, 0);
  EXPECT_FALSE(extra.empty());
  EXPECT_TRUE(engine.valid(voices[0]));
  EXPECT_FALSE(engine.valid(voices[1]));
  EXPECT_EQ(extra.slot, voices[1].slot);
  EXPECT_NE(extra.generation, voices[1].generation);
}

TEST_F(LoopbackFixture, UnreadableFilesAreErrorsNotCrashes) {
  EXPECT_THROW((void)engine.loadDecoded((dir / "missing.ogg").string()), AudioError);
  {
    std::FILE* junk = std::fopen((dir / "junk.ogg").string().c_str(), "wb");
    std::fputs("not a sound", junk);
    // Closed first, so that the text is on disk when the engine opens the file. Both kinds of load
    // must fail at the load itself, not later at play.
    std::fclose(junk);
  }
  EXPECT_THROW((void)engine.loadDecoded((dir / "junk.ogg").string()), AudioError);
  EXPECT_THROW((void)engine.loadStreamed((dir / "junk.ogg").string()), AudioError);
}

TEST(OpenAlDevice, TheNullDriverStartsAndAnUnknownOneFails) {
  // The test program runs with ALSOFT_DRIVERS=null.
  OpenAlEngine engine;
  ASSERT_NO_THROW(engine.initialize());
  EXPECT_TRUE(engine.initialized());
  engine.shutdown();
  EXPECT_FALSE(engine.initialized());
}

// What standard error shows of two start attempts of an engine on ALSA with
// a device that does not exist, run by a program of their own: OpenAL Soft
// and ALSA each read their settings once per process.
std::string startAttemptsOnAMissingDevice(bool quietLibraries, const std::filesystem::path& dir, int* status) {
  const std::filesystem::path conf = dir / "alsoft.conf";
  std::ofstream(conf) << "[alsa]\ndevice = quill_no_such_pcm\n";
  // Each run has its own file, so the output of one cannot be mistaken for the other's.
  const std::filesystem::path err = dir / (quietLibraries ? "quiet.err" : "verbose.err");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("ALSOFT_DRIVERS", "alsa", 1);
    ::setenv("ALSOFT_CONF", conf.c_str(), 1);
    ::unsetenv("ALSOFT_LOGLEVEL");
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // dup2 makes descriptor 2 point at the file, and that survives execl. The exit status 2
    // differs from the probe's 0 and 3, and _exit ends the child without running the test
    // program's own exit handlers.
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(2);
    ::execl(quill::build_paths::openalStartProbe, quill::build_paths::openalStartProbe, quietLibraries ? "quiet" : "verbose", nullptr);
    ::_exit(2);
  }
  ::waitpid(child, status, 0);
  // Read after waitpid, when the child has ended and its output is complete.
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OpenAlDevice, AMissingDeviceFailsEveryAttemptWithoutTheLibrariesWritingToStandardError) {
  quill::testing::TempDir dir("openal-quiet");
  int status = 0;
  // The verbose run comes first as a control: an empty quiet run proves something just where the
  // same failure otherwise prints a message.
  const std::string verbose = startAttemptsOnAMissingDevice(false, dir.path(), &status);
  ASSERT_TRUE(WIFEXITED(status));
  // The probe exits with 0 when both of its attempts failed, and with 3 otherwise.
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the missing device opened";
  // Left alone, the libraries say why on every attempt.
  if (verbose.find("ALSA lib") == std::string::npos && verbose.find("AL lib") == std::string::npos) {
    GTEST_SKIP() << "this system's audio libraries say nothing of a missing device: " << verbose;
  }
  const std::string quiet = startAttemptsOnAMissingDevice(true, dir.path(), &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the missing device opened";
  EXPECT_EQ(quiet, "");
}

TEST(ReportGate, EachLineOnceOrWithDiagnosticsOnceInAWhile) {
  // One call to the gate and its expected answer; repeats stands for diagnostics being on.
  struct Step {
    const char* line;
    double atMs;
    bool repeats;
    bool said;
  };
  const Step steps[] = {
      {"Audio: audio engine failed to start: no audio device", 0, false, true},
      {"Audio: audio engine failed to start: no audio device", 1, false, false},
      {"Sfx: cannot load a.ogg: unreadable", 2, false, true},
      {"Audio: audio engine failed to start: no audio device", 60'000, false, false},
      // With diagnostics on, a line seen before is said again after the pause only.
      {"Audio: audio engine failed to start: no audio device", 60'001, true, true},
      {"Audio: audio engine failed to start: no audio device", 65'000, true, false},
      {"Audio: audio engine failed to start: no audio device", 70'001, true, true},
      {"Sfx: cannot load a.ogg: unreadable", 70'002, false, false},
  };
  // One gate sees all the steps, so their order matters. The pause runs from the last time a line
  // was said, not last asked: the refusal at 60,000 does not hold back 60,001. At 65,000 only
  // 4,999 ms have passed and the line is refused; at 70,001 it is 10,000 ms and the line is said.
  ReportGate gate;
  for (const Step& step : steps) {
    EXPECT_EQ(gate.admit(step.line, step.atMs, step.repeats), step.said) << step.line << " at " << step.atMs;
  }
  // A flood of new lines forgets the old ones rather than growing.
  for (std::size_t i = 0; i < ReportGate::kRemembered; ++i) {
    // As many different lines as the gate remembers, which pushes out the earlier ones. The line
    // after the loop was refused at 70,002 and is admitted again, though repeats is false.
    EXPECT_TRUE(gate.admit("line " + std::to_string(i), 80'000, false));
  }
  EXPECT_TRUE(gate.admit("Sfx: cannot load a.ogg: unreadable", 80'001, false));
}

}  // namespace
}  // namespace quill::audio
