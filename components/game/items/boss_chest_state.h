#pragma once
// The boss chests this client knows of: where each stands, whether the hero
// may open it and how many items it holds for the hero. The world marker
// draws a floor's chests from it, asks it every frame which chest the hero
// stands on (at most once in three seconds for one chest), and the bridge
// words an opening's outcome with it. Qt-free: time comes through a port.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/protocol/messages_altars.h"

namespace quill::client {

struct BossChestView {
  std::string chestKey;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  bool eligible = false;
  std::int64_t itemCount = 0;
  sim::Timestamp expiresAt{};
  bool operator==(const BossChestView&) const = default;
};

class BossChestState {
 public:
  using Clock = std::function<sim::Timestamp()>;

  // A peer can name many chests; past this many the oldest are forgotten.
  static constexpr std::size_t kMaxViews = 256;
  // A view is kept this long past its fading, in case its removal was lost.
  static constexpr std::int64_t kGraceMs = 10'000;

  explicit BossChestState(Clock clock = nullptr) : _clock(std::move(clock)) {}

  void apply(const sim::BossChestEvent& event);
  void remove(const std::string& chestKey);
  [[nodiscard]] static std::optional<std::string> openedMessage(const sim::BossChestOpenedEvent& event);
  // The chest the hero on that tile should ask to open now, or none.
  [[nodiscard]] std::optional<std::string> chestToOpen(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  [[nodiscard]] std::vector<const BossChestView*> onFloor(std::int64_t floorId) const;
  [[nodiscard]] const BossChestView* view(const std::string& chestKey) const;
  // Whether a fading chest is worth a warning: one the hero may open that
  // still holds items for the hero. A chest not known here says nothing.
  [[nodiscard]] bool warnsOfFading(const std::string& chestKey) const;
  void clear();
  // Whole seconds until the chest fades, never below 0.
  [[nodiscard]] std::int64_t secondsLeft(const BossChestView& view) const;
  [[nodiscard]] std::size_t size() const { return _views.size(); }

 private:
  [[nodiscard]] sim::Timestamp now() const;
  // Drops the views whose chest faded long enough ago that its removal was lost.
  void forgetFaded();

  Clock _clock;
  sim::OrderedMap<std::string, BossChestView> _views;
  sim::OrderedMap<std::string, sim::Timestamp> _lastOpenAttempt;
};

}  // namespace quill::client
