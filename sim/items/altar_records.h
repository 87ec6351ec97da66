#pragma once
// The altars a floor's zone data places: offer altars carry a player to a
// destination for the items they ask, summon altars call up a boss.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

struct OfferAltair {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::vector<std::int64_t> itemIds;
  // Must be carried, but are kept.
  std::vector<std::int64_t> keyItemIds;
  std::int64_t toX = 0;
  std::int64_t toY = 0;
  std::int64_t toFloor = 0;
  std::optional<std::string> pocketId;
  bool operator==(const OfferAltair&) const = default;
  [[nodiscard]] bool isKeyOnly() const noexcept { return itemIds.empty() && !keyItemIds.empty(); }
};

struct SummonAltair {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::vector<std::int64_t> itemIds;
  std::int64_t creatureId = 0;
  std::optional<std::string> summonPlace;
  bool announceToLand = false;
  bool operator==(const SummonAltair&) const = default;
};

// The "offerAltairs" list of a zone document, in source order; an entry
// without its tile or its destination is skipped, never an error.
[[nodiscard]] std::vector<OfferAltair> parseOfferAltairs(const nlohmann::ordered_json& zoneData);
// The "summonAltairs" list; an entry without its tile or creature is skipped.
[[nodiscard]] std::vector<SummonAltair> parseSummonAltairs(const nlohmann::ordered_json& zoneData);

}  // namespace quill::sim
