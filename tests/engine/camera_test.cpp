/*
 * Drives a camera through whole game frames and checks what it shows, where it looks and what it
 * draws. Most tests build a mounted game, change the viewfinder, the viewport or the world, and
 * run update() so that queued children are mounted before anything is measured. Drawing is read
 * back from a RecordingCanvas, whose device rectangles show the camera's transform already
 * applied. Small worlds and components defined beside the tests provide what a plain scene lacks:
 * a world that calls follow() itself, one that loads late, one that draws its own camera, and a
 * post process that paints its subtree twice.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/effect.h"
#include "engine/post_process/post_process.h"
#include "engine_test_support.h"

namespace quill::engine {
namespace {

using testing::makeMountedGame;

// The four numbers are edges, not a corner and a size. The tolerance leaves room for rounding in
// the transform.
void expectRect(const Rect& r, double l, double t, double rr, double b) {
  EXPECT_NEAR(r.left, l, 1e-3);
  EXPECT_NEAR(r.top, t, 1e-3);
  EXPECT_NEAR(r.right, rr, 1e-3);
  EXPECT_NEAR(r.bottom, b, 1e-3);
}

// Paints one fixed rectangle and counts its renders, so a test can tell both where it landed and
// how often it was drawn.
class RectPainter : public PositionComponent {
 public:
  RectPainter(Rect r, std::int64_t priority = 0) : PositionComponent({.priority = priority}), rect(r) {}
  void render(Canvas& canvas) override {
    ++renders;
    canvas.drawRect(rect, Paint{});
  }
  Rect rect;
  int renders = 0;
};

TEST(Camera, VisibleWorldRectIsTheViewportAroundTheViewfinder) {
  auto game = makeMountedGame({800, 600});
  Viewfinder& vf = game->camera().viewfinder();
  vf.setPosition({100, 50});
  vf.setZoom(2);
  // Zoom 2 halves the view to 400 by 300 world units, centred on (100, 50): 100 ± 200 across and
  // 50 ± 150 down.
  expectRect(game->camera().visibleWorldRect(), -100, -100, 300, 200);
}

TEST(Camera, ARotatedViewfinderSpansAllFourCorners) {
  auto game = makeMountedGame({800, 600});
  Viewfinder& vf = game->camera().viewfinder();
  vf.setPosition({100, 50});
  vf.setZoom(2);
  // The transform turns the world, the viewfinder's angle is that of the view, so the two have
  // opposite signs.
  vf.transform().setAngle(-kPi / 2);
  EXPECT_NEAR(vf.angle(), kPi / 2, 1e-12);
  // The quarter turn swaps the half extents of 200 and 150, giving 100 ± 150 across and 50 ± 200
  // down.
  expectRect(game->camera().visibleWorldRect(), -50, -150, 250, 250);
}

TEST(Camera, TheVisibleRectIsCachedUntilZoomPositionOrViewportChange) {
  auto game = makeMountedGame({800, 600});
  Viewfinder& vf = game->camera().viewfinder();
  const Rect first = vf.visibleWorldRect();
  expectRect(first, -400, -300, 400, 300);
  // A change through the transform itself does not empty the cache...
  vf.transform().scale().splat(2);
  expectRect(vf.visibleWorldRect(), -400, -300, 400, 300);
  // ...setting the zoom does, even to the value it has.
  vf.setZoom(2);
  expectRect(vf.visibleWorldRect(), -200, -150, 200, 150);
  game->onGameResize({400, 300});
  // The new viewport of 400 by 300 at zoom 2 shows 200 by 150 world units.
  expectRect(vf.visibleWorldRect(), -100, -75, 100, 75);
}

TEST(Camera, AViewportPointMapsIntoTheWorld) {
  auto game = makeMountedGame({800, 600});
  Viewfinder& vf = game->camera().viewfinder();
  vf.setPosition({100, 50});
  vf.setZoom(2);
  // The middle of the viewport maps to the viewfinder's position whatever the zoom.
  const auto world = vf.parentToLocal({400, 300});
  ASSERT_TRUE(world.has_value());
  EXPECT_NEAR(world->x, 100, 1e-4);
  EXPECT_NEAR(world->y, 50, 1e-4);
  EXPECT_EQ(game->size(), Vector2(800, 600));
}

// Moves its hero and asks the camera to follow it anew in every update, the hero first, so the
// target has already moved when the request is made.
class FollowingWorld : public World {
 public:
  std::shared_ptr<CameraComponent> camera;
  std::shared_ptr<PositionComponent> hero = std::make_shared<PositionComponent>();
  void update(double) override {
    hero->position().add({3, 1});
    camera->follow(hero);
  }
};

TEST(Camera, FollowPutsTheViewfinderOnTheTargetOfTheSameFrameFromTheSecondFrameOn) {
  auto camera = std::make_shared<CameraComponent>();
  auto world = std::make_shared<FollowingWorld>();
  world->camera = camera;
  world->add(world->hero);
  // The game is built by hand because it needs this camera and this world; it gets its size first,
  // then is loaded and mounted.
  auto game = std::make_shared<QuarryGame>(camera, world);
  game->onGameResize({200, 200});
  (void)game->load();
  game->mount();
  game->update(0);  // mounts camera and world; the world's first update asks to follow
  EXPECT_EQ(camera->viewfinder().position(), Vector2(0, 0)) << "no follow behaviour runs in the first frame";
  for (int frame = 0; frame < 5; ++frame) {
    game->update(1.0 / 60);
    // The hero's place after this very update is expected, so a camera lagging one frame behind
    // would fail by (3, 1).
    EXPECT_EQ(camera->viewfinder().position(), world->hero->position().value());
  }
  int behaviours = 0;
  for (const auto& c : camera->viewfinder().children().toList()) {
    if (dynamic_cast<FollowBehavior*>(c.get()) != nullptr) ++behaviours;
  }
  // follow() has been called six times by now, once in the mounting frame and once in each of the
  // five after it.
  EXPECT_EQ(behaviours, 1) << "each follow replaces the one before";
}

TEST(Camera, FollowWithAMaximumSpeedMovesAtMostThatFar) {
  auto game = makeMountedGame({200, 200});
  auto target = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2(100, 0)});
  game->world().add(target);
  game->camera().viewfinder().add(std::make_shared<FollowBehavior>(target, game->camera().viewfinderPtr(), 10.0));
  // A frame of no length mounts the behaviour without using up any movement.
  game->update(0);
  game->update(0.5);
  // At 10 units a second, half a second covers 5 of the 100 units to the target.
  EXPECT_NEAR(game->camera().viewfinder().position().x, 5, 1e-4);
}

TEST(Camera, MoveToReachesThePointOnTheEffectsFirstUpdateAndTheEffectLeaves) {
  auto game = makeMountedGame({200, 200});
  game->camera().moveTo({160, 160});
  game->update(0);
  EXPECT_EQ(game->camera().viewfinder().position(), Vector2(160, 160));
  // The finished effect is given one more frame to leave the tree, and only then is its absence
  // checked.
  game->update(0);
  for (const auto& c : game->camera().viewfinder().children().toList()) {
    EXPECT_EQ(dynamic_cast<MoveEffect*>(c.get()), nullptr);
  }
}

TEST(Camera, TheWorldIsDrawnOnlyThroughTheCameraAndTheCameraDrawsLast) {
  auto game = makeMountedGame({800, 600});
  auto screenThing = std::make_shared<RectPainter>(Rect::fromLTWH(0, 0, 1, 1));
  auto worldThing = std::make_shared<RectPainter>(Rect::fromLTWH(0, 0, 10, 10));
  auto hud = std::make_shared<RectPainter>(Rect::fromLTWH(5, 5, 2, 2));
  game->add(screenThing);
  game->world().add(worldThing);
  game->camera().viewport().add(hud);
  game->update(0);
  RecordingCanvas canvas;
  game->render(canvas);
  const auto draws = canvas.draws();
  // One draw for each painter: a world that the game also drew directly would add a fourth.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].rect, screenThing->rect);
  EXPECT_EQ(draws[1].deviceRect(), Rect::fromLTWH(400, 300, 10, 10)) << "world origin at the viewport centre";
  EXPECT_EQ(draws[2].deviceRect(), Rect::fromLTWH(5, 5, 2, 2)) << "viewport children in screen coordinates";
  // Every save must have its restore, and the list of cameras being drawn must be empty again once
  // rendering ends.
  EXPECT_EQ(canvas.saveDepth(), 0);
  EXPECT_TRUE(CameraComponent::currentCameras().empty());
}

// Its load stays pending until the test completes the promise, which holds the world back from
// being mounted for as long as needed.
class SlowWorld : public World {
 public:
  Promise<void> promise;
  Future<void> onLoad() override { return promise.future(); }
};

TEST(Camera, ACameraWhoseWorldIsNotMountedDrawsNothingAtAll) {
  auto world = std::make_shared<SlowWorld>();
  auto camera = std::make_shared<CameraComponent>();
  auto game = std::make_shared<QuarryGame>(camera, world);
  game->onGameResize({100, 100});
  (void)game->load();
  game->mount();
  game->update(0);
  // These two belong to the camera and not to the world, yet they too must stay undrawn while the
  // world is missing.
  camera->viewport().add(std::make_shared<RectPainter>(Rect::fromLTWH(0, 0, 5, 5)));
  camera->backdrop().add(std::make_shared<RectPainter>(Rect::fromLTWH(0, 0, 5, 5)));
  game->update(0);
  RecordingCanvas canvas;
  game->render(canvas);
  EXPECT_TRUE(canvas.draws().empty());
  world->promise.complete();
  // One frame after the load completes the world is mounted, and both painters appear without
  // being added again.
  game->update(0);
  canvas.clear();
  game->render(canvas);
  EXPECT_EQ(canvas.draws().size(), 2u);
}

// Draws the camera that is drawing it, which would recurse without end if the camera set no limit.
// The deepest count shows how many cameras were nested at once.
class Mirror : public Component {
 public:
  CameraComponent* camera = nullptr;
  int renders = 0;
  std::size_t deepest = 0;
  void render(Canvas& canvas) override {
    ++renders;
    deepest = std::max(deepest, CameraComponent::currentCameras().size());
    camera->renderTree(canvas);
  }
};

TEST(Camera, AWorldThatShowsItsOwnCameraStopsAtFourCameras) {
  auto game = makeMountedGame({100, 100});
  auto mirror = std::make_shared<Mirror>();
  // A plain pointer is enough, as the game owns the camera and outlives the rendering.
  mirror->camera = &game->camera();
  game->world().add(mirror);
  game->update(0);
  RecordingCanvas canvas;
  game->render(canvas);
  EXPECT_EQ(mirror->renders, 4);
  EXPECT_EQ(mirror->deepest, 4u);
  EXPECT_TRUE(CameraComponent::currentCameras().empty());
  EXPECT_EQ(canvas.saveDepth(), 0);
}

// Paints its subtree twice, so a render count of 2 proves that the world was drawn through it and
// not beside it.
class TwicePostProcess : public PostProcess {
 public:
  Vector2 seenSize;
  double updated = 0;
  void postProcess(Vector2 size, Canvas& canvas) override {
    seenSize = size;
    renderSubtree(canvas);
    renderSubtree(canvas);
  }
  void update(double dt) override { updated += dt; }
};

TEST(Camera, APostProcessTakesOverTheWorldPass) {
  auto game = makeMountedGame({320, 240});
  auto worldThing = std::make_shared<RectPainter>(Rect::fromLTWH(0, 0, 1, 1));
  game->world().add(worldThing);
  auto post = std::make_shared<TwicePostProcess>();
  game->camera().setPostProcess(post);
  game->update(0.25);
  game->update(0.25);
  RecordingCanvas canvas;
  game->render(canvas);
  EXPECT_EQ(worldThing->renders, 2);
  EXPECT_EQ(post->seenSize, Vector2(320, 240));
  // Both frames count, 0.25 + 0.25, including the one in which the component is mounted.
  EXPECT_DOUBLE_EQ(post->updated, 0.5) << "its component updates it every frame";
  // renderSubtree() works only while the camera is running postProcess(); outside that call it
  // throws.
  EXPECT_THROW(post->renderSubtree(canvas), std::logic_error);

  // Setting another replaces it, also before the first one has mounted.
  auto second = std::make_shared<TwicePostProcess>();
  auto third = std::make_shared<TwicePostProcess>();
  game->camera().setPostProcess(second);
  game->camera().setPostProcess(third);
  // Both replacements were set before this single frame, so the second must be dropped while still
  // waiting to mount.
  game->update(0);
  int components = 0;
  for (const auto& c : game->camera().children().toList()) {
    if (auto* pp = dynamic_cast<PostProcessComponent*>(c.get())) {
      ++components;
      EXPECT_EQ(&pp->postProcess(), third.get());
    }
  }
  EXPECT_EQ(components, 1);
}

TEST(PostProcessComponent, ReportsItsOwnSizeOrTheBoundsOfItsChildren) {
  auto post = std::make_shared<PostProcessComponent>(std::make_shared<TwicePostProcess>());
  auto a = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2(0, 0), .size = Vector2(10, 10)});
  auto b = std::make_shared<PositionComponent>(PositionArgs{.position = Vector2(20, 5), .size = Vector2(10, 35)});
  post->add(a);
  post->add(b);
  // There is no game here to mount the children and report them, so the test calls the hook
  // itself.
  post->onChildrenChanged(*b, ChildrenChangeType::added);
  // The bounds reach from (0, 0) to the far corner of b, at 20 + 10 and 5 + 35.
  EXPECT_EQ(post->size().value(), Vector2(30, 40));
  // A size set by hand takes precedence over the children's bounds.
  post->setSize({5, 5});
  EXPECT_EQ(post->size().value(), Vector2(5, 5));
}

TEST(PostProcessComponent, BoundsShrinkToZeroWhenTheLastPositionedChildLeaves) {
  auto game = makeMountedGame({100, 100});
  auto post = std::make_shared<PostProcessComponent>(std::make_shared<TwicePostProcess>());
  auto a = std::make_shared<PositionComponent>(PositionArgs{.size = Vector2(10, 10)});
  post->add(a);
  // A child without a position or size stays behind after the other leaves; it must not count
  // towards the bounds.
  auto plain = std::make_shared<Component>();
  post->add(plain);
  game->world().add(post);
  game->update(0);
  EXPECT_EQ(post->size().value(), Vector2(10, 10));
  a->removeFromParent();
  game->update(0);
  EXPECT_EQ(post->size().value(), Vector2(0, 0));
}

}  // namespace
}  // namespace quill::engine
