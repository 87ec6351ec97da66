#pragma once
// The game's camera: a viewport filling the canvas, a viewfinder choosing the
// part of the world that is seen, and a backdrop. The camera draws the
// backdrop, then the world and the viewfinder's children in world coordinates
// (optionally through a post-process), then the viewport's children on top.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/camera/world.h"
#include "engine/components/core/component.h"
#include "engine/components/position_component.h"
#include "engine/components/transform2d.h"

namespace quill::engine {

class CameraComponent;
class PostProcess;

// `rect` when `windowSize` is none or `zoom` is not positive; otherwise no
// wider and no taller than the window shows at `zoom`, centred on `rect`'s
// centre (`rect` itself when it fits already).
[[nodiscard]] Rect capVisibleWorldRect(const Rect& rect, std::optional<Vector2> windowSize, double zoom);

class Viewport : public Component, public PositionProvider {
 public:
  // Sizes itself to the game canvas first when it was never sized.
  [[nodiscard]] Vector2 size();
  void setSize(Vector2 size);
  [[nodiscard]] Vector2 position() const { return _position; }
  void setPosition(Vector2 p) { _position = p; }
  [[nodiscard]] const Anchor& anchor() const { return Anchor::topLeft; }
  [[nodiscard]] Transform2D& transform() { return _transform; }

  [[nodiscard]] Vector2 globalToLocal(Vector2 p) const;
  [[nodiscard]] bool isCoordinateTransform() const override { return true; }
  [[nodiscard]] std::optional<Vector2> parentToLocal(Vector2 p) const override { return globalToLocal(p); }
  void transformCanvas(Canvas& canvas) const;
  [[nodiscard]] CameraComponent& camera() const;

  [[nodiscard]] Vector2 providedPosition() const override { return _position; }
  void setProvidedPosition(Vector2 p) override { _position = p; }

 private:
  Vector2 _size;
  bool _sized = false;
  Transform2D _transform;
  Vector2 _position;
};

// Fills the whole game canvas.
class MaxViewport final : public Viewport {
 public:
  Future<void> onLoad() override;
  void onGameResize(Vector2 size) override;
};

class Viewfinder final : public Component, public PositionProvider {
 public:
  // Maps world coordinates to viewport coordinates.
  [[nodiscard]] Transform2D& transform() { return _transform; }
  [[nodiscard]] const Transform2D& transform() const { return _transform; }
  [[nodiscard]] const Anchor& anchor() const { return Anchor::center; }

  // The world point drawn at the viewport centre.
  [[nodiscard]] Vector2 position() const { return -_transform.offset().value(); }
  void setPosition(Vector2 p);
  [[nodiscard]] double zoom() const { return _transform.scale().x(); }
  void setZoom(double z);
  [[nodiscard]] double angle() const { return -_transform.angle(); }
  [[nodiscard]] NotifyingVector2& scale() { return _transform.scale(); }

  void onMount() override { updateTransform(); }
  void updateTransform() { onViewportResize(); }
  // Re-centres the transform on the viewport; nothing without a parent camera.
  void onViewportResize();

  [[nodiscard]] bool isCoordinateTransform() const override { return true; }
  [[nodiscard]] std::optional<Vector2> parentToLocal(Vector2 p) const override { return _transform.globalToLocal(p); }

  // Cached until the zoom or position is set or the viewport is resized;
  // capped to the window size while one is set.
  [[nodiscard]] Rect visibleWorldRect();
  // The screen size of the window the world is drawn in, while it is
  // smaller than the viewport; none: the whole viewport shows the world.
  void setWindowSize(std::optional<Vector2> size);
  [[nodiscard]] const std::optional<Vector2>& windowSize() const { return _windowSize; }
  [[nodiscard]] Rect computeVisibleRect();
  [[nodiscard]] CameraComponent& camera() const;

  [[nodiscard]] Vector2 providedPosition() const override { return position(); }
  void setProvidedPosition(Vector2 p) override { setPosition(p); }

 private:
  Transform2D _transform;
  std::optional<Rect> _visibleRect;
  std::optional<Vector2> _windowSize;
};

// Moves its owner onto its target's position every update, at most maxSpeed
// world units per second.
class FollowBehavior final : public Component {
 public:
  FollowBehavior(const std::shared_ptr<Component>& target, const std::shared_ptr<Component>& owner,
                 double maxSpeed = std::numeric_limits<double>::infinity(), bool horizontalOnly = false,
                 bool verticalOnly = false);

  void update(double dt) override;
  [[nodiscard]] double maxSpeed() const { return _maxSpeed; }
  [[nodiscard]] std::shared_ptr<Component> target() const { return _target.lock(); }

 private:
  std::weak_ptr<Component> _target;
  PositionProvider* _targetPosition;
  std::weak_ptr<Component> _owner;
  PositionProvider* _ownerPosition;
  double _maxSpeed;
  bool _horizontalOnly;
  bool _verticalOnly;
};

class CameraComponent final : public Component {
 public:
  static constexpr std::int64_t kPriority = 2147483647;
  static constexpr int maxCamerasDepth = 4;

  CameraComponent();

  [[nodiscard]] MaxViewport& viewport() const { return *_viewport; }
  [[nodiscard]] Viewfinder& viewfinder() const { return *_viewfinder; }
  [[nodiscard]] Component& backdrop() const { return *_backdrop; }
  [[nodiscard]] std::shared_ptr<World> world() const { return _world.lock(); }
  void setWorld(const std::shared_ptr<World>& world) { _world = world; }

  [[nodiscard]] Rect visibleWorldRect() { return _viewfinder->visibleWorldRect(); }
  // Replaces any follow behaviour or move with a follow of `target`, which
  // must be a position provider.
  void follow(const std::shared_ptr<Component>& target);
  // Moves the viewfinder to `point` on its next update.
  void moveTo(Vector2 point);
  // Removes every follow behaviour and move effect from the viewfinder.
  void stop();
  // Drops the post-process components of this camera (also ones still waiting
  // to be added) and wraps `postProcess` in a new one.
  void setPostProcess(std::shared_ptr<PostProcess> postProcess);

  // The viewport rectangle the backdrop and the world are clipped to; the
  // viewport's own children draw over the whole viewport. None: no clip.
  void setWorldClip(std::optional<Rect> viewportRect) { _worldClip = viewportRect; }
  // Whether the backdrop and the world are drawn at all (not while something
  // covers the whole view); the viewport's children are drawn either way.
  void setWorldShown(bool shown) { _worldShown = shown; }

  void renderTree(Canvas& canvas) override;
  bool componentsAtLocation(const HitLocation& location, std::vector<HitLocation>& nested, HitTransform transform,
                            HitContains contains, const HitVisitor& visit) override;

  // The cameras rendering or hit-testing right now, innermost last.
  [[nodiscard]] static std::vector<CameraComponent*>& currentCameras();

  // Tests look inside through these.
  [[nodiscard]] const std::shared_ptr<Viewfinder>& viewfinderPtr() const { return _viewfinder; }
  [[nodiscard]] const std::optional<Rect>& worldClip() const { return _worldClip; }

 private:
  [[nodiscard]] bool worldIsShown(World* world) const;

  std::shared_ptr<Component> _backdrop;
  std::shared_ptr<MaxViewport> _viewport;
  std::shared_ptr<Viewfinder> _viewfinder;
  std::weak_ptr<World> _world;
  std::optional<Rect> _worldClip;
  bool _worldShown = true;
};

}  // namespace quill::engine
