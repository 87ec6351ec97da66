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
// Life Drain, whose slot is held while its drain runs.
inline constexpr std::int64_t kLifeDrainSpellId = 9010;
// A spell slot is engaged while what it started still runs: Life Drain's
// drain for its own slot, a Consume Soul drain for every spell slot. A press
// on an engaged slot is passed on once and never repeated.
[[nodiscard]] bool spellSlotEngaged(std::int64_t spellId, const sim::HeadlessActor& actor);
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
  // Runs the 50 ms ticks that have come due.
  void update(double dt);

  // Tests look inside through these.
  // Ticks a held slot has waited since its last cast, which tests read to
  // follow the repeater's states.
  [[nodiscard]] std::optional<int> castWait(int slot) const;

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

// The pull-loot key's two gestures: a press released within a second pulls
// the loot around the hero (on release, not on press); one held a second
// opens the loot filter, and its release does nothing. A press that came
// while a long hold was under way makes the handler swallow the next
// release and every press within 0.6 s of the last one it swallowed, so
// a fumbled double press does not pull loot behind the opened filter.
// Time is the caller's: `update` runs the hold once a second has passed.
class LootFilterHoldHandler {
 public:
  static constexpr double kHoldSeconds = 1.0;
  static constexpr double kQuietSeconds = 0.6;
  static constexpr const char* kHoldLabel = "1s";

  LootFilterHoldHandler(std::function<void()> onTap, std::function<void()> onOpenSettings)
      : _onTap(std::move(onTap)), _onOpenSettings(std::move(onOpenSettings)) {}
  void onPressDown();
  // A key repeat: opens the filter once the press has lasted a second.
  void onPressHeld();
  void onPressUp();
  // Abandons the current press without running anything.
  void cancel();
  // Cancels and forgets the quiet spell too.
  void dispose();
  void update(double dt);
  [[nodiscard]] bool pressed() const { return _pressed; }
  [[nodiscard]] bool quiet() const { return _quiet; }

 private:
  void openSettings();

  std::function<void()> _onTap;
  std::function<void()> _onOpenSettings;
  double _held = 0;
  double _sinceQuiet = 0;
  bool _pressed = false;
  bool _pressedAgain = false;
  bool _quiet = false;
};

}  // namespace quill::client
