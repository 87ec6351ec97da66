/*
 * Drives a hosted game with raw pointer events and compares what its receivers log with the
 * expected order of callbacks. A press goes from GameHost through the game's recognizers and the
 * tap or drag dispatcher to the components under the pointer, which write into the log they share
 * with the fixture. Components are added through addToWorld before they are pressed, and the
 * helpers down, move and up turn world points into screen points. Times are passed in by hand, so
 * long taps and release speeds do not depend on a real clock.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/events/dispatchers.h"
#include "engine/game/game_widget/game_host.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

using testing::FakePlatform;
using testing::Log;

std::string at(Vector2 p) {
  std::ostringstream out;
  out << p.x << "," << p.y;
  return out.str();
}

class Tappable : public PositionComponent, public TapCallbacks {
 public:
  Tappable(std::string name, Log& log, Vector2 position, Vector2 size, std::int64_t priority = 0, bool passOn = false)
      : PositionComponent({.position = position, .size = size, .priority = priority}),
        _name(std::move(name)),
        _log(log),
        _passOn(passOn) {}
  void onTapDown(TapDownEvent& e) override {
    _log.push_back(_name + ".down@" + at(e.localPosition()));
    // Left unset, delivery ends with this component; set, the next receiver beneath gets the same
    // press.
    if (_passOn) e.continueDelivery = true;
  }
  void onLongTapDown(TapDownEvent&) override { _log.push_back(_name + ".long"); }
  void onTapUp(TapUpEvent&) override { _log.push_back(_name + ".up"); }
  void onTapCancel(TapCancelEvent&) override { _log.push_back(_name + ".cancel"); }

 private:
  std::string _name;
  // A reference, so the log has to outlive the component. The fixture declares its log ahead of
  // the game and host, which are therefore destroyed first.
  Log& _log;
  bool _passOn;
};

class Draggable : public PositionComponent, public DragCallbacks {
 public:
  Draggable(std::string name, Log& log, Vector2 position, Vector2 size)
      : PositionComponent({.position = position, .size = size}), _name(std::move(name)), _log(log) {}
  void onDragStart(DragStartEvent& e) override {
    // The id belongs to the drag rather than to the finger: two drags with pointer 1 record
    // different ids.
    ids.push_back(e.pointerId);
    _log.push_back(_name + ".start@" + at(e.localPosition()));
  }
  void onDragUpdate(DragUpdateEvent& e) override { _log.push_back(_name + ".update+" + at(e.localDelta())); }
  void onDragEnd(DragEndEvent& e) override { _log.push_back(_name + ".end v=" + at(e.velocity)); }
  std::vector<int> ids;

 private:
  std::string _name;
  Log& _log;
};

// The entries of one component.
Log of(const Log& log, const std::string& name) {
  Log out;
  for (const auto& e : log) {
    // Matches at position 0 only, and the dot keeps the name d from matching a longer name that
    // starts with d.
    if (e.rfind(name + ".", 0) == 0) out.push_back(e);
  }
  return out;
}

// A game whose root takes taps, as the application's game does.
class TappableGame : public QuarryGame, public TapCallbacks {
 public:
  explicit TappableGame(Log& log)
      : QuarryGame(std::make_shared<CameraComponent>(), std::make_shared<World>()), _log(log) {}
  void onTapDown(TapDownEvent& e) override { _log.push_back("game.down@" + at(e.localPosition())); }
  void onTapUp(TapUpEvent&) override { _log.push_back("game.up"); }

 private:
  Log& _log;
};

// A hosted game of 800 x 600: screen (400, 300) shows world (0, 0).
class Input : public ::testing::Test {
 protected:
  FakePlatform platform;
  Log log;
  std::shared_ptr<TappableGame> game = std::make_shared<TappableGame>(log);
  std::unique_ptr<GameHost> host;

  void SetUp() override {
    platform.origin = {0, 0};
    host = std::make_unique<GameHost>(platform, game);
    host->layout({800, 600});
  }
  template <class T>
  std::shared_ptr<T> addToWorld(std::shared_ptr<T> c) {
    game->world().add(c);
    // The component must be in the tree before a press can hit it. When this returns, a dispatcher
    // that it called for can be found by its key as well.
    game->update(0);
    game->update(0);
    return c;
  }
  // A world point as the screen shows it.
  static Vector2 screen(Vector2 world) { return world + Vector2(400, 300); }
  // The time defaults to 0 here and in move and up, so a test of long taps or release speed passes
  // its own times.
  void down(int pointer, Vector2 world, double time = 0, int buttons = kPrimaryButton) {
    host->pointerDown({pointer, screen(world), PointerDeviceKind::touch, buttons, time});
  }
  void move(int pointer, Vector2 world, double time = 0) {
    host->pointerMove({pointer, screen(world), PointerDeviceKind::touch, kPrimaryButton, time});
  }
  void up(int pointer, Vector2 world, double time = 0) {
    host->pointerUp({pointer, screen(world), PointerDeviceKind::touch, kPrimaryButton, time});
  }
};

TEST_F(Input, TheFirstTapReceiverMakesTheDispatcherAndInstallsItsRecognizer) {
  EXPECT_TRUE(host->hasRecognizers()) << "the game root takes taps";
  EXPECT_NE(game->findByKey<MultiTapDispatcher>(MultiTapDispatcherKey), nullptr);
  // The drag dispatcher is made on demand: it is absent until the first Draggable is added, and
  // then brings a second detector next to the one for taps.
  EXPECT_EQ(game->findByKey<MultiDragDispatcher>(MultiDragDispatcherKey), nullptr);
  addToWorld(std::make_shared<Draggable>("d", log, Vector2(0, 0), Vector2(10, 10)));
  EXPECT_NE(game->findByKey<MultiDragDispatcher>(MultiDragDispatcherKey), nullptr);
  EXPECT_EQ(game->gestureDetectors().build().size(), 2u);
}

TEST_F(Input, ATapGoesDownAndUpOnTheComponentUnderThePointerInItsOwnCoordinates) {
  addToWorld(std::make_shared<Tappable>("a", log, Vector2(0, 0), Vector2(10, 10)));
  down(1, {5, 6});
  up(1, {5, 6});
  EXPECT_EQ(log, (Log{"a.down@5,6", "a.up"}));
}

TEST_F(Input, TwoPointersOnTwoComponentsAreTrackedApart) {
  addToWorld(std::make_shared<Tappable>("a", log, Vector2(0, 0), Vector2(10, 10)));
  addToWorld(std::make_shared<Tappable>("b", log, Vector2(50, 0), Vector2(10, 10)));
  down(1, {1, 1});
  down(2, {51, 1});
  up(2, {51, 1});
  // Pointer 2 at world (51, 1) is (1, 1) for b, which starts at x = 50. Its release ends only its
  // own tap and leaves a pressed.
  EXPECT_EQ(log, (Log{"a.down@1,1", "b.down@1,1", "b.up"}));
  up(1, {1, 1});
  EXPECT_EQ(log.back(), "a.up");
}

TEST_F(Input, LiftingOffTheComponentCancelsItsTapAndGivesNothingToTheOneBeneath) {
  addToWorld(std::make_shared<Tappable>("a", log, Vector2(0, 0), Vector2(10, 10)));
  addToWorld(std::make_shared<Tappable>("b", log, Vector2(12, 0), Vector2(10, 10)));
  down(1, {9, 5});
  // Component a ends at x = 10 and b begins at 12, so the release at 13 is over b. Having had no
  // down from this pointer, b gets neither an up nor a cancel.
  move(1, {13, 5});
  up(1, {13, 5});
  EXPECT_EQ(log, (Log{"a.down@9,5", "a.cancel"}));
}

TEST_F(Input, MovingPastTheSlopCancelsTheTap) {
  // Reaches 50 units to each side of the press, which leaves room for a move just past the slop
  // that stays on the component.
  addToWorld(std::make_shared<Tappable>("a", log, Vector2(-50, -50), Vector2(100, 100)));
  down(1, {0, 0});
  move(1, {kTouchSlop + 1, 0});
  up(1, {kTouchSlop + 1, 0});
  EXPECT_EQ(log, (Log{"a.down@50,50", "a.cancel"}));
}

TEST_F(Input, ALongTapGoesOnlyToTheHoldersOfThatPointerStillUnderIt) {
  addToWorld(std::make_shared<Tappable>("beneath", log, Vector2(0, 0), Vector2(10, 10), 0));
  addToWorld(std::make_shared<Tappable>("top", log, Vector2(0, 0), Vector2(10, 10), 1));
  down(1, {2, 2}, 10.0);
  // At 0.2 after the press nothing is due yet; the deadline is 0.3 after it, at 10.3. The
  // component beneath gets no long tap because it never got the down.
  host->advanceTime(10.2);
  EXPECT_EQ(log, (Log{"top.down@2,2"}));
  ASSERT_TRUE(host->nextDeadline().has_value());
  EXPECT_NEAR(*host->nextDeadline(), 10.3, 1e-9);
  host->advanceTime(10.3);
  EXPECT_EQ(log, (Log{"top.down@2,2", "top.long"}));
  host->advanceTime(11);
  EXPECT_EQ(log.size(), 2u) << "once per press";
  up(1, {2, 2}, 11);
  EXPECT_EQ(log.back(), "top.up");
}

TEST_F(Input, TheTopmostReceiverKeepsTheTapUnlessItPassesItOn) {
  addToWorld(std::make_shared<Tappable>("beneath", log, Vector2(0, 0), Vector2(10, 10), 0));
  // Priority 1 puts this one in front, and it passes the press on. Both then hold the pointer, so
  // the release reaches both, topmost first.
  addToWorld(std::make_shared<Tappable>("top", log, Vector2(0, 0), Vector2(10, 10), 1, true));
  down(1, {3, 3});
  EXPECT_EQ(log, (Log{"top.down@3,3", "beneath.down@3,3"}));
  up(1, {3, 3});
  EXPECT_EQ(log, (Log{"top.down@3,3", "beneath.down@3,3", "top.up", "beneath.up"}));
}

TEST_F(Input, TheGameRootTakesTapsThatNoComponentTookInsideTheCanvasOnly) {
  addToWorld(std::make_shared<Tappable>("a", log, Vector2(0, 0), Vector2(10, 10)));
  down(1, {100, 100});
  up(1, {100, 100});
  EXPECT_EQ(log, (Log{"game.down@500,400", "game.up"}));
  log.clear();
  down(2, {1, 1});
  EXPECT_EQ(log, (Log{"a.down@1,1"}));
  log.clear();
  host->pointerDown({3, Vector2(900, 10), PointerDeviceKind::mouse, kPrimaryButton, 0});
  EXPECT_TRUE(log.empty()) << "outside the canvas nothing is under the pointer";
}

TEST_F(Input, SecondaryButtonPressesMakeNoTaps) {
  addToWorld(std::make_shared<Tappable>("a", log, Vector2(0, 0), Vector2(10, 10)));
  down(1, {1, 1}, 0, kSecondaryButton);
  up(1, {1, 1});
  // The primary button together with another is refused too: a tap needs the primary one alone.
  down(2, {1, 1}, 0, kPrimaryButton | kSecondaryButton);
  EXPECT_TRUE(log.empty());
}

TEST_F(Input, ADragStartsPastTheSlopAndFollowsThePointerUntilRelease) {
  addToWorld(std::make_shared<Draggable>("d", log, Vector2(0, 0), Vector2(50, 50)));
  down(1, {5, 5}, 0);
  move(1, {10, 5}, 0.01);
  EXPECT_TRUE(of(log, "d").empty()) << "within the slop";
  // Now 25 units from the press and past the slop. The start reports the press position (5, 5),
  // and the first update carries the whole way from there, so the distance moved within the slop
  // is not lost.
  move(1, {30, 5}, 0.02);
  move(1, {40, 5}, 0.03);
  up(1, {40, 5}, 0.04);
  // The draggable takes no taps, so the root may log this press as its own; only the entries of d
  // are counted.
  log = of(log, "d");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "d.start@5,5");
  EXPECT_EQ(log[1], "d.update+25,0");
  EXPECT_EQ(log[2], "d.update+10,0");
  EXPECT_EQ(log[3].rfind("d.end v=", 0), 0u);
  EXPECT_NE(log[3], "d.end v=0,0") << "released while moving";
}

TEST_F(Input, AHolderGetsEveryUpdateOnceEvenOffItsArea) {
  auto d = addToWorld(std::make_shared<Draggable>("d", log, Vector2(0, 0), Vector2(10, 10)));
  down(1, {5, 5}, 0);
  move(1, {100, 5}, 0.01);
  move(1, {200, 5}, 0.02);
  EXPECT_EQ(of(log, "d"), (Log{"d.start@5,5", "d.update+95,0", "d.update+100,0"}));
}

TEST_F(Input, ACancelledDragEndsWithoutVelocityAndDragIdsKeepIncreasing) {
  auto d = addToWorld(std::make_shared<Draggable>("d", log, Vector2(0, 0), Vector2(50, 50)));
  down(1, {5, 5});
  move(1, {40, 5});
  // A cancel arrives through onDragEnd as well, so a receiver that overrides only that method
  // still learns that the drag is over.
  host->pointerCancel(1);
  EXPECT_EQ(log.back(), "d.end v=0,0");
  down(1, {5, 5});
  move(1, {40, 5});
  up(1, {40, 5});
  ASSERT_EQ(d->ids.size(), 2u);
  EXPECT_GT(d->ids[1], d->ids[0]);
}

TEST_F(Input, APointerThatGoesDownAgainWithoutComingUpEndsItsOldGesturesFirst) {
  addToWorld(std::make_shared<Tappable>("a", log, Vector2(0, 0), Vector2(10, 10)));
  addToWorld(std::make_shared<Draggable>("d", log, Vector2(100, 0), Vector2(50, 50)));
  // The release of each first press went to a dialog that took the mouse.
  down(1, {1, 1});
  down(1, {2, 2}, 0.1);
  up(1, {2, 2}, 0.2);
  EXPECT_EQ(of(log, "a"), (Log{"a.down@1,1", "a.cancel", "a.down@2,2", "a.up"}));
  down(1, {105, 5}, 1);
  move(1, {140, 5}, 1.01);
  down(1, {105, 5}, 2);
  move(1, {140, 5}, 2.01);
  up(1, {140, 5}, 2.02);
  const Log d = of(log, "d");
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d[2], "d.end v=0,0") << "the first drag ends as cancelled before the second starts";
  EXPECT_EQ(d[3], "d.start@5,5");
}

TEST_F(Input, AReceiverRemovedMidGestureStillGetsTheEndAndStaysAliveUntilThen) {
  auto d = std::make_shared<Draggable>("d", log, Vector2(0, 0), Vector2(50, 50));
  addToWorld(d);
  std::weak_ptr<Draggable> watch = d;
  down(1, {5, 5});
  move(1, {40, 5});
  d->removeFromParent();
  game->update(0);
  // Drops the test's own pointer. The parent's went with the removal, so only the running drag can
  // keep the object alive.
  d.reset();
  EXPECT_FALSE(watch.expired()) << "the drag record holds it";
  up(1, {40, 5});
  EXPECT_EQ(log.back().rfind("d.end", 0), 0u);
  EXPECT_TRUE(watch.expired()) << "freed once the gesture ended";
}

TEST_F(Input, TapsReachTheWorldThroughTheCameraAndTheViewportAboveIt) {
  addToWorld(std::make_shared<Tappable>("world", log, Vector2(90, 40), Vector2(20, 20)));
  game->camera().viewport().add(std::make_shared<Tappable>("hud", log, Vector2(0, 0), Vector2(50, 50)));
  game->update(0);
  // The helper screen assumes an unmoved camera, so the presses below give screen points directly.
  // Zoom 2 halves the offset from the centre: (4, 6) becomes (2, 3), which is added to (100, 50).
  game->camera().viewfinder().setPosition({100, 50});
  game->camera().viewfinder().setZoom(2);
  // Screen (404, 306) is world (102, 53): local (12, 13) of the world component.
  host->pointerDown({1, Vector2(404, 306), PointerDeviceKind::mouse, kPrimaryButton, 0});
  EXPECT_EQ(log, (Log{"world.down@12,13"}));
  host->pointerDown({2, Vector2(10, 10), PointerDeviceKind::mouse, kPrimaryButton, 0});
  EXPECT_EQ(log.back(), "hud.down@10,10") << "viewport children in screen coordinates";
  // The list is static, so a camera left in it by a delivery would still be there for later
  // lookups.
  EXPECT_TRUE(CameraComponent::currentCameras().empty());
}

TEST(InputEvents, TextFormsNameTheirFields) {
  auto game = testing::makeMountedGame();
  TapDownEvent down(3, *game, {Vector2(1, 2), PointerDeviceKind::mouse});
  EXPECT_EQ(
      down.toString(),
      "TapDownEvent(canvasPosition: [1,2], devicePosition: [1,2], pointerId: 3, deviceKind: PointerDeviceKind.mouse)");
  EXPECT_EQ(TapCancelEvent(4).toString(), "TapCancelEvent(pointerId: 4)");
  // Turning a cancel into an end keeps the pointer id and sets the velocity to zero, matching what
  // a cancelled drag logs in the tests above.
  EXPECT_EQ(DragCancelEvent(5).toDragEnd().toString(), "DragEndEvent(pointerId: 5, velocity: [0,0])");
}

}  // namespace
}  // namespace quill::engine
