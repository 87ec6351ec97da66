#pragma once
// Readable signs on tiles: read by tapping from beside them, and shown by the
// world once per approach when a player steps next to one. A sign beside an
// altar may carry no text and show the altar's recipe instead.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/messages_movement.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

enum class SignFacing { north, south, east, west };

struct AltarSignRecipe {
  std::vector<std::int64_t> offerItemIds;
  std::vector<std::int64_t> carryItemIds;
  std::optional<std::int64_t> monsterCreatureId;
  bool operator==(const AltarSignRecipe&) const = default;

  // Display names; a lookup that is absent or answers none gives the fallback
  // ("item {id}" for items, the plain heading for the monster).
  struct Names {
    std::function<std::optional<std::string>(std::int64_t)> item;
    std::function<std::optional<std::string>(std::int64_t)> creature;
  };
  [[nodiscard]] std::string text(const Names& names = {}) const;
  [[nodiscard]] static std::string itemName(std::int64_t itemClassId, const Names& names = {});
};

struct MapSign {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string message;
  SignFacing facing = SignFacing::south;
  std::optional<std::string> lore;
  std::optional<AltarSignRecipe> altarRecipe;
  bool operator==(const MapSign&) const = default;

  // The trimmed message, else the recipe's text, else "".
  [[nodiscard]] std::string text() const;
};

// The altars of a floor's zone data, found by tile; the altar records belong
// to the item rules, which install a reader. Without one no sign has a recipe.
using AltarRecipeReader = std::function<std::optional<AltarSignRecipe>(const nlohmann::ordered_json& zoneData,
                                                                       std::int64_t x, std::int64_t y)>;

// The "signs" list of a floor's zone data, in source order.
[[nodiscard]] std::vector<MapSign> parseMapSigns(const nlohmann::ordered_json& zoneData,
                                                 const AltarRecipeReader& altars = {});

class SignFacingRules {
 public:
  // Manhattan distance exactly 1: not on the sign, not diagonal.
  [[nodiscard]] static bool isPlayerAdjacent(std::int64_t playerX, std::int64_t playerY, std::int64_t signX,
                                             std::int64_t signY) noexcept;
};

class SignAuthority {
 public:
  [[nodiscard]] static std::string signKey(std::int64_t floorId, std::int64_t x, std::int64_t y);
  [[nodiscard]] static std::optional<SignReadEvent> readOnTap(const std::string& actorId, std::int64_t tileX,
                                                              std::int64_t tileY, const std::vector<MapSign>& signs,
                                                              std::int64_t playerX, std::int64_t playerY);
  [[nodiscard]] static std::optional<SignReadEvent> readIfApproaching(const std::string& actorId, std::int64_t floorId,
                                                                      const std::optional<std::string>& lastKey,
                                                                      const std::vector<MapSign>& signs,
                                                                      std::int64_t playerX, std::int64_t playerY);
  [[nodiscard]] static std::optional<std::string> refreshLastSignKey(std::int64_t floorId,
                                                                     const std::optional<std::string>& lastKey,
                                                                     const std::vector<MapSign>& signs,
                                                                     std::int64_t playerX, std::int64_t playerY);
  [[nodiscard]] static std::optional<std::string> lastSignKeyAfterStep(const std::string& actorId, std::int64_t floorId,
                                                                       const std::optional<std::string>& lastKey,
                                                                       std::vector<SimEvent>& events,
                                                                       const std::vector<MapSign>& signs,
                                                                       std::int64_t playerX, std::int64_t playerY);
};

}  // namespace quill::sim
