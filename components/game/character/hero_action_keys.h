#pragma once
// The hero's action keys: the ten hotbar slots on the digit keys, the two
// potion keys, the loot keys; and holding a slot's key to cast its spell
// again each time it is ready. What a slot holds and whether a cast goes
// through is the world's; these only decide what to ask for, and when.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "engine/events/keyboard.h"
#include "sim/items/inventory_potion_policy.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

// Digits 1 to 9 and 0 give slots 0 to 9.
[[nodiscard]] std::optional<int> hotbarSlotForKey(engine::LogicalKey key);
// R drinks a health potion, E a mana potion.
[[nodiscard]] std::optional<sim::PotionCarryKind> potionKindForKey(engine::LogicalKey key);
// Q pulls the loot of the squares around the hero; L picks up what is near.
[[nodiscard]] inline bool isPullLootKey(engine::LogicalKey key) {
  return key == engine::LogicalKey::keyQ;
}
[[nodiscard]] inline bool isLootNearbyKey(engine::LogicalKey key) {
  return key == engine::LogicalKey::keyL;
}
[[nodiscard]] constexpr bool isHotbarSpellId(std::int64_t id) {
  return id >= 9000 && id <= 9999;
}
// The potion class the key would drink: the bound class while the bag holds
// one, else the first potion of the kind in the bag.
[[nodiscard]] std::optional<std::int64_t> effectivePotionClassId(const sim::HeadlessActor& actor,
                                                                 sim::PotionCarryKind kind);

// Holding a spell slot: the first cast at the key's press, then one try each
// 50 ms while the key is held. After a cast went out the slot waits for its
// cooldown to start, at most a second, so one press is not sent twice.
class HotbarAutoCast {
 public:
  static constexpr double kIntervalSeconds = 0.05;
  static constexpr int kCastGraceTicks = 20;

  struct Ports {
    std::function<bool(int slot)> isSpellSlot;
    std::function<bool(int slot)> isSpellEngaged;
    std::function<bool(int slot)> activate;
    std::function<bool(int slot)> autoCast;
    std::function<bool(int slot)> isCoolingDown;
  };

  explicit HotbarAutoCast(Ports ports) : _ports(std::move(ports)) {}
  // A slot key went down: the slot is used once, and a spell slot that was
  // not already engaged repeats while `stillHeld` says so.
  void pressKey(int slot, std::function<bool()> stillHeld);
  void begin(int slot, std::function<bool()> stillHeld = {});
  void end(int slot);
  void endAll();
  [[nodiscard]] bool isHolding(int slot) const { return _holds.contains(slot); }
  [[nodiscard]] std::optional<int> castWait(int slot) const;
  // Runs the 50 ms ticks that have come due.
  void update(double dt);

 private:
  struct Hold {
    std::function<bool()> stillHeld;
    double clock = 0;
  };
  void tick(int slot);

  Ports _ports;
  std::map<int, Hold> _holds;
  std::map<int, int> _castWait;
};

}  // namespace quill::client
