#pragma once
// A character's skill allocation: node id to points spent, in insertion
// order (exclusive paths, repair ties and the fingerprint of the derived
// loadout all depend on it). Every change draws a fresh version from one
// process-wide counter, so two allocations never share a version and a
// loadout derived from one is reused only while that allocation is unchanged.
#include <cstdint>
#include <memory>
#include <string>

#include "sim/core/ordered_map.h"

namespace quill::sim {

class SkillLoadout;
using SkillPointMap = OrderedMap<std::string, std::int64_t>;

class SkillAllocation {
 public:
  using const_iterator = SkillPointMap::const_iterator;

  SkillAllocation();
  SkillAllocation(SkillPointMap points);  // NOLINT: an allocation is its map
  SkillAllocation(std::initializer_list<SkillPointMap::value_type> init);
  SkillAllocation(const SkillAllocation&) = default;
  SkillAllocation(SkillAllocation&&) noexcept = default;
  SkillAllocation& operator=(const SkillAllocation&) = default;
  SkillAllocation& operator=(SkillAllocation&&) noexcept = default;
  SkillAllocation& operator=(SkillPointMap points);

  [[nodiscard]] const SkillPointMap& points() const noexcept { return _points; }
  [[nodiscard]] std::int64_t pointsOf(const std::string& nodeId) const;
  [[nodiscard]] bool empty() const noexcept { return _points.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return _points.size(); }
  [[nodiscard]] bool contains(const std::string& nodeId) const { return _points.contains(nodeId); }
  [[nodiscard]] const std::int64_t* get(const std::string& nodeId) const { return _points.get(nodeId); }
  [[nodiscard]] const_iterator begin() const noexcept { return _points.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return _points.end(); }

  // Keeps an existing key's place.
  void set(const std::string& nodeId, std::int64_t points);
  void insert_or_assign(const std::string& nodeId, std::int64_t points) { set(nodeId, points); }
  bool erase(const std::string& nodeId);
  void clear();

  [[nodiscard]] std::uint64_t version() const noexcept { return _version; }

  friend bool operator==(const SkillAllocation& a, const SkillAllocation& b) { return a._points == b._points; }
  friend bool operator==(const SkillAllocation& a, const SkillPointMap& b) { return a._points == b; }

 private:
  friend class SkillTrees;
  void touch() noexcept;

  SkillPointMap _points;
  std::uint64_t _version = 0;
  // The loadout last derived from this allocation, valid while the version
  // and class id it was built for still match. A copy carries it along, as
  // a copy has the same points.
  mutable std::shared_ptr<const SkillLoadout> _loadout;
  mutable std::uint64_t _loadoutVersion = 0;
  mutable std::string _loadoutClassId;
  mutable bool _loadoutHasClass = false;
};

}  // namespace quill::sim
