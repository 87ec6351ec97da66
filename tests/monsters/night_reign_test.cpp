/*
 * Checks the night reign, a timed event in which enlisted players fight six waves of monsters in
 * one quarter of a shared floor. The first tests call the schedule, wave and roster rules
 * directly; the later ones enlist players through the facade and move a hand-set clock to the
 * start. From there a run is stepped either by the whole simulation or by the event's authority
 * alone, which leaves the monsters standing still. Enlisting has to happen inside the window
 * before a start, so the helpers set the clock first. Creature balance is process-wide data and is
 * loaded before any wave is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "monster_fixture.h"
#include "sim/combat/actor_vitals.h"
#include "sim/items/currency.h"
#include "sim/party/night_reign_authority.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/mutable_world_sim.h"
#include "sim/world/arena_match_records.h"

namespace quill::sim::testing {
namespace {

constexpr std::int64_t kEvent = NightReignRules::eventFloorId;

// Epoch milliseconds of a UTC time of day on 1 January 1970.
constexpr std::int64_t at(std::int64_t h, std::int64_t m, std::int64_t s, std::int64_t ms = 0) {
  return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

// Group 1 and 2 ordinary creatures, one boss of tier 0's first wave, and
// creatures the roster must pass over.
void loadNightCreatures() {
  // Of the bosses listed for the waves only 1303 exists in this table, and no creature has a group
  // above 2. Later waves therefore have to fall back on a nearby group.
  CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
    {"id": 20, "class_name": "shade", "hp": 40, "damage": 5, "group": 1, "role": "normal"},
    {"id": 21, "class_name": "wraith", "hp": 60, "damage": 5, "group": 1, "role": "normal"},
    {"id": 22, "class_name": "ghoul", "hp": 80, "damage": 5, "group": 2, "role": "normal"},
    {"id": 23, "class_name": "champ", "hp": 80, "damage": 5, "group": 1, "role": "normal", "champion": true},
    {"id": 24, "class_name": "brick", "hp": 3001, "damage": 10, "group": 1, "role": "normal"},
    {"id": 1303, "class_name": "nightlord", "hp": 900, "damage": 20, "group": 1, "role": "boss"},
    {"id": 1600, "class_name": "excluded", "hp": 40, "damage": 5, "group": 1, "role": "normal"}
  ]})"));
}

// The simulation works on the world owned by t, so t must stay declared before it. The event floor
// is 200 by 200 tiles, four quarters of 100 by 100.
struct NightWorld {
  TestWorld t;
  MutableWorldSim sim{*t.world};

  NightWorld() {
    loadNightCreatures();
    t.addFloor(kEvent, open(200, 200));
    t.addFloor(1, open(30, 30));
  }
  std::int64_t nextStart() const { return NightReignRules::scheduleAt(t.clock.nowMillis()).startsAtMs; }
  // Opens enlistment: 100 seconds before the next start.
  std::int64_t openEnlistment() {
    // The start is read before the clock moves, and callers use the returned value to jump to it.
    // At 100 seconds before a start enlistment is open: more than the 30 of the lock and less than
    // the 900 of the window.
    const std::int64_t start = nextStart();
    t.clock.set(timestampFromMillis(start - 100'000));
    return start;
  }
  HeadlessActor& player(const std::string& id, std::int64_t gold = 5000) {
    // The count of actors before this one is added shifts each new player one tile to the right,
    // so no two share a tile.
    HeadlessActor& a = t.addActor(id, 1, 3 + static_cast<std::int64_t>(t.world->actors.size()), 3);
    a.gold = gold;
    // Enough hit points that monsters cannot kill a player by chance in the middle of a test;
    // deaths are caused on purpose with a hit of 1,000,000.
    a.hp = a.maxHp = 100000;
    return a;
  }
};

std::string reasonOf(const std::vector<SimEvent>& events) {
  const auto e = eventsOf<NightReignEnlistmentEvent>(events);
  // The placeholder keeps a request that drew no answer from being mistaken for one that was
  // accepted.
  return e.empty() ? "<none>" : e.front().reason;
}

void killAll(HeadlessDungeonState& w, const std::vector<std::int64_t>& ids) {
  for (const std::int64_t id : ids) {
    // Marks monsters dead directly and skips the damage path, so a test can tell the event's own
    // rewards from those of a kill. Ids that no longer resolve are passed over.
    if (HeadlessMonsterSnapshot* m = w.monster(id)) {
      m->hp = 0;
      m->alive = false;
    }
  }
}

// ---------------------------------------------------------------------------
// The pure rules.

TEST(NightReignRules, TheScheduleOpensEnlistmentAndLocksItBeforeEachStart) {
  struct Case {
    std::int64_t now;
    NightReignPhase phase;
    double seconds;
  };
  // Starts lie 90 minutes apart. Both limits belong to the later phase: exactly 900 seconds before
  // a start is already enlisting and exactly 30 is already locked, while one millisecond earlier,
  // at 30.001, is still enlisting.
  const Case cases[] = {
      {at(0, 0, 0), NightReignPhase::idle, 5400},   {at(1, 15, 0), NightReignPhase::enlisting, 900},
      {at(1, 29, 30), NightReignPhase::locked, 30}, {at(1, 29, 29, 999), NightReignPhase::enlisting, 30.001},
      {at(1, 30, 0), NightReignPhase::idle, 5400},  // at a start, the next is 90 minutes away
  };
  for (const Case& c : cases) {
    const NightReignScheduleState s = NightReignRules::scheduleAt(c.now);
    EXPECT_EQ(s.phase, c.phase) << c.now;
    EXPECT_DOUBLE_EQ(s.secondsUntilStart, c.seconds) << c.now;
  }
  EXPECT_EQ(NightReignRules::scheduleAt(at(0, 0, 0)).startsAtMs, at(1, 30, 0));
  // One millisecond outside the 900 second window.
  EXPECT_EQ(NightReignRules::scheduleFor(0, 900'001).phase, NightReignPhase::idle);
}

TEST(NightReignRules, CountdownZonesWavesAndTheLightSpellBlock) {
  // Countdowns round up, so a running one does not show zero early. 59.2 rounds to 60 seconds and
  // so turns into "1m", 61 becomes "2m", and a negative value shows "0s".
  const std::pair<double, const char*> countdowns[] = {{0.2, "1s"},  {0, "0s"},  {-4, "0s"}, {44.1, "45s"},
                                                       {59.2, "1m"}, {60, "1m"}, {61, "2m"}, {900, "15m"}};
  for (const auto& [s, text] : countdowns) EXPECT_EQ(NightReignRules::formatCountdown(s), text) << s;

  // Quarters are numbered by column plus twice the row: x 100, y 99 is column 1, row 0, so quarter
  // 1, and x 99, y 100 is quarter 2. Tiles off the floor belong to none.
  EXPECT_EQ(NightReignRules::quadrantAt(100, 99), 1);
  EXPECT_EQ(NightReignRules::quadrantAt(99, 100), 2);
  EXPECT_EQ(NightReignRules::quadrantAt(200, 0), std::nullopt);
  EXPECT_EQ(NightReignRules::quadrantAt(-1, 5), std::nullopt);
  // Quarter 3 covers tiles 100 to 199 both ways. Its interior leaves a margin of six tiles on each
  // side: 100 + 6 = 106 and 199 - 6 = 193.
  const NightReignRect inner = NightReignRules::interiorRect(3);
  EXPECT_EQ(inner.minX, 106);
  EXPECT_EQ(inner.maxY, 193);
  EXPECT_EQ(NightReignRules::tierLabel(0), "1\u2013100");
  EXPECT_EQ(NightReignRules::tierLabel(3), "301+");

  // The first wave has 42 regular monsters for one player and 12 more for each further one, so
  // five players meet 42 + 4 * 12 = 90. Each later wave adds a fifth of that first count, rounded
  // to the nearest: wave 2 for one player is 42 * 1.2 = 50.4, so 50.
  const std::int64_t one[] = {42, 50, 59, 67, 76, 84};
  const std::int64_t five[] = {90, 108, 126, 144, 162, 180};
  // A whole wave also holds three bosses per player and is capped at 250. For ten players wave 3
  // is 210 + 30 = 240, while wave 4 would be 240 + 30 = 270 and is cut to 250.
  const std::int64_t tenSizes[] = {180, 210, 240, 250, 250, 250};
  for (std::int64_t w = 1; w <= 6; ++w) {
    EXPECT_EQ(NightReignRules::regularCount(1, w), one[w - 1]) << w;
    EXPECT_EQ(NightReignRules::regularCount(5, w), five[w - 1]) << w;
    EXPECT_EQ(NightReignRules::waveSize(10, w), tenSizes[w - 1]) << w;
  }
  // No players count as one.
  EXPECT_EQ(NightReignRules::regularCount(0, 1), 42);
  EXPECT_EQ(NightReignRules::waveSize(1, 1), 45);
  // Wave numbers outside 1 to 6 are moved to the nearest end, so wave 7 lasts as long as wave 6
  // and wave 0 as long as wave 1.
  EXPECT_DOUBLE_EQ(NightReignRules::waveSeconds(7), 600);
  EXPECT_DOUBLE_EQ(NightReignRules::waveSeconds(0), 60);
  EXPECT_DOUBLE_EQ(NightReignRules::waveSeconds(4), 120);

  // The answer depends on both the floor and the spell: 9047 is blocked on floor 104, while 9001
  // passes there and 9007 passes on floor 103.
  EXPECT_TRUE(NightReignRules::blocksLightSpell(104, 9047));
  EXPECT_FALSE(NightReignRules::blocksLightSpell(103, 9007));
  EXPECT_FALSE(NightReignRules::blocksLightSpell(104, 9001));

  NightReignRun run({"a"}, 0);
  run.wave = 3;
  run.timerSeconds = 50;
  // Before the sixth wave the timer only leads to the next wave and does not end the run, so -1
  // stands for no limit.
  EXPECT_DOUBLE_EQ(run.secondsLeft(), -1);
  run.wave = 6;
  run.timerSeconds = 900;
  // The time told is capped by the length of the phase: 900 on the timer shows as 600 in the last
  // wave, and as 120 once the victory linger has begun.
  EXPECT_DOUBLE_EQ(run.secondsLeft(), 600);
  run.phase = NightReignRunPhase::victoryLinger;
  EXPECT_DOUBLE_EQ(run.secondsLeft(), 120);
}

TEST(NightReignRoster, GroupsAndBossSlicesFollowTheTierAndWave) {
  // Rows are tiers and columns are waves, both stored from 0, although waves are counted from 1.
  const std::int64_t groups[4][6] = {{1, 1, 2, 2, 3, 3}, {4, 4, 4, 5, 5, 5}, {5, 5, 5, 6, 6, 6}, {6, 6, 7, 7, 8, 8}};
  for (std::int64_t t = 0; t < 4; ++t) {
    for (std::int64_t w = 1; w <= 6; ++w) EXPECT_EQ(NightReignRoster::groupForWave(t, w), groups[t][w - 1]);
  }
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(NightReignRoster::bossIdsForWave(0, 1), Ids({1303}));
  EXPECT_EQ(NightReignRoster::bossIdsForWave(0, 2), Ids({1358, 1263}));
  EXPECT_EQ(NightReignRoster::bossIdsForWave(0, 6), Ids({1265, 1266}));
  EXPECT_EQ(NightReignRoster::bossIdsForWave(1, 2), Ids({1312}));
  EXPECT_EQ(NightReignRoster::bossIdsForWave(2, 5), Ids({1490}));
  EXPECT_EQ(NightReignRoster::bossIdsForWave(3, 6), Ids({1327}));
  // A tier or wave past the end uses the last one, here tier 3, wave 6.
  EXPECT_EQ(NightReignRoster::bossIdsForWave(9, 99), Ids({1327}));
}

TEST(NightReignRoster, AWaveTakesTheNearestUsableGroupAndItsListedBoss) {
  loadNightCreatures();
  std::vector<const CreatureBalanceEntry*> all;
  // The loop binds by reference, so the pointers lead into the global table itself. They hold
  // until the table is cleared at the end of the test.
  for (const auto& [id, e] : CreatureBalanceData::byId()) all.push_back(&e);
  const NightReignWaveRoster first = NightReignRoster::forWave(all, 0, 1);
  // The champion, the 3001-hit-point brick (over 300 × its damage) and the
  // excluded id stay out.
  EXPECT_EQ(first.regularIds, (std::vector<std::int64_t>{20, 21}));
  EXPECT_EQ(first.bossIds, (std::vector<std::int64_t>{1303}));
  // Wave 3 wants group 2; wave 5 wants group 3, which is missing: group 2
  // is the nearest.
  EXPECT_EQ(NightReignRoster::forWave(all, 0, 3).regularIds, (std::vector<std::int64_t>{22}));
  EXPECT_EQ(NightReignRoster::forWave(all, 0, 5).regularIds, (std::vector<std::int64_t>{22}));
  // A tie between group 0 and group 2 around a missing group 1 goes to the larger.
  CreatureBalanceEntry g0{.id = 30, .hp = 10, .damage = 5, .group = 0, .role = CreatureProgressionRole::normal};
  CreatureBalanceEntry g2{.id = 31, .hp = 10, .damage = 5, .group = 2, .role = CreatureProgressionRole::normal};
  EXPECT_EQ(NightReignRoster::forWave({&g0, &g2}, 0, 1).regularIds, (std::vector<std::int64_t>{31}));
  // 3000 is exactly 300 times the damage of 10. The limit includes its own value, so this creature
  // still counts while 3001 does not.
  CreatureBalanceEntry edge{.id = 32, .hp = 3000, .damage = 10, .group = 1, .role = CreatureProgressionRole::normal};
  EXPECT_TRUE(NightReignRoster::usable(edge));
  // Empties the shared table so that the next test does not inherit these creatures.
  CreatureBalanceData::clear();
}

TEST(NightReignRoster, SpreadTilesCoverTheAreaAndNeverReuseATakenTile) {
  SeededRandom random(3);
  // Both corners belong to the area, so this is 9 by 9 tiles.
  const NightReignRect area{0, 0, 8, 8};
  const auto any = [](std::int64_t, std::int64_t) { return true; };
  const std::vector<TileXY> nine = NightReignRoster::spreadTiles(9, area, random, any);
  ASSERT_EQ(nine.size(), 9u);
  // One tile in each 3 × 3 cell.
  std::set<std::int64_t> cells;
  // Numbers the 3 by 3 cells row by row: tile 7, 4 falls in column 2 of row 1 and gives 2 + 3 * 1
  // = 5. Nine different numbers mean that no cell was used twice.
  for (const TileXY& t : nine) cells.insert(t.x / 3 + 3 * (t.y / 3));
  EXPECT_EQ(cells.size(), 9u);

  // Two of the strip's three tiles are taken, so asking for three yields one: a short answer, not
  // a repeated tile or an endless search.
  NightReignRoster::TileSet taken{{0, 0}, {1, 0}};
  const NightReignRect strip{0, 0, 2, 0};
  const std::vector<TileXY> rest = NightReignRoster::spreadTiles(3, strip, random, any, &taken);
  ASSERT_EQ(rest.size(), 1u) << "only one free tile is left";
  EXPECT_EQ(rest.front(), (TileXY{2, 0}));
  // spreadTiles has added the tile it chose to the taken set, so the strip is now full for the
  // next caller as well.
  EXPECT_TRUE(NightReignRoster::randomTiles(2, strip, random, taken, any).empty());
  EXPECT_TRUE(NightReignRoster::spreadTiles(0, area, random, any).empty());
}

// ---------------------------------------------------------------------------
// Enlisting, cancelling and the start, through the facade.

TEST(NightReignEnlistment, RefusalsComeInTheirOrderAndChangeNothing) {
  NightWorld n;
  HeadlessActor& p = n.player("p", 1500);
  // Idle: even a dead player hears "not_open" first.
  p.hp = 0;
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"p", 0})), "not_open");
  p.hp = 100;
  const std::int64_t start = n.openEnlistment();
  // There are four tiers, 0 to 3, so 4 does not exist; tier 1 does, but not for a player of this
  // level. The player also has too little gold here, which shows that the tier is checked before
  // the purse.
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"p", 4})), "wrong_tier");
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"p", 1})), "wrong_tier");
  // The fee is 2000, and a refusal leaves all 1500 in place.
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"p", 0})), "insufficient_gold");
  EXPECT_EQ(p.gold, 1500);
  p.gold = 2500;
  const auto ok = n.sim.submitIntent(NightReignEnlistIntent{"p", 0});
  ASSERT_EQ(eventsOf<NightReignEnlistmentEvent>(ok).size(), 1u);
  // The event carries the tier, the change in gold and the gold left: 2500 - 2000 = 500.
  EXPECT_EQ(eventsOf<NightReignEnlistmentEvent>(ok).front(), (NightReignEnlistmentEvent{"p", 0, -2000, 500, ""}));
  ASSERT_EQ(eventsOf<NightReignStatusEvent>(ok).size(), 1u);
  EXPECT_EQ(eventsOf<NightReignStatusEvent>(ok).front().enlistedPerTier, (std::vector<std::int64_t>{1, 0, 0, 0}));
  // The 500 gold left would not pay a second fee either, so an existing enlistment is looked for
  // before the gold.
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"p", 0})), "already_enlisted");

  // Cancelling during the lock keeps the fee; before it, the fee comes back.
  n.t.clock.set(timestampFromMillis(start - 29'900));
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignCancelIntent{"p"})), "locked");
  EXPECT_EQ(p.gold, 500);
  n.t.clock.set(timestampFromMillis(start - 30'100));
  const auto back = eventsOf<NightReignEnlistmentEvent>(n.sim.submitIntent(NightReignCancelIntent{"p"}));
  ASSERT_EQ(back.size(), 1u);
  // Tier -1 marks a player who is no longer enlisted, and the change in gold is now positive.
  EXPECT_EQ(back.front(), (NightReignEnlistmentEvent{"p", -1, 2000, 2500, ""}));
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignCancelIntent{"p"})), "not_enlisted");
  n.t.clock.set(timestampFromMillis(start - 29'900));
  EXPECT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"p", 0})), "locked");

  // A bot's enlistment is ignored; an unknown actor gets nothing.
  n.t.clock.set(timestampFromMillis(start - 100'000));
  n.player("bot");
  n.t.world->virtualPlayerIds.insert_or_assign("bot", true);
  // A bot gets no event at all, not even a refusal.
  EXPECT_TRUE(n.sim.submitIntent(NightReignEnlistIntent{"bot", 0}).empty());
  EXPECT_TRUE(n.sim.submitIntent(NightReignEnlistIntent{"ghost", 0}).empty());
  const auto status = n.sim.submitIntent(RequestNightReignStatusIntent{"p"});
  ASSERT_EQ(eventsOf<NightReignStatusEvent>(status).size(), 1u);
  EXPECT_EQ(eventsOf<NightReignStatusEvent>(status).front().phase, "enlisting");
}

TEST(NightReignStart, EnlistedPlayersEnterTheirQuarterAndTheFirstWaveSpawnsAwayFromThem) {
  NightWorld n;
  // Added and enlisted as b before a, so the ascending order checked below cannot come from the
  // order of insertion.
  n.player("b");
  n.player("a");
  const std::int64_t start = n.openEnlistment();
  ASSERT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"b", 0})), "");
  ASSERT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"a", 0})), "");
  (void)n.sim.tick();
  EXPECT_TRUE(n.t.world->nightReign.runs.empty());

  n.t.clock.set(timestampFromMillis(start));
  const std::vector<SimEvent> events = n.sim.tick();
  ASSERT_EQ(n.t.world->nightReign.runs.size(), 1u);
  const NightReignRun& run = *n.t.world->nightReign.runs.front();
  EXPECT_EQ(run.activeIds, (std::vector<std::string>{"a", "b"})) << "ids enter in ascending order";
  EXPECT_TRUE(n.t.world->nightReign.enlistments.empty());
  const NightReignRect inner = NightReignRules::interiorRect(0);
  for (const char* id : {"a", "b"}) {
    const HeadlessActor& p = *n.t.world->actorState(id);
    EXPECT_EQ(p.floorId, kEvent);
    EXPECT_TRUE(inner.contains(p.tileX(), p.tileY())) << id;
  }
  EXPECT_EQ(eventsOf<FightStatusEvent>(events).size(), 2u);
  // Two players: 54 regular monsters and 6 bosses.
  EXPECT_EQ(run.wave, 1);
  EXPECT_EQ(run.regularMonsterIds.size(), 54u);
  EXPECT_EQ(run.bossMonsterIds.size(), 6u);
  // The wave is created and its timer stepped in the same tick, so one step of 0.05 has already
  // gone from the 60 seconds.
  EXPECT_DOUBLE_EQ(run.timerSeconds, 60 - 0.05);
  for (const std::int64_t id : run.regularMonsterIds) {
    const HeadlessMonsterSnapshot& m = *n.t.world->monster(id);
    EXPECT_TRUE(m.creatureId == 20 || m.creatureId == 21);
  }
  for (const std::int64_t id : run.bossMonsterIds) EXPECT_EQ(n.t.world->monster(id)->creatureId, 1303);
  const auto spawned = eventsOf<EntitySnapshotEvent>(events);
  // 54 regular monsters and 6 bosses make 60. It is a lower bound, so snapshots of anything else
  // in the same tick do no harm.
  EXPECT_GE(spawned.size(), 60u);
  for (const std::int64_t id : run.regularMonsterIds) {
    const HeadlessMonsterSnapshot& m = *n.t.world->monster(id);
    EXPECT_TRUE(inner.contains(m.tileX(), m.tileY()));
  }
  const auto runEvents = eventsOf<NightReignRunEvent>(events);
  ASSERT_EQ(runEvents.size(), 2u);
  // The -1.0 is the time left, which has no limit before the sixth wave, and false says that the
  // looting phase has not begun.
  EXPECT_EQ(runEvents.front(), (NightReignRunEvent{"a", 0, 1, 6, 60, -1.0, false}));
}

// Pulling a player out of an arena match would lose it for the whole team;
// one who fights a match when the night reign starts keeps fighting there
// and has its fee back.
TEST(NightReignStart, APlayerInAnArenaMatchStaysThereAndHasItsFeeBack) {
  NightWorld n;
  n.player("a");
  HeadlessActor& fighter = n.player("fighter");
  const std::int64_t start = n.openEnlistment();
  ASSERT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"a", 0})), "");
  ASSERT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"fighter", 0})), "");
  // The fee is measured instead of written out, so the test goes on holding if the price changes.
  const std::int64_t paid = 5000 - fighter.gold;
  ASSERT_GT(paid, 0);
  auto match = std::make_shared<ArenaMatchRecord>();
  // Being listed in a match record is enough to count as fighting; the match itself need not run.
  match->playerIds = {"fighter"};
  n.t.world->arenaMatches.add(match);
  n.t.clock.set(timestampFromMillis(start));
  // A step of zero seconds on the authority alone performs the start without using up wave time or
  // moving anyone.
  const auto events = NightReignAuthority::tick(*n.t.world, 0);
  ASSERT_EQ(n.t.world->nightReign.runs.size(), 1u);
  EXPECT_EQ(n.t.world->nightReign.runs.front()->activeIds, (std::vector<std::string>{"a"}));
  const HeadlessActor& after = *n.t.world->actorState("fighter");
  EXPECT_EQ(after.floorId, 1) << "still where its match is";
  EXPECT_EQ(after.gold, 5000);
  bool refunded = false;
  for (const auto& e : eventsOf<NightReignEnlistmentEvent>(events)) refunded = refunded || e.actorId == "fighter";
  EXPECT_TRUE(refunded);
}

TEST(NightReignStart, NobodyMayStandWithinTwoTilesOfAFreshMonster) {
  NightWorld n;
  n.player("a");
  const std::int64_t start = n.openEnlistment();
  ASSERT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"a", 0})), "");
  n.t.clock.set(timestampFromMillis(start));
  (void)NightReignAuthority::tick(*n.t.world, 0);
  const NightReignRun& run = *n.t.world->nightReign.runs.front();
  const HeadlessActor& a = *n.t.world->actorState("a");
  // One player meets 42 regular monsters and 3 bosses.
  ASSERT_EQ(run.monstersLeft(), 45);
  std::vector<std::int64_t> all = run.regularMonsterIds;
  all.insert(all.end(), run.bossMonsterIds.begin(), run.bossMonsterIds.end());
  std::set<std::pair<std::int64_t, std::int64_t>> tiles;
  for (const std::int64_t id : all) {
    const HeadlessMonsterSnapshot& m = *n.t.world->monster(id);
    // The distance is the larger of the two axis differences, so a monster must be three or more
    // tiles away along x or y. One placed two tiles off diagonally would fail.
    EXPECT_GT(std::max(std::llabs(m.tileX() - a.tileX()), std::llabs(m.tileY() - a.tileY())), 2);
    tiles.insert({m.tileX(), m.tileY()});
  }
  EXPECT_EQ(tiles.size(), all.size()) << "no two monsters share a tile";
}

TEST(NightReignStart, AStartWithoutTheEventFloorRefundsEveryoneAndOfflineRefundsWait) {
  loadNightCreatures();
  TestWorld t;
  // The event floor is left out on purpose, so the start finds nowhere to put its players.
  t.addFloor(1, open(30, 30));
  MutableWorldSim sim{*t.world};
  for (const char* id : {"on", "off"}) {
    // The second letter tells "on" from "off" and gives them separate tiles, 3 and 6.
    HeadlessActor& a = t.addActor(id, 1, id[1] == 'n' ? 3 : 6, 3);
    // Exactly the fee, so each purse is at 0 after enlisting and any gold seen later is the
    // refund.
    a.gold = 2000;
  }
  const std::int64_t start = NightReignRules::scheduleAt(t.clock.nowMillis()).startsAtMs;
  t.clock.set(timestampFromMillis(start - 100'000));
  ASSERT_EQ(reasonOf(sim.submitIntent(NightReignEnlistIntent{"on", 0})), "");
  ASSERT_EQ(reasonOf(sim.submitIntent(NightReignEnlistIntent{"off", 0})), "");
  // A client that is not ready stands for the absent player. Its fee is not paid out at the start
  // but kept as owed under its id.
  t.world->actorState("off")->ready = false;
  t.clock.set(timestampFromMillis(start));
  const auto refunds = eventsOf<NightReignEnlistmentEvent>(sim.tick());
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds.front(), (NightReignEnlistmentEvent{"on", -1, 2000, 2000, ""}));
  EXPECT_TRUE(t.world->nightReign.runs.empty());
  EXPECT_EQ(*t.world->nightReign.pendingRefunds.get("off"), 2000);
  // The owed fee is credited on the first step after the client is ready.
  (void)sim.tick();
  // Another step changes nothing while the client is still not ready, and the debt is kept.
  EXPECT_EQ(t.world->actorState("off")->gold, 0);
  t.world->actorState("off")->ready = true;
  const auto later = eventsOf<NightReignEnlistmentEvent>(sim.tick());
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later.front(), (NightReignEnlistmentEvent{"off", -1, 2000, 2000, ""}));
  EXPECT_TRUE(t.world->nightReign.pendingRefunds.empty());
  CreatureBalanceData::clear();
}

// ---------------------------------------------------------------------------
// Deaths on the event floor.

TEST(NightReignDeaths, ADeathOnTheEventFloorCostsNothingAndRevivesOnTheNextStep) {
  NightWorld n;
  HeadlessActor& inside = n.player("in");
  HeadlessActor& outside = n.player("out");
  // Both players get the same experience and gold, so the floor they die on is what sets the two
  // outcomes apart.
  for (HeadlessActor* a : {&inside, &outside}) {
    a->experience = 100000;
    a->gold = 3000;
  }
  const std::int64_t start = n.openEnlistment();
  ASSERT_EQ(reasonOf(n.sim.submitIntent(NightReignEnlistIntent{"in", 0})), "");
  n.t.clock.set(timestampFromMillis(start));
  (void)n.sim.tick();
  ASSERT_EQ(inside.floorId, kEvent);
  // Read after the start, when the fee is already gone, so that only a loss through the death
  // would show.
  const std::int64_t goldBefore = inside.gold;

  (void)ActorVitals::applyActorHit(*n.t.world, "in", 1'000'000);
  (void)ActorVitals::applyActorHit(*n.t.world, "out", 1'000'000);
  // Death events are collected by the world and handed over here; taking them empties the store.
  const std::vector<SimEvent> deaths = n.t.world->takePendingDeathEvents();
  const auto lost = eventsOf<ExperienceLostEvent>(deaths);
  ASSERT_EQ(lost.size(), 1u) << "only the death outside the event costs experience";
  EXPECT_EQ(lost.front().actorId, "out");
  EXPECT_EQ(inside.experience, 100000);
  EXPECT_EQ(inside.gold, goldBefore);
  EXPECT_LT(outside.experience, 100000);
  // A revival time this short runs out within a single 0.05 second step, while the ordinary death
  // waits a full minute.
  EXPECT_DOUBLE_EQ(inside.revivalSeconds, 0.001);
  EXPECT_DOUBLE_EQ(outside.revivalSeconds, 60.0);
  const auto fallen = eventsOf<NightReignResultEvent>(deaths);
  ASSERT_EQ(fallen.size(), 1u);
  EXPECT_EQ(fallen.front(), (NightReignResultEvent{"in", 0, "fallen", 0, 0}));
  // The fallen player leaves the active list at the moment of death, not on the next step. The run
  // itself is still in the list, now without active players.
  EXPECT_TRUE(n.t.world->nightReign.runs.front()->activeIds.empty());
  EXPECT_TRUE(NightReignAuthority::isLosslessDeath(inside));
  EXPECT_FALSE(NightReignAuthority::isLosslessDeath(outside));
}

// ---------------------------------------------------------------------------
// The run.

struct RunningReign : NightWorld {
  std::vector<SimEvent> started;
  explicit RunningReign(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) player(id);
    const std::int64_t start = openEnlistment();
    for (const std::string& id : ids) {
      // EXPECT is used because GoogleTest's fatal assertions return from the function and cannot
      // be used in a constructor.
      EXPECT_EQ(reasonOf(sim.submitIntent(NightReignEnlistIntent{id, 0})), "");
    }
    t.clock.set(timestampFromMillis(start));
    // Zero seconds, so the wave timer is still at its full 60 when a test begins.
    started = NightReignAuthority::tick(*t.world, 0);
  }
  // Valid only while a run exists. After a step that may have ended it, check that runs is not
  // empty before calling this.
  NightReignRun& run() { return *t.world->nightReign.runs.front(); }
  // Steps the event alone: monsters neither walk nor attack, and the world's clock stands still.
  std::vector<SimEvent> step(double dt = 0.05) { return NightReignAuthority::tick(*t.world, dt); }
};

TEST(NightReignRun, AClearedWaveBringsTheNextAtOnceAndTheSixthWinsTheBonus) {
  RunningReign r({"a", "b"});
  HeadlessActor& b = *r.t.world->actorState("b");
  b.experience = 5000;
  const std::int64_t level = r.t.world->levelOf(b);
  // The bonus is half the experience between the player's current level and the next, and at least
  // 1. It is worked out before the victory, since the bonus itself could raise the level.
  const std::int64_t bonus = std::max<std::int64_t>(
      1, (CharacterProgress::experienceForLevel(level + 1) - CharacterProgress::experienceForLevel(level)) / 2);
  for (std::int64_t wave = 1; wave <= 6; ++wave) {
    ASSERT_EQ(r.run().wave, wave);
    // A wave counts as cleared only when both lists are dead, regular monsters and bosses alike.
    killAll(*r.t.world, r.run().regularMonsterIds);
    killAll(*r.t.world, r.run().bossMonsterIds);
    const auto events = r.step();
    EXPECT_TRUE(eventsOf<NightReignWaveIncomingEvent>(events).empty()) << "an early clear sends no warning";
    EXPECT_EQ(r.run().wavesCleared, wave);
    // Up to the fifth wave the same step that sees the clear also spawns the next wave; the sixth
    // leads to the results instead.
    if (wave < 6) {
      ASSERT_EQ(r.run().wave, wave + 1);
      EXPECT_GT(r.run().monstersLeft(), 0);
      continue;
    }
    const auto results = eventsOf<NightReignResultEvent>(events);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].actorId, "a");
    EXPECT_EQ(results[1], (NightReignResultEvent{"b", 0, "victory", 6, bonus}));
    EXPECT_EQ(r.run().phase, NightReignRunPhase::victoryLinger);
  }
  const auto linger = eventsOf<NightReignRunEvent>(r.step(1.0));
  ASSERT_FALSE(linger.empty());
  EXPECT_TRUE(linger.front().looting);
  // The linger lasts 120 seconds, and one has just been used.
  EXPECT_NEAR(linger.front().secondsLeft, 119.0, 1e-9);
  // The linger ends the run: the players go home and the quarter is cleared.
  (void)r.step(120);
  EXPECT_TRUE(r.t.world->nightReign.runs.empty());
}

// The win belongs to every enlisted hunter: one who walked out of the
// quarter and one who fell get the bonus and the result as the one who
// stayed, played through the world's own steps.
TEST(NightReignRun, EveryEnlistedHunterSharesTheVictoryAlsoThoseWhoLeftOrFell) {
  RunningReign r({"a", "b", "c"});
  r.t.world->actorState("a")->x = 150 * 16.0;  // quarter 1
  // Tile 150 is in the next quarter while the run belongs to quarter 0, so a single world step is
  // enough to count as leaving.
  ASSERT_EQ(eventsOf<NightReignResultEvent>(r.sim.tick(0.05)).front(), (NightReignResultEvent{"a", 0, "left", 0, 0}));
  (void)ActorVitals::applyActorHit(*r.t.world, "c", 1'000'000);
  std::vector<NightReignResultEvent> fell = eventsOf<NightReignResultEvent>(r.t.world->takePendingDeathEvents());
  ASSERT_EQ(fell.size(), 1u);
  EXPECT_EQ(fell.front().outcome, "fallen");
  // Gives the very short revival time the steps it needs to run out and bring c home alive.
  for (int i = 0; i < 3; ++i) (void)r.sim.tick(0.05);
  ASSERT_GT(r.t.world->actorState("c")->hp, 0) << "revived at home";
  ASSERT_EQ(r.run().activeIds, (std::vector<std::string>{"b"}));

  std::map<std::string, std::int64_t> before;
  std::vector<NightReignResultEvent> results;
  for (std::int64_t wave = 1; wave <= 6 && results.empty(); ++wave) {
    // Experience is noted anew before each wave, so whatever a player gained earlier stays out of
    // the final comparison.
    for (const char* id : {"a", "b", "c"}) before[id] = r.t.world->actorState(id)->experience;
    killAll(*r.t.world, r.run().regularMonsterIds);
    killAll(*r.t.world, r.run().bossMonsterIds);
    results = eventsOf<NightReignResultEvent>(r.sim.tick(0.05));
  }
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Results come in ascending order of id, also for those no longer active: index 0 is a, 1 is b
    // and 2 is c.
    const std::string id(1, static_cast<char>('a' + i));
    EXPECT_EQ(results[i].actorId, id);
    EXPECT_EQ(results[i].outcome, "victory") << id;
    EXPECT_EQ(results[i].wavesCleared, 6) << id;
    EXPECT_GE(results[i].bonusExperience, 1) << id;
    EXPECT_EQ(r.t.world->actorState(id)->experience, before[id] + results[i].bonusExperience) << id;
  }
}

TEST(NightReignRun, TheWarningComesFifteenSecondsBeforeTheNextWave) {
  RunningReign r({"a"});
  std::vector<NightReignWaveIncomingEvent> warned;
  // 45 seconds at 20 steps each, and one step more, so that rounding in the timer cannot hold the
  // warning back past the end of the loop.
  for (int i = 0; i < 45 * 20 + 1; ++i) {
    for (const auto& e : eventsOf<NightReignWaveIncomingEvent>(r.step())) warned.push_back(e);
  }
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned.front().wave, 2);
  // The warning goes out on the first step at or below 15 seconds, so it may be off by one step of
  // 0.05.
  EXPECT_NEAR(warned.front().secondsUntil, 15, 0.051);
  EXPECT_EQ(r.run().wave, 1);
  for (int i = 0; i < 15 * 20 + 1; ++i) (void)r.step();
  // The second wave comes by time alone, although nothing from the first has been killed.
  EXPECT_EQ(r.run().wave, 2);
}

TEST(NightReignRun, LeavingTheQuarterEndsTheRunForThatPlayerOnly) {
  RunningReign r({"a", "b"});
  HeadlessActor& a = *r.t.world->actorState("a");
  a.x = 150 * 16.0;  // quarter 1
  const auto results = eventsOf<NightReignResultEvent>(r.step());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.front(), (NightReignResultEvent{"a", 0, "left", 0, 0}));
  EXPECT_EQ(r.run().activeIds, (std::vector<std::string>{"b"}));
  EXPECT_EQ(a.floorId, kEvent) << "a player who left stays where it went";
  // The last player leaving the game ends the run without results, and
  // still clears the quarter.
  r.t.world->removeActor("b");
  const auto end = r.step();
  EXPECT_TRUE(eventsOf<NightReignResultEvent>(end).empty());
  EXPECT_TRUE(r.t.world->nightReign.runs.empty());
  EXPECT_FALSE(eventsOf<EntityDespawnedEvent>(end).empty());
  for (const std::int64_t id : r.t.world->monsters.keys()) {
    EXPECT_NE(r.t.world->monster(id)->floorId, kEvent) << "no wave monster is left";
  }
}

TEST(NightReignRun, AWaveThatWouldPassTheCapOverrunsTheRun) {
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back("p" + std::to_string(i));
  RunningReign r(ids);
  NightReignRun& run = r.run();
  ASSERT_EQ(run.monstersLeft(), 180);  // 150 regular and 30 bosses
  // Wave 4 of ten players holds 250; with 10 of wave 3 still standing it cannot come.
  std::vector<std::int64_t> all = run.regularMonsterIds;
  all.insert(all.end(), run.bossMonsterIds.begin(), run.bossMonsterIds.end());
  // Spares the first ten in the list. Together with the 250 of the next wave they would make 260,
  // ten over the cap.
  killAll(*r.t.world, std::vector<std::int64_t>(all.begin() + 10, all.end()));
  // Puts the run at the end of wave 3 by hand. The 0.01 seconds left are less than one step, so
  // the next step has to bring wave 4, and the warning is marked as already given.
  run.wave = 3;
  run.spawnedThisWave = false;
  run.timerSeconds = 0.01;
  run.incomingAnnounced = true;
  const auto results = eventsOf<NightReignResultEvent>(r.step());
  // The overrun ends the run for all ten players at once, each with its own result.
  ASSERT_EQ(results.size(), 10u);
  for (const auto& e : results) EXPECT_EQ(e.outcome, "overrun");
  EXPECT_TRUE(r.t.world->nightReign.runs.empty());
}

TEST(NightReignRun, ClearingTheQuarterSparesSummonsAndTakesItsLoot) {
  RunningReign r({"a"});
  HeadlessMonsterSnapshot& pet = placeMonster(*r.t.world, 20, kEvent, 50, 50);
  // The owner and summon id mark this monster as a player's summon; otherwise it is the same
  // creature standing in the same quarter as the wave.
  pet.disposition.ownerActorId = "a";
  pet.disposition.summonId = "s1";
  HeadlessMonsterSnapshot& stray = placeMonster(*r.t.world, 20, kEvent, 150, 50);  // another quarter
  // The ids are copied first, because ending the run may remove monsters and leave the references
  // dangling.
  const std::int64_t petId = pet.entityId, strayId = stray.entityId;
  (void)r.t.world->spawnGroundCurrencyPile(CurrencyMetal::gold, 5, kEvent, 40, 40);
  (void)r.t.world->spawnGroundCurrencyPile(CurrencyMetal::gold, 5, kEvent, 140, 40);
  const auto events = NightReignAuthority::_endRun(*r.t.world, r.run(), "timeout");
  EXPECT_NE(r.t.world->monster(petId), nullptr);
  EXPECT_NE(r.t.world->monster(strayId), nullptr);
  const auto removed = eventsOf<LootRemovedFromGroundEvent>(events);
  // The pile at x 40 lies in the run's quarter and is taken; the one at x 140 lies in the next
  // quarter and is the one still on the floor.
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed.front().tileX, 40);
  EXPECT_EQ(r.t.world->groundLoot.onFloor(kEvent).size(), 1u);
  EXPECT_EQ(eventsOf<NightReignResultEvent>(events).front().outcome, "timeout");
}

// ---------------------------------------------------------------------------
// The hunt.

TEST(NightReignHunt, IdleMonstersAreHomedOnTheNearestPlayerAndWalkDownTheField) {
  NightWorld n;
  HeadlessActor& a = n.player("a");
  // The player is put on the event floor directly and the run is built by hand, so no wave is
  // spawned and the three monsters below are the only ones in it.
  a.floorId = kEvent;
  a.x = 20 * 16.0;
  a.y = 20 * 16.0;
  NightReignRun run({"a"}, 0);
  HeadlessMonsterSnapshot& idle = placeMonster(*n.t.world, 20, kEvent, 30, 20);
  HeadlessMonsterSnapshot& busy = placeMonster(*n.t.world, 20, kEvent, 40, 40);
  // Having a target is enough to be left alone by the hunt; it does not matter that no such actor
  // exists.
  busy.targetActorId = "someone";
  // Tile 2, 2 lies outside the interior, which begins at tile 6, and so outside the area the cost
  // field covers.
  HeadlessMonsterSnapshot& margin = placeMonster(*n.t.world, 20, kEvent, 2, 2);
  run.regularMonsterIds = {idle.entityId, busy.entityId, margin.entityId};
  NightReignAuthority::_hunt(*n.t.world, run, true);
  ASSERT_TRUE(run.huntField);
  EXPECT_DOUBLE_EQ(idle.spawnWorldX, 20 * 16.0);
  EXPECT_GE(idle.noTargetSeconds, 30);
  // Only the first four steps of the ten-tile way are queued, straight toward the player. The goal
  // is still the player's own tile.
  EXPECT_EQ(idle.chaseStepQueue, (std::vector<TileXY>{{29, 20}, {28, 20}, {27, 20}, {26, 20}}));
  EXPECT_EQ(idle.chaseGoalTile, (TileXY{20, 20}));
  EXPECT_TRUE(busy.chaseStepQueue.empty());
  EXPECT_DOUBLE_EQ(busy.spawnWorldX, 40 * 16.0);
  // In the margin: homed, but no steps.
  EXPECT_DOUBLE_EQ(margin.spawnWorldY, 20 * 16.0);
  EXPECT_TRUE(margin.chaseStepQueue.empty());

  // Diagonals cost 3, two straight steps 4.
  const std::vector<std::int32_t>& field = *run.huntField;
  const NightReignRect inner = NightReignRules::interiorRect(0);
  const auto cost = [&](std::int64_t x, std::int64_t y) {
    // The field holds the interior row by row, so both coordinates are shifted by its corner: tile
    // 21, 20 becomes 15 + 88 * 14 = 1247.
    return field[static_cast<std::size_t>((x - inner.minX) + inner.width() * (y - inner.minY))];
  };
  EXPECT_EQ(cost(20, 20), 0);
  EXPECT_EQ(cost(21, 20), 2);
  EXPECT_EQ(cost(21, 21), 3);
  // One diagonal step and one straight one, 3 + 2 = 5.
  EXPECT_EQ(cost(22, 21), 5);
  // A monster standing on the player's tile gets no steps.
  EXPECT_TRUE(NightReignAuthority::_huntSteps(*n.t.world, idle, field, inner, 20, 20).empty());
}

}  // namespace
}  // namespace quill::sim::testing
