// How bosses unlock forge looks, what a look costs and how a stored list of
// skins is read back, on the pack's own skin lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "imports/creature_balance.h"
#include "quests/content_world.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/boss_chest_authority.h"
#include "sim/items/item_class_lookups.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

// Answers from fixed lists, so each draw of a roll is pinned down.
class PinnedRandom : public Random {
 public:
  // Queued answers for nextDouble, used front to back and removed as they are drawn; once the
  // queue is empty, nextDouble answers 0.99.
  std::vector<double> doubles;
  std::vector<std::int64_t> ints;
  // Both counters rise on each call, even when a fallback answers, so a test can prove that a path
  // drew nothing at all.
  int intDraws = 0;
  int doubleDraws = 0;
  double nextDouble() override {
    ++doubleDraws;
    return take(doubles, 0.99);
  }
  std::int64_t nextInt(std::int64_t bound) override {
    ++intDraws;
    // take deduces T from both arguments, so the fallback must be spelled as a 64-bit value; a
    // plain 0 would deduce int and fail to compile.
    const std::int64_t v = take(ints, std::int64_t{0});
    // The queued value is used up before the bound is looked at. It is then clamped to the last
    // valid index: a queued 1 with bound 1 gives 0, and a bound below 1 gives 0 instead of a
    // negative number.
    return bound < 1 ? 0 : std::min(v, bound - 1);
  }

 private:
  template <class T>
  static T take(std::vector<T>& list, T fallback) {
    if (list.empty()) return fallback;
    T v = list.front();
    list.erase(list.begin());
    return v;
  }
};

// Shares the content pack's world and a few helpers that work out the expected lines from the pack
// itself, so the tests name no fixed line or look.
class ForgeSkinUnlocks : public testing::ContentWorld {
 protected:
  // The lines of a gear group that still have a look to unlock.
  static std::vector<const ForgeSkinLine*> openLines(std::int64_t gearGroup, const std::set<std::int64_t>& unlocked) {
    // Keeps the order of linesOfGroup. The roll tests rely on that: the integer a roll draws is
    // taken as an index into this list.
    std::vector<const ForgeSkinLine*> out;
    for (const ForgeSkinLine* line : ForgeSkins::linesOfGroup(gearGroup)) {
      if (ForgeSkins::nextLocked(*line, unlocked)) out.push_back(line);
    }
    return out;
  }
  // The gear group with the most lines, and a creature group that hunts in it.
  static std::int64_t busiestGroup() {
    // Starts at group 1 and moves only on a strictly larger count, so on a tie the lowest group
    // stays.
    std::int64_t best = 1;
    for (std::int64_t g = 1; g <= 8; ++g) {
      if (ForgeSkins::linesOfGroup(g).size() > ForgeSkins::linesOfGroup(best).size()) best = g;
    }
    return best;
  }
  static std::set<std::int64_t> everyKeyOf(const ForgeSkinLine& line) {
    std::set<std::int64_t> keys;
    // Starts at rank 1 because rank 0 is the default look, which needs no key. A line with a
    // single look gives an empty set.
    for (std::size_t i = 1; i < line.itemIds.size(); ++i) keys.insert(line.skinKeyOf(line.itemIds[i]));
    return keys;
  }
};

TEST_F(ForgeSkinUnlocks, AnItemFindsItsOwnLineAndTheLookItsRarity) {
  // Counts the items really compared, since the skip below could otherwise let the test pass
  // without checking one.
  std::int64_t found = 0;
  for (const ForgeSkinLine& line : ForgeSkins::lines()) {
    for (std::size_t rank = 0; rank < line.itemIds.size(); ++rank) {
      const std::int64_t id = line.itemIds[rank];
      const ItemBalanceEntry* entry = ItemBalanceData::entryFor(id);
      // Looks borrowed from lower groups and look-only pictures live in another group.
      if (entry == nullptr || entry->unused || GearTiers::groupOf(id) != line.group) continue;
      const ForgeSkinLine* own = ForgeSkins::lineFor(id);
      ASSERT_NE(own, nullptr) << id << " of " << line.key();
      // Compares addresses, not contents: lineFor must hand back the very element held by lines().
      EXPECT_EQ(own, &line) << id;
      EXPECT_EQ(ForgeSkins::defaultLook(id), line.itemIds.front());
      // Rarity belongs to the pair of item and look, so the same item is asked about each look of
      // its line, with rank 0 fixed as common.
      for (std::size_t r = 0; r < line.itemIds.size(); ++r) {
        const ForgeSkinRarity expected = r == 0 ? ForgeSkinRarity::common : line.rarityAt(static_cast<std::int64_t>(r));
        EXPECT_EQ(ForgeSkins::rarityOf(id, line.itemIds[r]), expected) << line.key() << " rank " << r;
      }
      ++found;
    }
  }
  EXPECT_GT(found, 20) << "the pack's real items find their lines";
  // An id without a line has a quiet answer in each lookup: no line, look 0 and common rarity.
  EXPECT_EQ(ForgeSkins::lineFor(987654), nullptr);
  EXPECT_EQ(ForgeSkins::defaultLook(987654), 0);
  EXPECT_EQ(ForgeSkins::rarityOf(987654, 1), ForgeSkinRarity::common);
}

TEST_F(ForgeSkinUnlocks, ALooksPriceGrowsByItsRarity) {
  const ForgeCraftClass* sword = ForgeCraftClass::byKey("sword");
  ASSERT_NE(sword, nullptr);
  // The price without a look for gear group 4; the expected figures below are worked out from it,
  // so a change to the base price does not break the test.
  const ForgeCost base = ForgeCosts::baseCraftCost(*sword, 4);
  ASSERT_GT(base.gold(), 0);
  EXPECT_EQ(ForgeSkins::cost(base, 4, ForgeSkinRarity::common), base) << "the default price";
  struct Case {
    ForgeSkinRarity rarity;
    // Multiplies the minerals and common materials, rounded up: 5 pieces at 1.25 make 6.25 and so
    // cost 7.
    double materialFactor;
    // Added flat to the band's essence of each of the three lands, not multiplied.
    std::int64_t essences;
    // The whole expected shard count among the materials: 0, 6, 12 and 18, which is 0, 1, 2 and 3
    // times the top progression group 6.
    std::int64_t soulShards;
    double goldFactor;
  };
  // Gear group 4 is band 2, and its top progression group is 6.
  const std::vector<Case> cases = {
      {ForgeSkinRarity::uncommon, 1.25, 1, 0, 1.5},
      {ForgeSkinRarity::rare, 1.5, 2, 6, 2.0},
      {ForgeSkinRarity::epic, 2.0, 3, 12, 3.0},
      {ForgeSkinRarity::legendary, 2.5, 5, 18, 4.0},
  };
  for (const Case& c : cases) {
    // Adds the rarity's number to a failure message, since all four cases run through the same
    // checks.
    SCOPED_TRACE(static_cast<int>(c.rarity));
    const ForgeCost skin = ForgeSkins::cost(base, 4, c.rarity);
    EXPECT_EQ(skin.gold(), static_cast<std::int64_t>(std::ceil(static_cast<double>(base.gold()) * c.goldFactor)));
    EXPECT_EQ(skin.soulShards(), 0) << "Soul Shards travel among the materials";
    for (const auto& [id, count] : base.materials()) {
      // Sorts the base materials into those that grow by the factor and those that do not. The
      // essences of band 2 are left to the loop over the lands, and whatever remains must keep its
      // count.
      const bool grows = GearTiers::isMineral(id) || ForgeCosts::isCommonMaterialId(id);
      const std::int64_t* now = skin.materials().get(id);
      ASSERT_NE(now, nullptr) << id;
      if (grows) {
        EXPECT_EQ(*now, static_cast<std::int64_t>(std::ceil(static_cast<double>(count) * c.materialFactor))) << id;
      } else if (id != ForgeCosts::essenceId(ForgeLand::mainland, 2) &&
                 id != ForgeCosts::essenceId(ForgeLand::kemet, 2) &&
                 id != ForgeCosts::essenceId(ForgeLand::niflheim, 2)) {
        EXPECT_EQ(*now, count) << id;
      }
    }
    for (const ForgeLand land : {ForgeLand::mainland, ForgeLand::kemet, ForgeLand::niflheim}) {
      const std::int64_t essence = ForgeCosts::essenceId(land, 2);
      // Null when the base price has no essence of this land; the added essences then count from
      // zero.
      const std::int64_t* had = base.materials().get(essence);
      const std::int64_t* now = skin.materials().get(essence);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(*now, (had != nullptr ? *had : 0) + c.essences);
    }
    const std::int64_t* shards = skin.materials().get(ForgeCost::kSoulShardItemClassId);
    // A missing shard entry counts as 0, so the uncommon case passes whether the price leaves the
    // entry out or lists it with zero.
    EXPECT_EQ(shards != nullptr ? *shards : 0, c.soulShards);
  }
}

TEST_F(ForgeSkinUnlocks, ABossRollWinsTheWeakestLockedLookOfALineOfItsGearGroup) {
  const std::int64_t gear = busiestGroup();
  // Bosses carry a progression group and lines a gear group, which are separate scales. The
  // assertion after this checks that the chosen group maps back to the same gear group before a
  // roll depends on it.
  const std::int64_t creatureGroup = GearTiers::topProgressionGroupOf(gear);
  ASSERT_EQ(GearTiers::groupForProgressionGroup(creatureGroup), gear);
  EXPECT_EQ(GearTiers::groupForProgressionGroup(9), 6) << "a boss of group 9 unlocks looks of gear group 6";
  const std::vector<const ForgeSkinLine*> open = openLines(gear, {});
  ASSERT_GE(open.size(), 2u);
  PinnedRandom won;
  // The integer picks the second open line, and the double 0.0 lies below any positive chance, so
  // the roll wins.
  won.ints = {1};
  won.doubles = {0.0};
  const std::optional<std::int64_t> key = ForgeSkins::rollUnlock(creatureGroup, won, {}, 1);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, open[1]->skinKeyOf(open[1]->itemIds[1])) << "the drawn line's rank 1";

  // A line with rank 1 unlocked offers rank 2 next.
  const ForgeSkinLine& line = *open[1];
  // A line of two looks has no rank 2 to offer, so this step needs at least three.
  if (line.itemIds.size() >= 3) {
    const std::set<std::int64_t> first{line.skinKeyOf(line.itemIds[1])};
    EXPECT_EQ(ForgeSkins::nextLocked(line, first), 2);
  }
  EXPECT_FALSE(ForgeSkins::nextLocked(line, everyKeyOf(line))) << "nothing left to unlock";

  PinnedRandom lost;
  lost.ints = {0};
  // The line is drawn as before, but a draw of 0.9999 loses against any lower chance.
  lost.doubles = {0.9999};
  EXPECT_FALSE(ForgeSkins::rollUnlock(creatureGroup, lost, {}, 1)) << "the chance draw missed";

  PinnedRandom idle;
  EXPECT_FALSE(ForgeSkins::rollUnlock(0, idle, {}, 1)) << "a creature without a group unlocks nothing";
  // Group 0 must return before drawing. A wasted draw would shift the results of whatever uses the
  // same random source next.
  EXPECT_EQ(idle.intDraws + idle.doubleDraws, 0);

  // Every line of the group but one is done: the draw lands on that one whatever it says.
  std::set<std::int64_t> allButLast;
  for (const ForgeSkinLine* l : ForgeSkins::linesOfGroup(gear)) {
    // Comparing pointers is enough, as both lists point at the same line objects.
    if (l != open.back()) {
      const std::set<std::int64_t> keys = everyKeyOf(*l);
      allButLast.insert(keys.begin(), keys.end());
    }
  }
  PinnedRandom forced;
  // With one line left the index has a single possible value, 0, and a larger queued number would
  // be clamped to it.
  forced.ints = {0};
  forced.doubles = {0.0};
  EXPECT_EQ(ForgeSkins::rollUnlock(creatureGroup, forced, allButLast, 1),
            open.back()->skinKeyOf(open.back()->itemIds[1]));
}

TEST_F(ForgeSkinUnlocks, ABossKillRollsTwiceAndTheSecondSeesTheFirst) {
  HeadlessActor hero("p-1", 100, 0, 0);
  CreatureBalanceEntry boss;
  boss.id = 77001;
  boss.hp = 10;
  // The boss is built by hand, with its group taken from the busiest gear group so that there are
  // lines to win.
  boss.group = GearTiers::topProgressionGroupOf(busiestGroup());
  boss.role = CreatureProgressionRole::boss;
  const std::vector<const ForgeSkinLine*> open = openLines(busiestGroup(), {});
  ASSERT_FALSE(open.empty());
  const ForgeSkinLine* line = open.front();
  PinnedRandom r;
  // One integer and one double for each of the two rolls: both pick the first open line and both
  // win.
  r.ints = {0, 0};
  r.doubles = {0.0, 0.0};
  const std::vector<ForgeSkinsEvent> events = ForgeSkinAuthority::rollBossKill(hero, &boss, r, false);
  ASSERT_EQ(events.size(), 2u);
  const std::int64_t first = line->skinKeyOf(line->itemIds[1]);
  EXPECT_EQ(events[0].unlocked, first);
  // An event carries the hero's full list after its own unlock, so the first holds one key and the
  // second holds two.
  EXPECT_EQ(events[0].skins, (std::vector<std::int64_t>{first}));
  ASSERT_GE(line->itemIds.size(), 2u);
  // The second roll drew the same line, whose weakest locked look is now the next one.
  const std::optional<std::int64_t> next =
      line->itemIds.size() >= 3 ? std::optional<std::int64_t>(line->skinKeyOf(line->itemIds[2])) : std::nullopt;
  // When the line has only two looks, the first unlock finishes it and the second roll's look is
  // not known here, so these checks are skipped.
  if (next) {
    EXPECT_EQ(events[1].unlocked, *next);
    // The list is ordered by key, not by time of unlock; a rank 2 look may have a lower id than
    // the rank 1 look before it.
    EXPECT_TRUE(std::is_sorted(events[1].skins.begin(), events[1].skins.end()));
    EXPECT_EQ(events[1].skins.size(), 2u);
  }
  EXPECT_EQ(hero.forgeSkins.size(), 2u);
  // Outside a roll the event reports 0 as the unlocked key, with the same list of skins.
  EXPECT_EQ(ForgeSkinAuthority::skinsEvent(hero).unlocked, 0);
  EXPECT_EQ(ForgeSkinAuthority::skinsEvent(hero).skins, events[1].skins);

  CreatureBalanceEntry stray = boss;
  stray.group.reset();
  PinnedRandom none;
  // A boss without a group and a missing balance entry both end in an empty list, not in an error.
  EXPECT_TRUE(ForgeSkinAuthority::rollBossKill(hero, &stray, none, false).empty());
  EXPECT_TRUE(ForgeSkinAuthority::rollBossKill(hero, nullptr, none, false).empty());
}

// A boss chest's share ends with the skin rolls of the world's own random
// source, and the unlocked look stays with the hero.
TEST_F(ForgeSkinUnlocks, KillingABossInTheWorldUnlocksLooksForItsCreditedPlayers) {
  const CreatureBalanceEntry* boss = nullptr;
  for (const auto& [id, entry] : CreatureBalanceData::byId()) {
    // A usable boss needs a group of at least 1 whose gear group still has looks to unlock;
    // otherwise no number of kills could succeed.
    if (entry.role == CreatureProgressionRole::boss && entry.group && *entry.group >= 1 &&
        !openLines(GearTiers::groupForProgressionGroup(*entry.group), {}).empty()) {
      boss = &entry;
      break;
    }
  }
  ASSERT_NE(boss, nullptr) << "the pack has a boss of a group with skin lines";
  // The reference is to the actor stored in the world, so unlocks made by the world show up in it
  // later.
  HeadlessActor& hero = w().addActor(HeadlessActor("p-1", 100, 40 * 16, 40 * 16));
  HeadlessMonsterSnapshot m;
  m.creatureId = boss->id;
  m.spriteId = boss->id;
  m.floorId = 100;
  m.x = 41 * 16;
  m.y = 40 * 16;
  m.hp = boss->hp;
  m.maxHp = boss->hp;
  // The returned snapshot carries the entity id under which the damage is noted below.
  const HeadlessMonsterSnapshot spawned = w().spawnMonster(m);
  std::vector<ForgeSkinsEvent> unlocks;
  // The unlock chance is below one for most looks, so several kills are tried.
  for (int kill = 0; kill < 40 && unlocks.empty(); ++kill) {
    HeadlessMonsterSnapshot copy = spawned;
    // The damage comes before the kill because it earns p-1 a share. The creature's whole hp is
    // noted, and again for each try, since each passes a fresh copy of the snapshot.
    BossChestAuthority::noteMonsterDamage(w(), copy.entityId, "p-1", boss->hp);
    const auto events = BossChestAuthority::onBossKilled(w(), copy);
    if (events) unlocks = testing::eventsOf<ForgeSkinsEvent>(*events);
  }
  ASSERT_FALSE(unlocks.empty());
  for (const ForgeSkinsEvent& e : unlocks) {
    EXPECT_EQ(e.actorId, "p-1");
    EXPECT_GT(e.unlocked, 0);
    EXPECT_TRUE(hero.forgeSkins.contains(e.unlocked));
    // Dividing a key by the base drops the look and leaves the gear group: 300123 / 100000 is 3.
    EXPECT_EQ(GearTiers::groupForProgressionGroup(*boss->group), e.unlocked / ForgeSkins::kKeyBase);
  }
}

TEST(ForgeSkinMultipliers, StrongerAndSummonedBossesUnlockMoreOften) {
  // The base creature has a group, an ordinary id and no special marks, so each row differs from
  // it only in what it names.
  CreatureBalanceEntry plain;
  plain.id = 5;
  plain.hp = 10;
  plain.group = 3;
  struct Case {
    const char* what;
    CreatureBalanceEntry creature;
    bool summoned;
    double expected;
  };
  // Copies the plain creature, applies one change to the copy and returns it; the plain one stays
  // as it was for the next row.
  const auto with = [&plain](auto change) {
    CreatureBalanceEntry c = plain;
    change(c);
    return c;
  };
  // The rows fix how the rules combine. Factors do not multiply: a summoned boss with an override
  // of 3 gets 3, not 7.5. A missing group gives 1 even when summoned, and a champion gives 1
  // unless it has an override.
  const std::vector<Case> cases = {
      {"a plain boss", plain, false, 1},
      {"no group", with([](auto& c) { c.group.reset(); }), true, 1},
      {"a summoned boss", plain, true, 2.5},
      {"a rite boss", with([](auto& c) { c.riteGroups = {2}; }), false, 2.5},
      {"a named boss", with([](auto& c) { c.namedBoss = true; }), false, 2},
      {"an override", with([](auto& c) { c.id = 1231; }), false, 3},
      {"an override above the summoned floor", with([](auto& c) { c.id = 1465; }), true, 3},
      {"a champion keeps 1 even when summoned", with([](auto& c) { c.champion = true; }), true, 1},
      {"a champion keeps its override", with([](auto& c) {
         c.champion = true;
         c.id = 1231;
       }),
       true, 3},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ForgeSkins::bossMultiplier(&c.creature, c.summoned), c.expected) << c.what;
  EXPECT_DOUBLE_EQ(ForgeSkins::bossMultiplier(nullptr, true), 1);
}

TEST(ForgeSkinStorage, AStoredListKeepsOnlyValidSkinKeys) {
  struct Case {
    const char* stored;
    std::set<std::int64_t> expected;
  };
  // A key is group times 100000 plus look id. So 200000 falls out for look 0, 900001 for group 9
  // and 5 for group 0. The fraction 100001.7 is cut to 100001, duplicates merge, numbers beyond 64
  // bits are dropped, and anything but an array gives an empty set.
  const std::vector<Case> cases = {
      {R"([300123, 800001, 300123])", {300123, 800001}},
      {R"([200000, 900001, 5, -100001, "y", null, 100001.7])", {100001}},
      {R"([250000])", {250000}},
      {R"(3)", {}},
      {R"({"a": 100001})", {}},
      {R"("100001")", {}},
      {R"([1e300, -1e300])", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForgeSkins::sanitize(nlohmann::json::parse(c.stored)), c.expected) << c.stored;
    // The ordered variant is a separate type from the default json type, so both must be accepted
    // and give the same set.
    EXPECT_EQ(ForgeSkins::sanitize(nlohmann::ordered_json::parse(c.stored)), c.expected) << c.stored;
  }
}

}  // namespace
}  // namespace quill::sim
