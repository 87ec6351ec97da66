// The bots' spell choices: the priority tables, the decision order against a
// scripted cast gate, and bots casting through the world's real cast
// pipeline.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "imports/spell_balance.h"
#include "monsters/monster_fixture.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/server/mutable_world_sim.h"

namespace quill::sim::testing {
namespace {

// Checks how a bot picks its next action, from the bare score functions up to whole casts in a
// running world. The score tests call VirtualPlayerSpellPriority directly. The decision tests put
// bots on an open floor, script which spells are ready and which lock each one brings, and read
// the intent that VirtualPlayerBrain::decide returns; nothing carries that intent out, so a test
// changes the actors or zones by hand between two calls. The last test drops the script and lets
// MutableWorldSim tick. Spell balance is shared by the whole process, so the tests that load it
// clear it afterwards.
TEST(VirtualPlayerSpellPriorityRules, LockScoresByKindAndSeconds) {
  // In these rows stun, freeze and confusion score 300 or more, even at zero seconds, while slow
  // and bleeding stay below 100. Burning scores 0 despite its 5 seconds, the same as no control at
  // all. Scores are whole numbers, so 1.55 seconds of slow gives 96.
  const std::vector<std::pair<std::optional<VirtualPlayerCrowdControl>, std::int64_t>> cases = {
      {VirtualPlayerCrowdControl{"stun", 2.0}, 420},
      {VirtualPlayerCrowdControl{"freeze", 1.25}, 363},
      {VirtualPlayerCrowdControl{"confusion", 0}, 300},
      {VirtualPlayerCrowdControl{"slow", 1.55}, 96},
      {VirtualPlayerCrowdControl{"bleeding", 3}, 50},
      {VirtualPlayerCrowdControl{"burning", 5}, 0},
      {std::nullopt, 0},
  };
  for (const auto& [cc, score] : cases) {
    EXPECT_EQ(VirtualPlayerSpellPriority::lockScore(cc), score) << (cc ? cc->kind : "none");
  }
}

TEST(VirtualPlayerSpellPriorityRules, DamagePriorityTable) {
  // The flag says whether the target burns. It lifts 9069 from 64 to 120, which moves it from
  // below the 92 of 9030 to above it. 9032 and 9999 share the lowest value, 1.
  const std::vector<std::tuple<std::int64_t, bool, std::int64_t>> cases = {
      {9004, false, 140}, {9069, true, 120}, {9069, false, 64}, {9030, false, 92}, {9026, false, 90}, {9003, false, 60},
      {9022, false, 60},  {9025, false, 60}, {9014, false, 40}, {9002, false, 40}, {9055, false, 52}, {9061, false, 52},
      {9049, false, 8},   {9051, false, 6},  {9032, false, 1},  {9999, false, 1},
  };
  for (const auto& [spell, burning, priority] : cases) {
    EXPECT_EQ(VirtualPlayerSpellPriority::damagePriority(spell, burning), priority) << spell;
  }
  // On a burning target the fire pillar outranks the inferno wave, else the wave wins.
  EXPECT_GT(VirtualPlayerSpellPriority::damagePriority(9069, true),
            VirtualPlayerSpellPriority::damagePriority(9030, true));
  EXPECT_LT(VirtualPlayerSpellPriority::damagePriority(9069, false),
            VirtualPlayerSpellPriority::damagePriority(9030, false));
}

TEST(VirtualPlayerSpellPriorityRules, CastRangeFromTheBalance) {
  SpellBalanceData::loadFromJsonString(R"({"spells": [
    {"id": 9030, "range": 5, "areaRadius": 3}, {"id": 9055, "range": 0, "areaRadius": 2}, {"id": 9001, "range": 0}]})");
  // A spell's own range comes first, so 9030 gives 5 and not its area of 3. With a range of 0 the
  // area radius is used, 2 for 9055. With neither, as for 9001, or with no entry loaded, as for
  // 9046, the answer is 10.
  EXPECT_EQ(VirtualPlayerSpellPriority::castRangeTiles(9030), 5);
  EXPECT_EQ(VirtualPlayerSpellPriority::castRangeTiles(9055), 2);
  EXPECT_EQ(VirtualPlayerSpellPriority::castRangeTiles(9001), 10);
  EXPECT_EQ(VirtualPlayerSpellPriority::castRangeTiles(9046), 10);
  SpellBalanceData::clear();
}

// A cast gate that allows exactly the listed spells, and the crowd control
// of each spell, so each rule of the decision order shows alone.
class ScriptedSpells : public VirtualPlayerSpellCheck {
 public:
  std::set<std::int64_t> ready;
  std::map<std::int64_t, VirtualPlayerCrowdControl> control;
  std::vector<std::int64_t> asked;

  bool castReady(HeadlessDungeonState&, const HeadlessActor&, std::int64_t spellId) override {
    asked.push_back(spellId);
    return ready.contains(spellId);
  }
  std::optional<VirtualPlayerCrowdControl> crowdControl(std::int64_t spellId, bool) override {
    // A spell without an entry brings no lock, so a test sees lock rules at work only for the
    // spells it lists here.
    const auto it = control.find(spellId);
    if (it == control.end()) return std::nullopt;
    return it->second;
  }
  // Each pair may fight, so the choice of target does not depend on the world's own PvP rules.
  bool pvpPairAllowed(const HeadlessDungeonState&, const std::string&, const std::string&) override { return true; }
};

class BotSpellChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(40, 30));
  }
  // With the table empty, cast range falls back to 10 tiles, which is why tests that load no
  // balance can still cast at a foe 5 tiles away.
  void TearDown() override { SpellBalanceData::clear(); }

  // Two bots of the given classes, d tiles apart on one row.
  HeadlessActor& pair(const std::string& cls, std::int64_t d, const std::string& foeClass = "fireMage") {
    HeadlessActor& bot = t.addActor("vp-1", 1, 10, 10, HeadlessActorArgs{.hunterClassId = cls});
    HeadlessActor& foe = t.addActor("vp-2", 1, 10 + d, 10, HeadlessActorArgs{.hunterClassId = foeClass});
    // Both bots get the same PvP, ready and registration state, so class and distance are what set
    // them apart. The foe is not returned; tests reach it as vp-2 through the world.
    for (HeadlessActor* a : {&bot, &foe}) {
      a->pvpEnabled = true;
      a->ready = true;
      t.world->registerVirtualPlayer(a->id, "", "owner");
    }
    return bot;
  }
  std::optional<SimIntent> decide(HeadlessActor& bot) {
    // Each call gets a full path budget, so an earlier decision in the same test cannot use up the
    // search of a later one.
    PathFrameBudget budget{384};
    return VirtualPlayerBrain::decide(bot, budget, 96, *t.world, &spells);
  }
  // Gives 0 both for no intent and for an intent that is not a cast. An expected 0 therefore means
  // only that no spell was chosen; the bot may still move or swing.
  static std::int64_t castOf(const std::optional<SimIntent>& intent) {
    const auto* c = intent ? intent->as<CastSpellIntent>() : nullptr;
    return c != nullptr ? c->spellId : 0;
  }
  TestWorld t;
  ScriptedSpells spells;
};

TEST_F(BotSpellChoice, AWoundedBotHealsItselfBeforeAnyDamageSpell) {
  HeadlessActor& bot = pair("deathMage", 5);
  // 34 of 100 lies just under the 35 % at which the bot stops healing itself.
  bot.hp = 34;
  bot.maxHp = 100;
  spells.ready = {9001, 9026, 9004};
  const auto intent = decide(bot);
  // This has to be an ASSERT, because the next lines dereference the cast intent and it would be
  // null for any other choice.
  ASSERT_EQ(castOf(intent), 9001);
  EXPECT_EQ(intent->as<CastSpellIntent>()->targetActorId, "vp-1");
  // A heal names its target actor and carries no centre tile, unlike the wave below.
  EXPECT_FALSE(intent->as<CastSpellIntent>()->centerTileX);
  // At 35 % the bot fights on: its wave comes first.
  bot.hp = 35;
  const auto wave = decide(bot);
  // 9026 is chosen although 9004 is ready as well and has the higher damage priority, 140 against
  // 90, so this choice does not follow from that table alone.
  ASSERT_EQ(castOf(wave), 9026);
  EXPECT_EQ(wave->as<CastSpellIntent>()->targetActorId, "vp-2");
  // The wave is centred on the foe's tile: 10 plus the distance of 5.
  EXPECT_EQ(wave->as<CastSpellIntent>()->centerTileX, 15);
  EXPECT_EQ(wave->as<CastSpellIntent>()->centerTileY, 10);
}

TEST_F(BotSpellChoice, AFreeTargetIsLockedFirstAndAHeldOneIsNotLockedAgain) {
  HeadlessActor& bot = pair("iceMage", 5);
  bot.hp = 10;
  bot.maxHp = 100;
  spells.ready = {9001, 9012, 9020};
  spells.control[9012] = {"freeze", 2.0};
  // At 10 of 100 health a heal is due and ready, yet locking a free target goes before it.
  EXPECT_EQ(castOf(decide(bot)), 9012);
  // Frozen: no lock spell, the heal comes first; at full health the
  // hailstorm is not cast at it either, the area ball is.
  t.world->actorState("vp-2")->freezeSeconds = 1;
  EXPECT_EQ(castOf(decide(bot)), 9001);
  bot.hp = 100;
  EXPECT_EQ(castOf(decide(bot)), 9020);
}

TEST_F(BotSpellChoice, ALeapIsNeverAimedAtAnAdjacentTarget) {
  spells.ready = {9050, 9049, 9051};
  HeadlessActor& bot = pair("swordsman", 2);
  // At two tiles the leap scores 8 + 40, the pull 6 + 40, the slam 18.
  EXPECT_EQ(castOf(decide(bot)), 9049);
  HeadlessActor& foe = *t.world->actorState("vp-2");
  // Positions count 16 units to a tile, so this puts the foe on tile 11, next to the bot on tile
  // 10. Because x is written directly, the occupancy has to be brought in line by the call below.
  foe.x = 11 * 16;
  t.world->syncActorOccupancy("vp-2");
  // The leap 9049 and the pull 9051 are still ready and led at two tiles, but against an adjacent
  // foe the slam 9050 wins.
  EXPECT_EQ(castOf(decide(bot)), 9050);
}

TEST_F(BotSpellChoice, TheHighestPriorityWithinRangeIsCast) {
  // 9030 has the highest damage priority of the four, 92, so only its range of 3 against a
  // distance of 5 can keep it from being chosen.
  SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9030, "range": 3}, {"id": 9069, "range": 7},
    {"id": 9003, "range": 7}, {"id": 9014, "range": 7}]})");
  HeadlessActor& bot = pair("fireMage", 5);
  spells.ready = {9030, 9069, 9003, 9014};
  // The wave reaches 3 tiles only; of the rest the pillar (64 on a target
  // that does not burn) beats the area ball (60) and the missile (40).
  EXPECT_EQ(castOf(decide(bot)), 9069);
  spells.ready = {9003, 9014};
  EXPECT_EQ(castOf(decide(bot)), 9003);
}

TEST_F(BotSpellChoice, RangedBotsNeverSwingAndMeleeBotsSwingOnlyWhenReady) {
  HeadlessActor& archer = pair("archer", 1);
  // The foe is adjacent and no swing is pending, so nothing but the class holds the archer back
  // from a melee attack.
  archer.meleeSwingSeconds = 0;
  const auto archerIntent = decide(archer);
  EXPECT_TRUE(!archerIntent || !archerIntent->is<AttackActorIntent>());
  // With the archer gone, vp-2 is the one foe left for the brawler, which is placed on the tile
  // directly below it.
  t.world->removeActor("vp-1");
  HeadlessActor& brawler = t.addActor("vp-3", 1, 11, 11, HeadlessActorArgs{.hunterClassId = "brawler"});
  brawler.pvpEnabled = true;
  t.world->registerVirtualPlayer("vp-3", "", "owner");
  const auto swing = decide(brawler);
  ASSERT_TRUE(swing && swing->is<AttackActorIntent>());
  EXPECT_EQ(swing->as<AttackActorIntent>()->targetActorId, "vp-2");
  // A swing timer above zero blocks the next swing. No spell is ready either, so the bot may move
  // or do nothing, but not attack.
  brawler.meleeSwingSeconds = 0.4;
  const auto wait = decide(brawler);
  EXPECT_TRUE(!wait || !wait->is<AttackActorIntent>());
}

TEST_F(BotSpellChoice, BuffsAreCastOnlyWhileNotRunning) {
  HeadlessActor& bot = pair("brawler", 4);
  spells.ready = {9039, 9040};
  // Both buffs are ready and 9039 goes first. Each is then skipped while its own flag on the actor
  // is set: challengeActive for 9039, perseveranceEnabled for 9040.
  EXPECT_EQ(castOf(decide(bot)), 9039);
  bot.challengeActive = true;
  EXPECT_EQ(castOf(decide(bot)), 9040);
  bot.perseveranceEnabled = true;
  EXPECT_EQ(castOf(decide(bot)), 0);
}

TEST_F(BotSpellChoice, ANecromancerKeepsItsSummonAndBallsACrowd) {
  HeadlessActor& bot = pair("necromancer", 3);
  spells.ready = {9059, 9024};
  // No summon is out yet, so 9059 is chosen with the foe only 3 tiles away.
  EXPECT_EQ(castOf(decide(bot)), 9059);
  placeMonster(*t.world, 13, 1, 20, 12);
  placeMonster(*t.world, 13, 1, 21, 12);
  // 9059 is still ready and still not cast, so two monsters on neighbouring tiles are enough to
  // put 9024 ahead of it.
  EXPECT_EQ(castOf(decide(bot)), 9024);
}

TEST_F(BotSpellChoice, GroundFieldsAreRenewedWhenTheyRunOutOrMissTheTarget) {
  HeadlessActor& bot = pair("fireMage", 4);
  spells.ready = {9055};
  EXPECT_EQ(castOf(decide(bot)), 9055);
  ScorchingEarthZone zone;
  zone.floorId = 1;
  // Tile 14, 10 is where the foe stands, 4 tiles from the bot, so the zone covers it and has time
  // left: no new cast is needed.
  zone.centerTileX = 14;
  zone.centerTileY = 10;
  zone.radiusTiles = 1;
  zone.remainingSeconds = 4;
  zone.casterActorId = "vp-1";
  zone.spellId = 9055;
  // Zones are stored under their caster's id, so this one counts as the bot's own field, and the
  // lines below edit it in place.
  t.world->spells.scorchingEarthZones.insert_or_assign("vp-1", zone);
  EXPECT_EQ(castOf(decide(bot)), 0);
  // 1.5 seconds left counts as running out, while the 4 seconds above did not, so the field is
  // renewed before it is gone.
  t.world->spells.scorchingEarthZones.get("vp-1")->remainingSeconds = 1.5;
  EXPECT_EQ(castOf(decide(bot)), 9055);
  t.world->spells.scorchingEarthZones.get("vp-1")->remainingSeconds = 4;
  // Centred on 12 with a radius of 1, the zone reaches tiles 11 to 13 and misses the foe on 14, so
  // time left does not matter.
  t.world->spells.scorchingEarthZones.get("vp-1")->centerTileX = 12;
  EXPECT_EQ(castOf(decide(bot)), 9055);
  // Over the target again, but on another floor.
  t.world->spells.scorchingEarthZones.get("vp-1")->centerTileX = 14;
  EXPECT_EQ(castOf(decide(bot)), 0);
  t.world->spells.scorchingEarthZones.get("vp-1")->floorId = 2;
  EXPECT_EQ(castOf(decide(bot)), 9055);
}

TEST_F(BotSpellChoice, TheVampireRenewsItsAuraBeforeItEnds) {
  HeadlessActor& bot = pair("vampire", 3);
  spells.ready = {9045};
  // 5 seconds left is enough to wait, and 1.5 below is not; the point of renewal lies between the
  // two.
  bot.bloodAuraSeconds = 5;
  EXPECT_EQ(castOf(decide(bot)), 0);
  bot.bloodAuraSeconds = 1.5;
  EXPECT_EQ(castOf(decide(bot)), 9045);
}

TEST_F(BotSpellChoice, WithoutSpellChecksNoSpellIsCast) {
  HeadlessActor& bot = pair("fireMage", 5);
  PathFrameBudget budget{384};
  // A null spell check is a permitted argument: the bot still gets a decision, but one without
  // casts.
  const auto intent = VirtualPlayerBrain::decide(bot, budget, 96, *t.world, nullptr);
  EXPECT_EQ(castOf(intent), 0);
}

// Every bot of this world is in an arena match.
class ArenaPorts : public WorldPorts {
 public:
  bool inArenaMatch(const HeadlessDungeonState&, const std::string&) const override { return true; }
};

TEST(BotArena, AMatchBotWithoutAnOpponentRoamsTheArena) {
  ArenaPorts arena;
  // The world is handed the address of arena, so arena is declared first and, as locals are
  // destroyed in reverse order, outlives it.
  TestWorld t({}, &arena);
  std::vector<std::string> rows(120, std::string(120, '.'));
  t.addFloor(103, rows);
  ScriptedSpells spells;
  const auto decide = [&](HeadlessActor& bot) {
    PathFrameBudget budget{384};
    return VirtualPlayerBrain::decide(bot, budget, 96, *t.world, &spells);
  };
  HeadlessActor& bot = t.addActor("vp-1", 103, 90, 95, HeadlessActorArgs{.hunterClassId = "swordsman"});
  bot.pvpEnabled = true;
  t.world->registerVirtualPlayer("vp-1", "", "owner");
  EXPECT_FALSE(decide(bot)) << "only the match's own bots roam";
  // Being in a match is not enough to roam; the bot's id must also be in this set, which is the
  // only thing that changes between the two decisions.
  t.world->matchVirtualPlayerIds.insert("vp-1");
  const auto first = decide(bot);
  ASSERT_TRUE(first && first->is<MoveStartIntent>());
  // This points into first, which must stay alive until the two directions are compared below.
  const auto* m = first->as<MoveStartIntent>();
  // The sum of 1 means a straight step in one of four directions, never a diagonal or a
  // standstill.
  EXPECT_EQ(std::abs(m->dirX) + std::abs(m->dirY), 1);
  // Half a second later the direction has turned.
  t.world->elapsedSeconds += 0.5;
  const auto later = decide(bot);
  ASSERT_TRUE(later && later->is<MoveStartIntent>());
  EXPECT_NE(std::make_pair(later->as<MoveStartIntent>()->dirX, later->as<MoveStartIntent>()->dirY),
            std::make_pair(m->dirX, m->dirY));
  // At the arena's east edge the east step is not taken.
  bot.x = 108 * 16;
  t.world->syncActorOccupancy("vp-1");
  // The heading turns with the world's clock, so four decisions half a second apart give it
  // several chances to point east.
  for (int i = 0; i < 4; ++i, t.world->elapsedSeconds += 0.5) {
    const auto step = decide(bot);
    ASSERT_TRUE(step);
    EXPECT_NE(step->as<MoveStartIntent>()->dirX, 1);
  }
}

// Two fire mages cast at each other through the world's own cast gate and
// pipeline: their waves are paid, go on cooldown and hurt the other bot.
TEST(BotSpellsInTheWorld, BotsCastTheirBuildsSpellsThroughTheCastPipeline) {
  loadTestCreatures();
  // The shared cooldown for offensive spells is 0, so only a spell's own cooldown spaces out its
  // casts. Minimum and maximum power are equal, which takes the spread out of the damage.
  SpellBalanceData::loadFromJsonString(R"({"globalRules": {"offensiveGroupCooldownSeconds": 0}, "spells": [
    {"id": 9030, "manaCost": 10, "cooldownSeconds": 4, "range": 6, "areaRadius": 2, "unlockLevel": 1,
     "power": {"damageMinX": 0, "damageMinY": 12, "damageMaxX": 0, "damageMaxY": 12}},
    {"id": 9031, "manaCost": 10, "cooldownSeconds": 2, "unlockLevel": 1}]})");
  TestWorld t;
  t.addFloor(1, open(40, 30));
  // The player is there to ask for the bots. With PvP off it is kept out of their fight.
  t.addActor("p", 1, 3, 3).pvpEnabled = false;
  MutableWorldSim sim{*t.world};
  for (int i = 0; i < 2; ++i) {
    // Each request must yield exactly one join event; the two bots are then found as vp-1 and
    // vp-2.
    ASSERT_EQ(eventsOf<ActorJoinedEvent>(
                  sim.submitIntent(SpawnVirtualPlayerIntent{"p", "fire", 60, std::nullopt, std::nullopt, std::nullopt}))
                  .size(),
              1u);
  }
  HeadlessActor& a = *t.world->actorState("vp-1");
  HeadlessActor& b = *t.world->actorState("vp-2");
  // The bots are set 5 tiles apart, inside the wave's range of 6, so that they need not walk
  // before casting.
  a.x = 10 * 16, a.y = 10 * 16;
  b.x = 15 * 16, b.y = 10 * 16;
  t.world->syncActorOccupancy("vp-1");
  t.world->syncActorOccupancy("vp-2");
  const std::int64_t manaBefore = a.mana;
  std::vector<SpellCastEvent> casts;
  std::vector<ActorDamagedEvent> hurt;
  // 40 ticks of 0.05 make 2 seconds. That is shorter than the wave's cooldown of 4, so a second
  // wave by the same bot would be too early, and the cooldown is still running when it is checked
  // below.
  for (int i = 0; i < 40; ++i) {
    const auto events = sim.tick(0.05);
    for (const auto& c : eventsOf<SpellCastEvent>(events)) casts.push_back(c);
    for (const auto& d : eventsOf<ActorDamagedEvent>(events)) hurt.push_back(d);
  }
  std::set<std::int64_t> spellsOfA;
  for (const SpellCastEvent& c : casts) {
    // The bots ask the cast gate before they choose, so a refused cast in the events would mean
    // that gate and pipeline disagree.
    EXPECT_TRUE(c.accepted) << c.reason;
    if (c.actorId == "vp-1") spellsOfA.insert(c.spellId);
  }
  // The shield first (no target needed), then the wave at the other bot.
  EXPECT_TRUE(spellsOfA.contains(9031));
  EXPECT_TRUE(spellsOfA.contains(9030));
  EXPECT_TRUE(a.magicShieldActive);
  EXPECT_LT(a.mana, manaBefore);
  EXPECT_GT(a.spellCooldowns[9030], 0);
  bool bHurtByA = false;
  // The event must name both bots and carry real damage; a hit reduced to 0 does not count.
  for (const ActorDamagedEvent& d : hurt)
    bHurtByA |= d.actorId == "vp-2" && d.sourceActorId == "vp-1" && d.damageDealt > 0;
  EXPECT_TRUE(bHurtByA);
  // No wave while it cools down: each bot cast it once in two seconds.
  EXPECT_EQ(std::count_if(casts.begin(), casts.end(),
                          [](const SpellCastEvent& c) { return c.actorId == "vp-1" && c.spellId == 9030; }),
            1);
  SpellBalanceData::clear();
}

}  // namespace
}  // namespace quill::sim::testing
