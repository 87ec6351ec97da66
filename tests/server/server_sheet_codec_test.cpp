// A character sheet to a live actor and back: the look and the outfit
// progress travel with it, and a broken record of either signs in as new.
#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "sim/appearance/character_piece_catalog.h"
#include "sim/progression/outfit_wardrobe.h"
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

}  // namespace
}  // namespace quill::sim::testing
