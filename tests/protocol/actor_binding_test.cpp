/*
 * Checks how an intent gets its actor id and how the values sent by a client are cut down to
 * permitted ones. Rebinding and sanitising both return a new SimIntent and leave their input
 * alone; where nothing has to change, the same record is passed on, which sameRecord can tell. The
 * as call gives a pointer into the record an intent holds, so the result must stay in a variable
 * for as long as the pointer is used. The spawn test also loads the shared creature table and has
 * to clear it again at its end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "imports/creature_balance.h"
#include "sim/monsters/virtual_player_roster.h"
#include "sim/protocol/actor_binding.h"
#include "sim/spells/spell_access.h"

namespace quill::sim {
namespace {

TEST(ActorBinding, SubmitIdFallsBackToLocal) {
  EXPECT_EQ(submitIntentActorId(std::nullopt), "local");
  // An empty id is treated like a missing one, so no intent goes out with a blank actor.
  EXPECT_EQ(submitIntentActorId(std::string()), "local");
  EXPECT_EQ(submitIntentActorId(std::string("p-12")), "p-12");
}

TEST(ActorBinding, AServerCharacterPlaysUnderItsOwnIdAndAnIdOfTheOldDoubledFormStillNamesIt) {
  struct Case {
    const char* characterId;
    const char* actorId;
  };
  // The account service's ids carry the prefix already; other ids get it once.
  for (const Case& c : std::vector<Case>{{"chr-5f3a9c01d2e4", "chr-5f3a9c01d2e4"},
                                         {"c1", "chr-c1"},
                                         {"chr-", "chr-"},
                                         {"chrx", "chr-chrx"},
                                         {"", "chr-"}}) {
    // The prefix counts only with its dash: "chrx" does not have it and becomes "chr-chrx", while
    // a bare "chr-" is left as it is.
    EXPECT_EQ(actorIdForCharacter(c.characterId), c.actorId) << c.characterId;
  }
  struct Old {
    const char* given;
    const char* names;
  };
  for (const Old& o : std::vector<Old>{{"chr-chr-5f3a9c01d2e4", "chr-5f3a9c01d2e4"},
                                       {"chr-5f3a9c01d2e4", "chr-5f3a9c01d2e4"},
                                       {"chr-c1", "chr-c1"},
                                       {"chr-chr-", "chr-"},
                                       {"local", "local"},
                                       {"bot-chr-chr-1", "bot-chr-chr-1"}}) {
    // One prefix is removed, and only when the id starts with the doubled form. "bot-chr-chr-1"
    // has it further in and must stay whole, or it would name another actor.
    EXPECT_EQ(currentActorId(o.given), o.names) << o.given;
  }
}

TEST(ActorBinding, RebindCopiesEveryFieldUnderTheNewActor) {
  MoveStartIntent move;
  move.actorId = "local";
  move.floorId = 101;
  move.fromX = 4;
  move.fromY = 5;
  move.dirX = 1;
  move.moveSeq = 9;
  const SimIntent original = move;
  const SimIntent rebound = simIntentWithActorId(original, "srv-3");
  EXPECT_EQ(rebound.actorId(), "srv-3");
  const auto* m = rebound.as<MoveStartIntent>();
  ASSERT_TRUE(m);
  // The expected value is the whole source record with one field changed, so a field that
  // rebinding forgets to copy makes the comparison fail.
  MoveStartIntent expected = move;
  expected.actorId = "srv-3";
  EXPECT_EQ(*m, expected);
  EXPECT_EQ(original.actorId(), "local");
}

TEST(ActorBinding, SevenIntentsKeepTheirOwnActor) {
  AcceptQuestIntent accept;
  accept.actorId = "local";
  const SimIntent original = accept;
  const SimIntent rebound = simIntentWithActorId(original, "srv-3");
  // The same record comes back, not an equal copy. The two kinds tried here keep the actor they
  // were made with, so whoever builds them must set it correctly.
  EXPECT_TRUE(rebound.sameRecord(original));
  EXPECT_EQ(rebound.actorId(), "local");
  GrantExperienceIntent grant;
  grant.actorId = "a";
  EXPECT_EQ(simIntentWithActorId(grant, "b").actorId(), "a");
}

TEST(ActorBinding, DespawnKeepsTheBotItNames) {
  DespawnVirtualPlayerIntent d;
  d.actorId = "local";
  // This intent carries two ids: the sender, which rebinding replaces, and the bot to remove,
  // which must not follow the sender.
  d.botActorId = "vp-2";
  const auto rebound = simIntentWithActorId(d, "p1");
  EXPECT_EQ(rebound.actorId(), "p1");
  EXPECT_EQ(rebound.as<DespawnVirtualPlayerIntent>()->botActorId, "vp-2");
}

TEST(Sanitise, CastSpellTakesTheSpellsOwnElementAndNoPenetration) {
  // Find a spell with a non-physical element in the table, so the test does
  // not depend on one id.
  std::int64_t fireSpell = 0;
  // The loop ends at the first match, and 0 stands for none found. The assertion after it keeps
  // the test from going on with an id that is no spell.
  for (std::int64_t id = 9001; id < 9200 && fireSpell == 0; ++id) {
    if (SpellAccess::elementForSpell(id) == std::optional<std::string_view>("fire")) fireSpell = id;
  }
  ASSERT_NE(fireSpell, 0);
  CastSpellIntent cast;
  cast.actorId = "p";
  cast.spellId = fireSpell;
  cast.entityId = 77;
  // The client claims ice and 40 penetration for a fire spell. Both claims must be overruled from
  // the spell id, while the target and the spell itself pass through.
  cast.element = "ice";
  cast.armorPenetration = 40;
  // The sanitised intent owns the record `safe` points into: it must outlive it.
  const SimIntent sanitized = sanitizeClientCombatIntent(cast);
  const auto* safe = sanitized.as<CastSpellIntent>();
  ASSERT_TRUE(safe);
  EXPECT_EQ(safe->element, "fire");
  EXPECT_EQ(safe->armorPenetration, 0);
  EXPECT_EQ(safe->entityId, 77);
  EXPECT_EQ(safe->spellId, fireSpell);

  cast.spellId = 123;  // no such spell
  // With no spell to ask, the element falls back to physical and not to the client's ice. Reading
  // through the temporary is fine here because it lives until the end of the statement.
  EXPECT_EQ(sanitizeClientCombatIntent(cast).as<CastSpellIntent>()->element, "physical");
}

TEST(Sanitise, AttackKindsFromClients) {
  AttackEntityIntent attack;
  attack.actorId = "p";
  // An attack intent cannot pass itself off as a spell: the kind becomes "melee" and the claimed
  // death element physical. A known melee variant such as "melee_left" is kept.
  attack.attackKind = "spell";
  attack.element = "death";
  EXPECT_EQ(sanitizeClientCombatIntent(attack).as<AttackEntityIntent>()->attackKind, "melee");
  EXPECT_EQ(sanitizeClientCombatIntent(attack).as<AttackEntityIntent>()->element, "physical");
  attack.attackKind = "melee_left";
  EXPECT_EQ(sanitizeClientCombatIntent(attack).as<AttackEntityIntent>()->attackKind, "melee_left");
}

TEST(Sanitise, OtherIntentsPassUnchanged) {
  ChatIntent chat;
  chat.actorId = "p";
  chat.text = "hello";
  const SimIntent in = chat;
  EXPECT_TRUE(sanitizeClientCombatIntent(in).sameRecord(in));
}

TEST(Sanitise, SpawnRequestsResolveClampAndDropUnknownSummons) {
  // Summons are checked against the loaded creatures, so one known id, 1148, is set up to tell a
  // kept summon from a dropped one.
  CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(
      R"({"creatures":[{"id":1148,"class_name":"goblin","display_name":"Goblin","hp":50}]})"));
  struct Case {
    std::string classId;
    std::string expectedClass;
  };
  // Matching ignores outer spaces, letter case and the separator between words, and short names
  // and subclasses lead to a base class. Names that match nothing, such as "wizard", become empty
  // and do not reject the request.
  const Case classes[] = {{"tank", "brawler"},
                          {" FIRE ", "fireMage"},
                          {"energy_mage", "energyMage"},
                          {"Energy Mage", "energyMage"},
                          {"necro", "necromancer"},
                          {"fireArcher", "archer"},
                          {"none", ""},
                          {"", ""},
                          {"wizard", ""}};
  for (const auto& c : classes) {
    SpawnVirtualPlayerIntent s;
    s.actorId = "p";
    s.classId = c.classId;
    EXPECT_EQ(sanitizeSpawnVirtualPlayerIntent(s).classId, c.expectedClass) << c.classId;
  }
  SpawnVirtualPlayerIntent s;
  s.actorId = "p";
  s.classId = "ice";
  // Out-of-range numbers are pulled to the nearest limit: the level to 10000, the proficiency to 0
  // and the group to 9. An unknown creature has no nearest value, so that field is emptied.
  s.level = 999999;
  s.weaponProficiency = -5;
  s.equipmentGroup = 12;
  s.summonCreatureId = 424242;
  // This goes through the general entry point, which shows that it applies the spawn rules as
  // well.
  const SimIntent sanitized = sanitizeClientCombatIntent(s);
  const auto* safe = sanitized.as<SpawnVirtualPlayerIntent>();
  ASSERT_TRUE(safe);
  EXPECT_EQ(safe->actorId, "p");
  EXPECT_EQ(safe->level, 10000);
  EXPECT_EQ(safe->weaponProficiency, 0);
  EXPECT_EQ(safe->equipmentGroup, 9);
  EXPECT_FALSE(safe->summonCreatureId);
  s.summonCreatureId = 1148;
  // A level that was not given stays absent; clamping must not turn it into a number.
  s.level.reset();
  const auto kept = sanitizeSpawnVirtualPlayerIntent(s);
  EXPECT_EQ(kept.summonCreatureId, 1148);
  EXPECT_FALSE(kept.level);
  // The creature table is shared, so leaving it loaded would let this goblin leak into later
  // tests.
  CreatureBalanceData::clear();
}

}  // namespace
}  // namespace quill::sim
