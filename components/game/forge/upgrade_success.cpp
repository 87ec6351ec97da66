/*
 * Builds the card shown for a successful upgrade and queues the cards until they are dismissed. An
 * event passes through showFromEvent to fromEvent and fromLevels, which fill in the texts, levels
 * and stat, and then to enqueue. The optional fields decide which lines appear: statLine and
 * levelLine return nothing when a value they need is unset. Each change to the queue raises the
 * revision, so a reader can compare revisions to notice it.
 */
#include "components/game/forge/upgrade_success.h"

#include <cmath>
#include <utility>

#include "imports/item_display.h"
#include "sim/combat/regen_rules.h"
#include "sim/items/crafted_item_data.h"
#include "sim/protocol/messages_forge.h"

namespace quill::client {

std::optional<double> UpgradeSuccessCelebration::statDelta() const {
  if (!statBefore || !statAfter) return std::nullopt;
  return *statAfter - *statBefore;
}

std::string UpgradeSuccessCelebration::formatStat(double value) const {
  // The finite and size tests guard the cast, since converting a double that does not fit in long
  // long is undefined. 12.0 prints as "12"; 2.5, NaN and huge values go to formatPercent.
  if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value)) + statSuffix;
  }
  return sim::NecklaceRegen::formatPercent(value) + statSuffix;
}

std::optional<std::string> UpgradeSuccessCelebration::levelLine() const {
  if (!levelBefore || !levelAfter) return std::nullopt;
  return "+" + std::to_string(*levelBefore) + "  \u2192  +" + std::to_string(*levelAfter);
}

std::optional<std::string> UpgradeSuccessCelebration::statLine() const {
  if (!statLabel || !statBefore || !statAfter) return std::nullopt;
  return formatStat(*statBefore) + "  \u2192  " + formatStat(*statAfter);
}

UpgradeSuccessCelebration UpgradeSuccessCelebration::fromLevels(const sim::CraftedItemData* crafted,
                                                                std::int64_t newLevel, std::int64_t oldLevel,
                                                                std::int64_t itemClassId, UpgradeSuccessKind kind,
                                                                std::int64_t materialTier) {
  UpgradeSuccessCelebration c;
  const std::string name =
      crafted != nullptr && !crafted->name.empty() ? crafted->name : sim::ItemDisplay::nameForId(itemClassId);
  const double regenAfter = sim::ItemDisplay::necklaceRegenPercentForId(itemClassId, newLevel);
  double before = 0;
  double after = 0;
  std::string label;
  // Regen at the new level picks the stat: when it is positive it replaces the combat stat, and
  // both values are then regen percents, so before and after stay comparable.
  if (regenAfter > 0) {
    label = "Regen";
    before = sim::ItemDisplay::necklaceRegenPercentForId(itemClassId, oldLevel);
    after = regenAfter;
    c.statSuffix = "%";
  } else {
    label = sim::ItemDisplay::combatStatLabelForId(itemClassId);
    before = static_cast<double>(sim::ItemDisplay::combatStatValueForId(itemClassId, crafted, oldLevel));
    after = static_cast<double>(sim::ItemDisplay::combatStatValueForId(itemClassId, crafted, newLevel));
  }
  // With both values at zero the stat fields stay unset, so statLine and statDelta return nothing.
  // A rise from 0 to 3 is still shown.
  if (before > 0 || after > 0) {
    c.statLabel = label;
    c.statBefore = before;
    c.statAfter = after;
  }
  c.message = name + (kind == UpgradeSuccessKind::forge ? " forged to +" : " upgraded to +") +
              std::to_string(newLevel) + "!";
  // A crafted look of 1 or more replaces the class id on the card; the stat lookups above still
  // use the original id.
  c.itemClassId = crafted != nullptr && crafted->look >= 1 ? crafted->look : itemClassId;
  if (oldLevel != newLevel) {
    c.levelBefore = oldLevel;
    c.levelAfter = newLevel;
  }
  c.enhanceLevel = newLevel;
  c.materialTier = materialTier;
  return c;
}

UpgradeSuccessCelebration UpgradeSuccessCelebration::fromEvent(const sim::ItemEnhancedEvent& event,
                                                               const sim::CraftedItemData* crafted) {
  // The new level goes before the old one. Both are the same integer type, so swapping them would
  // compile and reverse the card.
  return fromLevels(crafted, event.enhanceLevelAfter, event.enhanceLevelBefore, event.itemClassId,
                    event.gemKind == "high_forge" ? UpgradeSuccessKind::forge : UpgradeSuccessKind::enhance,
                    event.materialTier);
}

void UpgradeSuccessState::showFromEvent(const sim::ItemEnhancedEvent& event, const sim::CraftedItemData* crafted) {
  if (event.success) enqueue(UpgradeSuccessCelebration::fromEvent(event, crafted));
}

void UpgradeSuccessState::enqueue(UpgradeSuccessCelebration celebration) {
  // When 32 cards wait, the newcomer is dropped and the waiting ones stay. The revision does not
  // move, as nothing changed.
  if (_queue.size() >= kMaxQueued) return;
  _queue.push_back(std::move(celebration));
  ++_revision;
}

void UpgradeSuccessState::dismiss() {
  if (_queue.empty()) return;
  _queue.pop_front();
  ++_revision;
}

std::optional<std::string> UpgradeSuccessState::waitingLine() const {
  if (_queue.size() <= 1) return std::nullopt;
  // The head is on show and not counted: three queued cards give "+ 2 more waiting".
  return "+ " + std::to_string(_queue.size() - 1) + " more waiting";
}

UpgradeSuccessState& upgradeSuccessState() {
  static UpgradeSuccessState state;
  return state;
}

}  // namespace quill::client
