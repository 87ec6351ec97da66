// SimShard: the players' social links, sheets, intents, chat and parties across worlds.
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
#include "sim/map/floor_ids.h"
#include "sim/map/friend_teleport.h"
#include "sim/party/arena_authority.h"
#include "sim/party/party_authority.h"
#include "sim/party/reputation.h"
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
#include "sim/server/sim_shard_detail.h"

namespace quill::sim {

using namespace sim_shard_detail;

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
      reply(social->removeFriend(me, *req.targetAccountId), std::nullopt);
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
  const bool wasReady = std::exchange(s.ready, true);
  // A client shows the players it holds only once its game is up: the poses
  // of those it was introduced to before go to it now, once a connection,
  // each after the batch that introduced it.
  if (!wasReady) {
    s.posesOwed.clear();
    flushSession(s);
    const auto to = _connections.find(s.client);
    for (const Session* other : _roster) {
      if (to == _connections.end() || to->second.closing) break;
      if (other == &s || heldState(s, *other) != Held::introduced) continue;
      if (const auto pose = meetingPoseOf(*other)) to->second.link->sendText(*pose);
    }
  }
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

std::shared_ptr<const std::string> SimShard::meetingPoseOf(const Session& subject) const {
  const HeadlessActor* a = _world->world().actorState(subject.actorId);
  if (subject.lastPose == nullptr || a == nullptr) return nullptr;
  Json pose = *subject.lastPose;
  // Where the world holds it: the pose came from where its client drew it
  // then, and a client drops a pose that strays from the tile it was told.
  pose["floorId"] = a->floorId;
  pose["x"] = static_cast<double>(a->tileX()) * kTilePixels;
  pose["y"] = static_cast<double>(a->tileY()) * kTilePixels;
  // Stamped again in the order of a relay: the standing, then the sender.
  pose.erase("peerId");
  stampWorldStanding(subject, pose);
  pose["peerId"] = subject.actorId;
  Json relay = Json::object();
  relay["t"] = std::string(SimPoseMessage::kType);
  relay["pose"] = std::move(pose);
  return std::make_shared<const std::string>(wire::dumpWireJson(relay));
}

void SimShard::introduce(Session& viewer, Session& subject, const Arrival& arrival) {
  appendPending(viewer, rememberLook(viewer, subject.actorId, arrival) ? arrival.bare : arrival.whole, nullptr);
  if (!arrival.travel.empty()) appendPending(viewer, arrival.travel, nullptr);
  // Its worn pieces and facing come only with a pose, and its client sends
  // none again while nothing of it changes.
  if (arrival.pose != nullptr) viewer.posesOwed.push_back(arrival.pose);
  tellStanding(viewer, subject.actorId);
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

void SimShard::tellStanding(Session& viewer, const std::string& subjectId) {
  const HeadlessActor* a = _world->world().actorState(subjectId);
  if (a == nullptr || !a->lastPlayerAttackAt) return;
  const Timestamp now = _world->world().clock().now();
  if (ReputationAuthority::ofActor(*a, now) == PlayerReputation::peaceful) return;
  appendPending(viewer, simEventToWireText(ReputationAuthority::changedEvent(*a, now)), nullptr);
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
  const bool takesPlayerGoods = pickup && playerGoodsInReach(s);
  std::vector<SimEvent> events = _ops->submit(intent);
  // What a player put down left that player's stored sheet when it lay
  // there; picked up, it is in no stored sheet until the taker's is stored,
  // so a kill before the next save would lose it with nobody holding it.
  if (takesPlayerGoods) {
    const bool took = std::any_of(events.begin(), events.end(), [&](const SimEvent& e) {
      const auto* granted = e.as<LootGrantedEvent>();
      return granted != nullptr && granted->actorId == s.actorId;
    });
    if (took && !saveSession(s)) _log->warn("goods picked up not saved", {{"characterId", s.identity.characterId}});
  }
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
    // The body waits out the grace time in case the link comes back, but an
    // open trade cannot: the partner would be left confirming against an
    // offer nobody is there to finish. It ends now, and the partner is told.
    try {
      deliver(_trade->cancelForDisconnected(s->actorId), nullptr);
    } catch (const std::exception& e) {
      _log->error("trade cancel failed", {{"characterId", s->identity.characterId}, {"cause", e.what()}});
    }
  }
  _connections.erase(it);
}

}  // namespace quill::sim
