#pragma once
// The world of one server shard with every source it draws on: seeded random
// sources and a clock that advances with the ticks, so that the same seed,
// origin and intents give the same world wherever it runs (the server, a
// replay, a test).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/server/headless_world_sim_harness.h"

namespace quill::sim {

struct CoopWorldContent;
class HeadlessActor;

// Wall time as the world sees it: the origin plus 50 ms per tick.
class TickClock final : public Clock {
 public:
  TickClock(std::int64_t originMs, const std::int64_t* tickCount) : _originMs(originMs), _tick(tickCount) {}
  [[nodiscard]] Timestamp now() const override;
  void follow(const std::int64_t* tickCount) noexcept { _tick = tickCount; }

 private:
  std::int64_t _originMs;
  const std::int64_t* _tick;
};

class ShardWorld {
 public:
  // Throws what building the floors throws (a content error).
  ShardWorld(const CoopWorldContent& content, std::uint64_t seed, std::int64_t originMs);

  [[nodiscard]] HeadlessWorldSimHarness& harness() noexcept { return *_harness; }
  [[nodiscard]] HeadlessDungeonState& world() noexcept { return _harness->world(); }
  [[nodiscard]] const HeadlessDungeonState& world() const noexcept { return _harness->world(); }
  [[nodiscard]] std::uint64_t seed() const noexcept { return _seed; }
  [[nodiscard]] std::int64_t originMs() const noexcept { return _originMs; }
  [[nodiscard]] std::int64_t tick() const noexcept;

  // The routes the server adds to the facade (chat and its commands, the
  // merchant's carts and sales) and the seasonal calendar its world keeps.
  static void installServerRoutes(MutableWorldSim& sim);

 private:
  std::uint64_t _seed;
  std::int64_t _originMs;
  std::int64_t _tickMirror = 0;  // read by the clock before the world exists
  SeededRandom _random;
  SeededRandom _lootRandom;
  SeededRandom _weatherRandom;
  std::unique_ptr<TickClock> _clock;
  std::unique_ptr<HeadlessWorldSimHarness> _harness;
};

// A hash of what the world holds that play can change: the clock, every
// actor's place, vitals, purse and bag, every monster's place and health.
[[nodiscard]] std::uint64_t worldStateHash(const HeadlessDungeonState& world);
[[nodiscard]] std::string worldStateHashText(std::uint64_t hash);

}  // namespace quill::sim
