// The Holy Forge's stations through the world facade on the content pack:
// cooking a tempering, a socketing and a sigil, fusing life rings, binding a
// shard into worn gear, enhancement gems, the salvager and runes, each with
// the refusals that leave bag and gold untouched.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quests/content_world.h"
#include "sim/forge/elemental_shard_catalog.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

// Submits forge, salvage and rune intents to a headless world and compares the returned events
// with the hero's bag, gold and gear. The fixture puts the hero at the forge for each test, give()
// adds a bag row and returns its index, and cook() joins rows, instance ids and counts into one
// intent. An intent keeps the indices and ids it was built with, so tests change the bag or the
// hero's place afterwards to make it stale. Some refusals come back as an event with a reason,
// others as no event at all. A salvage goes through only after atTheSalvager() has had its
// interaction accepted.
constexpr std::int64_t kHolyForgePaddedVest = 601;
constexpr std::int64_t kHolyForgeWorldIronShortsword = 8700;
constexpr std::int64_t kJewelA = 8504;
constexpr std::int64_t kJewelB = 8505;
constexpr std::int64_t kLifeBand = 9657;
constexpr std::int64_t kHolyForgeSigilOfEmbers = 10201;
constexpr std::int64_t kHolyForgeWatchstoneOre = 10001;
constexpr std::int64_t kFireRune = 8601;
constexpr std::int64_t kWallRune = 8607;

class HolyForgeWorld : public testing::ContentWorld {
 protected:
  void SetUp() override {
    ContentWorld::SetUp();
    // Positions are tiles times 16, so tile 92,97 on floor 100 becomes 1472,1552. The salvage log
    // test expects this floor and tile back.
    HeadlessActor& a = w().addActor(HeadlessActor("hero", 100, 92 * 16.0, 97 * 16.0));
    a.accountId = "acct-hero";
    // Has to follow the placement, so that the world's occupancy matches where the hero stands.
    // standAt() repeats it after writing the position by hand.
    w().syncActorOccupancy("hero");
  }

  // Looks the hero up anew on each call and dereferences the result, so it may only be used once
  // SetUp has added the actor.
  HeadlessActor& hero() { return *w().actorState("hero"); }

  void standAt(std::int64_t floor, std::int64_t x, std::int64_t y) {
    hero().floorId = floor;
    hero().x = x * 16.0;
    hero().y = y * 16.0;
    w().syncActorOccupancy("hero");
  }

  // A failed ASSERT leaves only this helper, not the test that called it.
  void atTheSalvager() {
    const HeadlessNpcSnapshot* npc = w().npcs.get("salvage_goblin");
    ASSERT_NE(npc, nullptr);
    // One tile above the npc, so that the interaction below is in reach.
    standAt(npc->floorId, npc->tileX, npc->tileY - 1);
    ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(h->submit(InteractNpcIntent{"hero", npc->id, "s1"})).size(), 1u);
  }

  // Always appends a new row and never merges stacks, so giving one class twice makes two rows.
  // The returned index holds only until an earlier row is erased or the bag is cleared.
  std::int64_t give(std::int64_t itemClassId, std::int64_t count, std::int64_t level = 0) {
    HeadlessInventoryEntry e;
    e.itemInstanceId = ItemInstanceIds::generate();
    e.itemClassId = itemClassId;
    e.count = count;
    e.enhanceLevel = level;
    hero().inventory.push_back(e);
    return static_cast<std::int64_t>(hero().inventory.size()) - 1;
  }

  // The row must exist and carry an id. The result is a copy, so it outlives changes to the bag.
  std::string idAt(std::int64_t row) { return *hero().inventory[static_cast<std::size_t>(row)].itemInstanceId; }

  // Adds up all bag rows of the class; worn gear is not counted.
  std::int64_t held(std::int64_t itemClassId) {
    std::int64_t n = 0;
    for (const HeadlessInventoryEntry& e : hero().inventory) {
      if (e.itemClassId == itemClassId) n += e.count;
    }
    return n;
  }

  // Fills three parallel lists in the order of the pairs. The ids are read now, so a bag that
  // changes before the submit leaves the intent pointing at old rows.
  HolyForgeCookIntent cook(const std::vector<std::pair<std::int64_t, std::int64_t>>& rowsAndCounts) {
    HolyForgeCookIntent c;
    c.actorId = "hero";
    for (const auto& [row, n] : rowsAndCounts) {
      c.inventoryIndices.push_back(row);
      c.itemInstanceIds.push_back(idAt(row));
      c.counts.push_back(n);
    }
    return c;
  }
};

TEST_F(HolyForgeWorld, ATemperingCookedAtTheForgeRaisesOrLowersTheLevelAndSpendsTheJewels) {
  const std::int64_t vest = give(kHolyForgePaddedVest, 1, 9);
  const std::int64_t jewels = give(kJewelA, 12);
  const std::string vestId = idAt(vest);
  // A group 1 vest at level 9 needs 9 x 1 = 9 jewels, which leaves three of the twelve.
  const auto events = h->submit(cook({{vest, 1}, {jewels, 9}}));
  const auto enhanced = eventsOf<ItemEnhancedEvent>(events);
  ASSERT_EQ(enhanced.size(), 1u);
  EXPECT_EQ(enhanced[0].gemKind, "high_forge");
  EXPECT_EQ(enhanced[0].enhanceLevelBefore, 9);
  // The roll is not fixed, so both outcomes are accepted: 10 on success, 8 on failure.
  EXPECT_EQ(enhanced[0].enhanceLevelAfter, enhanced[0].success ? 10 : 8);
  EXPECT_EQ(enhanced[0].itemInstanceId, vestId);
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(events).size(), 1u);
  EXPECT_EQ(held(kJewelA), 3) << "nine jewels spent, whatever the roll";
  EXPECT_EQ(hero().inventory[0].enhanceLevel, enhanced[0].enhanceLevelAfter);
}

TEST_F(HolyForgeWorld, ACookAwayFromTheForgeOrOfAStaleOfferingIsRefusedAndSpendsNothing) {
  const std::int64_t vest = give(kHolyForgePaddedVest, 1, 9);
  const std::int64_t jewels = give(kJewelA, 9);
  HolyForgeCookIntent c = cook({{vest, 1}, {jewels, 9}});
  // The intent was built at the forge and is still right in every row; only the hero's place has
  // changed.
  standAt(100, 60, 110);
  EXPECT_TRUE(h->submit(c).empty()) << "no craft choice, no answer";
  // With a craft choice attached, the same refusal is answered by an event that carries a reason.
  c.craft = ForgeCraftChoice{"sword", kHolyForgeWorldIronShortsword, "Iron Wolf", 0};
  auto refused = eventsOf<ForgeCraftResultEvent>(h->submit(c));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].reason, "not_at_forge");
  standAt(100, 92, 97);
  // Each variant is a copy of c with one thing altered, so each refusal has a single cause.
  HolyForgeCookIntent stale = c;
  stale.itemInstanceIds[1] = "itm_zz";
  refused = eventsOf<ForgeCraftResultEvent>(h->submit(stale));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].reason, "stale_offering");
  HolyForgeCookIntent tooMany = c;
  tooMany.counts[1] = 10;
  refused = eventsOf<ForgeCraftResultEvent>(h->submit(tooMany));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].reason, "stale_offering") << "ten jewels asked of nine";
  // Checked after all four refused cooks, so none of them may have spent a jewel.
  EXPECT_EQ(held(kJewelA), 9);
  EXPECT_EQ(hero().inventory[0].enhanceLevel, 9);
}

TEST_F(HolyForgeWorld, RowsThatShiftedResolveByInstanceAndShortStacksTopUpFromLaterRows) {
  const std::int64_t junk = give(kHolyForgeWatchstoneOre, 1);
  const std::int64_t vest = give(kHolyForgePaddedVest, 1, 9);
  give(kJewelA, 4);
  give(kJewelA, 5);
  // Row 2 is the stack of four, yet nine are asked of it.
  HolyForgeCookIntent c = cook({{vest, 1}, {2, 9}});
  // Every row moves down by one: the vest is now at 0, and index 1, which the intent gives for it,
  // holds the four jewels. Only the instance ids still lead to the right rows.
  hero().inventory.erase(hero().inventory.begin() + junk);
  ASSERT_EQ(eventsOf<ItemEnhancedEvent>(h->submit(c)).size(), 1u);
  EXPECT_EQ(held(kJewelA), 0) << "four from the named row, five from the next";
}

TEST_F(HolyForgeWorld, ASocketingCookedWithAStalePriceIsRefusedAndWithTheRightOneIsPaid) {
  const std::int64_t sword = give(kHolyForgeWorldIronShortsword, 1);
  const std::int64_t shard = give(9603, 2);
  hero().gold = 500;
  HolyForgeCookIntent c = cook({{sword, 1}, {shard, 1}});
  c.expectedGoldCost = 100;
  auto applied = eventsOf<ItemShardAppliedEvent>(h->submit(c));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].reason, "price_changed");
  // The refusal reports the real price in goldSpent, although the gold below has not moved.
  EXPECT_EQ(applied[0].goldSpent, 110);
  EXPECT_EQ(hero().gold, 500);
  EXPECT_EQ(held(9603), 2);
  // The same intent can be sent again because the refusal left its rows and ids as they were.
  c.expectedGoldCost = 110;
  applied = eventsOf<ItemShardAppliedEvent>(h->submit(c));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_TRUE(applied[0].success);
  // The flag is false on this path, so the spent shard shows only in the held count, which falls
  // from 2 to 1.
  EXPECT_FALSE(applied[0].shardConsumed);
  EXPECT_EQ(hero().gold, 390);
  EXPECT_EQ(held(9603), 1);
  EXPECT_EQ(hero().inventory[0].appliedShardClassIds, (std::vector<std::int64_t>{9603}));
}

TEST_F(HolyForgeWorld, RingsAndNecklacesTakeNoShardAndKeepTheGold) {
  constexpr std::int64_t kBandOfVigor = 523, kCopperLocket = 531;
  for (const std::int64_t jewellery : {kBandOfVigor, kCopperLocket}) {
    SCOPED_TRACE(jewellery);
    // Clearing the bag puts the piece at row 0 in both rounds, where the last check of the loop
    // reads it.
    hero().inventory.clear();
    hero().gold = 100000;
    const std::int64_t piece = give(jewellery, 1);
    const std::int64_t shard = give(9603, 2);
    const auto applied =
        eventsOf<ItemShardAppliedEvent>(h->submit(ApplyShardIntent{"hero", shard, idAt(shard), idAt(piece), piece}));
    EXPECT_TRUE(applied.empty()) << "the shard forge";
    HolyForgeCookIntent c = cook({{piece, 1}, {shard, 1}});
    // The crucible may answer with a refusal or with nothing; the test only insists that no answer
    // is a success.
    for (const ItemShardAppliedEvent& e : eventsOf<ItemShardAppliedEvent>(h->submit(c))) {
      EXPECT_FALSE(e.success) << "the crucible";
    }
    EXPECT_EQ(hero().gold, 100000);
    EXPECT_EQ(held(9603), 2);
    EXPECT_TRUE(hero().inventory[0].appliedShardClassIds.empty());
  }
}

TEST_F(HolyForgeWorld, AShardBindsIntoWornGearForGoldOrIsRefusedForWantOfIt) {
  HeadlessInventoryEntry sword;
  sword.itemInstanceId = ItemInstanceIds::generate();
  sword.itemClassId = kHolyForgeWorldIronShortsword;
  // Put straight into slot 1 and never in the bag, so the intent has to name the slot.
  hero().equipment[1] = sword;
  const std::int64_t shard = give(9604, 1);
  // One short of the 235 that the binding costs.
  hero().gold = 234;
  // The empty optional is the bag row and the last value the slot; exactly one of the two may be
  // given.
  ApplyShardIntent apply{"hero", shard, idAt(shard), *sword.itemInstanceId, std::nullopt, 1};
  auto applied = eventsOf<ItemShardAppliedEvent>(h->submit(apply));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].reason, "insufficient_gold");
  EXPECT_EQ(applied[0].goldAfter, 234);
  EXPECT_EQ(held(9604), 1);
  ApplyShardIntent both = apply;
  both.targetInventoryIndex = 0;
  // The gold is enough from here on, so the refusal of the double target cannot be for want of it.
  hero().gold = 235;
  EXPECT_TRUE(h->submit(both).empty()) << "a bag row and a slot at once";
  applied = eventsOf<ItemShardAppliedEvent>(h->submit(apply));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_TRUE(applied[0].success);
  // Unlike the crucible's socketing, this path does report the shard as consumed.
  EXPECT_TRUE(applied[0].shardConsumed);
  EXPECT_EQ(applied[0].targetSlotIndex, 1);
  EXPECT_EQ(hero().gold, 0);
  EXPECT_EQ(held(9604), 0);
  EXPECT_EQ(hero().equipment[1].appliedShardClassIds, (std::vector<std::int64_t>{9604}));
  standAt(100, 60, 110);
  const std::int64_t another = give(9600, 1);
  hero().gold = 1000;
  // Distance is refused without an event here, while a lack of gold was answered with a reason.
  EXPECT_TRUE(h->submit(ApplyShardIntent{"hero", another, idAt(another), *sword.itemInstanceId, std::nullopt, 1})
                  .empty())
      << "away from the forge";
}

TEST_F(HolyForgeWorld, TheRelicsOfASigilBindIntoOneSigil) {
  const std::int64_t a = give(9600, 2);
  const std::int64_t b = give(kHolyForgeWatchstoneOre, 3);
  const std::int64_t c = give(9600, 1);
  // The three shards come from two rows, 2 + 1, and count together. Two of the three ores are
  // offered, so one is left in the bag.
  const auto events = h->submit(cook({{a, 2}, {b, 2}, {c, 1}}));
  const auto rites = eventsOf<HolyForgeRiteEvent>(events);
  ASSERT_EQ(rites.size(), 1u);
  EXPECT_EQ(rites[0].rite, "sigilBinding");
  EXPECT_EQ(rites[0].itemClassId, kHolyForgeSigilOfEmbers);
  EXPECT_EQ(held(kHolyForgeSigilOfEmbers), 1);
  EXPECT_EQ(held(9600), 0);
  EXPECT_EQ(held(kHolyForgeWatchstoneOre), 1);
}

TEST_F(HolyForgeWorld, TwoUnusedLifeBandsAreSpentAndSometimesFuse) {
  std::int64_t fused = 0;
  // The outcome is random, so the rounds are repeated until both a fusion and a failure can be
  // expected. The two bounds after the loop need at least one of each.
  for (int round = 0; round < 20; ++round) {
    hero().inventory.clear();
    const std::int64_t a = give(kLifeBand, 1);
    const std::int64_t b = give(kLifeBand, 1);
    const auto events = h->submit(HolyForgeLifeRingIntent{"hero", a, b, idAt(a), idAt(b)});
    const auto result = eventsOf<HolyForgeLifeRingEvent>(events);
    ASSERT_EQ(result.size(), 1u);
    // Both bands are gone whether or not they fused.
    EXPECT_EQ(held(kLifeBand), 0);
    EXPECT_EQ(held(9658), result[0].success ? 1 : 0);
    // A failed fusion names class 0 as its result.
    EXPECT_EQ(result[0].resultClassId, result[0].success ? 9658 : 0);
    fused += result[0].success ? 1 : 0;
  }
  EXPECT_GT(fused, 0);
  EXPECT_LT(fused, 20);
  hero().inventory.clear();
  const std::int64_t a = give(kLifeBand, 1);
  // One band named twice is no pair; it is refused without an event and stays in the bag.
  EXPECT_TRUE(h->submit(HolyForgeLifeRingIntent{"hero", a, a, idAt(a), idAt(a)}).empty());
  hero().inventory[0].wearRemainingSeconds = 10;
  const std::int64_t b = give(kLifeBand, 1);
  EXPECT_TRUE(h->submit(HolyForgeLifeRingIntent{"hero", a, b, idAt(a), idAt(b)}).empty()) << "a worn band";
  // The band left from the doubled request and the new one: neither refusal spent anything.
  EXPECT_EQ(held(kLifeBand), 2);
}

TEST_F(HolyForgeWorld, EnhancementGemsRollTheirLevelAndAreSpentOnFailureToo) {
  const std::int64_t vest = give(kHolyForgePaddedVest, 1, 5);
  const std::int64_t gems = give(kJewelB, 3);
  const std::string vestId = idAt(vest);
  // The values are the gem's row, the target's row, no worn slot, then the ids of gem and target
  // and the kind of gem.
  EnhanceItemIntent soul{"hero", gems, vest, std::nullopt, idAt(gems), vestId, "soul"};
  auto enhanced = eventsOf<ItemEnhancedEvent>(h->submit(soul));
  ASSERT_EQ(enhanced.size(), 1u);
  // A failed soul gem costs a level, so 5 becomes 4.
  EXPECT_EQ(enhanced[0].enhanceLevelAfter, enhanced[0].success ? 6 : 4);
  EXPECT_EQ(held(kJewelB), 2);
  // Set by hand to reach the limit without depending on rolls. The vest was given first, so it is
  // row 0 throughout.
  hero().inventory[0].enhanceLevel = 9;
  EXPECT_TRUE(h->submit(soul).empty()) << "a soul gem stops at nine";
  EXPECT_EQ(held(kJewelB), 2);
  EnhanceItemIntent god = soul;
  god.gemKind = "god";
  EXPECT_TRUE(h->submit(god).empty()) << "no god marker on this gem";
  EnhanceItemIntent unknown = soul;
  unknown.gemKind = "moon";
  EXPECT_TRUE(h->submit(unknown).empty());
  // Back to 5, so that the blessed gem is tried at a level it may raise.
  hero().inventory[0].enhanceLevel = 5;
  const std::int64_t blessed = give(kJewelA, 1);
  EnhanceItemIntent bless{"hero", blessed, vest, std::nullopt, idAt(blessed), vestId, "blessed"};
  enhanced = eventsOf<ItemEnhancedEvent>(h->submit(bless));
  ASSERT_EQ(enhanced.size(), 1u);
  // A failed blessed gem is spent but leaves the level at 5.
  EXPECT_EQ(enhanced[0].enhanceLevelAfter, enhanced[0].success ? 6 : 5);
  EXPECT_TRUE(enhanced[0].gemConsumed);
  EXPECT_EQ(held(kJewelA), 0);
  const std::int64_t ring = give(9657, 1);
  const std::int64_t more = give(kJewelB, 1);
  EXPECT_TRUE(h->submit(EnhanceItemIntent{"hero", more, ring, std::nullopt, idAt(more), idAt(ring), "soul"}).empty())
      << "a ring takes no gem";
}

TEST_F(HolyForgeWorld, TheSalvagerTurnsGearIntoGoldAndJewelsAndRefusesWhatItCannotTake) {
  const std::int64_t sword = give(kHolyForgeWorldIronShortsword, 1);
  // Sent before the hero has visited the salvager, to show that this refusal has an event and
  // returns the batch id.
  auto answers = eventsOf<ItemSalvagedEvent>(
      h->submit(SalvageItemIntent{"hero", sword, std::string("b1"), idAt(sword), std::nullopt, false}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].failureReason, "not_at_salvager");
  EXPECT_EQ(answers[0].batchId, "b1");
  atTheSalvager();
  // Starting from zero makes the final gold equal to the gain.
  hero().gold = 0;
  answers = eventsOf<ItemSalvagedEvent>(
      h->submit(SalvageItemIntent{"hero", sword, std::string("b1"), idAt(sword), std::nullopt, false}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].success);
  EXPECT_EQ(answers[0].group, 2);
  EXPECT_EQ(answers[0].goldGained, 200);
  EXPECT_EQ(hero().gold, 200) << "credited when the answer is applied";
  EXPECT_EQ(held(kHolyForgeWorldIronShortsword), 0);
  // The jewels granted are compared with the answer's own list, so the test does not depend on how
  // many there are.
  EXPECT_EQ(held(kJewelA) + held(kJewelB), static_cast<std::int64_t>(answers[0].grantClassIds.size()));
  const std::int64_t ring = give(9657, 1);
  answers = eventsOf<ItemSalvagedEvent>(
      h->submit(SalvageItemIntent{"hero", ring, std::nullopt, idAt(ring), std::nullopt, false}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].failureReason, "not_salvageable") << "a ring that is not unique";
  // The row is right but the id is new and belongs to no item, so the id decides.
  answers = eventsOf<ItemSalvagedEvent>(h->submit(
      SalvageItemIntent{"hero", ring, std::nullopt, ItemInstanceIds::generate(), std::nullopt, false}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].failureReason, "item_not_found");
}

// The server's log keeps one line per refusal: the request's own refusals
// with the bag and the place, a path's refusal without them.
TEST_F(HolyForgeWorld, EachSalvageRefusalIsOneLineOfTheServersLog) {
  std::vector<std::string> lines;
  // The line arrives as a view, so it is copied into a string that outlives the call.
  h->sim().setServerLog([&](std::string_view line) { lines.emplace_back(line); });
  hero().inventory.clear();
  // Two short of the 100 potions that may be carried. A jewel gives five, so 98 + 5 = 103 sets up
  // the potion_cap refusal below.
  give(291, 98);
  const std::int64_t jewels = give(kJewelA, 2);
  const std::string id = idAt(jewels);
  (void)h->submit(SalvageItemIntent{"hero", jewels, std::nullopt, id, std::nullopt, false});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "salvage refused actorId=hero reason=not_at_salvager index=1 itemClassId=null itemInstanceId=" +
                          id + " salvageAll=false bagRows=2 grants=[] floor=100 tile=92,97");
  atTheSalvager();
  // Read after the move, because the expected line names the tile where the hero now stands.
  const std::string tile = std::to_string(hero().tileX()) + "," + std::to_string(hero().tileY());
  (void)h->submit(SalvageItemIntent{"hero", 7, std::nullopt, std::nullopt, 8504, true});
  ASSERT_EQ(lines.size(), 2u);
  // There is no row 7 in a bag of two. The accepted interaction shows as a grant, where the first
  // line had an empty list.
  EXPECT_EQ(lines[1],
            "salvage refused actorId=hero reason=item_not_found index=7 itemClassId=8504 "
            "itemInstanceId=null salvageAll=true bagRows=2 grants=[salvage_goblin] floor=" +
                std::to_string(hero().floorId) + " tile=" + tile);
  (void)h->submit(SalvageItemIntent{"hero", jewels, std::nullopt, id, std::nullopt, false});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "salvage refused actorId=hero reason=potion_cap index=1 itemClassId=null itemInstanceId=" + id +
                          " salvageAll=false bagRows=null grants=null floor=null tile=null");
  // Makes room for the same request: two jewels at five potions each would only reach 60.
  hero().inventory[0].count = 50;
  const auto answers =
      eventsOf<ItemSalvagedEvent>(h->submit(SalvageItemIntent{"hero", jewels, std::nullopt, id, std::nullopt, false}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].success);
  EXPECT_EQ(lines.size(), 3u) << "a salvage that went through is not logged";
}

TEST_F(HolyForgeWorld, JewelsBecomePotionsUpToTheCarryCap) {
  atTheSalvager();
  hero().inventory.clear();
  // Leaves room for 15 potions, which is three jewels at five each.
  give(291, 85);
  const std::int64_t jewels = give(kJewelA, 7);
  auto answers = eventsOf<ItemSalvagedEvent>(
      h->submit(SalvageItemIntent{"hero", jewels, std::nullopt, idAt(jewels), std::nullopt, true}));
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].success) << answers[0].failureReason.value_or("");
  // The whole stack of seven was asked for, but only the three that fit are taken, and four stay.
  EXPECT_EQ(answers[0].consumedCount, 3);
  EXPECT_EQ(held(kJewelA), 4);
  EXPECT_EQ(held(291), 100);
  // The bag is now at the cap, so not even one more jewel can be turned into potions.
  answers = eventsOf<ItemSalvagedEvent>(
      h->submit(SalvageItemIntent{"hero", 1, std::nullopt, idAt(1), std::nullopt, true}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].failureReason, "potion_cap");
  // In this refusal the count is the four jewels asked for; the next check shows that they are
  // still held.
  EXPECT_EQ(answers[0].consumedCount, 4);
  EXPECT_EQ(held(kJewelA), 4);
}

TEST_F(HolyForgeWorld, AShardIsSalvagedOneUnitAtATimeOrTheWholeHolding) {
  atTheSalvager();
  hero().gold = 0;
  const std::int64_t shards = give(9602, 5);
  // A second row of the same class, to show that the whole holding reaches beyond the named row.
  give(9602, 2);
  auto answers = eventsOf<ItemSalvagedEvent>(
      h->submit(SalvageItemIntent{"hero", shards, std::nullopt, idAt(shards), std::nullopt, false}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].goldGained, 300000);
  EXPECT_EQ(answers[0].grantClassIds.size(), 3u);
  // One unit of the seven is taken, not the whole row of five.
  EXPECT_EQ(held(9602), 6);
  answers = eventsOf<ItemSalvagedEvent>(
      h->submit(SalvageItemIntent{"hero", shards, std::nullopt, idAt(shards), std::nullopt, true}));
  ASSERT_EQ(answers.size(), 1u);
  // Both rows are emptied: the 4 left in the first and the 2 in the second.
  EXPECT_EQ(answers[0].consumedCount, 6);
  EXPECT_EQ(held(9602), 0);
  // One unit from the first request and six from the second, at 300000 each.
  EXPECT_EQ(hero().gold, 7 * 300000);
}

TEST_F(HolyForgeWorld, AFireRuneStrikesALivingMonsterAndIsSpentOnlyThen) {
  standAt(100, 60, 110);
  HeadlessMonsterSnapshot m = HeadlessDungeonState::monsterFromBalance(1128, 100, 61, 110);
  // The id is kept in rat because m is moved into the world below.
  const std::int64_t rat = m.entityId = w().nextEntityId++;
  // Hit points far above one rune's harm, no damage and an idle mind keep both monster and hero
  // alive until the test itself sets the hero's hp to 0.
  m.hp = m.maxHp = 100000;
  m.damage = 0;
  m.aiType = MonsterAiType::idle;
  w().spawnMonster(std::move(m));
  give(kFireRune, 2);
  EXPECT_TRUE(h->submit(UseRuneIntent{"hero", kFireRune, 999999, std::nullopt, "fire"}).empty()) << "no such monster";
  EXPECT_EQ(held(kFireRune), 2);
  const auto events = h->submit(UseRuneIntent{"hero", kFireRune, rat, std::nullopt, "fire"});
  EXPECT_FALSE(events.empty());
  EXPECT_EQ(held(kFireRune), 1);
  EXPECT_TRUE(h->submit(UseRuneIntent{"hero", kHolyForgePaddedVest, rat, std::nullopt, "fire"}).empty()) << "no rune";
  hero().hp = 0;
  EXPECT_TRUE(h->submit(UseRuneIntent{"hero", kFireRune, rat, std::nullopt, "fire"}).empty()) << "the dead";
  // Only the one strike was paid for; the refusals before and after it spent no rune.
  EXPECT_EQ(held(kFireRune), 1);
}

TEST_F(HolyForgeWorld, AWallRuneBlocksAWalkableTileInReach) {
  standAt(100, 60, 110);
  give(kWallRune, 1);
  // Tile 68 is eight tiles from the hero at 60 and out of reach, while 62 in the copy below is two
  // away.
  UseRuneIntent far{"hero", kWallRune, std::nullopt, std::nullopt, "physical", 68, 110};
  EXPECT_TRUE(h->submit(far).empty());
  EXPECT_EQ(held(kWallRune), 1);
  UseRuneIntent near = far;
  near.centerTileX = 62;
  ASSERT_EQ(eventsOf<EquipmentChangedEvent>(h->submit(near)).size(), 1u);
  EXPECT_EQ(held(kWallRune), 0);
  // Checks the world itself, since the event alone does not show where the wall stands.
  EXPECT_TRUE(w().magicWallAt(100, 62, 110));
}

}  // namespace
}  // namespace quill::sim
