#pragma once
// Where ranged attacks on the hero came from, for a few seconds: red arrows at
// the edge of the view point at attackers outside it, and the camera may zoom
// out until they fit. The edge placement is shared with every edge arrow of
// the game (the doll tutorial's chevron too).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/math/vector2.h"

namespace quill::client {

struct OffscreenThreat {
  double x = 0;  // world pixels of the attacker when it shot
  double y = 0;
  double expiresAt = 0;
};

class OffscreenThreatTracker {
 public:
  static constexpr double kHoldSeconds = 4;
  // Many monsters shooting at once stay a bounded list: the oldest goes.
  static constexpr std::size_t kMaxThreats = 256;

  // Records or refreshes an attacker; a refreshed one keeps its place.
  void note(std::int64_t entityId, double x, double y);
  void forget(std::int64_t entityId);
  void update(double dt);
  void clear();
  [[nodiscard]] const std::vector<std::pair<std::int64_t, OffscreenThreat>>& threats() const { return _threats; }

 private:
  double _clock = 0;
  std::vector<std::pair<std::int64_t, OffscreenThreat>> _threats;
};

struct EdgeArrow {
  double angle = 0;
  double x = 0;
  double y = 0;
};

// Where the arrow for a target at screen offset (dx, dy) from the view centre
// goes: on the ray toward it, where it meets the view shrunk by `margin`.
// Nothing for a target in view, its border included.
[[nodiscard]] std::optional<EdgeArrow> edgeArrowFor(double dx, double dy, double halfHeight, double halfWidth,
                                                    double margin);

// How far the view must zoom out (0.5 to 1) so that every offset (world
// pixels from the camera centre) fits with a tile to spare.
[[nodiscard]] double computeThreatZoomFactor(std::optional<double> capHeight, std::optional<double> capWidth,
                                             const std::vector<engine::Vector2>& offsets, double halfHeight,
                                             double halfWidth);

// The red arrows, drawn in screen space over the world.
// The edge arrows and the tutorial's guide belong to the world's picture:
// drawn over the world but beneath every HUD panel, so an arrow at the
// window's edge never covers a hotbar slot or a button the player reads.
inline constexpr std::int64_t kBeneathHudPriority = -1;

class OffscreenThreatArrows final : public engine::Component {
 public:
  struct Sources {
    const OffscreenThreatTracker* tracker = nullptr;
    std::function<engine::Rect()> viewRect;
    std::function<bool()> enabled;
    // The camera's world centre and zoom.
    std::function<engine::Vector2()> cameraCentre;
    std::function<double()> zoom;
  };
  explicit OffscreenThreatArrows(Sources sources);
  void render(engine::Canvas& canvas) override;

 private:
  Sources _s;
  std::vector<engine::Vector2> _arrow;
};

}  // namespace quill::client
