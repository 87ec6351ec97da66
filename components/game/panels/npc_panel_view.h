#pragma once
// The open NPC panel (a dialogue or the merchant's counter) drawn over the
// world in screen space: the speaker or title, the words, the numbered
// answers of the page and the keys. Texts are laid out only when they change.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "components/game/hud/hud_views.h"
#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"

namespace quill::client {

class NpcInteraction;

// Where a panel `height` high stands in the view: centred above the view's
// foot, within the view, and out of the corner of the hero's bars and the
// view's buttons (it moves down, then beside them, at a small window).
[[nodiscard]] engine::Rect placeNpcPanel(const engine::Rect& view, double height);

// The panel takes the pointer over its whole box, so a click meant for it
// never walks the hero; a click on an answer picks it as its digit would.
class NpcPanelView final : public engine::Component, public engine::TapCallbacks {
 public:
  static constexpr double kWidth = 460;
  NpcPanelView(NpcInteraction& npcs, std::function<engine::Rect()> viewRect);
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;
  // The panel's box at the last frame, empty when nothing was drawn.
  [[nodiscard]] const engine::Rect& drawnBox() const { return _box; }
  // While `covered` holds, another view draws the open screen (the quest
  // board's cards) and this one draws nothing.
  void yieldTo(std::function<bool()> covered) { _covered = std::move(covered); }

  // Tests look inside through these.
  // The rows of this page's answers at the last frame.
  [[nodiscard]] const std::vector<engine::Rect>& optionBoxes() const { return _optionBoxes; }

 private:
  [[nodiscard]] std::optional<std::size_t> optionAt(engine::Vector2 point) const;

  NpcInteraction& _npcs;
  std::function<engine::Rect()> _viewRect;
  std::function<bool()> _covered;
  HudText _title{16, true, true, HudTextFace::panel};
  HudText _text{13, false, true, HudTextFace::panel};
  HudText _footer{11, false, true, HudTextFace::panel};
  std::vector<HudText> _options;
  engine::Rect _box;
  std::vector<engine::Rect> _optionBoxes;
  std::optional<std::size_t> _pressed;
  double _seconds = 0;
};

}  // namespace quill::client
