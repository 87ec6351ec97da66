/*
 * Drives map chests through the world facade: opening one, looking into it, taking a row, storing
 * a row, and what survives a restart. A chest works when the map has its tile and the floor's zone
 * data lists its contents. What a player has done with it lives in that actor's MapChestLedger, so
 * each player sees a chest of its own. The world tests submit intents and compare the answer event
 * with the bag and the ledger. The last tests check the zone parser and the ledger's JSON form and
 * size bound without a world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>

#include "dungeon/outdoor_tiles.h"
#include "item_fixture.h"
#include "sim/items/map_chest_authority.h"
#include "sim/items/map_chest_records.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_items.h"
#include "sim/server/headless_world_sim_harness.h"

namespace quill::sim::testing {
namespace {

// The same place is written as plain numbers in kRoomZones, so the two must change together. It is
// an open tile of kOpenRoom with free floor around it for the actors to stand on.
constexpr std::int64_t kChestX = 10;
constexpr std::int64_t kChestY = 5;

// The test catalog with the chest's contents in it.
class MapChestTest : public ItemCatalogTest {
 protected:
  void SetUp() override {
    // The base fixture goes first: it creates and installs the bundle that the lines below write
    // to.
    ItemCatalogTest::SetUp();
    std::string items = kTestItems;
    // The new row goes right before the first draught. If that text were not found, find would
    // return npos and insert would throw, so a changed spelling in kTestItems fails every test of
    // this fixture.
    items.insert(items.find("{\"id\": 288"),
                 R"({"id": 342, "name": "Notched Test Axe", "kind": "weapon", "damage": 6},
  )");
    bundle->put("assets/import/items.json", items);
    bundle->clearCache();  // the bundle keeps the text it read first
    // The base fixture has already loaded a catalog without the axe. The reset drops it so that
    // the second load takes effect.
    CatalogBootstrap::reset();
    ItemImport::load();
  }
};

// What the room's zone data puts in its chest: an axe and four draughts.
constexpr const char* kRoomZones = R"({"chests": [
  {"x": 10, "y": 5, "items": [{"itemClassId": 342, "count": 1}, {"itemClassId": 288, "count": 4}]}
]})";

// The open room with a chest in its items layer (or without, to show the
// tile is needed).
CachedFloorMap openRoomWithAChest(bool chestTile) {
  CachedFloorMap map = drawnFloor(kOpenRoom);
  // Layers are indexed by row first, so y comes before x.
  if (chestTile) map.layers["items"][kChestY][kChestX] = WorldGids::kMapChest;
  return map;
}

// That room behind the facade, with the zones' contents for its chest.
struct ChestRoom : FacadeWorld {
  // The base builds the world and registers the map, and the chest contents are added afterwards.
  // Tile and contents are given separately so that a test can leave out either one.
  explicit ChestRoom(const char* zones = kRoomZones, bool chestTile = true)
      : FacadeWorld(openRoomWithAChest(chestTile)) {
    harness.world().mapChestsByFloor.insert_or_assign(1, parseMapChests(nlohmann::ordered_json::parse(zones)));
  }
  MapChestOpenedEvent open(const std::string& id, std::int64_t x = kChestX, std::int64_t y = kChestY) {
    const std::vector<SimEvent> events = harness.submit(OpenMapChestIntent{id, x, y});
    const auto opened = eventsOf<MapChestOpenedEvent>(events);
    // A failed EXPECT does not leave the function, so the empty case is handled below: calling
    // back on an empty list would be undefined. The default answer lets the caller's own checks
    // fail instead.
    EXPECT_EQ(opened.size(), 1U);
    return opened.empty() ? MapChestOpenedEvent{} : opened.back();
  }
  // Adds up the pieces over all rows of the class, so it does not matter how they are stacked. The
  // actor must have been added, since its state is used without a null check.
  [[nodiscard]] std::int64_t countOf(const std::string& id, std::int64_t classId) {
    std::int64_t n = 0;
    for (const HeadlessInventoryEntry& e : harness.world().actorState(id)->inventory) {
      if (e.itemClassId == classId) n += e.count;
    }
    return n;
  }
  // Refers to the live ledger, which later intents change. A test that compares before and after
  // needs a copy.
  [[nodiscard]] const MapChestLedger& ledgerOf(const std::string& id) {
    return harness.world().actorState(id)->openedMapChests;
  }
};

TEST_F(MapChestTest, APlayerBesideAChestTakesWhatTheZonesPutInItOnceAndAnotherPlayerFindsItsOwn) {
  ChestRoom room;
  // The first player stands two columns and one row away, which is still within reach, and the
  // second stands next to the chest.
  room.add("a", kChestX - 2, kChestY + 1);
  room.add("b", kChestX + 1, kChestY);
  const MapChestOpenedEvent first = room.open("a");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.floorId, 1);
  // The classes come in the order of the zone rows, and countOf shows that the draughts arrived as
  // four pieces.
  EXPECT_EQ(first.itemClassIds, (std::vector<std::int64_t>{342, 288}));
  EXPECT_EQ(room.countOf("a", 342), 1);
  EXPECT_EQ(room.countOf("a", 288), 4);
  EXPECT_TRUE(room.ledgerOf("a").contains(1, kChestX, kChestY));

  // The second try still gets an answer, now with a reason, and the bag counts stay as they were.
  const MapChestOpenedEvent again = room.open("a");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.reason, "already_opened");
  EXPECT_EQ(room.countOf("a", 342), 1) << "a chest gives each player its contents once";
  EXPECT_EQ(room.countOf("a", 288), 4);

  EXPECT_TRUE(room.open("b").ok);
  EXPECT_EQ(room.countOf("b", 342), 1);
  EXPECT_EQ(room.countOf("b", 288), 4);
}

TEST_F(MapChestTest, ARestartedWorldKeepsAChestEmptiedForThePlayerWhoseRecordCameBack) {
  nlohmann::ordered_json saved;
  {
    ChestRoom before;
    before.add("a", kChestX, kChestY + 1);
    ASSERT_TRUE(before.open("a").ok);
    saved = before.ledgerOf("a").toJson();
  }
  ChestRoom after;
  HeadlessActor& a = after.add("a", kChestX, kChestY + 1);
  // The restored ledger alone makes the chest count as opened. This world never gave out the axe,
  // so the count of 0 below shows that the refusal hands over nothing.
  a.openedMapChests = MapChestLedger::fromJson(saved);
  EXPECT_EQ(after.open("a").reason, "already_opened");
  EXPECT_EQ(after.countOf("a", 342), 0);
  after.add("b", kChestX + 1, kChestY);
  EXPECT_TRUE(after.open("b").ok) << "another player's record is its own";
}

// Every case but the first two taps a tile within reach, so that no_chest cannot be confused with
// too_far. Even the tap at -1, -1 is made from 1, 1, which is two tiles off.
TEST_F(MapChestTest, RefusalsTakeNothingAndRecordNothing) {
  struct Case {
    const char* name;
    const char* zones;
    bool chestTile;
    std::int64_t standX, standY, tapX, tapY;
    const char* reason;
  };
  for (const Case& c : {
           // Three tiles on one axis are too many, and so are three on both. With the two tiles
           // allowed in the test above, the reach ends at two.
           Case{"three tiles off", kRoomZones, true, kChestX + 3, kChestY, kChestX, kChestY, "too_far"},
           Case{"diagonally three off", kRoomZones, true, kChestX - 3, kChestY - 3, kChestX, kChestY, "too_far"},
           Case{"a tile the map has no chest on", kRoomZones, true, kChestX + 1, kChestY, kChestX + 1, kChestY + 1,
                "no_chest"},
           Case{"outside the map", kRoomZones, true, 1, 1, -1, -1, "no_chest"},
           // A chest tile the content gives nothing to is no chest: its
           // contents are never made up by the rule.
           Case{"a chest tile without contents in the zones", R"({"chests": []})", true, kChestX + 1, kChestY, kChestX,
                kChestY, "no_chest"},
           // Zones naming a chest the map does not place open nothing.
           Case{"contents where the map has no chest tile", kRoomZones, false, kChestX + 1, kChestY, kChestX, kChestY,
                "no_chest"},
       }) {
    ChestRoom room(c.zones, c.chestTile);
    room.add("a", c.standX, c.standY);
    const MapChestOpenedEvent refused = room.open("a", c.tapX, c.tapY);
    EXPECT_FALSE(refused.ok) << c.name;
    EXPECT_EQ(refused.reason, c.reason) << c.name;
    EXPECT_TRUE(refused.itemClassIds.empty()) << c.name;
    EXPECT_EQ(room.countOf("a", 342), 0) << c.name;
    // An entry in the ledger would mark the chest as opened, so a refusal that wrote one would
    // cost the player its contents.
    EXPECT_EQ(room.ledgerOf("a").size(), 0U) << c.name;
  }
}

TEST_F(MapChestTest, AFullBagLeavesTheChestWholeToBeOpenedWithRoom) {
  ChestRoom room;
  HeadlessActor& a = room.add("a", kChestX, kChestY + 1);
  // The loop leaves one row free. The axe and the draughts need two, so the chest is refused as a
  // whole rather than handing over the axe alone. Removing one sword frees the second row, and the
  // same open then works.
  const std::int64_t capacity = room.harness.world().bagCapacity(a);
  // Room for the axe but not for the draughts beside it: nothing is taken.
  for (std::int64_t i = 0; i + 1 < capacity; ++i) a.inventory.push_back(entry(kSword));
  const MapChestOpenedEvent full = room.open("a");
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.reason, "bag_full");
  EXPECT_EQ(room.countOf("a", 342), 0);
  EXPECT_EQ(room.countOf("a", 288), 0);
  EXPECT_EQ(room.ledgerOf("a").size(), 0U);
  a.inventory.pop_back();
  EXPECT_TRUE(room.open("a").ok);
  EXPECT_EQ(room.countOf("a", 342), 1);
  EXPECT_EQ(room.countOf("a", 288), 4);
}

TEST_F(MapChestTest, ARowNamingNoItemOfTheCatalogHoldsNothing) {
  // Class 999999 is in no catalog row and is skipped without spoiling the chest. The axe row names
  // no count and is still given.
  ChestRoom room(R"({"chests": [{"x": 10, "y": 5, "items": [{"itemClassId": 999999}, {"itemClassId": 342}]}]})");
  room.add("a", kChestX, kChestY + 1);
  const MapChestOpenedEvent opened = room.open("a");
  EXPECT_TRUE(opened.ok);
  EXPECT_EQ(opened.itemClassIds, (std::vector<std::int64_t>{342}));
}

TEST_F(MapChestTest, AFallenOrUnknownActorOpensNothing) {
  ChestRoom room;
  // An actor with no hit points gets no event at all, and so does an unknown id. That differs from
  // a refusal, which is answered with a reason.
  room.add("a", kChestX, kChestY + 1).hp = 0;
  EXPECT_TRUE(room.harness.submit(OpenMapChestIntent{"a", kChestX, kChestY}).empty());
  EXPECT_TRUE(room.harness.submit(OpenMapChestIntent{"nobody", kChestX, kChestY}).empty());
}

// The answers of the one-row intents, and the rows they leave.
struct ChestAnswer {
  std::vector<SimEvent> events;
  MapChestContentsEvent contents;
};

ChestAnswer answerOf(std::vector<SimEvent> events) {
  // The events are moved in first and then read from a.events, because the parameter must not be
  // relied on after the move.
  ChestAnswer a{std::move(events), {}};
  const auto contents = eventsOf<MapChestContentsEvent>(a.events);
  EXPECT_EQ(contents.size(), 1U);
  // As in ChestRoom::open, the check does not stop the function, so an answer without contents
  // leaves the default value.
  if (!contents.empty()) a.contents = contents.back();
  return a;
}

// Keeps the order of the rows, so a position in the result is also the index that a take intent
// uses.
std::vector<std::int64_t> classesOf(const MapChestContentsEvent& e) {
  std::vector<std::int64_t> out;
  for (const InventoryEntrySnapshot& row : e.items) out.push_back(row.itemClassId);
  return out;
}

// Walks one chest through its states: untouched, partly emptied, then empty. Looking first must
// not start a record, while a take must store what is left.
TEST_F(MapChestTest, ALookShowsTheFloorsRowsAndEachTakeMovesOneRowIntoTheBagLeavingTheRest) {
  ChestRoom room;
  room.add("a", kChestX, kChestY + 1);
  const ChestAnswer look = answerOf(room.harness.submit(LookIntoMapChestIntent{"a", kChestX, kChestY}));
  EXPECT_TRUE(look.contents.ok);
  EXPECT_EQ(look.contents.capacity, 25);
  EXPECT_EQ(classesOf(look.contents), (std::vector<std::int64_t>{342, 288}));
  EXPECT_EQ(room.ledgerOf("a").size(), 0U) << "looking changes nothing";

  // Row 1 is the draughts, as row 0 is the axe. All four pieces move at once, since the intent
  // names a row and no amount.
  const ChestAnswer took = answerOf(room.harness.submit(TakeFromMapChestIntent{"a", kChestX, kChestY, 1}));
  EXPECT_TRUE(took.contents.ok);
  EXPECT_EQ(classesOf(took.contents), (std::vector<std::int64_t>{342}));
  EXPECT_EQ(room.countOf("a", 288), 4) << "a row is taken whole";
  EXPECT_EQ(room.countOf("a", 342), 0);

  // The chest keeps what is left for the next look, and taking all of it
  // then takes only that.
  EXPECT_EQ(classesOf(answerOf(room.harness.submit(LookIntoMapChestIntent{"a", kChestX, kChestY})).contents),
            (std::vector<std::int64_t>{342}));
  // Opening a chest that was partly emptied is not refused: it hands over the remaining axe. Only
  // the open after that, with nothing left, is answered with already_opened.
  const MapChestOpenedEvent all = room.open("a");
  EXPECT_TRUE(all.ok);
  EXPECT_EQ(all.itemClassIds, (std::vector<std::int64_t>{342}));
  EXPECT_EQ(room.countOf("a", 342), 1);
  EXPECT_EQ(room.countOf("a", 288), 4);
  EXPECT_EQ(room.open("a").reason, "already_opened");
  // An empty chest can still be looked into. It answers with no rows, not with the zone contents
  // again.
  EXPECT_TRUE(answerOf(room.harness.submit(LookIntoMapChestIntent{"a", kChestX, kChestY})).contents.items.empty());
}

TEST_F(MapChestTest, AnItemStoredInAChestStaysThereForItsPlayerAcrossARestartAndComesBackWhole) {
  nlohmann::ordered_json saved;
  {
    ChestRoom before;
    HeadlessActor& a = before.add("a", kChestX + 1, kChestY);
    // The id is fixed so that the same text can be compared after the restart. Together with the
    // enhance level it shows that the item itself came back and not a new sword.
    a.inventory.push_back(entry(kSword, 1, "itm_5a0d0c0ffee0123456789abcdef01234"));
    a.inventory.back().enhanceLevel = 3;
    // The chest is emptied first, so the sword will be its only row. What the open adds goes
    // behind the sword, which stays at bag row 0 for the store below.
    ASSERT_TRUE(before.open("a").ok);
    const std::size_t bag = a.inventory.size();
    // The store names the bag row and also the id of the item expected there.
    const ChestAnswer stored = answerOf(
        before.harness.submit(StoreInMapChestIntent{"a", kChestX, kChestY, 0, "itm_5a0d0c0ffee0123456789abcdef01234"}));
    EXPECT_TRUE(stored.contents.ok);
    EXPECT_EQ(classesOf(stored.contents), (std::vector<std::int64_t>{kSword}));
    EXPECT_EQ(a.inventory.size(), bag - 1);
    EXPECT_EQ(before.countOf("a", kSword), 0);
    EXPECT_EQ(eventsOf<EquipmentChangedEvent>(stored.events).size(), 1U) << "the bag's new rows are sent";
    // Another player's chest at the tile is untouched.
    before.add("b", kChestX - 1, kChestY);
    // The second player has never touched the chest and still sees the zone's rows, not the sword.
    EXPECT_EQ(classesOf(answerOf(before.harness.submit(LookIntoMapChestIntent{"b", kChestX, kChestY})).contents),
              (std::vector<std::int64_t>{342, 288}));
    saved = before.ledgerOf("a").toJson();
  }
  ChestRoom after;
  HeadlessActor& a = after.add("a", kChestX + 1, kChestY);
  a.openedMapChests = MapChestLedger::fromJson(saved);
  const ChestAnswer look = answerOf(after.harness.submit(LookIntoMapChestIntent{"a", kChestX, kChestY}));
  ASSERT_EQ(classesOf(look.contents), (std::vector<std::int64_t>{kSword}));
  (void)after.harness.submit(TakeFromMapChestIntent{"a", kChestX, kChestY, 0});
  // Has to be an ASSERT: the search below would return end for a bag without a sword, and reading
  // through that is undefined.
  ASSERT_EQ(after.countOf("a", kSword), 1);
  const auto sword = std::find_if(a.inventory.begin(), a.inventory.end(),
                                  [](const HeadlessInventoryEntry& e) { return e.itemClassId == kSword; });
  EXPECT_EQ(sword->itemInstanceId, std::optional<std::string>("itm_5a0d0c0ffee0123456789abcdef01234"));
  EXPECT_EQ(sword->enhanceLevel, 3);
}

// The chest was never opened, so its rows start from the zone contents. The 6 stored draughts join
// the 4 already there, giving 10 in row 1, and no third row appears.
TEST_F(MapChestTest, AStoredStackJoinsALikeStackInTheChest) {
  ChestRoom room;
  HeadlessActor& a = room.add("a", kChestX, kChestY + 1);
  a.inventory.push_back(entry(288, 6));
  const ChestAnswer stored = answerOf(room.harness.submit(StoreInMapChestIntent{"a", kChestX, kChestY, 0, {}}));
  EXPECT_EQ(classesOf(stored.contents), (std::vector<std::int64_t>{342, 288}));
  EXPECT_EQ(stored.contents.items[1].count, 10);
  EXPECT_EQ(room.countOf("a", 288), 0);
}

TEST_F(MapChestTest, ARefusedTakeOrStoreChangesNeitherTheBagNorTheChest) {
  struct Case {
    const char* name;
    // Runs after the actor has got 5 arrows as bag row 0, so a case builds on that bag and can
    // also change the ledger.
    std::function<void(HeadlessActor&, ChestRoom&)> arrange;
    std::int64_t standX;
    std::int64_t tapX;
    bool store;
    std::int64_t index;
    const char* reason;
  };
  const auto fillBag = [](HeadlessActor& a, ChestRoom& room) {
    while (static_cast<std::int64_t>(a.inventory.size()) < room.harness.world().bagCapacity(a)) {
      a.inventory.push_back(entry(kSword));
    }
  };
  const auto fillChest = [](HeadlessActor& a, ChestRoom&) {
    // Swords fill all the rows, so the arrows find no stack to join and no free row.
    std::vector<HeadlessInventoryEntry> rows(MapChestLedger::kChestCapacity, entry(kSword));
    a.openedMapChests.keep(1, kChestX, kChestY, rows);
  };
  const auto none = [](HeadlessActor&, ChestRoom&) {};
  const auto boundElsewhere = [](HeadlessActor& a, ChestRoom&) {
    // Inserted at the front so that row 0, the one the store names, is the bound recipe and not
    // the arrows. The actor's name is "a", which differs from the bound name.
    a.inventory.insert(a.inventory.begin(), entry(kRecipe));
    a.inventory.front().boundPlayerName = "someone-else";
  };
  // The chest has rows 0 and 1, so index 2 is the first one past the end, and -1 lies before the
  // start. Row 40 is far past a bag that holds one row.
  for (const Case& c : {
           Case{"a take from three tiles off", none, kChestX + 3, kChestX, false, 0, "too_far"},
           Case{"a store from three tiles off", none, kChestX + 3, kChestX, true, 0, "too_far"},
           Case{"a take where no chest stands", none, kChestX + 1, kChestX + 1, false, 0, "no_chest"},
           Case{"a take of a row past the chest's last", none, kChestX + 1, kChestX, false, 2, "no_item"},
           Case{"a take of a negative row", none, kChestX + 1, kChestX, false, -1, "no_item"},
           Case{"a store of a row past the bag's last", none, kChestX + 1, kChestX, true, 40, "no_item"},
           Case{"a take into a full bag", fillBag, kChestX + 1, kChestX, false, 0, "bag_full"},
           Case{"a store into a full chest", fillChest, kChestX + 1, kChestX, true, 0, "chest_full"},
           Case{"a store of what is bound to another", boundElsewhere, kChestX + 1, kChestX, true, 0, "not_yours"},
       }) {
    ChestRoom room;
    HeadlessActor& a = room.add("a", c.standX, kChestY);
    a.inventory.push_back(entry(kArrows, 5));
    c.arrange(a, room);
    // Both are copies taken after the setup. References would compare the live state with itself
    // and could not show a change.
    const std::vector<HeadlessInventoryEntry> bag = a.inventory;
    const MapChestLedger ledger = a.openedMapChests;
    const ChestAnswer refused =
        c.store ? answerOf(room.harness.submit(StoreInMapChestIntent{"a", c.tapX, kChestY, c.index, {}}))
                : answerOf(room.harness.submit(TakeFromMapChestIntent{"a", c.tapX, kChestY, c.index}));
    EXPECT_FALSE(refused.contents.ok) << c.name;
    EXPECT_EQ(refused.contents.reason, c.reason) << c.name;
    // One event means that no gear or bag change is sent along with a refusal.
    EXPECT_EQ(refused.events.size(), 1U) << c.name << ": only the refusal";
    EXPECT_EQ(a.inventory, bag) << c.name;
    EXPECT_EQ(a.openedMapChests, ledger) << c.name;
  }
}

TEST_F(MapChestTest, AFallenOrUnknownActorLooksTakesAndStoresNothing) {
  ChestRoom room;
  room.add("a", kChestX, kChestY + 1).hp = 0;
  // The dead actor and the unknown one are treated alike for all three intents: no answer, not
  // even a refusal.
  for (const std::string id : {"a", "nobody"}) {
    EXPECT_TRUE(room.harness.submit(LookIntoMapChestIntent{id, kChestX, kChestY}).empty()) << id;
    EXPECT_TRUE(room.harness.submit(TakeFromMapChestIntent{id, kChestX, kChestY, 0}).empty()) << id;
    EXPECT_TRUE(room.harness.submit(StoreInMapChestIntent{id, kChestX, kChestY, 0, {}}).empty()) << id;
  }
}

// Damage is dropped at the smallest level it touches: a bad row leaves its chest standing, and a
// bad chest leaves the others. A place must be given in whole numbers, so the text "1", the absent
// x and 4.5 each lose their chest.
TEST(MapChestZones, ReadsPlacesAndRowsAndDropsWhatIsDamaged) {
  const auto chests = parseMapChests(nlohmann::ordered_json::parse(R"({"chests": [
    {"x": 1, "y": 2, "items": [{"itemClassId": 342}, {"itemClassId": 288, "count": 50000},
                               {"itemClassId": 289, "count": -3}, {"itemClassId": 0}, {"itemClassId": "342"},
                               {"count": 2}, 7]},
    {"x": "1", "y": 2},
    {"y": 9},
    "chest",
    {"x": 4, "y": 4.5},
    {"x": 3, "y": 3},
    {"x": 3, "y": 3, "items": [{"itemClassId": 436, "count": 20}]}
  ]})"));
  // An absent count and a count of -3 both become 1, and 50000 is cut to the maximum. Rows with
  // class 0, a class given as text or no class are gone. The place 3, 3 is listed twice, first
  // without items, and comes out once with its 20 pieces.
  EXPECT_EQ(chests, (std::vector<MapChest>{
                        MapChest{1, 2, {{342, 1}, {288, kMaxMapChestItemCount}, {289, 1}}},
                        MapChest{3, 3, {{436, 20}}},
                    }));
  // A document without a list of chests, or one that is not an object, gives an empty result
  // instead of an error.
  EXPECT_TRUE(parseMapChests(nlohmann::ordered_json::parse(R"({"spawns": []})")).empty());
  EXPECT_TRUE(parseMapChests(nlohmann::ordered_json::parse(R"({"chests": {"x": 1}})")).empty());
  EXPECT_TRUE(parseMapChests(nlohmann::ordered_json::parse("[]")).empty());
}

TEST(MapChestLedger, KeepsItsNewestEntriesWithinItsBound) {
  MapChestLedger ledger;
  // The loop runs one time more than the bound allows, so the entry with x 0, the oldest, has to
  // go and the one with x 1 becomes the oldest left.
  for (std::size_t i = 0; i <= MapChestLedger::kMaxEntries; ++i) ledger.record(1, static_cast<std::int64_t>(i), 3);
  EXPECT_EQ(ledger.size(), MapChestLedger::kMaxEntries);
  EXPECT_FALSE(ledger.contains(1, 0, 3));
  EXPECT_TRUE(ledger.contains(1, 1, 3));
  // Floor, x and y all belong to the key: a change in y or in the floor alone makes it another
  // chest.
  EXPECT_FALSE(ledger.contains(1, 1, 4));
  EXPECT_FALSE(ledger.contains(2, 1, 3));
  // Recording a chest again neither duplicates nor refreshes it.
  ledger.record(1, 1, 3);
  EXPECT_EQ(ledger.size(), MapChestLedger::kMaxEntries);
  // The entry is still at the front, so recording it again did not move it away from being the
  // next to be dropped.
  EXPECT_EQ(ledger.entries().front(), (MapChestKey{1, 1, 3}));
}

TEST(MapChestLedger, ItsSheetFormReadsBackAndADamagedEntryIsDropped) {
  MapChestLedger ledger;
  ledger.record(101, 67, 82);
  ledger.record(-201, 57, 44);
  const nlohmann::ordered_json written = ledger.toJson();
  // A chest without rows of its own is written as floor, x and y. The exact text is checked
  // because saved sheets have to stay readable.
  EXPECT_EQ(written.dump(), "[[101,67,82],[-201,57,44]]");
  EXPECT_EQ(MapChestLedger::fromJson(written), ledger);

  // An entry needs three whole numbers. The short one, the one with a number as its fourth value,
  // the text, the 2.5, the object and the bare 5 are dropped, while 100.0 is accepted as 100.
  const MapChestLedger read = MapChestLedger::fromJson(nlohmann::ordered_json::parse(
      R"([[101, 67, 82], [1, 2], [1, 2, 3, 4], ["1", 2, 3], [1, 2.5, 3], {"floorId": 1}, 5, [100.0, 140, 101]])"));
  EXPECT_EQ(read.entries(), (std::deque<MapChestKey>{{101, 67, 82}, {100, 140, 101}}));
  // A record that is not a list reads as an empty ledger, so a damaged sheet does not stop the
  // player from loading.
  for (const char* text : {"null", "{}", "\"chests\"", "7"}) {
    EXPECT_EQ(MapChestLedger::fromJson(nlohmann::ordered_json::parse(text)).size(), 0U) << text;
  }
}

// The chest with the sword is the oldest entry and would be first to go by age alone. Dropping it
// would lose the player's item, so the bound takes the oldest chest without contents instead.
TEST(MapChestLedger, AChestHoldingSomethingIsNeverPushedOutByTheBound) {
  MapChestLedger ledger;
  HeadlessInventoryEntry sword;
  sword.itemClassId = 400;
  sword.itemInstanceId = "itm-kept";
  ledger.keep(1, 0, 0, {sword});
  // With the kept chest this makes 11 entries more than the bound. Those with x from 1 to 11 go,
  // and the sword's chest stays beside the rest.
  for (std::size_t i = 1; i <= MapChestLedger::kMaxEntries + 10; ++i) ledger.record(1, static_cast<std::int64_t>(i), 3);
  EXPECT_EQ(ledger.size(), MapChestLedger::kMaxEntries);
  ASSERT_NE(ledger.kept(1, 0, 0), nullptr);
  EXPECT_EQ(ledger.kept(1, 0, 0)->size(), 1U);
  EXPECT_FALSE(ledger.contains(1, 1, 3)) << "the oldest emptied chest went instead";
  // Null means the player has no rows of its own there, which a caller must tell apart from a list
  // that is present.
  EXPECT_EQ(ledger.kept(1, 99, 99), nullptr) << "a chest never opened keeps nothing of its own";
}

TEST(MapChestLedger, AChestsRowsRideInItsSheetFormAndDamagedRowsAreDropped) {
  MapChestLedger ledger;
  HeadlessInventoryEntry draughts;
  draughts.itemClassId = 288;
  draughts.count = 7;
  ledger.keep(101, 67, 82, {draughts});
  ledger.record(5, 6, 7);
  const nlohmann::ordered_json written = ledger.toJson();
  ASSERT_EQ(written.size(), 2U);
  // A chest with rows has them as a fourth value after floor, x and y. The recorded chest keeps
  // the short form of three, so both forms stand in one list.
  ASSERT_EQ(written[0].size(), 4U);
  EXPECT_EQ(written[1].dump(), "[5,6,7]");
  const MapChestLedger read = MapChestLedger::fromJson(written);
  ASSERT_NE(read.kept(101, 67, 82), nullptr);
  ASSERT_EQ(read.kept(101, 67, 82)->size(), 1U);
  EXPECT_EQ(read.kept(101, 67, 82)->front().itemClassId, 288);
  EXPECT_EQ(read.kept(101, 67, 82)->front().count, 7);

  // Just one of the five rows in the first chest is sound, and the chest is kept with that row. In
  // the second the rows are a text instead of a list, so the whole entry is dropped.
  const MapChestLedger damaged = MapChestLedger::fromJson(nlohmann::ordered_json::parse(
      R"([[1, 2, 3, [{"itemClassId": 288, "count": 2}, {"itemClassId": "x"}, {"count": 3}, 9, {"itemClassId": 0}]],
          [4, 5, 6, "rows"]])"));
  EXPECT_EQ(damaged.entries(), (std::deque<MapChestKey>{{1, 2, 3}}));
  ASSERT_NE(damaged.kept(1, 2, 3), nullptr);
  EXPECT_EQ(damaged.kept(1, 2, 3)->size(), 1U);

  nlohmann::ordered_json many = nlohmann::ordered_json::array();
  // Five rows more than the limit are written, and reading stops at the limit. The chest itself is
  // kept with the rows that fit.
  for (std::size_t i = 0; i < MapChestLedger::kMaxReadRows + 5; ++i) many.push_back({{"itemClassId", 288}});
  const MapChestLedger bounded = MapChestLedger::fromJson(nlohmann::ordered_json::array({{1, 1, 1, many}}));
  EXPECT_EQ(bounded.kept(1, 1, 1)->size(), MapChestLedger::kMaxReadRows);
}

}  // namespace
}  // namespace quill::sim::testing
