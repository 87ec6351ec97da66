#pragma once
// Which quest giver's board the client shows and when each giver's story
// activity cooldown ends, kept apart from the board itself so the NPC
// wiring, the world's answers and the board all read one record; it lives
// for the whole run, so a giver's cooldown outlasts a change of character.
// Qt-free.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/game/hud/inventory_notifier.h"
#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"

namespace quill::sim {
struct NpcCatalogEntry;
}

namespace quill::client {

// What the board asks of the activity launcher.
struct ActivityLaunch {
  std::string classId;
  std::int64_t levelCount = 1;
  bool teleportPlayer = true;
  std::int64_t goldCost = 0;
};

class QuestOverlayStateManager {
 public:
  // Starts a story activity; answers what the player is told, empty when
  // there is nothing to say.
  using ActivityLauncher = std::function<std::string(const ActivityLaunch&)>;
  using Clock = std::function<sim::Timestamp()>;

  QuestOverlayStateManager() = default;
  QuestOverlayStateManager(const QuestOverlayStateManager&) = delete;
  QuestOverlayStateManager& operator=(const QuestOverlayStateManager&) = delete;

  // Fires after every change but the top overlay's close.
  InventoryNotifier notifier;

  // Opens the giver's board and notes its cooldown; `pane` is where the next
  // board starts ("quests"), none for its first pane.
  void openWithCooldown(const std::string& npcId, double cooldownSeconds,
                        std::optional<std::string> pane = std::nullopt);
  // Opens with no cooldown, which forgets any the giver had.
  void open(const std::string& npcId) { openWithCooldown(npcId, 0); }
  // Notes a giver's cooldown without opening the board; 0 or less forgets it.
  void setCooldownRemaining(const std::string& npcId, double seconds);
  [[nodiscard]] double cooldownRemainingSeconds(const std::string& npcId) const;
  // The top overlay's close: told to no one, since the overlay itself closes.
  void closeQuestBoard() { _open = false; }
  // A new character's world owes nothing to the cooldowns another's
  // reported: they go, told to the listeners.
  void forgetCooldowns();

  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const std::string& giverNpcId() const { return _giverNpcId; }
  // The giver's catalog entry; Dezodu's for an id the catalog lacks (null
  // only when the catalog has no Dezodu either).
  [[nodiscard]] const sim::NpcCatalogEntry* giver() const;
  [[nodiscard]] const std::optional<std::string>& pane() const { return _pane; }
  // The pane asked for, handed once to the board that opens.
  [[nodiscard]] std::optional<std::string> takePane();
  // Bumped by every open, so a board can tell a fresh open from one it saw.
  [[nodiscard]] std::uint64_t opens() const { return _opens; }

  [[nodiscard]] sim::Timestamp now() const;
  // Answers a token that takes the launcher away again, unless another was
  // installed since (a world root that goes leaves no launcher into it).
  std::uint64_t setActivityLauncher(ActivityLauncher launcher) {
    _launcher = std::move(launcher);
    return ++_launchers;
  }
  void removeActivityLauncher(std::uint64_t token) {
    if (token == _launchers) _launcher = nullptr;
  }
  [[nodiscard]] const ActivityLauncher& activityLauncher() const { return _launcher; }

  // Tests look inside through these.
  // Without one, now() is the system clock.
  void setClock(Clock clock) { _clock = std::move(clock); }

 private:
  void setDeadline(const std::string& npcId, double seconds);

  bool _open = false;
  std::string _giverNpcId = "dezodu";
  std::optional<std::string> _pane;
  sim::OrderedMap<std::string, sim::Timestamp> _deadlines;
  Clock _clock;
  ActivityLauncher _launcher;
  std::uint64_t _opens = 0;
  std::uint64_t _launchers = 0;
};

// The run's one record, made on first use.
[[nodiscard]] QuestOverlayStateManager& questOverlayStateManager();

}  // namespace quill::client
