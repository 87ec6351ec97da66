// The account stash: its rules, its store's commit and the coordinator that
// joins them, on the small test catalog.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "items/item_fixture.h"
#include "sim/core/clock.h"
#include "sim/economy/stash_authority.h"
#include "sim/items/item_instance_ids.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/server/stash_coordinator.h"
#include "sim/world/inventory_sheet_rows.h"

namespace quill::sim::testing {
namespace {

// The one stash of these tests stands at (5, 5) on floor 1, and the fixtures put the player at (6,
// 5), one step beside it. Distances in the cases are written relative to these two, so moving the
// stash moves the players with it.
constexpr std::int64_t kStashX = 5, kStashY = 5;

// Repeats one digit 32 times after the prefix, so '1' and '2' give two different ids, and asking
// for '1' again names the same item. Tests use this to tell which of several equal swords or
// stacks they are looking at.
std::string stashItemId(char digit) {
  return "itm_" + std::string(32, digit);
}

// The tile lookup handed to the rules and to the coordinator. It answers 0 for any other tile and
// for any other floor, so a request can fail for lack of a stash although the player stands where
// it asks.
std::int32_t stashAt(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return floorId == 1 && x == kStashX && y == kStashY ? kStashTileGid : 0;
}

// The owner is compared with the actor's account id in these tests: a row bound to "acct-other" is
// refused to the actor whose accountId is "acct-p".
HeadlessInventoryEntry bound(std::int64_t classId, const std::string& owner) {
  HeadlessInventoryEntry e = entry(classId);
  e.boundPlayerName = owner;
  return e;
}

// Slots are given as flat numbers, 100 to a tab: 140 is tab 1, slot 40, and 3 is tab 0, slot 3.
// The indexing is unchecked, so tabs must cover the highest number given; 140 needs tabs = 2.
AccountStashSnapshot stashWith(std::vector<std::pair<std::int64_t, HeadlessInventoryEntry>> slots, int tabs = 1) {
  AccountStashSnapshot s = emptyAccountStash();
  // Counts from 1 because emptyAccountStash already brings tab 0.
  for (int t = 1; t < tabs; ++t) s.tabs.push_back(StashTabSnapshot::empty(t));
  for (auto& [slot, e] : slots)
    s.tabs[static_cast<std::size_t>(slot / 100)].slots[static_cast<std::size_t>(slot % 100)] = e;
  return s;
}

// Looks the tab up by its id, not its position, and the tab must exist. An empty slot counts as 0,
// so a test can check that a stack left a slot without testing the optional first.
std::int64_t countAt(const AccountStashSnapshot& s, std::int64_t tab, std::int64_t slot) {
  const auto& e = s.tabById(tab)->slots[static_cast<std::size_t>(slot)];
  return e ? e->count : 0;
}

// Runs the rules alone, with no store, lock or clock. Each test gets a fresh world, and
// StashCoordinatorTest builds on the same helpers, so a change here reaches both groups.
class StashRulesTest : public ItemCatalogTest {
 protected:
  // The actor is handed out by reference: tests set its gold, bag or hp through it, and the next
  // apply or handle sees the change.
  HeadlessActor& player(std::int64_t tx = kStashX + 1, std::int64_t ty = kStashY) { return w.add("p", tx, ty); }
  // Takes the intent by value and fills in who, where and the request id, leaving the fields of
  // the operation itself alone. A test may overwrite one of them afterwards. The id is the same
  // "r1" each time, so a test that needs the store to see a second request must set its own.
  template <class I>
  I at(I intent) {
    intent.actorId = "p";
    intent.floorId = 1;
    intent.tileX = kStashX;
    intent.tileY = kStashY;
    intent.requestId = "r1";
    return intent;
  }
  // Actor and stash go in as const and the outcome comes back in the candidate, so nothing is
  // applied to either. That is why one test can try many requests against the same starting bag
  // and stash.
  StashMutationCandidate apply(const HeadlessActor& a, const StashRequest& r, const AccountStashSnapshot& s,
                               std::int64_t capacity = 25) {
    return StashAuthority::applyIntent(a, r, capacity, s, stashAt);
  }
  ItemWorld w;
};

TEST_F(StashRulesTest, OnlyALivingNeighbourOnTheStashFloorMayUseIt) {
  struct Case {
    const char* name;
    std::int64_t tx, ty;
    bool dead;
    std::int64_t floor;
    bool ok;
  };
  const Case cases[] = {
      {"beside", kStashX + 1, kStashY, false, 1, true},
      {"diagonal", kStashX - 1, kStashY - 1, false, 1, true},
      {"on the tile", kStashX, kStashY, false, 1, false},
      {"two away", kStashX + 2, kStashY, false, 1, false},
      {"dead", kStashX + 1, kStashY, true, 1, false},
      {"asks for another floor", kStashX + 1, kStashY, false, 2, false},
  };
  for (const Case& c : cases) {
    // A world for each case, since all of them add an actor under the same id "p".
    ItemWorld world;
    HeadlessActor& a = world.add("p", c.tx, c.ty);
    if (c.dead) a.hp = 0;
    OpenStashIntent open = at(OpenStashIntent{});
    // Overrides the floor that at() filled in. For floor 2 the lookup finds no stash at (5, 5).
    open.floorId = c.floor;
    const auto result = StashAuthority::applyIntent(a, open, 25, emptyAccountStash(), stashAt);
    EXPECT_EQ(result.code, c.ok ? StashResultCode::ok : StashResultCode::notNearStash) << c.name;
    // Opening is a read: even when it is allowed there is no next version, and so no change to the
    // stash to record.
    EXPECT_FALSE(result.nextVersion) << c.name;
  }
  // A tile without a stash.
  HeadlessActor& a = player();
  OpenStashIntent elsewhere = at(OpenStashIntent{});
  // The tile asked for is (7, 5), right beside the player at (6, 5). Distance is therefore no
  // reason to refuse; the missing stash tile is.
  elsewhere.tileX = kStashX + 2;
  EXPECT_EQ(apply(a, elsewhere, emptyAccountStash()).code, StashResultCode::notNearStash);
}

TEST_F(StashRulesTest, GoldMovesBetweenThePurseAndTheStashWithinWhatEachHolds) {
  HeadlessActor& a = player();
  a.gold = 100;
  AccountStashSnapshot s = emptyAccountStash();
  s.gold = 40;
  // Both lambdas hold the stash by reference, so the later change of s.gold applies to the
  // deposits made after it.
  auto withdraw = [&](std::int64_t amount) { return apply(a, at(StashGoldWithdrawIntent{.amount = amount}), s); };
  auto deposit = [&](std::int64_t amount) { return apply(a, at(StashGoldDepositIntent{.amount = amount}), s); };

  // Taking out the whole balance is allowed: the stash goes from 40 to 0 and the purse from 100 to
  // 140.
  const auto all = withdraw(40);
  ASSERT_EQ(all.code, StashResultCode::ok);
  EXPECT_EQ(all.snapshot.gold, 0);
  EXPECT_EQ(all.gold, 140);
  EXPECT_EQ(all.nextVersion, 2);
  EXPECT_EQ(all.snapshot.version, 1);  // the new version travels apart
  // Zero, one more than the 40 held and a negative amount share one code. A negative withdrawal
  // must not pass as a deposit in disguise.
  for (std::int64_t bad : {0, 41, -5}) EXPECT_EQ(withdraw(bad).code, StashResultCode::insufficientGold) << bad;

  const auto in = deposit(100);
  ASSERT_EQ(in.code, StashResultCode::ok);
  EXPECT_EQ(in.snapshot.gold, 140);
  EXPECT_EQ(in.gold, 0);
  for (std::int64_t bad : {0, 101}) EXPECT_EQ(deposit(bad).code, StashResultCode::insufficientGold) << bad;
  // The stash never holds more than a JSON number carries exactly.
  s.gold = kMaxStashBalance - 10;
  // With ten left below the limit, eleven would go one over it. The purse still holds 100, so the
  // refusal comes from the stash's ceiling and not from the player's gold.
  EXPECT_EQ(deposit(11).code, StashResultCode::insufficientGold);
}

TEST_F(StashRulesTest, TabsAreBoughtInOrderWithThePlayersGold) {
  HeadlessActor& a = player();
  AccountStashSnapshot five = emptyAccountStash();
  // Tabs 0 to 4 are held, so the sixth gets id 5 and costs 5,000,000, which is exactly the
  // player's gold and leaves 0.
  for (int t = 1; t < 5; ++t) five.tabs.push_back(StashTabSnapshot::empty(t));
  a.gold = 5'000'000;
  const auto bought = apply(a, at(StashExpandIntent{}), five);
  ASSERT_EQ(bought.code, StashResultCode::ok);
  ASSERT_EQ(bought.snapshot.tabs.size(), 6u);
  EXPECT_EQ(bought.snapshot.tabs.back().tabId, 5);
  EXPECT_EQ(bought.gold, 0);

  // The player is broke as well, yet the answer is the tab limit: that is checked before the gold.
  a.gold = 0;
  EXPECT_EQ(apply(a, at(StashExpandIntent{}), bought.snapshot).code, StashResultCode::maxTabsReached);
  // Tabs 0 and 2 are held. By their count the next id would be 2, which is already taken. The gold
  // covers the 200,000 due for a third tab, so the numbering alone causes the refusal.
  AccountStashSnapshot gap = emptyAccountStash();
  gap.tabs.push_back(StashTabSnapshot::empty(2));
  a.gold = 1'000'000;
  EXPECT_EQ(apply(a, at(StashExpandIntent{}), gap).code, StashResultCode::invalidTab);
  // One coin short of the 50,000 that the second tab costs.
  a.gold = 49'999;
  EXPECT_EQ(apply(a, at(StashExpandIntent{}), emptyAccountStash()).code, StashResultCode::insufficientGold);
}

TEST_F(StashRulesTest, TabPricesAndTheirShortTexts) {
  AccountStashSnapshot s = emptyAccountStash();
  // The price depends on how many tabs are held when it is asked. The loop starts with one tab and
  // adds another after each check, so the last entry, without a price, is for six tabs.
  const std::optional<std::int64_t> expected[] = {50'000, 200'000, 500'000, 1'000'000, 5'000'000, std::nullopt};
  for (const auto& price : expected) {
    EXPECT_EQ(nextStashExpansionCost(s), price) << s.tabs.size();
    s.tabs.push_back(StashTabSnapshot::empty(static_cast<std::int64_t>(s.tabs.size())));
  }
  // A stash with no tabs at all has no price either, rather than that of a first tab.
  EXPECT_EQ(nextStashExpansionCost(AccountStashSnapshot{1, {}, 0, 0}), std::nullopt);
  // Thousands are shortened from 1,000 and millions from 1,000,000, with trailing zeros dropped.
  // 999,999 becomes 999.999k and is not rounded up to 1m, so the text still tells the exact price.
  const std::pair<std::int64_t, const char*> texts[] = {{999, "999"},      {1000, "1k"},         {50000, "50k"},
                                                        {1500, "1.5k"},    {999999, "999.999k"}, {1'000'000, "1m"},
                                                        {5'000'000, "5m"}, {2'250'000, "2.25m"}};
  for (const auto& [cost, text] : texts) EXPECT_EQ(formatStashExpansionCost(cost), text) << cost;
  EXPECT_EQ(stashExpansionButtonLabel(200'000), "Expand for 200k");
}

TEST_F(StashRulesTest, MovesWithinATabMoveMergeOrSwap) {
  HeadlessActor& a = player();
  const AccountStashSnapshot s =
      stashWith({{0, entry(kArrows, 10)}, {1, entry(kArrows, 5)}, {2, entry(kSword)}, {3, entry(kPlate)}});
  // Each call starts again from the same const stash, so the results do not build on each other:
  // slot 2 holds the sword for the swap and again for the move to slot 50.
  auto move = [&](std::int64_t from, std::int64_t to, std::int64_t tab = 0) {
    return apply(a, at(StashMoveIntent{.tabId = tab, .fromSlot = from, .toSlot = to}), s);
  };
  // Equal stacks join at the destination, 10 and 5 making 15, and the source slot empties. The
  // sword and the plate below cannot join, so they change places instead.
  const auto merged = move(1, 0);
  ASSERT_EQ(merged.code, StashResultCode::ok);
  EXPECT_EQ(countAt(merged.snapshot, 0, 0), 15);
  EXPECT_EQ(countAt(merged.snapshot, 0, 1), 0);
  const auto swapped = move(2, 3);
  ASSERT_EQ(swapped.code, StashResultCode::ok);
  EXPECT_EQ(swapped.snapshot.tabs[0].slots[2]->itemClassId, kPlate);
  EXPECT_EQ(swapped.snapshot.tabs[0].slots[3]->itemClassId, kSword);
  const auto moved = move(2, 50);
  EXPECT_EQ(moved.snapshot.tabs[0].slots[50]->itemClassId, kSword);
  EXPECT_FALSE(moved.snapshot.tabs[0].slots[2]);
  // Onto itself: nothing to commit, but the split-stack pass still folds the arrows.
  const auto same = move(2, 2);
  EXPECT_EQ(same.code, StashResultCode::ok);
  EXPECT_FALSE(same.nextVersion);
  EXPECT_EQ(countAt(same.snapshot, 0, 0), 15);

  EXPECT_EQ(move(0, 1, 7).code, StashResultCode::invalidTab);
  EXPECT_EQ(move(-1, 1).code, StashResultCode::invalidSlot);
  // Slots run from 0 to 99, so 100 is the first number outside the tab.
  EXPECT_EQ(move(0, 100).code, StashResultCode::invalidSlot);
  // Both slots are valid but the source holds nothing. This is told apart from a bad slot number.
  EXPECT_EQ(move(60, 61).code, StashResultCode::emptySource);
}

TEST_F(StashRulesTest, DepositsFindTheirPlaceOrSayWhyNot) {
  HeadlessActor& a = player();
  a.accountId = "acct-p";
  // The cases below refer to these rows by index: 0 the arrows, 1 the sword, 2 the coin, 3 the
  // recipe bound to another account and 4 a class the catalog lacks. Changing their order changes
  // what each case tests.
  a.inventory = {entry(kArrows, 7, stashItemId('1')), entry(kSword, 1, stashItemId('2')), entry(2151, 3),
                 bound(kRecipe, "acct-other"), entry(12345)};
  // Arrows go onto the matching stack in another tab, not the chosen empty slot.
  const AccountStashSnapshot s = stashWith({{140, entry(kArrows, 10)}, {3, entry(kPlate)}}, 2);
  const auto arrows = apply(
      a, at(StashDepositIntent{.inventoryIndex = 0, .itemInstanceId = stashItemId('1'), .tabId = 0, .stashSlot = 0}),
      s);
  ASSERT_EQ(arrows.code, StashResultCode::ok);
  // Flat slot 140 is tab 1, slot 40, where the 10 arrows were; the 7 from the bag make 17. The
  // stack moved whole, so its row is gone from the bag.
  EXPECT_EQ(countAt(arrows.snapshot, 1, 40), 17);
  EXPECT_FALSE(arrows.snapshot.tabs[0].slots[0]);
  EXPECT_EQ(arrows.inventory.size(), 4u);
  EXPECT_EQ(arrows.nextVersion, 2);

  struct Case {
    const char* name;
    StashDepositIntent intent;
    StashResultCode code;
  };
  // Cases without an instance id pick their row by index alone. Where an id is given it decides:
  // index 0 exists, but the id ending in nines is nowhere in the bag, so the request is refused
  // rather than falling back to the arrows.
  const Case cases[] = {
      {"a sword onto a plate", {.inventoryIndex = 1, .tabId = 0, .stashSlot = 3}, StashResultCode::stashFull},
      {"a coin", {.inventoryIndex = 2, .tabId = 0, .stashSlot = 9}, StashResultCode::invalidItem},
      {"another account's binding", {.inventoryIndex = 3, .tabId = 0, .stashSlot = 9}, StashResultCode::invalidItem},
      {"an unknown class", {.inventoryIndex = 4, .tabId = 0, .stashSlot = 9}, StashResultCode::invalidItem},
      {"no such row", {.inventoryIndex = 9, .tabId = 0, .stashSlot = 9}, StashResultCode::invalidInventoryIndex},
      {"an instance not in the bag",
       {.inventoryIndex = 0, .itemInstanceId = stashItemId('9'), .tabId = 0, .stashSlot = 9},
       StashResultCode::invalidInventoryIndex},
      {"no such tab", {.inventoryIndex = 1, .tabId = 4, .stashSlot = 9}, StashResultCode::invalidTab},
      {"outside the tab", {.inventoryIndex = 1, .tabId = 0, .stashSlot = 100}, StashResultCode::invalidSlot},
  };
  for (const Case& c : cases) {
    const auto r = apply(a, at(c.intent), s);
    EXPECT_EQ(r.code, c.code) << c.name;
    // A refused candidate carries the bag and the stash exactly as they came in, without a
    // half-made change.
    EXPECT_EQ(r.inventory, a.inventory) << c.name;
    EXPECT_EQ(r.snapshot, s) << c.name;
  }
  // The row is found by its instance id even when the index moved.
  const auto byId = apply(
      a, at(StashDepositIntent{.inventoryIndex = 0, .itemInstanceId = stashItemId('2'), .tabId = 0, .stashSlot = 9}),
      s);
  ASSERT_EQ(byId.code, StashResultCode::ok);
  EXPECT_EQ(byId.snapshot.tabs[0].slots[9]->itemClassId, kSword);
}

TEST_F(StashRulesTest, WithdrawalsRespectStacksCapsAndTheChosenRow) {
  HeadlessActor& a = player();
  a.inventory = {entry(kPlate), entry(kArrows, 2)};
  const AccountStashSnapshot s =
      stashWith({{0, entry(kSword)}, {1, entry(kArrows, 3)}, {2, entry(kHealthDraught, 30)}});
  auto withdraw = [&](StashWithdrawIntent i, std::int64_t capacity = 25) { return apply(a, at(i), s, capacity); };

  // Two of the three stashed arrows join the two in the bag, giving 4 there and leaving 1 behind.
  // No row was chosen, so the matching stack was found for it.
  const auto some = withdraw({.stashSlot = 1, .count = 2});
  ASSERT_EQ(some.code, StashResultCode::ok);
  EXPECT_EQ(some.inventory[1].count, 4);  // onto the bag's arrows
  EXPECT_EQ(countAt(some.snapshot, 0, 1), 1);
  // Index 2 is one past the bag's two rows, which means "append a new row". The same index with a
  // capacity of 2 is refused in the cases below, because there is no room for a third.
  const auto appended = withdraw({.stashSlot = 0, .inventoryIndex = 2});
  ASSERT_EQ(appended.code, StashResultCode::ok);
  EXPECT_EQ(appended.inventory.back().itemClassId, kSword);

  struct Case {
    const char* name;
    StashWithdrawIntent intent;
    std::int64_t capacity;
    StashResultCode code;
  };
  const Case cases[] = {
      {"part of a sword", {.stashSlot = 0, .count = 5}, 25, StashResultCode::invalidItem},
      {"more arrows than the stack", {.stashSlot = 1, .count = 5}, 25, StashResultCode::invalidItem},
      {"an empty slot", {.stashSlot = 7}, 25, StashResultCode::emptySource},
      {"onto a different row", {.stashSlot = 1, .inventoryIndex = 0}, 25, StashResultCode::mergeFailed},
      {"past a full bag", {.stashSlot = 0, .inventoryIndex = 2}, 2, StashResultCode::invalidInventoryIndex},
      {"outside the bag", {.stashSlot = 0, .inventoryIndex = 30}, 25, StashResultCode::invalidInventoryIndex},
      {"a sword into a full bag", {.stashSlot = 0}, 2, StashResultCode::inventoryFull},
      {"no such tab", {.tabId = 3, .stashSlot = 0}, 25, StashResultCode::invalidTab},
  };
  for (const Case& c : cases) EXPECT_EQ(withdraw(c.intent, c.capacity).code, c.code) << c.name;

  // The cap on draughts is 100 in the bag. A single withdrawal that would pass it is refused
  // whole, 80 + 30 being 110, while 80 + 20 lands on it exactly. The withdraw-all instead takes
  // what fits.
  a.inventory = {entry(kHealthDraught, 80)};
  EXPECT_EQ(withdraw({.stashSlot = 2}).code, StashResultCode::inventoryFull);  // 110 draughts
  EXPECT_EQ(withdraw({.stashSlot = 2, .count = 20}).code, StashResultCode::ok);
}

TEST_F(StashRulesTest, DepositAllAndWithdrawAllMoveWhatFits) {
  HeadlessActor& a = player();
  a.inventory = {entry(kSword), entry(kArrows, 4), entry(2151, 2), entry(kPlate)};
  AccountStashSnapshot s = stashWith({{0, entry(kArrows, 6)}});
  // The category restricts what leaves the bag: the sword goes, while the plate stays as the last
  // row.
  const auto weapons = apply(a, at(StashDepositAllIntent{.category = ItemCategory::weapons}), s);
  ASSERT_EQ(weapons.code, StashResultCode::ok);
  for (const auto& row : weapons.inventory) EXPECT_NE(row.itemClassId, kSword);
  EXPECT_EQ(weapons.inventory.back().itemClassId, kPlate);
  // Without a category everything that may be stashed goes. The 4 arrows join the 6 already there
  // to make 10, and the sword and plate find free slots.
  const auto all = apply(a, at(StashDepositAllIntent{}), s);
  ASSERT_EQ(all.code, StashResultCode::ok);
  ASSERT_EQ(all.inventory.size(), 1u);  // the coin stays
  EXPECT_EQ(countAt(all.snapshot, 0, 0), 10);

  // A bag with nothing that may be stashed counts as an empty source, even though it has a row.
  // The full stash below gets a different code because there the sword could go if it had a place.
  a.inventory = {entry(2151, 2)};
  EXPECT_EQ(apply(a, at(StashDepositAllIntent{}), s).code, StashResultCode::emptySource);
  a.inventory = {entry(kSword)};
  AccountStashSnapshot full = emptyAccountStash();
  for (auto& slot : full.tabs[0].slots) slot = entry(kPlate);
  EXPECT_EQ(apply(a, at(StashDepositAllIntent{}), full).code, StashResultCode::stashFull);

  // Withdraw all stops at the potion cap and leaves the rest in the slot.
  a.inventory = {entry(kHealthDraught, 80)};
  s = stashWith({{0, entry(kHealthDraught, 30)}, {1, entry(kSword)}});
  // Twenty of the 30 draughts bring the bag from 80 to 100 and 10 stay behind. The sword is still
  // taken, so one item reaching its cap does not end the pass.
  const auto out = apply(a, at(StashWithdrawAllIntent{}), s);
  ASSERT_EQ(out.code, StashResultCode::ok);
  EXPECT_EQ(out.inventory[0].count, 100);
  EXPECT_EQ(countAt(out.snapshot, 0, 0), 10);
  EXPECT_EQ(out.inventory.back().itemClassId, kSword);
  a.inventory = {entry(kPlate)};
  // Nothing at all could be moved, as the plate fills a bag of one row. That is an error, unlike
  // the partial success above.
  EXPECT_EQ(apply(a, at(StashWithdrawAllIntent{}), stashWith({{0, entry(kSword)}}), 1).code,
            StashResultCode::inventoryFull);
  EXPECT_EQ(apply(a, at(StashWithdrawAllIntent{}), emptyAccountStash()).code, StashResultCode::emptySource);
}

TEST_F(StashRulesTest, SplitStacksFoldIntoTheirFirstPlace) {
  std::vector<HeadlessInventoryEntry> bag = {entry(kArrows, 10), entry(kSword), entry(kArrows, 5)};
  AccountStashSnapshot s = stashWith({{140, entry(kArrows, 3)}, {7, entry(kArrows, 2)}}, 2);
  // Changes both arguments in place and folds each side by itself: the bag's arrows make 10 + 5 =
  // 15, and the stash's 2 + 3 = 5.
  StashAuthority::mergeSplitStacks(bag, s);
  ASSERT_EQ(bag.size(), 2u);
  EXPECT_EQ(bag[0].count, 15);
  // The first place goes by tab and slot, not by the order in which the test listed them: tab 0,
  // slot 7 keeps the stack and tab 1, slot 40 is emptied.
  EXPECT_EQ(countAt(s, 0, 7), 5);
  EXPECT_EQ(countAt(s, 1, 40), 0);

  // Bindings must match, crafted stacks never fold, levels and elements must agree.
  HeadlessInventoryEntry crafted = entry(kOre, 2);
  crafted.craft = CraftedItemData{};
  HeadlessInventoryEntry enhanced = entry(kArrows, 2);
  enhanced.enhanceLevel = 1;
  // Of these six rows just the two plain, unbound ores at 1 and 3 may join, giving a count of 2 at
  // row 1 and five rows in all. The others differ from their neighbours in binding, crafting or
  // enhancement level.
  std::vector<HeadlessInventoryEntry> mixed = {bound(kOre, "a"), entry(kOre, 1), crafted,
                                               entry(kOre, 1),   enhanced,       entry(kArrows, 1)};
  AccountStashSnapshot none = emptyAccountStash();
  StashAuthority::mergeSplitStacks(mixed, none);
  ASSERT_EQ(mixed.size(), 5u);
  EXPECT_EQ(mixed[1].count, 2);
  // The predicate calls every class stackable, and still two unique necklaces may not merge. Being
  // unique is a bar of its own.
  EXPECT_FALSE(
      StashAuthority::canMergeInto(entry(kUniqueNecklace), entry(kUniqueNecklace), [](std::int64_t) { return true; }));
}

TEST_F(StashRulesTest, StackTargetsPlacementAndWithdrawLimits) {
  const AccountStashSnapshot s = stashWith({{150, entry(kArrows, 3)}}, 2);
  EXPECT_EQ(StashAuthority::findStackTarget(&StashAuthority::isStackableItem, entry(kArrows), s, 9),
            (StashAuthority::SlotRef{1, 50}));
  EXPECT_FALSE(StashAuthority::findStackTarget(&StashAuthority::isStackableItem, entry(kSword), s));

  AccountStashSnapshot full = emptyAccountStash();
  for (auto& slot : full.tabs[0].slots) slot = entry(kPlate);
  const AccountStashSnapshot before = full;
  // When there is no free slot the stash, though passed to be changed, must come back untouched.
  EXPECT_FALSE(StashAuthority::placeInStash(full, entry(kSword)));
  EXPECT_EQ(full, before);

  const std::vector<HeadlessInventoryEntry> eighty = {entry(kHealthDraught, 80)};
  // For draughts the cap is the limit: 100 - 80 leaves room for 20 of the 30, and none once the
  // bag holds 100. For the sword it is the rows: a bag of one row holding a plate takes 0, and one
  // of two rows takes 1.
  EXPECT_EQ(StashAuthority::maxWithdrawCount(eighty, 25, entry(kHealthDraught, 30)), 20);
  EXPECT_EQ(StashAuthority::maxWithdrawCount({entry(kHealthDraught, 100)}, 25, entry(kHealthDraught, 30)), 0);
  EXPECT_EQ(StashAuthority::maxWithdrawCount({entry(kPlate)}, 1, entry(kSword), 1), 0);
  EXPECT_EQ(StashAuthority::maxWithdrawCount({entry(kPlate)}, 2, entry(kSword), 1), 1);
}

// --- The store's commit -------------------------------------------------------

TEST(StashStoreCommit, ChecksReplaysVersionsAndCoins) {
  MemoryAccountStashStore store;
  const auto rows = wire::Json::array();
  // The argument is the version. A commit names the version it was based on, here 1, and brings
  // the snapshot that follows it, here 2.
  AccountStashSnapshot next = emptyAccountStash(2);
  EXPECT_EQ(store.load("a"), emptyAccountStash());
  // The gold in the options is the player's purse after the request, not the stash's balance. The
  // store remembers it with the request id, and a replay hands the same 5 back.
  const StashCommitResult first = store.commitTransaction("a", "c1", 1, rows, "r1", next, {.gold = 5});
  EXPECT_FALSE(first.replayed);
  EXPECT_EQ(store.load("a").version, 2);
  // The same request again is a replay that writes nothing.
  AccountStashSnapshot other = emptyAccountStash(3);
  other.gold = 999;
  // Base version and snapshot would fit a new request, so it is the known id alone that makes this
  // a replay. The 999 gold it brings is dropped.
  const StashCommitResult again = store.commitTransaction("a", "c1", 2, rows, "r1", other);
  EXPECT_TRUE(again.replayed);
  EXPECT_EQ(again.gold, 5);
  EXPECT_EQ(store.load("a").gold, 0);

  // An empty message means nothing was thrown, so a commit that is wrongly accepted fails the
  // comparison instead of passing unnoticed.
  const auto refusal = [&](auto&& commit) -> std::pair<std::string, std::optional<int>> {
    try {
      commit();
    } catch (const StashStoreException& e) {
      return {e.what(), e.statusCode()};
    }
    return {"", std::nullopt};
  };
  EXPECT_EQ(refusal([&] { (void)store.commitTransaction("a", "c2", 2, rows, "r1", other); }).first,
            "request replay across characters");
  // The id is new but the base is version 1 while the store has moved to 2. This refusal carries
  // status 409, which sets it apart as a conflict.
  EXPECT_EQ(refusal([&] { (void)store.commitTransaction("a", "c1", 1, rows, "r2", other); }),
            (std::pair<std::string, std::optional<int>>{"stash version conflict", 409}));
  // Setting the wallet also raises the version, from 2 to 3, so a commit prepared before it would
  // conflict. The snapshots below therefore build on 3 and bring 4.
  store.replaceQuillCoins("a", 30);
  EXPECT_EQ(store.load("a").version, 3);
  AccountStashSnapshot coins = store.load("a");
  coins.version = 4;
  // Taking 50 from a wallet of 30 would leave it negative. The refusal does not use up the id:
  // "r3" is accepted further down.
  EXPECT_EQ(refusal([&] {
              (void)store.commitTransaction("a", "c1", 3, rows, "r3", coins, {.quillCoinMutation = {{-50}}});
            }).first,
            "invalid quill coin delta");
  // A snapshot may not change the wallet by itself. 31 against the stored 30, without a declared
  // mutation, is refused.
  coins.quillCoins = 31;
  EXPECT_EQ(refusal([&] { (void)store.commitTransaction("a", "c1", 3, rows, "r3", coins); }).first,
            "unsolicited quill wallet write");
  (void)store.commitTransaction("a", "c1", 3, rows, "r3", coins, {.quillCoinMutation = {{-20}}});
  // The new balance is the stored 30 less 20. The snapshot still said 31 and would have given 11,
  // so with a declared mutation its own wallet figure is not used.
  EXPECT_EQ(store.load("a").quillCoins, 10);
  EXPECT_EQ(refusal([&] { store.replaceQuillCoins("a", -1); }).first, "quillCoins cannot be negative");
  EXPECT_EQ(StashStoreException("x", 409).text(), "StashStoreException(409): x");
  EXPECT_EQ(StashStoreException("y").text(), "StashStoreException(null): y");
}

// --- The coordinator ----------------------------------------------------------

// A store whose stash another writer changes between a load and the commit.
class RacingStore final : public AccountStashStore {
 public:
  // Hands out the stash as it was and then raises the version kept in the store, so the caller
  // holds version 1 while the store is already at 2. The bump comes with each load while race is
  // set, so loading again does not catch up.
  AccountStashSnapshot load(const std::string& accountId) override {
    AccountStashSnapshot s = inner.load(accountId);
    if (race) inner.replaceSnapshot(accountId, AccountStashSnapshot{s.version + 1, s.tabs, s.gold, s.quillCoins});
    return s;
  }
  void replaceSnapshot(const std::string& a, const AccountStashSnapshot& s) override { inner.replaceSnapshot(a, s); }
  StashCommitResult commitTransaction(const std::string& a, const std::string& c, std::int64_t v, const wire::Json& r,
                                      const std::string& id, const AccountStashSnapshot& s,
                                      const StashCommitOptions& o) override {
    // Counts attempts, before the inner store decides. Replays and refusals are included, which
    // lets tests tell an answer from the coordinator's memory, with no attempt, from a store
    // replay.
    ++commits;
    return inner.commitTransaction(a, c, v, r, id, s, o);
  }
  void replaceQuillCoins(const std::string& a, std::int64_t b, std::optional<std::int64_t> v) override {
    inner.replaceQuillCoins(a, b, v);
  }
  MemoryAccountStashStore inner;
  bool race = false;
  int commits = 0;
};

class StashCoordinatorTest : public StashRulesTest {
 protected:
  // Returns what the answer callback delivered. The callback writes to a local, so this relies on
  // the answer arriving before handle returns, which holds while nobody else has the actor's lock.
  // Failures are rethrown into the test.
  std::vector<SimEvent> handle(const StashRequest& r, const std::string& account = "acct-p",
                               const std::string& character = "c1") {
    std::vector<SimEvent> out;
    coordinator.handle(
        account, "p", character, r, [&](std::vector<SimEvent> e) { out = std::move(e); },
        [](const std::exception_ptr& e) { std::rethrow_exception(e); });
    return out;
  }
  // Gives ok whenever there is not exactly one error event, so an empty answer reads as ok too.
  // Tests that need a real success also check the update event or the state.
  static StashResultCode errorCode(const std::vector<SimEvent>& events) {
    const auto errors = eventsOf<StashErrorEvent>(events);
    return errors.size() == 1 ? errors[0].code : StashResultCode::ok;
  }
  ActorLockTable locks;
  RacingStore store;
  ManualClock clock{timestampFromMillis(1'000'000)};
  // Declared last because it is built from the members above it, and members are initialised in
  // the order of their declaration.
  StashCoordinator coordinator{locks, w.world(), stashAt, store, clock};
};

TEST_F(StashCoordinatorTest, MalformedRequestsAndMissingActorsAreRefused) {
  player();
  OpenStashIntent other = at(OpenStashIntent{});
  // The connection speaks for "p", so an intent that names another actor is refused.
  other.actorId = "someone-else";
  EXPECT_EQ(errorCode(handle(other)), StashResultCode::invalidItem);
  OpenStashIntent blank = at(OpenStashIntent{});
  // A request id of spaces alone counts as missing; without a usable id a retry could not be
  // recognised.
  blank.requestId = "   ";
  EXPECT_EQ(errorCode(handle(blank)), StashResultCode::invalidItem);
  w.world().removeActor("p");
  EXPECT_EQ(errorCode(handle(at(OpenStashIntent{}))), StashResultCode::invalidItem);
  EXPECT_EQ(store.commits, 0);
}

TEST_F(StashCoordinatorTest, ADepositCommitsOnceAndARetryGetsTheSameAnswer) {
  HeadlessActor& a = player();
  a.inventory = {entry(kSword, 1, stashItemId('1')), entry(kArrows, 4)};
  const auto open = handle(at(OpenStashIntent{}));
  ASSERT_EQ(eventsOf<StashUpdatedEvent>(open).size(), 1u);
  EXPECT_EQ(store.commits, 0);

  // Kept in a variable so that the retry below is the very same request, id included.
  const StashDepositIntent deposit = at(StashDepositIntent{.inventoryIndex = 0, .tabId = 0, .stashSlot = 4});
  const auto first = handle(deposit);
  const auto updated = eventsOf<StashUpdatedEvent>(first);
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_FALSE(updated[0].gold);  // an item request: the gear follows instead
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(first).size(), 1u);
  EXPECT_EQ(updated[0].stash.version, 2);
  ASSERT_EQ(w.world().actorState("p")->inventory.size(), 1u);

  // The repeated answer equals the first, event for event, and the attempt count stays at 1: the
  // coordinator answered from memory and did not go to the store again.
  EXPECT_EQ(handle(deposit), first);
  EXPECT_EQ(store.commits, 1);
  EXPECT_EQ(store.inner.load("acct-p").version, 2);
}

TEST_F(StashCoordinatorTest, ALateRetryIsAStoreReplayThatWritesNothingTwice) {
  HeadlessActor& a = player();
  a.gold = 0;
  AccountStashSnapshot s = emptyAccountStash();
  s.gold = 100;
  store.inner.replaceSnapshot("acct-p", s);
  const StashGoldWithdrawIntent withdraw = at(StashGoldWithdrawIntent{.amount = 10});
  (void)handle(withdraw);
  EXPECT_EQ(w.world().actorState("p")->gold, 10);
  // Past the coordinator's memory the rules run again and pass; the store
  // knows the request, so the stash keeps 90 and the purse the first commit's 10.
  clock.advanceMillis(601'000);
  // The rules now see 90 in the stash and 10 in the purse, and would arrive at 80 and 20. The
  // store recognises the id and that outcome is discarded; the attempt count of 2 shows that it
  // was asked.
  const auto late = eventsOf<StashUpdatedEvent>(handle(withdraw));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].gold, 10);
  EXPECT_EQ(store.commits, 2);
  EXPECT_EQ(store.inner.load("acct-p").gold, 90);
  EXPECT_EQ(w.world().actorState("p")->gold, 10);
}

TEST_F(StashCoordinatorTest, ALateReplayLeavesTheBagAndPurseAsTheWorldHasThemSince) {
  HeadlessActor& a = player();
  a.gold = 50;
  a.inventory = {entry(kSword, 1, stashItemId('1')), entry(kArrows, 4)};
  const StashGoldDepositIntent deposit = at(StashGoldDepositIntent{.amount = 10});
  (void)handle(deposit);
  ASSERT_EQ(w.world().actorState("p")->gold, 40);
  // Since the commit the player sold the first sword, found another, spent
  // the arrows and earned gold.
  HeadlessActor& live = *w.world().actorState("p");
  // Changes the world directly, without a stash request, as trading and looting would between the
  // commit and its retry.
  live.inventory = {entry(kSword, 1, stashItemId('2'))};
  live.gold = 100;
  clock.advanceMillis(601'000);  // past the coordinator's memory; the store still knows
  // Worked out afresh, the deposit would leave a purse of 90 and a stash of 20. Both are
  // discarded, and the answer shows the purse at its present 100.
  const auto updated = eventsOf<StashUpdatedEvent>(handle(deposit));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(store.commits, 2);
  // The replay answers from the world as it is: nothing sold comes back,
  // nothing found or earned is lost, and the stash holds the first ten once.
  const HeadlessActor& after = *w.world().actorState("p");
  ASSERT_EQ(after.inventory.size(), 1u);
  EXPECT_EQ(after.inventory[0].itemInstanceId, stashItemId('2'));
  EXPECT_EQ(after.gold, 100);
  EXPECT_EQ(updated[0].gold, 100);
  ASSERT_EQ(updated[0].inventory.size(), 1u);
  EXPECT_EQ(updated[0].inventory[0].itemInstanceId, stashItemId('2'));
  EXPECT_EQ(store.inner.load("acct-p").gold, 10);
}

TEST_F(StashCoordinatorTest, GoldAnswersCarryGoldAndNoGear) {
  HeadlessActor& a = player();
  a.gold = 300;
  const auto events = handle(at(StashGoldDepositIntent{.amount = 120}));
  const auto updated = eventsOf<StashUpdatedEvent>(events);
  ASSERT_EQ(updated.size(), 1u);
  // 300 less the 120 deposited. As the bag did not change, gold travels in the update itself and
  // no equipment event follows.
  EXPECT_EQ(updated[0].gold, 180);
  EXPECT_TRUE(eventsOf<EquipmentChangedEvent>(events).empty());
  EXPECT_EQ(w.world().actorState("p")->gold, 180);
  EXPECT_EQ(store.inner.load("acct-p").gold, 120);
}

TEST_F(StashCoordinatorTest, StoreRefusalsLeaveThePlayerAsItWas) {
  HeadlessActor& a = player();
  a.gold = 300;
  // The load now returns version 1 and leaves the store at 2, so the commit is a version conflict,
  // reported to the player as mergeFailed. The purse must still hold 300, so gold may not be taken
  // before the store accepts.
  store.race = true;
  EXPECT_EQ(errorCode(handle(at(StashGoldDepositIntent{.amount = 10}))), StashResultCode::mergeFailed);
  EXPECT_EQ(w.world().actorState("p")->gold, 300);
  store.race = false;

  StashGoldDepositIntent once = at(StashGoldDepositIntent{.amount = 10});
  once.requestId = "shared";
  (void)handle(once, "acct-p", "c1");
  clock.advanceMillis(601'000);  // past the coordinator's memory; the store still knows
  // The second character sends an id that the first one has used on the same account. The rules
  // would allow it, so it is the store that refuses, and its message reaches the player unchanged.
  const auto across = handle(once, "acct-p", "c2");
  const auto errors = eventsOf<StashErrorEvent>(across);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, StashResultCode::invalidItem);
  EXPECT_EQ(errors[0].message, "request replay across characters");
  // The 300 lost ten once, to the accepted deposit; neither refusal took anything.
  EXPECT_EQ(w.world().actorState("p")->gold, 290);
}

TEST_F(StashCoordinatorTest, AMoveOntoItselfCommitsTheCurrentVersion) {
  player();
  store.inner.replaceSnapshot("acct-p", stashWith({{3, entry(kSword)}}));
  // The rules give no next version here, yet the store is still asked once, with the version it
  // already has. That leaves version 1 in place.
  const auto events = handle(at(StashMoveIntent{.tabId = 0, .fromSlot = 3, .toSlot = 3}));
  ASSERT_EQ(eventsOf<StashUpdatedEvent>(events).size(), 1u);
  EXPECT_EQ(store.inner.load("acct-p").version, 1);
  EXPECT_EQ(store.commits, 1);
}

// A part taken out of a stash slot is an item of its own: after a part
// withdrawal, by slot or by the withdraw-all, no instance id is held by both
// the bag and the stash.
TEST_F(StashCoordinatorTest, APartWithdrawnFromASlotGetsAnInstanceIdOfItsOwn) {
  HeadlessActor& a = player();
  a.inventory = {entry(kSword, 1, stashItemId('9'))};
  // The stash may hold more draughts than the cap of 100 in the bag. With 130 in the slot, the
  // withdraw-all below has to split the stack.
  store.inner.replaceSnapshot("acct-p", stashWith({{0, entry(kArrows, 10, stashItemId('1'))},
                                                   {1, entry(kHealthDraught, 130, stashItemId('2'))}}));
  // Gathers the ids in the live bag and looks for them in the first tab of the stored stash. Rows
  // and slots without an id are skipped, so two missing ids do not count as a match.
  const auto idsHeldTwice = [&] {
    std::set<std::string> bag;
    for (const HeadlessInventoryEntry& e : w.world().actorState("p")->inventory) {
      if (e.itemInstanceId) bag.insert(*e.itemInstanceId);
    }
    std::vector<std::string> twice;
    const AccountStashSnapshot stash = store.inner.load("acct-p");
    for (const auto& slot : stash.tabs[0].slots) {
      if (slot && slot->itemInstanceId && bag.contains(*slot->itemInstanceId)) twice.push_back(*slot->itemInstanceId);
    }
    return twice;
  };
  // The bag has one row, so index 1 appends. Four of the ten arrows leave and six remain, which
  // makes this a split: the part gets a fresh id while the rest keeps the old one.
  StashWithdrawIntent part = at(StashWithdrawIntent{.tabId = 0, .stashSlot = 0, .inventoryIndex = 1, .count = 4});
  ASSERT_EQ(errorCode(handle(part)), StashResultCode::ok);
  ASSERT_EQ(a.inventory.size(), 2u);
  EXPECT_EQ(a.inventory[1].count, 4);
  ASSERT_TRUE(a.inventory[1].itemInstanceId);
  EXPECT_TRUE(ItemInstanceIds::isValid(*a.inventory[1].itemInstanceId));
  const AccountStashSnapshot after = store.inner.load("acct-p");
  ASSERT_TRUE(after.tabs[0].slots[0]);
  EXPECT_EQ(after.tabs[0].slots[0]->count, 6);
  EXPECT_EQ(after.tabs[0].slots[0]->itemInstanceId, stashItemId('1')) << "the rest keeps its id";
  EXPECT_TRUE(idsHeldTwice().empty());

  // The withdraw-all stops at the potion cap and leaves a part in the slot.
  a.inventory.erase(a.inventory.begin() + 1);
  // The category leaves the six arrows in their slot, so the bag ends with the sword and one row
  // of draughts: 100 taken and 30 left of the 130.
  StashWithdrawAllIntent all = at(StashWithdrawAllIntent{.tabId = 0, .category = ItemCategory::consumables});
  // "r1" was used by the part withdrawal. Sent again, it would be a known id to the store, and the
  // withdraw-all would be taken for a replay.
  all.requestId = "r2";
  ASSERT_EQ(errorCode(handle(all)), StashResultCode::ok);
  EXPECT_EQ(countAt(store.inner.load("acct-p"), 0, 1), 30);
  ASSERT_EQ(a.inventory.size(), 2u);
  EXPECT_EQ(a.inventory[1].count, 100);
  EXPECT_TRUE(idsHeldTwice().empty());
}

TEST_F(StashCoordinatorTest, ARequestWaitsForTheActorsRunningOperation) {
  HeadlessActor& a = player();
  a.gold = 50;
  std::shared_ptr<ActorLockTable::Hold> held;
  // Nobody holds "p" yet, so the lock is granted at once. Keeping the hold stands for an operation
  // still running on the actor.
  locks.withLocks({"p"}, [&](std::shared_ptr<ActorLockTable::Hold> h) { held = std::move(h); });
  std::vector<SimEvent> out;
  coordinator.handle(
      "acct-p", "p", "c1", at(StashGoldDepositIntent{.amount = 50}),
      [&](std::vector<SimEvent> e) { out = std::move(e); }, nullptr);
  // The request has been accepted but waits: no answer has come and no gold has moved.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(w.world().actorState("p")->gold, 50);
  // Releasing the hold runs the waiting request within this call, so the answer and the emptied
  // purse can be checked on the next lines.
  held->release();
  ASSERT_EQ(eventsOf<StashUpdatedEvent>(out).size(), 1u);
  EXPECT_EQ(w.world().actorState("p")->gold, 0);
}

}  // namespace
}  // namespace quill::sim::testing
