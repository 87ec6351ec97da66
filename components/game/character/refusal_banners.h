#pragma once
// What the hero is told, in a few words over its head, when the world
// refuses something it asked for. Only the texts of these tables are shown:
// a reason code from a peer is looked up, never shown itself, so whatever a
// peer sends cannot put its own words over the hero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::client {

// The kinds of request the world refuses, each with its own fallback text.
// A refused chat line or command is not among them: the chat log says why,
// in the same words as the command's help, and the hero's head stays clear;
// nor is a refused quest hand-in, whose sentence is the HUD banner's.
enum class RefusalFamily {
  spellCast,
  npcInteract,
  shopPurchase,
  waygate,
  shipVoyage,
  party,
  friendTeleport,
  marketplace,
  arenaStart,
  activitySummon,
};

// The banner for a refusal, or none when it is not worth a word (a dead
// hero's cast, a cast the hero switched off).
[[nodiscard]] std::optional<std::string> refusalBannerText(RefusalFamily family, std::string_view reason);

// The three refusals of a pickup the client decides before asking.
inline constexpr const char* kTooFarAwayBanner = "Too far away";
inline constexpr const char* kDroppedForAnotherBanner = "This dropped for another player";
inline constexpr const char* kInventoryFullBanner = "Inventory full";
// A potion the hero tries to drink where the arena forbids it.
inline constexpr const char* kNoPotionsInTheArenaBanner = "Potions cannot be used in the arena";
// A soul gem or blessed gem on the bar: a gem is laid on a weapon in the
// bag, never used from the bar.
inline constexpr const char* kGemFromTheBagBanner = "Open inventory, select gem, tap a weapon";

// Fights the client can tell the world refuses without a word: a blow
// struck from or at peaceful ground (the world answers such a blow with
// nothing at all, so the hero would only seem to miss).
inline constexpr const char* kSafeGroundBanner = "No fighting on safe ground";
// A blow at another player the world will not let land: one of the hero's
// party, or one whose peaceful standing keeps every blow off them.
inline constexpr const char* kCannotAttackPlayerBanner = "You cannot attack this player now.";
// A step or stair into or out of peaceful ground while fight status runs.
inline constexpr const char* kFightStatusZoneBanner = "Cannot change zones while fight status is active.";

// Gold, platinum and crystal coins: always taken, even into a full bag.
[[nodiscard]] constexpr bool isCoinItemClass(std::int64_t itemClassId) {
  return itemClassId >= 2148 && itemClassId <= 2159;
}

}  // namespace quill::client
