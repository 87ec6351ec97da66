#pragma once
// Whether the Holy Forge works an item the client holds: the client's side
// of the forge's own enhancement test, so a god jewel is offered only onto
// what the forge accepts. Qt-free.
#include <cstdint>

namespace quill::sim {
struct HeadlessInventoryEntry;
}  // namespace quill::sim

namespace quill::client {

class HighForge {
 public:
  // Weapons drawn from the weapon sheet or that take enhancement only,
  // armour pieces and regenerating necklaces.
  [[nodiscard]] static bool supportsItem(const sim::HeadlessInventoryEntry& item);
  [[nodiscard]] static bool supportsClass(std::int64_t itemClassId);
};

}  // namespace quill::client
