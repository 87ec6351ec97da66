// The spell balance catalog, the older document layout and level scaling.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog_fixture.h"
#include "imports/content_json.h"
#include "imports/spell_balance.h"
#include "imports/spell_level_scale.h"

namespace quill::sim {
namespace {

using testing::CatalogTest;

// Turns a missing id into an exception, so a failed lookup ends the test instead of dereferencing
// null. The reference points at the catalog's own entry, so the tests look an id up again after a
// reload instead of keeping an old reference.
const SpellBalanceEntry& loaded(std::int64_t id) {
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(id);
  if (e == nullptr) throw std::runtime_error("no entry");
  return *e;
}

TEST_F(CatalogTest, SpellEntryDefaultsAndReading) {
  SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9001},
      {"id": 9002.9, "damageMultiplier": "x", "power": {"damageMultiplier": 1.5}},
      {"id": 9010, "manaCost": 1}, {"id": 9010, "manaCost": 2}, {"id": 9003}]})");
  // This entry gave nothing but its id, so the values checked below are the ones a spell gets when
  // its keys are absent.
  const SpellBalanceEntry& e = loaded(9001);
  EXPECT_EQ(e.manaCost, 0);
  EXPECT_DOUBLE_EQ(e.cooldownSeconds, 2);
  EXPECT_EQ(e.range, 7);
  EXPECT_EQ(e.unlockLevel, 1);
  EXPECT_DOUBLE_EQ(e.ccChancePercent, 100);
  EXPECT_DOUBLE_EQ(e.damageMultiplier, 1.0);
  EXPECT_TRUE(e.power.isEmpty());
  EXPECT_EQ(e.ccKind, std::nullopt);
  // The id 9002.9 is cut down to 9002. The text "x" as a multiplier is passed over without an
  // error, and the number inside power ends up on the entry itself.
  EXPECT_DOUBLE_EQ(loaded(9002).damageMultiplier, 1.5);
  // When an id appears twice, the later entry's values win: manaCost 2, not 1.
  EXPECT_EQ(loaded(9010).manaCost, 2);
  std::vector<std::int64_t> order;
  for (const auto& [id, entry] : SpellBalanceData::byId()) order.push_back(id);
  // Iteration follows the document and not the numbers: 9010 comes before 9003, and it is listed
  // once although it was given twice.
  EXPECT_EQ(order, (std::vector<std::int64_t>{9001, 9002, 9010, 9003}));
}

TEST_F(CatalogTest, SpellDocumentsOfOtherShapes) {
  SpellBalanceData::loadFromJsonString("[]");
  EXPECT_TRUE(SpellBalanceData::byId().empty());
  SpellBalanceData::loadFromJsonString(
      R"({"globalRules": {"healBase": 20}, "global": {"healBase": 30}, "spells": []})");
  // With both blocks present globalRules wins, so 20 is read and the 30 under global is ignored.
  EXPECT_EQ(SpellBalanceData::global().healBase, 20);
  SpellBalanceData::loadFromJsonString(R"({"global": {"healBase": 30}})");
  EXPECT_EQ(SpellBalanceData::global().healBase, 30) << "without spells the document is read directly";
  put("assets/import/spells.json", "");
  SpellImport::load();
  EXPECT_FALSE(SpellImport::isLoaded());
  EXPECT_TRUE(SpellBalanceData::byId().empty());
  EXPECT_DOUBLE_EQ(SpellBalanceData::global().offensiveGroupCooldownSeconds, 2.0);
  // Unlike the text multiplier in the test above, a text for range stops the load. The error names
  // the path, the spell and the key. The load is not rolled back, so a caller that sees an error
  // may still find a partly filled catalog.
  put("assets/import/spells.json", R"({"spells": [{"id": 9001}, {"id": 9002, "range": "far"}]})");
  SpellImport::load();
  EXPECT_EQ(SpellImport::lastError(), "assets/import/spells.json: spell 9002: \"range\" must be a number, not a text");
  EXPECT_NE(SpellBalanceData::entryFor(9001), nullptr) << "entries before the failing one stay";
  // An empty array holds no spells but still counts as loaded, whereas the empty file above did
  // not.
  put("assets/import/spells.json", "[]");
  SpellImport::load();
  EXPECT_TRUE(SpellImport::isLoaded());
}

TEST(SpellBalanceTest, ManaCostAtLevel) {
  SpellBalanceEntry e;
  e.manaCost = 10;
  e.manaCostPerLevel = 0.5;
  EXPECT_EQ(e.manaCostAtLevel(1), 10);
  // Level 1 is the base, so level 2 adds 0.5 once: 10.5 becomes 11. Level 4 adds it three times:
  // 11.5 becomes 12. Halves go up, so truncating would fail both checks.
  EXPECT_EQ(e.manaCostAtLevel(2), 11);
  EXPECT_EQ(e.manaCostAtLevel(4), 12);
  e.manaCostPerLevel = 0;
  EXPECT_EQ(e.manaCostAtLevel(40), 10);
}

TEST_F(CatalogTest, LoadTimeTuningOfWeaponSpellsAndRunes) {
  SpellBalanceData::loadFromJsonString(R"({"spells": [
      {"id": 9050, "power": {"damageMinX": 1}}, {"id": 9049, "power": {"weaponDamageMultiplier": 0.8}},
      {"id": 9046}, {"id": 9004}, {"id": 9048}]})");
  // Loading fills in a weapon multiplier for particular spells that lack one, here 0.5 for 9050
  // even though it has other power values. The 0.8 that 9049 states itself is kept.
  EXPECT_DOUBLE_EQ(*loaded(9050).power.weaponDamageMultiplier, 0.5);
  EXPECT_DOUBLE_EQ(*loaded(9049).power.weaponDamageMultiplier, 0.8);
  EXPECT_DOUBLE_EQ(*loaded(9004).power.weaponDamageMultiplier, 1.0);
  EXPECT_DOUBLE_EQ(*loaded(9048).power.weaponDamageMultiplier, 1.38);
  // The rune came without any power, so all four of these values were supplied by the load.
  const SpellPowerProfile& rune = loaded(9046).power;
  EXPECT_DOUBLE_EQ(*rune.damageMinX, 0.525);
  EXPECT_EQ(*rune.damageMinY, 3);
  EXPECT_DOUBLE_EQ(*rune.damageMaxX, 1.025);
  EXPECT_EQ(*rune.damageMaxY, 7);
  SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9046, "power": {"damageMinX": 2.0, "damageMinY": 1}}]})");
  // Stated rune values are halved: 2.0 becomes 1.0, while 1 would be 0.5 and comes out as 1. The
  // maximum keys stay absent, so a rune with its own power does not also receive the values
  // checked above.
  EXPECT_EQ(loaded(9046).power.toJsonMap().dump(), R"({"damageMinX":1.0,"damageMinY":1})");
}

TEST_F(CatalogTest, OffensiveKindsAndTheGroupLockout) {
  SpellBalanceData::loadFromJsonString(R"({"spells": [
      {"id": 9001, "power": {"healBase": 20}, "areaRadius": 2},
      {"id": 9002, "power": {"damageMinX": 1}},
      {"id": 9003, "chainJumps": 2}, {"id": 9011, "areaRadius": 2}, {"id": 9010, "manaPerSecond": 3},
      {"id": 9005}, {"id": 9032, "chainJumps": 3}]})");
  // A radius or chain jumps do not settle the kind alone: 9001 has a radius but heals, 9032 has
  // jumps, and both yield none. 9058 is not in the document and still has a kind, while the
  // equally absent 9999 has none.
  const std::pair<std::int64_t, std::optional<HeadlessSpellKind>> cases[] = {
      {9001, std::nullopt},
      {9002, HeadlessSpellKind::attackSingle},
      {9003, HeadlessSpellKind::attackChain},
      {9011, HeadlessSpellKind::attackArea},
      {9010, HeadlessSpellKind::channel},
      {9005, std::nullopt},
      {9032, std::nullopt},
      {9058, HeadlessSpellKind::attackSingle},
      {9999, std::nullopt},
  };
  for (const auto& [id, kind] : cases) EXPECT_EQ(SpellBalanceData::offensiveKindFor(id), kind) << id;
  // Nothing is blocked at zero seconds. At 1.2 seconds a different offensive spell is blocked, but
  // the pair of equal ids is not, nor is the pair with the healing spell 9001.
  EXPECT_FALSE(SpellBalanceData::offensiveGroupBlocksSpell(9002, 9003, 0));
  EXPECT_FALSE(SpellBalanceData::offensiveGroupBlocksSpell(9002, 9002, 1.2));
  EXPECT_TRUE(SpellBalanceData::offensiveGroupBlocksSpell(9002, 9003, 1.2));
  EXPECT_FALSE(SpellBalanceData::offensiveGroupBlocksSpell(9002, 9001, 1.2));
  EXPECT_DOUBLE_EQ(SpellBalanceData::offensiveGroupLockoutSeconds(0.5), 1.0);
}

TEST(LegacySpellDocumentTest, Recognition) {
  // Only the presence of powerProfiles counts, so even the number 3 marks a document as legacy. A
  // global block does so only beside spells and without globalRules, and one entry with a
  // powerProfile is enough.
  const std::pair<const char*, bool> cases[] = {
      {R"({"powerProfiles": 3})", true},
      {R"({"global": {}})", false},
      {R"({"global": {}, "spells": []})", true},
      {R"({"global": {}, "globalRules": {}, "spells": []})", false},
      {R"({"spells": [{"id": 1, "powerProfile": "sd"}]})", true},
      {R"({"spells": [{"id": 1}]})", false},
  };
  for (const auto& [json, legacy] : cases)
    EXPECT_EQ(SpellBalanceDocument::isLegacyDocument(Json::parse(json)), legacy) << json;
}

TEST_F(CatalogTest, LegacyLightHealRewriteAndItsGlobalValues) {
  const Json doc = Json::parse(
      R"({"spells": [{"id": 9001, "powerProfile": "light_heal"}], "global": {"healBase": 20, "healPerLevel": 2}})");
  const Json out = SpellBalanceDocument::normalizeLegacy(doc);
  // The healing numbers move from the global block into the spell's own power, the profile name
  // disappears, and cost, cooldown and unlock level are written out.
  EXPECT_EQ(
      out["spells"].dump(),
      R"([{"id":9001,"manaCost":0,"cooldownSeconds":2,"unlockLevel":1,"power":{"healBase":20,"healPerLevel":2}}])");
  EXPECT_FALSE(out["globalRules"].contains("healBase"));
  SpellBalanceData::loadFromJsonString(doc.dump());
  // Loading applies the same rewrite to the text. The global value therefore reads 15 rather than
  // the document's 20, which now lives only on the spell.
  EXPECT_EQ(SpellBalanceData::global().healBase, 15);
  EXPECT_EQ(*loaded(9001).power.healBase, 20);
}

TEST(LegacySpellDocumentTest, EntryRewrites) {
  const Json out = SpellBalanceDocument::normalizeLegacy(Json::parse(R"({
      "powerProfiles": {"sd": {"damageMinX": 3.0, "damageMinY": 9}, "death_wave": {"damageDivisor": 2, "healBase": 5},
                        "ice_wave": {"damageDivisor": 0}},
      "spells": [{"id": 9012, "ccDurationSeconds": 2.5}, {"id": 9049, "buffDurationSeconds": 4},
                 {"id": 9003, "powerProfile": "death_wave"}, {"id": 9002, "powerProfile": "ice_wave"},
                 {"id": 9005, "powerProfile": "unknown", "power": {"healBase": 4}}, "skip",
                 {"id": 9032}, {"id": 9001, "damageMultiplier": 1.0, "range": null}]})"));
  std::vector<std::int64_t> ids;
  for (const Json& e : out["spells"]) ids.push_back(e["id"].get<std::int64_t>());
  // The rewrite sorts by id, unlike a plain load, and drops the text "skip" because it is not an
  // object.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{9001, 9002, 9003, 9005, 9012, 9032, 9049}));
  // Returns a null value for an unknown id, on which contains is false. The absence checks below
  // therefore rely on the id list compared above to show that the entries exist.
  const auto byId = [&](std::int64_t id) {
    for (const Json& e : out["spells"]) {
      if (e["id"] == id) return e;
    }
    return Json();
  };
  // A bare crowd control duration on 9012 gains the kind freeze.
  EXPECT_EQ(byId(9012)["ccKind"], "freeze");
  EXPECT_EQ(byId(9012)["ccDurationSeconds"], 2.5);
  EXPECT_EQ(byId(9049)["ccSlowFactor"], 0.35);
  EXPECT_FALSE(byId(9049).contains("ccDurationSeconds"));
  // The wave takes the sd values divided by its divisor: 3.0 / 2 is 1.5 and 9 / 2 is cut to 4. Its
  // own healBase is not carried over.
  EXPECT_EQ(byId(9003)["power"].dump(), R"({"damageMinX":1.5,"damageMinY":4})");
  // A divisor of 0 is never divided by; the result is the same as with 2.
  EXPECT_EQ(byId(9002)["power"].dump(), R"({"damageMinX":1.5,"damageMinY":4})");
  EXPECT_EQ(byId(9005)["power"].dump(), R"({"healBase":4})");
  // A multiplier of 1.0 is written for 9032, which named none, yet removed from 9001, which stated
  // it.
  EXPECT_EQ(byId(9032)["damageMultiplier"], 1.0);
  EXPECT_FALSE(byId(9001).contains("damageMultiplier"));
  EXPECT_TRUE(byId(9001).contains("range")) << "a key the legacy entry has, even null";
  EXPECT_THROW((void)SpellBalanceDocument::normalizeLegacy(Json::parse(R"({"global": 3, "spells": []})")),
               ContentError);
  EXPECT_THROW((void)SpellBalanceDocument::normalizeLegacy(Json::parse(R"({"spells": [{"powerProfile": "x"}]})")),
               ContentError);
}

TEST_F(CatalogTest, LegacyRuneIsHalvedByTheRewriteAndAgainAtLoad) {
  // The empty powerProfiles block is what makes this document legacy. The values go 4.0 to 2.0 to
  // 1.0 and 8 to 4 to 2; without that key only the halving at load would apply.
  SpellBalanceData::loadFromJsonString(
      R"({"powerProfiles": {}, "spells": [{"id": 9046, "power": {"damageMinX": 4.0, "damageMinY": 8}}]})");
  const SpellPowerProfile& p = loaded(9046).power;
  EXPECT_DOUBLE_EQ(*p.damageMinX, 1.0);
  EXPECT_EQ(*p.damageMinY, 2);
}

TEST_F(CatalogTest, LevelScaling) {
  // Progress is (level - 1) / (max - 1), held at 1 above the maximum. A maximum of 1 would divide
  // by zero, so that case yields 1 directly.
  EXPECT_DOUBLE_EQ(spellLevelScaleProgress(1, 1500), 0);
  EXPECT_DOUBLE_EQ(spellLevelScaleProgress(1500, 1500), 1);
  EXPECT_DOUBLE_EQ(spellLevelScaleProgress(2000, 1500), 1);
  EXPECT_DOUBLE_EQ(spellLevelScaleProgress(5, 1), 1);
  EXPECT_DOUBLE_EQ(spellLevelScaleProgress(751, 1500), 750.0 / 1499.0);
  const SpellLevelScaleFamily melee = resolveLevelScaleFamily("physicalMelee");
  EXPECT_DOUBLE_EQ(melee.damageCoeffFactor(1500, 1500), 0.35);
  EXPECT_DOUBLE_EQ(melee.levelBonusFactor(1, 1500), 1.0);
  EXPECT_EQ(resolveLevelScaleFamily("nothing"), SpellLevelScaleFamily::neutral());
  EXPECT_EQ(
      resolveLevelScaleFamily("deathBurst").toJsonMap().dump(),
      R"({"damageCoeffScaleAtLevel1":0.22,"damageCoeffScaleAtMax":0.45,"weaponDamageMultiplierScaleAtLevel1":0.22,"weaponDamageMultiplierScaleAtMax":0.45})");
  SpellPowerProfile power;
  power.damageMinY = 2;
  SpellLevelScaleFamily f;
  f.damageCoeffScaleAtLevel1 = 0.2;
  const LevelScaledPower scaled = resolveLevelScaledPower(f, 1, 1500, power, 1.0);
  // 2 * 0.2 is 0.4, but flat damage that was set does not vanish and comes out as 1. The unset
  // maximum stays 0.
  EXPECT_EQ(scaled.damageMinY, 1);
  EXPECT_EQ(scaled.damageMaxY, 0);
  EXPECT_DOUBLE_EQ(scaled.weaponDamageMultiplier, 1.0);

  SpellBalanceData::loadFromJsonString(
      R"({"globalRules": {"levelScaleFamilies": {"iceCc": {"damageCoeffScaleAtMax": 0.9}}},
                                          "spells": [{"id": 9026, "levelScaleFamily": "fireArea"}, {"id": 9015}]})");
  EXPECT_DOUBLE_EQ(levelScaleFamilyForSpellEntry(loaded(9015)).damageCoeffScaleAtMax, 0.9)
      << "shared missiles follow iceCc";
  EXPECT_DOUBLE_EQ(resolveLevelScaleFamily("iceCc").weaponDamageMultiplierScaleAtMax, 1.0);
  // The family named on the entry decides here, while the lookup by bare id below does not follow
  // it and answers waveArea.
  EXPECT_DOUBLE_EQ(levelScaleFamilyForSpellEntry(loaded(9026)).damageCoeffScaleAtMax, 1.1);
  EXPECT_EQ(levelScaleFamilyForSpell(9026), "waveArea");
  EXPECT_THROW(SpellBalanceData::loadFromJsonString(
                   R"({"globalRules": {"levelScaleFamilies": {"x": {"damageCoeffScaleAtMax": "a"}}}})"),
               ContentError);
}

}  // namespace
}  // namespace quill::sim
