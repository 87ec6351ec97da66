// A soul taken by consume soul becomes the caster's captured creature, and
// the captured summon spell calls it through the world's summon rules.
#include "sim/monsters/summon_authority.h"
#include "sim/protocol/messages_status.h"
#include "spell_fixture.h"

namespace quill::sim::testing {
namespace {

// Checks when a slain or worn-down monster may be captured and what the capture changes in the
// world. Set-up puts one necromancer, "c", in room 1; each test then places monsters, writes
// damage straight into the world's hit ledger and calls the summon rules without any fight.
// Results are read both from the returned events and from the world itself, so the two must agree.
class SummonCaptureTest : public SpellTest {
 protected:
  void SetUp() override {
    room(1);
    HeadlessActor& a = t.addActor("c", 1, 10, 10, HeadlessActorArgs{.hunterClassId = std::string("necromancer")});
    a.mana = a.maxMana = 1000;
  }
  HeadlessMonsterSnapshot& victim(std::int64_t creatureId = 1148) {
    HeadlessMonsterSnapshot& m = monster(1, 11, 10, 40);
    m.creatureId = creatureId;
    return m;
  }
  // Damage adds up per actor within one ledger per monster, created on the first hit. It leaves
  // the monster's health alone, so a test that wants a corpse sets that itself.
  void credit(std::int64_t entityId, const std::string& actorId, std::int64_t damage) {
    auto* ledger = t.world->monsterHitDamage.get(entityId);
    if (ledger == nullptr) ledger = &t.world->monsterHitDamage.insert_or_assign(entityId, {});
    (*ledger)[actorId] += damage;
  }
  HeadlessActor& caster() { return *t.world->actorState("c"); }
};

TEST_F(SummonCaptureTest, ASoulWornDownAloneIsCaptured) {
  HeadlessMonsterSnapshot& m = victim(77);
  // Copied because a successful capture removes the monster from the world, after which m must not
  // be read.
  const std::int64_t id = m.entityId;
  credit(id, "c", 40);
  m.hp = 0;
  m.alive = false;
  const auto events = SummonAuthority::captureMonster(*t.world, "c", id);
  ASSERT_EQ(eventsOf<EntityDespawnedEvent>(events).size(), 1u);
  const auto updated = eventsOf<CapturedSummonUpdatedEvent>(events);
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].creatureId, 77);
  EXPECT_EQ(caster().capturedSummonCreatureId, 77);
  const StoryFlagValue* flag = caster().storyFlags.get("consume_soul_first_victim");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(*flag, StoryFlagValue(true));
  EXPECT_EQ(t.world->monster(id), nullptr);
  EXPECT_EQ(t.world->monsterHitDamage.get(id), nullptr);
}

TEST_F(SummonCaptureTest, NoCaptureTable) {
  // Each row spoils one condition of a capture that would otherwise succeed: 39 damage against 40
  // health falls one short, while 40 is enough until another actor adds 5.
  struct Case {
    const char* name;
    std::int64_t mine;
    std::int64_t others;
    bool friendly;
    const char* actor;
  };
  const Case cases[] = {
      {"another fighter also struck it", 40, 5, false, "c"},
      {"the caster dealt less than its health", 39, 0, false, "c"},
      {"a player's summon is never taken", 40, 0, true, "c"},
      {"an actor not in the world", 40, 0, false, "ghost"},
  };
  // Refused victims stay in the same world, but ledgers are keyed by entity id, so one row's
  // damage can't count in the next.
  for (const Case& c : cases) {
    HeadlessMonsterSnapshot& m = victim();
    if (c.friendly) m.disposition = MonsterDisposition{"someone", "summon-someone"};
    // Credited to the row's own actor, so "ghost" has dealt the full 40 and only its absence from
    // the world can refuse it.
    credit(m.entityId, c.actor, c.mine);
    if (c.others > 0) credit(m.entityId, "other", c.others);
    EXPECT_TRUE(SummonAuthority::captureMonster(*t.world, c.actor, m.entityId).empty()) << c.name;
    EXPECT_NE(t.world->monster(m.entityId), nullptr) << c.name;
    EXPECT_FALSE(caster().capturedSummonCreatureId) << c.name;
  }
}

TEST_F(SummonCaptureTest, ACaptureDismissesTheSummonAlreadyBound) {
  HeadlessMonsterSnapshot& pet = monster(1, 9, 10, 50);
  pet.disposition = MonsterDisposition{"c", "creature_5"};
  const std::int64_t petId = pet.entityId;
  t.world->summonRegistry.bind(petId, "c");
  HeadlessMonsterSnapshot& m = victim();
  credit(m.entityId, "c", 40);
  const auto events = SummonAuthority::captureMonster(*t.world, "c", m.entityId);
  const auto gone = eventsOf<EntityDespawnedEvent>(events);
  // One despawn for the old summon and one for the victim, the old summon first.
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0].entityId, petId);
  EXPECT_EQ(t.world->monster(petId), nullptr);
}

TEST_F(SummonCaptureTest, TheWorldPortsAnswerFromTheSummonRules) {
  SpellRulePorts& world = SpellRulePorts::defaults();
  EXPECT_FALSE(world.hasLiveSummon(*t.world, "c"));
  HeadlessMonsterSnapshot& pet = monster(1, 9, 10, 50);
  pet.disposition = MonsterDisposition{"c", "creature_5"};
  t.world->summonRegistry.bind(pet.entityId, "c");
  EXPECT_TRUE(world.hasLiveSummon(*t.world, "c"));
  // A live summon doesn't make this answer false.
  EXPECT_TRUE(world.canSpawnSummonBeside(*t.world, caster()));
  EXPECT_EQ(eventsOf<EntityDespawnedEvent>(world.revokeSummon(*t.world, "c")).size(), 1u);
  EXPECT_FALSE(world.hasLiveSummon(*t.world, "c"));
}

}  // namespace
}  // namespace quill::sim::testing
