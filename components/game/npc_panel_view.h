#pragma once
// The open NPC panel (a dialogue or the merchant's counter) drawn over the
// world in screen space: the speaker or title, the words, the numbered
// answers of the page and the keys. Texts are laid out only when they change.
#include <functional>
#include <vector>

#include "components/game/hud_views.h"
#include "engine/components/core/component.h"

namespace quill::client {

class NpcInteraction;

// Where a panel `height` high stands in the view: centred above the view's
// foot, within the view, and out of the corner of the hero's bars and the
// view's buttons (it moves down, then beside them, at a small window).
[[nodiscard]] engine::Rect placeNpcPanel(const engine::Rect& view, double height);

class NpcPanelView final : public engine::Component {
 public:
  static constexpr double kWidth = 460;
  NpcPanelView(const NpcInteraction& npcs, std::function<engine::Rect()> viewRect);
  void render(engine::Canvas& canvas) override;
  // The panel's box at the last frame, empty when nothing was drawn.
  [[nodiscard]] const engine::Rect& drawnBox() const { return _box; }

 private:
  const NpcInteraction& _npcs;
  std::function<engine::Rect()> _viewRect;
  HudText _title{16, true};
  HudText _text{13, false};
  HudText _footer{11, false};
  std::vector<HudText> _options;
  engine::Rect _box;
};

}  // namespace quill::client
