#pragma once
// The stage the world's actors stand on: the hero, creatures, remote players,
// ground items and anything else drawn between the map below and the overlay
// above. Children are drawn in the order of their feet, so what stands lower
// on the screen covers what stands behind it.
#include <cstdint>
#include <vector>

#include "engine/components/core/component.h"

namespace quill::client {

// A component on the stage; the stage sorts by `stageY` (world pixels of the
// feet: a tile's bottom edge for an actor standing on it).
class StageActor : public engine::Component {
 public:
  using engine::Component::Component;
  [[nodiscard]] virtual double stageY() const = 0;
};

class ActorStage final : public engine::Component {
 public:
  explicit ActorStage(std::int64_t priority) : engine::Component(priority) {}

  // Stage actors by their feet, ties by the order they joined; other
  // components after them in priority order.
  void renderTree(engine::Canvas& canvas) override;

 private:
  struct Entry {
    double y;
    engine::Component* component;
  };
  std::vector<Entry> _order;
};

}  // namespace quill::client
