// The network combat sheet's JSON form, the display of the server's sheet
// while offline, and the rule that keeps a known player name.
#include "net/net_combat_sheet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/messages_session.h"

namespace quill::client {
namespace {

using sim::wire::Json;

// Returns the keys in the order the object yields them. The lists expected below are not
// alphabetical, so the comparisons depend on this Json type keeping the order of writing.
std::vector<std::string> netCombatKeysOf(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(NetCombatSheet, DefaultsWriteOnlyTheFiveAlwaysKeys) {
  // Fields outside these five are left out while they hold their defaults. That loses nothing,
  // because reading fills a missing key with the same default, as the next test shows.
  EXPECT_EQ(netCombatKeysOf(NetCombatSheet{}.toJson()),
            (std::vector<std::string>{"peerId", "level", "totalDamage", "physicalDamageRating", "rankDamageBoostPercent"}));
}

TEST(NetCombatSheet, AnEmptyMapReadsTheDefaultsAndNullMeansAbsent) {
  // Several defaults are not zero: level, total damage and the experience multiplier start at 1,
  // and pvpEnabled starts true. A reader that zeroed missing fields would weaken the player and
  // switch PvP off.
  const NetCombatSheet empty = NetCombatSheet::fromJson(Json::object());
  EXPECT_EQ(empty, NetCombatSheet{});
  EXPECT_EQ(empty.level, 1);
  EXPECT_EQ(empty.totalDamage, 1);
  EXPECT_EQ(empty.expMultiplier, 1);
  EXPECT_TRUE(empty.pvpEnabled);
  // The keys are present but null, and must still give the defaults rather than 0 and false.
  const NetCombatSheet nulls = NetCombatSheet::fromJson(Json{{"pvpEnabled", nullptr}, {"level", nullptr}});
  EXPECT_TRUE(nulls.pvpEnabled);
  EXPECT_EQ(nulls.level, 1);
}

TEST(NetCombatSheet, NumbersConvertAndOnlyExactFlagsCount) {
  // Fractions are cut, not rounded: 12.9 gives level 12 and 3.7 gives a proficiency of 3. A whole
  // number is accepted where the field is a double.
  const Json j = Json::parse(R"({"peerId":"p7","level":12.9,"armor":4,"physicalResistancePercent":3,
      "elementProficiency":{"fire":3.7,"ice":null},"proficiencyProgress":{"fire":0.25},
      "magicShieldActive":1,"pvpEnabled":"no","mana":1e30})");
  const NetCombatSheet s = NetCombatSheet::fromJson(j);
  EXPECT_EQ(s.peerId, "p7");
  EXPECT_EQ(s.level, 12);
  EXPECT_EQ(s.armor, 4);
  EXPECT_DOUBLE_EQ(s.physicalResistancePercent, 3.0);
  EXPECT_EQ(s.elementProficiency.find("fire")->second, 3);
  // Inside the map a null keeps its entry, with the value 0. At the top level a null gives the
  // field's default instead.
  EXPECT_EQ(s.elementProficiency.find("ice")->second, 0);
  EXPECT_DOUBLE_EQ(s.proficiencyProgress.find("fire")->second, 0.25);
  EXPECT_FALSE(s.magicShieldActive);  // 1 is not true
  EXPECT_TRUE(s.pvpEnabled);          // "no" is not false
  EXPECT_EQ(s.mana, INT64_MAX);       // saturates
}

TEST(NetCombatSheet, AValueOfTheWrongKindFailsTheRead) {
  // One bad value fails the whole sheet by exception. Text that looks like a number is not
  // converted, and true is no number. Flags are the lenient ones: the test above reads a wrong
  // kind there as the default.
  for (const char* text : {R"({"level":"9"})", R"({"peerId":5})", R"({"elementProficiency":{"fire":"3"}})",
                           R"({"elementProficiency":[1]})", R"({"armor":true})", R"({"lifeStealPercent":{}})"}) {
    EXPECT_THROW((void)NetCombatSheet::fromJson(Json::parse(text)), NetCombatSheetError) << text;
  }
  // The top level has to be an object; even an empty array is refused rather than read as all
  // defaults.
  EXPECT_THROW((void)NetCombatSheet::fromJson(Json::array()), NetCombatSheetError);
}

TEST(NetCombatSheet, AFullSheetRoundTripsInTheTablesOrder) {
  // The optional fields get values that differ from their defaults, since a default would not be
  // written and its key could not be checked. That is why pvpEnabled is false here.
  NetCombatSheet s{.peerId = "chr-1", .level = 30, .totalDamage = 120, .physicalDamageRating = 40,
                   .rankDamageBoostPercent = 5, .armorPenetration = 3, .armor = 22,
                   .physicalResistancePercent = 7.5, .expMultiplier = 2, .walkSpeedPxPerSec = 88,
                   .mana = 40, .maxMana = 90, .magicShieldActive = true, .damageToManaPercent = 30,
                   .pvpEnabled = false, .lifeStealPercent = 1.5, .manaLeechPercent = 2.5,
                   .healingReceivedPercent = 10, .stunResistancePercent = 20};
  s.elementProficiency.insert_or_assign("fire", 4);
  s.proficiencyProgress.insert_or_assign("fire", 0.5);
  const Json j = s.toJson();
  // The two maps were filled last, yet their keys follow the first five. The order comes from
  // toJson and not from the order in which fields were set.
  EXPECT_EQ(netCombatKeysOf(j), (std::vector<std::string>{
                           "peerId", "level", "totalDamage", "physicalDamageRating", "rankDamageBoostPercent",
                           "elementProficiency", "proficiencyProgress", "armorPenetration", "armor",
                           "physicalResistancePercent", "expMultiplier", "walkSpeedPxPerSec", "mana", "maxMana",
                           "magicShieldActive", "damageToManaPercent", "pvpEnabled", "lifeStealPercent",
                           "manaLeechPercent", "healingReceivedPercent", "stunResistancePercent"}));
  EXPECT_EQ(NetCombatSheet::fromJson(j), s);
}

TEST(NetCombatSheet, FromTheServersCombatStateLeavesRegenerationOut) {
  // The server's event carries a regeneration value the sheet has no key for. It is set to 4 so
  // that its absence from the JSON below means it was dropped, not that it was zero.
  sim::CombatStateEvent e{.actorId = "chr-9", .level = 7, .totalDamage = 33, .armor = 5, .regenHpPerTick = 4,
                          .pvpEnabled = false};
  e.elementProficiency.insert_or_assign("ice", 2);
  const NetCombatSheet s = NetCombatSheet::fromCombatState(e);
  // The event's actorId becomes the sheet's peerId.
  EXPECT_EQ(s.peerId, "chr-9");
  EXPECT_EQ(s.level, 7);
  EXPECT_EQ(s.totalDamage, 33);
  EXPECT_EQ(s.armor, 5);
  EXPECT_FALSE(s.pvpEnabled);
  EXPECT_EQ(s.elementProficiency.find("ice")->second, 2);
  EXPECT_FALSE(s.toJson().contains("regenHpPerTick"));
}

TEST(AuthoritativeCombatDisplay, ItIsNetworkedAsItsGameSaysAndNotifiesOnChange) {
  AuthoritativeCombatDisplayState display;
  // With no networked callback set, the answer is false.
  EXPECT_FALSE(display.isNetworkedAuthoritative());
  bool linkUp = true;
  // The callback is asked at each call and its answer is not stored, so flipping linkUp shows up
  // at once and without a notification.
  display.networked = [&] { return linkUp; };
  EXPECT_TRUE(display.isNetworkedAuthoritative());
  linkUp = false;
  EXPECT_FALSE(display.isNetworkedAuthoritative());
  int notified = 0;
  (void)display.addListener([&] { ++notified; });
  display.clear();  // nothing held: no notification
  EXPECT_EQ(notified, 0);
  display.applyCombatState(sim::CombatStateEvent{.actorId = "chr-1", .level = 3});
  ASSERT_TRUE(display.sheet);
  EXPECT_EQ(display.sheet->level, 3);
  display.clear();
  EXPECT_FALSE(display.sheet);
  // One notification for the sheet applied and one for the clear that removed it; the clear on an
  // empty display added none.
  EXPECT_EQ(notified, 2);
}

TEST(RetainRemotePlayerName, ThePlaceholderNeverReplacesARealName) {
  // The missing flag is kept apart from the text, because a message without a name differs from
  // one that sends an unusable name.
  struct Case {
    const char* incoming;
    bool missing;
    std::optional<std::string> current;
    const char* expected;
  };
  // A name flagged missing, a blank one and the placeholder "Adventurer" all count as no news, so
  // "Wren" stays. A real name replaces it. Both sides are trimmed, so " Wren " comes out as
  // "Wren". The placeholder appears only when no current name is known.
  const Case cases[] = {
      {"Adventurer", false, "Wren", "Wren"},
      {"Bram", false, "Wren", "Bram"},
      {"", true, std::nullopt, "Adventurer"},
      {"  Cleo  ", false, std::nullopt, "Cleo"},
      {"Bram", true, "Wren", "Wren"},
      {"Adventurer", false, std::nullopt, "Adventurer"},
      {"   ", false, " Wren ", "Wren"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retainRemotePlayerName(c.incoming, c.missing, c.current), c.expected) << c.incoming;
  }
}

}  // namespace
}  // namespace quill::client
