// Floor identifiers, lands, instance floor blocks and tile metrics.
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/map/floor_ids.h"

namespace quill::sim {
namespace {

// These tests pin the arithmetic of floor ids. A land's surface lies on a multiple of 100, with up
// to ten floors above it and ten below, the lower ones written as negative ids. Ids from -1000
// downward belong to instances, handed out in blocks of sixteen. LocateCase holds one id with the
// land and offset it should resolve to, and the remaining tests cover labels, argument errors,
// keys and tile distances.
struct LocateCase {
  std::int64_t floorId;
  const char* land;  // nullptr: no land
  std::int32_t offset;
};

TEST(LandsTest, LocateTable) {
  // A positive id is surface plus height, so 110 is mainland +10 and 111 is nowhere. A negative id
  // is depth below a land's start: -1 is mainland -1, -110 is kemet -10. -100 would be depth zero
  // and names no land. INT64_MIN has no positive counterpart, so it must be refused without being
  // negated.
  const LocateCase cases[] = {
      {100, "mainland", 0},    {110, "mainland", 10},   {111, nullptr, 0}, {101, "mainland", 1},
      {-1, "mainland", -1},    {-10, "mainland", -10},  {-11, nullptr, 0}, {-110, "kemet", -10},
      {-100, nullptr, 0},      {-1000, nullptr, 0},     {500, nullptr, 0}, {400, "vozavuzovo", 0},
      {399, nullptr, 0},       {99, nullptr, 0},        {0, nullptr, 0},   {-301, "vozavuzovo", -1},
      {INT64_MIN, nullptr, 0}, {INT64_MAX, nullptr, 0},
  };
  for (const auto& c : cases) {
    const auto located = Lands::locate(c.floorId);
    if (c.land == nullptr) {
      EXPECT_FALSE(located) << c.floorId;
      continue;
    }
    ASSERT_TRUE(located) << c.floorId;
    EXPECT_EQ(located->land->id, c.land) << c.floorId;
    EXPECT_EQ(located->offset, c.offset) << c.floorId;
  }
}

TEST(LandsTest, AltitudeLabelsAndSurfaces) {
  EXPECT_EQ(Lands::altitudeOf(200), 200);
  EXPECT_EQ(Lands::altitudeOf(201), 201);
  // One floor below kemet: surface 200 minus 1 gives 199, although the id itself is negative.
  EXPECT_EQ(Lands::altitudeOf(-101), 199);
  EXPECT_EQ(Lands::altitudeOf(-1000), std::nullopt);
  EXPECT_EQ(Lands::offsetLabel(0), "0");
  EXPECT_EQ(Lands::offsetLabel(-3), "-3");
  EXPECT_EQ(Lands::offsetLabel(3), "+3");
  EXPECT_EQ(Lands::labelFor(202), "Kemet +2");
  EXPECT_EQ(Lands::labelFor(300), "Niflheim 0");
  EXPECT_EQ(Lands::labelFor(100), "Quill Watch 0");
  EXPECT_EQ(Lands::floorIdFor(*Lands::byId("niflheim")), 300);
  EXPECT_THROW((void)Lands::floorIdFor(Land{"far", "Far", 9}), std::out_of_range);
  // Ids match by exact case; "Kemet" is the name shown in labels, not the id.
  EXPECT_EQ(Lands::byId("Kemet"), nullptr);
  EXPECT_EQ(Lands::byIndex(3)->id, "vozavuzovo");
  EXPECT_EQ(Lands::mainland().toString(), "Land(mainland)");
}

TEST(InstanceFloorIdsTest, BlocksOfSixteen) {
  // Block seq starts at -1000 - 16 * seq and counts down, so seq 1 begins at -1016.
  EXPECT_EQ(InstanceMiniShard::allocateFloorIds(3, 1), (std::vector<std::int64_t>{-1016, -1017, -1018}));
  EXPECT_EQ(InstanceMiniShard::allocateFloorIds(16, 0).back(), -1015);
  // -1000 is taken and the first block would need it, so the next block is used.
  EXPECT_EQ(InstanceMiniShard::nextExclusiveFloorIds(2, {-1000}), (std::vector<std::int64_t>{-1016, -1017}));
  // Only the ids actually needed must be free: two levels take -1000 and -1001, so -1002 and -1003
  // do not rule out the block.
  EXPECT_EQ(InstanceMiniShard::nextExclusiveFloorIds(2, {-1002, -1003}), (std::vector<std::int64_t>{-1000, -1001}));
  EXPECT_EQ(InstanceMiniShard::idFor("cave", 42), "inst_cave_42");
  EXPECT_TRUE(isInstanceFloorId(-1000));
  EXPECT_FALSE(isInstanceFloorId(-999));
}

TEST(InstanceFloorIdsTest, ArgumentErrorsNameTheirArgument) {
  const std::pair<std::int64_t, std::int64_t> bad[] = {{0, 0}, {17, 0}, {3, -1}};
  const char* messages[] = {"levelCount: must be 1..16", "levelCount: must be 1..16", "seq: must be >= 0"};
  for (int i = 0; i < 3; ++i) {
    try {
      (void)InstanceMiniShard::allocateFloorIds(bad[i].first, bad[i].second);
      // Reached only when nothing was thrown.
      FAIL() << i;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), messages[i]);
    }
  }
  // Sixteen times this seq would overflow 64 bits, so it must be refused before the ids are
  // computed.
  EXPECT_THROW((void)InstanceMiniShard::allocateFloorIds(1, INT64_MAX), std::invalid_argument);
}

TEST(FloorRuntimeKeyTest, TextAndHash) {
  EXPECT_EQ((FloorRuntimeKey{100, "a"}.toString()), "FloorRuntimeKey(100, a)");
  EXPECT_EQ(FloorRuntimeKeyHash{}(FloorRuntimeKey{1, "a"}), FloorRuntimeKeyHash{}(FloorRuntimeKey{1, "a"}));
}

TEST(TileMetricsTest, ChebyshevAndTheForge) {
  // The larger of the two axis distances: 3 and 5 give 5.
  EXPECT_EQ(tileChebyshev(0, 0, 3, -5), 5);
  EXPECT_TRUE(CityOutdoors::isNearHolyForge(87, 95));
  EXPECT_TRUE(CityOutdoors::isNearHolyForge(94, 99));
  EXPECT_FALSE(CityOutdoors::isNearHolyForge(86, 95));
  EXPECT_FALSE(CityOutdoors::isNearHolyForge(90, 100));
}

}  // namespace
}  // namespace quill::sim
