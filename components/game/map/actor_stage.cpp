#include "components/game/map/actor_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/camera/camera_component.h"
#include "engine/game/quarry_game.h"

namespace quill::client {

std::int32_t ActorStage::rowOfFeet(double y) {
  if (std::isnan(y) || std::isinf(y) || std::abs(y) > 1e9) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::floor((y - 1e-6) / 16.0));
}

void ActorStage::renderTree(engine::Canvas& canvas) {
  render(canvas);
  engine::ComponentSet* set = childrenOrNull();
  if (set == nullptr) return;
  // Each child's feet are read once a frame, and the order vector is kept
  // between frames, so a stage of hundreds of actors draws without allocating.
  _order.clear();
  _culled = 0;
  // Off-view actors cost nothing: a crowd on a large floor draws only what
  // the camera can see, and what stands just past its edge.
  std::optional<engine::Rect> view;
  if (engine::QuarryGame* game = findGame()) {
    const engine::Rect r = game->camera().visibleWorldRect();
    // Before the game has a size its view is no rectangle to cut by.
    if (r.width() > 0 && r.height() > 0)
      view = engine::Rect::fromLTRB(r.left - kVisibleMargin, r.top - kVisibleMargin, r.right + kVisibleMargin,
                                    r.bottom + kVisibleMargin);
  }
  for (std::size_t i = 0; i < set->size(); ++i) {
    engine::Component* c = set->at(i).get();
    const auto* actor = dynamic_cast<const StageActor*>(c);
    if (view && actor != nullptr) {
      if (const std::optional<engine::Rect> body = actor->bodyRect();
          body && (body->right <= view->left || body->left >= view->right || body->bottom <= view->top ||
                   body->top >= view->bottom)) {
        ++_culled;
        continue;
      }
    }
    double y = actor != nullptr ? actor->stageY() : std::numeric_limits<double>::infinity();
    // A NaN would break the sort's ordering; such an actor draws last.
    if (std::isnan(y)) y = std::numeric_limits<double>::infinity();
    _order.push_back({y, c});
  }
  std::stable_sort(_order.begin(), _order.end(), [](const Entry& a, const Entry& b) { return a.y < b.y; });
  std::vector<FloorReticle> reticles = _reticles ? _reticles() : std::vector<FloorReticle>{};
  std::stable_sort(reticles.begin(), reticles.end(),
                   [](const FloorReticle& a, const FloorReticle& b) { return a.paintRow < b.paintRow; });
  std::size_t r = 0;
  // The reticles of rows up to `row`, before the actors of those rows.
  const auto reticlesUpTo = [&](std::int32_t row) {
    while (r < reticles.size() && reticles[r].paintRow <= row) {
      canvas.drawRect(reticles[r].rect, reticles[r].paint);
      ++r;
    }
  };
  std::size_t i = 0;
  if (_rows == nullptr) {
    for (; i < _order.size(); ++i) {
      reticlesUpTo(rowOfFeet(_order[i].y));
      _order[i].component->renderTree(canvas);
    }
    reticlesUpTo(std::numeric_limits<std::int32_t>::max());
    return;
  }
  // An actor's feet on a tile's bottom edge put it in that tile's row; one
  // stepping down belongs to the next row as soon as its feet pass the edge.
  const auto [first, end] = _rows->visibleRows();
  while (i < _order.size() && rowOfFeet(_order[i].y) < first) {
    reticlesUpTo(rowOfFeet(_order[i].y));
    _order[i++].component->renderTree(canvas);
  }
  for (std::int32_t row = first; row < end; ++row) {
    _rows->paintRow(canvas, row, true);
    reticlesUpTo(row);
    while (i < _order.size() && rowOfFeet(_order[i].y) <= row) _order[i++].component->renderTree(canvas);
    _rows->paintRow(canvas, row, false);
  }
  while (i < _order.size()) {
    reticlesUpTo(rowOfFeet(_order[i].y));
    _order[i++].component->renderTree(canvas);
  }
  reticlesUpTo(std::numeric_limits<std::int32_t>::max());
}

}  // namespace quill::client
