// The spell catalog, the balance overlay, and who may see and use which spell.
#include "sim/spells/spell_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "imports/spell_balance.h"
#include "sim/progression/skill_loadout.h"
#include "sim/spells/spell_access.h"

namespace quill::sim {
namespace {

// The catalog is shared state that outlives a single test: SpellBalanceData holds the loaded rows
// and Spells holds the table built from them. Tests that need the overlay therefore go through
// this fixture, so the plain SpellAccessGate tests further down can count on built-in numbers.
class SpellCatalogTest : public ::testing::Test {
 protected:
  // The order matters: rebuilding before the clear would bake the old rows in again, and clearing
  // without rebuilding would leave the last test's numbers in the table.
  void TearDown() override {
    // With no balance loaded the rebuilt table is the built-in one.
    SpellBalanceData::clear();
    Spells::applyBalanceImports();
  }
  // The argument is pasted in as the value of "spells", so it must be the text of a whole JSON
  // array. Parsing alone does not change what Spells returns; the rows show only after
  // applyBalanceImports.
  static void loadBalance(const std::string& spellsJson) {
    SpellBalanceData::loadFromJsonString(R"({"configVersion": 1, "spells": )" + spellsJson + "}");
    Spells::applyBalanceImports();
  }
};

TEST_F(SpellCatalogTest, TablesAndDisplayOrder) {
  // The full table has seven more rows than the display list. Monster spells are kept out of the
  // list, yet a lookup by id such as 9063 below still finds its definition.
  EXPECT_EQ(Spells::tableOrder().size(), 71u);
  const auto all = Spells::all();
  // This has to stop the test on a mismatch, because front, back and index 5 below are read
  // without any further check.
  ASSERT_EQ(all.size(), 64u);
  EXPECT_EQ(all.front()->id, 9001);
  // Display order is not id order: 9071 stands sixth and 9060 comes last, so sorting the list by
  // id would break it.
  EXPECT_EQ(all[5]->id, 9071);
  EXPECT_EQ(all.back()->id, 9060);
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const SpellDef* d) { return SpellAccess::isMonsterSpell(d->id); }));
  ASSERT_NE(Spells::def(9063), nullptr);
  EXPECT_EQ(Spells::def(9063)->name, "Ice Cone");
  // 9027 lies within the range of used ids but has no row. A lookup has to give null there and
  // must not fall back to a neighbour.
  EXPECT_EQ(Spells::def(9027), nullptr);
  EXPECT_EQ(Spells::def(1), nullptr);
  // A set drops repeats, so finding 71 ids in it as well proves that no id occurs twice in the
  // table.
  const std::set<std::int64_t> unique(Spells::tableOrder().begin(), Spells::tableOrder().end());
  EXPECT_EQ(unique.size(), 71u);
}

TEST_F(SpellCatalogTest, BuiltInRows) {
  // Where def answers an unknown id with null, spell hands back a reference, so it is used here
  // only with ids known to have a row.
  const SpellDef& leap = Spells::spell(9049);
  EXPECT_EQ(leap.name, "Leap");
  EXPECT_EQ(leap.kind, SpellKind::attackSingle);
  EXPECT_EQ(leap.range, 5);
  EXPECT_TRUE(leap.needsTarget);
  EXPECT_EQ(Spells::spell(9008).chainJumps, 4);
  EXPECT_EQ(Spells::spell(9006).speedBonus, 50);
  EXPECT_DOUBLE_EQ(Spells::spell(9047).lightRadius, 9.0);
  EXPECT_EQ(Spells::spell(9006).manaPerSecond, 50);
  EXPECT_DOUBLE_EQ(Spells::spell(9025).buffDurationSeconds, 0.5);
  EXPECT_EQ(Spells::spell(9070).spriteAsset, "weapons/icons/arrow_air.png");
  EXPECT_FALSE(Spells::spell(9001).needsTarget);
  EXPECT_TRUE(Spells::isOffensive(Spells::spell(9010)));
  EXPECT_FALSE(Spells::isOffensive(Spells::spell(9031)));
}

TEST_F(SpellCatalogTest, ElementTablesDifferOnlyForConsumeSoul) {
  // Two tables give a spell its element, one as an enum and one as text. 9060 is death in the
  // first and physical in the second, and both answers are pinned so that neither table is quietly
  // aligned with the other.
  EXPECT_EQ(Spells::elementForSpell(9060), DamageElement::death);
  EXPECT_EQ(SpellAccess::elementForSpellId(9060), "physical");
  EXPECT_EQ(Spells::elementForSpell(9001), std::nullopt);
  EXPECT_EQ(Spells::elementForSpell(9050), DamageElement::physical);
  // The walk covers the whole table, including rows the display list leaves out, so a new spell
  // entered in just one of the two element tables fails here.
  for (const std::int64_t id : Spells::tableOrder()) {
    if (id == 9060) continue;
    const auto e = Spells::elementForSpell(id);
    const auto name = SpellAccess::elementForSpell(id);
    // Both sides must agree on whether there is an element at all before the names are compared;
    // otherwise the name could be dereferenced while empty.
    ASSERT_EQ(e.has_value(), name.has_value()) << id;
    if (e) {
      EXPECT_EQ(damageElementName(*e), *name) << id;
    }
  }
}

TEST_F(SpellCatalogTest, OverlayReplacesOnlyTheNumbersARowNames) {
  // The four rows cover four cases: only a mana cost, only a cooldown, a range given as null, and
  // an id with no built-in row.
  loadBalance(R"([{"id": 9001, "manaCost": 33}, {"id": 9049, "cooldownSeconds": 4},
                  {"id": 9036, "manaCost": 60, "range": null}, {"id": 99999, "manaCost": 1}])");
  const SpellDef& heal = Spells::spell(9001);
  // The row for 9001 names the mana cost alone, so 20 becomes 33 while the cooldown of 2 and the
  // name still come from the built-in row.
  EXPECT_EQ(heal.manaCost, 33);
  EXPECT_DOUBLE_EQ(heal.cooldownSeconds, 2.0);
  EXPECT_EQ(heal.name, "Light Healing");
  // Leap keeps its range of 5 (the reader's default is 7) and Wild Growth its cooldown of 80 (not 2).
  EXPECT_EQ(Spells::spell(9049).range, 5);
  EXPECT_DOUBLE_EQ(Spells::spell(9049).cooldownSeconds, 4.0);
  EXPECT_DOUBLE_EQ(Spells::spell(9036).cooldownSeconds, 80.0);
  // The null in the row neither fails the load nor turns the range into 0.
  EXPECT_EQ(Spells::spell(9036).range, 7);
  EXPECT_DOUBLE_EQ(Spells::spell(9036).buffDurationSeconds, 15.0);
  // The overlay changes existing rows and adds none: a row for an unknown id is dropped without an
  // error and creates no spell.
  EXPECT_EQ(Spells::def(99999), nullptr);
  // The built-in table never changes.
  EXPECT_EQ(Spells::builtIn(9001)->manaCost, 20);
}

TEST_F(SpellCatalogTest, DefinitionPointersSurviveARebuild) {
  // The pointer is taken before the rebuild and read after it. The old definition must stay alive
  // and keep its 20, while fresh lookups through def and all give 33. Code that holds a pointer
  // across a rebuild sees the earlier numbers until it looks the spell up again.
  const SpellDef* before = Spells::def(9001);
  loadBalance(R"([{"id": 9001, "manaCost": 33}])");
  EXPECT_EQ(before->manaCost, 20);
  EXPECT_EQ(Spells::def(9001)->manaCost, 33);
  EXPECT_EQ(Spells::all().front()->manaCost, 33);
}

TEST_F(SpellCatalogTest, UnlockLevelKeepsTheBuiltInLevelWhenTheRowOmitsIt) {
  EXPECT_EQ(SpellUnlocks::unlockLevelFor(9070), 80);
  // The first row changes something else and leaves the level out, so 9070 stays at 80. The second
  // row does name a level, so 9003 moves to 12.
  loadBalance(R"([{"id": 9070, "manaCost": 700}, {"id": 9003, "unlockLevel": 12}])");
  EXPECT_EQ(SpellUnlocks::unlockLevelFor(9070), 80);
  EXPECT_EQ(SpellUnlocks::unlockLevelFor(9003), 12);
  // An id without a definition reports level 1, so this number alone does not tell whether a spell
  // exists.
  EXPECT_EQ(SpellUnlocks::unlockLevelFor(9027), 1);
}

TEST_F(SpellCatalogTest, PresentedMagicShield) {
  // The braces set every stat to zero, so a loadout holds just the skills written in below.
  SkillLoadout::Values both{};
  both[skillStatIndex(SkillStat::iceShield)] = 1;
  both[skillStatIndex(SkillStat::barkSkin)] = 1;
  // With both skills learned, the ice look wins over the bark look. The bark name shows only when
  // ice is absent.
  const SkillLoadout iceAndBark(both, {});
  SkillLoadout::Values bark{};
  bark[skillStatIndex(SkillStat::barkSkin)] = 1;
  const SkillLoadout barkOnly(bark, {});
  const SpellDef& shield = Spells::spell(9031);
  EXPECT_EQ(Spells::presentedFor(&iceAndBark, shield).name, "Ice Shield");
  EXPECT_EQ(Spells::presentedFor(&iceAndBark, shield).spriteAsset, "spells/spell_ice_shield.png");
  EXPECT_EQ(Spells::presentedFor(&barkOnly, shield).name, "Tree Bark Skin");
  // Presentation swaps what the player sees; the cost still comes from the spell that was passed
  // in.
  EXPECT_EQ(Spells::presentedFor(&barkOnly, shield).manaCost, shield.manaCost);
  // Addresses are compared here, not contents. Without a loadout, or for a spell that has no other
  // look, the very same definition comes back instead of a copy.
  EXPECT_EQ(&Spells::presentedFor(nullptr, shield), &shield);
  EXPECT_EQ(&Spells::presentedFor(&iceAndBark, Spells::spell(9001)), &Spells::spell(9001));
}

TEST_F(SpellCatalogTest, CopyWithKeepsIdKindAndTarget) {
  // Fields that are not named in the braces keep the source's values, which is why the mana cost
  // is still 8 after name and range have changed.
  const SpellDef copy = Spells::spell(9002).copyWith({.name = "X", .range = 3});
  EXPECT_EQ(copy.id, 9002);
  EXPECT_EQ(copy.kind, SpellKind::attackSingle);
  EXPECT_TRUE(copy.needsTarget);
  EXPECT_EQ(copy.name, "X");
  EXPECT_EQ(copy.range, 3);
  EXPECT_EQ(copy.manaCost, 8);
}

// The look an accepted cast is shown with, first match winning: area balls
// before the ids, the death missile before the rest of its family.
TEST_F(SpellCatalogTest, AuthoritativeVisualKindOfEachSpell) {
  // An empty kind means that the spell is shown with no special look, which is a valid answer for
  // a real spell such as 9007 as well as for an unknown id such as 0.
  struct Case {
    std::int64_t spellId;
    std::optional<std::string_view> kind;
  };
  const Case cases[] = {
      {9003, "area_ball"},     {9020, "area_ball"},      {9021, "area_ball"},
      {9022, "area_ball"},     {9023, "area_ball"},      {9024, "area_ball"},
      {9025, "area_ball"},     {9043, "area_ball"},      {9018, "heavy_death_missile"},
      {9002, "heavy_missile"}, {9014, "heavy_missile"},  {9015, "heavy_missile"},
      {9016, "heavy_missile"}, {9017, "heavy_missile"},  {9019, "heavy_missile"},
      {9001, "buff"},          {9005, "buff"},           {9006, "buff"},
      {9031, "buff"},          {9032, "buff"},           {9033, "buff"},
      {9038, "buff"},          {9039, "buff"},           {9040, "buff"},
      {9041, "buff"},          {9042, "buff"},           {9045, "buff"},
      {9054, "buff"},          {9004, "sudden_death"},   {9008, "chain_lightning"},
      {9009, "lightning"},     {9010, "life_drain"},     {9011, "force_of_nature"},
      {9012, "hailstorm"},     {9013, "rock_throw"},     {9026, "death_wave"},
      {9028, "ice_wave"},      {9029, "flash_wave"},     {9030, "inferno_wave"},
      {9044, "blood_missile"}, {9046, "shuriken"},       {9048, "achilles_heel"},
      {9049, "leap"},          {9050, "ground_slam"},    {9051, "enemy_pull"},
      {9052, "enemy_push"},    {9058, "rain_of_arrows"}, {9007, std::nullopt},
      {9034, std::nullopt},    {9036, std::nullopt},     {9055, std::nullopt},
      {9059, std::nullopt},    {9062, std::nullopt},     {9063, std::nullopt},
      {9069, std::nullopt},    {0, std::nullopt},        {19003, std::nullopt},
  };
  // The optionals are compared whole, so a spell expected to have no look fails if it gains one.
  // The id is printed because all rows share this one check.
  for (const Case& c : cases) {
    EXPECT_EQ(Spells::authoritativeSpellVfxKind(c.spellId), c.kind) << c.spellId;
  }
}

// An area attack with an element is a ball unless it is one of the waves,
// storms, fields, cones or the slam; without an element or a definition it
// is none, whatever its kind.
TEST_F(SpellCatalogTest, AreaBallsAreTheElementalAreaAttacksLeftOverByTheOtherLooks) {
  for (const std::int64_t id : {9003LL, 9020LL, 9021LL, 9022LL, 9023LL, 9024LL, 9025LL, 9043LL}) {
    EXPECT_TRUE(Spells::isAreaBall(id)) << id;
  }
  // The ball is tested before the single ids, so a wrong yes here would also change the look: 9030
  // would turn from inferno_wave into area_ball. The list also holds spells that are no area
  // attack, such as 9002, and the id 0, which has no definition.
  for (const std::int64_t id :
       {9011LL, 9012LL, 9026LL, 9030LL, 9050LL, 9051LL, 9052LL, 9036LL, 9057LL, 9064LL, 9069LL, 9002LL, 9060LL, 0LL}) {
    EXPECT_FALSE(Spells::isAreaBall(id)) << id;
  }
}

TEST(SpellAccessGate, ClassMatrix) {
  struct Case {
    const char* classId;
    std::int64_t spellId;
    bool visible;
  };
  // Access between related classes is not symmetric: the death mage sees the necromancer's 9024
  // and 9004, but 9026 is closed to the necromancer and 9060 is closed to the death mage. An empty
  // class id is accepted too and still sees 9001.
  const Case cases[] = {
      {"necromancer", 9024, true}, {"necromancer", 9004, true}, {"necromancer", 9026, false},
      {"deathMage", 9026, true},   {"deathMage", 9024, true},   {"deathMage", 9004, true},
      {"axeman", 9049, true},      {"axeman", 9050, true},      {"axeman", 9040, true},
      {"archer", 9049, false},     {"stalker", 9005, true},     {"none", 9005, false},
      {"archer", 9039, false},     {"vampire", 9039, false},    {"fireMage", 9003, true},
      {"iceMage", 9003, false},    {"natureMage", 9025, false}, {"natureMage", 9022, true},
      {"natureMage", 9050, false}, {"energyMage", 9029, true},  {"vampire", 9006, true},
      {"archer", 9006, false},     {"fireMage", 9031, true},    {"necromancer", 9031, false},
      {"tank", 9050, true},        {"fireArcher", 9048, true},  {"stalker", 9072, true},
      {"iceMage", 9063, false},    {"", 9001, true},            {"", 9002, false},
      {"vampire", 9010, true},     {"deathMage", 9060, false},  {"necromancer", 9060, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpellAccess::spellVisibleForClassId(c.classId, c.spellId), c.visible) << c.classId << " " << c.spellId;
  }
  // A missing class id is treated like a character without a class: the light spell 9047 is open
  // and 9005 is not.
  EXPECT_TRUE(SpellAccess::spellVisibleForClassId(std::nullopt, 9047));
  EXPECT_FALSE(SpellAccess::spellVisibleForClassId(std::nullopt, 9005));
}

TEST(SpellAccessGate, ClassNoneSeesExactlyTheThreeLightSpells) {
  // The ids are collected in the order returned and compared as a vector, so the test fixes their
  // order as well as their number.
  std::vector<std::int64_t> ids;
  for (const SpellDef* d : SpellUnlocks::visibleFor()) ids.push_back(d->id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{9001, 9007, 9047}));
  // The debug switch opens all but the hidden four; the cones are never listed.
  EXPECT_EQ(SpellUnlocks::visibleFor(true).size(), 60u);
}

TEST(SpellAccessGate, LevelUnlockAndListing) {
  // Seeing a spell and having it unlocked are separate questions. At level 4 the class gate for
  // 9003 already passes while the level gate does not, and the listing needs both, so the spell
  // appears in it only for the level 10 character.
  const SpellCharacter low{.hunterClassId = "fireMage", .level = 4};
  EXPECT_TRUE(SpellUnlocks::isVisibleForCharacter(low, 9003));
  EXPECT_FALSE(SpellUnlocks::isUnlockedAtLevel(low, 9003));
  const auto listed = [](const SpellCharacter& c, std::int64_t id) {
    const auto v = SpellUnlocks::visibleForCharacter(c);
    return std::any_of(v.begin(), v.end(), [&](const SpellDef* d) { return d->id == id; });
  };
  EXPECT_FALSE(listed(low, 9003));
  const SpellCharacter ten{.hunterClassId = "fireMage", .level = 10};
  EXPECT_TRUE(listed(ten, 9003));
}

TEST(SpellAccessGate, SkillTaughtSpellsNeedTheirNode) {
  // Level 50 does not help here: without a loadout the skill node counts as not learned, so the
  // spell is visible but stays locked.
  const SpellCharacter warrior{.hunterClassId = "brawler", .level = 50};
  EXPECT_TRUE(SpellUnlocks::isVisibleForCharacter(warrior, 9049));
  EXPECT_FALSE(SpellUnlocks::isUnlockedAtLevel(warrior, 9049));
  SkillLoadout::Values v{};
  v[skillStatIndex(SkillStat::spellLeap)] = 1;
  const SkillLoadout leap(v, {});
  // The character refers to the loadout by pointer, so the loadout must be declared first and live
  // at least as long as the character.
  const SpellCharacter learned{.hunterClassId = "brawler", .level = 50, .loadout = &leap};
  EXPECT_TRUE(SpellUnlocks::isAvailableForCharacter(learned, 9049));
  // Each taught spell has its own node, so learning 9049 does not open 9050.
  EXPECT_FALSE(SpellUnlocks::isAvailableForCharacter(learned, 9050));
  // A spell that no skill teaches counts as learned even with a null loadout.
  EXPECT_TRUE(skillSpellLearned(9002, nullptr));
}

TEST(SpellAccessGate, ConjureSummonNeedsAFirstVictimAndACapture) {
  // One character is changed step by step and asked again after each change. The first victim
  // alone is not enough; 9059 shows up only once a summon has been captured too.
  SpellCharacter necro{.hunterClassId = "necromancer", .level = 10};
  EXPECT_FALSE(SpellUnlocks::isVisibleForCharacter(necro, 9059));
  necro.consumeSoulFirstVictim = true;
  EXPECT_FALSE(SpellUnlocks::isVisibleForCharacter(necro, 9059));
  necro.hasCapturedSummon = true;
  EXPECT_TRUE(SpellUnlocks::isVisibleForCharacter(necro, 9059));
}

TEST(SpellAccessGate, SmallTables) {
  EXPECT_EQ(RuneSpells::spellFor(8607), 9062);
  EXPECT_EQ(RuneSpells::spellFor(8606), std::nullopt);
  EXPECT_TRUE(RuneSpells::isMagicWallRune(8607));
  EXPECT_FALSE(RuneSpells::isSpellRune(436));
  EXPECT_EQ(ConjureAmmo::grantFor(9059), std::nullopt);
  // 436 is something a spell conjures and not a spell rune, as checked above, while 8607 is both:
  // 9071 grants one of it, and using it casts 9062.
  EXPECT_EQ(ConjureAmmo::grantFor(9053), (ConjureAmmoGrant{436, 30}));
  EXPECT_EQ(ConjureAmmo::grantFor(9071), (ConjureAmmoGrant{8607, 1}));
  EXPECT_TRUE(SpellAccess::isHeavyMissileSpell(9019));
  EXPECT_FALSE(SpellAccess::isHeavyMissileSpell(9044));
  // The block depends on floor and spell together: on floor 104 the light spell 9047 is refused
  // but healing with 9001 is not, and on floor 100 the light spell 9007 is allowed.
  const SpellCharacter night{.hunterClassId = "fireMage", .floorId = 104};
  EXPECT_TRUE(SpellUnlocks::isBlockedOnFloor(night, 9047));
  EXPECT_FALSE(SpellUnlocks::isBlockedOnFloor(night, 9001));
  EXPECT_FALSE(SpellUnlocks::isBlockedOnFloor(SpellCharacter{.floorId = 100}, 9007));
}

}  // namespace
}  // namespace quill::sim
