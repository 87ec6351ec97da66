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
#include "sim/party/night_reign_authority.h"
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

namespace quill::sim {
namespace {

using wire::Json;

constexpr double kCombatStateIntervalSeconds = 0.25;
// Each player's combat sheet is looked at once in this many steps (a second),
// a share of the players each step.
constexpr std::int64_t kSheetEverySteps = 20;
// Idle trades are dropped at a five-minute mark; a second late is soon enough.
constexpr double kTradeExpiryIntervalSeconds = 1.0;
// What a snapshot, a save or a friendship request spends of the connection's
// tokens: each costs the server far more than an intent (a snapshot is the
// player's whole view, a save a store write), and a client asks for one after
// a gap, a reconnect, a floor change or a save, never many a second.
constexpr double kRequestTokens = 10;
// A leave saves the sheet and tells everyone near; a crowd that drops at once
// (a network blip) would otherwise all leave in one step and stall the world
// for seconds. The rest leave on the next steps, oldest first.
constexpr std::size_t kMaxLeavesPerStep = 4;
// How far a player sees the moves of others, in tiles. An online client draws
// a square of at most 20 tiles a side around its hero, whatever its zoom, so
// nothing past 10 tiles of the drawn hero is ever on its screen. The drawn
// hero may be a tile ahead of the hero's tile here (the client walks before
// the answer), which may be a tile ahead of where the last step left it (the
// place delivery reads): 2 tiles more, so a peer walking in is sent before it
// can show. Moves are most of what a player is sent, and they grow with the
// square of this.
constexpr std::int64_t kOnlineVisionHalfTiles = 10;
constexpr std::int64_t kViewTiles = kOnlineVisionHalfTiles + 2;
// A player a client holds is told left only once this many tiles past the
// view's edge: a crowd walking to and fro across the edge was introduced
// and told left again and again, which was most of what a crowded step
// did and a good share of what its clients were sent.
constexpr std::int64_t kKeepTiles = 4;
constexpr std::int64_t kKeptTiles = kViewTiles + kKeepTiles;
// Monsters are sent to the players whose view point is within this many
// tiles; a player's view point follows it in jumps of kViewStepTiles, so
// everything within kViewTiles of where it stands is always current.
constexpr std::int64_t kViewStepTiles = 8;
constexpr std::int64_t kMonsterViewTiles = kViewTiles + kViewStepTiles;
// The walks of players past the near ring reach a viewer held: each
// player's latest, at most once a second, and four a second for the whole
// view (a quiet view gets a burst of ten at once), the longest held first
// once past a second and a half, then the nearest. The players at the edge
// of a view are most of what its client is written, and a figure there is
// drawn well enough from its latest walk; the few a second bound what a
// crowd of any size costs each viewer.
constexpr ViewerMoveBudget::Limits kMoveBudgetLimits{.nearTiles = 6,
                                                     .farPerStep = 1,
                                                     .farIntervalSteps = 20,
                                                     .longestHoldSteps = 30,
                                                     .farBurst = 10,
                                                     .farRefillSteps = 5};
// A pose changes a figure's facing, walking flag and standing, which a
// viewer reads well enough from afar a few seconds late, the latest one;
// poses are much of a crowd's traffic. Held ones are looked at every few
// steps (a share of the viewers each step), one a second for the whole
// view, the longest held first once past twenty seconds, so a crowd's
// poses reach each viewer at a bounded pace and each player's latest in
// its turn.
constexpr std::int64_t kPoseReleaseEverySteps = 5;
constexpr ViewerMoveBudget::Limits kPoseBudgetLimits{.nearTiles = 6,
                                                     .farPerStep = 1,
                                                     .farIntervalSteps = 60,
                                                     .longestHoldSteps = 400,
                                                     .farBurst = 5,
                                                     .farRefillSteps = 4 * kPoseReleaseEverySteps};
// The near ring holds about this many other players: in a crowd it shrinks
// (never under kNearRingMinTiles, the players a step off, whose every
// move a walking client needs to keep off their tiles), measured again every few steps.
constexpr std::size_t kNearRingPlayers = 6;
constexpr std::int64_t kNearRingMinTiles = 1;
constexpr std::int64_t kNearRingEverySteps = 10;
constexpr std::string_view kErrorWorldClosing = "this world is closing; choose another";
constexpr double kInactivityWarningSeconds = 60;
constexpr std::string_view kInactivityWarning = "You will be kicked for inactivity in 1 minute unless you move.";

// The warning says the time the player really has: a minute where the
// limit leaves one, else the seconds left when it goes out.
std::string inactivityWarning(double secondsLeft) {
  const auto whole = static_cast<std::int64_t>(std::ceil(std::max(0.0, secondsLeft) - 1e-6));
  if (whole == static_cast<std::int64_t>(kInactivityWarningSeconds)) return std::string(kInactivityWarning);
  return "You will be kicked for inactivity in " + std::to_string(std::max<std::int64_t>(whole, 1)) +
         " seconds unless you move.";
}

std::string joinInner(const std::vector<const std::string*>& parts) {
  std::string out;
  std::size_t n = 0;
  for (const std::string* p : parts) n += p->size() + 1;
  out.reserve(n);
  for (const std::string* p : parts) {
    if (!out.empty()) out += ',';
    out += *p;
  }
  return out;
}

ChatAuthority::Position positionOf(const HeadlessActor& a) {
  return {a.id, a.floorId, a.x, a.y};
}

std::int64_t tileOfPixel(double px) {
  return static_cast<std::int64_t>(std::floor(px / 16.0));
}

std::int64_t chebyshev(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return std::max(std::llabs(ax - bx), std::llabs(ay - by));
}

// What the others are shown of a player's combat sheet: the world's figures.
// Its regeneration and how far it is into a skill's next level are its own:
// the progress moves with every blow, and would send the sheet to everyone
// near all through a fight.
CombatStateEvent publicSheetOf(const HeadlessDungeonState& world, const HeadlessActor& a) {
  CombatStateEvent sheet = CombatSheetAuthority::combatStateEventFor(world, a);
  sheet.proficiencyProgress = {};
  sheet.regenHpPercentPerTick = 0;
  sheet.regenManaPercentPerTick = 0;
  sheet.regenHpPerTick = 0;
  sheet.regenManaPerTick = 0;
  return sheet;
}

// Whether two sheets differ in nothing but the mana of the moment: that
// reaches the viewers with the hits, heals and casts that move it.
bool sameStanding(CombatStateEvent a, const CombatStateEvent& b) {
  a.mana = b.mana;
  return a == b;
}

}  // namespace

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
  _stash = std::make_unique<StashCoordinator>(
      *_locks, *state,
      [state](std::int64_t floorId, std::int64_t x, std::int64_t y) { return state->stashGidAt(floorId, x, y); },
      *stashes, *_clock,
      [this](const std::string& actorId, const Json& rows, std::optional<std::int64_t> gold) {
        _ops->setPurse(actorId, rows, gold);
      });
  _coinShop = std::make_unique<ShopPurchaseCoordinator>(
      *_locks, *state, *stashes, *_clock,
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
  if (!saveSession(s)) return std::nullopt;
  if (_ownTrades) _ownTrades->putSheet(accountId, characterId, *s.sheet);
  if (_marketSheets) _marketSheets->putSheet(accountId, characterId, *s.sheet);
  return *s.sheet;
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
  s.sheet = std::make_shared<const Json>(sheet);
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
    // The last pose relayed is what a player signing in later is shown of it.
    if (type == SimPoseMessage::kType) s->lastPose = wire::dumpWireJson(relay);
    if (!keptAlive) {
      relayPose(*s, wire::dumpWireJson(relay));
    } else {
      // A world that hides the players it stops hearing from (a co-op
      // world, a handful of players) sends every pose to all who hold the
      // sender, near or far, unbudgeted: a held pose would read as silence.
      const std::string text = wire::dumpWireJson(relay);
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
  // What the figure wears and how enraged it is, from the world's own gear.
  if (Json auras = gearAurasJson(gearAurasOf(*a)); !auras.empty()) pose["auras"] = std::move(auras);
}

void SimShard::handleHello(ClientId client, Connection& c, const SimHelloMessage& hello) {
  if (!c.characterId.empty()) {
    sendError(client, "already signed in on this connection", false);
    return;
  }
  if (hello.clientSimVersion < _options.minClientSimVersion) {
    sendError(client, "Update the app to join this world.", true, kErrorCodeClientUpdateRequired);
    closeClient(client);
    return;
  }
  const std::optional<SimPlayerIdentity> who =
      hello.token ? _services->authenticate(*hello.token, hello.characterId) : std::nullopt;
  if (!who) {
    _log->warn("hello refused", {{"reason", "invalid token"}, {"peer", c.link->peer()}});
    sendError(client, kErrorInvalidToken, true);
    closeClient(client);
    return;
  }
  // A character plays in its own world only: a token of one account cannot
  // bring a character into a world where its name was never checked, unless
  // its own world closed and handed it on.
  if (!who->worldId.empty() && who->worldId != _options.shardId && !_services->adoptCharacter(*who, _options.shardId)) {
    _log->warn("hello refused", {{"reason", "other world"},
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
  s.sheet = std::make_shared<const Json>(sheet);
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
  // How each of them last stood and what it held, as the world stamped it:
  // their clients send no pose again while nothing changes.
  if (const auto to = _connections.find(client); to != _connections.end() && !to->second.closing) {
    for (const Session* other : listedPlayers) {
      if (!other->lastPose.empty()) to->second.link->sendText(other->lastPose);
    }
  }
  // The sheets of the players it lists follow, in the batch after it; one
  // that changed goes to everyone who holds that player, this client too.
  for (Session* other : listedPlayers) {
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

void SimShard::joinSocial(Session& s) {
  if (WhisperDirectory* whispers = _services->whispers()) {
    const std::string characterId = s.identity.characterId;
    whispers->listed(this, s.actorId, s.identity.name, [this, characterId](const ChatEvent& line) {
      const auto it = _sessions.find(characterId);
      // With this shard's own events, in the next batch: the line is wire
      // text already, and handed to send() it would go out as a quoted string.
      if (it != _sessions.end() && it->second.client != 0) appendPending(it->second, simEventToWireText(SimEvent(line)), nullptr);
    });
  }
  SocialCoordinator* social = _services->social();
  if (social == nullptr || s.identity.accountId.empty()) return;
  const std::string characterId = s.identity.characterId;
  social->connected(s.identity.accountId, &s, [this, characterId](const Json& message) {
    const auto it = _sessions.find(characterId);
    if (it != _sessions.end() && it->second.client != 0) send(it->second.client, message);
  });
  try {
    social->identify(s.identity.accountId, s.identity.name);
    social->push(s.identity.accountId, "snapshot");
    social->pushFriends(s.identity.accountId);
  } catch (const std::exception& e) {
    _log->error("social snapshot failed", {{"characterId", characterId}, {"cause", e.what()}});
  }
}

void SimShard::leaveSocial(Session& s) {
  if (WhisperDirectory* whispers = _services->whispers()) whispers->unlisted(this, s.actorId);
  SocialCoordinator* social = _services->social();
  if (social == nullptr || s.identity.accountId.empty()) return;
  social->disconnected(s.identity.accountId, &s);
  try {
    social->pushFriends(s.identity.accountId);
  } catch (const std::exception& e) {
    _log->error("social push failed", {{"characterId", s.identity.characterId}, {"cause", e.what()}});
  }
}

void SimShard::handleSocialRequest(ClientId client, Session& s, const SimSocialRequestMessage& req) {
  const auto error = [&](const std::string& text) {
    SimSocialMessage m{.kind = "error", .message = text};
    if (!req.clientRequestId.empty()) m.clientRequestId = req.clientRequestId;
    send(client, m.toJson());
  };
  SocialCoordinator* social = _services->social();
  const std::string& me = s.identity.accountId;
  if (social == nullptr || me.empty()) return error("social requires authenticated account");
  if (req.clientRequestId.empty()) return error("clientRequestId required");
  const auto reply = [&](const SocialSnapshot& snapshot, std::optional<std::string> requestId) {
    send(client, SimSocialMessage{.kind = "result",
                                  .clientRequestId = req.clientRequestId,
                                  .requestId = std::move(requestId),
                                  .social = social->socialJson(snapshot)}
                     .toJson());
  };
  try {
    // A retried request is answered as the first one was, and changes nothing again.
    if (auto again = social->replay(me, req.clientRequestId)) {
      std::optional<std::string> requestId;
      if (again->request) requestId = again->request->id;
      return reply(again->snapshot, std::move(requestId));
    }
    if (req.action == "send" && req.friendCode) {
      if (req.targetAccountId && !req.targetAccountId->empty()) return error("targetAccountId is server-derived");
      const auto sent = social->sendRequestByCode(req.clientRequestId, me, s.identity.name, *req.friendCode);
      reply(sent.snapshot, sent.request.id);
      social->push(sent.request.toAccountId);
    } else if (req.action == "send") {
      if (req.targetAccountId && !req.targetAccountId->empty()) return error("targetAccountId is server-derived");
      const Session* target = req.targetActorId ? sessionByActor(*req.targetActorId) : nullptr;
      if (target == nullptr || target->client == 0 || target->identity.accountId.empty()) {
        return error("target not online");
      }
      const auto sent = social->sendRequest(req.clientRequestId, me, s.identity.name, target->identity.accountId,
                                            target->identity.name);
      reply(sent.snapshot, sent.request.id);
      social->push(target->identity.accountId);
    } else if (req.action == "accept" || req.action == "decline") {
      if (!req.requestId || req.requestId->empty()) return error("requestId required");
      if (req.accountId && !req.accountId->empty() && *req.accountId != me) return error("forged account rejected");
      const SocialSnapshot mine = social->loadSnapshot(me);
      const auto it = std::find_if(mine.incoming.begin(), mine.incoming.end(),
                                   [&](const FriendRequest& r) { return r.id == *req.requestId; });
      if (it == mine.incoming.end()) return error("request not found");
      if (const SocialActionResult check = FriendTransitions::validateRespond(*it, me); !check.ok()) {
        return error(check.message.value_or(socialActionCodeName(check.code)));
      }
      const std::string sender = it->fromAccountId;
      const SocialSnapshot after = req.action == "accept" ? social->accept(me, req.clientRequestId, *req.requestId)
                                                          : social->decline(me, req.clientRequestId, *req.requestId);
      reply(after, req.requestId);
      social->push(sender);
    } else if (req.action == "remove") {
      if (!req.targetAccountId || req.targetAccountId->empty()) return error("targetAccountId required");
      if (!social->loadSnapshot(me).hasFriend(*req.targetAccountId)) return error("not friends");
      reply(social->removeFriend(me, *req.targetAccountId, req.clientRequestId), std::nullopt);
      social->push(*req.targetAccountId);
    } else {
      return error("unknown social action");
    }
  } catch (const SocialStoreException& e) {
    error(e.what());
  } catch (const std::exception& e) {
    _log->error(
        "social action failed",
        {{"client", std::to_string(client)}, {"actorId", s.actorId}, {"action", req.action}, {"cause", e.what()}});
    error("social action failed");
  }
}

void SimShard::markReady(Session& s) {
  s.ready = true;
  if (s.announced) return;
  s.announced = true;
  const HeadlessActor* a = _world->world().actorState(s.actorId);
  if (a == nullptr || a->invisible) return;
  deliver({SimEvent(ActorJoinedEvent{a->id, a->name, a->floorId, a->tileX(), a->tileY(), a->appearance})}, &s);
}

void SimShard::takeSlot(Session& s) {
  if (_freeSlots.empty()) {
    s.slot = static_cast<std::uint32_t>(_slotGenerations.size());
    _slotGenerations.push_back(0);
  } else {
    s.slot = _freeSlots.back();
    _freeSlots.pop_back();
  }
  // A new generation: what the slot's last owner held is nobody's now.
  s.generation = ++_slotGenerations[s.slot];
  // The latest move and pose of each player are kept once for every viewer.
  s.moveBudget = ViewerMoveBudget(_latestMoves);
  s.poseBudget = ViewerMoveBudget(_latestPoses);
  s.heldBy.clear();
  if (_bySlot.size() <= s.slot) _bySlot.resize(s.slot + 1, nullptr);
  _bySlot[s.slot] = &s;
  if (_visited.size() < _bySlot.size()) _visited.resize(_bySlot.size(), 0);
  _gridsStale = true;
}

void SimShard::releaseSlot(const Session& s) {
  // A move held for a player who is gone must not reach the one who takes its slot.
  for (Session* other : _roster) {
    other->moveBudget.forget(s.slot);
    other->poseBudget.forget(s.slot);
  }
  if (s.slot < _bySlot.size() && _bySlot[s.slot] == &s) _bySlot[s.slot] = nullptr;
  for (ViewerMoveBudget::Latest* latest : {_latestMoves.get(), _latestPoses.get()}) {
    if (s.slot < latest->texts.size()) latest->texts[s.slot].reset();
  }
  _gridsStale = true;
  if (s.slot < _slotGenerations.size()) _freeSlots.push_back(s.slot);
}

SimShard::Held SimShard::heldState(const Session& viewer, const Session& subject) {
  if (viewer.slot >= subject.heldBy.size()) return Held::none;
  const std::uint32_t mark = subject.heldBy[viewer.slot];
  if ((mark >> 1) != viewer.generation) return Held::none;
  return (mark & 1U) != 0 ? Held::introduced : Held::placed;
}

void SimShard::setHeld(const Session& viewer, Session& subject, Held held) {
  if (held == Held::none) {
    if (viewer.slot < subject.heldBy.size()) subject.heldBy[viewer.slot] = 0;
    return;
  }
  if (subject.heldBy.size() <= viewer.slot) {
    // A word's worth of slots at a time, to the highest viewer's and no
    // further: grown by doubling, a crowd's rows were a third empty room.
    const std::size_t size = (static_cast<std::size_t>(viewer.slot) / 64 + 1) * 64;
    subject.heldBy.reserve(size);
    subject.heldBy.resize(size, 0);
  }
  subject.heldBy[viewer.slot] = (viewer.generation << 1) | (held == Held::introduced ? 1U : 0U);
}

bool SimShard::inView(const Session& viewer, std::int64_t floorId, std::int64_t x, std::int64_t y) {
  return viewer.placed && viewer.atFloor == floorId && chebyshev(viewer.atX, viewer.atY, x, y) <= kViewTiles;
}

SimShard::Arrival SimShard::arrivalOf(ActorJoinedEvent joined, const HeadlessActor* a) {
  Arrival arrival;
  arrival.whole = simEventToWireText(SimEvent(joined));
  if (joined.appearance) {
    joined.appearance.reset();
    arrival.bare = simEventToWireText(SimEvent(joined));
    // The look is the last key: what the whole text has past the bare one's end.
    arrival.look = std::hash<std::string_view>{}(std::string_view(arrival.whole).substr(arrival.bare.size() - 1));
  }
  // An arrival names no hit points; a travel to where the player stands does.
  if (a != nullptr) {
    arrival.travel = simEventToWireText(SimEvent(TravelEvent{.actorId = a->id,
                                                             .floorId = a->floorId,
                                                             .toX = a->tileX(),
                                                             .toY = a->tileY(),
                                                             .hp = a->hp,
                                                             .maxHp = a->maxHp}));
  }
  return arrival;
}

bool SimShard::rememberLook(Session& viewer, const std::string& actorId, const Arrival& arrival) {
  // Only an arrival with a look changes what the client keeps.
  if (arrival.bare.empty()) return false;
  const std::uint64_t* kept = viewer.looksSent.find(actorId);
  if (viewer.looksSent.size() >= kActorLookMemory && kept == nullptr) viewer.looksSent.clear();
  const bool knows = kept != nullptr && *kept == arrival.look;
  viewer.looksSent.set(actorId, arrival.look);
  return knows;
}

void SimShard::introduce(Session& viewer, Session& subject, const Arrival& arrival) {
  appendPending(viewer, rememberLook(viewer, subject.actorId, arrival) ? arrival.bare : arrival.whole, nullptr);
  if (!arrival.travel.empty()) appendPending(viewer, arrival.travel, nullptr);
  // In a crowd a player is introduced to someone nearly every step: a sheet
  // built within the last second serves, as each second's look at it sends
  // any change since to everyone who holds the player, this viewer too.
  // Those who held the player already are told of a change first, so the
  // sheet they hold stays the one the next change is measured against.
  const bool recent = subject.sheetShown && currentTick() - subject.sheetStep < kSheetEverySteps;
  if (!recent || subject.sheetChanged) publishSheet(subject);
  // A client that kept the sheet as it stands is not sent it again: in a
  // crowd players cross the edge of each other's view all the time.
  if (subject.sheetShown && _world->world().actorState(subject.actorId) != nullptr) {
    const std::uint32_t* kept = viewer.sheetsSent.find(subject.actorId);
    if (kept == nullptr || *kept != static_cast<std::uint32_t>(subject.sheetVersion)) sendSheet(viewer, subject);
  }
  setHeld(viewer, subject, Held::introduced);
  _marks.push_back({viewer.slot, viewer.generation, subject.slot, subject.generation});
}

bool SimShard::refreshSheet(Session& subject) {
  const std::int64_t step = currentTick();
  const HeadlessActor* a = _world->world().actorState(subject.actorId);
  if (a == nullptr) return false;
  // Built once a step, and again when the health or mana it carries has
  // moved since: a viewer introduced later must not take an older health
  // than the travel that placed the player gave it.
  const CombatStateEvent* shown = subject.sheetShown ? &*subject.sheetShown : nullptr;
  if (subject.sheetStep == step && shown != nullptr && subject.sheetHp == a->hp && subject.sheetMaxHp == a->maxHp &&
      shown->mana == a->mana && shown->maxMana == a->maxMana) {
    return true;
  }
  CombatStateEvent sheet = publicSheetOf(_world->world(), *a);
  if (shown == nullptr || subject.sheetMaxHp != a->maxHp || !sameStanding(*shown, sheet)) {
    subject.sheetChanged = true;
    // Counted for the whole shard: a client keeps a sheet by the player's
    // id across its sessions, and a count started over at each sign-in
    // took a new sheet for the one kept from before.
    subject.sheetVersion = ++_sheetVersions;
  }
  subject.sheetShown = std::move(sheet);
  subject.sheetHp = a->hp;
  subject.sheetMaxHp = a->maxHp;
  subject.sheetStep = step;
  subject.sheetText.clear();
  return true;
}

const std::string& SimShard::sheetTextOf(Session& subject) {
  if (subject.sheetText.empty() && subject.sheetShown) subject.sheetText = simEventToWireText(SimEvent(*subject.sheetShown));
  return subject.sheetText;
}

void SimShard::publishSheet(Session& subject) {
  if (!refreshSheet(subject) || !subject.sheetChanged) return;
  subject.sheetChanged = false;
  // The health goes with it as the world's regeneration tells it, a heal of
  // nothing: the sheet has no place for it, and a maximum that gear or a
  // level raised must reach the bars that draw it. (An introduction's
  // travel carries it already.)
  const CombatStateEvent& sheet = *subject.sheetShown;
  const std::string vitals = simEventToWireText(SimEvent(ActorHealedEvent{.actorId = sheet.actorId,
                                                                          .hp = subject.sheetHp,
                                                                          .maxHp = subject.sheetMaxHp,
                                                                          .mana = sheet.mana,
                                                                          .maxMana = sheet.maxMana}));
  for (std::size_t slot = 0; slot < subject.heldBy.size() && slot < _bySlot.size(); ++slot) {
    Session* viewer = _bySlot[slot];
    if (viewer != nullptr && viewer != &subject && heldState(*viewer, subject) == Held::introduced) {
      sendSheet(*viewer, subject);
      appendPending(*viewer, vitals, nullptr);
    }
  }
}

void SimShard::sendSheet(Session& viewer, Session& subject) {
  // The client's rule exactly: a full memory starts over.
  if (viewer.sheetsSent.size() >= kActorLookMemory && !viewer.sheetsSent.contains(subject.actorId)) {
    viewer.sheetsSent.clear();
  }
  viewer.sheetsSent.set(subject.actorId, static_cast<std::uint32_t>(subject.sheetVersion));
  appendPending(viewer, sheetTextOf(subject), nullptr);
}

void SimShard::publishSheets() {
  const std::int64_t step = currentTick();
  for (Session* listed : _roster) {
    Session& s = *listed;
    if ((static_cast<std::int64_t>(s.slot) + step) % kSheetEverySteps != 0 || !s.shown) continue;
    // Nobody holds the player: nothing is written, and whoever comes to
    // hold it is sent the sheet as it then stands.
    bool held = false;
    for (std::size_t slot = 0; slot < s.heldBy.size() && slot < _bySlot.size() && !held; ++slot) {
      held = _bySlot[slot] != nullptr && _bySlot[slot] != &s && heldState(*_bySlot[slot], s) == Held::introduced;
    }
    if (held) publishSheet(s);
  }
}

bool SimShard::takeToken(ClientId client, Connection& c, const Session& s, double cost) {
  // Tokens refill at the sustained rate up to the burst; a message without a
  // token is refused and counted, and a connection that keeps flooding is closed.
  const double t = now();
  c.tokens = std::min(_options.intentBurst, c.tokens + (t - c.refilledAt) * _options.intentsPerSecond);
  c.refilledAt = t;
  if (c.tokens < cost) {
    if (++c.refused >= _options.floodLimit) {
      _log->warn("intent flood", {{"characterId", s.identity.characterId}, {"peer", c.link->peer()}});
      sendError(client, "too many intents", true);
      closeClient(client);
    } else if (c.refused % 50 == 1) {
      sendError(client, "too many intents", false);
    }
    return false;
  }
  c.tokens -= cost;
  return true;
}

void SimShard::handleIntent(ClientId client, Connection& c, Session& s, const ClientFrame& frame) {
  if (!takeToken(client, c, s)) return;
  const double t = now();
  const std::optional<SimIntent>& decoded = frame.get<ClientIntent>().intent;
  if (!decoded) {
    sendError(client, kErrorUnknownIntent, false);
    return;
  }
  const SimIntent& intent = *decoded;
  if (intent.is<HeartbeatIntent>()) {
    deliver({SimEvent(HeartbeatAckEvent{s.actorId})}, &s);
    return;
  }
  if (!s.ready) return;  // before the world has loaded, only the heartbeat counts
  if (intent.is<GrantExperienceIntent>() || intent.is<CombatSheetIntent>()) {
    sendError(client, kErrorIntentNotAllowed, false);
    return;
  }
  if (intent.is<RequestCombatStateIntent>()) {
    if (c.combatStateAt >= 0 && t - c.combatStateAt < kCombatStateIntervalSeconds) {
      c.combatStatePending = true;
      return;
    }
    c.combatStateAt = t;
    c.combatStatePending = false;
  }
  s.lastActiveAt = t;
  s.inactivityWarned = false;
  // A flood of lines is refused to its sender alone; a command answers only
  // the one who typed it, so it is never held back.
  if (const auto* chat = intent.as<ChatIntent>();
      chat != nullptr && !AdminCommandAuthority::isAdminCommand(chat->text) && !s.chatGate.admit(t)) {
    deliver({SimEvent(ChatRejectedEvent{s.actorId, "too_fast"})}, &s);
    return;
  }
  if (routeEconomyIntent(client, s, intent)) return;
  runIntent(s, sanitizeClientCombatIntent(intent));
}

bool SimShard::routeEconomyIntent(ClientId client, Session& s, const SimIntent& intent) {
  std::optional<StashRequest> stash = stashRequestOf(intent);
  std::optional<TradeRequest> trade = tradeRequestOf(intent);
  std::optional<MarketplaceRequest> market = marketplaceRequestOf(intent);
  const auto* cart = intent.as<ShopBuyCartIntent>();
  const bool coinCart = cart != nullptr && cart->vendorId == "personal";
  if (!stash && !trade && !market && !coinCart) return false;
  // The answer may come after other operations on the actor finished: the
  // session is looked up again then, and a player gone meanwhile gets nothing.
  const std::string characterId = s.identity.characterId;
  auto done = [this, characterId](std::vector<SimEvent> events) {
    const auto it = _sessions.find(characterId);
    if (it != _sessions.end()) deliver(events, &it->second);
    tellMarketOwners();
  };
  auto failed = [this, client](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      playerFault(client, e.what());
    } catch (...) {
      playerFault(client, "unknown failure");
    }
  };
  if (stash) {
    _stash->handle(s.identity.accountId, s.actorId, characterId, *stash, std::move(done), std::move(failed));
  } else if (trade) {
    _trade->handle(s.identity.accountId, s.actorId, *trade, std::move(done), std::move(failed));
  } else if (market) {
    _market->handle(s.identity.accountId, s.actorId, characterId, *market, std::move(done), std::move(failed));
  } else {
    _coinShop->handle(s.identity.accountId, s.actorId, characterId, *cart, std::move(done), std::move(failed));
  }
  return true;
}

void SimShard::runIntent(Session& s, const SimIntent& intent) {
  const bool wasInvisible = [&] {
    const HeadlessActor* a = _world->world().actorState(s.actorId);
    return a != nullptr && a->invisible;
  }();
  if (const auto* chat = intent.as<ChatIntent>(); chat != nullptr && relayedElsewhere(s, *chat)) return;
  if (partyAcrossWorlds(s, intent)) return;
  const bool pickup = intent.is<PickupLootIntent>() || intent.is<PickupNearbyLootIntent>() || intent.is<PullLootIntent>();
  if (pickup && !mayTakeFromGround(s)) {
    _log->warn("pickup held back: a pile in reach is still in its owner's stored sheet",
               {{"characterId", s.identity.characterId}});
    return;
  }
  std::vector<SimEvent> events = _ops->submit(intent);
  // The attacker's client waits for the world's word on each swing; a swing
  // that landed nothing would otherwise pass in silence there.
  if (auto miss = CombatIntentAuthority::missOf(intent, events)) events.emplace_back(std::move(*miss));
  if (const auto* chat = intent.as<ChatIntent>(); chat != nullptr) whisperElsewhere(s, *chat, events);
  if (const auto* chat = intent.as<ChatIntent>();
      chat != nullptr && AdminCommandAuthority::isAdminCommand(chat->text)) {
    // Every administrator command is on record, run or refused.
    std::string outcome = "relayed as chat";
    for (const SimEvent& e : events) {
      // The clear commands answer with what they cleared, not with an answer line.
      if (e.is<AdminCommandAppliedEvent>() || e.is<ArenaCooldownClearedEvent>() ||
          e.is<DezoduActivityCooldownClearedEvent>()) {
        outcome = "applied";
      }
      if (const auto* r = e.as<ChatRejectedEvent>(); r != nullptr && r->actorId == s.actorId) outcome = r->reason;
    }
    _log->info("admin command", {{"accountId", s.identity.accountId},
                                 {"characterId", s.identity.characterId},
                                 {"command", truncateUtf16(chat->text, 120)},
                                 {"outcome", outcome}});
  }
  // An administrator who turned invisible leaves the others' view, and comes back into it.
  if (const HeadlessActor* a = _world->world().actorState(s.actorId); a != nullptr && a->invisible != wasInvisible) {
    if (a->invisible) {
      events.emplace_back(ActorLeftEvent{a->id});
    } else {
      events.emplace_back(ActorJoinedEvent{a->id, a->name, a->floorId, a->tileX(), a->tileY(), a->appearance});
    }
  }
  // A night reign fee paid or given back is stored before the player hears
  // of it, with the enlistment it pays for: one acknowledged survives a kill.
  const bool feeMoved = std::any_of(events.begin(), events.end(), [&](const SimEvent& e) {
    const auto* enlisted = e.as<NightReignEnlistmentEvent>();
    return enlisted != nullptr && enlisted->actorId == s.actorId && enlisted->goldDelta != 0;
  });
  if (feeMoved && !saveSession(s)) _log->warn("night reign fee not saved", {{"characterId", s.identity.characterId}});
  // So is a deal with a merchant: once the player is told of the gold, a
  // kill must not hand back the goods and take the gold again. (A trade, a
  // market deal or a stash move commits to the store on its own.)
  const bool dealt = std::any_of(events.begin(), events.end(), [&](const SimEvent& e) {
    if (const auto* sold = e.as<ShopSellEvent>()) return sold->actorId == s.actorId && sold->goldGained != 0;
    const auto* bought = e.as<ShopPurchaseEvent>();
    return bought != nullptr && bought->actorId == s.actorId && (bought->goldSpent != 0 || bought->currencySpent != 0);
  });
  if (dealt && !saveSession(s)) _log->warn("merchant deal not saved", {{"characterId", s.identity.characterId}});
  // An invitation within the world replaces one from another world.
  for (const SimEvent& e : events) {
    const auto* invited = e.as<PartyInviteReceivedEvent>();
    if (invited == nullptr) continue;
    if (const auto it = _characterByActor.find(invited->toActorId); it != _characterByActor.end()) {
      _partyInvitesIn.erase(it->second->identity.characterId);
    }
  }
  deliver(events, &s);
}

void SimShard::whisperElsewhere(const Session& s, const ChatIntent& chat, std::vector<SimEvent>& events) {
  WhisperDirectory* whispers = _services->whispers();
  if (whispers == nullptr || !chat.whisperTarget) return;
  const auto unknown = std::find_if(events.begin(), events.end(), [&](const SimEvent& e) {
    const auto* r = e.as<ChatRejectedEvent>();
    return r != nullptr && r->actorId == s.actorId && r->reason == "unknown_player";
  });
  const HeadlessActor* speaker = _world->world().actorState(s.actorId);
  if (unknown == events.end() || speaker == nullptr) return;
  ChatEvent line = ChatAuthority::lineOf(chat, *speaker, ContentFilter::shared());
  const auto to = whispers->deliverElsewhere(this, *chat.whisperTarget, line);
  if (!to) return;
  // The speaker's own copy names the addressee, as one within the shard does;
  // it carries no actor id of this shard's, so nobody here hears it as theirs.
  line.toName = to->name;
  *unknown = SimEvent(std::move(line));
}

void SimShard::handleCheckpoint(ClientId client, Session& s) {
  if (saveSession(s)) {
    send(client, SimCheckpointAckMessage{}.toJson());
  } else {
    send(client, SimCheckpointNackMessage{.message = std::string("the character could not be stored")}.toJson());
  }
}

void SimShard::handleLogout(ClientId client, Session& s) {
  const HeadlessDungeonState& world = _world->world();
  const HeadlessActor* a = world.actorState(s.actorId);
  // A remembered target that has since died is no fight: the memory lasts
  // seconds past a kill, and refusing then kept the victor from leaving.
  const auto fightsLiveTarget = [&] {
    if (!a->targetEntityId) return false;
    const HeadlessMonsterSnapshot* m = world.monster(*a->targetEntityId);
    return m != nullptr && m->alive && m->hp > 0;
  };
  if (a != nullptr) {
    // The client's settings and HUD read these very texts: a monster on the
    // player, else the seconds its combat status has left.
    const bool targeted = world.monsterTargetsActor(s.actorId);
    if (targeted || a->engagedWithMonsters || fightsLiveTarget()) {
      sendError(client, CombatStatusAuthority::logoutRejectedMessage(targeted, a->combatStatusSeconds), false,
                kErrorCodeLogoutRejected);
      return;
    }
  }
  const std::string characterId = s.identity.characterId;
  unregister(characterId, true);
  send(client, SimLogoutAckMessage{}.toJson());
  if (auto it = _connections.find(client); it != _connections.end()) it->second.characterId.clear();
  closeClient(client);
}

bool SimShard::relayedElsewhere(Session& s, const ChatIntent& chat) {
  if (toLowerAscii(trimAscii(chat.channel)) != "whisper" || !chat.whisperTarget) return false;
  const std::string target(trimAscii(*chat.whisperTarget));
  if (target.empty() || ChatAuthority::resolveActorByName(s.actorId, target, _world->world()) != nullptr) return false;
  // The line as this world would say it (its checks, its filter), then
  // addressed by name: the other server knows its own actors.
  ChatIntent asSaid = chat;
  asSaid.channel = "say";
  asSaid.whisperTarget.reset();
  const std::vector<SimEvent> checked = ChatAuthority::apply(asSaid, _world->world(), ContentFilter::shared());
  const ChatEvent* line = checked.size() == 1 ? checked.front().as<ChatEvent>() : nullptr;
  if (line == nullptr) return false;
  ChatEvent whisper = *line;
  whisper.channel = "whisper";
  whisper.toName = target;
  if (!_services->relayWhisper(whisper)) return false;
  // The speaker sees the line sent, as a whisper in this world is shown to both.
  deliver({SimEvent(whisper)}, &s);
  return true;
}

namespace {

// How long an inviter waits for another world to find the player it named
// before being told there is no such player.
constexpr double kPartyWordSeconds = 5;
// How long a world waits for a player who accepted one of its invitations
// elsewhere to arrive.
constexpr double kPartyArrivalSeconds = 60;

// A text of a party message from another world, trimmed; empty when absent
// or not a text.
std::string partyText(const wire::Json& m, const char* key) {
  const auto it = m.find(key);
  if (it == m.end() || !it->is_string()) return {};
  return std::string(trimAscii(it->get_ref<const std::string&>()));
}

}  // namespace

SimShard::Session* SimShard::sessionByName(std::string_view name) {
  const std::string wanted = toLowerAscii(trimAscii(name));
  if (wanted.empty()) return nullptr;
  for (Session* s : _roster) {
    const HeadlessActor* a = _world->world().actorState(s->actorId);
    if (a != nullptr && toLowerAscii(trimAscii(a->name)) == wanted) return s;
  }
  return nullptr;
}

bool SimShard::partyAcrossWorlds(Session& s, const SimIntent& intent) {
  PartyAuthority& parties = _world->harness().sim().party();
  const HeadlessDungeonState& world = _world->world();
  const HeadlessActor* me = world.actorState(s.actorId);
  if (me == nullptr) return false;
  if (const auto* invite = intent.as<InvitePartyIntent>()) {
    const std::string id(trimAscii(invite->targetActorId.value_or("")));
    if (!id.empty() && id != s.actorId && world.actorState(id) != nullptr) return false;
    const std::string name(trimAscii(invite->targetName.value_or("")));
    if (name.empty() || ChatAuthority::resolveActorByName(s.actorId, name, world) != nullptr) return false;
    // Nobody here answers to the name: perhaps a player of another world.
    if (const Party* party = parties.partyFor(s.actorId);
        party != nullptr && party->memberIds.size() >= PartyRules::kMaxMembers) {
      deliver({SimEvent(PartyActionRejectedEvent{s.actorId, "party_full"})}, &s);
      return true;
    }
    const wire::Json message{{"step", "invite"},
                             {"fromWorldId", _options.shardId},
                             {"fromCharacterId", s.identity.characterId},
                             {"fromName", std::string(trimAscii(me->name))},
                             {"toName", name}};
    // Waited for before it goes: a world of this server may answer at once.
    _partyInvitesOut[s.identity.characterId] = {name, now() + kPartyWordSeconds};
    if (_services->relayParty(message)) return true;
    _partyInvitesOut.erase(s.identity.characterId);
    return false;
  }
  const bool accept = intent.is<AcceptPartyInviteIntent>();
  if (!accept && !intent.is<DeclinePartyInviteIntent>()) return false;
  const auto pending = _partyInvitesIn.find(s.identity.characterId);
  if (pending == _partyInvitesIn.end()) return false;
  const PartyInviteIn from = pending->second;
  _partyInvitesIn.erase(pending);
  if (!accept) {
    (void)_services->relayParty({{"step", "declined"},
                                 {"toWorldId", from.fromWorldId},
                                 {"fromCharacterId", from.fromCharacterId},
                                 {"toName", std::string(trimAscii(me->name))}});
    return true;
  }
  if (parties.partyFor(s.actorId) != nullptr) {
    deliver({SimEvent(PartyActionRejectedEvent{s.actorId, "already_in_party"})}, &s);
    return true;
  }
  // The inviter's world learns first whom to expect, then the player goes.
  if (!_services->relayParty({{"step", "accepted"},
                              {"toWorldId", from.fromWorldId},
                              {"fromCharacterId", from.fromCharacterId},
                              {"joinerCharacterId", s.identity.characterId}})) {
    deliver({SimEvent(PartyActionRejectedEvent{s.actorId, "invite_expired"})}, &s);
    return true;
  }
  moveToWorld(s, from.fromWorldId);
  return true;
}

void SimShard::moveToWorld(Session& s, const std::string& worldId) {
  const ClientId client = s.client;
  const SimPlayerIdentity identity = s.identity;
  if (client != 0) {
    if (auto c = _connections.find(client); c != _connections.end()) c->second.characterId.clear();
  }
  // Saved and out of this world before the other may take it in.
  unregister(identity.characterId, true);
  try {
    _services->grantMigration(identity);
  } catch (const std::exception& e) {
    _log->error("world move grant failed", {{"characterId", identity.characterId}, {"cause", e.what()}});
  }
  _log->info("player sent to another world",
             {{"shard", _options.shardId}, {"characterId", identity.characterId}, {"to", worldId}});
  if (client == 0) return;
  send(client, SimWorldMigrateMessage{.shardId = worldId}.toJson());
  closeClient(client);
}

void SimShard::deliverRelayedParty(const wire::Json& message) {
  if (!message.is_object()) return;
  const std::string step = partyText(message, "step");
  if (step == "invite") {
    const std::string fromWorld = partyText(message, "fromWorldId");
    const std::string fromCharacter = partyText(message, "fromCharacterId");
    const std::string fromName = displayText(partyText(message, "fromName"));
    if (fromWorld.empty() || fromWorld == _options.shardId || fromCharacter.empty()) return;
    Session* to = sessionByName(partyText(message, "toName"));
    if (to == nullptr) return;
    const HeadlessActor* a = _world->world().actorState(to->actorId);
    if (a == nullptr) return;
    const auto answer = [&](const char* word, const std::string& reason) {
      wire::Json back{{"step", word}, {"toWorldId", fromWorld}, {"fromCharacterId", fromCharacter},
                      {"toName", std::string(trimAscii(a->name))}};
      if (!reason.empty()) back["reason"] = reason;
      (void)_services->relayParty(back);
    };
    if (_world->harness().sim().party().partyFor(to->actorId) != nullptr) {
      answer("refused", "already_in_party");
      return;
    }
    // The newer invitation replaces any other pending for the player, as
    // one within the world does; its answer goes to nobody.
    (void)_ops->submit(DeclinePartyInviteIntent{to->actorId});
    _partyInvitesIn[to->identity.characterId] = {fromWorld, fromCharacter, fromName};
    deliver({SimEvent(PartyInviteReceivedEvent{.fromActorId = std::string(),
                                               .fromName = fromName.empty() ? std::string("Adventurer") : fromName,
                                               .toActorId = to->actorId,
                                               .toName = a->name,
                                               .fromWorldId = fromWorld})},
            nullptr);
    answer("delivered", std::string());
    return;
  }
  if (partyText(message, "toWorldId") != _options.shardId) return;
  const std::string inviterCharacter = partyText(message, "fromCharacterId");
  if (step == "accepted") {
    const std::string joiner = partyText(message, "joinerCharacterId");
    if (joiner.empty() || inviterCharacter.empty()) return;
    _partyArrivals[joiner] = {inviterCharacter, now() + kPartyArrivalSeconds};
    // The player may come in before the word of its coming does.
    if (const auto here = _sessions.find(joiner); here != _sessions.end()) partyArrived(here->second);
    return;
  }
  const auto inviter = _sessions.find(inviterCharacter);
  if (inviter == _sessions.end()) return;
  Session& s = inviter->second;
  if (step == "delivered") {
    if (_partyInvitesOut.erase(inviterCharacter) == 0) return;
    // The word that the invitation went out, as one within the world has.
    const HeadlessActor* a = _world->world().actorState(s.actorId);
    deliver({SimEvent(PartyInviteReceivedEvent{.fromActorId = s.actorId,
                                               .fromName = a != nullptr ? a->name : std::string("Adventurer"),
                                               .toActorId = std::string(),
                                               .toName = displayText(partyText(message, "toName"))})},
            &s);
  } else if (step == "refused") {
    if (_partyInvitesOut.erase(inviterCharacter) == 0) return;
    const std::string reason = partyText(message, "reason");
    // Only the reasons the player's client can word cross.
    if (reason != "already_in_party" && reason != "party_full") return;
    deliver({SimEvent(PartyActionRejectedEvent{s.actorId, reason})}, &s);
  } else if (step == "declined") {
    deliver({SimEvent(PartyInviteDeclinedEvent{s.actorId, std::string(), displayText(partyText(message, "toName"))})},
            nullptr);
  }
}

void SimShard::partyArrived(Session& s) {
  const auto it = _partyArrivals.find(s.identity.characterId);
  if (it == _partyArrivals.end()) return;
  const std::string inviterCharacter = it->second.inviterCharacterId;
  _partyArrivals.erase(it);
  const auto inviter = _sessions.find(inviterCharacter);
  if (inviter == _sessions.end()) {
    deliver({SimEvent(PartyActionRejectedEvent{s.actorId, "invite_expired"})}, &s);
    return;
  }
  // The invitation made again here, now that both play in this world, and
  // accepted: the party's own rules say whether there is still room.
  const std::vector<SimEvent> invited =
      _ops->submit(InvitePartyIntent{.actorId = inviter->second.actorId, .targetActorId = s.actorId});
  const bool stands = std::any_of(invited.begin(), invited.end(),
                                  [](const SimEvent& e) { return e.is<PartyInviteReceivedEvent>(); });
  if (!stands) {
    std::string reason = "invite_expired";
    for (const SimEvent& e : invited) {
      if (const auto* r = e.as<PartyActionRejectedEvent>()) reason = r->reason;
    }
    deliver({SimEvent(PartyActionRejectedEvent{s.actorId, reason})}, &s);
    return;
  }
  deliver(_ops->submit(AcceptPartyInviteIntent{s.actorId}), &s);
}

void SimShard::expirePartyWords(double t) {
  for (auto it = _partyInvitesOut.begin(); it != _partyInvitesOut.end();) {
    if (it->second.until > t) {
      ++it;
      continue;
    }
    const auto s = _sessions.find(it->first);
    it = _partyInvitesOut.erase(it);
    // No world found the name.
    if (s != _sessions.end()) deliver({SimEvent(PartyActionRejectedEvent{s->second.actorId, "unknown_player"})}, &s->second);
  }
  std::erase_if(_partyArrivals, [t](const auto& entry) { return entry.second.until <= t; });
  // An invitation waits for a player who is still here.
  std::erase_if(_partyInvitesIn, [this](const auto& entry) { return !_sessions.contains(entry.first); });
}

bool SimShard::deliverRelayedWhisper(const ChatEvent& line) {
  if (!line.toName) return false;
  const std::string wanted = toLowerAscii(trimAscii(*line.toName));
  for (auto& [characterId, s] : _sessions) {
    const HeadlessActor* a = _world->world().actorState(s.actorId);
    if (a == nullptr || toLowerAscii(trimAscii(a->name)) != wanted) continue;
    ChatEvent arrived = line;
    arrived.toActorId = s.actorId;
    arrived.toName = a->name;
    deliver({SimEvent(std::move(arrived))}, nullptr);
    return true;
  }
  return false;
}

void SimShard::deliverRelayedNotice(const BossSummonedEvent& notice) {
  _deliveringRelayed = true;
  deliver({SimEvent(notice)}, nullptr);
  _deliveringRelayed = false;
}

void SimShard::deliverRelayedNightReignStart(std::int64_t startsAtMs) {
  // The status goes out with the next step's, as the world's own would.
  (void)NightReignAuthority::scheduleAdminStartAt(_world->world(), startsAtMs);
}

void SimShard::playerFault(ClientId client, const std::string& what) {
  const auto it = _connections.find(client);
  if (it == _connections.end()) return;
  Session* s = sessionOf(it->second);
  _log->error("player session fault", {{"clientId", std::to_string(client)},
                                       {"actorId", s ? s->actorId : std::string()},
                                       {"accountId", s ? s->identity.accountId : std::string()},
                                       {"characterId", s ? s->identity.characterId : std::string()},
                                       {"cause", what}});
  // The client learns only that its session ended; the cause stays in the log.
  sendError(client, kErrorServerFault, true);
  if (s != nullptr) {
    const std::string characterId = s->identity.characterId;
    it->second.characterId.clear();
    // What the player had is saved before it leaves: a fault in one message
    // must not cost the progress since the last autosave.
    unregister(characterId, true);
  }
  closeClient(client);
}

void SimShard::detach(ClientId client, double silentSeconds) {
  const auto it = _connections.find(client);
  if (it == _connections.end()) return;
  if (Session* s = sessionOf(it->second); s != nullptr && s->client == client) {
    s->client = 0;
    s->ready = false;
    s->disconnectedAt = now() - std::max(0.0, silentSeconds);
    _ops->setConnectionLost(s->actorId, true);
  }
  _connections.erase(it);
}

void SimShard::appendBatch(Session& s, std::string inner, std::vector<PlacedRule> rules) {
  Batch b{s.nextBatchSeq++, currentTick(), std::move(inner), std::move(rules)};
  if (s.client != 0) {
    if (auto it = _connections.find(s.client); it != _connections.end() && !it->second.closing) {
      it->second.link->sendText(simEventsFrameTextOfItems(b.tick, b.seq, b.eventsInner));
    }
  }
  s.log.push_back(std::move(b));
  while (s.log.size() > _options.replicationLogDepth) dropLoggedBatch(s);
}

void SimShard::dropLoggedBatch(Session& s) {
  s.droppedThroughTick = std::max(s.droppedThroughTick, s.log.front().tick);
  s.log.pop_front();
}

void SimShard::appendPending(Session& s, std::string_view text, const NightReignDeliveryPlan::Rule* rule) {
  if (!s.pending.empty()) s.pending += ',';
  const std::size_t begin = s.pending.size();
  s.pending += text;
  // Its own run's events always reach the runner again; the others depend
  // on where the runner stands when it catches up.
  if (rule != nullptr && rule->kind != NightReignDeliveryPlan::Kind::actor) {
    s.pendingRules.push_back({begin, s.pending.size(), *rule});
  }
}

std::string SimShard::catchupItems(const Session& s, const Batch& b) const {
  if (b.rules.empty()) return b.eventsInner;
  // The kept runs between refused events, each trimmed of the commas that
  // joined it to them.
  std::string out;
  const auto keep = [&](std::size_t from, std::size_t to) {
    while (from < to && b.eventsInner[from] == ',') ++from;
    while (to > from && b.eventsInner[to - 1] == ',') --to;
    if (from == to) return;
    if (!out.empty()) out += ',';
    out.append(b.eventsInner, from, to - from);
  };
  std::size_t cursor = 0;
  for (const PlacedRule& r : b.rules) {
    if (NightReignDeliveryPlan::ruleAllows(r.rule, _world->world(), s.actorId)) continue;
    keep(cursor, r.begin);
    cursor = r.end;
  }
  keep(cursor, b.eventsInner.size());
  return out;
}

bool SimShard::sendCatchup(ClientId client, Session& s, const SimHelloMessage& hello) {
  const std::int64_t lastSent = s.nextBatchSeq - 1;
  // By batch: the log holds every batch after the acknowledged one. By tick
  // (a client that numbers no batches): no batch after that tick was dropped.
  const bool byBatch =
      hello.lastAckedBatchSeq > 0 && hello.lastAckedBatchSeq <= lastSent &&
      (s.log.empty() ? hello.lastAckedBatchSeq == lastSent : s.log.front().seq <= hello.lastAckedBatchSeq + 1);
  const bool byTick = !byBatch && hello.lastAckedBatchSeq <= 0 && hello.lastAckedTick > 0 &&
                      hello.lastAckedTick <= currentTick() && s.droppedThroughTick <= hello.lastAckedTick;
  if (!byBatch && !byTick) return false;
  SimCatchupMessage m{.tick = currentTick(),
                      .fromBatchSeq = byBatch ? hello.lastAckedBatchSeq + 1 : 0,
                      .baselineSeq = byBatch ? hello.lastAckedBatchSeq : 0};
  std::vector<std::string> parts;
  std::int64_t fromTick = currentTick(), firstSeq = 0, lastSeq = 0;
  for (const Batch& b : s.log) {
    if (byBatch ? b.seq <= hello.lastAckedBatchSeq : b.tick <= hello.lastAckedTick) continue;
    std::string items = catchupItems(s, b);
    if (firstSeq == 0) {
      firstSeq = b.seq;
      fromTick = b.tick;
    }
    lastSeq = b.seq;
    if (!items.empty()) parts.push_back(std::move(items));
  }
  if (byTick) {
    // Nothing the player may have since that tick: nothing is sent.
    if (parts.empty()) return true;
    m.fromBatchSeq = firstSeq;
    m.toBatchSeq = lastSeq;
  } else if (lastSent > hello.lastAckedBatchSeq) {
    m.toBatchSeq = lastSent;
  }
  m.fromTick = fromTick;
  // The events list is spliced in as written, never re-parsed.
  Json head = m.toJson();
  head.erase("events");
  std::string text = wire::dumpWireJson(head);
  text.pop_back();
  std::vector<const std::string*> joined;
  joined.reserve(parts.size());
  for (const std::string& p : parts) joined.push_back(&p);
  text += ",\"events\":[" + joinInner(joined) + "]}";
  if (auto it = _connections.find(client); it != _connections.end()) it->second.link->sendText(std::move(text));
  return true;
}

std::uint32_t SimShard::nextVisit() {
  if (++_visit == 0) {
    std::fill(_visited.begin(), _visited.end(), 0);
    _visit = 1;
  }
  return _visit;
}

void SimShard::buildGrids() {
  _gridsStale = false;
  _gridRoster = _roster;
  _gridSpots.resize(_gridRoster.size());
  _atGrid.clear();
  _wasGrid.clear();
  for (std::uint32_t i = 0; i < _gridRoster.size(); ++i) {
    const Session& s = *_gridRoster[i];
    _gridSpots[i] = {s.atX, s.atY, s.wasX, s.wasY, s.walkedOnly};
    if (s.placed) _atGrid.add(s.atFloor, s.atX, s.atY, i);
    if (s.wasPlaced) _wasGrid.add(s.wasFloor, s.wasX, s.wasY, i);
  }
  _atGrid.build();
  _wasGrid.build();
}

template <class F>
void SimShard::playersNear(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t radius, F&& f) {
  if (_gridsStale) buildGrids();
  _atGrid.within(floorId, x, y, radius, [&](std::uint32_t i, std::int64_t, std::int64_t) { f(_gridRoster[i]); });
}

void SimShard::measureNearRing(Session& viewer) {
  if (!viewer.placed) {
    viewer.nearTiles = kMoveBudgetLimits.nearTiles;
    return;
  }
  std::array<std::size_t, kMoveBudgetLimits.nearTiles + 1> within{};
  playersNear(viewer.atFloor, viewer.atX, viewer.atY, kMoveBudgetLimits.nearTiles, [&](const Session* other) {
    if (other != &viewer) ++within[static_cast<std::size_t>(chebyshev(viewer.atX, viewer.atY, other->atX, other->atY))];
  });
  // The widest ring that holds no more than its share of the crowd.
  std::int64_t ring = kNearRingMinTiles;
  std::size_t count = 0;
  for (std::int64_t r = 0; r <= kMoveBudgetLimits.nearTiles; ++r) {
    count += within[static_cast<std::size_t>(r)];
    if (r > kNearRingMinTiles && count > kNearRingPlayers) break;
    if (r >= kNearRingMinTiles) ring = r;
  }
  viewer.nearTiles = ring;
}

// Poses go at once only to the inner half of the near ring: a turn of a
// figure a few tiles off can wait for the next release, its walks cannot.
std::int64_t SimShard::poseRingOf(const Session& viewer) {
  return std::max(kNearRingMinTiles, (viewer.nearTiles + 1) / 2);
}

void SimShard::relayPose(const Session& sender, const std::string& text) {
  // Only to the players whose view holds the sender, as its moves are: to
  // every connection of the shard, the traffic grew with the square of
  // the players in it.
  if (!sender.placed) return;
  std::shared_ptr<const std::string> shared;
  const std::int64_t step = currentTick();
  playersNear(sender.atFloor, sender.atX, sender.atY, kKeptTiles, [&](Session* other) {
    if (other == &sender || other->client == 0) return;
    // Past the view's edge only the clients that still hold the sender.
    if (chebyshev(other->atX, other->atY, sender.atX, sender.atY) > kViewTiles &&
        heldState(*other, sender) != Held::introduced) {
      return;
    }
    if (!shared) shared = std::make_shared<const std::string>(text);
    ViewerMoveBudget::Limits limits = kPoseBudgetLimits;
    limits.nearTiles = poseRingOf(*other);
    if (!other->poseBudget.offer(sender.slot, chebyshev(other->atX, other->atY, sender.atX, sender.atY), shared, step,
                                 limits)) {
      return;
    }
    const auto to = _connections.find(other->client);
    if (to != _connections.end() && !to->second.closing) to->second.link->sendText(text);
  });
}

void SimShard::deliver(const std::vector<SimEvent>& events, const Session* origin) {
  if (!_deliveringRelayed) {
    for (const SimEvent& e : events) {
      if (const auto* summoned = e.as<BossSummonedEvent>()) _services->relayBossSummoned(_options.shardId, *summoned);
      const auto* command = e.as<AdminCommandAppliedEvent>();
      const std::optional<std::int64_t>& adminStart = _world->world().nightReign.adminStartAt;
      if (command != nullptr && command->command == "/nightreign" && adminStart) {
        _services->relayNightReignStart(_options.shardId, *adminStart);
      }
    }
  }
  if (events.empty() || _sessions.empty()) return;
  storeSpilledGoods(events);
  // The night reign's own narrowing of who gets its events, on top of each
  // event's audience; none for a batch without night reign traffic.
  const std::optional<NightReignDeliveryPlan> plan = NightReignDeliveryPlan::forBatch(events, _world->world());
  const NightReignDeliveryPlan::Rule* rule = nullptr;
  const auto to = [&](Session* s, const std::string& text) {
    if (s == nullptr) return;
    if (rule != nullptr && !NightReignDeliveryPlan::ruleAllows(*rule, _world->world(), s->actorId)) return;
    appendPending(*s, text, rule);
  };
  for (std::size_t index = 0; index < events.size(); ++index) {
    const SimEvent& e = events[index];
    rule = plan && plan->ruleAt(index) ? &*plan->ruleAt(index) : nullptr;
    if (const auto* joined = e.as<ActorJoinedEvent>()) {
      Session* own = sessionByActor(joined->actorId);
      const HeadlessActor* a = _world->world().actorState(joined->actorId);
      const Arrival arrival = arrivalOf(*joined, own != nullptr ? a : nullptr);
      for (Session* listed : _roster) {
        Session& s = *listed;
        if (&s == own) {
          // Its own client is told it is in the world, as every client is.
          to(&s, arrival.whole);
        } else if (own == nullptr) {
          // Not a player of the shard: every client places it, and keeps its look.
          (void)rememberLook(s, joined->actorId, arrival);
          to(&s, arrival.whole);
        } else if (inView(s, joined->floorId, joined->toX, joined->toY)) {
          // A player that appears is introduced to the clients in whose view
          // it stands; the others are introduced when a step brings it there.
          introduce(s, *own, arrival);
        }
      }
      if (own != nullptr) own->shown = true;
      continue;
    }
    // Every client drops a player who leaves; none holds it afterwards.
    if (const auto* left = e.as<ActorLeftEvent>()) {
      if (Session* own = sessionByActor(left->actorId)) {
        own->heldBy.clear();
        own->shown = false;
      }
    }
    // Each event is written once, whatever the number of its receivers, and
    // straight from its record: a tree per event was most of delivery's cost.
    const std::string text = simEventToWireText(e);
    const SimEventRoute& route = simEventRoute(e.kind());
    // The answer to a player's own "which party am I in" is that player's
    // alone: every other client, not listed in it, would let go of its own
    // party on reading it.
    if (const auto* party = e.as<PartyUpdatedEvent>(); party != nullptr && party->reason == "sync") {
      to(const_cast<Session*>(origin), text);
      continue;
    }
    if (const auto* chat = e.as<ChatEvent>()) {
      const HeadlessActor* speaker = _world->world().actorState(chat->actorId);
      if (chat->channel == "whisper") {
        if (chat->toActorId) to(sessionByActor(*chat->toActorId), text);
        to(sessionByActor(chat->actorId), text);
        continue;
      }
      for (Session* listed : _roster) {
        Session& s = *listed;
        const HeadlessActor* listener = _world->world().actorState(s.actorId);
        if (speaker != nullptr && listener != nullptr &&
            ChatAuthority::visibleToListener(*chat, positionOf(*speaker), positionOf(*listener))) {
          to(&s, text);
        }
      }
      continue;
    }
    const SimEventAudience audience = simEventAudience(e);
    if (audience == SimEventAudience::origin) {
      to(const_cast<Session*>(origin), text);
      continue;
    }
    if (audience == SimEventAudience::actor) {
      const std::string subject = simEventSubjectActorId(e);
      Session* target = subject.empty() ? nullptr : sessionByActor(subject);
      to(target != nullptr ? target : const_cast<Session*>(origin), text);
      // An invitation goes back to its sender too: the word that it went out.
      if ((e.is<PartyInviteReceivedEvent>() || e.is<TradeInviteReceivedEvent>()) && target != nullptr &&
          origin != nullptr && origin != target) {
        to(const_cast<Session*>(origin), text);
      }
      continue;
    }
    // What an actor does in the open is seen by the players near it: the
    // same floor within the view distance, and the actor itself.
    const HeadlessActor* subject = nullptr;
    const bool unlisted = !route.listed;
    if (unlisted) {
      if (const auto id = simEventTextAt(e, "actorId")) subject = _world->world().actorState(*id);
    }
    // What a monster does goes to the players whose view holds it.
    if (subject == nullptr && (unlisted || e.is<EntitySnapshotEvent>())) {
      const HeadlessMonsterSnapshot* monster = nullptr;
      if (const auto id = simEventIntAt(e, "entityId")) {
        if (const auto* held = _world->world().monsters.get(*id)) monster = held->get();
      }
      if (monster != nullptr) {
        const std::int64_t tx = tileOfPixel(monster->x), ty = tileOfPixel(monster->y);
        for (Session* listed : _roster) {
          Session& s = *listed;
          if (audience == SimEventAudience::others && &s == origin) continue;
          if (!s.viewSet || s.viewFloor != monster->floorId ||
              chebyshev(s.viewX, s.viewY, tx, ty) > kMonsterViewTiles) {
            continue;
          }
          to(&s, text);
        }
        continue;
      }
    }
    // Viewers are placed where the last step left them: a lookup per
    // receiver and event was most of a crowded step.
    Session* own = subject != nullptr ? sessionByActor(subject->id) : nullptr;
    const std::int64_t sx = subject != nullptr ? subject->tileX() : 0, sy = subject != nullptr ? subject->tileY() : 0;
    // Read inline: this runs for every receiver of every move.
    const std::int64_t sf = subject != nullptr ? subject->floorId : 0;
    const std::vector<std::uint32_t>* row = own != nullptr ? &own->heldBy : nullptr;
    // Another player's walk reaches the viewers farther off through their
    // budgets, which may hold it a few steps.
    const bool budgeted = own != nullptr && rule == nullptr && e.is<MoveStartedEvent>();
    std::shared_ptr<const std::string> shared;
    // The receivers: every client for an event of nobody in particular;
    // else the actor's own, those whose view holds where it is now and
    // those that hold it, wherever they are.
    std::vector<Session*>& receivers = _receivers;
    receivers.clear();
    if (subject == nullptr) {
      receivers = _roster;
    } else {
      const std::uint32_t visit = nextVisit();
      const auto take = [&](Session* s) {
        if (s == nullptr || _visited[s->slot] == visit) return;
        _visited[s->slot] = visit;
        receivers.push_back(s);
      };
      take(own);
      playersNear(sf, sx, sy, kViewTiles, take);
      if (row != nullptr) {
        for (std::size_t slot = 0; slot < row->size(); ++slot) {
          if ((*row)[slot] != 0 && slot < _bySlot.size()) take(_bySlot[slot]);
        }
      }
    }
    for (Session* listed : receivers) {
      Session& s = *listed;
      if (audience == SimEventAudience::others && &s == origin) continue;
      if (subject != nullptr && &s != own) {
        // A client that holds a player hears all it does, so it holds it
        // where it is until it is told it left; one that does not hears it
        // once it is near, and is introduced to it at the step's end.
        const bool near = s.placed && s.atFloor == sf && chebyshev(s.atX, s.atY, sx, sy) <= kViewTiles;
        if (own == nullptr) {
          if (!near) continue;
        } else if (s.slot >= row->size() || ((*row)[s.slot] >> 1) != s.generation) {
          if (!near) continue;
          // The mark settles this pair at the step's end. The player is not
          // read again against everyone near: in a crowd someone's view
          // edge is crossed by nearly every walk, and that undid the rule
          // that a plain walk reads only the pairs whose edge it crossed.
          setHeld(s, *own, Held::placed);
          _marks.push_back({s.slot, s.generation, own->slot, own->generation});
        }
        if (budgeted && s.placed && s.atFloor == sf) {
          if (!shared) shared = std::make_shared<const std::string>(text);
          ViewerMoveBudget::Limits limits = kMoveBudgetLimits;
          limits.nearTiles = s.nearTiles;
          if (!s.moveBudget.offer(own->slot, chebyshev(s.atX, s.atY, sx, sy), shared, currentTick(), limits)) {
            continue;
          }
        }
      }
      to(&s, text);
    }
  }
}

void SimShard::place(Session& s, const HeadlessActor* a) {
  s.placed = a != nullptr;
  if (a == nullptr) return;
  s.atFloor = a->floorId;
  s.atX = a->tileX();
  s.atY = a->tileY();
}

void SimShard::setView(Session& s, const HeadlessActor& a) {
  s.viewSet = true;
  s.viewFloor = a.floorId;
  s.viewX = a.tileX();
  s.viewY = a.tileY();
}

void SimShard::refreshViews() {
  // Only players that left their view point's neighbourhood; the monsters
  // near both the old and the new point are current already.
  struct Moved {
    Session* session;
    bool sameFloor;
    std::int64_t oldX, oldY;
  };
  std::vector<Moved> moved;
  std::vector<Session*> stepped;
  for (Session* listed : _roster) {
    Session& s = *listed;
    const HeadlessActor* a = _world->world().actorState(s.actorId);
    const bool wasShown = s.shown;
    s.wasPlaced = s.placed;
    s.wasFloor = s.atFloor;
    s.wasX = s.atX;
    s.wasY = s.atY;
    place(s, a);
    s.shown = a != nullptr && s.announced && !a->invisible;
    s.walkedOnly = s.placed && s.wasPlaced && s.atFloor == s.wasFloor && std::abs(s.atX - s.wasX) <= 1 &&
                   std::abs(s.atY - s.wasY) <= 1 && s.shown == wasShown && !s.settleViews;
    if (s.placed != s.wasPlaced || s.shown != wasShown || s.wasFloor != s.atFloor || s.wasX != s.atX ||
        s.wasY != s.atY || s.settleViews) {
      stepped.push_back(&s);
    }
    s.settleViews = false;
    if (a == nullptr || !s.viewSet) continue;
    if (a->floorId == s.viewFloor && chebyshev(a->tileX(), a->tileY(), s.viewX, s.viewY) < kViewStepTiles) continue;
    moved.push_back({&s, a->floorId == s.viewFloor, s.viewX, s.viewY});
    setView(s, *a);
  }
  buildGrids();
  // Each viewer's near ring is measured again every few steps, a share of
  // the viewers each step.
  const std::int64_t step = currentTick();
  for (Session* s : _roster) {
    if ((static_cast<std::int64_t>(s->slot) + step) % kNearRingEverySteps == 0) measureNearRing(*s);
  }
  refreshPlayerViews(stepped);
  if (moved.empty()) return;
  std::optional<bool> anyone;
  const auto anyoneOnEventFloor = [&] {
    if (!anyone) anyone = NightReignDeliveryPlan::anyoneOnEventFloor(_world->world());
    return *anyone;
  };
  _world->world().monsters.forEach([&](const std::int64_t&, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    const std::int64_t tx = tileOfPixel(m->x), ty = tileOfPixel(m->y);
    std::optional<std::string> text;
    std::optional<NightReignDeliveryPlan::Rule> rule;
    for (const Moved& v : moved) {
      const Session& s = *v.session;
      if (s.viewFloor != m->floorId || chebyshev(s.viewX, s.viewY, tx, ty) > kMonsterViewTiles) continue;
      if (v.sameFloor && chebyshev(v.oldX, v.oldY, tx, ty) <= kMonsterViewTiles) continue;
      if (!text) {
        text = simEventToWireText(SimEvent(HeadlessDungeonState::_entitySnapshotEvent(*m)));
        // A viewer on the monster's floor passes the night reign's floor
        // rule now; the rule is kept for a later catch-up.
        rule = NightReignDeliveryPlan::snapshotRule(m->floorId, anyoneOnEventFloor);
      }
      appendPending(*v.session, *text, rule ? &*rule : nullptr);
    }
  });
}

void SimShard::refreshPlayerViews(const std::vector<Session*>& stepped) {
  // Who sees whom changes only where one of the two stepped (or came, went,
  // turned invisible): those pairs are settled, each way once; a player
  // standing still in a still crowd sends nothing.
  std::vector<Mark> marks = std::exchange(_marks, {});
  _lastPhases.stepped = static_cast<float>(stepped.size());
  _lastPhases.jumped = static_cast<float>(
      std::count_if(stepped.begin(), stepped.end(), [](const Session* s) { return !s->walkedOnly; }));
  _lastPhases.pairsRead = 0;
  if (stepped.empty() && marks.empty()) return;
  std::vector<bool> steppedSlot(_slotGenerations.size(), false);
  for (const Session* s : stepped) steppedSlot[s->slot] = true;
  // Each player's introduction is written once a step, however many it reaches.
  std::unordered_map<const Session*, Arrival> arrivals;
  const auto settle = [&](Session& viewer, Session& subject) {
    const bool seen = subject.shown && subject.placed && inView(viewer, subject.atFloor, subject.atX, subject.atY);
    const Held held = heldState(viewer, subject);
    // One introduced stays until it is past the keeping distance; one only
    // placed (sent an event before its introduction) goes once out of view.
    const bool kept = seen || (held == Held::introduced && subject.shown && subject.placed && viewer.placed &&
                               viewer.atFloor == subject.atFloor &&
                               chebyshev(viewer.atX, viewer.atY, subject.atX, subject.atY) <= kKeptTiles);
    if (seen && held != Held::introduced) {
      auto [at, fresh] = arrivals.try_emplace(&subject);
      if (fresh) {
        if (const HeadlessActor* a = _world->world().actorState(subject.actorId)) {
          at->second =
              arrivalOf(ActorJoinedEvent{a->id, a->name, a->floorId, a->tileX(), a->tileY(), a->appearance}, a);
        }
      }
      if (!at->second.whole.empty()) introduce(viewer, subject, at->second);
    } else if (!kept && held != Held::none) {
      viewer.moveBudget.forget(subject.slot);
      viewer.poseBudget.forget(subject.slot);
      appendPending(viewer, simEventToWireText(SimEvent(ActorLeftEvent{subject.actorId})), nullptr);
      setHeld(viewer, subject, Held::none);
    }
  };
  // Every other record was set by a step, from where both stood then: a
  // pair that was apart then and is apart now is held by neither and seen
  // by neither, which arithmetic alone tells for most of a spread crowd.
  const auto apart = [](const Session& a, const Session& b) {
    const auto far = [](bool placedA, std::int64_t floorA, std::int64_t xA, std::int64_t yA, bool placedB,
                        std::int64_t floorB, std::int64_t xB, std::int64_t yB) {
      return !placedA || !placedB || floorA != floorB || chebyshev(xA, yA, xB, yB) > kKeptTiles;
    };
    return far(a.placed, a.atFloor, a.atX, a.atY, b.placed, b.atFloor, b.atX, b.atY) &&
           far(a.wasPlaced, a.wasFloor, a.wasX, a.wasY, b.wasPlaced, b.wasFloor, b.wasX, b.wasY);
  };
  // A pair not apart stood within keeping distance of each other now or
  // at the step before: the grids of both find it.
  if (_gridsStale) buildGrids();
  // Two that at most walked on one floor, neither crossing the view's edge
  // nor the keeping distance, hold each other as they did: only a pair
  // that crossed one of the two, or where one did more than walk, is read;
  // in a crowd that is a small share of the pairs near.
  // With a tile each at most, a pair of walkers that crossed one stands
  // from a tile inside the view's edge out to the keeping distance, now or
  // at the step before. So a walker reads that band of the grids, and
  // those that did more than walk (a few, as a rule) wherever they are; a
  // crowd's walk reads a ring of its view rather than all of it.
  std::vector<std::uint32_t> jumpers;
  for (std::uint32_t i = 0; i < _gridSpots.size(); ++i) {
    if (!_gridSpots[i].walkedOnly) jumpers.push_back(i);
  }
  for (Session* s : stepped) {
    const std::uint32_t visit = nextVisit();
    const auto pair = [&](std::uint32_t index) {
      const GridSpot& o = _gridSpots[index];
      if (s->walkedOnly && o.walkedOnly) {
        const std::int64_t now = chebyshev(s->atX, s->atY, o.atX, o.atY);
        const std::int64_t was = chebyshev(s->wasX, s->wasY, o.wasX, o.wasY);
        if ((now <= kViewTiles) == (was <= kViewTiles) && (now <= kKeptTiles) == (was <= kKeptTiles)) return;
      }
      Session* other = _gridRoster[index];
      if (other == s || _visited[other->slot] == visit) return;
      _visited[other->slot] = visit;
      if (apart(*s, *other)) return;
      ++_lastPhases.pairsRead;
      settle(*s, *other);
      // A pair of two that stepped is settled from each side's turn once.
      if (!steppedSlot[other->slot]) settle(*other, *s);
    };
    const auto each = [&](std::uint32_t index, std::int64_t, std::int64_t) { pair(index); };
    const std::int64_t inner = s->walkedOnly ? kViewTiles - 1 : 0;
    if (s->placed) _atGrid.within(s->atFloor, s->atX, s->atY, kKeptTiles, each, inner);
    if (s->wasPlaced) _wasGrid.within(s->wasFloor, s->wasX, s->wasY, kKeptTiles, each, inner);
    if (s->walkedOnly) {
      for (const std::uint32_t index : jumpers) pair(index);
    }
  }
  if (marks.empty()) return;
  const auto live = [&](std::uint32_t slot, std::uint32_t generation) {
    Session* s = slot < _bySlot.size() ? _bySlot[slot] : nullptr;
    return s != nullptr && s->generation == generation ? s : nullptr;
  };
  for (const Mark& m : marks) {
    Session* viewer = live(m.viewerSlot, m.viewerGeneration);
    Session* subject = live(m.subjectSlot, m.subjectGeneration);
    if (viewer != nullptr && subject != nullptr && viewer != subject) settle(*viewer, *subject);
  }
}

void SimShard::flush() {
  releaseHeldMoves();
  for (Session* listed : _roster) flushSession(*listed);
  releaseHeldPoses();
}

void SimShard::releaseHeldMoves() {
  const std::int64_t step = currentTick();
  for (Session* listed : _roster) {
    Session& viewer = *listed;
    if (viewer.moveBudget.held() == 0) continue;
    const auto holds = [&](std::uint32_t slot) {
      const Session* subject = slot < _bySlot.size() ? _bySlot[slot] : nullptr;
      return subject != nullptr && heldState(viewer, *subject) != Held::none;
    };
    for (const auto& text : viewer.moveBudget.release(step, kMoveBudgetLimits, holds)) {
      appendPending(viewer, *text, nullptr);
    }
  }
}

void SimShard::releaseHeldPoses() {
  const std::int64_t step = currentTick();
  for (Session* listed : _roster) {
    Session& viewer = *listed;
    if (viewer.poseBudget.held() == 0) continue;
    if ((static_cast<std::int64_t>(viewer.slot) + step) % kPoseReleaseEverySteps != 0) continue;
    const auto holds = [&](std::uint32_t slot) {
      const Session* subject = slot < _bySlot.size() ? _bySlot[slot] : nullptr;
      return subject != nullptr && heldState(viewer, *subject) != Held::none;
    };
    // A pose drawn where a held move has yet to take the figure would be
    // read as straying from it, and dropped.
    const auto waits = [&](std::uint32_t slot) { return viewer.moveBudget.holds(slot); };
    const auto to = _connections.find(viewer.client);
    for (const auto& text : viewer.poseBudget.release(step, kPoseBudgetLimits, holds, waits)) {
      if (to != _connections.end() && !to->second.closing) to->second.link->sendText(*text);
    }
  }
}

void SimShard::flushSession(Session& s) {
  if (s.pending.empty()) return;
  // The next batch is most likely the size of this one: room for it now
  // spares the growth of a text appended to event by event.
  const std::size_t size = s.pending.size();
  appendBatch(s, std::exchange(s.pending, std::string()), std::exchange(s.pendingRules, {}));
  s.pending.reserve(size);
}

bool SimShard::saveSession(Session& s) {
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
  s.sheet = std::make_shared<const Json>(std::move(sheet));
  // The stored sheet no longer holds what this stay put on the ground.
  if (!_unstoredPiles.empty()) {
    std::erase_if(_unstoredPiles, [&](const auto& entry) { return entry.second.serial == s.serial; });
  }
  return true;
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
  for (Session* s : spillers) {
    if (saveSession(*s)) continue;
    _log->warn("spilled goods not stored", {{"characterId", s->identity.characterId}});
    for (const SimEvent& e : events) {
      if (const auto* pile = e.as<GroundLootSpawnedEvent>()) {
        _unstoredPiles[pile->lootKey] = UnstoredPile{s->identity.characterId, s->serial};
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
    const auto it = _sessions.find(owner.characterId);
    if (it != _sessions.end() && it->second.serial == owner.serial) (void)saveSession(it->second);
  }
  return blocking().empty();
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
