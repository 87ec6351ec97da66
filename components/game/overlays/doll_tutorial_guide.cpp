#include "components/game/overlays/doll_tutorial_guide.h"

#include <cmath>
#include <numbers>

#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/overlays/offscreen_threats.h"
#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"
#include "imports/creature_balance.h"
#include "sim/world/monster_registries.h"

namespace quill::client {
namespace {

using engine::fillOf;

engine::Paint outline() {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(0xFF2E1A05);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = 2;
  return p;
}

// How far above the doll tile's top edge the arrow's tip stands before it
// bobs, in world pixels. The name rides just over the health bar, a pixel
// higher over a shield's bar, and its dark rim reaches a little past its
// line: one pixel more keeps the tip off the letters.
constexpr double kDollNameClearance = CreatureHudOverlay::kNameAboveTile + 1 +
                                      CreatureHudOverlay::kNameSize * CreatureHudOverlay::kNameLineHeight + 1;

}  // namespace

DollTutorialPhase dollTutorialPhaseOf(const std::function<bool(std::string_view)>& flagIsTrue) {
  if (!flagIsTrue || flagIsTrue("tutorial.training_doll.done") || !flagIsTrue("tutorial.training_doll.started")) {
    return DollTutorialPhase::none;
  }
  return flagIsTrue("tutorial.training_doll.hit") ? DollTutorialPhase::showProficiency : DollTutorialPhase::findDoll;
}

std::optional<sim::TileXY> nearestDoll(const std::vector<sim::MapSpawnNode>& nodes, double tileX, double tileY,
                                       bool (*isDoll)(std::int64_t creatureId)) {
  if (isDoll == nullptr) isDoll = &sim::CreatureBalanceData::isTrainingDummy;
  std::optional<sim::TileXY> best;
  double bestD = 0;
  for (const sim::MapSpawnNode& n : nodes) {
    if (!isDoll(n.creatureId)) continue;
    const double dx = static_cast<double>(n.x) - tileX;
    const double dy = static_cast<double>(n.y) - tileY;
    const double d = dx * dx + dy * dy;
    if (!best || d < bestD) {
      best = sim::TileXY{n.x, n.y};
      bestD = d;
    }
  }
  return best;
}

std::vector<engine::Vector2> headArrow(double x, double y, double w, double h) {
  return {{x, y},
          {x - w / 2, y - 0.55 * h},
          {x - 0.18 * w, y - 0.55 * h},
          {x - 0.18 * w, y - h},
          {x + 0.18 * w, y - h},
          {x + 0.18 * w, y - 0.55 * h},
          {x + w / 2, y - 0.55 * h}};
}

DollTutorialGuide::DollTutorialGuide(Sources sources)
    : engine::Component(kBeneathHudPriority), _s(std::move(sources)) {}

void DollTutorialGuide::update(double dt) {
  if (std::isfinite(dt) && dt > 0) _elapsed += dt;
}

void DollTutorialGuide::render(engine::Canvas& canvas) {
  if (!_s.heroTile || !_s.flagIsTrue || !_s.spawnNodes || !_s.viewRect || !_s.cameraCentre || !_s.zoom) return;
  const std::optional<engine::Vector2> hero = _s.heroTile();
  if (!hero || dollTutorialPhaseOf(_s.flagIsTrue) != DollTutorialPhase::findDoll) return;
  const std::optional<sim::TileXY> doll = nearestDoll(_s.spawnNodes(), hero->x, hero->y);
  if (!doll) return;
  const engine::Rect view = _s.viewRect();
  if (view.left >= view.right || view.top >= view.bottom) return;
  paintGuide(canvas, _s.cameraCentre(), *doll, view, _elapsed, _s.zoom());
}

void DollTutorialGuide::paintGuide(engine::Canvas& canvas, engine::Vector2 centre, sim::TileXY doll,
                                   const engine::Rect& view, double elapsed, double zoom) const {
  const double halfW = (view.right - view.left) / 2;
  const double halfH = (view.bottom - view.top) / 2;
  const double cx = view.left + halfW;
  const double cy = view.top + halfH;
  // Over the middle of the doll tile, above the name written over it:
  // pointing at the tile's top edge, the arrow would hide the doll's name
  // and bar, the very words that say what to hit.
  const double dx = ((static_cast<double>(doll.x) + 0.5) * 16 - centre.x) * zoom;
  const double dy = (static_cast<double>(doll.y) * 16 - kDollNameClearance - centre.y) * zoom;
  const std::optional<EdgeArrow> edge = edgeArrowFor(dx, dy, halfH, halfW, 34);
  const double s = std::sin(elapsed * 2 * std::numbers::pi / 0.9);
  const engine::Paint fill = fillOf(0xFFFFC93C);
  const engine::Paint stroke = outline();
  if (!edge) {
    const double bob = (s * 0.5 + 0.5) * 3 + 2;
    const double tipX = cx + dx;
    const double tipY = cy + dy - bob * zoom;
    const double w = 13 * zoom;
    const double h = 12 * zoom;
    const auto arrow = headArrow(tipX, tipY, w, h);
    canvas.drawPolygon(arrow, fill);
    canvas.drawRect(engine::Rect::fromLTWH(tipX - 0.18 * w, tipY - h, 0.12 * w, 0.4 * h), fillOf(0xFFFFF2B8));
    canvas.drawPolygon(arrow, stroke);
    return;
  }
  static const std::vector<engine::Vector2> kChevron = {{0, 0}, {-36, -18}, {-24.48, 0}, {-36, 18}};
  canvas.save();
  canvas.translate(cx + edge->x, cy + edge->y);
  canvas.rotate(edge->angle);
  canvas.translate((s * 0.5 + 0.5) * 3 * 1.5, 0);
  canvas.drawPolygon(kChevron, fill);
  canvas.drawPolygon(kChevron, stroke);
  canvas.restore();
}

}  // namespace quill::client
