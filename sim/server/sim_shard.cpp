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
#include "sim/items/boss_chest_authority.h"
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

namespace {

// The world's rule ports with the answers only a server has.
class ShardPorts final : public WorldRulePorts {
 public:
  explicit ShardPorts(const SimShard& shard) : _shard(&shard) {}
  [[nodiscard]] std::optional<FriendPresence> friendPresenceFor(const std::string& requesterId,
                                                                const std::string& friendId) const override {
    return _shard->friendPresenceFor(requesterId, friendId);
  }

 private:
  const SimShard* _shard;
};

}  // namespace

SimShard::SimShard(std::unique_ptr<ShardWorld> world, ShardServices& services, const Clock& clock, WorldSimLog& log,
                   SimShardOptions options, IntentRecorder* recorder)
    : _world(std::move(world)),
      _ops(std::make_unique<RecordedWorld>(*_world, recorder)),
      _services(&services),
      _clock(&clock),
      _log(&log),
      _options(std::move(options)),
      _epoch(newSimEpoch()),
      _queue(_options.loginQueue) {
  _world->world().setWorldRates(_options.rates);
  // The world's rules write their information lines to this shard's log.
  WorldSimLog* lines = _log;
  _world->world().infoLog = [lines](std::string_view line) { lines->info(line); };
  _world->world().warnLog = [lines](std::string_view line) { lines->warn(line); };
  // The world's clock starts at the configured origin; "/time" moves it later.
  if (_options.dayNightOriginMs != 0) _world->world().dayNight().setOrigin(_options.dayNightOriginMs);
  _ops->start();
  // A friend teleport on a server goes only to a friend the server knows of,
  // never to whoever has the name.
  (void)_world->world().replaceOwnPorts(std::make_unique<ShardPorts>(*this));
  _world->harness().sim().setServerLog([log = _log](std::string_view line) { log->info(line); });
  _locks = std::make_unique<ActorLockTable>();
  AccountStashStore* stashes = _services->stashStore();
  if (stashes == nullptr) {
    _ownStashes = std::make_unique<MemoryAccountStashStore>();
    stashes = _ownStashes.get();
  }
  HeadlessDungeonState* state = &_world->world();
  _sheetFirstStashes = std::make_unique<SheetFirstStashStore>(
      *stashes, [this](const std::string& accountId, const std::string& characterId) {
        const auto it = _sessions.find(characterId);
        return it != _sessions.end() && it->second.identity.accountId == accountId && saveSession(it->second);
      });
  _stash = std::make_unique<StashCoordinator>(
      *_locks, *state,
      [state](std::int64_t floorId, std::int64_t x, std::int64_t y) { return state->stashGidAt(floorId, x, y); },
      *_sheetFirstStashes, *_clock,
      [this](const std::string& actorId, const Json& rows, std::optional<std::int64_t> gold) {
        _ops->setPurse(actorId, rows, gold);
      });
  _coinShop = std::make_unique<ShopPurchaseCoordinator>(
      *_locks, *state, *_sheetFirstStashes, *_clock,
      [this, state](const std::string& actorId, const Json& rows, std::int64_t coins) {
        _ops->setPurse(actorId, rows, std::nullopt);
        if (HeadlessActor* a = state->actorState(actorId)) a->quillCoins = coins;
      });
  TradeTransactionStore* trades = _services->tradeStore();
  if (trades == nullptr) {
    _ownTrades = std::make_unique<MemoryTradeTransactionStore>();
    trades = _ownTrades.get();
  }
  _trade = std::make_unique<TradeCoordinator>(
      *_locks, *state, [this](const std::string& actorId) { return tradeParticipant(actorId); },
      [this](const std::string& accountId, const std::string& characterId) {
        return tradeSheet(accountId, characterId);
      },
      *stashes, *trades, *_clock,
      [this](const std::string& actorId, const Json& rows, std::int64_t gold) { _ops->setPurse(actorId, rows, gold); },
      [this](const std::string& characterId, const Json& sheet) { tradeSheetCommitted(characterId, sheet); });
  MarketplaceStore* market = _services->marketplaceStore();
  if (market == nullptr) {
    _marketSheets = std::make_unique<MemoryTradeTransactionStore>();
    _ownMarket = std::make_unique<MemoryMarketplaceStore>(*_marketSheets, *stashes);
    market = _ownMarket.get();
  }
  _market = std::make_unique<MarketplaceCoordinator>(
      *_locks, *state, *market,
      [this](const std::string& accountId, const std::string& characterId) {
        return tradeSheet(accountId, characterId);
      },
      *stashes, *_clock, actorMayUseMarketplace,
      [this](const std::string& actorId, const std::string& characterId, const std::optional<std::int64_t>& revision) {
        marketCommitted(actorId, characterId, revision);
      },
      [this](const std::vector<std::string>& characterIds) {
        for (const std::string& id : characterIds) {
          if (std::find(_marketOwnersToTell.begin(), _marketOwnersToTell.end(), id) == _marketOwnersToTell.end()) {
            _marketOwnersToTell.push_back(id);
          }
        }
      });
}

SimShard::~SimShard() {
  // The server's presence outlives a replaced shard; its sessions' links go.
  if (SocialCoordinator* social = _services->social()) {
    for (auto& [characterId, s] : _sessions) social->disconnected(s.identity.accountId, &s);
  }
}

std::int64_t SimShard::currentTick() const {
  return _world->tick();
}

double SimShard::now() const {
  return static_cast<double>(_clock->nowMillis()) / 1000.0;
}

SimShard::ClientId SimShard::attach(std::shared_ptr<SimClientLink> link) {
  const ClientId id = _nextClient++;
  Connection c;
  c.link = std::move(link);
  c.tokens = _options.intentBurst;
  c.refilledAt = now();
  _connections.emplace(id, std::move(c));
  return id;
}

void SimShard::send(ClientId client, const Json& message) {
  const auto it = _connections.find(client);
  if (it == _connections.end() || it->second.closing) return;
  it->second.link->sendText(wire::dumpWireJson(message));
}

void SimShard::sendError(ClientId client, std::string_view message, bool fatal, std::optional<std::string_view> code) {
  SimErrorMessage e{.message = std::string(message), .fatal = fatal};
  if (code) e.code = std::string(*code);
  send(client, e.toJson());
}

void SimShard::closeClient(ClientId client) {
  const auto it = _connections.find(client);
  if (it == _connections.end() || it->second.closing) return;
  it->second.closing = true;
  it->second.link->close();
}

std::optional<TradeParticipant> SimShard::tradeParticipant(const std::string& actorId) {
  Session* s = sessionByActor(actorId);
  if (s == nullptr) return std::nullopt;
  return TradeParticipant{s->identity.accountId, s->identity.characterId, s->client != 0};
}

std::optional<Json> SimShard::tradeSheet(const std::string& accountId, const std::string& characterId) {
  const auto it = _sessions.find(characterId);
  if (it == _sessions.end() || it->second.client == 0 || it->second.identity.accountId != accountId) {
    return std::nullopt;
  }
  Session& s = it->second;
  Json saved;
  if (!saveSession(s, &saved)) return std::nullopt;
  if (_ownTrades) _ownTrades->putSheet(accountId, characterId, saved);
  if (_marketSheets) _marketSheets->putSheet(accountId, characterId, saved);
  return saved;
}

void SimShard::marketCommitted(const std::string& actorId, const std::string& characterId,
                               const std::optional<std::int64_t>& sheetRevision) {
  // The world's record learns the purse the market left, so a replay of
  // the record gives the same world.
  if (const HeadlessActor* a = _world->world().actorState(actorId)) {
    _ops->setPurse(actorId, inventoryToSheet(a->inventory), a->gold);
  }
  const auto it = _sessions.find(characterId);
  if (it == _sessions.end() || !sheetRevision) return;
  Session& s = it->second;
  Json sheet = s.sheet ? *s.sheet : Json::object();
  sheet["sheetRevision"] = *sheetRevision;
  s.sheet = std::make_shared<const Json>(std::move(sheet));
  // The shard's own market commits on a copy: the services keep the sheets.
  if (_marketSheets && !saveSession(s)) _log->warn("market sheet not saved", {{"characterId", characterId}});
}

void SimShard::tellMarketOwners() {
  std::vector<std::string> owners;
  owners.swap(_marketOwnersToTell);
  for (const std::string& characterId : owners) {
    const auto it = _sessions.find(characterId);
    if (it == _sessions.end()) continue;
    const Session& s = it->second;
    // Only an owner at the market has it open; one who walked off would be
    // answered with a refusal for a request it never made.
    const HeadlessActor* owner = _world->world().actorState(s.actorId);
    if (owner == nullptr || !actorMayUseMarketplace(_world->world(), *owner)) continue;
    // A look at the market in the owner's name: its answer is the owner's
    // snapshot, delivered like any other.
    const BrowseMarketplaceIntent browse{s.actorId, "market-news-" + std::to_string(++_marketNewsCount)};
    _market->handle(
        s.identity.accountId, s.actorId, characterId, MarketplaceRequest(browse),
        [this, characterId](std::vector<SimEvent> events) {
          const auto at = _sessions.find(characterId);
          if (at != _sessions.end()) deliver(events, &at->second);
        },
        [this, characterId](const std::exception_ptr&) {
          _log->warn("market news not sent", {{"characterId", characterId}});
        });
  }
}

void SimShard::tradeSheetCommitted(const std::string& characterId, const Json& sheet) {
  const auto it = _sessions.find(characterId);
  if (it == _sessions.end()) return;
  Session& s = it->second;
  s.sheet = std::make_shared<const Json>(ServerSheetCodec::keptBetweenSaves(sheet));
  // The shard's own trade store is a copy: the services keep the sheets.
  if (_ownTrades && !_services->saveSheet(s.identity, sheet)) {
    _log->warn("traded sheet not saved", {{"characterId", characterId}});
  }
}

SimShard::Session* SimShard::sessionOf(const Connection& c) {
  if (c.characterId.empty()) return nullptr;
  const auto it = _sessions.find(c.characterId);
  return it == _sessions.end() ? nullptr : &it->second;
}

SimShard::Session* SimShard::sessionByActor(const std::string& actorId) {
  auto it = _characterByActor.find(actorId);
  // A peer may still name a player by the id actors once had.
  if (it == _characterByActor.end()) it = _characterByActor.find(currentActorId(actorId));
  return it == _characterByActor.end() ? nullptr : it->second;
}

void SimShard::receive(ClientId client, std::string_view text) {
  const auto it = _connections.find(client);
  if (it == _connections.end()) return;
  // An intent is decoded for the connection's own actor, never one it names.
  const Session* s = sessionOf(it->second);
  ClientFrame frame;
  try {
    frame = readClientFrame(text, s != nullptr ? s->actorId : std::string());
  } catch (const wire::WireDecodeError&) {
    // Unreadable text is refused; it never reaches the world.
    sendError(client, "malformed message", false);
    return;
  }
  receiveFrame(client, frame);
}

void SimShard::receiveFrame(ClientId client, const ClientFrame& frame) {
  const auto it = _connections.find(client);
  if (it == _connections.end() || it->second.closing) return;
  try {
    handle(client, it->second, frame);
  } catch (const wire::WireDecodeError& e) {
    // A field of the wrong kind in a player's message is that message's
    // fault, not the session's: the sender is told which, and plays on. A
    // faulty hello has no session to keep.
    if (frame.type == SimHelloMessage::kType) {
      playerFault(client, e.what());
    } else {
      sendError(client, std::string("invalid message: ") + e.what(), false);
    }
  } catch (const std::exception& e) {
    playerFault(client, e.what());
  }
}

void SimShard::handle(ClientId client, Connection& c, const ClientFrame& frame) {
  const std::string& type = frame.type;
  if (type == SimHelloMessage::kType) {
    handleHello(client, c, frame.get<SimHelloMessage>());
    return;
  }
  Session* s = sessionOf(c);
  if (s == nullptr) {
    sendError(client, "send sim_hello first", false);
    return;
  }
  if (type == SimIntentMessage::kType) {
    handleIntent(client, c, *s, frame);
  } else if (type == SimReadyMessage::kType) {
    markReady(*s);
  } else if (type == SimAckMessage::kType) {
    const SimAckMessage& ack = frame.get<SimAckMessage>();
    // An acknowledgement of a batch never sent is a confused client; it
    // cannot make the shard forget batches it still owes.
    if (ack.batchSeq > s->ackedBatchSeq && ack.batchSeq < s->nextBatchSeq) {
      s->ackedBatchSeq = ack.batchSeq;
      while (!s->log.empty() && s->log.front().seq <= s->ackedBatchSeq) dropLoggedBatch(*s);
    }
  } else if (type == SimRefreshMessage::kType) {
    if (!takeToken(client, c, *s, kRequestTokens)) return;
    sendSnapshot(client, *s, frame.get<SimRefreshMessage>().snapshotReason);
  } else if (type == SimFloorInterestMessage::kType) {
    if (!takeToken(client, c, *s, kRequestTokens)) return;
    (void)frame.get<SimFloorInterestMessage>();
    sendSnapshot(client, *s, kSnapshotReasonFloorInterestChanged);
  } else if (type == SimCheckpointMessage::kType) {
    if (!takeToken(client, c, *s, kRequestTokens)) return;
    handleCheckpoint(client, *s);
  } else if (type == SimLogoutMessage::kType) {
    handleLogout(client, *s);
  } else if (type == SimPoseMessage::kType || type == SimSpellFxMessage::kType) {
    // A pose or effect is written to every player who can see the sender,
    // so it spends the sender's tokens as an intent does: a flood of them
    // is refused and closed, not multiplied by the crowd.
    if (!takeToken(client, c, *s)) return;
    // Poses and effects are presentation: relayed to the other players with
    // the sender's own actor id stamped on, never a claimed one.
    const Json& message = frame.tree;
    const char* key = type == SimPoseMessage::kType ? "pose" : "fx";
    // Of a pose or an effect, only what such a record holds goes on: a
    // client's own keys would be written to every neighbour, each time,
    // however large.
    Json inner = type == SimPoseMessage::kType ? SimPoseMessage::relayable(SimPoseMessage::fromJson(message).pose)
                                               : SimSpellFxMessage::relayable(SimSpellFxMessage::fromJson(message).fx);
    // A pose that tells the viewers nothing new (the hero drawn elsewhere
    // in the same tile), or one past the sender's relay budget, goes no
    // further; effects are each an event of their own.
    if (type == SimPoseMessage::kType) stampWorldStanding(*s, inner);
    const bool keptAlive = _options.poseKeepAliveSeconds > 0;
    if (type == SimPoseMessage::kType) s->poseGate.setKeepAliveSeconds(_options.poseKeepAliveSeconds);
    if (type == SimPoseMessage::kType && !s->poseGate.admit(inner, now())) return;
    inner["peerId"] = s->actorId;
    Json relay = Json::object();
    relay["t"] = type;
    relay[key] = std::move(inner);
    // Written once: an armoured player's pose carries its worn pieces, and
    // the same text is kept for later arrivals and relayed to every viewer.
    const std::string text = wire::dumpWireJson(relay);
    // The last pose relayed is what a player who meets this one later is shown of it.
    if (type == SimPoseMessage::kType) s->lastPose = std::make_shared<const Json>(std::move(relay[key]));
    if (!keptAlive) {
      // A turn while the hero walks shows only once it stops, and a client
      // tells the stop with a pose of its own, which goes at once: the turn
      // waits with the poses of the far, the latest one of it going out.
      relayPose(*s, text, s->poseGate.lastTurnedAWalker() && now() < s->walkingUntil);
    } else {
      // A world that hides the players it stops hearing from (a co-op
      // world, a handful of players) sends every pose to all who hold the
      // sender, near or far, unbudgeted: a held pose would read as silence.
      // Only to the players whose view holds the sender, as its moves are: to
      // every connection of the shard, the traffic grew with the square of
      // the players in it.
      for (const Session* listed : _roster) {
        const Session& other = *listed;
        if (&other == s || other.client == 0) continue;
        // A player whose poses tell it is alive is heard by all who hold it.
        const bool holds = keptAlive && heldState(other, *s) != Held::none;
        if (!holds && (!s->placed || !other.placed || other.atFloor != s->atFloor ||
                       chebyshev(other.atX, other.atY, s->atX, s->atY) > kViewTiles)) {
          continue;
        }
        const auto to = _connections.find(other.client);
        if (to != _connections.end() && !to->second.closing) to->second.link->sendText(text);
      }
    }
  } else if (type == SimSocialRequestMessage::kType) {
    if (!takeToken(client, c, *s, kRequestTokens)) return;
    handleSocialRequest(client, *s, SimSocialRequestMessage::fromJson(frame.tree));
  } else {
    sendError(client, "unknown message", false);
  }
}

void SimShard::stampWorldStanding(const Session& s, Json& pose) const {
  // What a pose says of the player's standing is the world's word: a client
  // could otherwise show itself to everyone at any level and health, or
  // hidden from their monsters and targeting.
  for (const char* claim : {"name", "level", "hp", "maxHp", "reputation", "lightRadius", "nightDash", "stalk",
                            "stealth", "invisible", "untargetable", "auras"}) {
    pose.erase(claim);
  }
  const HeadlessActor* a = _world->world().actorState(s.actorId);
  if (a == nullptr) return;
  pose["name"] = a->name;
  pose["level"] = a->level();
  pose["hp"] = a->hp;
  pose["maxHp"] = a->maxHp;
  // Whether it hides, as the world holds it: a viewer who came near after
  // the cast heard nothing of it, and would see a stalker in the open.
  pose["nightDash"] = a->nightDashSeconds > 0;
  pose["stalk"] = a->stalk;
  // What the figure wears and how enraged it is, from the world's own gear.
  if (Json auras = gearAurasJson(gearAurasOf(*a)); !auras.empty()) pose["auras"] = std::move(auras);
}

// A refused hello says why in the log as it says it to the client; the
// lines are paced, as a stranger can send refused hellos without end.
void SimShard::helloRefused(const Connection& c, std::string_view reason) {
  _log->writeLimited(kHelloRefusedKind, LogLevel::warn, "hello refused",
                     {{"reason", reason}, {"peer", c.link->peer()}});
}

void SimShard::handleHello(ClientId client, Connection& c, const SimHelloMessage& hello) {
  if (!c.characterId.empty()) {
    sendError(client, "already signed in on this connection", false);
    return;
  }
  if (hello.clientSimVersion < _options.minClientSimVersion) {
    helloRefused(c, kErrorCodeClientUpdateRequired);
    sendError(client, "Update the app to join this world.", true, kErrorCodeClientUpdateRequired);
    closeClient(client);
    return;
  }
  const std::optional<SimPlayerIdentity> who =
      hello.token ? _services->authenticate(*hello.token, hello.characterId) : std::nullopt;
  if (!who) {
    helloRefused(c, kErrorInvalidToken);
    sendError(client, kErrorInvalidToken, true);
    closeClient(client);
    return;
  }
  // A character plays in its own world only: a token of one account cannot
  // bring a character into a world where its name was never checked, unless
  // its own world closed and handed it on.
  if (!who->worldId.empty() && who->worldId != _options.shardId && !_services->adoptCharacter(*who, _options.shardId)) {
    _log->writeLimited(kHelloRefusedKind, LogLevel::warn, "hello refused",
                       {{"reason", kErrorOtherWorld},
                        {"peer", c.link->peer()},
                        {"characterId", who->characterId},
                        {"world", who->worldId},
                        {"shard", _options.shardId}});
    sendError(client, kErrorOtherWorld, true);
    closeClient(client);
    return;
  }
  if (hello.leaveLoginQueue) {
    _queue.leave(who->characterId);
    sendError(client, "left the login queue", false);
    closeClient(client);
    return;
  }
  if (const auto it = _sessions.find(who->characterId); it != _sessions.end()) {
    Session& s = it->second;
    // A new sign-in takes the lease over; a reconnect of the same session keeps it.
    if (who->sessionId != s.identity.sessionId && !_services->acquireLease(*who)) {
      helloRefused(c, kErrorSessionReplaced);
      sendError(client, kErrorSessionReplaced, true);
      closeClient(client);
      return;
    }
    s.identity = *who;
    resume(client, c, s, hello);
    return;
  }
  admit(client, c, hello, *who);
}

void SimShard::admit(ClientId client, Connection& c, const SimHelloMessage& hello, const SimPlayerIdentity& who) {
  const std::int64_t nowMs = _clock->nowMillis();
  // A closing world would only send a newcomer on again; the client tries
  // the next world of its list instead.
  if (_closingWorld) {
    helloRefused(c, kErrorWorldClosing);
    sendError(client, kErrorWorldClosing, true);
    closeClient(client);
    return;
  }
  if (_sessions.size() >= _options.maxPlayers || !_queue.mayEnter(who.characterId, nowMs)) {
    const auto place = _queue.wait(who.characterId, nowMs);
    if (!place) {
      sendError(client, "world is full", false);
    } else {
      SimErrorMessage e{.message = "world is full",
                        .code = std::string(kErrorCodeLoginQueued),
                        .queuePosition = place->position,
                        .queueLength = place->length,
                        .retryAfterMs = place->retryAfterMs};
      send(client, e.toJson());
    }
    closeClient(client);
    return;
  }
  _queue.leave(who.characterId);
  if (!_services->acquireLease(who)) {
    helloRefused(c, kErrorSessionReplaced);
    sendError(client, kErrorSessionReplaced, true);
    closeClient(client);
    return;
  }
  Json sheet;
  try {
    sheet = _services->loadSheet(who);
  } catch (...) {
    // The lease goes back, so the character is not locked out by a store hiccup.
    _services->releaseLease(who);
    throw;
  }
  ServerSheetCodec::normalizeSheet(sheet);
  // Trades and stashes tell items apart by their ids: a sheet gets them
  // before its character plays, and keeps them once the world took it.
  const bool migrated = migrateMissingItemInstanceIds(sheet);
  Session s;
  s.identity = who;
  s.serial = _nextSessionSerial++;
  s.actorId = actorIdForCharacter(who.characterId);
  s.sheet = std::make_shared<const Json>(ServerSheetCodec::keptBetweenSaves(sheet));
  s.client = client;
  s.lastActiveAt = now();
  std::vector<SimEvent> joined;
  try {
    joined = _ops->join(s.actorId, who.name, who.isAdmin, sheet);
  } catch (...) {
    // A sheet the world cannot read (broken item rows) refuses the sign-in
    // and leaves the stored sheet as it was; the lease goes back with it.
    _services->releaseLease(who);
    throw;
  }
  if (hello.startingLandId) settleNewCharacter(s.actorId, *hello.startingLandId);
  if (migrated) {
    bool saved = false;
    try {
      saved = _services->saveSheet(who, sheet);
    } catch (const std::exception& e) {
      _log->error("sheet save failed", {{"characterId", who.characterId}, {"cause", e.what()}});
    }
    if (!saved) _log->warn("migrated sheet not saved", {{"characterId", who.characterId}});
  }
  c.characterId = who.characterId;
  auto& placed = _sessions.emplace(who.characterId, std::move(s)).first->second;
  takeSlot(placed);
  _characterByActor[placed.actorId] = &placed;
  _roster.push_back(&placed);
  place(placed, _world->world().actorState(placed.actorId));
  _gridsStale = true;
  _log->info("player joined", {{"shard", _options.shardId},
                               {"accountId", who.accountId},
                               {"characterId", who.characterId},
                               {"peer", c.link->peer()}});
  welcome(client, placed);
  sendSnapshot(client, placed, kSnapshotReasonLogin);
  // Which party stands, told on every sign-in: a client that signs in again
  // to a restarted server (which keeps no parties) still shows the old one.
  deliver(_ops->submit(RequestPartyStateIntent{placed.actorId}), &placed);
  // A player who accepted an invitation of this world in another joins now.
  partyArrived(placed);
  // The class the character holds, after the snapshot it is drawn in.
  deliver(std::move(joined), &placed);
  if (HeadlessActor* a = _world->world().actorState(placed.actorId)) {
    // The passives that were resting when the character left rest on, also
    // after the server started again; its client shows how long.
    UniquePassiveCooldowns::restoreSaved(_world->world(), *a);
    deliver(UniquePassiveCooldowns::activeEventsFor(_world->world(), *a), &placed);
    // Where the character fell, while the marker lasts: the client draws it
    // on its maps only from the world's word.
    deliver(DeathMarkerAuthority::loginEvents(*a, _world->world().clock().nowMillis()), &placed);
  }
  joinSocial(placed);
}

void SimShard::settleNewCharacter(const std::string& actorId, const std::string& landId) {
  // Through the recorded intents, so a replay settles the character alike.
  // The world refuses a character that already has a home, so a hello that
  // names a land again later changes nothing. Only the home is taken: the
  // login snapshot that follows places the character there, and the move's
  // own events would tell this client of a journey it never saw begin.
  (void)_ops->submit(ChooseStartingResidenceIntent{actorId, landId});
}

void SimShard::resume(ClientId client, Connection& c, Session& s, const SimHelloMessage& hello) {
  // A newer sign-in of the same character ends the older connection: one
  // character, one live link.
  if (s.client != 0 && s.client != client) {
    sendError(s.client, kErrorSessionReplaced, true);
    closeClient(s.client);
    if (auto old = _connections.find(s.client); old != _connections.end()) old->second.characterId.clear();
  }
  // What was pending goes into the log before the new connection is set: the
  // catch-up or the snapshot below covers it, and sent on its own as well it
  // reached the client twice.
  flushSession(s);
  s.client = client;
  s.disconnectedAt = -1;
  s.ready = false;
  s.lastActiveAt = now();
  c.characterId = s.identity.characterId;
  _ops->setConnectionLost(s.actorId, false);
  welcome(client, s);
  if (!sendCatchup(client, s, hello)) {
    sendSnapshot(client, s, hello.lastAckedBatchSeq > 0 ? kSnapshotReasonRecovery : kSnapshotReasonReconnect);
  }
  // A program started anew over the kept body (it acknowledged nothing)
  // knows no party: it is told which one stands, as at a sign-in. One that
  // only lost its link asks for itself once the link is back.
  if (hello.lastAckedBatchSeq <= 0 && hello.lastAckedTick <= 0) {
    deliver(_ops->submit(RequestPartyStateIntent{s.actorId}), &s);
  }
  joinSocial(s);
}

void SimShard::welcome(ClientId client, const Session& s) {
  SimWelcomeMessage w{.minClientSimVersion = _options.minClientSimVersion,
                      .simEpoch = _epoch,
                      .tick = currentTick(),
                      .contentVersions = welcomeContentVersions(),
                      .actorId = s.actorId,
                      .shardId = _options.shardId,
                      .worldRates = worldRatesToJson(_world->world().worldRates()),
                      .dayNightOriginMs = _world->world().dayNight().originMs(),
                      .name = s.identity.name,
                      .characterId = s.identity.characterId};
  w.rainingLands = _world->world().weather().rainingLands();
  send(client, w.toJson());
}

ContentVersionSet SimShard::welcomeContentVersions() {
  // The content this process loaded, so a client can tell it runs other content.
  const ContentVersions& loaded = LoadedContentVersions::current();
  return {.spells = loaded.spells, .items = loaded.items, .monsters = loaded.monsters, .maps = loaded.maps};
}

Json SimShard::playerJson(const std::string& actorId) const {
  const HeadlessActor* a = _world->world().actorState(actorId);
  Json j = Json::object();
  if (a == nullptr) return j;
  j["actorId"] = a->id;
  j["name"] = wire::writeString(a->name);
  j["floorId"] = a->floorId;
  j["tileX"] = a->tileX();
  j["tileY"] = a->tileY();
  j["x"] = a->x;
  j["y"] = a->y;
  j["hp"] = a->hp;
  j["maxHp"] = a->maxHp;
  j["mana"] = a->mana;
  j["maxMana"] = a->maxMana;
  j["experience"] = a->experience;
  j["gold"] = a->gold;
  return j;
}

Json SimShard::instanceJsonFor(const HeadlessActor& a) const {
  // The instance the player is in or belongs to: one whose floors hold it,
  // one it opened or joined. None: the client holds no instance open.
  const WorldInstanceShard* found = nullptr;
  _world->world().instanceShards.forEach([&](const std::string&, const std::unique_ptr<WorldInstanceShard>& shard) {
    if (found != nullptr) return;
    if (shard->ownsFloor(a.floorId) || shard->hasMember(a.id) ||
        (shard->openedByActorId && *shard->openedByActorId == a.id)) {
      found = shard.get();
    }
  });
  if (found == nullptr) return nullptr;
  const HeadlessInstanceState& st = found->state;
  return Json{{"instanceId", wire::writeString(st.instanceId)},
              {"floorIds", found->floorIds},
              {"classId", wire::writeString(st.classId)},
              {"seed", st.seed},
              {"cityFloorId", st.cityFloorId},
              {"cityX", st.cityX},
              {"cityY", st.cityY},
              {"levelCount", st.levelCount},
              {"playersInside", st.playersInside},
              {"maxCapacity", st.maxCapacity}};
}

void SimShard::sendSnapshot(ClientId client, Session& s, std::string_view reason) {
  // The snapshot's baseline covers every batch before it, the pending one too.
  flushSession(s);
  // A client that takes a snapshot rebuilds its players from it and forgets
  // the looks and sheets it kept (the roster alone it does not apply).
  const bool world = reason != kSnapshotReasonOnlineRoster;
  if (world) {
    s.looksSent.clear();
    s.sheetsSent.clear();
    // The snapshot places every player the client holds where it stands.
    s.moveBudget.clear();
  }
  SimSnapshotMessage m{.tick = currentTick(),
                       .baselineSeq = s.nextBatchSeq - 1,
                       .snapshotReason = std::string(reason),
                       .actorId = s.actorId};
  const HeadlessActor* self = _world->world().actorState(s.actorId);
  // The players of its view, each as it stands and looks: the client holds
  // those and no others now. The view is the player's where it stands now,
  // which its next step settles with the others' views of it.
  if (world) s.settleViews = true;
  std::vector<Json> online;
  std::vector<Session*> listedPlayers;
  for (Session* listed : _roster) {
    Session& other = *listed;
    const HeadlessActor* a = _world->world().actorState(other.actorId);
    if (&other != &s && world) setHeld(s, other, Held::none);
    if (a == nullptr || a->invisible) continue;
    online.push_back(Json{{"actorId", other.actorId}, {"name", wire::writeString(other.identity.name)}});
    if (&other == &s || !world || self == nullptr || self->floorId != a->floorId ||
        chebyshev(self->tileX(), self->tileY(), a->tileX(), a->tileY()) > kViewTiles) {
      continue;
    }
    Json entry = playerJson(other.actorId);
    entry["appearance"] = CharacterPieceAppearance::toJson(a->appearance);
    m.players.push_back(std::move(entry));
    listedPlayers.push_back(&other);
    setHeld(s, other, Held::introduced);
    _marks.push_back({s.slot, s.generation, other.slot, other.generation});
  }
  m.onlinePlayers = std::move(online);
  // The bots of the player's floor (an arena's champion) are held like
  // players: left out, the client would drop one and know it again only by
  // its next step, nameless and without its look.
  if (world && self != nullptr) {
    _world->world().virtualPlayerIds.forEach([&](const std::string& id, const bool&) {
      const HeadlessActor* bot = _world->world().actorState(id);
      if (bot == nullptr || bot->floorId != self->floorId) return;
      Json entry = playerJson(id);
      entry["appearance"] = CharacterPieceAppearance::toJson(bot->appearance);
      m.players.push_back(std::move(entry));
    });
  }
  if (reason != kSnapshotReasonOnlineRoster) {
    m.actor = playerJson(s.actorId);
    // The bag and gear as the world holds them (with the item ids trades
    // and stashes go by), so the client does not show the character list's
    // copy until the next change.
    if (self != nullptr) {
      Json bag = snapshotActorInventoryPayload(*self);
      m.actor["inventory"] = std::move(bag["inventory"]);
      m.actor["equipment"] = std::move(bag["equipment"]);
      // What a client that comes back may have missed of the character: the
      // class it was given and the stones it woke meanwhile.
      if (self->hunterClassId) m.actor["hunterClassId"] = wire::writeString(*self->hunterClassId);
      Json stones = Json::array();
      for (const std::string& id : self->discoveredTeleportStoneIds) stones.push_back(wire::writeString(id));
      m.actor["discoveredTeleportStoneIds"] = std::move(stones);
      m.instance = instanceJsonFor(*self);
    }
    m.scopeFloorIds = _world->world().deriveFloorInterestScopeFor(s.actorId);
    // The doors as they stand now: a player who arrives or comes back sees
    // those opened before, not only the toggles that follow.
    std::vector<std::int64_t> doorFloors = m.scopeFloorIds;
    if (doorFloors.empty()) {
      if (const HeadlessActor* a = _world->world().actorState(s.actorId)) doorFloors.push_back(a->floorId);
    }
    for (Json& entry : _world->world().floorDynamicsWireFor(doorFloors)) m.floorDynamics.push_back(std::move(entry));
    // Only the floors the player has an interest in: a snapshot of every
    // monster of the shard grows with the world, not with what is seen.
    const auto& scope = m.scopeFloorIds;
    _world->world().monsters.forEach(
        [&m, &scope](const std::int64_t& id, const std::unique_ptr<HeadlessMonsterSnapshot>& mo) {
          if (!scope.empty() && std::find(scope.begin(), scope.end(), mo->floorId) == scope.end()) return;
          m.entities.push_back(Json{{"entityId", id},
                                    {"floorId", mo->floorId},
                                    {"worldX", mo->x},
                                    {"worldY", mo->y},
                                    {"hp", mo->hp},
                                    {"maxHp", mo->maxHp},
                                    {"alive", mo->alive},
                                    {"spriteId", mo->spriteId},
                                    {"name", wire::writeString(mo->name)}});
        });
    // The piles lying on those floors, as their spawn events wrote them: a
    // player who arrives after a drop sees it too.
    for (const std::int64_t floor : doorFloors) {
      for (const GroundLootSnapshot* pile : _world->world().lootOnFloor(floor)) {
        Json entry = wire::groundLootSpawnedToJson(pile->toSpawnedEvent());
        if (pile->placedAtSimSeconds) entry["placedAtSimSeconds"] = *pile->placedAtSimSeconds;
        m.groundLoot.push_back(std::move(entry));
      }
    }
    if (const HeadlessActor* a = _world->world().actorState(s.actorId)) setView(s, *a);
  }
  send(client, m.toJson());
  // A client that starts over from a snapshot knows no boss chest; the world
  // tells each of its chests once per actor, so the chests already told of
  // are told again to this client, in the batch after the snapshot.
  if (world) {
    const HeadlessDungeonState& state = _world->world();
    state.bossChests.forEach([&](const std::string&, const BossLootChest& chest) {
      if (!chest.informed.contains(s.actorId)) return;
      appendPending(s, simEventToWireText(SimEvent(BossChestAuthority::chestEventFor(state, chest, s.actorId))),
                    nullptr);
    });
  }
  // How each of them last stood and what it held, as the world stamps it:
  // their clients send no pose again while nothing changes. A client whose
  // game is not up yet drops them; it is sent them once it is (markReady).
  if (const auto to = _connections.find(client); s.ready && to != _connections.end() && !to->second.closing) {
    for (const Session* other : listedPlayers) {
      if (const auto pose = meetingPoseOf(*other)) to->second.link->sendText(*pose);
    }
  }
  // The sheets of the players it lists follow, in the batch after it; one
  // that changed goes to everyone who holds that player, this client too.
  // So does the standing of one who attacked a player before this client came.
  for (Session* other : listedPlayers) {
    tellStanding(s, other->actorId);
    if (!refreshSheet(*other)) continue;
    if (other->sheetChanged) {
      publishSheet(*other);
    } else {
      sendSheet(s, *other);
    }
  }
}

FriendPresence SimShard::friendPresenceFor(const std::string& requesterActorId,
                                           const std::string& friendAccountId) const {
  FriendPresence presence;
  presence.status = FriendPresenceStatus::notFriends;
  SocialCoordinator* social = _services->social();
  if (social == nullptr || friendAccountId.empty()) return presence;
  const auto requester = _characterByActor.find(requesterActorId);
  if (requester == _characterByActor.end() || requester->second->client == 0 ||
      requester->second->identity.accountId.empty()) {
    return presence;
  }
  const Session& asking = *requester->second;
  try {
    if (!social->loadSnapshot(asking.identity.accountId).hasFriend(friendAccountId)) return presence;
  } catch (const std::exception& e) {
    _log->error("social snapshot failed", {{"characterId", asking.identity.characterId}, {"cause", e.what()}});
    return presence;
  }
  for (const auto& [characterId, s] : _sessions) {
    if (s.identity.accountId == friendAccountId && s.client != 0) {
      presence.status = FriendPresenceStatus::online;
      presence.actorId = s.actorId;
      return presence;
    }
  }
  presence.status =
      social->isConnected(friendAccountId) ? FriendPresenceStatus::otherWorld : FriendPresenceStatus::offline;
  return presence;
}

}  // namespace quill::sim
