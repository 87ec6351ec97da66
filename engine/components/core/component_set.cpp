/*
 * Keeps a vector sorted by priority beside a hash set of raw pointers that answers membership.
 * Each change updates both and then drops the cached reverse list, which is rebuilt on its next
 * use. Binary searches compare the priority stored in the entry, so the vector stays sorted even
 * while a component's own priority has moved on.
 */
#include "engine/components/core/component_set.h"

#include <algorithm>

#include "engine/components/core/component.h"

namespace quill::engine {

bool ComponentSet::insert(Ptr component) {
  if (!component || _members.contains(component.get())) return false;
  const std::int64_t p = component->priority();
  // After the last member of the same priority: insertion order within a group.
  auto at = std::upper_bound(_entries.begin(), _entries.end(), p,
                             [](std::int64_t value, const Entry& e) { return value < e.priority; });
  // The raw pointer is read here because the move below leaves `component` empty.
  _members.insert(component.get());
  _entries.insert(at, Entry{p, std::move(component)});
  changed();
  return true;
}

bool ComponentSet::remove(const Component& component) {
  if (!_members.contains(&component)) return false;
  const std::int64_t p = component.priority();
  const auto first = std::lower_bound(_entries.begin(), _entries.end(), p,
                                      [](const Entry& e, std::int64_t value) { return e.priority < value; });
  const auto last =
      std::upper_bound(first, _entries.end(), p, [](std::int64_t value, const Entry& e) { return value < e.priority; });
  auto it = std::find_if(first, last, [&](const Entry& e) { return e.component.get() == &component; });
  // Reached when the priority changed since insertion: filed under 1 and now 5, the component is
  // not in group 5. Membership was checked above, so the full scan finds it.
  if (it == last) {
    it =
        std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.component.get() == &component; });
  }
  _members.erase(&component);
  // Keep the entry alive until the vector is consistent again: erasing may
  // destroy the component, whose destructor must find a sound set.
  Ptr keep = std::move(it->component);
  _entries.erase(it);
  changed();
  return true;
}

void ComponentSet::clear() {
  // The old entries are released on return, once the set is already empty and consistent.
  std::vector<Entry> old;
  old.swap(_entries);
  _members.clear();
  changed();
}

void ComponentSet::rebalanceAll() {
  std::vector<Entry> old;
  old.swap(_entries);
  _members.clear();
  changed();
  // Ties keep their old order: with A filed at 1 and B at 2, raising A to 2 still gives A, B.
  for (auto& e : old) insert(std::move(e.component));
}

std::vector<ComponentSet::Ptr> ComponentSet::toList() const {
  std::vector<Ptr> out;
  out.reserve(_entries.size());
  for (const auto& e : _entries) out.push_back(e.component);
  return out;
}

const std::vector<Component*>& ComponentSet::reversed() {
  if (!_reversedValid) {
    _reversed.clear();
    _reversed.reserve(_entries.size());
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) _reversed.push_back(it->component.get());
    _reversedValid = true;
  }
  return _reversed;
}

}  // namespace quill::engine
