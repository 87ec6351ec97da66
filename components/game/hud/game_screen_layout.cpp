/*
 * Computes from plain sizes and settings where the stage, the visible world window and the side
 * docks stand. resolveGameScreenLayout turns percentages into zoom factors for
 * GameScreenLayout::resolve, which starts from the fitted canvas, refits it for server play, side
 * panes or the hotbar, and last cuts the docks from the margins of the final window.
 * resolveGameWorldWindow works in the stage's own coordinates, so its callers shift the result by
 * the stage's corner.
 */
#include "components/game/hud/game_screen_layout.h"

#include <algorithm>
#include <cmath>

#include "components/game/map/view_zoom.h"

namespace quill::client {

namespace {

constexpr double kReferenceWidth = 1920;
constexpr double kReferenceHeight = 1080;
constexpr double kTile = 16;
constexpr double kServerTiles = 12;
constexpr double kDefaultZoom = 3;
constexpr double kServerZoomFloor = 0.6 * kDefaultZoom;
constexpr double kMinDock = 200;
constexpr double kMaxDock = 360;
constexpr double kMinDockHeight = 480;

// A side computed from a product of scales lands a hair under a whole pixel
// (1074 / 576 x 576 is 1073.9999...); the square must still fill the side.
double floorPixels(double v) {
  return std::floor(v + 1e-9);
}

HudSize sizeOf(const engine::Rect& r) {
  return {r.width(), r.height()};
}

}  // namespace

engine::Rect resolveGameWorldWindow(HudSize size, bool serverPlay, double zoomNorm, double zoomTotal) {
  const double w = size.width;
  const double h = size.height;
  // The negated tests also catch NaN, which a plain <= 0 would let through.
  if (!serverPlay || !(w > 0) || !(h > 0) || !(zoomTotal > 0)) return engine::Rect::fromLTWH(0, 0, w, h);
  const double side = zoomNorm * kServerTiles * kTile * zoomTotal;
  // Each axis is cut on its own: an 800 x 500 stage with a side of 576 gives a 576 x 500 window at
  // left 112, top 0.
  const double ww = w <= side ? w : floorPixels(side);
  const double wh = h <= side ? h : floorPixels(side);
  // std::round rounds halves away from zero, as the window's centring wants.
  return engine::Rect::fromLTWH(std::round((w - ww) / 2), std::round((h - wh) / 2), ww, wh);
}

GameScreenLayout GameScreenLayout::resolve(const GameScreenLayoutInputs& in) {
  const double w = in.size.width;
  const double h = in.size.height;
  const GameWorldViewLayout canvas =
      GameWorldViewLayout::fromSize(engine::Vector2(static_cast<float>(w), static_cast<float>(h)));
  engine::Rect stage =
      engine::Rect::fromLTWH(canvas.offset.x, canvas.offset.y, canvas.canvasSize.x, canvas.canvasSize.y);
  double scale = canvas.scale;
  engine::Rect window =
      resolveGameWorldWindow(sizeOf(stage), in.serverPlay, in.zoomNorm, in.zoom * scale).shift(stage.left, stage.top);
  GameScreenLayout out;
  out.screenSize = in.size;
  out.stageRect = stage;
  out.scale = scale;
  out.worldWindow = window;
  if (in.touch || !(w > 0) || !(h > 0) || !(in.zoom > 0)) return out;

  const double avail = h - in.bottomInset;
  if (in.serverPlay) {
    stage = engine::Rect::fromLTWH(0, 0, w, avail);
    const double side = std::floor(std::min(w, avail));
    // The scale is only ever raised here. With zoom x zoomNorm at 3 the divisor is 576, so a free
    // side of 1074 gives a scale of about 1.865 and the square fills the height.
    if (side > window.width() && side > window.height()) {
      scale = side / (kServerTiles * in.zoomNorm * kTile * in.zoom);
    }
    window = resolveGameWorldWindow(sizeOf(stage), true, in.zoomNorm, in.zoom * scale).shift(stage.left, stage.top);
  } else {
    std::optional<double> dock;
    // Docks are carved out of the stage only where the fitted canvas leaves less than kMinDock
    // beside it. At 1920 x 1080 with an inset of 6, (1920 - 1074) / 2 is 423, capped to 360; at
    // 1280 x 720 it is 283.
    if (window.left < kMinDock && avail - in.topBarHeight >= kMinDockHeight) {
      const double d = std::min(kMaxDock, std::floor((w - avail) / 2));
      if (d >= kMinDock) dock = d;
    }
    if (dock && in.sidePanes) {
      stage = engine::Rect::fromLTRB(*dock, 0, w - *dock, avail);
      // The largest ratio wins, so the reference canvas covers the narrowed stage on both axes
      // instead of leaving bars inside it.
      scale = std::max({canvas.scale, (w - 2 * *dock) / kReferenceWidth, avail / kReferenceHeight});
      window = stage;
    } else {
      const double free = h - window.height();
      // The stage moves up only if the hotbar fits wholly into the height the window leaves free;
      // otherwise it stays centred.
      out.stageLifted = in.hotbarReserve > 0 && in.hotbarReserve <= free;
      if (out.stageLifted) {
        // The top bar gets its room only if enough is left after the hotbar. With h 1080, a window
        // 900 high, a reserve of 146.8 and a bar of 30, 33.2 remains, so top is 30 and the centre
        // moves from 540 to 481.6.
        const double top = free - in.hotbarReserve >= in.topBarHeight ? in.topBarHeight : 0;
        const double centreY = (top + (h - in.hotbarReserve)) / 2;
        const double sw = stage.width();
        const double sh = stage.height();
        stage = engine::Rect::fromLTWH(w / 2 - sw / 2, centreY - sh / 2, sw, sh);
        window =
            resolveGameWorldWindow(sizeOf(stage), false, in.zoomNorm, in.zoom * scale).shift(stage.left, stage.top);
      }
    }
  }
  out.stageRect = stage;
  out.scale = scale;
  out.worldWindow = window;
  out.serverPlay = in.serverPlay;
  if (in.sidePanes) {
    const double remaining = avail - in.topBarHeight;
    // Judged on the final window, each side by itself. A dock takes the whole margin, so in server
    // play it may pass kMaxDock: a 1074 square on a 1920 wide screen leaves 423 on either side.
    if (window.left >= kMinDock && remaining >= kMinDockHeight) {
      out.leftDock = engine::Rect::fromLTRB(0, in.topBarHeight, window.left, in.topBarHeight + remaining);
    }
    if (w - window.right >= kMinDock && remaining >= kMinDockHeight) {
      out.rightDock = engine::Rect::fromLTRB(window.right, in.topBarHeight, w, in.topBarHeight + remaining);
    }
  }
  return out;
}

GameScreenLayout resolveGameScreenLayout(HudSize size, double bottomPadding, const GameScreenSettings& settings,
                                         double topBarHeight) {
  const double s = settings.hudScalePercent / 100.0;
  double zoom = settings.viewZoomPercent * kDefaultZoom / 100.0;
  if (settings.serverPlay) zoom = std::max(zoom, kServerZoomFloor);
  // Keeping zoom x zoomNorm at 3 holds the square's size on screen while the tiles in it change:
  // at 50 % the zoom of 1.5 is raised to 1.8, zoomNorm is 1.67 and 20 tiles fit across instead of
  // 12.
  const double zoomNorm = settings.serverPlay && zoom > 0 ? kDefaultZoom / zoom : 1;
  return GameScreenLayout::resolve({.touch = settings.touch,
                                    .size = size,
                                    .serverPlay = settings.serverPlay,
                                    .sidePanes = settings.sidePanes,
                                    .hotbarReserve = hotbarReserveFor(s, bottomPadding),
                                    .bottomInset = bottomPadding + 6,
                                    .topBarHeight = topBarHeight,
                                    .zoom = zoom,
                                    .zoomNorm = zoomNorm});
}

std::vector<engine::Rect> gameWorldLetterboxRects(HudSize screen, const engine::Rect& stage) {
  std::vector<engine::Rect> out;
  const auto add = [&](engine::Rect r, double thickness) {
    // This also drops the negative thickness of a stage that reaches past the screen.
    if (thickness > 0.5) out.push_back(r);
  };
  add(engine::Rect::fromLTRB(0, 0, stage.left, screen.height), stage.left);
  add(engine::Rect::fromLTRB(stage.right, 0, screen.width, screen.height), screen.width - stage.right);
  add(engine::Rect::fromLTRB(0, 0, screen.width, stage.top), stage.top);
  add(engine::Rect::fromLTRB(0, stage.bottom, screen.width, screen.height), screen.height - stage.bottom);
  return out;
}

bool ReportedHeight::report(double height) {
  // Compared with the last reported value, not the last one offered, so small moves add up until
  // they pass half a pixel. NaN is refused too.
  if (!(std::abs(height - _value) > 0.5)) return false;
  // Stored before the listeners run, so they read the new height, and reporting the same height
  // from inside one of them ends here.
  _value = height;
  notifyListeners();
  return true;
}

// One object shared by the whole process, made on first use.
ReportedHeight& gameTopBarHeight() {
  static ReportedHeight height;
  return height;
}

ReportedHeight& gameTopBarFullHeight() {
  static ReportedHeight height;
  return height;
}

}  // namespace quill::client
