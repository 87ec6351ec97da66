// The world root's view: its zoom (the threats' pull-back, the player's
// setting, the whole world), the FPS counter and how a frame is drawn.
#include "components/game/world/world_root.h"

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/lighting/heat_haze.h"
#include "components/game/map/floor_layer.h"
#include "components/game/map/lower_floor_ghosts.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/client_sfx_world_view.h"
#include "engine/components/fps_component.h"
#include "engine/components/mixins.h"
#include "engine/events/pointer_events.h"
#include "sim/map/grid_path_search.h"

namespace quill::client {

using engine::Vector2;

void GameWorldRoot::updateThreatZoom(double dt) {
  // Turned off while zoomed out, the view is back to its own zoom that frame.
  if (_hooks.threatZoomOut && !_hooks.threatZoomOut()) {
    if (!_threatZoom.isIdle()) {
      _threatZoom.reset();
      applyViewZoom();
    }
    return;
  }
  if (_threats.threats().empty() && _threatZoom.isIdle()) return;
  double wanted = 1;
  const double base = baseViewZoom();
  if (hasLayout() && !_threats.threats().empty() && base > 0) {
    const bool online = windowedWorld();
    // The window the view would have without the zoom-out now eased in.
    const engine::Rect window = resolveGameWorldWindow(canvasSize(), online, visionScale(), base);
    const Vector2 centre = camera().viewfinder().position();
    std::vector<Vector2> offsets;
    offsets.reserve(_threats.threats().size());
    for (const auto& [id, t] : _threats.threats()) offsets.emplace_back(t.x - centre.x, t.y - centre.y);
    // Online the zoom-out never shows more than the vision window allows
    // every player, so a threat cannot buy a wider view than the others get.
    const std::optional<double> cap = online ? std::optional<double>(visionScale() * 96) : std::nullopt;
    wanted = computeThreatZoomFactor(cap, cap, offsets, (window.bottom - window.top) / base / 2,
                                     (window.right - window.left) / base / 2);
  }
  const double before = _threatZoom.current;
  _threatZoom.update(dt, wanted);
  if (_threatZoom.current != before) applyViewZoom();
}

void GameWorldRoot::setViewZoomPercent(int percent) {
  _viewZoomPercent = percent;
  applyViewZoom();
}

double GameWorldRoot::visionScale() const {
  return client::visionScale(windowedWorld(), _viewZoomPercent);
}

double GameWorldRoot::baseViewZoom() const {
  // The player's view zoom, solo as online: the settings offer it in both,
  // and a view that ignored it stayed at 100 % whatever was chosen. A world
  // of a server (a co-op room's too) holds it at 60 % at the least, as the
  // settings there say.
  const double factor = _viewZoomPercent * kZoom / 100;
  return resolveGameWorldZoom(hasLayout() ? canvasSize() : Vector2(0, 0), _net != nullptr, _worldZoomScale, factor);
}

void GameWorldRoot::setWholeViewWorld(bool whole) {
  if (whole == _wholeView) return;
  _wholeView = whole;
  if (hasLayout()) applyViewZoom();
}

void GameWorldRoot::setWorldZoomScale(std::optional<double> scale) {
  if (scale == _worldZoomScale) return;
  _worldZoomScale = scale;
  if (hasLayout()) applyViewZoom();
}

void GameWorldRoot::applyViewZoom() {
  camera().viewfinder().setZoom(baseViewZoom() * _threatZoom.current);
  // Online the world shows as far for every player whatever the screen: the
  // camera shows no more than the window, so lighting and culling run over
  // what is drawn only, and the world is drawn inside the window alone (the
  // HUD keeps the whole view, its bars and chat at the view's corners).
  const engine::Rect window = worldWindow();
  const bool margins = window.left > 0 || window.top > 0;
  const bool drawable = window.left < window.right && window.top < window.bottom;
  camera().viewfinder().setWindowSize(
      margins ? std::optional<Vector2>(Vector2(window.right - window.left, window.bottom - window.top)) : std::nullopt);
  camera().setWorldClip(margins && drawable ? std::optional<engine::Rect>(window) : std::nullopt);
  syncFpsCounter();
  threatZoomFactor().set(_threatZoom.current);
}

void GameWorldRoot::setDebugMode(bool on) {
  _debugMode = on;
  if (on) {
    FrameProbe::setRecorder(&_frameTimings);
  } else if (FrameProbe::recorder() == &_frameTimings) {
    FrameProbe::setRecorder(nullptr);
  }
  syncFpsCounter();
}

void GameWorldRoot::syncFpsCounter() {
  const bool shown = _debugMode || (_hooks.showFps && _hooks.showFps());
  // Made the first time it is asked for: its text needs the toolkit's fonts,
  // which a world root without a display (a headless test) never touches.
  if (_fps == nullptr) {
    if (!shown) return;
    // In the game, not the world: it draws in screen space, over the window's corner.
    _fps = std::make_shared<FpsCounter>();
    (void)add(_fps);
  }
  // Wholly inside the world's window, its own height above the bottom edge:
  // a fixed offset cut the text off wherever the font ran taller.
  const engine::Rect window = worldWindow();
  const double height = _fps->size().y();
  _fps->setPosition(Vector2(window.left + kFpsInset, window.bottom - kFpsInset - height));
  _fps->setVisible(shown);
}

engine::Rect GameWorldRoot::worldWindow() const {
  if (!hasLayout()) return engine::Rect::fromLTWH(0, 0, 0, 0);
  return resolveGameWorldWindow(canvasSize(), windowedWorld(), visionScale(), baseViewZoom() * _threatZoom.current);
}

void GameWorldRoot::onGameResize(Vector2 size) {
  engine::QuarryGame::onGameResize(size);
  applyViewZoom();
}

void GameWorldRoot::renderTree(engine::Canvas& canvas) {
  FrameProbe::time(FrameStep::render, [&] { renderFrame(canvas); });
}

void GameWorldRoot::renderFrame(engine::Canvas& canvas) {
  // Online the world shows in a window of fixed reach; the margins around it
  // are a dark surround with a thin gilt frame, drawn first, so the HUD that
  // lives there reads against a finished backdrop rather than bare black.
  if (hasLayout()) {
    const WorldWindowFrame frame = worldWindowFrame(canvasSize(), worldWindow(), kWorldWindowBorder);
    const engine::Paint surround{.color = engine::Color::fromArgb32(0xFF12161C), .isAntiAlias = false};
    const engine::Paint gilt{.color = engine::Color::fromArgb32(0xFF6E5A34), .isAntiAlias = false};
    for (const engine::Rect& r : frame.margins) canvas.drawRect(r, surround);
    for (const engine::Rect& r : frame.border) canvas.drawRect(r, gilt);
  }
  // The camera clips the world to the window (applyViewZoom); the HUD over
  // it draws across the whole view.
  engine::QuarryGame::renderTree(canvas);
}

}  // namespace quill::client
