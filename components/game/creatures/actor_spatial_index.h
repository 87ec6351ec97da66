#pragma once
// A coarse grid over the world that finds the actors overlapping a rectangle
// without scanning every creature. Cells are 128 x 128 world pixels; an actor
// is filed under the one cell that holds its top-left corner, whatever its
// size. Buckets keep insertion order, so queries visit actors in a stable
// order that tests and tie-breaks can rely on.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::client {

class ActorSpatialIndex {
 public:
  using ActorId = std::int64_t;
  static constexpr double kCellPixels = 128;

  struct CellKey {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const CellKey&) const = default;
  };

  // Files a new actor, or moves a known one. Re-files only when the actor
  // crossed into another cell; inside its cell it keeps its bucket place.
  void update(ActorId id, engine::Vector2 position, engine::Vector2 size);
  // Forgets an actor; an unknown id changes nothing.
  void remove(ActorId id);
  void clear();

  // Calls `visit(id)` for each actor whose box overlaps `rect` strictly on
  // both axes (touching edges do not count), each once, cells row by row
  // and actors in bucket order. `visit` returns false to stop early.
  template <class Visit>
  void forEachIn(const engine::Rect& rect, Visit&& visit) const {
    const std::int64_t x0 = cellOf(rect.left), x1 = cellOf(rect.right);
    const std::int64_t y0 = cellOf(rect.top), y1 = cellOf(rect.bottom);
    for (std::int64_t cy = y0; cy <= y1; ++cy) {
      for (std::int64_t cx = x0; cx <= x1; ++cx) {
        const auto bucket = _buckets.find(packKey({cx, cy}));
        if (bucket == _buckets.end()) continue;
        // An actor is filed in one cell only, so no actor can come twice.
        for (const ActorId id : bucket->second) {
          const Entry& e = _entries.at(id);
          if (rect.left < e.position.x + e.size.x && rect.right > e.position.x && rect.top < e.position.y + e.size.y &&
              rect.bottom > e.position.y) {
            if (!visit(id)) return;
          }
        }
      }
    }
  }
  [[nodiscard]] std::vector<ActorId> query(const engine::Rect& rect) const;

  [[nodiscard]] bool contains(ActorId id) const { return _entries.contains(id); }
  [[nodiscard]] std::size_t size() const { return _entries.size(); }
  [[nodiscard]] static CellKey keyFor(engine::Vector2 position) { return {cellOf(position.x), cellOf(position.y)}; }
  [[nodiscard]] CellKey keyOf(ActorId id) const;

  // Tests look inside through these.
  [[nodiscard]] std::size_t bucketCount() const { return _buckets.size(); }

 private:
  struct Entry {
    engine::Vector2 position;
    engine::Vector2 size;
    std::uint64_t key = 0;
  };
  [[nodiscard]] static std::int64_t cellOf(double v) {
    return static_cast<std::int64_t>(std::floor(v / kCellPixels));
  }
  [[nodiscard]] static std::uint64_t packKey(CellKey k) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.x)) << 32) |
           static_cast<std::uint32_t>(k.y);
  }
  void unfile(ActorId id, std::uint64_t key);

  std::unordered_map<ActorId, Entry> _entries;
  std::unordered_map<std::uint64_t, std::vector<ActorId>> _buckets;
};

}  // namespace quill::client
