/*
 * Records which giver's board is open and when each giver's cooldown ends. Cooldowns arrive as
 * seconds left and are kept as absolute deadlines, so nothing has to tick: a read subtracts the
 * current time. Opens and cooldown changes are stored before the listeners are notified, so a
 * listener that reads back sees the new values.
 */
#include "components/game/panels/quest_overlay_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "sim/npc/npc_catalog.h"

namespace quill::client {
namespace {

// A cooldown beyond a year is a bad report, not a wait: capped before it
// could overflow the microsecond count.
constexpr double kMaxCooldownSeconds = 365.0 * 86'400.0;

}  // namespace

// Opening the same giver again still bumps the counter. A pane left untaken by an earlier open is
// replaced, even by none.
void QuestOverlayStateManager::openWithCooldown(const std::string& npcId, double cooldownSeconds,
                                                std::optional<std::string> pane) {
  _open = true;
  _pane = std::move(pane);
  _giverNpcId = npcId;
  ++_opens;
  setDeadline(npcId, cooldownSeconds);
  notifier.notify();
}

void QuestOverlayStateManager::setCooldownRemaining(const std::string& npcId, double seconds) {
  setDeadline(npcId, seconds);
  notifier.notify();
}

void QuestOverlayStateManager::setDeadline(const std::string& npcId, double seconds) {
  // Written as a negation so that NaN lands here too. Infinity also forgets the deadline instead
  // of being capped.
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    _deadlines.erase(npcId);
    return;
  }
  // llround rounds halves away from zero, to whole microseconds.
  const auto micros = static_cast<std::int64_t>(std::llround(std::min(seconds, kMaxCooldownSeconds) * 1'000'000.0));
  // A new report replaces the old deadline even when it ends sooner; 1.5 seconds becomes now plus
  // 1,500,000 microseconds.
  _deadlines.insert_or_assign(npcId, now() + std::chrono::microseconds(micros));
}

void QuestOverlayStateManager::forgetCooldowns() {
  if (_deadlines.empty()) return;
  _deadlines.clear();
  notifier.notify();
}

double QuestOverlayStateManager::cooldownRemainingSeconds(const std::string& npcId) const {
  const sim::Timestamp* deadline = _deadlines.get(npcId);
  if (deadline == nullptr) return 0;
  const double left = static_cast<double>((*deadline - now()).count()) / 1'000'000.0;
  // A passed deadline reads 0, though its entry stays until replaced or forgotten.
  return left > 0 ? left : 0;
}

const sim::NpcCatalogEntry* QuestOverlayStateManager::giver() const {
  const sim::NpcCatalogEntry* e = sim::NpcCatalog::byId(_giverNpcId);
  return e != nullptr ? e : sim::NpcCatalog::byId("dezodu");
}

std::optional<std::string> QuestOverlayStateManager::takePane() {
  return std::exchange(_pane, std::nullopt);
}

sim::Timestamp QuestOverlayStateManager::now() const {
  if (_clock) return _clock();
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

QuestOverlayStateManager& questOverlayStateManager() {
  static QuestOverlayStateManager manager;
  return manager;
}

}  // namespace quill::client
