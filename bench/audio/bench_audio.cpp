// Goal: the sound side's work under 5% of one core while 48 voices play,
// with no underrun. The mixing benchmark renders one second of stereo at
// 48 kHz for each iteration, so its time per iteration over one second is
// the share of a core; the service pass (fades, stream refills) runs every
// 5 ms as the engine's own thread would.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "audio/openal_engine.h"
#include "audio/sfx_event_mapper.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"

namespace {

using namespace quill::audio;

// Writes a quiet sine as interleaved samples and returns the path for the engine to load. The
// phase advances per sample, not per frame, so a stereo file sounds at twice the pitch of a mono
// one.
std::string writeTone(const std::filesystem::path& path, int channels, double seconds, int format) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  const auto frames = static_cast<std::size_t>(seconds * info.samplerate);
  std::vector<float> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.2F * std::sin(static_cast<float>(i) * 0.031F);
  // Offsets count frames, hence the factor of channels into the buffer. One second is 44100
  // frames: ten chunks of 4096 and a last one of 3140.
  for (std::size_t at = 0; at < frames; at += 4096) {
    sf_writef_float(file, samples.data() + at * channels,
                    static_cast<sf_count_t>(std::min<std::size_t>(4096, frames - at)));
  }
  // Closing completes the file, so it must happen before the engine opens the returned path.
  sf_close(file);
  return path.string();
}

void BM_Mix48VoicesAndStreamedMusic(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "quill-bench-audio";
  std::filesystem::create_directories(dir);
  // With the service thread off, the loop below has to call service itself, which puts that work
  // inside the measured time.
  OpenAlEngine engine(OpenAlEngine::Options{.loopback = true, .sampleRate = 48000, .serviceThread = false});
  engine.initialize();
  engine.setMaxVoices(AudioEngine::kVoiceLimit);
  const auto effect = engine.loadDecoded(writeTone(dir / "effect.wav", 1, 1.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  const auto music = engine.loadStreamed(writeTone(dir / "music.ogg", 2, 20.0, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
  const VoiceHandle track = engine.play(music, true, 0.5, 0);
  engine.protect(track);
  // Starts at 1 because the music already holds one voice. The last argument runs from -1 to 1 in
  // nine steps: i = 4 gives 0, i = 8 gives 1 and i = 9 gives -1.
  for (int i = 1; i < AudioEngine::kVoiceLimit; ++i) {
    const VoiceHandle v = engine.play(effect, true, 0.2, (i % 9 - 4) / 4.0);
    // Gives each voice its own speed, from 0.952 at i = 1 through about 1.0 at i = 25.
    engine.setSpeed(v, 0.95 + 0.002 * i);
  }
  std::vector<float> block(240 * 2);
  for (auto _ : state) {
    for (int k = 0; k < 200; ++k) {  // 200 blocks of 5 ms: one second
      engine.service();
      engine.renderLoopback(block.data(), 240);
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["voices"] = engine.playingVoices();
  // The rate divides by elapsed seconds and the inversion flips it, leaving 100 * seconds /
  // iterations. A hundred iterations in 3 s give 1 / 3, inverted to 3 percent.
  state.counters["core_share_pct"] = benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(dir);
}
// Real time makes the rate above count wall time instead of the CPU time of this thread.
BENCHMARK(BM_Mix48VoicesAndStreamedMusic)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fixed world whose answers cost next to nothing, so the timing is mostly that of the mapper.
class BusyWorld final : public SfxWorldView {
 public:
  std::string localActorId() const override { return "me"; }
  std::optional<SfxPos> listener() const override { return SfxPos{100, 50, 50}; }
  std::optional<SfxPos> actorPos(const std::string& id) const override {
    return id == "me" ? listener() : std::optional(SfxPos{100, 52, 49});
  }
  std::optional<std::string> entityName(std::int64_t id) const override {
    static const std::string names[] = {"Frost Wolf", "Skeleton Archer", "Cave Beetle", "Bog Hag"};
    // The four names fall into different families and reach flesh, bone and shell hits. Ids must
    // not be negative, since the remainder indexes the array.
    return names[id % 4];
  }
  // Spreads monsters from 45 to 54, on both sides of the listener's 50.
  std::optional<SfxPos> entityPos(std::int64_t id) const override { return SfxPos{100, 45.0 + id % 10, 48}; }
  bool isFemale(const std::string&) const override { return false; }
  std::optional<std::pair<std::int32_t, std::int32_t>> tileGidsAt(std::int64_t, std::int64_t,
                                                                  std::int64_t) const override {
    // Ground 3903 with no item is "grass" to FootstepSurface.
    return std::pair{3903, 0};
  }
};

// A busy fight's batch: forty monsters hit, ten killed, twenty players
// stepping and the hero hurt, mapped to cues event by event.
void BM_MapABusyFightsEvents(benchmark::State& state) {
  BusyWorld world;
  SfxEventMapper mapper(world);
  std::vector<quill::sim::SimEvent> batch;
  for (int i = 0; i < 40; ++i) {
    // Every third monster takes fire, 14 of the 40, and the rest physical damage.
    batch.emplace_back(
        quill::sim::EntityDamagedEvent{.entityId = i, .damageDealt = 12, .element = i % 3 ? "physical" : "fire"});
  }
  for (int i = 0; i < 10; ++i) batch.emplace_back(quill::sim::EntityKilledEvent{.entityId = i, .actorId = "me"});
  for (int i = 0; i < 20; ++i) {
    batch.emplace_back(
        quill::sim::MoveStartedEvent{.actorId = "p" + std::to_string(i), .floorId = 100, .toX = 50 + i % 5, .toY = 51});
  }
  batch.emplace_back(
      quill::sim::ActorDamagedEvent{.actorId = "me", .damageDealt = 20, .hp = 80, .maxHp = 100, .sourceEntityId = 3});
  std::size_t cues = 0;
  for (auto _ : state) {
    // Adding up the sizes uses each result, and DoNotOptimize after the loop keeps the sum from
    // being dropped.
    for (const auto& event : batch) cues += mapper.cuesFor(event).size();
  }
  // Counts events, 71 per iteration, so the reported rate is events per second and not batches.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.size()));
  benchmark::DoNotOptimize(cues);
}
BENCHMARK(BM_MapABusyFightsEvents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
