// Open-world PvP standing: the windows, who it protects, what an attack on a
// protected player does, and the hostile player's equipment drop.
#include <gtest/gtest.h>

#include "imports/item_balance.h"
#include "party/party_fixture.h"
#include "sim/combat/death_consequences.h"
#include "sim/party/reputation.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_progression.h"

namespace quill::sim::testing {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;

// Checks open-world PvP standing on three levels: the time windows worked out from two stamps,
// blows struck in a two-player world, and the gear a hostile victim loses on death. The window
// tests measure from this fixed moment, while the duels set their stamps relative to the world's
// own test clock. A blow shows up both in the returned events and in the actors' fields, so the
// duel tests read both.
const Timestamp kNow = timestampFromMillis(1'700'000'000'000);

TEST(Reputation, StandingWindowTable) {
  struct Case {
    const char* name;
    std::optional<Timestamp> attack;
    std::optional<Timestamp> kill;
    PlayerReputation expected;
  };
  // An attack counts for 7 days and a kill for 12 hours, and both windows are open at the far end:
  // at exactly 7 days the player is peaceful, one microsecond earlier still neutral. At exactly 12
  // hours the kill has lapsed, but the attack stamp of the same age keeps the player neutral.
  const std::vector<Case> cases = {
      {"no stamps", std::nullopt, std::nullopt, PlayerReputation::peaceful},
      {"attacked a minute ago", kNow - minutes(1), std::nullopt, PlayerReputation::neutral},
      {"attacked exactly 7 days ago", kNow - hours(24 * 7), std::nullopt, PlayerReputation::peaceful},
      {"attacked 7 days less a microsecond ago", kNow - hours(24 * 7) + microseconds(1), std::nullopt,
       PlayerReputation::neutral},
      {"killed 11 h 59 min ago", kNow - hours(11) - minutes(59), kNow - hours(11) - minutes(59),
       PlayerReputation::hostile},
      {"killed exactly 12 hours ago", kNow - hours(12), kNow - hours(12), PlayerReputation::neutral},
      {"killed 8 days ago", kNow - hours(24 * 8), kNow - hours(24 * 8), PlayerReputation::peaceful},
  };
  for (const Case& c : cases) EXPECT_EQ(ReputationAuthority::statusOf(c.attack, c.kill, kNow), c.expected) << c.name;
}

TEST(Reputation, TimeUntilTheStandingImproves) {
  // The wait is for the next better standing, not for peace: a kill 2 hours old leaves 12 - 2 = 10
  // hours until neutral. Below, an attack a day old leaves 7 - 1 = 6 days.
  EXPECT_EQ(ReputationAuthority::timeUntilHigherRank(kNow - hours(2), kNow - hours(2), kNow), hours(10));
  EXPECT_EQ(ReputationAuthority::timeUntilHigherRank(kNow - hours(24), std::nullopt, kNow), hours(24 * 6));
  EXPECT_EQ(ReputationAuthority::timeUntilHigherRank(std::nullopt, std::nullopt, kNow), microseconds(0));
}

// Two PvP-enabled players on neighbouring tiles. The base is built first, so the world already
// exists when the references are bound to its actors.
struct Duel : PartyWorld {
  HeadlessActor& a;
  HeadlessActor& b;
  Duel() : a(player("a", 5, 5)), b(player("b", 6, 5)) {
    a.pvpEnabled = true;
    b.pvpEnabled = true;
  }
  std::vector<SimEvent> strike(const std::string& from, const std::string& to) {
    // Time passes before the blow, not after it, so the clock still shows the moment of the blow
    // when this returns. Tests rely on that when they compare stamps with clock.now().
    t.waitForSteps(5);
    AttackActorIntent i;
    i.actorId = from;
    i.targetActorId = to;
    i.attackKind = "melee";
    return submit(i);
  }
};

TEST(Reputation, APeacefulPlayerCannotBeHarmedAndAPeacefulAttackerLosesItsPeaceForTrying) {
  Duel d;
  const std::int64_t hp = d.b.hp;
  const auto first = d.strike("a", "b");
  EXPECT_TRUE(eventsOf<ActorDamagedEvent>(first).empty());
  EXPECT_EQ(d.b.hp, hp);
  const auto changed = eventsOf<ReputationChangedEvent>(first);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].actorId, "a");
  EXPECT_EQ(changed[0].reputation, "neutral");
  // The attempt is stamped although it did no damage.
  EXPECT_EQ(d.a.lastPlayerAttackAt, d.t.clock.now());
  // Neutral now: further attempts change nothing, and still do no harm.
  EXPECT_TRUE(d.strike("a", "b").empty());
  EXPECT_EQ(d.b.hp, hp);
  // Not even a hostile player may harm a peaceful one.
  d.a.lastPlayerKillAt = d.t.clock.now();
  EXPECT_TRUE(eventsOf<ActorDamagedEvent>(d.strike("a", "b")).empty());
  EXPECT_EQ(d.b.hp, hp);
}

TEST(Reputation, AHitOnANeutralPlayerLandsAndMarksTheAttacker) {
  Duel d;
  // An attack one hour old puts b inside the 7-day window, so b is neutral and no longer
  // protected.
  d.b.lastPlayerAttackAt = d.t.clock.now() - hours(1);
  const auto events = d.strike("a", "b");
  ASSERT_EQ(eventsOf<ActorDamagedEvent>(events).size(), 1u);
  EXPECT_LT(d.b.hp, d.b.maxHp);
  const auto changed = eventsOf<ReputationChangedEvent>(events);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].actorId, "a");
  EXPECT_EQ(changed[0].reputation, "neutral");
}

TEST(Reputation, AKillMakesTheKillerHostileAndCountsForTheWeek) {
  Duel d;
  d.b.lastPlayerAttackAt = d.t.clock.now() - hours(1);
  // One hit point left makes any blow that lands a deadly one.
  d.b.hp = 1;
  const auto changed = eventsOf<ReputationChangedEvent>(d.strike("a", "b"));
  // The blow is both an attack and a kill, yet only one change is reported: straight to hostile,
  // with no neutral step in between.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].reputation, "hostile");
  EXPECT_EQ(changed[0].lastPlayerKillAt, d.t.clock.now());
  EXPECT_EQ(d.a.pvpWeeklyKills.kills, 1);
  EXPECT_EQ(changed[0].pvpWeeklyKills, d.a.pvpWeeklyKills);
}

TEST(Reputation, BotsArenaPlayersAndOneselfAreNoOpenWorldPair) {
  Duel d;
  d.player("bot", 7, 5);
  // This entry is what marks the actor as a bot; otherwise it is added like any other player.
  d.t.world->virtualPlayerIds.insert_or_assign("bot", true);
  HeadlessDungeonState& w = *d.t.world;
  EXPECT_TRUE(ReputationAuthority::isOpenWorldPlayerPair(w, "a", "b"));
  EXPECT_FALSE(ReputationAuthority::isOpenWorldPlayerPair(w, "a", "a"));
  EXPECT_FALSE(ReputationAuthority::isOpenWorldPlayerPair(w, "a", "bot"));
  EXPECT_FALSE(ReputationAuthority::isOpenWorldPlayerPair(w, "a", ""));
  EXPECT_FALSE(ReputationAuthority::isOpenWorldPlayerPair(w, "a", "ghost"));
  EXPECT_TRUE(ReputationAuthority::creditOpenWorldHit(w, "a", true, "bot").empty());
  EXPECT_FALSE(ReputationAuthority::protectsFromOpenWorldPvp(w, "bot"));
  // Being listed in a match is enough to take b out of open-world rules. b has not moved from
  // floor 1.
  auto match = std::make_shared<ArenaMatchRecord>();
  match->playerIds = {"b"};
  match->botIds = {"bot"};
  w.arenaMatches.add(match);
  EXPECT_FALSE(ReputationAuthority::isOpenWorldPlayerPair(w, "a", "b"));
  EXPECT_FALSE(ReputationAuthority::protectsFromOpenWorldPvp(w, "b"));
  EXPECT_TRUE(ReputationAuthority::creditOpenWorldHit(w, "a", false, "b").empty());
  // Neither credited hit above left a stamp on a, so a blow outside an open-world pair does not
  // touch the standing.
  EXPECT_FALSE(d.a.lastPlayerAttackAt);
}

TEST(Reputation, AHostilePlayerKilledByAPlayerDropsOneWornPiece) {
  ItemBalanceEntry sword;
  sword.id = 93001;
  sword.kind = ItemKind::weapon;
  sword.damage = 5;
  sword.twoHanded = true;
  // The balance data is shared by the whole process, hence the clear at the end of this test.
  ItemBalanceData::storeProvisional(sword);
  for (const bool hostile : {false, true}) {
    Duel d;
    d.b.lastPlayerAttackAt = d.t.clock.now() - hours(1);
    // One hour is well inside the 12-hour kill window. The run without this stamp shows that a
    // neutral victim keeps its gear.
    if (hostile) d.b.lastPlayerKillAt = d.t.clock.now() - hours(1);
    d.b.equipment[1] = HeadlessInventoryEntry{.itemInstanceId = "sw-1", .itemClassId = 93001};
    d.b.equipment[3] = HeadlessInventoryEntry{.itemInstanceId = "sw-1", .itemClassId = 93001};
    // Both hands hold the same instance id, so the sword counts once. This holds in both runs: the
    // list does not depend on b being hostile.
    EXPECT_EQ(DeathConsequencesAuthority::eligibleHostileDrops(d.b).size(), 1u);
    d.b.hp = 1;
    (void)d.strike("a", "b");
    // Without a death, the neutral run would pass the checks below for the wrong reason.
    ASSERT_EQ(d.b.hp, 0) << hostile;
    // The two-handed sword leaves both hands and lies where b fell.
    EXPECT_EQ(d.b.equipment.contains(1), !hostile);
    EXPECT_EQ(d.b.equipment.contains(3), !hostile);
    // One item on the ground, not one for each hand.
    EXPECT_EQ(d.t.world->groundLoot.onFloor(1).size(), hostile ? 1u : 0u);
  }
  ItemBalanceData::clear();
}

}  // namespace
}  // namespace quill::sim::testing
