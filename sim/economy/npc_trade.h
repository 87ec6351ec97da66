#pragma once
// Fixed swaps of items for items with an NPC: the lantern-night carvings of
// the echo, the priest's weekly exchanges, and the exchange desks, which take
// three of one forge material or rune for one of another. A dialogue answer
// whose effect names the trade starts it; the desks bring their own graph,
// whose choices name one trade each.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/progression/outfit_progress.h"
#include "sim/protocol/sim_message.h"
#include "sim/quests/dialogue_catalog.h"

namespace quill::sim {

class HeadlessDungeonState;

struct NpcTrade {
  std::string id;
  std::string npcId;
  // Item class id to count, for one unit of the trade, in the order given.
  std::vector<std::pair<std::int64_t, std::int64_t>> give;
  std::vector<std::pair<std::int64_t, std::int64_t>> get;
  // May hold "{cost}" and "{reward}".
  std::string needText;
  std::string doneText;
  std::optional<std::string> eventId;
  std::optional<std::string> doneFlag;
  std::vector<std::string> requiredFlags;
  std::optional<OutfitStat> outfitStat;
  bool bulk = false;

  // No event, or the event is on now.
  [[nodiscard]] bool isAvailable(const std::function<bool(const std::string& eventId)>& eventActive) const;
  // "{cost}" and "{reward}" become the quantity times the first count of
  // `give` and of `get` (0 for an empty list).
  [[nodiscard]] std::string textFor(std::string_view text, std::int64_t quantity) const;
};

struct ExchangeOffer {
  std::int64_t giveItemId = 0;
  std::vector<std::int64_t> getItemIds;
};

struct ExchangeDesk {
  std::string npcId;
  std::vector<ExchangeOffer> offers;
  std::vector<std::pair<std::int64_t, std::string>> itemNames;
  std::string summary;
  std::int64_t costCount = 3;

  [[nodiscard]] std::vector<NpcTrade> trades() const;
  [[nodiscard]] DialogueGraph graph() const;
  // The item catalog's name, else the desk's own, else "item <id>".
  [[nodiscard]] std::string nameOf(std::int64_t itemClassId) const;
  [[nodiscard]] std::string tradeIdFor(std::int64_t giveItemId, std::int64_t getItemId) const;
  [[nodiscard]] static std::string nodeIdFor(std::int64_t giveItemId);
  [[nodiscard]] static std::string choiceIdFor(std::int64_t getItemId);
};

// The forge lands in the forge's order: mainland, kemet, niflheim.
class MaterialExchange {
 public:
  [[nodiscard]] static ExchangeDesk deskOf(std::int64_t landIndex);
  [[nodiscard]] static const std::vector<ExchangeDesk>& desks();
};

class RuneExchange {
 public:
  [[nodiscard]] static ExchangeDesk deskOf(std::string_view npcId);
  [[nodiscard]] static const std::vector<ExchangeDesk>& desks();
};

class NpcExchange {
 public:
  // The three material desks, then the four rune desks.
  [[nodiscard]] static const std::vector<ExchangeDesk>& desks();
  [[nodiscard]] static const ExchangeDesk* deskFor(std::string_view npcId);
  [[nodiscard]] static std::vector<NpcTrade> trades();
  // Each desk's graph under its NPC id, for the dialogue catalog.
  [[nodiscard]] static std::vector<std::pair<std::string, DialogueGraph>> graphs();
  // The dialogue catalog takes the desks' graphs and the story's trade
  // answers reach the trade rules.
  static void installIntoStory();
};

class NpcTradeCatalog {
 public:
  // The lantern-night trades, the priest's exchanges, then every desk's,
  // whose texts name the items as the item catalogue does at the call.
  [[nodiscard]] static const OrderedMap<std::string, NpcTrade>& byId();
  [[nodiscard]] static const NpcTrade* trade(std::string_view id);
  // The trades whose done flags count toward the lanterns-carved counter.
  [[nodiscard]] static std::vector<const NpcTrade*> countingToward();
};

class NpcTradeAuthority {
 public:
  static constexpr std::int64_t kMaxBulkQuantity = 999;
  static constexpr const char* kSeasonOverMessage = "This offer has ended for the season.";
  static constexpr const char* kBagFullMessage = "Your bag is too full to take it.";

  // No events for a request that names nothing it may do; a message alone
  // for a refusal the player should read; the flags and the new bag after a
  // trade.
  [[nodiscard]] static std::vector<SimEvent> apply(HeadlessDungeonState& world, const std::string& actorId,
                                                   const std::string& npcId, std::int64_t quantity,
                                                   const std::string& tradeId);
};

}  // namespace quill::sim
