/*
 * Turns a 64-bit seed into a repeatable stream of draws. The constructor spreads the seed over the
 * state words, nextU64 steps them, and nextDouble and nextInt shape its output. DefaultRandom gets
 * its seed from deviceSeed, which reads settings shared by the whole process.
 */
#include "sim/core/random.h"

#include <atomic>
#include <random>

namespace quill::sim {
namespace {

std::uint64_t splitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// Atomics: servers under test build their sources on their own threads.
std::atomic<bool> fixedSeeds{false};
std::atomic<std::uint64_t> fixedBase{0};
std::atomic<std::uint64_t> streamKey{0};
std::atomic<std::uint64_t> madeInStream{0};

std::uint64_t deviceSeed() {
  if (fixedSeeds.load()) {
    std::uint64_t key = streamKey.load();
    std::uint64_t x = fixedBase.load() ^ splitMix(key);
    // fetch_add hands each source its own number: the third one in a stream adds 2.
    x += madeInStream.fetch_add(1);
    return splitMix(x);
  }
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
}

}  // namespace

SeededRandom::SeededRandom(std::uint64_t seed) {
  for (auto& word : _s) word = splitMix(seed);
}

std::uint64_t SeededRandom::nextU64() {
  const std::uint64_t result = rotl(_s[1] * 5, 7) * 9;
  const std::uint64_t t = _s[1] << 17;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = rotl(_s[3], 45);
  return result;
}

double SeededRandom::nextDouble() {
  // Dropping 11 bits leaves 53, which a double holds exactly; the largest result is 1 - 2^-53.
  return static_cast<double>(nextU64() >> 11) * 0x1.0p-53;
}

std::int64_t SeededRandom::nextInt(std::int64_t bound) {
  if (bound < 1) return 0;
  const auto b = static_cast<std::uint64_t>(bound);
  // Rejection keeps the draw uniform for bounds that do not divide 2^64.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % b);
  // For a bound of 10 the limit is a multiple of 10 that leaves out only the top six values, and
  // those are drawn again.
  std::uint64_t v = nextU64();
  while (v >= limit) v = nextU64();
  return static_cast<std::int64_t>(v % b);
}

DefaultRandom::DefaultRandom() : SeededRandom(deviceSeed()) {}

void fixDefaultRandomSeeds(std::uint64_t base) {
  // The base goes in before the flag, so a thread that sees the flag also sees the base.
  fixedBase.store(base);
  fixedSeeds.store(true);
}

void beginDefaultRandomStream(std::uint64_t key) {
  streamKey.store(key);
  madeInStream.store(0);
}

}  // namespace quill::sim
