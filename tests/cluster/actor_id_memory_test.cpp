/*
 * Checks ActorIdMemory against a std::map fed the same writes, then checks that clear() empties it
 * and leaves it usable. Both tests read back through size(), contains() and find(), which must
 * answer null for an id it does not hold.
 */
#include "sim/server/actor_id_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace quill::sim {
namespace {

TEST(ActorIdMemory, EachIdKeepsTheLastValueSetForItThroughACrowdsGrowth) {
  // Ids arrive in no order and some again, as a crowd's players cross a
  // viewer's edge; a plain map says what each must read.
  ActorIdMemory<std::uint32_t> memory;
  std::map<std::string, std::uint32_t> plain;
  std::uint64_t seed = 7;
  for (int i = 0; i < 5000; ++i) {
    // The fixed seed and wrapping unsigned arithmetic give the same ids and values on each run;
    // 5000 draws from 1500 names must repeat some.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::string id = "player-" + std::to_string((seed >> 33) % 1500);
    const auto value = static_cast<std::uint32_t>(seed >> 20);
    // Taken before plain[id] is written below, which would make each id look old.
    const bool fresh = !plain.contains(id);
    EXPECT_EQ(memory.set(id, value), fresh) << id;
    plain[id] = value;
  }
  ASSERT_EQ(memory.size(), plain.size());
  for (const auto& [id, value] : plain) {
    const std::uint32_t* kept = memory.find(id);
    ASSERT_NE(kept, nullptr) << id;
    EXPECT_EQ(*kept, value) << id;
  }
  // The modulus stops at 1499, so this id was never set.
  EXPECT_FALSE(memory.contains("player-1500"));
  EXPECT_EQ(memory.find("someone else"), nullptr);
}

TEST(ActorIdMemory, AClearedMemoryForgetsEveryIdAndTakesThemAgain) {
  ActorIdMemory<std::uint64_t> memory;
  for (int i = 0; i < 300; ++i) memory.set("a" + std::to_string(i), static_cast<std::uint64_t>(i) << 40);
  memory.clear();
  EXPECT_EQ(memory.size(), 0U);
  for (int i = 0; i < 300; ++i) EXPECT_FALSE(memory.contains("a" + std::to_string(i))) << i;
  EXPECT_TRUE(memory.set("a17", 3));
  ASSERT_NE(memory.find("a17"), nullptr);
  EXPECT_EQ(*memory.find("a17"), 3U);
  EXPECT_FALSE(memory.contains("a18"));
}

}  // namespace
}  // namespace quill::sim
