/*
 * Judges a filled-in NpcEntranceRequest and reads nothing else, so the caller gathers the facts
 * beforehand and can speak the returned text as it stands.
 */
#include "components/game/panels/npc_dungeon_entrance.h"

namespace quill::client {

std::optional<std::string> npcEntranceRefusal(const NpcEntranceRequest& r) {
  if (r.placesCityPortal && r.cityHasEntryPortal) return "A dungeon entrance is already open in the city.";
  if (r.onInstanceFloor) return "Return to the city square before requesting a new entrance.";
  if (r.partyStillInside) return "Your party is still inside the dungeon. Clear out before I open another entrance.";
  if (!r.classKnown) return "I cannot reach that place from here.";
  if (r.heroLevel < r.requiredLevel) return "Level " + std::to_string(r.requiredLevel) + " required";
  // The seconds decide and the text is merely quoted, so the caller fills both; without
  // storyActivity a cooldown is ignored.
  if (r.storyActivity && r.activityCooldownSeconds > 0) return "Next activity in " + r.activityCooldownText + ".";
  if (r.needsEntryItem && !r.hasEntryItem) {
    // With no item name the line reads "You need a required item to start this activity."
    return "You need a " + r.entryItemName.value_or("required item") + " to start this activity.";
  }
  if (r.floorChangeOrDead) return "Wait until you are ready, hunter.";
  // A free entrance never looks at the purse.
  if (r.goldCost > 0 && r.heroGold < r.goldCost) {
    return "You need " + std::to_string(r.goldCost) + " gold to open the entrance.";
  }
  if (r.placesCityPortal && r.ritualSiteBlocked) return "The ritual site is blocked. Clear the ground near me first.";
  return std::nullopt;
}

}  // namespace quill::client
