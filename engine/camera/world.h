#pragma once
// The root of a game world. A world is drawn only through a camera, which
// calls renderFromCamera; the ordinary render pass of its parent draws nothing.
#include <cstdint>

#include "engine/collisions/collision_detection.h"
#include "engine/components/core/component.h"

namespace quill::engine {

class World : public Component, public HasCollisionDetection {
 public:
  static constexpr std::int64_t kDefaultPriority = -2147483647;

  explicit World(std::int64_t priority = kDefaultPriority) : Component(priority) {}

  // Collision detection runs over the hitboxes below the world first thing
  // in its update; with none it costs a check of two empty lists.
  void update(double /*dt*/) override { collisionDetection().run(); }

  void renderTree(Canvas& /*canvas*/) override {}
  // Draws the world's subtree in world coordinates, as the camera prepared the canvas.
  virtual void renderFromCamera(Canvas& canvas) { Component::renderTree(canvas); }

  // The world is reached by pointer input only through a camera, which maps
  // screen points into world points; a walk from the game root straight into
  // the world would test world components against screen coordinates.
  [[nodiscard]] bool isCoordinateTransform() const override { return true; }
  [[nodiscard]] std::optional<Vector2> parentToLocal(Vector2 /*point*/) const override { return std::nullopt; }
};

}  // namespace quill::engine
