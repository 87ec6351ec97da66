#pragma once
// What the Holy Forge and occultist screens are told between frames: whether
// they were asked to open, the latest Holy Forge outcome and forge craft
// result of the local player, and the occultist's title. They hold no rules;
// the simulation decides every result. Screens compare the serials with the
// last ones they saw, since several reports in one frame notify once.
// Qt-free.
#include <cstdint>
#include <optional>
#include <string>

#include "components/game/hud/inventory_notifier.h"
#include "sim/protocol/messages_forge.h"

namespace quill::client {

struct HolyForgeOutcome {
  bool success = false;
  std::string message;
  std::int64_t itemClassId = 0;
  std::int64_t enhanceLevel = 0;

  bool operator==(const HolyForgeOutcome&) const = default;
};

class HighForgeOverlayStateManager {
 public:
  InventoryNotifier openChanges;
  InventoryNotifier outcomeChanges;
  InventoryNotifier craftChanges;

  [[nodiscard]] bool isOpen() const noexcept { return _isOpen; }
  // The overlay stack clears it on closing, without a notification.
  void setOpen(bool open) noexcept { _isOpen = open; }
  [[nodiscard]] const std::optional<HolyForgeOutcome>& lastOutcome() const noexcept { return _lastOutcome; }
  [[nodiscard]] std::int64_t outcomeSerial() const noexcept { return _outcomeSerial; }
  [[nodiscard]] const std::optional<sim::ForgeCraftResultEvent>& lastCraft() const noexcept { return _lastCraft; }
  [[nodiscard]] const std::optional<std::string>& lastCraftMessage() const noexcept { return _lastCraftMessage; }
  [[nodiscard]] std::int64_t craftSerial() const noexcept { return _craftSerial; }

  // Forgets what was reported while the screen was closed; the serials keep counting.
  void open();
  void reportOutcome(HolyForgeOutcome outcome);
  void reportCraft(sim::ForgeCraftResultEvent result, std::string message);
  // The codex or the skins changed: the recipe views refresh, the serials stay.
  void notifyCodex() { craftChanges.notify(); }

 private:
  bool _isOpen = false;
  std::optional<HolyForgeOutcome> _lastOutcome;
  std::int64_t _outcomeSerial = 0;
  std::optional<sim::ForgeCraftResultEvent> _lastCraft;
  std::optional<std::string> _lastCraftMessage;
  std::int64_t _craftSerial = 0;
};

class OccultistOverlayStateManager {
 public:
  InventoryNotifier openChanges;

  [[nodiscard]] bool isOpen() const noexcept { return _isOpen; }
  void setOpen(bool open) noexcept { _isOpen = open; }
  [[nodiscard]] const std::string& title() const noexcept { return _title; }

  // The NPC's name as the title, or "Occultist" without one.
  void open(std::optional<std::string> title = std::nullopt);

 private:
  bool _isOpen = false;
  std::string _title = "Occultist";
};

// The game view's one manager of each station screen, made on first use
// and kept for the rest of the program.
[[nodiscard]] HighForgeOverlayStateManager& highForgeOverlayStateManager();
[[nodiscard]] OccultistOverlayStateManager& occultistOverlayStateManager();

}  // namespace quill::client
