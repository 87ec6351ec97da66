#include "components/game/character/character.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "appearance/character_sheets.h"
#include "audio/game_audio.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/effects/blood_stains.h"
#include "components/game/character/held_item_drawing.h"
#include "components/game/character/refusal_banners.h"
#include "sim/progression/weapon_upgrade_glow.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/buff_marks.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "sim/world/world_ports.h"

#include "imports/spell_balance.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/swing_gate.h"
#include "sim/items/currency.h"
#include "sim/map/move_rules.h"
#include "sim/monsters/monster_presentation.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_catalog.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

using engine::Vector2;

}  // namespace

Character::Character(GameWorldRoot& root, CreatureManager& manager, const GroundLootProjection& loot)
    : _root(root),
      _manager(manager),
      _loot(loot),
      _autoCast(HotbarAutoCast::Ports{
          .isSpellSlot = [this](int slot) { return isHotbarSpellId(hotbarEntry(slot).value_or(0)); },
          .isSpellEngaged =
              [this](int slot) {
                const sim::HeadlessActor* a = _root.solo().hero();
                return a != nullptr && spellSlotEngaged(hotbarEntry(slot).value_or(0), *a);
              },
          .activate = [this](int slot) { return activateHotbarSlot(slot); },
          .autoCast = [this](int slot) { return autoCastHotbarSlot(slot); },
          .isCoolingDown = [this](int slot) { return spellCoolingDown(hotbarEntry(slot).value_or(0)); }}),
      _pullLootHold([this] { (void)lootPull(); },
                    [this] {
                      if (_openLootFilter) _openLootFilter();
                    }) {
  _spellClock = ClientSpellClock(ClientSpellClock::Ports{
      .playUi = [](const std::string& key) { audio::GameSfx::ui(key); },
      .engaged = [this](std::int64_t spellId) { return clientSpellEngaged(spellId); }});
  const sim::HeadlessActor* a = _root.solo().hero();
  CreatureSnapshot s{.netId = kHeroNetId, .kind = CreatureKind::hero, .name = "Hero"};
  if (a != nullptr) {
    s.name = a->name.empty() ? "Hero" : a->name;
    s.floorId = a->floorId;
    s.x = a->x;
    s.y = a->y;
    s.hp = a->hp;
    s.maxHp = a->maxHp;
    s.alive = a->hp > 0;
  }
  _creature = _manager.upsert(s);
}

void Character::wire() {
  GameWorldSimBridge& b = _root.bridge();
  b.on<sim::MoveStartedEvent>([this](const sim::MoveStartedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    const Vector2 to(static_cast<double>(e.toX) * kTileSize, static_cast<double>(e.toY) * kTileSize);
    const bool diagonal = e.dirX != 0 && e.dirY != 0;
    const double speed = e.speed > 0 ? e.speed : 64;
    _creature->glideTo(to, diagonal ? std::sqrt(2.0) * kTileSize / (speed * 0.75) : kTileSize / speed);
    // Picked up in the frame's update: a handler must not submit while the
    // bridge is still applying this batch.
    _steps.emplace_back(e.toX, e.toY);
    if (_steps.size() > kMaxPickupsPerStep) _steps.erase(_steps.begin());
    // Under the magic shield each tile entered shows a short ring of stars.
    if (_statuses.magicShieldActive() && _creature->alive()) {
      _root.spellPlayback().playBodyEffect(std::make_shared<MagicShieldFootStompEffect>(
          MagicShieldFootStompEffect::tileCentre(e.toX, e.toY)));
    }
  });
  b.on<sim::MoveRejectedEvent>([this](const sim::MoveRejectedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    // A refusal the hero does not take leaves its walk gliding on, unless the
    // world holds it elsewhere than the walk goes.
    if (_root.heroTakesMoveRejected(e) || !followsWorld()) syncFromWorld();
    if (e.reason == sim::MoveReasons::kFightStatus) showBanner(kFightStatusZoneBanner);
  });
  b.on<sim::PartyUpdatedEvent>([this](const sim::PartyUpdatedEvent& e) {
    std::vector<std::string> members;
    bool heroIsMember = false;
    for (const sim::PartyMemberView& m : e.members) {
      members.push_back(m.actorId);
      heroIsMember = heroIsMember || _root.bridge().isLocalActor(m.actorId);
    }
    // Word of a party the hero is not of (it left, or was put out) keeps nobody.
    if (!heroIsMember) members.clear();
    _friendHealPin.retainMembers(members);
    _partyMembers = std::move(members);
  });
  b.on<sim::TravelEvent>([this](const sim::TravelEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    _target = {};
    syncFromWorld();
  });
  b.on<sim::ActorDamagedEvent>([this](const sim::ActorDamagedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    if (e.damageDealt > 0) {
      // A peer may report more than the hero had; the jolt is for what was there.
      _root.impactFeedback().playerHit(std::clamp<std::int64_t>(e.damageDealt, 0, std::max<std::int64_t>(e.maxHp, 0)),
                                       e.maxHp);
      // The shield's colour says the hit was paid from mana; the element's otherwise.
      _creature->showHit(DamageAnimation::make(
          e.damageDealt, _creature->numbers().stackIndex(),
          {.colorOverride = damageHudColorOverride(), .element = damageElementFromName(e.element)}));
    }
    // A peer's numbers are held to 0 .. maximum (at least 1): the life bar
    // and the HUD never show a hero below nothing or above full.
    const auto [hp, maxHp] = sim::authoritativeMonsterVitals(e.hp, e.maxHp);
    _creature->setVitals(hp, maxHp);
    if (e.hp > 0) {
      applyCrowdControlFromHit(*_creature, HitStatusReport::of(e));
      // The handler took only the local hero's events, so its id is the local one.
      if (shouldApplyStunProtectionFromActorDamage(e, e.actorId)) {
        _statuses.raiseStunProtection(stunProtectionArmSeconds(e.statusSeconds));
      }
    }
    // Only a shield the event reports down ends; an absent flag says nothing.
    if (e.magicShieldActive == false) _statuses.clearMagicShield();
    // Deny death took the blow that would have killed.
    if (e.denyDeathProc && e.hp > 0) {
      _root.spellPlayback().playBodyEffect(std::make_shared<DenyDeathProcEffect>(CreatureHandle(_creature)));
    }
    if (e.hp <= 0 && _creature->alive()) fall(&e);
  });
  b.on<sim::ActorHealedEvent>([this](const sim::ActorHealedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    // The world took a potion from the bag: the next must wait, as there.
    if (e.itemClassId && *e.itemClassId > 0) _potionCooldown.start();
    // A peer's numbers are held to 0 .. maximum (at least 1) before they are
    // floated or drawn, as a monster's are.
    const auto [hp, maxHp] = sim::authoritativeMonsterVitals(e.hp, e.maxHp);
    presentLeech(e);
    // A drink shows its potion's sparks on the hero.
    if (e.itemClassId && _creature->alive()) {
      _root.spellPlayback().playBodyEffect(PotionEffect::forItem(CreatureHandle(_creature), *e.itemClassId));
    }
    // Each heal pulse of perseverance rings the hero while the buff holds.
    if (e.spellId == sim::spell_ids::perseverance && _statuses.perseveranceActive() && _creature->alive()) {
      // The pulse lives in the world root's effect layer, which goes with
      // the root as the hero does, and is only stepped while both stand.
      _root.spellPlayback().playBodyEffect(std::make_shared<PerseverancePulseEffect>(
          CreatureHandle(_creature), [this] { return _statuses.perseveranceActive() && !dead(); }));
    }
    const std::int64_t gained = sim::monsterHealPresentationAmount(e.hp, e.maxHp, _creature->hp());
    if (gained > 0 && _creature->alive()) {
      _creature->numbers().add(DamageAnimation::heal(gained, _creature->numbers().stackIndex()));
    }
    _creature->setVitals(hp, maxHp);
    if (e.clearCrowdControl) _creature->clearCrowdControl();
  });
  b.on<sim::ExperienceGrantedEvent>([this](const sim::ExperienceGrantedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId) || e.gainedExperience <= 0) return;
    _creature->heroTexts().addExperience(e.gainedExperience);
    // The world has counted the gain already; a level crossed is celebrated.
    const sim::HeadlessActor* a = _root.solo().hero();
    if (a == nullptr) return;
    const std::int64_t after = sim::characterLevelFromExperience(a->experience);
    const std::int64_t before =
        sim::characterLevelFromExperience(std::max<std::int64_t>(0, a->experience - e.gainedExperience));
    if (after <= before) return;
    // The spells the level opens are bound by their announcement.
    _creature->heroTexts().addLevelUp();
  });
  b.on<sim::LootGrantedEvent>([this](const sim::LootGrantedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    if (const std::optional<Pickup> shown = pickupOf(e)) {
      // It rises from where the hero picked it up, not with the hero.
      _creature->heroTexts().addCurrency(GoldGainAnimation(
          _creature->position() + engine::Vector2(kTileSize / 2, kTileSize / 2), shown->count, shown->colors));
    }
  });
  b.on<sim::ActorRevivedEvent>([this](const sim::ActorRevivedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    _creature->revive(e.hp, e.maxHp);
    _statuses.onRevive();
    clearMovementCrowdControl();
    syncFromWorld();
    _death.clear();
    _killer = {};
  });
  b.on<sim::EntityDespawnedEvent>([this](const sim::EntityDespawnedEvent& e) {
    if (_activeSummonEntityId == e.entityId) _activeSummonEntityId.reset();
  });
  wireStatuses();
  wireRefusals();
  wireSpellClock();
}

void Character::wireSpellClock() {
  GameWorldSimBridge& b = _root.bridge();
  // The world's word on every wait: what an accepted cast started, a reset,
  // and the lock a travel puts on every spell.
  b.on<sim::SpellCastEvent>([this](const sim::SpellCastEvent& e) {
    if (!e.accepted || !_root.bridge().isLocalActor(e.actorId)) return;
    _spellClock.applyAuthoritativeCooldown(e.spellId, e.cooldownRemainingSeconds,
                                           e.offensiveGroupCooldownRemainingSeconds);
  });
  b.on<sim::SpellCooldownsResetEvent>([this](const sim::SpellCooldownsResetEvent& e) {
    if (_root.bridge().isLocalActor(e.actorId)) _spellClock.reset();
  });
  b.on<sim::TravelEvent>([this](const sim::TravelEvent& e) {
    if (_root.bridge().isLocalActor(e.actorId)) _spellClock.applyAuthoritativeAllSpellCooldown(e.spellCooldownSeconds);
  });
}

void Character::wireRefusals() {
  GameWorldSimBridge& b = _root.bridge();
  b.on<sim::SpellCastEvent>([this](const sim::SpellCastEvent& e) {
    if (e.accepted || !_root.bridge().isLocalActor(e.actorId)) return;
    if (auto text = refusalBannerText(RefusalFamily::spellCast, e.reason)) showBanner(std::move(*text));
  });
  const auto refusal = [this]<class E>(RefusalFamily family) {
    _root.bridge().on<E>([this, family](const E& e) {
      if (!_root.bridge().isLocalActor(e.actorId)) return;
      if (auto text = refusalBannerText(family, e.reason)) showBanner(std::move(*text));
    });
  };
  refusal.template operator()<sim::NpcInteractRejectedEvent>(RefusalFamily::npcInteract);
  refusal.template operator()<sim::ShopPurchaseRejectedEvent>(RefusalFamily::shopPurchase);
  refusal.template operator()<sim::PartyActionRejectedEvent>(RefusalFamily::party);
  refusal.template operator()<sim::MarketplaceRejectedEvent>(RefusalFamily::marketplace);
  refusal.template operator()<sim::ArenaStartRejectedEvent>(RefusalFamily::arenaStart);
  // A refused summons is told on the HUD's banner, by its own texts.
  // A server's word that a swing of the hero landed nothing: shown as a
  // world that answers at once shows it, over the monster or the player.
  b.on<sim::AttackMissedEvent>([this](const sim::AttackMissedEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    // The server says only that nothing landed. Where the peaceful ground
    // forbade the blow (its marks are the floor map's, the same here as
    // there), the hero says so as in solo, instead of a miss.
    if (missForbiddenBySafeGround(e)) {
      showBanner(kSafeGroundBanner);
      return;
    }
    // A peaceful player is never harmed outside the arena: the hero is told
    // so, rather than seeming to miss a player standing next to it.
    if (missMetPeacefulStanding(e)) {
      showBanner(kCannotAttackPlayerBanner);
      return;
    }
    if (e.entityId) {
      showMissOver(*e.entityId);
    } else if (e.targetActorId) {
      if (const Creature* figure = _root.population().remotePlayerFigure(*e.targetActorId)) {
        showMissOver(figure->netId());
      }
    }
  });
  // Waygate, ship and friend-teleport refusals have their own sentences in
  // the HUD's banner across the top; they are not said twice.
}

void Character::showMissOver(std::int64_t netId) {
  Creature* missed = _manager.find(netId);
  if (missed == nullptr) return;
  missed->numbers().add(DamageAnimation::make(0, missed->numbers().stackIndex(),
                                              {.colorOverride = kMissArgb, .label = std::string(kMissText)}));
  ++_missesShown;
}

void Character::wireStatuses() {
  GameWorldSimBridge& b = _root.bridge();
  // The authority's timed statuses of the hero, shown as it sends them.
  b.on<sim::StunProtectionEvent>([this](const sim::StunProtectionEvent& e) {
    if (_root.bridge().isLocalActor(e.actorId)) _statuses.applyStunProtection(e.remainingSeconds);
  });
  b.on<sim::FightStatusEvent>([this](const sim::FightStatusEvent& e) {
    if (_root.bridge().isLocalActor(e.actorId)) _statuses.applyFightStatus(e.remainingSeconds);
  });
  b.on<sim::CombatStatusEvent>([this](const sim::CombatStatusEvent& e) {
    if (_root.bridge().isLocalActor(e.actorId)) _statuses.applyCombatStatus(e.monstersTargeting, e.remainingSeconds);
  });
  b.on<sim::MomentumStatusEvent>([this](const sim::MomentumStatusEvent& e) {
    if (_root.bridge().isLocalActor(e.actorId)) {
      _statuses.applyMomentumStatus(e.stacks, e.damagePercent, e.remainingSeconds);
    }
  });
  b.on<sim::FinalTrapStatusEvent>([this](const sim::FinalTrapStatusEvent& e) {
    if (_root.bridge().isLocalActor(e.actorId)) _statuses.applyFinalTrapStatus(e.active, e.charges, e.remainingSeconds);
  });
  b.on<sim::SpellCastEvent>([this](const sim::SpellCastEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId)) return;
    const bool denyDeathWasOn = _statuses.denyDeathActive();
    _statuses.applySpellCast(e, dead());
    if (!e.accepted || dead()) return;
    if (!denyDeathWasOn && _statuses.denyDeathActive()) {
      _root.spellPlayback().playBodyEffect(std::make_shared<DenyDeathActivateEffect>(CreatureHandle(_creature)));
    }
    // The world has already moved the hero; the flight shows the way there.
    // A leap replaces a flight still in the air: the world's latest word on
    // where the hero lands is the one drawn. A slam while its hop is in the
    // air changes nothing; one during a leap hops the hero where it is.
    if (e.spellId == kLeapSpellId && e.toTileX && e.toTileY) {
      const Creature* aimedAt = target();
      startLeap(*e.toTileX, *e.toTileY, aimedAt != nullptr ? std::optional<std::int64_t>(aimedAt->tileX()) : std::nullopt);
    } else if (e.spellId == kGroundSlamSpellId && !(_flight.active() && _flight.isHop())) {
      const sim::SpellBalanceEntry* slam = sim::SpellBalanceData::entryFor(kGroundSlamSpellId);
      const std::int64_t tiles = std::clamp<std::int64_t>(slam != nullptr ? slam->areaRadius : 1, 1, 12);
      startHop(static_cast<double>(tiles) * kTileSize);
    }
  });
  b.on<sim::ActorPulledEvent>([this](const sim::ActorPulledEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId) || dead()) return;
    // Pulled: the hero stands where the pull put it, stunned for the slide,
    // while its sprite slides there from where it stood.
    stopAutoActions();
    applyStun(EnemyPullSlideEffect::kSeconds);
    const Vector2 from(static_cast<double>(e.fromX) * kTileSize, static_cast<double>(e.fromY) * kTileSize);
    const Vector2 to(static_cast<double>(e.toX) * kTileSize, static_cast<double>(e.toY) * kTileSize);
    _pullSlide.emplace(from, to);
    _creature->snapTo(from);
  });
}

void Character::fall(const sim::ActorDamagedEvent* hit) {
  if (!_creature->alive()) return;
  // The hero falls where it stands; its corpse stays until it revives.
  const Creature* killer =
      hit == nullptr ? nullptr
                     : resolveActorDamageAttacker(
                           *hit, [this](std::int64_t entityId) { return _manager.find(entityId); },
                           [this](const std::string& actorId) -> Creature* {
                             const Creature* figure = _root.population().remotePlayerFigure(actorId);
                             return figure != nullptr ? _manager.find(figure->netId()) : nullptr;
                           },
                           _creature.get());
  _killer = killer != nullptr && killer != _creature.get() ? _manager.handle(killer->netId()) : CreatureHandle{};
  _creature->beginDeath();
  if (const auto stains = _stains.lock()) {
    const sim::HeadlessActor* a = _root.solo().hero();
    const bool inMatch = a != nullptr && _root.solo().world().ports().inArenaMatch(_root.solo().world(), a->id);
    stains->addAt(_creature->floorId(), _creature->position(), inMatch);
  }
  _statuses.onDeath();
  clearMovementCrowdControl();
  _target = {};
  _vitalsHold.release();
  _sparkles.clear();
  _death.markDead();
}

void Character::followWorldLife() {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return;
  if (a->hp <= 0 && _creature->alive()) {
    _creature->setVitals(a->hp, a->maxHp);
    fall(nullptr);
    return;
  }
  // This client's own world revives only with the event that says so.
  if (a->hp >= 1 && !_creature->alive() && !_root.bridge().isSimAuthority()) {
    _creature->revive(a->hp, a->maxHp);
    _statuses.onRevive();
    clearMovementCrowdControl();
    syncFromWorld();
    _death.clear();
    _killer = {};
  }
}

void Character::clearMovementCrowdControl() {
  _creature->clearStun();
  _creature->clearBleeding();
  _creature->clearCrowdControl();
}

void Character::syncStatusesFromWorld() {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return;
  if (_creature->alive()) {
    _creature->reconcileStatuses(
        AuthorityStatuses{.stun = a->stunSeconds,
                          .freeze = a->freezeSeconds,
                          .slow = std::max(a->slowSeconds, a->shardIceSlowSeconds),
                          .slowFactor = a->slowSeconds > 0 ? a->slowFactor : a->shardIceSlowFactor,
                          .snare = a->snareSeconds,
                          .bleeding = a->bleedingSeconds,
                          .burning = a->burningSeconds});
  }
  _statuses.syncStalkFocusFromActor(a->stalkFocusBonus, a->stalkFocusLingerSeconds);
  // The world's vitals copy: a shield or deny death it no longer holds ends.
  if (!a->magicShieldActive) _statuses.clearMagicShield();
  if (!a->denyDeathActive) _statuses.clearDenyDeath();
  _statuses.setDenyDeathImmunitySeconds(a->denyDeathGraceSeconds);
  _creature->setPassiveStunReductionPercent(sim::loadoutFor(*a)->passiveStunDurationReductionPercent());
}

std::optional<Character::Pickup> Character::pickupOf(const sim::LootGrantedEvent& e) {
  if (e.isCurrency()) {
    const std::int64_t classId = e.currencyItemClassId.value_or(e.itemClassId);
    const sim::CurrencyMetal metal = sim::currencyMetalOf(classId).value_or(sim::CurrencyMetal::gold);
    // Without an amount, a grant of a coin item counts its units, and one
    // of plain gold its gold, which is its count of gold coins.
    const std::int64_t coins =
        e.currencyAmount >= 1 ? e.currencyAmount : (sim::isCurrencyClassId(e.itemClassId) ? e.count : e.gold);
    if (coins < 1) return std::nullopt;
    return Pickup{coins, CurrencyPickupHudColors::forMetal(metal)};
  }
  if (const std::optional<CurrencyPickupHudColors> colors = CurrencyPickupHudColors::forJewel(e.itemClassId, e.count)) {
    return Pickup{e.count, *colors};
  }
  return std::nullopt;
}

bool Character::followsWorld() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return true;
  const Vector2 to = _creature->target();
  const double dx = to.x - a->x;
  const double dy = to.y - a->y;
  return _creature->floorId() == a->floorId && dx * dx + dy * dy <= 0.25;
}

void Character::syncFromWorld() {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return;
  _creature->setFloorId(a->floorId);
  _creature->snapTo(Vector2(a->x, a->y));
  _creature->setVitals(a->hp, a->maxHp);
}

void Character::onRemove() {
  _pullLootHold.dispose();
  _autoCast.endAll();
}

void Character::holdVitalsGain(std::int64_t hp, std::int64_t mana) {
  _vitalsHold.hold(hp, mana, _uptime);
}

void Character::releaseVitalsHold() {
  _vitalsHold.release();
}

void Character::presentLeech(const sim::ActorHealedEvent& e) {
  // The hero's own leech is a heal it gave itself by striking, with no item:
  // life steal, mana leech, or a draining spell's return.
  // The handler has seen that the heal is this hero's; its source must be
  // this hero too, whichever id the link gives it.
  if (!e.sourceActorId || !_root.bridge().isLocalActor(*e.sourceActorId) ||
      !sim::isSelfLeechHeal(*e.sourceActorId, e.itemClassId, e.sourceActorId, e.spellId)) {
    return;
  }
  if (!_creature->alive()) return;
  const std::int64_t hpGain = std::max<std::int64_t>(0, e.hp - _creature->hp());
  const std::int64_t manaGain = e.mana ? std::max<std::int64_t>(0, *e.mana - _lastMana) : 0;
  if (e.mana) _lastMana = *e.mana;
  if (hpGain <= 0 && manaGain <= 0) return;
  // In the enhanced lighting a drain's blood swarm, started at its hit,
  // carries the gain home: it shows when the first sparkle lands.
  const std::weak_ptr<bool> alive = _lifeToken;
  if (DrainPresentation::onSelfLeech(
          *e.sourceActorId, hpGain, manaGain, [this](std::int64_t hp, std::int64_t mana) { holdVitalsGain(hp, mana); },
          [this, alive] {
            if (alive.lock() != nullptr) releaseVitalsHold();
          })) {
    return;
  }
  holdVitalsGain(hpGain, manaGain);
  // The sparkles rise from what the hero struck, else from above it.
  const Creature* struck = target();
  const Vector2 from = struck != nullptr ? struck->position() + Vector2(kTileSize / 2, -kTileSize / 4)
                                         : _creature->position() + Vector2(kTileSize / 2, -kTileSize * 1.5);
  _sparkles.launch(from, manaGain > 0);
}

void Character::syncActiveSummon() {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return;
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const auto entity = world.summonRegistry.entityFor(a->id);
  // Reported by the world's registry while the summon stands; a despawn
  // clears it at once, before the registry is looked at again.
  if (entity && world.monster(*entity) != nullptr) {
    _activeSummonEntityId = *entity;
  } else {
    _activeSummonEntityId.reset();
  }
}

void Character::update(double dt) {
  if (dt > 0 && std::isfinite(dt)) {
    _clock = std::fmod(_clock + dt, 3600.0);
    // Every term of the glow repeats within 8 pi: wrapping there leaves no seam.
    _glowPhase = std::fmod(_glowPhase + HeldItemDrawing::kGlowPhasePerSecond * dt, 8 * std::numbers::pi);
    _uptime += dt;
  }
  // The landing of the leech's sparkles lets the held gain show.
  if (_sparkles.tick(dt) > 0) releaseVitalsHold();
  _death.advance(dt);
  followWorldLife();
  followChannelBeams();
  // The hero's body stands on the floor its actor stands on: a travel or a
  // snapshot moves the actor, and a body left on the floor it was made on
  // let every player it aimed at, followed or stood on go as "on another
  // floor".
  if (const sim::HeadlessActor* a = _root.solo().hero(); a != nullptr) _creature->setFloorId(a->floorId);
  if (const sim::HeadlessActor* a = _root.solo().hero(); a != nullptr && _creature->alive()) {
    _creature->setVitals(a->hp, a->maxHp);
    _creature->setOverhealShield(a->overhealShield);
  }
  _statuses.tick(dt, dead());
  syncStatusesFromWorld();
  if (const sim::HeadlessActor* a = _root.solo().hero()) _spellClock.enterCharacter(a->name);
  _spellClock.tick(dt);
  _potionCooldown.tick(dt);
  _runeCooldown.tick(dt);
  tickFlight(dt);
  if (dead()) {
    _autoCast.endAll();
    _pullLootHold.cancel();
  } else {
    _autoCast.update(dt);
    _pullLootHold.update(dt);
  }
  if (dead()) stopAutoActions();
  // A revival the hero saw no event of (a host's world taken whole) still
  // takes the death screen down.
  if (!dead() && _death.dead()) _death.clear();
  if (const sim::HeadlessActor* a = _root.solo().hero()) _lastMana = a->mana;
  syncActiveSummon();
  // A channel the hero can no longer hold ends with it.
  if (dead()) _channel.cancel();
  if (dead()) _pendingLaunch.reset();
  _creature->setPaintOpacity(_statuses.opacity());
  if (!dead()) {
    takePressedMonsterWhenNear();
    attackLoop(dt);
    // What a tap walked to is used once the walk has ended, arrived or not
    // (the world refuses from too far and says so).
    if (_pending && !_creature->moving() && !_root.walkingRoute() && _root.solo().heroReadyToStep()) {
      runPendingInteraction();
    }
    if (!_pendingNpc.empty() && !_creature->moving() && !_root.walkingRoute() && _root.solo().heroReadyToStep()) {
      runPendingNpcTalk();
    }
    tickSpellChannel(dt);
    tickFollowPeer(dt);
    unstickFromRemotePlayers();
    pickUpWhereStepsEnded();
  }
}

}  // namespace quill::client
