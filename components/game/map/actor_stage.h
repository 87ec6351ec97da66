#pragma once
// The stage the world's actors stand on: the hero, creatures, remote players,
// ground items and anything else drawn between the map below and the overlay
// above. Children are drawn in the order of their feet, so what stands lower
// on the screen covers what stands behind it.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

// A component on the stage; the stage sorts by `stageY` (world pixels of the
// feet: a tile's bottom edge for an actor standing on it).
class StageActor : public engine::Component {
 public:
  using engine::Component::Component;
  [[nodiscard]] virtual double stageY() const = 0;
  // The body's box in world pixels, for what mirrors it (water); none for
  // props that cast no reflection.
  [[nodiscard]] virtual std::optional<engine::Rect> bodyRect() const { return std::nullopt; }
};

// What the stage draws between its actors row by row (the map's obstacle
// rows): for each visible row, the part behind that row's actors, then the
// actors whose feet are in the row, then the part in front of them.
class StageRowPainter {
 public:
  virtual ~StageRowPainter() = default;
  // Rows [first, end) to interleave this frame.
  [[nodiscard]] virtual std::pair<std::int32_t, std::int32_t> visibleRows() const = 0;
  virtual void paintRow(engine::Canvas& canvas, std::int32_t row, bool beforeActors) = 0;
};

// A marker on the ground under an actor (the hero's target): drawn in its
// row before that row's actors, so what stands in front of it covers it.
struct FloorReticle {
  engine::Rect rect;
  std::int32_t paintRow = 0;
  engine::Paint paint;
};

class ActorStage final : public engine::Component {
 public:
  using ReticleSource = std::function<std::vector<FloorReticle>()>;

  explicit ActorStage(std::int64_t priority) : engine::Component(priority) {}

  // The painter must outlive the stage or be reset first; none by default.
  void setRowPainter(StageRowPainter* painter) { _rows = painter; }
  // The reticles of the frame, asked once a frame; none by default.
  void setReticleSource(ReticleSource source) { _reticles = std::move(source); }
  // The row an actor whose feet are at `y` stands in: a tile's bottom edge
  // is in that tile's row.
  [[nodiscard]] static std::int32_t rowOfFeet(double y);

  // Stage actors by their feet, ties by the order they joined; other
  // components after them in priority order. In a game, an actor whose body
  // lies wholly outside the camera's view grown by `kVisibleMargin` on every
  // side is not drawn at all (its shadow, marks and children go with it).
  void renderTree(engine::Canvas& canvas) override;

  static constexpr double kVisibleMargin = 64;

  // Tests look inside through these.
  // The actors left out of the last frame as out of view.
  [[nodiscard]] std::size_t lastCulled() const { return _culled; }

 private:
  struct Entry {
    double y;
    engine::Component* component;
  };
  std::vector<Entry> _order;
  StageRowPainter* _rows = nullptr;
  ReticleSource _reticles;
  std::size_t _culled = 0;
};

}  // namespace quill::client
