#include <gtest/gtest.h>

#include "save/character_name.h"
#include "save/character_save.h"
#include "save/starting_weapon.h"
#include "sim/appearance/character_piece_catalog.h"

namespace quill::client {
namespace {

using Json = SheetJson;

sim::Timestamp at(std::int64_t micros) {
  return sim::Timestamp(std::chrono::microseconds(micros));
}

TEST(CharacterSave, NewSaveIdIsMillisecondsAndTheMicrosecondPart) {
  EXPECT_EQ(characterSaveIdFor(at(1'700'000'000'123'456)), "1700000000123_456");
  EXPECT_EQ(characterSaveIdFor(at(1'700'000'000'123'000)), "1700000000123_0");
  EXPECT_EQ(characterSaveIdFor(at(1'700'000'000'123'007)), "1700000000123_7");
}

TEST(CharacterSave, BlankNameBecomesAdventurerAndTheSexFollowsTheBody) {
  const auto look = starterAppearance(sim::CharacterSex::female);
  const CharacterSave save = CharacterSave::createNew("   ", look, {}, at(5'000'000));
  EXPECT_EQ(save.name, "Adventurer");
  EXPECT_EQ(save.spriteId, 46);
  EXPECT_EQ(save.world.outfits.sex, sim::CharacterSex::female);
  EXPECT_EQ(save.createdAt, save.lastPlayedAt);
}

TEST(CharacterSave, RoundTripsThroughItsJson) {
  CharacterSave save =
      CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male),
                               {.difficulty = sim::GameDifficulty::hard, .xpMultiplier = 4}, at(1'700'000'000'000'001));
  save.world.gold = 77;
  const Json j = save.toJson();
  EXPECT_EQ(std::vector<std::string>({j.begin().key()}), std::vector<std::string>{"id"});
  const CharacterSave back = CharacterSave::fromJson(j);
  EXPECT_EQ(back.toJson(), j);
  EXPECT_EQ(back.world.difficulty, sim::GameDifficulty::hard);
}

TEST(CharacterSave, OldRecordsWithoutAppearanceKeepTheirSprite) {
  const char* base =
      R"({"id":"1_0","name":"Old","createdAt":"2024-01-01T00:00:00Z","lastPlayedAt":"2024-01-01T00:00:00Z")";
  EXPECT_EQ(CharacterSave::fromJson(Json::parse(std::string(base) + R"(,"spriteId":46})")).spriteId, 46);
  EXPECT_EQ(CharacterSave::fromJson(Json::parse(std::string(base) + R"(,"spriteId":41})")).spriteId, 45);
  EXPECT_EQ(CharacterSave::fromJson(Json::parse(std::string(base) + "}")).spriteId, 45);
  // A record with a look takes the look's sprite, whatever it stored.
  const Json withLook = Json::parse(std::string(base) + R"(,"spriteId":45,"appearance":{"bodyId":"red_mage_outfit"}})");
  EXPECT_EQ(CharacterSave::fromJson(withLook).spriteId, 46);
}

TEST(CharacterSave, TheLookGrantingNameAppliesOnlyToADefaultLook) {
  const sim::CharacterPieceAppearance granted = sim::forCharacterName("lumen42");
  ASSERT_NE(granted, sim::CharacterPieceAppearance{});
  // A new character of that name in the default look wears the granted one.
  const CharacterSave plain = CharacterSave::createNew(" Lumen42 ", {}, {}, at(5'000'000));
  EXPECT_EQ(plain.appearance, granted);
  EXPECT_EQ(plain.spriteId, sim::spriteId(granted));
  // One who chose a look keeps it; an ordinary name keeps the default.
  const auto chosen = starterAppearance(sim::CharacterSex::female);
  EXPECT_EQ(CharacterSave::createNew("lumen42", chosen, {}, at(5'000'000)).appearance, chosen);
  EXPECT_EQ(CharacterSave::createNew("Mira", {}, {}, at(5'000'000)).appearance, sim::CharacterPieceAppearance{});
  // An old record without a look: the granted look, the stored sprite.
  const char* old =
      R"({"id":"1_0","name":"LUMEN42","spriteId":46,"createdAt":"2024-01-01T00:00:00Z","lastPlayedAt":"2024-01-01T00:00:00Z"})";
  const CharacterSave read = CharacterSave::fromJson(Json::parse(old));
  EXPECT_EQ(read.appearance, granted);
  EXPECT_EQ(read.spriteId, 46);
}

TEST(CharacterSave, MalformedRecordsAreRefused) {
  const char* bad[] = {
      R"({"name":"x","createdAt":"2024-01-01T00:00:00Z","lastPlayedAt":"2024-01-01T00:00:00Z"})",
      R"({"id":"1","name":"x","createdAt":"yesterday","lastPlayedAt":"2024-01-01T00:00:00Z"})",
      R"({"id":"1","name":"x","createdAt":"2024-01-01T00:00:00Z","lastPlayedAt":"2024-01-01T00:00:00Z","world":[]})",
      R"({"id":"1","name":"x","createdAt":"2024-01-01T00:00:00Z","lastPlayedAt":"2024-01-01T00:00:00Z","world":{"gold":"x"}})",
  };
  for (const char* text : bad) EXPECT_THROW(CharacterSave::fromJson(Json::parse(text)), SheetFormatError) << text;
}

TEST(CharacterSave, NormalizingOutfitsReplacesOnlyALookTheCharacterMayNotWear) {
  // An older look of customisable pieces: the male starter outfit in its colours.
  CharacterSave old;
  old.appearance = {.bodyId = "boy", .faceId = "lady", .hairId = "boy", .robeColor = 0x2F4F7F};
  EXPECT_TRUE(old.normalizeOutfits());
  EXPECT_EQ(old.world.outfits.sex, sim::CharacterSex::male);
  EXPECT_EQ(old.appearance.bodyId, "blue_swordsman_outfit");
  EXPECT_EQ(old.appearance.robeColor, 0x2F4F7F);
  EXPECT_EQ(old.spriteId, 45);
  // A female starter outfit worn whole is allowed and only gains its sex.
  CharacterSave female;
  female.appearance = starterAppearance(sim::CharacterSex::female);
  female.world.outfits.sex.reset();
  const auto before = female.appearance;
  EXPECT_FALSE(female.normalizeOutfits());
  EXPECT_EQ(female.world.outfits.sex, sim::CharacterSex::female);
  EXPECT_EQ(female.appearance, before);
}

TEST(CharacterName, ParseRulesInOrder) {
  struct Case {
    const char* typed;
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"", nullptr, "Name required"},
      {"   ", nullptr, "Name required"},
      {"john   smith", nullptr, "Use a single space between words."},
      {" john smith ", "John Smith", nullptr},
      {"Jon2", nullptr, "Letters only. No numbers or symbols."},
      {"J\xC3\xB6rn", nullptr, "Letters only. No numbers or symbols."},
      {"Ed Stone", nullptr, "Each word needs at least 3 letters."},
      {"Ann Bea Cid Dee", nullptr, "Use at most 3 words."},
      {"Thaddeus Marlowe", "Thaddeus Marlowe", nullptr},
      {"Thaddeus Marlowes", nullptr, "Name must be at most 16 characters."},
      {"abcde fghij klmno", nullptr, "Name must be at most 16 characters."},
      {"mIRA", "Mira", nullptr},
      // A blocked word is refused also inside a longer word of the name.
      {"ShitLord", nullptr, "That name is not allowed. Choose another."},
      {"sir fuckface", nullptr, "That name is not allowed. Choose another."},
      {"Bigshitlord", nullptr, "That name is not allowed. Choose another."},
      {"bramwell", "Bramwell", nullptr},
  };
  for (const Case& c : cases) {
    const CharacterNameParse p = CharacterName::parse(c.typed);
    EXPECT_EQ(p.name.value_or(""), c.name ? c.name : "") << c.typed;
    EXPECT_EQ(p.error.value_or(""), c.error ? c.error : "") << c.typed;
  }
}

TEST(CharacterName, InputIsConstrainedAsItIsTyped) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"jOHN", "John"},
      {"jo hn", "John"},
      {"john  smith", "John Smith"},
      {"abc def ghi jkl", "Abc Def Ghi"},
      {"john3", "John"},
      {"abcdefghijklmnopqrst", "Abcdefghijklmnop"},
      {" lead", "Lead"},
      {"\xF0\x9F\x98\x80mira", "Mira"},
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterName::constrainInput(c.typed), c.shown) << c.typed;
}

TEST(StartingWeapon, OutOfRangeIndicesGiveTheBow) {
  EXPECT_EQ(StartingWeapon::byIndex(-1).itemId, 435);
  EXPECT_EQ(StartingWeapon::byIndex(12).itemId, 435);
  EXPECT_EQ(StartingWeapon::byIndex(11).label, "Beginner Death Wand");
}

}  // namespace
}  // namespace quill::client

#include "save/server_character_mapping.h"

namespace quill::client {
namespace {

TEST(ServerMapping, AWorldSheetKeepsTheLocalOnlyValuesOfTheSave) {
  CharacterSave save =
      CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male), {}, sim::Timestamp{});
  save.world.hitPoints = 80;
  save.world.playTimeSeconds = 500;
  save.world.activeInstance = SheetJson{{"instanceId", "i-1"}};
  const SheetJson world = SheetJson::parse(R"({"hitPoints":1,"gold":500,"playTimeSeconds":3,"experience":20})");
  const CharacterSave merged = applyWorldSheetToSave(save, world, sim::Timestamp{std::chrono::seconds(9)});
  EXPECT_EQ(merged.world.hitPoints, 80);
  EXPECT_EQ(merged.world.gold, 500);
  EXPECT_EQ(merged.world.playTimeSeconds, 500);
  EXPECT_EQ(merged.world.experience, 20);
  // The world has no instance, so the merged save has none either.
  EXPECT_FALSE(merged.world.activeInstance);
  EXPECT_EQ(merged.id, save.id);
  // What goes to a shared world carries neither the instance nor a local-only key.
  const SheetJson sent = worldSheetFromCharacterSave(save);
  EXPECT_FALSE(sent.contains("activeInstance"));
  EXPECT_FALSE(sent.contains("playTimeSeconds"));
  EXPECT_TRUE(sent.contains("appearance"));
  EXPECT_TRUE(sheetFromCharacterSave(save).contains("activeInstance"));
}

// A hosted world reads the place and life under its own keys, and writes
// them back so; read as a local sheet only, a hosted hero started on the
// default home's tile with a new hero's life and came back where it had been.
TEST(ServerMapping, AHostedWorldGetsAndGivesBackThePlaceAndTheLifeUnderItsOwnKeys) {
  CharacterSave save =
      CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male), {}, sim::Timestamp{});
  save.world.floorId = 101;
  save.world.gridX = 87;
  save.world.gridY = 93;
  save.world.hitPoints = save.world.maxHitPoints / 2;
  save.world.mana = save.world.maxMana / 3;
  const SheetJson sent = worldSheetFromCharacterSave(save);
  struct Sent {
    const char* key;
    std::int64_t value;
  };
  const Sent keys[] = {{"floorId", 101},
                       {"tileX", 87},
                       {"tileY", 93},
                       {"hp", save.world.hitPoints},
                       {"maxHp", save.world.maxHitPoints},
                       {"mana", save.world.mana},
                       {"maxManaPoints", save.world.maxMana}};
  for (const Sent& k : keys) {
    ASSERT_TRUE(sent.contains(k.key)) << k.key;
    EXPECT_EQ(sent[k.key].get<std::int64_t>(), k.value) << k.key;
  }

  struct Back {
    std::string sheet;
    std::int64_t floor, x, y, hp;
  };
  const std::int64_t max = save.world.maxHitPoints;
  ASSERT_GT(max, 60);
  const Back cases[] = {
      // Walked and hurt in the world: the save takes both.
      {R"({"floorId":101,"tileX":90,"tileY":95,"hp":40})", 101, 90, 95, 40},
      // Down a stair: the new floor with its tile.
      {R"({"floorId":200,"tileX":12,"tileY":7,"hp":55})", 200, 12, 7, 55},
      // Fallen in the world: back whole, as the local reader treats its own.
      {R"({"floorId":101,"tileX":88,"tileY":93,"hp":0})", 101, 88, 93, max},
      // The world changed nothing: the save is as it went in.
      {sent.dump(), 101, 87, 93, save.world.hitPoints},
  };
  for (const Back& c : cases) {
    const CharacterSave back = applyWorldSheetToSave(save, SheetJson::parse(c.sheet), sim::Timestamp{});
    EXPECT_EQ(back.world.floorId, c.floor) << c.sheet;
    EXPECT_EQ(back.world.gridX, c.x) << c.sheet;
    EXPECT_EQ(back.world.gridY, c.y) << c.sheet;
    EXPECT_EQ(back.world.hitPoints, c.hp) << c.sheet;
  }
}

// The server's sheet names the place "floorId", "tileX" and "tileY"; the
// list showed every server character at the city's gate.
TEST(ServerMapping, AServerCharacterIsListedWhereTheServerLastStoredIt) {
  struct Case {
    const char* sheet;
    std::int64_t floor, x, y;
  };
  const Case cases[] = {
      {R"({"floorId":101,"tileX":101,"tileY":121})", 101, 101, 121},
      {R"({"floorId":100,"tileX":12,"tileY":7,"gold":5})", 100, 12, 7},
      // A sheet without a place (a character never played) keeps the local default.
      {R"({})", kCityFloorId, 100, 102},
  };
  for (const Case& c : cases) {
    const ServerCharacterSummary row{.id = "chr-1", .name = "Mira", .sheet = SheetJson::parse(c.sheet)};
    const CharacterSave save = characterSaveFromServer(row, sim::Timestamp{});
    EXPECT_EQ(save.world.floorId, c.floor) << c.sheet;
    EXPECT_EQ(save.world.gridX, c.x) << c.sheet;
    EXPECT_EQ(save.world.gridY, c.y) << c.sheet;
  }
}

TEST(ServerMapping, AServerCharacterIsListedWithTheHitPointsTheServerStored) {
  const auto listed = [](const char* sheet) {
    const ServerCharacterSummary row{.id = "chr-1", .name = "Mira", .sheet = SheetJson::parse(sheet)};
    return characterSaveFromServer(row, sim::Timestamp{}).world;
  };
  const CharacterWorldState whole = listed(R"({})");
  ASSERT_GT(whole.maxHitPoints, 40);
  EXPECT_EQ(whole.hitPoints, whole.maxHitPoints);
  EXPECT_EQ(listed(R"({"hp":37,"maxHp":500})").hitPoints, 37);
  // Above the maximum the level allows, or fallen: listed whole.
  EXPECT_EQ(listed(R"({"hp":99999})").hitPoints, whole.maxHitPoints);
  EXPECT_EQ(listed(R"({"hp":0})").hitPoints, whole.maxHitPoints);
  EXPECT_EQ(listed(R"({"hp":"x"})").hitPoints, whole.maxHitPoints);
}

}  // namespace
}  // namespace quill::client
