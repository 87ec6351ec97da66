/*
 * Drives the simulated world through its public entry points and judges the outcome. A test builds
 * a world from a small text map or from the content pack, sends intents with submitIntent or lets
 * time pass with tick, then checks the returned events against the live actor, monster, occupancy
 * and door state. One tick advances the world by 0.05 seconds, so 20 ticks make a second. Spell
 * balance is held statically, outside the world, so tests that need it load it before casting or
 * travelling and clear it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "imports/catalog_bootstrap.h"
#include "imports/spell_balance.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/grid_path_search.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_status.h"
#include "sim/progression/progress_curves.h"
#include "sim/progression/skill_allocation.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/spells/final_trap_authority.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Columns count from 0 at the left and rows from 0 at the top, which puts S at (4,2) and D at
// (5,3). The tests below rely on these spots for the stair link and the level gate, so shifting
// the map means changing their numbers too.
const std::vector<std::string> kRoom = {
    "##########",  //
    "#........#",  //
    "#...S....#",  //
    "#...#D#..#",  //
    "#........#",  //
    "##########",
};

// Boils an event list down to one word for the expectations. The first move or travel event in the
// list decides; events of other kinds are skipped. The angle brackets keep the success and empty
// results apart from the refusal reasons expected here.
std::string reasonOf(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* r = e.as<MoveRejectedEvent>()) return r->reason;
    if (e.is<MoveStartedEvent>()) return "<started>";
    if (e.is<TravelEvent>()) return "<travelled>";
  }
  return "<none>";
}

TEST(WorldSim, BadMoveAndTravelInputIsRefusedAndChangesNothing) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The expected reasons also fix which check answers when a request is wrong in one way only: the
  // requests otherwise use the actor's true floor, its tile (2,2) and a sequence number above 3.
  struct Case {
    const char* name;
    SimIntent intent;
    const char* reason;
  };
  const Case cases[] = {
      {"origin far outside the map", MoveStartIntent{"p", 1, 9'000'000'000'000, -7, 1, 0, 0, 5}, "desync"},
      {"origin at the integer limit", MoveStartIntent{"p", 1, kMax, kMax, 1, 1, 0, 5}, "desync"},
      {"origin at the lowest integer", MoveStartIntent{"p", 1, kMin, 2, -1, 0, 0, 5}, "desync"},
      {"a floor the actor is not on", MoveStartIntent{"p", 777, 2, 2, 1, 0, 0, 5}, "wrong_floor"},
      {"direction two tiles long", MoveStartIntent{"p", 1, 2, 2, 2, 0, 0, 5}, "invalid_direction"},
      {"direction at the integer limit", MoveStartIntent{"p", 1, 2, 2, kMax, kMin, 0, 5}, "invalid_direction"},
      {"no direction", MoveStartIntent{"p", 1, 2, 2, 0, 0, 0, 5}, "invalid_direction"},
      {"a replayed sequence number", MoveStartIntent{"p", 1, 2, 2, 1, 0, 0, 3}, "out_of_order"},
      {"a sequence number from the past", MoveStartIntent{"p", 1, 2, 2, 1, 0, 0, 2}, "out_of_order"},
      {"travel to a tile far outside the map", TravelIntent{"p", 1, kMax, kMin}, "desync"},
      {"travel two tiles on the floor", TravelIntent{"p", 1, 4, 2}, "desync"},
      {"travel to a floor no link leads to", TravelIntent{"p", 55, 2, 2}, "invalid_link"},
      {"travel to a tile outside the map beside the actor", TravelIntent{"p", 1, 2, 6}, "invalid_link"},
  };
  for (const Case& c : cases) {
    TestWorld t;
    t.addFloor(1, {"####", "#..#", "#..#", "#..#", "#..#", "#..#", "####"});
    HeadlessActor& a = t.addActor("p", 1, 2, 2);
    // With 3 as the last accepted number, a request numbered 3 counts as a replay and 2 as out of
    // date, while the 5 used by the other moves passes this check.
    a.lastMoveSeq = 3;
    // Stand at the floor's edge for the last case.
    if (std::string_view(c.name).find("beside") != std::string_view::npos) a.y = 5 * 16;
    MutableWorldSim sim(*t.world);
    const double x = a.x, y = a.y;
    // The revision is read before the request so that a refused one can be shown to leave the
    // floor's revision where it was.
    const std::int64_t revision = t.world->authority.floorRevision(1);
    const auto events = sim.submitIntent(c.intent);
    EXPECT_EQ(reasonOf(events), c.reason) << c.name;
    EXPECT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(a.x, x) << c.name;
    EXPECT_EQ(a.y, y) << c.name;
    EXPECT_EQ(a.floorId, 1) << c.name;
    EXPECT_EQ(t.world->authority.floorRevision(1), revision) << c.name;
    // The occupancy claim is kept apart from the actor's own coordinates, so it is checked as
    // well. Only the column is compared, because the last case writes a.y directly without going
    // through occupancy.
    const FloorTile* claim = t.world->occupancy.positionOf("p");
    ASSERT_NE(claim, nullptr) << c.name;
    EXPECT_EQ(claim->x, a.tileX()) << c.name;
    // A refused move echoes the number of the request it answers, even a stale one: the request
    // numbered 2 gets 2 back, not the actor's last accepted 3.
    if (const auto* move = c.intent.as<MoveStartIntent>()) {
      EXPECT_EQ(events.front().as<MoveRejectedEvent>()->moveSeq, move->moveSeq) << c.name;
    }
  }
}

TEST(WorldSim, AHugeClaimedSpeedDoesNotMakeTheActorFaster) {
  TestWorld t;
  t.addFloor(1, kRoom);
  t.addActor("p", 1, 1, 1);
  MutableWorldSim sim(*t.world);
  const auto first = sim.submitIntent(MoveStartIntent{"p", 1, 1, 1, 1, 0, 1e300, 1});
  ASSERT_EQ(reasonOf(first), "<started>");
  // The started event reports the speed the server settled on, 32, and not the 1e300 the request
  // claimed.
  EXPECT_EQ(first.front().as<MoveStartedEvent>()->speed, 32.0);
  // No tick runs between the two requests, so the second comes while the first step is still under
  // way. Its origin (2,1) is the tile the first step led to; the refusal is therefore about time
  // and not about position.
  EXPECT_EQ(reasonOf(sim.submitIntent(MoveStartIntent{"p", 1, 2, 1, 1, 0, 1e300, 2})), "step_cooldown");
}

TEST(WorldSim, ASameFloorHopPassesTheGatesOfAWalk) {
  struct Case {
    const char* name;
    // The setup lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*setUp)(HeadlessActor&);
    const char* reason;
  };
  const Case cases[] = {
      {"snared", [](HeadlessActor& a) { a.snareSeconds = 2; }, "snared"},
      {"stunned", [](HeadlessActor& a) { a.stunSeconds = 2; }, "stunned"},
      {"frozen", [](HeadlessActor& a) { a.freezeSeconds = 2; }, "frozen"},
      {"dead", [](HeadlessActor& a) { a.hp = 0; }, "dead"},
      {"cannot walk", [](HeadlessActor& a) { a.slowSeconds = 2, a.slowFactor = 0; }, "immobile"},
      {"just stepped", [](HeadlessActor& a) { a.moveReadyAtSeconds = 5; }, "step_cooldown"},
      {"below the door's level", [](HeadlessActor&) {}, "level_required:30"},
  };
  // The level gate stands in the way in each case, as the last one shows with an untouched actor.
  // The first six reasons therefore also prove that status, movement speed and step timing are
  // checked ahead of the door's level.
  for (const Case& c : cases) {
    TestWorld t;
    t.addFloor(1, kRoom, {LevelGate{5, 3, 30, std::nullopt}});
    t.world->authority.toggleDoor(1, 5, 3);  // an open door: a hop must still honour its level
    HeadlessActor& a = t.addActor("p", 1, 5, 2);
    c.setUp(a);
    MutableWorldSim sim(*t.world);
    EXPECT_EQ(reasonOf(sim.submitIntent(TravelIntent{"p", 1, 5, 3})), c.reason) << c.name;
    EXPECT_EQ(a.tileY(), 2) << c.name;
  }
}

TEST(WorldSim, AStairArrivalGoesAroundWhoeverStandsThere) {
  // The two links mirror each other: (4,2) on floor 1 leads to (3,2) on floor 2 and back. The
  // first one matches the S tile of kRoom, where the traveller is placed.
  HeadlessFloorEntry upper{1, "", "", 1, 1, {HeadlessStairLink{4, 2, "down", 2, 3, 2, "stair", {}, "south"}}, {}};
  HeadlessFloorEntry lower{2, "", "", 1, 1, {HeadlessStairLink{3, 2, "up", 1, 4, 2, "stair", {}, "south"}}, {}};
  TestWorld t({upper, lower});
  t.addFloor(1, kRoom);
  t.addFloor(2, {"######", "#....#", "#....#", "#....#", "######"});
  t.addActor("p", 1, 4, 2);
  // Going down lands on the side opposite the target stair's facing: north of (3,2).
  t.addActor("camper", 2, 3, 1);
  // The catalog must be in place before the hop, since the hop puts its cooldown on the spells the
  // catalog lists. Two ids here give the two cooldown entries expected below.
  SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9001}, {"id": 9002}]})");
  MutableWorldSim sim(*t.world);
  const auto events = sim.submitIntent(TravelIntent{"p", 2, 0, 0});
  ASSERT_EQ(reasonOf(events), "<travelled>");
  // The landing tile is taken from the event, as the test fixes only that it is not the camper's
  // tile. The occupancy checks at the end then confirm that both actors hold their own tiles.
  const auto* travel = events.front().as<TravelEvent>();
  EXPECT_EQ(travel->floorId, 2);
  EXPECT_FALSE(travel->toX == 3 && travel->toY == 1);
  EXPECT_EQ(travel->spellCooldownSeconds, 1.0);
  // A stair hop holds back every spell of the catalog for that second.
  const HeadlessActor& p = *t.world->actorState("p");
  EXPECT_EQ(p.spellCooldowns.size(), 2u);
  EXPECT_EQ(*p.spellCooldowns.get(9002), 1.0);
  SpellBalanceData::clear();
  EXPECT_EQ(travel->hp, 100);
  EXPECT_EQ(*t.world->occupancy.occupantAt(2, 3, 1), "camper");
  EXPECT_EQ(*t.world->occupancy.occupantAt(2, travel->toX, travel->toY), "p");
}

TEST(WorldSim, PendingQueuesDrainInTheirFixedOrder) {
  TestWorld t;
  MutableWorldSim sim(*t.world);
  HeadlessDungeonState& w = *t.world;
  // Filled in an order unlike the drain order.
  w.pendingUniqueProcEvents.emplace_back(UniquePassiveCooldownEvent{"u", "guard", 1, 1, std::nullopt});
  w.pendingStunProtectionEvents.emplace_back(StunProtectionEvent{"s", 2});
  w.pendingDeathEvents.emplace_back(DeathMarkerEvent{"d", {}});
  w.pendingOverhealShieldEvents.emplace_back(ActorShieldEvent{"o", 5, 100, 2});
  w.pendingCombatStatusEvents.emplace_back(CombatStatusEvent{"c", 3, false, {}});
  w.pendingDespawnEvents.emplace_back(EntityDespawnedEvent{77});
  w.pendingDoorEvents.emplace_back(DoorToggledEvent{1, 2, 3, 6102});
  // A heartbeat needs no actor or floor and answers with a single event, which makes it a plain
  // carrier: whatever follows the ack in the result came from the queues.
  const auto events = sim.submitIntent(HeartbeatIntent{"h"});
  std::vector<std::string_view> tags;
  for (const SimEvent& e : events) tags.push_back(e.tag());
  EXPECT_EQ(tags, (std::vector<std::string_view>{"heartbeat_ack", "door_toggled", "entity_despawned", "death_marker",
                                                 "combat_status", "actor_shield", "stun_protection",
                                                 "unique_passive_cooldown"}));
  EXPECT_TRUE(w.pendingDoorEvents.empty());
  // Draining empties the queues, so a second heartbeat brings its ack alone and nothing is told
  // twice.
  EXPECT_TRUE(sim.submitIntent(HeartbeatIntent{"h"}).size() == 1);
}

// The recorders are plain functions without captured state, so they write to this shared list. It
// has to be cleared before the tick under test.
std::vector<TickStage> gRanStages;
// The stage is a template argument, giving each stage a function of its own that knows which stage
// it stands for.
template <TickStage S>
std::vector<SimEvent> record(MutableWorldSim&, double) {
  gRanStages.push_back(S);
  return {};
}

// Expands into one setTickStep call per index, from 0 to kTickStageCount - 1. This relies on the
// TickStage values being numbered from 0 without gaps; the order check in the test below compares
// against the same numbering.
template <std::size_t... I>
void recordAll(MutableWorldSim& sim, std::index_sequence<I...>) {
  (sim.setTickStep(static_cast<TickStage>(I), &record<static_cast<TickStage>(I)>), ...);
}

TEST(WorldSim, ATickRunsItsStepsInTheirFixedOrder) {
  TestWorld t;
  MutableWorldSim sim(*t.world);
  recordAll(sim, std::make_index_sequence<kTickStageCount>{});
  gRanStages.clear();
  (void)sim.tick();
  ASSERT_EQ(gRanStages.size(), kTickStageCount);
  for (std::size_t i = 0; i < kTickStageCount; ++i) EXPECT_EQ(gRanStages[i], static_cast<TickStage>(i));
  EXPECT_EQ(t.world->tickCount, 1);
}

TEST(WorldSim, TheDefaultTickAdvancesClocksOverlaysStepContactsAndWeather) {
  TestWorld t;
  t.addFloor(1, kRoom);
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  MutableWorldSim sim(*t.world);
  (void)sim.submitIntent(MoveStartIntent{"p", 1, 1, 1, 1, 0, 0, 1});
  t.world->applyMagicWallOverlay(3, 1, 1, 0.1);
  // Checked before the first tick, so that the zero at the end shows the contact time running out
  // and not that it was never set.
  EXPECT_GT(a.stepContactSeconds, 0);
  int weatherEvents = 0;
  // 20 ticks a second for 31 minutes is 37200 ticks, or 1860 seconds. That is one minute beyond
  // the 30 within which the rain lands must have turned.
  for (int i = 0; i < 20 * 60 * 31; ++i) {
    for (const SimEvent& e : sim.tick()) weatherEvents += e.is<LandWeatherEvent>() ? 1 : 0;
  }
  EXPECT_NEAR(t.world->elapsedSeconds, 1860.0, 1e-6);
  EXPECT_EQ(a.stepContactSeconds, 0.0);
  EXPECT_FALSE(a.stepFromX.has_value());
  EXPECT_FALSE(t.world->magicWallAt(1, 3, 1));
  // Each of the three rain lands turns within 30 minutes of a fresh world.
  EXPECT_GE(weatherEvents, 3);
}

// The night dash runs out on the world's own clock: until then a second
// cast is refused as already running, after it the cooldown holds it, and
// the end is told as an accepted cast of the dash with its buff off.
TEST(WorldSim, ANightDashRunsOutStartsItsCooldownAndOpensTheShadowStep) {
  TestWorld t;
  t.addFloor(1, kRoom);
  HeadlessActor& a = t.addActor("p", 1, 1, 1);
  a.hunterClassId = "stalker";
  a.experience = CharacterProgress::experienceForLevel(30);
  a.mana = a.maxMana = 500;
  SpellBalanceData::loadFromJsonString(
      R"({"spells": [{"id": 9032, "manaCost": 100, "cooldownSeconds": 12.0, "buffDurationSeconds": 3.0}]})");
  MutableWorldSim sim(*t.world);
  // Returns a copy because callers pass a temporary event list; a pointer into it would dangle
  // once the statement ends. Casts of other spells are ignored, and an empty result means no event
  // for this spell was sent.
  const auto castOf = [](const std::vector<SimEvent>& events) -> std::optional<SpellCastEvent> {
    for (const SimEvent& e : events) {
      if (const auto* c = e.as<SpellCastEvent>(); c != nullptr && c->spellId == 9032) return *c;
    }
    return std::nullopt;
  };
  const auto first = castOf(sim.submitIntent(CastSpellIntent{"p", 9032}));
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->accepted) << first->reason;
  // The cast takes its 100 mana at once: 500 becomes 400.
  EXPECT_EQ(a.mana, 400);
  EXPECT_DOUBLE_EQ(a.nightDashSeconds, 3.0);
  // Twenty ticks are one second, leaving about two of the dash's three seconds, so the second cast
  // meets a running dash.
  for (int i = 0; i < 20; ++i) (void)sim.tick();
  const auto again = castOf(sim.submitIntent(CastSpellIntent{"p", 9032}));
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->accepted);
  EXPECT_EQ(again->reason, "active");
  std::optional<SpellCastEvent> ended;
  // Starts at 20 to count the ticks already run. The dash should end near tick 60; the limit of
  // 200, ten seconds, keeps the loop from running forever if it does not.
  int ticks = 20;
  while (!ended && ticks < 20 * 10) {
    ended = castOf(sim.tick());
    ++ticks;
  }
  ASSERT_TRUE(ended.has_value()) << "the dash never ran out";
  EXPECT_NEAR(t.world->elapsedSeconds, 3.0, 0.1);
  EXPECT_TRUE(ended->accepted);
  EXPECT_FALSE(ended->buffActive);
  EXPECT_EQ(ended->buffKind, "night_dash");
  // Nearly the whole 12 seconds remain when the dash ends. Had the cooldown begun with the cast,
  // only about 9 would be left.
  EXPECT_NEAR(ended->cooldownRemainingSeconds, 12.0, 0.1);
  EXPECT_EQ(a.nightDashSeconds, 0.0);
  EXPECT_NEAR(a.shadowStepSeconds, 3.0, 0.1);
  // The mana is read again here because it need not still be 400 after the ticks; only the refused
  // cast may not change it.
  const std::int64_t manaBefore = a.mana;
  const auto cooling = castOf(sim.submitIntent(CastSpellIntent{"p", 9032}));
  ASSERT_TRUE(cooling.has_value());
  EXPECT_EQ(cooling->reason, "cooldown");
  EXPECT_EQ(a.mana, manaBefore) << "a refused cast takes no mana";
  SpellBalanceData::clear();
}

// The final trap in the running world, with the game's own balance: laid by
// a cast, it goes off at the next step on a monster or a hostile player
// standing beside it, or on one that walks up to it, striking with the trap's
// spell and snaring for the Caltrops node's three seconds; then it ends and
// its wait starts.
TEST(WorldSim, AFinalTrapGoesOffOnAMonsterOrAHostilePlayerBesideItAndSnaresThem) {
  {
    // The balance file is looked up under QUILL_SOURCE_DIR, or under the working directory when
    // the variable is not set.
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    SpellBalanceData::loadFromJsonString(bundle.readText(SpellImport::path));
  }
  // The victims end up one column from the trap, at 5 against 4. With a radius of 0 the cases
  // below could not work, so the test stops here with a clear message.
  ASSERT_GE(FinalTrapAuthority::baseRadiusTiles(), 1) << "beside the trap must be within its reach";
  struct Case {
    const char* name;
    bool player;
    std::int64_t startX;  // the victim's column; the trap lies at column 4
    std::int64_t besideX;
  };
  const Case cases[] = {
      {"a monster beside it", false, 5, 5},
      {"a hostile player beside it", true, 5, 5},
      {"a monster walking up to it", false, 8, 5},
  };
  for (const Case& c : cases) {
    TestWorld t;
    t.addFloor(1, {"###########", "#.........#", "#.........#", "#.........#", "###########"});
    HeadlessActor& o = t.addActor("o", 1, 4, 2);
    o.hunterClassId = "stalker";
    o.experience = CharacterProgress::experienceForLevel(60);
    // One point in caltrops is what gives the trap its snare; the three seconds checked at the end
    // depend on it.
    o.skillPoints = SkillAllocation{{"caltrops", 1}};
    o.mana = o.maxMana = 2000;
    o.pvpEnabled = true;
    HeadlessActor* p = nullptr;
    std::optional<std::int64_t> monsterId;
    if (c.player) {
      p = &t.addActor("p", 1, c.startX, 2);
      p->pvpEnabled = true;
      // Both players have pvp enabled, and the recent attack time also marks the victim as
      // hostile. It is taken from the world's own test clock so that it counts as recent there.
      p->lastPlayerAttackAt = t.clock.now();  // fought players lately: fair game
    } else {
      HeadlessMonsterSnapshot m;
      m.floorId = 1;
      m.x = static_cast<double>(c.startX) * 16.0;
      m.y = 2 * 16.0;
      // The large health pool lets the monster survive the strike, so that its lost health and its
      // root can still be read afterwards.
      m.hp = m.maxHp = 100000;
      monsterId = t.world->spawnMonster(std::move(m)).entityId;
    }
    MutableWorldSim sim(*t.world);
    bool laid = false;
    for (const SimEvent& e : sim.submitIntent(CastSpellIntent{"o", 9072})) {
      // An accepted cast alone is not enough: buffActive must be set as well, which tells that the
      // trap now lies armed.
      if (const auto* cast = e.as<SpellCastEvent>()) laid = cast->accepted && cast->buffActive;
    }
    ASSERT_TRUE(laid) << c.name;
    std::vector<SimEvent> events;
    // Only the walking case enters here. At column 8 the monster is four tiles from the trap,
    // which must stay armed through four ticks; then it is put at column 5 so that the next tick
    // finds it within reach.
    if (c.startX != c.besideX) {
      for (int i = 0; i < 4; ++i) (void)sim.tick();
      ASSERT_TRUE(FinalTrapAuthority::isActive(*t.world, "o")) << c.name << ": goes off only within its reach";
      ASSERT_TRUE(t.world->tryMoveMonsterToTile(*monsterId, c.besideX, 2)) << c.name;
    }
    events = sim.tick();
    // Damage to a monster is matched by the trap's spell id, damage to the player by the victim's
    // id. Only one of the two victims exists in a case, so the sum is what that victim took.
    std::int64_t dealt = 0;
    for (const SimEvent& e : events) {
      if (const auto* d = e.as<EntityDamagedEvent>(); d != nullptr && d->spellId == 9072) dealt += d->damageDealt;
      if (const auto* d = e.as<ActorDamagedEvent>(); d != nullptr && d->actorId == "p") dealt += d->damageDealt;
    }
    EXPECT_GE(dealt, 1) << c.name << ": the trap struck nothing";
    EXPECT_FALSE(FinalTrapAuthority::isActive(*t.world, "o")) << c.name << ": a trap that went off ends";
    const double* wait = o.spellCooldowns.get(9072);
    ASSERT_NE(wait, nullptr) << c.name;
    EXPECT_GT(*wait, 0) << c.name;
    if (p != nullptr) {
      EXPECT_LT(p->hp, p->maxHp) << c.name;
      // The snare may already have lost a tick or two when it is read; 0.11 covers two ticks of
      // 0.05 seconds with a little to spare.
      EXPECT_NEAR(p->snareSeconds, 3.0, 0.11) << c.name;
    } else {
      const HeadlessMonsterSnapshot* m = t.world->monster(*monsterId);
      ASSERT_NE(m, nullptr) << c.name;
      EXPECT_LT(m->hp, m->maxHp) << c.name;
      EXPECT_NEAR(m->rootRemainingSeconds, 3.0, 0.11) << c.name;
    }
  }
  SpellBalanceData::clear();
}

// ---------------------------------------------------------------------------
// The content pack.

class ContentPackWorld : public ::testing::Test {
 protected:
  // Loads the content once for the whole suite, and the tests build their worlds from it. It is
  // shared, so a test must not change it. The bundle is gone when this returns, so content must
  // not need it later.
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<CoopWorldContent>(loadCoopWorldContent(&bundle));
  }
  static void TearDownTestSuite() { content.reset(); }
  static std::unique_ptr<CoopWorldContent> content;
};
std::unique_ptr<CoopWorldContent> ContentPackWorld::content;

// Walks to the goal one request at a time, letting each step's time pass.
int walkTo(HeadlessWorldSimHarness& h, const std::string& id, std::int64_t gx, std::int64_t gy, std::int64_t& moveSeq,
           int& ticks) {
  HeadlessDungeonState& w = h.world();
  // A reference to the live actor, not a copy: after an accepted step its tile and
  // moveReadyAtSeconds are the new ones, which the direction and the wait below depend on.
  const HeadlessActor& a = *w.actorState(id);
  const auto result = findPathResult(
      [&](std::int64_t x, std::int64_t y) {
        // A closed door opens as the walker steps into it.
        const std::int32_t door = w.doorGidAt(a.floorId, x, y);
        // Closed doors would fail canWalkTile, so their two ids are let through by hand. The
        // walker's own claim is left out, or it would stand in its own way.
        return door == 6101 || door == 6112 || w.canWalkTile(a.floorId, x, y, WalkQuery{.exceptActorId = id});
      },
      2, 3, nullptr, [&](std::int64_t x, std::int64_t y) { return w.inBoundsTile(a.floorId, x, y); }, 20000, a.tileX(),
      a.tileY(), gx, gy, {.limit = 100000});
  EXPECT_EQ(result.status, PathStatus::found);
  int doorEvents = 0;
  // Each entry must be one step from the actor's current tile, the first one included, since the
  // direction is the difference between the two. The sequence number is raised before every
  // request, because a repeated one is refused.
  for (const TileXY& next : result.path) {
    const auto events = h.submit(
        MoveStartIntent{id, a.floorId, a.tileX(), a.tileY(), next.x - a.tileX(), next.y - a.tileY(), 0, ++moveSeq});
    // A townsman who stepped onto the way since it was planned: the walk
    // plans again around him from where it stands.
    if (reasonOf(events) == "blocked" && w.occupancy.occupantAt(a.floorId, next.x, next.y) != nullptr &&
        w.occupancy.occupantAt(a.floorId, next.x, next.y)->starts_with("npc:")) {
      // The doors passed so far are added to those of the new walk, while moveSeq and ticks carry
      // on by reference. Only claims beginning with npc: lead here; a step blocked by anything
      // else fails the expectation below.
      return doorEvents + walkTo(h, id, gx, gy, moveSeq, ticks);
    }
    EXPECT_EQ(reasonOf(events), "<started>") << "step to " << next.x << "," << next.y;
    // Only door events returned by the step requests are counted; those of the ticks below are
    // dropped.
    for (const SimEvent& e : events) doorEvents += e.is<DoorToggledEvent>() ? 1 : 0;
    // Wait exactly as long as the step lasts, less the latency tolerance.
    while (w.elapsedSeconds + kMoveLatencyToleranceSeconds < a.moveReadyAtSeconds) {
      (void)h.tick();
      ++ticks;
    }
  }
  return doorEvents;
}

TEST_F(ContentPackWorld, PlayersWalkThroughADoorAndDownAStairForAThousandTicks) {
  // Fixed seeds and a manual clock make the run repeatable. They are handed over by pointer, so
  // they are declared before the harness and outlive it.
  SeededRandom random(1), loot(2), weather(3);
  ManualClock clock;
  HeadlessWorldSimHarness h(HeadlessDungeonState::fromContent(
      *content, WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock}));
  HeadlessDungeonState& w = h.world();
  w.addActor(HeadlessActor("chr-1", 101, 96 * 16, 85 * 16));
  w.addActor(HeadlessActor("chr-2", 101, 97 * 16, 85 * 16));
  ASSERT_EQ(w.doorGidAt(101, 96, 87), 6101);

  int ticks = 0;
  std::int64_t seq = 0;
  // Through the door: it opens as chr-1 walks in and closes behind it.
  EXPECT_EQ(walkTo(h, "chr-1", 96, 89, seq, ticks), 2);
  EXPECT_EQ(w.doorGidAt(101, 96, 87), 6101);
  // Down the stair of the ward to the city.
  walkTo(h, "chr-1", 101, 125, seq, ticks);
  // The request names only the floor and sends 0, 0 as the tile. The landing comes from the stair
  // link, within one tile of (130,122).
  const auto travel = h.submit(TravelIntent{"chr-1", 100, 0, 0});
  ASSERT_EQ(reasonOf(travel), "<travelled>");
  const HeadlessActor& one = *w.actorState("chr-1");
  EXPECT_EQ(one.floorId, 100);
  EXPECT_LE(safeChebyshev(one.tileX(), one.tileY(), 130, 122), 1u);

  // The second player follows through the same door and down the same
  // stair, and lands beside the first instead of on it.
  EXPECT_EQ(walkTo(h, "chr-2", 96, 89, seq, ticks), 2);
  walkTo(h, "chr-2", 101, 125, seq, ticks);
  ASSERT_EQ(reasonOf(h.submit(TravelIntent{"chr-2", 100, 0, 0})), "<travelled>");
  const HeadlessActor& two = *w.actorState("chr-2");
  EXPECT_EQ(two.floorId, 100);
  EXPECT_FALSE(two.tileX() == one.tileX() && two.tileY() == one.tileY());
  EXPECT_EQ(*w.occupancy.occupantAt(100, one.tileX(), one.tileY()), "chr-1");
  EXPECT_EQ(*w.occupancy.occupantAt(100, two.tileX(), two.tileY()), "chr-2");
  // The walks must leave ticks to spare, or the loop below would not run and the final count of
  // 1000 would not hold.
  ASSERT_LT(ticks, 1000);

  // Until a thousand ticks have run, the queues drain in their fixed order on
  // every step, after what the step itself did (the weather and the
  // monsters of the floors go on meanwhile).
  while (ticks < 1000) {
    // Filled as door, death, despawn but expected as door, despawn, death, so the order cannot
    // come from the filling. Exactly one of each is expected, so a real door, death or despawn
    // event in these ticks would fail the check too.
    w.pendingDoorEvents.emplace_back(DoorToggledEvent{101, 0, 0, 6101});
    w.pendingDeathEvents.emplace_back(DeathMarkerEvent{"chr-2", {}});
    w.pendingDespawnEvents.emplace_back(EntityDespawnedEvent{1});
    const auto events = h.tick();
    ++ticks;
    std::vector<std::string_view> tags;
    for (const SimEvent& e : events) {
      if (e.is<DoorToggledEvent>() || e.is<EntityDespawnedEvent>() || e.is<DeathMarkerEvent>()) tags.push_back(e.tag());
    }
    ASSERT_EQ(tags, (std::vector<std::string_view>{"door_toggled", "entity_despawned", "death_marker"}));
  }
  EXPECT_EQ(w.tickCount, 1000);
  EXPECT_EQ(w.doorGidAt(101, 96, 87), 6101);
}

// Both worlds come from the same content object. Each change is made in the first world and looked
// for in the second, which must still show its starting state: the closed door 6101, no claim at
// (96,86), revision 1 and floor 104 registered.
TEST_F(ContentPackWorld, TwoWorldsInOneProcessShareNoDoorsClaimsOrFloors) {
  auto first = HeadlessDungeonState::fromContent(*content);
  auto second = HeadlessDungeonState::fromContent(*content);
  // Row 86 puts the actor directly beside the door at (96,87), which it then toggles.
  first->addActor(HeadlessActor("chr-1", 101, 96 * 16, 86 * 16));
  const auto opened = first->applyToggleDoor(ToggleDoorIntent{"chr-1", 101, 96, 87});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(first->doorGidAt(101, 96, 87), 6102);
  EXPECT_EQ(second->doorGidAt(101, 96, 87), 6101);
  EXPECT_EQ(second->occupancy.occupantAt(101, 96, 86), nullptr);
  EXPECT_EQ(second->authority.floorRevision(101), 1);
  first->authority.unregisterFloor(104);
  EXPECT_TRUE(second->authorityHasFloor(104));
}

}  // namespace
}  // namespace quill::sim::testing
