/*
 * Carries a character from a running actor into its saved sheet and back, and pins down what must
 * come back identical and what is changed on the way. captureFromCharacter writes an actor into a
 * CharacterWorldState, toJson and fromJson take that through its JSON form, and applyToCharacter
 * fills a blank actor from it, repairing the data as it goes. The SaveSession tests put the same
 * capture behind persist, with in-memory stores and hand-fed clocks and hooks. There, start comes
 * before persist, since it gives the session the save that persist updates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "imports/item_catalog.h"
#include "save/character_capture.h"
#include "save/save_repository.h"
#include "save/save_session.h"
#include "save/starting_weapon.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/item_instance_ids.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// Builds a bag or gear row with no itemInstanceId set, so an id found after a restore was given by
// the restore and not by the test.
sim::HeadlessInventoryEntry item(std::int64_t classId, std::int64_t count = 1) {
  sim::HeadlessInventoryEntry e;
  e.itemClassId = classId;
  e.count = count;
  return e;
}

// The shared sample character. Its values are picked so that a lost or altered field shows: hp and
// mana differ from their maximums, the second bag row carries upgrades the first lacks, and one
// chest lies on a negative floor id. Tests below rely on the exact numbers, such as gold 987 and
// item 12 in hotbar slot 1, so a change here must be followed there.
sim::HeadlessActor hero() {
  // Positions are given in world units of 16 to a tile, so 40 * 16.0 and 41 * 16.0 put the hero on
  // tile (40, 41), which the restore test reads back through tileX and tileY.
  sim::HeadlessActor a("local", 101, 40 * 16.0, 41 * 16.0, {.name = "Mira"});
  a.experience = 12000;
  a.maxHp = 180;
  a.hp = 90;
  a.maxMana = 60;
  a.mana = 12;
  a.gold = 987;
  a.inventory = {item(12, 3), item(13)};
  a.inventory[1].materialTier = 2;
  a.inventory[1].enhanceLevel = 4;
  a.inventory[1].attackElement = "fire";
  // A fraction on purpose: the round trip brings 29.2 back as 30.0, which shows rounding up, as
  // rounding to the nearest second would give 29.
  a.inventory[1].wearRemainingSeconds = 29.2;
  a.equipment[1] = item(435);
  a.equipment[6] = item(kArrowItemId, 150);
  a.hotbarItemIds = sim::HotbarSlots{9001,         12,           std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  a.storyFlags.insert_or_assign("met.guide", true);
  a.storyFlags.insert_or_assign("count", std::int64_t{3});
  // Listed out of order on purpose, as the restored list is expected sorted, with stone_a first.
  a.discoveredTeleportStoneIds = {"stone_b", "stone_a"};
  a.forgeCodex = {30, 10};
  a.openedMapChests.record(101, 67, 82);
  a.openedMapChests.record(-201, 57, 44);
  return a;
}

TEST(CaptureRestore, ACapturedHeroStoredAndRestoredIsTheSameCharacter) {
  const sim::HeadlessActor before = hero();
  CharacterSave save =
      CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male), {}, sim::Timestamp{});
  // The previous world state goes in as the base and the result replaces it. Play time is passed
  // beside the actor because it belongs to the session, which is why it is later checked on the
  // stored sheet and not on the restored actor.
  save.world = captureFromCharacter(before, save.world, {.playTimeSeconds = 321});
  // Through the JSON form, as the store keeps it.
  const CharacterSave stored = CharacterSave::fromJson(save.toJson());
  // Starts on floor 0 with no name or items given, so the matches below have to come from the
  // stored sheet.
  sim::HeadlessActor after("local", 0, 0, 0);
  applyToCharacter(stored, after);

  EXPECT_EQ(after.name, "Mira");
  EXPECT_EQ(after.floorId, 101);
  EXPECT_EQ(after.tileX(), 40);
  EXPECT_EQ(after.tileY(), 41);
  EXPECT_EQ(after.experience, before.experience);
  EXPECT_EQ(after.gold, 987);
  EXPECT_EQ(after.mana, 12);
  // Bounded by the restored actor's own maximum, because the test does not assume that the restore
  // arrives at the 180 hero() had. Saved hp must never exceed whatever maximum comes out.
  EXPECT_EQ(after.hp, std::min<std::int64_t>(90, after.maxHp));
  ASSERT_EQ(after.inventory.size(), 2u);
  EXPECT_EQ(after.inventory[0].itemClassId, 12);
  EXPECT_EQ(after.inventory[0].count, 3);
  EXPECT_EQ(after.inventory[1].materialTier, 2);
  EXPECT_EQ(after.inventory[1].enhanceLevel, 4);
  EXPECT_EQ(after.inventory[1].attackElement, "fire");
  EXPECT_EQ(after.inventory[1].wearRemainingSeconds, 30.0);
  ASSERT_TRUE(after.equipment.contains(1));
  EXPECT_EQ(after.equipment.at(1).itemClassId, 435);
  EXPECT_EQ(after.equipment.at(6).count, 150);
  EXPECT_EQ(after.hotbarItemIds, before.hotbarItemIds);
  EXPECT_EQ(after.storyFlags, before.storyFlags);
  EXPECT_EQ(after.discoveredTeleportStoneIds, (std::vector<std::string>{"stone_a", "stone_b"}));
  EXPECT_EQ(after.forgeCodex, before.forgeCodex);
  // The chests it emptied stay emptied after a restart.
  EXPECT_EQ(after.openedMapChests, before.openedMapChests);
  EXPECT_TRUE(after.openedMapChests.contains(-201, 57, 44));
  EXPECT_EQ(stored.world.playTimeSeconds, 321);
  // Captured again, the sheet is unchanged: nothing drifts between sessions.
  EXPECT_EQ(captureFromCharacter(after, stored.world, {.playTimeSeconds = 321}).toJson(), stored.world.toJson());
}

// The two lower bounds differ. A hero captured at 0 hp is stored with full hit points, 180 here,
// so the sheet never brings back a dead character, while mana of -3 is merely raised to 0. Hit
// points above zero are stored as they are, even as few as 5.
TEST(CaptureRestore, VitalsAreCapturedWithinTheirRange) {
  sim::HeadlessActor a = hero();
  a.hp = 0;
  a.mana = -3;
  const CharacterWorldState s = captureFromCharacter(a, CharacterWorldState::fresh(), {});
  EXPECT_EQ(s.hitPoints, a.maxHp);
  EXPECT_EQ(s.mana, 0);
  a.hp = 5;
  EXPECT_EQ(captureFromCharacter(a, CharacterWorldState::fresh(), {}).hitPoints, 5);
}

// Runs one sheet through several repairs at once. Three of item 8534 turn into six of 8505, two
// for each. Items 702, 703 and 710 vanish from the bag, and 710 is removed from gear slot 4 as
// well, so five saved rows leave two. The empty equipmentCounts must not stop the bow in slot 1
// from being worn.
TEST(CaptureRestore, RestoreRepairsWhatOlderSavesHold) {
  CharacterSave save;
  save.name = "Old";
  save.world = CharacterWorldState::fromJson(SheetJson::parse(R"({
      "inventoryItemIds":[8534, 702, 703, 710, 12],
      "inventoryCounts":[3, 1, 1, 1, 1],
      "equipmentItemIds":{"1":435, "4":710},
      "equipmentCounts":{}})"));
  sim::HeadlessActor a("local", 0, 0, 0);
  applyToCharacter(save, a);
  ASSERT_EQ(a.inventory.size(), 2u);
  EXPECT_EQ(a.inventory[0].itemClassId, 8505);
  EXPECT_EQ(a.inventory[0].count, 6);
  EXPECT_EQ(a.inventory[1].itemClassId, 12);
  EXPECT_FALSE(a.equipment.contains(4));
  // A bow without arrows is given 200.
  ASSERT_TRUE(a.equipment.contains(6));
  EXPECT_EQ(a.equipment.at(6).itemClassId, kArrowItemId);
  EXPECT_EQ(a.equipment.at(6).count, 200);
  // A save from before chests were remembered has emptied none.
  EXPECT_EQ(a.openedMapChests.size(), 0u);
  // The sheet keeps no item ids: every item of the bag and the gear, the
  // arrows given included, has one of its own in the world.
  std::set<std::string> ids;
  for (const sim::HeadlessInventoryEntry& e : a.inventory) ids.insert(e.itemInstanceId.value_or(""));
  for (const auto& [slot, e] : a.equipment) ids.insert(e.itemInstanceId.value_or(""));
  // Equal ids collapse in the set, and so do several missing ones, which makes it smaller than the
  // number of items. A single missing id would still pass this count, so the loop below checks the
  // form of each id too.
  EXPECT_EQ(ids.size(), a.inventory.size() + a.equipment.size());
  for (const std::string& id : ids) EXPECT_TRUE(sim::ItemInstanceIds::isValid(id)) << id;
}

// A save from before the carry caps holds more potions than a bag takes: the
// restore keeps each kind's first 100 in bag order and drops what is left.
TEST(CaptureRestore, PotionsPastTheCarryCapsAreLeftOutOfTheRestoredBag) {
  sim::ItemImport::load();
  // Stops the test with the loader's own message, as rows compared without a catalog would only
  // give a misleading failure.
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  // 288 and 290 heal, 289 restores mana, 12 is no potion.
  CharacterSave save;
  save.name = "Hoarder";
  save.world = CharacterWorldState::fromJson(SheetJson::parse(R"({
      "inventoryItemIds":[288, 12, 290, 289, 288, 289],
      "inventoryCounts":[70, 3, 45, 100, 9, 1]})"));
  sim::HeadlessActor a("local", 0, 0, 0);
  applyToCharacter(save, a);
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;
  // The restore may add a starting weapon and its arrows after the saved
  // rows; the saved rows are what the caps trim.
  for (const sim::HeadlessInventoryEntry& e : a.inventory) {
    if (e.itemClassId == 288 || e.itemClassId == 12 || e.itemClassId == 290 || e.itemClassId == 289) {
      rows.emplace_back(e.itemClassId, e.count);
    }
  }
  // Healing potions share one cap across item ids: 288 takes 70, which leaves 30 of the 45 in 290,
  // and the later 9 of 288 find no room. Mana has a cap of its own, filled by the 100 of 289, so
  // the last single one goes. Item 12 keeps its 3, as it is no potion.
  EXPECT_EQ(rows, (std::vector<std::pair<std::int64_t, std::int64_t>>{{288, 70}, {12, 3}, {290, 30}, {289, 100}}));
}

TEST(CaptureRestore, GearIsWornOnlyWhereItsSlotTakesItAndTheRestGoesToTheBag) {
  sim::ItemImport::load();
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  // 600 a helmet, 523 a ring, 8776 a two-handed sword, 8700 a one-handed one, 601 a vest.
  struct Case {
    const char* equipment;
    std::map<std::int64_t, std::int64_t> worn;
    // Expected in ascending order, because the loop sorts the restored bag before comparing; bag
    // order is not part of this check.
    std::vector<std::int64_t> bag;
  };
  // Where two pieces clash, the one written first in the JSON keeps its slot, not the one with the
  // lower slot number: with 8776 in slot 1 first, 8700 goes to the bag, and with 8700 in slot 3
  // first, 8776 does. The sheet must therefore keep its keys in written order. A misplaced piece
  // is moved to the bag and not to the slot that would fit it, as the helmet in slot 4 shows.
  const Case cases[] = {
      {R"({"4": 600, "5": 523})", {{5, 523}}, {600}},
      {R"({"8": 600, "2": 523})", {{8, 600}}, {523}},
      {R"({"1": 8776, "3": 8700})", {{1, 8776}}, {8700}},
      {R"({"3": 8700, "1": 8776})", {{3, 8700}}, {8776}},
      {R"({"1": 8700, "3": 8700, "2": 601})", {{1, 8700}, {2, 601}, {3, 8700}}, {}},
      {R"({"7": 523, "0": 600})", {}, {523, 600}},
      // An older save shows a two-handed weapon in both hands: one weapon.
      {R"({"1": 8776, "3": 8776})", {{1, 8776}}, {}},
      {R"({"3": 8776, "1": 8776})", {{3, 8776}}, {}},
  };
  for (const Case& c : cases) {
    CharacterSave save;
    save.world = CharacterWorldState::fromJson(
        SheetJson::parse(std::string(R"({"equipmentSlotSchemaVersion": 1, "equipmentItemIds": )") + c.equipment + "}"));
    sim::HeadlessActor a("local", 0, 0, 0);
    applyToCharacter(save, a);
    std::map<std::int64_t, std::int64_t> worn;
    for (const auto& [slot, e] : a.equipment) worn.emplace(slot, e.itemClassId);
    std::vector<std::int64_t> bag;
    for (const sim::HeadlessInventoryEntry& e : a.inventory) bag.push_back(e.itemClassId);
    std::sort(bag.begin(), bag.end());
    // Both comparisons are exact, so a piece that is duplicated, lost or added by the restore
    // fails the case. The equipment text is printed to tell which case it was.
    EXPECT_EQ(worn, c.worn) << c.equipment;
    EXPECT_EQ(bag, c.bag) << c.equipment;
  }
}

// Pins the boundary: a marker expiring at 50000 is still restored at 49999 and is gone at 50000
// itself, so the expiry instant already counts as over.
TEST(CaptureRestore, ADeathMarkerWhoseTimeRanOutIsNotRestored) {
  CharacterSave save;
  save.world = CharacterWorldState::fromJson(
      SheetJson::parse(R"({"deathMarker": {"floorId": 101, "tileX": 4, "tileY": 5, "expiresAtEpochMs": 50000}})"));
  sim::HeadlessActor early("local", 0, 0, 0);
  applyToCharacter(save, early, {.nowEpochMs = 49999});
  ASSERT_TRUE(early.deathMarker);
  EXPECT_EQ(early.deathMarker->tileX, 4);
  sim::HeadlessActor late("local", 0, 0, 0);
  applyToCharacter(save, late, {.nowEpochMs = 50000});
  EXPECT_FALSE(late.deathMarker);
  // Without a clock of its own the restore reads the wall clock, long past 1970.
  sim::HeadlessActor now("local", 0, 0, 0);
  applyToCharacter(save, now);
  EXPECT_FALSE(now.deathMarker);
}

// Reading is tolerant per record. Only the entry with three numbers survives; the string and the
// two-number entry are skipped, and gold beside them still reads as 5. An object in place of the
// list gives no chests at all, again without harming the rest.
TEST(CaptureRestore, EmptiedChestsReadFromTheSheetAndADamagedRecordLosesOnlyItself) {
  const CharacterWorldState read = CharacterWorldState::fromJson(
      SheetJson::parse(R"({"gold": 5, "openedMapChests": [[100, 87, 22], "damaged", [100, 140]]})"));
  EXPECT_EQ(read.gold, 5);
  EXPECT_EQ(read.openedMapChests.entries(), (std::deque<sim::MapChestKey>{{100, 87, 22}}));
  EXPECT_EQ(read.toJson()["openedMapChests"], SheetJson::parse("[[100, 87, 22]]"));
  const CharacterWorldState wrongKind =
      CharacterWorldState::fromJson(SheetJson::parse(R"({"gold": 5, "openedMapChests": {"100": 1}})"));
  EXPECT_EQ(wrongKind.gold, 5);
  EXPECT_EQ(wrongKind.openedMapChests.size(), 0u);
  // An empty record is left out of the JSON altogether and not written as an empty list.
  EXPECT_FALSE(CharacterWorldState::fresh().toJson().contains("openedMapChests"));
}

TEST(SaveSession, PlayTimeCountsWholeSecondsSinceTheStart) {
  MemoryPreferences prefs;
  MemorySecureStorage secure;
  HotbarLocalStore hotbars(prefs);
  ServerPlaySession serverPlay;
  sim::Timestamp now{std::chrono::seconds(1000)};
  // Repository and session read the clock through lambdas that hold now by reference, so adding to
  // now moves time for both. It must outlive them.
  SaveRepository repo(prefs, secure, &hotbars, [&] { return now; });
  SaveSession session(repo, hotbars, serverPlay, [&] { return now; });
  CharacterSave save = CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male), {}, now);
  save.world.playTimeSeconds = 100;
  EXPECT_EQ(session.currentPlayTimeSeconds(), 0);
  bool stored = false;
  // The result is checked right after the call, so with these in-memory stores the callback has to
  // run before start returns.
  session.start(save, [&](std::optional<std::string> error) { stored = !error; });
  EXPECT_TRUE(stored);
  // That is 90.9 seconds. Only the 90 whole ones count, on top of the 100 the save already had,
  // which gives 190.
  now += std::chrono::microseconds(90'900'000);
  EXPECT_EQ(session.currentPlayTimeSeconds(), 190);

  sim::HeadlessActor a = hero();
  session.persist(a);
  std::optional<SaveListing> listing;
  repo.listSaves([&](std::optional<SaveListing> l, SaveError) { listing = l; });
  // One listing entry after start and persist shows that persisting rewrites the same save and
  // does not add a second.
  ASSERT_TRUE(listing && listing->saves.size() == 1);
  EXPECT_EQ(listing->saves[0].world.gold, 987);
  EXPECT_EQ(listing->saves[0].world.playTimeSeconds, 190);
  // Persisting also writes the hotbar to its own store under the save's id, apart from the sheet.
  EXPECT_EQ(hotbars.loadSnapshot(save.id)->slots[1], 12);
  session.clear();
  EXPECT_FALSE(session.hasSave());
}

TEST(CaptureRestore, OldDefaultHotbarsAreKnownByTheirWholeLayout) {
  using Slots = std::vector<std::optional<std::int64_t>>;
  // Fills the front of a list of empty slots. The prefix must not be longer than size, since the
  // writes are not bounds-checked.
  auto layout = [](std::initializer_list<std::int64_t> prefix, std::size_t size = 10) {
    Slots out(size);
    std::size_t i = 0;
    for (const std::int64_t id : prefix) out[i++] = id;
    return out;
  };
  struct Case {
    Slots slots;
    bool legacy;
  };
  // Matching takes the order and every slot into account: 9001, 9003, 9002, 9004 is an old
  // default, but swapping the last two of 9001 to 9004 is not, and a single foreign item such as
  // 12 after 9001 makes the layout the player's own.
  const Case cases[] = {
      {layout({}), true},
      {layout({288, 289}), true},
      {layout({288}), true},
      {layout({9001, 288, 289}), true},
      {layout({9001}), true},
      {layout({9001, 9002, 9003, 9004}), true},
      {layout({9001, 9003, 9002, 9004}), true},
      {layout({9001, 9002, 9004, 9003}), false},
      {layout({289, 288}), false},
      {layout({9001, 12}), false},
      // Only a list of exactly ten.
      {layout({9001}, 9), false},
      {layout({}, 11), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLegacyDefaultHotbar(c.slots), c.legacy) << ::testing::PrintToString(c.slots);
  }
}

// The same old default, 288 then 289, is replaced by defaultSlots when no local hotbar was loaded
// and kept when one was, since a device's own copy counts as the player's choice.
TEST(CaptureRestore, AnOldDefaultHotbarGivesWayUnlessTheDeviceHadItsOwn) {
  CharacterSave save;
  save.world.hotbarItemIds = sim::HotbarSlots(10);
  save.world.hotbarItemIds[0] = 288;
  save.world.hotbarItemIds[1] = 289;
  sim::HeadlessActor fresh("local", 0, 0, 0);
  applyToCharacter(save, fresh, {.localHotbarLoaded = false});
  EXPECT_EQ(fresh.hotbarItemIds, sim::HotbarAuthority::defaultSlots());
  sim::HeadlessActor stored("local", 0, 0, 0);
  applyToCharacter(save, stored, {.localHotbarLoaded = true});
  EXPECT_EQ(stored.hotbarItemIds, save.world.hotbarItemIds);
  // A layout of the player's own is never replaced.
  save.world.hotbarItemIds[1] = 12;
  sim::HeadlessActor own("local", 0, 0, 0);
  applyToCharacter(save, own);
  EXPECT_EQ(own.hotbarItemIds, save.world.hotbarItemIds);
}

TEST(SaveSession, ASoloPersistTakesTheWorldsMonstersAndAnOnlineOneNone) {
  MemoryPreferences prefs;
  MemorySecureStorage secure;
  HotbarLocalStore hotbars(prefs);
  ServerPlaySession serverPlay;
  SaveRepository repo(prefs, secure, &hotbars);
  SaveSession session(repo, hotbars, serverPlay);
  CharacterSave save = CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male), {}, utcNow());
  // Version 1 here and version 3 in the hook's answer let the checks tell the held state from a
  // captured one.
  save.world.monsterWorld = SheetJson::parse(R"({"live":[],"spawnContentVersion":1})");
  session.start(save, nullptr);
  const sim::HeadlessActor a = hero();
  // No hook (no world loaded yet): the save keeps what it held.
  session.persist(a);
  EXPECT_EQ(session.currentSave->world.monsterWorld, save.world.monsterWorld);
  std::optional<SheetJson> live = SheetJson::parse(R"({"live":[],"spawnContentVersion":3})");
  // Reads live by reference, so the test changes what the hook answers, down to nothing at all,
  // without setting it again.
  session.captureMonsterWorld = [&] { return live; };
  session.persist(a);
  EXPECT_EQ(session.currentSave->world.monsterWorld, live);
  // A hook whose world is gone says nothing, and the last capture stays.
  const auto kept = live;
  live.reset();
  session.persist(a);
  EXPECT_EQ(session.currentSave->world.monsterWorld, kept);
  // Online the server keeps the monsters: the sheet carries none.
  serverPlay.begin("chr-1");
  live = kept;
  // The hook has an answer again at this point, so the empty monsterWorld below comes from being
  // online and not from a silent hook.
  session.persist(a);
  EXPECT_FALSE(session.currentSave->world.monsterWorld);
}

}  // namespace
}  // namespace quill::client
