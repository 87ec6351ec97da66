/*
 * Shows a world through a movable, zoomable view, and hit-tests it through the same two steps:
 * canvas to viewport, then viewport to world. The viewport's size places the viewfinder's
 * transform, and from that transform comes the visible world rectangle, which is cached until a
 * setter here drops it. Following and moving are done by children of the viewfinder that the
 * camera adds and removes. One stack shared by all cameras records those at work and limits how
 * deeply they nest.
 */
#include "engine/camera/camera_component.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/effects/effect.h"
#include "engine/game/quarry_game.h"
#include "engine/post_process/post_process.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

namespace {

// Pops the camera from the stack however the walk or the drawing ends.
class CameraStackEntry {
 public:
  explicit CameraStackEntry(CameraComponent* camera) { CameraComponent::currentCameras().push_back(camera); }
  ~CameraStackEntry() {
    auto& stack = CameraComponent::currentCameras();
    if (!stack.empty()) stack.pop_back();
  }
  // A copy would pop the stack a second time.
  CameraStackEntry(const CameraStackEntry&) = delete;
  CameraStackEntry& operator=(const CameraStackEntry&) = delete;
};

}  // namespace

// ---- Viewport ----

Vector2 Viewport::size() {
  // MaxViewport answers onGameResize by calling setSize, so this runs until the first size is
  // known. Without a game that has a layout, the size is returned as it stands.
  if (!_sized) {
    if (auto* camera = dynamic_cast<CameraComponent*>(parent())) {
      if (auto* game = dynamic_cast<QuarryGame*>(camera->parent()); game != nullptr && game->hasLayout()) {
        onGameResize(game->canvasSize());
      }
    }
  }
  return _size;
}

void Viewport::setSize(Vector2 size) {
  _size = size;
  // Must be set before the viewfinder is told: onViewportResize asks for size() again, which would
  // otherwise come back here through onGameResize without end.
  _sized = true;
  if (auto* camera = dynamic_cast<CameraComponent*>(parent())) camera->viewfinder().onViewportResize();
}

// Undoes the shift that renderTree applies: with the viewport at (10, 20), canvas point (15, 30)
// becomes (5, 10).
Vector2 Viewport::globalToLocal(Vector2 p) const {
  return {static_cast<double>(p.x) - _position.x + anchor().x * _size.x,
          static_cast<double>(p.y) - _position.y + anchor().y * _size.y};
}

void Viewport::transformCanvas(Canvas& canvas) const {
  transform2D(canvas, _transform);
}

CameraComponent& Viewport::camera() const {
  auto* camera = dynamic_cast<CameraComponent*>(parent());
  if (camera == nullptr) throw std::logic_error("Viewport is not the child of a camera");
  return *camera;
}

Future<void> MaxViewport::onLoad() {
  QuarryGame* game = findGame();
  if (game == nullptr) throw std::logic_error("MaxViewport needs a game above it");
  setSize(game->canvasSize());
  return {};
}

void MaxViewport::onGameResize(Vector2 size) {
  setSize(size);
  handleResize(size);
}

// ---- Viewfinder ----

void Viewfinder::setPosition(Vector2 p) {
  // The offset is the negated position, so the chosen world point lands on the transform's own
  // position, the viewport centre.
  _transform.offset().setFrom(-p);
  _visibleRect.reset();
}

void Viewfinder::setZoom(double z) {
  _transform.scale().setValues(z, z);
  _visibleRect.reset();
}

void Viewfinder::onViewportResize() {
  auto* camera = dynamic_cast<CameraComponent*>(parent());
  if (camera == nullptr) return;
  const Vector2 s = camera->viewport().size();
  // With the centre anchor, an 800 x 600 viewport puts the transform's position at (400, 300).
  _transform.position().setX(s.x * anchor().x);
  _transform.position().setY(s.y * anchor().y);
  _visibleRect.reset();
}

// The camera is looked up for its exception alone: a viewfinder without one throws even when a
// rectangle is cached.
Rect Viewfinder::visibleWorldRect() {
  (void)camera();
  if (!_visibleRect) _visibleRect = capVisibleWorldRect(computeVisibleRect(), _windowSize, zoom());
  return *_visibleRect;
}

void Viewfinder::setWindowSize(std::optional<Vector2> size) {
  if (size == _windowSize) return;
  _windowSize = size;
  _visibleRect.reset();
}

// An 800 x 600 viewport at zoom 2 sees 400 x 300 world units. A 400 x 600 window cuts the width to
// 200 and keeps the height, so a rectangle starting at x = 0 then starts at x = 100. The test is
// written so that a NaN zoom also returns the rectangle uncut.
Rect capVisibleWorldRect(const Rect& rect, std::optional<Vector2> size, double zoom) {
  if (!size || !(zoom > 0)) return rect;
  const double rw = rect.right - rect.left;
  const double rh = rect.bottom - rect.top;
  const double w = std::min(rw, size->x / zoom);
  const double h = std::min(rh, size->y / zoom);
  if (w == rw && h == rh) return rect;
  const double cx = (rect.left + rect.right) / 2;
  const double cy = (rect.top + rect.bottom) / 2;
  return Rect::fromLTWH(cx - w / 2, cy - h / 2, w, h);
}

Rect Viewfinder::computeVisibleRect() {
  const Vector2 s = camera().viewport().size();
  const Vector2 tl = _transform.globalToLocal({0, 0});
  const Vector2 br = _transform.globalToLocal(s);
  double left = std::min(tl.x, br.x);
  double top = std::min(tl.y, br.y);
  double right = std::max(tl.x, br.x);
  double bottom = std::max(tl.y, br.y);
  // Unrotated, two opposite corners bound the view. Once it is turned the other two can stick out
  // further, so all four are needed and the result is the box around them.
  if (angle() != 0) {
    const Vector2 tr = _transform.globalToLocal({s.x, 0});
    const Vector2 bl = _transform.globalToLocal({0, s.y});
    left = std::min({left, static_cast<double>(tr.x), static_cast<double>(bl.x)});
    top = std::min({top, static_cast<double>(tr.y), static_cast<double>(bl.y)});
    right = std::max({right, static_cast<double>(tr.x), static_cast<double>(bl.x)});
    bottom = std::max({bottom, static_cast<double>(tr.y), static_cast<double>(bl.y)});
  }
  return Rect::fromLTRB(left, top, right, bottom);
}

CameraComponent& Viewfinder::camera() const {
  auto* camera = dynamic_cast<CameraComponent*>(parent());
  if (camera == nullptr) throw std::logic_error("Viewfinder is not the child of a camera");
  return *camera;
}

// ---- FollowBehavior ----

FollowBehavior::FollowBehavior(const std::shared_ptr<Component>& target, const std::shared_ptr<Component>& owner,
                               double maxSpeed, bool horizontalOnly, bool verticalOnly)
    : _target(target),
      _targetPosition(dynamic_cast<PositionProvider*>(target.get())),
      _owner(owner),
      _ownerPosition(dynamic_cast<PositionProvider*>(owner.get())),
      _maxSpeed(maxSpeed),
      _horizontalOnly(horizontalOnly),
      _verticalOnly(verticalOnly) {
  // Casting a null pointer gives null, so a missing target or owner is rejected here as well.
  if (_targetPosition == nullptr || _ownerPosition == nullptr) {
    throw std::invalid_argument("FollowBehavior needs a target and an owner that have positions");
  }
}

void FollowBehavior::update(double dt) {
  // The raw position pointers point into these two objects, so both are held for the whole update;
  // once either is gone, the behaviour does nothing.
  const auto target = _target.lock();
  const auto owner = _owner.lock();
  if (!target || !owner) return;
  Vector2 delta = _targetPosition->providedPosition() - _ownerPosition->providedPosition();
  if (_horizontalOnly) delta.y = 0;
  if (_verticalOnly) delta.x = 0;
  // At speed 100 and dt 0.1 a step is at most 10 units, so a gap of 25 closes in steps of 10, 10
  // and 5. With the infinite default the whole gap closes at once, even at dt 0, where the limit
  // is NaN and the comparison is false.
  if (delta.length() > _maxSpeed * dt) delta.scaleTo(_maxSpeed * dt);
  // Skipping the write keeps the viewfinder's cached rectangle while the target stands still.
  if (delta.isZero()) return;
  _ownerPosition->setProvidedPosition(_ownerPosition->providedPosition() + delta);
}

// ---- CameraComponent ----

std::vector<CameraComponent*>& CameraComponent::currentCameras() {
  static std::vector<CameraComponent*> stack;
  return stack;
}

CameraComponent::CameraComponent()
    : Component(kPriority),
      _backdrop(std::make_shared<Component>()),
      _viewport(std::make_shared<MaxViewport>()),
      _viewfinder(std::make_shared<Viewfinder>()) {
  add(_backdrop);
  add(_viewport);
  add(_viewfinder);
}

void CameraComponent::follow(const std::shared_ptr<Component>& target) {
  stop();
  _viewfinder->add(std::make_shared<FollowBehavior>(target, _viewfinder));
}

void CameraComponent::moveTo(Vector2 point) {
  stop();
  auto controller = std::make_unique<SpeedEffectController>(std::make_unique<LinearEffectController>(0),
                                                            std::numeric_limits<double>::infinity());
  _viewfinder->add(std::make_shared<MoveToEffect>(point, std::move(controller)));
}

void CameraComponent::stop() {
  ComponentSet* set = _viewfinder->childrenOrNull();
  if (set == nullptr) return;
  for (const auto& child : set->toList()) {
    if (dynamic_cast<FollowBehavior*>(child.get()) != nullptr || dynamic_cast<MoveEffect*>(child.get()) != nullptr) {
      child->removeFromParent();
    }
  }
}

void CameraComponent::setPostProcess(std::shared_ptr<PostProcess> postProcess) {
  std::vector<std::shared_ptr<Component>> old;
  if (ComponentSet* set = childrenOrNull()) {
    for (const auto& child : set->toList()) {
      if (dynamic_cast<PostProcessComponent*>(child.get()) != nullptr) old.push_back(child);
    }
  }
  if (QuarryGame* game = findGame()) {
    // Only adds under this camera: removing a child from a parent it was never
    // queued under has nothing to cancel.
    for (const auto& pending : game->pendingAdds(this)) {
      if (dynamic_cast<PostProcessComponent*>(pending.get()) != nullptr) old.push_back(pending);
    }
  }
  // The old ones are gathered before the new one is added, so it cannot be among those removed.
  for (const auto& c : old) remove(*c);
  add(std::make_shared<PostProcessComponent>(std::move(postProcess)));
}

// Asked before the camera puts itself on the stack: with three cameras there a fourth still shows
// its world, and with four the next does not.
bool CameraComponent::worldIsShown(World* world) const {
  return world != nullptr && world->isMounted() && static_cast<int>(currentCameras().size()) < maxCamerasDepth;
}

void CameraComponent::renderTree(Canvas& canvas) {
  CanvasSave outer(canvas);
  const Vector2 vpSize = _viewport->size();
  const Vector2 vpPos = _viewport->position();
  canvas.translate(vpPos.x - _viewport->anchor().x * vpSize.x, vpPos.y - _viewport->anchor().y * vpSize.y);
  const std::shared_ptr<World> world = _world.lock();
  // Leaves out the viewport's children too, unlike setWorldShown(false), which skips only the
  // backdrop and the world.
  if (!worldIsShown(world.get())) return;
  {
    CanvasSave backdropSave(canvas);
    _viewport->transformCanvas(canvas);
    if (_worldShown) {
      // The clip ends with this block, so the viewport's children below are drawn unclipped.
      CanvasSave clipSave(canvas);
      if (_worldClip) canvas.clipRect(*_worldClip);
      _backdrop->renderTree(canvas);
      CanvasSave worldSave(canvas);
      CameraStackEntry entry(this);
      // Draws on whichever canvas it is handed, so a post-process can supply its own. It holds the
      // local world pointer by reference and must not be kept after this call.
      const PostProcess::SubtreeStep worldStep = [this, &world](Canvas& c) {
        transform2D(c, _viewfinder->transform());
        world->renderFromCamera(c);
        _viewfinder->renderTree(c);
      };
      PostProcessComponent* post = nullptr;
      if (ComponentSet* set = childrenOrNull()) {
        // The first post-process found in child order is the one used.
        for (std::size_t i = 0; i < set->size() && post == nullptr; ++i) {
          post = dynamic_cast<PostProcessComponent*>(set->at(i).get());
        }
      }
      if (post != nullptr) {
        post->postProcess().render(canvas, vpSize, worldStep);
      } else {
        worldStep(canvas);
      }
    }
    _viewport->renderTree(canvas);
  }
}

// Visits what is drawn on top first: the viewport's children, then the viewfinder's, then the
// world. False from any of them ends the walk and is passed on; a location that cannot be mapped,
// or a world that is not shown, returns true so the search goes on elsewhere.
bool CameraComponent::componentsAtLocation(const HitLocation& location, std::vector<HitLocation>& nested,
                                           HitTransform transform, HitContains contains, const HitVisitor& visit) {
  const std::optional<HitLocation> vp = transform(*_viewport, location);
  if (!vp) return true;
  if (!_viewport->componentsAtLocation(*vp, nested, transform, contains, visit)) return false;
  const std::shared_ptr<World> world = _world.lock();
  if (!worldIsShown(world.get())) return true;
  CameraStackEntry entry(this);
  const std::optional<HitLocation> wp = transform(*_viewfinder, *vp);
  if (!wp) return true;
  if (!_viewfinder->componentsAtLocation(*wp, nested, transform, contains, visit)) return false;
  return world->componentsAtLocation(*wp, nested, transform, contains, visit);
}

}  // namespace quill::engine
