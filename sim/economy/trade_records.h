/*
 * Holds the vocabulary of a trade: an enumeration of outcomes, a parallel table of their text
 * names, and the value type for one offered row. The enumeration's numeric value is the index into
 * the table, so the two lists have to change together. A row passes through toJson and fromJson,
 * which share the same three keys, and compares by value.
 */
#pragma once
// Player-to-player trade: the offered bag rows and the result codes of the
// trade rules.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

// No explicit values are given, so ok is 0 and partnerDisconnected is 23. Inserting a code in the
// middle renumbers the ones after it and needs a name inserted at the same place below.
enum class TradeResultCode {
  ok,
  notAvailable,
  invalidRequest,
  unknownTarget,
  cannotTradeSelf,
  targetUnavailable,
  tooFar,
  wrongFloor,
  actorDead,
  notInTrade,
  noPendingRequest,
  duplicateItem,
  foreignItem,
  equippedItem,
  stashItem,
  invalidQuantity,
  insufficientGold,
  goldOverflow,
  inventoryFull,
  staleRevision,
  notReady,
  notConfirmed,
  mergeFailed,
  partnerDisconnected,
};
// Indexed by the enumerator's value: tooFar is 6 and entry 6 is "tooFar". The compiler rejects a
// 25th name, but a name too few only leaves an empty view at the end, and swapped names compile
// silently.
inline constexpr std::array<std::string_view, 24> kTradeResultCodeNames = {"ok",
                                                                           "notAvailable",
                                                                           "invalidRequest",
                                                                           "unknownTarget",
                                                                           "cannotTradeSelf",
                                                                           "targetUnavailable",
                                                                           "tooFar",
                                                                           "wrongFloor",
                                                                           "actorDead",
                                                                           "notInTrade",
                                                                           "noPendingRequest",
                                                                           "duplicateItem",
                                                                           "foreignItem",
                                                                           "equippedItem",
                                                                           "stashItem",
                                                                           "invalidQuantity",
                                                                           "insufficientGold",
                                                                           "goldOverflow",
                                                                           "inventoryFull",
                                                                           "staleRevision",
                                                                           "notReady",
                                                                           "notConfirmed",
                                                                           "mergeFailed",
                                                                           "partnerDisconnected"};

// One offered bag row.
struct TradeOfferLine {
  std::string itemInstanceId;
  std::int64_t quantity = 0;
  // Absent differs from 0: toJson leaves the key out only when this is unset.
  std::optional<std::int64_t> itemClassId;

  // Compares id, quantity and class, so a row with a known class differs from the same row without
  // one.
  bool operator==(const TradeOfferLine&) const = default;

  // "itemInstanceId", "quantity", and "itemClassId" when known.
  [[nodiscard]] static nlohmann::ordered_json toJson(const TradeOfferLine& line);
  // Missing keys take their defaults; a value of the wrong JSON kind throws
  // RecordFormatError.
  [[nodiscard]] static TradeOfferLine fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static TradeOfferLine sample(int seed);
};

}  // namespace quill::sim
