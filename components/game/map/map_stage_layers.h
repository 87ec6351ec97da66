#pragma once
// The tall parts of the map between and over the actors. The obstacles are
// drawn row by row through the actor stage: for each row, the tiles that
// stand behind that row's actors, then the actors, then the tiles in front,
// so whatever stands in a lower row covers what stands above it. The overlay
// layer draws the overlay tiles over the actors, with torches and animated
// land tiles in their frames and doors as the world holds them.
#include <cstdint>
#include <utility>

#include "components/game/actor_stage.h"
#include "engine/components/core/component.h"

namespace quill::client {

class GameMap;

class MapObstaclesLayer final : public StageRowPainter {
 public:
  explicit MapObstaclesLayer(GameMap& map) : _map(map) {}
  [[nodiscard]] std::pair<std::int32_t, std::int32_t> visibleRows() const override;
  void paintRow(engine::Canvas& canvas, std::int32_t row, bool beforeActors) override;

 private:
  void paintLiveTiles(engine::Canvas& canvas, std::int32_t row, bool beforeActors);
  GameMap& _map;
};

class MapOverlayLayer final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 25;
  explicit MapOverlayLayer(GameMap& map) : engine::Component(kPriority), _map(map) {}
  void render(engine::Canvas& canvas) override;

 private:
  GameMap& _map;
};

}  // namespace quill::client
