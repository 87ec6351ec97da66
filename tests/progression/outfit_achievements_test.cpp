// Outfit progress: its counters, the wardrobe of owned outfits, and the
// world's authority that raises the counters, times player fights and gates
// look changes through the facade.
#include "sim/progression/outfit_achievement_authority.h"

#include <gtest/gtest.h>

#include "sim/progression/outfit_wardrobe.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_progression.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

TEST(OutfitProgress, RaisesOnlyUpwardsAndSaturates) {
  OutfitProgress p;
  // Zero and negative amounts are ignored, so add can never lower a counter, and a counter that
  // was not raised reads as 0.
  EXPECT_TRUE(p.add(OutfitStat::monsterKills, 0).empty());
  EXPECT_TRUE(p.add(OutfitStat::monsterKills, -4).empty());
  EXPECT_EQ(p.stat(OutfitStat::monsterKills), 0);
  (void)p.add(OutfitStat::monsterKills, 5);
  (void)p.raiseTo(OutfitStat::monsterKills, 3);
  // raiseTo keeps the higher of the old and new value: asking for 3 after 5 changes nothing.
  EXPECT_EQ(p.stat(OutfitStat::monsterKills), 5);
  (void)p.raiseTo(OutfitStat::thornsDamage, kMaxOutfitStatCount + 10);
  (void)p.add(OutfitStat::thornsDamage, std::numeric_limits<std::int64_t>::max());
  // raiseTo cuts its target to the cap. The add that follows would overflow if the sum were formed
  // first and limited afterwards, so the room left has to be respected before adding.
  EXPECT_EQ(p.stat(OutfitStat::thornsDamage), kMaxOutfitStatCount);
  // The catalog defines no achievement: nothing is ever earned.
  EXPECT_TRUE(p.reevaluate().empty());
  EXPECT_TRUE(p.earned.empty());
}

TEST(OutfitProgress, MergeTakesTheHigherCountsAndAMissingSex) {
  // No sex is set on this side, which lets the merge fill it in from the other record.
  OutfitProgress mine{.stats = {{OutfitStat::spellsCast, 4}, {OutfitStat::arenaWins, 9}}};
  const OutfitProgress theirs{
      .sex = CharacterSex::female, .stats = {{OutfitStat::spellsCast, 7}, {OutfitStat::arenaWins, 2}}, .earned = {"x"}};
  mine.mergeFrom(theirs);
  EXPECT_EQ(mine.sex, CharacterSex::female);
  // Counters merge by maximum and not by sum: spells give max(4, 7) = 7 and arena wins max(9, 2) =
  // 9. Merging the same record twice therefore changes no count.
  EXPECT_EQ(mine.stat(OutfitStat::spellsCast), 7);
  EXPECT_EQ(mine.stat(OutfitStat::arenaWins), 9);
  EXPECT_TRUE(mine.earned.contains("x"));
  // A sex that is already set wins over the one merged in.
  OutfitProgress male{.sex = CharacterSex::male};
  male.mergeFrom(theirs);
  EXPECT_EQ(male.sex, CharacterSex::male);
}

// Puts one id on all three pieces, the only shape in which an outfit may be worn; the colours keep
// their defaults.
CharacterPieceAppearance outfit(const char* id) {
  return CharacterPieceAppearance{.bodyId = id, .faceId = id, .hairId = id};
}

TEST(OutfitWardrobe, OwnedOutfitsFollowTheSex) {
  const OutfitProgress female{.sex = CharacterSex::female};
  EXPECT_TRUE(female.ownsOutfit("red_mage_outfit"));
  EXPECT_FALSE(female.ownsOutfit("blue_swordsman_outfit"));
  // The two archmage outfits have separate ids for each sex, so wearing is decided by the exact id
  // and the sex in the progress.
  EXPECT_TRUE(OutfitWardrobe::canWear(female, outfit("female_archmage_outfit")));
  EXPECT_FALSE(OutfitWardrobe::canWear(female, outfit("archmage_outfit")));
  // An outfit is worn whole.
  CharacterPieceAppearance mixed = outfit("red_mage_outfit");
  // Body and face still belong to an owned outfit; the hair alone is enough to refuse the look.
  mixed.hairId = "lady";
  EXPECT_FALSE(OutfitWardrobe::canWear(female, mixed));
  // Without a sex nothing is owned, nothing may be worn.
  const OutfitProgress none;
  EXPECT_TRUE(none.ownedOutfitIds().empty());
  EXPECT_FALSE(OutfitWardrobe::canWear(none, outfit("red_mage_outfit")));
}

TEST(OutfitWardrobe, AnOldLookGivesWayToTheStarterInItsColours) {
  OutfitProgress p;
  // The pieces disagree on purpose: the body and hair are "boy" and the face is "lady", yet a
  // single sex has to come out.
  CharacterPieceAppearance old{.bodyId = "boy", .faceId = "lady", .hairId = "boy", .hairColor = 0x123456};
  const auto replaced = OutfitWardrobe::migrateLegacy(p, old);
  // The migration has two results: it writes the sex into the progress passed to it, and it
  // returns the look to put on.
  EXPECT_EQ(p.sex, CharacterSex::male);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->bodyId, "blue_swordsman_outfit");
  EXPECT_EQ(replaced->faceId, "blue_swordsman_outfit");
  // Only the piece ids are replaced, all by the same starter outfit; the hair colour is carried
  // over from the old look.
  EXPECT_EQ(replaced->hairColor, 0x123456);
  OutfitProgress q;
  // A look that already is a whole outfit needs no replacement, so nothing is returned and the
  // caller keeps what it has.
  EXPECT_FALSE(OutfitWardrobe::migrateLegacy(q, outfit("blue_swordsman_outfit")));
}

// A small world with three actors in one open row: a is male, b is female and c has no sex set.
// The simulation is built from the world inside t, and members are initialised in declaration
// order, so t must stay above sim.
struct OutfitWorld {
  TestWorld t;
  MutableWorldSim sim{*t.world};
  OutfitWorld() {
    t.addFloor(1, {"#######", "#.....#", "#######"});
    t.addActor("a", 1, 1, 1, {.outfitProgress = {.sex = CharacterSex::male}});
    t.addActor("b", 1, 3, 1, {.outfitProgress = {.sex = CharacterSex::female}});
    t.addActor("c", 1, 5, 1);
  }
  HeadlessDungeonState& w() { return *t.world; }
  // The actor state is dereferenced without a check, so the id must name an actor that is in the
  // world.
  std::int64_t stat(const char* id, OutfitStat s) { return w().actorState(id)->outfitProgress.stat(s); }
  // The clock is set before the strike is noted, because fights are timed on the world's elapsed
  // seconds. Strikes must be given in time order. The killed flag marks the strike that ends the
  // victim.
  void strike(const char* attacker, const char* victim, double at, bool killed = false) {
    w().elapsedSeconds = at;
    OutfitAchievementAuthority::notePlayerStrike(w(), attacker, killed, victim);
  }
};

TEST(OutfitAchievementAuthority, ASwiftKillIsOneWithinFourSecondsOfTheFirstStrike) {
  // One row holds the times of the ordinary strikes, the time of the killing one and the number of
  // swift kills expected.
  struct Case {
    std::vector<double> strikes;
    double killAt;
    std::int64_t swift;
  };
  // The four-second limit is inclusive: 4.0 counts and 4.01 does not. In the third row the fight
  // still began at 0, so a kill at 12 is too late. In the fourth it began again at 10.5, so the
  // kill comes after 1.5 seconds.
  const Case cases[] = {
      {{0}, 4.0, 1},
      {{0}, 4.01, 0},
      // 10 seconds apart is one fight; 10.5 starts a new one at the second strike.
      {{0, 10}, 12, 0},
      {{0, 10.5}, 12, 1},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh world, since the ledger and the counters would otherwise carry over
    // from the row before.
    OutfitWorld ow;
    for (const double at : c.strikes) ow.strike("a", "b", at);
    ow.strike("a", "b", c.killAt, true);
    EXPECT_EQ(ow.stat("a", OutfitStat::swiftPlayerKills), c.swift) << c.killAt;
  }
}

TEST(OutfitAchievementAuthority, AKillEndsEveryFightAgainstTheVictimAndLeavingEndsTheRest) {
  OutfitWorld ow;
  // The ledger is keyed by victim first and attacker second. After the first three strikes b's
  // entry holds a and c, and c's entry holds b.
  ow.strike("a", "b", 0);
  ow.strike("c", "b", 1);
  ow.strike("b", "c", 1);
  ow.strike("a", "b", 2, true);
  // The kill by a drops the whole entry of b, so the fight c had against the same victim is gone
  // as well.
  EXPECT_FALSE(ow.w().outfitLedger.engagements.contains("b"));
  // The fight of b against c survives the death of b, because there b is the attacker.
  ASSERT_TRUE(ow.w().outfitLedger.engagements.contains("c"));
  // Removing an actor must also clear the entries in which it was the attacker, or c would keep an
  // opponent that no longer exists.
  ow.w().removeActor("b");
  EXPECT_TRUE(ow.w().outfitLedger.engagements.empty());
  // A strike on oneself or on an actor that is gone is no fight.
  ow.strike("a", "a", 3);
  ow.strike("a", "b", 3);
  EXPECT_TRUE(ow.w().outfitLedger.engagements.empty());
}

TEST(OutfitAchievementAuthority, TheStepsEventsRaiseTheCounters) {
  OutfitWorld ow;
  // The stones are put on the actor directly, because the counter is taken from this collection
  // when the event arrives.
  ow.w().actorState("a")->discoveredTeleportStoneIds = {"s1", "s2"};
  SpellCastEvent accepted{.actorId = "a", .accepted = true};
  SpellCastEvent refused{.actorId = "a", .accepted = false};
  ArenaVictoryEvent won{.actorId = "b"};
  TeleportStoneDiscoveredEvent stone{.actorId = "a", .stoneId = "s2"};
  // Damage dealt by another player opens a fight just as notePlayerStrike does, filed under the
  // victim b with a as the attacker.
  ActorDamagedEvent hurt{.actorId = "b", .damageDealt = 5, .hp = 20, .sourceActorId = "a"};
  OutfitAchievementAuthority::observeEvents(
      ow.w(), {SimEvent(accepted), SimEvent(refused), SimEvent(won), SimEvent(stone), SimEvent(hurt)});
  EXPECT_EQ(ow.stat("a", OutfitStat::spellsCast), 1);
  EXPECT_EQ(ow.stat("b", OutfitStat::arenaWins), 1);
  // One event came in, yet the counter reads 2: it is raised to the number of stones the actor
  // knows and does not count events.
  EXPECT_EQ(ow.stat("a", OutfitStat::teleportStones), 2);
  EXPECT_TRUE(ow.w().outfitLedger.engagements.at("b").contains("a"));
  // Nothing is earned, so nothing is published.
  EXPECT_TRUE(OutfitAchievementAuthority::takeEvents(ow.w()).empty());
  // No quest rules give a task-board giver yet; the givers map to their lands.
  EXPECT_EQ(OutfitAchievementAuthority::taskStatForGiver("sigrid"), OutfitStat::niflheimTasks);
  EXPECT_EQ(OutfitAchievementAuthority::taskStatForGiver("neferkhet"), OutfitStat::kemetTasks);
  EXPECT_EQ(OutfitAchievementAuthority::taskStatForGiver("dezodu"), OutfitStat::dezoduTasks);
  // An id that is no task giver gives an empty result, so callers have to check it before raising
  // a counter.
  EXPECT_FALSE(OutfitAchievementAuthority::taskStatForGiver("mira"));
}

TEST(OutfitAchievementAuthority, MonsterKillsCountAndNightKillsOnlyInDeepNight) {
  OutfitWorld ow;
  // Both hours run in the same world: 1.0 lies in deep night and 12.0 does not.
  for (const auto& [hour, night] : {std::pair{1.0, true}, std::pair{12.0, false}}) {
    ow.w().dayNight().alignNowToHour(hour);
    EXPECT_EQ(OutfitAchievementAuthority::isDeepNight(ow.w()), night) << hour;
    // The counter keeps its value between the two passes, so the check compares the difference and
    // not the total.
    const std::int64_t before = ow.stat("a", OutfitStat::nightKills);
    OutfitAchievementAuthority::noteMonsterKill(ow.w(), "a", 0);
    EXPECT_EQ(ow.stat("a", OutfitStat::nightKills) - before, night ? 1 : 0) << hour;
  }
  // Kills at both hours count here; the night counter comes on top of this one and does not
  // replace it.
  EXPECT_EQ(ow.stat("a", OutfitStat::monsterKills), 2);
  // Bots and unknown actors keep no counters.
  ow.w().registerVirtualPlayer("c", "a", "a");
  OutfitAchievementAuthority::noteMonsterKill(ow.w(), "c", 0);
  // An id without an actor must be passed over quietly. Its counter can't be read back through
  // stat, which needs an existing actor.
  OutfitAchievementAuthority::noteMonsterKill(ow.w(), "nobody", 0);
  EXPECT_EQ(ow.stat("c", OutfitStat::monsterKills), 0);
}

TEST(OutfitAchievementAuthority, ALookChangeThroughTheFacadeNeedsAnOwnedOutfit) {
  OutfitWorld ow;
  // Sends the intent the way a client's would arrive, through the simulation's facade, and hands
  // back the events it caused.
  auto change = [&](SetAppearanceIntent intent) { return ow.sim.submitIntent(SimIntent(std::move(intent))); };
  // Reads the look from the world and not from an event, so the tests can tell a change that was
  // applied from one that was only announced.
  auto look = [&](const char* id) -> const CharacterPieceAppearance& { return ow.w().actorState(id)->appearance; };
  const auto owned = change(
      {.actorId = "a", .bodyId = "dragonsworn_outfit", .faceId = "dragonsworn_outfit", .hairId = "dragonsworn_outfit"});
  ASSERT_EQ(owned.size(), 1u);
  ASSERT_TRUE(owned[0].is<AppearanceUpdatedEvent>());
  EXPECT_EQ(owned[0].as<AppearanceUpdatedEvent>()->appearance.bodyId, "dragonsworn_outfit");
  EXPECT_EQ(look("a").bodyId, "dragonsworn_outfit");
  // A female outfit is not the male character's: refused, the event carries the look unchanged.
  const auto refused =
      change({.actorId = "a", .bodyId = "red_mage_outfit", .faceId = "red_mage_outfit", .hairId = "red_mage_outfit"});
  // A refusal is not silent: it yields one event as a success does, so a caller must compare the
  // look to learn which it was.
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].as<AppearanceUpdatedEvent>()->appearance.bodyId, "dragonsworn_outfit");
  // An unknown actor produces no event at all, unlike a refused change.
  EXPECT_TRUE(change({.actorId = "nobody"}).empty());
  // A character loaded without a sex takes the sex of its look first.
  ow.w().actorState("c")->appearance = outfit("red_mage_outfit");
  (void)change({.actorId = "c",
                .bodyId = "female_archmage_outfit",
                .faceId = "female_archmage_outfit",
                .hairId = "female_archmage_outfit"});
  // The sex has to be taken from the old look before the new one is judged. In the other order c
  // would still own nothing and the change would be refused.
  EXPECT_EQ(ow.w().actorState("c")->outfitProgress.sex, CharacterSex::female);
  EXPECT_EQ(look("c").bodyId, "female_archmage_outfit");
}

}  // namespace
}  // namespace quill::sim::testing
