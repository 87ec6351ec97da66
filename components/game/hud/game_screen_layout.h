#pragma once
// Where the game screen puts the world and what it leaves beside it. The
// world is drawn on the 1920 x 1080 reference canvas fitted to the window
// (`GameWorldViewLayout`, world/view_zoom.h); in
// server play only a square of twelve tiles around the hero is visible; with
// side panes on, a wide window keeps docks left and right of the world for
// the bag and the right pane. The HUD reads the resolved layout to keep its
// pieces out of each other's way. Plain values, so the rules are tested
// without a window.
#include <optional>
#include <vector>

#include "client/core/notifier.h"
#include "engine/math/vector2.h"

namespace quill::client {

// A size or a point of the screen in logical pixels, in doubles: the layout's
// sums must not lose the half pixels a float would.
struct HudSize {
  double width = 0;
  double height = 0;
  bool operator==(const HudSize&) const = default;
};

// The rectangle of `size` in which the world is visible: all of it outside
// server play, a centred square of 12 tiles x zoomNorm x zoomTotal inside it.
[[nodiscard]] engine::Rect resolveGameWorldWindow(HudSize size, bool serverPlay, double zoomNorm, double zoomTotal);

struct GameScreenLayoutInputs {
  bool touch = false;
  HudSize size;
  bool serverPlay = false;
  bool sidePanes = false;
  // The room the desktop hotbar takes at the bottom, its safe-area inset included.
  double hotbarReserve = 0;
  double bottomInset = 0;
  double topBarHeight = 0;
  // The view zoom (3 at 100 %) and, in server play, 3 / zoom.
  double zoom = 3;
  double zoomNorm = 1;
};

struct GameScreenLayout {
  HudSize screenSize;
  // Where the world stage (the game surface and its padding) is placed and clipped.
  engine::Rect stageRect;
  double scale = 1;
  // Where the world is visible, in screen coordinates.
  engine::Rect worldWindow;
  bool stageLifted = false;
  bool serverPlay = false;
  std::optional<engine::Rect> leftDock;
  std::optional<engine::Rect> rightDock;

  [[nodiscard]] static GameScreenLayout resolve(const GameScreenLayoutInputs& in);
  // How much of the right edge the right dock takes from the HUD.
  [[nodiscard]] double hudRightInset() const { return rightDock ? screenSize.width - worldWindow.right : 0; }
  bool operator==(const GameScreenLayout&) const = default;
};

// The desktop hotbar's reserve for a HUD scale (1 at 100 %) and a bottom
// safe-area inset: its two rows, the gaps and the labels under them.
[[nodiscard]] constexpr double hotbarReserveFor(double hudScale, double bottomPadding) {
  return 50 * hudScale + 6 * hudScale + 10 + 72 * hudScale + 2.8 + (bottomPadding + 6);
}

// The inputs the game screen resolves its layout from, in the settings' own
// units: percentages for the HUD scale and the view zoom.
struct GameScreenSettings {
  bool touch = false;
  bool serverPlay = false;
  bool sidePanes = false;
  int hudScalePercent = 100;
  int viewZoomPercent = 100;
};
[[nodiscard]] GameScreenLayout resolveGameScreenLayout(HudSize size, double bottomPadding,
                                                       const GameScreenSettings& settings, double topBarHeight);

// The letterbox margins between the stage and the screen: left, right, top,
// bottom, each only when thicker than half a pixel.
[[nodiscard]] std::vector<engine::Rect> gameWorldLetterboxRects(HudSize screen, const engine::Rect& stage);

// A height that reaches its listeners only when it moved by more than half a
// pixel, so the top bar's layout never loops through the screen's layout.
class ReportedHeight final : public Notifier {
 public:
  // True (and the listeners told) when the value changed.
  bool report(double height);
  [[nodiscard]] double value() const { return _value; }

 private:
  double _value = 0;
};

// The top bar's height as placed over the game screen, and its full height
// when expanded; both 0 until a top bar reports.
[[nodiscard]] ReportedHeight& gameTopBarHeight();
[[nodiscard]] ReportedHeight& gameTopBarFullHeight();

}  // namespace quill::client
