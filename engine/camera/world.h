#pragma once
// The root of a game world. A world is drawn only through a camera, which
// calls renderFromCamera; the ordinary render pass of its parent draws nothing.
#include <cstdint>

#include "engine/components/core/component.h"

namespace quill::engine {

class World : public Component {
 public:
  static constexpr std::int64_t kDefaultPriority = -2147483647;

  explicit World(std::int64_t priority = kDefaultPriority) : Component(priority) {}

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
