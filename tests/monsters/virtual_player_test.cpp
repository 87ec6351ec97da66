/*
 * Exercises bots that stand in for players, from the chat line that asks for one to the intents it
 * issues. Chat text is parsed into a command. Spawn and despawn intents then go through the world
 * sim, which keeps ids, owners and opponents in the world's registries. The fighting tests ask the
 * bots for intents after a time step and submit them back to that same sim. The last tests swap in
 * a small shared item table and check which gear a class is given, so expected item ids refer to
 * that table alone.
 */
#include <gtest/gtest.h>

#include "imports/item_balance.h"
#include "monsters/monster_fixture.h"
#include "sim/monsters/monster_ai_planner.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/protocol/messages_movement.h"
#include "sim/server/mutable_world_sim.h"

namespace quill::sim::testing {
namespace {

TEST(VirtualPlayerChat, ParsingTable) {
  loadTestCreatures();
  struct Case {
    const char* line;
    std::optional<VirtualPlayerChatKind> kind;
    // Read by kind: the class id for a spawn row, the exact reply for a usage row. Despawn rows
    // and lines that are no command leave it empty, and it is not compared for them.
    std::string classOrMessage;
  };
  const std::string gear =
      "Gear group must be 1–9. Usage: /spawn <class> <level> <proficiency> <gearGroup>  e.g. /spawn tank 70 100 4   "
      "|   /spawn necro 70 100 4 goblin";
  // Case and repeated spaces do not matter in the first row. A class name has to be one word:
  // energy_mage is accepted, while "Energy Mage" gets the general usage text. A gear group out of
  // range, an unknown class and a necromancer without a summon each get a reply of their own.
  const std::vector<Case> cases = {
      {"/Spawn  FIRE", VirtualPlayerChatKind::spawn, "fireMage"},
      {"/spawnbot energy_mage", VirtualPlayerChatKind::spawn, "energyMage"},
      {"/spawn Energy Mage", VirtualPlayerChatKind::usage, kVirtualPlayerUsage},
      {"/spawn tank 0", VirtualPlayerChatKind::usage, kVirtualPlayerUsage},
      {"/spawn tank 70 -1", VirtualPlayerChatKind::usage, kVirtualPlayerUsage},
      {"/spawn tank 70 100 10", VirtualPlayerChatKind::usage, gear},
      {"/spawn", VirtualPlayerChatKind::usage, kVirtualPlayerUsage},
      {"/spawn wizard", VirtualPlayerChatKind::usage,
       "Unknown bot class \"wizard\". Try tank, fire, ice, death, nature, energy, sword, axe, archer, stalker, necro, "
       "vamp."},
      {"/spawn necro 70 100 4", VirtualPlayerChatKind::usage,
       "Usage: /spawn necromancer <level> <proficiency> <gearGroup> <summon>  e.g. /spawn necro 70 100 4 goblin"},
      {"/despawn vp-3", VirtualPlayerChatKind::despawn, ""},
      {"spawn fire", std::nullopt, ""},
      {"/dance", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto cmd = parseVirtualPlayerChatCommand(c.line);
    // An assertion rather than an expectation, because the kind comparison below dereferences both
    // optionals. Past this line they are either both set or both empty, and the empty pair is
    // skipped.
    ASSERT_EQ(cmd.has_value(), c.kind.has_value()) << c.line;
    if (!cmd) continue;
    EXPECT_EQ(cmd->kind, *c.kind) << c.line;
    if (cmd->kind == VirtualPlayerChatKind::spawn) {
      EXPECT_EQ(cmd->classId, c.classOrMessage) << c.line;
    }
    if (cmd->kind == VirtualPlayerChatKind::usage) {
      EXPECT_EQ(cmd->message, c.classOrMessage) << c.line;
    }
  }
  // Here the summon name may span several words, and the doubled space inside it does no harm.
  const auto necro = parseVirtualPlayerChatCommand("/spawn necro 70 100 4 Quick  Rat");
  ASSERT_TRUE(necro);
  EXPECT_EQ(necro->summonCreatureId, 15);
  EXPECT_EQ(necro->level, 70);
  EXPECT_EQ(necro->equipmentGroup, 4);
  // A shortened name need not lead to the same creature as the full one: "gob" gives 14 but
  // "goblin" gives 1148. Two letters are too few to match anything here.
  EXPECT_EQ(resolveSummonCreatureId("goblin"), 1148);
  EXPECT_EQ(resolveSummonCreatureId("go"), std::nullopt);
  EXPECT_EQ(resolveSummonCreatureId("gob"), 14);
}

TEST(VirtualPlayerLoadoutRules, LevelsGroupsAndProficiency) {
  // The pairs sit on both sides of a step where it matters: 29 still gives group 1 and 30 gives 3,
  // 74 stays at 3 and 75 gives 5, 999 gives 8 and 1000 gives 9.
  for (const auto& [level, group] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {29, 1}, {30, 3}, {74, 3}, {75, 5}, {150, 6}, {999, 8}, {1000, 9}}) {
    EXPECT_EQ(VirtualPlayerLoadout::stageForLevel(level, std::nullopt).equipmentGroup, group) << level;
  }
  // A group asked for outright wins over the level's own, which would be 3 at level 30.
  EXPECT_EQ(VirtualPlayerLoadout::stageForLevel(30, 7).group, 7);
  // The rows fit a fifth of the rating, rounded up: 5 gives 1 and 6 gives 2. Zero and negative
  // ratings give 0, and 90000, which would come to 18000, is held at 10000.
  for (const auto& [rating, skill] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {5, 1}, {6, 2}, {0, 0}, {-3, 0}, {90000, 10000}}) {
    EXPECT_EQ(VirtualPlayerLoadout::skillLevelForProficiencyRating(rating), skill) << rating;
  }
  EXPECT_EQ(VirtualPlayerLoadout::appearanceFor(HunterClass::brawler).bodyId, "barbarian");
  EXPECT_EQ(VirtualPlayerLoadout::appearanceFor(HunterClass::iceMage).hairId, "mage");
  EXPECT_EQ(VirtualPlayerLoadout::appearanceFor(HunterClass::archer).faceId, "warrior");
}

class VirtualPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    loadTestCreatures();
    t.addFloor(1, open(40, 30));
  }
  // Leaves the four optional fields of the intent empty, which is why asking for a necromancer
  // through this helper is refused for want of a summon.
  std::vector<SimEvent> spawn(const std::string& actor, const std::string& cls = "fire") {
    return sim.submitIntent(
        SpawnVirtualPlayerIntent{actor, cls, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  }
  // "<joined>" means only that no refusal was among the events; tests that need the new actor's id
  // read the join event themselves.
  std::string reason(const std::vector<SimEvent>& events) {
    const auto refused = eventsOf<ChatRejectedEvent>(events);
    return refused.empty() ? "<joined>" : refused.front().reason;
  }
  TestWorld t;
  // Declared after the test world because it is built from it; members are initialised in this
  // order and destroyed in reverse, so the sim never outlives its world.
  MutableWorldSim sim{*t.world};
};

TEST_F(VirtualPlayers, OwnerCapIdsAndPairing) {
  t.addActor("p", 1, 20, 15);
  const auto first = eventsOf<ActorJoinedEvent>(spawn("p"));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].actorId, "vp-1");
  EXPECT_EQ(first[0].name, "[Bot] Fire Mage");
  // A lone bot is paired with its owner. The second spawn pairs the two bots with each other, so
  // the first one's entry changes too.
  EXPECT_EQ(*t.world->virtualPlayerOpponents.get("vp-1"), "p");
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  EXPECT_EQ(*t.world->virtualPlayerOpponents.get("vp-1"), "vp-2");
  EXPECT_EQ(*t.world->virtualPlayerOpponents.get("vp-2"), "vp-1");
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  EXPECT_EQ(reason(spawn("p")), "virtual_player_too_many");
  // A dead bot still counts until it is despawned; the freed number is not reused.
  t.world->actorState("vp-2")->hp = 0;
  EXPECT_EQ(reason(spawn("p")), "virtual_player_too_many");
  (void)sim.submitIntent(DespawnVirtualPlayerIntent{"vp-2", "p"});
  const auto fifth = eventsOf<ActorJoinedEvent>(spawn("p"));
  ASSERT_EQ(fifth.size(), 1u);
  // Four bots joined and two requests were refused before this one, so the number 5 also shows
  // that a refusal uses up no number.
  EXPECT_EQ(fifth[0].actorId, "vp-5");
  const HeadlessActor& bot = *t.world->actorState("vp-5");
  EXPECT_TRUE(bot.pvpEnabled);
  EXPECT_EQ(bot.hunterClassId, "fireMage");
  EXPECT_EQ(bot.level(), 20);
}

TEST_F(VirtualPlayers, RefusalsTable) {
  t.addActor("p", 1, 20, 15);
  EXPECT_EQ(reason(spawn("ghost")), "virtual_player_no_spawner");
  EXPECT_EQ(reason(spawn("p", "wizard")), "virtual_player_unknown_class");
  EXPECT_EQ(reason(spawn("p", "necro")), "virtual_player_summon_required");
  // The only open tile of this floor is the one its actor stands on, so there is nowhere to put a
  // bot.
  t.addFloor(2, {"###", "#.#", "###"});
  t.addActor("boxed", 2, 1, 1);
  EXPECT_EQ(reason(spawn("boxed")), "virtual_player_no_tile");
  // None of the refusals above may leave a trace: no bot is registered and the next number is
  // still the first.
  EXPECT_TRUE(t.world->virtualPlayerIds.empty());
  EXPECT_EQ(t.world->nextVirtualPlayerNumber, 1);
}

TEST_F(VirtualPlayers, LocalStandsInOnlyInSoloPlay) {
  t.addActor("local", 1, 20, 15);
  EXPECT_EQ(reason(spawn("guest")), "virtual_player_no_spawner");
  t.world->virtualPlayerPolicy.soloPlay = true;
  EXPECT_EQ(reason(spawn("guest")), "<joined>");
  // The bot belongs to the actor that stood in, not to the absent one that asked.
  EXPECT_EQ(*t.world->virtualPlayerOwners.get("vp-1"), "local");
}

TEST_F(VirtualPlayers, DedicatedServerKeepsSpawningToAdministratorsAndCapsTheWorld) {
  t.world->virtualPlayerPolicy.dedicatedServer = true;
  t.world->virtualPlayerPolicy.worldCap = 5;
  t.addActor("p", 1, 10, 10);
  t.addActor("admin", 1, 30, 20).isAdmin = true;
  EXPECT_EQ(reason(spawn("p")), "virtual_player_not_allowed");
  EXPECT_EQ(reason(spawn("admin")), "<joined>");
  t.world->virtualPlayerPolicy.playersMaySpawnBots = true;
  // With the administrator's bot these four make five, the world cap. They also fill p's own
  // allowance, so the refusal is checked with q, who owns none.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reason(spawn("p")), "<joined>");
  // Five bots in the world: the cap holds for every requester.
  t.addActor("q", 1, 5, 25);
  EXPECT_EQ(reason(spawn("q")), "virtual_player_too_many");
  EXPECT_EQ(t.world->virtualPlayerIds.size(), 5u);
}

TEST_F(VirtualPlayers, ArenaBotsCountTowardTheCapAndADespawnWithoutRequesterClearsTheWorld) {
  t.addActor("p", 1, 20, 15);
  t.addActor("q", 1, 10, 10);
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  ASSERT_EQ(reason(spawn("q")), "<joined>");
  // An arena bot entered under p counts among its four, but leaves only
  // with its match.
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  // Marked after the spawn, so vp-4 is p's bot and a match bot at once. The spawn order gives p
  // the bots 1, 2, 4 and 5, and q the bot 3.
  t.world->matchVirtualPlayerIds.insert("vp-4");
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  EXPECT_EQ(reason(spawn("p")), "virtual_player_too_many");
  EXPECT_TRUE(eventsOf<ActorLeftEvent>(sim.submitIntent(DespawnVirtualPlayerIntent{"vp-3", "p"})).empty()) << "q's bot";
  // An empty bot id with a requester means all of that requester's bots. Bots 1, 2 and 5 leave in
  // that order, while 4 stays for its match.
  const auto mine = eventsOf<ActorLeftEvent>(sim.submitIntent(DespawnVirtualPlayerIntent{"", "p"}));
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[0].actorId, "vp-1");
  EXPECT_EQ(mine[2].actorId, "vp-5");
  EXPECT_EQ(t.world->actorState("vp-1"), nullptr);
  EXPECT_FALSE(t.world->occupancy.positionOf("vp-1"));
  EXPECT_NE(t.world->actorState("vp-3"), nullptr);
  // The world's own host asks with nobody named: every bot but the match's goes.
  const auto all = eventsOf<ActorLeftEvent>(sim.submitIntent(DespawnVirtualPlayerIntent{"", ""}));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].actorId, "vp-3");
  EXPECT_NE(t.world->actorState("vp-4"), nullptr);
  EXPECT_EQ(t.world->virtualPlayerIds.size(), 1u);
}

TEST_F(VirtualPlayers, TwoBotsCloseInAndABrawlerStrikes) {
  // With player combat off, p should not draw the bots' attacks; the target check in the loop
  // holds them to each other.
  t.addActor("p", 1, 20, 15).pvpEnabled = false;
  ASSERT_EQ(reason(spawn("p", "tank")), "<joined>");
  ASSERT_EQ(reason(spawn("p", "tank")), "<joined>");
  HeadlessActor& a = *t.world->actorState("vp-1");
  HeadlessActor& b = *t.world->actorState("vp-2");
  a.x = 5 * 16;
  a.y = 5 * 16;
  // The coordinates were written directly, at sixteen units a tile, so the occupancy index must be
  // told or it would still hold the bot at its old tile.
  t.world->syncActorOccupancy("vp-1");
  bool attacked = false;
  // At most 400 steps of 0.05, twenty seconds of game time, with a fresh path budget for each
  // step. The loop ends early after the step in which a bot attacks.
  for (int i = 0; i < 400 && !attacked; ++i) {
    t.waitForSteps(0.05);
    PathFrameBudget budget{384};
    for (const SimIntent& intent : VirtualPlayerAuthority::decideAll(*t.world, budget)) {
      if (const auto* attack = intent.as<AttackActorIntent>()) {
        EXPECT_EQ(attack->targetActorId, intent.actorId() == "vp-1" ? "vp-2" : "vp-1");
        attacked = true;
      }
      (void)sim.submitIntent(intent);
    }
  }
  EXPECT_TRUE(attacked);
  // The larger of the two axis distances, so a diagonal neighbour counts as adjacent: tiles 5,5
  // and 6,6 are 1 apart.
  EXPECT_LE(MonsterAiPlanner::_cheb({a.tileX(), a.tileY()}, {b.tileX(), b.tileY()}), 1);
}

TEST_F(VirtualPlayers, RangedBotStepsAwayWhenTooClose) {
  t.addActor("p", 1, 20, 15);
  ASSERT_EQ(reason(spawn("p", "archer")), "<joined>");
  HeadlessActor& bot = *t.world->actorState("vp-1");
  HeadlessActor& p = *t.world->actorState("p");
  bot.x = p.x + 3 * 16;
  bot.y = p.y;
  p.pvpEnabled = true;
  p.lastPlayerAttackAt = t.clock.now();  // a peaceful player is no bot's target
  t.world->syncActorOccupancy("vp-1");
  PathFrameBudget budget{384};
  // Asks the one bot directly and submits nothing, so the world stays as set up and only the
  // choice is tested.
  const auto intent = VirtualPlayerBrain::decide(bot, budget, 96, *t.world);
  ASSERT_TRUE(intent);
  const auto* move = intent->as<MoveStartIntent>();
  ASSERT_NE(move, nullptr);
  // The bot stands three tiles from p on the side of larger x, so a step of +1 widens the gap.
  EXPECT_EQ(move->dirX, 1);
}

TEST_F(VirtualPlayers, BotWhoseActorVanishedLeavesTheRegistry) {
  t.addActor("p", 1, 20, 15);
  ASSERT_EQ(reason(spawn("p")), "<joined>");
  // Removes the actor without a despawn, so the registries still name it; the next round of
  // decisions has to drop the stale entry and yield no intent.
  t.world->actors.erase("vp-1");
  PathFrameBudget budget{384};
  EXPECT_TRUE(VirtualPlayerAuthority::decideAll(*t.world, budget).empty());
  EXPECT_TRUE(t.world->virtualPlayerIds.empty());
  EXPECT_FALSE(t.world->virtualPlayerOwners.contains("vp-1"));
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

class BotGear : public ::testing::Test {
 protected:
  // Runs once for the suite, since the item table is reached through static calls and shared by
  // its tests. It is cleared first and again at the end, so these items do not mix with those of
  // other suites.
  static void SetUpTestSuite() {
    ItemBalanceData::clear();
    ItemBalanceData::ingestDecoded(nlohmann::ordered_json::parse(R"({"items": [
      {"id": 1, "name": "Old Bow", "kind": "weapon", "damage": 5, "weaponFamily": "distance", "twoHanded": true, "group": 1},
      {"id": 2, "name": "Good Bow", "kind": "weapon", "damage": 9, "weaponFamily": "distance", "twoHanded": true, "group": 3},
      {"id": 3, "name": "Arrows", "kind": "ammo", "damage": 2},
      {"id": 4, "name": "Sharp Arrows", "kind": "ammo", "damage": 4},
      {"id": 5, "name": "Ash Wand", "kind": "weapon", "damage": 7, "weaponFamily": "wand", "group": 2},
      {"id": 6, "name": "Short Sword", "kind": "weapon", "damage": 8, "weaponFamily": "sword", "twoHanded": false, "group": 3},
      {"id": 7, "name": "Knife", "kind": "weapon", "damage": 6, "weaponFamily": "dagger", "twoHanded": false, "group": 3},
      {"id": 8, "name": "Great Axe", "kind": "weapon", "damage": 20, "weaponFamily": "axe2h", "twoHanded": true, "group": 3},
      {"id": 9, "name": "Hand Axe", "kind": "weapon", "damage": 9, "weaponFamily": "axe", "group": 1},
      {"id": 10, "name": "Robe", "kind": "armor", "armor": 2, "armorSubclass": "light", "group": 8}
    ]})"),
                                   "test-items.json");
  }
  static void TearDownTestSuite() { ItemBalanceData::clear(); }
};

TEST_F(BotGear, EachClassWearsTheBestOfTheHighestGroupThatHasOne) {
  // Nothing in the table is of group 9, so the search goes down to group 3 and finds the bow with
  // id 2, not the group 1 bow. Arrows carry no group here, and the ones with damage 4 win over
  // those with 2.
  const VirtualPlayerGear archer = VirtualPlayerLoadout::selectGear(HunterClass::archer, 9);
  EXPECT_EQ(archer.mainWeaponItemId, 2);
  EXPECT_EQ(archer.ammoItemId, 4);
  const VirtualPlayerGear mage = VirtualPlayerLoadout::selectGear(HunterClass::fireMage, 9);
  EXPECT_EQ(mage.mainWeaponItemId, 5);
  EXPECT_EQ(mage.armorItemId, 10);
  // Without a two-handed sword the swordsman takes the one-handed one.
  EXPECT_EQ(VirtualPlayerLoadout::selectGear(HunterClass::swordsman, 9).mainWeaponItemId, 6);
  // The axeman never takes a two-handed axe; the brawler fights bare-handed.
  EXPECT_EQ(VirtualPlayerLoadout::selectGear(HunterClass::axeman, 9).mainWeaponItemId, 9);
  const VirtualPlayerGear brawler = VirtualPlayerLoadout::selectGear(HunterClass::brawler, 9);
  EXPECT_TRUE(brawler.unarmed);
  EXPECT_EQ(brawler.weaponFamily, "unarmed");
  const VirtualPlayerGear stalker = VirtualPlayerLoadout::selectGear(HunterClass::stalker, 9);
  EXPECT_EQ(stalker.mainWeaponItemId, 7);
  // The single dagger in the table fills both hands.
  EXPECT_EQ(stalker.offHandItemId, 7);
}

TEST_F(BotGear, EquipFillsTheSlotsWithTheGroupsEnhancement) {
  loadTestCreatures();
  TestWorld t;
  t.addFloor(1, open(10, 10));
  HeadlessActor& bot = t.addActor("vp-1", 1, 3, 3);
  VirtualPlayerLoadout::equip(bot, *t.world, HunterClass::archer, 8, 40, std::nullopt, std::nullopt);
  // Checked before the entry is read, because at() throws on a missing key.
  ASSERT_TRUE(bot.equipment.contains(1));
  EXPECT_EQ(bot.equipment.at(1).itemClassId, 2);
  EXPECT_EQ(bot.equipment.at(1).enhanceLevel, 20);
  ASSERT_TRUE(bot.equipment.contains(6));
  EXPECT_EQ(bot.equipment.at(6).count, 200);
  EXPECT_EQ(bot.hp, bot.maxHp);
  HeadlessActor& low = t.addActor("vp-2", 1, 5, 5);
  VirtualPlayerLoadout::equip(low, *t.world, HunterClass::swordsman, 3, 1, std::nullopt, std::nullopt);
  EXPECT_EQ(low.level(), 3);
  EXPECT_EQ(low.equipment.at(1).enhanceLevel, 0);
  // The swordsman uses no ammunition, so the slot that held the archer's stack of 200 stays empty.
  EXPECT_FALSE(low.equipment.contains(6));
}

}  // namespace
}  // namespace quill::sim::testing
