// The client creature catalog, the creature balance and the monster spells.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog_fixture.h"
#include "imports/content_json.h"
#include "imports/creature_balance.h"
#include "imports/creature_catalog.h"
#include "imports/monster_readers.h"
#include "imports/monster_spells.h"

namespace quill::sim {
namespace {

using testing::CatalogTest;

CreatureData client(const char* json) {
  return CreatureData::fromCreatureJson(Json::parse(json));
}
// The two readers differ in strictness. This one cuts 4.7 to 4 in a list of groups, while the
// client reader above refuses 62.5 as hit points.
CreatureBalanceEntry balance(const char* json) {
  return CreatureBalanceEntry::fromJson(Json::parse(json));
}

// The stationary dummy shows the plain defaults: 50 hp, 10 damage, speed 40 and 20 experience. The
// moving goblin gets 1.25 times the first three, with 62.5 and 12.5 rounded up to 63 and 13, and
// its experience rises to 28.
TEST(CreatureDataTest, MovingMonstersAreScaledStationaryOnesAndCharactersAreNot) {
  const CreatureData goblin = client(R"({"id": 7, "class_name": " goblin "})");
  // The blanks around the class name are trimmed before it is stored.
  EXPECT_EQ(goblin.className, "goblin");
  EXPECT_EQ(goblin.hp, 63);
  EXPECT_EQ(goblin.damage, 13);
  EXPECT_EQ(goblin.armor, 0);
  EXPECT_DOUBLE_EQ(goblin.speed, 50);
  EXPECT_EQ(goblin.experience, 28);
  EXPECT_DOUBLE_EQ(goblin.spriteScale, 1.0);
  EXPECT_TRUE(goblin.isMonster);
  const CreatureData dummy = client(R"({"id": 7, "class_name": "goblin", "ai": "dummy"})");
  EXPECT_EQ(dummy.hp, 50);
  EXPECT_EQ(dummy.damage, 10);
  EXPECT_DOUBLE_EQ(dummy.speed, 40);
  EXPECT_EQ(dummy.experience, 20);
  EXPECT_EQ(dummy.aiType, MonsterAiType::idle);
  // The class name "character" is what turns the monster mark off. Such a creature keeps the
  // unscaled 50 hp and gives no experience.
  const CreatureData person = client(R"({"id": 8, "class_name": "character"})");
  EXPECT_FALSE(person.isMonster);
  EXPECT_EQ(person.experience, 0);
  EXPECT_EQ(person.hp, 50);
}

TEST(CreatureDataTest, ClientReaderWantsWholeNumbers) {
  // The kind of JSON number counts, not just its value: 7.0 is parsed as a floating-point number
  // and refused, although nothing would be lost by reading it as 7.
  EXPECT_THROW(client(R"({"id": 7.0, "class_name": "a"})"), ContentError);
  EXPECT_THROW(client(R"({"id": 7, "class_name": "a", "hp": 62.5})"), ContentError);
  EXPECT_THROW(client(R"({"id": 7})"), ContentError);
  EXPECT_THROW(client(R"({"id": 7, "class_name": "a", "loot": [{"itemId": 5}]})"), ContentError)
      << "chance is required";
  // A scale out of range is pulled to the nearest bound instead of being refused: 10 becomes 4 and
  // 0.1 becomes 0.25.
  EXPECT_DOUBLE_EQ(client(R"({"id": 7, "class_name": "a", "scale": 10})").spriteScale, 4.0);
  EXPECT_DOUBLE_EQ(client(R"({"id": 7, "class_name": "a", "scale": 0.1})").spriteScale, 0.25);
}

TEST(CreatureDataTest, NamesAnimationsAndRanges) {
  // Each underscore turns into one space, so a double underscore leaves two. A display_name, as in
  // the third line, is used in place of the derived name.
  EXPECT_EQ(client(R"({"id": 7, "class_name": "goblin__chief"})").name(), "Goblin  Chief");
  EXPECT_EQ(client(R"({"id": 7, "class_name": "cave_rat"})").name(), "Cave Rat");
  EXPECT_EQ(client(R"({"id": 7, "class_name": "cave_rat", "display_name": "Rat"})").name(), "Rat");
  // The values fit rows of 16, where a started row counts in full and the first is not extra. A
  // height of 40 covers two and a half rows, so three, of which two are extra. A height of 200
  // would give 12 but stops at 8.
  const std::pair<std::int64_t, std::int64_t> rows[] = {{16, 0}, {32, 1}, {40, 2}, {200, 8}};
  for (const auto& [height, extra] : rows) {
    AnimationMetadata m;
    m.height = height;
    EXPECT_EQ(m.extraRowsAbove(), extra) << height;
  }
  // Without a sheet the image path is built from the class name. Once a sheet is named, as in the
  // next case, the source is a strip cut from a tileset.
  const CreatureData strip = client(R"({"id": 7, "class_name": "bat", "animation_metadata": {"frames": 4}})");
  EXPECT_EQ(strip.animationSource()->image, "animations/bat_animation.png");
  const CreatureData sheet = client(
      R"({"id": 7, "class_name": "bat", "animation_metadata": {"sheet": "x", "body_row": 2, "start_col": 1, "frames": 4}})");
  EXPECT_EQ(sheet.animationSource()->kind, AnimationSource::Kind::tilesetStrip);
  const CreatureData ranged = client(R"({"id": 7, "class_name": "archer", "ranged_attack": {"kind": "arrow"}})");
  // The entry gives no "ai"; the ranged attack alone makes the creature ranged and gives it a
  // reach of 7 tiles.
  EXPECT_EQ(ranged.aiType, MonsterAiType::ranged);
  EXPECT_EQ(ranged.attackRangeTiles, 7);
}

TEST(CreatureBalanceTest, DefaultsAndExperience) {
  CreatureBalanceData::loadFromDecoded(Json::parse(R"({"creatures": [{"id": 5}, {"id": 6, "hp": 30000},
      {"id": 7, "experience": 250}, {"id": 8, "ai": "idle", "experience": 9}, "skip", {"class_name": "no id"}]})"));
  const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(5);
  ASSERT_NE(e, nullptr);
  // Missing hit points become 1 here, whereas the client reader falls back to 50.
  EXPECT_EQ(e->hp, 1);
  EXPECT_EQ(e->damage, 10);
  EXPECT_EQ(e->armor, 0);
  EXPECT_DOUBLE_EQ(e->speed, 40);
  EXPECT_EQ(e->displayName, "Monster");
  EXPECT_EQ(e->className, "");
  EXPECT_EQ(e->role, std::nullopt);
  EXPECT_TRUE(e->loot.empty());
  // Creatures 5 and 6 list no experience and differ only in hp, so the values 1 and 5000 follow
  // from that. A listed 250 is taken as it is, but an idle creature gives 0 even when it lists 9.
  // An unknown id also gives 0 instead of an error.
  EXPECT_EQ(CreatureBalanceData::experienceFor(5), 1);
  EXPECT_EQ(CreatureBalanceData::experienceFor(6), 5000);
  EXPECT_EQ(CreatureBalanceData::experienceFor(7), 250);
  EXPECT_EQ(CreatureBalanceData::experienceFor(8), 0);
  EXPECT_EQ(CreatureBalanceData::experienceFor(99), 0);
  EXPECT_EQ(CreatureBalanceData::classNameFor(99), std::nullopt);
  // Six rows go in and four stay: the bare text and the row without an id are passed over.
  EXPECT_EQ(CreatureBalanceData::byId().size(), 4u);
}

TEST(CreatureBalanceTest, MarksGroupsAndLootRewrites) {
  // Only numbers above zero are kept, with fractions cut: 3 stays, 4.7 becomes 4, and 0, -2 and
  // the text drop out.
  EXPECT_EQ(balance(R"({"id": 1, "riteGroups": [3, 0, -2, "x", 4.7]})").riteGroups, (std::vector<std::int64_t>{3, 4}));
  // Marks of the wrong kind or spelling do not throw. A text "true" is not true, and a role with a
  // capital letter counts as no role.
  EXPECT_FALSE(balance(R"({"id": 1, "namedBoss": "true"})").namedBoss);
  EXPECT_EQ(balance(R"({"id": 1, "role": "Boss"})").role, std::nullopt);
  EXPECT_EQ(balance(R"({"id": 1, "role": "boss"})").role, CreatureProgressionRole::boss);
  EXPECT_EQ(balance(R"({"id": 1, "roam_radius": 0.5})").roamRadius, std::nullopt);
  // A negative group is stored as no group, yet the loot is still rewritten as for a low group,
  // turning 291 into 289.
  const CreatureBalanceEntry negative = balance(R"({"id": 1, "group": -1, "loot": [{"itemId": 291, "chance": 5}]})");
  EXPECT_EQ(negative.group, std::nullopt);
  EXPECT_EQ(negative.loot[0].itemId, 289) << "the potion rewrite sees the raw group";
  const CreatureBalanceEntry low = balance(R"({"id": 1, "group": 3, "loot": [{"itemId": 290, "chance": 5},
      {"uniqueGroup": 2, "chance": 0.5}, {"itemGroup": 4, "chance": 1}, {"itemId": 292, "chance": 1, "minCount": 3, "maxCount": 1}]})");
  // Four rows give three entries, because the one with itemGroup is dropped. In group 3 the items
  // 290 and 292 both become 288, and uniqueGroup 2 becomes item 8536 with a count of 2. A maxCount
  // of 1 below a minCount of 3 is raised to 3.
  ASSERT_EQ(low.loot.size(), 3u);
  EXPECT_EQ(low.loot[0], (CreatureBalanceLootEntry{288, 0, 0, 5.0, 1, 1}));
  EXPECT_EQ(low.loot[1], (CreatureBalanceLootEntry{8536, 0, 0, 0.5, 2, 2}));
  EXPECT_EQ(low.loot[2], (CreatureBalanceLootEntry{288, 0, 0, 1.0, 3, 3}));
  // From the same item 290 nothing changes in group 6, so the rewrite depends on the creature's
  // group.
  const CreatureBalanceEntry high = balance(R"({"id": 1, "group": 6, "loot": [{"itemId": 290, "chance": 5}]})");
  EXPECT_EQ(high.loot[0].itemId, 290);
  // Loot and names are held to their shape, unlike the marks above: an object for the list, a bare
  // number as a row or a number as display name ends in an error.
  EXPECT_THROW(balance(R"({"id": 1, "loot": {}})"), ContentError);
  EXPECT_THROW(balance(R"({"id": 1, "loot": [3]})"), ContentError);
  EXPECT_THROW(balance(R"({"id": 1, "display_name": 3})"), ContentError);
}

TEST(CreatureBalanceTest, ATrainingDummyIsMarkedByItsEntryOnly) {
  struct Case {
    const char* json;
    bool dummy;
  };
  const Case cases[] = {
      {R"({"id": 1267, "ai": "dummy", "training_dummy": true})", true},
      {R"({"id": 5000, "training_dummy": true})", true},  // any id, any way of standing
      {R"({"id": 1267, "ai": "dummy"})", false},          // the old doll's id alone makes none
      {R"({"id": 1, "training_dummy": "true"})", false},
      {R"({"id": 1, "training_dummy": 1})", false},
      {R"({"id": 1, "training_dummy": false})", false},
  };
  // Only the JSON value true sets the mark; the text "true" and the number 1 do not.
  for (const Case& c : cases) EXPECT_EQ(balance(c.json).trainingDummy, c.dummy) << c.json;
  CreatureBalanceData::loadFromDecoded(Json::parse(R"({"creatures": [
      {"id": 7, "class_name": "ice_doll", "training_dummy": true}, {"id": 8, "class_name": "rat"}]})"));
  EXPECT_TRUE(CreatureBalanceData::isTrainingDummy(7));
  EXPECT_FALSE(CreatureBalanceData::isTrainingDummy(8));
  EXPECT_FALSE(CreatureBalanceData::isTrainingDummy(9)) << "an id the catalog lacks";
  // The catalog is static and this test has no fixture to reset it, so it empties the catalog
  // itself.
  CreatureBalanceData::clear();
}

TEST(CreatureBalanceTest, AiTargetSwitchingAndHeals) {
  // Switching that is enabled without an interval falls back to 10 seconds.
  EXPECT_EQ(balance(R"({"id": 1, "target_switch_enabled": true})").targetSwitchIntervalSeconds, 10.0);
  // The nested target_switching object wins over the flat keys, so its false turns switching off
  // although the flat key says true.
  EXPECT_EQ(balance(R"({"id": 1, "target_switch_enabled": true, "target_switch_interval_seconds": 4,
                        "target_switching": {"enabled": false}})")
                .targetSwitchIntervalSeconds,
            std::nullopt);
  // A negative interval means no switching at all. It does not fall back to the 10 seconds.
  EXPECT_EQ(balance(R"({"id": 1, "target_switching": {"enabled": true, "interval_seconds": -3}})")
                .targetSwitchIntervalSeconds,
            std::nullopt);
  const CreatureBalanceEntry healer = balance(
      R"({"id": 1, "healing_spells": [{"spell_id": 9034, "interval_min": 10, "interval_max": 4}, {"spell_id": 9999}]})");
  // The row for spell 9999 is left out without an error. In the row that stays, the maximum of 4
  // lies below the minimum of 10 and is raised to it.
  ASSERT_EQ(healer.healingSpells.size(), 1u);
  EXPECT_DOUBLE_EQ(healer.healingSpells[0].intervalMax, 10);
  const CreatureBalanceEntry kite = balance(R"({"id": 1, "ai": "kite", "kite_distance_tiles": 3.9})");
  // "kite" is read as the ranged kind, with the distance cut from 3.9 to 3 tiles. An unknown text
  // such as "wander" becomes melee.
  EXPECT_EQ(kite.ai, MonsterAiType::ranged);
  EXPECT_EQ(kite.kiteDistanceTiles, 3);
  EXPECT_EQ(balance(R"({"id": 1, "ai": "wander"})").ai, MonsterAiType::melee);
  // The row in the list is a spell without a spell_id, so it does not take the first place; the
  // cone from the single ranged_attack key does.
  EXPECT_EQ(
      balance(
          R"({"id": 1, "ranged_attacks": [{"kind": "spell"}], "ranged_attack": {"kind": "cone", "spell_id": 9057}})")
          .rangedAttacks[0]
          .kind,
      MonsterRangedKind::cone);
}

TEST(MonsterRangedAttackTest, WritesOnlyWhatDiffersAndReadsBackEqual) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A missing kind is read as spell, and spell is not written back. Intervals are written as real
  // numbers, so 2 comes out as 2.0, while damage stays whole. In the last case the minimum of 8
  // lifts the unlisted maximum to 8, and both are written.
  for (
      const Case& c : {
          Case{R"({"kind": "arrow"})", R"({"kind":"arrow"})"},
          Case{R"({"spell_id": 9003, "damage_multiplier": 1.5})", R"({"spell_id":9003,"damage_multiplier":1.5})"},
          Case{
              R"({"kind": "cone", "spell_id": 9057, "damage_min": 4, "damage_max": 9, "interval_min": 2,
                   "interval_max": 7.5})",
              R"({"kind":"cone","spell_id":9057,"damage_min":4,"damage_max":9,"interval_min":2.0,"interval_max":7.5})"},
          Case{R"({"spell_id": 9002, "interval_min": 8})",
               R"({"spell_id":9002,"interval_min":8.0,"interval_max":8.0})"},
      }) {
    const auto attack = MonsterRangedAttack::fromJson(Json::parse(c.in));
    ASSERT_TRUE(attack) << c.in;
    // The comparison is on the dumped text, so the order of the keys is part of what is checked.
    EXPECT_EQ(attack->toJson().dump(), c.out) << c.in;
    // A value may be left out only if the reader fills in that same value, otherwise the attack
    // would change on its way through a file.
    EXPECT_EQ(MonsterRangedAttack::fromJson(attack->toJson()), attack) << c.in;
  }
}

TEST(MonsterRangedAttackTest, EmpoweredRaisesOnlyAnExplicitDamageRange) {
  MonsterRangedAttack ranged{.kind = MonsterRangedKind::spell, .spellId = 9003, .damageMin = 10, .damageMax = 21};
  const MonsterRangedAttack raised = ranged.empowered(25);
  EXPECT_EQ(raised.damageMin, 13);  // 12.5 rounds away from zero
  EXPECT_EQ(raised.damageMax, 26);  // 26.25
  EXPECT_EQ(raised.spellId, 9003);
  EXPECT_EQ(raised.intervalMin, ranged.intervalMin);
  // A percentage of zero or less changes nothing, so -30 does not weaken the attack.
  EXPECT_EQ(ranged.empowered(0), ranged);
  EXPECT_EQ(ranged.empowered(-30), ranged);
  // The default pair deals the monster's own damage, which is scaled on its own.
  const MonsterRangedAttack own{.kind = MonsterRangedKind::arrow};
  EXPECT_EQ(own.empowered(25), own);
}

TEST(MonsterRangedAttackTest, AKeyOfTheWrongKindEndsTheCatalogLoadNamingTheCreature) {
  for (const char* attack : {
           R"({"kind": 5, "spell_id": 9002})",
           R"({"spell_id": "9002"})",
           R"({"kind": "arrow", "damage_min": "4"})",
           R"({"spell_id": 9002, "damage_max": [9]})",
           R"({"spell_id": 9002, "interval_min": "2"})",
           R"({"spell_id": 9002, "interval_max": {}})",
           R"({"spell_id": 9002, "damage_multiplier": true})",
       }) {
    for (const char* key : {"ranged_attacks", "ranged_attack"}) {
      // The list key needs its attack wrapped in brackets, while the single key takes the object
      // itself. Both have to refuse the same malformed values.
      const std::string value = std::string(key) == "ranged_attacks" ? "[" + std::string(attack) + "]" : attack;
      const std::string document =
          R"({"creatures": [{"id": 41, "class_name": "archer", ")" + std::string(key) + "\": " + value + "}]}";
      try {
        CreatureBalanceData::loadFromDecoded(Json::parse(document));
        ADD_FAILURE() << document;
      } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("creature 41"), std::string::npos) << e.what();
      }
    }
    // The client reader is given the same attacks, since a wrong kind of value has to stop that
    // reader as well.
    const std::string own = R"({"id": 7, "class_name": "a", "ranged_attacks": [)" + std::string(attack) + "]}";
    EXPECT_THROW((void)client(own.c_str()), ContentError) << attack;
  }
  // Null is as absent.
  const CreatureBalanceEntry nulls =
      balance(R"({"id": 1, "ranged_attack": {"kind": null, "spell_id": 9002, "interval_min": null}})");
  ASSERT_EQ(nulls.rangedAttacks.size(), 1u);
  // Both null keys take their defaults: kind becomes spell and the minimum interval 3.
  EXPECT_EQ(nulls.rangedAttacks[0].kind, MonsterRangedKind::spell);
  EXPECT_EQ(nulls.rangedAttacks[0].intervalMin, 3);
}

// Names are trimmed before they are compared, so "bat " and "bat" collide. The message names the
// trimmed text and both ids.
TEST(CreatureBalanceTest, DuplicateClassNamesAreRefusedWithTheExactText) {
  try {
    CreatureBalanceData::loadFromDecoded(
        Json::parse(R"({"creatures": [{"id": 3, "class_name": "bat "}, {"id": 9, "class_name": "bat"}]})"));
    FAIL();
  } catch (const ContentError& e) {
    EXPECT_STREQ(e.what(), "Duplicate creature class_name \"bat\" for ids 3 and 9");
  }
  // The refusal does not empty the catalog: id 3 can still be found afterwards.
  EXPECT_NE(CreatureBalanceData::entryFor(3), nullptr);
  // Entries without a class name all read as an empty one, which the duplicate check lets pass.
  EXPECT_NO_THROW(CreatureBalanceData::loadFromDecoded(Json::parse(R"({"creatures": [{"id": 3}, {"id": 9}]})")));
}

TEST(MonsterSpellTest, DefinitionReading) {
  const auto spell = [](const char* json) { return MonsterSpellDefinition::fromJson(Json::parse(json)); };
  const auto plain = spell(R"({"id": 4, "impact_damage_max": 12})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->impactDamageMin, 0);
  EXPECT_EQ(plain->impactDamageMax, 12);
  EXPECT_DOUBLE_EQ(plain->cooldownMin, 8);
  EXPECT_DOUBLE_EQ(plain->cooldownMax, 12);
  EXPECT_EQ(plain->range, 5);
  EXPECT_DOUBLE_EQ(plain->chance, 100);
  EXPECT_DOUBLE_EQ(plain->hpThreshold, 1);
  EXPECT_DOUBLE_EQ(plain->initialDelay, 1.5);
  EXPECT_TRUE(plain->hasTargetEffect());
  // This spell has neither damage nor any effect listed, and the ball shape does not give it a
  // target effect.
  EXPECT_FALSE(spell(R"({"id": 4, "shape": "ball"})")->hasTargetEffect());
  // The maximum must not end below the minimum: 10 and 6 leave a maximum of 10.
  const auto swapped = spell(R"({"id": 4, "cooldown_min": 10, "cooldown_max": 6})");
  EXPECT_DOUBLE_EQ(swapped->cooldownMax, 10);
  // The count is capped at 6, and the number active at once comes out as 6 too. Without a count
  // one creature is summoned, and two may be active.
  const auto many = spell(R"({"id": 4, "summon": {"creature_id": 9, "count": 10}})");
  EXPECT_EQ(many->summon->count, 6);
  EXPECT_EQ(many->summon->maxActive, 6);
  const auto one = spell(R"({"id": 4, "summon": {"creature_id": 9}})");
  EXPECT_EQ(one->summon->count, 1);
  EXPECT_EQ(one->summon->maxActive, 2);
  // An id of 0 yields no definition rather than an exception, so callers have to test the result
  // before using it.
  EXPECT_FALSE(spell(R"({"id": 0, "impact_damage_max": 5})"));
  // Unknown texts fall back quietly: "Fire" with a capital letter is physical, and "cone", which
  // ranged attacks know as a kind, is read as missile here. A value of the wrong type, such as a
  // text for range, throws.
  EXPECT_EQ(spell(R"({"id": 4, "element": "Fire"})")->element, DamageElement::physical);
  EXPECT_EQ(spell(R"({"id": 4, "shape": "cone"})")->shape, MonsterSpellShape::missile);
  EXPECT_THROW((void)spell(R"({"id": 4, "range": "far"})"), ContentError);
}

// A nested effect that is not an object is left out; the rest of the spell
// stands and nothing aborts the catalog.
TEST(MonsterSpellTest, NestedEffectsThatAreNotObjectsAreAbsent) {
  const auto spell = MonsterSpellDefinition::fromJson(Json::parse(
      R"({"id": 4, "impact_damage_max": 6, "stun": 2, "snare": [1], "slow": "40", "dot": true,
          "summon": 12})"));
  ASSERT_TRUE(spell);
  EXPECT_EQ(spell->impactDamageMax, 6);
  EXPECT_FALSE(spell->stunDuration);
  EXPECT_FALSE(spell->snareDuration);
  EXPECT_FALSE(spell->slow);
  EXPECT_FALSE(spell->dot);
  EXPECT_FALSE(spell->summon);
  MonsterSpellCatalog::loadFromDecoded(Json::parse(
      R"({"monster_spells": [{"id": 3, "impact_damage_max": 4, "stun": 1}, {"id": 5, "stun": {"duration": 1}}]})"));
  // Spell 3 stands on its damage despite the malformed stun, and spell 5 stands on its stun alone.
  EXPECT_EQ(MonsterSpellCatalog::byId().size(), 2u);
  MonsterSpellCatalog::clear();
}

TEST(MonsterSpellTest, CatalogIdsAndResolution) {
  MonsterSpellCatalog::loadFromDecoded(Json::parse(R"({"monster_spells": [
      {"id": 3, "impact_damage_max": 4}, {"id": 5, "stun": {"duration": 1}}, {"id": 4, "shape": "ball"}]})"));
  // Spell 4 has a shape but no damage or effect, so the catalog leaves it out without an error.
  EXPECT_EQ(MonsterSpellCatalog::byId().size(), 2u);
  // A spell may be listed as a number or as an object with an id. The repeated 3 is kept once, the
  // order stays, and 0, a null id and a bare text are skipped. An object whose id is a text is
  // refused instead, as the next check shows.
  EXPECT_EQ(MonsterSpellCatalog::idsFromCreatureJson(
                Json::parse(R"({"special_spells": [3, {"id": 5}, 3, 0, {"id": null}, "7"]})")),
            (std::vector<std::int64_t>{3, 5}));
  EXPECT_THROW((void)MonsterSpellCatalog::idsFromCreatureJson(Json::parse(R"({"special_spells": [{"id": "5"}]})")),
               ContentError);
  // The result follows the order asked for, not that of the catalog, and the unknown 99 is passed
  // over. It can therefore be shorter than the list of ids.
  const auto resolved = MonsterSpellCatalog::resolve({5, 99, 3});
  ASSERT_EQ(resolved.size(), 2u);
  EXPECT_EQ(resolved[0].id, 5);
  EXPECT_EQ(resolved[1].id, 3);
  try {
    MonsterSpellCatalog::loadFromDecoded(
        Json::parse(R"({"monster_spells": [{"id": 4, "impact_damage_max": 1}, {"id": 4, "impact_damage_max": 2}]})"));
    FAIL();
  } catch (const ContentError& e) {
    EXPECT_STREQ(e.what(), "Duplicate monster spell id 4");
  }
}

// Creature import throws on errors in its own file but only records those in the spell file. The
// creatures load, while the spell catalog ends up empty, without even the first of the two
// clashing spells.
TEST_F(CatalogTest, MonsterSpellFileErrorsEmptyTheCatalogButNotTheCreatures) {
  put("assets/import/creatures.json", R"({"creatures": [{"id": 7, "class_name": "rat", "special_spells": [4]}]})");
  put("assets/import/monster_spells.json",
      R"({"monster_spells": [{"id": 4, "impact_damage_max": 1}, {"id": 4, "impact_damage_max": 2}]})");
  CreatureImport::load();
  EXPECT_TRUE(CreatureImport::isLoaded());
  EXPECT_TRUE(MonsterSpellCatalog::byId().empty());
  EXPECT_EQ(MonsterSpellCatalog::lastError(), "Duplicate monster spell id 4");
  // The creature keeps its spell id 4, and resolve finds nothing for it, so a creature with listed
  // spells may have none to cast.
  EXPECT_TRUE(MonsterSpellCatalog::resolve(CreatureBalanceData::entryFor(7)->specialSpellIds).empty());
}

TEST_F(CatalogTest, CreatureImportAddsThePlayerBodiesAndIndexesClassNames) {
  put("assets/import/creatures.json",
      R"({"creatures": [{"id": 45, "class_name": "imposter"}, {"id": 12, "class_name": "rat",
      "loot": [{"itemId": 5, "chance": 0.5}]}, {"id": 13, "class_name": "character"}, {"id": 14, "class_name": "guard", "ai": "idle"}]})");
  CreatureImport::load();
  ASSERT_TRUE(CreatureImport::isLoaded());
  // The player body replaces what the file lists under id 45, so "imposter" is gone. Body 46 is
  // added although the file does not mention it.
  EXPECT_EQ(CreatureImport::byId(45)->className, "player");
  EXPECT_EQ(CreatureImport::byId(46)->animationMetadata->bodyRow, 1);
  EXPECT_FALSE(CreatureImport::byId(46)->isMonster);
  // Both bodies carry the class name "player", and the import lets them share it, while two
  // creatures of the file with one name are refused.
  EXPECT_EQ(CreatureImport::creatureForClassName("player")->id, 45) << "the lower id keeps a shared name";
  EXPECT_EQ(CreatureImport::creatureForClassName("rat")->id, 12);
  EXPECT_EQ(CreatureImport::byId(12)->loot.size(), 1u);
  // lootListed tells a creature whose file entry has a loot list from one without, such as 13.
  EXPECT_TRUE(CreatureImport::byId(12)->lootListed);
  EXPECT_FALSE(CreatureImport::byId(13)->lootListed);
}

// The first error is held back until the list has been read and is thrown after that. The
// creatures that could be read are thus present although the import does not count as loaded, so
// finding one by id does not prove a finished load.
TEST_F(CatalogTest, CreatureImportIsStrictAndReadsEveryCreatureBeforeFailing) {
  put("assets/import/creatures.json",
      R"({"creatures": [{"id": 1, "class_name": "a", "hp": 2.5}, {"id": 2, "class_name": "b"}]})");
  try {
    CreatureImport::load();
    FAIL();
  } catch (const ContentError& e) {
    EXPECT_STREQ(e.what(),
                 "assets/import/creatures.json: creature 1: \"hp\" must be a whole number, not the number 2.5");
  }
  EXPECT_FALSE(CreatureImport::isLoaded());
  EXPECT_NE(CreatureImport::byId(2), nullptr) << "the creatures after the failing one were read";
  put("assets/import/creatures.json",
      R"({"creatures": [{"id": 3, "class_name": "wolf"}, {"id": 9, "class_name": "wolf"}]})");
  try {
    // No reset is needed before this call, because the failed load left the import open.
    CreatureImport::load();
    FAIL();
  } catch (const ContentError& e) {
    EXPECT_STREQ(e.what(), "assets/import/creatures.json: Duplicate creature class_name \"wolf\" for ids 3 and 9");
  }
  put("assets/import/creatures.json", "[]");
  // A list at the top level neither throws nor loads: the call returns normally with no creatures,
  // so callers have to ask isLoaded.
  CreatureImport::load();
  EXPECT_FALSE(CreatureImport::isLoaded());
  EXPECT_TRUE(CreatureImport::creatures().empty());
  put("assets/import/creatures.json", R"({"creatures": []})");
  reads.clear();
  CreatureImport::load();
  // An object with an empty creature list does count as loaded, in contrast to the bare list
  // before it.
  EXPECT_TRUE(CreatureImport::isLoaded());
  EXPECT_EQ(readsOf("assets/import/creatures.json"), 1) << "a list document is read again";
}

}  // namespace
}  // namespace quill::sim
