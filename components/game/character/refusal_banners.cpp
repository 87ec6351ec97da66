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
    Row{"friend_offline", "Your friend is not online"},
    Row{"not_in_party", "Not in your party"},
    Row{"self", "That is you"},
    Row{"unknown_land", "No ship sails there"},
    Row{"not_at_captain", "Speak to a ship's captain"},
    Row{"in_combat", "Not while fighting"},
    Row{"combat", "Not while fighting"},
};

// Why a chat line or a command was not taken: a command's refusal says how
// it is typed, so the player can try again.
constexpr std::array kChatReasons = {
    Row{"admin_only", "Only administrators may use that command"},
    Row{"empty", "Nothing to say"},
    Row{"too_long", "That line is too long"},
    Row{"too_fast", "Slow down"},
    Row{"unknown_player", "No player of that name is here"},
    Row{"admin_no_actor", "Not in the world yet"},
    Row{"admin_tp_usage", "Type /tp X Y FLOOR"},
    Row{"admin_tp_blocked", "That tile is blocked"},
    Row{"admin_tp_dead", "Not while dead"},
    Row{"admin_tp_unknown_floor", "No such floor"},
    Row{"admin_tpplayer_usage", "Type /tpplayer NAME X Y FLOOR"},
    Row{"admin_tpto_usage", "Type /tpto NAME or /tpto PLAYER NAME"},
    Row{"admin_tpto_no_tile", "No free tile beside them"},
    Row{"admin_levelup_usage", "Type /levelup LEVELS or /levelup NAME LEVELS"},
    Row{"admin_levelup_max", "Already at the highest level"},
    Row{"admin_nightreign_usage", "Type /nightreign or /nightreign SECONDS (35 or more)"},
    Row{"admin_invisible_usage", "Type /invisible, /invisible on or /invisible off"},
    Row{"admin_item_usage", "Type /item ID [AMOUNT] or /item 'NAME' [AMOUNT]"},
    Row{"admin_item_unknown", "No item has that id"},
    Row{"admin_item_unknown_name", "No item has that name"},
    Row{"admin_item_not_wand", "Only a wand takes an element"},
    Row{"admin_item_no_room", "Inventory full"},
    Row{"admin_rites_usage", "Type /rites"},
    Row{"admin_skins_usage", "Type /skins"},
    Row{"admin_monster_usage", "Type /monster ID"},
    Row{"admin_monster_unknown", "No creature has that id"},
    Row{"admin_monster_no_tile", "No free tile beside you"},
    Row{"admin_unlockwarps_usage", "Type /unlockwarps"},
    Row{"admin_time_usage", "Type /time, /time day, /time night or /time HOUR"},
    Row{"admin_rain_usage", "Type /rain [start | stop] [quill | hallowmere | all]"},
    Row{"admin_rain_land", "Name the land: quill, hallowmere or all"},
    // A bot spawn that was refused says what would let it through.
    Row{"virtual_player_no_spawner", "Could not spawn the bot — no local player in the sim."},
    Row{"virtual_player_unknown_class", "Unknown bot class."},
    Row{"virtual_player_summon_required",
        "Usage: /spawn necromancer <level> <proficiency> <gearGroup> <summon>  e.g. /spawn necro 70 100 4 goblin"},
    Row{"virtual_player_too_many", "You already have the maximum number of bots spawned."},
    Row{"virtual_player_no_tile", "Could not spawn the bot — no walkable tile nearby."},
    Row{"virtual_player_not_allowed", "Only the server's administrators can spawn bots here."},
    Row{"admin_questline_usage", "Type /questline LINE STEP"},
    Row{"admin_questline_unknown", "Name the line: mainland, kemet, niflheim, quill or heartborn"},
    Row{"admin_questline_step", "That quest line has no such step"},
};

// Said when a family's reason is not one of the above.
constexpr std::array kFallbacks = {
    Row{"spellCast", "You cannot cast that now"},
    Row{"npcInteract", "They will not talk now"},
    Row{"shopPurchase", "The purchase was refused"},
    Row{"waygate", "The waygate will not open"},
    Row{"shipVoyage", "The ship will not sail"},
    Row{"questTurnIn", "Not ready to hand in"},
    Row{"party", "The party refused"},
    Row{"chat", "Message not sent"},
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
  if (family == RefusalFamily::chat) {
    for (const auto& [code, text] : kChatReasons) {
      if (code == reason) return std::string(text);
    }
  }
  for (const auto& [code, text] : kCommonReasons) {
    if (code == reason) return std::string(text);
  }
  return std::string(kFallbacks[static_cast<std::size_t>(family)].second);
}

}  // namespace quill::client
