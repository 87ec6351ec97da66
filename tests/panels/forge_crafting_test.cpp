// Forging at the Holy Forge's crucible and binding rites at an Occultist:
// the craft draft and the forging it resolves to, the panel's craft path
// (the choice it sends, the forging's wait and sound, the leftovers that
// come back), the amount dialogs, the infusion's choices and request, and
// the forge's captions. Then both screens over a booted solo world: the
// hero walks up to the forge, forges a sword by clicks, and binds a rite
// into it at Morwen the Occultist. Each screen is photographed.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "components/game/bridge/solo_world.h"
#include "components/game/forge/forge_craft_draft.h"
#include "components/game/forge/forge_effects_paint.h"
#include "components/game/forge/forge_infuse_state.h"
#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/forge_tweens.h"
#include "components/game/forge/forge_view_blocks.h"
#include "components/game/forge/holy_forge_panel_state.h"
#include "components/game/forge/holy_forge_screen_view.h"
#include "components/game/forge/occultist_screen_view.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/item_details.h"
#include "components/game/world/game_view.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_balance.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_crucible_plan.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_instance_ids.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_entry.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

// Checks the picture before it looks at the folder, so an empty grab fails the test even when
// QUILL_PANELS_SHOTS is unset and nothing is written. The fatal check leaves this helper alone;
// the calling test runs on.
void keepPicture(const QPixmap& picture, const char* name) {
  ASSERT_FALSE(picture.isNull()) << name;
  const QByteArray dir = qgetenv("QUILL_PANELS_SHOTS");
  if (dir.isEmpty()) return;
  // Saving does not create folders, so the whole path is made first.
  QDir().mkpath(QString::fromUtf8(dir));
  EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + QStringLiteral("/") + QString::fromLatin1(name)));
}

// Builds one satchel row with a fresh instance id. Two rows of one class therefore stay apart, and
// tests may dereference itemInstanceId of a row made here without asking whether it is set.
sim::HeadlessInventoryEntry row(std::int64_t classId, std::int64_t count) {
  sim::HeadlessInventoryEntry e;
  e.itemInstanceId = sim::ItemInstanceIds::generate();
  e.itemClassId = classId;
  e.count = count;
  return e;
}

// Precondition: the key must be known to byKey, since its pointer is turned into a reference here.
const sim::ForgeCraftClass& sword() { return *sim::ForgeCraftClass::byKey("sword"); }

// The sword pattern of the first gear group, and what a first-tier sword costs.
struct SwordForging {
  // The four values belong together: the pattern, the mineral and the cost are all of tier 1, and
  // the cost is that of this very templateId.
  std::int64_t pattern = 0;
  std::int64_t mineral = 0;
  std::int64_t templateId = 0;
  sim::ForgeCost cost;
};

// Looks the values up anew at each call. The catalog has to be loaded first, because the optional
// recipe id is dereferenced and the first template is taken without a check for an empty list.
SwordForging swordForging() {
  SwordForging s;
  s.pattern = *sim::ForgeCrafting::baseRecipeId("sword", 1);
  s.mineral = sim::GearTiers::mineralId(sim::GearMineralSet::weapon, 1);
  s.templateId = sim::ForgeCrafting::templatesFor(sword(), 1).front();
  // Priced for the same template that a draft with template 0 resolves to, so rows made from this
  // cost pay such a forging exactly, with nothing over.
  s.cost = sim::ForgeCrafting::baseCraftCost(sword(), 1, std::nullopt, s.templateId);
  return s;
}

// The satchel rows that pay a cost, each material `extra` more than it asks.
std::vector<sim::HeadlessInventoryEntry> rowsFor(const sim::ForgeCost& cost, std::int64_t extra) {
  std::vector<sim::HeadlessInventoryEntry> out;
  // One row per material, in the order of the cost. With a cost of 5 and an extra of 2 the row
  // holds 7, and 2 are left after one forging.
  for (const auto& [id, count] : cost.items()) out.push_back(row(id, count + extra));
  return out;
}

// Gives a panel state a hero, a result board and recorders in place of a world. The ports capture
// the fixture by address, so a test changes hero or capacity directly and the panel sees it at its
// next look. Answers are played by hand: report to the board, then call the panel's onCraft.
class ForgeCraftRules : public ::testing::Test {
 protected:
  // Loaded once for the suite, before any test asks for recipes, templates or costs.
  static void SetUpTestSuite() { sim::CatalogBootstrap::ensureLoaded(); }
  HolyForgePanelState panel(bool reachable = true) {
    HolyForgePanelState::Ports ports;
    ports.hero = [this] { return &hero; };
    ports.actorId = [] { return std::string("local"); };
    // Leaving submit empty stands for a world that cannot be reached; with it set, intents are
    // kept in sent and nothing answers them.
    if (reachable) ports.submit = [this](const sim::SimIntent& i) { sent.push_back(i); };
    ports.playSound = [this](std::string_view key) { sounds.emplace_back(key); };
    ports.bagCapacity = [this] { return capacity; };
    return HolyForgePanelState(std::move(ports), board);
  }
  sim::HeadlessActor hero{"local", 100, 0, 0};
  HighForgeOverlayStateManager board;
  std::vector<sim::SimIntent> sent;
  std::vector<std::string> sounds;
  std::int64_t capacity = 40;
};

// Walks one draft through its naming: empty, suggested, suggested anew for another class, typed by
// the player, cleared. The order matters, because each step starts from the name the step before
// left.
TEST_F(ForgeCraftRules, TheNameFollowsTheSuggestionUntilThePlayerTypesOne) {
  const SwordForging s = swordForging();
  const std::vector<std::int64_t> axes = sim::ForgeCrafting::templatesFor(*sim::ForgeCraftClass::byKey("axe"), 1);
  ASSERT_FALSE(axes.empty());
  ForgeCraftDraft draft;
  draft.suggestName(sword(), s.templateId);
  EXPECT_EQ(draft.name, sim::ForgeCrafting::suggestedName(sword(), s.templateId));
  draft.suggestName(*sim::ForgeCraftClass::byKey("axe"), axes.front());
  EXPECT_EQ(draft.name, sim::ForgeCrafting::suggestedName(*sim::ForgeCraftClass::byKey("axe"), axes.front()))
      << "an untouched name follows the new class";
  // This text differs from the last suggestion, which is what marks it as the player's; the next
  // suggestion must then leave it alone.
  draft.name = "Dawnsplitter";
  draft.suggestName(sword(), s.templateId);
  EXPECT_EQ(draft.name, "Dawnsplitter") << "a name of the player's own stays";
  // Clears the remembered suggestion along with the name, so the draft is back where it began and
  // a later suggestion can fill it again.
  draft.clearName();
  EXPECT_TRUE(draft.name.empty());
  EXPECT_TRUE(draft.lastSuggestedName.empty());
}

// Resolves the same materials four times while the draft or the codex changes: without a class,
// with the sword, with a foreign look, and with the pattern forgotten. Materials alone decide the
// power; the class adds the template, the name and the plan.
TEST_F(ForgeCraftRules, AForgingResolvesItsTemplateLookAndPlanFromTheDraftAndTheMaterials) {
  const SwordForging s = swordForging();
  hero.forgeCodex = {s.pattern};
  // Exactly the price, so a plan that asked for one coin more would be blocked.
  hero.gold = s.cost.gold();
  const auto materials = *sim::ForgeCrucible::materialsOf([&] {
    std::vector<sim::ForgeIngredient> in;
    std::int64_t i = 0;
    // Each ingredient gets its own inventory index, as if every material lay in a row of its own.
    for (const auto& [id, count] : s.cost.items()) in.push_back({.inventoryIndex = i++, .itemClassId = id, .count = count});
    return in;
  }());
  // The codex and the skins are handed over by pointer but the gold by value. A later change to
  // hero.forgeCodex reaches this crafter; a later change to hero.gold would not.
  ForgeCrafter crafter{.codex = &hero.forgeCodex, .unlockedSkins = &hero.forgeSkins, .gold = hero.gold};
  ForgeCraftDraft draft;
  const ForgeCrucibleForging none = ForgeCrucibleForging::resolve(draft, materials, crafter);
  EXPECT_EQ(none.craftClass, nullptr);
  EXPECT_FALSE(none.plan.has_value());
  EXPECT_FALSE(none.choice().has_value()) << "no class, nothing to kindle";
  EXPECT_EQ(none.power.group, 1) << "the mineral forges the first tier";
  EXPECT_DOUBLE_EQ(none.power.fill, 1.0);

  // The template is left at 0, so the resolving has to pick one itself.
  draft.classKey = "sword";
  const ForgeCrucibleForging f = ForgeCrucibleForging::resolve(draft, materials, crafter);
  EXPECT_EQ(f.templateClassId, s.templateId) << "template 0 takes the first base item";
  EXPECT_EQ(f.name, sim::ForgeCrafting::suggestedName(sword(), s.templateId));
  ASSERT_TRUE(f.plan.has_value());
  // The streamed text is evaluated only when the check fails, that is when a block exists, so the
  // dereference cannot meet an empty optional.
  EXPECT_FALSE(f.plan->block.has_value()) << sim::ForgeCosts::blockName(*f.plan->block);
  ASSERT_TRUE(f.choice().has_value());
  EXPECT_EQ(f.choice()->classKey, "sword");
  EXPECT_EQ(f.choice()->templateClassId, s.templateId);
  EXPECT_EQ(f.choice()->lookClassId, 0);

  // A look of another line resolves to the template's own.
  draft.lookClassId = 999999;
  // Zero means the template's own look. An unknown id falls back to it instead of blocking the
  // forging.
  EXPECT_EQ(ForgeCrucibleForging::resolve(draft, materials, crafter).lookClassId, 0);
  // Without the pattern the plan says what is missing.
  hero.forgeCodex.clear();
  // The same crafter serves again: it points at the codex just cleared, so it now knows no
  // pattern.
  const ForgeCrucibleForging unlearned = ForgeCrucibleForging::resolve(draft, materials, crafter);
  ASSERT_TRUE(unlearned.plan && unlearned.plan->block);
  EXPECT_EQ(*unlearned.plan->block, sim::ForgeCraftBlock::recipeNotLearned);
  EXPECT_EQ(ForgeCraftingUi::crucibleBlockMessage(*unlearned.plan->block, &sword()),
            "Pattern not learned: Sword of this tier.");
}

// Tests the bag rule apart from any panel: a new row fits when the bag has a free place, or when
// paying the cost uses up a whole row. The rows are paid from the end of the bag.
TEST_F(ForgeCraftRules, AFullSatchelFitsAForgingThatUsesUpARowAndNotOneThatThinsStacks) {
  // The cost asks for four pieces of one class, so the counts in the table show directly which
  // rows it empties.
  const sim::ForgeCost cost(0, 0, sim::OrderedMap<std::int64_t, std::int64_t>{{10001, 4}});
  struct Case {
    const char* what;
    std::vector<std::int64_t> counts;
    std::int64_t capacity;
    bool fits;
  };
  // Traced with a cost of 4. {3, 4}: the last row pays all 4 and goes, leaving one row and a free
  // place out of two. {2, 2, 5}: the 5 becomes 1 and three rows still fill three places; paying
  // from the front would have emptied both twos. {6, 6}: one 6 becomes 2 and no place opens. {6}
  // in a bag of three has room without freeing anything.
  const Case cases[] = {
      {"a row used up frees its place", {3, 4}, 2, true},
      {"spread over rows, the last pays first", {2, 2, 5}, 3, false},
      {"stacks only thinned keep every row", {6, 6}, 2, false},
      {"room to spare", {6}, 3, true},
  };
  for (const Case& c : cases) {
    // Names the table row in the message when a check in this loop fails.
    SCOPED_TRACE(c.what);
    std::vector<sim::HeadlessInventoryEntry> bag;
    for (const std::int64_t n : c.counts) bag.push_back(row(10001, n));
    EXPECT_EQ(ForgeCrucibleForging::fitsNewRow(bag, c.capacity, cost), c.fits);
  }
}

// Follows one forging from the laid-in stacks to its leftovers. The clock is passed in as
// milliseconds, so thirteen seconds go by without waiting, and both edges of a limit can be
// checked.
TEST_F(ForgeCraftRules, AKindledForgingSendsItsChoiceWaitsThirteenSecondsAndReturnsTheLeftovers) {
  const SwordForging s = swordForging();
  hero.forgeCodex = {s.pattern};
  hero.gold = s.cost.gold() + 1000;
  // Two more of each material than the price asks, so that there is something to come back.
  hero.inventory = rowsFor(s.cost, 2);
  HolyForgePanelState forge = panel();
  // offerStack takes the row's index in the bag and lays in the whole stack, including the two
  // that the forging will not need.
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(hero.inventory.size()); ++i) forge.offerStack(i);
  ASSERT_TRUE(forge.forging().has_value()) << "forge materials make a forging, not a rite";
  EXPECT_FALSE(forge.canKindle()) << "no class chosen yet";
  forge.draft().classKey = "sword";
  forge.draftChanged();
  ASSERT_TRUE(forge.canKindle());
  // The forging starts at 10,000, not at 0, so the times below prove that the panel counts from
  // the start it was given.
  ASSERT_TRUE(forge.kindle(10'000));
  ASSERT_EQ(sent.size(), 1u);
  // as returns null for an intent of another kind, so this also checks which kind was sent.
  const auto* cook = sent[0].as<sim::HolyForgeCookIntent>();
  ASSERT_NE(cook, nullptr);
  ASSERT_TRUE(cook->craft.has_value());
  EXPECT_EQ(cook->craft->classKey, "sword");
  EXPECT_EQ(cook->craft->templateClassId, s.templateId);
  EXPECT_FALSE(cook->expectedGoldCost.has_value()) << "a forging names no rite's price";
  EXPECT_TRUE(forge.busy());
  EXPECT_EQ(forge.forgingTemplateClassId(), s.templateId);
  EXPECT_EQ(sounds, (std::vector<std::string>{"forge/forging"}));
  forge.tick(10'000 + 2'399);
  EXPECT_EQ(sounds.size(), 1u);
  // 2,399 ms after the start there is still one sound, at 2,400 the second: the interval's end
  // counts as reached.
  forge.tick(10'000 + 2'400);
  EXPECT_EQ(sounds.size(), 2u) << "the hammer rings again every 2.4 s";
  // Progress runs over the forging's 7 s and leaves out the 6 s of waiting for an answer: 3,500 /
  // 7,000 = 0.5.
  EXPECT_DOUBLE_EQ(forge.forgingProgress(10'000 + 3'500), 0.5);
  // One millisecond before the thirteen seconds are over the panel must still wait.
  forge.tick(10'000 + 12'999);
  EXPECT_TRUE(forge.busy()) << "a forging is waited for 7 s and 6 s more";

  // The world answers: forged; what it did not take comes back to the crucible.
  board.reportCraft(sim::ForgeCraftResultEvent{.actorId = "local", .action = "craft", .success = true,
                                               .itemClassId = s.templateId, .name = std::string("Dawn")},
                    "Forged Dawn");
  // The report alone lies on the board; this call makes the panel take it up, end the wait and
  // work out the leftovers.
  forge.onCraft();
  EXPECT_FALSE(forge.busy());
  EXPECT_EQ(forge.forgingTemplateClassId(), 0);
  ASSERT_TRUE(forge.outcome().has_value());
  EXPECT_TRUE(forge.outcome()->success);
  EXPECT_EQ(sounds.back(), "forge/cooling");
  const auto left = forge.entries();
  // No world runs here, so hero.inventory still holds the full stacks. The counts checked below
  // are the panel's own reckoning: offered (price + 2) less the price gives 2 in each entry.
  ASSERT_EQ(left.size(), hero.inventory.size());
  for (const auto& e : left) EXPECT_EQ(e.count, 2) << "each row keeps the two the forging did not take";
  EXPECT_TRUE(forge.draft().name.empty()) << "the name goes with the forged item";
}

// Plays four endings on one panel in turn: refused, a result of another action, failed, and no
// answer. The reason text parts a refusal, which keeps the offering, from forge_failed, which
// consumes it, though neither is a success.
TEST_F(ForgeCraftRules, ARefusedForgingKeepsTheOfferingAndAFailedOneConsumesIt) {
  const SwordForging s = swordForging();
  hero.forgeCodex = {s.pattern};
  hero.gold = s.cost.gold();
  // No extra material, so a forging that takes its price leaves no entry at all.
  hero.inventory = rowsFor(s.cost, 0);
  HolyForgePanelState forge = panel();
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(hero.inventory.size()); ++i) forge.offerStack(i);
  forge.draft().classKey = "sword";
  ASSERT_TRUE(forge.kindle(0));
  board.reportCraft(sim::ForgeCraftResultEvent{.actorId = "local", .action = "craft", .reason = "not_at_forge"},
                    "You are too far from the forge. Step up to it and try again.");
  forge.onCraft();
  EXPECT_FALSE(forge.busy());
  EXPECT_EQ(forge.toast(), std::optional<std::string>("You are too far from the forge. Step up to it and try again."));
  // The same entries still lie in the crucible, which lets the next kindle start without offering
  // them again.
  EXPECT_EQ(forge.entries().size(), hero.inventory.size());
  EXPECT_EQ(sounds.back(), "ui/error");
  // A learned recipe elsewhere neither ends a wait nor touches the crucible.
  ASSERT_TRUE(forge.kindle(0));
  // The event is a success for the same actor, so the action is what must keep the panel from
  // taking it as the answer to its own forging.
  board.reportCraft(sim::ForgeCraftResultEvent{.actorId = "local", .action = "learn", .success = true}, "Learned");
  forge.onCraft();
  EXPECT_TRUE(forge.busy());
  board.reportCraft(sim::ForgeCraftResultEvent{.actorId = "local", .action = "craft", .reason = "forge_failed"},
                    "The forging failed. The flame consumed the offering.");
  forge.onCraft();
  ASSERT_TRUE(forge.outcome().has_value());
  EXPECT_FALSE(forge.outcome()->success);
  // Each entry held just its price; taking the price brings it to zero, and an entry of zero is
  // dropped.
  EXPECT_TRUE(forge.entries().empty()) << "nothing was left over";
  EXPECT_EQ(sounds.back(), "forge/enhance_fail");
  // An unanswered forging ends after its wait with the offering kept.
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(hero.inventory.size()); ++i) forge.offerStack(i);
  ASSERT_TRUE(forge.kindle(100));
  // The wait ends on the exact sum of both spans: started at 100, it is over at 13,100 with spans
  // of 7,000 and 6,000.
  forge.tick(100 + HolyForgePanelState::kForgingMs + HolyForgePanelState::kRiteAnswerMs);
  EXPECT_FALSE(forge.busy());
  EXPECT_EQ(forge.forgingTemplateClassId(), 0);
}

// A forging that leaves no item shows a picture where the item would stand:
// a grey fire when the flame consumed the offering.
TEST_F(ForgeCraftRules, AConsumedOfferingsCardShowsAGreyFireWhereTheItemWouldStand) {
  const SwordForging s = swordForging();
  hero.forgeCodex = {s.pattern};
  hero.gold = s.cost.gold();
  hero.inventory = rowsFor(s.cost, 0);
  // The view builds its own panel state, so the ports are filled here instead of by the fixture's
  // panel helper. No sound port is set, as this test looks at the picture.
  HolyForgePanelState::Ports ports;
  ports.hero = [this] { return &hero; };
  ports.actorId = [] { return std::string("local"); };
  ports.submit = [this](const sim::SimIntent& i) { sent.push_back(i); };
  ports.bagCapacity = [this] { return capacity; };
  TopOverlayStateManager overlays;
  HolyForgeScreenView view(std::move(ports), board, overlays, nullptr);
  view.resize(1280, 720);
  // A reference to the view's own state: what is done to it here is what the grab below paints.
  HolyForgePanelState& forge = view.state();
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(hero.inventory.size()); ++i) forge.offerStack(i);
  forge.draft().classKey = "sword";
  ASSERT_TRUE(forge.kindle(0));
  board.reportCraft(sim::ForgeCraftResultEvent{.actorId = "local", .action = "craft", .reason = "forge_failed"},
                    "The forging failed. The flame consumed the offering.");
  forge.onCraft();
  ASSERT_TRUE(forge.outcome().has_value());
  // grab renders the widget into a pixmap without the window being shown. It has to come after
  // onCraft, so that the outcome's card is in the picture.
  const QPixmap grabbed = view.grab();
  keepPicture(grabbed, "holy-forge-consumed.png");
  const QImage picture = grabbed.toImage();
  // The rectangle is in the view's coordinates and is used below as pixel positions, which agree
  // at a device pixel ratio of 1.
  const QRectF card = view.keyRect("holy-forge-outcome-failure");
  ASSERT_FALSE(card.isEmpty());
  // The picture's square, left of the title, holds ash-grey pixels; the
  // card's own fill is a dark brown.
  int grey = 0;
  // Scans a square of 52 by 52 pixels, 2,704 in all, 12 in from the card's top left corner. More
  // than 300 of them must be grey, which leaves room for the gaps in the flame's shape.
  for (int y = static_cast<int>(card.top()) + 12; y < static_cast<int>(card.top()) + 64; ++y) {
    for (int x = static_cast<int>(card.left()) + 12; x < static_cast<int>(card.left()) + 64; ++x) {
      const QColor c = picture.pixelColor(x, y);
      // value is the brightest of the three channels, so more than 100 leaves out dark fills, and
      // red close to blue leaves out warm colours. (120, 118, 110) counts; (200, 160, 60) is
      // bright enough but 140 apart, so it does not.
      if (c.value() > 100 && std::abs(c.red() - c.blue()) < 24) ++grey;
    }
  }
  EXPECT_GT(grey, 300) << "a grey fire stands where an item would";
  // A success without an item shows a gold sparkle instead.
  QImage mark(60, 60, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is filled before anything is painted or read.
  mark.fill(Qt::black);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter p(&mark);
    paintOutcomeMark(p, QRectF(4, 4, 52, 52), true);
  }
  // The mark's box runs from 4 to 56, so its middle is (30, 30); this point lies two pixels beside
  // it, well inside the sparkle.
  const QColor centre = mark.pixelColor(28, 32);
  EXPECT_GT(centre.red(), 200);
  EXPECT_GT(centre.red() - centre.blue(), 60) << "gold, not grey";
}

// Uses a stack of 20 and a single piece to cover both ways a row is handled: a stack asks for a
// number, a single piece goes in or out at once. Each answer's effect is read back from the
// entries.
TEST_F(ForgeCraftRules, TheAmountDialogsLayInAndGiveBackPartsOfAStack) {
  hero.inventory = {row(10001, 20), row(10002, 1)};
  HolyForgePanelState forge = panel();
  // On a stack, each tap adds one piece, so five taps lay in five.
  for (int i = 0; i < 5; ++i) forge.toggleBagItem(0);
  forge.bulkOffer(0);
  ASSERT_TRUE(forge.amountAsk().has_value());
  EXPECT_EQ(forge.amountAsk()->title, "Add to the crucible");
  EXPECT_EQ(forge.amountAsk()->max, 15) << "20 in the stack, 5 already in";
  EXPECT_EQ(forge.amountAsk()->start, 15) << "no hint asks for a number";
  // An empty answer is Cancel. It has to be sent apart from a number, because the next bulkOffer
  // opens a new question.
  forge.answerAmount(std::nullopt);
  EXPECT_EQ(forge.entries()[0].count, 5) << "cancelled: nothing changes";
  forge.bulkOffer(0);
  // Added to what lies there already: 5 + 4 = 9.
  forge.answerAmount(4);
  EXPECT_EQ(forge.entries()[0].count, 9);
  // A single item dropped is a tap: in, and out again.
  forge.dropOffer(*hero.inventory[1].itemInstanceId);
  // Unlike bulkOffer, which takes the bag's index, dropOffer and returnAmount name the row by its
  // instance id. With a count of 1 there is nothing to choose, so no question is left open.
  EXPECT_FALSE(forge.amountAsk().has_value());
  EXPECT_EQ(forge.entries().size(), 2u);
  forge.dropOffer(*hero.inventory[1].itemInstanceId);
  EXPECT_EQ(forge.entries().size(), 1u);
  // Giving back: part of the count, or all of it.
  forge.returnAmount(*hero.inventory[0].itemInstanceId);
  ASSERT_TRUE(forge.amountAsk().has_value());
  EXPECT_EQ(forge.amountAsk()->title, "Return to the satchel");
  // The dialog starts at everything laid in, 9, so confirming at once would give the whole count
  // back.
  EXPECT_EQ(forge.amountAsk()->start, 9);
  forge.answerAmount(7);
  EXPECT_EQ(forge.entries()[0].count, 2);
  forge.returnAmount(*hero.inventory[0].itemInstanceId);
  // Of 9 laid in, 7 went back; returning the last 2 removes the entry instead of leaving one with
  // a count of 0.
  forge.answerAmount(2);
  EXPECT_TRUE(forge.entries().empty());
}

// The infusion's counterpart to the fixture above: hero, board and recorders, with the lines shown
// to the player kept in banners. States built here share one hero and one board.
class RiteInfusionRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim::CatalogBootstrap::ensureLoaded(); }
  ForgeInfuseState infusion(bool reachable = true) {
    ForgeInfuseState::Ports ports;
    ports.hero = [this] { return &hero; };
    // The port gives no id here, yet the request is expected to name "local", so the state has to
    // fill in an actor when the port is empty.
    ports.actorId = [] { return std::string(); };
    // Without submit the state has to refuse the infusion and speak through the banner instead.
    if (reachable) ports.submit = [this](const sim::SimIntent& i) { sent.push_back(i); };
    ports.banner = [this](const std::string& text) { banners.push_back(text); };
    return ForgeInfuseState(std::move(ports), board);
  }
  sim::HeadlessActor hero{"local", 100, 0, 0};
  HighForgeOverlayStateManager board;
  std::vector<sim::SimIntent> sent;
  std::vector<std::string> banners;
};

// The filter's clear button is a widget of its own, found by its name, that empties the filter.
TEST_F(RiteInfusionRules, TheRiteFiltersClearButtonGoesByItsNameAndEmptiesTheFilter) {
  // Neither submit nor banner is set: filtering needs no world.
  ForgeInfuseState::Ports ports;
  ports.hero = [this] { return &hero; };
  ports.actorId = [] { return std::string(); };
  OccultistOverlayStateManager occultist;
  TopOverlayStateManager manager;
  OccultistScreenView view(std::move(ports), board, occultist, manager, nullptr);
  auto* field = view.findChild<QLineEdit*>(QStringLiteral("forge-infuse-rite-filter"));
  // The widgets are found by object name, so renaming them in the view breaks this test as well as
  // other lookups by that name.
  ASSERT_NE(field, nullptr);
  auto* clear = view.findChild<QToolButton*>(QStringLiteral("forge-infuse-rite-filter-clear"));
  ASSERT_NE(clear, nullptr);
  // As a child of the field the button moves with it and is destroyed with it.
  EXPECT_EQ(clear->parentWidget(), field) << "the button lies in the field";
  // QLineEdit::setText emits textChanged but not textEdited, so the state must hear of changes
  // made by code as well as typed ones; the clear button relies on this kind too.
  field->setText(QStringLiteral("burn"));
  EXPECT_EQ(view.state().filter(), "burn");
  clear->click();
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(view.state().filter(), "");
}

// A rite the forged first-tier sword can take.
std::optional<std::int64_t> swordRite(std::int64_t swordClass) {
  // Takes the first recipe that passiveBlock does not refuse, trying each on a fresh item with a
  // name and no rites. The answer thus depends on the catalog's order, and callers must treat it
  // as some fitting rite, not a certain one.
  for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) {
    sim::CraftedItemData crafted;
    crafted.name = "Dawn";
    if (!sim::ForgeCrafting::passiveBlock(crafted, swordClass, id)) return id;
  }
  // Empty when the catalog has no fitting rite; the callers assert on that before they
  // dereference.
  return std::nullopt;
}

// Leads one state from nothing chosen to a sent request, lifting the blocks one after another,
// then checks which answers it shows and what happens without a world.
TEST_F(RiteInfusionRules, ChoosingAnItemAndARiteShowsTheVerdictAndInfuseSendsTheBinding) {
  const SwordForging s = swordForging();
  const auto rite = swordRite(s.templateId);
  ASSERT_TRUE(rite.has_value()) << "the catalog has a rite for a first-tier sword";
  sim::HeadlessInventoryEntry blade = row(s.templateId, 1);
  blade.craft = sim::CraftedItemData{.name = "Dawn"};
  // The inventory gets a copy of blade, so blade.itemInstanceId stays good after rows are added
  // later. A plain row stands before it to show that craftedRows gives bag indexes: the crafted
  // one is at 1.
  hero.inventory = {row(10001, 3), blade};
  ForgeInfuseState st = infusion();
  EXPECT_EQ(st.craftedRows(), (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(st.offered().has_value()) << "nothing chosen, no rites offered";
  EXPECT_TRUE(st.block().has_value());

  // The rite has to be in the codex before the item is chosen, since the offered rites and the
  // land are checked right after selectItem.
  hero.forgeCodex = {*rite};
  st.selectItem(*blade.itemInstanceId);
  ASSERT_TRUE(st.offered().has_value());
  EXPECT_NE(std::find(st.offered()->begin(), st.offered()->end(), *rite), st.offered()->end());
  EXPECT_EQ(st.land(), sim::ForgeCrafting::riteLand(*rite)) << "the tab moves to the land with rites for the item";
  st.selectRite(*rite);
  // Read once both the item and the rite are chosen, as the price depends on them.
  const sim::ForgeCost cost = st.cost();
  hero.gold = 0;
  // A price without gold could not give this block. The materials are not in the bag yet either,
  // so the check also shows that gold is reported before missing materials.
  if (cost.gold() > 0) {
    EXPECT_EQ(st.block(), std::optional<sim::ForgeCraftBlock>(sim::ForgeCraftBlock::notEnoughGold));
  }
  hero.gold = cost.gold();
  for (const auto& [id, count] : cost.items()) hero.inventory.push_back(row(id, count));
  const std::vector<std::int64_t> looks = st.looks();
  // Some items have no looks to choose from; the request then carries 0, as checked below.
  if (!looks.empty()) st.selectLook(looks.front());
  EXPECT_FALSE(st.block().has_value()) << sim::ForgeCosts::blockName(*st.block());
  ASSERT_TRUE(st.infuse());
  ASSERT_EQ(sent.size(), 1u);
  const auto* infuse = sent[0].as<sim::ForgeInfuseIntent>();
  ASSERT_NE(infuse, nullptr);
  EXPECT_EQ(infuse->actorId, "local");
  // The request names the item by its instance id and not by its place in the bag, which may shift
  // before the world acts on it.
  EXPECT_EQ(infuse->itemInstanceId, *blade.itemInstanceId);
  EXPECT_EQ(infuse->recipeItemId, *rite);
  EXPECT_EQ(infuse->uniqueTemplateClassId, looks.empty() ? 0 : looks.front());

  // The answer is shown for the item it concerns; a refusal of the rite for any item.
  board.reportCraft(sim::ForgeCraftResultEvent{.action = "infuse", .success = true, .recipeItemId = *rite,
                                               .itemInstanceId = *blade.itemInstanceId},
                    "Dawn takes the rite");
  // No onCraft call is needed as with the forge's panel: the state reads the board when it is
  // asked for the line.
  EXPECT_EQ(st.lastResultLine(), std::optional<std::string>("Dawn takes the rite"));
  // This refusal carries no item id. It is shown because its recipe is the rite now chosen.
  board.reportCraft(sim::ForgeCraftResultEvent{.action = "infuse", .reason = "notEnoughGold", .recipeItemId = *rite},
                    "Not enough gold");
  EXPECT_EQ(st.lastResultLine(), std::optional<std::string>("Not enough gold"));
  // No such rite is needed; an id other than the refused one is enough to make the old line
  // disappear.
  st.selectRite(*rite + 100000);
  EXPECT_FALSE(st.lastResultLine().has_value());

  // A filter that matches nothing hides every rite.
  st.selectRite(*rite);
  // The blanks at both ends and the words between match no rite, so the list must be empty; the
  // empty filter below brings the list back.
  st.setFilter("  no such rite anywhere ");
  EXPECT_TRUE(st.shownRites().empty());
  st.setFilter("");
  EXPECT_FALSE(st.shownRites().empty());

  // Without a world: a banner, nothing sent.
  sent.clear();
  // A second state over the same hero, codex and materials. What differs is the submit port, so a
  // refusal here cannot come from the choice itself.
  ForgeInfuseState far = infusion(false);
  far.selectItem(*blade.itemInstanceId);
  far.selectRite(*rite);
  EXPECT_FALSE(far.infuse());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(banners, (std::vector<std::string>{"The world cannot be reached right now"}));
}

TEST(ForgeCaptions, TheCrucibleSaysWhatTheMineralsAllowAndTheCardsExplainForgeItems) {
  sim::CatalogBootstrap::ensureLoaded();
  struct Power {
    sim::ForgePower power;
    std::string line;
  };
  // All three have group 0, no tier. The number of mineral kinds tells them apart: none laid in,
  // two that disagree, or one that does not suit the gear.
  const Power powers[] = {
      {{.group = 0, .mineralKinds = 0}, "The flame needs a tier mineral."},
      {{.group = 0, .mineralKinds = 2}, "These minerals are of different tiers."},
      {{.group = 0, .mineralKinds = 1}, "This mineral does not forge this gear."},
  };
  for (const Power& p : powers) EXPECT_EQ(ForgeCraftingUi::powerLine(p.power), p.line);
  // Only the ending is compared, because the line begins with a tier's name from the catalog. A
  // fill of 1 means enough material, 0.5 means half of it.
  const std::string steady = ForgeCraftingUi::powerLine({.group = 1, .mineralKinds = 1, .fill = 1});
  EXPECT_TRUE(steady.ends_with(" tier. The runes burn steady.")) << steady;
  const std::string more = ForgeCraftingUi::powerLine({.group = 1, .mineralKinds = 1, .fill = 0.5});
  EXPECT_TRUE(more.ends_with(" tier. The flame needs more material to shape it.")) << more;
  EXPECT_EQ(ForgeCraftingUi::successChanceLine(), "Success chance: 50%");
  EXPECT_EQ(ForgeCraftingUi::crucibleBlockMessage(sim::ForgeCraftBlock::missingMaterials, &sword()),
            "Not enough material for a Sword.");
  EXPECT_EQ(ForgeCraftingUi::crucibleBlockMessage(sim::ForgeCraftBlock::bagFull, &sword()), "Your satchel is full");
  // Craft classes and filter classes are not one to one: "heavy" is filed under "body", while the
  // sword keeps its own key.
  EXPECT_EQ(ForgeCraftingUi::filterClassOf(*sim::ForgeCraftClass::byKey("heavy")).key, "body");
  EXPECT_EQ(ForgeCraftingUi::filterClassOf(sword()).key, "sword");
  // A forge material's footnote names its land and band; band 4 reads like band 3.
  for (std::int64_t id = 10000; id <= 11005; ++id) {
    const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(id);
    // The id range has gaps and other items in it; unknown ids, items that are no forge material
    // and essences are passed over.
    if (e == nullptr || !e->forgeMaterial || e->forgeMaterial->isEssence) continue;
    const auto note = ForgeCraftingUi::itemFootnote(id);
    ASSERT_TRUE(note.has_value()) << id;
    EXPECT_TRUE(note->starts_with("Crafting material from ")) << *note;
    // Bands 3 and 4 must both read "(groups 7-9)"; a band 4 with a range of its own would fail
    // here.
    if (e->forgeMaterial->band >= 3) {
      EXPECT_NE(note->find("(groups 7-9)"), std::string::npos) << *note;
    }
    EXPECT_EQ(ForgeCraftingUi::forgeKindLabel(id), std::optional<std::string>("Crafting Material"));
  }
  const std::int64_t mineral = sim::GearTiers::mineralId(sim::GearMineralSet::weapon, 1);
  const auto mineralNote = ForgeCraftingUi::itemFootnote(mineral);
  ASSERT_TRUE(mineralNote.has_value());
  EXPECT_TRUE(mineralNote->starts_with("Tier mineral. In the Holy Forge crucible it forges ")) << *mineralNote;
  const auto pattern = ForgeCraftingUi::itemFootnote(*sim::ForgeCrafting::baseRecipeId("sword", 1));
  ASSERT_TRUE(pattern.has_value());
  EXPECT_TRUE(pattern->starts_with("Learn to forge custom Sword of the ")) << *pattern;
  EXPECT_TRUE(pattern->ends_with("Bound to your account; learned once.")) << *pattern;
  // A pattern names the gear tier it forges, whatever its progression group:
  // a group-2 sword pattern forges tier 1 iron.
  for (const std::int64_t id : sim::ForgeCrafting::baseRecipeIds()) {
    const sim::ForgeCraftClass* c = ForgeCraftingUi::patternClass(id);
    const std::int64_t g = sim::ForgeCrafting::patternGearGroup(id);
    // A recipe without a craft class or with no gear group names no tier, so there is nothing to
    // compare.
    if (c == nullptr || g < 1) continue;
    const auto note = ForgeCraftingUi::itemFootnote(id);
    ASSERT_TRUE(note.has_value()) << id;
    // The full phrase is searched, name and number together, so a note with the right name but the
    // progression group's number would fail.
    const std::string tier = "of the " + ForgeCraftingUi::tierName(c, g) + " tier (tier " + std::to_string(g) + ")";
    EXPECT_NE(note->find(tier), std::string::npos) << id << ": " << *note;
  }
  // A forged copy rolls its stat between 80 and 120 percent.
  const std::int64_t blade = swordForging().templateId;
  const sim::ItemBalanceEntry* b = sim::ItemBalanceData::entryFor(blade);
  ASSERT_NE(b, nullptr);
  sim::CraftedItemData low{.roll = 80};
  sim::CraftedItemData high{.roll = 120};
  // Both ends are computed by the item's own rolling rule, so the caption must round as the forged
  // item does. When they come out equal, the caption shows one number instead of a range.
  const std::int64_t lo = sim::CraftedItemData::rolledStat(b->damage, low);
  const std::int64_t hi = sim::CraftedItemData::rolledStat(b->damage, high);
  EXPECT_EQ(ForgeCraftingUi::forgedStatRange(blade),
            "Atk " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(hi)));
  EXPECT_EQ(ForgeCraftingUi::baseStatLabel(blade), "Atk " + std::to_string(b->damage));
  // A unique necklace shows the regeneration its group gives when worn,
  // 1.78% at group 3, whatever its entry says; forged, 80 to 120 of it.
  const sim::ItemBalanceEntry* locket = sim::ItemBalanceData::entryFor(562);
  ASSERT_NE(locket, nullptr);
  // A fatal check, because the percentages below are those of group 3; a change of the entry's
  // group should stop here and not at a puzzling caption.
  ASSERT_EQ(locket->group, 3);
  EXPECT_EQ(ForgeCraftingUi::baseStatLabel(562), "Regen 1.78%");
  // 1.78 x 0.8 = 1.424 and 1.78 x 1.2 = 2.136, shown with two decimals.
  EXPECT_EQ(ForgeCraftingUi::forgedStatRange(562), "Regen 1.42-2.14%");
  EXPECT_EQ(ForgeCraftingUi::baseStatLabel(530), "Regen 1.78%") << "the pendant's own regen field is no necklace regen";
  // An infusion's answer belongs to its item, a refusal to its rite.
  const sim::ForgeCraftResultEvent done{.action = "infuse", .success = true, .recipeItemId = 5,
                                        .itemInstanceId = std::string("itm_a")};
  // The success matches by its item although the chosen rite is 7 and not 5; the next check turns
  // this round, with the right rite and the wrong item.
  EXPECT_TRUE(ForgeCraftingUi::resultBelongsTo(done, "itm_a", 7));
  EXPECT_FALSE(ForgeCraftingUi::resultBelongsTo(done, "itm_b", 5));
  const sim::ForgeCraftResultEvent refused{.action = "infuse", .reason = "missingMaterials", .recipeItemId = 5};
  // Without an item id the rite decides, whichever item is chosen.
  EXPECT_TRUE(ForgeCraftingUi::resultBelongsTo(refused, "itm_b", 5));
  EXPECT_FALSE(ForgeCraftingUi::resultBelongsTo(refused, "itm_b", 6));
  // The recipe matches, but a result of the craft action never belongs to the infusion.
  EXPECT_FALSE(ForgeCraftingUi::resultBelongsTo({.action = "craft", .recipeItemId = 5}, "itm_b", 5));
}

// The codex's wand patterns say what the element adds, as the forge charges it:
// a gear group is priced at its highest progression group, whose runes come
// with crystal shards from the fifth on; no other class has such a line.
TEST(ForgeCaptions, AWandPatternSaysWhatItsElementAddsAndNoOtherClassDoes) {
  sim::CatalogBootstrap::ensureLoaded();
  const sim::ForgeCraftClass* wand = sim::ForgeCraftClass::byKey("wand");
  // This local pointer hides the helper function of the same name for the rest of the test.
  const sim::ForgeCraftClass* sword = sim::ForgeCraftClass::byKey("sword");
  ASSERT_NE(wand, nullptr);
  ASSERT_NE(sword, nullptr);
  const std::string element = sim::ElementalRunes::elements().front();
  // Any element will do: the caption speaks of the one the player picks, so the first is taken and
  // its rune count compared.
  const std::int64_t rune = *sim::ElementalRunes::runeIdFor(element);
  bool sawShards = false;
  for (std::int64_t g = 1; g <= 8; ++g) {
    SCOPED_TRACE(g);
    EXPECT_FALSE(ForgeCraftingUi::elementCaption(*sword, g).has_value());
    // Several progression groups can share one gear group. The caption has to quote the highest,
    // so the expected materials are asked for that one.
    const std::int64_t progression = sim::GearTiers::topProgressionGroupOf(g);
    const auto materials = sim::ElementalRunes::wandElementMaterials(progression, element);
    const std::optional<std::string> caption = ForgeCraftingUi::elementCaption(*wand, g);
    ASSERT_TRUE(caption.has_value());
    EXPECT_TRUE(caption->starts_with("Element: " + std::to_string(materials.at(rune)) + " runes")) << *caption;
    EXPECT_TRUE(caption->ends_with(" of the element you pick")) << *caption;
    const bool shards = std::any_of(materials.begin(), materials.end(),
                                    [](const auto& m) { return m.first >= 9600 && m.first <= 9617; });
    // The caption's words are held against the materials, and the next check holds the materials
    // against the rule, shards from progression group 5 on. A change of either side shows up
    // separately.
    EXPECT_EQ(caption->find("crystal shard") != std::string::npos, shards) << *caption;
    EXPECT_EQ(shards, progression >= 5) << *caption;
    sawShards = sawShards || shards;
  }
  // Without one group that has shards, the loop could pass with the shard wording never seen.
  EXPECT_TRUE(sawShards);
}

// Compares the card of one item before and after a rite is bound to it, and holds its text against
// the forge's own caption so that both places word a rite alike.
TEST(ForgeCaptions, ACraftedItemsCardSpeaksOfTheRitesBoundIntoIt) {
  sim::CatalogBootstrap::ensureLoaded();
  const SwordForging s = swordForging();
  const auto rite = swordRite(s.templateId);
  ASSERT_TRUE(rite.has_value());
  const auto ability = sim::ForgeCrafting::passiveAbility(*rite);
  ASSERT_NE(ability, nullptr);
  sim::HeadlessInventoryEntry blade = row(s.templateId, 1);
  blade.craft = sim::CraftedItemData{.name = "Dawn"};
  EXPECT_TRUE(ItemDetailsViewData::fromItem(blade, nullptr, {}).abilityLines.empty()) << "no rite, no rite lines";
  blade.craft->passives = {*rite};
  const ItemDetailsViewData card = ItemDetailsViewData::fromItem(blade, nullptr, {});
  // The whole list is compared, which also rules out a second line for the same rite.
  ASSERT_EQ(card.abilityLines, std::vector<std::string>{ForgeCraftingUi::passiveCardText(*rite)})
      << "the bound rite has one card, as the forge writes it";
  // The ability may be described by lines, by a text or just by a label. The first one that is not
  // empty is what the card must contain, in this order.
  const std::string first = !ability->lines.empty() ? ability->lines.front()
                            : !ability->text.empty() ? ability->text
                                                     : ability->label;
  EXPECT_NE(card.abilityLines.front().find(first), std::string::npos) << card.abilityLines.front();
  EXPECT_NE(card.abilityLines.front().find(ForgeCraftingUi::passiveName(*rite)), std::string::npos)
      << "the card names its rite: " << card.abilityLines.front();
  EXPECT_TRUE(card.unique);
  EXPECT_FALSE(card.footnote.has_value()) << "a crafted item is no forge material";
}

TEST(ForgeDrawings, TheFireNamesItsStageAndTheRingLightsItsSteps) {
  struct Stage {
    double progress;
    const char* text;
  };
  // One sample for each stage, and the end: at 1 the last text must stay, since the fire keeps
  // burning while the answer is awaited.
  for (const Stage& s : {Stage{0, "The offering melts in the flame..."}, Stage{0.3, "Hammer rings on glowing metal..."},
                         Stage{0.65, "The fire rises. A shape is taking hold..."},
                         Stage{0.92, "White heat. The forge decides..."}, Stage{1, "White heat. The forge decides..."}}) {
    EXPECT_EQ(forgingStageText(s.progress), s.text) << s.progress;
  }
  EXPECT_DOUBLE_EQ(powerRingLit({.group = 0, .fill = 1}), 0);
  // The lit steps are the full groups below this one plus its fill: 3 - 1 + 0.5 = 2.5. Group 0
  // lights nothing whatever its fill, and group 10 is held to 8, giving 7.5.
  EXPECT_DOUBLE_EQ(powerRingLit({.group = 3, .fill = 0.5}), 2.5);
  EXPECT_DOUBLE_EQ(powerRingLit({.group = 10, .fill = 0.5}), 7.5) << "drawn as eight steps";
  EXPECT_EQ(powerRingStepColor(2), QColor(0xFF, 0x8A, 0x3D));
  EXPECT_EQ(powerRingStepColor(3), QColor(0xFF, 0xD9, 0x8A));
  EXPECT_EQ(powerRingStepColor(6), QColor(0x9F, 0xD8, 0xFF));
  EXPECT_EQ(powerRingStepColor(8), QColor(0xC7, 0x9B, 0xFF));
}

// The forge's motions follow its clock: a glide to each new aim, a card
// that replaces another coming in, and an outcome that overshoots a little.
TEST(ForgeDrawings, TheForgesMotionsGlideSwitchAndSettleByTheClock) {
  EXPECT_DOUBLE_EQ(forgeEaseOutCubic(0), 0);
  EXPECT_DOUBLE_EQ(forgeEaseOutCubic(1), 1);
  EXPECT_GT(forgeEaseOutCubic(0.5), 0.5) << "fast, then settling";
  EXPECT_GT(forgeEaseOutBack(0.7), 1.0) << "the outcome overshoots";
  EXPECT_DOUBLE_EQ(forgeEaseOutBack(1), 1);
  // Compared with a tolerance, because the overshooting curve's terms cancel at 0 only up to
  // rounding.
  EXPECT_NEAR(forgeEaseOutBack(0), 0, 1e-12);

  // A tween of 400 ms that stands at 0.12. Aimed at 0.75 at time 1,000, it must arrive at 1,400.
  ForgeTween glow(400, 0.12);
  glow.aim(0.75, 1000);
  // The bounds also test the easing: a straight glide would stand at 0.12 + 0.63 x 0.25 = 0.2775
  // after 100 ms, below the lower bound of 0.3. At 5,000 the value must rest at its aim and not
  // run past it.
  const struct {
    std::int64_t at;
    double low;
    double high;
  } glides[] = {{1000, 0.12, 0.12}, {1100, 0.3, 0.6}, {1399, 0.7, 0.75}, {1400, 0.75, 0.75}, {5000, 0.75, 0.75}};
  for (const auto& g : glides) {
    EXPECT_GE(glow.at(g.at), g.low - 1e-9) << g.at;
    EXPECT_LE(glow.at(g.at), g.high + 1e-9) << g.at;
  }
  EXPECT_TRUE(glow.moving(1200));
  EXPECT_FALSE(glow.moving(1400));
  glow.aim(0.3, 2000);
  glow.aim(0.3, 2100);  // the same aim again changes nothing
  // Had the repeated aim restarted the glide, the painting code could not name its aim on each
  // frame without holding the value back.
  EXPECT_LT(glow.at(2200), 0.75);
  EXPECT_GT(glow.at(2200), 0.3);
  // A new aim mid-way starts from where the value stands, not from the old aim.
  const double midway = glow.at(2100);
  // The value is read before the new aim and again at the same moment after it; equal readings
  // mean that the glow does not jump.
  glow.aim(1.0, 2100);
  EXPECT_NEAR(glow.at(2100), midway, 1e-9);

  // An entrance over 260 ms. show both names the card now standing and returns how far it has come
  // in, so a new key starts a run from 0.
  ForgeEntrance cards(260);
  EXPECT_DOUBLE_EQ(cards.show("cold", 0), 1) << "what the screen opens with is simply there";
  EXPECT_FALSE(cards.running(0));
  EXPECT_DOUBLE_EQ(cards.show("ready", 1000), 0);
  EXPECT_TRUE(cards.running(1100));
  // Halfway in time is halfway in value, 130 / 260, so the entrance itself runs evenly.
  EXPECT_NEAR(cards.show("ready", 1130), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(cards.show("ready", 1260), 1);
  EXPECT_FALSE(cards.running(1260));
}

// The ring's lit runes glow softly: the glow fades out from each rune and an
// unlit ring has none.
TEST(ForgeDrawings, ALitRuneOfTheRingGlowsWithASoftEdge) {
  // Paints the ring afresh and returns the alpha of one pixel straight above the top rune, `past`
  // pixels beyond its edge. Phase 0 keeps the result the same on each run.
  const auto alphaAbove = [](const sim::ForgePower& power, double past) {
    // The ring is drawn into the middle of a larger picture, so its glow has room all round.
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    // The ground must be clear, so that any alpha found was put there by the ring or its glow.
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing, true);
      paintPowerRing(p, QRectF(50, 50, 200, 200), power, 0);
    }
    // The top rune stands on the ring at (150, 150 - radius); its half height is u.
    const double u = 0.075 * 200;
    // With a box of 200, u is 15 and the radius 100 - 15 - 3 = 82. Three pixels past the rune is
    // row 150 - 82 - 15 - 3 = 50, the box's upper edge; twelve past is row 41, outside the box.
    // This geometry repeats that of the drawing and has to change with it.
    const double radius = 100 - u - 3;
    return qAlpha(image.pixel(150, static_cast<int>(std::lround(150 - radius - u - past))));
  };
  // Group 8 with a full fill lights all eight steps, so the top rune is lit whichever step it is.
  const sim::ForgePower lit{.group = 8, .mineralKinds = 1, .fill = 1};
  const int near = alphaAbove(lit, 3);
  const int far = alphaAbove(lit, 12);
  EXPECT_GT(near, 0);
  // An upper bound as well: a solid edge would be near 255 and is no glow.
  EXPECT_LT(near, 200);
  EXPECT_LT(far, near) << "the glow thins away from the rune";
  EXPECT_EQ(alphaAbove({.group = 0, .mineralKinds = 0, .fill = 0}, 3), 0);
}

TEST(ForgeDrawings, TheForgesBlocksCountTheBagNameARiteAndListACost) {
  sim::CatalogBootstrap::ensureLoaded();
  const SwordForging s = swordForging();
  // The bag count adds every row of the class.
  const std::vector<sim::HeadlessInventoryEntry> bag{row(s.templateId, 1), row(9600, 3), row(9600, 4)};
  // 3 + 4 from two rows. A class that is not in the bag counts 0.
  EXPECT_EQ(forgeHeld(bag, 9600), 7);
  EXPECT_EQ(forgeHeld(bag, 9601), 0);
  // A learned rite's tile names it with its tier, then what it does and its land.
  const auto rite = swordRite(s.templateId);
  ASSERT_TRUE(rite.has_value());
  EXPECT_EQ(ForgeKnownRiteTile::title(*rite), ForgeCraftingUi::passiveTitle(*rite) + " (tier " +
                                                  std::to_string(sim::ForgeCrafting::riteGearGroup(*rite)) + ")");
  const std::string sub = ForgeKnownRiteTile::subtitle(*rite);
  // The description and the land are joined by a middle dot; the land itself is left open here, as
  // it depends on which rite was found.
  EXPECT_TRUE(sub.starts_with(ForgeCraftingUi::passiveDescription(*rite) + " \u00B7 ")) << sub;
  EXPECT_TRUE(sub.ends_with(" rite")) << sub;
  // A cost of nothing keeps its gold line; each material adds a line.
  EXPECT_EQ(ForgeCostBlock::height(sim::ForgeCost{}, 300), 22);
  const sim::ForgeCost cost = s.cost;
  const auto lines = static_cast<double>(ForgeCraftingUi::costItems(cost).size());
  ASSERT_GT(lines, 0);
  QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  // Declared after the image, so it is destroyed first; a painter must not outlive what it paints
  // on.
  QPainter p(&image);
  // paint returns the height it used: 22 for the gold line and 24 for each material, so three
  // materials take 94. The held count is 0 for all, which shows that unpaid materials keep their
  // lines.
  EXPECT_EQ(ForgeCostBlock::paint(p, QRectF(0, 0, 300, 200), cost, 0, [](std::int64_t) { return 0; }),
            22 + 24 * lines);
}

// The kit's tab strip, look chip and fills: the cells share the bar's width
// at the strip's height, a fill turns over 200 ms from where it stands, a
// chip names its stat by what it offers, and the known-rite tile comes as a
// picture for the screens drawn on a canvas.
TEST(ForgeDrawings, TheTabsShareTheBarTheFillsTurnInAFifthOfASecondAndTheChipsNameTheirStat) {
  sim::CatalogBootstrap::ensureLoaded();
  // The bar is 50 high but the cells keep the strip's 38. Three cells share 300, so they start at
  // 10, 110 and 210.
  const std::vector<QRectF> cells = ForgeTabStrip::cells(QRectF(10, 20, 300, 50), 3);
  ASSERT_EQ(cells.size(), 3u);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_DOUBLE_EQ(cells[i].height(), 38) << i;
    EXPECT_DOUBLE_EQ(cells[i].width(), 100) << i;
    EXPECT_DOUBLE_EQ(cells[i].left(), 10 + 100 * static_cast<double>(i)) << i;
  }
  // No tabs give no cells; the width is not divided by zero.
  EXPECT_TRUE(ForgeTabStrip::cells(QRectF(0, 0, 300, 38), 0).empty());

  ForgeFillTweens fills;
  // Seen for the first time, a tile starts where its choice stands.
  EXPECT_DOUBLE_EQ(fills.at("a", true, 1000), 1.0);
  // A key not seen before takes its choice at once, 0 here and 1 above, so a screen does not open
  // with all its tiles turning.
  EXPECT_DOUBLE_EQ(fills.at("b", false, 1000), 0.0);
  EXPECT_FALSE(fills.moving(1000));
  // Chosen at 2000: on its way at 2100, there at 2200.
  EXPECT_DOUBLE_EQ(fills.at("b", true, 2000), 0.0);
  // The call at 2,000 both returned the old fill and started the turn; the end at 2,200 is reached
  // exactly, and then nothing moves.
  EXPECT_TRUE(fills.moving(2100));
  const double half = fills.at("b", true, 2100);
  EXPECT_GT(half, 0.0);
  EXPECT_LT(half, 1.0);
  EXPECT_DOUBLE_EQ(fills.at("b", true, 2200), 1.0);
  EXPECT_FALSE(fills.moving(2200));
  // Let go half-way back, it turns from where it stood.
  EXPECT_DOUBLE_EQ(fills.at("a", false, 3000), 1.0);
  // The way back is timed from 3,000, when the changed choice was first passed in, so at 3,100 it
  // is half over in time.
  const double back = fills.at("a", false, 3100);
  EXPECT_GT(back, 0.0);
  EXPECT_LT(back, 1.0);
  EXPECT_EQ(forgeChoiceFill(0), QColor(0x2A, 0x21, 0x1B));
  EXPECT_EQ(forgeChoiceFill(1), QColor(0x3A, 0x2E, 0x24));
  EXPECT_EQ(forgeChoiceFill(7), forgeChoiceFill(1)) << "held to the chosen fill";

  const SwordForging s = swordForging();
  EXPECT_EQ(ForgeLookChip::key(s.templateId), "forge-look-" + std::to_string(s.templateId));
  EXPECT_EQ(ForgeLookChip::statText(s.templateId, true).toStdString(),
            ForgeCraftingUi::forgedStatRange(s.templateId));
  // The flag picks the wording: the rolled range of a forged copy, or the plain stat of the base
  // item.
  EXPECT_EQ(ForgeLookChip::statText(s.templateId, false).toStdString(), ForgeCraftingUi::baseStatLabel(s.templateId));

  // A chip and a strip paint inside their boxes: the rest of the picture stays untouched.
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    ForgeLookChip::paint(p, QRectF(10, 10, ForgeLookChip::kWidth, ForgeLookChip::kHeight), s.templateId, true, true);
    // The strip's box starts at x 150 and holds two cells of 100, so x 200 is the middle of
    // Crucible and x 300 that of Codex. The given height of 60 is not used up: the strip is 38
    // high from y 10, with row 47 its last and the rule in row 48. Tab 1 is chosen, and the fills
    // match it.
    ForgeTabStrip::paint(p, QRectF(150, 10, 200, 60), {QStringLiteral("Crucible"), QStringLiteral("Codex")}, 1,
                         {0.0, 1.0});
  }
  EXPECT_NE(image.pixelColor(12, 50), QColor(Qt::black)) << "the chip's fill";
  EXPECT_EQ(image.pixelColor(120, 150), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(300, 10 + 37), QColor(0xD4, 0xA8, 0x4B)) << "the chosen tab's gold bar";
  EXPECT_NE(image.pixelColor(200, 10 + 37), QColor(0xD4, 0xA8, 0x4B)) << "none under the other";
  EXPECT_EQ(image.pixelColor(300, 10 + 38), QColor(0x6B, 0x53, 0x40)) << "the rule under the strip";
  EXPECT_EQ(image.pixelColor(300, 100), QColor(Qt::black));

  const auto rite = swordRite(s.templateId);
  ASSERT_TRUE(rite.has_value());
  // The picture is 240 wide in screen units and drawn at twice that for sharp display, so both
  // sides come out doubled in pixels.
  const QImage tile = ForgeKnownRiteTile::picture(*rite, 240, 2);
  EXPECT_EQ(tile.size(), QSize(480, static_cast<int>(2 * ForgeKnownRiteTile::kHeight)));
  EXPECT_GT(tile.pixelColor(tile.width() / 2, tile.height() / 2).alpha(), 0) << "the tile's fill";
}

// Boots the whole game view with a solo world for each test, and drives it with real mouse and key
// events. Tests change the hero's bag, gold and codex directly in the world, then act through the
// screen.
class ForgePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<GameView>(dataFolder(), [] {});
    view->resize(1280, 720);
    view->show();
    view->boot();
    // Waits for either ending, so a failed boot is reported with its own text instead of as a
    // timeout. A fatal failure in SetUp also keeps the test's body from running.
    ASSERT_TRUE(waitFor([&] { return view->booted() || view->bootFailed(); }));
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    // The game widget is looked for apart from the boot, as it may join the view a little later.
    ASSERT_TRUE(waitFor([&] { return view->findChild<engine::GameWidget*>(QStringLiteral("game-widget")) != nullptr; }));
    world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  }
  // The living actor of the world, not a copy: rows pushed here are in the bag the screens read.
  // References and iterators into its inventory break when rows are added.
  sim::HeadlessActor& hero() { return *view->worldRoot()->solo().world().actorState(kLocalActorId); }
  QWidget* shown() { return view->topOverlay()->shownPanelWidget(); }
  // An empty rectangle means that the key is not on the screen, and clicking its centre would hit
  // the view's corner unnoticed. The fatal check leaves this helper without a click, while the
  // test runs on.
  void click(QWidget* w, const QRectF& r) {
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(w, Qt::LeftButton, {}, r.center().toPoint());
  }
  std::unique_ptr<GameView> view;
  // Found as a child of the view and owned by it, so it must not be deleted here.
  engine::GameWidget* world = nullptr;
};

// A wand pattern picked in the codex shows its whole price, the element's
// runes last, inside its box and the forge's panel at the window's size.
TEST_F(ForgePlay, ACodexWandPatternShowsItsWholePriceInsideThePanel) {
  const std::vector<std::int64_t> patterns = sim::ForgeCrafting::basePatternsOf("wand", 8);
  ASSERT_FALSE(patterns.empty());
  // Floor 100, tile (92, 97): a place from which Space opens the forge. The change of floor takes
  // time, hence the wait before anything is put into the hero's bag or codex.
  view->worldRoot()->placeHero(100, 92, 97);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  hero().forgeCodex.insert(patterns.front());
  world->setFocus();
  QTest::keyClick(world, Qt::Key_Space);
  // The cast fails both for no panel and for another panel, so this waits for the forge's own
  // screen.
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<HolyForgeScreenView*>(shown()) != nullptr; }, 5000));
  auto* forge = dynamic_cast<HolyForgeScreenView*>(shown());
  click(forge, forge->keyRect("holy-forge-tab-codex"));
  QTest::qWait(100);
  click(forge, forge->keyRect("forge-codex-cell-" + std::to_string(patterns.front())));
  QTest::qWait(100);
  // Paints at once, so the rectangles read next come from a drawing that already has the chosen
  // pattern in it.
  forge->repaint();
  const QRectF panel = forge->keyRect("holy-forge-panel");
  const QRectF box = forge->keyRect("forge-codex-ingredients");
  const QRectF element = forge->keyRect("forge-codex-element-cost");
  ASSERT_FALSE(element.isEmpty()) << "a wand's pattern says what its element adds";
  EXPECT_TRUE(box.contains(element)) << "the element's price stands in the pattern's box";
  EXPECT_TRUE(panel.contains(box)) << "the box stands in the panel";
  keepPicture(view->grab(), "holy-forge-codex-wand.png");
}

// A drag as the mouse makes it: press, a few moves, release.
void drag(QWidget* w, QPointF from, QPointF to) {
  QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
  // Four equal parts; the last move ends on the target itself, so the release happens where the
  // drag already is.
  const QPointF step = (to - from) / 4;
  for (int i = 1; i <= 4; ++i) {
    // A move names no button as its cause but lists the left one as held, which is how a drag
    // differs from plain hovering.
    QMouseEvent move(QEvent::MouseMove, from + step * i, w->mapToGlobal(from + step * i), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
}

// A stack dragged onto the crucible asks how many through the amount dialog
// the stash uses: digits typed, the slider, the step buttons and Enter all
// set the amount that goes in, and there is no button of the forge's own.
TEST_F(ForgePlay, AStackDroppedOnTheCrucibleIsCountedByTheSliderAndTypedDigits) {
  const SwordForging s = swordForging();
  view->worldRoot()->placeHero(100, 92, 97);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  hero().inventory.push_back(row(s.mineral, 14));
  // The new row is the last one. Laying pieces in does not take the row out of the bag, so this
  // index serves for every later drag.
  const auto ore = static_cast<std::int64_t>(hero().inventory.size()) - 1;
  world->setFocus();
  QTest::keyClick(world, Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<HolyForgeScreenView*>(shown()) != nullptr; }, 5000));
  auto* forge = dynamic_cast<HolyForgeScreenView*>(shown());
  QTest::qWait(100);
  // Drops the ore on the basin and leaves the dialog open for the caller to answer. Any slot will
  // do: slot 5 is empty, and the pieces still join the entry that is already there.
  const auto dropOre = [&] {
    drag(forge, forge->satchelTileRect(ore).center(), forge->crucibleSlotRect(5).center());
    QTest::qWait(50);
    ASSERT_FALSE(forge->keyRect("amount-slider-dialog").isEmpty()) << "a stack dropped asks how many";
  };

  // Typed digits make one number: 1 then 0 is ten.
  dropOre();
  // All the dialog's parts must be on the screen under these keys; the clicks further down depend
  // on them.
  for (const char* key : {"amount-slider", "amount-slider-value", "amount-slider-minus", "amount-slider-plus",
                          "amount-slider-cancel", "amount-slider-confirm"}) {
    EXPECT_FALSE(forge->keyRect(key).isEmpty()) << key;
  }
  EXPECT_TRUE(forge->keyRect("holy-forge-amount-max").isEmpty()) << "no Max button beside the slider";
  const QRectF dialog = forge->keyRect("amount-slider-dialog");
  EXPECT_TRUE(dialog.contains(forge->keyRect("amount-slider")));
  // Minus, slider and plus stand in this order from left to right without overlapping.
  EXPECT_LT(forge->keyRect("amount-slider-minus").right(), forge->keyRect("amount-slider").left());
  EXPECT_GT(forge->keyRect("amount-slider-plus").left(), forge->keyRect("amount-slider").right());
  QTest::keyClick(forge, Qt::Key_1);
  QTest::keyClick(forge, Qt::Key_0);
  forge->repaint();
  keepPicture(view->grab(), "holy-forge-amount-typed.png");
  QTest::keyClick(forge, Qt::Key_Return);
  ASSERT_EQ(forge->state().entries().size(), 1u);
  EXPECT_EQ(forge->state().entries()[0].count, 10) << "typed 1 and 0";

  // Six are left to add: a press at the slider's left end is one, the plus button makes it two.
  click(forge, forge->crucibleSlotRect(0));
  // A click on a filled slot takes one piece back, so two clicks bring the 10 to 8.
  click(forge, forge->crucibleSlotRect(0));
  ASSERT_EQ(forge->state().entries()[0].count, 8);
  dropOre();
  const QRectF track = forge->keyRect("amount-slider");
  // One pixel inside the track, since a press on the very edge could miss it.
  const QPoint trackStart(static_cast<int>(track.left()) + 1, track.center().toPoint().y());
  QTest::mouseClick(forge, Qt::LeftButton, {}, trackStart);
  click(forge, forge->keyRect("amount-slider-plus"));
  click(forge, forge->keyRect("amount-slider-confirm"));
  EXPECT_TRUE(forge->keyRect("amount-slider-dialog").isEmpty());
  EXPECT_EQ(forge->state().entries()[0].count, 10) << "8 in, and the slider's 1 and one step more";

  // Typed past the room left, the digits stand for all of it; Cancel adds nothing.
  dropOre();
  // Ten are in and four of the 14 are left, so 9 is more than there is. Here Cancel has to discard
  // it, and in the next round it is cut to 4.
  QTest::keyClick(forge, Qt::Key_9);
  click(forge, forge->keyRect("amount-slider-cancel"));
  EXPECT_EQ(forge->state().entries()[0].count, 10) << "cancelled";
  dropOre();
  QTest::keyClick(forge, Qt::Key_9);
  // Enter on the keypad is another key code than Return, used above; both must confirm.
  QTest::keyClick(forge, Qt::Key_Enter);
  EXPECT_EQ(forge->state().entries()[0].count, 14) << "9 of 4 left is the 4";
}

// A held key repeats: the digits, Backspace and Enter count once (a held 2
// asks for 2, not 22), while the arrows keep stepping as they are held.
TEST_F(ForgePlay, AHeldDigitInTheAmountDialogCountsOnceAndAHeldArrowKeepsStepping) {
  const SwordForging s = swordForging();
  view->worldRoot()->placeHero(100, 92, 97);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  hero().inventory.push_back(row(s.mineral, 14));
  const auto ore = static_cast<std::int64_t>(hero().inventory.size()) - 1;
  world->setFocus();
  QTest::keyClick(world, Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<HolyForgeScreenView*>(shown()) != nullptr; }, 5000));
  auto* forge = dynamic_cast<HolyForgeScreenView*>(shown());
  QTest::qWait(100);
  // Holds a key as a keyboard does: one press, then presses marked as repeats, then one release.
  // The repeats are built by hand because the last argument, the repeat flag, is what the dialog
  // must look at.
  const auto hold = [&](Qt::Key key, const QString& text, int repeats) {
    QTest::keyPress(forge, key);
    for (int i = 0; i < repeats; ++i) {
      QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, text, true);
      QApplication::sendEvent(forge, &repeat);
    }
    QTest::keyRelease(forge, key);
  };
  const auto dropOre = [&] {
    drag(forge, forge->satchelTileRect(ore).center(), forge->crucibleSlotRect(5).center());
    QTest::qWait(50);
    ASSERT_FALSE(forge->keyRect("amount-slider-dialog").isEmpty()) << "a stack dropped asks how many";
  };

  dropOre();
  hold(Qt::Key_2, QStringLiteral("2"), 3);
  // The first press closes the dialog. The repeats that follow reach the forge's screen without it
  // and must not start anything there.
  hold(Qt::Key_Return, QStringLiteral("\r"), 2);
  ASSERT_EQ(forge->state().entries().size(), 1u);
  EXPECT_EQ(forge->state().entries()[0].count, 2) << "a held 2 is 2, not 22 or the whole stack";
  EXPECT_TRUE(forge->keyRect("amount-slider-dialog").isEmpty()) << "a held Enter answers once";

  // A held Backspace takes one digit back; a held right arrow steps on.
  dropOre();
  // 12 pieces are still free at this point, so the 10 stands as typed and is not cut down.
  QTest::keyClick(forge, Qt::Key_1);
  QTest::keyClick(forge, Qt::Key_0);
  // Had each repeat counted, three deletions would have emptied the number instead of leaving 1.
  hold(Qt::Key_Backspace, QString(), 2);
  // One press and three repeats make four steps, from 1 to 5.
  hold(Qt::Key_Right, QString(), 3);
  forge->repaint();
  keepPicture(view->grab(), "holy-forge-amount-held.png");
  QTest::keyClick(forge, Qt::Key_Return);
  EXPECT_EQ(forge->state().entries()[0].count, 2 + 5) << "10, back to 1, then four steps up";
}

// The forging's card below the basin does not shrink the slots: their size
// comes from the column's width alone.
TEST_F(ForgePlay, TheBasinKeepsItsSlotSizeWhileTheForgingCardIsShown) {
  const SwordForging s = swordForging();
  view->worldRoot()->placeHero(100, 92, 97);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  hero().forgeCodex.insert(s.pattern);
  // The hero may own rows already; the materials start at this index.
  const std::size_t first = hero().inventory.size();
  for (auto& r : rowsFor(s.cost, 1)) hero().inventory.push_back(r);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<HolyForgeScreenView*>(shown()) != nullptr; }, 5000));
  auto* forge = dynamic_cast<HolyForgeScreenView*>(shown());
  const QRectF column = forge->keyRect("holy-forge-crucible");
  ASSERT_FALSE(column.isEmpty());
  // Four slots share the column's width less 24, up to 72 each. A column of 300 gives 69; one of
  // 400 would give 94 and is held to 72.
  const double expected = std::min(72.0, (column.width() - 24) / 4);
  EXPECT_DOUBLE_EQ(forge->crucibleSlotRect(0).width(), expected) << "empty";
  for (std::size_t i = first; i < hero().inventory.size(); ++i) {
    QTest::mouseClick(forge, Qt::RightButton, {}, forge->satchelTileRect(static_cast<std::int64_t>(i)).center().toPoint());
  }
  ASSERT_TRUE(forge->state().forging().has_value()) << "forge materials make a forging";
  ASSERT_FALSE(forge->keyRect("holy-forge-forging").isEmpty()) << "its card is shown";
  EXPECT_DOUBLE_EQ(forge->crucibleSlotRect(0).width(), expected) << "with the forging card";
  // The height of slot 11 is compared with the same number as the width of slot 0, so the slots
  // are also square and alike.
  EXPECT_DOUBLE_EQ(forge->crucibleSlotRect(11).height(), expected);
  QTest::qWait(150);
  keepPicture(view->grab(), "holy-forge-basin-with-forging.png");
}

TEST_F(ForgePlay, ASwordIsForgedAtTheCrucibleAndARiteIsBoundIntoItAtTheOccultist) {
  const SwordForging s = swordForging();
  const auto rite = swordRite(s.templateId);
  ASSERT_TRUE(rite.has_value());
  view->worldRoot()->placeHero(100, 92, 97);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  hero().forgeCodex.insert(s.pattern);
  // The rite is learned now, though it is needed at the Occultist; her panel offers what the codex
  // holds.
  hero().forgeCodex.insert(*rite);
  // Enough for the forging, all its retries and the infusion, so gold never becomes the reason for
  // a block.
  hero().gold = 1'000'000;
  const std::size_t first = hero().inventory.size();
  // One more of each material than the price, which makes the leftovers visible after a first
  // success.
  for (auto& r : rowsFor(s.cost, 1)) hero().inventory.push_back(r);
  world->setFocus();
  QTest::keyClick(world, Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<HolyForgeScreenView*>(shown()) != nullptr; }, 5000));
  auto* forge = dynamic_cast<HolyForgeScreenView*>(shown());
  // The materials go in by clicks: a right click lays a whole stack in.
  for (std::size_t i = first; i < hero().inventory.size(); ++i) {
    QTest::mouseClick(forge, Qt::RightButton, {}, forge->satchelTileRect(static_cast<std::int64_t>(i)).center().toPoint());
  }
  ASSERT_EQ(forge->state().entries().size(), hero().inventory.size() - first);
  QTest::qWait(150);
  keepPicture(view->grab(), "holy-forge-craft-card.png");
  EXPECT_FALSE(forge->state().canKindle()) << "no class chosen";
  click(forge, forge->keyRect("forge-craft-class-sword"));
  ASSERT_TRUE(forge->state().forging().has_value());
  ASSERT_TRUE(forge->state().forging()->plan.has_value()) << "the sword chip chooses the class";
  // plan is asserted just above, and the message is built only on failure, so its block is read
  // only when the forging cannot be kindled.
  ASSERT_TRUE(forge->state().canKindle())
      << ForgeCraftingUi::crucibleBlockMessage(*forge->state().forging()->plan->block, &sword());
  QTest::qWait(150);
  keepPicture(view->grab(), "holy-forge-craft-class.png");
  // The painted power ring tells assistive technology the offering's strength.
  auto* ring = forge->findChild<QWidget*>("forge-power-ring");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  // The widget is a stand for assistive technology over a painted ring, so it must lie exactly
  // where the ring is drawn.
  EXPECT_EQ(ring->geometry(), forge->keyRect("forge-power-ring").toRect());
  const std::int64_t steps = forge->state().forging()->power.group;
  EXPECT_GE(steps, 1) << "a tier-one sword's minerals light a step";
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(ring);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Forge strength"));
  EXPECT_EQ(spoken->text(QAccessible::Description), QString::number(steps) + QStringLiteral(" of 8"));
  EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the card below";
  // The base items' chips make the card taller than its column: the wheel
  // over the crucible brings the name field into view.
  for (int i = 0; i < 12 && !forge->nameField()->isVisible(); ++i) {
    // The wheel event has to be aimed at the crucible, as the position decides which column
    // scrolls. A turn of -120 is one notch towards the user; twelve notches at most keep the loop
    // from running on.
    const QPointF at = forge->crucibleSlotRect(0).center();
    QWheelEvent wheel(at, forge->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(forge, &wheel);
    QTest::qWait(60);
  }
  ASSERT_TRUE(forge->nameField()->isVisible()) << "the name field stands in the card";
  // Selects the suggested name, so that typing replaces it instead of adding to it.
  forge->nameField()->selectAll();
  QTest::keyClicks(forge->nameField(), "Dawnsplitter");
  EXPECT_EQ(forge->state().draft().name, "Dawnsplitter");
  QTest::qWait(150);
  keepPicture(view->grab(), "holy-forge-craft-ready.png");
  click(forge, forge->kindleRect());
  ASSERT_TRUE(forge->state().busy());
  // 2.5 s into a forging of 7 s, the fire is still burning and its stage text is on the screen.
  QTest::qWait(2500);
  EXPECT_FALSE(forge->keyRect("holy-forge-forging-stage").isEmpty());
  keepPicture(view->grab(), "holy-forge-forging.png");
  // A forging's answer waits on the world's turn and the forging's own
  // show, which beside a full parallel run took longer than fifteen seconds.
  ASSERT_TRUE(waitFor([&] { return forge->state().outcome().has_value(); }, 60000)) << "the world answers the forging";
  QTest::qWait(200);
  keepPicture(view->grab(), "holy-forge-forged.png");
  // One forging in two fails and burns its offering; the smith tries again with new materials.
  const bool firstTry = forge->state().outcome()->success;
  // Up to eight more tries. At one success in two, all nine fail about once in 512 runs.
  for (int attempt = 0; attempt < 8 && !forge->state().outcome()->success; ++attempt) {
    // What the failed forging left goes back to the satchel first.
    click(forge, forge->emptyRect());
    EXPECT_TRUE(forge->state().entries().empty());
    const std::size_t again = hero().inventory.size();
    // Just the price this time, so a retry leaves nothing in the crucible. The pieces left from
    // the first try stay in the satchel.
    for (auto& r : rowsFor(s.cost, 0)) hero().inventory.push_back(r);
    QTest::qWait(150);
    for (std::size_t i = again; i < hero().inventory.size(); ++i) {
      QTest::mouseClick(forge, Qt::RightButton, {},
                        forge->satchelTileRect(static_cast<std::int64_t>(i)).center().toPoint());
    }
    QTest::qWait(150);
    keepPicture(view->grab(), "holy-forge-retry.png");
    // Nothing was chosen or typed again: the class and the name survive a failed forging, and the
    // blade is looked up by that name below.
    ASSERT_TRUE(forge->state().canKindle());
    click(forge, forge->kindleRect());
    // An outcome may still stand from the try before, so the end of the wait is asked for as well.
    ASSERT_TRUE(waitFor([&] { return !forge->state().busy() && forge->state().outcome().has_value(); }, 60000));
  }
  ASSERT_TRUE(forge->state().outcome()->success) << forge->state().outcome()->message;
  QTest::qWait(200);
  keepPicture(view->grab(), "holy-forge-forged.png");
  const auto blade = std::find_if(hero().inventory.begin(), hero().inventory.end(),
                                  [](const auto& e) { return e.craft && e.craft->name == "Dawnsplitter"; });
  ASSERT_NE(blade, hero().inventory.end()) << forge->state().outcome()->message;
  // Each forging took its price and left one of every material: those are back in the crucible.
  for (const auto& [id, count] : s.cost.items()) {
    std::int64_t back = 0;
    // After a first success the extra piece of each material is back, 1; after a retry, which was
    // laid in without extras, 0.
    for (const auto& e : forge->state().entries()) back += e.itemClassId == id ? e.count : 0;
    EXPECT_EQ(back, firstTry ? 1 : 0) << "item class " << id;
  }
  // Kept as a copy, because the iterator to the blade ends with the next row pushed into the bag.
  const std::string bladeId = *blade->itemInstanceId;
  click(forge, forge->closeRect());
  ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }));

  // E beside the Occultist opens her panel.
  const sim::ForgeCost cost = sim::ForgeCrafting::infusionCostFor(*blade->craft, blade->itemClassId);
  // The price was worked out from the blade beforehand; from this loop on, that iterator must not
  // be used.
  for (const auto& [id, count] : cost.items()) hero().inventory.push_back(row(id, count));
  // Morwen stands four steps south of the forge: the hero walks there.
  world->setFocus();
  // Steps south in short key presses until tile row 101, starting from row 97. Twelve tries bound
  // the loop in case something stands in the way.
  for (int i = 0; i < 12 && hero().tileY() < 101; ++i) {
    QTest::keyPress(world, Qt::Key_Down);
    QTest::qWait(120);
    QTest::keyRelease(world, Qt::Key_Down);
    QTest::qWait(200);
  }
  // One row less than the loop aims for is accepted, as she can be spoken to from there too.
  ASSERT_GE(hero().tileY(), 100) << "the hero walked south, to " << hero().tileX() << "," << hero().tileY();
  QTest::qWait(300);
  QTest::keyClick(world, Qt::Key_E);
  QTest::qWait(600);
  keepPicture(view->grab(), "occultist-talk.png");
  // Her first answer is the binding of rites.
  QTest::keyClick(world, Qt::Key_1);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<OccultistScreenView*>(shown()) != nullptr; }, 5000))
      << "E beside the Occultist and her first answer open her panel";
  auto* occultist = dynamic_cast<OccultistScreenView*>(shown());
  ASSERT_FALSE(occultist->state().craftedRows().empty())
      << std::count_if(hero().inventory.begin(), hero().inventory.end(), [](const auto& e) { return e.craft.has_value(); })
      << " crafted in the world's bag of " << hero().inventory.size();
  QTest::qWait(150);
  keepPicture(view->grab(), "occultist-empty.png");
  // The screen's keys are built from the instance id and the recipe id, so these clicks choose
  // exactly the forged blade and the learned rite.
  click(occultist, occultist->keyRect("forge-infuse-item-" + bladeId));
  click(occultist, occultist->keyRect("forge-rite-" + std::to_string(*rite)));
  QTest::qWait(150);
  keepPicture(view->grab(), "occultist-ready.png");
  ASSERT_FALSE(occultist->state().block().has_value()) << sim::ForgeCosts::blockName(*occultist->state().block());
  click(occultist, occultist->keyRect("forge-infuse-button"));
  // The result line appears once the world has answered, so the bag is not looked at before that.
  ASSERT_TRUE(waitFor([&] { return occultist->state().lastResultLine().has_value(); }, 8000));
  // Searched again by id, since rows were added and the world has changed the bag in the meantime.
  const auto bound = std::find_if(hero().inventory.begin(), hero().inventory.end(),
                                  [&](const auto& e) { return e.itemInstanceId == bladeId; });
  ASSERT_NE(bound, hero().inventory.end());
  ASSERT_TRUE(bound->craft.has_value());
  // The exact list: the chosen rite, once, and nothing else.
  EXPECT_EQ(bound->craft->passives, (std::vector<std::int64_t>{*rite})) << *occultist->state().lastResultLine();
  QTest::qWait(150);
  keepPicture(view->grab(), "occultist-bound.png");
  QTest::keyClick(occultist, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }));
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Widgets and pixmaps need a QApplication, so it is created before any test runs and outlives
  // them all.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
