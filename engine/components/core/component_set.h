#pragma once
// The children of one component, ordered by priority (ascending) and, within
// one priority, by insertion. Each member is filed under the priority it had
// when it was inserted: a priority change takes effect only at rebalanceAll,
// which the lifecycle queue runs once per parent per frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace quill::engine {

class Component;

class ComponentSet {
 public:
  using Ptr = std::shared_ptr<Component>;

  // False when the component is a member already.
  bool insert(Ptr component);
  // Looks in the group of the component's present priority first, then in
  // every group by identity. False when it is not a member.
  bool remove(const Component& component);
  void clear();
  // Takes every member in its present order and files it again under its
  // present priority.
  void rebalanceAll();

  [[nodiscard]] std::size_t size() const { return _entries.size(); }
  [[nodiscard]] bool empty() const { return _entries.empty(); }
  [[nodiscard]] bool contains(const Component& component) const { return _members.contains(&component); }
  // Members in ascending order.
  [[nodiscard]] const Ptr& at(std::size_t i) const { return _entries[i].component; }
  [[nodiscard]] std::vector<Ptr> toList() const;
  // Descending priority, and within one priority the reverse of insertion
  // order; kept until the set next changes.
  [[nodiscard]] const std::vector<Component*>& reversed();

 private:
  struct Entry {
    std::int64_t priority;
    Ptr component;
  };
  void changed() { _reversedValid = false; }

  std::vector<Entry> _entries;
  std::unordered_set<const Component*> _members;
  std::vector<Component*> _reversed;
  bool _reversedValid = false;
};

}  // namespace quill::engine
