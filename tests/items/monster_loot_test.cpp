/*
 * Checks how loot is rolled, dropped, shared out and picked up when a monster dies. The lowest
 * tests call the roll functions directly with scripted random numbers; the next ones put monsters
 * into a headless world and hand a kill to the death loot or boss chest rules; the last ones drive
 * a whole facade through submit and tick. The creature catalog is shared static state, so the
 * fixture loads two known creatures before each of its tests and clears them afterwards. Damage on
 * a boss has to be noted before its kill is handed over, because chest shares are worked out from
 * those notes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "imports/creature_balance.h"
#include "item_fixture.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/boss_chest_authority.h"
#include "sim/items/loot_rolls.h"
#include "sim/items/monster_death_loot.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/party_membership.h"

namespace quill::sim::testing {
namespace {

// A random source that answers from fixed lists, to pin each roll down.
class ScriptedRandom : public Random {
 public:
  // Answers are used up from the front, one per call. Once a list is empty, doubles answer 0.99,
  // which misses any smaller chance, and ints answer 0, the lowest pick.
  std::vector<double> doubles;
  std::vector<std::int64_t> ints;
  double nextDouble() override { return doubles.empty() ? 0.99 : take(doubles); }
  // A scripted value is cut to bound - 1, so an oversized entry stands for the top of whatever
  // range is asked for: 6668 against a bound of 100 gives 99. The entry is used up even when the
  // bound is below 1 and the answer is 0.
  std::int64_t nextInt(std::int64_t bound) override {
    const std::int64_t v = ints.empty() ? 0 : take(ints);
    return bound < 1 ? 0 : std::min(v, bound - 1);
  }

 private:
  // The list must not be empty, since front() on an empty vector is undefined; both callers check
  // first.
  template <class T>
  static T take(std::vector<T>& list) {
    T v = list.front();
    list.erase(list.begin());
    return v;
  }
};

// These ids match the entries that SetUp loads. Each rat row has chance 1, so a rat's item drops
// do not hang on luck; the dragon has the boss role and one certain row, 601.
constexpr std::int64_t kRat = 50;
constexpr std::int64_t kDragon = 60;

class MonsterLootTest : public ItemCatalogTest {
 protected:
  // The base fixture is set up first and torn down last. The catalog is reached through static
  // calls, so without the clear in TearDown these creatures would still be loaded for whichever
  // test runs next in the process.
  void SetUp() override {
    ItemCatalogTest::SetUp();
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(R"({"creatures": [
      {"id": 50, "class_name": "rat", "hp": 40, "experience": 20, "group": 2,
       "loot": [{"itemId": 400, "chance": 1}, {"itemId": 800, "chance": 1, "minCount": 2, "maxCount": 4},
                {"itemId": 2151, "chance": 1, "minCount": 150, "maxCount": 150}]},
      {"id": 60, "class_name": "dragon", "hp": 1000, "experience": 900, "group": 6, "role": "boss",
       "loot": [{"itemId": 801, "chance": 0.5}, {"itemId": 601, "chance": 1, "minCount": 1}]}
    ]})"));
  }
  void TearDown() override {
    CreatureBalanceData::clear();
    ItemCatalogTest::TearDown();
  }
  // Takes tile coordinates and stores world units at 16 per tile, so tile 8 becomes x = 128. The
  // reference returned is the world's own monster, which lets tests change it after spawning.
  // Several tests spawn a second monster and then still use the first reference, so spawning must
  // not move monsters already stored.
  HeadlessMonsterSnapshot& spawn(HeadlessDungeonState& w, std::int64_t creature, std::int64_t tx, std::int64_t ty,
                                 std::int64_t hp = 40) {
    HeadlessMonsterSnapshot m;
    m.creatureId = creature;
    m.spriteId = creature;
    m.floorId = 1;
    m.x = static_cast<double>(tx) * 16;
    m.y = static_cast<double>(ty) * 16;
    m.hp = hp;
    m.maxHp = hp;
    return w.spawnMonster(m);
  }
};

// The medians follow the creature catalog's content: a reload that keeps the
// entry count but changes a boss's health is seen.
TEST(BossSkinMultipliers, AFarStrongerBossThanItsGroupsMedianCountsDouble) {
  // Only the health of creature 4 varies between loads. The count stays at six entries, so a
  // median cached by count alone would go stale here.
  const auto load = [](int bigHp) {
    CreatureBalanceData::loadFromDecoded(nlohmann::ordered_json::parse(
        R"({"creatures": [
      {"id": 1, "class_name": "a", "hp": 100, "group": 3, "role": "boss"},
      {"id": 2, "class_name": "b", "hp": 200, "group": 3, "role": "boss"},
      {"id": 3, "class_name": "c", "hp": 300, "group": 3, "role": "boss"},
      {"id": 4, "class_name": "d", "hp": )" +
        std::to_string(bigHp) + R"(, "group": 3, "role": "boss"},
      {"id": 5, "class_name": "e", "hp": 9000, "group": 3},
      {"id": 6, "class_name": "f", "hp": 50, "group": 4, "role": "boss"}
    ]})"));
  };
  // Group 3 bosses now have 100, 200, 300 and 1000 hp, so the median is (200 + 300) / 2 = 250. The
  // 9000 hp creature has no boss role and would shift the result if it were counted. A group with
  // no bosses, such as 7, gives 0.
  load(1000);
  EXPECT_DOUBLE_EQ(ForgeSkins::medianBossHp(3), 250) << "the mean of the two middle bosses; non-bosses left out";
  EXPECT_DOUBLE_EQ(ForgeSkins::medianBossHp(4), 50);
  EXPECT_DOUBLE_EQ(ForgeSkins::medianBossHp(7), 0);
  // Copied by value, because the later reload and clear replace the catalog that the pointer leads
  // into.
  CreatureBalanceEntry big = *CreatureBalanceData::entryFor(4);
  EXPECT_DOUBLE_EQ(ForgeSkins::bossMultiplier(&big, false), 2) << "1000 is above 1.5 times 250";
  // 300 hp is below 1.5 x 250 = 375, so this boss keeps the plain multiplier of 1.
  CreatureBalanceEntry middling = *CreatureBalanceData::entryFor(3);
  EXPECT_DOUBLE_EQ(ForgeSkins::bossMultiplier(&middling, false), 1);
  // Creature 4 now sorts between 200 and 300, so the middle pair is 200 and 250 and the median
  // 225.
  load(250);
  EXPECT_DOUBLE_EQ(ForgeSkins::medianBossHp(3), 225) << "same count, new content";
  CreatureBalanceData::clear();
  EXPECT_DOUBLE_EQ(ForgeSkins::medianBossHp(3), 0);
}

TEST(LootRollsTest, GoldAmountGroupMultiplierAndCoinSplit) {
  ScriptedRandom r;
  r.ints = {0};  // the smallest move: -d
  // x = 40 x 0.15 + 20 x 0.2 = 10; d = ceil(10 / 3) = 4; 10 - 4 = 6; round(6 / 24) = 0 -> at least 1.
  EXPECT_EQ(rollGoldAmount(20, 40, r), 1);
  // 6668 is more than twice 2357, so the cut in ScriptedRandom turns it into the highest pick,
  // which means +d. The sum 9428 / 24 is about 392.8 and rounds to 393.
  r.ints = {2 * 3334};  // the largest move for x = 10000: strength 7071, d = 2357
  EXPECT_EQ(rollGoldAmount(0, 66'667, r), std::llround((7071.0 + 2357.0) / 24.0));
  // A creature without a group counts like group 1. Group 40 gets the same 7.5 as group 11, so the
  // multiplier does not keep growing with the group number.
  EXPECT_DOUBLE_EQ(goldGroupMultiplier(std::nullopt), 1.0);
  EXPECT_DOUBLE_EQ(goldGroupMultiplier(1), 1.0);
  EXPECT_DOUBLE_EQ(goldGroupMultiplier(3), 2.3);
  EXPECT_DOUBLE_EQ(goldGroupMultiplier(11), 7.5);
  EXPECT_DOUBLE_EQ(goldGroupMultiplier(40), 7.5);
  // A crystal is worth 10,000 and a platinum 100: 123 x 10,000 + 45 x 100 + 67 = 1,234,567. One
  // pile holds at most 100 coins, so the 123 crystals become 100 and 23, and the largest metal
  // comes first.
  const auto split = decomposeGoldValue(1'234'567);
  ASSERT_EQ(split.size(), 4u);
  EXPECT_EQ(split[0], (CurrencyDrop{CurrencyMetal::crystal, 100}));
  EXPECT_EQ(split[1], (CurrencyDrop{CurrencyMetal::crystal, 23}));
  EXPECT_EQ(split[2], (CurrencyDrop{CurrencyMetal::platinum, 45}));
  EXPECT_EQ(split[3], (CurrencyDrop{CurrencyMetal::gold, 67}));
  // The boundary itself is tested: exactly one third already counts as a miss.
  r.doubles = {1.0 / 3.0};
  EXPECT_TRUE(rollGoldPileAmounts(1, 20, 40, 2, r).empty()) << "a roll of a third or more drops no gold";
}

TEST_F(MonsterLootTest, ItemDropsScaleWithTheDropRateAndAddTheJewels) {
  // The first three columns name the item by class id, by group pool or by unique group, and the
  // fourth is the chance. The last row has chance 0, which the doubled rate must leave at 0.
  const std::vector<LootTableRow> rows = {
      {400, 0, 0, 0.2, 1, 1}, {0, 3, 0, 1.0, 1, 1}, {0, 0, 2, 1.0, 1, 1}, {0, 0, 0, 1.0, 1, 1}, {400, 0, 0, 0.0, 1, 1}};
  ScriptedRandom r;
  // Row 1: 0.39 < 0.2 x 2 = 0.4 drops; rows 2 and 3 drop from their pools; row 4 has no item; jewels miss then hit.
  r.doubles = {0.39, 0.0, 0.0, 0.0, 0.5, 0.01};
  const auto drops = rollMonsterItemDrops(rows, r, 2, &itemIdsInGroupPool, 0);
  // Rows 1 to 3 give one drop each and the second jewel roll gives the fourth. The order matters
  // to the checks below: drops follow the rows, with jewels at the end.
  ASSERT_EQ(drops.size(), 4u);
  EXPECT_EQ(drops[0].itemClassId, kSword);
  EXPECT_EQ(drops[1].itemClassId, kSword) << "group 3 holds the iron sword";
  EXPECT_EQ(drops[2].itemClassId, kUniqueNecklace) << "unique group 2 holds the pendant";
  EXPECT_EQ(drops[3].itemClassId, kUniversalJewelB);
  // The chance is multiplied by the rate and then raised by the percentage: 0.01 x 1 x 1.5 =
  // 0.015. The result is held between 0 and 1, so 0.6 x 2 = 1.2 becomes 1 and a negative chance
  // becomes 0.
  EXPECT_DOUBLE_EQ(scaledDropChance(0.01, 1, 50), 0.015);
  EXPECT_DOUBLE_EQ(scaledDropChance(0.6, 2, 0), 1.0);
  EXPECT_DOUBLE_EQ(scaledDropChance(-1, 2, 0), 0.0);
  // 250 coins are split into piles of 100, 100 and 50, while the sword passes through as an
  // ordinary item.
  const auto parted = partitionCurrencyLootDrops({{2151, 250, 0}, {kSword, 1, 0}});
  ASSERT_EQ(parted.currency.size(), 3u);
  EXPECT_EQ(parted.currency[2].coins, 50);
  EXPECT_EQ(parted.items.size(), 1u);
}

TEST_F(MonsterLootTest, DropRatePercentFollowsTheWorldRates) {
  ItemWorld w;
  WorldRates rates;
  // The percentage is the part above the normal rate: 1.5 gives 50. A rate of 20 would give 1900,
  // but the answer stops at 900, the figure for a rate of 10.
  rates.dropRate = 1.5;
  w.world().setWorldRates(rates);
  EXPECT_EQ(w.world().dropRatePercent(), 50);
  rates.dropRate = 20;
  w.world().setWorldRates(rates);
  EXPECT_EQ(w.world().dropRatePercent(), 900);
}

TEST_F(MonsterLootTest, AKillDropsItemsAroundTheCorpseAndKeysCountUp) {
  ItemWorld w;
  HeadlessDungeonState& world = w.world();
  const HeadlessMonsterSnapshot& rat = spawn(world, kRat, 8, 6);
  // The loot rules are called directly, with the rat still registered in the world. They put the
  // piles on the ground themselves as well as returning events, so both can be checked without
  // applying anything.
  const auto events = applyMonsterDeathLoot(world, EntityKilledEvent{rat.entityId, "a", 20, kRat});
  const auto spawned = eventsOf<GroundLootSpawnedEvent>(events);
  ASSERT_FALSE(spawned.empty());
  EXPECT_EQ(world.groundLoot.keys().front(), "L1");
  bool sword = false;
  std::int64_t coins = 0;
  for (const auto& s : spawned) {
    // Distance is the larger of the two axis offsets, so drops must lie in a square reaching 8
    // tiles each way from the corpse at (8, 6).
    EXPECT_LE(std::max(std::abs(s.tileX - 8), std::abs(s.tileY - 6)), 8);
    sword = sword || s.itemClassId == kSword;
    if (s.isCurrency) coins += s.currencyAmount;
  }
  EXPECT_TRUE(sword);
  // Coins are summed from the ground rather than from the events, since piles can merge. The check
  // is for at least 150, which leaves room for further coins of the same kind.
  std::int64_t stored = 0;
  world.groundLoot.forEach([&](const GroundLootSnapshot& s) {
    if (s.isCurrency && s.itemClassId == 2151) stored += s.currencyAmount;
  });
  EXPECT_GE(stored, 150) << "the coin row's 150 coins lie on the ground, merged where they met";
  // The dead monster is looked up by entity id. With no entity 999 in the world nothing drops,
  // even though the creature id is a known one.
  EXPECT_TRUE(applyMonsterDeathLoot(world, EntityKilledEvent{999, "a", 0, kRat}).empty());
}

TEST_F(MonsterLootTest, SummonsDropNothing) {
  ItemWorld w;
  HeadlessMonsterSnapshot& m = spawn(w.world(), kRat, 4, 4);
  // The summon id is the only thing that sets this rat apart from one that drops loot. Its rows
  // are all certain, so an empty result cannot come from bad rolls.
  m.disposition.summonId = "wolf";
  EXPECT_TRUE(applyMonsterDeathLoot(w.world(), EntityKilledEvent{m.entityId, "a", 0, kRat}).empty());
}

// A creature a monster's spell called drops nothing, though the same kind
// met in the wild drops its loot rows; every row of the rat is certain.
TEST_F(MonsterLootTest, ACalledMinionDropsNothingWhereItsKindDoes) {
  struct Case {
    const char* name;
    bool minion;
    bool drops;
  };
  for (const Case& c : {Case{"a rat met in the wild", false, true}, Case{"a rat a caller called", true, false}}) {
    ItemWorld w;
    HeadlessDungeonState& world = w.world();
    // The caller is spawned in both cases, so the two worlds differ only in the registry record
    // that ties the rat to it.
    const HeadlessMonsterSnapshot& caller = spawn(world, kRat, 2, 2);
    const HeadlessMonsterSnapshot& rat = spawn(world, kRat, 8, 6);
    if (c.minion) world.monsterSpellSummonRegistry.record(caller.entityId, rat.entityId);
    const auto events = applyMonsterDeathLoot(world, EntityKilledEvent{rat.entityId, "a", 20, kRat});
    EXPECT_EQ(!eventsOf<GroundLootSpawnedEvent>(events).empty(), c.drops) << c.name;
    EXPECT_EQ(!world.groundLoot.empty(), c.drops) << c.name;
  }
}

TEST_F(MonsterLootTest, BossWithoutAnEligibleContributorDropsOnTheGround) {
  ItemWorld w;
  HeadlessMonsterSnapshot& boss = spawn(w.world(), kDragon, 10, 6, 1000);
  w.add("a", 9, 6);
  // With no one at the threshold no chest is made, and the boss's loot falls to the ground like
  // any other monster's. The certain 601 row guarantees that there is something to find.
  BossChestAuthority::noteMonsterDamage(w.world(), boss.entityId, "a", 29);  // below 30 of 1000 hp
  const auto events = applyMonsterDeathLoot(w.world(), EntityKilledEvent{boss.entityId, "a", 0, kDragon});
  EXPECT_TRUE(w.world().bossChests.empty());
  EXPECT_FALSE(eventsOf<GroundLootSpawnedEvent>(events).empty());
}

// Two who stand together, as the party rules would answer them.
class FixedParties final : public PartyMembership {
 public:
  explicit FixedParties(std::vector<std::vector<std::string>> parties) : _parties(std::move(parties)) {}
  // Returns the whole first party that holds the actor, the actor included. Someone in no party
  // comes back as a party of one, so the result is never empty.
  std::vector<std::string> memberIdsFor(const std::string& actorId) const override {
    for (const auto& p : _parties) {
      if (std::find(p.begin(), p.end(), actorId) != p.end()) return p;
    }
    return {actorId};
  }

 private:
  std::vector<std::vector<std::string>> _parties;
};

// Against a 1,000-hp boss the threshold is 30: a party pools its members'
// damage toward it, while a lone contributor and a member who dealt nothing
// stay out.
TEST_F(MonsterLootTest, APartyPoolsItsDamageTowardTheChest) {
  ItemWorld w;
  HeadlessDungeonState& world = w.world();
  HeadlessMonsterSnapshot& boss = spawn(world, kDragon, 16, 6, 1000);
  for (const char* id : {"a", "b", "idle", "lone"}) w.add(id, 15, 6);
  world.partyMembership = std::make_shared<FixedParties>(std::vector<std::vector<std::string>>{{"a", "b", "idle"}});
  // Neither 20 reaches 30 alone; only the sum of 40 does. The lone 29 shows that damage from
  // outside the party is not added in.
  BossChestAuthority::noteMonsterDamage(world, boss.entityId, "a", 20);
  BossChestAuthority::noteMonsterDamage(world, boss.entityId, "b", 20);
  BossChestAuthority::noteMonsterDamage(world, boss.entityId, "lone", 29);
  const auto events = BossChestAuthority::onBossKilled(world, boss);
  ASSERT_TRUE(events) << "the party's 40 reaches the threshold of 30";
  std::vector<std::string> eligible;
  for (const auto& [id, _] : world.bossChests.get("C1")->shares) eligible.push_back(id);
  EXPECT_EQ(eligible, (std::vector<std::string>{"a", "b"}));
}

TEST_F(MonsterLootTest, EligibilityThresholdDeathWindowAndSummoner) {
  ItemWorld w;
  HeadlessDungeonState& world = w.world();
  HeadlessMonsterSnapshot& boss = spawn(world, kDragon, 16, 6, 1000);
  // The threshold is 3 percent of the boss's health: 30 for 1000. For 10 hp that would be 0.3, and
  // the answer is still 1.
  EXPECT_EQ(BossLootRules::eligibilityThreshold(1000), 30);
  EXPECT_EQ(BossLootRules::eligibilityThreshold(10), 1);
  w.add("c", 15, 5);
  w.add("b", 15, 6);
  w.add("a", 15, 7);
  // Stands 14 tiles from the boss. Range is judged when the damage is noted, so this hit leaves no
  // entry at all.
  w.add("far", 2, 2);
  w.add("gone", 17, 6);
  w.add("vp-1", 17, 7);
  world.virtualPlayerIds.insert_or_assign("vp-1", true);
  // Deals no damage in this test; the share comes only from the summon record stored for the boss
  // below.
  w.add("summoner", 17, 5);
  for (const char* id : {"a", "b", "c", "far", "gone", "vp-1"}) {
    BossChestAuthority::noteMonsterDamage(world, boss.entityId, id, 30);
  }
  EXPECT_FALSE(world.bossContributions.contributionsTo(boss.entityId)->contains("far")) << "out of range";
  // Both deaths are noted before the clock moves to 61 seconds. By the time of the kill b's death
  // is over a minute old, whereas c hits again and dies anew at 61, so c's death is fresh.
  world.bossContributions.noteActorDeath("b");
  world.bossContributions.noteActorDeath("c");
  world.elapsedSeconds = 61;
  // One point alone is far below 30, so c qualifies only because the earlier 30 is still kept
  // alongside it.
  BossChestAuthority::noteMonsterDamage(world, boss.entityId, "c", 1);  // fresh damage revives the entry
  world.bossContributions.noteActorDeath("c");
  world.removeActor("gone");
  world.bossSummons.insert_or_assign(boss.entityId, BossSummonRecord{"summoner", {1, 2, 3, 9650}});
  const auto events = BossChestAuthority::onBossKilled(world, boss);
  ASSERT_TRUE(events);
  ASSERT_EQ(world.bossChests.size(), 1u);
  const BossLootChest& chest = *world.bossChests.get("C1");
  std::vector<std::string> eligible;
  for (const auto& [id, _] : chest.shares) eligible.push_back(id);
  EXPECT_EQ(eligible, (std::vector<std::string>{"a", "c", "summoner"}))
      << "b died over a minute after its last hit; virtual players and absent actors get nothing";
  bool token = false;
  for (const auto& r : chest.shares.at("summoner")) token = token || r.itemClassId == 9650;
  EXPECT_TRUE(token) << "a summon of more than three items gives its last as the summoner's token";
  EXPECT_EQ(BossLootRules::summonLine("The Wyrm", "in the Ashlands"), "The Wyrm stirs in the Ashlands");
}

TEST_F(MonsterLootTest, ChestOpeningRefusalsGrantsAndExpiry) {
  ItemWorld w;
  HeadlessDungeonState& world = w.world();
  HeadlessMonsterSnapshot& boss = spawn(world, kDragon, 10, 6, 1000);
  HeadlessActor& a = w.add("a", 9, 6);
  HeadlessActor& b = w.add("b", 14, 6);
  w.add("c", 3, 3);
  BossChestAuthority::noteMonsterDamage(world, boss.entityId, "a", 500);
  BossChestAuthority::noteMonsterDamage(world, boss.entityId, "b", 500);
  // A copy, because the monster is unregistered just below while its data is still needed.
  const HeadlessMonsterSnapshot dead = boss;
  ASSERT_TRUE(BossChestAuthority::onBossKilled(world, dead));
  world.unregisterMonster(dead.entityId);
  HeadlessEventApplier applier(world);
  // The events of each opening are applied at once, so the next attempt sees the bags and the
  // chest as the previous one left them.
  const auto open = [&](const std::string& id, const std::string& key) {
    auto events = BossChestAuthority::applyOpen(world, OpenBossChestIntent{id, key});
    applier.apply(events);
    return events;
  };
  const auto reasonOf = [](const std::vector<SimEvent>& events) {
    const auto opened = eventsOf<BossChestOpenedEvent>(events);
    return opened.empty() ? std::string("<none>") : opened.back().reason;
  };
  EXPECT_EQ(reasonOf(open("a", "C9")), "gone");
  // Actor c is both far away and without a share, and the answer is "sealed": the share is checked
  // before the distance.
  EXPECT_EQ(reasonOf(open("c", "C1")), "sealed");
  EXPECT_EQ(reasonOf(open("b", "C1")), "too_far") << "three tiles away";
  EXPECT_EQ(reasonOf(open("nobody", "C1")), "<none>");

  // 25 trinkets fill the bag, so the first opening can hand over only part of the share. What does
  // not fit must stay in the chest for a later opening.
  for (int i = 0; i < 25; ++i) a.inventory.push_back(entry(kTrinket));
  const std::int64_t share = world.bossChests.get("C1")->itemCountFor("a");
  ASSERT_GT(share, 0);
  const auto full = open("a", "C1");
  // Coins still fit a full bag; the pendant does not.
  const auto opened = eventsOf<BossChestOpenedEvent>(full);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_GE(opened[0].remainingCount, 1);
  a.inventory.clear();
  // With the bag emptied, the same chest gives up the rest.
  const auto second = open("a", "C1");
  EXPECT_EQ(eventsOf<BossChestOpenedEvent>(second)[0].remainingCount, 0);
  EXPECT_TRUE(eventsOf<BossChestEvent>(second).size() == 1u) << "b's share keeps the chest";
  bool pendant = false;
  for (const auto& e : a.inventory) pendant = pendant || e.itemClassId == kUniqueNecklace;
  EXPECT_TRUE(pendant);

  // Expiry: one notice at thirty seconds left, then b's share is granted and the chest goes.
  std::vector<std::string> seen;
  // 130 x 20 steps of 0.05 seconds move the clock by 130 seconds, past the chest's expiry. The
  // steps are small so that the notice, the grant and the removal can be seen as separate events
  // in their order.
  for (int step = 0; step < 130 * 20; ++step) {
    world.elapsedSeconds += 0.05;
    for (const SimEvent& e : BossChestAuthority::tick(world)) {
      if (e.is<BossChestExpiringEvent>()) seen.push_back("expiring");
      if (const auto* o = e.as<BossChestOpenedEvent>())
        seen.push_back(std::string("opened:") + o->actorId + (o->expired ? ":expired" : ""));
      if (e.is<BossChestRemovedEvent>()) seen.push_back("removed");
      applier.apply(e);
    }
  }
  // Comparing the full list also proves that each event came exactly once. a is missing because
  // nothing was left of that share, and b is served although an earlier attempt was too far away.
  EXPECT_EQ(seen, (std::vector<std::string>{"expiring", "opened:b:expired", "removed"}));
  EXPECT_TRUE(world.bossChests.empty());
  bool bPendant = false;
  for (const auto& e : b.inventory) bPendant = bPendant || e.itemClassId == kUniqueNecklace;
  EXPECT_TRUE(bPendant);
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

TEST_F(MonsterLootTest, AKillInTheWorldDropsLootAPlayerPicksUpThroughTheFacade) {
  FacadeWorld f;
  HeadlessActor& a = f.add("a", 5, 5);
  const HeadlessMonsterSnapshot& rat = spawn(f.harness.world(), kRat, 7, 5);
  // Copied now, because the tick removes the rat and the reference must not be used after that.
  const std::int64_t ratId = rat.entityId;
  // The kill as the combat rules report it: a death event in the world's queue.
  f.harness.world().pendingDeathEvents.emplace_back(EntityKilledEvent{ratId, "a", 20, kRat});
  // Both events are handled in the same tick. Loot needs the monster to be present still, so the
  // spawned loot below shows that the drop is worked out before the despawn takes effect.
  f.harness.world().pendingDespawnEvents.emplace_back(EntityDespawnedEvent{ratId});
  const auto tick = f.harness.tick();
  const auto spawned = eventsOf<GroundLootSpawnedEvent>(tick);
  ASSERT_FALSE(spawned.empty());
  EXPECT_EQ(f.harness.world().monster(ratId), nullptr);
  EXPECT_EQ(f.harness.world().groundLoot.size(), spawned.size());

  // Read after the kill, so the later comparison covers only gold picked up from the ground.
  const std::int64_t goldBefore = a.gold;
  std::int64_t coinsOnGround = 0;
  f.harness.world().groundLoot.forEach([&](const GroundLootSnapshot& s) { coinsOnGround += s.gold; });
  const auto pulled = f.harness.submit(PullLootIntent{"a"});
  // The pull reaches three tiles; walk to the rest and take it too.
  for (int i = 0; i < 3 && !f.harness.world().groundLoot.empty(); ++i) {
    const GroundLootSnapshot* next = f.harness.world().groundLoot.onFloor(1).front();
    f.harness.world().upsertActorPose("a", 1, next->tileX * 16.0, next->tileY * 16.0);
    (void)f.harness.submit(PickupNearbyLootIntent{"a"});
  }
  EXPECT_FALSE(eventsOf<LootGrantedEvent>(pulled).empty());
  EXPECT_TRUE(f.harness.world().groundLoot.empty());
  EXPECT_EQ(a.gold, goldBefore + coinsOnGround);
  bool sword = false;
  for (const auto& e : a.inventory) sword = sword || e.itemClassId == kSword;
  EXPECT_TRUE(sword);
}

}  // namespace
}  // namespace quill::sim::testing

namespace quill::sim::testing {
namespace {

// The whole path through the facade: a player strikes a monster until the
// combat rules kill it, its loot falls around the corpse, and the player
// walks over and picks it up.
// Through the facade: a player strikes a called minion down, and nothing
// falls to the ground, neither on the kill nor in the steps after it.
TEST_F(MonsterLootTest, APlayerKillingACalledMinionFindsNoLoot) {
  FacadeWorld f;
  (void)f.add("p", 6, 5);
  HeadlessMonsterSnapshot& caller = spawn(f.harness.world(), kRat, 17, 9, 40);
  caller.aiType = MonsterAiType::idle;  // stays put, so only the minion fights
  HeadlessMonsterSnapshot& minion = spawn(f.harness.world(), kRat, 7, 5, 40);
  // The id is kept apart from the reference, which cannot be relied on once the minion is dead.
  const std::int64_t minionId = minion.entityId;
  f.harness.world().monsterSpellSummonRegistry.record(caller.entityId, minionId);
  std::size_t dropped = 0;
  bool killed = false;
  // Fights until the kill, with 2000 steps as a stop in case it never comes; the assertion after
  // the loop then fails instead of the test hanging.
  for (int step = 0; step < 2000 && !killed; ++step) {
    AttackEntityIntent hit;
    hit.actorId = "p";
    hit.entityId = minionId;
    const auto events = f.harness.submit(hit);
    for (const SimEvent& e : events) {
      // The id is compared too, so that the death of another entity does not end the fight early.
      killed = killed || (e.is<EntityKilledEvent>() && e.as<EntityKilledEvent>()->entityId == minionId);
    }
    // Loot can surface in the events of the strike or in those of the tick after it, so both are
    // counted.
    dropped += eventsOf<GroundLootSpawnedEvent>(events).size();
    dropped += eventsOf<GroundLootSpawnedEvent>(f.harness.tick()).size();
  }
  ASSERT_TRUE(killed);
  // Twenty more ticks would bring out a drop that arrived late.
  for (int i = 0; i < 20; ++i) dropped += eventsOf<GroundLootSpawnedEvent>(f.harness.tick()).size();
  EXPECT_EQ(dropped, 0u);
  EXPECT_TRUE(f.harness.world().groundLoot.empty());
}

// Unlike the test that queues the death event by hand, here the kill has to come out of the combat
// rules themselves, so the link between combat and loot is covered as well.
TEST_F(MonsterLootTest, APlayerKillsAMonsterAndPicksUpItsLoot) {
  FacadeWorld f;
  HeadlessActor& p = f.add("p", 6, 5);
  HeadlessMonsterSnapshot& rat = spawn(f.harness.world(), kRat, 7, 5, 40);
  // spawn() does not set a reward; 20 is the experience the catalog lists for the rat.
  rat.experienceReward = 20;
  const std::int64_t ratId = rat.entityId;
  std::vector<GroundLootSpawnedEvent> dropped;
  bool killed = false;
  for (int step = 0; step < 2000 && !killed; ++step) {
    AttackEntityIntent hit;
    hit.actorId = "p";
    hit.entityId = ratId;
    const auto events = f.harness.submit(hit);
    for (const SimEvent& e : events) {
      killed = killed || e.is<EntityKilledEvent>();
      if (const auto* s = e.as<GroundLootSpawnedEvent>()) dropped.push_back(*s);
    }
    for (const SimEvent& e : f.harness.tick()) {
      if (const auto* s = e.as<GroundLootSpawnedEvent>()) dropped.push_back(*s);
    }
  }
  ASSERT_TRUE(killed);
  ASSERT_FALSE(dropped.empty());
  // Taken after the fight and before the first pickup, so that the gain in gold must equal the
  // coins lying on the ground.
  const std::int64_t gold = p.gold;
  std::int64_t coins = 0;
  f.harness.world().groundLoot.forEach([&](const GroundLootSnapshot& s) { coins += s.gold; });
  // The player is moved onto each pile's tile and takes that one pile by its key. A pile that
  // could not be taken would stay at the front until the 20 rounds ran out, and the check for
  // empty ground would fail.
  for (int i = 0; i < 20 && !f.harness.world().groundLoot.empty(); ++i) {
    const GroundLootSnapshot* next = f.harness.world().groundLoot.onFloor(1).front();
    f.harness.world().upsertActorPose("p", 1, next->tileX * 16.0, next->tileY * 16.0);
    (void)f.harness.submit(PickupLootIntent{"p", next->tileX, next->tileY, next->lootKey});
  }
  EXPECT_TRUE(f.harness.world().groundLoot.empty());
  EXPECT_EQ(p.gold, gold + coins);
  bool sword = false;
  for (const auto& e : p.inventory) sword = sword || e.itemClassId == kSword;
  EXPECT_TRUE(sword);
}

}  // namespace
}  // namespace quill::sim::testing
