#pragma once
// The celebration of an upgrade that took: a card with the item, its new
// level and how its main stat moved. Upgrades arrive from the world one by
// one and wait in a queue, oldest first; the player acknowledges each.
// Qt-free: the queue and its records; the screen shows the head.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace quill::sim {
struct CraftedItemData;
struct ItemEnhancedEvent;
}  // namespace quill::sim

namespace quill::client {

enum class UpgradeSuccessKind { enhance, forge };

struct UpgradeSuccessCelebration {
  std::int64_t itemClassId = 0;
  std::string title = "Congratulations!";
  std::string message;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::optional<std::string> statLabel;
  std::optional<double> statBefore;
  std::optional<double> statAfter;
  std::string statSuffix;
  std::optional<std::int64_t> levelBefore;
  std::optional<std::int64_t> levelAfter;

  [[nodiscard]] std::optional<double> statDelta() const;
  // A whole number as it is, else the percent's short form; then the suffix.
  [[nodiscard]] std::string formatStat(double value) const;
  // "+9  →  +10" when the level moved.
  [[nodiscard]] std::optional<std::string> levelLine() const;
  // "12  →  15" when a stat is shown.
  [[nodiscard]] std::optional<std::string> statLine() const;

  [[nodiscard]] static UpgradeSuccessCelebration fromLevels(const sim::CraftedItemData* crafted,
                                                            std::int64_t newLevel, std::int64_t oldLevel,
                                                            std::int64_t itemClassId, UpgradeSuccessKind kind,
                                                            std::int64_t materialTier);
  [[nodiscard]] static UpgradeSuccessCelebration fromEvent(const sim::ItemEnhancedEvent& event,
                                                           const sim::CraftedItemData* crafted);
};

class UpgradeSuccessState {
 public:
  // A host that floods the queue cannot make it grow without end.
  static constexpr std::size_t kMaxQueued = 32;

  void showFromEvent(const sim::ItemEnhancedEvent& event, const sim::CraftedItemData* crafted);
  void enqueue(UpgradeSuccessCelebration celebration);
  [[nodiscard]] const UpgradeSuccessCelebration* pending() const { return _queue.empty() ? nullptr : &_queue.front(); }
  [[nodiscard]] std::size_t size() const { return _queue.size(); }
  void dismiss();
  // "+ 1 more waiting" while more than one waits.
  [[nodiscard]] std::optional<std::string> waitingLine() const;
  [[nodiscard]] std::string buttonLabel() const { return _queue.size() > 1 ? "Next" : "Continue"; }
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

 private:
  std::deque<UpgradeSuccessCelebration> _queue;
  std::uint64_t _revision = 0;
};

// The client's one queue, made on first use.
[[nodiscard]] UpgradeSuccessState& upgradeSuccessState();

}  // namespace quill::client
