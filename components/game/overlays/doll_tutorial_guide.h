#pragma once
// The training-doll tutorial's guide: while a new character still has to find
// the doll, a bobbing golden arrow over the nearest training doll's name, or a golden
// chevron at the edge of the view pointing at it when it is out of sight.
// Drawn in screen space over the world, beneath the HUD's panels.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/math/vector2.h"
#include "sim/map/tile_key.h"

namespace quill::sim {
struct MapSpawnNode;
}

namespace quill::client {

enum class DollTutorialPhase { none, findDoll, showProficiency };

// From the character's story flags.
[[nodiscard]] DollTutorialPhase dollTutorialPhaseOf(const std::function<bool(std::string_view flag)>& flagIsTrue);

// The training doll nearest the tile (squared distance; the first of equal
// ones), or nothing when the floor has none. A doll is what the creature
// catalog marks a training dummy, unless the caller says otherwise.
[[nodiscard]] std::optional<sim::TileXY> nearestDoll(const std::vector<sim::MapSpawnNode>& nodes, double tileX,
                                                     double tileY, bool (*isDoll)(std::int64_t creatureId) = nullptr);

// A downward arrow with its tip at (x, y): a head of full width and 55 % of
// the height under a shaft of 36 % of the width.
[[nodiscard]] std::vector<engine::Vector2> headArrow(double x, double y, double w, double h);

class DollTutorialGuide final : public engine::Component {
 public:
  struct Sources {
    std::function<engine::Rect()> viewRect;
    // The hero's position in tiles (world pixels / 16, not rounded), none
    // before the hero exists.
    std::function<std::optional<engine::Vector2>()> heroTile;
    std::function<bool(std::string_view flag)> flagIsTrue;
    std::function<std::vector<sim::MapSpawnNode>()> spawnNodes;
    std::function<engine::Vector2()> cameraCentre;
    std::function<double()> zoom;
  };
  explicit DollTutorialGuide(Sources sources);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  // The drawing step, on its own for the tests.
  void paintGuide(engine::Canvas& canvas, engine::Vector2 cameraCentre, sim::TileXY doll, const engine::Rect& view,
                  double elapsed, double zoom) const;

 private:
  Sources _s;
  double _elapsed = 0;
};

}  // namespace quill::client
