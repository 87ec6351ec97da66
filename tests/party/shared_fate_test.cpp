// A party member with the shared fate takes a share of the hits on the
// members near it and on its own summon.
#include <gtest/gtest.h>

#include "party/party_fixture.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/world_combat_ports.h"
#include "sim/items/unique_item_rules.h"
#include "sim/protocol/messages_combat.h"

namespace quill::sim::testing {
namespace {

// Checks how the wearer of a shared-fate ring takes over part of the damage dealt to others: a
// party member hit through ActorVitals, and the wearer's own summon hit through WorldCombatPorts.
// The fixture registers the ring's ability, and putting the ring on an actor turns it into a
// guardian. The tests then compare the hit points lost on both sides.
constexpr std::int64_t kFateRing = 94001;

struct Fate : PartyWorld {
  Fate() {
    // Of a hit of 100, 40 percent is redirected, so the victim loses 60. The guardian takes 50
    // percent of those 40, which is 20; the other 20 are lost by nobody.
    UniqueWeaponAbility fate;
    fate.sharedFateRedirectPercent = 40;
    fate.sharedFateTakenPercent = 50;
    UniqueAbilityCatalog::registerAbility(kFateRing, fate);
  }
  // The ability catalog outlives the fixture, so it is emptied here to keep the ring out of later
  // tests.
  ~Fate() { UniqueAbilityCatalog::clear(); }
  void wearRing(HeadlessActor& a) { a.equipment[4] = HeadlessInventoryEntry{.itemClassId = kFateRing}; }
};

TEST(SharedFate, TheGuardianNearAPartyMemberTakesHalfOfTheRedirectedShare) {
  struct Case {
    const char* name;
    bool partied;
    std::int64_t guardianX;
    std::int64_t expectWardLoss;
    std::int64_t expectGuardianLoss;
  };
  // The ward stands at x 5, so x 8 is the last tile in reach and x 9 the first one out of it.
  const std::vector<Case> cases = {
      {"party member 3 tiles away", true, 8, 60, 20},
      {"party member 4 tiles away", true, 9, 100, 0},
      {"no party", false, 8, 100, 0},
  };
  for (const Case& c : cases) {
    Fate w;
    HeadlessActor& ward = w.player("ward", 5, 5);
    HeadlessActor& guardian = w.player("guard", c.guardianX, 5);
    ward.hp = ward.maxHp = 500;
    guardian.hp = guardian.maxHp = 500;
    ward.mana = guardian.mana = 0;
    w.wearRing(guardian);
    if (c.partied) w.join("ward", "guard");
    const auto hit = ActorVitals::applyActorHit(*w.t.world, "ward", 100);
    ASSERT_TRUE(hit) << c.name;
    EXPECT_EQ(500 - ward.hp, c.expectWardLoss) << c.name;
    EXPECT_EQ(500 - guardian.hp, c.expectGuardianLoss) << c.name;
    // The guardian's damage event does not come back with the hit; it waits in the world's pending
    // list.
    const auto shared = eventsOf<ActorDamagedEvent>(w.t.world->takePendingUniqueProcEvents());
    EXPECT_EQ(shared.size(), c.expectGuardianLoss > 0 ? 1u : 0u) << c.name;
    // The guardian's own share is never passed on again.
    EXPECT_EQ(ActorVitals::sharedFateGuardianFor(*w.t.world, "guard"), nullptr) << c.name;
  }
}

TEST(SharedFate, ASummonsOwnerSharesItsHits) {
  Fate w;
  HeadlessActor& owner = w.player("owner", 5, 5);
  owner.hp = owner.maxHp = 500;
  owner.mana = 0;
  w.wearRing(owner);
  HeadlessMonsterSnapshot wolf;
  wolf.floorId = 1;
  // Monster positions count 16 units to a tile, which puts the wolf two tiles from its owner.
  wolf.x = 7 * 16;
  wolf.y = 5 * 16;
  wolf.hp = wolf.maxHp = 300;
  wolf.disposition.ownerActorId = "owner";
  const std::int64_t id = w.t.world->spawnMonster(wolf).entityId;
  WorldCombatPorts ports(*w.t.world);
  // The return value is what the summon itself lost. No party is needed between an owner and its
  // summon.
  EXPECT_EQ(ports.applyMonsterDamage(id, 100), 60);
  EXPECT_EQ(owner.hp, 480);
  // Without the shared fate asked for, the summon takes it all.
  EXPECT_EQ(ports.applyMonsterDamage(id, 100, false), 100);
  EXPECT_EQ(owner.hp, 480);
}

}  // namespace
}  // namespace quill::sim::testing
