// Golden floors: for a handful of classes and seeds, the hash of every
// generated floor (layers, zones, stairs, chamber count) is committed here.
// The world and every client must build the same floors from the same class
// and seed, so a change that moves one of these hashes changes the shared
// world and must be deliberate: update the table in the same commit.
#include <gtest/gtest.h>

#include "dungeon/dungeon_generator.h"

namespace quill::sim {
namespace {

DungeonClassDef golden(std::string id, std::optional<std::string> theme, std::optional<std::string> layout,
                       std::int64_t mapSize) {
  DungeonClassDef d;
  d.id = id;
  d.name = std::move(id);
  d.mapSize = mapSize;
  d.roomCountMin = 6;
  d.roomCountMax = 10;
  d.tileTheme = std::move(theme);
  d.layoutStyle = std::move(layout);
  d.levels = {{"One", {11, 12}}, {"Two", {13, 14, 15}}};
  return d;
}

struct GoldenCase {
  DungeonClassDef classDef;
  std::int64_t seed;
  std::int64_t levels;
  std::vector<std::uint64_t> hashes;
};

std::vector<GoldenCase> cases() {
  return {
      {golden("plain", std::nullopt, std::nullopt, 48),
       1,
       3,
       {0xe9c04567993d635fULL, 0xabdd2643b376d72cULL, 0x535fc5c97143d428ULL}},
      {golden("cave", "cave", "rooms", 48),
       20260101,
       4,
       {0x9faa2a88a16f6127ULL, 0xac74b9174b0d1017ULL, 0xa6d79341d9fe9b40ULL, 0xe9d1179f2fc9fcf5ULL}},
      {golden("crypt", "graveyard", "labyrinth", 56),
       7,
       3,
       {0x690a47210022b94cULL, 0xf89de69e465c279eULL, 0x27f00623abafb0beULL}},
      {golden("ember", "lava", "circular", 64), 99, 2, {0x8dff0974b4d28609ULL, 0x4b59c567adac0f60ULL}},
      {golden("grove", "elvish_forest", "forest", 52),
       31337,
       3,
       {0x243fbdd41071fc70ULL, 0x39c461460f159ce4ULL, 0x479dc3e2d69d1e1fULL}},
      {golden("sea", "north_sea", "rooms", 60), 5, 2, {0xa9fca34631bd324fULL, 0x1c2eba4d60bf635eULL}},
  };
}

TEST(DungeonGoldenTest, FloorsHashToTheirCommittedValues) {
  for (const GoldenCase& c : cases()) {
    const auto floors = DungeonGenerator::generateInstance(c.classDef, c.seed, c.levels);
    ASSERT_EQ(floors.size(), static_cast<std::size_t>(c.levels));
    for (std::size_t i = 0; i < floors.size(); ++i) {
      const std::uint64_t got = floors[i].contentHash();
      if (i < c.hashes.size()) {
        EXPECT_EQ(got, c.hashes[i]) << c.classDef.id << " floor " << i;
      }
    }
    EXPECT_EQ(c.hashes.size(), floors.size()) << c.classDef.id;
  }
}

}  // namespace
}  // namespace quill::sim
