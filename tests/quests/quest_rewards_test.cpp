// What turning a quest in gives: its stacks, the recipes it teaches, one
// item of its items and groups (or a random weapon), one of its unique
// groups; and the task board's share of contracts a day.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content_world.h"
#include "imports/item_balance.h"
#include "sim/core/random.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_stacking.h"
#include "sim/items/loot_rolls.h"
#include "sim/progression/combat_skill.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/shop_purchase_line.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/task_limit.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_event_applier.h"
#include "sim/world/weighted_weapon_pick.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

// The draw tests call questRewardLines directly with a seeded generator, so their results repeat
// from run to run. The later tests go through the quest authority and the event applier, and
// finally through the world's own intake of intents, where the gates apply.
class QuestRewards : public testing::ContentWorld {
 protected:
  // Carries no reward of its own, so a test sees just what it adds. The recipe test relies on the
  // id "reward_test", which it writes into the recipe.
  static QuestBalanceEntry rewardQuest() {
    QuestBalanceEntry q;
    q.id = "reward_test";
    q.title = "A Reward";
    q.objective = QuestObjective::kill;
    q.count = 1;
    return q;
  }
  // The first group whose pool of the asked kind is not empty.
  static std::int64_t groupWith(bool unique) {
    // Returns 0 when groups 1 to 40 hold nothing of the asked kind, so callers assert a result
    // above 0 before using it.
    for (std::int64_t g = 1; g <= 40; ++g) {
      if (!itemIdsInGroupPool(g, unique).empty()) return g;
    }
    return 0;
  }
  static std::vector<std::int64_t> ids(const std::vector<ShopPurchaseLine>& lines) {
    std::vector<std::int64_t> out;
    for (const ShopPurchaseLine& l : lines) out.push_back(l.itemClassId);
    return out;
  }
  // Not part of the world. Tests that need skills, recipes or items change a copy and leave this
  // one a plain novice.
  HeadlessActor actor{"hero", 100, 1600.0, 1600.0};
};

TEST_F(QuestRewards, AGroupRewardDrawsOneItemOfTheGroupsOrdinaryPool) {
  const std::int64_t group = groupWith(false);
  ASSERT_GT(group, 0);
  const std::vector<std::int64_t> pool = itemIdsInGroupPool(group, false);
  QuestBalanceEntry q = rewardQuest();
  q.rewardItemGroups = {group};
  std::set<std::int64_t> drawn;
  for (int seed = 1; seed <= 40; ++seed) {
    // A fresh generator per seed makes a failing draw repeatable by itself, whatever the earlier
    // rounds consumed.
    SeededRandom r(seed);
    const std::vector<ShopPurchaseLine> lines = questRewardLines(actor, q, r);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].count, 1);
    EXPECT_NE(std::find(pool.begin(), pool.end(), lines[0].itemClassId), pool.end()) << lines[0].itemClassId;
    EXPECT_FALSE(isUniqueItemClass(lines[0].itemClassId));
    drawn.insert(lines[0].itemClassId);
  }
  // A pool of one item rightly gives the same draw for all 40 seeds, so variety is asked for only
  // of larger pools.
  if (pool.size() > 1) {
    EXPECT_GT(drawn.size(), 1u) << "the draw never changes";
  }
}

TEST_F(QuestRewards, AUniqueGroupAddsASecondDrawOfItsUniquesAlone) {
  const std::int64_t plain = groupWith(false);
  const std::int64_t unique = groupWith(true);
  ASSERT_GT(plain, 0);
  ASSERT_GT(unique, 0);
  const std::vector<std::int64_t> uniques = itemIdsInGroupPool(unique, true);
  QuestBalanceEntry q = rewardQuest();
  q.rewardItemGroups = {plain};
  q.rewardItemUniqueGroups = {unique};
  SeededRandom r(5);
  const std::vector<ShopPurchaseLine> lines = questRewardLines(actor, q, r);
  // The order of the lines is fixed: the ordinary draw comes first and the unique one second, and
  // the checks below index by it.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(isUniqueItemClass(lines[0].itemClassId));
  EXPECT_NE(std::find(uniques.begin(), uniques.end(), lines[1].itemClassId), uniques.end());

  // With no ordinary items the promised weapon is drawn, and the unique
  // draw comes beside it: the unique draw itself never falls back to a weapon.
  q.rewardItemGroups.clear();
  // Seeded anew for this call, so the draws made above have no effect on it.
  SeededRandom bare(5);
  const std::vector<ShopPurchaseLine> uniqueOnly = questRewardLines(actor, q, bare);
  ASSERT_EQ(uniqueOnly.size(), 1u);
  EXPECT_NE(std::find(uniques.begin(), uniques.end(), uniqueOnly[0].itemClassId), uniques.end());
  // Without this promise the quest gave the unique line alone; with it the weapon takes the place
  // of the missing ordinary draw, and there are two lines again.
  q.rewardRandomWeapon = true;
  SeededRandom again(5);
  const std::vector<ShopPurchaseLine> withWeapon = questRewardLines(actor, q, again);
  ASSERT_EQ(withWeapon.size(), 2u);
  EXPECT_EQ(ItemBalanceData::entryFor(withWeapon[0].itemClassId)->kind, ItemKind::weapon);
  EXPECT_FALSE(isUniqueItemClass(withWeapon[0].itemClassId));
  EXPECT_NE(std::find(uniques.begin(), uniques.end(), withWeapon[1].itemClassId), uniques.end());
}

TEST_F(QuestRewards, ARandomWeaponIsAnOrdinaryWeaponAndAWandArrivesWithItsElement) {
  QuestBalanceEntry q = rewardQuest();
  q.rewardRandomWeapon = true;
  bool sawWand = false;
  for (int seed = 1; seed <= 200; ++seed) {
    SeededRandom r(seed);
    const std::vector<ShopPurchaseLine> lines = questRewardLines(actor, q, r);
    ASSERT_EQ(lines.size(), 1u);
    const ItemBalanceEntry* e = ItemBalanceData::entryFor(lines[0].itemClassId);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, ItemKind::weapon);
    EXPECT_FALSE(e->unique);
    EXPECT_FALSE(e->unused);
    // Wands need an element to be complete, so the reward must set one at the draw. Other weapons
    // are not checked for an element here.
    if (SimWandInfusion::rollsOnCreate(lines[0].itemClassId)) {
      sawWand = true;
      EXPECT_TRUE(lines[0].attackElement.has_value()) << lines[0].itemClassId;
    }
  }
  // Without a wand among the draws, the element check above would never have run and the test
  // would pass for nothing.
  EXPECT_TRUE(sawWand) << "no wand among 200 draws";
  // A quest without items, groups or the promise draws nothing.
  SeededRandom r(1);
  EXPECT_TRUE(questRewardLines(actor, rewardQuest(), r).empty());
}

TEST_F(QuestRewards, AWeaponDrawFavoursTheFamilyTheHeroFightsWith) {
  QuestBalanceEntry q = rewardQuest();
  q.rewardRandomWeapon = true;
  HeadlessActor swordsman = actor;
  // Searches the pack for an ordinary sword, using the same filter as the reward: a weapon,
  // neither unique nor unused. If there is none the id is 0, and the assertion below reports the
  // missing sword instead of a puzzling count later.
  const std::optional<WeaponFamily> sword = weaponFamilyOfItem([] {
    for (const auto& [id, e] : ItemBalanceData::byId()) {
      if (e.kind == ItemKind::weapon && !e.unique && !e.unused && weaponFamilyOfItem(id) == WeaponFamily::sword)
        return id;
    }
    return std::int64_t{0};
  }());
  ASSERT_EQ(sword, WeaponFamily::sword);
  swordsman.combatSkills.setLevel(combatSkillForWeaponFamily(WeaponFamily::sword), 60);
  // Both heroes are measured over the same seeds 1 to 100, so their skills are what makes the
  // counts differ.
  const auto swordsOf = [&q](const HeadlessActor& hero) {
    int swords = 0;
    for (int seed = 1; seed <= 100; ++seed) {
      SeededRandom r(seed);
      const std::vector<ShopPurchaseLine> lines = questRewardLines(hero, q, r);
      if (lines.size() == 1 && weaponFamilyOfItem(lines[0].itemClassId) == WeaponFamily::sword) ++swords;
    }
    return swords;
  };
  const int novice = swordsOf(actor);
  const int trained = swordsOf(swordsman);
  // The margin keeps chance from passing as favour: if the novice drew 15 swords, the swordsman
  // would need more than 40 of the 100.
  EXPECT_GT(trained, 2 * novice + 10) << novice << " swords for a novice, " << trained << " for a swordsman";
}

// The hero's elements weigh wands into the draw, and a wand so drawn is not
// left to a die for its element: it comes in the hero's strongest one.
TEST_F(QuestRewards, AWandDrawnByTheHerosSkillsComesInItsStrongestElement) {
  QuestBalanceEntry q = rewardQuest();
  q.rewardRandomWeapon = true;
  HeadlessActor mage = actor;
  // Two trained elements with ice the higher, so a wand that took just any trained element would
  // show up as fire.
  mage.combatSkills.setLevel(CombatSkill::fire, 30);
  mage.combatSkills.setLevel(CombatSkill::ice, 60);
  int wands = 0;
  for (int seed = 1; seed <= 100; ++seed) {
    SeededRandom r(seed);
    const std::vector<ShopPurchaseLine> lines = questRewardLines(mage, q, r);
    ASSERT_EQ(lines.size(), 1u);
    // The hero's skills make wands likelier but not certain, so other weapons are passed over and
    // the wands counted.
    if (!SimWandInfusion::rollsOnCreate(lines[0].itemClassId)) continue;
    ++wands;
    EXPECT_EQ(lines[0].attackElement, std::optional<std::string>("ice")) << "seed " << seed;
  }
  EXPECT_GT(wands, 0) << "no wand drawn for a hero of the elements alone";
}

TEST_F(QuestRewards, ARecipeTheQuestTeachesIsGivenOnlyToAHeroWhoNeitherKnowsNorCarriesIt) {
  std::int64_t recipeId = 0;
  for (const auto& [id, e] : ItemBalanceData::byId()) {
    if (e.forgeRecipe && !e.unused) {
      recipeId = id;
      break;
    }
  }
  ASSERT_GT(recipeId, 0);
  // A copy, not a pointer: the table's own entry is replaced below, and the original values are
  // needed to put it back.
  const ItemBalanceEntry original = *ItemBalanceData::entryFor(recipeId);
  // The item table is shared between tests. The destructor stores the original entry on any way
  // out of the test body, including an early return from a failed assertion.
  struct Restore {
    ItemBalanceEntry entry;
    ~Restore() { ItemBalanceData::storeProvisional(entry); }
  } restore{original};
  ItemBalanceEntry taught = original;
  taught.forgeRecipe->type = ForgeRecipeType::passive;
  // This links the recipe to the quest: the name equals the id set by rewardQuest, and the quest
  // itself lists no recipe.
  taught.forgeRecipe->quest = "reward_test";
  ItemBalanceData::storeProvisional(taught);

  QuestBalanceEntry q = rewardQuest();
  // Gold is not an item line, so the recipe is still the one line expected below.
  q.rewardGold = 5;
  SeededRandom r(3);
  EXPECT_EQ(ids(questRewardLines(actor, q, r)), std::vector<std::int64_t>{recipeId});
  HeadlessActor knows = actor;
  // Covers the hero who has already learned the recipe; the next one has not learned it but holds
  // it in the bag. Either is enough to withhold it.
  knows.forgeCodex.insert(recipeId);
  EXPECT_TRUE(questRewardLines(knows, q, r).empty());
  HeadlessActor carries = actor;
  carries.inventory.push_back(HeadlessInventoryEntry{.itemClassId = recipeId, .count = 1});
  EXPECT_TRUE(questRewardLines(carries, q, r).empty());
  // The recipe names the other id, so a renamed quest teaches nothing even to a hero without it.
  q.id = "another_quest";
  EXPECT_TRUE(questRewardLines(actor, q, r).empty());
}

TEST_F(QuestRewards, TheTurnedInRewardNamesTheRowsItsItemsBecomeInTheBag) {
  HeadlessActor& a = w().addActor(HeadlessActor("hero", 100, 1600.0, 1600.0));
  const QuestBalanceEntry* rats = QuestCatalog::questById("rat_trouble");
  ASSERT_NE(rats, nullptr);
  // Kills are set to the quest's own count, so the objective is met whatever number the pack asks
  // for.
  a.questLog.insert_or_assign("rat_trouble", QuestProgressEntry{true, rats->count, false, false});
  // The waived place lets the hero turn in without standing at the giver. The call returns events,
  // and the bag is looked at only after the applier has run them.
  std::vector<SimEvent> events = QuestAuthority::applyTurnInQuest(w(), TurnInQuestIntent{"hero", "rat_trouble"},
                                                                  QuestTurnInOptions{.placeWaived = true});
  const auto rewards = eventsOf<QuestRewardEvent>(events);
  ASSERT_EQ(rewards.size(), 1u);
  HeadlessEventApplier(w()).apply(events);
  for (const ShopPurchaseLine& line : rewards[0].items) {
    ASSERT_TRUE(line.itemInstanceId.has_value()) << line.itemClassId;
    EXPECT_TRUE(std::any_of(a.inventory.begin(), a.inventory.end(), [&line](const HeadlessInventoryEntry& e) {
      // Class and instance id must both match, so an item of the same class already in the bag
      // does not pass for the reward.
      return e.itemClassId == line.itemClassId && e.itemInstanceId == line.itemInstanceId;
    })) << line.itemClassId;
  }
}

// ---- The task board's contract starts.

Timestamp at(std::int64_t seconds) {
  // A fixed base instant, so tests speak in seconds before or after at(0) and do not depend on the
  // real clock.
  return timestampFromMillis(1'800'000'000'000) + std::chrono::seconds(seconds);
}

TEST(DezoduTaskLimit, StartsOlderThanADayOrInTheFutureDropAndAnInstantIsListedOnce) {
  const std::vector<Timestamp> starts = {at(-86'401), at(-86'400), at(-86'399), at(-10), at(5)};
  // The window is open at its far end: a start exactly 86,400 seconds old is dropped and one of
  // 86,399 is kept. The start 5 seconds ahead goes as well.
  EXPECT_EQ(DezoduTaskLimit::activeStarts(starts, at(0)), (std::vector<Timestamp>{at(-86'399), at(-10)}));
  const std::vector<Timestamp> twice = DezoduTaskLimit::recordStart(DezoduTaskLimit::recordStart({}, at(0)), at(0));
  EXPECT_EQ(twice, std::vector<Timestamp>{at(0)});
  // The given starts are out of order, and the result comes back oldest first with the new one at
  // the end.
  EXPECT_EQ(DezoduTaskLimit::recordStart({at(-20), at(-30)}, at(0)), (std::vector<Timestamp>{at(-30), at(-20), at(0)}));
}

TEST_F(QuestRewards, TakingAContractRecordsItsStartAndContractsAreNotRationedByTheDay) {
  HeadlessActor& a = w().addActor(HeadlessActor("hero", 100, 1600.0, 1600.0));
  w().syncActorOccupancy("hero");
  // The start of a contract is read from this clock, which is why the event below can be compared
  // with at(0) exactly.
  clock.set(at(0));
  // Many contracts were taken earlier in the day.
  constexpr std::size_t kEarlier = 12;
  // One second apart, from 3,600 to 3,589 seconds ago: all within the day, and all distinct, as
  // equal instants would be listed once.
  for (std::size_t i = 0; i < kEarlier; ++i) a.dezoduTaskStartTimes.push_back(at(-3600 + static_cast<std::int64_t>(i)));
  const QuestBalanceEntry* tails = QuestCatalog::questById("task_rat_tails");
  ASSERT_NE(tails, nullptr);
  ASSERT_EQ(tails->board, QuestBoard::task);
  ASSERT_EQ(tails->giver, "dezodu");
  const std::vector<SimEvent> taken =
      QuestAuthority::applyAcceptQuest(w(), AcceptQuestIntent{"hero", "task_rat_tails"}, {.gatesWaived = true});
  const auto accepted = eventsOf<QuestAcceptedEvent>(taken);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].taskStartedAt, at(0));
  // The authority records the start on the hero itself: the list grows from 12 to 13 although the
  // events have not been applied.
  EXPECT_EQ(a.dezoduTaskStartTimes.size(), kEarlier + 1);

  // The client's copy of the hero learns the start from the event alone.
  HeadlessActor& copy = w().addActor(HeadlessActor("copy", 100, 1700.0, 1600.0));
  HeadlessEventApplier(w()).apply(SimEvent(QuestAcceptedEvent{"copy", "task_rat_tails", at(0)}));
  EXPECT_EQ(copy.dezoduTaskStartTimes, std::vector<Timestamp>{at(0)});

  // Removes the contract from the log so that the same one can be taken a second time below.
  a.questLog.erase("task_rat_tails");
  const HeadlessNpcSnapshot* dezodu = w().npcs.get("dezodu");
  ASSERT_NE(dezodu, nullptr);
  bool placed = false;
  // Tries the tiles around the NPC and uses the first one the hero can walk on. Once placed, the
  // remaining offsets are skipped, so the hero moves once.
  for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}}) {
    if (!placed && w().canWalkTile(dezodu->floorId, dezodu->tileX + dx, dezodu->tileY + dy,
                                   WalkQuery{.allowStairs = false, .exceptActorId = "hero"})) {
      (void)w().relocateActorTo("hero", dezodu->floorId, dezodu->tileX + dx, dezodu->tileY + dy);
      placed = true;
    }
  }
  ASSERT_TRUE(placed);
  // Nothing is waived on this second path, so the hero first stands beside the NPC and has the
  // talk accepted, and then asks for the quest.
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(h->submit(InteractNpcIntent{"hero", "dezodu", "dezodu"})).size(), 1u);
  // Through the world, the day's many contracts hold no new one back.
  clock.set(at(60));
  // A minute has passed on the clock, so this start is a new instant. At at(0) it would merge with
  // the first one, and the count would stay at 13 instead of reaching 14.
  const auto again = eventsOf<QuestAcceptedEvent>(h->submit(AcceptQuestIntent{"hero", "task_rat_tails"}));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].taskStartedAt, at(60));
  EXPECT_TRUE(a.questLog.get("task_rat_tails")->accepted);
  EXPECT_EQ(a.dezoduTaskStartTimes.size(), kEarlier + 2);
}

}  // namespace
}  // namespace quill::sim
