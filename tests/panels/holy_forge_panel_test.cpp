// The Holy Forge panel: laying items in and taking them back as the player's
// taps do, its refusals, the kindle it sends and the wait for its answer,
// against a hero held here; then the panel over a booted solo world, opened
// with Space beside the forge, where a tempering is laid in by clicks and
// kindled, and the world's answer is shown. Each screen is photographed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QtTest/QTest>
#include <set>

#include "components/game/bridge/solo_world.h"
#include "components/game/forge/holy_forge_panel_state.h"
#include "components/game/forge/holy_forge_screen_view.h"
#include "components/game/forge/upgrade_success.h"
#include "components/game/forge/upgrade_success_overlay.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/game/world/game_view.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "imports/catalog_bootstrap.h"
#include "sim/forge/forge_costs.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_entry.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

constexpr std::int64_t kHolyForgePaddedVest = 601;
constexpr std::int64_t kSoulGem = 8504;
constexpr std::int64_t kHolyForgeIronShortsword = 8700;
constexpr std::int64_t kHolyForgeFireShard = 9603;

// The null check runs on each call, but a file is written only when QUILL_PANELS_SHOTS names a
// folder, so an ordinary run leaves nothing on disk. A failed ASSERT here leaves this helper and
// not the calling test, which goes on.
void holyForgeKeepPicture(const QPixmap& picture, const char* name) {
  ASSERT_FALSE(picture.isNull()) << name;
  const QByteArray dir = qgetenv("QUILL_PANELS_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(dir));
  EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + QStringLiteral("/") + QString::fromLatin1(name)));
}

sim::HeadlessInventoryEntry holyForgeRow(std::int64_t classId, std::int64_t count, std::int64_t level = 0) {
  sim::HeadlessInventoryEntry e;
  // A new instance id for each row makes two rows of the same class separate items. The capacity
  // check counts on it: thirteen gem rows are thirteen things to lay in, not one.
  e.itemInstanceId = sim::ItemInstanceIds::generate();
  e.itemClassId = classId;
  e.count = count;
  e.enhanceLevel = level;
  return e;
}

class HolyForgeRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim::CatalogBootstrap::ensureLoaded(); }
  // Builds a panel over the fixture's hero and board. With reachable false the submit port stays
  // empty, which is how the panel learns that the forge is out of reach. The ports hold the
  // fixture's address, so a panel must not outlive its test.
  HolyForgePanelState panel(bool reachable = true) {
    HolyForgePanelState::Ports ports;
    // The hero is handed over by pointer, so a change a test makes to the bag or the purse is seen
    // by a panel that already exists.
    ports.hero = [this] { return &hero; };
    ports.actorId = [] { return std::string("local"); };
    if (reachable) ports.submit = [this](const sim::SimIntent& i) { sent.push_back(i); };
    return HolyForgePanelState(std::move(ports), board);
  }
  sim::HeadlessActor hero{"local", 100, 0, 0};
  HighForgeOverlayStateManager board;
  std::vector<sim::SimIntent> sent;
};

TEST_F(HolyForgeRules, TapsLayInAndTakeBackAndTheCrucibleSaysWhyItRefuses) {
  hero.inventory = {holyForgeRow(kHolyForgePaddedVest, 1, 9), holyForgeRow(kSoulGem, 5)};
  sim::HeadlessInventoryEntry settling = holyForgeRow(kSoulGem, 1);
  // The generated id is overwritten with one the panel does not accept as settled, while class and
  // count stay ordinary. The refusal at row 2 therefore comes from the id alone.
  settling.itemInstanceId = "not-yet";
  hero.inventory.push_back(settling);
  HolyForgePanelState forge = panel();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::size_t entries;
    std::int64_t gems;
    std::optional<std::string> toast;
  };
  // The steps share one panel and run in order, each starting from what the one before left. The
  // gems go 1, 5, refused at 5, back to 4, then the long press tops them up to 5 again and does
  // not add another five.
  const Step steps[] = {
      {"a tap lays the vest in", [&] { forge.toggleBagItem(0); }, 1, 0, std::nullopt},
      {"a second tap takes it out", [&] { forge.toggleBagItem(0); }, 0, 0, std::nullopt},
      {"a tap on a stack lays one in", [&] { forge.toggleBagItem(1); }, 1, 1, std::nullopt},
      {"each tap one more", [&] { for (int i = 0; i < 4; ++i) forge.toggleBagItem(1); }, 1, 5, std::nullopt},
      {"past the stack it says so", [&] { forge.toggleBagItem(1); }, 1, 5, "All 5 are already in the crucible"},
      {"a slot's tap gives one back", [&] { forge.returnOne(forge.entries()[0].id); }, 1, 4, std::nullopt},
      {"an id still settling is refused", [&] { forge.toggleBagItem(2); }, 1, 4,
       "That item is still settling into your satchel"},
      {"a long press lays the stack in", [&] { forge.offerStack(1); }, 1, 5, std::nullopt},
      {"Empty takes everything back", [&] { forge.emptyCrucible(); }, 0, 0, std::nullopt},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    const auto entries = forge.entries();
    EXPECT_EQ(entries.size(), s.entries);
    std::int64_t gems = 0;
    // Gems are summed apart from the entries because a stack is one entry whatever its count; the
    // vest adds an entry and no gems.
    for (const auto& e : entries) gems += e.itemClassId == kSoulGem ? e.count : 0;
    EXPECT_EQ(gems, s.gems);
    // The toast is compared on each step, empty ones included, so an action that succeeds must
    // also wipe the refusal shown before it: the step after "All 5 are already in the crucible"
    // expects none.
    EXPECT_EQ(forge.toast(), s.toast);
  }
  // Twelve distinct items fill it; the thirteenth is refused, more of one laid in still works.
  hero.inventory.clear();
  for (int i = 0; i < 13; ++i) hero.inventory.push_back(holyForgeRow(kSoulGem, 2));
  // Each tap lays in one gem of a row of two. Rows 0 to 11 take the twelve places and the tap on
  // row 12 meets the limit. The crucible starts empty because the last step above emptied it.
  for (std::int64_t i = 0; i < 13; ++i) forge.toggleBagItem(i);
  EXPECT_EQ(forge.entries().size(), HolyForgePanelState::kCapacity);
  EXPECT_EQ(forge.toast(), std::optional<std::string>("The crucible can hold no more"));
  // Row 0 already has a place, so the full crucible lets its count rise from 1 to 2, and the
  // earlier refusal goes away.
  forge.toggleBagItem(0);
  EXPECT_EQ(forge.entries()[0].count, 2);
  EXPECT_FALSE(forge.toast().has_value());
  // An item that left the bag leaves the crucible.
  hero.inventory.erase(hero.inventory.begin());
  // Twelve rows are left in the bag, so indices 0 to 11 are all still filled. One entry goes
  // nevertheless, which shows that entries follow the item's instance id and not its place in the
  // bag.
  forge.dropVanished();
  EXPECT_EQ(forge.entries().size(), HolyForgePanelState::kCapacity - 1);
}

TEST_F(HolyForgeRules, AKindleSendsTheOfferingByIdAndAnUnansweredOneEndsAfterItsWait) {
  hero.inventory = {holyForgeRow(kHolyForgePaddedVest, 1, 9), holyForgeRow(kSoulGem, 12)};
  hero.gold = 100000;
  HolyForgePanelState forge = panel();
  EXPECT_FALSE(forge.canKindle()) << "a cold crucible has nothing to kindle";
  EXPECT_FALSE(forge.kindle(0));
  forge.toggleBagItem(0);
  // Nine of the twelve gems are laid in, so the counts sent below must come from the crucible and
  // not from the size of the stack.
  for (int i = 0; i < 9; ++i) forge.toggleBagItem(1);
  const CruciblePreview preview = forge.preview();
  ASSERT_EQ(preview.omen, CrucibleOmen::ready) << toString(preview.omen);
  ASSERT_TRUE(forge.kindle(1000));
  ASSERT_EQ(sent.size(), 1u);
  const auto* cook = sent[0].as<sim::HolyForgeCookIntent>();
  ASSERT_NE(cook, nullptr);
  // The three lists run in parallel, one position for each entry: position 0 is the vest (row 0,
  // count 1) and position 1 the gems (row 1, count 9). The id travels beside the index, so an item
  // is still identified if the bag's rows move.
  EXPECT_EQ(cook->inventoryIndices, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(cook->itemInstanceIds, (std::vector<std::string>{*hero.inventory[0].itemInstanceId,
                                                             *hero.inventory[1].itemInstanceId}));
  EXPECT_EQ(cook->counts, (std::vector<std::int64_t>{1, 9}));
  EXPECT_TRUE(forge.busy());
  // On an idle panel this tap would take the vest back out, as a second tap does, and leave one
  // entry.
  forge.toggleBagItem(0);
  EXPECT_EQ(forge.entries().size(), 2u) << "nothing moves while the flame works";
  // Time is passed in, so the wait is tested without sleeping. It runs from the 1000 given to
  // kindle: one millisecond short of kRiteAnswerMs the panel is still busy, and at exactly that
  // length it gives up.
  forge.tick(1000 + HolyForgePanelState::kRiteAnswerMs - 1);
  EXPECT_TRUE(forge.busy());
  forge.tick(1000 + HolyForgePanelState::kRiteAnswerMs);
  EXPECT_FALSE(forge.busy());
  EXPECT_EQ(forge.toast(), std::optional<std::string>(
                               "The forge did not answer. Nothing was taken. Try again in a moment."));
  EXPECT_EQ(forge.entries().size(), 2u) << "the offering stays for another try";

  // The answer comes: the crucible empties and shows it.
  ASSERT_TRUE(forge.kindle(5000));
  // The answer goes to the board first because onOutcome carries no arguments: the panel reads
  // what the board holds. The call is made by hand here, in the place of a listener.
  board.reportOutcome(HolyForgeOutcome{
      .success = true, .message = "The vest glows: +10", .itemClassId = kHolyForgePaddedVest, .enhanceLevel = 10});
  forge.onOutcome();
  EXPECT_FALSE(forge.busy());
  ASSERT_TRUE(forge.outcome().has_value());
  EXPECT_EQ(forge.outcome()->message, "The vest glows: +10");
  EXPECT_TRUE(forge.entries().empty());
  // The same answer is not shown twice.
  forge.toggleBagItem(0);
  // The board still holds the answer that was already shown. If the panel took it as new it would
  // empty the crucible again, and the vest just laid in would vanish.
  forge.onOutcome();
  EXPECT_EQ(forge.entries().size(), 1u);

  // A forge out of reach says so and sends nothing.
  sent.clear();
  HolyForgePanelState far = panel(false);
  // The same offering that was ready before is laid in, with the same purse, so the missing submit
  // port is the one thing left to refuse it.
  far.toggleBagItem(0);
  for (int i = 0; i < 9; ++i) far.toggleBagItem(1);
  EXPECT_FALSE(far.kindle(0));
  EXPECT_EQ(far.toast(), std::optional<std::string>("The forge cannot be reached right now"));
  EXPECT_TRUE(sent.empty());
}

// The pieces a tool finds by name, for each state of the screen that shows them.
TEST_F(HolyForgeRules, EachStateOfTheScreenNamesThePiecesItShows) {
  // One state of the screen: the bag and purse it is built over, the act that brings it about, and
  // the names that must then be found.
  struct Case {
    const char* what;
    std::vector<sim::HeadlessInventoryEntry> bag;
    std::int64_t gold;
    std::function<void(HolyForgeScreenView&)> act;
    std::vector<std::string> keys;
  };
  // The hints' combined key joins the names of the three rites in order, so a rite added, dropped
  // or moved changes it. The socketing differs from the tempering in having a purse of 0, which
  // brings up the blocker. For the codex, the first and last craft class stand for the whole list,
  // as do groups 1 and 8 for the grid.
  const Case cases[] = {
      {"an empty crucible",
       {holyForgeRow(kSoulGem, 3)},
       0,
       [](HolyForgeScreenView&) {},
       {"holy-forge-crucible", "holy-forge-satchel-scrollbar", "holy-forge-omen-cold"}},
      {"gems alone are hinted at the three rites that take them",
       {holyForgeRow(kSoulGem, 3)},
       0,
       [](HolyForgeScreenView& v) { v.state().offerStack(0); },
       {"holy-forge-omen-dormant", "holy-forge-hints", "hints-tempering-reforge-elementalAttunement",
        "holy-forge-hint-tempering", "holy-forge-hint-reforge", "holy-forge-hint-elementalAttunement"}},
      {"a tempering the purse pays for",
       {holyForgeRow(kHolyForgePaddedVest, 1, 9), holyForgeRow(kSoulGem, 9)},
       100000,
       [](HolyForgeScreenView& v) {
         v.state().toggleBagItem(0);
         v.state().offerStack(1);
       },
       {"holy-forge-revelation", "holy-forge-result-name", "holy-forge-cost", "holy-forge-chance",
        "holy-forge-consumption", "holy-forge-failure-line"}},
      {"a socketing the purse cannot pay for",
       {holyForgeRow(kHolyForgeIronShortsword, 1), holyForgeRow(kHolyForgeFireShard, 1)},
       0,
       [](HolyForgeScreenView& v) {
         v.state().toggleBagItem(0);
         v.state().toggleBagItem(1);
       },
       {"holy-forge-revelation", "holy-forge-cost", "holy-forge-blocker"}},
      {"the codex",
       {},
       0,
       [](HolyForgeScreenView& v) { v.chooseTab(ForgeTab::codex); },
       {"forge-codex-scroll", "forge-codex-grid-scroll", "forge-codex-grid-group-1", "forge-codex-grid-group-8",
        "forge-codex-class-icon-" + std::string(sim::ForgeCraftClass::values().front().key),
        "forge-codex-class-icon-" + std::string(sim::ForgeCraftClass::values().back().key)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bag and purse are set before the view is built, and each case builds its own view, so
    // nothing laid in or chosen carries over to the next.
    hero.inventory = c.bag;
    hero.gold = c.gold;
    HolyForgePanelState::Ports ports;
    ports.hero = [this] { return &hero; };
    ports.actorId = [] { return std::string("local"); };
    ports.submit = [this](const sim::SimIntent& i) { sent.push_back(i); };
    // Declared before the view it is handed to, so it is destroyed after it.
    TopOverlayStateManager manager;
    HolyForgeScreenView view(std::move(ports), board, manager, nullptr);
    // The view is not shown; the size alone gives it room to lay out its pieces, without which
    // their rectangles could be empty.
    view.resize(1280, 720);
    c.act(view);
    // Each name is checked by two roads: it must give a rectangle with some area, and it must also
    // appear in the list of shown controls. A piece known to one and not to the other would fail
    // here.
    for (const std::string& key : c.keys) EXPECT_FALSE(view.keyRect(key).isEmpty()) << key;
    std::set<std::string> shown;
    for (const ShownControl& control : view.shownControls()) shown.insert(control.name);
    for (const std::string& key : c.keys) EXPECT_TRUE(shown.contains(key)) << key << " among the shown controls";
  }
}

// Boots a whole solo world for each test and finds the widget that takes the game's keys. The
// ASSERTs in SetUp stop the test body from running over a world that did not come up.
class HolyForgePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<GameView>(dataFolder(), [] {});
    view->resize(1280, 720);
    view->show();
    view->boot();
    // Waiting for either end means that a failed boot is reported at once with its text, and not
    // as a timeout.
    ASSERT_TRUE(waitFor([&] { return view->booted() || view->bootFailed(); }));
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    ASSERT_TRUE(waitFor([&] { return view->findChild<engine::GameWidget*>(QStringLiteral("game-widget")) != nullptr; }));
    world = view->findChild<engine::GameWidget*>(QStringLiteral("game-widget"));
  }
  // Gives the simulation's own actor by reference, so a test can put gold and items straight into
  // the running world. It may be called only once the world is booted.
  sim::HeadlessActor& hero() { return *view->worldRoot()->solo().world().actorState(kLocalActorId); }
  // Null when no panel is shown and also when the shown panel is another one, so it serves both to
  // wait for opening and to wait for closing.
  HolyForgeScreenView* forge() { return dynamic_cast<HolyForgeScreenView*>(view->topOverlay()->shownPanelWidget()); }
  // The rectangle is in the widget's own coordinates and its centre is pressed. An empty one means
  // that the piece is not on the screen, and fails before a click could land at the corner.
  void click(QWidget* w, const QRectF& r, Qt::MouseButton b = Qt::LeftButton) {
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(w, b, {}, r.center().toPoint());
  }
  std::unique_ptr<GameView> view;
  engine::GameWidget* world = nullptr;
};

TEST_F(HolyForgePlay, SpaceBesideTheForgeOpensItAndATemperingLaidInByClicksIsKindled) {
  view->worldRoot()->placeHero(100, 92, 97);
  ASSERT_TRUE(waitFor([&] { return hero().floorId == 100; }));
  QTest::qWait(300);
  hero().gold = 100000;
  hero().inventory.push_back(holyForgeRow(kHolyForgePaddedVest, 1, 9));
  hero().inventory.push_back(holyForgeRow(kSoulGem, 9));
  // The hero may already carry things, so the two rows are counted from the end: with n rows after
  // the pushes, the vest is at n - 2 and the gems at n - 1.
  const std::int64_t vest = static_cast<std::int64_t>(hero().inventory.size()) - 2;
  const std::int64_t gems = vest + 1;
  // The id is kept because the kindle uses up the gems and may move rows; the vest is looked up by
  // it afterwards, not by its index.
  const std::string vestId = *hero().inventory[static_cast<std::size_t>(vest)].itemInstanceId;
  world->setFocus();
  QTest::keyClick(world, Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return forge() != nullptr && forge()->isVisible(); }, 5000))
      << "Space beside the forge opens it, from " << hero().tileX() << "," << hero().tileY();
  HolyForgeScreenView* panel = forge();
  holyForgeKeepPicture(view->grab(), "holy-forge-cold.png");
  click(panel, panel->satchelTileRect(vest));
  click(panel, panel->satchelTileRect(gems), Qt::RightButton);
  ASSERT_EQ(panel->state().entries().size(), 2u);
  EXPECT_EQ(panel->state().entries()[1].count, 9) << "a right click lays the stack in";
  ASSERT_EQ(panel->state().preview().omen, CrucibleOmen::ready);
  // The panel gets time to paint the new offering before it is photographed.
  panel->update();
  QTest::qWait(150);
  holyForgeKeepPicture(view->grab(), "holy-forge-ready.png");
  click(panel, panel->kindleRect());
  // The answer comes from the running world and not from the test, so it is waited for, up to
  // eight seconds.
  ASSERT_TRUE(waitFor([&] { return panel->state().outcome().has_value(); }, 8000)) << "the world answers the kindle";
  const auto it = std::find_if(hero().inventory.begin(), hero().inventory.end(),
                               [&](const auto& e) { return e.itemInstanceId == vestId; });
  ASSERT_NE(it, hero().inventory.end());
  // The rite can go either way and the test accepts both. From +9 a success gives +10, and a
  // failure leaves the vest in the bag one level lower, at +8. The offering is used up in both
  // cases.
  EXPECT_EQ(it->enhanceLevel, panel->state().outcome()->success ? 10 : 8);
  EXPECT_TRUE(panel->state().entries().empty());
  if (panel->state().outcome()->success) {
    // A tempering that took is celebrated over the forge; Enter goes on.
    ASSERT_TRUE(waitFor([&] {
      auto* card = view->findChild<UpgradeSuccessOverlay*>(QStringLiteral("upgrade-success"));
      return card != nullptr && card->isVisible();
    }));
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(upgradeSuccessState().pending(), nullptr);
    EXPECT_EQ(upgradeSuccessState().pending()->levelLine(), std::optional<std::string>("+9  \u2192  +10"));
    QTest::qWait(600);
    holyForgeKeepPicture(view->grab(), "upgrade-celebration.png");
    QTest::keyClick(panel, Qt::Key_Return);
    EXPECT_EQ(upgradeSuccessState().pending(), nullptr);
  }
  QTest::qWait(150);
  holyForgeKeepPicture(view->grab(), "holy-forge-answer.png");
  click(panel, panel->closeRect());
  ASSERT_TRUE(waitFor([&] { return forge() == nullptr; }));
}

}  // namespace
}  // namespace quill::client
