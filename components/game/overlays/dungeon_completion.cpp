/*
 * Turns a granted dungeon reward into the texts that present it and holds the one reward on show
 * until it is claimed. The event is first reduced to a plain reward, from which the chat lines are
 * built; names and stat labels are looked up in the item catalog by id, with a fallback for ids it
 * lacks. Showing and claiming both notify listeners after the change, so they read the new state.
 */
#include "components/game/overlays/dungeon_completion.h"

#include <algorithm>

#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/protocol/messages_instance.h"

namespace quill::client {

namespace {

std::string chatName(std::int64_t id) {
  const sim::ItemData* item = sim::ItemImport::byId(id);
  return item != nullptr && !item->name.empty() ? item->name : std::string("an item");
}

}  // namespace

DungeonCompletionReward dungeonCompletionRewardFrom(const sim::DungeonRewardGrantedEvent& event,
                                                    const std::string& className) {
  // A negative experience amount becomes 0, which the chat line then leaves out.
  return DungeonCompletionReward{className, std::max<std::int64_t>(0, event.gainedExperience), event.itemClassIds,
                                 event.laidItemClassIds};
}

// The completion line comes first, then items received, then those laid on the ground. With 250
// experience the first line ends in "+250 bonus experience."; with 0 it stops after the
// exclamation mark.
std::vector<std::string> dungeonCompletionChatLines(const DungeonCompletionReward& reward) {
  std::vector<std::string> lines;
  lines.push_back(reward.gainedExperience < 1 ? "Completed " + reward.className + "!"
                                              : "Completed " + reward.className + "! +" +
                                                    std::to_string(reward.gainedExperience) + " bonus experience.");
  for (const std::int64_t id : reward.received) lines.push_back("You received " + chatName(id) + ".");
  for (const std::int64_t id : reward.laid) lines.push_back(dungeonRewardLaidLine(id));
  return lines;
}

std::string dungeonRewardLaidLine(std::int64_t itemClassId) {
  return "Your bag was full: " + chatName(itemClassId) + " lies at your feet.";
}

// Unlike the chat's "an item", the fallback here keeps the id, so an unknown 42 reads "Item 42".
std::string dungeonRewardName(std::int64_t id) {
  const sim::ItemData* item = sim::ItemImport::byId(id);
  return item != nullptr && !item->name.empty() ? item->name : "Item " + std::to_string(id);
}

// Attack is listed even at 0, while armor and ring bonuses appear only when they add something. A
// two-handed weapon with damage 12 that uses ammo gives "Atk 12", "2H", "Bow".
std::vector<std::string> dungeonRewardSubtitleParts(std::int64_t id) {
  const sim::ItemData* item = sim::ItemImport::byId(id);
  if (item == nullptr) return {};
  std::vector<std::string> parts;
  switch (item->kind) {
    case sim::ItemKind::weapon:
      parts.push_back("Atk " + std::to_string(item->damage));
      if (item->twoHanded) parts.emplace_back("2H");
      if (item->usesAmmo) parts.emplace_back("Bow");
      break;
    case sim::ItemKind::healing:
      parts = sim::potionRestoreLabels(*item);
      break;
    case sim::ItemKind::ammo:
      parts.push_back("Atk " + std::to_string(item->damage));
      break;
    case sim::ItemKind::helmet:
    case sim::ItemKind::armor:
    case sim::ItemKind::trousers:
    case sim::ItemKind::boots:
      if (item->armor > 0) parts.push_back("Armor " + std::to_string(item->armor));
      break;
    case sim::ItemKind::necklace:
      if (item->armor > 0) parts.push_back("Armor " + std::to_string(item->armor));
      if (item->maxDeathLevelsLost > 0) {
        parts.push_back("Max death loss " + std::to_string(item->maxDeathLevelsLost) + " levels");
      }
      break;
    case sim::ItemKind::ring:
      if (item->damageBonus > 0) parts.push_back("+" + std::to_string(item->damageBonus) + " dmg");
      if (item->elementResistancePercent > 0) {
        parts.push_back("+" + std::to_string(item->elementResistancePercent) + "% all resist");
      }
      if (item->speedBonus > 0) parts.push_back("+" + std::to_string(item->speedBonus) + " spd");
      if (item->expMultiplier > 1) parts.push_back(std::to_string(item->expMultiplier) + "x XP");
      break;
    case sim::ItemKind::rune:
      parts.emplace_back("Heavy missile - no mana");
      break;
    // Other kinds yield an empty list, the same result as an unknown id, so callers must cope with
    // no parts.
    default:
      break;
  }
  return parts;
}

// A reward still on show is replaced, not queued.
void DungeonCompletionState::show(DungeonCompletionReward reward) {
  _shown = std::move(reward);
  notifyListeners();
}

void DungeonCompletionState::claim() {
  // Makes a repeated claim harmless: listeners hear of it only when a reward was actually taken
  // down.
  if (!_shown) return;
  _shown.reset();
  notifyListeners();
}

DungeonCompletionState& dungeonCompletionState() {
  // Built on the first call and shared by every caller after that.
  static DungeonCompletionState state;
  return state;
}

}  // namespace quill::client
