/*
 * Opens story dungeons through intents in a prepared instance world and checks what the opener
 * pays, where everyone lands and what is left behind when the dungeon closes. An opening spends
 * the entry item, if the class asks for one, and starts a cooldown kept under the giver's id.
 * Tests that open a second dungeon first move the actor by hand and advance the shared clock. The
 * last test reads the static tables that tie dungeons to givers.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "instance_fixture.h"
#include "sim/map/floor_ids.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_catalog.h"

namespace quill::sim::testing {
namespace {

// Everything but the capacity comes from testClass. The capacity can be lowered to 1 so that a
// single player fills the instance.
DungeonClassDef storyClass(std::string id, std::int64_t capacity = 3) {
  DungeonClassDef d = testClass(std::move(id));
  d.maxCapacity = capacity;
  return d;
}

OpenInstanceIntent open(const std::string& actor, const std::string& classId) {
  // The client's pad, price and floor count are not used for a story dungeon.
  return OpenInstanceIntent{actor, classId, 5, 100, 1, 1, 9, 999};
}

TEST(StoryOpener, TheOpenerIsSentInFromWhereItStandsAndSpendsTheEntryItem) {
  InstanceWorld iw({storyClass("plague_bat_cave"), storyClass("goblin_apostate")});
  HeadlessActor& p = iw.player("p", 100, 60, 60, 1000);
  // The refusal comes before anything is built, so no shard remains after it.
  EXPECT_EQ(rejectionOf(iw.submit(open("p", "plague_bat_cave"))), "activity_item_required");
  EXPECT_TRUE(iw.world().instanceShards.empty());

  // A stack of two shows that one opening takes a single item: the entry stays with a count of 1.
  // With a stack of one, as in the next test, the entry itself disappears.
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 9655, .count = 2});
  const auto events = iw.submit(open("p", "plague_bat_cave"));
  const auto opened = eventsOf<InstanceOpenedEvent>(events);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->goldSpent, 0);
  EXPECT_EQ(p.gold, 1000);
  EXPECT_EQ(opened[0]->cityFloorId, 100);
  EXPECT_EQ(opened[0]->cityX, 60);
  EXPECT_EQ(opened[0]->cityY, 60);
  // A story dungeon has exactly the floors its class lists.
  EXPECT_EQ(opened[0]->floorIds.size(), 3u);
  const WorldInstanceShard& shard = *iw.shard(opened[0]->instanceId);
  EXPECT_EQ(p.floorId, shard.generated.entranceFloorId());
  EXPECT_EQ(p.tileX(), shard.generated.entranceStartX());
  EXPECT_EQ(eventsOf<TravelEvent>(events).size(), 1u);
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(events).size(), 1u);
  ASSERT_EQ(p.inventory.size(), 1u);
  EXPECT_EQ(p.inventory[0].count, 1);
  // The pointer is asserted before it is read, since the get gives null when no start is recorded
  // for that giver.
  ASSERT_NE(p.activityStartedAtByGiver.get("dezodu"), nullptr);
  EXPECT_EQ(*p.activityStartedAtByGiver.get("dezodu"), iw.t.clock.now());

  // The giver's activities share one cooldown, which runs out after 20 minutes.
  p.floorId = 100;
  // Positions are in pixels at 16 to a tile, so 70 * 16 = 1120 is tile 70. Floor and position are
  // written directly here, so syncActorOccupancy has to follow before the next intent.
  p.x = p.y = 70 * 16.0;
  iw.world().syncActorOccupancy("p");
  // This is another dungeon than the one just played, so the refusal shows that the cooldown
  // belongs to the giver and not to the class.
  EXPECT_EQ(rejectionOf(iw.submit(open("p", "goblin_apostate"))), "activity_cooldown");
  // 1199 seconds is one short of the 1200 in 20 minutes and is still refused. The next second
  // makes it exactly 1200, which is already allowed.
  iw.t.clock.advanceMillis(1199 * 1000);
  EXPECT_EQ(rejectionOf(iw.submit(open("p", "goblin_apostate"))), "activity_cooldown");
  iw.t.clock.advanceMillis(1000);
  EXPECT_EQ(eventsOf<InstanceOpenedEvent>(iw.submit(open("p", "goblin_apostate"))).size(), 1u);
}

TEST(StoryOpener, AFullInstanceKeepsTheJoinerOutAndItsItem) {
  InstanceWorld iw({storyClass("plague_bat_cave", 1)});
  // Both actors get the same member list, so the party is found whichever of the two asks.
  iw.ports.parties["a"] = iw.ports.parties["b"] = {"a", "b"};
  HeadlessActor& a = iw.player("a", 100, 60, 60);
  a.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 9655});
  ASSERT_EQ(eventsOf<InstanceOpenedEvent>(iw.submit(open("a", "plague_bat_cave"))).size(), 1u);
  ASSERT_TRUE(isInstanceFloorId(a.floorId));
  EXPECT_TRUE(a.inventory.empty());
  // The member stands on the pad the opener left and joins, but there is no room.
  HeadlessActor& b = iw.player("b", 100, 60, 60);
  b.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 9655});
  const auto events = iw.submit(open("b", "plague_bat_cave"));
  // An opened event alone does not mean that the actor got in: b receives one together with the
  // rejection. The item count and the single shard below show that nothing was spent and no second
  // instance was made.
  EXPECT_EQ(eventsOf<InstanceOpenedEvent>(events).size(), 1u);
  EXPECT_EQ(rejectionOf(events), "instance_full");
  EXPECT_EQ(b.floorId, 100);
  EXPECT_EQ(b.inventory.size(), 1u);
  EXPECT_EQ(iw.world().instanceShards.size(), 1u);
}

// A story dungeon that closes around its players sends them back beside its
// giver, and its loot to the giver's town; Dezodu's send them home.
TEST(StoryOpener, AClosingStoryDungeonReturnsItsPlayersToTheGiverAndItsLootToTheGiversTown) {
  InstanceWorld iw({storyClass("kemet_scarab_hive"), storyClass("plague_bat_cave")});
  iw.t.addFloor(200, openRows(140, 140));
  HeadlessActor& p = iw.player("p", 100, 60, 60);
  // The player carries nothing here, so this class opens without an entry item, unlike
  // plague_bat_cave further down.
  const auto opened = eventsOf<InstanceOpenedEvent>(iw.submit(open("p", "kemet_scarab_hive")));
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(isInstanceFloorId(p.floorId));
  BossLootChest chest;
  // The chest is looked up under this same key after the close, so moving the loot must keep its
  // key.
  chest.chestKey = iw.world().nextBossChestKey();
  chest.floorId = p.floorId;
  chest.tileX = 20;
  chest.tileY = 20;
  chest.creatureId = 900;
  chest.expiresAtSeconds = 120;
  iw.world().bossChests.insert_or_assign(chest.chestKey, chest);

  // The player is still inside when the instance closes, so the close itself has to take the actor
  // out.
  const auto closed = iw.submit(CloseInstanceIntent{"p", std::nullopt});
  const NpcCatalogEntry& neferkhet = *NpcCatalog::byId("neferkhet");
  EXPECT_EQ(p.floorId, neferkhet.floorId);
  // One tile of slack leaves room for the landing to pick a free tile next to the approach tile.
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), neferkhet.approachTileX(), neferkhet.approachTileY()), 1)
      << p.tileX() << "," << p.tileY();
  const auto travel = eventsOf<TravelEvent>(closed);
  ASSERT_EQ(travel.size(), 1u);
  EXPECT_EQ(travel[0]->floorId, 200);
  // The loot waits in Waset, the giver's town, not in the city the run began in.
  const BossLootChest* moved = iw.world().bossChests.get(chest.chestKey);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(std::tuple(moved->floorId, moved->tileX, moved->tileY), std::tuple(200, 100, 100));

  // Dezodu's activity ends at the player's home.
  p.floorId = 100;
  p.x = p.y = 60 * 16.0;
  iw.world().syncActorOccupancy("p");
  p.inventory.push_back(HeadlessInventoryEntry{.itemClassId = 9655});
  iw.t.clock.advanceMillis(1200 * 1000);
  ASSERT_EQ(eventsOf<InstanceOpenedEvent>(iw.submit(open("p", "plague_bat_cave"))).size(), 1u);
  ASSERT_TRUE(isInstanceFloorId(p.floorId));
  (void)iw.submit(CloseInstanceIntent{"p", std::nullopt});
  // The run began on floor 100, so landing on floor 101 shows that home was used and not the place
  // of opening.
  EXPECT_EQ(p.floorId, 101);
  EXPECT_LE(tileChebyshev(p.tileX(), p.tileY(), 101, 107), 1);
}

TEST(StoryOpener, TheActivityDungeonsAndTheirGivers) {
  EXPECT_TRUE(StoryDungeons::isStoryDungeon("nifl_hvergelmir"));
  EXPECT_FALSE(StoryDungeons::isStoryDungeon("shallow_cave"));
  // The prefix of a class id does not tell its giver: kemet_apep belongs to dezodu, while
  // kemet_twelfth_hour belongs to neferkhet.
  EXPECT_EQ(StoryDungeons::giverFor("kemet_apep"), "dezodu");
  EXPECT_EQ(StoryDungeons::giverFor("kemet_twelfth_hour"), "neferkhet");
  EXPECT_EQ(StoryDungeons::giverFor("nifl_wolf_den"), "sigrid");
  EXPECT_EQ(StoryDungeons::byClassId("plague_bat_cave")->entryItemId, std::optional<std::int64_t>(9655));
  // No city portal opens a story dungeon.
  EXPECT_FALSE(InstanceEntranceAuthority::placesCityEntryPortal("snowbound_pass"));
}

}  // namespace
}  // namespace quill::sim::testing
