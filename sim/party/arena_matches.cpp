/*
 * Runs an arena match from the request to the trip home. applyStart checks the whole party, makes
 * one bot per player and adds a record to world.arenaMatches; tickMatches then counts that record
 * down and hands it to one of three endings: victory, defeat or plain cleanup. Players, bots and
 * bot classes are matched by their index in the record, so those lists must keep their order. Each
 * ending marks the record finished, removes the bots and takes the record out of the world.
 * Victory rewards are only announced in an event there, and applyVictoryEvent pays them out.
 */
#include <algorithm>
#include <cmath>

#include "sim/combat/combat_sheet_rules.h"
#include "sim/core/numbers.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_bindings.h"
#include "sim/items/item_stacking.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/party/arena_authority.h"
#include "sim/party/party_authority.h"
#include "sim/progression/hunter_class.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The classes a match bot is drawn from, in draw order.
constexpr std::array<HunterClass, 12> kBotClasses = {
    HunterClass::fireMage,   HunterClass::iceMage,   HunterClass::deathMage,   HunterClass::natureMage,
    HunterClass::energyMage, HunterClass::swordsman, HunterClass::axeman,      HunterClass::brawler,
    HunterClass::archer,     HunterClass::stalker,   HunterClass::necromancer, HunterClass::vampire};

// A cooldown that is zero, negative or not a number is sent as 0.
SimEvent startRejected(const std::string& actorId, const char* reason, double cooldown = 0) {
  return SimEvent(ArenaStartRejectedEvent{actorId, reason, cooldown > 0 ? cooldown : 0.0});
}

// Takes tiles and stores world units, 16 to a tile: (101, 107) becomes 1616, 1712. Occupancy is
// reconciled last, once floor and position hold their new values.
void placeAt(HeadlessDungeonState& world, HeadlessActor& a, std::int64_t floorId, TileXY tile,
             ActorOccupancySync sync) {
  a.floorId = floorId;
  a.x = static_cast<double>(tile.x) * 16.0;
  a.y = static_cast<double>(tile.y) * 16.0;
  a.clearStepContact();
  world._reconcileActorOccupancy(a.id, sync);
}

// The field and its event change together, so what is announced matches the actor.
void clearFightStatus(HeadlessActor& a, std::vector<SimEvent>& out) {
  a.fightStatusSeconds = 0;
  out.emplace_back(FightStatusEvent{a.id, 0.0});
}

void setPvp(HeadlessActor& a, bool on, std::vector<SimEvent>& out) {
  a.pvpEnabled = on;
  out.emplace_back(PvpEnabledAckEvent{a.id, on});
}

// Empty when the player at this index has no bot or the bot has no recorded class.
std::string botClassOf(const ArenaMatchRecord& match, std::size_t i) {
  if (i >= match.botIds.size()) return {};
  const std::string* cls = match.botClassByBot.get(match.botIds[i]);
  return cls == nullptr ? std::string() : *cls;
}

// An actor no longer in the world counts as down, and an empty list has nobody standing. This is
// how bots taken away by removeFallenBots still lead to a victory.
bool anyPresentAlive(const HeadlessDungeonState& world, const std::vector<std::string>& ids) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
    const HeadlessActor* a = world.actorState(id);
    return a != nullptr && a->hp > 0;
  });
}

// The proficiency a bot mirrors: five times the player's level in its own
// class's weapon skill, or five times its character level without a class.
std::int64_t mirroredProficiency(const HeadlessDungeonState& world, const HeadlessActor& player) {
  const HunterClass own =
      hunterClassFromId(player.hunterClassId ? std::optional<std::string_view>(*player.hunterClassId) : std::nullopt);
  // A classless player of level 40 gives 200.
  if (own == HunterClass::none) return saturatingMul(5, world.levelOf(player));
  return saturatingMul(5, player.combatSkills.levelOf(VirtualPlayerLoadout::equippedWeaponSkill(own)));
}

}  // namespace

// All checks come before the first change to the world, so a rejection returns a single event and
// leaves no half-made match behind.
std::vector<SimEvent> ArenaAuthority::applyStart(const StartArenaMatchIntent& intent, HeadlessDungeonState& world,
                                                 const PartyAuthority& parties) {
  const std::string& me = intent.actorId;
  HeadlessActor* requester = world.actorState(me);
  if (requester == nullptr || requester->hp < 1) return {startRejected(me, "no_actor")};
  if (activeMatchFor(world, me) != nullptr) return {startRejected(me, "already_active")};
  if (requester->floorId != ArenaConstants::kLobbyFloorId) return {startRejected(me, "wrong_floor")};
  if (!nearArenaMaster(*requester)) return {startRejected(me, "out_of_range")};

  std::vector<std::string> participants;
  // Empty and repeated ids are dropped, since each remaining entry costs a bot and two spawn
  // tiles.
  for (const std::string& id : parties.memberIdsFor(me)) {
    if (!id.empty() && std::find(participants.begin(), participants.end(), id) == participants.end()) {
      participants.push_back(id);
    }
  }
  const bool known = std::all_of(participants.begin(), participants.end(),
                                 [&](const std::string& id) { return world.actorState(id) != nullptr; });
  // "party_full" covers three cases: more than five participants, a member with no actor in this
  // world, and a list that lacks the requester. Past this point every participant has an actor,
  // which the dereferences below rely on.
  if (participants.size() > ArenaConstants::kMaxParticipants || !known ||
      std::find(participants.begin(), participants.end(), me) == participants.end()) {
    return {startRejected(me, "party_full")};
  }
  for (const std::string& id : participants) {
    if (world.actorState(id)->hp < 1) return {startRejected(me, "party_unavailable")};
    if (activeMatchFor(world, id) != nullptr) return {startRejected(me, "already_active")};
  }
  const Timestamp now = world.clock().now();
  // The requester's own cooldown is tested first and has its own reason. For the others, the time
  // sent is that of the first member found waiting, not the longest.
  if (const double left = remainingSecondsFor(*requester, now); left > 0) {
    return {startRejected(me, "cooldown", left)};
  }
  for (const std::string& id : participants) {
    if (id == me) continue;
    if (const double left = remainingSecondsFor(*world.actorState(id), now); left > 0) {
      return {startRejected(me, "party_cooldown", left)};
    }
  }
  // A participant already standing in the player rectangle does not block
  // its own tile (nor anyone else's place on it).
  std::vector<TileXY> playerTiles;
  for (const TileXY& t : ArenaConstants::teamASpawnTiles()) {
    bool free = world.canWalkTile(ArenaConstants::kArenaFloorId, t.x, t.y);
    // canWalkTile takes one excepted actor, so a blocked tile is tried again for each participant
    // until one try succeeds.
    for (std::size_t i = 0; !free && i < participants.size(); ++i) {
      free = world.canWalkTile(ArenaConstants::kArenaFloorId, t.x, t.y, {.exceptActorId = participants[i]});
    }
    if (free) playerTiles.push_back(t);
  }
  std::vector<TileXY> botTiles;
  for (const TileXY& t : ArenaConstants::teamBSpawnTiles()) {
    // Bot tiles get no such exception: a participant standing on one makes it unusable.
    if (world.canWalkTile(ArenaConstants::kArenaFloorId, t.x, t.y)) botTiles.push_back(t);
  }
  // Three participants need three free tiles on each side. Participant i later takes the i-th tile
  // of one list and its bot the i-th of the other.
  if (playerTiles.size() < participants.size() || botTiles.size() < participants.size()) {
    return {startRejected(me, "arena_blocked")};
  }

  auto match = std::make_shared<ArenaMatchRecord>();
  match->playerIds = participants;
  match->secondsLeft = ArenaConstants::kMatchSeconds;
  std::vector<SimEvent> joined;
  // Bots are made before any player is moved. Their join events wait in `joined`, so that each can
  // follow its player's start and travel events.
  for (std::size_t i = 0; i < participants.size(); ++i) {
    const HeadlessActor& player = *world.actorState(participants[i]);
    // The clamp keeps the index inside the table; its bound of 11 has to follow the table's 12
    // entries.
    const HunterClass cls = kBotClasses[static_cast<std::size_t>(
        std::clamp<std::int64_t>(world.random().nextInt(static_cast<std::int64_t>(kBotClasses.size())), 0, 11))];
    const std::string botId = world.allocateVirtualPlayerId();
    HeadlessActorArgs args;
    args.name = "[Bot] " + std::string(hunterClassDisplayName(cls));
    args.pvpEnabled = true;
    HeadlessActor& bot =
        world.addActor(HeadlessActor(botId, ArenaConstants::kArenaFloorId, static_cast<double>(botTiles[i].x) * 16.0,
                                     static_cast<double>(botTiles[i].y) * 16.0, std::move(args)));
    (void)world._refreshInstanceCapacity();
    world.registerVirtualPlayer(botId, player.id, me);
    world.matchVirtualPlayerIds.insert(botId);
    const auto [armorGroup, weaponGroup] = VirtualPlayerLoadout::playerGearMirrorFromActor(player);
    std::optional<std::int64_t> summon;
    // Only a necromancer bot gets a summon: the creature its player has captured, or else the
    // fixed fallback.
    if (cls == HunterClass::necromancer) {
      summon = player.capturedSummonCreatureId.value_or(ArenaConstants::kNecromancerFallbackCreature);
    }
    // The bot copies the player's level, gear groups and proficiency, but with unique gear
    // switched off and enhancement and material tier at 0.
    VirtualPlayerLoadout::equip(
        bot, world, cls, weaponGroup, world.levelOf(player), summon, mirroredProficiency(world, player),
        {.allowUniqueGear = false, .armorEquipmentGroup = armorGroup, .gearEnhanceLevel = 0, .gearMaterialTier = 0});
    match->botIds.push_back(botId);
    match->botClassByBot.insert_or_assign(botId, std::string(hunterClassId(cls)));
    joined.emplace_back(ActorJoinedEvent{botId, bot.name, bot.floorId, bot.tileX(), bot.tileY(), bot.appearance});
  }
  std::vector<SimEvent> events;
  for (std::size_t i = 0; i < participants.size(); ++i) {
    HeadlessActor& p = *world.actorState(participants[i]);
    placeAt(world, p, ArenaConstants::kArenaFloorId, playerTiles[i], ActorOccupancySync::teleport);
    setPvp(p, true, events);
    clearFightStatus(p, events);
    // Stamped at the start with one shared time, so the outcome and length of the match do not
    // alter it.
    p.arenaLastMatchAt = now;
  }
  // The record joins the world only when its bots are listed and its players stand on their tiles.
  world.arenaMatches.add(match);
  // Each player gets the match start, then the travel, then the arrival of its own bot. The PvP
  // and fight status events of the whole party come before all of these.
  for (std::size_t i = 0; i < participants.size(); ++i) {
    const TileXY t = playerTiles[i];
    events.emplace_back(ArenaMatchStartedEvent{participants[i], match->botIds[i], botClassOf(*match, i),
                                               ArenaConstants::kArenaFloorId, t.x, t.y, ArenaConstants::kMatchSeconds});
    events.emplace_back(TravelEvent{participants[i], ArenaConstants::kArenaFloorId, t.x, t.y, 0.0, {}, {}});
    events.push_back(std::move(joined[i]));
  }
  return events;
}

std::vector<SimEvent> ArenaAuthority::tickMatches(HeadlessDungeonState& world, double dt) {
  std::vector<SimEvent> events;
  for (const std::shared_ptr<ArenaMatchRecord>& match : world.arenaMatches.matches()) {
    if (match->finished) continue;
    // One missing player ends the match for the whole party, with neither victory nor defeat.
    const bool somebodyLeft = std::any_of(match->playerIds.begin(), match->playerIds.end(),
                                          [&](const std::string& id) { return world.actorState(id) == nullptr; });
    if (somebodyLeft) {
      _cleanupMatch(world, *match, events);
      continue;
    }
    const double before = match->secondsLeft;
    // A `dt` that is not finite counts as 0, and a negative one cannot lift the clock above 100
    // seconds.
    const double after = std::clamp(before - (std::isfinite(dt) ? dt : 0.0), 0.0, ArenaConstants::kMatchSeconds);
    match->secondsLeft = after;
    if (after > 0) {
      // Sends the time only when the whole second changes: 99.02 to 98.97 sends it, 98.97 to 98.92
      // does not.
      if (std::floor(before) != std::floor(after)) {
        for (const std::string& id : match->playerIds) events.emplace_back(ArenaTimerEvent{id, after});
      }
      // The bots are checked first, so when both sides are down in the same step the players win.
      // Once the clock reaches 0 the match is a defeat, whoever is standing.
      if (!anyPresentAlive(world, match->botIds)) {
        _settleVictory(world, *match, events);
      } else if (!anyPresentAlive(world, match->playerIds)) {
        _settleDefeat(world, *match, events);
      }
    } else {
      for (const std::string& id : match->playerIds) events.emplace_back(ArenaTimerEvent{id, 0.0});
      _settleDefeat(world, *match, events, "defeat", true);
    }
  }
  return events;
}

void ArenaAuthority::_settleVictory(HeadlessDungeonState& world, ArenaMatchRecord& match, std::vector<SimEvent>& out) {
  if (match.finished) return;
  // Set before anything is handed out, so a second call returns at once and cannot announce the
  // rewards twice.
  match.finished = true;
  for (std::size_t i = 0; i < match.playerIds.size(); ++i) {
    HeadlessActor* p = world.actorState(match.playerIds[i]);
    if (p == nullptr) continue;
    const std::int64_t level = world.levelOf(*p);
    const std::int64_t gem = world.random().nextInt(2) == 0 ? ArenaConstants::kGemA : ArenaConstants::kGemB;
    // The gem's instance id is planned from the bag as it is now and carried in the event, so the
    // later grant uses the id already announced.
    const std::string planned = planLootGrantInstanceId(p->inventory, p->equipment, &headlessStackableItem, gem);
    // Level 20 gives 2000 experience and, by whole division by three, 666 gold.
    const std::int64_t xp = saturatingMul(100, level);
    out.emplace_back(ArenaVictoryEvent{p->id, botClassOf(match, i), xp, xp / 3, gem, planned});
    // One who fell during the match won with its team: it comes home standing,
    // as a defeated team does, instead of lying at the city exit waiting for
    // a respawn by hand.
    const bool fallen = p->hp < 1;
    placeAt(world, *p, ArenaConstants::kCityFloorId, ArenaConstants::kCityExitTile,
            fallen ? ActorOccupancySync::respawn : ActorOccupancySync::teleport);
    out.emplace_back(TravelEvent{p->id,
                                 ArenaConstants::kCityFloorId,
                                 ArenaConstants::kCityExitTile.x,
                                 ArenaConstants::kCityExitTile.y,
                                 0.0,
                                 {},
                                 {}});
    if (fallen) {
      // Ranged hits still under way towards this player are dropped, or they could land after the
      // revival.
      std::erase_if(world.pendingMonsterRangedImpacts,
                    [&](const PendingMonsterRangedImpact& hit) { return hit.targetActorId == p->id; });
      p->revivalSeconds = 0;
      // The refill comes before the event, which reports the new vitals.
      EquippedDefense::refillActorVitalsToClassCap(world, *p);
      out.emplace_back(ActorRevivedEvent{p->id, p->hp, p->maxHp, p->mana, p->maxMana, ArenaConstants::kCityFloorId,
                                         ArenaConstants::kCityExitTile.x, ArenaConstants::kCityExitTile.y});
    }
    clearFightStatus(*p, out);
    setPvp(*p, false, out);
  }
  // The bots go first because their ids are read from the record, which is then removed.
  _despawnBots(world, match, out);
  world.arenaMatches.remove(match);
}

// Pays out what _settleVictory announced. Each reward is applied only when it is above zero, and
// an actor who has left gets nothing.
void ArenaAuthority::applyVictoryEvent(const ArenaVictoryEvent& victory, HeadlessDungeonState& world) {
  HeadlessActor* p = world.actorState(victory.actorId);
  if (p == nullptr) return;
  if (victory.gainedExperience > 0) {
    // The addition saturates instead of wrapping, and the total is kept from falling below 0.
    p->experience = std::max<std::int64_t>(0, saturatingAdd(p->experience, victory.gainedExperience));
  }
  if (victory.goldGained > 0) p->gold = saturatingAdd(p->gold, victory.goldGained);
  if (victory.gemItemClassId > 0) {
    applyBagItemGrant(p->inventory, 1, &headlessStackableItem, victory.gemItemClassId,
                      {.itemInstanceId = victory.gemItemInstanceId,
                       .bindUniqueTo = bindingAccountKey(*p),
                       .random = &world.lootRandom()});
  }
  world.arenaMatches.removePlayer(p->id);
  // Runs last, when experience, gold and bag already hold the rewards.
  CombatSheetAuthority::applyToDungeon(world, p->id);
}

// Every player still present is refilled, revived and put at the city exit, whether fallen or not.
// A timeout replaces the given reason with "timeout".
void ArenaAuthority::_settleDefeat(HeadlessDungeonState& world, ArenaMatchRecord& match, std::vector<SimEvent>& out,
                                   std::string_view reason, bool timedOut) {
  if (match.finished) return;
  match.finished = true;
  for (std::size_t i = 0; i < match.playerIds.size(); ++i) {
    HeadlessActor* p = world.actorState(match.playerIds[i]);
    if (p == nullptr) continue;
    std::erase_if(world.pendingMonsterRangedImpacts,
                  [&](const PendingMonsterRangedImpact& hit) { return hit.targetActorId == p->id; });
    p->revivalSeconds = 0;
    EquippedDefense::refillActorVitalsToClassCap(world, *p);
    placeAt(world, *p, ArenaConstants::kCityFloorId, ArenaConstants::kCityExitTile, ActorOccupancySync::respawn);
    out.emplace_back(ArenaDefeatEvent{p->id, botClassOf(match, i), timedOut ? "timeout" : std::string(reason)});
    out.emplace_back(ActorRevivedEvent{p->id, p->hp, p->maxHp, p->mana, p->maxMana, ArenaConstants::kCityFloorId,
                                       ArenaConstants::kCityExitTile.x, ArenaConstants::kCityExitTile.y});
    clearFightStatus(*p, out);
    setPvp(*p, false, out);
  }
  _despawnBots(world, match, out);
  world.arenaMatches.remove(match);
}

// Ends a match without a result: no reward, no defeat event, and nobody is moved. It does not test
// `finished` itself; tickMatches skips finished matches before calling it.
void ArenaAuthority::_cleanupMatch(HeadlessDungeonState& world, ArenaMatchRecord& match, std::vector<SimEvent>& out) {
  match.finished = true;
  for (const std::string& id : match.playerIds) {
    HeadlessActor* p = world.actorState(id);
    if (p == nullptr) continue;
    clearFightStatus(*p, out);
    setPvp(*p, false, out);
  }
  _despawnBots(world, match, out);
  world.arenaMatches.remove(match);
}

void ArenaAuthority::_removeBot(HeadlessDungeonState& world, const std::string& botId, std::vector<SimEvent>& out) {
  // A bot that fell earlier is already unregistered, so the final despawn skips it and sends no
  // second leave event.
  if (!world.virtualPlayerIds.contains(botId)) return;
  world.unregisterVirtualPlayer(botId);
  world.removeActor(botId);
  (void)world._refreshInstanceCapacity();
  out.emplace_back(ActorLeftEvent{botId});
}

void ArenaAuthority::_despawnBots(HeadlessDungeonState& world, const ArenaMatchRecord& match,
                                  std::vector<SimEvent>& out) {
  for (const std::string& bot : match.botIds) _removeBot(world, bot, out);
}

std::vector<SimEvent> ArenaAuthority::settleIfEscaping(const std::string& actorId, std::int64_t floorId, std::int64_t x,
                                                       std::int64_t y, HeadlessDungeonState& world,
                                                       std::string_view reason) {
  // This copy of the pointer keeps the record alive while _settleDefeat removes it from the world
  // and goes on using it.
  const std::shared_ptr<ArenaMatchRecord> match = world.arenaMatches.activeMatchPtrFor(actorId);
  if (!match || isInArenaBounds(floorId, x, y)) return {};
  std::vector<SimEvent> events;
  // The whole team loses, not just the one who left: if one of three warps out, all three receive
  // a defeat with that reason and are sent to the city exit.
  _settleDefeat(world, *match, events, reason);
  return events;
}

std::vector<SimEvent> ArenaAuthority::removeFallenBots(HeadlessDungeonState& world) {
  std::vector<SimEvent> events;
  if (world.arenaMatches.empty()) return events;
  for (const std::shared_ptr<ArenaMatchRecord>& match : world.arenaMatches.matches()) {
    if (match->finished) continue;
    // Removed bots keep their place in `botIds`, so the pairing by index holds. The victory itself
    // is left to the next tickMatches, which finds no bot standing.
    for (const std::string& bot : match->botIds) {
      const HeadlessActor* a = world.actorState(bot);
      if (a != nullptr && a->hp < 1) _removeBot(world, bot, events);
    }
  }
  return events;
}

}  // namespace quill::sim
