/*
 * Runs one lasting ground effect as a component: each update removes it once its time or its
 * painter is gone, switches its light when the shown floor changes, then steps it through the
 * painter. The painter is held weakly, so stepping and drawing lock it first.
 */
#include "components/game/world/ground_field_fx.h"

#include <cmath>

#include "components/game/map/lower_floor_ghost_render.h"

namespace quill::client {

GroundFieldFx::GroundFieldFx(std::shared_ptr<SpellFxLayer::Effect> field, std::weak_ptr<SpellFxLayer> painter,
                             std::int64_t floorId, ViewFloor viewFloor)
    : engine::Component(kPriority),
      _field(std::move(field)),
      _painter(std::move(painter)),
      _floorId(floorId),
      _viewFloor(std::move(viewFloor)) {
  // Laid where it was cast: lit when that is the floor shown.
  _lit = onViewFloor();
  if (!_lit) SpellFxLayer::darkenField(*_field);
}

GroundFieldFx::~GroundFieldFx() = default;

bool GroundFieldFx::onViewFloor() const {
  // No callback or no value counts as shown.
  const std::optional<std::int64_t> view = _viewFloor ? _viewFloor() : std::nullopt;
  return !view || *view == _floorId;
}

engine::Rect GroundFieldFx::groundRect() const {
  const SpellFxLayer::Effect& e = *_field;
  const double r = e.radiusTiles;
  // Radius 1 around (40, 40): centre tile 2, so the rect starts at 16 and spans 48 each way.
  return engine::Rect::fromLTWH((std::floor(e.centre.x / 16) - r) * 16, (std::floor(e.centre.y / 16) - r) * 16,
                                (2 * r + 1) * 16, (2 * r + 1) * 16);
}

void GroundFieldFx::update(double dt) {
  const std::shared_ptr<SpellFxLayer> painter = _painter.lock();
  SpellFxLayer::Effect& e = *_field;
  if (painter == nullptr || (e.delay <= 0 && e.age >= e.seconds)) {
    SpellFxLayer::darkenField(e);
    removeFromParent();
    return;
  }
  const bool shown = onViewFloor();
  if (shown != _lit) {
    if (shown) {
      painter->relightField(e);
    } else {
      SpellFxLayer::darkenField(e);
    }
    _lit = shown;
  }
  // The negated test stops NaN too; a zero step has still switched the light above.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  painter->stepField(e, dt, shown);
  // Checked again so a field that ran out in this step goes dark now, not an update later.
  if (e.delay <= 0 && e.age >= e.seconds) {
    SpellFxLayer::darkenField(e);
    removeFromParent();
  }
}

void GroundFieldFx::render(engine::Canvas& canvas) {
  const SpellFxLayer::Effect& e = *_field;
  if (e.delay > 0 || (!onViewFloor() && !LowerFloorGhostRender::active())) return;
  if (const std::shared_ptr<SpellFxLayer> painter = _painter.lock()) painter->renderField(canvas, e);
}

}  // namespace quill::client
