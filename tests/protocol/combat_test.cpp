// The combat family's own reading and writing rules: which keys a hit, a
// cast or a heal writes, and what a client's bare or odd object reads as.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/protocol/codec.h"
#include "wire_test_support.h"

namespace quill::sim {
namespace {

using test::decodeEvent;
using test::decodeIntent;
using test::keysOf;
using wire::Json;

// Only the tag is sent, so every other value is the reader's fallback. Changing one of these
// defaults changes what a bare attack does.
TEST(CombatMessages, BareAttackActorReadsAsAPhysicalMeleeHitOnNobody) {
  const auto hit = decodeIntent<AttackActorIntent>(R"({"type":"attack_actor"})", "sender");
  EXPECT_EQ(hit.actorId, "sender");
  EXPECT_EQ(hit.targetActorId, "");
  EXPECT_EQ(hit.attackKind, "melee");
  EXPECT_EQ(hit.element, "physical");
  EXPECT_EQ(hit.armorPenetration, 0);
  EXPECT_FALSE(hit.spellId);
  EXPECT_FALSE(hit.weaponFamily);

  // A null element falls back to "physical" just as a missing one does.
  const auto onMonster = decodeIntent<AttackEntityIntent>(R"({"type":"attack_entity","element":null})");
  EXPECT_EQ(onMonster.entityId, 0);
  EXPECT_EQ(onMonster.attackKind, "melee");
  EXPECT_EQ(onMonster.element, "physical");
}

// The reader does not check names against a known list; it checks only that the value is text.
// Judging "poison" or "bow" is left to later code.
TEST(CombatMessages, ElementAndAttackKindKeepAnyNameButRefuseOtherKinds) {
  const auto hit =
      decodeIntent<AttackEntityIntent>(R"({"type":"attack_entity","attackKind":"bow","element":"poison"})");
  EXPECT_EQ(hit.attackKind, "bow");
  EXPECT_EQ(hit.element, "poison");
  // A number, a boolean, a list and an object, spread over four intent types, so the rule is not
  // tied to one reader.
  for (const char* text :
       {R"({"type":"attack_entity","element":3})", R"({"type":"cast_spell","element":true})",
        R"({"type":"attack_actor","attackKind":["melee"]})", R"({"type":"use_rune","element":{}})"}) {
    EXPECT_THROW((void)simIntentFromJson(Json::parse(text), "p"), wire::WireDecodeError) << text;
  }
}

TEST(CombatMessages, ZeroArmorPenetrationStaysOffTheWireAndNegativeIsWritten) {
  struct Case {
    std::int64_t penetration;
    bool written;
  };
  // The writer tests for zero and not for a positive value, so -5 must survive the trip as well as
  // 40.
  for (const Case c : {Case{0, false}, Case{-5, true}, Case{40, true}}) {
    AttackActorIntent onPlayer;
    onPlayer.armorPenetration = c.penetration;
    AttackEntityIntent onMonster;
    onMonster.armorPenetration = c.penetration;
    CastSpellIntent cast;
    cast.armorPenetration = c.penetration;
    for (const SimIntent& intent : {SimIntent(onPlayer), SimIntent(onMonster), SimIntent(cast)}) {
      const Json obj = simIntentToJson(intent);
      EXPECT_EQ(obj.contains("armorPenetration"), c.written) << obj.dump();
      // The actor is not written, so the intent's own actor is passed back in as the sender. With
      // any other name the comparison below would fail.
      const auto back = simIntentFromJson(obj, intent.actorId());
      ASSERT_TRUE(back);
      EXPECT_TRUE(*back == intent) << obj.dump();
    }
  }
}

TEST(CombatMessages, StatusAndSlowShorterThanATenthOfASecondAreNotWritten) {
  struct Case {
    double seconds;
    bool written;
  };
  // The bound is inclusive: 0.1 is written and 0.0999 is not. Both durations get the same value,
  // so one row tests both keys on both events.
  for (const Case c : {Case{0.05, false}, Case{0.0999, false}, Case{0.1, true}, Case{2.5, true}}) {
    ActorDamagedEvent onPlayer;
    onPlayer.statusSeconds = c.seconds;
    onPlayer.slowSeconds = c.seconds;
    EntityDamagedEvent onMonster;
    onMonster.statusSeconds = c.seconds;
    onMonster.slowSeconds = c.seconds;
    for (const SimEvent& ev : {SimEvent(onPlayer), SimEvent(onMonster)}) {
      const Json obj = simEventToJson(ev);
      EXPECT_EQ(obj.contains("statusSeconds"), c.written) << c.seconds;
      EXPECT_EQ(obj.contains("slowSeconds"), c.written) << c.seconds;
      const auto back = simEventFromJson(obj);
      ASSERT_TRUE(back);
      // Leaving out a short duration loses it: 0.05 goes out as no key and comes back as 0.0. A
      // round trip is exact only from a tenth of a second upward.
      const double expected = c.written ? c.seconds : 0.0;
      // as returns null for the other event type, which is how the loop tells the two apart.
      if (const auto* p = back->as<ActorDamagedEvent>()) {
        EXPECT_EQ(p->statusSeconds, expected);
        EXPECT_EQ(p->slowSeconds, expected);
      } else {
        ASSERT_TRUE(back->as<EntityDamagedEvent>());
        EXPECT_EQ(back->as<EntityDamagedEvent>()->statusSeconds, expected);
        EXPECT_EQ(back->as<EntityDamagedEvent>()->slowSeconds, expected);
      }
    }
  }
  // The tenth applies to durations, not to the strength of a slow. A factor of 0.05 is written as
  // it is, even with slowSeconds left unset.
  ActorDamagedEvent weakSlow;
  weakSlow.slowFactor = 0.05;
  const Json obj = simEventToJson(weakSlow);
  ASSERT_TRUE(obj.contains("slowFactor"));
  EXPECT_EQ(obj["slowFactor"], 0.05);
}

TEST(CombatMessages, SpellCastOnFloorZeroWithoutBuffOmitsThoseKeys) {
  SpellCastEvent cast;
  cast.actorId = "p1";
  cast.spellId = 9003;
  cast.accepted = true;
  // Below the tenth-of-a-second bound, so the buff's duration is dropped from the wire.
  cast.buffSeconds = 0.05;
  const Json obj = simEventToJson(cast);
  // reason, mana, maxMana, hp and maxHp are written although nothing here sets them. Floor and
  // buff keys appear only when they hold something.
  EXPECT_EQ(keysOf(obj), (std::vector<std::string>{"type", "actorId", "spellId", "accepted", "reason", "mana",
                                                   "maxMana", "hp", "maxHp"}));
  const auto back = decodeEvent<SpellCastEvent>(obj.dump());
  // The reader's defaults must agree with what the writer leaves out: the missing floor has to
  // come back as 0.
  EXPECT_EQ(back.floorId, 0);
  EXPECT_EQ(back.buffKind, "");
  EXPECT_EQ(back.buffSeconds, 0.0);
  EXPECT_EQ(back.maxHp, 1);
}

TEST(CombatMessages, ConeKeysAreWrittenOnlyForACone) {
  MonsterRangedCastEvent cast;
  cast.dirX = 0.6;
  cast.dirY = -0.8;
  cast.coneRangeTiles = 4;
  cast.coneHalfAngleRadians = 0.5;
  const std::vector<std::string> cone = {"dirX", "dirY", "coneRangeTiles", "coneHalfAngleRadians"};

  // isCone is still false, so the four cone values set above stay in the struct and never reach
  // the wire.
  const Json projectile = simEventToJson(cast);
  for (const auto& key : cone) EXPECT_FALSE(projectile.contains(key)) << key;

  cast.isCone = true;
  // Direction and size follow different rules. Once isCone is set the direction is written, still
  // 0.6 and -0.8 here, while a zero range or angle is left out.
  cast.coneRangeTiles = 0;
  cast.coneHalfAngleRadians = 0;
  const Json shortCone = simEventToJson(cast);
  EXPECT_TRUE(shortCone.contains("dirX"));
  EXPECT_TRUE(shortCone.contains("dirY"));
  EXPECT_FALSE(shortCone.contains("coneRangeTiles"));
  EXPECT_FALSE(shortCone.contains("coneHalfAngleRadians"));

  // The reader takes the cone keys whether or not "isCone" is there.
  const auto read = decodeEvent<MonsterRangedCastEvent>(
      R"({"type":"monster_ranged_cast","dirX":1,"dirY":0.5,"coneRangeTiles":3.9,"coneHalfAngleRadians":0.25})");
  EXPECT_FALSE(read.isCone);
  EXPECT_EQ(read.dirX, 1.0);
  EXPECT_EQ(read.dirY, 0.5);
  // The range is an integer field, so 3.9 is cut to 3, while the angle keeps its fraction.
  EXPECT_EQ(read.coneRangeTiles, 3);
  EXPECT_EQ(read.coneHalfAngleRadians, 0.25);
}

// The opposite of the usual flag rule: here a missing or odd value turns the switch on. Even the
// text "false" reads as true, because only the JSON literal counts.
TEST(CombatMessages, PvpSwitchReadsOnUnlessTheValueIsJsonFalse) {
  struct Case {
    const char* value;  // nullptr: key missing
    bool expected;
  };
  const Case cases[] = {{nullptr, true}, {"null", true}, {"true", true},  {"\"false\"", true},
                        {"0", true},     {"{}", true},   {"false", false}};
  for (const auto& c : cases) {
    // With no value the body is empty and the object closes right after its tag. Otherwise it adds
    // one member, such as "pvpEnabled":0.
    const std::string body = c.value ? std::string(R"(,"pvpEnabled":)") + c.value : "";
    EXPECT_EQ(decodeIntent<SetPvpEnabledIntent>(R"({"type":"set_pvp_enabled")" + body + "}").pvpEnabled, c.expected)
        << (c.value ? c.value : "missing");
    EXPECT_EQ(decodeEvent<PvpEnabledAckEvent>(R"({"type":"pvp_enabled_ack")" + body + "}").pvpEnabled, c.expected)
        << (c.value ? c.value : "missing");
  }
  // The false must be written out. If it were omitted like other unset flags, the reader would
  // take the missing key as on.
  const Json off = simIntentToJson(SetPvpEnabledIntent{"p", false});
  EXPECT_EQ(off["pvpEnabled"], false);
}

// Three states matter here: unknown when missing or null, false, and true.
TEST(CombatMessages, MagicShieldIsAnOptionalBool) {
  EXPECT_FALSE(decodeEvent<ActorDamagedEvent>(R"({"type":"actor_damaged"})").magicShieldActive);
  EXPECT_FALSE(
      decodeEvent<ActorDamagedEvent>(R"({"type":"actor_damaged","magicShieldActive":null})").magicShieldActive);
  // Compared as an optional, so an explicit false is not mistaken for a missing value.
  EXPECT_EQ(decodeEvent<ActorDamagedEvent>(R"({"type":"actor_damaged","magicShieldActive":false})").magicShieldActive,
            std::optional<bool>(false));
  // Unlike plain flags, which read false on a wrong kind, this optional one throws.
  for (const char* bad : {R"("yes")", "1"}) {
    EXPECT_THROW(
        (void)simEventFromJson(Json::parse(std::string(R"({"type":"actor_damaged","magicShieldActive":)") + bad + "}")),
        wire::WireDecodeError)
        << bad;
  }
}

TEST(CombatMessages, BareReviveLandsAtTheCityRespawnTile) {
  const auto revive = decodeEvent<ActorRevivedEvent>(R"({"type":"actor_revived","actorId":"p1"})");
  EXPECT_EQ(revive.actorId, "p1");
  // The fallback place is floor 100, tile (12, 14). It applies whenever the event does not name
  // one, so a sender that omits these keys moves the actor there.
  EXPECT_EQ(revive.floorId, 100);
  EXPECT_EQ(revive.tileX, 12);
  EXPECT_EQ(revive.tileY, 14);
  EXPECT_EQ(revive.hp, 0);
  EXPECT_EQ(revive.maxHp, 1);
}

// The fallback maximum is 1 and not 0 in all three events, the same as for a revive or a spell
// cast.
TEST(CombatMessages, HitPointMaximaReadOneWhenMissing) {
  EXPECT_EQ(decodeEvent<ActorDamagedEvent>(R"({"type":"actor_damaged"})").maxHp, 1);
  EXPECT_EQ(decodeEvent<ActorHealedEvent>(R"({"type":"actor_healed"})").maxHp, 1);
  EXPECT_EQ(decodeEvent<MonsterHealedEvent>(R"({"type":"monster_healed"})").maxHp, 1);
}

// Fills enough fields to bring out the optional keys, then compares names and order together.
TEST(CombatMessages, KeysAreWrittenInTableOrder) {
  ActorDamagedEvent hit;
  hit.actorId = "p1";
  hit.damageDealt = 12;
  hit.sourceActorId = "p2";
  hit.element = "fire";
  hit.mana = 30;
  hit.maxMana = 40;
  hit.manaPaid = 5;
  hit.magicShieldActive = true;
  hit.statusKind = "burning";
  hit.statusSeconds = 3;
  hit.slowSeconds = 2;
  hit.slowFactor = 0.5;
  hit.denyDeathProc = true;
  hit.spellId = 9003;
  // hp, maxHp and sourceEntityId are listed though never set above, so their keys do not depend on
  // a value.
  EXPECT_EQ(
      keysOf(simEventToJson(hit)),
      (std::vector<std::string>{"type", "actorId", "damageDealt", "hp", "maxHp", "sourceEntityId", "sourceActorId",
                                "element", "mana", "maxMana", "manaPaid", "magicShieldActive", "statusKind",
                                "statusSeconds", "slowSeconds", "slowFactor", "denyDeathProc", "spellId"}));

  // dirY is left unset but still expected, since isCone alone brings out both direction keys.
  MonsterRangedCastEvent cone;
  cone.targetEntityId = 7;
  cone.radiusWorld = 8;
  cone.isArrow = true;
  cone.isCone = true;
  cone.dirX = 1;
  cone.coneRangeTiles = 3;
  cone.coneHalfAngleRadians = 0.4;
  EXPECT_EQ(keysOf(simEventToJson(cone)),
            (std::vector<std::string>{"type", "entityId", "spellId", "targetActorId", "targetEntityId", "floorId",
                                      "fromWorldX", "fromWorldY", "toWorldX", "toWorldY", "radiusWorld", "isArrow",
                                      "isCone", "dirX", "dirY", "coneRangeTiles", "coneHalfAngleRadians"}));

  // itemClassId and element are not set here and are still written. The targets and the centre
  // tile are given so that their keys appear.
  UseRuneIntent rune;
  rune.entityId = 4;
  rune.targetActorId = "p3";
  rune.centerTileX = 1;
  rune.centerTileY = 2;
  EXPECT_EQ(keysOf(simIntentToJson(rune)), (std::vector<std::string>{"type", "itemClassId", "entityId", "targetActorId",
                                                                     "element", "centerTileX", "centerTileY"}));
}

}  // namespace
}  // namespace quill::sim
