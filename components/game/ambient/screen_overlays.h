#pragma once
// Tints over the whole visible world that tell the local player about its
// own state: a coloured rim while stunned, frozen or snared; a violet rim
// while deny death holds (flaring pink as it is raised); a cool grey wash
// while night dash lasts. They sit above the creature bars, so the screen
// effects draw them in the interface pass: shaken with the world but never
// graded or held by a hit freeze.
// The canvas has no gradients: a rim is a small picture of the radial fade,
// made again only when its look changes, and laid over the view smoothed.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {
class QtImage;
}

namespace quill::client {

struct RimStop {
  double at = 0;
  std::uint32_t argb = 0;
};

// A radial gradient centred on a rectangle, its last stop `reach` times the
// rectangle's shorter side from the centre, laid over the rectangle.
class RimPicture {
 public:
  static constexpr int kWidth = 128;
  RimPicture();
  ~RimPicture();
  RimPicture(const RimPicture&) = delete;
  RimPicture& operator=(const RimPicture&) = delete;

  // `opacity` scales the whole picture (0 draws nothing). `reach` is a
  // fraction of the area's shorter side; with `fitted`, the gradient is an
  // ellipse fitted to the area instead, `reach` a fraction of each half side,
  // so the rim lies along every edge whatever the area's shape.
  void draw(engine::Canvas& canvas, const engine::Rect& area, double reach, std::span<const RimStop> stops,
            double opacity = 1, bool fitted = false);
  // The colour the gradient has at `t` (0 centre, 1 last stop), unpremultiplied.
  [[nodiscard]] static std::uint32_t colourAt(std::span<const RimStop> stops, double t);
  [[nodiscard]] std::size_t builds() const { return _builds; }

 private:
  std::vector<RimStop> _stops;
  double _reach = -1;
  bool _fitted = false;
  int _w = 0;
  int _h = 0;
  std::unique_ptr<engine::QtImage> _image;
  std::size_t _builds = 0;
};

enum class CrowdControlVignetteKind { stun, freeze, snare };

struct CrowdControlVignettePalette {
  std::uint32_t inner = 0;
  std::uint32_t middle = 0;
  std::uint32_t outer = 0;
  [[nodiscard]] static const CrowdControlVignettePalette& of(CrowdControlVignetteKind kind);
};

// What kind of rim a character in this state shows: none while dead or
// without hit points, a freeze over a plain stun, a stun over a snare.
[[nodiscard]] std::optional<CrowdControlVignetteKind> crowdControlVignetteKindFor(bool dead, std::int64_t hp,
                                                                                   double stunSeconds,
                                                                                   bool stunIsFreeze,
                                                                                   double snareSeconds);

class CrowdControlVignetteState {
 public:
  static constexpr std::size_t kKinds = 3;
  void update(std::optional<CrowdControlVignetteKind> kind, double dt);
  [[nodiscard]] bool isVisible() const;
  [[nodiscard]] double level(CrowdControlVignetteKind k) const { return _levels[static_cast<std::size_t>(k)]; }
  [[nodiscard]] double pulse(CrowdControlVignetteKind k) const { return _pulses[static_cast<std::size_t>(k)]; }

 private:
  std::array<double, kKinds> _levels{};
  std::array<double, kKinds> _pulses{};
  std::optional<CrowdControlVignetteKind> _lastKind;
};

class CrowdControlVignetteOverlay final : public engine::Component {
 public:
  CrowdControlVignetteOverlay(std::function<engine::Rect()> visibleWorldRect,
                              std::function<std::optional<CrowdControlVignetteKind>()> kind, std::int64_t priority);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] const CrowdControlVignetteState& state() const { return _state; }

 private:
  std::function<engine::Rect()> _visible;
  std::function<std::optional<CrowdControlVignetteKind>()> _kind;
  CrowdControlVignetteState _state;
  std::array<RimPicture, CrowdControlVignetteState::kKinds> _rims;
};

struct DenyDeathLook {
  bool active = false;
  // 1 when deny death is raised, fading to 0.
  double flare = 0;
};

class DenyDeathClimateOverlay final : public engine::Component {
 public:
  DenyDeathClimateOverlay(std::function<engine::Rect()> visibleWorldRect, std::function<DenyDeathLook()> look,
                          std::int64_t priority);
  void render(engine::Canvas& canvas) override;
  // The rim's five colours for that look.
  [[nodiscard]] static std::array<RimStop, 5> stopsFor(const DenyDeathLook& look);

 private:
  std::function<engine::Rect()> _visible;
  std::function<DenyDeathLook()> _look;
  RimPicture _rim;
};

class NightDashPerceptionOverlay final : public engine::Component {
 public:
  static constexpr std::uint32_t kGreyArgb = 0x55808080;
  static constexpr std::uint32_t kCoolArgb = 0x30384858;
  NightDashPerceptionOverlay(std::function<engine::Rect()> visibleWorldRect, std::function<double()> nightDashLeft,
                             std::int64_t priority);
  void render(engine::Canvas& canvas) override;

 private:
  std::function<engine::Rect()> _visible;
  std::function<double()> _left;
};

}  // namespace quill::client
