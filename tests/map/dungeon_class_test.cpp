// Dungeon class records and the load-time check that keeps broken classes
// out of the instance generator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dungeon/dungeon_class.h"
#include "imports/content_json.h"

namespace quill::sim {
namespace {

// The tests parse small JSON records into DungeonClassDef and look for one of three outcomes: a
// value defaulted or clamped, a ContentError, or a class that loads but names its fault through
// generationProblem. read() supplies a sound one-level "cave" record and splices extra in before
// the closing brace, so extra must be empty or begin with a comma. The last test passes such
// records through DungeonClasses, whose static calls share one registry.
DungeonClassDef read(const std::string& extra) {
  return DungeonClassDef::fromJson(
      Json::parse(R"({"id": "cave", "levels": [{"name": "I", "creatureIds": [5, 6.7]}])" + extra + "}"));
}

TEST(DungeonClassTest, DefaultsAndClamps) {
  const DungeonClassDef d = read("");
  EXPECT_EQ(d.mapSize, 48);
  EXPECT_EQ(d.roomCountMin, 8);
  EXPECT_EQ(d.roomCountMax, 12);
  EXPECT_EQ(d.monstersPerZone, 6);
  EXPECT_EQ(d.maxCapacity, 5);
  EXPECT_EQ(d.timeoutSeconds, 300);
  EXPECT_EQ(d.minimumLevel, 1);
  EXPECT_EQ(d.completionCooldownSeconds, 0);
  EXPECT_EQ(d.bossCreatureId, std::nullopt);
  EXPECT_EQ(d.tileTheme, std::nullopt);
  // The fraction is cut off, not rounded: 6.7 becomes 6.
  EXPECT_EQ(d.levels[0].creatureIds, (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(d.levels[0].zoneCount(), 2u);
  // Three fields are out of range at once, and the record still loads with each pulled into its
  // range; this line reads only the capacity, raised from 0 to 1.
  EXPECT_EQ(read(R"(, "maxCapacity": 0, "minimumLevel": 2000, "timeoutSeconds": -5)").maxCapacity, 1);
  EXPECT_EQ(read(R"(, "maxCapacity": 5000)").maxCapacity, 999);
  EXPECT_EQ(read(R"(, "minimumLevel": 2000)").minimumLevel, 1000);
  EXPECT_EQ(read(R"(, "minimumLevel": 0)").minimumLevel, 1);
  EXPECT_EQ(read(R"(, "timeoutSeconds": -5)").timeoutSeconds, 0);
  EXPECT_EQ(read(R"(, "timeoutSeconds": 40000000)").timeoutSeconds, 31536000);
  EXPECT_EQ(read(R"(, "completionCooldownSeconds": -1)").completionCooldownSeconds, 0);
  // The fraction is dropped here too, but mapSize is not clamped: 18 or 5000 is kept on loading,
  // so that generationProblem can name it.
  EXPECT_EQ(read(R"(, "mapSize": 40.7)").mapSize, 40);
  EXPECT_TRUE(read(R"(, "tileTheme": "hadal_trench")").usesUnderwaterFog());
  EXPECT_FALSE(read(R"(, "tileTheme": "hadal_trench")").usesFloorTeleports());
  EXPECT_TRUE(read(R"(, "tileTheme": "north_sea")").usesFloorTeleports());
}

TEST(DungeonClassTest, CompletionRewardLists) {
  // Both lists mix plain numbers and objects. Item 101 is given twice and kept once, and the 0 is
  // dropped. Group 7 stands in both lists and appears once, followed by 9 and 4, while the itemId
  // 55 and the "x" add nothing to the groups.
  const DungeonClassDef d =
      read(R"(, "completionRewardPool": [101, {"group": 7}, {"uniqueGroup": 3}, {"itemId": 101}, 0],
                                    "completionRewardGroups": [7, 9, {"itemId": 55}, {"itemGroup": 4}, "x"])");
  EXPECT_EQ(d.completionRewardItemIds, std::vector<std::int64_t>{101});
  EXPECT_EQ(d.completionRewardGroups, (std::vector<std::int64_t>{7, 9, 4}));
  EXPECT_EQ(d.completionRewardUniqueGroups, std::vector<std::int64_t>{3});
}

TEST(DungeonClassTest, WrongKindsFailTheRecord) {
  EXPECT_THROW(read(R"(, "mapSize": "48")"), ContentError);
  // Stricter than completionRewardGroups, where a stray "x" is skipped: here it fails the whole
  // record.
  EXPECT_THROW(read(R"(, "completionGemPool": [8504, "x"])"), ContentError);
  EXPECT_THROW(read(R"(, "name": 4)"), ContentError);
  EXPECT_THROW(DungeonClassDef::fromJson(Json::parse(R"({"id": "c", "levels": [3]})")), ContentError);
}

// Such a class loads (one bad record must not stop every game mode from
// starting) and names its fault, which refuses it when it is opened.
TEST(DungeonClassTest, ClassesTheGeneratorCannotBuildLoadAndNameTheRule) {
  // Each row breaks one rule, and the expected message carries the offending number as loaded.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id": "c"})", "lists no levels; a class needs at least one level to be generated"},
      {R"({"id": "c", "levels": [{}], "roomCountMin": 9, "roomCountMax": 4})",
       "roomCountMin 9 is above roomCountMax 4"},
      {R"({"id": "c", "levels": [{}], "monstersPerZone": -1})", "monstersPerZone -1 is negative"},
      {R"({"id": "c", "levels": [{}], "roomCountMin": 0, "roomCountMax": 0})", "roomCountMin 0 is below 1"},
      {R"({"id": "c", "levels": [{}], "mapSize": 18})", "mapSize 18 is outside 32..160"},
      {R"({"id": "c", "levels": [{}], "mapSize": 5000})", "mapSize 5000 is outside 32..160"},
      {R"({"id": "c", "levels": [{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}]})",
       "lists 17 levels; an instance holds at most 16"},
  };
  for (const auto& [json, message] : cases) {
    const DungeonClassDef d = DungeonClassDef::fromJson(Json::parse(json));
    // An empty optional never equals a string, so a class that reports no problem fails here as
    // well.
    EXPECT_EQ(d.generationProblem(), message) << json;
  }
  EXPECT_EQ(read("").generationProblem(), std::nullopt);
}

TEST(DungeonClassTest, RegistryLooksUpTheFirstOfAnIdAndOutlivesARebind) {
  DungeonClassDef a = read("");
  DungeonClassDef b = read(R"(, "name": "second")");
  DungeonClasses::bind({a, b});
  const auto found = DungeonClasses::byId("cave");
  ASSERT_NE(found, nullptr);
  // Both records have the id "cave"; the empty name shows that the first one bound was returned,
  // not "second".
  EXPECT_EQ(found->name, "");
  // Binding replaces the whole list, so this empties the registry while found is still held.
  DungeonClasses::bind({});
  EXPECT_EQ(DungeonClasses::byId("cave"), nullptr);
  EXPECT_EQ(found->id, "cave") << "a record handed out stays valid";
}

}  // namespace
}  // namespace quill::sim
