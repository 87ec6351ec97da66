// A character sheet to a live actor and back: the look and the outfit
// progress travel with it, and a broken record of either signs in as new.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "sim/appearance/character_piece_catalog.h"
#include "sim/combat/death_marker.h"
#include "sim/core/timestamp.h"
#include "sim/items/item_instance_ids.h"
#include "sim/progression/combat_skill.h"
#include "sim/progression/outfit_wardrobe.h"
#include "sim/progression/skill_tree.h"
#include "sim/server/server_sheet_codec.h"
#include "sim/world/headless_actor.h"

namespace quill::sim::testing {
namespace {

using wire::Json;

TEST(ServerSheetCodec, OutfitCountersSurviveASaveAndALoad) {
  Json sheet = Json::parse(R"({"outfits": {"sex": "female", "stats": {"lifeLeeched": 12, "thornsDamage": 3}}})");
  sheet["appearance"] = CharacterPieceAppearance::toJson(OutfitWardrobe::starterAppearance(CharacterSex::female));
  HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", sheet);
  EXPECT_EQ(a.outfitProgress.sex, CharacterSex::female);
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::lifeLeeched), 12);
  (void)a.outfitProgress.add(OutfitStat::manaLeeched, 7);
  const Json saved = ServerSheetCodec::sheetFromActor(a, sheet);
  const HeadlessActor back = ServerSheetCodec::actorFromSheet("a", "Ann", saved);
  EXPECT_EQ(back.outfitProgress, a.outfitProgress);
  EXPECT_EQ(back.appearance, a.appearance);
}

// The ids of the bag's items, then of the gear's by slot.
std::vector<std::string> itemIdsOf(const HeadlessActor& a) {
  std::vector<std::string> ids;
  for (const HeadlessInventoryEntry& e : a.inventory) ids.push_back(e.itemInstanceId.value_or(""));
  for (const auto& [slot, e] : a.equipment) ids.push_back(e.itemInstanceId.value_or(""));
  return ids;
}

TEST(ServerSheetCodec, ItemsOfAnOldSheetOrOfARowCopiedTwiceEachSignInWithAnIdOfTheirOwn) {
  const std::string kept = "itm_" + std::string(32, 'a');
  // The parallel lists of a sheet from before items had ids.
  const Json old = Json::parse(R"({"inventoryItemIds": [12, 13], "inventoryCounts": [1, 1],
                                   "equipmentItemIds": {"1": 435}})");
  // Rows: one copied twice, the gear's with the same id again, one without.
  Json rows = Json::parse(R"({"inventory": [{"itemClassId": 12}, {"itemClassId": 13}, {"itemClassId": 14}],
                              "equipment": {"1": {"itemClassId": 435}}})");
  rows["inventory"][0]["itemInstanceId"] = kept;
  rows["inventory"][1]["itemInstanceId"] = kept;
  rows["equipment"]["1"]["itemInstanceId"] = kept;
  for (const Json& sheet : {old, rows}) {
    const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", sheet);
    const std::vector<std::string> ids = itemIdsOf(a);
    ASSERT_EQ(ids.size(), sheet.contains("inventory") ? 4u : 3u) << sheet.dump();
    for (const std::string& id : ids) EXPECT_TRUE(ItemInstanceIds::isValid(id)) << id;
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << sheet.dump();
    // Stored and signed in again, each item is still the same one.
    EXPECT_EQ(itemIdsOf(ServerSheetCodec::actorFromSheet("a", "Ann", ServerSheetCodec::sheetFromActor(a, sheet))), ids);
  }
  // The first item that held an id keeps it.
  EXPECT_EQ(ServerSheetCodec::actorFromSheet("a", "Ann", rows).inventory.at(0).itemInstanceId, kept);
}

TEST(ServerSheetCodec, AProgressWithoutASexTakesItFromTheStoredLook) {
  Json sheet = Json::object();
  sheet["appearance"] = CharacterPieceAppearance::toJson(OutfitWardrobe::starterAppearance(CharacterSex::female));
  const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", sheet);
  EXPECT_EQ(a.outfitProgress.sex, CharacterSex::female);
  EXPECT_EQ(a.appearance, OutfitWardrobe::starterAppearance(CharacterSex::female));
}

TEST(ServerSheetCodec, BrokenLookOrProgressSignsInAsNew) {
  const Json sheet = Json::parse(R"({"appearance": {"bodyId": 5}, "outfits": {"earned": 3}, "gold": 9})");
  const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", sheet);
  EXPECT_EQ(a.gold, 9);
  EXPECT_EQ(a.outfitProgress.stat(OutfitStat::lifeLeeched), 0);
}

// The chests a player emptied travel in the stored sheet, so a restarted
// server does not fill them again; a sheet from before them has none, and a
// damaged record loses only its damaged entries.
TEST(ServerSheetCodec, EmptiedChestsSurviveASaveAndALoad) {
  HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", Json::parse(R"({"gold": 3})"));
  EXPECT_EQ(a.openedMapChests.size(), 0U);
  EXPECT_FALSE(ServerSheetCodec::sheetFromActor(a, Json::object()).contains("openedMapChests"));
  a.openedMapChests.record(100, 87, 22);
  a.openedMapChests.record(101, 67, 82);
  const Json saved = ServerSheetCodec::sheetFromActor(a, Json::parse(R"({"gold": 3})"));
  EXPECT_EQ(saved["openedMapChests"], Json::parse("[[100, 87, 22], [101, 67, 82]]"));
  const HeadlessActor back = ServerSheetCodec::actorFromSheet("a", "Ann", saved);
  EXPECT_EQ(back.openedMapChests, a.openedMapChests);
  EXPECT_TRUE(back.openedMapChests.contains(101, 67, 82));

  const HeadlessActor damaged = ServerSheetCodec::actorFromSheet(
      "a", "Ann", Json::parse(R"({"gold": 4, "openedMapChests": [[100, 87, 22], [true, 1, 2], "x"]})"));
  EXPECT_EQ(damaged.gold, 4);
  EXPECT_EQ(damaged.openedMapChests.entries(), (std::deque<MapChestKey>{{100, 87, 22}}));
  EXPECT_EQ(
      ServerSheetCodec::actorFromSheet("a", "Ann", Json::parse(R"({"openedMapChests": 5})")).openedMapChests.size(),
      0U);
}

// What a character gains by playing online comes back at its next sign-in:
// story flags (a bought backpack, an opened passage, found lore), the forge
// codex and skins, found teleport stones, combat skills and its class.
TEST(ServerSheetCodec, WhatTheCharacterLearnedAndUnlockedSurvivesASaveAndALoad) {
  HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", Json::parse(R"({"gold": 3})"));
  a.storyFlags.insert_or_assign("backpack.slots.35", true);
  a.storyFlags.insert_or_assign("passage.warp_rift", true);
  a.storyFlags.insert_or_assign("story.chapter", std::int64_t{4});
  a.storyFlags.insert_or_assign("story.mood", std::string("grim"));
  a.storyFlags.insert_or_assign("story.share", 0.5);
  a.forgeCodex = {8700, 8701};
  a.forgeSkins = {300123, 800001};
  a.discoveredTeleportStoneIds = {"quill_gate", "kemet_oasis"};
  a.combatSkills.setLevel(CombatSkill::sword, 12);
  a.hunterClassId = "warden";
  a.hunterRankId = "warden_2";
  const Json saved = ServerSheetCodec::sheetFromActor(a, Json::parse(R"({"gold": 3, "keptKey": 7})"));
  EXPECT_EQ(saved["forgeCodex"], Json::parse("[8700, 8701]"));
  EXPECT_EQ(saved["discoveredTeleportStoneIds"], Json::parse(R"(["kemet_oasis", "quill_gate"])"));
  EXPECT_EQ(saved["keptKey"], 7);  // keys the world does not hold are carried over
  const HeadlessActor back = ServerSheetCodec::actorFromSheet("a", "Ann", saved);
  EXPECT_EQ(back.storyFlags, a.storyFlags);
  EXPECT_EQ(back.forgeCodex, a.forgeCodex);
  EXPECT_EQ(back.forgeSkins, a.forgeSkins);
  // The stones found stay found, beside the one every character knows where it enters.
  for (const char* stone : {"kemet_oasis", "quill_gate"}) {
    EXPECT_NE(std::find(back.discoveredTeleportStoneIds.begin(), back.discoveredTeleportStoneIds.end(), stone),
              back.discoveredTeleportStoneIds.end())
        << stone;
  }
  EXPECT_EQ(back.combatSkills, a.combatSkills);
  EXPECT_EQ(back.hunterClassId, a.hunterClassId);
  EXPECT_EQ(back.hunterRankId, a.hunterRankId);

  // A flag cleared online is cleared in the sheet, and an emptied codex leaves it.
  HeadlessActor cleared = back;
  cleared.storyFlags.erase("passage.warp_rift");
  cleared.forgeCodex.clear();
  const Json again = ServerSheetCodec::sheetFromActor(cleared, saved);
  EXPECT_FALSE(again["storyFlags"].contains("passage.warp_rift"));
  EXPECT_FALSE(again.contains("forgeCodex"));
}

TEST(ServerSheetCodec, DamagedStoryAndForgeRecordsKeepWhatIsReadable) {
  const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", Json::parse(R"({
      "gold": 5,
      "storyFlags": {"ok": true, "list": [1], "none": null, "n": 2},
      "forgeCodex": [8700, "x", -3, 1999, 8701.9],
      "forgeSkins": [300123, 900001, 200000, 5, "y"],
      "discoveredTeleportStoneIds": ["quill_gate", 4, "", "quill_gate"],
      "combatSkills": {"sword": "lots"},
      "hunterClassId": 3})"));
  EXPECT_EQ(a.gold, 5);
  EXPECT_EQ(a.storyFlags.size(), 2U);
  EXPECT_TRUE(a.storyFlag("ok"));
  EXPECT_EQ(a.forgeCodex, (std::set<std::int64_t>{8700, 8701}));  // 1999 is retired
  EXPECT_EQ(a.forgeSkins, (std::set<std::int64_t>{300123}));
  EXPECT_EQ(std::count(a.discoveredTeleportStoneIds.begin(), a.discoveredTeleportStoneIds.end(), "quill_gate"), 1);
  EXPECT_EQ(std::count(a.discoveredTeleportStoneIds.begin(), a.discoveredTeleportStoneIds.end(), ""), 0);
  EXPECT_EQ(a.combatSkills, ElementProgression{});
  EXPECT_FALSE(a.hunterClassId);
  // Records of the wrong shape read as none.
  const HeadlessActor b = ServerSheetCodec::actorFromSheet(
      "a", "Ann", Json::parse(R"({"storyFlags": [1], "forgeCodex": {}, "forgeSkins": 3, "combatSkills": 7})"));
  EXPECT_TRUE(b.storyFlags.empty());
  EXPECT_TRUE(b.forgeCodex.empty());
  EXPECT_TRUE(b.forgeSkins.empty());
}

// A hero's spent points, timers and marker changed online reach the store,
// so the next sign-in finds them as the last session left them.
TEST(ServerSheetCodec, SpentPointsTimersAndTheDeathMarkerSurviveASaveAndALoad) {
  HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", Json::parse(R"({"experience": 90000000})"));
  a.hunterClassId = "fireMage";
  const SkillPointMap points =
      SkillTreeRules::sanitize(a.hunterClassId, a.level(), SkillTrees::trunkPoints("fireMage"));
  ASSERT_FALSE(points.empty());
  a.skillPoints = SkillAllocation(points);
  a.capturedSummonCreatureId = 41;
  const Timestamp t0 = *parseIsoTimestamp("2026-11-02T10:15:00.000Z");
  const Timestamp t1 = *parseIsoTimestamp("2026-11-03T08:00:30.000Z");
  a.arenaLastMatchAt = t0;
  a.lastPlayerAttackAt = t1;
  a.lastPlayerKillAt = t0;
  a.activityStartedAtByGiver.insert_or_assign("ferryman", t1);
  a.passiveCooldownReadyAt.insert_or_assign("second_wind", t0);
  a.dezoduTaskStartTimes = {t0, t1};
  a.deathMarker = DeathMarker::sample(2);

  const Json saved = ServerSheetCodec::sheetFromActor(a, Json::object());
  const HeadlessActor back = ServerSheetCodec::actorFromSheet("a", "Ann", saved);
  // The order of the nodes is the store's; the points are what count.
  const auto asSorted = [](const SkillPointMap& m) { return std::map<std::string, std::int64_t>(m.begin(), m.end()); };
  EXPECT_EQ(asSorted(back.skillPoints.points()), asSorted(points));
  EXPECT_EQ(back.capturedSummonCreatureId, std::optional<std::int64_t>(41));
  EXPECT_EQ(back.arenaLastMatchAt, a.arenaLastMatchAt);
  EXPECT_EQ(back.lastPlayerAttackAt, a.lastPlayerAttackAt);
  EXPECT_EQ(back.lastPlayerKillAt, a.lastPlayerKillAt);
  EXPECT_EQ(back.activityStartedAtByGiver, a.activityStartedAtByGiver);
  EXPECT_EQ(back.passiveCooldownReadyAt, a.passiveCooldownReadyAt);
  EXPECT_EQ(back.dezoduTaskStartTimes, a.dezoduTaskStartTimes);
  EXPECT_EQ(back.deathMarker, a.deathMarker);

  // What the hero gave up online leaves the sheet: a reset tree, a spent
  // marker, a released summon.
  HeadlessActor cleared = back;
  cleared.skillPoints = SkillAllocation();
  cleared.deathMarker.reset();
  cleared.capturedSummonCreatureId.reset();
  cleared.arenaLastMatchAt.reset();
  const Json again = ServerSheetCodec::sheetFromActor(cleared, saved);
  for (const char* key : {"skillPoints", "deathMarker", "capturedSummonCreatureId", "arenaLastMatchAt"}) {
    EXPECT_FALSE(again.contains(key)) << key;
  }
}

TEST(ServerSheetCodec, DamagedTimersAndMarkersReadAsNoneAndTheSignInGoesOn) {
  const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", Json::parse(R"({
      "gold": 4,
      "skillPoints": {"no_such_node": 3},
      "arenaLastMatchAt": "yesterday",
      "lastPlayerKillAt": 17,
      "activityStartedAtByGiver": {"ferryman": 3, "warden": "2026-11-02T10:15:00.000Z"},
      "dezoduTaskStartTimes": ["soon", "2026-11-02T10:15:00.000Z"],
      "deathMarker": {"floorId": "x", "tileX": 1, "tileY": 2, "expiresAtEpochMs": 3},
      "capturedSummonCreatureId": -5})"));
  EXPECT_EQ(a.gold, 4);
  EXPECT_TRUE(a.skillPoints.points().empty());
  EXPECT_FALSE(a.arenaLastMatchAt);
  EXPECT_FALSE(a.lastPlayerKillAt);
  EXPECT_EQ(a.activityStartedAtByGiver.size(), 1U);
  EXPECT_EQ(a.dezoduTaskStartTimes.size(), 1U);
  EXPECT_FALSE(a.deathMarker);
  EXPECT_FALSE(a.capturedSummonCreatureId);
}

// A sheet from before the activity starts were kept by giver: its one start
// holds for every giver of a story activity, a giver's own start replaces it,
// and the sheet written back keeps the starts by giver alone.
TEST(ServerSheetCodec, TheOldSingleActivityStartHoldsForEveryGiver) {
  const Timestamp old = *parseIsoTimestamp("2026-11-02T10:00:00.000Z");
  const Timestamp own = *parseIsoTimestamp("2026-11-02T10:15:00.000Z");
  struct Case {
    const char* sheet;
    std::vector<std::pair<std::string, Timestamp>> starts;
  };
  const Case cases[] = {
      {R"({"activityLastStartedAt": "2026-11-02T10:00:00.000Z"})",
       {{"dezodu", old}, {"neferkhet", old}, {"sigrid", old}}},
      {R"({"activityLastStartedAt": "2026-11-02T10:00:00.000Z",
           "activityStartedAtByGiver": {"sigrid": "2026-11-02T10:15:00.000Z"}})",
       {{"dezodu", old}, {"neferkhet", old}, {"sigrid", own}}},
      {R"({"activityLastStartedAt": "soon", "activityStartedAtByGiver": {"sigrid": "2026-11-02T10:15:00.000Z"}})",
       {{"sigrid", own}}},
      {R"({"activityLastStartedAt": 17})", {}},
  };
  for (const Case& c : cases) {
    const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", Json::parse(c.sheet));
    EXPECT_EQ(a.activityStartedAtByGiver.size(), c.starts.size()) << c.sheet;
    for (const auto& [giver, t] : c.starts) {
      const Timestamp* got = a.activityStartedAtByGiver.get(giver);
      ASSERT_NE(got, nullptr) << c.sheet << " " << giver;
      EXPECT_EQ(*got, t) << c.sheet << " " << giver;
    }
    const Json written = ServerSheetCodec::sheetFromActor(a, Json::parse(c.sheet));
    EXPECT_FALSE(written.contains("activityLastStartedAt")) << c.sheet;
    EXPECT_EQ(ServerSheetCodec::actorFromSheet("a", "Ann", written).activityStartedAtByGiver,
              a.activityStartedAtByGiver)
        << c.sheet;
  }
}

TEST(ServerSheetCodec, OldCombatSkillsSignInAndNormaliseAsTheirExperience) {
  // A bare value v is level v / 5 with that level's whole experience;
  // "physicalDamage" is bare hands and "energy" lightning.
  const Json old = Json::parse(R"({"combatSkills": {"physicalDamage": 12, "energy": 105, "nonsense": 40}})");
  const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", old);
  EXPECT_EQ(a.combatSkills.xpOf(CombatSkill::bareHanded), 350000);
  EXPECT_EQ(a.combatSkills.xpOf(CombatSkill::lightning), 3675000);
  Json sheet = old;
  ServerSheetCodec::normalizeSheet(sheet);
  EXPECT_EQ(sheet["combatSkills"], Json::parse(R"({"bareHanded": {"xp": 350000}, "lightning": {"xp": 3675000}})"));
  // A sheet already in the current form is left as it was.
  Json again = sheet;
  ServerSheetCodec::normalizeSheet(again);
  EXPECT_EQ(again, sheet);
}

TEST(ServerSheetCodec, ACharacterSavedWhereItCannotStaySignsInAtTheHomeOfItsResidence) {
  struct Case {
    std::int64_t floorId;
    Json storyFlags;
    std::int64_t floor, x, y;
  };
  const std::vector<Case> cases = {
      {-1200, Json::object(), 101, 101, 107},
      {-1200, Json{{"residence.kemet", true}}, 200, 100, 100},
      {104, Json{{"residence.niflheim", true}}, 300, 104, 103},
      {104, Json{{"residence.vozavuzovo", "true"}}, 101, 101, 107},
      {300, Json{{"residence.kemet", true}}, 300, 20, 30},
  };
  for (const Case& c : cases) {
    const Json sheet{{"floorId", c.floorId}, {"tileX", 20}, {"tileY", 30}, {"storyFlags", c.storyFlags}};
    const HeadlessActor a = ServerSheetCodec::actorFromSheet("a", "Ann", sheet);
    EXPECT_EQ(a.floorId, c.floor) << c.floorId << " " << c.storyFlags.dump();
    EXPECT_EQ(a.tileX(), c.x) << c.floorId << " " << c.storyFlags.dump();
    EXPECT_EQ(a.tileY(), c.y) << c.floorId << " " << c.storyFlags.dump();
  }
}

}  // namespace
}  // namespace quill::sim::testing
