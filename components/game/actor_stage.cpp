#include "components/game/actor_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill::client {

void ActorStage::renderTree(engine::Canvas& canvas) {
  render(canvas);
  engine::ComponentSet* set = childrenOrNull();
  if (set == nullptr) return;
  // Each child's feet are read once a frame, and the order vector is kept
  // between frames, so a stage of hundreds of actors draws without allocating.
  _order.clear();
  for (std::size_t i = 0; i < set->size(); ++i) {
    engine::Component* c = set->at(i).get();
    const auto* actor = dynamic_cast<const StageActor*>(c);
    double y = actor != nullptr ? actor->stageY() : std::numeric_limits<double>::infinity();
    // A NaN would break the sort's ordering; such an actor draws last.
    if (std::isnan(y)) y = std::numeric_limits<double>::infinity();
    _order.push_back({y, c});
  }
  std::stable_sort(_order.begin(), _order.end(), [](const Entry& a, const Entry& b) { return a.y < b.y; });
  if (_rows == nullptr) {
    for (const Entry& e : _order) e.component->renderTree(canvas);
    return;
  }
  // An actor's feet on a tile's bottom edge put it in that tile's row; one
  // stepping down belongs to the next row as soon as its feet pass the edge.
  const auto rowOf = [](double y) {
    return std::isinf(y) ? std::numeric_limits<std::int32_t>::max()
                         : static_cast<std::int32_t>(std::floor((y - 1e-6) / 16.0));
  };
  const auto [first, end] = _rows->visibleRows();
  std::size_t i = 0;
  while (i < _order.size() && rowOf(_order[i].y) < first) _order[i++].component->renderTree(canvas);
  for (std::int32_t row = first; row < end; ++row) {
    _rows->paintRow(canvas, row, true);
    while (i < _order.size() && rowOf(_order[i].y) <= row) _order[i++].component->renderTree(canvas);
    _rows->paintRow(canvas, row, false);
  }
  while (i < _order.size()) _order[i++].component->renderTree(canvas);
}

}  // namespace quill::client
