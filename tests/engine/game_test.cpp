/*
 * Checks the path from the host to the running game: GameLoop turns ticks into time steps,
 * GameRenderBox ties a loop to a game, and GameHost sizes, loads, mounts and finally attaches the
 * game as layouts arrive. FakePlatform stands in for the toolkit, so the tests fire ticks,
 * microtasks and focus changes by hand. Pausing, widget refreshes, gesture registrations and key
 * delivery are covered as well. Tests without a host must do its work themselves: set a size,
 * load, mount, then update.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/events/recognizers.h"
#include "engine/game/game_widget/game_host.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

using testing::FakePlatform;
using testing::Log;
using testing::LoggingComponent;

// A game that writes its own lifecycle hooks into a log and keeps the time steps it was given,
// which shows whether a host or loop drove it and how often.
class RecordingGame : public QuarryGame {
 public:
  explicit RecordingGame(Log& log)
      : QuarryGame(std::make_shared<CameraComponent>(), std::make_shared<World>()), _log(log) {}
  Future<void> onLoad() override {
    _log.push_back("game.onLoad");
    // An empty future counts as already complete, so loading ends within the call.
    return {};
  }
  void onMount() override { _log.push_back("game.onMount"); }
  void onRemove() override { _log.push_back("game.onRemove"); }
  void update(double dt) override {
    dts.push_back(dt);
    // Needed for the tree to keep working: the base update is what processes lifecycle events and
    // updates the components.
    QuarryGame::update(dt);
  }
  std::vector<double> dts;

 private:
  Log& _log;
};

TEST(GameLoop, StepsAreTheDifferenceOfElapsedTimesAndStartAtZero) {
  auto ticker = std::make_unique<ManualTicker>();
  // The loop takes over the ticker, so this plain pointer is the way to fire ticks afterwards. It
  // is valid as long as the loop lives.
  ManualTicker* t = ticker.get();
  std::vector<double> steps;
  GameLoop loop(std::move(ticker), [&](double dt) { steps.push_back(dt); });
  t->tick(5);
  EXPECT_TRUE(steps.empty()) << "a stopped ticker gives no frames";
  loop.start();
  t->tick(0);
  t->tick(16'667);
  // Ticks carry the microseconds elapsed since the start, and steps are in seconds: 2'016'667
  // minus 16'667 is 2'000'000, a step of 2.0. Long steps are passed on without a cap.
  t->tick(2'016'667);  // a long stall is one long step
  loop.stop();
  // A restart also resets the last elapsed time. Without that, the tick of 0 below would give a
  // negative step of about -2.
  loop.start();
  t->tick(0);
  t->tick(1000);
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_DOUBLE_EQ(steps[0], 0);
  EXPECT_DOUBLE_EQ(steps[1], 0.016667);
  EXPECT_DOUBLE_EQ(steps[2], 2.0);
  EXPECT_DOUBLE_EQ(steps[3], 0);
  EXPECT_DOUBLE_EQ(steps[4], 0.001);
}

TEST(Game, ContainsPointsOfItsCanvasHalfOpen) {
  auto game = testing::makeMountedGame({100, 50});
  EXPECT_TRUE(game->containsLocalPoint({0, 0}));
  EXPECT_TRUE(game->containsLocalPoint({99.5, 49.5}));
  EXPECT_FALSE(game->containsLocalPoint({100, 10}));
  EXPECT_FALSE(game->containsLocalPoint({10, 50}));
  // Comparisons with NaN are false, so such a point must come out as outside.
  EXPECT_FALSE(game->containsLocalPoint({std::nanf(""), 1}));
  EXPECT_EQ(game->canvasSize(), Vector2(100, 50));
}

TEST(Game, CanvasSizeBeforeTheFirstResizeIsAnError) {
  QuarryGame game(std::make_shared<CameraComponent>(), std::make_shared<World>());
  EXPECT_FALSE(game.hasLayout());
  EXPECT_THROW((void)game.canvasSize(), std::logic_error);
}

TEST(Game, AGameWithAParentLeavesItsPassesToThatParent) {
  Log log;
  auto outer = testing::makeMountedGame();
  auto inner = std::make_shared<QuarryGame>(std::make_shared<CameraComponent>(), std::make_shared<World>());
  auto child = std::make_shared<LoggingComponent>("child", log);
  inner->add(child);
  outer->add(inner);
  outer->update(0);
  ASSERT_TRUE(child->isMounted());
  log.clear();
  // Called directly on the nested game, neither update nor render reaches its components. They are
  // driven through the outer game, so a child is not updated twice per frame.
  inner->update(1);
  RecordingCanvas canvas;
  inner->render(canvas);
  EXPECT_TRUE(log.empty());
  outer->update(1);
  EXPECT_EQ(log, (Log{"child.update"}));
}

TEST(Game, LifecyclePausesOnceAndResumesOnlyWhatBackgroundingPaused) {
  auto game = testing::makeMountedGame();
  game->lifecycleStateChange(AppLifecycleState::paused);
  // The second background state finds the game paused already and must not lose the note that
  // backgrounding caused the pause, or the resume below would be ignored.
  game->lifecycleStateChange(AppLifecycleState::hidden);
  EXPECT_TRUE(game->paused());
  EXPECT_TRUE(game->pausedBecauseBackgrounded());
  game->lifecycleStateChange(AppLifecycleState::resumed);
  EXPECT_FALSE(game->paused());

  game->pauseEngine();
  // The game was paused by hand before, so backgrounding does not claim the pause, and returning
  // to the foreground leaves it alone.
  game->lifecycleStateChange(AppLifecycleState::hidden);
  game->lifecycleStateChange(AppLifecycleState::resumed);
  EXPECT_TRUE(game->paused()) << "a game paused by pauseEngine stays paused";
  game->resumeEngine();
  EXPECT_FALSE(game->paused());
}

TEST(GameRenderBox, AttachingStartsTheLoopUnlessThePauseSaysOtherwise) {
  FakePlatform platform;
  auto game = testing::makeMountedGame();
  game->pauseEngine();
  GameRenderBox box(game, &platform);
  box.attach();
  EXPECT_TRUE(game->isAttached());
  // Attaching creates the loop even for a paused game but leaves it stopped; resumeEngine() then
  // starts that loop.
  EXPECT_FALSE(box.gameLoop()->isRunning());
  game->resumeEngine();
  EXPECT_TRUE(box.gameLoop()->isRunning());
  platform.ticker->tick(0);
  EXPECT_EQ(platform.repaints, 1) << "every frame updates and then asks for a repaint";
  box.detach();
  EXPECT_FALSE(game->isAttached());
  EXPECT_EQ(box.gameLoop(), nullptr);
}

TEST(GameRenderBox, AGameAttachesToOneBoxAtATime) {
  FakePlatform platform;
  auto game = testing::makeMountedGame();
  GameRenderBox first(game, &platform);
  first.attach();
  GameRenderBox second(game, &platform);
  try {
    second.attach();
    FAIL() << "expected an error";
  } catch (const std::logic_error& e) {
    // The whole text is compared, including its indentation and the spaces on its last line.
    EXPECT_EQ(std::string(e.what()),
              "      Game attachment error:\n"
              "      A game instance can only be attached to one widget at a time.\n"
              "      ");
  }
}

TEST(GameRenderBox, SettingAnotherGameMovesTheLoopAndTheSameGameChangesNothing) {
  FakePlatform platform;
  Log log;
  auto a = std::make_shared<RecordingGame>(log);
  auto b = std::make_shared<RecordingGame>(log);
  // Both games are made ready without an update, so their step lists are still empty and a single
  // tick shows which one the loop drives.
  for (auto* g : {a.get(), b.get()}) {
    g->onGameResize({10, 10});
    (void)g->load();
    g->mount();
  }
  GameRenderBox box(a, &platform);
  box.attach();
  ManualTicker* firstTicker = platform.ticker;
  box.setGame(a);
  // An unchanged ticker means the loop was not rebuilt for the same game.
  EXPECT_EQ(platform.ticker, firstTicker);
  box.setGame(b);
  EXPECT_FALSE(a->isAttached());
  EXPECT_TRUE(b->isAttached());
  platform.ticker->tick(0);
  EXPECT_TRUE(a->dts.empty());
  EXPECT_EQ(b->dts.size(), 1u);
}

TEST(GameRenderBox, GlobalPointsConvertThroughTheHost) {
  FakePlatform platform;
  auto game = testing::makeMountedGame();
  // With no box attached there is no host to ask, so the point comes back unchanged.
  EXPECT_EQ(game->convertGlobalToLocalCoordinate({50, 50}), Vector2(50, 50));
  GameRenderBox box(game, &platform);
  box.attach();
  // FakePlatform subtracts its origin of (10, 20), so (50, 50) becomes (40, 30).
  EXPECT_EQ(game->convertGlobalToLocalCoordinate({50, 50}), Vector2(40, 30));
}

class GameHostTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  Log log;
  // Holds a reference to the log, so it has to be declared after it. The hosts are locals of the
  // tests and are gone before these members.
  std::shared_ptr<RecordingGame> game = std::make_shared<RecordingGame>(log);
};

// A size of zero counts as no layout yet, so the game gets neither a size nor a load, and a later
// real layout can still do the whole start.
TEST_F(GameHostTest, AZeroSizeShowsNothingAndLeavesTheGameAlone) {
  GameHost host(platform, game);
  EXPECT_TRUE(platform.focused) << "autofocus";
  host.layout({0, 0});
  EXPECT_FALSE(game->hasLayout());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(host.content(), GameHost::Content::empty);
}

TEST_F(GameHostTest, TheFirstLayoutSizesLoadsMountsAndThenAttachesTheLoop) {
  GameHost host(platform, game);
  host.layout({640, 360});
  EXPECT_EQ(game->canvasSize(), Vector2(640, 360));
  EXPECT_EQ(log, (Log{"game.onLoad", "game.onMount"}));
  EXPECT_TRUE(game->isMounted());
  EXPECT_EQ(host.content(), GameHost::Content::game);
  ASSERT_NE(host.renderBox(), nullptr);
  EXPECT_TRUE(host.renderBox()->gameLoop()->isRunning());
  // The update with 0 handles the events queued by the mount, so the tree is ready before the
  // first tick.
  EXPECT_EQ(game->dts, (std::vector<double>{0})) << "one update with 0 after the mount";
  // The same size again must not start the game a second time.
  host.layout({640, 360});
  EXPECT_EQ(log.size(), 2u) << "loaded and mounted once";
}

TEST_F(GameHostTest, AResizeOfAnAttachedGameUpdatesItWithZeroUnlessPaused) {
  GameHost host(platform, game);
  host.layout({100, 100});
  game->dts.clear();
  host.layout({200, 100});
  EXPECT_EQ(game->dts, (std::vector<double>{0}));
  EXPECT_EQ(game->camera().viewport().size(), Vector2(200, 100));
  game->pauseEngine();
  host.layout({300, 100});
  // The count stays at 1: a paused game takes on the new size but gets no update.
  EXPECT_EQ(game->dts.size(), 1u);
  EXPECT_EQ(game->canvasSize(), Vector2(300, 100));
}

TEST_F(GameHostTest, AFailedLoadIsShownAndNothingIsAttached) {
  // Throws straight out of onLoad() instead of returning a failed future. The host has to catch
  // this and keep the error, because layout() itself is not expected to throw.
  struct Failing : QuarryGame {
    Failing() : QuarryGame(std::make_shared<CameraComponent>(), std::make_shared<World>()) {}
    Future<void> onLoad() override { throw std::runtime_error("no floor"); }
  };
  auto failing = std::make_shared<Failing>();
  GameHost host(platform, failing);
  host.layout({100, 100});
  EXPECT_EQ(host.content(), GameHost::Content::failed);
  EXPECT_NE(host.loadError(), nullptr);
  EXPECT_EQ(host.renderBox(), nullptr);
  EXPECT_FALSE(failing->isMounted());
}

TEST_F(GameHostTest, ARebuildRequestedInsideABuildRunsOnceAfterTheOutermostBuild) {
  GameHost host(platform, game);
  // Rebuilds asked for while the host was set up do not count here.
  platform.rebuilds = 0;
  host.protectedBuild([&] {
    game->refreshWidget();
    host.protectedBuild([&] { game->refreshWidget(); });
    EXPECT_TRUE(platform.microtasks.empty()) << "not while an outer build runs";
  });
  EXPECT_EQ(platform.rebuilds, 0);
  // Both requests, from the inner and the outer build, are merged into one microtask, which is
  // posted when the outermost build ends.
  ASSERT_EQ(platform.microtasks.size(), 1u);
  platform.runMicrotasks();
  EXPECT_EQ(platform.rebuilds, 1);
  game->refreshWidget();
  EXPECT_EQ(platform.rebuilds, 2) << "outside a build: at once";
}

TEST_F(GameHostTest, KeyEventsReachTheGameOnlyWithFocus) {
  struct KeyGame : QuarryGame {
    KeyGame() : QuarryGame(std::make_shared<CameraComponent>(), std::make_shared<World>()) {}
    KeyEventResult onKeyEvent(const KeyEvent&, const KeySet&) override {
      ++calls;
      return KeyEventResult::handled;
    }
    int calls = 0;
  };
  auto keyed = std::make_shared<KeyGame>();
  GameHost host(platform, keyed);
  host.layout({10, 10});
  // The host took the focus when it was created, so it has to be taken away again by hand.
  platform.focused = false;
  EXPECT_EQ(host.handleKeyEvent({}, {}), KeyEventResult::ignored);
  EXPECT_EQ(keyed->calls, 0);
  platform.focused = true;
  EXPECT_EQ(host.handleKeyEvent({}, {}), KeyEventResult::handled);
  EXPECT_EQ(keyed->calls, 1);
}

TEST_F(GameHostTest, DisposingFinishesTheGameAndKeepsAManualPause) {
  {
    GameHost host(platform, game);
    host.layout({10, 10});
    game->pauseEngine();
  }
  // The host is gone at the end of the block, while the game lives on in the fixture and can still
  // be examined.
  EXPECT_EQ(log.back(), "game.onRemove");
  EXPECT_TRUE(game->isRemoved());
  EXPECT_TRUE(game->paused());
  // Disposing must not mark a manual pause as one from backgrounding, as a later resume would then
  // lift it.
  EXPECT_FALSE(game->pausedBecauseBackgrounded());
  EXPECT_FALSE(game->isAttached());
}

TEST_F(GameHostTest, ANewGameReplacesTheOldOneAtTheNextLayout) {
  // Declared before the host so that it outlives the new game's last hook, and kept apart so that
  // the old game's last entry stays readable in log.
  Log other;
  GameHost host(platform, game);
  host.layout({10, 10});
  auto next = std::make_shared<RecordingGame>(other);
  host.setGame(next);
  EXPECT_EQ(log.back(), "game.onRemove");
  EXPECT_FALSE(game->isAttached());
  // The old game is finished inside setGame(), but the new one waits for a layout, as loading and
  // mounting need a size.
  EXPECT_EQ(host.content(), GameHost::Content::empty);
  host.layout({10, 10});
  EXPECT_TRUE(next->isMounted());
  EXPECT_TRUE(next->isAttached());
}

// Registrations are counted per recognizer type. The widget is refreshed when the count leaves 0
// and when it returns to 0, giving 1 refresh after two adds, still 1 after the first removal and 2
// after the last. One removal too many throws.
TEST(GestureDetectorBuilder, ARecognizerStaysUntilItsLastRegistrationIsRemoved) {
  int refreshes = 0;
  GestureDetectorBuilder builder([&] { ++refreshes; });
  auto make = [] { return std::make_shared<MultiTapGestureRecognizer>(); };
  auto init = [](MultiTapGestureRecognizer&) {};
  builder.add<MultiTapGestureRecognizer>(make, init);
  builder.add<MultiTapGestureRecognizer>(make, init);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(builder.build().size(), 1u);
  builder.remove<MultiTapGestureRecognizer>();
  EXPECT_EQ(builder.build().size(), 1u);
  EXPECT_EQ(refreshes, 1);
  builder.remove<MultiTapGestureRecognizer>();
  EXPECT_TRUE(builder.build().empty());
  EXPECT_TRUE(builder.empty());
  EXPECT_EQ(refreshes, 2);
  EXPECT_THROW(builder.remove<MultiTapGestureRecognizer>(), std::logic_error);
}

TEST(Game, AListenerThatChangesTheListenerListDuringARefreshIsAnError) {
  auto game = testing::makeMountedGame();
  int calls = 0;
  game->addGameStateListener([&] { ++calls; });
  // Adds to the list while it is being walked. The first listener has already run by then, so its
  // count is 1 when the error comes out.
  game->addGameStateListener([&] { game->addGameStateListener([] {}); });
  EXPECT_THROW(game->refreshWidget(), std::logic_error);
  EXPECT_EQ(calls, 1);
}

// ---- keyboard ----

class KeyLogger : public Component, public KeyboardHandler {
 public:
  // The value of passOn is what onKeyEvent() returns: true lets the key travel on to the next
  // handler, false consumes it.
  KeyLogger(std::string name, Log& log, bool passOn, std::int64_t priority = 0)
      : Component(priority), _name(std::move(name)), _log(log), _passOn(passOn) {}
  bool onKeyEvent(const KeyEvent&, const KeySet&) override {
    _log.push_back(_name);
    return _passOn;
  }

 private:
  std::string _name;
  Log& _log;
  bool _passOn;
};

TEST(Keyboard, HandlersHearKeysHighestPriorityFirstChildrenBeforeParentsUntilOneConsumes) {
  Log log;
  auto game = std::make_shared<HasKeyboardHandlerComponents<QuarryGame>>(std::make_shared<CameraComponent>(),
                                                                         std::make_shared<World>());
  game->onGameResize({10, 10});
  (void)game->load();
  game->mount();
  auto low = std::make_shared<KeyLogger>("low", log, true, 0);
  auto high = std::make_shared<KeyLogger>("high", log, true, 5);
  auto highChild = std::make_shared<KeyLogger>("highChild", log, true);
  high->add(highChild);
  game->world().add(low);
  game->world().add(high);
  game->update(0);
  game->update(0);
  // Every handler passed the key on, so nobody consumed it and the game reports it as ignored.
  EXPECT_EQ(game->onKeyEvent({}, {}), KeyEventResult::ignored);
  EXPECT_EQ(log, (Log{"highChild", "high", "low"}));

  log.clear();
  // Priority 1 places it between the handlers with 5 and 0, so the higher one and its child still
  // hear the key while the lower one does not.
  auto stopper = std::make_shared<KeyLogger>("stopper", log, false, 1);
  game->world().add(stopper);
  game->update(0);
  EXPECT_EQ(game->onKeyEvent({}, {}), KeyEventResult::handled);
  EXPECT_EQ(log, (Log{"highChild", "high", "stopper"}));
}

}  // namespace
}  // namespace quill::engine
