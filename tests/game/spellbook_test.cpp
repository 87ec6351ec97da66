// The spellbook: what it lists for a class and a level, what a tile and the
// detail pane say, binding and moving slots, its keys, its tile gestures and
// the status line of a cast from the book.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "client/l10n/l10n.h"
#include "client/ui/interface_family.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/spellbook_view.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/spells/spellbook_state.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/world.h"
#include "engine/game/quarry_game.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/spell_balance.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/spell_formulas.h"
#include "sim/progression/progress_curves.h"
#include "sim/progression/skill_allocation.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "support/laid_text_styles.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using engine::KeyEvent;
using engine::KeyEventType;
using engine::LogicalKey;

// A SpellbookState never meets a real game here: it sees a headless hero and a set of ports whose
// answers are plain fields of this fixture. A test sets the class, level and fields, builds its
// own book from ports(), acts on it through keys, taps or calls, then reads the status line, the
// hero's bar and the recorded sends, casts and sounds. gtest makes a new fixture for each test, so
// those records start empty, while the loaded content is shared by the suite.
class Spellbook : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The tests ask the sim's static tables (sim::Spells,
  // sim::SpellUnlocks, sim::SpellBalanceData) and never read through this pointer, which only
  // holds the world for as long as the suite runs.
  static void SetUpTestSuite() {
    // The content pack's balance: unlock levels, costs and cooldowns.
    engine::installQtEngineServices(testsupport::dataFolder());
    content = std::make_unique<SoloWorld>(testsupport::dataFolder());
  }
  // Frees the world when the suite ends, while the program is still running, instead of leaving it
  // to the destruction of statics at exit.
  static void TearDownTestSuite() { content.reset(); }

  // Full health, ample mana and ten empty slots, so a cast or bind is refused only for a reason
  // the test sets up. The bar needs its ten entries from the start, because tests index slots 0 to
  // 9 directly.
  Spellbook() : hero("local", 101, 0, 0) {
    hero.hp = hero.maxHp = 500;
    hero.mana = hero.maxMana = 1000;
    hero.hotbarItemIds.assign(10, std::nullopt);
  }
  // The level is given as experience, the least that reaches it. Only class and experience change:
  // the bar, mana, skills and records stay, so a test may call this again midway to see the same
  // book at another level.
  void at(const char* hunterClass, std::int64_t level) {
    hero.hunterClassId = hunterClass;
    hero.experience = sim::CharacterProgress::experienceForLevel(level);
  }
  // The lambdas hold the fixture's address and read its fields when called, so changing hero,
  // hasTarget or castAnswer after the book is built still takes effect. The earth proficiency port
  // is left unset here; the test that needs it fills it in on its own copy.
  SpellbookState::Ports ports() {
    return SpellbookState::Ports{
        .hero = [this] { return &hero; },
        .cooldownRemaining = [this](std::int64_t id) { return id == coolingId ? coolingLeft : 0.0; },
        .cooldownTotal = [](std::int64_t id) { return sim::Spells::def(id)->cooldownSeconds; },
        .setHotbar =
            [this](const sim::HotbarSlots& slots) {
              // The whole bar is recorded for each send and then applied at once, so the book's
              // next look at the hero already sees the change. The size of this list is how tests
              // prove that a refused action sent nothing.
              sent.push_back(slots);
              hero.hotbarItemIds = slots;
              return true;
            },
        .cast =
            [this](std::int64_t id) {
              // The id is recorded before the answer is given, so a cast that castAnswer refuses
              // is in the list too.
              castIds.push_back(id);
              return castAnswer;
            },
        .hasActiveTarget = [this] { return hasTarget; },
        .targetInRange = [this](std::int64_t range) { return targetTiles <= range; },
        .playUi = [this](const std::string& k) { sounds.push_back(k); },
        .enableAllSpells = [this] { return allSpellsPreference; },
        .pickedBarSlot = [this] { return pickedBarSlot; },
        .letGoBarSlot = [this] { pickedBarSlot.reset(); }};
  }
  static KeyEvent down(LogicalKey key) { return KeyEvent{KeyEventType::down, key, {}}; }

 public:
  static std::unique_ptr<SoloWorld> content;
  // Read and changed by the book through the hero and setHotbar ports, and directly by the tests.
  sim::HeadlessActor hero;
  std::vector<sim::HotbarSlots> sent;
  std::vector<std::int64_t> castIds;
  std::vector<std::string> sounds;
  // What the cast port returns. False stands for a cast the world refuses after the book's own
  // checks let it through.
  bool castAnswer = true;
  bool hasTarget = false;
  // Distance to the target in tiles, compared as at most the spell's range, so a target exactly at
  // the range still counts as reached.
  std::int64_t targetTiles = 0;
  // The one spell that is cooling down; every other id reports 0 seconds left. Setting it to 0
  // therefore ends the cooldown for the spells under test, whatever coolingLeft still holds.
  std::int64_t coolingId = 0;
  double coolingLeft = 0;
  bool allSpellsPreference = false;
  // The action bar's slot picked for the next bind.
  std::optional<int> pickedBarSlot;
};
std::unique_ptr<SoloWorld> Spellbook::content;

// The expected list comes from the sim's own visibility rule, walked in catalog order, so it
// follows the content when spells are added. The comparison is of ordered lists: a missing, extra
// or misplaced spell fails alike.
TEST_F(Spellbook, EverySpellOfTheClassIsListedWithItsLevelCostAndCooldownLockedOnesGreyedWithTheirLevel) {
  at("fireMage", 10);
  SpellbookState book(ports());
  book.open();
  const auto list = book.entries();
  // A level far above any the other tests use, so that the level cannot be what keeps a class
  // spell out of the expected list. The book itself is asked at level 10 and must still list them.
  sim::SpellCharacter fireMage{.hunterClassId = std::string_view("fireMage"), .level = 10000};
  std::vector<std::int64_t> expected;
  for (const sim::SpellDef* d : sim::Spells::all()) {
    if (sim::SpellUnlocks::isVisibleForCharacter(fireMage, d->id)) expected.push_back(d->id);
  }
  std::vector<std::int64_t> listed;
  for (const SpellbookEntry& e : list) listed.push_back(e.id);
  EXPECT_EQ(listed, expected) << "every spell of the class, in the catalog's order";
  ASSERT_FALSE(list.empty());
  bool sawLocked = false;
  bool sawOpen = false;
  for (const SpellbookEntry& e : list) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.unlockLevel, sim::SpellUnlocks::unlockLevelFor(e.id));
    // Strictly greater: a spell that opens at exactly 10 is open for a level-10 hero.
    EXPECT_EQ(e.locked, e.unlockLevel > 10);
    // Allows a cost of 0, which a free spell may have, but no negative cost.
    EXPECT_GT(e.manaCost, -1);
    EXPECT_DOUBLE_EQ(e.cooldownSeconds, sim::Spells::def(e.id)->cooldownSeconds);
    const auto chips = SpellbookState::chipsFor(e, hero.mana);
    // Text and warning flag must sit on the same chip; the right words without the warning do not
    // count.
    const bool opensChip = std::any_of(chips.begin(), chips.end(), [&](const SpellbookChip& c) {
      return c.text == "Opens at level " + std::to_string(e.unlockLevel) && c.warning;
    });
    EXPECT_EQ(opensChip, e.locked);
    sawLocked |= e.locked;
    sawOpen |= !e.locked;
  }
  // Guards the loop above: with only open or only locked spells, half of its checks would prove
  // nothing.
  EXPECT_TRUE(sawLocked && sawOpen) << "a level-10 fire mage has spells of both kinds";
  EXPECT_EQ(book.knownCount(), std::count_if(list.begin(), list.end(), [](const auto& e) { return !e.locked; }));

  // The view draws a tile per spell; a locked tile says the level that opens it.
  SpellbookView view(book, [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
  // The recording canvas keeps the draw commands instead of painting them. Rendering comes first
  // because the tiles and shown texts read below are those of the last frame.
  engine::RecordingCanvas canvas;
  view.render(canvas);
  EXPECT_EQ(view.tiles().size(), list.size());
  const auto& shown = view.shownTexts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Spellbook"), shown.end());
  const auto locked = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.locked; });
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Opens at level " + std::to_string(locked->unlockLevel)),
            shown.end());
}

// A spell a skill node teaches waits for its node as much as for its level:
// the book says which of the two is missing, on the tile, in its chip and
// when a slot key asks to bind it. Perseverance opens at level 5 with its
// node, Leap at 12 with its node.
TEST_F(Spellbook, ASpellASkillNodeTeachesSaysWhetherItWaitsForItsLevelOrItsNode) {
  // The case table spells these levels out in its texts. If the balance moves one of them, the
  // test stops here with the changed number instead of failing later on a sentence.
  ASSERT_EQ(sim::SpellUnlocks::unlockLevelFor(9040), 5);
  ASSERT_EQ(sim::SpellUnlocks::unlockLevelFor(9049), 12);
  ASSERT_EQ(sim::SpellUnlocks::unlockLevelFor(9050), 14);
  // One hero and one spell: the level and the skill nodes the hero has, the line the book must
  // show while the spell is locked, and the status left after pressing the key for slot 1.
  struct Case {
    std::int64_t level;
    std::vector<std::string> nodes;
    std::int64_t spell;
    std::optional<std::string> line;  // none: open
    std::string status;
  };
  // The cases cover both conditions apart and together. Level 30 without nodes has the level for
  // Perseverance (5) and lacks the node; level 8 with the leap node has the node and lacks level
  // 12; level 30 with the node meets both, so there is no line and the key binds.
  const std::vector<Case> cases = {
      {30, {}, 9040, "Opens with its skill node", "Perseverance opens with its skill node"},
      {8, {}, 9049, "Opens at level 12 with its skill node", "Leap opens at level 12 with its skill node"},
      {8, {"leap"}, 9049, "Opens at level 12", "Leap opens at level 12"},
      {30, {"leap"}, 9049, std::nullopt, "Bound Leap to 1"},
      {3, {}, 9050, "Opens at level 14 with its skill node", "Ground Slam opens at level 14 with its skill node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spell) + " at level " + std::to_string(c.level));
    at("axeman", c.level);
    sim::SkillPointMap points;
    // One point in a node is enough for the node to count as taken.
    for (const std::string& node : c.nodes) points.insert_or_assign(node, 1);
    // Replaces the whole allocation, so a node given in one case does not open a spell in the
    // next. The bar is emptied below for the same reason.
    hero.skillPoints = sim::SkillAllocation(points);
    hero.hotbarItemIds.assign(10, std::nullopt);
    SpellbookState book(ports());
    book.open();
    const auto list = book.entries();
    const auto e = std::find_if(list.begin(), list.end(), [&](const SpellbookEntry& x) { return x.id == c.spell; });
    ASSERT_NE(e, list.end());
    // A spell is locked exactly when the case expects a line, whichever of the two conditions is
    // missing.
    EXPECT_EQ(e->locked, c.line.has_value());
    book.select(c.spell);
    SpellbookView view(book, [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
    engine::RecordingCanvas canvas;
    view.render(canvas);
    const auto& shown = view.shownTexts();
    if (c.line) {
      EXPECT_NE(std::find(shown.begin(), shown.end(), *c.line), shown.end()) << "the tile's line";
      const auto chips = SpellbookState::chipsFor(*e, hero.mana);
      EXPECT_TRUE(std::any_of(chips.begin(), chips.end(),
                              [&](const SpellbookChip& chip) { return chip.text == *c.line && chip.warning; }));
    }
    // No tile says a level the hero has reached opens a spell.
    for (std::int64_t below = 1; below <= c.level; ++below) {
      // Whole strings are compared, so "Opens at level 1" is not found inside "Opens at level 12",
      // and a line that goes on with the skill node does not match either. For Perseverance at
      // level 30 this rules out "Opens at level 5", which would hide that only the node is
      // missing.
      EXPECT_EQ(std::find(shown.begin(), shown.end(), "Opens at level " + std::to_string(below)), shown.end()) << below;
    }
    // The key is taken by the book even when the spell is locked and the bind is refused. Digit 1
    // means slot index 0.
    EXPECT_TRUE(book.onKey(down(LogicalKey::digit1)));
    EXPECT_EQ(book.status(), c.status);
    // The spell is in the first slot if and only if it was open, so a refused bind must leave the
    // slot as it was.
    EXPECT_EQ(hero.hotbarItemIds[0] == std::optional<std::int64_t>(c.spell), !c.line.has_value());
  }
}

// The bar's grid in the book shows a potion by its own picture, as the bar
// does, not by the mark of an unknown spell; an id nothing knows keeps it.
TEST_F(Spellbook, APotionOnTheBarShowsItsPictureInTheBooksSlotGrid) {
  at("axeman", 30);
  // Slots are counted from 0, so these two ids stand in the fourth and sixth cells; the other
  // eight stay empty and must show neither picture nor mark.
  hero.hotbarItemIds[3] = 290;   // a greater health potion
  hero.hotbarItemIds[5] = 9999;  // no spell of the catalog
  hero.inventory.push_back(sim::HeadlessInventoryEntry{.itemClassId = 290, .count = 4});
  SpellbookState book(ports());
  book.open();
  SpellbookView view(book, [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
  const SpellbookView::Layout layout = SpellbookView::layoutFor(engine::Rect::fromLTWH(0, 0, 1280, 720));
  // True when an image was drawn wholly inside the cell, with one unit of slack on each side for
  // borders and rounding.
  const auto imageIn = [](const engine::RecordingCanvas& canvas, const engine::Rect& cell) {
    return std::any_of(canvas.commands().begin(), canvas.commands().end(), [&](const auto& c) {
      if (c.op != engine::RecordingCanvas::Op::drawImageRect) return false;
      const engine::Rect r = c.deviceRect();
      return r.left >= cell.left - 1 && r.right <= cell.right + 1 && r.top >= cell.top - 1 &&
             r.bottom <= cell.bottom + 1;
    });
  };
  // The slots whose cell holds the mark.
  const auto marks = [&](const engine::RecordingCanvas& canvas) {
    // A mark is a drawn "*" whose middle lies in a cell. Testing the middle rather than the whole
    // box keeps the result independent of how wide the font sets the character.
    std::set<int> slots;
    for (const auto& c : canvas.commands()) {
      if (c.op != engine::RecordingCanvas::Op::drawText || c.text != "*") continue;
      const engine::Rect r = c.deviceRect();
      const engine::Vector2 middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      for (int i = 0; i < SpellbookState::kSlots; ++i) {
        if (layout.cells[static_cast<std::size_t>(i)].contains(middle)) slots.insert(i);
      }
    }
    return slots;
  };
  // The picture comes from the image cache once it has loaded.
  std::unique_ptr<engine::RecordingCanvas> canvas;
  // Polls by drawing again, each time on a new canvas, so the marks counted afterwards come from
  // the one frame in which the picture was there and not from earlier frames drawn before it had
  // loaded.
  ASSERT_TRUE(testsupport::waitFor([&] {
    canvas = std::make_unique<engine::RecordingCanvas>();
    view.render(*canvas);
    return imageIn(*canvas, layout.cells[3]);
  })) << "the potion's picture in its slot";
  // Equality with a set of one also says that the potion's slot and the empty slots carry no mark.
  EXPECT_EQ(marks(*canvas), std::set<int>{5}) << "only the id nothing knows keeps the mark";
}

// The book is a panel: its title, tiles, chips, description, grid and
// buttons are set in the interface face, never in the HUD's sans face.
TEST_F(Spellbook, EveryTextOfTheBookIsSetInTheInterfaceFace) {
  at("fireMage", 10);
  SpellbookState book(ports());
  book.open();
  // The narrow and the wide layout place their texts differently, so each is drawn and checked on
  // its own; a 600 wide screen gives the narrow one.
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "narrow" : "wide");
    // Collects the text styles laid out while it lives. It is opened before the view is made and
    // anew for each width, so each pass checks only its own texts.
    testing::LaidTextStylesScope styles;
    SpellbookView view(book, [narrow] { return engine::Rect::fromLTWH(0, 0, narrow ? 600 : 1280, 720); });
    engine::RecordingCanvas canvas;
    view.render(canvas);
    std::set<std::string> drawn;
    for (const auto& c : canvas.commands()) {
      if (c.op == engine::RecordingCanvas::Op::drawText) drawn.insert(c.text);
    }
    // Makes sure the frame really holds the book's title and grid heading; an empty frame would
    // pass the checks below without showing anything.
    ASSERT_TRUE(drawn.contains("Spellbook") && drawn.contains("Bind to action bar"));
    std::set<std::string> laid;
    // Two checks close on each other: each laid text must have the interface face, and each drawn
    // text must be among the laid ones. Without the second, a text laid out by another route would
    // escape the font check unnoticed.
    for (const auto& [text, style] : styles.laid()) {
      EXPECT_EQ(style.fontFamily, theme::kCanvasInterfaceFamily) << '"' << text << '"';
      laid.insert(text);
    }
    for (const std::string& text : drawn) EXPECT_TRUE(laid.contains(text)) << '"' << text << "\" laid out elsewhere";
  }
}

TEST_F(Spellbook, WithoutAClassTheBookHoldsOnlyTheSpellsEveryoneHas) {
  at("none", 200);
  // The class name passed to at() is only a placeholder; clearing the field is what makes the hero
  // classless. The high level is kept.
  hero.hunterClassId.reset();
  SpellbookState book(ports());
  std::vector<std::int64_t> listed;
  for (const SpellbookEntry& e : book.entries()) listed.push_back(e.id);
  // Sorted because this test is about which spells are listed, not in what order.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::int64_t>{9001, 9007, 9047}));
}

TEST_F(Spellbook, TheHiddenOpenAllSwitchOpensNothingInAReleaseBuild) {
  at("fireMage", 1);
  allSpellsPreference = true;
  // The second argument is the player's preference and the third says whether this is a
  // development build. Passing both by hand lets either kind of build check both outcomes: the
  // preference counts only when the third is true.
  const sim::SpellCharacter release = spellCharacterOf(hero, true, false);
  EXPECT_FALSE(release.enableAllSpells);
  EXPECT_FALSE(sim::SpellUnlocks::isAvailableForCharacter(release, 9061)) << "another class's spell stays shut";
  const sim::SpellCharacter development = spellCharacterOf(hero, true, true);
  EXPECT_TRUE(sim::SpellUnlocks::isAvailableForCharacter(development, 9061));
  // The book cannot be told which build it is in, so its own list is checked only when the test
  // itself is built for release. The preference is on, and the other class's spell must still be
  // absent.
  if (!kDevelopmentBuild) {
    SpellbookState book(ports());
    const auto list = book.entries();
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& e) { return e.id == 9061; }));
  }
}

// Slots are indexed from 0 in code but named by their keys in the texts: index 2 reads "3" and
// index 9 reads "0". Each step works on the bar the step before left behind, so their order
// matters.
TEST_F(Spellbook, BindingClearingAndMovingSlotsEachSayWhatTheyDid) {
  at("fireMage", 200);
  SpellbookState book(ports());
  book.open();
  book.select(9003);
  ASSERT_TRUE(book.bindToSlot(2));
  EXPECT_EQ(hero.hotbarItemIds[2], 9003);
  EXPECT_EQ(book.status(), "Bound Great Fireball to 3");
  EXPECT_EQ(book.selected().boundSlot, 2);
  // The target slot is empty here, so the move leaves the source empty; what happens to an
  // occupied target is shown by the drag test.
  ASSERT_TRUE(book.moveSlot(2, 9));
  EXPECT_EQ(hero.hotbarItemIds[9], 9003);
  EXPECT_FALSE(hero.hotbarItemIds[2]);
  EXPECT_EQ(book.status(), "Moved slot 3 to 0");
  // The refusal comes before any send, and the spell stays in slot 9 for the clear that follows.
  EXPECT_FALSE(book.moveSlot(9, 9)) << "a slot onto itself is no move";
  ASSERT_TRUE(book.clearBinding());
  EXPECT_EQ(book.status(), "Cleared Great Fireball from 0");
  // Taken before the refused clear, so that the comparison after it counts only what that call
  // sent.
  const std::size_t sends = sent.size();
  EXPECT_FALSE(book.clearBinding());
  EXPECT_EQ(book.status(), "No hotkey bound for Great Fireball");
  EXPECT_EQ(sent.size(), sends) << "nothing was sent";
  // A locked spell is not bound.
  at("fireMage", 1);
  // The same book is used after the level drops: it judges the lock by the hero as it is now, not
  // as it was when the book was opened.
  book.select(9003);
  EXPECT_FALSE(book.bindToSlot(0));
  EXPECT_EQ(book.status(), "Great Fireball opens at level " + std::to_string(sim::SpellUnlocks::unlockLevelFor(9003)));
}

// Clear empties the selected spell's slot; a spell the bar lacks leaves it to
// the slot picked on the action bar, and with neither there is nothing to
// clear and nothing is sent.
TEST_F(Spellbook, ClearEmptiesTheSpellsSlotElseTheSlotPickedOnTheBar) {
  constexpr std::int64_t kLightHealing = 9001;
  constexpr std::int64_t kGreatFireball = 9003;
  // A fire spell the bar does not hold.
  constexpr std::int64_t kUnbound = 9014;
  at("fireMage", 200);
  // Great Fireball stands at index 3, which the texts call 4. Slot index 1 is filled as well, so
  // clearing a picked slot has something to remove.
  const sim::HotbarSlots bar = {kLightHealing, 9007, std::nullopt, kGreatFireball, std::nullopt,
                                std::nullopt,  std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  struct Case {
    const char* what;
    std::int64_t selected;
    // The index picked on the action bar, counted from 0, so 1 is the slot the status calls 2.
    std::optional<int> picked;
    std::string status;
    // The slot emptied, none when nothing changes.
    std::optional<int> emptied;
  };
  const std::vector<Case> cases = {
      {"a bound spell, no pick", kGreatFireball, std::nullopt, "Cleared Great Fireball from 4", 3},
      {"a bound spell wins over a pick", kGreatFireball, 1, "Cleared Great Fireball from 4", 3},
      {"an unbound spell, slot 2 picked", kUnbound, 1, "Cleared slot 2", 1},
      {"an unbound spell, no pick", kUnbound, std::nullopt, "No hotkey bound for " + sim::Spells::def(kUnbound)->name,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hero.hotbarItemIds = bar;
    pickedBarSlot = c.picked;
    sent.clear();
    SpellbookState book(ports());
    book.open();
    book.select(c.selected);
    // Confirms the selection took hold; otherwise the clear would act on the spell selected at
    // opening and the case would test something else.
    ASSERT_EQ(book.selected().id, c.selected);
    EXPECT_EQ(book.clearBinding(), c.emptied.has_value());
    EXPECT_EQ(book.status(), c.status);
    // One send for a slot emptied, none when there was nothing to clear.
    EXPECT_EQ(sent.size(), c.emptied ? 1u : 0u);
    for (int i = 0; i < SpellbookState::kSlots; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // An empty optional equals no index, so in the case without a change every slot is compared
      // with the original bar; otherwise exactly the emptied index must be empty and the rest
      // untouched.
      EXPECT_EQ(hero.hotbarItemIds[at], c.emptied == i ? std::nullopt : bar[at]) << "slot " << i;
    }
    // Leaves out the first case, where there was no pick to spend or keep. The check below would
    // go wrong there: 3 is not equal to none, so it would demand a pick that nobody made.
    if (c.emptied && !c.picked) continue;
    // An emptied pick is spent; a pick Clear did not use stays.
    EXPECT_EQ(pickedBarSlot.has_value(), !(c.emptied == c.picked)) << "the bar's pick";
  }
}

// The binding flow as a player taps it in the book: a spell's tile, maybe a
// slot of the grid, then the Bind button. Bind goes to the slot picked on the
// action bar when there is one (the button names it, and the bind spends the
// pick), else to the first empty slot, else to the first slot; one bind is
// one send, and the line says where the spell went.
TEST_F(Spellbook, TheBindButtonBindsToTheSlotPickedOnTheBarElseTheFirstFree) {
  constexpr std::int64_t kDenyDeath = 9038;
  constexpr std::int64_t kLightHealing = 9001;
  at("necromancer", 30);
  // Deny Death must be open at the hero's level, or the binds below would be refused for the lock
  // and say nothing about slots.
  ASSERT_LE(sim::SpellUnlocks::unlockLevelFor(kDenyDeath), 30);
  // A full bar of other spells, Light Healing on 1.
  const sim::HotbarSlots full = {kLightHealing, 9007, 9047, 9005, 9006, 9018, 9024, 9004, 9056, 9059};
  // The same bar with index 4 free, the only empty slot, so "first free" has one possible answer,
  // named 5.
  sim::HotbarSlots withGap = full;
  withGap[4].reset();
  struct Case {
    const char* what;
    sim::HotbarSlots bar;
    // A grid cell tapped before the Bind button, counted from 0. Such a tap is a bind of its own.
    std::optional<int> tappedCell;
    std::optional<int> picked;
    std::string bindLabel;
    // Where Deny Death stands afterwards, and the status the Bind leaves.
    std::vector<int> denyDeathSlots;
    std::string status;
  };
  // In the first case the tap on cell 7 binds there, which leaves the bar full; Bind then has
  // neither a pick nor a free slot and falls back to index 0. The spell ends in both slots, since
  // a second bind does not take away the first. In the last case the pick, index 2, wins although
  // the bar is full.
  const std::vector<Case> cases = {
      {"slot 8 tapped, then Bind", full, 7, std::nullopt, "Bind", {0, 7}, "Bound Deny Death to 1"},
      {"full bar, Bind alone", full, std::nullopt, std::nullopt, "Bind", {0}, "Bound Deny Death to 1"},
      {"a free slot, Bind alone", withGap, std::nullopt, std::nullopt, "Bind", {4}, "Bound Deny Death to 5"},
      {"slot 3 picked on the bar", full, std::nullopt, 2, "Bind 3", {2}, "Bound Deny Death to 3"},
  };
  // The tap events need a game to be built with; the book and its view are driven directly and not
  // through it.
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  const engine::Rect screen = engine::Rect::fromLTWH(0, 0, 1280, 720);
  const SpellbookView::Layout layout = SpellbookView::layoutFor(screen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hero.hotbarItemIds = c.bar;
    pickedBarSlot = c.picked;
    sent.clear();
    SpellbookState book(ports());
    book.open();
    SpellbookView view(book, [screen] { return screen; });
    // A tap is a press and a release at the same point with the same pointer id, and the view gets
    // both.
    const auto tap = [&](engine::Vector2 at) {
      engine::TapDownEvent down(1, game, engine::TapDownDetails{.globalPosition = at});
      view.onTapDown(down);
      engine::TapUpEvent up(1, game, engine::TapUpDetails{.globalPosition = at});
      view.onTapUp(up);
    };
    const auto centre = [](const engine::Rect& r) {
      return engine::Vector2((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // The first frame gives the view its tiles; their rectangles tell where to tap for the spell.
    engine::RecordingCanvas first;
    view.render(first);
    const auto tile = std::find_if(view.tiles().begin(), view.tiles().end(),
                                   [&](const auto& t) { return t.first == kDenyDeath; });
    ASSERT_NE(tile, view.tiles().end()) << "Deny Death has a tile";
    tap(centre(tile->second));
    ASSERT_EQ(book.selectedId(), kDenyDeath);
    // The grid tap binds straight away, before the button is touched, and its own status is
    // checked here because the Bind below overwrites it.
    if (c.tappedCell) {
      tap(centre(layout.cells[static_cast<std::size_t>(*c.tappedCell)]));
      EXPECT_EQ(book.status(), "Bound Deny Death to " + SpellbookState::hotkeyLabel(*c.tappedCell));
    }
    // Drawn again after the taps, so the button's label and the grid's borders show the present
    // selection, bar and pick.
    engine::RecordingCanvas before;
    view.render(before);
    const auto& shown = view.shownTexts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.bindLabel), shown.end()) << "the button reads " << c.bindLabel;
    // The grid marks with the strong border the cells holding the spell and
    // the slot picked on the bar, and no other.
    for (int i = 0; i < SpellbookState::kSlots; ++i) {
      const engine::Rect cell = layout.cells[static_cast<std::size_t>(i)];
      // The strong border is a stroked rectangle two units wide lying exactly on the cell; any
      // other rectangle around or inside the cell is ignored.
      const bool strong = std::any_of(before.commands().begin(), before.commands().end(), [&](const auto& d) {
        return d.op == engine::RecordingCanvas::Op::drawRect && d.rect == cell &&
               d.paint.style == engine::PaintingStyle::stroke && d.paint.strokeWidth == 2;
      });
      const bool holdsIt = hero.hotbarItemIds[static_cast<std::size_t>(i)] == kDenyDeath;
      EXPECT_EQ(strong, holdsIt || c.picked == i) << "cell " << i;
    }
    // Counted only now, because a tapped cell has already sent the bar once. The difference at the
    // end is what the Bind button alone sent.
    const std::size_t sendsBefore = sent.size();
    const sim::HotbarSlots barBefore = hero.hotbarItemIds;
    tap(centre(layout.buttons[1]));
    EXPECT_EQ(book.status(), c.status);
    std::vector<int> denyDeathSlots;
    for (int i = 0; i < SpellbookState::kSlots; ++i) {
      // Collects each slot that holds the spell, so a copy left in or added to a wrong slot shows
      // up as well as a missing one.
      if (hero.hotbarItemIds[static_cast<std::size_t>(i)] == kDenyDeath) denyDeathSlots.push_back(i);
    }
    EXPECT_EQ(denyDeathSlots, c.denyDeathSlots) << "Deny Death stands where it was bound";
    // Every other slot keeps its spell.
    for (int i = 0; i < SpellbookState::kSlots; ++i) {
      // Slots where the spell is meant to stand are skipped; the others must still hold what the
      // case's bar began with, including the one that was tapped past.
      if (std::find(c.denyDeathSlots.begin(), c.denyDeathSlots.end(), i) != c.denyDeathSlots.end()) continue;
      EXPECT_EQ(hero.hotbarItemIds[static_cast<std::size_t>(i)], c.bar[static_cast<std::size_t>(i)]) << "slot " << i;
    }
    const bool bindChangedTheBar = hero.hotbarItemIds != barBefore;
    EXPECT_TRUE(bindChangedTheBar);
    EXPECT_EQ(sent.size() - sendsBefore, 1u) << "one bind, one send";
    EXPECT_FALSE(pickedBarSlot) << "a bind spends the bar's pick";
  }
}

// Every button of the book and every slot of its grid clicks when tapped,
// before what it does (a cast or a bind may add its own sound after).
TEST_F(Spellbook, EachButtonAndSlotOfTheGridClicksBeforeItActs) {
  at("fireMage", 200);
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  const engine::Rect screen = engine::Rect::fromLTWH(0, 0, 1280, 720);
  const SpellbookView::Layout layout = SpellbookView::layoutFor(screen);
  struct Case {
    const char* what;
    engine::Rect box;
    // What the tap did besides the click.
    std::string status;
  };
  // No tile is tapped first, so the buttons act on the spell selected when the book opens, Light
  // Healing. Clear finds nothing to clear, and it must click all the same.
  const std::vector<Case> cases = {
      {"Cast", layout.buttons[0], "Cast Light Healing"},
      {"Bind", layout.buttons[1], "Bound Light Healing to 1"},
      {"Clear", layout.buttons[2], "No hotkey bound for Light Healing"},
      {"slot 5 of the grid", layout.cells[4], "Bound Light Healing to 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty bar for each case is what makes Bind land on 1 and Clear find no binding; a
    // leftover from the case before would change both texts.
    hero.hotbarItemIds.assign(10, std::nullopt);
    sounds.clear();
    SpellbookState book(ports());
    book.open();
    SpellbookView view(book, [screen] { return screen; });
    engine::RecordingCanvas canvas;
    view.render(canvas);
    const engine::Vector2 at((c.box.left + c.box.right) / 2, (c.box.top + c.box.bottom) / 2);
    engine::TapDownEvent down(1, game, engine::TapDownDetails{.globalPosition = at});
    view.onTapDown(down);
    engine::TapUpEvent up(1, game, engine::TapUpDetails{.globalPosition = at});
    view.onTapUp(up);
    EXPECT_EQ(book.status(), c.status);
    ASSERT_FALSE(sounds.empty()) << "the tap made no sound";
    // The first sound must be the click. Further sounds are allowed after it, which is why the
    // list is not compared as a whole.
    EXPECT_EQ(sounds.front(), "ui/click");
  }
}

TEST_F(Spellbook, ASlotDraggedOntoAnotherSwapsWithItAndOntoItselfOrNowhereMovesNothing) {
  at("fireMage", 200);
  SpellbookState book(ports());
  book.open();
  // Two filled slots, so the drop has to exchange them: index 1 ends with the spell of index 4 and
  // the other way round.
  hero.hotbarItemIds[1] = 9003;
  hero.hotbarItemIds[4] = 9001;
  EXPECT_FALSE(book.beginSlotDrag(0)) << "an empty slot is not picked up";
  EXPECT_FALSE(book.draggedSlot());
  ASSERT_TRUE(book.beginSlotDrag(1));
  EXPECT_EQ(sounds.back(), "ui/drag_item");
  // Hovering the slot the drag began on leaves no hover at all, so a release there has no target
  // and moves nothing.
  book.hoverSlotDrag(1);
  EXPECT_FALSE(book.dragHoverSlot()) << "its own slot does not take the drop";
  book.hoverSlotDrag(4);
  EXPECT_EQ(book.dragHoverSlot(), 4);
  ASSERT_TRUE(book.dropSlotDrag());
  EXPECT_EQ(hero.hotbarItemIds[4], 9003);
  EXPECT_EQ(hero.hotbarItemIds[1], 9001);
  EXPECT_EQ(sounds.back(), "ui/drop_item_slot");
  EXPECT_EQ(book.status(), "Moved slot 2 to 5");
  EXPECT_FALSE(book.draggedSlot());
  // Let go over itself, outside the grid, or after the book closed: nothing moves.
  const std::size_t sends = sent.size();
  // Three ways to let go without a move, each starting from the same filled slot. The send count
  // taken above must not change through any of them.
  ASSERT_TRUE(book.beginSlotDrag(4));
  book.hoverSlotDrag(4);
  EXPECT_FALSE(book.dropSlotDrag());
  ASSERT_TRUE(book.beginSlotDrag(4));
  book.hoverSlotDrag(7);
  // Leaving the grid clears the hover of slot 7; if the last cell were remembered, the release
  // outside would still move the spell there.
  book.hoverSlotDrag(std::nullopt);
  EXPECT_FALSE(book.dropSlotDrag());
  ASSERT_TRUE(book.beginSlotDrag(4));
  book.hoverSlotDrag(7);
  // Closing ends the drag together with its hover, so the late drop finds nothing to move even
  // though slot 7 was under the pointer.
  book.close();
  EXPECT_FALSE(book.draggedSlot());
  EXPECT_FALSE(book.dropSlotDrag());
  EXPECT_EQ(sent.size(), sends);
}

// A slot dragged in one quick sweep lands on the cell under the pointer, not
// on the cell the sweep's last step would reach again from there.
TEST_F(Spellbook, ADraggedSlotHoversAndDropsOnTheCellUnderThePointer) {
  at("fireMage", 200);
  hero.hotbarItemIds[0] = 9001;
  engine::QuarryGame game(std::make_shared<engine::CameraComponent>(), std::make_shared<engine::World>());
  const engine::Rect screen = engine::Rect::fromLTWH(0, 0, 1280, 720);
  const SpellbookView::Layout layout = SpellbookView::layoutFor(screen);
  const auto centre = [&](int i) {
    const engine::Rect& c = layout.cells[static_cast<std::size_t>(i)];
    return engine::Vector2((c.left + c.right) / 2, (c.top + c.bottom) / 2);
  };
  // The cells the pointer visits in turn, counted from 0, and the one the spell must end in, which
  // is the last of them.
  struct Case {
    const char* what;
    // The pointer's steps after the press on slot 1, each from the last.
    std::vector<int> over;
    int lands;
  };
  for (const Case& c : {Case{"one sweep to slot 4", {3}, 3}, Case{"two steps to slot 6", {2, 5}, 5},
                        Case{"a cell at a time to slot 3", {1, 2}, 2}}) {
    SCOPED_TRACE(c.what);
    hero.hotbarItemIds.assign(10, std::nullopt);
    hero.hotbarItemIds[0] = 9001;
    SpellbookState book(ports());
    book.open();
    SpellbookView view(book, [screen] { return screen; });
    engine::RecordingCanvas canvas;
    view.render(canvas);
    engine::DragStartEvent start(1, game, engine::DragStartDetails{.globalPosition = centre(0)});
    view.onDragStart(start);
    ASSERT_EQ(book.draggedSlot(), 0);
    engine::Vector2 last = centre(0);
    for (const int cell : c.over) {
      // The event carries both the pointer's position and the step from the last one. The position
      // already includes the step: in the sweep from cell 0 to cell 3, adding the step again would
      // point three cells further on.
      const engine::Vector2 now = centre(cell);
      engine::DragUpdateEvent update(1, game, engine::DragUpdateDetails{.globalPosition = now, .delta = now - last});
      view.onDragUpdate(update);
      EXPECT_EQ(book.dragHoverSlot(), cell) << "the hovered cell is not the one under the pointer";
      last = now;
    }
    // The end of the drag carries no position here, so the drop has to go to the cell hovered
    // last.
    engine::DragEndEvent end(1, engine::DragEndDetails{});
    view.onDragEnd(end);
    EXPECT_EQ(hero.hotbarItemIds[static_cast<std::size_t>(c.lands)], 9001);
    // The drop is a move into an empty slot, so the slot the drag began on must be empty
    // afterwards and not keep a copy.
    EXPECT_EQ(hero.hotbarItemIds[0], std::nullopt);
  }
}

TEST_F(Spellbook, WhileOpenItsKeysBindSelectAndCastAndGoNoFurther) {
  at("fireMage", 200);
  SpellbookState book(ports());
  // The answer says whether the key was used up. A closed book must return false, so that the
  // digit stays free for whatever else listens to it.
  EXPECT_FALSE(book.onKey(down(LogicalKey::digit3))) << "a closed book takes no key";
  book.open();
  // Opening selects a spell by itself, here the first of the list, so keys work without a tap on a
  // tile first.
  EXPECT_EQ(book.selectedId(), 9001);
  EXPECT_TRUE(book.onKey(down(LogicalKey::digit3)));
  EXPECT_EQ(hero.hotbarItemIds[2], 9001) << "3 binds to the third slot";
  const auto list = book.entries();
  // Starts on the first entry, so one step up must go round to the last, and one step down from
  // there must come back to the first.
  EXPECT_TRUE(book.onKey(down(LogicalKey::arrowUp)));
  EXPECT_EQ(book.selectedId(), list.back().id) << "up from the first wraps to the last";
  EXPECT_TRUE(book.onKey(down(LogicalKey::arrowDown)));
  EXPECT_EQ(book.selectedId(), list.front().id);
  EXPECT_TRUE(book.onKey(down(LogicalKey::keyC)));
  EXPECT_EQ(castIds, std::vector<std::int64_t>{list.front().id});
  // False while the book is open: a key it has no use for is passed on, so the hero can still
  // walk.
  EXPECT_FALSE(book.onKey(down(LogicalKey::keyW))) << "other keys walk on";
  // Escape closes the book and counts as used, so nothing behind the book reacts to the same
  // press.
  EXPECT_TRUE(book.onKey(down(LogicalKey::escape)));
  EXPECT_FALSE(book.isOpen());
}

TEST_F(Spellbook, AHeldTileBindsAReleaseSelectsAndTwoQuickReleasesCast) {
  at("fireMage", 200);
  SpellbookState book(ports());
  book.open();
  book.tilePressed(9003);
  // Just over the second that makes a hold. The bind is the hold's whole effect: the release after
  // it neither casts nor counts as the first of a quick pair.
  book.update(1.01);
  book.tileReleased(9003);
  EXPECT_EQ(hero.hotbarItemIds[0], 9003) << "held a second: bound to the first empty slot";
  EXPECT_TRUE(castIds.empty());
  book.tilePressed(9003);
  book.update(0.1);
  // Comes only 0.1 s after the release that ended the hold and still casts nothing, because that
  // earlier release belonged to the bind. This one selects the spell and starts the count for a
  // quick pair.
  book.tileReleased(9003);
  EXPECT_EQ(book.selectedId(), 9003);
  EXPECT_TRUE(castIds.empty());
  book.update(0.1);
  book.tilePressed(9003);
  // Also 0.1 s after the release before it, well inside 280 ms, and this time the earlier one was
  // a plain release, so the pair casts.
  book.tileReleased(9003);
  EXPECT_EQ(castIds, std::vector<std::int64_t>{9003}) << "a second release within 280 ms casts";
  // Releases farther apart only select.
  book.tilePressed(9003);
  // No time has passed since the release that cast, and still no second cast follows: a release
  // that ended a pair does not begin the next one.
  book.tileReleased(9003);
  // 300 ms, just past the 280 ms limit, so the next release is a first one again and the count of
  // casts stays at one.
  book.update(0.3);
  book.tilePressed(9003);
  book.tileReleased(9003);
  EXPECT_EQ(castIds.size(), 1u);
}

TEST_F(Spellbook, ACastFromTheBookSaysWhyItCannotGo) {
  at("fireMage", 200);
  SpellbookState book(ports());
  book.open();
  // Each case changes one thing through arrange and names the sentence that must follow; the last
  // one changes nothing and the cast goes out.
  struct Case {
    std::int64_t spellId;
    std::function<void(Spellbook&)> arrange;
    std::string status;
  };
  // The mana text takes its number from the catalog, so a change of the spell's cost does not
  // break the case.
  const sim::SpellDef* ball = sim::Spells::def(9003);
  // The rounding goes up: 2.2 seconds left reads as 3, so the book never promises a spell too
  // early. Spell 9014 needs a target and 9003 does not, which is why the target cases use the
  // first. A refused Light Healing on a hero with 500 of 500 health gets a reason of its own,
  // while a refused fireball gets the general one.
  const std::vector<Case> cases = {
      {9003, [](Spellbook& t) { t.hero.hp = 0; }, "Cannot cast while dead"},
      {9003,
       [](Spellbook& t) {
         t.coolingId = 9003;
         t.coolingLeft = 2.2;
       },
       "Great Fireball ready in 3s"},
      {9003, [](Spellbook& t) { t.hero.mana = 0; }, "Not enough mana (" + std::to_string(ball->manaCost) + " needed)"},
      {9014, [](Spellbook&) {}, "Select a target first"},
      {9014,
       [](Spellbook& t) {
         t.hasTarget = true;
         t.targetTiles = 99;
       },
       "Target out of range"},
      {9001, [](Spellbook& t) { t.castAnswer = false; }, "Already at full health"},
      {9003, [](Spellbook& t) { t.castAnswer = false; }, "Could not cast Great Fireball"},
      {9003, [](Spellbook&) {}, "Cast Great Fireball"},
  };
  // One book serves the whole table, so the fixture is put back to a state that allows a cast
  // before each case. coolingLeft keeps its 2.2, but with coolingId at 0 the port reports no
  // cooldown for these spells.
  for (const Case& c : cases) {
    hero.hp = 500;
    hero.mana = 1000;
    coolingId = 0;
    hasTarget = false;
    targetTiles = 0;
    castAnswer = true;
    c.arrange(*this);
    book.select(c.spellId);
    (void)book.castSelected();
    // Only the sentence is compared; the returned value is dropped on purpose, as the table holds
    // accepted and refused casts alike.
    EXPECT_EQ(book.status(), c.status) << c.spellId;
  }
}

// The first part pins the English sentences, the second runs each spell of the catalog through the
// German table. A new spell whose sentence has no German entry fails here by its id.
TEST_F(Spellbook, EachSpellSaysWhatItDoesInItsOwnSentenceInThePlayersLanguage) {
  const sim::SpellDef* hail = sim::Spells::def(sim::spell_ids::hailstorm);
  ASSERT_NE(hail, nullptr);
  // The seconds are rounded to a whole number as the description does it, so a duration of 9.6
  // would read as 10.
  EXPECT_EQ(SpellbookState::descriptionFor(*hail),
            "Create a hailstorm that freezes enemies for " +
                std::to_string(static_cast<std::int64_t>(std::llround(hail->buffDurationSeconds))) + " seconds.");
  EXPECT_EQ(SpellbookState::descriptionFor(*sim::Spells::def(9014)), "Strike a target with fire and set them ablaze.");
  EXPECT_EQ(SpellbookState::descriptionFor(*sim::Spells::def(9003)), "Attack an area.")
      << "a spell with no sentence of its own says what its kind does";
  // Every sentence reads in each language: German here, from its table.
  std::ifstream file(std::filesystem::path(testsupport::dataFolder()) / "assets/l10n/de.json");
  ASSERT_TRUE(file.good());
  const nlohmann::json table = nlohmann::json::parse(file);
  L10nTable german;
  for (const auto& [key, value] : table.items()) {
    german.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
  }
  // Installs the language for the whole process, not just this test; English is put back at the
  // end, since other tests compare English texts.
  L10n::install(QStringLiteral("de"), german);
  for (const sim::SpellDef* def : sim::Spells::all()) {
    const std::string english = SpellbookState::descriptionFor(*def);
    const std::string shown = L10n::render(QString::fromStdString(english)).toStdString();
    // A text without a translation comes back unchanged, so being different from the English is
    // the proof that an entry was found.
    EXPECT_NE(shown, english) << def->id << " " << english;
    // Applies only to sentences that name their duration: the rounded number and the word
    // "seconds" must both be in the English. The number is filled in at run time, so a translation
    // that dropped its placeholder would lose it.
    if (english.find(std::to_string(static_cast<std::int64_t>(std::llround(def->buffDurationSeconds)))) !=
            std::string::npos &&
        english.find("seconds") != std::string::npos) {
      EXPECT_NE(shown.find(std::to_string(static_cast<std::int64_t>(std::llround(def->buffDurationSeconds)))),
                std::string::npos)
          << "the filled number stays in the translation: " << shown;
    }
  }
  // An empty table with "en" makes texts come back in English for the tests that run after this
  // one in the same process.
  L10n::install(QStringLiteral("en"), {});
}

TEST_F(Spellbook, ALongDescriptionWrapsWithinThePaneAndTheChipsFollowItsLastLine) {
  at("archer", 40);
  SpellbookState book(ports());
  book.open();
  constexpr std::int64_t kFinalTrap = 9072;
  book.select(kFinalTrap);
  const sim::SpellDef* trap = sim::Spells::def(kFinalTrap);
  ASSERT_NE(trap, nullptr);
  const std::string description = SpellbookState::descriptionFor(*trap);
  ASSERT_GT(description.size(), 150u) << "a sentence longer than one line of the pane";
  // Two screen sizes, because the lines break at different words when the pane changes; the
  // smaller one also leaves less height between the text and the slot grid.
  for (const engine::Rect view : {engine::Rect::fromLTWH(0, 0, 1280, 720), engine::Rect::fromLTWH(0, 0, 1100, 630)}) {
    SCOPED_TRACE(view.width());
    SpellbookView bookView(book, [view] { return view; });
    engine::RecordingCanvas canvas;
    bookView.render(canvas);
    const SpellbookView::Layout layout = SpellbookView::layoutFor(view);
    // The description's lines, in order: every word of it, none past the pane's edge.
    std::string joined;
    std::string lastLine;
    double lastTop = -100;
    double lastBottom = 0;
    std::optional<double> chipTop;
    // The draws are walked in the order they were made, which is what lets the lines be joined
    // back into the sentence and compared from top to bottom.
    for (const auto& c : canvas.draws()) {
      if (c.op != engine::RecordingCanvas::Op::drawText || !c.rect.overlaps(layout.detail)) continue;
      // Each line is drawn more than once in a row with the same text; only the first is counted,
      // or the joined text would hold it twice.
      if (c.text == lastLine) continue;  // a line's rim, drawn with it
      // The lines start beside the spell's picture, as far in as the chips' row.
      const bool atLineStart = std::abs(c.rect.left - (layout.detail.left + 64 + 10)) <= 1.5;
      // A piece of text counts as a line of the description if it starts at the line edge and
      // occurs in the description. The chips' row starts at the same edge, but a chip's words are
      // not part of the sentence.
      if (atLineStart && description.find(c.text) != std::string::npos) {
        lastLine = c.text;
        EXPECT_LE(c.rect.right, layout.detail.right + 0.5) << c.text;
        // lastTop starts at -100, so the first line passes; after that each line must begin at
        // least 10 units below the one before, which rules out overlapping lines.
        EXPECT_GE(c.rect.top, lastTop + 10) << "each line under the one before";
        lastTop = c.rect.top;
        lastBottom = c.rect.bottom;
        // Lines are joined by single spaces, as the wrap takes the space at a break. Equality with
        // the full sentence then shows that no word was lost, doubled or cut short.
        joined += (joined.empty() ? "" : " ") + c.text;
      } else if (c.text == "Mana " + std::to_string(trap->manaCost) && !chipTop) {
        // Only the first mana chip is kept, so a second drawing of the same text does not move the
        // measured top.
        chipTop = c.rect.top;
      }
    }
    EXPECT_EQ(joined, description);
    ASSERT_TRUE(chipTop.has_value());
    EXPECT_GT(*chipTop, lastBottom) << "the chips start under the description";
    EXPECT_LT(*chipTop + 20, layout.grid.top - 20) << "and above the slot grid's heading";
  }
}

TEST_F(Spellbook, AnAttackShowsTheRollTheWorldDrawsItsDamageFromAtTheHerosLevel) {
  // Asks the book for its entries afresh on each call, so it sees the hero's present class and
  // level. A spell that is not listed gives a default entry with no values in it.
  const auto entryOf = [](const SpellbookState& book, std::int64_t id) {
    for (const SpellbookEntry& e : book.entries()) {
      if (e.id == id) return e;
    }
    return SpellbookEntry{};
  };
  SpellbookState book(ports());
  at("fireMage", 20);
  const SpellbookEntry low = entryOf(book, 9014);
  ASSERT_TRUE(low.baseDamage) << "the content's heavy fire missile has a damage curve";
  const sim::SpellBalanceEntry* row = sim::SpellBalanceData::entryFor(9014);
  ASSERT_NE(row, nullptr);
  // The expected roll comes from the sim's own formula at level 20, so the test holds the book to
  // what the world uses and not to fixed numbers that a balance change would outdate.
  const sim::DamageRange world = sim::SpellFormulas::ordinarySpellExpectedRangeForEntry(*row, 20, 0);
  EXPECT_EQ(low.baseDamage->first, world.min);
  EXPECT_EQ(low.baseDamage->second, world.max);
  const auto chips = SpellbookState::chipsFor(low, 1000);
  // The chip is compared as a whole, so besides the text its other fields must have their
  // defaults: it carries no warning.
  EXPECT_NE(std::find(chips.begin(), chips.end(),
                      SpellbookChip{"Damage " + std::to_string(world.min) + "-" + std::to_string(world.max)}),
            chips.end());
  at("fireMage", 200);
  // The same book after the hero's level went from 20 to 200; the entry is worked out again and
  // not kept from the first call.
  const SpellbookEntry high = entryOf(book, 9014);
  ASSERT_TRUE(high.baseDamage);
  EXPECT_GT(high.baseDamage->second, low.baseDamage->second) << "the roll grows with the level";
  // A heal and a shield show no damage.
  EXPECT_FALSE(entryOf(book, 9001).baseDamage);
  EXPECT_FALSE(entryOf(book, 9031).baseDamage);
}

TEST_F(Spellbook, TheBladeAndTheHeelShotShowTheHerosDamageAndAChainWhatItsLastLinkTakes) {
  const auto entryOf = [](const SpellbookState& book, std::int64_t id) {
    for (const SpellbookEntry& e : book.entries()) {
      if (e.id == id) return e;
    }
    return SpellbookEntry{};
  };
  // Looks for a chip by its text alone and leaves its warning flag out.
  const auto shows = [](const SpellbookEntry& e, const std::string& text) {
    const auto chips = SpellbookState::chipsFor(e, 100000);
    return std::any_of(chips.begin(), chips.end(), [&](const SpellbookChip& c) { return c.text == text; });
  };
  SpellbookState book(ports());
  // The blade: a heavy magic missile's roll, stronger with the dagger skill.
  at("stalker", 60);
  const SpellbookEntry blade = entryOf(book, 9046);
  // A missing spell would come back as a default entry, so the id is checked first and the later
  // checks are known to speak of the blade.
  ASSERT_EQ(blade.id, 9046) << "a stalker knows the thrown blade";
  ASSERT_TRUE(blade.baseDamage);
  // Only the level is given, so the other inputs are at their defaults: the roll of a stalker
  // without dagger training.
  const sim::DamageRange untrained = ClientSpellFormulas::shurikenThrowDamageRange({.level = 60});
  EXPECT_EQ(*blade.baseDamage, std::pair(untrained.min, untrained.max));
  EXPECT_TRUE(shows(blade, "Damage " + std::to_string(untrained.min) + "-" + std::to_string(untrained.max)));
  // The skill is raised on the hero after the book was built and must show in the next entry,
  // since the book reads the hero's skills each time.
  hero.combatSkills.setLevel(sim::CombatSkill::dagger, 30);
  const SpellbookEntry trained = entryOf(book, 9046);
  ASSERT_TRUE(trained.baseDamage);
  EXPECT_GT(trained.baseDamage->second, blade.baseDamage->second) << "the dagger skill throws harder";
  // The heel shot needs a bow in the hand: without one it shows no damage.
  at("archer", 60);
  // The hero was never given a weapon, so this is the case without a bow. The spell is still
  // listed; only its damage is left out.
  const SpellbookEntry heel = entryOf(book, 9048);
  ASSERT_EQ(heel.id, 9048) << "an archer knows the heel shot";
  EXPECT_FALSE(heel.baseDamage) << "no bow, no shot";
  // A chain says how much of its blow its last link takes.
  at("energyMage", 150);
  const SpellbookEntry chain = entryOf(book, 9008);
  ASSERT_EQ(chain.id, 9008);
  // The share is worked out from the chain's own number of jumps and rounded to whole percent: a
  // falloff of 0.512 would read "Last link 51%".
  const auto percent = std::lround(ClientSpellFormulas::chainFalloff(chain.def->chainJumps) * 100);
  EXPECT_TRUE(shows(chain, "Last link " + std::to_string(percent) + "%")) << percent;
  // Looks for the same percentage on a spell that does not jump, so the chip must depend on the
  // chain and not appear on each lightning spell.
  EXPECT_FALSE(shows(entryOf(book, 9009), "Last link " + std::to_string(percent) + "%")) << "a single bolt chains nothing";
}

TEST_F(Spellbook, AHealShowsWhatTheWorldHealsForItAtTheHerosLevel) {
  const auto entryOf = [](const SpellbookState& book, std::int64_t id) {
    for (const SpellbookEntry& e : book.entries()) {
      if (e.id == id) return e;
    }
    return SpellbookEntry{};
  };
  SpellbookState book(ports());
  struct Case {
    std::int64_t level;
  };
  // A low, a middle and a high level, so a formula that agrees with the world at only one of them
  // is caught.
  for (const Case& c : {Case{1}, Case{20}, Case{150}}) {
    at("natureMage", c.level);
    const SpellbookEntry light = entryOf(book, sim::spell_ids::lightHealing);
    ASSERT_TRUE(light.healAmount) << c.level;
    // Calls the authority's own function for the amount, so the book and the world cannot drift
    // apart without this test noticing.
    EXPECT_EQ(*light.healAmount, sim::SpellAuthority::_lightHealAmount(c.level, sim::spell_ids::lightHealing))
        << "the light heal the world gives at level " << c.level;
    const SpellbookEntry friendly = entryOf(book, sim::spell_ids::friendHealing);
    ASSERT_TRUE(friendly.healAmount) << c.level;
    // Both the balance row and its multiplier are optional, so they are checked before the
    // multiplier is read below.
    const auto power = sim::SpellBalanceData::resolvedPowerFor(sim::spell_ids::friendHealing);
    ASSERT_TRUE(power && power->healMultiplier) << "the content's friend heal has a multiplier";
    // The friend heal is the light heal of the same level times the multiplier; a multiplier of 2
    // would show twice the light heal.
    EXPECT_EQ(*friendly.healAmount, *light.healAmount * *power->healMultiplier) << c.level;
    const auto chips = SpellbookState::chipsFor(friendly, 1000);
    EXPECT_NE(std::find(chips.begin(), chips.end(),
                        SpellbookChip{"Heals " + std::to_string(*friendly.healAmount)}),
              chips.end());
  }
  EXPECT_FALSE(entryOf(book, 9014).healAmount) << "an attack heals nothing";
}

TEST_F(Spellbook, TheBreathShowsWhatOnePulseHealsAndNatureHealsGrowWithTheHerosEarthSkill) {
  const auto entryOf = [](const SpellbookState& book, std::int64_t id) {
    for (const SpellbookEntry& e : book.entries()) {
      if (e.id == id) return e;
    }
    return SpellbookEntry{};
  };
  // Read by the port through a reference, so assigning to it is enough to change what the book
  // sees. It is declared before the book because it has to live longer than the port that refers
  // to it.
  std::int64_t earth = 0;
  SpellbookState::Ports withEarth = ports();
  // Set on a copy of the ports before the book is built from them; the fixture's other tests go
  // without this port.
  withEarth.earthProficiency = [&earth] { return earth; };
  SpellbookState book(withEarth);
  at("natureMage", 40);
  const auto power = sim::SpellBalanceData::resolvedPowerFor(sim::spell_ids::breathOfForest);
  const sim::SpellGlobalBalance& g = sim::SpellBalanceData::global();
  std::int64_t unskilledFriend = 0;
  // Zero has to come first: that pass stores the unskilled heal which the passes for 25 and 80 are
  // compared with.
  for (const std::int64_t skill : {0, 25, 80}) {
    earth = skill;
    const SpellbookEntry breath = entryOf(book, sim::spell_ids::breathOfForest);
    ASSERT_TRUE(breath.healAmount) << skill;
    // The expected pulse uses the spell's own heal base and growth where the balance has them, and
    // hands the global values along with them. The last argument is the level set above, 40, and
    // must change together with it.
    EXPECT_EQ(*breath.healAmount,
              sim::breathOfForestTickHeal(static_cast<double>(skill), g.healBase, g.healPerLevel,
                                          power ? power->healBase : std::nullopt,
                                          power ? power->healPerLevel : std::nullopt, 40))
        << "the pulse the world heals with earth " << skill;
    const auto chips = SpellbookState::chipsFor(breath, 1000);
    EXPECT_NE(std::find(chips.begin(), chips.end(), SpellbookChip{"Heals " + std::to_string(*breath.healAmount)}),
              chips.end())
        << skill;
    const SpellbookEntry friendly = entryOf(book, sim::spell_ids::friendHealing);
    ASSERT_TRUE(friendly.healAmount) << skill;
    if (skill == 0) {
      unskilledFriend = *friendly.healAmount;
    } else {
      EXPECT_GT(*friendly.healAmount, unskilledFriend) << "earth skill heals a friend more: " << skill;
    }
  }
  // A negative skill is treated as 0, so the heal equals the unskilled one and does not sink below
  // it.
  earth = -5;
  EXPECT_EQ(entryOf(book, sim::spell_ids::friendHealing).healAmount, unskilledFriend) << "no skill below none";
}

// Plain layout arithmetic from static functions, with no hero, book or loaded content, so it
// stands outside the fixture.
TEST(SpellbookLayout, TheSlotGridKeepsItsRowsAndHeightForThePaneWidth) {
  EXPECT_EQ(SpellbookState::gridColumns(400), 5);
  EXPECT_EQ(SpellbookState::gridColumns(560), 10);
  // At 400 wide the ten slots stand in five columns and so in two rows: 400 - 24 = 376, a fifth of
  // that is 75.2, divided by 1.05 gives about 71.6 per row, and two rows plus 6 make about 149.2.
  // That lies between the limits checked next.
  EXPECT_NEAR(SpellbookState::gridHeight(400), (400.0 - 24) / 5 / 1.05 * 2 + 6, 1e-9);
  EXPECT_DOUBLE_EQ(SpellbookState::gridHeight(100), 88) << "never under 88";
  EXPECT_DOUBLE_EQ(SpellbookState::gridHeight(4000), 280) << "never over 280";
  // A large screen does not stretch the panel: it is 900 by 560 here with room to spare around it.
  const auto wide = SpellbookView::layoutFor(engine::Rect::fromLTWH(0, 0, 1280, 720));
  EXPECT_FALSE(wide.narrow);
  EXPECT_DOUBLE_EQ(wide.panel.width(), 900);
  EXPECT_DOUBLE_EQ(wide.panel.height(), 560);
  const auto narrow = SpellbookView::layoutFor(engine::Rect::fromLTWH(0, 0, 600, 800));
  EXPECT_TRUE(narrow.narrow);
  EXPECT_DOUBLE_EQ(narrow.panel.width(), 420);
  // 86 percent of the screen's height: 800 gives 688. The tolerance is there because the product
  // is not exact in floating point.
  EXPECT_NEAR(narrow.panel.height(), 800 * 0.86, 1e-6);
}

// A spell's name is story text and reads the same in every language, even
// where a German line would take its first word for a sentence of its own
// ("Light {lightRadius}"), while the book's own words are German.
TEST_F(Spellbook, InGermanTheSpellNamesAreDrawnAsTheyStandAndTheBooksWordsTranslated) {
  // The real German table is loaded from the content, because the point is that it would translate
  // the name if it were asked to.
  std::ifstream file(std::filesystem::path(testsupport::dataFolder()) / "assets/l10n/de.json");
  ASSERT_TRUE(file.good());
  const nlohmann::json table = nlohmann::json::parse(file);
  L10nTable german;
  for (const auto& [key, value] : table.items()) {
    german.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
  }
  L10n::install(QStringLiteral("de"), german);
  // Checks that the trap exists. If the table left "Light Healing" alone, the name would come out
  // right by luck and the test would prove nothing.
  ASSERT_NE(L10n::render(QStringLiteral("Light Healing")), QStringLiteral("Light Healing"))
      << "the table would turn the name if it were asked";
  at("fireMage", 10);
  SpellbookState book(ports());
  book.open();
  const auto list = book.entries();
  const auto light = std::find_if(list.begin(), list.end(), [](const SpellbookEntry& e) { return e.id == 9001; });
  ASSERT_NE(light, list.end());
  book.select(9001);
  SpellbookView view(book, [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
  engine::RecordingCanvas canvas;
  view.render(canvas);
  // Taken from the first frame, before anything is bound, so the counts below come from the tile
  // and the detail pane and not from a status line.
  std::vector<std::string> drawn;
  for (const auto& d : canvas.commands()) {
    if (d.op == engine::RecordingCanvas::Op::drawText) drawn.push_back(d.text);
  }
  // The status line says the name as it stands inside a German sentence.
  ASSERT_TRUE(book.bindToSlot(2));
  // The book keeps its status in English even while German is installed; the translation happens
  // when the view draws it.
  ASSERT_EQ(book.status(), "Bound Light Healing to 3");
  engine::RecordingCanvas bound;
  view.render(bound);
  std::vector<std::string> boundDrawn;
  for (const auto& d : bound.commands()) {
    if (d.op == engine::RecordingCanvas::Op::drawText) boundDrawn.push_back(d.text);
  }
  // The same sentence with its placeholder left in, translated while German is still installed. It
  // shows that the table knows the sentence, so the drawn line below must be this one with the
  // name put in unchanged.
  const std::string boundGerman = L10n::render(QStringLiteral("Bound {name} to 3")).toStdString();
  // English is put back as soon as the last German text is in hand; the checks below work on
  // copies taken earlier.
  L10n::install(QStringLiteral("en"), {});
  ASSERT_EQ(boundGerman, "{name} auf 3 gelegt");
  EXPECT_NE(std::find(boundDrawn.begin(), boundDrawn.end(), "Light Healing auf 3 gelegt"), boundDrawn.end());
  // Once on its tile and once over the detail pane.
  EXPECT_GE(std::count(drawn.begin(), drawn.end(), "Light Healing"), 2);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "Licht Heilung"), 0);
  // Every tile the list shows names its spell as the catalog does.
  const engine::Rect shownList = SpellbookView::layoutFor(engine::Rect::fromLTWH(0, 0, 1280, 720)).list;
  int named = 0;
  for (const auto& [id, rect] : view.tiles()) {
    // The view also keeps rectangles for tiles that lie outside the visible list. Their names may
    // not have been drawn, so they are passed over.
    if (!rect.overlaps(shownList)) continue;
    const std::string& name = sim::Spells::def(id)->name;
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), name), drawn.end()) << name;
    ++named;
  }
  // Counts the tiles really checked, so the loop cannot pass by skipping nearly all of them.
  EXPECT_GT(named, 3);
  // The counterpart to the names: the book's own title has to be translated, and its English form
  // must not appear in the same frame.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Zauberbuch"), drawn.end());
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "Spellbook"), drawn.end());
}

}  // namespace
}  // namespace quill::client
