/*
 * Turns the player's trade actions into intents, and the world's trade events into the state that
 * listeners draw. Actions end in submit(), which may drop them, and leave the shown offers alone
 * until an event answers. The opened, updated, cancelled and invite handlers first check that the
 * event is meant for this client, then overwrite the fields and notify. _offerRevision ties the
 * two directions together: events set it, and offers and confirmations send it back to say which
 * terms they were made against.
 */
#include "components/game/panels/player_trade_state.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "sim/protocol/actor_binding.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// A missing id and a blank one both come back empty, so callers need one test for "no id". For "
// 42\n", first is 1 and last is 2, which gives "42".
std::string trimmedId(const std::optional<std::string>& id) {
  if (!id) return {};
  const auto first = id->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = id->find_last_not_of(" \t\r\n");
  return id->substr(first, last - first + 1);
}

}  // namespace

std::string PlayerTradeState::localActorId() const {
  return sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
}

// One counter serves all prefixes. If the last id used 1000 and the clock reads 1000, or has
// stepped back to 900, the next id uses 1001.
std::string PlayerTradeState::newRequestId(const char* prefix) {
  std::int64_t micros = _ports.nowMicros
                            ? _ports.nowMicros()
                            : std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  // Two edits within one tick of the clock would share an id, and the world
  // would answer the second with the first one's answer: the id moves on.
  if (micros <= _lastIdMicros) micros = _lastIdMicros + 1;
  _lastIdMicros = micros;
  return std::string(prefix) + "-" + std::to_string(micros);
}

void PlayerTradeState::submit(const sim::SimIntent& intent) {
  // A dropped intent is silent, and its request id is already spent. Without a canSubmit port,
  // sending counts as allowed.
  if (!_ports.submit || (_ports.canSubmit && !_ports.canSubmit())) return;
  _ports.submit(intent);
}

void PlayerTradeState::requestTrade(const std::string& targetActorId) {
  // A missing online port counts as offline, so the banner is shown and nothing is sent.
  if (!_ports.online || !_ports.online()) {
    if (_ports.banner) _ports.banner("Player trading requires an online connection.");
    return;
  }
  submit(sim::SimIntent(sim::RequestTradeIntent{localActorId(), newRequestId("req"), targetActorId}));
}

void PlayerTradeState::acceptInvite() {
  if (!_pendingInvite) return;
  // The invitation goes before the intent is sent, so an answer that arrives during submit() isn't
  // overwritten afterwards. The trade itself becomes active only through applyOpened() or
  // applyUpdated().
  _pendingInvite.reset();
  notifyListeners();
  submit(sim::SimIntent(sim::AcceptTradeIntent{localActorId(), newRequestId("acc")}));
}

void PlayerTradeState::declineInvite() {
  // With the invitation already gone, the cancel event that follows finds no one involved in
  // applyCancelled(), so a player who declined outside a trade gets no sentence about it.
  _pendingInvite.reset();
  notifyListeners();
  submit(sim::SimIntent(sim::DeclineTradeIntent{localActorId(), newRequestId("dec")}));
}

std::vector<sim::HeadlessInventoryEntry> PlayerTradeState::bagItemsForOffer() const {
  std::vector<sim::HeadlessInventoryEntry> items;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return items;
  for (const auto& e : hero->inventory) {
    if (e.itemClassId > 0 && !trimmedId(e.itemInstanceId).empty()) items.push_back(e);
  }
  return items;
}

bool PlayerTradeState::isOffered(const std::string& itemInstanceId) const {
  // Looks at the offer the world last described, so an edit still on its way doesn't count yet.
  return std::any_of(_selfItems.begin(), _selfItems.end(),
                     [&](const sim::TradeOfferLine& l) { return l.itemInstanceId == itemInstanceId; });
}

std::int64_t PlayerTradeState::maxDraftGold() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->gold : 0;
}

void PlayerTradeState::toggleBagOffer(const std::string& id) {
  if (!_active) return;
  std::map<std::string, sim::HeadlessInventoryEntry> byId;
  // Only items still in the bag can be toggled, in either direction. If two entries share an id,
  // the later one wins.
  for (auto& e : bagItemsForOffer()) byId.insert_or_assign(trimmedId(e.itemInstanceId), e);
  const auto it = byId.find(id);
  if (it == byId.end()) return;
  std::vector<sim::TradeOfferLine> lines;
  // Builds the whole new list from the current one: with A and B offered, toggling A sends only B,
  // while toggling a stack C of 5 sends A, B and C with quantity 5. The gold is sent along
  // unchanged.
  if (isOffered(id)) {
    for (const auto& l : _selfItems) {
      if (l.itemInstanceId != id) lines.push_back(l);
    }
  } else {
    lines = _selfItems;
    // A bag entry is always offered whole.
    lines.push_back({.itemInstanceId = id, .quantity = std::max<std::int64_t>(1, it->second.count)});
  }
  updateOffer(_selfGold, std::move(lines));
}

void PlayerTradeState::submitGoldOffer(std::int64_t gold) {
  if (!_active) return;
  // With 300 gold in the purse, 500 becomes 300 and -5 becomes 0. The inner max keeps the upper
  // bound from falling below 0, since std::clamp is undefined when its bounds are reversed.
  updateOffer(std::clamp<std::int64_t>(gold, 0, std::max<std::int64_t>(0, maxDraftGold())), _selfItems);
}

void PlayerTradeState::updateOffer(std::int64_t gold, std::vector<sim::TradeOfferLine> lines) {
  submit(sim::SimIntent(sim::UpdateTradeOfferIntent{.actorId = localActorId(),
                                                    .requestId = newRequestId("off"),
                                                    .expectedRevision = _offerRevision,
                                                    .gold = gold,
                                                    .items = std::move(lines)}));
}

void PlayerTradeState::confirmTrade() {
  // Names the offers the player sees: if either side changed them on the
  // way, the world refuses this confirmation rather than apply it to terms
  // the player never saw.
  submit(sim::SimIntent(sim::ConfirmTradeIntent{localActorId(), newRequestId("cfm"), _offerRevision}));
}

void PlayerTradeState::cancelTrade() {
  // Nothing is cleared here: the trade stays shown until applyCancelled(), or until a notInTrade
  // error closes it through closeForgotten().
  submit(sim::SimIntent(sim::CancelTradeIntent{localActorId(), newRequestId("can")}));
}

void PlayerTradeState::applyOpened(const sim::TradeOpenedEvent& e) {
  if (!isLocalActor(e.actorId)) return;
  _pendingInvite.reset();
  // The name arrives only with this event; gold, items and confirmations come with applyUpdated().
  _partnerName = e.partnerName;
  _offerRevision = e.offerRevision;
  _active = true;
  notifyListeners();
}

void PlayerTradeState::applyUpdated(const sim::TradeUpdatedEvent& e) {
  if (!isLocalActor(e.actorId)) return;
  _offerRevision = e.offerRevision;
  _selfGold = e.selfGold;
  _partnerGold = e.partnerGold;
  _selfItems = e.selfItems;
  _partnerItems = e.partnerItems;
  _selfConfirmed = e.selfConfirmed;
  _partnerConfirmed = e.partnerConfirmed;
  // An update alone is enough to show the trade, in which case the partner may have no name yet.
  _active = true;
  notifyListeners();
}

std::optional<std::string> PlayerTradeState::applyCancelled(const sim::TradeCancelledEvent& e) {
  if (!isLocalActor(e.actorId)) return std::nullopt;
  // Must be read before reset(), which clears both of the values it looks at.
  const bool involved = _active || _pendingInvite.has_value();
  reset();
  if (!involved) return std::nullopt;
  if (e.reason == "declined") return "Trade declined.";
  if (e.reason == "cancelled") return "Trade cancelled.";
  if (e.reason == "partner_disconnected") return "Trade cancelled \u2014 partner disconnected.";
  if (e.reason == "expired") return "Trade closed: nothing changed for five minutes.";
  return "Trade ended.";
}

void PlayerTradeState::applyInvite(const sim::TradeInviteReceivedEvent& e) {
  if (!isLocalActor(e.toActorId)) return;
  // One invitation is held at a time, so a newer one replaces it.
  _pendingInvite = PendingTradeInvite{e.fromName};
  notifyListeners();
}

std::string PlayerTradeState::applyError(const sim::TradeErrorEvent& e) {
  // Other codes leave the trade open. With nothing open, this one also falls through to the
  // ordinary message.
  if (e.code == sim::TradeResultCode::notInTrade) {
    if (auto sentence = closeForgotten()) return *sentence;
  }
  return errorMessage(e.code, e.message);
}

std::optional<std::string> PlayerTradeState::closeForgotten() {
  if (!_active && !_pendingInvite) return std::nullopt;
  reset();
  return std::string(kForgottenText);
}

void PlayerTradeState::reset() {
  _partnerName.reset();
  _offerRevision = 0;
  _selfGold = 0;
  _partnerGold = 0;
  _selfItems.clear();
  _partnerItems.clear();
  _selfConfirmed = false;
  _partnerConfirmed = false;
  _active = false;
  _pendingInvite.reset();
  // Notifies last, so listeners see the fully cleared state. _lastIdMicros is left alone on
  // purpose: ids must stay unique across trades.
  notifyListeners();
}

std::string PlayerTradeState::errorMessage(sim::TradeResultCode code, const std::optional<std::string>& message) {
  // The world's own wording wins; the sentences below serve only when it sent none.
  if (message && !message->empty()) return *message;
  using C = sim::TradeResultCode;
  switch (code) {
    case C::notAvailable: return "Player trading is not available right now.";
    case C::unknownTarget: return "Player not found.";
    case C::cannotTradeSelf: return "You cannot trade with yourself.";
    case C::tooFar: return "You are too far away to trade.";
    case C::foreignItem: return "You cannot trade that item.";
    case C::duplicateItem: return "Duplicate item in trade offer.";
    case C::insufficientGold: return "Not enough gold.";
    case C::inventoryFull: return "Not enough bag space.";
    case C::staleRevision: return "Trade offer changed \u2014 try again.";
    case C::notReady: return "Both players must mark ready.";
    case C::notConfirmed: return "Waiting for both confirmations.";
    default: return "Trade request failed.";
  }
}

}  // namespace quill::client
