/*
 * Stamps the allocation with a new version on construction from points and on each change, which
 * is how SkillTrees::loadout notices that its cached result is stale. A new mutator must end in
 * touch, or the old loadout stays in use.
 */
#include "sim/progression/skill_allocation.h"

#include <atomic>

namespace quill::sim {
namespace {

// Numbers start at 1, so the initial cached version of 0 matches none. Relaxed order is enough
// because only uniqueness matters.
std::uint64_t nextVersion() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

SkillAllocation::SkillAllocation() : _version(nextVersion()) {}
SkillAllocation::SkillAllocation(SkillPointMap points) : _points(std::move(points)), _version(nextVersion()) {}
SkillAllocation::SkillAllocation(std::initializer_list<SkillPointMap::value_type> init)
    : _points(init), _version(nextVersion()) {}

SkillAllocation& SkillAllocation::operator=(SkillPointMap points) {
  _points = std::move(points);
  touch();
  return *this;
}

std::int64_t SkillAllocation::pointsOf(const std::string& nodeId) const {
  const std::int64_t* p = _points.get(nodeId);
  return p == nullptr ? 0 : *p;
}

void SkillAllocation::set(const std::string& nodeId, std::int64_t points) {
  _points.insert_or_assign(nodeId, points);
  touch();
}

bool SkillAllocation::erase(const std::string& nodeId) {
  const bool erased = _points.erase(nodeId);
  if (erased) touch();
  return erased;
}

void SkillAllocation::clear() {
  _points.clear();
  touch();
}

void SkillAllocation::touch() noexcept { _version = nextVersion(); }

}  // namespace quill::sim
