#pragma once
// The geometry of the game's view: its zoom, the world window (the screen
// rectangle the world is drawn in; online a centred square of a fixed number
// of tiles), the vision scale of online play,
// the threat zoom-out that eases the camera out until off-screen attackers
// fit and back in once they are gone, and small view tests.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::client {

// Critically damped easing of the threat zoom-out factor: it deepens at once
// to any lower wanted factor and returns to 1 only after 1.5 s without one.
class ThreatZoomAnimator {
 public:
  static constexpr double kSmoothSeconds = 0.45;
  static constexpr double kHoldSeconds = 1.5;

  void update(double dt, double wanted);
  void reset() { *this = ThreatZoomAnimator{}; }
  [[nodiscard]] bool isIdle() const { return current == target && velocity == 0 && target == 1; }

  double holdTimer = 0;
  double current = 1;
  double velocity = 0;
  double target = 1;
};

// How a 1920 x 1080 reference canvas fits the screen: a screen at least that
// large scales it up whole, centred; a smaller one is covered at a scale of
// at least 1, so the world is never drawn smaller than its own pixels.
struct GameWorldViewLayout {
  engine::Vector2 canvasSize;
  engine::Vector2 offset;
  double scale = 1;
  [[nodiscard]] static GameWorldViewLayout fromSize(engine::Vector2 size);
};

// The base zoom of the world: `zoom` (the percent setting x 3 / 100, online
// at least 1.8) times `scale` when given, else the layout's scale of the
// viewport.
[[nodiscard]] double resolveGameWorldZoom(engine::Vector2 viewport, bool online, std::optional<double> scale,
                                          double zoom);

// The threat zoom-out the game shows now (1: none), for what is drawn over
// the game and scales with it. Listeners hear every change of value.
class ThreatZoomFactor {
 public:
  using ListenerId = std::uint64_t;
  [[nodiscard]] double value() const { return _value; }
  void set(double value);
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

 private:
  double _value = 1;
  ListenerId _next = 1;
  std::vector<std::pair<ListenerId, std::function<void()>>> _listeners;
};
// The one the game writes and its overlays read.
[[nodiscard]] ThreatZoomFactor& threatZoomFactor();

// Offline 1; online 3 / s with s the zoom percent x 3 / 100, at least 1.8.
[[nodiscard]] double visionScale(bool online, double viewZoomPercent);

// The screen rectangle the world is drawn in: the whole viewport offline;
// online, on each axis the viewport's extent when not larger than the side of
// vision scale x 12 tiles at `zoom`, else that side floored, centred.
[[nodiscard]] engine::Rect resolveGameWorldWindow(engine::Vector2 viewport, bool online, double visionScale,
                                                  double zoom);

// What surrounds a world window with margins: the margin bands that cover the
// viewport outside it, and the thin frame laid just outside its edge, so the
// window reads as a framed view of the world and not as a screen gone black.
// Both empty when the window has no margins.
struct WorldWindowFrame {
  std::vector<engine::Rect> margins;
  std::vector<engine::Rect> border;
};
[[nodiscard]] WorldWindowFrame worldWindowFrame(engine::Vector2 viewport, const engine::Rect& window,
                                                double borderWidth);

// Walk animations run at the speed ratio, within 0.25 to 4; a speed or a
// reference not above 0 (a body the world holds still) walks at the plain pace.
[[nodiscard]] double walkAnimSpeedFactor(double speed, double referenceSpeed);

}  // namespace quill::client
