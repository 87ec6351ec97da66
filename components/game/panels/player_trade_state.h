#pragma once
// A trade between two players as this client knows it: the invitation that
// waits for an answer, the partner, both offers and both confirmations as the
// world last described them. The state never changes an offer itself: each
// action is a trade intent, and only the answering event changes what is
// shown. Qt-free: the world, the clock and the banner come through ports.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "sim/economy/trade_records.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

struct PendingTradeInvite {
  std::string fromName;
  bool operator==(const PendingTradeInvite&) const = default;
};

class PlayerTradeState final : public Notifier {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // Whether the client is signed in to a server: trading needs one.
    std::function<bool()> online;
    // False while the world or its game is not set up: intents are dropped.
    std::function<bool()> canSubmit;
    std::function<void(const sim::SimIntent&)> submit;
    // The signed-in player's actor id; empty or none: "local".
    std::function<std::string()> actorId;
    // Microseconds since the epoch, for request ids.
    std::function<std::int64_t()> nowMicros;
    std::function<void(const std::string&)> banner;
    // Whether an event's actor is this client's hero; none: the actor id equals `actorId`.
    std::function<bool(const std::string&)> isLocal;
  };

  explicit PlayerTradeState(Ports ports = {}) : _ports(std::move(ports)) {}
  void setPorts(Ports ports) { _ports = std::move(ports); }

  // The player's actions; each sends at most one intent.
  void requestTrade(const std::string& targetActorId);
  void acceptInvite();
  void declineInvite();
  void toggleBagOffer(const std::string& itemInstanceId);
  void submitGoldOffer(std::int64_t gold);
  void updateOffer(std::int64_t gold, std::vector<sim::TradeOfferLine> lines);
  void confirmTrade();
  void cancelTrade();

  // The bag items that can be offered, in bag order: those with an instance id.
  [[nodiscard]] std::vector<sim::HeadlessInventoryEntry> bagItemsForOffer() const;
  [[nodiscard]] bool isOffered(const std::string& itemInstanceId) const;
  [[nodiscard]] std::int64_t maxDraftGold() const;

  // The world's trade events for this client.
  void applyOpened(const sim::TradeOpenedEvent& event);
  void applyUpdated(const sim::TradeUpdatedEvent& event);
  // The sentence to show, for a player who was in the trade or invited to one.
  [[nodiscard]] std::optional<std::string> applyCancelled(const sim::TradeCancelledEvent& event);
  void applyInvite(const sim::TradeInviteReceivedEvent& event);
  // The sentence to show for a refusal. A world that answers "not in a
  // trade" while one is shown has lost it (a restart): the trade closes
  // rather than leave a window that no control can end.
  [[nodiscard]] std::string applyError(const sim::TradeErrorEvent& event);
  // Closes a trade or invitation the world no longer holds; the sentence to
  // show, or none when nothing was open.
  [[nodiscard]] std::optional<std::string> closeForgotten();
  static constexpr const char* kForgottenText = "Trade closed: the world no longer knows this trade.";
  void reset();
  [[nodiscard]] static std::string errorMessage(sim::TradeResultCode code, const std::optional<std::string>& message);
  [[nodiscard]] bool isLocalActor(const std::string& actorId) const {
    return _ports.isLocal ? _ports.isLocal(actorId) : actorId == localActorId();
  }
  [[nodiscard]] std::string localActorId() const;

  [[nodiscard]] const std::optional<std::string>& partnerName() const { return _partnerName; }
  [[nodiscard]] std::int64_t offerRevision() const { return _offerRevision; }
  [[nodiscard]] std::int64_t selfGold() const { return _selfGold; }
  [[nodiscard]] std::int64_t partnerGold() const { return _partnerGold; }
  [[nodiscard]] const std::vector<sim::TradeOfferLine>& selfItems() const { return _selfItems; }
  [[nodiscard]] const std::vector<sim::TradeOfferLine>& partnerItems() const { return _partnerItems; }
  [[nodiscard]] bool selfConfirmed() const { return _selfConfirmed; }
  [[nodiscard]] bool partnerConfirmed() const { return _partnerConfirmed; }
  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] const std::optional<PendingTradeInvite>& pendingInvite() const { return _pendingInvite; }

 private:
  // "<prefix>-<microseconds>", never the same twice even within one microsecond.
  [[nodiscard]] std::string newRequestId(const char* prefix);
  void submit(const sim::SimIntent& intent);

  Ports _ports;
  std::optional<std::string> _partnerName;
  std::int64_t _offerRevision = 0;
  std::int64_t _selfGold = 0;
  std::int64_t _partnerGold = 0;
  std::vector<sim::TradeOfferLine> _selfItems;
  std::vector<sim::TradeOfferLine> _partnerItems;
  bool _selfConfirmed = false;
  bool _partnerConfirmed = false;
  bool _active = false;
  std::optional<PendingTradeInvite> _pendingInvite;
  std::int64_t _lastIdMicros = 0;
};

}  // namespace quill::client
