#pragma once
// What the player sees while the hero travels to a floor the client had to
// build: the view covered, a ring turning and "Traveling to" the floor's
// name. Nothing of the world is drawn under it, so the frames behind it are
// free to record the new floor's pictures.
#include <functional>
#include <string>

#include "components/game/hud/hud_views.h"
#include "engine/components/core/component.h"

namespace quill::client {

class TravelVeil final : public engine::Component {
 public:
  // Above everything the HUD draws.
  static constexpr std::int64_t kPriority = 1'000'000;
  static constexpr std::uint32_t kCoverArgb = 0xEE0A0806;
  static constexpr std::uint32_t kTextArgb = 0xFFE8DCC0;
  static constexpr std::uint32_t kRingArgb = 0xFFD4A84B;
  // The turning ring's box and stroke, and the label's gap under it.
  static constexpr double kRingBox = 36;
  static constexpr double kRingStroke = 3;
  static constexpr double kLabelGap = 18;
  // One turn of the ring.
  static constexpr double kTurnSeconds = 1.2;

  // `viewRect` gives the screen rectangle covered.
  explicit TravelVeil(std::function<engine::Rect()> viewRect);

  // The floor's name, or empty for a floor without one.
  void show(const std::string& floorName);
  void hide();
  [[nodiscard]] bool shown() const { return _shown; }
  // "Traveling to" the name, or "Traveling…" without one: the English text
  // the veil draws in the interface language.
  [[nodiscard]] static std::string textFor(const std::string& floorName);
  [[nodiscard]] const std::string& text() const { return _text; }

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

 private:
  std::function<engine::Rect()> _viewRect;
  bool _shown = false;
  std::string _text;
  double _turn = 0;
  HudText _label{15, true};
};

}  // namespace quill::client
