#pragma once
// The one way rules draw random numbers: an injected source. A world built
// with a SeededRandom replays the same draws on every run and compiler; the
// default source is seeded from the platform once and is for live play only.
#include <cstdint>

namespace quill::sim {

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [0, 1).
  [[nodiscard]] virtual double nextDouble() = 0;
  // Uniform in [0, bound); 0 for a bound below 1.
  [[nodiscard]] virtual std::int64_t nextInt(std::int64_t bound) = 0;
};

// xoshiro256** over a splitmix64-expanded seed: fixed arithmetic, so a seed
// gives the same sequence everywhere (no std:: distributions involved).
class SeededRandom : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed);
  [[nodiscard]] double nextDouble() override;
  [[nodiscard]] std::int64_t nextInt(std::int64_t bound) override;
  [[nodiscard]] std::uint64_t nextU64();

 private:
  std::uint64_t _s[4];
};

// A SeededRandom whose seed comes from std::random_device, unless a test
// fixed the seeds below.
class DefaultRandom : public SeededRandom {
 public:
  DefaultRandom();
};

// Tests look inside through these.
// For tests, to replay a failure: once a base is fixed, every DefaultRandom
// made afterwards is seeded from the base, the current stream and how many
// were made in that stream before it, so the worlds, fights and drops a test
// builds without a source of its own roll the same on every run. A stream is
// begun per test (its key from the test's name), so one test draws the same
// alone or among the others. The live program never fixes a base and keeps
// its device seeds.
void fixDefaultRandomSeeds(std::uint64_t base);
void beginDefaultRandomStream(std::uint64_t key);

}  // namespace quill::sim
