// A character sheet to a live actor and back: the look and the outfit
// progress travel with it, and a broken record of either signs in as new.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quill::sim::testing
