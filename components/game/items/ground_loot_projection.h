#pragma once
// The client's copy of the authority's ground loot: one entry per loot key,
// filed by floor, kept from the spawn, relocation and removal events and from
// the world's snapshot of a floor. Entries on other floors wait until their
// floor is viewed. A peer decides how much loot it announces, so the
// projection keeps at most `kMaxEntries`, dropping the oldest first.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quill::sim {
struct GroundLootSpawnedEvent;
struct GroundLootRelocatedEvent;
struct LootRemovedFromGroundEvent;
}  // namespace quill::sim

namespace quill::client {

class Item;

struct GroundItemView {
  std::string lootKey;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t itemClassId = 0;
  std::int64_t count = 1;
  bool isCurrency = false;
  // Reserved for another player: shown, but not for this one to take.
  std::optional<std::string> reservedFor;
  // Increases with every change, so a layer can tell an entry changed.
  std::uint64_t revision = 0;
  // The item the entry shows, of the kind its class is, with what the
  // world's event told of it; the layer draws it.
  std::shared_ptr<Item> item;
};

class GroundLootProjection {
 public:
  static constexpr std::size_t kMaxEntries = 4096;

  void spawn(const sim::GroundLootSpawnedEvent& event);
  void relocate(const sim::GroundLootRelocatedEvent& event);
  void remove(const sim::LootRemovedFromGroundEvent& event);
  void remove(const std::string& lootKey);
  // Makes one floor match a snapshot: entries of that floor missing from it go.
  void reconcileFloor(std::int64_t floorId, const std::vector<sim::GroundLootSpawnedEvent>& snapshot);
  void clear();

  [[nodiscard]] const GroundItemView* byKey(const std::string& lootKey) const;
  // The entries of a floor in the order they arrived.
  [[nodiscard]] std::vector<const GroundItemView*> onFloor(std::int64_t floorId) const;
  [[nodiscard]] std::vector<const GroundItemView*> at(std::int64_t floorId, std::int64_t tileX,
                                                      std::int64_t tileY) const;
  [[nodiscard]] std::size_t size() const { return _entries.size(); }
  // The currency class id a pile shows as: what the event said, else gold coins.
  [[nodiscard]] static std::int64_t displayClassId(const GroundItemView& item);
  // Whether the local player may take it: unreserved, or reserved for one of
  // the local identities. Display only; the authority enforces reservations.
  [[nodiscard]] static bool lockedFor(const GroundItemView& item, const std::vector<std::string>& localIdentities);

 private:
  // `toTop` puts a known key last in the arrival order: an entry that came to
  // its tile anew lies on top of what was there.
  void insert(GroundItemView view, bool toTop = false);

  std::unordered_map<std::string, GroundItemView> _entries;
  std::deque<std::string> _arrival;
  std::uint64_t _revision = 0;
};

}  // namespace quill::client
