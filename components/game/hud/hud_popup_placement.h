#pragma once
// Where the information popup stands on this screen. Apart from the HUD's
// states so that the world root's hooks can name it without them.

namespace quill::client {

// How far above the screen's bottom the information popup sits: above the
// desktop hotbar, or above the touch scheme's walk control; near the foot
// when the hotbar's spells stand in the right pane instead.
struct HudInfoPopupPlacement {
  bool hotbarDocked = false;
  bool touch = false;
  bool portrait = false;
  bool walkArrows = false;
  double bottomPadding = 0;
  double hudScale = 1;
  // The walk control's vertical offset in the saved HUD layout.
  double walkOffsetY = 0;
};
[[nodiscard]] double hudInfoPopupBottomOffset(const HudInfoPopupPlacement& placement);

}  // namespace quill::client
