#pragma once
// The checks an NPC makes before it opens a dungeon entrance for the hero,
// in their order; the first that fails answers the text the NPC says.
#include <cstdint>
#include <optional>
#include <string>

namespace quill::client {

struct NpcEntranceRequest {
  bool placesCityPortal = false;  // a plain dungeon: the portal appears at the ritual site
  bool cityHasEntryPortal = false;
  bool onInstanceFloor = false;   // the hero stands inside an open instance
  bool partyStillInside = false;  // an active instance with somebody alive inside
  bool classKnown = true;
  std::int64_t heroLevel = 1;
  std::int64_t requiredLevel = 1;
  bool storyActivity = false;
  double activityCooldownSeconds = 0;
  std::string activityCooldownText;  // the cooldown as remaining time ("1m 2s")
  bool needsEntryItem = false;
  bool hasEntryItem = true;
  std::optional<std::string> entryItemName;
  bool floorChangeOrDead = false;
  std::int64_t goldCost = 0;
  std::int64_t heroGold = 0;
  bool ritualSiteBlocked = false;
};

// The reply of the first failing check, or nothing when the entrance may open.
[[nodiscard]] std::optional<std::string> npcEntranceRefusal(const NpcEntranceRequest& r);

// What the NPC says once a plain dungeon's entrance stands.
inline constexpr const char* kEntranceOpenedReply =
    "The entrance has been opened beside me. Step onto the portal when you are ready, hunter.";
inline constexpr const char* kEntranceOpenedBanner = "Shallow Cave Depths entrance opened!";

}  // namespace quill::client
