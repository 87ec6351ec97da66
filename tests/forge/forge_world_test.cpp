// The forge through the world facade on the content pack: a pattern found on
// a creature is learned, forged at the Holy Forge for exactly its cost, given
// a rite at the occultist and worn into a fight where the rite procs; the
// crucible's forging settles seven seconds later, or is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "quests/content_world.h"
#include "sim/forge/forge_craft_quest.h"
#include "sim/forge/enhance_authority.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_crafting_authority.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

using testing::eventsOf;

// A rite, like a pattern, is an item that is read to learn it. The same id then serves as the
// recipe in the codex and, for a rite, as the entry among a weapon's passives.
constexpr std::int64_t kQuillSpark = 10103;
constexpr std::int64_t kSwordPattern = 10101;
constexpr std::int64_t kIronShortsword = 8700;
constexpr std::int64_t kGreatswordPattern = 10109;
constexpr std::int64_t kIronGreatsword = 8777;

// Gives the tests one hero, shortcuts to place and equip it, and helpers that run the world
// forward. Actions go through submitted intents, while bags, gold and positions are often set
// directly to reach a starting state quickly.
class ForgeWorld : public testing::ContentWorld {
 protected:
  // Looks the hero up by name on each call and dereferences the result, so addHero must have run
  // first.
  HeadlessActor& hero() { return *w().actorState("hero"); }

  HeadlessActor& addHero(std::int64_t floor, std::int64_t x, std::int64_t y) {
    // Callers pass tiles; one tile is 16 world units.
    HeadlessActor& a = w().addActor(HeadlessActor("hero", floor, x * 16.0, y * 16.0));
    // Loot reservation and item binding go by this account id, not by the actor name.
    a.accountId = "acct-hero";
    w().syncActorOccupancy("hero");
    return a;
  }

  // Moves the hero without walking, so distance and obstacles play no part. The occupancy is
  // synced only after the new position is set, or the world would still count the hero at the old
  // tile.
  void standAt(std::int64_t floor, std::int64_t x, std::int64_t y) {
    HeadlessActor& a = hero();
    a.floorId = floor;
    a.x = x * 16.0;
    a.y = y * 16.0;
    w().syncActorOccupancy("hero");
  }

  // Beside the forge on the city floor.
  void atTheForge() { standAt(100, 92, 97); }

  void atTheOccultist() {
    const HeadlessNpcSnapshot* npc = w().npcs.get("occultist_quill_watch");
    ASSERT_NE(npc, nullptr);
    // One tile below the person, close enough for the interaction to be accepted.
    standAt(npc->floorId, npc->tileX, npc->tileY + 1);
    // The conversation must be accepted before an infusion is sent. A failed assertion here leaves
    // only this helper, not the test that called it.
    ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(h->submit(InteractNpcIntent{"hero", npc->id, "o1"})).size(), 1u);
  }

  // Appends a new row with its own instance id, without stacking and without asking whether the
  // bag has room. The new row is therefore the last one, which callers use to find it.
  void give(std::int64_t itemClassId, std::int64_t count) {
    HeadlessInventoryEntry e;
    e.itemInstanceId = ItemInstanceIds::generate();
    e.itemClassId = itemClassId;
    e.count = count;
    hero().inventory.push_back(e);
  }

  void giveCost(const ForgeCost& cost) {
    // Adds to the gold already held; tests that need an exact purse set it to zero first.
    hero().gold += cost.gold();
    for (const auto& [id, n] : cost.items()) give(id, n);
  }

  std::int64_t held(std::int64_t itemClassId) {
    // Sums over all rows, as the same item may lie in several.
    std::int64_t n = 0;
    for (const HeadlessInventoryEntry& e : hero().inventory) {
      if (e.itemClassId == itemClassId) n += e.count;
    }
    return n;
  }

  // Gives the first matching row, or -1 if there is none. Row numbers shift when something is
  // removed, so ask again after each change.
  std::int64_t indexOf(std::int64_t itemClassId) {
    for (std::size_t i = 0; i < hero().inventory.size(); ++i) {
      if (hero().inventory[i].itemClassId == itemClassId) return static_cast<std::int64_t>(i);
    }
    return -1;
  }

  std::vector<SimEvent> tickFor(double seconds) {
    std::vector<SimEvent> seen;
    // One tick is 0.05 seconds, so one second takes 20 ticks. The small margin keeps rounding in
    // the running sum from adding a tick at the end.
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      // Gathers the events of all ticks in order, so a test can look for something that happened
      // at any point of the wait.
      for (SimEvent& e : h->tick()) seen.push_back(std::move(e));
    }
    return seen;
  }

  std::int64_t spawnBeside(std::int64_t creatureId, std::int64_t hp) {
    // Placed one tile to the hero's right, within reach of a blow.
    HeadlessMonsterSnapshot m =
        HeadlessDungeonState::monsterFromBalance(creatureId, hero().floorId, hero().tileX() + 1, hero().tileY());
    // The id is kept apart because the snapshot is moved into the world a few lines below.
    const std::int64_t id = m.entityId = w().nextEntityId++;
    m.hp = hp;
    m.maxHp = hp;
    // No damage and idle behaviour keep the hero unharmed, however many blows the test needs.
    m.damage = 0;
    m.aiType = MonsterAiType::idle;
    w().spawnMonster(std::move(m));
    return id;
  }

  // Strikes until a blow lands; the events of that blow.
  std::vector<SimEvent> strike(std::int64_t entityId) {
    // A blow may miss or come too early, so up to 80 tries are made, a quarter second apart: at
    // most 20 seconds of world time.
    for (int t = 0; t < 80; ++t) {
      std::vector<SimEvent> events = h->submit(AttackEntityIntent{"hero", entityId});
      // A killing blow counts as landed too, whether or not a damage event comes with it.
      if (!eventsOf<EntityDamagedEvent>(events).empty() || !eventsOf<EntityKilledEvent>(events).empty()) {
        return events;
      }
      (void)tickFor(0.25);
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and an empty list returned.
    ADD_FAILURE() << "no blow landed";
    return {};
  }

  // The bag row of the crafted item.
  std::int64_t craftedIndex() {
    for (std::size_t i = 0; i < hero().inventory.size(); ++i) {
      if (hero().inventory[i].craft) return static_cast<std::int64_t>(i);
    }
    return -1;
  }

  // Crafts an iron shortsword named Iron Wolf at the forge from what the
  // pattern costs.
  std::string forgeSword() {
    atTheForge();
    giveCost(ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword"), 1, std::nullopt, kIronShortsword));
    const auto results = eventsOf<ForgeCraftResultEvent>(
        h->submit(ForgeCraftIntent{"hero", kSwordPattern, kIronShortsword, "Iron Wolf", 0, std::nullopt}));
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(!results.empty() && results[0].success);
    return results.empty() ? std::string() : results[0].itemInstanceId.value_or("");
  }

  // A forging offering of a gear group one sword's full cost, at the forge.
  HolyForgeCookIntent swordOffering() {
    atTheForge();
    // Emptied first so that the offering is exactly the price, with no leftover row mixed into it.
    hero().inventory.clear();
    hero().gold = 0;
    giveCost(ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword"), 1, std::nullopt, kIronShortsword));
    HolyForgeCookIntent cook;
    cook.actorId = "hero";
    cook.craft = ForgeCraftChoice{"sword", kIronShortsword, "Iron Wolf", 0};
    // The three lists are parallel: position n in each describes the same bag row by index,
    // instance id and count. A row added to one must be added to all.
    for (std::size_t i = 0; i < hero().inventory.size(); ++i) {
      cook.inventoryIndices.push_back(static_cast<std::int64_t>(i));
      cook.itemInstanceIds.push_back(*hero().inventory[i].itemInstanceId);
      cook.counts.push_back(hero().inventory[i].count);
    }
    return cook;
  }
};

TEST_F(ForgeWorld, APatternFoundOnACreatureIsForgedGivenARiteAndProcsInAFight) {
  // The hunt takes place on floor -1, away from the forge.
  addHero(-1, 60, 110);
  // Rats until one leaves a pattern for the hero.
  std::optional<std::int64_t> pattern;
  // Drops are drawn by chance, so rats with one hp are killed until a pattern appears or sixty are
  // spent.
  for (int i = 0; i < 60 && !pattern; ++i) {
    const std::int64_t rat = spawnBeside(1128, 1);
    (void)strike(rat);
    for (const GroundLootSnapshot* l : w().lootOnFloor(-1)) {
      // The loot must be reserved for the hero's account; otherwise the pickup below could not be
      // relied on.
      if (ForgeCrafting::isBaseRecipe(l->itemClassId) && l->reservedFor == "acct-hero") pattern = l->itemClassId;
    }
  }
  ASSERT_TRUE(pattern) << "no pattern in sixty rats";
  (void)h->submit(PullLootIntent{"hero"});
  (void)h->submit(PickupNearbyLootIntent{"hero"});
  // Taken before the pattern is read, since reading removes the row.
  const std::int64_t row = indexOf(*pattern);
  ASSERT_GE(row, 0) << "the pattern is picked up";
  // The request names both the row and the item's instance id.
  const auto learned = h->submit(ForgeLearnRecipeIntent{"hero", row, *hero().inventory[row].itemInstanceId});
  ASSERT_EQ(eventsOf<ForgeCodexEvent>(learned).size(), 1u);
  EXPECT_EQ(eventsOf<ForgeCodexEvent>(learned)[0].learnedRecipeId, *pattern);
  EXPECT_EQ(indexOf(*pattern), -1) << "a single pattern leaves the bag when read";

  // Whatever class was found, it is forged at the forge for exactly its cost.
  const ForgeCraftClass& c = *ForgeCrafting::craftClassOfRecipe(*pattern);
  const std::int64_t gear = ForgeCrafting::patternGearGroup(*pattern);
  // The first template of the pattern's group stands for any, because the test does not know which
  // class was found.
  const std::int64_t templ = ForgeCrafting::templatesFor(c, gear).front();
  // A wand is priced and forged for an element; the other classes pass none.
  const std::optional<std::string> element =
      c.key == "wand" ? std::optional<std::string>("fire") : std::optional<std::string>();
  const ForgeCost cost = ForgeCrafting::baseCraftCost(c, gear, element, templ);
  // Clears the loot of the hunt, so the bag holds nothing but the price.
  hero().inventory.clear();
  hero().gold = 0;
  giveCost(cost);
  // Spare gold beyond the price: ending with exactly 77 proves that neither more nor less was
  // taken.
  hero().gold += 77;
  standAt(-1, 60, 110);
  // Away from the forge there is not even a refusal event, unlike the refusals given at the forge
  // itself.
  EXPECT_TRUE(h->submit(ForgeCraftIntent{"hero", *pattern, templ, "Iron Wolf", 0, element}).empty())
      << "away from the forge nothing happens";
  atTheForge();
  const auto crafted = h->submit(ForgeCraftIntent{"hero", *pattern, templ, "  Iron   Wolf ", 0, element});
  const auto results = eventsOf<ForgeCraftResultEvent>(crafted);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].success) << results[0].reason.value_or("");
  // The name was sent with stray spaces; the ends are trimmed and inner runs shrink to one space.
  EXPECT_EQ(results[0].name, "Iron Wolf");
  EXPECT_EQ(results[0].goldAfter, 77);
  EXPECT_EQ(hero().gold, 77);
  ASSERT_EQ(hero().inventory.size(), 1u) << "every material paid, one item made";
  EXPECT_EQ(hero().inventory[0].itemClassId, templ);
  EXPECT_EQ(hero().inventory[0].craft->name, "Iron Wolf");

  // A rite is learned and infused at the occultist.
  give(kQuillSpark, 1);
  // Binds the rite to the hero's own account before it is read.
  hero().inventory.back().boundPlayerName = "acct-hero";
  ASSERT_EQ(eventsOf<ForgeCodexEvent>(h->submit(ForgeLearnRecipeIntent{"hero", indexOf(kQuillSpark),
                                                                       *hero().inventory.back().itemInstanceId}))
                .size(),
            1u);
  // Copied out now because the infusion and the equip request both need the sword's id while the
  // bag changes around it.
  const std::string itemId = *hero().inventory[0].itemInstanceId;
  // The price is asked from the craft data as it stands, so it must be read before the rite is
  // added.
  const ForgeCost riteCost = ForgeCrafting::infusionCostFor(*hero().inventory[0].craft, templ);
  giveCost(riteCost);
  atTheOccultist();
  const auto infused = eventsOf<ForgeCraftResultEvent>(h->submit(ForgeInfuseIntent{"hero", itemId, kQuillSpark, 0}));
  ASSERT_EQ(infused.size(), 1u);
  ASSERT_TRUE(infused[0].success) << infused[0].reason.value_or("");
  // The infusion price came on top of the 77 and is gone again, so exactly that price was paid.
  EXPECT_EQ(hero().gold, 77);
  ASSERT_EQ(hero().inventory.size(), 1u);
  EXPECT_EQ(hero().inventory[0].craft->passives, std::vector<std::int64_t>{kQuillSpark});

  // Worn into a fight, the rite kindles the creature on the second blow.
  ASSERT_EQ(h->submit(EquipItemIntent{"hero", 0, kQuickEquipSlot, itemId}).size(), 1u);
  standAt(-1, 60, 110);
  // Enough hp to outlast both blows; a creature with one hp, like the rats above, would die on the
  // first.
  const std::int64_t brute = spawnBeside(1128, 100000);
  const auto first = strike(brute);
  const auto chips = eventsOf<RiteStackStatusEvent>(first);
  ASSERT_EQ(chips.size(), 1u) << "the kindle counter shows";
  EXPECT_EQ(chips[0].rite, "kindle");
  // The counter fills at two, so the first blow only raises it and the creature is not burning
  // yet.
  EXPECT_EQ(chips[0].maxStacks, 2);
  EXPECT_EQ(w().monster(brute)->burningRemainingSeconds, 0);
  (void)tickFor(1.0);
  (void)strike(brute);
  EXPECT_GT(w().monster(brute)->burningRemainingSeconds, 0) << "the second blow sets it burning";
}

// A jewel pressed into a worn piece raises the armour the world defends the
// wearer with at once, and the state it reports says the same.
TEST_F(ForgeWorld, AGodJewelPressedIntoWornGreavesRaisesTheArmourTheWorldDefendsWith) {
  constexpr std::int64_t kGodsparkJewel = 8506;
  constexpr std::int64_t kLegs = 9;
  addHero(100, 92, 97);
  std::int64_t greaves = 0;
  // Picks the lowest id among heavy greaves that have armour, are not unique and take gems, so the
  // choice does not depend on the order of the table.
  for (const auto& [id, d] : ItemBalanceData::byId()) {
    if (d.kind == ItemKind::trousers && d.armor > 0 && d.armorSubclass == "heavy" && !d.unique &&
        EnhanceAuthority::takesGems(id) && (greaves == 0 || id < greaves)) {
      greaves = id;
    }
  }
  ASSERT_GT(greaves, 0);
  const ItemBalanceEntry& def = *ItemBalanceData::entryFor(greaves);
  HeadlessInventoryEntry legs;
  legs.itemClassId = greaves;
  legs.itemInstanceId = ItemInstanceIds::generate();
  // Worn directly, without an equip request; the rest of the test concerns only what the jewel
  // changes.
  hero().equipment[kLegs] = legs;
  // Asks the world for the combat state and reads the armour from the last such event. Without one
  // it gives -1, which no real armour value matches.
  const auto reported = [&] {
    const auto states = eventsOf<CombatStateEvent>(h->submit(RequestCombatStateIntent{"hero"}));
    return states.empty() ? std::int64_t{-1} : states.back().armor;
  };
  // The report and the stored value must both start at the bare armour, so that later differences
  // come from the jewels alone.
  ASSERT_EQ(reported(), def.armor);
  ASSERT_EQ(hero().armor, def.armor);
  hero().inventory.clear();
  // One jewel for each of the three levels, which the last line confirms by finding none left.
  give(kGodsparkJewel, 3);
  std::int64_t before = def.armor;
  for (std::int64_t level = 1; level <= 3; ++level) {
    const auto enhanced = eventsOf<ItemEnhancedEvent>(
        h->submit(EnhanceItemIntent{"hero", indexOf(kGodsparkJewel), std::nullopt, kLegs, std::nullopt,
                                    legs.itemInstanceId, "god"}));
    ASSERT_EQ(enhanced.size(), 1u) << "+" << level;
    ASSERT_EQ(hero().equipment.at(kLegs).enhanceLevel, level);
    // Each level adds a twentieth of the current armour, rounded up, but at least the item's
    // group, or 2 when the group is below 1. With armour 100 and group 3 the steps are 5, 6 and 6,
    // giving 105, 111 and 117.
    const std::int64_t step = std::max<std::int64_t>(def.group < 1 ? 2 : def.group, (before + 19) / 20);
    EXPECT_EQ(hero().armor, before + step) << "the next blow meets the armour of +" << level;
    // The formula works from the bare armour and the level, and must agree with the step-by-step
    // sum.
    EXPECT_EQ(hero().armor, WeaponUpgrade::scaledStat(def.armor, level, def.group));
    EXPECT_EQ(reported(), hero().armor);
    // The next step is measured from the raised armour, so the gains compound.
    before = hero().armor;
  }
  EXPECT_EQ(held(kGodsparkJewel), 0);
}

TEST_F(ForgeWorld, ADirectCraftRefusesWithItsReasonAndTakesNothing) {
  addHero(100, 92, 97);
  // Written straight into the codex, so the test need not find and read a pattern first.
  hero().forgeCodex = {kSwordPattern};
  const ForgeCost cost = ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword"), 1, std::nullopt, 8700);
  giveCost(cost);
  // One gold short while all materials are there, which leaves the gold as the single reason to
  // refuse.
  hero().gold -= 1;
  const auto before = hero().inventory;
  const auto refused = eventsOf<ForgeCraftResultEvent>(
      h->submit(ForgeCraftIntent{"hero", kSwordPattern, kIronShortsword, "Iron Wolf", 0, std::nullopt}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_FALSE(refused[0].success);
  EXPECT_EQ(refused[0].reason, "notEnoughGold");
  EXPECT_EQ(refused[0].recipeItemId, kSwordPattern);
  // The whole bag is compared, so a refusal that took even part of the materials would show.
  EXPECT_EQ(hero().inventory, before);
  EXPECT_EQ(hero().gold, cost.gold() - 1);
}

// A direct craft ignores the look the request names and wears the first
// (weakest) look of its template's skin line.
TEST_F(ForgeWorld, ADirectCraftWearsTheDefaultLookOfItsTemplatesLine) {
  addHero(100, 92, 97);
  std::int64_t templ = 0;
  std::int64_t pattern = 0;
  const ForgeCraftClass* craftClass = nullptr;
  std::int64_t group = 0;
  for (const ForgeCraftClass& c : ForgeCraftClass::values()) {
    // A wand would need an element, and this test sends none.
    if (c.key == "wand") continue;
    // The condition on templ ends the group loop after a find, since the inner break leaves only
    // the loop over templates. The check after it ends the loop over classes.
    for (std::int64_t g = 1; g <= 8 && templ == 0; ++g) {
      const auto recipe = ForgeCrafting::baseRecipeId(c.key, g);
      if (!recipe) continue;
      for (const std::int64_t t : ForgeCrafting::templatesFor(c, g)) {
        // A stored look of 0 means the default look adds nothing beyond the template's own
        // picture. Such a template could not show the difference this test is after.
        if (ForgeCrafting::storedLook(t, ForgeSkins::defaultLook(t)) == 0) continue;
        templ = t;
        pattern = *recipe;
        craftClass = &c;
        group = g;
        break;
      }
    }
    if (templ != 0) break;
  }
  ASSERT_NE(templ, 0) << "some template is not the weakest look of its line";
  hero().forgeCodex = {pattern};
  atTheForge();
  giveCost(ForgeCrafting::baseCraftCost(*craftClass, group, std::nullopt, templ));
  const auto made = eventsOf<ForgeCraftResultEvent>(
      h->submit(ForgeCraftIntent{"hero", pattern, templ, "Plain Work", templ, std::nullopt}));
  ASSERT_EQ(made.size(), 1u);
  ASSERT_TRUE(made[0].success) << made[0].reason.value_or("");
  const std::int64_t at = craftedIndex();
  ASSERT_GE(at, 0);
  EXPECT_EQ(hero().inventory[static_cast<std::size_t>(at)].craft->look, ForgeSkins::defaultLook(templ));
}

// A crucible forging refused for a locked look names no recipe and takes
// nothing.
TEST_F(ForgeWorld, ACrucibleForgingOfALockedLookIsRefusedWithoutARecipe) {
  addHero(100, 92, 97);
  hero().forgeCodex = {kSwordPattern};
  // An offering that would be accepted as it stands; only the look is changed afterwards.
  HolyForgeCookIntent cook = swordOffering();
  const ForgeSkinLine* line = ForgeSkins::lineFor(kIronShortsword);
  ASSERT_NE(line, nullptr);
  ASSERT_GE(line->itemIds.size(), 2u);
  // Rank 1 is the first look that needs a key, and this new hero has unlocked none.
  cook.craft->lookClassId = line->itemIds[1];
  const auto before = hero().inventory;
  const auto refused = eventsOf<ForgeCraftResultEvent>(h->submit(cook));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_FALSE(refused[0].success);
  EXPECT_EQ(refused[0].reason, "skinLocked");
  // A direct craft names its recipe when it refuses; this refusal gives 0 instead.
  EXPECT_EQ(refused[0].recipeItemId, 0);
  EXPECT_EQ(hero().inventory, before);
  // Waits past the seven seconds a forging takes, so one that had started would have settled by
  // now.
  EXPECT_TRUE(eventsOf<ForgeCraftResultEvent>(tickFor(7.5)).empty()) << "no forging was started";
}

// A two-handed template takes every material twice and the same gold: the
// one-handed price is refused and the doubled one forges it, with room for
// six rites where a one-handed blade has three.
TEST_F(ForgeWorld, ATwoHandedBladeCostsTwiceTheMaterialsAndHoldsSixRites) {
  addHero(100, 92, 97);
  hero().forgeCodex = {kGreatswordPattern};
  const ForgeCost single =
      ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword"), 1, std::nullopt, kIronShortsword);
  const ForgeCost doubled =
      ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword2h"), 1, std::nullopt, kIronGreatsword);
  EXPECT_EQ(doubled.gold(), single.gold());
  // Goes through the one-handed materials; one missing from the doubled price counts as 0 and
  // fails.
  for (const auto& [id, n] : single.materials())
    EXPECT_EQ(doubled.materials().get(id) ? *doubled.materials().get(id) : 0, 2 * n) << id;

  // All the gold but half of each material, so the refusal comes from the materials.
  giveCost(single);
  const auto refused = eventsOf<ForgeCraftResultEvent>(
      h->submit(ForgeCraftIntent{"hero", kGreatswordPattern, kIronGreatsword, "Big One", 0, std::nullopt}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_FALSE(refused[0].success);
  EXPECT_EQ(craftedIndex(), -1);

  // Clears the refused payment, so that the single row counted later can only be the finished
  // blade.
  hero().inventory.clear();
  hero().gold = 0;
  giveCost(doubled);
  const auto made = eventsOf<ForgeCraftResultEvent>(
      h->submit(ForgeCraftIntent{"hero", kGreatswordPattern, kIronGreatsword, "Big One", 0, std::nullopt}));
  ASSERT_EQ(made.size(), 1u);
  ASSERT_TRUE(made[0].success) << made[0].reason.value_or("");
  ASSERT_EQ(hero().inventory.size(), 1u) << "every material paid, one blade made";
  EXPECT_EQ(ForgeCrafting::maxPassivesFor(kIronGreatsword), 6);
  EXPECT_EQ(ForgeCrafting::maxPassivesFor(kIronShortsword), 3);
}

TEST_F(ForgeWorld, ACrucibleForgingSettlesSevenSecondsLaterWithTheWorldsDraws) {
  addHero(100, 92, 97);
  hero().forgeCodex = {kSwordPattern};
  const HolyForgeCookIntent cook = swordOffering();
  EXPECT_TRUE(h->submit(cook).empty()) << "nothing is said, nothing paid at the offering";
  // The sword's gold price is 1500, and it is still in the purse while the forging runs.
  EXPECT_EQ(hero().gold, 1500);
  // The same offering sent again is answered at once, and the forging already under way carries
  // on.
  const auto again = eventsOf<ForgeCraftResultEvent>(h->submit(cook));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].reason, "already_forging");
  // 6.9 seconds pass without a result, and three more ticks bring the time to 7.05, so the
  // settling is pinned to the moment around seven seconds.
  EXPECT_TRUE(eventsOf<ForgeCraftResultEvent>(tickFor(6.9)).empty());
  const auto settled = eventsOf<ForgeCraftResultEvent>(tickFor(0.15));
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(hero().gold, 0) << "success or failure, the cost is paid";
  // The world's own random source decides the outcome, so both endings are accepted and each is
  // checked by its own rules: a roll from 80 to 120, or a failure that leaves the bag empty.
  if (settled[0].success) {
    ASSERT_EQ(hero().inventory.size(), 1u);
    EXPECT_GE(hero().inventory[0].craft->roll, 80);
    EXPECT_LE(hero().inventory[0].craft->roll, 120);
  } else {
    EXPECT_EQ(settled[0].reason, "forge_failed");
    EXPECT_TRUE(hero().inventory.empty());
  }
}

TEST_F(ForgeWorld, AForgingIsRefusedWithoutPaymentWhenThePlayerLeftOrTheOfferingChanged) {
  addHero(100, 92, 97);
  hero().forgeCodex = {kSwordPattern};
  (void)h->submit(swordOffering());
  // Leaving after the offering was accepted: the place is checked again when the forging settles,
  // not only at the start.
  standAt(-1, 60, 110);
  const auto away = eventsOf<ForgeCraftResultEvent>(tickFor(7.1));
  ASSERT_EQ(away.size(), 1u);
  EXPECT_EQ(away[0].reason, "not_at_forge");
  // A refusal at settling costs nothing, unlike a forging that is carried out and fails.
  EXPECT_EQ(hero().gold, 1500);

  (void)h->submit(swordOffering());
  // Removing the first row takes away a material and moves each later row up by one, so the
  // recorded indices no longer meet their instance ids.
  hero().inventory.erase(hero().inventory.begin());
  const auto stale = eventsOf<ForgeCraftResultEvent>(tickFor(7.1));
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].reason, "stale_offering");
  EXPECT_EQ(hero().gold, 1500);

  HolyForgeCookIntent foreign = swordOffering();
  // A finished sword is no part of the price. It is added to all three lists, so the offering is
  // well formed and only its content is wrong.
  give(kIronShortsword, 1);
  foreign.inventoryIndices.push_back(static_cast<std::int64_t>(hero().inventory.size() - 1));
  foreign.itemInstanceIds.push_back(*hero().inventory.back().itemInstanceId);
  foreign.counts.push_back(1);
  // The reason comes with the request itself, without the seven seconds of waiting.
  const auto notForging = eventsOf<ForgeCraftResultEvent>(h->submit(foreign));
  ASSERT_EQ(notForging.size(), 1u);
  EXPECT_EQ(notForging[0].reason, "not_a_forging");
}

TEST_F(ForgeWorld, ACraftQuestHandsOutItsPatternAndCountsTheForging) {
  QuestBalanceEntry q;
  q.id = "forge_trial_test";
  q.title = "Forge Trial";
  q.objective = QuestObjective::craft;
  q.craftCategory = "weapon";
  // Craft group 2 of the quest leads to a pattern of gear group one, as the check below expects.
  q.craftGroup = 2;
  q.count = 1;
  addHero(100, 92, 97);
  // The hero's class decides which weapon pattern is handed out.
  hero().hunterClassId = "swordsman";
  const auto handed = ForgeCraftQuest::grantRecipeOnAccept(w(), "hero", q);
  ASSERT_TRUE(handed);
  // Two ids are accepted, so the test does not depend on which of the group's sword patterns is
  // given.
  EXPECT_EQ(indexOf(kSwordPattern) >= 0 || indexOf(10114) >= 0, true) << "a sword pattern of gear group one";
  const auto twice = ForgeCraftQuest::grantRecipeOnAccept(w(), "hero", q);
  ASSERT_TRUE(twice);
  // An empty list of events is still a success; a refusal is an empty optional, as the last check
  // shows.
  EXPECT_TRUE(twice->empty()) << "not handed out again while carried";
  while (hero().inventory.size() < 25) give(kIronShortsword, 1);
  // The pattern was the first thing in the bag, so this drops it and the next line refills the gap
  // to 25 rows.
  hero().inventory.erase(hero().inventory.begin());
  give(kIronShortsword, 1);
  // Also forgotten from the codex, so that neither a carried nor a known pattern can stand in for
  // the missing room.
  hero().forgeCodex.clear();
  EXPECT_FALSE(ForgeCraftQuest::grantRecipeOnAccept(w(), "hero", QuestBalanceEntry(q))) << "a full bag refuses";
}

}  // namespace
}  // namespace quill::sim

namespace quill::sim {
namespace {

// Replaces the quest catalog with a single craft quest, so that accepting it runs through the
// ordinary request instead of a direct call.
class ForgeCraftQuestWorld : public ForgeWorld {
 protected:
  void SetUp() override {
    // The base world is set up first, and only then is the catalog swapped for the test's own.
    ForgeWorld::SetUp();
    QuestCatalog::loadFromJsonString(R"({"quests": [{"id": "forge_trial", "title": "Trial of the Anvil",
      "description": "Forge a blade of your own.", "objective": "craft", "craftCategory": "weapon", "craftGroup": 2,
      "count": 1, "rewardGold": 10, "board": "quest", "giver": "dezodu"}]})");
  }
  // The catalog is reached through static functions and outlives the fixture, so the pack's quests
  // are put back for the tests that follow.
  void TearDown() override { QuestCatalog::syncFromContent(); }
};

TEST_F(ForgeCraftQuestWorld, TakingACraftQuestHandsOutItsPatternAndTheForgingCountsForIt) {
  const HeadlessNpcSnapshot* giver = w().npcs.get("dezodu");
  ASSERT_NE(giver, nullptr);
  addHero(giver->floorId, giver->tileX, giver->tileY + 1);
  // Set before the quest is accepted, because the pattern is chosen at that moment.
  hero().hunterClassId = "swordsman";
  // The quest is taken in conversation, so the giver must accept the interaction first.
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(h->submit(InteractNpcIntent{"hero", "dezodu", "d1"})).size(), 1u);
  const auto accepted = h->submit(AcceptQuestIntent{"hero", "forge_trial"});
  ASSERT_EQ(eventsOf<QuestAcceptedEvent>(accepted).size(), 1u);
  // Exactly one bag event: the quest has no item of its own, so the pattern is the single thing
  // handed out.
  EXPECT_EQ(eventsOf<EquipmentChangedEvent>(accepted).size(), 1u);
  const std::int64_t row = indexOf(kSwordPattern);
  ASSERT_GE(row, 0) << "a swordsman is handed the sword pattern";
  // Being handed the pattern does not teach it; it still has to be read before the forge will use
  // it.
  ASSERT_EQ(
      eventsOf<ForgeCodexEvent>(h->submit(ForgeLearnRecipeIntent{
                                    "hero", row, *hero().inventory[static_cast<std::size_t>(row)].itemInstanceId}))
          .size(),
      1u);
  atTheForge();
  giveCost(ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword"), 1, std::nullopt, kIronShortsword));
  const auto forged =
      h->submit(ForgeCraftIntent{"hero", kSwordPattern, kIronShortsword, "Trial Blade", 0, std::nullopt});
  // The progress comes back with the craft request itself, so no tick is needed.
  const auto progress = eventsOf<QuestProgressEvent>(forged);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].questId, "forge_trial");
  // The counter is named for kills but serves craft quests too; one forging makes it 1.
  EXPECT_EQ(progress[0].kills, 1);
}

// A craft quest that also hands out an item of its own: the item comes first,
// then the pattern, each in its own bag event.
TEST_F(ForgeCraftQuestWorld, TheQuestsOwnItemIsHandedOutBeforeThePattern) {
  // Takes the place of the quest loaded in SetUp; TearDown restores the pack's catalog all the
  // same.
  QuestCatalog::loadFromJsonString(R"({"quests": [{"id": "forge_letter", "title": "Letter and Anvil",
    "objective": "craft", "craftCategory": "weapon", "craftGroup": 2, "count": 1, "rewardGold": 10,
    "board": "quest", "giver": "dezodu", "questItemId": 11401}]})");
  const HeadlessNpcSnapshot* giver = w().npcs.get("dezodu");
  ASSERT_NE(giver, nullptr);
  addHero(giver->floorId, giver->tileX, giver->tileY + 1);
  hero().hunterClassId = "swordsman";
  ASSERT_EQ(eventsOf<NpcInteractAcceptedEvent>(h->submit(InteractNpcIntent{"hero", "dezodu", "d1"})).size(), 1u);
  const auto bags = eventsOf<EquipmentChangedEvent>(h->submit(AcceptQuestIntent{"hero", "forge_letter"}));
  // One event for the quest item and one for the pattern, in that order.
  ASSERT_EQ(bags.size(), 2u);
  // Each event carries the bag as it was at that moment, which lets the test tell the first step
  // from the second.
  const auto holds = [](const EquipmentChangedEvent& e, std::int64_t id) {
    return std::any_of(e.inventory.begin(), e.inventory.end(),
                       [id](const auto& row) { return row.itemClassId == id; });
  };
  EXPECT_TRUE(holds(bags[0], 11401));
  EXPECT_FALSE(holds(bags[0], kSwordPattern)) << "the pattern comes second";
  // The first item must still be there in the second event, as the pattern is added and does not
  // replace it.
  EXPECT_TRUE(holds(bags[1], 11401));
  EXPECT_TRUE(holds(bags[1], kSwordPattern));
}

TEST_F(ForgeWorld, APatternPickedUpWithAutomaticReadingIsLearnedAndNeverEntersTheBag) {
  addHero(100, 60, 110);
  // Lays one sword pattern on the hero's row of tiles, with a fresh loot key and instance id so
  // that two placements stay distinct.
  auto place = [&](std::int64_t x, const std::optional<std::string>& owner) {
    GroundLootSnapshot s;
    s.lootKey = w().nextLootKey();
    s.floorId = 100;
    s.tileX = x;
    s.tileY = 110;
    s.itemClassId = kSwordPattern;
    s.count = 1;
    s.itemInstanceId = ItemInstanceIds::generate();
    s.boundPlayerName = owner;
    w().placeLoot(s);
  };
  place(61, std::nullopt);
  // Set before the pull, since the setting is applied when the loot is taken.
  hero().lootFilter.autoReadRecipes = true;
  const auto events = h->submit(PullLootIntent{"hero"});
  // The pull alone both picks the pattern up and learns it; no learn request is sent.
  ASSERT_EQ(eventsOf<ForgeCodexEvent>(events).size(), 1u);
  EXPECT_TRUE(hero().forgeCodex.contains(kSwordPattern));
  // Learned without a stop in the bag, so no free row was needed for it.
  EXPECT_EQ(indexOf(kSwordPattern), -1);
  EXPECT_TRUE(w().lootOnFloor(100).empty() ||
              std::none_of(w().lootOnFloor(100).begin(), w().lootOnFloor(100).end(),
                           [](const GroundLootSnapshot* l) { return l->itemClassId == kSwordPattern; }))
      << "the read pattern is gone from the ground";
  // Known already: an ordinary pickup; without the setting: an ordinary pickup.
  place(61, std::nullopt);
  (void)h->submit(PullLootIntent{"hero"});
  // The setting is still on, but the recipe is already known, so the second pattern lands in the
  // bag instead of being used up for nothing.
  EXPECT_GE(indexOf(kSwordPattern), 0);
}

}  // namespace
}  // namespace quill::sim
