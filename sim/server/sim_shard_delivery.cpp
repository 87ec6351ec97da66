// SimShard: event batches, catch-up, the view grids and what each player is sent.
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
#include "sim/npc/npc_authority.h"
#include "sim/party/arena_authority.h"
#include "sim/party/party_authority.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/client_frame.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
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

void SimShard::relayPose(const Session& sender, const std::string& text, bool heldForAll) {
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
    limits.nearTiles = heldForAll ? -1 : poseRingOf(*other);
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
      Arrival arrival = arrivalOf(*joined, own != nullptr ? a : nullptr);
      if (own != nullptr) arrival.pose = meetingPoseOf(*own);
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
      // An NPC's own step is for nobody in particular: the clients whose
      // view holds it keep the townsfolk where the world has them, so their
      // view, routes and talk range follow the walk. A player elsewhere is
      // handed the floor's townsfolk as they stand when it arrives, and one
      // whose view comes near an NPC is handed it then (refreshViews), as
      // with monsters: a spread-out crowd was sent every step of a town it
      // stood far from.
      if (const auto* step = e.as<NpcSnapshotEvent>(); subject.empty() && step != nullptr) {
        for (Session* listed : _roster) {
          if (!listed->viewSet || npcStepInView(*listed, *step)) to(listed, text);
        }
        continue;
      }
      Session* target = subject.empty() ? nullptr : sessionByActor(subject);
      to(target != nullptr ? target : const_cast<Session*>(origin), text);
      // An invitation goes back to its sender too: the word that it went out.
      if ((e.is<PartyInviteReceivedEvent>() || e.is<TradeInviteReceivedEvent>()) && target != nullptr &&
          origin != nullptr && origin != target) {
        to(const_cast<Session*>(origin), text);
      }
      continue;
    }
    // A status of the actor's own goes to its client alone: the others'
    // clients show none of it.
    if (route.ownStatus) {
      if (const auto id = simEventTextAt(e, "actorId")) to(sessionByActor(*id), text);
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
    if (const auto* move = e.as<MoveStartedEvent>(); move != nullptr && own != nullptr && move->speed > 0) {
      own->walkingUntil = now() + kTilePixels / move->speed;
    }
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
  // The townsfolk that came into a view moved on its floor, as they stand:
  // their steps went only to the views that held them. A player who came
  // to the floor is handed all of its townsfolk by the world with its travel.
  const HeadlessDungeonState& world = _world->world();
  world.npcs.forEach([&](const std::string&, const HeadlessNpcSnapshot& npc) {
    std::optional<std::string> text;
    for (const Moved& v : moved) {
      const Session& s = *v.session;
      if (!v.sameFloor || s.viewFloor != npc.floorId ||
          chebyshev(s.viewX, s.viewY, npc.tileX, npc.tileY) > kMonsterViewTiles) {
        continue;
      }
      if (chebyshev(v.oldX, v.oldY, npc.tileX, npc.tileY) <= kMonsterViewTiles) continue;
      if (!text) {
        const std::optional<NpcSnapshotEvent> standing = NpcAuthority::standingSnapshotOf(world, npc);
        if (!standing) return;
        text = simEventToWireText(SimEvent(*standing));
      }
      appendPending(*v.session, *text, nullptr);
    }
  });
}

bool SimShard::npcStepInView(const Session& viewer, const NpcSnapshotEvent& step) {
  if (viewer.viewFloor != step.floorId) return false;
  const auto near = [&](std::int64_t x, std::int64_t y) {
    return chebyshev(viewer.viewX, viewer.viewY, x, y) <= kMonsterViewTiles;
  };
  // The tile it left counts too: a client whose copy stands in its view
  // follows it out, so no townsman is left standing where he was.
  return near(step.tileX, step.tileY) ||
         (step.fromTileX && step.fromTileY && near(*step.fromTileX, *step.fromTileY));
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
          at->second.pose = meetingPoseOf(subject);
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
    // A held walk let out at a step that sends the viewer nothing else is a
    // batch of its own, whose envelope is a third of its bytes: in a crowd
    // it waits for a step that sends the viewer something anyway, or until
    // the store lets two go together (one refill later at the most). A quiet
    // view's full store lets its walks out at once.
    if (viewer.pending.empty() && viewer.moveBudget.allowanceAt(step, kMoveBudgetLimits) < 2) continue;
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
  const double clock = now();
  for (Session* listed : _roster) {
    Session& viewer = *listed;
    if (viewer.poseBudget.held() == 0) continue;
    if ((static_cast<std::int64_t>(viewer.slot) + step) % kPoseReleaseEverySteps != 0) continue;
    const auto holds = [&](std::uint32_t slot) {
      const Session* subject = slot < _bySlot.size() ? _bySlot[slot] : nullptr;
      return subject != nullptr && heldState(viewer, *subject) != Held::none;
    };
    // A pose drawn where a held move has yet to take the figure would be
    // read as straying from it, and dropped. A walker's turn shows once it
    // stops: until then it would tell the viewer nothing its moves did not.
    const auto waits = [&](std::uint32_t slot) {
      if (viewer.moveBudget.holds(slot)) return true;
      const Session* subject = slot < _bySlot.size() ? _bySlot[slot] : nullptr;
      return subject != nullptr && subject->poseGate.lastTurnedAWalker() && clock < subject->walkingUntil;
    };
    const auto to = _connections.find(viewer.client);
    for (const auto& text : viewer.poseBudget.release(step, kPoseBudgetLimits, holds, waits)) {
      if (to != _connections.end() && !to->second.closing) to->second.link->sendText(*text);
    }
  }
}

void SimShard::flushSession(Session& s) {
  if (!s.pending.empty()) {
    // The next batch is most likely the size of this one: room for it now
    // spares the growth of a text appended to event by event.
    const std::size_t size = s.pending.size();
    appendBatch(s, std::exchange(s.pending, std::string()), std::exchange(s.pendingRules, {}));
    s.pending.reserve(size);
  }
  if (s.posesOwed.empty()) return;
  // After the batch that introduces their players, which the client takes first.
  const auto to = s.client != 0 ? _connections.find(s.client) : _connections.end();
  for (const auto& pose : std::exchange(s.posesOwed, {})) {
    if (to != _connections.end() && !to->second.closing) to->second.link->sendText(*pose);
  }
}

}  // namespace quill::sim
