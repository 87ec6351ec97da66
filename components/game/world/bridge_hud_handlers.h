#pragma once
// The bridge's handlers that tell the player what the world decided: quest,
// story and class news, forge and enhancement outcomes, party, trade and
// teleport answers, dungeon timers and the world's notices, as banners, chat
// lines and the dungeon timer of the HUD state.
//
// In solo play the world's actor "local" is the one copy of the hero's bag,
// gold, quests and flags (the world writes them before its events come
// back), so these handlers only present; they never copy values into the
// hero. What they read of the hero they read from that actor.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/progression/skill_allocation.h"

namespace quill::sim {
class HeadlessActor;
class SkillLoadout;
struct HiddenPocketEvent;
}  // namespace quill::sim

namespace quill::client {

class GameWorldSimBridge;
struct GameHudState;
class HighForgeOverlayStateManager;
class SalvageOverlayStateManager;

struct BridgeHudSources {
  // The world's actor of this client's hero; null before it enters.
  std::function<const sim::HeadlessActor*()> hero;
  // The station screens' states; null means the game view's own.
  HighForgeOverlayStateManager* highForge = nullptr;
  SalvageOverlayStateManager* salvage = nullptr;
  // The player's choice of unlock notices; none: wanted.
  std::function<bool()> popupsWanted;
  // Puts a spell just told of on the first free hotbar slot (if it is on
  // none yet), so each is bound in the order it is told, even one the
  // player closes unseen; none binds nothing.
  std::function<void(std::int64_t spellId)> bindSpell;
  // The salvage NPC's word on a worthless item, said over its head and in
  // the chat; none says nothing.
  std::function<void(const std::string& npcId)> speakSalvageUnworthy;
};

void wireBridgeHudHandlers(GameWorldSimBridge& bridge, GameHudState& hud, BridgeHudSources sources);

// The texts, kept apart so they are checked without a bridge.
[[nodiscard]] std::string questObjectiveCompleteText();
[[nodiscard]] std::string hunterClassChatLine(const std::string& hunterClassId);
[[nodiscard]] std::string holyForgeLifeRingText(bool success, std::int64_t resultClassId);
[[nodiscard]] std::string shardAppliedText(std::int64_t itemClassId, std::int64_t goldSpent);
// The forge's tempering verdict, for success and both failures.
[[nodiscard]] std::string highForgeText(std::int64_t itemClassId, bool success, std::int64_t levelAfter);
// The spells a hero of the class opens by going from one level to a higher
// one, the earliest unlock level first, then by name. A spell a skill node
// teaches opens only with the node in `loadout` (none: no skills).
[[nodiscard]] std::vector<std::int64_t> spellsUnlockedBetween(const std::optional<std::string>& hunterClassId,
                                                              std::int64_t levelBefore, std::int64_t levelAfter,
                                                              const sim::SkillLoadout* loadout = nullptr);
// The spells the point just put on `learnedNodeId` opened for a hero of the
// class at `level` whose allocation is now `points`, in the order they are told.
[[nodiscard]] std::vector<std::int64_t> spellsOpenedBySkillNode(const std::optional<std::string>& hunterClassId,
                                                                std::int64_t level, const sim::SkillPointMap& points,
                                                                const std::string& learnedNodeId);
// The spells a hunter class gained at `level` opens that the character
// without a class did not have, in the order they are told.
[[nodiscard]] std::vector<std::int64_t> spellsOpenedByClass(const std::string& hunterClassId, std::int64_t level);
[[nodiscard]] std::string arenaDefeatText(const std::string& reason);
// A name that is blank after trimming becomes `fallback`.
[[nodiscard]] std::string nameOr(const std::string& name, const std::string& fallback);
[[nodiscard]] std::string bossChestFadingText(double secondsRemaining);
// What opening a map chest says: what was found, that it is empty or full
// bag; nothing for a refusal the walk to the chest mends (too far, no chest).
[[nodiscard]] std::string mapChestOpenedText(bool ok, const std::string& reason,
                                             const std::vector<std::int64_t>& itemClassIds);

// What a hidden pocket says as the hero enters it, is warned, is sent back
// when it fades, or leaves it. Minutes are rounded up.
[[nodiscard]] std::string hiddenPocketBannerText(const sim::HiddenPocketEvent& event);
// The waygate of a quest master carrying the hero; none for a master without
// a waygate. A return mark is named only when the travel set one.
[[nodiscard]] std::optional<std::string> waygateTravelText(const std::string& npcId, const std::string& markNpcId);
// The greeting of a land a ship landed in; none for a land we do not know.
[[nodiscard]] std::optional<std::string> shipLandingText(const std::string& landId);
// What a refused step tells the player that no other handler says: a sealed
// passage, or an activity that needs an item. None for every other reason.
[[nodiscard]] std::optional<std::string> moveRefusalBannerText(const std::string& reason);
// How long a sign's text stays up: 4 s and one more for every line break or
// every 50 characters, whichever gives more, at most 10 s.
[[nodiscard]] double signPopupSeconds(const std::string& message);

}  // namespace quill::client
