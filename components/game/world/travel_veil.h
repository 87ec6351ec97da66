#pragma once
// What the player sees while the hero travels to another floor: the view
// covered, a ring turning and the travel's label ("Traveling to" the floor's
// name), for as long as the travel state is active. While a floor is being
// built nothing of the world is drawn under it, so the frames behind it are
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

  [[nodiscard]] bool shown() const;
  // The travel's label, the English text the veil draws in the interface language.
  [[nodiscard]] const std::string& text() const;

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

 private:
  std::function<engine::Rect()> _viewRect;
  double _turn = 0;
  HudText _label{15, true};
};

}  // namespace quill::client
