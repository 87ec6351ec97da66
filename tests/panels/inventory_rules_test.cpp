// The rules of the bag, gear and stash screens, without a window: sizes,
// labels, which drops a cell takes, the details card's lines and actions,
// the amount dialog, the change signal and the stash's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/inventory_notifier.h"
#include "components/game/panels/amount_slider.h"
#include "components/game/panels/amount_slider_view.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/inventory_screen.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/shard_texts.h"
#include "components/game/panels/shop_catalog_rules.h"
#include "components/game/panels/stash_screen.h"
#include "imports/item_catalog.h"
#include "sim/combat/attack_rules.h"
#include "sim/economy/account_stash.h"
#include "sim/forge/enhance_authority.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/equip_authority.h"
#include "sim/items/gear_rules.h"
#include "sim/items/item_bindings.h"
#include "sim/items/unique_item_rules.h"
#include "sim/items/unique_weapon_ability.h"
#include "sim/progression/wearable_enhance.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// The catalog's first item matching `pick`, or 0.
std::int64_t firstItem(const std::function<bool(const sim::ItemData&)>& pick) {
  // Some tests below call ItemImport::reset() and read in rows of their own, so the lookup loads
  // the catalog on each call. Going straight to importedItems() would make its answer depend on
  // which test ran before.
  sim::ItemImport::load();
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    // Unused and retired rows are passed over before `pick` sees them, so a predicate need not
    // check for them. Which of several matches comes back depends on the order the catalog is
    // walked in; a test may rely on what its predicate asks for, not on a particular id or name.
    if (!item.unused && !item.retired && pick(item)) return id;
  }
  // Zero stands for "no such item". Callers whose checks would mean nothing without the item stop
  // on ASSERT_GT(id, 0) rather than build rows of class 0.
  return 0;
}

// Finds a piece with no gate on it: nothing with an armour subclass and nothing with a required
// level. A kind whose rows all carry a subclass gives 0 here, which is why Kit looks for its
// helmet and boots through the equip rules instead.
std::int64_t firstOfKind(sim::ItemKind kind) {
  return firstItem([kind](const sim::ItemData& d) {
    return d.kind == kind && !d.armorSubclass.has_value() && d.requiredLevel == 0;
  });
}

// Builds a bag row or a worn piece. The instance id is written only when one is given, so a plain
// stack keeps the field's default. Tests pass an id where they later check which very item an
// intent named.
sim::HeadlessInventoryEntry entry(std::int64_t classId, std::int64_t count = 1, std::string id = "") {
  sim::HeadlessInventoryEntry e;
  e.itemClassId = classId;
  e.count = count;
  if (!id.empty()) e.itemInstanceId = id;
  return e;
}

TEST(PanelFrame, TheLayoutFollowsTheScreensWidthOrientationAndSubtitle) {
  struct Case {
    double w, h;
    bool subtitle;
    bool compact;
    double header;
    double icon;
    double title;
  };
  // Widths 719 and 720 stand on either side of the compact limit. The subtitle raises the header
  // from 48 to 72 in portrait and shrinks icon and title to make room. In landscape, 719 by 400,
  // the header is 40 even with a subtitle, because height is what is short there.
  const std::vector<Case> cases = {
      {719, 1000, true, true, 72, 20, 17},   // compact portrait, two-line header
      {719, 1000, false, true, 48, 22, 18},  // compact portrait, one row
      {719, 400, true, true, 40, 18, 16},    // compact landscape
      {720, 600, true, false, 56, 22, 22},   // desktop from 720 on
  };
  for (const Case& c : cases) {
    const PanelFrame f =
        panelFrame({.screenWidth = c.w, .screenHeight = c.h, .width = 920, .height = 600, .hasSubtitle = c.subtitle});
    EXPECT_EQ(f.compact, c.compact) << c.w << "x" << c.h;
    EXPECT_EQ(f.headerHeight, c.header) << c.w << "x" << c.h;
    EXPECT_EQ(f.iconSize, c.icon) << c.w << "x" << c.h;
    EXPECT_EQ(f.titlePoints, c.title) << c.w << "x" << c.h;
  }
  // The touch scheme is compact at any width; the panel then fills the screen less its margins.
  const PanelFrame touch =
      panelFrame({.screenWidth = 1280, .screenHeight = 720, .touchScheme = true, .width = 920, .height = 600});
  // 1280 is well past the 720 limit, so nothing but the touch scheme can make this frame compact.
  EXPECT_TRUE(touch.compact);
  // The 920 asked for is ignored: a compact panel takes 1280 - 12 = 1268.
  EXPECT_EQ(touch.width, 1280 - 12);
  // A fit-content panel on a compact screen keeps its width within 260 and the screen.
  EXPECT_EQ(panelFrame({.screenWidth = 700, .screenHeight = 400, .width = 200, .fitContent = true}).width, 260);
  // Asked for 860 on a screen of 300, the panel is cut to 284. The margin here is 16, not the 12
  // of the screen-filling panel above, so the two paths cannot share one constant.
  EXPECT_EQ(panelFrame({.screenWidth = 300, .screenHeight = 400, .width = 860, .fitContent = true}).width, 300 - 16);
  // A fit-content panel comes back without a height of its own, though the same screen is wide
  // enough for the desktop layout.
  EXPECT_FALSE(panelFrame({.screenWidth = 1280, .screenHeight = 720, .width = 860, .fitContent = true}).height);
}

TEST(ItemGrids, ColumnsAndSlotSidesFollowTheWidth) {
  EXPECT_EQ(backpackColumns(200), 4);
  EXPECT_EQ(backpackColumns(300), 6);
  // The figures agree with three slots across and two gaps of 4: (200 - 8) / 3 = 64. A width of
  // 300 would give 97.3 by the same sum, so the 76 on the next line is a ceiling and not a fitted
  // size.
  EXPECT_DOUBLE_EQ(fittedGearSlotSide(200, 4, std::nullopt), 64);
  EXPECT_DOUBLE_EQ(fittedGearSlotSide(300, 4, std::nullopt), 76);
  // The last argument lowers that ceiling: the same width that gave 76 now gives 50.
  EXPECT_DOUBLE_EQ(fittedGearSlotSide(300, 4, 50.0), 50);
  // A width smaller than the gaps would work out negative, (2 - 8) / 3. The side stops at 0 so
  // that no cell gets a negative size.
  EXPECT_DOUBLE_EQ(fittedGearSlotSide(2, 4, std::nullopt), 0);
}

TEST(Currency, GoldIsShownShortAndExact) {
  // The short form cuts the figure and does not round it: 123,456 is 123.4k, where rounding would
  // say 123.5k, so a purse never looks fuller than it is. Amounts below 10,000 stay whole, a
  // decimal of zero is dropped (10k), and a negative amount is shortened by its size with the sign
  // kept.
  const std::vector<std::pair<std::int64_t, std::string>> compact = {
      {9'999, "9999"}, {12'345, "12.3k"}, {123'456, "123.4k"}, {10'000, "10k"}, {-12'345, "-12.3k"}};
  for (const auto& [amount, text] : compact) EXPECT_EQ(formatCompactCurrency(amount), text) << amount;
  EXPECT_EQ(formatExactCurrency(9'999), "9,999");
  EXPECT_EQ(formatExactCurrency(30'000), "30,000");
}

TEST(GearSlots, EverySlotHasItsLabelShortLabelAndGlyph) {
  struct Row {
    std::int64_t slot;
    const char* label;
    const char* shortLabel;
    GearGlyphKind glyph;
  };
  // The slot numbers are the keys of the hero's equipment map, and the tests below use them bare:
  // 1 for the main hand, 3 for the off-hand, 8 for the helmet, 10 for the boots. The two rings
  // share a short label and a glyph and differ only in the long label.
  const std::vector<Row> rows = {
      {0, "Necklace", "Neck", GearGlyphKind::necklace}, {1, "Main hand", "Main", GearGlyphKind::sword},
      {2, "Armor", "Armor", GearGlyphKind::cuirass},    {3, "Off-hand", "Off", GearGlyphKind::dagger},
      {4, "Ring 1", "Ring", GearGlyphKind::ring},       {5, "Ring 2", "Ring", GearGlyphKind::ring},
      {6, "Ammunition", "Ammo", GearGlyphKind::quiver}, {7, "Utility", "Util", GearGlyphKind::pouch},
      {8, "Helmet", "Head", GearGlyphKind::helmet},     {9, "Trousers", "Legs", GearGlyphKind::trousers},
      {10, "Boots", "Feet", GearGlyphKind::boots},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(gearSlotLabel(r.slot), r.label);
    EXPECT_EQ(gearSlotShortLabel(r.slot), r.shortLabel);
    // The cast takes the enum's values to be the slot numbers themselves. Reordering the enum
    // without the numbers would show here as a wrong glyph.
    EXPECT_EQ(gearGlyphForSlot(static_cast<EQ>(r.slot)), r.glyph);
    EXPECT_NE(gearGlyphForSlot(static_cast<EQ>(r.slot)), GearGlyphKind::shield) << "no slot shows the shield";
  }
  // One step below the first slot and one past the last: the label lookups answer with an empty
  // text there and must not read outside their tables.
  for (const std::int64_t outside : {-1, 11}) {
    EXPECT_EQ(gearSlotLabel(outside), "");
    EXPECT_EQ(gearSlotShortLabel(outside), "");
  }
  // The utility slot has no cell in the gear grid; every other slot has one.
  std::vector<std::int64_t> shown;
  for (const auto& row : gearLayout()) {
    for (const auto& cell : row) {
      // A grid cell may be empty, as the layout has gaps. Gaps are skipped so that the count below
      // is of slots and not of cells.
      if (cell) shown.push_back(static_cast<std::int64_t>(*cell));
    }
  }
  // Eleven slots, 0 to 10, less the utility slot.
  EXPECT_EQ(shown.size(), 10u);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 7), 0);
}

TEST(ItemCategories, TheFilterListsEveryCellForAllAndTheFilledRowsOfOneCategory) {
  // Answers "no category" for every cell, as in an empty bag. Asking for all categories must still
  // list the 24 cells, since empty ones are shown too when nothing is filtered.
  const auto none = [](std::int64_t) { return std::optional<sim::ItemCategory>(); };
  std::vector<std::int64_t> all;
  for (std::int64_t i = 0; i < 24; ++i) all.push_back(i);
  EXPECT_EQ(itemCategorySlots(sim::ItemCategory::all, none, 24), all);
  // Cell 7 holds a weapon and the other cells materials, so weapons must give cell 7 alone.
  // Armour, which no cell holds, must give an empty list and not fall back to every cell.
  const auto oneWeapon = [](std::int64_t i) {
    return i == 7 ? std::optional(sim::ItemCategory::weapons) : std::optional(sim::ItemCategory::materials);
  };
  EXPECT_EQ(itemCategorySlots(sim::ItemCategory::weapons, oneWeapon, 24), (std::vector<std::int64_t>{7}));
  EXPECT_EQ(itemCategorySlots(sim::ItemCategory::armor, oneWeapon, 24), (std::vector<std::int64_t>{}));
}

// A hero with a helmet and a potion stack in the bag and a two-handed weapon worn.
struct Kit {
  // The first piece of the kind a hero without a class may wear in the slot.
  std::int64_t wearable(sim::ItemKind kind, std::int64_t slot) {
    // Asks the equip rules themselves instead of copying their conditions. canWear takes a row,
    // not a class id, so a bare one is made for each candidate. The predicate reads `hero`, which
    // must therefore already be built when this runs.
    return firstItem([&](const sim::ItemData& d) {
      sim::HeadlessInventoryEntry e;
      e.itemClassId = d.id;
      return d.kind == kind && d.requiredLevel == 0 && sim::EquipAuthority::canWear(hero, slot, e);
    });
  }
  // Declared ahead of the item ids on purpose: members are initialised in the order they are
  // declared, and the helmet and boots below are found by asking what this hero can wear. Moving
  // it down would have wearable() read a hero not yet constructed.
  sim::HeadlessActor hero{"local", 0, 0, 0};
  std::int64_t helmet = wearable(sim::ItemKind::helmet, 8);
  std::int64_t boots = wearable(sim::ItemKind::boots, 10);
  std::int64_t potion = firstOfKind(sim::ItemKind::healing);
  std::int64_t twoHanded = firstItem(
      [](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon && d.twoHanded && d.requiredLevel == 0; });
  // The layout the tests count on: bag row 0 is the helmet, row 1 a stack of three potions, and
  // gear slot 1 holds the two-handed weapon. Rows that a test adds start at 2. Changing this order
  // breaks the bare indexes used further down.
  Kit() {
    hero.inventory = {entry(helmet, 1, "helm-1"), entry(potion, 3)};
    hero.equipment[1] = entry(twoHanded, 1, "great-1");
  }
};

TEST(DropRules, EachCellTakesThePayloadsTheMatrixAllows) {
  Kit kit;
  // With an id of 0 the table below would be judging a row of no known item, so the test stops
  // here if the catalog gave none.
  ASSERT_GT(kit.helmet, 0);
  ASSERT_GT(kit.twoHanded, 0);
  const ItemDragData helmetFromBag{entry(kit.helmet, 1, "helm-1"), 0, InventorySource::inventory};
  // A payload from the stash carries no item, just its cell. The rules must therefore settle stash
  // drops by source, target and index alone, without reaching into the missing item.
  const ItemDragData stashEntry{std::nullopt, 4, InventorySource::stash};
  struct Case {
    const char* what;
    ItemDragData payload;
    InventorySource target;
    std::int64_t index;
    bool accepted;
  };
  // The same index means different things by target: cell 0 of the bag is the helmet's own place
  // and refuses it, while cell 0 of the stash is another place and takes it. For gear the item
  // decides too: slot 8 takes the helmet, 10 and 7 do not.
  const std::vector<Case> cases = {
      {"back onto its own cell", helmetFromBag, InventorySource::inventory, 0, false},
      {"onto another bag cell", helmetFromBag, InventorySource::inventory, 3, true},
      {"bag to stash", helmetFromBag, InventorySource::stash, 0, true},
      {"stash to bag", stashEntry, InventorySource::inventory, 2, true},
      {"stash to stash", stashEntry, InventorySource::stash, 5, true},
      {"stash onto its own cell", stashEntry, InventorySource::stash, 4, false},
      {"stash to gear", stashEntry, InventorySource::equipment, 8, false},
      {"helmet onto the helmet slot", helmetFromBag, InventorySource::equipment, 8, true},
      {"helmet onto the boots slot", helmetFromBag, InventorySource::equipment, 10, false},
      {"helmet onto the utility slot", helmetFromBag, InventorySource::equipment, 7, false},
      {"bag to chest", helmetFromBag, InventorySource::transfer, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cellAcceptsDrop(c.payload, c.target, c.index, std::nullopt, kit.hero), c.accepted) << c.what;
  }
  // Laying a bag item into the stash has a sound of its own, and a move inside one container the
  // plain slot sound. Where gear is the source or the target this function names no sound at all,
  // so a caller has to handle the empty answer.
  EXPECT_EQ(dropSoundFor(InventorySource::inventory, InventorySource::stash), "item/stash_deposit");
  EXPECT_EQ(dropSoundFor(InventorySource::stash, InventorySource::stash), "ui/drop_item_slot");
  EXPECT_EQ(dropSoundFor(InventorySource::inventory, InventorySource::inventory), "ui/drop_item_slot");
  EXPECT_EQ(dropSoundFor(InventorySource::equipment, InventorySource::inventory), std::nullopt);
  EXPECT_EQ(dropSoundFor(InventorySource::inventory, InventorySource::equipment), std::nullopt);
}

TEST(DropRules, OnlyUnboundBagAndGearItemsGoOnTheGround) {
  Kit kit;
  // Takes the first class that is bound by its class alone, with nothing else set on the row. It
  // may or may not be a recipe; what matters below is that isBoundEntry says yes.
  const std::int64_t recipe = firstItem([](const sim::ItemData& d) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = d.id;
    return sim::isBoundEntry(e);
  });
  // Bag and gear are the two sources the ground takes from. The same potion is refused from the
  // stash and from the transfer cells, so the source is judged as well as the item, and a payload
  // with no item is refused even from the bag.
  EXPECT_TRUE(canDropDraggedItemOnGround({entry(kit.potion, 3), 1, InventorySource::inventory}));
  EXPECT_TRUE(canDropDraggedItemOnGround({entry(kit.twoHanded), 1, InventorySource::equipment}));
  EXPECT_FALSE(canDropDraggedItemOnGround({entry(kit.potion), 1, InventorySource::stash}));
  EXPECT_FALSE(canDropDraggedItemOnGround({entry(kit.potion), 1, InventorySource::transfer}));
  EXPECT_FALSE(canDropDraggedItemOnGround({std::nullopt, 1, InventorySource::inventory}));
  // A catalog without a bound class leaves nothing to ask, so this check is skipped rather than
  // failed.
  if (recipe > 0) {
    EXPECT_FALSE(canDropDraggedItemOnGround({entry(recipe, 1, "bound-1"), 0, InventorySource::inventory}));
  }
}

TEST(GearFit, ASlotGlowsForWhatItTakesAndTheTwoHandedWeaponBlocksTheOtherHand) {
  Kit kit;
  const auto helm = std::optional(entry(kit.helmet, 1, "helm-1"));
  // One item gives three answers by slot and state: its own slot accepts, another rejects, and
  // with nothing in hand every slot asked about is idle. Idle has to stay apart from rejects, or
  // the gear would look refused while no drag is going on.
  EXPECT_EQ(equipSlotFit(helm, false, kit.hero, 8), EquipSlotFit::accepts);
  EXPECT_EQ(equipSlotFit(helm, false, kit.hero, 10), EquipSlotFit::rejects);
  EXPECT_EQ(equipSlotFit(std::nullopt, false, kit.hero, 8), EquipSlotFit::idle);
  // The flag says the item is already worn. Its own slot then neither glows nor fades, as dropping
  // it there would change nothing.
  EXPECT_EQ(equipSlotFit(std::optional(entry(kit.twoHanded, 1, "great-1")), true, kit.hero, 1), EquipSlotFit::idle)
      << "the item already in the slot";
  // The answer is the blocking weapon itself and not a yes or no, so the caller can tell which
  // item holds both hands.
  const auto blocker = twoHandedBlocker(kit.hero, 3);
  ASSERT_TRUE(blocker.has_value());
  EXPECT_EQ(blocker->itemClassId, kit.twoHanded);
  EXPECT_FALSE(twoHandedBlocker(kit.hero, 1)) << "the slot holding it is not blocked";
  EXPECT_FALSE(twoHandedBlocker(kit.hero, 8)) << "only the hands take part";
  // A helmet can sit in the off-hand here because only the slot being filled matters to this rule.
  // The two-handed weapon is still in slot 1, yet the off-hand has something of its own and is not
  // reported as blocked.
  kit.hero.equipment[3] = entry(kit.helmet);
  EXPECT_FALSE(twoHandedBlocker(kit.hero, 3)) << "a filled off-hand is not blocked";
}

TEST(ItemDetails, TheCardsLinesAndActionsFollowTheItem) {
  Kit kit;
  const ItemDetailsViewData potion = ItemDetailsViewData::fromItem(entry(kit.potion, 3), &kit.hero, {});
  EXPECT_EQ(potion.kindLabel, "Potion");
  // Looked up by its label because its place in the list depends on how many lines the item's own
  // stats take.
  const auto count = std::find_if(potion.statLines.begin(), potion.statLines.end(),
                                  [](const ItemStatLine& l) { return l.label == "Count"; });
  ASSERT_NE(count, potion.statLines.end());
  EXPECT_EQ(count->value, "x3");
  EXPECT_FALSE(count->accent);
  EXPECT_FALSE(potion.statLines.empty());

  // A helmet in the bag is compared with what the hero wears on the head.
  const ItemDetailsViewData helm = ItemDetailsViewData::fromItem(entry(kit.helmet, 1, "helm-1"), &kit.hero, {});
  // An empty head still yields a comparison: the card says "Nothing" instead of leaving the block
  // out.
  ASSERT_FALSE(helm.comparisonLines.empty());
  EXPECT_EQ(helm.comparisonLines.front().label, "Worn");
  EXPECT_EQ(helm.comparisonLines.front().value, "Nothing");

  // Reduces the actions to their labels in order. The comparisons below check the order as well as
  // the set, since the first action is the one the card leads with.
  const auto labels = [](const std::vector<ItemDetailsAction>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) out.push_back(a.label);
    return out;
  };
  // An action is offered only when its callback is given, so what these do is of no interest,
  // merely that they are there. Leaving one out is how each case says the screen has no such way.
  const auto noop = [] {};
  using Labels = std::vector<std::string>;
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.potion, 3), {.onDrop = noop, .onEquip = noop, .onUse = noop})),
            (Labels{"Use", "Drop"}));
  // Equipping is offered by the kind of item, not by which callbacks happen to be filled in.
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.potion, 3), {.onDrop = noop, .onEquip = noop})), (Labels{"Drop"}))
      << "a potion without its use does not fall back to equipping";
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.helmet), {.onDrop = noop, .onEquip = noop, .onUse = noop})),
            (Labels{"Equip", "Drop"}));
  // The drop callback is given and still brings no "Drop": worn gear has to be taken off before
  // the card will throw it away.
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.twoHanded),
                                      {.equipped = true, .onDeposit = noop, .onDrop = noop, .onUnequip = noop})),
            (Labels{"Unequip", "Deposit"}))
      << "worn gear is never dropped from the card";
  // With a withdraw callback and nothing else the card offers that one action, as for an item
  // lying in the stash.
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.potion, 3), {.onWithdraw = noop})), (Labels{"Withdraw"}));
  // With a way to bind it, every card offers it, after moving and before dropping.
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.potion, 3), {.onWithdraw = noop, .onBind = noop})),
            (Labels{"Withdraw", "Bind"}));
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.potion, 3), {.onDrop = noop, .onUse = noop, .onBind = noop})),
            (Labels{"Use", "Bind", "Drop"}));
  EXPECT_EQ(labels(itemDetailsActions(entry(kit.twoHanded), {.equipped = true, .onUnequip = noop, .onBind = noop})),
            (Labels{"Unequip", "Bind"}));
}

// A crafting crystal's card offered "Bind": its class id lies in the spells'
// range, so the bar took it for a spell nobody learned (an unknown icon,
// "You have not learned that"). Only what the bar keeps as an item offers it.
// A gem, scroll, rune or shard says on its card what it is for: without the
// line the card of a Blessed Gem showed only its name and count. The gems are
// told by their flags whatever kind their record names (the game's own are
// "generic").
TEST(ItemDetails, AGemScrollRuneOrShardSaysWhatItDoes) {
  // The catalog is emptied first so that ids such as 927 and 8536 mean the rows written here and
  // not rows already loaded. The reset at the end takes these rows out again for the tests that
  // follow.
  sim::ItemImport::reset();
  sim::ItemImport::ingestDocument(R"({"items": [
    {"id": 927, "name": "Godly Jewel", "kind": "scroll", "godEnhance": true, "stackSize": 100},
    {"id": 928, "name": "Bright Gem", "kind": "generic", "enhancesWeapon": true, "blessedEnhance": true},
    {"id": 929, "name": "Soul Stone", "kind": "generic", "enhancesWeapon": true},
    {"id": 930, "name": "Rank Scroll", "kind": "scroll", "revealsHunterRank": true},
    {"id": 931, "name": "Cave Map", "kind": "scroll", "opensInstance": "no_such_cave"},
    {"id": 935, "name": "Boss Map", "kind": "scroll", "opensInstance": "no_such_cave", "opensAtBoss": true},
    {"id": 932, "name": "Storm Rune", "kind": "rune", "attackElement": "lightning"},
    {"id": 8607, "name": "Wall Rune", "kind": "rune"},
    {"id": 8536, "name": "Soul Shard", "kind": "generic"},
    {"id": 936, "name": "Plain Stone", "kind": "generic"}
  ]})",
                                  "test-items", false);
  struct Case {
    std::int64_t classId;
    std::int64_t count;
    std::vector<ItemStatLine> lines;
  };
  // The third value is the accent, on unless a line says otherwise, so the purpose stands out and
  // count, mana and charges do not. A count line appears from two pieces on. The wall rune shows
  // its charges even when there is one. A class with no known purpose, 936, gets a count and no
  // invented line.
  const std::vector<Case> cases = {
      {927, 2, {{"Effect", "Guaranteed +1 up to +20"}, {"Count", "x2", false}}},
      {928, 1, {{"Effect", "Upgrades items +0\u2026+9: 70% below +6, 65% from +6. Failure loses 1 level"}}},
      {929,
       3,
       {{"Effect", "75% chance to upgrade items +0\u2026+6. Failure keeps the item level"}, {"Count", "x3", false}}},
      {930, 1, {{"Effect", "Reveals your hunter rank"}}},
      {931, 2, {{"Opens", "no_such_cave"}, {"Count", "x2", false}}},
      {935, 1, {{"Teleports to", "no_such_cave boss"}}},
      {932, 5, {{"Effect", "Heavy missile"}, {"Mana", "None", false}, {"Count", "x5", false}}},
      {8607, 1, {{"Effect", "Magic Wall"}, {"Mana", "None", false}, {"Charges", "1", false}}},
      {8607, 4, {{"Effect", "Magic Wall"}, {"Mana", "None", false}, {"Charges", "4", false}, {"Count", "x4", false}}},
      {8536, 4, {{"Description", "Crafting material obtained from unique items"}, {"Count", "x4", false}}},
      {8536, 1, {{"Description", "Crafting material obtained from unique items"}}},
      {936, 3, {{"Count", "x3", false}}},
  };
  for (const Case& c : cases) {
    // No hero is given: what a gem or a scroll is for must not depend on who looks at it.
    EXPECT_EQ(ItemDetailsViewData::fromItem(entry(c.classId, c.count), nullptr, {}).statLines, c.lines)
        << c.classId << " x" << c.count;
  }
  sim::ItemImport::reset();
}

TEST(ItemDetails, BindIsOfferedOnlyForWhatTheHotbarKeepsAsAnItem) {
  Kit kit;
  const auto noop = [] {};
  // Every callback is handed over, so if "Bind" is missing the item itself is the reason and not a
  // way the screen lacks.
  const auto offersBind = [&](const sim::HeadlessInventoryEntry& item) {
    const auto actions = itemDetailsActions(item, {.onDrop = noop, .onEquip = noop, .onUse = noop, .onBind = noop});
    return std::any_of(actions.begin(), actions.end(), [](const ItemDetailsAction& a) { return a.label == "Bind"; });
  };
  struct Case {
    const char* what;
    std::int64_t classId;
    bool offered;
  };
  // The first two ids are crystals that lie among the spells' ids, which is why "is it in the
  // catalog" is not enough to decide. Materials as such are not refused: the soul shard is one and
  // may be bound.
  const Case cases[] = {
      {"a chipped fire crystal, an id of the spells' range", 9603, false},
      {"a radiant storm crystal", 9611, false},
      {"gold coins, which the bar drops", 2151, false},
      {"a soul shard, a material the bar keeps", 8536, true},
      {"a draught", kit.potion, true},
      {"a helmet", kit.helmet, true},
  };
  for (const Case& c : cases) {
    // Guards against passing for the wrong reason: a class missing from the catalog might also
    // offer no "Bind". Kit, built at the top, has loaded the catalog by now.
    ASSERT_NE(sim::ItemImport::byId(c.classId), nullptr) << c.what;
    EXPECT_EQ(offersBind(entry(c.classId, 2)), c.offered) << c.what;
    // The card and the bar are asked separately and must agree, or the card would offer a binding
    // that the bar then gives up.
    EXPECT_EQ(hotbarHoldsItemClass(c.classId), c.offered) << c.what;
  }
}

TEST(ItemDetails, AUniqueItemShowsItsAbilityAndACraftedOneEachOfItsRites) {
  // Ids no item of the pack has, so the abilities given here touch nothing else.
  constexpr std::int64_t kUniqueClass = 990101;
  constexpr std::int64_t kRiteA = 990201;
  constexpr std::int64_t kRiteB = 990202;
  sim::UniqueWeaponAbility named;
  named.label = "Sap of the Test Oak";
  // Abilities are kept in a catalog shared by the whole process and this test does not take its
  // entries out again. Ids that no real item uses keep them from showing up on another test's
  // card.
  sim::UniqueAbilityCatalog::registerAbility(kUniqueClass, named);
  sim::UniqueWeaponAbility spoken;
  spoken.label = "Ember Rite";
  // Three shapes of ability are set up: a label alone, a label with lines, and a label with one
  // text. The card shows the first by its name, puts the second's lines each on a row under
  // "label:", and writes the third after the label on the same row.
  spoken.lines = {"Burns what it strikes", "Burns longer at night"};
  sim::UniqueAbilityCatalog::registerAbility(kRiteA, spoken);
  sim::UniqueWeaponAbility told;
  told.label = "Ward Rite";
  told.text = "Turns a tenth of each blow aside";
  sim::UniqueAbilityCatalog::registerAbility(kRiteB, told);

  EXPECT_EQ(ItemDetailsViewData::fromItem(entry(kUniqueClass), nullptr, {}).abilityLines,
            std::vector<std::string>{"Sap of the Test Oak"})
      << "an ability without words of its own is shown by its name";

  sim::HeadlessInventoryEntry crafted = entry(kUniqueClass);
  // Three rites are named and two have an ability; 990299 was never registered and adds no blank
  // card. The class of the crafted item has an ability too, but the rites take its place, so "Sap
  // of the Test Oak" must not appear.
  crafted.craft = sim::CraftedItemData{.name = "Dawnreaver", .passives = {kRiteA, kRiteB, 990299}};
  const ItemDetailsViewData card = ItemDetailsViewData::fromStashEntry(crafted, nullptr);
  EXPECT_EQ(card.abilityLines, (std::vector<std::string>{"Ember Rite:\nBurns what it strikes\nBurns longer at night",
                                                         "Ward Rite: Turns a tenth of each blow aside"}))
      << "a crafted item speaks of its rites, one card each, not of its class; a rite with no ability says nothing";
  // Being crafted with rites is what marks the item as unique, and its own name goes before the
  // class's. The class is not in the item catalog at all, so neither can come from a record.
  EXPECT_TRUE(card.unique);
  EXPECT_EQ(card.name, "Dawnreaver");

  Kit kit;
  EXPECT_TRUE(ItemDetailsViewData::fromItem(entry(kit.potion, 3), &kit.hero, {}).abilityLines.empty());
}

// A worn cleave item tells its wearer when no melee weapon is worn beside it,
// in the bag it says nothing of the gear.
TEST(ItemDetails, AWornCleaveItemSaysWhenNoMeleeWeaponIsWornWithIt) {
  constexpr std::int64_t kCleaveBand = 990301;
  sim::UniqueWeaponAbility cleave;
  cleave.label = "Cleaving Band";
  cleave.cleaveDamagePercent = 30;
  sim::UniqueAbilityCatalog::registerAbility(kCleaveBand, cleave);
  // Picks a blade that strikes at close quarters: no ammunition, no mana per shot and not of the
  // wand family. The family is asked as well, because a wand's record could lack a mana cost and
  // would then pass for a melee weapon.
  const std::int64_t sword = firstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && !d.twoHanded && !d.usesAmmo && d.manaPerShot <= 0 &&
           d.weaponFamily != sim::WeaponFamily::wand;
  });
  const std::int64_t bow =
      firstItem([](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon && d.usesAmmo; });
  ASSERT_GT(sword, 0);
  ASSERT_GT(bow, 0);
  const std::string notice = "Cleave is inactive: equip a melee weapon";
  struct Case {
    const char* what;
    std::optional<std::int64_t> weapon;
    bool equipped;
    bool told;
  };
  // The four cases separate the two conditions. A bow is a weapon and still leaves the cleave
  // idle, so having something in hand is not enough. The last case keeps the band in the hero's
  // ring slot and differs only in the flag, so the flag decides whether the notice may appear.
  const Case cases[] = {
      {"worn with no weapon", std::nullopt, true, true},
      {"worn with a bow", bow, true, true},
      {"worn with a sword", sword, true, false},
      {"in the bag", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    // A hero per case, so that the bow of one case is not still in hand in the next.
    sim::HeadlessActor hero{"local", 0, 0, 0};
    hero.equipment[4] = entry(kCleaveBand);
    if (c.weapon) hero.equipment[1] = entry(*c.weapon);
    const ItemDetailsViewData card = ItemDetailsViewData::fromItem(entry(kCleaveBand), &hero, {.equipped = c.equipped});
    const bool told = std::find(card.abilityLines.begin(), card.abilityLines.end(), notice) != card.abilityLines.end();
    EXPECT_EQ(told, c.told) << c.what;
    // Where it sits is asked only when it is there; back() on an empty list would be undefined.
    if (told) {
      EXPECT_EQ(card.abilityLines.back(), notice) << c.what << ": after the ability's own lines";
    }
  }
}

TEST(ShardTexts, EachSocketSpeaksOfTheBlessingItsShardGivesTheWeaponOrThePiece) {
  Kit kit;
  // A one-handed weapon with neither ammunition nor mana cost, taken for the weapon side of the
  // blessings.
  const std::int64_t sword = firstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && !d.twoHanded && !d.usesAmmo && d.manaPerShot <= 0;
  });
  const std::int64_t ring = firstOfKind(sim::ItemKind::ring);
  ASSERT_GT(sword, 0);
  ASSERT_GT(kit.boots, 0);
  ASSERT_GT(ring, 0);
  constexpr std::int64_t kSocket = 9599;
  constexpr std::int64_t kIceI = 9606;
  const ShardPassiveDisplay open{"Open socket", "Unbound Socket",
                                 "A hollow in the soul of the item. Bind an elemental shard here at the Holy Forge."};
  using Lines = std::vector<ShardPassiveDisplay>;
  struct Case {
    const char* what;
    std::vector<std::int64_t> shards;
    std::int64_t itemClassId;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"a sword: the socket, then the ice blessing of the blade",
       {kSocket, kIceI},
       sword,
       {open, {"Awakened shard", "Winter's Grasp I", "Frost clings to the wound. 10% slow on hit for 2 seconds."}}},
      {"boots: the same shards ward the wearer instead",
       {kSocket, kIceI},
       kit.boots,
       {open, {"Awakened shard", "Winter Aegis I", "Cold breaks on this ward. +3% ice resistance."}}},
      {"tier II ice slows less than tier I",
       {9607},
       sword,
       {{"Awakened shard", "Winter's Grasp II", "Frost clings to the wound. 5% slow on hit for 2 seconds."}}},
      {"tier III ice",
       {9608},
       sword,
       {{"Awakened shard", "Winter's Grasp III", "Frost clings to the wound. 20% slow on hit for 2 seconds."}}},
      {"fire in a blade",
       {9605},
       sword,
       {{"Awakened shard", "Quillheart III", "Flame lives in the blade. +10% damage."}}},
      {"death in boots",
       {9615},
       kit.boots,
       {{"Awakened shard", "Gravecall I", "Death's whisper is muted. +3% death resistance."}}},
      {"a cluster shard or an unknown id in a socket says nothing", {9620, 42}, sword, {}},
      {"a ring takes no shards", {kSocket, kIceI}, ring, {}},
      {"an item the catalog does not know", {kSocket}, 987654321, {}},
      {"the blood shard itself: what it would grant either way",
       {},
       9600,
       {{"Weapon blessing", "Crimson Thirst I", "The shard drinks every wound. +3% life steal."},
        {"Armor blessing", "Sanguine Aegis I", "Blood turns aside blood. +3% blood resistance."}}},
      {"the lightning shard itself, tier III",
       {},
       9611,
       {{"Weapon blessing", "Stormbrand III", "Thunder waits in every strike. 20% chance to stun on hit."},
        {"Armor blessing", "Stormhide III", "The charge finds no path. +7% lightning resistance."}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShardForgeUi::passiveLinesFor(c.shards, c.itemClassId), c.expected) << c.what;
  }
  // Whole percentages lose their decimals and broken ones keep them, so the texts read "7%" and
  // "2.5%" and not "7.0%".
  EXPECT_EQ(ShardPassiveCopy::_pct(7), "7");
  EXPECT_EQ(ShardPassiveCopy::_pct(2.5), "2.5");
  // The numerals end at III. A tier beyond that gives the bare name instead of reading past the
  // list.
  EXPECT_EQ(ShardPassiveCopy::_title("Stonebound", 5), "Stonebound") << "no numeral past the third tier";
}

TEST(ItemDetails, ShardsAndCraftingNameTheCardsKindAndLines) {
  Kit kit;
  // A weapon with a socket and a shard: a banner each, and the bind popup's
  // line names the blessing after the stats.
  const std::int64_t sword = firstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && !d.twoHanded && !d.usesAmmo && d.manaPerShot <= 0;
  });
  sim::HeadlessInventoryEntry blade = entry(sword, 1, "blade-1");
  blade.appliedShardClassIds = {9599, 9606};
  const ItemDetailsViewData bladeCard = ItemDetailsViewData::fromItem(blade, &kit.hero, {});
  // Stops the test before index 1 is read if the card has fewer lines than shards.
  ASSERT_EQ(bladeCard.passiveLines.size(), 2U);
  EXPECT_EQ(bladeCard.passiveLines[1].title, "Winter's Grasp I");
  ASSERT_FALSE(bladeCard.statLines.empty());
  const std::string subtitle = bladeCard.bindSubtitle();
  // The subtitle opens with the first stat as the card has it, not with a fixed text, because
  // which sword the catalog gives first is not settled here. Only the shard names at its end are
  // known in advance.
  EXPECT_TRUE(subtitle.starts_with(bladeCard.statLines.front().label + " " + bladeCard.statLines.front().value))
      << subtitle;
  EXPECT_TRUE(subtitle.ends_with(" - Unbound Socket - Winter's Grasp I")) << subtitle;

  // A shard in the bag is an elemental shard; in the stash it keeps its
  // catalog kind.
  const ItemDetailsViewData shardCard = ItemDetailsViewData::fromItem(entry(9600, 2), &kit.hero, {});
  // The blood shard carries both its weapon and its armour blessing, hence two lines, and count 2
  // has no part in that number.
  EXPECT_EQ(shardCard.kindLabel, "Elemental Shard");
  EXPECT_EQ(shardCard.passiveLines.size(), 2U);
  EXPECT_NE(ItemDetailsViewData::fromStashEntry(entry(9600, 2), &kit.hero).kindLabel, "Elemental Shard");

  // A crafted helmet says whether it carries rites, its class and its tier.
  const std::int64_t helmet = firstItem([](const sim::ItemData& d) {
    const sim::ForgeCraftClass* c = sim::ForgeCrafting::craftClassOf(d.id);
    return d.kind == sim::ItemKind::helmet && c != nullptr && c->key == "helmet" && d.group >= 1 && d.group <= 11;
  });
  ASSERT_GT(helmet, 0);
  // The gear group of each progression group.
  constexpr std::int64_t kGearGroup[] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8};
  // The tier on the card is the gear group and not the raw progression group: group 5 reads index
  // 5 of the table and shows "Tier 3", and group 4 shows the same.
  const std::string tier =
      " · Tier " + std::to_string(kGearGroup[static_cast<std::size_t>(sim::ItemImport::byId(helmet)->group)]);
  sim::HeadlessInventoryEntry forged = entry(helmet, 1, "forged-1");
  // The two rites make it a "Unique crafted" helmet. Clearing them on the same row afterwards
  // leaves it crafted, since the craft data is still there, and takes only the word "Unique" away.
  forged.craft = sim::CraftedItemData{.name = "Morrow Helm", .passives = {990201, 990202}};
  EXPECT_EQ(ItemDetailsViewData::fromItem(forged, &kit.hero, {}).kindLabel, "Unique crafted Helmet" + tier);
  forged.craft->passives.clear();
  EXPECT_EQ(ItemDetailsViewData::fromStashEntry(forged, &kit.hero).kindLabel, "Crafted Helmet" + tier);
}

// Rows of their own, so each line's condition is met or missed on purpose.
class ItemCardLines : public ::testing::Test {
 protected:
  // Rows come in near pairs that differ in the one thing a test asks about: 902 and 903 in being
  // unique, 906 and 907 in being timed, 908 and 909 in costing mana, 908 and 912 in naming a
  // range. Changing a figure here means working the expected lines out again.
  static constexpr const char* kItems = R"({"items": [
    {"id": 901, "name": "Glade Vest", "kind": "armor", "armorSubclass": "light", "armor": 10, "unique": true},
    {"id": 902, "name": "Ring Mail", "kind": "armor", "armorSubclass": "armor", "armor": 7, "unique": true},
    {"id": 903, "name": "Plain Mail", "kind": "armor", "armorSubclass": "armor", "armor": 7},
    {"id": 904, "name": "Plate", "kind": "armor", "armorSubclass": "heavy", "armor": 9, "unique": true},
    {"id": 905, "name": "Swift Shoes", "kind": "boots", "speedBonus": 2},
    {"id": 906, "name": "Quick Band", "kind": "ring", "speedBonus": 3},
    {"id": 907, "name": "Hourglass Band", "kind": "ring", "speedBonus": 3, "wearDurationSeconds": 60},
    {"id": 908, "name": "Ember Wand", "kind": "weapon", "damage": 5, "range": 4, "manaPerShot": 3,
     "attackElement": "fire"},
    {"id": 909, "name": "Cold Club", "kind": "weapon", "damage": 5, "range": 1, "attackElement": "ice"},
    {"id": 910, "name": "Spring Band", "kind": "ring", "regenHpPercentPerTick": 2, "regenManaPerTick": 4},
    {"id": 911, "name": "Echo Blade", "kind": "weapon", "damage": 8, "range": 1, "unique": true},
    {"id": 912, "name": "Bare Record Wand", "kind": "weapon", "damage": 6, "weaponFamily": "wand", "manaPerShot": 5},
    {"id": 913, "name": "Yew Bow", "kind": "weapon", "damage": 7, "range": 6, "usesAmmo": true,
     "weaponFamily": "distance"}
  ]})";
  // Each test starts from these rows alone, and the reset afterwards leaves none of them behind. A
  // test of this fixture must not use Kit or firstItem, which look for items in the real catalog.
  void SetUp() override {
    sim::ItemImport::reset();
    sim::ItemImport::ingestDocument(kItems, "test-items", false);
  }
  void TearDown() override { sim::ItemImport::reset(); }
  // The stat lines of a class as the bag card gives them, with no hero. `regen` is the world's
  // regeneration rate and matters only for pieces that regenerate.
  static std::vector<ItemStatLine> lines(std::int64_t classId, std::int64_t enhance = 0, double regen = 1.0) {
    sim::HeadlessInventoryEntry e = entry(classId);
    e.enhanceLevel = enhance;
    return ItemDetailsViewData::fromItem(e, nullptr, {.regenMultiplier = regen}).statLines;
  }
  // Joins label and value and leaves the accent out, so these comparisons settle the words and not
  // the emphasis.
  static std::vector<std::string> labelled(const std::vector<ItemStatLine>& all) {
    std::vector<std::string> out;
    for (const ItemStatLine& l : all) out.push_back(l.label + " " + l.value);
    return out;
  }
};

TEST_F(ItemCardLines, ArmourSaysWhatItsWeightWardsAndWhatAUniquePieceAdds) {
  using Texts = std::vector<std::string>;
  struct Case {
    std::int64_t classId;
    Texts shown;
  };
  // With armour 7, the medium unique piece gives half to each pool, 3.5 shown as +4, while its
  // plain twin 903 has neither line. The light piece turns its 10 into mana and resistance and
  // shows no armour line. The heavy one turns its 9 into health and resists no element.
  const Case cases[] = {
      {901, {"Class Light Armor", "Max mana +10", "Elemental resist 10"}},
      {902, {"Class Armor", "Armor 7", "Max HP +4", "Max mana +4", "Elemental resist 7"}},
      {903, {"Class Armor", "Armor 7", "Elemental resist 7"}},
      {904, {"Class Heavy Armor", "Armor 9", "Max HP +9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(labelled(lines(c.classId)), c.shown) << c.classId;
}

TEST_F(ItemCardLines, SpeedIsTheBonusTheWorldGivesAndAWandNamesItsElement) {
  const auto has = [](const std::vector<ItemStatLine>& all, const std::string& text) {
    const std::vector<std::string> texts = labelled(all);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  const auto hasLabel = [](const std::vector<ItemStatLine>& all, const std::string& label) {
    return std::any_of(all.begin(), all.end(), [&](const ItemStatLine& l) { return l.label == label; });
  };
  // The shoes' own 2 plus 2.5 from five levels, which comes to half a point a level. The size of
  // the list is printed on failure to show whether the card had any lines at all.
  EXPECT_TRUE(has(lines(905, 5), "Speed +4.5")) << labelled(lines(905, 5)).size();
  EXPECT_TRUE(has(lines(905, 5), "Enhance +5"));
  EXPECT_FALSE(hasLabel(lines(906), "Speed")) << "a ring's speed counts only while it is timed";
  // The same bonus of 3 as the band before, but with a wearing time in its record, and now the
  // line is there.
  EXPECT_TRUE(has(lines(907), "Speed +3"));
  const std::vector<ItemStatLine> wand = lines(908);
  EXPECT_TRUE(has(wand, "Mana 3/shot"));
  EXPECT_TRUE(has(wand, "Element Fire"));
  sim::HeadlessInventoryEntry plain = entry(908);
  plain.attackElement = "";
  EXPECT_TRUE(has(ItemDetailsViewData::fromItem(plain, nullptr, {}).statLines, "Element Physical"));
  // The club's record names ice, yet a weapon that costs no mana shows neither line; the mana cost
  // and not the element decides.
  EXPECT_FALSE(hasLabel(lines(909), "Mana")) << "a weapon paying no mana names no element";
  EXPECT_FALSE(hasLabel(lines(909), "Element"));
}

TEST_F(ItemCardLines, AWandStrikesAsFarAsItsBoltFliesWhenItsRecordNamesNoRange) {
  // "none" is kept apart from any number, so a card that leaves the line out cannot pass for one
  // that gives a range.
  const auto rangeOf = [](const std::vector<ItemStatLine>& all) -> std::string {
    for (const ItemStatLine& l : all) {
      if (l.label == "Range") return l.value;
    }
    return "none";
  };
  // The wand's record has no range at all. The element is set on the row, as on a wand that has
  // been infused.
  sim::HeadlessInventoryEntry infused = entry(912);
  infused.attackElement = "ice";
  // Taken from the attack rules and not written as a number, so the card is held to the reach the
  // combat code uses even if that changes.
  const std::string reach = std::to_string(sim::AttackRules::weaponReachTiles("wand"));
  // If the reach were 1, the next check could not tell the bolt's flight from the range of a
  // weapon that strikes beside it.
  ASSERT_GT(sim::AttackRules::weaponReachTiles("wand"), 1);
  EXPECT_EQ(rangeOf(ItemDetailsViewData::fromItem(infused, nullptr, {}).statLines), reach);
  EXPECT_EQ(rangeOf(lines(908)), "4") << "a wand's own range stands";
  EXPECT_EQ(rangeOf(lines(909)), "1") << "a club strikes next to it";
  EXPECT_EQ(rangeOf(lines(911)), "1");
}

// A weapon's card and its line at the merchant's counter give one range:
// a bow its own, a wand (infused as it leaves the counter) its bolt's flight.
TEST_F(ItemCardLines, TheCardAndTheShopLineGiveAWeaponOneRange) {
  // The four cover the ways a range comes about: a wand without one in its record, a bow with 6, a
  // wand with 4 and a blade with 1.
  for (const std::int64_t id : {912, 913, 908, 911}) {
    SCOPED_TRACE(id);
    sim::HeadlessInventoryEntry e = entry(id);
    // Only the bare wand is infused here, to match what the merchant's line describes; the others
    // are compared as their records stand.
    if (id == 912) e.attackElement = "ice";
    // Should the card give no range, this stays "none" and the test then looks for "Range none" in
    // the shop's text, which fails it. A missing line is not taken for agreement.
    std::string card = "none";
    for (const ItemStatLine& l : ItemDetailsViewData::fromItem(e, nullptr, {}).statLines) {
      if (l.label == "Range") card = l.value;
    }
    const std::string shop = shopOfferDescription(sim::ItemImport::byId(id)).value_or("");
    // A range of 1 is the one value the two places treat differently: the card writes it out and
    // the shop leaves it unsaid.
    if (card == "1") {
      EXPECT_EQ(shop.find("Range"), std::string::npos) << shop << ": next to it needs no word";
    } else {
      EXPECT_NE(shop.find("Range " + card), std::string::npos) << shop << " against a card of " << card;
    }
  }
  // The flag marks a weapon that shoots a bolt. Without it a range of 6 stands and 0 is raised to
  // 1; with it a record of 1 is lifted to the wand's reach.
  EXPECT_EQ(sim::AttackRules::weaponStrikeRangeTiles(6, false), 6);
  EXPECT_EQ(sim::AttackRules::weaponStrikeRangeTiles(1, true), sim::AttackRules::weaponReachTiles("wand"));
  EXPECT_EQ(sim::AttackRules::weaponStrikeRangeTiles(0, false), 1) << "no weapon strikes from nearer than beside";
}

TEST(ItemDetails, ABagItemIsNamedByTheClientItemItMakesAndAStashSlotByItsRecord) {
  sim::ItemImport::reset();
  sim::ItemImport::ingestDocument(R"({"items": [
    {"id": 921, "name": "Ember Wand", "kind": "weapon", "damage": 5, "range": 4, "manaPerShot": 3,
     "attackElement": "fire"},
    {"id": 922, "name": "Bare Wand", "kind": "weapon", "damage": 5, "range": 4, "manaPerShot": 3},
    {"id": 923, "name": "Long Pike", "kind": "weapon", "damage": 9, "range": 2, "twoHanded": true},
    {"id": 924, "name": "Hunting Bow", "kind": "weapon", "damage": 7, "range": 6, "usesAmmo": true},
    {"id": 925, "name": "Great Axe", "kind": "weapon", "damage": 12, "range": 1, "twoHanded": true},
    {"id": 926, "name": "Short Sword", "kind": "weapon", "damage": 6, "range": 1},
    {"id": 927, "name": "Godly Jewel", "kind": "scroll", "godEnhance": true},
    {"id": 928, "name": "Bright Gem", "kind": "scroll", "blessedEnhance": true},
    {"id": 929, "name": "Soul Stone", "kind": "scroll", "enhancesWeapon": true},
    {"id": 930, "name": "Rank Scroll", "kind": "scroll", "revealsHunterRank": true},
    {"id": 931, "name": "Cave Map", "kind": "scroll", "opensInstance": "cave_depths"},
    {"id": 932, "name": "Storm Rune", "kind": "rune", "attackElement": "lightning"},
    {"id": 933, "name": "Arrows", "kind": "ammo", "damage": 2, "stackSize": 100},
    {"id": 934, "name": "Red Draught", "kind": "healing", "healHp": 50}
  ]})", "test-items", false);
  // One row of the catalog and the two names it goes by. `element` is what is set on the entry
  // itself, so the bare wand can be tried before and after infusion.
  struct Case {
    std::int64_t classId;
    std::optional<std::string> element;
    const char* bag;
    const char* stash;
  };
  // The bag judges by what the item does in hand and the stash by its record. The bare wand 922 is
  // a "Distance weapon" in the bag until it has an element, and the pike becomes one through its
  // range of 2, where the axe with range 1 stays two-handed. The stash calls every scroll-kind row
  // here a gem.
  const Case cases[] = {
      {921, std::nullopt, "Wand", "Wand"},
      {922, std::nullopt, "Distance weapon", "Wand"},
      {922, "ice", "Wand", "Wand"},
      {923, std::nullopt, "Distance weapon", "Two-handed weapon"},
      {924, std::nullopt, "Distance weapon", "Distance weapon"},
      {925, std::nullopt, "Two-handed weapon", "Two-handed weapon"},
      {926, std::nullopt, "One-handed weapon", "One-handed weapon"},
      {927, std::nullopt, "Jewel of God", "Gem"},
      {928, std::nullopt, "Blessed Gem", "Gem"},
      {929, std::nullopt, "Soul Gem", "Gem"},
      {930, std::nullopt, "Scroll", "Gem"},
      {931, std::nullopt, "Scroll", "Gem"},
      {932, std::nullopt, "Rune", "Rune"},
      {933, std::nullopt, "Ammunition", "Ammunition"},
      {934, std::nullopt, "Potion", "Potion"},
  };
  for (const Case& c : cases) {
    sim::HeadlessInventoryEntry e = entry(c.classId);
    // Assigned even when empty, so an entry without an element is left unset and takes what its
    // record says, as 921 does with fire.
    e.attackElement = c.element;
    EXPECT_EQ(ItemDetailsViewData::fromItem(e, nullptr, {}).kindLabel, c.bag) << c.classId;
    EXPECT_EQ(ItemDetailsViewData::fromStashEntry(e, nullptr).kindLabel, c.stash) << c.classId;
  }
  sim::ItemImport::reset();
}

TEST_F(ItemCardLines, RegenerationIsShownAtTheWorldsRate) {
  const auto regen = [](const std::vector<ItemStatLine>& all) {
    std::vector<std::string> out;
    for (const ItemStatLine& l : all) {
      if (l.label == "Regen") out.push_back(l.value);
    }
    return out;
  };
  using Texts = std::vector<std::string>;
  // The record's 2 percent and 4 mana are quartered at the plain rate, giving 0.5 and 1, and
  // multiplied by the world's rate after that: at 4.0 they are back to 2 and 4.
  EXPECT_EQ(regen(lines(910)), (Texts{"+0.5% HP/tick", "+1 MP/tick"}));
  EXPECT_EQ(regen(lines(910, 0, 4.0)), (Texts{"+2% HP/tick", "+4 MP/tick"}));
  sim::HeadlessInventoryEntry rolled = entry(910);
  // A roll of 120 means 120 percent: 0.5 becomes 0.6 and 1 becomes 1.2, on top of the quartering
  // at the plain rate.
  rolled.craft = sim::CraftedItemData{.name = "Spring", .roll = 120};
  EXPECT_EQ(regen(ItemDetailsViewData::fromItem(rolled, nullptr, {}).statLines),
            (Texts{"+0.6% HP/tick", "+1.2 MP/tick"}))
      << "a crafted roll scales the amounts";
}

TEST_F(ItemCardLines, AnAbilitySaysWhatItAddsToTheManaCostOfSpells) {
  sim::UniqueWeaponAbility echo;
  echo.label = "Echo";
  echo.lines = {"Spells may strike twice"};
  // Ten percent off cooldowns is paid for with 40 percent more mana. The card adds that line
  // itself after the ability's own words, so an author of an ability does not write it and it
  // cannot fall out of step with the figure.
  echo.cooldownReductionPercent = 10;
  sim::UniqueAbilityCatalog::registerAbility(911, echo);
  EXPECT_EQ(ItemDetailsViewData::fromItem(entry(911), nullptr, {}).abilityLines,
            (std::vector<std::string>{"Spells may strike twice", "+40% mana cost of all spells"}));
}

// A stash slot shows its main stat, material, enhancement and count only.
TEST_F(ItemCardLines, AStashSlotShowsItsMainStatAndCountOnly) {
  // The unique mail again, whose bag card has five lines even unenhanced. In the stash the class,
  // the health, the mana and the resistance all fall away.
  sim::HeadlessInventoryEntry vest = entry(902, 3);
  vest.enhanceLevel = 2;
  const std::vector<ItemStatLine> shown = ItemDetailsViewData::fromStashEntry(vest, nullptr).statLines;
  // The three lines are read by index below, so a shorter list has to stop the test here.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].label, "Armor");
  EXPECT_EQ(shown[1], (ItemStatLine{"Enhance", "+2"}));
  EXPECT_EQ(shown[2], (ItemStatLine{"Count", "x3", false}));
}

TEST(ItemDetails, WearTimeIsShownInMinutesAndSeconds) {
  // The seconds are rounded up before they are split into minutes. 59.2 becomes 60 and then 1m 0s;
  // splitting first would give 60s. A whole 59 stays as it is, 125 splits into 2 times 60 and 5,
  // and a time already past reads 0s and not a negative number.
  EXPECT_EQ(wearTimeLabel(59.2), "1m 0s") << "a part of a second left counts as a second";
  EXPECT_EQ(wearTimeLabel(58.1), "59s");
  EXPECT_EQ(wearTimeLabel(59.6), "1m 0s");
  EXPECT_EQ(wearTimeLabel(59), "59s");
  EXPECT_EQ(wearTimeLabel(125), "2m 5s");
  EXPECT_EQ(wearTimeLabel(-3), "0s");
}

TEST(AmountSlider, TypedDigitsMakeOneNumberWithinASecondAndStayInRange) {
  // The dialog's clock. It moves only when a test moves it, so the one-second pause is tried
  // without waiting.
  double now = 0;
  AmountSliderState dialog;
  // Opens the dialog afresh at 50 of 50 and types the digits `gap` seconds apart. The first digit
  // replaces the opening amount and is not added behind it: 3 and 7 give 37, where appending would
  // run 503 and end at the ceiling of 50.
  const auto typed = [&](std::initializer_list<int> digits, double gap = 0.1) {
    (void)dialog.open("Withdraw amount", "Tonic", 50, 50, "Withdraw", [&] { return now; });
    for (int d : digits) {
      now += gap;
      dialog.typeDigit(d);
    }
    return dialog.amount();
  };
  EXPECT_EQ(typed({3, 7}), 37);
  // 99 is cut to the stack of 50, and so is 123. The long row of digits below must be held at the
  // ceiling as it grows, since a number of 23 digits does not fit a 64-bit integer.
  EXPECT_EQ(typed({9, 9}), 50);
  EXPECT_EQ(typed({1, 2, 3}), 50);
  EXPECT_EQ(typed({1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), 50) << "no overflow";
  // The amount never goes below 1, so a zero on its own gives 1.
  EXPECT_EQ(typed({0}), 1);
  EXPECT_EQ(typed({4, 2}, 1.5), 2) << "a pause over a second starts a new number";
  (void)typed({3, 7});
  // Takes the last digit off the typed number, 37 to 3, without starting a new one.
  dialog.backspace();
  EXPECT_EQ(dialog.amount(), 3);
  dialog.nudge(1);
  EXPECT_EQ(dialog.amount(), 4);
  // Had the step not ended the typed number, the 9 would have gone behind the 4 and given 49,
  // which is within the stack and would look right.
  dialog.typeDigit(9);
  EXPECT_EQ(dialog.amount(), 9) << "a step starts the next typed number afresh";
  // A step far past the lower end stops at 1; the same floor holds for steps as for typing.
  dialog.nudge(-100);
  EXPECT_EQ(dialog.amount(), 1);
  // The slider gives fractions and the amount is whole: 49.6 goes to the nearest, 50.
  dialog.setSlider(49.6);
  EXPECT_EQ(dialog.amount(), 50);
  EXPECT_EQ(dialog.readout(), "50 / 50");
  // Confirming hands back the amount and closes the dialog in one call, so the caller must keep
  // the answer.
  EXPECT_EQ(dialog.confirm(), 50);
  EXPECT_FALSE(dialog.isOpen());

  // The stack comes first and the opening amount after it: 50 in the stack, 80 asked for.
  const auto opened = dialog.open("t", "n", 50, 80, "ok");
  EXPECT_TRUE(opened.shown);
  EXPECT_EQ(dialog.readout(), "50 / 50") << "an initial amount above the stack is clamped";
  dialog.cancel();
  // With nothing in the stack there is no amount to give back. With a single piece there is
  // nothing to choose, so open() answers 1 at once. The dialog stays shut both times, so a caller
  // has to look at `immediate` and not wait for a confirm.
  EXPECT_FALSE(dialog.open("t", "n", 0, 1, "ok").immediate.has_value());
  EXPECT_EQ(dialog.open("t", "n", 1, 1, "ok").immediate, 1);
  EXPECT_FALSE(dialog.isOpen());
  // Text with anything but digits, or with none, has no amount, which differs from an amount of 0.
  // Digits too long for an integer are read as "more than the stack" and cut to 50.
  EXPECT_EQ(typedAmount("", 50), std::nullopt);
  EXPECT_EQ(typedAmount("99999999999999999999999", 50), 50);
  EXPECT_EQ(typedAmount("12a", 50), std::nullopt);
}

// A hint (what the forge asks for) gets its own line between the item's
// name and the read-out; without one the dialog keeps its height.
TEST(AmountSlider, AHintTakesALineOfItsOwnAndKeysTheDialogsParts) {
  const QRectF screen(0, 0, 1280, 720);
  AmountSliderState plain;
  ASSERT_TRUE(plain.open("Withdraw amount", "Rope", 14, 14, "Withdraw").shown);
  // The layout is worked out from the screen and the dialog's state, and has to be made again when
  // the state changes; it does not follow the dialog by itself.
  const AmountSliderLayout a = amountSliderLayout(screen, plain);
  EXPECT_EQ(a.keys().count("amount-slider-hint"), 0u);
  AmountSliderState hinted;
  ASSERT_TRUE(hinted.open("Add to the crucible", "Rope", 14, 4, "Offer", {}, "The forge asks for 4").shown);
  EXPECT_EQ(hinted.hint(), std::optional<std::string>("The forge asks for 4"));
  const AmountSliderLayout b = amountSliderLayout(screen, hinted);
  const auto keys = b.keys();
  ASSERT_EQ(keys.count("amount-slider-hint"), 1u);
  const QRectF hint = keys.at("amount-slider-hint");
  // Every part has to lie within the box, the hint included, so a box that did not grow for the
  // extra line would fail here.
  EXPECT_TRUE(b.box.contains(hint));
  EXPECT_LT(hint.bottom(), b.value.top()) << "the hint stands above the read-out";
  EXPECT_GT(b.box.height(), a.box.height());
  for (const char* key : {"amount-slider-dialog", "amount-slider-value", "amount-slider-minus", "amount-slider",
                          "amount-slider-plus", "amount-slider-cancel", "amount-slider-confirm"}) {
    ASSERT_EQ(keys.count(key), 1u) << key;
    EXPECT_TRUE(b.box.contains(keys.at(key))) << key;
  }
  // Minus, slider and plus in one row; the slider's ends are its first and last amount.
  EXPECT_LT(b.minus.right(), b.track.left());
  EXPECT_GT(b.plus.left(), b.track.right());
  // The track answers for a point on it, and a point near the screen's corner counts as outside
  // the dialog, which the two ends of the hit test are.
  EXPECT_EQ(amountSliderPartAt(b, b.track.center()), AmountSliderPart::track);
  EXPECT_EQ(amountSliderPartAt(b, QPointF(2, 2)), AmountSliderPart::outside);
  slideAmountTo(hinted, b, b.track.right() + 40);
  // 40 past the right end gives the whole stack of 14 and 40 past the left end gives 1, so a
  // pointer that slips off the track does not run past the range.
  EXPECT_EQ(hinted.amount(), 14);
  slideAmountTo(hinted, b, b.track.left() - 40);
  EXPECT_EQ(hinted.amount(), 1);
  // Digits make a number; Enter and Escape are the screen's to carry out.
  EXPECT_EQ(amountSliderKey(hinted, Qt::Key_1), AmountSliderKey::handled);
  EXPECT_EQ(amountSliderKey(hinted, Qt::Key_2), AmountSliderKey::handled);
  // Sliding has ended any number being typed, so the 1 begins a new one and the 2 makes it 12,
  // still within 14. Backspace then leaves 1.
  EXPECT_EQ(hinted.amount(), 12);
  EXPECT_EQ(amountSliderKey(hinted, Qt::Key_Backspace), AmountSliderKey::handled);
  EXPECT_EQ(hinted.amount(), 1);
  // The key is only named to the caller and the dialog is left as it was. The screen has to call
  // confirm() or cancel() itself. A key the dialog has no use for is reported as ignored, so the
  // caller can tell it from one already dealt with.
  EXPECT_EQ(amountSliderKey(hinted, Qt::Key_Enter), AmountSliderKey::confirm);
  EXPECT_EQ(amountSliderKey(hinted, Qt::Key_Escape), AmountSliderKey::cancel);
  EXPECT_EQ(amountSliderKey(hinted, Qt::Key_F), AmountSliderKey::ignored);
}

TEST(InventoryNotifier, ManyNotifiesBeforeAFrameGiveOneCallAfterIt) {
  // Stands in for the frame: callbacks are kept here and run when the test says the frame has
  // passed.
  std::vector<std::function<void()>> afterFrame;
  InventoryNotifier notifier([&](std::function<void()> f) { afterFrame.push_back(std::move(f)); });
  int calls = 0;
  const auto id = notifier.addListener([&] { ++calls; });
  notifier.notify();
  notifier.notify();
  notifier.notify();
  EXPECT_EQ(calls, 0);
  // Three notifies made one request. The first marks the notifier as pending and the others find
  // it so.
  ASSERT_EQ(afterFrame.size(), 1u);
  EXPECT_TRUE(notifier.pending());
  // Runs the kept callback as the end of a frame would: the listener is told once for all three,
  // and the notifier is free to ask again.
  afterFrame.front()();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(notifier.pending());
  // A notify while the listeners are told asks for the next frame.
  afterFrame.clear();
  notifier.removeListener(id);
  (void)notifier.addListener([&] {
    ++calls;
    // One call has been counted already, so this is the new listener's first call. The condition
    // lets it ask just once; without it each frame would ask for another.
    if (calls == 2) notifier.notify();
  });
  notifier.notify();
  afterFrame.back()();
  EXPECT_EQ(calls, 2);
  // The first request has been run and the second, made by the listener, waits for its own frame.
  // The listener is not called again inside the same round, which is why `calls` stands at 2.
  EXPECT_EQ(afterFrame.size(), 2u);
  // A callback that comes after the notifier is gone does nothing.
  std::function<void()> late;
  {
    // The callback is moved out and outlives the notifier, which is destroyed at the end of this
    // block with its notify still pending. The callback must be able to tell that and not touch
    // the destroyed object.
    InventoryNotifier gone([&](std::function<void()> f) { late = std::move(f); });
    (void)gone.addListener([&] { ++calls; });
    gone.notify();
  }
  late();
  EXPECT_EQ(calls, 2);
}

// The bag screen against a hero of its own, with the intents it sends kept.
struct ScreenKit : Kit {
  // What the screen asked the world for, in order. Nothing carries it out, so the hero's bag and
  // gear stay as the test laid them and row numbers hold from one action to the next.
  std::vector<sim::SimIntent> sent;
  std::vector<std::string> banners;
  // Turned off, the submit callback answers false and keeps nothing, as when the link is down.
  bool online = true;
  // The callbacks hold `this`, and the hero comes from Kit, which is built before this member. A
  // kit must not be copied, as the copy's screen would go on working with the first kit's hero and
  // lists. The hero is handed out by pointer, so changes a test makes to it are seen at the next
  // call.
  InventoryScreenState screen{{.hero = [this] { return &hero; },
                               .submit =
                                   [this](const sim::SimIntent& i) {
                                     if (!online) return false;
                                     sent.push_back(i);
                                     return true;
                                   },
                               .actorId = [] { return std::string("local"); },
                               .banner = [this](const std::string& b) { banners.push_back(b); }}};
};

TEST(InventoryScreen, TapsUseEquipAndTakeOffAndEveryOtherTapSelects) {
  ScreenKit kit;
  kit.screen.open();
  kit.screen.tapBag(1);  // the potions: drunk at once
  ASSERT_EQ(kit.sent.size(), 1u);
  EXPECT_NE(kit.sent.back().as<sim::UseHealingItemIntent>(), nullptr);
  // An item that a tap uses up does not stay picked, so no card is left open over it.
  EXPECT_FALSE(kit.screen.selection().exists());
  kit.screen.tapBag(0);  // the helmet: put on
  const auto* equip = kit.sent.back().as<sim::EquipItemIntent>();
  ASSERT_NE(equip, nullptr);
  // Row and instance id both go along, so the world can tell if the row holds another item by the
  // time the intent arrives.
  EXPECT_EQ(equip->inventoryIndex, 0);
  EXPECT_EQ(equip->itemInstanceId, "helm-1");
  kit.screen.tapGear(1);  // the worn weapon: taken off
  ASSERT_NE(kit.sent.back().as<sim::UnequipItemIntent>(), nullptr);
  EXPECT_EQ(kit.sent.back().as<sim::UnequipItemIntent>()->slotIndex, 1);
  // An item a tap cannot use or wear is selected with its details, and a second tap lets it go.
  kit.hero.inventory.push_back(entry(firstOfKind(sim::ItemKind::generic), 2));
  // The new item is row 2, and the count taken here shows that tapping it sends nothing.
  const std::size_t before = kit.sent.size();
  kit.screen.tapBag(2);
  EXPECT_EQ(kit.sent.size(), before);
  EXPECT_TRUE(kit.screen.isSelected(InventorySource::inventory, 2));
  EXPECT_TRUE(kit.screen.detailsData().has_value());
  kit.screen.tapBag(2);
  EXPECT_FALSE(kit.screen.selection().exists());
  // A double tap shows the details without using the item; an empty cell clears them.
  kit.screen.showDetailsOf(InventorySource::inventory, 1);
  EXPECT_EQ(kit.sent.size(), before);
  EXPECT_TRUE(kit.screen.detailsItem().has_value());
  // Row 20 is past the three rows of this bag, so it is an empty cell.
  kit.screen.tapBag(20);
  EXPECT_FALSE(kit.screen.selection().exists());
}

// A forge recipe in the bag is used by learning it: a tap asks the world to
// learn it, and its card offers Learn with an open book, never Drop.
TEST(InventoryScreen, ATapOrTheCardsLearnAsksTheWorldToLearnARecipe) {
  ScreenKit kit;
  kit.screen.open();
  const std::int64_t recipe = firstItem([](const sim::ItemData& d) { return sim::ForgeCrafting::isRecipeItem(d.id); });
  ASSERT_GT(recipe, 0) << "the catalog has a forge recipe";
  kit.hero.inventory.push_back(entry(recipe, 1, "recipe-1"));
  // The recipe goes behind Kit's two rows, so this is 2.
  const std::int64_t row = static_cast<std::int64_t>(kit.hero.inventory.size()) - 1;
  // The last intent if it asks to learn a recipe, and null if nothing was sent or the last one
  // asks for something else.
  const auto learnt = [&]() -> const sim::ForgeLearnRecipeIntent* {
    return kit.sent.empty() ? nullptr : kit.sent.back().as<sim::ForgeLearnRecipeIntent>();
  };
  kit.screen.tapBag(row);
  ASSERT_NE(learnt(), nullptr);
  EXPECT_EQ(learnt()->inventoryIndex, row);
  EXPECT_EQ(learnt()->itemInstanceId, "recipe-1");
  EXPECT_EQ(learnt()->actorId, "local");
  EXPECT_FALSE(kit.screen.selection().exists()) << "a learnt recipe leaves nothing selected";

  // Emptied so that the check after the button cannot be met by the intent that the tap sent.
  kit.sent.clear();
  kit.screen.showDetailsOf(InventorySource::inventory, row);
  std::vector<ItemDetailsAction> actions = kit.screen.detailsActions();
  // front() is read next and must have something to read.
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.front().label, "Learn");
  EXPECT_EQ(actions.front().icon, ItemActionIcon::learn);
  EXPECT_TRUE(actions.front().primary);
  for (const ItemDetailsAction& a : actions) EXPECT_NE(a.label, "Drop");
  actions.front().onPressed();
  ASSERT_NE(learnt(), nullptr);
  EXPECT_EQ(learnt()->inventoryIndex, row);
  EXPECT_FALSE(kit.screen.selection().exists());
}

// The Equip button names no slot; armour the class may not wear is refused
// with the same line a drag gets, and nothing is sent the world would drop.
TEST(InventoryScreen, TheEquipButtonRefusesArmourTheClassCannotWearAsADragDoes) {
  ScreenKit kit;
  kit.screen.open();
  // The first body armour of a subclass with no level on it, so the hero's class alone decides
  // whether it can be worn.
  const auto bodyOf = [](sim::ArmorSubclass subclass) {
    return firstItem([&](const sim::ItemData& d) {
      return d.kind == sim::ItemKind::armor && d.armorSubclass == subclass && d.requiredLevel == 0;
    });
  };
  const std::int64_t heavy = bodyOf(sim::ArmorSubclass::heavy);
  const std::int64_t light = bodyOf(sim::ArmorSubclass::light);
  ASSERT_GT(heavy, 0);
  ASSERT_GT(light, 0);
  kit.hero.hunterClassId = "archer";
  kit.hero.inventory.push_back(entry(heavy, 1, "heavy-1"));
  kit.hero.inventory.push_back(entry(light, 1, "light-1"));
  const std::size_t before = kit.sent.size();
  // Row 2 is the heavy piece and row 3 the light one, behind Kit's own two rows. Calling false
  // here means refused on this side; nothing reaches the world.
  EXPECT_FALSE(kit.screen.equipBagItem(2));
  EXPECT_EQ(kit.sent.size(), before);
  // The reason is kept on the screen and also sent out as a banner; the two must be the same
  // words.
  EXPECT_EQ(kit.screen.refusal(), std::string(kCannotWearThere));
  ASSERT_FALSE(kit.banners.empty());
  EXPECT_EQ(kit.banners.back(), std::string(kCannotWearThere));
  // A warrior wears the same piece: the button asks the world.
  kit.hero.hunterClassId = "swordsman";
  ASSERT_TRUE(kit.screen.equipBagItem(2));
  const auto* heavyEquip = kit.sent.back().as<sim::EquipItemIntent>();
  ASSERT_NE(heavyEquip, nullptr);
  // The button leaves the choice of slot to the world, so the intent carries the quick-equip
  // marker and not the body slot's number.
  EXPECT_EQ(heavyEquip->slotIndex, sim::kQuickEquipSlot);
  // Light armour is anyone's.
  kit.hero.hunterClassId = "archer";
  ASSERT_TRUE(kit.screen.equipBagItem(3));
  const auto* lightEquip = kit.sent.back().as<sim::EquipItemIntent>();
  ASSERT_NE(lightEquip, nullptr);
  EXPECT_EQ(lightEquip->itemInstanceId, "light-1");
}

// A tap only tries to put a piece on: one the class cannot wear opens its
// card without a refusal, and only the card's Equip, pressed, says why.
TEST(InventoryScreen, ATapOnArmourTheClassCannotWearOpensItsCardAndOnlyEquipSaysWhy) {
  ScreenKit kit;
  kit.screen.open();
  const std::int64_t heavy = firstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::armor && d.armorSubclass == sim::ArmorSubclass::heavy && d.requiredLevel == 0;
  });
  ASSERT_GT(heavy, 0);
  kit.hero.hunterClassId = "archer";
  kit.hero.inventory.push_back(entry(heavy, 1, "heavy-1"));
  const std::size_t sent = kit.sent.size();
  kit.screen.tapBag(2);
  EXPECT_EQ(kit.sent.size(), sent);
  // The attempt behind a tap is quiet. The same rules are asked as for the button, but their
  // refusal is not written down.
  EXPECT_FALSE(kit.screen.refusal().has_value()) << "the card opens over a refusal nobody asked for";
  EXPECT_TRUE(kit.banners.empty());
  ASSERT_TRUE(kit.screen.isSelected(InventorySource::inventory, 2));
  ASSERT_TRUE(kit.screen.detailsData().has_value());
  const std::vector<ItemDetailsAction> actions = kit.screen.detailsActions();
  const auto equip =
      std::find_if(actions.begin(), actions.end(), [](const ItemDetailsAction& a) { return a.label == "Equip"; });
  // The button is offered though the class cannot wear the piece; pressing it is how the player
  // learns the reason.
  ASSERT_NE(equip, actions.end());
  equip->onPressed();
  EXPECT_EQ(kit.sent.size(), sent);
  EXPECT_EQ(kit.screen.refusal(), std::string(kCannotWearThere));
  // Exactly one banner, so the tap before gave none and the button did not say it twice.
  ASSERT_EQ(kit.banners.size(), 1u);
  EXPECT_TRUE(kit.screen.isSelected(InventorySource::inventory, 2)) << "the card stays to show the refusal";
  // A warrior's tap puts the same piece on at once.
  kit.hero.hunterClassId = "swordsman";
  // The card is still open from before. Clearing it makes the next tap a first tap on the piece
  // and not a second one on a picked cell.
  kit.screen.clearSelection();
  kit.screen.tapBag(2);
  ASSERT_EQ(kit.sent.size(), sent + 1);
  EXPECT_NE(kit.sent.back().as<sim::EquipItemIntent>(), nullptr);
}

// The card and the Equip button ask which hand or ring a piece would go to
// without turning the hero's rotation: only the world turns it, once.
TEST(InventoryScreen, AskingWhereAPieceWouldGoLeavesTheRotationAsItStands) {
  Kit kit;
  const std::int64_t ring = firstOfKind(sim::ItemKind::ring);
  ASSERT_GT(ring, 0);
  // Both ring hands are filled, so there is no free one to prefer and the rotation has to answer.
  kit.hero.equipment[sim::kSlotLeftRing] = entry(ring, 1, "ring-l");
  kit.hero.equipment[sim::kSlotRightRing] = entry(ring, 1, "ring-r");
  for (const std::int64_t next : {sim::kSlotLeftRing, sim::kSlotRightRing}) {
    kit.hero.quickEquipRotation.nextRingSlot = next;
    // Asked twice with the same answer and the stored rotation read back afterwards. If asking
    // moved it on, opening a card would change which ring the next equip replaces.
    EXPECT_EQ(quickEquipSlotFor(kit.hero, ring), next);
    EXPECT_EQ(quickEquipSlotFor(kit.hero, ring), next) << "asked twice, the answer turned";
    EXPECT_EQ(kit.hero.quickEquipRotation.nextRingSlot, next);
  }
  // With a ring hand free, that one.
  kit.hero.equipment.erase(sim::kSlotRightRing);
  EXPECT_EQ(quickEquipSlotFor(kit.hero, ring), sim::kSlotRightRing);
}

TEST(InventoryScreen, DragsBecomeMovesAndWhatTheRulesForbidGetsALine) {
  ScreenKit kit;
  kit.screen.open();
  // Helmet onto the helmet slot: an equip of that bag row into slot 8.
  kit.screen.beginDrag(InventorySource::inventory, 0);
  // Starting the drag is enough for the gear to show where the piece fits; no pointer position is
  // needed.
  EXPECT_EQ(kit.screen.gearFit(8), EquipSlotFit::accepts);
  EXPECT_EQ(kit.screen.gearFit(10), EquipSlotFit::rejects);
  ASSERT_TRUE(kit.screen.dropOnCell(InventorySource::equipment, 8));
  const auto* equip = kit.sent.back().as<sim::EquipItemIntent>();
  ASSERT_NE(equip, nullptr);
  EXPECT_EQ(equip->slotIndex, 8);
  // Onto the boots slot: refused, with the reason, and nothing sent.
  const std::size_t before = kit.sent.size();
  kit.screen.beginDrag(InventorySource::inventory, 0);
  // False means the drop did nothing. The reason is on the screen and in a banner, and the number
  // of intents is unchanged.
  EXPECT_FALSE(kit.screen.dropOnCell(InventorySource::equipment, 10));
  EXPECT_EQ(kit.sent.size(), before);
  EXPECT_EQ(kit.screen.refusal(), std::string(kCannotWearThere));
  EXPECT_FALSE(kit.banners.empty());
  // Worn gear dragged onto the bag is taken off; a bag row onto another is reordered.
  kit.screen.beginDrag(InventorySource::equipment, 1);
  // The target row does not matter for taking gear off: row 0 is the helmet's, and the weapon is
  // still sent as an unequip and not as a swap.
  ASSERT_TRUE(kit.screen.dropOnCell(InventorySource::inventory, 0));
  EXPECT_NE(kit.sent.back().as<sim::UnequipItemIntent>(), nullptr);
  kit.screen.beginDrag(InventorySource::inventory, 0);
  ASSERT_TRUE(kit.screen.dropOnCell(InventorySource::inventory, 24));
  const auto* reorder = kit.sent.back().as<sim::ReorderInventoryIntent>();
  ASSERT_NE(reorder, nullptr);
  // The bag has two rows, so an index of 24 is brought down to the last, 1. The world is never
  // sent an empty cell's number.
  EXPECT_EQ(reorder->toIndex, 1) << "past the last row: to the end of the bag";
  // The potions thrown on the ground go as the whole stack.
  kit.screen.beginDrag(InventorySource::inventory, 1);
  ASSERT_TRUE(kit.screen.dropOnGround());
  const auto* drop = kit.sent.back().as<sim::DropItemIntent>();
  ASSERT_NE(drop, nullptr);
  // The count of the row goes along; left out, one potion of the three might be all that is
  // dropped.
  EXPECT_EQ(drop->count, 3);
  EXPECT_EQ(drop->inventoryIndex, 1);
  // Worn gear thrown down goes by its slot.
  kit.screen.beginDrag(InventorySource::equipment, 1);
  ASSERT_TRUE(kit.screen.dropOnGround());
  // A worn piece has no bag row, so it needs an intent of its own that names the slot.
  EXPECT_EQ(kit.sent.back().as<sim::DropEquippedItemIntent>()->slotIndex, 1);
}

TEST(InventoryScreen, AStalePayloadAForeignSourceOrADownLinkMovesNothingAndSaysWhy) {
  ScreenKit kit;
  kit.screen.open();
  // The world moved another item into the row between press and release.
  kit.screen.beginDrag(InventorySource::inventory, 0);
  // The drag began with the helmet and row 0 now holds a potion. The row is compared with what was
  // picked up before anything is sent; going by the index alone would throw away an item the
  // player never touched.
  kit.hero.inventory[0] = entry(kit.potion, 1);
  EXPECT_FALSE(kit.screen.dropOnGround());
  EXPECT_TRUE(kit.sent.empty());
  // The link is down: the screen says so and nothing is pretended.
  kit.online = false;
  // Taking off the weapon needs the world. As the send fails, the screen keeps the reason and
  // opens the card, and the hero's gear is not changed in advance.
  kit.screen.tapGear(1);
  EXPECT_EQ(kit.screen.refusal(), std::string(kNotSent));
  EXPECT_TRUE(kit.screen.isSelected(InventorySource::equipment, 1)) << "a refused take-off shows the details";
  EXPECT_FALSE(kit.screen.accepts(InventorySource::stash, 0));
}

// The bag's two enhancement gems: one that stops short of +6 and keeps the
// level when it fails, and one that reaches +9.
struct GemKit : ScreenKit {
  // The two gems are told apart by their record's flags, so the test follows the catalog whatever
  // ids the gems have there.
  std::int64_t shortGem = firstItem([](const sim::ItemData& d) { return d.enhancesWeapon && !d.blessedEnhance; });
  std::int64_t longGem = firstItem([](const sim::ItemData& d) { return d.blessedEnhance && !d.godEnhance; });
  GemKit() {
    // Rows: 0 the helmet, 1 the potions, 2 two short gems, 3 a long gem.
    hero.inventory.push_back(entry(shortGem, 2, "gem-short"));
    // The gems are in place before the screen is opened at the end of this constructor. Rows that
    // a test adds later start at 4.
    hero.inventory.push_back(entry(longGem, 1, "gem-long"));
    screen.open();
  }
  // Null when nothing was sent and also when the last intent is of another type, so a test can
  // tell an enhancement from a move or an equip.
  const sim::EnhanceItemIntent* lastEnhance() {
    return sent.empty() ? nullptr : sent.back().as<sim::EnhanceItemIntent>();
  }
};

TEST(EnhanceGems, AGemTakesWhatTheWorldWorksUpToTheLevelItReaches) {
  GemKit kit;
  ASSERT_GT(kit.shortGem, 0);
  ASSERT_GT(kit.longGem, 0);
  // Found through the enhancement rules, because not every weapon has to take gems.
  const std::int64_t sword = firstItem([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && sim::EnhanceAuthority::takesGems(d.id);
  });
  ASSERT_GT(sword, 0);
  struct Case {
    const char* what;
    std::int64_t gem;
    std::int64_t target;
    std::int64_t level;
    bool accepted;
  };
  // The level is the target's before the gem is used: the short gem takes a +5 sword to +6 and
  // refuses one at +6, and the long gem takes +8 to +9 and refuses +9. Wearable pieces count as
  // targets as well as weapons; potions and gems do not.
  const std::vector<Case> cases = {
      {"short gem, bare sword", kit.shortGem, sword, 0, true},
      {"short gem, sword +5", kit.shortGem, sword, 5, true},
      {"short gem, sword +6", kit.shortGem, sword, 6, false},
      {"long gem, sword +6", kit.longGem, sword, 6, true},
      {"long gem, sword +8", kit.longGem, sword, 8, true},
      {"long gem, sword +9", kit.longGem, sword, 9, false},
      {"short gem, helmet", kit.shortGem, kit.helmet, 0, true},
      {"short gem, potion", kit.shortGem, kit.potion, 0, false},
      {"short gem, another gem", kit.shortGem, kit.longGem, 0, false},
      {"a potion is no gem", kit.potion, sword, 0, false},
  };
  for (const Case& c : cases) {
    // A fresh target per case, so a level set for one does not carry over to the next.
    sim::HeadlessInventoryEntry target = entry(c.target, 1, "target-1");
    target.enhanceLevel = c.level;
    EXPECT_EQ(EnhanceGemRules::accepts(kit.hero, entry(c.gem, 1, "gem-1"), target), c.accepted) << c.what;
  }
  // A row whose count has run out to 0 is no gem to use, even if its class is right and the sword
  // is a fit target.
  EXPECT_FALSE(EnhanceGemRules::accepts(kit.hero, entry(kit.shortGem, 0), entry(sword))) << "an empty stack";
  // The world names the two gems by the kinds its rolls go by.
  EXPECT_EQ(sim::EnhanceAuthority::gemKindOf(kit.shortGem), "blessed");
  // Mind the words: the gem whose record lacks blessedEnhance goes by "blessed", and the one that
  // has it by "soul". The intents below carry these kinds, so reading the flag's name as the kind
  // would send the wrong one.
  EXPECT_EQ(sim::EnhanceAuthority::gemKindOf(kit.longGem), "soul");
  EXPECT_EQ(sim::EnhanceAuthority::gemKindOf(kit.potion), std::nullopt);
}

TEST(InventoryScreen, AnArmedGemGoesToTheNextTappedItemAndStaysArmedWhileItsCardIsAway) {
  GemKit kit;
  // A tap on the gem picks it: its card tells how to use it.
  kit.screen.tapBag(2);
  EXPECT_TRUE(kit.sent.empty());
  ASSERT_TRUE(kit.screen.gemEnhanceMode());
  EXPECT_EQ(kit.screen.selectedGemIndex(), 2);
  // The card is open and the gem armed at the same time, two states that the next steps take
  // apart.
  ASSERT_TRUE(kit.screen.detailsData().has_value());
  EXPECT_EQ(kit.screen.detailsData()->footnote, std::string(kGemFootnote));
  const auto actions = kit.screen.detailsActions();
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.front().label, "Drag to item");
  // The button only tells how the gem is used. It sends nothing and does not disarm the gem, as
  // the steps below still find it armed.
  actions.front().onPressed();
  EXPECT_EQ(kit.banners.back(), kGemDragHint);
  // A tap beside the card puts it away and keeps the gem armed.
  EXPECT_TRUE(kit.screen.dismissDetails());
  EXPECT_FALSE(kit.screen.detailsItem().has_value());
  EXPECT_TRUE(kit.screen.gemEnhanceMode());
  EXPECT_EQ(kit.screen.subtitle(), kGemSubtitle);
  EXPECT_EQ(kit.screen.gearHint(), "Drag gem to gear");
  // No drag is going on: the armed gem alone makes the gear answer as if it were being dragged.
  EXPECT_EQ(kit.screen.gearFit(1), EquipSlotFit::accepts) << "the worn weapon glows";
  EXPECT_EQ(kit.screen.gearFit(8), EquipSlotFit::rejects) << "an empty slot fades";
  // The potions are no target: the line says so, nothing is drunk, the gem stays armed.
  kit.screen.tapBag(1);
  EXPECT_TRUE(kit.sent.empty());
  // In gem mode a tap on a bag row is an attempt to enhance it. Without that the potions would
  // have been drunk, as a tap does at other times.
  EXPECT_EQ(kit.banners.back(), kGemRefused);
  EXPECT_TRUE(kit.screen.gemEnhanceMode());
  // The worn weapon takes it rather than coming off.
  kit.screen.tapGear(1);
  ASSERT_EQ(kit.sent.size(), 1u);
  const auto* enhance = kit.lastEnhance();
  // Null here would mean the tap took the weapon off instead, which is what it does when no gem is
  // armed.
  ASSERT_NE(enhance, nullptr);
  EXPECT_EQ(enhance->actorId, "local");
  EXPECT_EQ(enhance->gemInventoryIndex, 2);
  EXPECT_EQ(enhance->gemItemInstanceId, std::nullopt) << "a gem is named by its row and kind";
  EXPECT_EQ(enhance->gemKind, "blessed");
  // A worn target is named by its slot and a bag target by its row; the other of the two stays
  // unset. The target's instance id goes along in either case, unlike the gem's.
  EXPECT_EQ(enhance->targetSlotIndex, 1);
  EXPECT_EQ(enhance->targetInventoryIndex, std::nullopt);
  EXPECT_EQ(enhance->targetItemInstanceId, "great-1");
  // Using the gem lets it go, so a further tap does not spend another. The stack still holds two
  // here only because nothing carries the intent out.
  EXPECT_FALSE(kit.screen.selection().exists());
  EXPECT_EQ(kit.screen.subtitle(), "4 / " + std::to_string(kit.screen.capacity())) << "the bag's count again";
  // A bag item takes it by its row.
  kit.screen.tapBag(3);
  // The helmet would be put on by a plain tap. With the long gem armed it becomes the target,
  // named by its row.
  kit.screen.tapBag(0);
  ASSERT_NE(kit.lastEnhance(), nullptr);
  EXPECT_EQ(kit.lastEnhance()->gemInventoryIndex, 3);
  EXPECT_EQ(kit.lastEnhance()->gemKind, "soul");
  EXPECT_EQ(kit.lastEnhance()->targetInventoryIndex, 0);
  // A weapon past the gem's reach is refused and the gem stays armed.
  kit.hero.equipment[1].enhanceLevel = 6;
  const std::size_t before = kit.sent.size();
  kit.screen.tapBag(2);
  (void)kit.screen.dismissDetails();
  EXPECT_EQ(kit.screen.gearFit(1), EquipSlotFit::rejects);
  kit.screen.tapGear(1);
  EXPECT_EQ(kit.sent.size(), before);
  EXPECT_EQ(kit.banners.back(), kGemRefused);
  EXPECT_TRUE(kit.screen.gemEnhanceMode());
  // The gem is let go by a second tap on it, by an empty cell, or by the card's close.
  struct Disarm {
    const char* what;
    std::function<void()> act;
  };
  // The gem is still armed from the refusal. Without this the first tap of the loop would disarm
  // it.
  kit.screen.clearSelection();
  const std::vector<Disarm> ways = {
      {"a second tap on the gem", [&] { kit.screen.tapBag(2); }},
      {"a tap on an empty cell", [&] { kit.screen.tapBag(20); }},
      {"the card's close", [&] { kit.screen.clearSelection(); }},
  };
  for (const Disarm& way : ways) {
    // Arms the gem again for each way of letting go, and the check after it makes sure there was
    // something to let go.
    kit.screen.tapBag(2);
    ASSERT_TRUE(kit.screen.gemEnhanceMode()) << way.what;
    way.act();
    EXPECT_FALSE(kit.screen.gemEnhanceMode()) << way.what;
    EXPECT_EQ(kit.sent.size(), before) << way.what;
  }
  // Outside gem mode a tap beside the card lets the item go.
  kit.screen.tapBag(20);
  // A generic item that is not a gem, behind the gems in row 4. A tap neither uses nor wears it,
  // so it is simply selected.
  kit.hero.inventory.push_back(entry(firstItem([](const sim::ItemData& d) {
                                      return d.kind == sim::ItemKind::generic && !isEnhanceGem(d.id);
                                    }),
                                    1));
  kit.screen.tapBag(4);
  ASSERT_TRUE(kit.screen.selection().exists());
  // The same call that kept the gem armed above clears the selection here; whether a gem is armed
  // decides which.
  EXPECT_TRUE(kit.screen.dismissDetails());
  EXPECT_FALSE(kit.screen.selection().exists());
}

TEST(InventoryScreen, AGemDraggedOntoGearOrGearOntoAGemEnhancesAndOtherDropsStayMoves) {
  GemKit kit;
  // The gem dragged onto the worn weapon: that slot takes it though a gem cannot be worn.
  kit.screen.beginDrag(InventorySource::inventory, 2);
  // By the wearing rules a gem fits no slot, so a gem is judged by what the slot holds and not by
  // the slot itself.
  EXPECT_TRUE(kit.screen.accepts(InventorySource::equipment, 1));
  EXPECT_FALSE(kit.screen.accepts(InventorySource::equipment, 8)) << "an empty slot";
  EXPECT_EQ(kit.screen.gearFit(1), EquipSlotFit::accepts);
  // The drop sends an enhancement at once; the gem need not be armed by a tap first.
  ASSERT_TRUE(kit.screen.dropOnCell(InventorySource::equipment, 1));
  ASSERT_NE(kit.lastEnhance(), nullptr);
  EXPECT_EQ(kit.lastEnhance()->gemInventoryIndex, 2);
  EXPECT_EQ(kit.lastEnhance()->targetSlotIndex, 1);
  // The helmet dragged onto a gem: the helmet is what is enhanced.
  kit.screen.beginDrag(InventorySource::inventory, 0);
  ASSERT_TRUE(kit.screen.dropOnCell(InventorySource::inventory, 3));
  ASSERT_NE(kit.lastEnhance(), nullptr);
  // The roles do not follow the direction of the drag. The gem is the item it was dropped on, row
  // 3, and the target the dragged row 0; naming them by source and target would offer the helmet
  // as a gem.
  EXPECT_EQ(kit.lastEnhance()->gemInventoryIndex, 3);
  EXPECT_EQ(kit.lastEnhance()->targetInventoryIndex, 0);
  EXPECT_EQ(kit.lastEnhance()->targetItemInstanceId, "helm-1");
  // A gem onto the potions, or onto the other gem, is a plain move in the bag.
  struct Move {
    std::int64_t from;
    std::int64_t to;
  };
  // Neither a potion nor another gem takes a gem, so the drop falls back to an ordinary reorder
  // with both rows as given. It is not refused, or gems could not be sorted in the bag.
  for (const Move m : {Move{2, 1}, Move{2, 3}}) {
    kit.screen.beginDrag(InventorySource::inventory, m.from);
    ASSERT_TRUE(kit.screen.dropOnCell(InventorySource::inventory, m.to));
    const auto* reorder = kit.sent.back().as<sim::ReorderInventoryIntent>();
    ASSERT_NE(reorder, nullptr) << m.from << " onto " << m.to;
    EXPECT_EQ(reorder->fromIndex, m.from);
    EXPECT_EQ(reorder->toIndex, m.to);
  }
  // Onto a weapon past its reach: refused with the gem's line, nothing sent.
  kit.hero.equipment[1].enhanceLevel = 6;
  const std::size_t before = kit.sent.size();
  kit.screen.beginDrag(InventorySource::inventory, 2);
  EXPECT_FALSE(kit.screen.accepts(InventorySource::equipment, 1));
  EXPECT_FALSE(kit.screen.dropOnCell(InventorySource::equipment, 1));
  EXPECT_EQ(kit.sent.size(), before);
  // The gem's own reason and not the wearing one, though the drop ends on a gear slot.
  EXPECT_EQ(kit.screen.refusal(), std::string(kGemRefused));
  // With the link down the gem is not pretended used.
  kit.hero.equipment[1].enhanceLevel = 0;
  // The weapon is back at +0, so the gem would be taken and the link is the sole reason left for
  // the refusal.
  kit.online = false;
  kit.screen.beginDrag(InventorySource::inventory, 2);
  EXPECT_FALSE(kit.screen.dropOnCell(InventorySource::equipment, 1));
  EXPECT_EQ(kit.screen.refusal(), std::string(kNotSent));
  EXPECT_EQ(kit.sent.size(), before);
}

// The gear panel's armour is the sum of the worn pieces: a linked client's
// copy of its hero carries no armour figure of its own, and four worn iron
// pieces must not read 0.
TEST(InventoryScreen, TheArmourShownIsTheSumOfTheWornPiecesEvenOnAHeroWithoutAnArmourFigure) {
  ScreenKit kit;
  // Picks pieces whose armour is a plain figure: heavy or without a subclass, and not unique.
  // Light and medium pieces and unique ones turn part of it into other stats.
  const auto plainArmour = [&](sim::ItemKind kind) {
    return firstItem([&](const sim::ItemData& d) {
      const bool heavyOrNone = !d.armorSubclass || *d.armorSubclass == sim::ArmorSubclass::heavy;
      return d.kind == kind && d.armor > 0 && heavyOrNone && !d.unique;
    });
  };
  const std::int64_t head = plainArmour(sim::ItemKind::helmet);
  const std::int64_t body = plainArmour(sim::ItemKind::armor);
  const std::int64_t feet = plainArmour(sim::ItemKind::boots);
  ASSERT_GT(head, 0);
  ASSERT_GT(body, 0);
  ASSERT_GT(feet, 0);
  const auto armourOf = [](std::int64_t id) { return sim::ItemImport::byId(id)->armor; };
  // Takes the two-handed weapon off as well, so that the first reading is of an unclothed hero.
  kit.hero.equipment.clear();
  // The hero's own figures stay at 0 throughout. A screen that read them instead of adding up the
  // gear would show 0 in the checks below.
  kit.hero.armor = 0;
  kit.hero.elementalArmor = 0;
  EXPECT_EQ(kit.screen.equippedArmor(), 0) << "nothing worn";
  kit.hero.equipment[8] = entry(head, 1, "head-1");
  kit.hero.equipment[2] = entry(body, 1, "body-1");
  kit.hero.equipment[10] = entry(feet, 1, "feet-1");
  EXPECT_EQ(kit.screen.equippedArmor(), armourOf(head) + armourOf(body) + armourOf(feet));
  // The sum is taken from the gear at each call and not kept, so a piece that is gone drops out
  // without any notice to the screen.
  kit.hero.equipment.erase(2);
  EXPECT_EQ(kit.screen.equippedArmor(), armourOf(head) + armourOf(feet)) << "a piece taken off no longer counts";
}

// The gear panel's armour grows with the worn pieces' enhance levels as each
// piece's own card says, and a medium piece, which also resists the elements,
// still counts once.
TEST(InventoryScreen, TheArmourShownGrowsWithEachWornPiecesLevelAndCountsEveryPieceOnce) {
  ScreenKit kit;
  const auto piece = [&](sim::ItemKind kind, sim::ArmorSubclass subclass) {
    return firstItem([&](const sim::ItemData& d) {
      return d.kind == kind && d.armor > 0 && d.armorSubclass == subclass && !d.unique;
    });
  };
  struct Worn {
    std::int64_t slot;
    std::int64_t classId;
    std::int64_t level;
  };
  // One piece of each weight, each at a level of its own, so a mistake that mixes up levels
  // between slots changes the sum.
  const std::vector<Worn> worn = {{9, piece(sim::ItemKind::trousers, sim::ArmorSubclass::heavy), 3},
                                  {2, piece(sim::ItemKind::armor, sim::ArmorSubclass::armor), 1},
                                  {10, piece(sim::ItemKind::boots, sim::ArmorSubclass::light), 2}};
  kit.hero.equipment.clear();
  kit.hero.hunterClassId = "swordsman";
  std::int64_t plain = 0;
  std::int64_t grown = 0;
  for (const Worn& w : worn) {
    ASSERT_GT(w.classId, 0);
    kit.hero.equipment[w.slot] = entry(w.classId, 1, "worn-" + std::to_string(w.slot));
    kit.hero.equipment[w.slot].enhanceLevel = w.level;
    const sim::ItemData* d = sim::ItemImport::byId(w.classId);
    plain += d->armor;
    // The expected sum uses the same rule the game applies to a single piece, so the test does not
    // have to know how much a level adds.
    grown += sim::WearableEnhance::effectiveArmor(d, w.level, std::nullopt);
  }
  // If the levels added nothing, the check below could not tell the enhanced sum from the plain
  // one.
  ASSERT_GT(grown, plain);
  EXPECT_EQ(kit.screen.equippedArmor(), grown);
  // Back to level 0 on the same pieces, where the sum has to be exactly that of the records. A
  // piece counted twice would show here as well.
  for (const Worn& w : worn) kit.hero.equipment[w.slot].enhanceLevel = 0;
  EXPECT_EQ(kit.screen.equippedArmor(), plain) << "the same pieces unenhanced";
}

TEST(StashScreen, RefusalsAreSentencesADroppedIntentLeavesNothingBusyAndAPeersStashStaysInBounds) {
  // Walks the list of code names and takes the index as the code, so a code added later is covered
  // without touching this test. It relies on the names standing in the order of the enum.
  for (std::size_t i = 0; i < sim::kStashResultCodeNames.size(); ++i) {
    const auto code = static_cast<sim::StashResultCode>(i);
    const std::string sentence = stashRefusalSentence(code);
    EXPECT_NE(sentence, std::string(sim::kStashResultCodeNames[i])) << "a raw code on screen";
    // Success has nothing to explain and may give an empty text; every refusal must say something.
    if (code != sim::StashResultCode::ok) {
      EXPECT_FALSE(sentence.empty());
    }
  }
  EXPECT_EQ(stashRefusalSentence(sim::StashResultCode::inventoryFull), "Inventory is full");

  std::vector<sim::SimIntent> sent;
  bool linked = false;
  // No hero is given, and the link is read through the reference at each call, so flipping
  // `linked` is enough to bring it up.
  StashScreenState stash({.hero = nullptr,
                          .send = [&](const sim::SimIntent& i) { sent.push_back(i); },
                          .nowMicros = [] { return 7; },
                          .canSend = [&] { return linked; }});
  stash.openAt(100, 5, 5);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(stash.busy()) << "no answer will come for an intent that never left";
  // Opening with the link down sets the reason instead of waiting. A busy flag set here would
  // never be cleared, since it is an answer that clears it.
  EXPECT_EQ(stash.error(), "Not connected to server");
  linked = true;
  ASSERT_TRUE(stash.expandNextTab());
  // Now the intent has left, and the stash stays busy until an event about it arrives.
  EXPECT_TRUE(stash.busy());

  sim::StashUpdatedEvent update;
  update.actorId = "local";
  sim::StashTabSnapshot huge;
  huge.tabId = 0;
  // Taken at its word, each tab would be 100,000 by 100,000, ten thousand million slots. The size
  // has to be cut before anything is reserved for it.
  huge.width = 100'000;
  huge.height = 100'000;
  // Clears whatever the event starts out with, so exactly the nine tabs below are sent.
  update.stash.tabs.clear();
  for (int t = 0; t < 9; ++t) {
    huge.tabId = t;
    update.stash.tabs.push_back(huge);
  }
  stash.applyEvent(update);
  ASSERT_TRUE(stash.snapshot().has_value());
  EXPECT_EQ(stash.snapshot()->tabs.size(), static_cast<std::size_t>(StashScreenState::kMaxTabs));
  // The slots of one tab are held at 400, and the number of tabs at its own limit. Both come from
  // the screen's bounds and not from the event.
  EXPECT_EQ(stash.activeTab()->slots.size(), 400u);
  // The update counts as the answer to the request, whatever in it had to be cut.
  EXPECT_FALSE(stash.busy());
  stash.applyEvent(sim::StashErrorEvent{"local", sim::StashResultCode::stashFull, std::string()});
  EXPECT_EQ(stash.error(), "This stash tab is full");
}

// A chest's screen over a hero standing beside the chest at (10, 5) of floor 1.
struct ChestBeside {
  // At 16 units a tile this is x 168 and y 104, the middle of tile (10, 6), directly below the
  // chest's tile (10, 5) and so within reach.
  sim::HeadlessActor hero{"local", 1, 10 * 16 + 8, 6 * 16 + 8};
  std::vector<sim::SimIntent> sent;
  bool linked = true;
  int opened = 0;
  ChestScreenState screen{{.hero = [this] { return &hero; },
                           .send = [this](const sim::SimIntent& i) { sent.push_back(i); },
                           .canSend = [this] { return linked; }}};
  ChestBeside() {
    hero.floorId = 1;
    // Counts how often the screen reports that it has opened, so tests can tell a waiting or
    // refused look from one that succeeded.
    screen.setOpened([this] { ++opened; });
  }
  // An answer about this very chest with room for 25. The rows hold 1, 2 and so on of the same
  // class, so they can be told apart by count. A refusal carries its reason and may still bring
  // rows.
  sim::MapChestContentsEvent answer(bool ok, std::string reason = {}, std::size_t rows = 2) const {
    sim::MapChestContentsEvent e{"local", 1, 10, 5, ok, std::move(reason), 25, {}};
    for (std::size_t i = 0; i < rows; ++i) {
      sim::InventoryEntrySnapshot row;
      row.itemClassId = 288;
      row.count = static_cast<std::int64_t>(i) + 1;
      e.items.push_back(row);
    }
    return e;
  }
};

TEST(ChestScreen, ItOpensWithTheWorldsAnswerAndSendsATakeAStoreOrATakeAll) {
  ChestBeside c;
  ASSERT_TRUE(c.screen.lookInto(1, 10, 5));
  // True from lookInto() means that the question was sent. The rows are not known yet, so nothing
  // is shown.
  EXPECT_FALSE(c.screen.isOpen()) << "the screen waits for the world's answer";
  ASSERT_EQ(c.sent.size(), 1u);
  EXPECT_TRUE(c.sent[0].is<sim::LookIntoMapChestIntent>());
  // An answer about another chest is old news.
  sim::MapChestContentsEvent other = c.answer(true);
  other.tileX = 11;
  // False tells the caller that the event was not for this screen. The screen goes on waiting for
  // its own chest, which the next answer shows.
  EXPECT_FALSE(c.screen.applyEvent(other));
  EXPECT_FALSE(c.screen.isOpen());
  ASSERT_TRUE(c.screen.applyEvent(c.answer(true)));
  EXPECT_TRUE(c.screen.isOpen());
  EXPECT_EQ(c.opened, 1);
  EXPECT_EQ(c.screen.rows().size(), 2u);
  EXPECT_EQ(c.screen.capacity(), 25);
  EXPECT_EQ(c.screen.cells(), 25);
  EXPECT_TRUE(c.screen.inReach());

  // A row that is not there sends nothing and also leaves the screen free; had it become busy, the
  // next take would be refused.
  EXPECT_FALSE(c.screen.take(7)) << "no such row";
  ASSERT_TRUE(c.screen.take(1));
  EXPECT_TRUE(c.screen.busy());
  // The answer to the first take may shift the rows, so an index chosen before it arrives could
  // name another item.
  EXPECT_FALSE(c.screen.take(0)) << "one request at a time";
  const auto* take = c.sent.back().as<sim::TakeFromMapChestIntent>();
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->index, 1);
  // The answer ends the wait and brings the whole list anew, one row now. The screen does not
  // remove the taken row by itself.
  ASSERT_TRUE(c.screen.applyEvent(c.answer(true, {}, 1)));
  EXPECT_FALSE(c.screen.busy());
  EXPECT_EQ(c.screen.rows().size(), 1u);

  sim::HeadlessInventoryEntry sword;
  sword.itemClassId = 400;
  sword.itemInstanceId = "itm_00000000000000000000000000000001";
  c.hero.inventory.push_back(sword);
  // Row 0, because this hero's bag was empty until the sword was put in. Unlike Kit's hero, it
  // starts with nothing.
  ASSERT_TRUE(c.screen.store(0));
  const auto* store = c.sent.back().as<sim::StoreInMapChestIntent>();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->itemInstanceId, sword.itemInstanceId) << "the row is named, not only its place";
  // A refusal is said in a sentence and the rows stay as they were.
  ASSERT_TRUE(c.screen.applyEvent(c.answer(false, "chest_full", 1)));
  // The reason comes as a code and is shown as a sentence. It also ends the wait, or the takeAll()
  // below would be refused as a second request.
  EXPECT_EQ(c.screen.error(), std::optional<std::string>("The chest is full"));
  EXPECT_TRUE(c.screen.isOpen());
  ASSERT_TRUE(c.screen.takeAll());
  // Taking everything sends two intents in this order: the chest is emptied first and looked into
  // afterwards. The other way round, the answer would show the rows from before.
  EXPECT_TRUE(c.sent[c.sent.size() - 2].is<sim::OpenMapChestIntent>());
  EXPECT_TRUE(c.sent.back().is<sim::LookIntoMapChestIntent>()) << "and asks what is left";

  // Walked away, the hero is out of reach of it.
  c.hero.x = 20 * 16;
  // Tile 20 is ten tiles from the chest. Reach is worked out from where the hero stands at the
  // time of asking, not from when the screen was opened.
  EXPECT_FALSE(c.screen.inReach());
}

TEST(ChestScreen, AWorldThatAnswersWithinTheSendOpensTheScreenAndLeavesItFree) {
  sim::HeadlessActor hero{"local", 1, 10 * 16 + 8, 6 * 16 + 8};
  hero.floorId = 1;
  hero.inventory = {entry(288, 2, "draught-1")};
  // The send callback needs the screen, which does not exist yet while its own callbacks are being
  // written down. The pointer is filled in right after construction and before the first send.
  ChestScreenState* answering = nullptr;
  std::size_t rows = 2;
  // The world of this process: each intent is answered before the send returns.
  ChestScreenState screen{{.hero = [&] { return &hero; },
                           .send =
                               [&](const sim::SimIntent& intent) {
                                 // Keeps the count of the chest as a world would, so each answer
                                 // shows the change asked for: 2 rows, then 1 after the take and 2
                                 // again after the store.
                                 if (intent.is<sim::TakeFromMapChestIntent>()) --rows;
                                 if (intent.is<sim::StoreInMapChestIntent>()) ++rows;
                                 sim::MapChestContentsEvent e{"local", 1, 10, 5, true, {}, 25, {}};
                                 e.items.resize(rows, sim::InventoryEntrySnapshot{});
                                 for (auto& row : e.items) row.itemClassId = 288;
                                 (void)answering->applyEvent(e);
                               }}};
  answering = &screen;
  ASSERT_TRUE(screen.lookInto(1, 10, 5));
  // The answer arrives inside lookInto(). The screen has to note what it waits for before it
  // sends; done afterwards, the answer would find nobody waiting and be dropped.
  EXPECT_TRUE(screen.isOpen());
  EXPECT_EQ(screen.rows().size(), 2u);
  ASSERT_TRUE(screen.take(0));
  // For the same reason busy has to be set before the send. Set after it, the flag would overwrite
  // what the answer had just cleared, and the screen would stay locked.
  EXPECT_FALSE(screen.busy()) << "the answer came; nothing is awaited";
  EXPECT_EQ(screen.rows().size(), 1u);
  ASSERT_TRUE(screen.store(0));
  EXPECT_FALSE(screen.busy());
  EXPECT_EQ(screen.rows().size(), 2u);
}

TEST(ChestScreen, ARefusedLookOpensNothingAndNoLinkSendsNothing) {
  ChestBeside c;
  ASSERT_TRUE(c.screen.lookInto(1, 10, 5));
  // A refusal is taken in as the answer to the look, so the call is true, but it gives a reason
  // and no open screen.
  ASSERT_TRUE(c.screen.applyEvent(c.answer(false, "too_far", 0)));
  EXPECT_FALSE(c.screen.isOpen());
  EXPECT_EQ(c.opened, 0);
  EXPECT_EQ(c.screen.error(), std::optional<std::string>("Step closer to the chest"));
  // The refused look is over. A good answer that comes later belongs to no question, and opening
  // on it would put a chest on screen unasked.
  EXPECT_FALSE(c.screen.applyEvent(c.answer(true))) << "an answer nobody waits for opens nothing";
  EXPECT_FALSE(c.screen.isOpen());

  c.linked = false;
  c.sent.clear();
  // The link is asked before anything is sent. The call is false, nothing leaves, and the reason
  // takes the place of the earlier one.
  EXPECT_FALSE(c.screen.lookInto(1, 10, 5));
  EXPECT_TRUE(c.sent.empty());
  EXPECT_EQ(c.screen.error(), std::optional<std::string>("Not connected to the world. Nothing was changed."));
}

TEST(ChestScreen, APeersChestIsShownWithinItsBoundAndEveryReasonHasASentence) {
  ChestBeside c;
  ASSERT_TRUE(c.screen.lookInto(1, 10, 5));
  // 500 rows and a capacity of a million, more than the screen will show. Both are cut to the same
  // limit, so there is never a row without a cell.
  sim::MapChestContentsEvent huge = c.answer(true, {}, 500);
  huge.capacity = 1'000'000;
  ASSERT_TRUE(c.screen.applyEvent(huge));
  EXPECT_EQ(c.screen.rows().size(), static_cast<std::size_t>(ChestScreenState::kMaxShownCells));
  EXPECT_EQ(c.screen.cells(), ChestScreenState::kMaxShownCells);
  // The last reason is one the screen has no sentence of its own for. It must still give a general
  // one, so a newer world's code does not turn up raw or as an empty line.
  for (const char* reason : {"no_chest", "too_far", "no_item", "bag_full", "chest_full", "not_yours", "coins",
                             "too_many_chests", "already_opened", "something_new"}) {
    const std::string sentence = chestRefusalSentence(reason);
    EXPECT_FALSE(sentence.empty()) << reason;
    EXPECT_EQ(sentence.find('_'), std::string::npos) << reason << ": a sentence, never a code";
  }
}

}  // namespace
}  // namespace quill::client
