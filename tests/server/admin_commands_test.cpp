// Administrator commands typed as chat and sent through the shard's facade:
// what each changes in the world, its answer, its usage refusals, and the
// refusal every command gives a player without the server-set right.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "imports/creature_balance.h"
#include "items/item_fixture.h"
#include "sim/map/floor_features.h"
#include "sim/party/party_authority.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_catalog.h"
#include "sim/server/admin_command_authority.h"
#include "sim/server/shard_world.h"

namespace quill::sim::testing {
namespace {

// A world with three characters in one row of floor 1: ada, the administrator, at (5, 5), bram at
// (10, 5) and cara at (14, 5). Tests type a line with say and then inspect the returned events and
// the world. The creature and teleport stone catalogs are static, so they outlive a test and are
// loaded and emptied around each one.
class AdminFacade : public ItemCatalogTest {
 protected:
  // The base class is set up first, and ada already exists here because the fixture's members are
  // built before SetUp runs.
  void SetUp() override {
    ItemCatalogTest::SetUp();
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(
        R"({"creatures": [{"id": 40, "class_name": "colossus", "display_name": "Colossus", "hp": 200}]})"));
    TeleportStoneCatalog::loadFromFloorJsonList(nlohmann::ordered_json::parse(R"([
      {"id": 101, "teleportStones": [{"id": "quill_gate", "x": 3, "y": 3}, {"id": "quill_dock", "x": 9, "y": 3}]},
      {"id": 201, "teleportStones": [{"id": "kemet_oasis", "x": 5, "y": 5}]}])"));
    ShardWorld::installServerRoutes(f.harness.sim());
    // A floor whose tiles (1, 3) and (3, 3) are cells walled in on every side.
    const CachedFloorMap cell = drawnFloor({"#####", "#...#", "#####", "#.#.#", "#####"});
    // The floor goes to both collision and authority, so that walking checks and the world's own
    // floor lookup agree on the same walls.
    f.harness.world().collision.registerFloor(2, cell, {});
    f.harness.world().authority.registerFloor(2, cell, {});
    admin().isAdmin = true;
    f.add("bram", 10, 5).name = "Bram";
    f.add("cara", 14, 5).name = "Cara";
  }
  // Undoes SetUp in reverse, with the base class last, so that no stone or creature from here
  // shows up in another test that uses the same static catalogs.
  void TearDown() override {
    TeleportStoneCatalog::clear();
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": []})"));
    ItemCatalogTest::TearDown();
  }
  HeadlessActor& admin() { return *f.harness.world().actorState("ada"); }
  // The id must belong to a character in the world, since the result is dereferenced at once. The
  // test of an unknown id therefore goes through say and not through this lookup.
  HeadlessActor& actor(const std::string& id) { return *f.harness.world().actorState(id); }
  HeadlessDungeonState& world() { return f.harness.world(); }
  // Submits the line as ordinary "say" chat, so a command is recognised by its text alone, and
  // returns the events that this one submit produced.
  std::vector<SimEvent> say(const std::string& line, const std::string& who = "ada") {
    return f.harness.submit(ChatIntent{who, "say", line});
  }
  static std::string refusal(const std::vector<SimEvent>& events) {
    if (events.size() == 1) {
      if (const auto* r = events[0].as<ChatRejectedEvent>()) return r->reason;
    }
    return "<none>";
  }
  static std::string answer(const std::vector<SimEvent>& events) {
    const auto done = eventsOf<AdminCommandAppliedEvent>(events);
    return done.size() == 1 ? done[0].message : "<none>";
  }

  // f has to stand before ada: members are initialised in the order of declaration, and ada is
  // bound to the character that f.add returns.
  FacadeWorld f;
  HeadlessActor& ada = f.add("ada", 5, 5);
};

// The lines cover the commands with arguments that mostly would work, so the refusal must come
// from the missing right. The checks after the loop look for traces that a command might leave
// before refusing.
TEST_F(AdminFacade, EveryCommandRefusesAPlayerWithoutTheRightAndChangesNothing) {
  HeadlessActor& bram = actor("bram");
  const char* lines[] = {"/item 288 5",       "/item 'Iron Sword'",   "/rites",      "/monster 40",
                         "/unlockwarps",      "/tpplayer Cara 3 3 1", "/tpto Cara",  "/time night",
                         "/rain start quill", "/activityclear",       "/tp 3 3 1",   "/where",
                         "/levelup 3",        "/invisible",           "/nightreign", "/questline mainland 2",
                         "/skins",            "/forgekit 3"};
  // Clock origin and stones are copied before the loop, as both may be non-empty in a new world
  // and cannot be compared with a fixed value.
  const std::int64_t originBefore = world().dayNight().originMs();
  const std::vector<std::string> stonesBefore = bram.discoveredTeleportStoneIds;
  for (const char* line : lines) {
    EXPECT_EQ(refusal(say(line, "bram")), "admin_only") << line;
    // Upper case and stray blanks make no difference to the check.
    EXPECT_EQ(refusal(say(std::string("  ") + line, "bram")), "admin_only") << line;
  }
  EXPECT_TRUE(bram.inventory.empty());
  EXPECT_TRUE(bram.forgeCodex.empty());
  EXPECT_TRUE(bram.forgeSkins.empty());
  EXPECT_TRUE(bram.questLog.empty());
  EXPECT_EQ(bram.discoveredTeleportStoneIds, stonesBefore);
  EXPECT_EQ(bram.tileX(), 10);
  EXPECT_EQ(actor("cara").tileX(), 14);
  EXPECT_EQ(world().monsters.size(), 0u);
  EXPECT_EQ(world().dayNight().originMs(), originBefore);
  EXPECT_FALSE(world().weather().isRaining("mainland"));
  // "/commands" answers everyone, a player with what a player may type only.
  const std::string list = answer(say("/commands", "bram"));
  EXPECT_NE(list.find("/y "), std::string::npos) << list;
  EXPECT_NE(list.find("administrators"), std::string::npos) << list;
  // The chat's own commands are named, each as the chat reads it.
  EXPECT_NE(list.find("/w NAME TEXT"), std::string::npos) << list;
  for (const char* line : {"/invite NAME", "/kick NAME", "/leave", "/accept", "/decline"}) {
    EXPECT_NE(list.find(line), std::string::npos) << line << " in " << list;
    EXPECT_TRUE(parsePartyChatCommand(line).has_value()) << line;
  }
  // find matches parts of words, so "/tp" also rules out /tpplayer and /tpto.
  for (const char* word : {"/item", "/monster", "/tp", "/time", "/levelup"}) {
    EXPECT_EQ(list.find(word), std::string::npos) << word << " in " << list;
  }
  // A character the world does not hold is told so, not served.
  EXPECT_EQ(refusal(say("/item 288", "ghost")), "admin_no_actor");
  // A line that only starts with a slash is no command and goes out as chat.
  EXPECT_EQ(eventsOf<ChatEvent>(say("/dance")).size(), 1u);
}

// A line of the wrong shape gets its command's usage code, while a well-formed line that names
// something missing or impossible gets a code of its own. So "/monster goblin" is a usage error,
// as an id must be a number, and "/monster 999" is an unknown creature, as the catalog holds only
// id 40.
TEST_F(AdminFacade, BadArgumentsGetTheirCommandsUsageOrFailureCode) {
  // Starting from an empty bag lets the check at the end show that no refused /item line granted
  // anything.
  ada.inventory.clear();
  struct Case {
    const char* line;
    const char* reason;
  };
  // An element is accepted for a wand only: 900 with "water" fails as an unknown element, 400 with
  // "fire" because it is no wand. Counts of 0 and 10001 are out of range, as are hours of 24 and
  // -1. An opening quote without its partner is a usage error and is not read as part of a name.
  const Case cases[] = {
      {"/item", "admin_item_usage"},
      {"/item sword", "admin_item_usage"},
      {"/item 288 0", "admin_item_usage"},
      {"/item 288 10001", "admin_item_usage"},
      {"/item 900 1 water", "admin_item_usage"},
      {"/item 900 1 fire extra", "admin_item_usage"},
      {"/item 'Iron Sword", "admin_item_usage"},
      {"/item 4242", "admin_item_unknown"},
      {"/item 'Nothing Such' 2", "admin_item_unknown_name"},
      {"/item 400 1 fire", "admin_item_not_wand"},
      {"/rites all", "admin_rites_usage"},
      {"/skins all", "admin_skins_usage"},
      {"/forgekit", "admin_forgekit_usage"},
      {"/forgekit 0", "admin_forgekit_usage"},
      {"/forgekit 9", "admin_forgekit_usage"},
      {"/forgekit dust", "admin_forgekit_usage"},
      {"/forgekit 3 runes", "admin_forgekit_usage"},
      {"/monster", "admin_monster_usage"},
      {"/monster goblin", "admin_monster_usage"},
      {"/monster 999", "admin_monster_unknown"},
      {"/unlockwarps now", "admin_unlockwarps_usage"},
      {"/tpplayer Bram 3 3", "admin_tpplayer_usage"},
      {"/tpplayer Bram x 3 1", "admin_tpplayer_usage"},
      {"/tpplayer Nobody 3 3 1", "unknown_player"},
      {"/tpplayer Bram 3 3 77", "admin_tp_unknown_floor"},
      {"/tpplayer Bram 0 0 1", "admin_tp_blocked"},
      {"/tpto", "admin_tpto_usage"},
      {"/tpto Bram Cara Ada", "unknown_player"},    // no "Cara Ada", no "Bram Cara"
      {"/tpto a b c d e f g", "admin_tpto_usage"},  // more than two names of three words
      {"/tpto 'Bram", "admin_tpto_usage"},
      {"/tpplayer 'Bram 3 3 1", "admin_tpplayer_usage"},
      {"/levelup 'Bram 2", "admin_levelup_usage"},
      {"/tpto Nobody", "unknown_player"},
      {"/tpto Bram Nobody", "unknown_player"},
      {"/tpto Ada", "unknown_player"},  // never next to oneself
      {"/time noon", "admin_time_usage"},
      {"/time 24", "admin_time_usage"},
      {"/time -1", "admin_time_usage"},
      {"/time 6 30", "admin_time_usage"},
      {"/rain pour", "admin_rain_usage"},
      {"/rain start quill now", "admin_rain_usage"},
      {"/rain start kemet", "admin_rain_land"},
      {"/rain", "admin_rain_land"},  // floor 1 lies in no land that rains
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(say(c.line)), c.reason) << c.line;
  EXPECT_TRUE(ada.inventory.empty());
  EXPECT_EQ(world().monsters.size(), 0u);
}

// Draughts stack, so five of them make one loot event and one bag row with a count of 5. Swords do
// not, so two of them make two events and two rows. Command words, item names and elements are
// matched without regard to case.
TEST_F(AdminFacade, ItemGrantsStacksUnitsWandsAndCoinsOrNothingWhenTheBagIsFull) {
  ada.inventory.clear();
  ada.gold = 10;
  const auto draughts = say("/item 288 5");
  ASSERT_EQ(eventsOf<LootGrantedEvent>(draughts).size(), 1u);
  EXPECT_EQ(answer(draughts), "Granted 5 x Small Healing Draught.");
  const auto swords = say("/ITEM 'iron sword' 2");
  EXPECT_EQ(eventsOf<LootGrantedEvent>(swords).size(), 2u);
  const auto wand = say("/item 900 1 Fire");
  EXPECT_EQ(answer(wand), "Granted 1 x Ember Wand (fire).");
  // Five draughts, two swords and one wand fill 1 + 2 + 1 = 4 rows; the size is asserted first
  // because the rows are then read by index.
  ASSERT_EQ(ada.inventory.size(), 4u);
  EXPECT_EQ(ada.inventory[0].itemClassId, kHealthDraught);
  EXPECT_EQ(ada.inventory[0].count, 5);
  EXPECT_EQ(ada.inventory[1].itemClassId, kSword);
  EXPECT_EQ(ada.inventory[2].itemClassId, kSword);
  EXPECT_EQ(ada.inventory[3].attackElement, "fire");
  // Coins become gold at their metal's worth and take no bag slot.
  const auto coins = say("/item 2155 3");
  // Three coins at 100 gold each are 300, which with the 10 held before makes 310.
  EXPECT_EQ(answer(coins), "Granted 3 x Platinum Coin, 300 gold.");
  EXPECT_EQ(ada.gold, 310);
  EXPECT_EQ(ada.inventory.size(), 4u);
  // A grant that does not fit whole is not made at all.
  while (static_cast<std::int64_t>(ada.inventory.size()) < world().bagCapacity(ada)) {
    // The bag is filled to the capacity the world reports, not to a fixed number, so the refusal
    // below comes from the lack of room whatever that capacity is.
    ada.inventory.push_back(entry(kTrinket));
  }
  EXPECT_EQ(refusal(say("/item 400")), "admin_item_no_room");
  EXPECT_EQ(static_cast<std::int64_t>(ada.inventory.size()), world().bagCapacity(ada));
}

TEST_F(AdminFacade, RitesFillTheCodexAndUnlockWarpsKnowsEveryStone) {
  ada.forgeCodex = {};
  const auto rites = say("/rites");
  const auto codex = eventsOf<ForgeCodexEvent>(rites);
  ASSERT_EQ(codex.size(), 1u);
  // The test catalog has the single recipe kRecipe, so the full codex has one entry.
  // learnedRecipeId stays 0 although an entry was added, as the event restates the whole codex.
  EXPECT_EQ(codex[0].recipeIds, std::vector<std::int64_t>{kRecipe});
  EXPECT_EQ(codex[0].learnedRecipeId, 0);
  EXPECT_TRUE(ada.forgeCodex.contains(kRecipe));
  EXPECT_EQ(answer(rites), "Your codex holds all 1 patterns and rites.");

  // One of the three stones from SetUp is known beforehand, so the command unlocks 2 and reports 3
  // in all. The ids come back in alphabetical order, not in the order of the floors or of
  // discovery.
  ada.discoveredTeleportStoneIds = {"quill_dock"};
  const auto warps = say("/unlockwarps");
  const auto state = eventsOf<TeleportStoneStateEvent>(warps);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].discoveredStoneIds, (std::vector<std::string>{"kemet_oasis", "quill_dock", "quill_gate"}));
  EXPECT_EQ(answer(warps), "Unlocked 2 teleport stones; you know all 3.");
  EXPECT_EQ(ada.discoveredTeleportStoneIds.size(), 3u);
}

// The test catalog makes no skin line, so the set is restated as it is; a
// look the administrator already held is kept.
TEST_F(AdminFacade, SkinsRestateTheWholeSetOfUnlockedLooks) {
  ada.forgeSkins = {300123};
  const auto done = say("/skins");
  const auto skins = eventsOf<ForgeSkinsEvent>(done);
  ASSERT_EQ(skins.size(), 1u);
  EXPECT_EQ(skins[0].actorId, "ada");
  // unlocked counts newly added looks only, so it is 0 here although the set is not empty.
  EXPECT_EQ(skins[0].unlocked, 0);
  EXPECT_EQ(skins[0].skins, std::vector<std::int64_t>(ada.forgeSkins.begin(), ada.forgeSkins.end()));
  EXPECT_TRUE(ada.forgeSkins.contains(300123));
  // The answer is matched by a fragment, which leaves the numbers in the sentence out of the
  // check.
  EXPECT_NE(answer(done).find("forge skins; you hold all"), std::string::npos) << answer(done);
}

TEST_F(AdminFacade, MonsterSpawnsBesideTheAdministratorWhereThereIsRoom) {
  const auto spawned = say("/monster 40");
  const auto snapshots = eventsOf<EntitySnapshotEvent>(spawned);
  ASSERT_EQ(snapshots.size(), 1u);
  // Looking the monster up by the id from the event ties what clients are told to what the world
  // really holds.
  const HeadlessMonsterSnapshot* m = world().monster(snapshots[0].entityId);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->creatureId, 40);
  EXPECT_EQ(m->floorId, 1);
  // The larger of the two axis distances is 1 for the eight surrounding tiles, diagonals included,
  // and 0 for her own tile, so this rules out both a distant spawn and one on top of her.
  EXPECT_EQ(std::max(std::abs(m->tileX() - 5), std::abs(m->tileY() - 5)), 1);
  EXPECT_EQ(answer(spawned), "Spawned Colossus (entity " + std::to_string(m->entityId) + ") next to you.");
  // Walled in on every side: nowhere to put it.
  ada.floorId = 2;
  ada.x = 16;
  ada.y = 48;
  // Writing floorId, x and y directly bypasses the occupancy map. Without this call it would still
  // hold her at (5, 5) on floor 1.
  world().syncActorOccupancy("ada");
  EXPECT_EQ(refusal(say("/monster 40")), "admin_monster_no_tile");
  EXPECT_EQ(world().monsters.size(), 1u);
}

TEST_F(AdminFacade, MonstersFillTheTilesBesideTheAdministratorFrontAndSidesFirstAndNeverHerOwn) {
  // The administrator stands at (5, 5) in an open room.
  const std::vector<TileXY> expected = {{6, 5}, {4, 5}, {5, 6}, {6, 6}, {4, 6}, {5, 4}, {6, 4}, {4, 4}};
  for (const TileXY& tile : expected) {
    const auto snapshots = eventsOf<EntitySnapshotEvent>(say("/monster 40"));
    ASSERT_EQ(snapshots.size(), 1u) << tile.x << "," << tile.y;
    const HeadlessMonsterSnapshot* m = world().monster(snapshots[0].entityId);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->tileX(), tile.x);
    EXPECT_EQ(m->tileY(), tile.y);
  }
  // Eight monsters fill the ring, so a ninth finds no tile. It must be refused rather than placed
  // on her own tile or further away.
  EXPECT_EQ(refusal(say("/monster 40")), "admin_monster_no_tile");
  EXPECT_EQ(*world().occupancy.occupantAt(1, 5, 5), "ada");
}

TEST_F(AdminFacade, MonstersChasingTheAdministratorNeverStepOntoHerTileWhileSheLives) {
  // The hit points are so high that she outlives the whole chase; a dead administrator would end
  // the rule under test, which holds while she lives.
  ada.maxHp = 1'000'000'000;
  ada.hp = ada.maxHp;
  // rfind with position 0 tests whether the answer starts with the given text, as the entity id
  // behind it varies.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(answer(say("/monster 40")).rfind("Spawned Colossus", 0), 0u);
  std::int64_t seq = 0;
  int shared = 0, steps = 0, hits = 0;
  // 1200 ticks of 0.05 seconds are one minute of play. A step is tried every 8 ticks, or 0.4
  // seconds.
  for (int tick = 0; tick < 1200; ++tick) {
    // She walks up and down the room (they spawned at her sides and below),
    // so they keep following her.
    if (tick % 8 == 0) {
      // The direction flips every 120 ticks, so she makes 15 tries upwards, then 15 downwards,
      // starting upwards because -1 lowers the row.
      const std::int64_t dir = (tick / 120) % 2 == 0 ? -1 : 1;
      // The starting tile is read anew for each intent, because a blocked step leaves her where
      // she was. moveSeq rises with every intent, accepted or not, while steps counts only those
      // answered by a MoveStartedEvent.
      const auto moved = f.harness.submit(MoveStartIntent{.actorId = "ada", .floorId = 1, .fromX = ada.tileX(),
                                                          .fromY = ada.tileY(), .dirX = 0, .dirY = dir,
                                                          .speed = 0.0, .moveSeq = ++seq});
      steps += static_cast<int>(eventsOf<MoveStartedEvent>(moved).size());
    }
    for (const auto& hit : eventsOf<ActorDamagedEvent>(f.harness.tick(0.05))) hits += hit.actorId == "ada";
    ASSERT_GT(ada.hp, 0);
    // Checked on every tick and not once at the end, since a monster could share her tile for a
    // moment and move on.
    world().monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
      if (m->alive && m->floorId == ada.floorId && m->tileX() == ada.tileX() && m->tileY() == ada.tileY()) ++shared;
    });
    // Occupancy is compared with her own position as well: a monster that took over the entry for
    // her tile would show up here even if its coordinates said otherwise.
    const std::string* holder = world().occupancy.occupantAt(1, ada.tileX(), ada.tileY());
    ASSERT_NE(holder, nullptr) << "tick " << tick;
    EXPECT_EQ(*holder, "ada") << "tick " << tick;
  }
  EXPECT_EQ(shared, 0);
  EXPECT_GE(steps, 3) << "she must have walked for the chase to mean anything";
  int followed = 0;
  world().monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    // The three monsters began on rows 5 and 6, so one above row 5 and within two tiles of her
    // must have walked after her.
    followed += m->tileY() < 5 && std::max(std::abs(m->tileX() - ada.tileX()), std::abs(m->tileY() - ada.tileY())) <= 2;
  });
  EXPECT_GT(followed, 0) << "they followed her up the room";
  EXPECT_GT(hits, 0) << "they reached her and hit her";
}

TEST_F(AdminFacade, ATeleportOntoAnNpcOrAMonsterIsRefusedAndBesideItIsTaken) {
  // An NPC is entered in the occupancy map under "npc:" and its id, which keeps it apart from a
  // character with the same id.
  world().registerNpc(HeadlessNpcSnapshot{.id = "forge_keeper", .floorId = 1, .tileX = 8, .tileY = 8});
  const auto spawned = eventsOf<EntitySnapshotEvent>(say("/monster 40"));
  ASSERT_EQ(spawned.size(), 1u);
  const HeadlessMonsterSnapshot* m = world().monster(spawned[0].entityId);
  ASSERT_NE(m, nullptr);
  // The target is built from the tile the monster really got, so this test does not depend on the
  // spawn order.
  const std::string onMonster = "/tp " + std::to_string(m->tileX()) + " " + std::to_string(m->tileY()) + " 1";
  // Both elements must be std::string, since the braces of a range-based for need one common type
  // to deduce the list. A refused teleport has to leave her at (5, 5), and the reason is the same
  // as for a wall.
  for (const std::string& line : {std::string("/tp 8 8 1"), onMonster}) {
    EXPECT_EQ(refusal(say(line)), "admin_tp_blocked") << line;
    EXPECT_EQ(ada.tileX(), 5) << line;
    EXPECT_EQ(ada.tileY(), 5) << line;
  }
  EXPECT_EQ(*world().occupancy.occupantAt(1, 8, 8), "npc:forge_keeper");
  EXPECT_EQ(answer(say("/tp 8 7 1")), "Teleported to 8, 7 on floor 1.");
  EXPECT_EQ(ada.tileY(), 7);
  // The tile beside the NPC is taken without disturbing the NPC's own entry.
  EXPECT_EQ(*world().occupancy.occupantAt(1, 8, 8), "npc:forge_keeper");
  EXPECT_EQ(*world().occupancy.occupantAt(1, 8, 7), "ada");
}

TEST_F(AdminFacade, TeleportsMoveTheNamedCharacterThroughTheWorldsRelocation) {
  HeadlessActor& bram = actor("bram");
  // The name is typed in lower case, and the answer uses the character's own spelling.
  const auto sent = say("/tpplayer bram 7 3 1");
  const auto travel = eventsOf<TravelEvent>(sent);
  ASSERT_EQ(travel.size(), 1u);
  EXPECT_EQ(travel[0].actorId, "bram");
  EXPECT_EQ(answer(sent), "Teleported Bram to 7, 3 on floor 1.");
  EXPECT_EQ(bram.tileX(), 7);
  EXPECT_EQ(bram.tileY(), 3);
  // The occupancy map must follow the character; if only the coordinates changed, the old tile
  // would stay blocked and the new one would look free. ada, who typed the command, does not move.
  EXPECT_EQ(world().occupancy.positionOf("bram")->x, 7);
  EXPECT_EQ(ada.tileX(), 5);

  const auto beside = say("/tpto Cara");
  EXPECT_EQ(answer(beside), "Teleported next to Cara.");
  EXPECT_EQ(std::max(std::abs(ada.tileX() - 14), std::abs(ada.tileY() - 5)), 1);
  const auto sentBeside = say("/tpto Bram Cara");
  EXPECT_EQ(answer(sentBeside), "Teleported Bram next to Cara.");
  EXPECT_EQ(std::max(std::abs(bram.tileX() - 14), std::abs(bram.tileY() - 5)), 1);
  // Folds each tile into one number, such as 1304 for (13, 4), which is unique while rows stay
  // below 100. Both characters now stand beside Cara, so the second teleport had to choose another
  // free tile than the first.
  EXPECT_NE(bram.tileX() * 100 + bram.tileY(), ada.tileX() * 100 + ada.tileY());

  // Nobody can be put beside a character in a one-tile cell, nor move dead.
  HeadlessActor& cara = actor("cara");
  cara.floorId = 2;
  // Pixel (48, 48) is tile (3, 3), the other closed cell of floor 2, where Cara has no free
  // neighbour. The occupancy map has to be told because her position was written directly.
  cara.x = 48;
  cara.y = 48;
  world().syncActorOccupancy("cara");
  EXPECT_EQ(refusal(say("/tpto Cara")), "admin_tpto_no_tile");
  bram.hp = 0;
  // The tile (3, 3) on floor 1 is given with valid arguments, so the refusal comes from the death
  // of the one to be moved. The same holds for /tpto, where the target is alive.
  EXPECT_EQ(refusal(say("/tpplayer Bram 3 3 1")), "admin_tp_dead");
  EXPECT_EQ(refusal(say("/tpto Bram Ada")), "admin_tp_dead");
}

TEST_F(AdminFacade, CommandsNameCharactersOfSeveralWordsPlainOrQuoted) {
  f.add("bea", 20, 5).name = "Bea Quill";
  f.add("tom", 26, 5).name = "Old Tom Reed";
  HeadlessActor& bea = actor("bea");
  HeadlessActor& tom = actor("tom");
  HeadlessActor& bram = actor("bram");
  // Beside means a distance of exactly 1 on the larger axis and the same floor; without the floor
  // check, equal coordinates on two floors would pass.
  const auto besideOf = [](const HeadlessActor& mover, const HeadlessActor& target) {
    return std::max(std::abs(mover.tileX() - target.tileX()), std::abs(mover.tileY() - target.tileY())) == 1 &&
           mover.floorId == target.floorId;
  };
  struct Case {
    const char* line;
    const char* answer;
    const char* mover;
    const char* target;
  };
  // Without quotes the words are split wherever both parts are names of characters: "Old Tom Reed
  // Bea Quill" can only be three words and two. Quotes fix the border by hand, and a run of blanks
  // inside them counts as one. Upper and lower case do not matter.
  const Case cases[] = {
      {"/tpto Bea Quill", "Teleported next to Bea Quill.", "ada", "bea"},
      {"/tpto 'Old Tom Reed'", "Teleported next to Old Tom Reed.", "ada", "tom"},
      {"/tpto \"bea  quill\"", "Teleported next to Bea Quill.", "ada", "bea"},
      {"/tpto Bram Bea Quill", "Teleported Bram next to Bea Quill.", "bram", "bea"},
      {"/tpto Old Tom Reed Bea Quill", "Teleported Old Tom Reed next to Bea Quill.", "tom", "bea"},
      {"/tpto 'Bea Quill' Cara", "Teleported Bea Quill next to Cara.", "bea", "cara"},
      {"/tpto Bea Quill 'Old Tom Reed'", "Teleported Bea Quill next to Old Tom Reed.", "bea", "tom"},
  };
  // The rows share one world and build on each other. Bea is moved beside Cara and then beside
  // Tom, so each row is checked against where the target stands at that moment.
  for (const Case& c : cases) {
    EXPECT_EQ(answer(say(c.line)), c.answer) << c.line;
    EXPECT_TRUE(besideOf(actor(c.mover), actor(c.target))) << c.line;
  }
  const auto sent = say("/tpplayer Bea Quill 7 3 1");
  EXPECT_EQ(answer(sent), "Teleported Bea Quill to 7, 3 on floor 1.");
  EXPECT_EQ(bea.tileX(), 7);
  EXPECT_EQ(bea.tileY(), 3);
  const std::int64_t before = world().levelOf(tom);
  // The answer is stored before levelOf is asked again, so the expected text is built from the
  // level after the raise. The number itself is not fixed here, only that it rose.
  const std::string raised = answer(say("/levelup 'Old Tom Reed' 2"));
  EXPECT_EQ(raised, "Old Tom Reed is now level " + std::to_string(world().levelOf(tom)) + ".");
  EXPECT_GT(world().levelOf(tom), before);
  // Half a name is no name, and one word of a name does not stand for it.
  EXPECT_EQ(refusal(say("/tpto Bea")), "unknown_player");
  EXPECT_EQ(refusal(say("/tpto Quill Bram")), "unknown_player");
  EXPECT_EQ(bram.floorId, 1);
}

TEST_F(AdminFacade, TimeMovesTheWorldsClockAndRainTurnsTheNamedLands) {
  const auto night = say("/time night");
  const auto clock = eventsOf<DayNightClockEvent>(night);
  ASSERT_EQ(clock.size(), 1u);
  EXPECT_EQ(clock[0].originMs, world().dayNight().originMs());
  // At 22:00 night is complete, so the factor is exactly 1, and at 12:00 it is exactly 0.
  EXPECT_EQ(world().dayNight().nightFactor(), 1.0);
  EXPECT_EQ(answer(night), "World time set to 22:00.");
  // Hours may be fractions: 6.5 is half past six. Without an argument the command only tells the
  // time and sets nothing.
  EXPECT_EQ(answer(say("/time 6.5")), "World time set to 06:30.");
  // The hour is compared with a tolerance because it is worked out in floating point from the
  // clock's origin.
  EXPECT_NEAR(world().dayNight().inWorldHour(), 6.5, 1e-6);
  EXPECT_EQ(answer(say("/time")), "World time is 06:30.");
  EXPECT_EQ(answer(say("/time day")), "World time set to 12:00.");
  EXPECT_EQ(world().dayNight().nightFactor(), 0.0);

  const auto rain = say("/rain start quill");
  const auto turned = eventsOf<LandWeatherEvent>(rain);
  ASSERT_EQ(turned.size(), 1u);
  // The typed place name leads to a land: "quill" stands for the land with the id mainland, whose
  // shown name is Quill Watch. Events carry the id and answers the shown name.
  EXPECT_EQ(turned[0], (LandWeatherEvent{"mainland", true}));
  EXPECT_TRUE(world().weather().isRaining("mainland"));
  // 900 seconds are the 15 minutes that the answer announces.
  EXPECT_NEAR(world().weather().secondsToTurn("mainland"), 900, 1e-9);
  EXPECT_EQ(answer(rain), "Rain falls in Quill Watch for 15 minutes.");
  EXPECT_EQ(eventsOf<LandWeatherEvent>(say("/rain start hallowmere")).size(), 1u);
  EXPECT_TRUE(world().weather().isRaining("vozavuzovo"));
  // Only the lands that were raining turn.
  const auto stop = say("/rain stop all");
  // Two lands were raining, so two events go out, while the answer names all three lands the order
  // was given for.
  EXPECT_EQ(eventsOf<LandWeatherEvent>(stop).size(), 2u);
  EXPECT_EQ(answer(stop), "Rain stops in Quill Watch, Vozavuzovo and Niflheim.");
  EXPECT_TRUE(world().weather().rainingLands().empty());
  // Standing in a land that rains, the land may be left out.
  ada.floorId = 101;
  EXPECT_EQ(eventsOf<LandWeatherEvent>(say("/rain")).size(), 1u);
  EXPECT_TRUE(world().weather().isRaining("mainland"));
}

TEST_F(AdminFacade, ActivityClearForgetsTheGiversStartsAndCommandsListsWhatRuns) {
  ada.activityStartedAtByGiver.insert_or_assign("dezodu", f.clock.now());
  const auto cleared = say(" /ActivityClear ");
  // A single event is expected, so this command confirms itself with its own event and sends no
  // text answer beside it.
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(*cleared[0].as<DezoduActivityCooldownClearedEvent>(), DezoduActivityCooldownClearedEvent{"ada"});
  EXPECT_TRUE(ada.activityStartedAtByGiver.empty());
  // bram is given a start time first, so that the refusal has something to protect: an empty map
  // would look the same after a wrongful clear.
  actor("bram").activityStartedAtByGiver.insert_or_assign("dezodu", f.clock.now());
  EXPECT_EQ(refusal(say("/activityclear", "bram")), "admin_only");
  EXPECT_FALSE(actor("bram").activityStartedAtByGiver.empty());

  const std::string list = answer(say("/commands"));
  for (const char* word : {"/item", "/rites", "/skins", "/monster", "/unlockwarps", "/tpplayer", "/tpto", "/time",
                           "/rain", "/activityclear", "/arenaclear", "/forgekit"}) {
    EXPECT_NE(list.find(word), std::string::npos) << word;
  }
}

// Story lines of our own: a mainland line whose second step is a lore hunt,
// a quest that another one displaces in the line, a gated third step and a
// fourth with nothing to give; a one-quest line by its giver alone; and a
// quill line of two sword rewards for the bag-room rules.
class AdminQuestLine : public AdminFacade {
 protected:
  // The base comes first because it makes ada an administrator; the quest catalog is static, like
  // the others, and is cleared again in TearDown.
  void SetUp() override {
    AdminFacade::SetUp();
    // Order within a line comes from requiresCompletedQuestId. m2_old and m2 both name m1 as
    // predecessor, and m2 takes the place. k1 has no arc, so its giver alone assigns it to a line.
    // The two sword rewards of q1 and q2 each need a bag slot of their own.
    QuestCatalog::loadFromJsonString(R"({"quests": [
      {"id": "m1", "title": "First Watch", "board": "quest", "arc": "mainland", "objective": "kill",
       "targetClassNames": ["rat"], "count": 6, "rewardExperience": 40},
      {"id": "m2_old", "title": "Displaced", "board": "quest", "arc": "mainland", "requiresCompletedQuestId": "m1",
       "rewardGold": 1},
      {"id": "m_side", "title": "Errand", "board": "side", "arc": "mainland", "rewardGold": 1},
      {"id": "m2", "title": "The Old Well", "board": "quest", "arc": "mainland", "objective": "investigate",
       "targetLoreIds": ["old_well"], "count": 1, "requiresCompletedQuestId": "m1", "rewardGold": 25},
      {"id": "m3", "title": "The Captain", "board": "quest", "arc": "mainland", "requiresCompletedQuestId": "m2",
       "requiresFlags": ["met.captain"], "minimumLevel": 50, "rewardExperience": 5},
      {"id": "m4", "title": "Empty Hands", "board": "quest", "arc": "mainland", "requiresCompletedQuestId": "m3"},
      {"id": "k1", "title": "Sand Letters", "board": "quest", "giver": "neferkhet", "rewardGold": 3},
      {"id": "q1", "title": "Blade One", "board": "quest", "arc": "quill", "rewardStacks": [{"itemClassId": 400, "count": 1}]},
      {"id": "q2", "title": "Blade Two", "board": "quest", "arc": "quill", "requiresCompletedQuestId": "q1",
       "rewardStacks": [{"itemClassId": 400, "count": 1}]},
      {"id": "q3", "title": "Blade Three", "board": "quest", "arc": "quill", "requiresCompletedQuestId": "q2",
       "rewardGold": 1}]})");
  }
  void TearDown() override {
    QuestCatalog::clear();
    AdminFacade::TearDown();
  }
  static std::vector<std::string> ids(const std::vector<const QuestBalanceEntry*>& chain) {
    std::vector<std::string> out;
    for (const QuestBalanceEntry* q : chain) out.push_back(q->id);
    return out;
  }
};

TEST_F(AdminQuestLine, ALinesChainFollowsItsPredecessorsAndLeavesSideQuestsOut) {
  EXPECT_EQ(ids(Chronicle::chain("mainland")), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
  EXPECT_EQ(ids(Chronicle::chain("kemet")), (std::vector<std::string>{"k1"}));  // by its giver
  // A known line without quests gives an empty chain and not an error.
  EXPECT_TRUE(Chronicle::chain("heartborn").empty());
}

TEST_F(AdminQuestLine, QuestLineCompletesTheStepsBeforeAndTakesUpTheChosenOne) {
  // Taken before the run, since the fixture does not fix the starting amounts and the checks below
  // compare the gain.
  const std::int64_t goldBefore = ada.gold, experienceBefore = ada.experience;
  const auto events = say("/questline mainland 3");
  EXPECT_EQ(answer(events), "Quest line mainland at step 3, \"The Captain\": 2 quests completed.");
  // The flags those quests stand for come first, in one event.
  const auto flags = eventsOf<StoryFlagsEvent>(events);
  ASSERT_FALSE(flags.empty());
  // One flag comes from m2, whose hunt looks for old_well and is recorded as lore.old_well, and
  // the other is the flag that m3 requires. Both must be set before the quests are worked through,
  // as a missing flag would block the hunt or the gate.
  EXPECT_EQ(flags[0].flags, (std::vector<std::string>{"lore.old_well", "met.captain"}));
  EXPECT_TRUE(events.front().is<StoryFlagsEvent>());
  // Step 3 means that m1 and m2 are accepted and turned in while m3 is only accepted: two rewards,
  // three acceptances.
  EXPECT_EQ(eventsOf<QuestRewardEvent>(events).size(), 2u);
  EXPECT_EQ(eventsOf<QuestAcceptedEvent>(events).size(), 3u);
  EXPECT_TRUE(ada.questLog.get("m1")->completed);
  EXPECT_TRUE(ada.questLog.get("m2")->completed);
  EXPECT_TRUE(ada.questLog.get("m3")->accepted);  // its level and giver waived
  EXPECT_EQ(ada.questLog.get("m2_old"), nullptr);
  EXPECT_TRUE(ada.storyFlag("met.captain"));
  // The rewards are the quests' own, as if they had been played.
  EXPECT_EQ(ada.gold, goldBefore + 25);
  EXPECT_EQ(ada.experience, experienceBefore + 40);

  // On to the end: the third is turned in; the fourth has nothing to give,
  // so the run stops there and leaves no entry for it.
  const auto rest = say("/questline mainland 5");
  EXPECT_EQ(answer(rest),
            "Quest line mainland stopped at \"Empty Hands\" (1 quest completed): This quest has no reward to claim.");
  EXPECT_TRUE(ada.questLog.get("m3")->completed);
  EXPECT_EQ(ada.questLog.get("m4"), nullptr);
  EXPECT_TRUE(eventsOf<QuestAcceptedEvent>(rest).empty());  // the third was already taken up
  EXPECT_EQ(answer(say("/questline kemet 2")), "Quest line kemet finished: 1 quest completed.");
  EXPECT_TRUE(ada.questLog.get("k1")->completed);
}

TEST_F(AdminQuestLine, RewardsPromisedEarlierInTheRunCountAgainstTheBag) {
  ada.inventory.clear();
  // The bag of this fixture has 25 slots, so 24 entries leave room for one sword. Both swords
  // would fit if each were checked against the bag as it was at the start, so the room has to be
  // worked out anew after each reward.
  for (int i = 0; i < 24; ++i) ada.inventory.push_back(entry(801));  // one slot left
  const auto events = say("/questline quill 3");
  EXPECT_EQ(answer(events),
            "Quest line quill stopped at \"Blade Two\" (1 quest completed): "
            "Inventory full \u2014 free some bag space to claim the reward.");
  EXPECT_TRUE(ada.questLog.get("q1")->completed);
  EXPECT_EQ(ada.questLog.get("q2"), nullptr);  // put back as it was
  EXPECT_EQ(ada.inventory.size(), 25u);        // the first sword took the last slot
}

TEST_F(AdminQuestLine, BadLinesAndStepsGetTheirCodes) {
  // The mainland line has four quests, so steps 1 to 5 are valid and 0 and 6 are not. "atlantis"
  // is no line at all, while heartborn is one with an empty chain, which puts step 2 past its end.
  const std::pair<const char*, const char*> cases[] = {
      {"/questline", "admin_questline_usage"},
      {"/questline mainland", "admin_questline_usage"},
      {"/questline mainland two", "admin_questline_usage"},
      {"/questline mainland 2 3", "admin_questline_usage"},
      {"/questline atlantis 1", "admin_questline_unknown"},
      {"/questline mainland 0", "admin_questline_step"},
      {"/questline mainland 6", "admin_questline_step"},
      {"/questline heartborn 2", "admin_questline_step"},
  };
  for (const auto& [line, code] : cases) EXPECT_EQ(refusal(say(line)), code) << line;
  EXPECT_TRUE(ada.questLog.empty());
  // The same command is valid for an administrator, so this refusal is about the right alone.
  EXPECT_EQ(refusal(say("/questline mainland 2", "bram")), "admin_only");
  EXPECT_TRUE(actor("bram").questLog.empty());
}

}  // namespace
}  // namespace quill::sim::testing
