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
  for (const Entry& e : _order) e.component->renderTree(canvas);
}

}  // namespace quill::client
