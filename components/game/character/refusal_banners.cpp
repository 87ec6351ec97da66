#include "components/game/character/refusal_banners.h"

#include <array>
#include <utility>

namespace quill::client {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Reason codes shared by several requests.
constexpr std::array kCommonReasons = {
    Row{"mana", "Not enough mana"},
    Row{"cooldown", "Not ready yet"},
    Row{"stunned", "You are stunned"},
    Row{"level", "Your level is too low"},
    Row{"skill", "You have not learned that"},
    Row{"class", "Not for your class"},
    Row{"active", "Already active"},
    Row{"locked", "Not unlocked yet"},
    Row{"night_reign_darkness", "The darkness swallows the light"},
    Row{"gold", "Not enough gold"},
    Row{"insufficient_gold", "Not enough gold"},
    Row{"insufficient_funds", "Not enough gold"},
    Row{"inventory_full", "Inventory full"},
    Row{"bag_full", "Inventory full"},
    Row{"too_far", "Too far away"},
    Row{"out_of_range", "Too far away"},
    Row{"range", "Too far away"},
    // A wall, or a magic wall, between the hero and what it aimed at.
    Row{"line_of_sight", "Something is in the way"},
    Row{"friend_offline", "Your friend is not online"},
    Row{"not_in_party", "Not in your party"},
    Row{"self", "That is you"},
    Row{"unknown_land", "No ship sails there"},
    Row{"not_at_captain", "Speak to a ship's captain"},
    Row{"in_combat", "Not while fighting"},
    Row{"combat", "Not while fighting"},
};

// Said when a family's reason is not one of the above.
constexpr std::array kFallbacks = {
    Row{"spellCast", "You cannot cast that now"},
    Row{"npcInteract", "They will not talk now"},
    Row{"shopPurchase", "The purchase was refused"},
    Row{"waygate", "The waygate will not open"},
    Row{"shipVoyage", "The ship will not sail"},
    Row{"party", "The party refused"},
    Row{"friendTeleport", "Cannot reach your friend"},
    Row{"marketplace", "The market refused"},
    Row{"arenaStart", "The arena will not open"},
    Row{"activitySummon", "The summons failed"},
};

static_assert(kFallbacks.size() == static_cast<std::size_t>(RefusalFamily::activitySummon) + 1,
              "one fallback per family, in the family order");

}  // namespace

std::optional<std::string> refusalBannerText(RefusalFamily family, std::string_view reason) {
  // A dead hero is told by its fall; a toggle switched off, or a soul let go
  // at the player's press, is not a refusal.
  if (reason == "dead" || reason == "toggle_off" || reason == "released") return std::nullopt;
  for (const auto& [code, text] : kCommonReasons) {
    if (code == reason) return std::string(text);
  }
  return std::string(kFallbacks[static_cast<std::size_t>(family)].second);
}

}  // namespace quill::client
