// SimShard: saves, the step, housekeeping, drains and the end of sessions.
#include "sim/server/sim_shard.h"

#include <algorithm>
#include <ctime>
#include <array>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <utility>

#include "imports/content_versions.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/combat_intent_authority.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/death_consequences.h"
#include "sim/combat/gear_auras.h"
#include "sim/combat/passive_cooldowns.h"
#include "sim/core/clock.h"
#include "sim/core/display_text.h"
#include "sim/core/text.h"
#include "sim/items/loot_authority.h"
#include "sim/map/friend_teleport.h"
#include "sim/party/arena_authority.h"
#include "sim/party/party_authority.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/client_frame.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/replication_delta.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_read.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/actor_lock_table.h"
#include "sim/server/admin_command_authority.h"
#include "sim/server/chat_authority.h"
#include "sim/server/content_filter.h"
#include "sim/server/marketplace_coordinator.h"
#include "sim/server/marketplace_store.h"
#include "sim/server/night_reign_claims.h"
#include "sim/server/night_reign_delivery_plan.h"
#include "sim/server/server_sheet_codec.h"
#include "sim/server/shard_world.h"
#include "sim/server/shop_purchase_coordinator.h"
#include "sim/server/sim_event_audience.h"
#include "sim/server/social_coordinator.h"
#include "sim/server/whisper_directory.h"
#include "sim/server/stash_coordinator.h"
#include "sim/server/trade_coordinator.h"
#include "sim/server/trade_transaction_store.h"
#include "sim/server/world_rule_ports.h"
#include "sim/server/world_services.h"
#include "sim/server/world_sim_log.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_sync.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/server/sim_shard_detail.h"

namespace quill::sim {

using namespace sim_shard_detail;

bool SimShard::saveSession(Session& s, Json* saved) {
  const HeadlessActor* a = _world->world().actorState(s.actorId);
  if (a == nullptr) return false;
  Json sheet = ServerSheetCodec::sheetFromActor(*a, s.sheet ? *s.sheet : Json::object());
  NightReignClaims::writeInto(_world->world(), s.actorId, sheet);
  bool ok = false;
  try {
    ok = _services->saveSheet(s.identity, sheet);
  } catch (const std::exception& e) {
    _log->error("sheet save failed", {{"characterId", s.identity.characterId}, {"cause", e.what()}});
  }
  if (!ok) return false;
  if (saved != nullptr) *saved = sheet;
  s.sheet = std::make_shared<const Json>(ServerSheetCodec::keptBetweenSaves(std::move(sheet)));
  // The stored sheet no longer holds what this stay put on the ground.
  // A pile that waits for the owner's machine is not freed by this save:
  // only that machine's word that it wrote the sheet does.
  if (!_unstoredPiles.empty()) {
    std::erase_if(_unstoredPiles, [&](const auto& entry) {
      return entry.second.serial == s.serial && entry.second.awaitedRevision == 0;
    });
  }
  return true;
}

void SimShard::sheetStoredElsewhere(const std::string& characterId, std::int64_t sheetRevision) {
  // Any later stay's sheet descends from the one that lacked the pile, so
  // the revision alone tells that the owner's save no longer holds it.
  std::erase_if(_unstoredPiles, [&](const auto& entry) {
    return entry.second.characterId == characterId && entry.second.awaitedRevision > 0 &&
           entry.second.awaitedRevision <= sheetRevision;
  });
}

void SimShard::storeSpilledGoods(const std::vector<SimEvent>& events) {
  // Ground loot lives only in the world: stored before anyone can take it,
  // the spiller's sheet no longer holds what the taker's will. A kill in
  // between loses the pile with the world; it never leaves it in both.
  bool onGround = false;
  std::vector<std::string> changed, robbed;
  for (const SimEvent& e : events) {
    if (e.is<GroundLootSpawnedEvent>()) {
      onGround = true;
    } else if (const auto* gear = e.as<EquipmentChangedEvent>()) {
      // A drop and a death's spill each end with the loser's new bag and gear.
      changed.push_back(gear->actorId);
    } else if (const auto* died = e.as<GoldDroppedOnDeathEvent>()) {
      // Coins a death drops may join a pile already there, with no new pile.
      robbed.push_back(died->actorId);
    }
  }
  if (onGround) robbed.insert(robbed.end(), changed.begin(), changed.end());
  std::vector<Session*> spillers;
  for (const std::string& actorId : robbed) {
    Session* s = sessionByActor(actorId);
    if (s != nullptr && std::find(spillers.begin(), spillers.end(), s) == spillers.end()) spillers.push_back(s);
  }
  if (!spillers.empty()) {
    for (const SimEvent& e : events) {
      if (const auto* pile = e.as<GroundLootSpawnedEvent>()) _playerPiles.insert(pile->lootKey);
    }
  }
  for (Session* s : spillers) {
    std::int64_t awaited = 0;
    if (saveSession(*s)) {
      // Saved, but kept for good only on the owner's own machine: a kill of
      // that machine before it writes the sheet leaves the goods in its save,
      // so nobody else takes them until it says it wrote them.
      if (!_services->storedOnlyWhenAcknowledged(s->identity)) continue;
      awaited = std::max<std::int64_t>(1, ServerSheetCodec::sheetRevisionFrom(*s->sheet));
    } else {
      _log->warn("spilled goods not stored", {{"characterId", s->identity.characterId}});
    }
    for (const SimEvent& e : events) {
      if (const auto* pile = e.as<GroundLootSpawnedEvent>()) {
        _unstoredPiles[pile->lootKey] = UnstoredPile{s->identity.characterId, s->serial, awaited};
      }
    }
  }
}

bool SimShard::mayTakeFromGround(const Session& s) {
  if (_unstoredPiles.empty()) return true;
  const HeadlessDungeonState& world = _world->world();
  const HeadlessActor* a = world.actorState(s.actorId);
  if (a == nullptr) return false;
  // Every pickup reaches no farther than a pull does.
  const std::int64_t reach = LootAuthority::kPullRangeTiles - 1;
  const auto blocking = [&] {
    std::erase_if(_unstoredPiles, [&](const auto& entry) { return world.lootByKey(entry.first) == nullptr; });
    std::vector<UnstoredPile> owners;
    for (const auto& [key, owner] : _unstoredPiles) {
      const GroundLootSnapshot* pile = world.lootByKey(key);
      if (owner.serial == s.serial || pile->floorId != a->floorId ||
          chebyshev(pile->tileX, pile->tileY, a->tileX(), a->tileY()) > reach) {
        continue;
      }
      owners.push_back(owner);
    }
    return owners;
  };
  // An owner still in the world is stored now; one whose stay ended is not
  // stored again by this shard, and its piles stay where they lie.
  for (const UnstoredPile& owner : blocking()) {
    if (owner.awaitedRevision > 0) continue;  // stored already; its machine has yet to say so
    const auto it = _sessions.find(owner.characterId);
    if (it != _sessions.end() && it->second.serial == owner.serial) (void)saveSession(it->second);
  }
  return blocking().empty();
}

bool SimShard::playerGoodsInReach(const Session& s) {
  if (_playerPiles.empty()) return false;
  const HeadlessDungeonState& world = _world->world();
  std::erase_if(_playerPiles, [&](const std::string& key) { return world.lootByKey(key) == nullptr; });
  const HeadlessActor* a = world.actorState(s.actorId);
  if (a == nullptr) return false;
  const std::int64_t reach = LootAuthority::kPullRangeTiles - 1;
  return std::any_of(_playerPiles.begin(), _playerPiles.end(), [&](const std::string& key) {
    const GroundLootSnapshot* pile = world.lootByKey(key);
    return pile->floorId == a->floorId && chebyshev(pile->tileX, pile->tileY, a->tileX(), a->tileY()) <= reach;
  });
}

void SimShard::unregister(const std::string& characterId, bool save) {
  const auto it = _sessions.find(characterId);
  if (it == _sessions.end()) return;
  Session& s = it->second;
  const std::string actorId = s.actorId;
  // A running arena match is lost by logging out (the team is taken to the
  // city exit before the save), and the player's party ties go with it.
  std::vector<SimEvent> parting =
      ArenaAuthority::settleIfEscaping(actorId, ArenaConstants::kCityFloorId, ArenaConstants::kCityExitTile.x,
                                       ArenaConstants::kCityExitTile.y, _world->world(), "logout");
  // Each step runs even when one before it failed: a failed save must not
  // leave the lease held or the body standing in the world. The trade goes
  // first, so the partner is told before the body leaves.
  try {
    deliver(_trade->cancelForDisconnected(actorId), nullptr);
  } catch (const std::exception& e) {
    _log->error("trade cancel failed", {{"characterId", characterId}, {"cause", e.what()}});
  }
  if (save && !saveSession(s)) _log->warn("leaving player not saved", {{"characterId", characterId}});
  try {
    _services->releaseLease(s.identity);
  } catch (const std::exception& e) {
    _log->error("lease release failed", {{"characterId", characterId}, {"cause", e.what()}});
  }
  const bool wasVisible = [&] {
    const HeadlessActor* a = _world->world().actorState(actorId);
    return a != nullptr && !a->invisible && s.announced;
  }();
  leaveSocial(s);
  for (SimEvent& e : _world->harness().sim().detachActorFromParty(actorId)) parting.push_back(std::move(e));
  _ops->leave(actorId);
  _characterByActor.erase(actorId);
  std::erase(_roster, &s);
  releaseSlot(s);
  _gridsStale = true;
  _sessions.erase(it);
  if (!parting.empty()) deliver(parting, nullptr);
  if (wasVisible) deliver({SimEvent(ActorLeftEvent{actorId})}, nullptr);
  _log->info("player left", {{"shard", _options.shardId}, {"characterId", characterId}});
}

namespace {

double threadCpuMillis() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

void SimShard::tick() {
  double at = threadCpuMillis();
  const auto phase = [&at](float& into) {
    const double now = threadCpuMillis();
    into = static_cast<float>(now - at);
    at = now;
  };
  std::vector<SimEvent> events = _ops->tick();
  phase(_lastPhases.world);
  deliver(events, nullptr);
  // A delayed spell impact that failed in the step costs its caster alone.
  std::vector<SpellImpactFault> faults = std::move(_world->world().spells.impactFaults);
  _world->world().spells.impactFaults.clear();
  for (const SpellImpactFault& f : faults) {
    const auto caster = _characterByActor.find(f.actorId);
    if (caster == _characterByActor.end() || caster->second->client == 0) continue;
    playerFault(caster->second->client,
                "PlayerSimulationFault(actorId=" + f.actorId + ", operation=" + f.operation + "): " + f.cause);
  }
  phase(_lastPhases.deliver);
  refreshViews();
  phase(_lastPhases.views);
  housekeeping();
  phase(_lastPhases.housekeeping);
  // One batch per player per step: the events of the intents since the last
  // step and of the step itself.
  flush();
  phase(_lastPhases.flush);
}

void SimShard::housekeeping() {
  // After the views of the step, so a sheet goes to those who hold the player now.
  publishSheets();
  const double t = now();
  for (auto& [id, c] : _connections) {
    if (!c.combatStatePending || c.closing || t - c.combatStateAt < kCombatStateIntervalSeconds) continue;
    Session* s = sessionOf(c);
    c.combatStatePending = false;
    c.combatStateAt = t;
    if (s != nullptr && s->ready) runIntent(*s, RequestCombatStateIntent{s->actorId});
  }
  expirePartyWords(t);
  if (t >= _nextTradeExpiryAt) {
    _nextTradeExpiryAt = t + kTradeExpiryIntervalSeconds;
    deliver(_trade->expireIdle(), nullptr);
  }
  std::vector<std::string> gone, idle;
  // A limit shorter than two minutes is warned of at its half.
  const double warningLead = std::min(kInactivityWarningSeconds, _options.inactivitySeconds / 2);
  for (auto& [characterId, s] : _sessions) {
    if (s.client == 0 && s.disconnectedAt >= 0 && t - s.disconnectedAt >= _options.reconnectGraceSeconds) {
      gone.push_back(characterId);
    } else if (s.client != 0 && t - s.lastActiveAt >= _options.inactivitySeconds) {
      // An idle player under attack is not saved out of the fight, as a
      // logout would not be: the expiry waits until no monster targets it.
      if (!_world->world().monsterTargetsActor(s.actorId)) idle.push_back(characterId);
    } else if (s.client != 0 && !s.inactivityWarned && t - s.lastActiveAt >= _options.inactivitySeconds - warningLead) {
      s.inactivityWarned = true;
      sendError(s.client, inactivityWarning(_options.inactivitySeconds - (t - s.lastActiveAt)), false);
    }
  }
  std::ranges::sort(gone, [&](const std::string& l, const std::string& r) {
    return _sessions.at(l).disconnectedAt < _sessions.at(r).disconnectedAt;
  });
  std::ranges::sort(idle, [&](const std::string& l, const std::string& r) {
    return _sessions.at(l).lastActiveAt < _sessions.at(r).lastActiveAt;
  });
  if (gone.size() > kMaxLeavesPerStep) gone.resize(kMaxLeavesPerStep);
  idle.resize(std::min(idle.size(), kMaxLeavesPerStep - gone.size()));
  for (const std::string& characterId : gone) unregister(characterId, true);
  for (const std::string& characterId : idle) {
    const ClientId client = _sessions.at(characterId).client;
    sendError(client, kErrorInactivity, true);
    if (auto it = _connections.find(client); it != _connections.end()) it->second.characterId.clear();
    unregister(characterId, true);
    closeClient(client);
  }
}

void SimShard::announceDrain(std::int64_t remainingSeconds) {
  _closingWorld = true;
  deliver({SimEvent(WorldDrainNoticeEvent{remainingSeconds})}, nullptr);
  flush();  // the notice goes out before the move
  if (remainingSeconds > 0) return;
  const std::string text = wire::dumpWireJson(SimWorldMigrateMessage{}.toJson());
  for (auto& [id, c] : _connections) {
    if (!c.closing && !c.characterId.empty()) c.link->sendText(text);
  }
}

std::size_t SimShard::saveAll() {
  std::size_t failed = 0;
  for (auto& [characterId, s] : _sessions) {
    if (!saveSession(s)) ++failed;
  }
  return failed;
}

std::size_t SimShard::endSessionsOf(const std::string& accountId, std::int64_t issuedBeforeMs) {
  std::vector<std::string> voided;
  for (const auto& [characterId, s] : _sessions) {
    if (s.identity.accountId == accountId && s.identity.sessionIssuedAtMs < issuedBeforeMs) {
      voided.push_back(characterId);
    }
  }
  return endVoided(voided);
}

std::size_t SimShard::endSession(const std::string& accountId, const std::string& sessionId) {
  std::vector<std::string> voided;
  for (const auto& [characterId, s] : _sessions) {
    if (s.identity.accountId == accountId && s.identity.sessionId == sessionId) voided.push_back(characterId);
  }
  return endVoided(voided);
}

bool SimShard::endTakenSession(const std::string& characterId, const std::string& sessionId) {
  const auto it = _sessions.find(characterId);
  if (it == _sessions.end() || it->second.identity.sessionId != sessionId) return false;
  const ClientId client = it->second.client;
  if (client != 0) {
    sendError(client, kErrorSessionReplaced, true);
    if (auto c = _connections.find(client); c != _connections.end()) c->second.characterId.clear();
  }
  _log->warn("session taken elsewhere", {{"shard", _options.shardId}, {"characterId", characterId}});
  unregister(characterId, false);
  if (client != 0) closeClient(client);
  return true;
}

std::size_t SimShard::endVoided(const std::vector<std::string>& voided) {
  for (const std::string& characterId : voided) {
    const ClientId client = _sessions.at(characterId).client;
    if (client != 0) {
      sendError(client, kErrorInvalidToken, true);
      // The connection no longer names the character, so its detach finds no session to keep.
      if (auto it = _connections.find(client); it != _connections.end()) it->second.characterId.clear();
    }
    _log->info("session voided", {{"shard", _options.shardId}, {"characterId", characterId}});
    unregister(characterId, true);
    if (client != 0) closeClient(client);
  }
  return voided.size();
}

void SimShard::evacuate() {
  for (auto& [characterId, s] : _sessions) {
    try {
      if (!saveSession(s)) _log->warn("evacuated player not saved", {{"characterId", characterId}});
      leaveSocial(s);
      _services->grantMigration(s.identity);
    } catch (const std::exception& e) {
      _log->error("evacuation step failed", {{"characterId", characterId}, {"cause", e.what()}});
    }
  }
  for (auto& [id, c] : _connections) {
    c.characterId.clear();
    if (!c.closing) {
      c.closing = true;
      c.link->close();
    }
  }
  _sessions.clear();
  _roster.clear();
  _characterByActor.clear();
  _slotGenerations.clear();
  _freeSlots.clear();
  _bySlot.clear();
  _gridRoster.clear();
  _atGrid.clear();
  _wasGrid.clear();
  _gridsStale = true;
  _marks.clear();
}

std::uint64_t SimShard::endRecording() {
  return _ops->end();
}

std::int64_t SimShard::lastBatchSeqOf(const std::string& characterId) const {
  const auto it = _sessions.find(characterId);
  return it == _sessions.end() ? 0 : it->second.nextBatchSeq - 1;
}


}  // namespace quill::sim
