/*
 * Counts registrations per recognizer type and makes one shared recognizer for each type when
 * build first needs it.
 */
#include "engine/game/game_widget/gesture_detector_builder.h"

#include <stdexcept>

#include "engine/events/recognizers.h"

namespace quill::engine {

void GestureDetectorBuilder::add(std::type_index type, Factory factory) {
  const auto it = _counts.find(type);
  if (it == _counts.end()) {
    // Only the first factory of a type is kept: a later add raises the count and drops its own.
    // Two adds and one remove leave a count of 1 and the same recognizer.
    _factories[type] = std::move(factory);
    _counts[type] = 1;
    // Called last, so that a rebuild started from here already sees the new type.
    if (_refresh) _refresh();
    return;
  }
  ++it->second;
}

void GestureDetectorBuilder::remove(std::type_index type) {
  const auto it = _counts.find(type);
  if (it == _counts.end()) throw std::logic_error("GestureDetectorBuilder: remove of a recognizer type never added");
  if (it->second == 1) {
    _counts.erase(it);
    _factories.erase(type);
    _instances.erase(type);
    if (_refresh) _refresh();
    return;
  }
  --it->second;
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureDetectorBuilder::build() {
  std::vector<std::shared_ptr<GestureRecognizer>> out;
  for (const auto& [type, factory] : _factories) {
    auto& instance = _instances[type];
    if (!instance) instance = factory();
    out.push_back(instance);
  }
  return out;
}

int GestureDetectorBuilder::count(std::type_index type) const {
  const auto it = _counts.find(type);
  return it == _counts.end() ? 0 : it->second;
}

}  // namespace quill::engine
