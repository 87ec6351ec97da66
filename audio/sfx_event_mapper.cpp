/*
 * Turns one simulation event into the sound cues it causes. cuesFor first notes the floor a
 * traveller leaves, then updates the memory of actor positions, then tests the event against each
 * type it knows and appends cues through CueList, which decides whether an actor's sound is
 * centred, placed at a tile or dropped. The mapper remembers equipment, the hunted flag, monsters
 * already heard, the upgrade streak and positions between calls, so events must be fed in the
 * order they happen. reset forgets all of that.
 */
#include "audio/sfx_event_mapper.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/sfx_sounds.h"
#include "imports/item_catalog.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/protocol/messages_status.h"

namespace quill::audio {
namespace {

// The positions of other actors are a memory of movement events; one that
// never says it left would keep its entry for the run, so the memory keeps
// only the actors heard of most recently.
constexpr std::size_t kMaxTrackedActors = 1024;

// Semitones above the root for each step of an upgrade streak. upgradeSuccessCue clamps its index
// to 0..7, so the array must keep eight entries.
constexpr std::array<int, 8> kMajorScale = {0, 2, 4, 5, 7, 9, 11, 12};

// Gathers the cues of one event in the order they are added. It keeps references to the world view
// and the position memory, so it must not outlive the call that builds it.
class CueList {
 public:
  CueList(const SfxWorldView& world, const std::unordered_map<std::string, SfxPos>& positions)
      : _world(world), _positions(positions) {}

  // An empty key adds nothing, so callers can pass on the result of a lookup that may have found
  // no sound. Without a position the cue is centred.
  void add(const std::optional<std::string>& key, std::optional<SfxPos> at = std::nullopt, double gain = 1.0,
           bool exact = false, std::optional<double> pitch = std::nullopt) {
    if (!key) return;
    cues.push_back(SfxCue{.key = *key, .at = at, .gain = gain, .exact = exact, .pitch = pitch});
  }
  // The local player's cue is centred. Another actor's cue needs a place: the world view is asked
  // first, and the remembered position serves only when the view has none.
  void forActor(const std::string& actorId, const std::optional<std::string>& key, double gain = 1.0) {
    if (!key) return;
    if (isLocal(actorId)) {
      add(key, std::nullopt, gain);
      return;
    }
    std::optional<SfxPos> at = _world.actorPos(actorId);
    if (!at) {
      if (const auto it = _positions.find(actorId); it != _positions.end()) at = it->second;
    }
    // An actor whose place is unknown stays silent; adding the cue without a position would make
    // it sound like the local player's own.
    if (at) add(key, at, gain);
  }
  void local(const std::string& actorId, const std::optional<std::string>& key, double gain = 1.0) {
    if (isLocal(actorId)) add(key, std::nullopt, gain);
  }
  [[nodiscard]] bool isLocal(const std::string& actorId) const { return _world.isLocalActor(actorId); }

  std::vector<SfxCue> cues;

 private:
  const SfxWorldView& _world;
  const std::unordered_map<std::string, SfxPos>& _positions;
};

// The first match wins, and a named kind is tested before the slow duration. A damage_over_time of
// an element not listed returns none even when slowSeconds is above 0, while an empty kind with
// slowSeconds 2 gives the freeze sound.
std::optional<std::string> statusSound(const std::optional<std::string>& kind, std::string_view element,
                                       double slowSeconds) {
  if (kind == "stun") return "status/stun";
  if (kind == "slow" || kind == "snare") return "status/freeze_slow";
  if (kind == "burning") return "status/burn_tick";
  if (kind == "bleeding") return "status/bleed_tick";
  if (kind == "damage_over_time") {
    if (element == "fire") return "status/burn_tick";
    if (element == "blood") return "status/bleed_tick";
    if (element == "earth" || element == "death") return "status/poison_tick";
    return std::nullopt;
  }
  if (slowSeconds > 0) return "status/freeze_slow";
  return std::nullopt;
}

// Identifies the item being upgraded so that a streak belongs to one item. The instance id is
// preferred; otherwise the place and the class id are joined, so slot 3 with class 50 gives
// "slot:3:50" and another class in that slot starts a new streak. The prefixes keep equal numbers
// of different origin apart.
std::string upgradeItemKey(const sim::ItemEnhancedEvent& e) {
  if (e.itemInstanceId && !e.itemInstanceId->empty()) return "id:" + *e.itemInstanceId;
  if (e.targetSlotIndex) return "slot:" + std::to_string(*e.targetSlotIndex) + ":" + std::to_string(e.itemClassId);
  return "inv:" + std::to_string(e.targetInventoryIndex.value_or(0)) + ":" + std::to_string(e.itemClassId);
}

// hasEntry separates two kinds of empty result: a known spell without an impact sound, which
// callers leave silent, and a missing spell or entry, for which they choose a sound by element.
std::optional<std::string> spellImpact(std::optional<std::int64_t> spellId, bool& hasEntry) {
  hasEntry = false;
  if (!spellId) return std::nullopt;
  const SpellSound* sound = SfxSounds::spell(*spellId);
  if (!sound) return std::nullopt;
  hasEntry = true;
  return sound->impact;
}

}  // namespace

// The cue carries no position, so it is centred, and its gain is a little above the 0.45 that
// cuesFor gives to other actors' steps.
SfxCue SfxEventMapper::localStepCue(std::int64_t floorId, std::int32_t groundGid, std::int32_t itemsGid) {
  return SfxCue{.key = SfxSounds::stepFor(floorId, groundGid, itemsGid), .gain = 0.55};
}

// The streak counts the successes before this one. Streak 0 plays at gain 1 and pitch 1, streak 2
// at gain 1.12 and pitch 2^(4/12), about 1.26; from 7 on it stays at gain 1.42 and pitch 2, one
// octave up.
SfxCue SfxEventMapper::upgradeSuccessCue(std::int64_t streak) {
  const auto i = static_cast<std::size_t>(std::clamp<std::int64_t>(streak, 0, 7));
  return SfxCue{.key = "forge/enhance_success",
                .gain = 1 + 0.06 * static_cast<double>(i),
                .pitch = std::pow(2.0, kMajorScale[i] / 12.0)};
}

// Down needs both floors to have an offset and the new one to be smaller. An unknown previous
// floor, a floor without an offset or two equal offsets all give the up sound.
std::string SfxEventMapper::stairsSound(std::optional<std::int64_t> previousFloor, std::int64_t floorId) {
  if (previousFloor) {
    const auto before = sim::Lands::offsetOf(*previousFloor);
    const auto after = sim::Lands::offsetOf(floorId);
    if (before && after && *after < *before) return "world/stairs_down";
  }
  return "world/stairs_up";
}

// Loudness grows with the share of maximum health lost and is full at 40 percent. A hit of 10 on
// 100 health gives 0.1 / 0.4 = 0.25, whose root is 0.5, so the gain is 0.35 + 0.65 * 0.5 = 0.675.
// The root lifts small hits above a straight line. A maxHp below 1 gives full gain and avoids
// dividing by zero.
double SfxEventMapper::playerHitGain(std::int64_t damage, std::int64_t maxHp) {
  if (damage < 1) return 0.35;
  if (maxHp < 1) return 1.0;
  const double share = static_cast<double>(damage) / static_cast<double>(maxHp) / 0.4;
  return 0.35 + 0.65 * std::sqrt(std::min(std::max(share, 0.0), 1.0));
}

// With _lastEquipment unset, the next equipment event only sets a baseline and makes no sound, as
// at the start.
void SfxEventMapper::reset() {
  _lastEquipment.reset();
  _hunted = false;
  _aggroed.clear();
  _positions.clear();
  _enhanceStreak = 0;
  _enhanceItem.reset();
}

std::vector<SfxCue> SfxEventMapper::cuesFor(const sim::SimEvent& event) {
  using namespace sim;
  // Must be read before track runs, which overwrites the remembered place with the destination.
  // The world view is asked first; if it already shows the actor at the destination, both floors
  // are equal and stairsSound answers with up.
  std::optional<std::int64_t> previousFloor;
  if (const auto* e = event.as<TravelEvent>()) {
    if (const auto at = _world->actorPos(e->actorId)) {
      previousFloor = at->floorId;
    } else if (const auto it = _positions.find(e->actorId); it != _positions.end()) {
      previousFloor = it->second.floorId;
    }
  }
  const auto track = [&](const std::string& actorId, std::int64_t floorId, std::int64_t x, std::int64_t y) {
    // Only an actor not yet in the memory can make it grow, so updating a known one never evicts
    // anybody.
    if (_positions.size() >= kMaxTrackedActors && !_positions.contains(actorId)) {
      // Forget the actors of other floors first, then anyone: a forgotten
      // actor is silent until it moves again.
      const auto ear = _world->listener();
      // Without a listener no floor can be preferred, so the test holds for each entry and the
      // whole memory is emptied.
      std::erase_if(_positions, [&](const auto& entry) { return !ear || entry.second.floorId != ear->floorId; });
      if (_positions.size() >= kMaxTrackedActors) _positions.clear();
    }
    _positions[actorId] = SfxPos{floorId, static_cast<double>(x), static_cast<double>(y)};
  };
  // Positions are stored before cues are built, so the lookups further down already see the place
  // this event reports.
  if (const auto* e = event.as<ActorJoinedEvent>()) track(e->actorId, e->floorId, e->toX, e->toY);
  if (const auto* e = event.as<ActorPulledEvent>()) track(e->actorId, e->floorId, e->toX, e->toY);
  if (const auto* e = event.as<MoveStartedEvent>()) track(e->actorId, e->floorId, e->toX, e->toY);
  if (const auto* e = event.as<TravelEvent>()) track(e->actorId, e->floorId, e->toX, e->toY);
  if (const auto* e = event.as<ActorRevivedEvent>()) track(e->actorId, e->floorId, e->tileX, e->tileY);
  if (const auto* e = event.as<ActorLeftEvent>()) _positions.erase(e->actorId);

  // The checks below are separate ifs, not a chain, because one event may need several cues and
  // some types, such as TravelEvent, are handled in more than one place.
  CueList out(*_world, _positions);
  const auto key = [](std::string_view k) { return std::optional<std::string>(std::string(k)); };

  // Events of the local player only.
  if (const auto* e = event.as<ArenaDefeatEvent>()) out.local(e->actorId, key("arena/defeat"));
  if (const auto* e = event.as<ArenaVictoryEvent>()) out.local(e->actorId, key("arena/victory"));
  if (const auto* e = event.as<ArenaMatchStartedEvent>()) out.local(e->actorId, key("arena/start"));
  if (const auto* e = event.as<ActivitySummonOfferedEvent>()) out.local(e->toActorId, key("social/party_invite"));
  if (const auto* e = event.as<PartyInviteReceivedEvent>()) out.local(e->toActorId, key("social/party_invite"));
  if (const auto* e = event.as<ChatEvent>()) {
    // Only chat addressed to the local player sounds, and a message the player sent is left out.
    if (e->toActorId && !out.isLocal(e->actorId)) out.local(*e->toActorId, key("social/chat_whisper"));
  }
  if (const auto* e = event.as<ForgeSkinsEvent>(); e && e->unlocked > 0)
    out.local(e->actorId, key("forge/recipe_learned"));
  if (const auto* e = event.as<ForgeCodexEvent>(); e && e->learnedRecipeId > 0) {
    out.local(e->actorId, key("forge/recipe_learned"));
  }
  if (const auto* e = event.as<InstanceCompletedEvent>()) {
    // any_of gives a single cue even when the list names the local player under more than one id.
    if (std::any_of(e->actorIds.begin(), e->actorIds.end(), [&](const std::string& id) { return out.isLocal(id); })) {
      out.add(key("instance/complete"));
    }
  }
  if (const auto* e = event.as<OfferAltairResultEvent>(); e && e->success)
    out.local(e->actorId, key("world/altar_offer"));
  // Travel without a spell cooldown adds no stairs sound.
  if (const auto* e = event.as<TravelEvent>(); e && e->spellCooldownSeconds > 0) {
    out.local(e->actorId, stairsSound(previousFloor, e->floorId));
  }
  if (const auto* e = event.as<BackpackUpgradedEvent>()) out.local(e->actorId, key("shop/buy"));
  if (const auto* e = event.as<ShipVoyageEvent>()) out.local(e->actorId, key("world/teleport_stone_warp"));
  if (const auto* e = event.as<TeleportStoneWarpEvent>()) out.local(e->actorId, key("world/teleport_stone_warp"));
  if (const auto* e = event.as<CombatStatusEvent>(); e && out.isLocal(e->actorId)) {
    // Sounds only on the change from not hunted to hunted; later statuses of the same hunt are
    // silent. Names may hold empty entries for entities the world view doesn't know.
    if (e->monstersTargeting && !_hunted) {
      std::vector<std::optional<std::string>> names;
      for (std::int64_t id : e->targeterEntityIds) names.push_back(_world->entityName(id));
      out.add(SfxSounds::huntStartFor(names), std::nullopt, 0.8);
    }
    _hunted = e->monstersTargeting;
    // The end of a hunt clears the set, so the same monster can make its aggro sound again in the
    // next one.
    if (!_hunted) _aggroed.clear();
  }
  if (const auto* e = event.as<TeleportStoneDiscoveredEvent>())
    out.local(e->actorId, key("world/teleport_stone_discover"));
  if (const auto* e = event.as<TradeCompletedEvent>()) out.local(e->actorId, key("social/trade_complete"));
  if (const auto* e = event.as<TradeInviteReceivedEvent>()) out.local(e->toActorId, key("social/trade_request"));
  if (const auto* e = event.as<StashErrorEvent>()) out.local(e->actorId, key("ui/error"));
  if (const auto* e = event.as<ItemEnhancedEvent>(); e && out.isLocal(e->actorId)) {
    const std::string item = upgradeItemKey(*e);
    // An unset _enhanceItem differs from any key, so the first upgrade after a reset starts at
    // streak 0.
    if (item != _enhanceItem) {
      _enhanceItem = item;
      _enhanceStreak = 0;
    }
    if (e->success) {
      // The post-increment passes the count before this success. Success, success, failure,
      // success on one item therefore uses streaks 0, 1, then 0 again.
      const SfxCue cue = upgradeSuccessCue(_enhanceStreak++);
      out.add(cue.key, std::nullopt, cue.gain, false, cue.pitch);
    } else {
      _enhanceStreak = 0;
      out.add(key("forge/enhance_fail"));
    }
  }
  if (const auto* e = event.as<ItemSalvagedEvent>(); e && e->success) out.local(e->actorId, key("forge/salvage"));
  if (const auto* e = event.as<HolyForgeRiteEvent>()) {
    out.local(e->actorId, key(e->success ? "forge/holy_rite" : "forge/enhance_fail"));
  }
  if (const auto* e = event.as<ItemShardAppliedEvent>())
    out.local(e->actorId, key(e->success ? "forge/shard_apply" : "ui/error"));
  if (const auto* e = event.as<EquipmentChangedEvent>(); e && out.isLocal(e->actorId)) {
    // Only slots and class ids are compared, so replacing an item with another of the same class
    // makes no sound.
    std::map<std::int64_t, std::int64_t> current;
    for (const auto& [slot, entry] : e->equipment) current[slot] = entry.itemClassId;
    // The new snapshot is stored at once and the old one taken out for comparison. The first event
    // finds no old one and stays silent, so gear already worn isn't heard as just put on.
    const auto previous = std::exchange(_lastEquipment, current);
    if (previous) {
      bool changed = false;
      std::optional<std::string> sound;
      std::vector<std::int64_t> slots;
      // Old slots come first, then those only the new snapshot has, so slots emptied and slots
      // newly filled are both compared, each once.
      for (const auto& [slot, id] : *previous) slots.push_back(slot);
      for (const auto& [slot, id] : current) {
        if (!previous->contains(slot)) slots.push_back(slot);
      }
      for (std::int64_t slot : slots) {
        const auto before = previous->find(slot);
        const auto now = current.find(slot);
        const std::optional<std::int64_t> a = before == previous->end() ? std::nullopt : std::optional(before->second);
        const std::optional<std::int64_t> b = now == current.end() ? std::nullopt : std::optional(now->second);
        if (a == b) continue;
        // A weapon put on decides the sound and ends the search, even after other changes. A slot
        // that was emptied has no new item, so taking off a weapon counts as a plain change and
        // gives the armour sound.
        if (b) {
          const ItemData* item = ItemImport::byId(*b);
          if (item && item->kind == ItemKind::weapon) {
            sound = "item/equip_weapon";
            break;
          }
        }
        changed = true;
      }
      if (!sound && changed) sound = "item/equip_armor";
      // When nothing differed the sound is still empty and add drops it.
      out.add(sound);
    }
  }
  if (const auto* e = event.as<SpellCastEvent>()) {
    // Other reasons for a refused cast make no sound here.
    if (!e->accepted && e->reason == "mana") out.local(e->actorId, key("spell/out_of_mana"));
    // A buff wearing off is reported as a cast of it; it is no cast to hear.
    // The lights and the blood aura run on timers their casts never report
    // as running: each of their casts is one.
    const bool timedOnly = e->buffKind == "weak_light" || e->buffKind == "great_light" || e->buffKind == "blood_aura";
    const bool wearingOff = !e->buffKind.empty() && !e->buffActive && !timedOnly;
    if (e->accepted && !wearingOff) {
      const SpellSound* sound = SfxSounds::spell(e->spellId);
      std::optional<std::string> cast = sound ? sound->cast : std::nullopt;
      // The sound library falls back from this key to spell/leap when it has no takes.
      if (cast == "spell/leap" && _world->isFemale(e->actorId)) cast = "spell/female_leaping";
      out.forActor(e->actorId, cast);
    }
  }
  if (const auto* e = event.as<QuestUnlockedEvent>()) out.local(e->actorId, key("quest/unlock"));
  if (const auto* e = event.as<ActivityUnlockedEvent>()) out.local(e->actorId, key("quest/unlock"));
  if (const auto* e = event.as<QuestRewardEvent>()) out.local(e->actorId, key("quest/complete"));
  if (const auto* e = event.as<QuestProgressEvent>()) {
    // A count below 1 has no goal to reach and is heard as progress. With a count of 5, 4 kills
    // give progress and 5 give ready.
    out.local(e->actorId, key(e->count < 1 || e->kills < e->count ? "quest/progress" : "quest/ready"));
  }
  if (const auto* e = event.as<QuestAcceptedEvent>()) out.local(e->actorId, key("quest/accept"));
  if (const auto* e = event.as<ShopSellEvent>()) out.local(e->actorId, key("shop/sell"));
  if (const auto* e = event.as<ShopPurchaseRejectedEvent>()) out.local(e->actorId, key("ui/error"));
  if (const auto* e = event.as<ShopPurchaseEvent>()) out.local(e->actorId, key("shop/buy"));
  if (const auto* e = event.as<ExperienceGrantedEvent>(); e && e->gainedExperience > 0) {
    out.local(e->actorId, key("player/xp_tick"));
  }
  if (const auto* e = event.as<LootGrantedEvent>()) {
    out.local(e->actorId, key(e->gold > 0 || e->currencyAmount > 0 ? "loot/coins" : "loot/pickup"));
  }

  // Events of any actor.
  if (const auto* e = event.as<ActorHealedEvent>(); e && e->itemClassId)
    out.forActor(e->actorId, key("item/potion_drink"));
  if (const auto* e = event.as<ActorRevivedEvent>()) out.forActor(e->actorId, key("player/revive"));
  if (const auto* e = event.as<ActorDamagedEvent>()) {
    // A shield that took mana replaces the hit sound. The death, aggro and status checks below
    // still apply.
    if (e->magicShieldActive.value_or(false) && e->manaPaid > 0) {
      out.forActor(e->actorId, key("spell/magic_shield_absorb"));
    } else {
      std::optional<std::string> hit;
      // A status effect without a spell has no hit sound; statusSound at the end of this branch
      // covers it.
      if (!(e->statusKind && !e->spellId)) {
        bool hasEntry = false;
        hit = spellImpact(e->spellId, hasEntry);
        // A known spell without an impact stays silent here. Only when there is no entry does the
        // element choose the sound, and a physical hit without damage is a block.
        if (!hasEntry) {
          if (e->element == "physical") {
            hit = e->damageDealt > 0 ? "combat/hit_player_soft" : "combat/block";
          } else {
            hit = SfxSounds::elementImpact(e->element);
          }
        }
      }
      // Damage below 1 skips playerHitGain, which would return 0.35, so that a block is heard at
      // full gain.
      out.forActor(e->actorId, hit, e->damageDealt < 1 ? 1.0 : playerHitGain(e->damageDealt, e->maxHp));
    }
    // Requiring damage keeps an event that hurts nobody from sounding a death when health is
    // already 0.
    if (e->damageDealt > 0 && e->hp < 1) out.forActor(e->actorId, key("player/death"));
    // Each monster sounds its aggro once, on its first hit against the local player. Its id leaves
    // the set when it is killed or the hunt ends.
    if (out.isLocal(e->actorId) && e->sourceEntityId > 0 && !_aggroed.contains(e->sourceEntityId)) {
      _aggroed.insert(e->sourceEntityId);
      if (const auto at = _world->entityPos(e->sourceEntityId)) {
        out.add("monster/" + SfxSounds::familyFor(_world->entityName(e->sourceEntityId)) + "_aggro", at, 0.8, true);
      }
    }
    out.forActor(e->actorId, statusSound(e->statusKind, e->element, e->slowSeconds));
  }

  // The world's events.
  if (const auto* e = event.as<ActorJoinedEvent>(); e && !out.isLocal(e->actorId)) {
    out.add(key("social/player_joined"), SfxPos{e->floorId, static_cast<double>(e->toX), static_cast<double>(e->toY)},
            0.7);
  }
  // The local player's steps are left out here; localStepCue makes that cue. Unknown tiles pass 0
  // for both gids.
  if (const auto* e = event.as<MoveStartedEvent>(); e && !out.isLocal(e->actorId)) {
    const auto gids = _world->tileGidsAt(e->floorId, e->toX, e->toY);
    out.add(SfxSounds::stepFor(e->floorId, gids ? gids->first : 0, gids ? gids->second : 0),
            SfxPos{e->floorId, static_cast<double>(e->toX), static_cast<double>(e->toY)}, 0.45);
  }
  if (const auto* e = event.as<DoorToggledEvent>()) {
    out.add(key(e->gid == 6101 || e->gid == 6112 ? "world/door_close" : "world/door_open"),
            SfxPos{e->floorId, static_cast<double>(e->tileX), static_cast<double>(e->tileY)});
  }
  if (const auto* e = event.as<GroundLootSpawnedEvent>()) {
    out.add(key(e->enhanceLevel > 0 || e->materialTier > 0 ? "loot/drop_rare" : "loot/drop"),
            SfxPos{e->floorId, static_cast<double>(e->tileX), static_cast<double>(e->tileY)});
  }
  if (const auto* e = event.as<MonsterRangedCastEvent>()) {
    // A caster without a known place stays silent. An arrow is tested before a cone, and a spell
    // without a cast sound gets the physical one.
    if (const auto at = _world->entityPos(e->entityId)) {
      std::optional<std::string> cast;
      if (e->isArrow) {
        cast = "combat/bow_shot";
      } else if (e->isCone) {
        cast = "spell/cone_wave";
      } else {
        const SpellSound* sound = SfxSounds::spell(e->spellId);
        cast = sound && sound->cast ? sound->cast : std::optional<std::string>("spell/physical_cast");
      }
      out.add(cast, at);
    }
  }
  if (const auto* e = event.as<EntityKilledEvent>()) {
    // Erased even when the position is unknown, so a later entity with the same id can make its
    // aggro sound.
    _aggroed.erase(e->entityId);
    // The death is placed through the world view, so it is heard only while the view still knows
    // where the entity is.
    if (const auto at = _world->entityPos(e->entityId)) {
      out.add("monster/" + SfxSounds::familyFor(_world->entityName(e->entityId)) + "_death", at);
    }
  }
  if (const auto* e = event.as<EntityDamagedEvent>()) {
    if (const auto at = _world->entityPos(e->entityId)) {
      const auto name = _world->entityName(e->entityId);
      std::optional<std::string> hit;
      // Narrower than for actors: only damage_over_time without a spell skips the hit, so other
      // status kinds still get one.
      if (!(e->statusKind == "damage_over_time" && !e->spellId)) {
        bool hasEntry = false;
        hit = spellImpact(e->spellId, hasEntry);
        if (!hasEntry) {
          if (e->element == "physical") {
            hit = e->damageDealt > 0 ? SfxSounds::hitMaterialFor(name) : std::string("combat/block");
          } else if (e->element == "blood" && !e->statusKind) {
            hit = "status/bleed_tick";
          } else {
            // An element without its own wand impact gets the common bolt hit, so this branch is
            // never silent.
            hit = SfxSounds::wandImpact(e->element);
            if (!hit) hit = "combat/wand_bolt_hit";
          }
        }
      }
      // One event can add three cues at the same tile: the hit, the quieter hurt cry if damage was
      // dealt, and the status.
      out.add(hit, at);
      if (e->damageDealt > 0) out.add("monster/" + SfxSounds::familyFor(name) + "_hurt", at, 0.7);
      out.add(statusSound(e->statusKind, e->element, e->slowSeconds), at);
    }
  }
  // No actor is checked, so the cue is added, centred, for each such event.
  if (event.is<InstanceBossKilledEvent>()) out.add(key("instance/boss_killed"));
  // cues is a member, which a plain return would copy; the move hands over its storage.
  return std::move(out.cues);
}

}  // namespace quill::audio
