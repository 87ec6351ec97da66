// Linked into every test program: the random sources a test does not inject
// (a world's combat, loot and weather rolls, a server's seeds) are seeded from
// a fixed base instead of the device, so a failure replays. QUILL_TEST_SEED
// picks another base; a failed test names the base it ran with.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/core/random.h"

namespace {

constexpr std::uint64_t kDefaultTestSeed = 20260101;

std::uint64_t readSeed() {
  const char* text = std::getenv("QUILL_TEST_SEED");
  if (text == nullptr || *text == '\0') return kDefaultTestSeed;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  // A mistyped seed would silently replay some other run: refuse it.
  if (errno != 0 || end == text || *end != '\0' || *text == '-') {
    std::fprintf(stderr, "QUILL_TEST_SEED=\"%s\" is not an unsigned 64-bit number\n", text);
    std::exit(2);
  }
  return static_cast<std::uint64_t>(value);
}

// FNV-1a: a test's stream key must not change between runs or builds.
std::uint64_t keyOf(const std::string& name) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char c : name) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

class SeedListener : public ::testing::EmptyTestEventListener {
 public:
  explicit SeedListener(std::uint64_t seed) : _seed(seed) {}

  void OnTestStart(const ::testing::TestInfo& info) override {
    quill::sim::beginDefaultRandomStream(keyOf(std::string(info.test_suite_name()) + "." + info.name()));
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (info.result() == nullptr || !info.result()->Failed()) return;
    std::printf("[  SEED    ] %s.%s ran with QUILL_TEST_SEED=%llu\n", info.test_suite_name(), info.name(),
                static_cast<unsigned long long>(_seed));
    std::fflush(stdout);
  }

 private:
  std::uint64_t _seed;
};

// Before main: a test program's own main may build worlds before its tests run.
const bool kSeeded = [] {
  const std::uint64_t seed = readSeed();
  quill::sim::fixDefaultRandomSeeds(seed);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SeedListener(seed));
  return true;
}();

}  // namespace
