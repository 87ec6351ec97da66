// The hotbar's rows as the view draws them, where its slots stand, and the
// bar a new character starts with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "components/game/hud/hotbar_view.h"
#include "components/game/spells/client_spell_clock.h"
#include "imports/item_catalog.h"
#include "imports/spell_balance.h"
#include "save/character_world_state.h"
#include "sim/progression/progress_curves.h"
#include "sim/server/starting_kit.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

sim::HeadlessInventoryEntry row(std::int64_t classId, std::int64_t count) {
  sim::HeadlessInventoryEntry e;
  e.itemClassId = classId;
  e.count = count;
  return e;
}

TEST(HotbarRow, EachSlotShowsItsKeyNameCooldownAndWhetherItCanBeUsed) {
  // The draughts are named and pictured by the item catalog, which this
  // test must not count on another test having read.
  sim::ItemImport::load();
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  sim::HeadlessActor a("local", 100, 0, 0);
  a.mana = 10;
  a.maxMana = 50;
  a.hotbarItemIds = {9001, 9007, std::nullopt, 288, 289};
  a.spellCooldowns.insert_or_assign(9001, 0.5);
  a.inventory = {row(288, 3), row(288, 2)};
  const HotbarRow bar = hotbarRowOf(a);
  EXPECT_EQ(bar[0].keyLabel, "1");
  EXPECT_EQ(bar[9].keyLabel, "0");
  EXPECT_EQ(bar[0].name, "Light Healing");
  EXPECT_EQ(bar[0].glyph, "LH");
  EXPECT_TRUE(bar[0].spell);
  EXPECT_DOUBLE_EQ(bar[0].cooldownSeconds, 0.5);
  // Half a second left of Light Healing's two.
  EXPECT_NEAR(bar[0].cooldownFraction, 0.25, 1e-9);
  // Ten mana does not pay for Light Healing's twenty.
  EXPECT_FALSE(bar[0].usable);
  EXPECT_EQ(bar[1].name, "Weak Light");
  EXPECT_DOUBLE_EQ(bar[1].cooldownFraction, 0);
  EXPECT_FALSE(bar[2].entryId.has_value());
  EXPECT_EQ(bar[3].name, "Small Healing Draught");
  EXPECT_FALSE(bar[3].spell);
  // Counted over every row of the class.
  EXPECT_EQ(bar[3].count, 5);
  EXPECT_TRUE(bar[3].usable);
  EXPECT_EQ(bar[3].iconPath, "items/288.png");
  EXPECT_EQ(bar[4].count, 0);
  EXPECT_FALSE(bar[4].usable);
  // Slots past the stored list stay empty.
  for (std::size_t i = 5; i < bar.size(); ++i) EXPECT_FALSE(bar[i].entryId.has_value()) << i;
}

TEST(HotbarRow, WithTheHerosSpellClockTheWaitsAreTheClocksAndNotTheActorsRecord) {
  // Online the world's copy of the hero carries no waits (or stale ones);
  // the clock holds what the world reported, with the offensive lockout.
  // Great Iceball is an attack by its balance row, so the lockout holds it.
  sim::SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9020, "power":
      {"damageMinX": 1, "damageMinY": 20, "damageMaxX": 1.5, "damageMaxY": 40}}]})");
  sim::HeadlessActor a("local", 100, 0, 0);
  a.mana = a.maxMana = 500;
  a.hotbarItemIds = {9001, 9003, 9020};
  a.spellCooldowns.insert_or_assign(9001, 1.5);
  ClientSpellClock clock;
  clock.applyAuthoritativeCooldown(9003, 1, 2);
  const HotbarRow bar = hotbarRowOf(a, &clock);
  // The actor's stale wait on Light Healing is not shown.
  EXPECT_DOUBLE_EQ(bar[0].cooldownSeconds, 0);
  EXPECT_DOUBLE_EQ(bar[0].cooldownFraction, 0);
  EXPECT_DOUBLE_EQ(bar[1].cooldownSeconds, 1);
  EXPECT_NEAR(bar[1].cooldownFraction, 1 / clock.cooldownTotal(9003, a), 1e-9);
  // Great Iceball waits out the lockout Great Fireball started, swept over the lockout's length.
  EXPECT_DOUBLE_EQ(bar[2].cooldownSeconds, 2);
  EXPECT_NEAR(bar[2].cooldownFraction, 2 / ClientSpellClock::effectiveOffensiveGroupCooldown(a), 1e-9);
  // Without the clock the actor's record is read as before.
  EXPECT_DOUBLE_EQ(hotbarRowOf(a)[0].cooldownSeconds, 1.5);
  clock.tick(0.5);
  EXPECT_NEAR(hotbarRowOf(a, &clock)[1].cooldownSeconds, 0.5, 1e-9);
  EXPECT_NEAR(hotbarRowOf(a, &clock)[2].cooldownSeconds, 1.5, 1e-9);
  clock.tick(2);
  EXPECT_DOUBLE_EQ(hotbarRowOf(a, &clock)[2].cooldownSeconds, 0);
  sim::SpellBalanceData::clear();
}

// A slot's mana number and whether it can be paid are what a cast takes of
// this hero: a cost that grows with the level counts at the hero's level, as
// the spellbook shows it and the cast pays it.
TEST(HotbarRow, ASpellsManaCostIsWhatTheHerosCastTakes) {
  sim::SpellBalanceData::loadFromJsonString(
      R"({"spells": [{"id": 9003, "unlockLevel": 10, "manaCost": 40, "manaCostPerLevel": 2}]})");
  struct Case {
    std::int64_t level;
    std::int64_t mana;
    std::int64_t cost;
    bool usable;
  };
  const Case cases[] = {
      {10, 40, 40, true},
      {30, 40, 80, false},
      {30, 80, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    sim::HeadlessActor a("local", 100, 0, 0);
    a.hunterClassId = "fireMage";
    a.experience = sim::CharacterProgress::experienceForLevel(c.level);
    a.mana = c.mana;
    a.maxMana = 1000;
    a.hotbarItemIds = {9003};
    sim::SpellRulePorts rules;
    ASSERT_EQ(sim::SpellPowerMana::castCostForActor(rules, 9003, 1, a), c.cost) << "the cast's own cost";
    const HotbarRow bar = hotbarRowOf(a);
    EXPECT_EQ(bar[0].manaCost, c.cost);
    EXPECT_EQ(bar[0].usable, c.usable);
    const auto corner = hotbarCornerNumber(bar[0], HotbarTooltipState{});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->text, std::to_string(c.cost));
  }
  sim::SpellBalanceData::clear();
}

// A rune is thrown at the target: without one its slot is dimmed and says
// so. The Wall Rune is laid on the ground and is ready without a target.
TEST(HotbarRow, ARuneWithoutATargetIsNotReadyAndSaysSoButTheWallRuneIs) {
  sim::ItemImport::load();
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  constexpr std::int64_t kFireRune = 8601;
  constexpr std::int64_t kWallRune = 8607;
  struct Case {
    std::int64_t rune;
    bool hasTarget;
    bool ready;
    std::string lastLine;
  };
  const Case cases[] = {
      {kFireRune, false, false, "No target"},
      {kFireRune, true, true, "2 in bag \u2014 tap to use"},
      {kWallRune, false, true, "2 in bag \u2014 tap to use"},
      {kWallRune, true, true, "2 in bag \u2014 tap to use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rune) + (c.hasTarget ? " with a target" : " without a target"));
    sim::HeadlessActor a("local", 100, 0, 0);
    a.hotbarItemIds = {c.rune};
    a.inventory = {row(c.rune, 2)};
    const HotbarRow bar = hotbarRowOf(a);
    const HotbarTooltipState fight{.hasTarget = c.hasTarget};
    EXPECT_EQ(hotbarSlotReady(bar[0], fight), c.ready);
    const std::string tip = hotbarSlotTooltip(bar[0], fight);
    EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), c.lastLine) << tip;
  }
}

// In the Night Reign's darkness a light spell cannot be cast: its slot is
// dimmed with its cost in grey and says why, whatever the hero's mana. Other
// spells, and light spells on other floors, stay ready.
TEST(HotbarRow, ALightSpellInTheNightReignIsNotReadyAndSaysWhy) {
  constexpr std::int64_t kWeakLight = 9007;
  constexpr std::int64_t kLightHealing = 9001;
  constexpr std::int64_t kNightReign = sim::NightReignSpellGate::kNightReignFloorId;
  struct Case {
    std::int64_t spell;
    std::int64_t floor;
    bool ready;
  };
  const Case cases[] = {
      {kWeakLight, kNightReign, false},
      {kWeakLight, 1, true},
      {kLightHealing, kNightReign, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spell) + " on floor " + std::to_string(c.floor));
    sim::HeadlessActor a("local", 100, 0, 0);
    a.floorId = c.floor;
    a.mana = a.maxMana = 1000;
    a.hotbarItemIds = {c.spell};
    const HotbarRow bar = hotbarRowOf(a);
    EXPECT_EQ(hotbarSlotReady(bar[0], {}), c.ready);
    const std::string tip = hotbarSlotTooltip(bar[0], {});
    EXPECT_EQ(tip.substr(tip.rfind('\n') + 1),
              c.ready ? "Tap to cast, hold to repeat" : "Light spells do not work in the Night Reign darkness.")
        << tip;
  }
}

// A wait on a spell whose whole cooldown is nothing has no sweep to draw:
// the slot counts its seconds in the corner and is not shaded.
TEST(HotbarRow, AWaitWithoutAWholeCooldownCountsItsSecondsWithoutASweep) {
  sim::SpellBalanceData::loadFromJsonString(R"({"spells": [{"id": 9007, "cooldownSeconds": 0}]})");
  sim::Spells::applyBalanceImports();
  ASSERT_EQ(sim::Spells::def(9007)->cooldownSeconds, 0);
  sim::HeadlessActor a("local", 100, 0, 0);
  a.mana = a.maxMana = 500;
  a.hotbarItemIds = {9007, 9001};
  a.spellCooldowns.insert_or_assign(9007, 0.5);
  a.spellCooldowns.insert_or_assign(9001, 0.75);
  const HotbarRow bar = hotbarRowOf(a);
  EXPECT_DOUBLE_EQ(bar[0].cooldownSeconds, 0.5);
  EXPECT_DOUBLE_EQ(bar[0].cooldownFraction, 0) << "no whole, no sweep";
  const auto corner = hotbarCornerNumber(bar[0], {});
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->text, "0.5");
  // A spell with a whole cooldown still sweeps what is left of it.
  EXPECT_NEAR(bar[1].cooldownFraction, 0.75 / sim::Spells::def(9001)->cooldownSeconds, 1e-9);
  sim::SpellBalanceData::clear();
  sim::Spells::applyBalanceImports();
}

TEST(HotbarRow, AnIdTheCatalogsLackIsShownAsUnknownWithoutAPicture) {
  sim::HeadlessActor a("local", 100, 0, 0);
  a.hotbarItemIds = {9998, 987654321};
  const HotbarRow bar = hotbarRowOf(a);
  EXPECT_EQ(bar[0].name, "Unknown spell");
  EXPECT_FALSE(bar[0].usable);
  EXPECT_TRUE(bar[1].iconPath.empty());
  EXPECT_FALSE(bar[1].usable);
}

TEST(HotbarRow, MagicShieldGoesByTheNameItsSkillsGiveIt) {
  struct Case {
    const char* classId;
    const char* node;
    const char* name;
    const char* glyph;
  };
  const Case cases[] = {
      {"iceMage", nullptr, "Magic Shield", "MS"},
      {"iceMage", "ice_shield", "Ice Shield", "IS"},
      {"natureMage", "tree_bark_skin", "Tree Bark Skin", "TB"},
  };
  for (const Case& c : cases) {
    sim::HeadlessActor a("local", 100, 0, 0);
    a.hunterClassId = c.classId;
    if (c.node != nullptr) a.skillPoints = sim::SkillAllocation{{c.node, 1}};
    a.hotbarItemIds = {9031, 9001};
    const HotbarRow bar = hotbarRowOf(a);
    EXPECT_EQ(bar[0].name, c.name) << c.classId << " " << (c.node ? c.node : "-");
    EXPECT_EQ(bar[0].glyph, c.glyph) << c.name;
    EXPECT_EQ(bar[0].entryId, std::optional<std::int64_t>(9031));
    // Every other spell keeps its own name.
    EXPECT_EQ(bar[1].name, "Light Healing");
  }
}

TEST(HotbarGlyph, TheFirstLettersOfTheFirstTwoWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"Light Healing", "LH"},
      {"Weak Light", "WL"},
      {"Small Healing Draught", "SH"},
      {"Stalk", "S"},
      {"night-dash", "ND"},
      {"", "?"},
      {"  ", "?"},
      {"\xC3\x89lan Vital", "V"},
      {"ice 2", "I2"},
  };
  for (const auto& [name, glyph] : cases) EXPECT_EQ(hotbarGlyphOf(name), glyph) << name;
}

TEST(HotbarSlots, TenSlotsInARowAtTheFootShrinkingInANarrowView) {
  for (const double width : {1280.0, 700.0, 400.0}) {
    const engine::Rect view = engine::Rect::fromLTWH(0, 0, width, 400);
    const auto layout = HotbarView::layoutIn(view);
    ASSERT_TRUE(layout.has_value()) << width;
    const auto& rects = layout->slots;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_GE(rects[i].left, view.left) << width;
      EXPECT_LE(rects[i].right, view.right) << width;
      EXPECT_LE(rects[i].bottom, view.bottom - ActionBarLayout::kBottom) << width;
      EXPECT_GE(rects[i].top, view.bottom - HotbarView::kReservedHeight) << width;
      if (i > 0) {
        EXPECT_GE(rects[i].left, rects[i - 1].right) << width;
      }
    }
    EXPECT_EQ(HotbarView::slotAt(view, engine::Vector2((rects[4].left + rects[4].right) / 2, rects[4].top + 2)), 4);
    EXPECT_EQ(HotbarView::slotAt(view, engine::Vector2(rects[0].left - 1, rects[0].top + 2)), std::nullopt);
    EXPECT_EQ(HotbarView::slotAt(view, engine::Vector2(width / 2, 10)), std::nullopt);
  }
  // The smallest window (640 x 360) has the bar; a thumbnail frame does not.
  EXPECT_TRUE(HotbarView::layoutIn(engine::Rect::fromLTWH(0, 0, 640, 360)).has_value());
  EXPECT_FALSE(HotbarView::layoutIn(engine::Rect::fromLTWH(0, 0, 320, 180)).has_value());
  EXPECT_FALSE(HotbarView::layoutIn(engine::Rect{}).has_value());
  EXPECT_EQ(HotbarView::slotAt(engine::Rect::fromLTWH(0, 0, 320, 180), engine::Vector2(160, 170)), std::nullopt);
  // Wide windows share the panel's row evenly; narrow ones shrink the slots.
  const auto wide = HotbarView::layoutIn(engine::Rect::fromLTWH(0, 0, 1280, 720));
  const auto narrow = HotbarView::layoutIn(engine::Rect::fromLTWH(0, 0, 420, 400));
  ASSERT_TRUE(wide.has_value() && narrow.has_value());
  EXPECT_DOUBLE_EQ(wide->slots[0].width(), (640 - 20 - 54) / 10.0);
  EXPECT_LT(narrow->slots[0].width(), wide->slots[0].width());
}

TEST(StarterHotbar, ANewCharacterHasItsSpellsThenThePotionsOfItsBag) {
  const sim::HotbarSlots plain = sim::starterHotbar();
  ASSERT_EQ(plain.size(), 10u);
  EXPECT_EQ(plain[0], std::optional<std::int64_t>(9001));
  EXPECT_EQ(plain[1], std::optional<std::int64_t>(9007));
  for (std::size_t i = 2; i < plain.size(); ++i) EXPECT_FALSE(plain[i].has_value()) << i;

  // A mana potion ahead of a health potion in the bag: health is bound first,
  // and a class is bound once however many rows hold it.
  const sim::HotbarSlots stocked = sim::starterHotbar({row(289, 2), row(436, 50), row(288, 3), row(288, 1)});
  EXPECT_EQ(stocked[2], std::optional<std::int64_t>(288));
  EXPECT_EQ(stocked[3], std::optional<std::int64_t>(289));
  EXPECT_FALSE(stocked[4].has_value());
  // An empty row binds nothing.
  EXPECT_FALSE(sim::starterHotbar({row(288, 0)})[2].has_value());
}

TEST(StarterHotbar, TheSoloSheetAndTheServerSheetOfANewCharacterCarryTheSameBagAndItsBar) {
  // The bag is one list, so the two sheets cannot drift apart.
  const std::vector<sim::HeadlessInventoryEntry> bag = sim::startingBag();
  ASSERT_EQ(bag.size(), sim::kStartingBag.size());
  const sim::HotbarSlots expected = sim::starterHotbar(bag);
  EXPECT_EQ(expected[2], std::optional<std::int64_t>(288)) << "the healing draughts after the two spells";
  EXPECT_EQ(expected[3], std::optional<std::int64_t>(289)) << "then the mana draught";
  std::vector<std::int64_t> ids, counts;
  for (const sim::StartingBagRow& row : sim::kStartingBag) {
    ids.push_back(row.itemClassId);
    counts.push_back(row.count);
  }
  for (const std::int64_t weapon : {0, 1, 7, 11}) {
    const CharacterWorldState solo = CharacterWorldState::fresh({.startingWeaponIndex = weapon});
    EXPECT_EQ(solo.hotbarItemIds, expected) << weapon;
    EXPECT_EQ(solo.inventoryItemIds, ids) << weapon;
    EXPECT_EQ(solo.inventoryCounts, counts) << weapon;
    // A saved new character reads back with the same bag and bar.
    const CharacterWorldState back = CharacterWorldState::fromJson(solo.toJson());
    EXPECT_EQ(back.inventoryItemIds, ids) << weapon;
    EXPECT_EQ(back.hotbarItemIds, expected) << weapon;
  }
  nlohmann::ordered_json sheet = nlohmann::ordered_json::object();
  sim::writeStartingKit(sheet);
  ASSERT_TRUE(sheet.contains("hotbarItemIds"));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sheet["hotbarItemIds"][i].is_null() ? std::nullopt
                                                  : std::optional<std::int64_t>(sheet["hotbarItemIds"][i].get<int>()),
              expected[i])
        << i;
  }
  std::vector<std::int64_t> serverIds, serverCounts;
  for (const sim::HeadlessInventoryEntry& row : sim::inventoryFromSheet(sheet)) {
    serverIds.push_back(row.itemClassId);
    serverCounts.push_back(row.count);
  }
  EXPECT_EQ(serverIds, ids);
  EXPECT_EQ(serverCounts, counts);
  // A bar the request carries is the player's layout and is kept.
  nlohmann::ordered_json own = {{"hotbarItemIds", {9007, nullptr}}};
  sim::writeStartingKit(own);
  EXPECT_EQ(own["hotbarItemIds"], nlohmann::ordered_json({9007, nullptr}));
}

// A sheet saved without a bag is read with none: the new character's draughts
// are given at creation only.
TEST(StarterHotbar, ASheetWithoutABagReadsWithNoDraughts) {
  const CharacterWorldState read = CharacterWorldState::fromJson(nlohmann::ordered_json{{"experience", 0}});
  EXPECT_TRUE(read.inventoryItemIds.empty());
  EXPECT_TRUE(read.inventoryCounts.empty());
}

}  // namespace
}  // namespace quill::client
