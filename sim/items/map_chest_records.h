#pragma once
// Which players have taken the contents of which map chest. A chest stands
// in a floor map for everyone, so the world remembers per player and chest
// that its contents were found; the record is bounded, oldest first, so a
// long-lived world visited by ever new players holds a bounded list.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>

namespace quill::sim {

class MapChestLedger {
 public:
  static constexpr std::size_t kMaxEntries = 1 << 16;

  [[nodiscard]] bool contains(const std::string& actorId, std::int64_t floorId, std::int64_t x,
                              std::int64_t y) const;
  void record(const std::string& actorId, std::int64_t floorId, std::int64_t x, std::int64_t y);
  [[nodiscard]] std::size_t size() const { return _keys.size(); }

 private:
  [[nodiscard]] static std::string keyOf(const std::string& actorId, std::int64_t floorId, std::int64_t x,
                                         std::int64_t y);
  std::unordered_set<std::string> _keys;
  std::deque<std::string> _order;  // oldest first
};

}  // namespace quill::sim
