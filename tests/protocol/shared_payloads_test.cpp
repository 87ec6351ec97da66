/*
 * Checks the readers and writers that several messages share, then the limits of the parser and
 * writer beneath them. Most readers are lenient: they cut numbers, skip entries of the wrong type
 * or return nothing, and a few throw. The parser comes first for incoming text and refuses what
 * breaks its limits. The tests pass small JSON values straight to each function and share no
 * state.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/core/text.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_read.h"

namespace quill::sim {
namespace {

using wire::Json;

// Fractions are cut and not rounded, so 2.9 gives 2 and -4.5 gives -4, not -5. Text and null are
// skipped, and a value that isn't a list gives an empty one.
TEST(SharedPayloads, IntListKeepsNumbersCutTowardZero) {
  EXPECT_EQ(wire::intList(Json::parse(R"([1, 2.9, "3", null, -4.5])")), (std::vector<std::int64_t>{1, 2, -4}));
  EXPECT_TRUE(wire::intList(Json::parse(R"({"a":1})")).empty());
  EXPECT_TRUE(wire::intList(Json("x")).empty());
}

// Zero and negative numbers count as no value, and so does a number sent as text.
TEST(SharedPayloads, NullableIntIsPositiveOnly) {
  for (const char* v : {"0", "-3", "\"7\"", "null"}) EXPECT_FALSE(wire::nullableIntFromJson(Json::parse(v))) << v;
  EXPECT_EQ(wire::nullableIntFromJson(Json(7.8)), 7);
}

TEST(SharedPayloads, BoundedStringCutsInUtf16UnitsNeverInsideAPair) {
  EXPECT_EQ(wire::boundedWireString(Json(std::string(70, 'n')), 64), std::string(64, 'n'));
  EXPECT_EQ(wire::boundedWireString(Json(42), 64), "");
  // 63 letters then an emoji (two units): the pair would straddle the limit.
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The emoji would fill units 64 and 65, so it is dropped whole and the b after it goes too,
  // leaving 63 letters. Half a pair could not be written as valid UTF-8.
  const std::string name = std::string(63, 'a') + emoji + "b";
  const std::string cut = wire::boundedWireString(Json(name), 64);
  EXPECT_EQ(cut, std::string(63, 'a'));
  // Here 62 letters and two units make exactly 64, so the emoji stays.
  EXPECT_EQ(wire::boundedWireString(Json(std::string(62, 'a') + emoji), 64), std::string(62, 'a') + emoji);
  // Multi-byte letters count one unit each, not their bytes.
  const std::string thai = "\xE0\xB8\x81";  // one unit, three bytes
  // Twenty letters take 60 bytes. The limit of 16 units keeps 16 letters, which are 48 bytes; a
  // limit in bytes would keep only five.
  std::string many;
  for (int i = 0; i < 20; ++i) many += thai;
  EXPECT_EQ(utf16Length(wire::boundedWireString(Json(many), 16)), 16u);
}

// A list of 14 loses its excess entry, and one of exactly 13 passes whole. The list is shortened,
// not refused.
TEST(SharedPayloads, BoundedListKeepsThirteen) {
  Json fourteen = Json::array();
  for (int i = 0; i < 14; ++i) fourteen.push_back(i);
  EXPECT_EQ(wire::boundedWireList(fourteen).size(), 13u);
  fourteen.erase(fourteen.size() - 1);
  EXPECT_EQ(wire::boundedWireList(fourteen).size(), 13u);
  EXPECT_TRUE(wire::boundedWireList(Json::object()).empty());
}

// The highest colour is 2^24 - 1, or 16777215. A whole number written as 255.0 is accepted. The
// check must come before any cut to an integer, or -0.5 would pass as 0, and 1e300 fits no integer
// type.
TEST(SharedPayloads, ColorIsAnIntegral24BitValue) {
  EXPECT_EQ(wire::colorRgbFromJson(Json(16777215)), 16777215);
  EXPECT_EQ(wire::colorRgbFromJson(Json(255.0)), 255);
  for (const char* v : {"16777216", "-1", "3.5", "\"12\"", "1e300", "-0.5"}) {
    EXPECT_FALSE(wire::colorRgbFromJson(Json::parse(v))) << v;
  }
}

// The list key skips entries that aren't numbers and cuts 4.2 to 4. If it isn't a list, the single
// key is read instead, and text there throws.
TEST(SharedPayloads, InventoryIndices) {
  EXPECT_EQ(wire::inventoryIndicesFromJson(Json::parse(R"({"inventoryIndices":[3,"x",4.2]})")),
            (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(wire::inventoryIndicesFromJson(Json::parse(R"({"inventoryIndex":5})")), std::vector<std::int64_t>{5});
  EXPECT_EQ(wire::inventoryIndicesFromJson(Json::parse(R"({"inventoryIndices":"x","inventoryIndex":2})")),
            std::vector<std::int64_t>{2});
  EXPECT_TRUE(wire::inventoryIndicesFromJson(Json::object()).empty());
  EXPECT_THROW((void)wire::inventoryIndicesFromJson(Json::parse(R"({"inventoryIndex":"2"})")), wire::WireDecodeError);
}

TEST(SharedPayloads, InventoryRowsAndEquipmentMaps) {
  EXPECT_EQ(InventoryEntrySnapshot::fromJson(Json::parse(R"({"itemClassId":5})")).count, 1);
  // Only slot 2 survives: x is not a slot number, and the value under 5 is not an object. One bad
  // entry doesn't cost the others.
  const auto map = wire::equipmentSnapshotsFromJson(
      Json::parse(R"({"2":{"itemClassId":9},"x":{"itemClassId":1},"5":3})"));
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.get(2)->itemClassId, 9);

  const auto row = InventoryEntrySnapshot::sample(3);
  EXPECT_EQ(InventoryEntrySnapshot::fromJson(InventoryEntrySnapshot::toJson(row)), row);
  const Json rowJson = InventoryEntrySnapshot::toJson(row);
  std::vector<std::string> keys;
  for (const auto& [k, v] : rowJson.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"itemInstanceId", "itemClassId", "count", "enhanceLevel", "materialTier",
                                            "wearRemainingSeconds", "attackElement", "appliedShardClassIds",
                                            "boundPlayerName", "craft"}));
  // An empty player name is treated as no binding and writes no key.
  InventoryEntrySnapshot blankName;
  blankName.boundPlayerName = "";
  EXPECT_FALSE(InventoryEntrySnapshot::toJson(blankName).contains("boundPlayerName"));
}

// Only the enhancement is left out at 0; other fields such as gold keep their keys. The reader
// takes the missing key as 0, so the pile compares equal after the trip.
TEST(SharedPayloads, GroundLootOmitsZeroEnhancement) {
  GroundLootSpawnedEvent pile;
  pile.lootKey = "k";
  pile.enhanceLevel = 0;
  const Json written = wire::groundLootSpawnedToJson(pile);
  EXPECT_FALSE(written.contains("enhanceLevel"));
  EXPECT_EQ(wire::groundLootSpawnedFromJson(written), pile);
  std::vector<std::string> keys;
  for (const auto& [k, v] : written.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"lootKey", "floorId", "tileX", "tileY", "itemClassId", "gold",
                                            "currencyAmount", "count", "isCurrency"}));
}

// The key is cut to 16 characters, 4.9 becomes 4 and a name that is a number reads as empty. Only
// a value that isn't an object gives no choice at all.
TEST(SharedPayloads, ForgeCraftChoiceIsBounded) {
  const auto c = wire::forgeCraftChoiceFromJson(
      Json::parse(R"({"classKey":"a-very-long-class-key-indeed","templateClassId":4.9,"name":7})"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->classKey.size(), 16u);
  EXPECT_EQ(c->templateClassId, 4);
  EXPECT_EQ(c->name, "");
  EXPECT_FALSE(wire::forgeCraftChoiceFromJson(Json::array()));
}

// An ISO week belongs to the year that holds its Thursday. Sunday 2021-01-03 has its Thursday on
// 2020-12-31 and so falls in 2020, while Monday 2024-12-30 has it on 2025-01-02 and opens 2025.
TEST(SharedPayloads, IsoWeekIds) {
  EXPECT_EQ(IsoWeek::idFor(*parseIsoTimestamp("2021-01-03T12:00:00Z")), "2020-W53");
  EXPECT_EQ(IsoWeek::idFor(*parseIsoTimestamp("2024-12-30T00:00:00Z")), "2025-W01");
  EXPECT_EQ(IsoWeek::idFor(*parseIsoTimestamp("2026-01-05T23:59:59Z")), "2026-W02");
}

// Depth 64 is the last one accepted. The 100000 open brackets must be refused by the depth limit
// before nesting can exhaust the stack.
TEST(WireBounds, ParserRefusesWhatIsTooDeepTooLongOrTooBig) {
  EXPECT_NO_THROW((void)wire::parseWireJson(std::string(64, '[') + std::string(64, ']')));
  EXPECT_THROW((void)wire::parseWireJson(std::string(65, '[') + std::string(65, ']')), wire::WireDecodeError);
  EXPECT_THROW((void)wire::parseWireJson(std::string(100000, '[')), wire::WireDecodeError);

  // Each element is tiny, so this list of 100001 is refused for its length and not for its depth.
  std::string longList = "[";
  for (int i = 0; i < 100001; ++i) longList += i ? ",0" : "0";
  longList += "]";
  EXPECT_THROW((void)wire::parseWireJson(longList), wire::WireDecodeError);

  // The text is one byte longer than 1 MiB.
  const std::string bigText = "{\"t\":\"" + std::string(1024 * 1024 + 1, 'a') + "\"}";
  EXPECT_THROW((void)wire::parseWireJson(bigText), wire::WireDecodeError);
  EXPECT_THROW((void)wire::parseWireJson("{\"a\":"), wire::WireDecodeError);
  // The byte 0xC3 needs a continuation byte, and 0x28 isn't one, so invalid UTF-8 is refused on
  // reading.
  EXPECT_THROW((void)wire::parseWireJson("\"\xC3\x28\""), wire::WireDecodeError);
}

TEST(WireBounds, WriterNeverFailsOnInvalidUtf8) {
  const Json s = wire::writeString("bad \xFF name");
  EXPECT_NO_THROW((void)s.dump());
  Json raw = Json::object();
  // This text skips writeString, so dumpWireJson itself has to cope with the bad bytes; the
  // library's plain dump would throw.
  raw["n"] = std::string("\xC3\x28");
  EXPECT_NO_THROW((void)wire::dumpWireJson(raw));
}

}  // namespace
}  // namespace quill::sim
