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

// A SeededRandom whose seed comes from std::random_device.
class DefaultRandom : public SeededRandom {
 public:
  DefaultRandom();
};

}  // namespace quill::sim
