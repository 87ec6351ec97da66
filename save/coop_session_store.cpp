#include "save/coop_session.h"

// What the host writes for its guests and itself: the sheets the world saves,
// the holds on trades between two saves that live on two machines, and the
// host's own save, one write at a time in the order they were asked for. A
// guest's traded sheet leaves only once the host's save records the hold, so
// a kill of either program between the two writes never leaves an item in
// both saves (the holds' rules are in coop_trade_holds.h).

#include <QtDebug>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "save/coop_session_text.h"
#include "save/coop_trade_holds.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/coop_world_host.h"

namespace quill::client {

using sim::wire::Json;
using coop_text::newToken;
using coop_text::textOr;

void CoopSession::onWorldSheetSaved(const std::string& characterId, const Json& sheet) {
  const auto it = _registered.find(characterId);
  if (it == _registered.end()) return;
  if (it->second.owner == "local") {
    _lastHostSheet = sheet;
    return queuePersist(characterId, sheet);
  }
  _lastGuestSheets[characterId] = sheet;
  Json trades = Json::array();
  bool journaled = true;
  Json kept = sheet;
  for (const LiveHold& hold : _liveHolds) {
    // What this guest received in a trade with another guest stays out of
    // its sheet until the other's machine says it stored its side.
    if (hold.holderCharacterId == characterId)
      kept = withoutReceived(std::move(kept), hold.received, hold.receivedGold);
    if (hold.guestCharacterId != characterId) continue;
    trades.push_back(hold.id);
    journaled = journaled && hold.journaled;
  }
  Json message{{"c", "a"}, {"m", {{"op", "sheet"}, {"characterId", characterId}, {"sheet", kept}, {"trades", trades}}}};
  // A traded sheet leaves only once the host's own save records the hold:
  // a kill before that leaves the trade in neither save.
  if (!journaled) {
    _deferredSheets[characterId] = {it->second.owner, std::move(message)};
    return;
  }
  if (_room) _room->send(it->second.owner, message);
}

void CoopSession::onWorldTradeCommitted(const sim::CoopTradeCommit& commit) {
  if (_role != CoopRole::host || !_activeSave) return;
  const auto ownerOf = [this](const std::string& id) {
    const auto it = _registered.find(id);
    return it == _registered.end() ? std::string() : it->second.owner;
  };
  const bool hostFirst = ownerOf(commit.firstCharacterId) == "local";
  const bool hostSecond = ownerOf(commit.secondCharacterId) == "local";
  if (hostFirst && hostSecond) return;
  if (!hostFirst && !hostSecond) {
    // Two guests, each saved on its own machine: what each received stays
    // out of the sheets it is sent until the other says it stored the sheet
    // without what it gave. A kill in between loses those goods with the
    // world, if it ends first; it never leaves them in both saves.
    // Goods bought from a guest's listing are held even once that guest
    // has left: its save may hold them still.
    if (ownerOf(commit.firstCharacterId).empty() || (ownerOf(commit.secondCharacterId).empty() && !commit.fromMarket))
      return;
    const auto holdFor = [&](const std::string& holder, const Json& before, const Json& after, const std::string& other,
                             const Json& otherAfter) {
      const TradeHoldDelta delta = tradeHoldDelta(before, after);
      if (delta.received.empty() && delta.receivedGold == 0) return;
      _liveHolds.push_back(LiveHold{.id = "hold-" + newToken().substr(5),
                                    .guestCharacterId = other,
                                    .awaitedRevision = sheetRevisionOf(otherAfter),
                                    .received = delta.received,
                                    .receivedGold = delta.receivedGold,
                                    .journaled = true,
                                    .holderCharacterId = holder});
    };
    holdFor(commit.firstCharacterId, commit.firstBefore, commit.firstAfter, commit.secondCharacterId,
            commit.secondAfter);
    holdFor(commit.secondCharacterId, commit.secondBefore, commit.secondAfter, commit.firstCharacterId,
            commit.firstAfter);
    return;
  }
  const std::string& guest = hostFirst ? commit.secondCharacterId : commit.firstCharacterId;
  if (ownerOf(guest).empty() && !commit.fromMarket) return;
  const TradeHoldDelta delta = hostFirst ? tradeHoldDelta(commit.firstBefore, commit.firstAfter)
                                         : tradeHoldDelta(commit.secondBefore, commit.secondAfter);
  if (delta.empty()) return;
  const std::string id = "hold-" + newToken().substr(5);
  _liveHolds.push_back(LiveHold{.id = id,
                                .guestCharacterId = guest,
                                .awaitedRevision = sheetRevisionOf(hostFirst ? commit.secondAfter : commit.firstAfter),
                                .received = delta.received,
                                .receivedGold = delta.receivedGold,
                                .holderCharacterId = _activeSave->id});
  _activeSave->world.coopTradeHolds.push_back(tradeHoldRecord(id, guest, delta));
}

void CoopSession::releaseHolds(const std::string& guestCharacterId, std::int64_t revision) {
  std::vector<std::string> ids;
  for (const LiveHold& hold : _liveHolds) {
    if (hold.guestCharacterId == guestCharacterId && hold.awaitedRevision <= revision) ids.push_back(hold.id);
  }
  releaseHoldIds(ids);
}

void CoopSession::releaseHoldIds(const std::vector<std::string>& ids) {
  std::vector<std::string> released;
  std::set<std::string> guestsToResend;
  std::erase_if(_liveHolds, [&](const LiveHold& hold) {
    if (std::find(ids.begin(), ids.end(), hold.id) == ids.end()) return false;
    if (_activeSave && hold.holderCharacterId != _activeSave->id) {
      guestsToResend.insert(hold.holderCharacterId);
    } else {
      released.push_back(hold.id);
    }
    return true;
  });
  // A guest whose goods were held gets its world sheet again, with them.
  for (const std::string& guest : guestsToResend) {
    if (const auto last = _lastGuestSheets.find(guest); last != _lastGuestSheets.end()) {
      const Json sheet = last->second;
      onWorldSheetSaved(guest, sheet);
    }
  }
  if (released.empty() || !_activeSave) return;
  // The guest's save holds the trade: what the host received joins its bag.
  SheetJson open = SheetJson::array();
  for (const SheetJson& record : _activeSave->world.coopTradeHolds) {
    if (std::find(released.begin(), released.end(), record.value("id", "")) == released.end()) open.push_back(record);
  }
  _activeSave->world.coopTradeHolds = std::move(open);
  if (_lastHostSheet) {
    queuePersist(_activeSave->id, *_lastHostSheet);
  } else {
    _writeQueued = true;
    writeNext();
  }
}

void CoopSession::settleEarlierHolds(const std::string& guestCharacterId, const Json& storedTrades) {
  if (!_activeSave || _role != CoopRole::host) return;
  bool changed = false;
  std::vector<std::string> storedLive;
  for (SheetJson& record : _activeSave->world.coopTradeHolds) {
    const std::string id = record.value("id", "");
    if (record.value("characterId", "") != guestCharacterId || record.contains("settled")) continue;
    const bool stored = std::find(storedTrades.begin(), storedTrades.end(), Json(id)) != storedTrades.end();
    // A hold of this world not yet stored waits for the guest's word on the
    // world's sheet, which supersedes the one its save came back with.
    if (std::any_of(_liveHolds.begin(), _liveHolds.end(), [&](const LiveHold& h) { return h.id == id; })) {
      if (stored) storedLive.push_back(id);
      continue;
    }
    record["settled"] = stored ? kTradeHoldReceived : kTradeHoldReturned;
    changed = true;
  }
  // Stored, but the word was lost on the way: released as if it had come.
  releaseHoldIds(storedLive);
  if (!changed) return;
  _writeQueued = true;
  writeNext();
}

void CoopSession::queuePersist(const std::string& characterId, const Json& sheet,
                               const std::vector<std::string>& trades) {
  if (!_activeSave || _activeSave->id != characterId) return;
  // What live holds received stays out of the host's save until each guest
  // says its own save holds the trade.
  Json kept = sheet;
  for (const LiveHold& hold : _liveHolds) {
    if (hold.holderCharacterId == characterId)
      kept = withoutReceived(std::move(kept), hold.received, hold.receivedGold);
  }
  try {
    _activeSave = applyWorldSheetToSave(*_activeSave, SheetJson(kept), utcNow());
  } catch (const std::exception& e) {
    qWarning().noquote() << QString::fromStdString(std::string("co-op save failed: ") + e.what());
    return;
  }
  std::vector<std::string>& stored = _activeSave->world.coopStoredTrades;
  for (const std::string& id : trades) {
    if (std::find(stored.begin(), stored.end(), id) == stored.end()) stored.push_back(id);
  }
  if (stored.size() > kMaxStoredTrades) stored.erase(stored.begin(), stored.end() - kMaxStoredTrades);
  _queuedRevision = sheetRevisionOf(sheet);
  _writeQueued = true;
  writeNext();
}

std::int64_t CoopSession::sheetRevisionOf(const Json& sheet) {
  const auto it = sheet.is_object() ? sheet.find("sheetRevision") : sheet.end();
  return it != sheet.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

void CoopSession::acknowledgeStored(const std::string& characterId, std::int64_t revision) {
  // The host lets others take what this character put on the ground only
  // once its save here no longer holds it.
  if (_role != CoopRole::guest || !_room || revision <= 0) return;
  const std::optional<std::string> host = _room->hostPeerId();
  if (!host) return;
  _room->send(*host,
              Json{{"c", "a"}, {"m", {{"op", "stored"}, {"characterId", characterId}, {"sheetRevision", revision}}}});
  _room->flush();
}

void CoopSession::onGuestStored(const std::string& peerId, const Json& message) {
  const std::string characterId = textOr(message, "characterId");
  const auto revision = message.find("sheetRevision");
  if (revision == message.end() || !revision->is_number_integer()) return;
  // Only the machine that keeps a character's save speaks for it.
  const auto it = _registered.find(characterId);
  if (it == _registered.end() || it->second.owner != peerId) return;
  if (_hosted) _hosted->sheetStored(characterId, revision->get<std::int64_t>());
  releaseHolds(characterId, revision->get<std::int64_t>());
}

void CoopSession::holdsJournaled(const std::vector<std::string>& ids) {
  for (LiveHold& hold : _liveHolds) {
    if (std::find(ids.begin(), ids.end(), hold.id) != ids.end()) hold.journaled = true;
  }
  for (auto it = _deferredSheets.begin(); it != _deferredSheets.end();) {
    const bool waiting = std::any_of(_liveHolds.begin(), _liveHolds.end(), [&](const LiveHold& h) {
      return h.guestCharacterId == it->first && !h.journaled;
    });
    if (waiting) {
      ++it;
      continue;
    }
    if (_room) _room->send(it->second.first, it->second.second);
    it = _deferredSheets.erase(it);
  }
}

void CoopSession::writeNext() {
  if (_writing) return;
  if (!_writeQueued || !_activeSave || !_writeSave) {
    _writeQueued = false;
    auto after = std::move(_afterWrites);
    _afterWrites.clear();
    for (auto& f : after) f();
    return;
  }
  _writeQueued = false;
  _writing = true;
  const std::weak_ptr<bool> alive = _alive;
  const std::string characterId = _activeSave->id;
  const std::int64_t revision = std::exchange(_queuedRevision, 0);
  std::vector<std::string> holds;
  for (const SheetJson& record : _activeSave->world.coopTradeHolds) holds.push_back(record.value("id", ""));
  _writeSave(*_activeSave, [this, alive, characterId, revision, holds](std::optional<std::string> error) {
    if (alive.expired()) return;
    if (error) qWarning().noquote() << QString::fromStdString("co-op save failed: " + *error);
    _writing = false;
    if (!error) {
      // The host's own listing is offered to others once this write holds it out.
      if (_hosted && revision > 0) _hosted->sheetStored(characterId, revision);
      acknowledgeStored(characterId, revision);
      holdsJournaled(holds);
    }
    writeNext();
  });
}

}  // namespace quill::client
