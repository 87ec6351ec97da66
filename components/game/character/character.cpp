#include "components/game/character/character.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>

#include <nlohmann/json.hpp>
#include "appearance/character_sheets.h"
#include "appearance/layered_character_sheets.h"
#include "audio/game_audio.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/held_item_drawing.h"
#include "components/game/character/held_weapon.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/blood_stains.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/buff_marks.h"
#include "components/game/effects/channel_beams.h"
#include "components/game/effects/unique_auras.h"
#include "components/game/effects/upgrade_glow_painter.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/map/path_finder.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/spells/spell_target_picks.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "engine/cache/images.h"
#include "engine/events/keyboard.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"
#include "sim/progression/weapon_upgrade_glow.h"
#include "sim/world/weighted_weapon_pick.h"
#include "sim/world/world_ports.h"

#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "imports/item_kind.h"
#include "imports/quest_content.h"
#include "imports/spell_balance.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/healing_authority.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/swing_gate.h"
#include "sim/items/currency.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_stacking.h"
#include "sim/map/floor_ids.h"
#include "sim/map/map_signs.h"
#include "sim/map/move_rules.h"
#include "sim/monsters/monster_presentation.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/protocol/messages_status.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_catalog.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

using engine::Vector2;

int signOf(std::int64_t v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The first line an NPC says, from its dialogue's opening node.
// The line an NPC greets with: the text of the first entry whose conditions
// hold for the hero, as its dialogue opens (a new hero hears no thanks for a
// quest it never did).
std::string greetingOf(const std::string& npcId, const sim::HeadlessActor* hero) {
  const auto& dialogues = sim::QuestContent::dialogues();
  const nlohmann::ordered_json* d = dialogues.get(npcId);
  if (d == nullptr || !d->is_object()) return {};
  const auto entries = d->find("entries");
  const auto nodes = d->find("nodes");
  if (entries == d->end() || nodes == d->end() || !entries->is_array() || !nodes->is_object()) return {};
  const sim::ChronicleContext context =
      hero == nullptr ? sim::ChronicleContext{}
                      : sim::ChronicleContext{.flag = [hero](std::string_view f) { return hero->storyFlag(f); },
                                              .questLog = &hero->questLog,
                                              .level = hero->level()};
  for (const auto& entry : *entries) {
    if (!entry.is_object() || !entry.contains("node") || !entry["node"].is_string()) continue;
    const auto when = entry.find("when");
    if (when != entry.end() && !storyConditionsHold(*when, context)) continue;
    const auto node = nodes->find(entry["node"].get<std::string>());
    if (node == nodes->end() || !node->is_object() || !node->contains("text") || !(*node)["text"].is_string()) continue;
    // The greeting over the NPC's head names the hero as the dialogue does.
    return withPlayerName((*node)["text"].get<std::string>(), hero != nullptr ? hero->name : std::string());
  }
  return {};
}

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
    syncFromWorld();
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
    _creature->setVitals(e.hp, e.maxHp);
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
    _creature->heroTexts().addLevelUp();
    // Bound in the frame's update: a handler must not submit while the
    // bridge is still applying this batch.
    const auto loadout = sim::SkillTrees::loadout(
        a->hunterClassId ? std::optional<std::string_view>(*a->hunterClassId) : std::nullopt, a->skillPoints);
    for (const std::int64_t spellId : spellsUnlockedBetween(a->hunterClassId, before, after, loadout.get())) {
      if (_spellsToBind.size() < kMaxSpellsToBind) _spellsToBind.push_back(spellId);
    }
  });
  // A spell a skill node teaches goes to the bar when its point is spent.
  b.on<sim::SkillTreeEvent>([this](const sim::SkillTreeEvent& e) {
    if (!_root.bridge().isLocalActor(e.actorId) || e.learnedNodeId.empty()) return;
    const sim::HeadlessActor* a = _root.solo().hero();
    if (a == nullptr) return;
    for (const std::int64_t spellId : spellsOpenedBySkillNode(
             a->hunterClassId, sim::characterLevelFromExperience(a->experience), e.points, e.learnedNodeId)) {
      if (_spellsToBind.size() < kMaxSpellsToBind) _spellsToBind.push_back(spellId);
    }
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
  refusal.template operator()<sim::QuestTurnInRejectedEvent>(RefusalFamily::questTurnIn);
  refusal.template operator()<sim::PartyActionRejectedEvent>(RefusalFamily::party);
  refusal.template operator()<sim::ChatRejectedEvent>(RefusalFamily::chat);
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

std::optional<Character::PickupText> Character::pickupTextFor(const sim::LootGrantedEvent& e) {
  const std::optional<Pickup> pickup = pickupOf(e);
  if (!pickup) return std::nullopt;
  return PickupText{"+" + std::to_string(pickup->count), pickup->colors.fill.argb()};
}

void Character::syncFromWorld() {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return;
  _creature->setFloorId(a->floorId);
  _creature->snapTo(Vector2(a->x, a->y));
  _creature->setVitals(a->hp, a->maxHp);
}

bool Character::onCamera(const Creature& c) const {
  const engine::Rect view = _root.camera().visibleWorldRect();
  // An empty view (no window yet) hides nothing.
  if (!(view.width() > 0 && view.height() > 0)) return true;
  const Vector2 p = c.position();
  return p.x < view.right && p.x + kTileSize > view.left && p.y < view.bottom && p.y + kTileSize > view.top;
}

bool Character::inArenaMatch() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  return a != nullptr && _root.solo().world().ports().inArenaMatch(_root.solo().world(), a->id);
}

std::int64_t Character::shownFloorId() const {
  return _root.floorId();
}

bool Character::retainsTarget(const Creature& target) const {
  // A fallen target, or one on another floor than the one shown, is let go
  // whatever its distance: the hero could neither see nor strike it.
  if (!target.alive() || target.hp() < 1) return false;
  if (target.floorId() != shownFloorId()) return false;
  double reach = kRetainRangeTiles;
  if (target.kind() == CreatureKind::remotePlayer) {
    reach = std::max(static_cast<double>(sim::AttackRules::weaponReachTiles(attackKind())) + 4.0, kRetainRangeTiles);
  }
  // Measured like every combat range: the larger axis, so the ring of tiles
  // around the hero is all one distance.
  const Vector2 a = _creature->position();
  const Vector2 b = target.position();
  return sim::chebyshevTiles(a.x, a.y, b.x, b.y) <= reach;
}

bool Character::canStrikeFromHere(const Creature& target) const {
  if (target.floorId() != _creature->floorId()) return false;
  const std::int64_t distance =
      chebyshevTiles(target.tileX(), target.tileY(), _creature->tileX(), _creature->tileY());
  if (distance > sim::AttackRules::weaponReachTiles(attackKind())) return false;
  return _root.solo().world().projectileLineClear(_creature->floorId(), _creature->tileX(), _creature->tileY(),
                                                  target.tileX(), target.tileY());
}

std::optional<std::pair<int, int>> Character::firstStepToward(const Creature& target) {
  const PathFindResult way = _root.pathFinder().findPathResult(
      _creature->tileX(), _creature->tileY(), target.tileX(), target.tileY(), nullptr, 2, 3,
      {.maxExpansions = kTargetWayExpansions, .opensDoors = true, .pathLimit = kTargetWaySteps});
  if (way.status != sim::PathStatus::found || way.path.empty()) return std::nullopt;
  const int dx = static_cast<int>(way.path.front().x - _creature->tileX());
  const int dy = static_cast<int>(way.path.front().y - _creature->tileY());
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return std::nullopt;
  return std::pair{dx, dy};
}

bool Character::cycleTarget() {
  if (dead()) return false;
  // In range and in view, and struck from here or walked to round the
  // walls: a creature behind a wall with no way round would hold the hero
  // at the wall, neither shooting nor walking. The cycle orders them nearest
  // first, ties in the manager's order.
  std::vector<Creature*> candidates;
  bool walledOff = false;
  for (Creature* c :
       _manager.getCreaturesNear(_creature->position(), static_cast<double>(kTargetRangeTiles) * kTileSize)) {
    if (!c->alive() || c->hp() <= 0) continue;
    if (c->kind() != CreatureKind::monster && !(c->kind() == CreatureKind::remotePlayer && mayTargetPlayer(*c))) {
      continue;
    }
    if (!retainsTarget(*c) || !onCamera(*c)) continue;
    if (!canStrikeFromHere(*c) && !firstStepToward(*c)) {
      walledOff = true;
      continue;
    }
    candidates.push_back(c);
  }
  if (candidates.empty() && walledOff) showBanner(kNoWayText);
  const auto report = [this](const Creature* picked) {
    sim::SetCombatTargetIntent intent;
    intent.actorId = kLocalActorId;
    // A player is named by its actor id, a monster by its entity id.
    if (picked != nullptr && picked->kind() == CreatureKind::remotePlayer) {
      intent.targetActorId = picked->peerId();
    } else if (picked != nullptr) {
      intent.entityId = picked->netId();
    }
    (void)_root.bridge().submitAndApply(intent);
  };
  std::vector<std::int64_t> ids;
  ids.reserve(candidates.size());
  for (const Creature* c : candidates) ids.push_back(c->netId());
  const Vector2 from = _creature->position();
  const std::optional<std::int64_t> current =
      _target.get() != nullptr ? std::optional<std::int64_t>(_target.netId()) : std::nullopt;
  const std::optional<std::int64_t> next = _cycle.next(ids, current, [&](const std::int64_t& id) {
    const Creature* c =
        *std::find_if(candidates.begin(), candidates.end(), [id](const Creature* k) { return k->netId() == id; });
    return from.distanceTo(c->position());
  });
  if (!next) {
    _target = {};
    report(nullptr);
    return false;
  }
  Creature* pick =
      *std::find_if(candidates.begin(), candidates.end(), [&](const Creature* k) { return k->netId() == *next; });
  setTarget(_manager.handle(pick->netId()));
  _swingWait = std::min(_swingWait, 0.0);
  _retryingSwing = false;
  report(pick);
  return true;
}

bool Character::blowRefusedForSafeGround(const Creature& target) const {
  // Told only where this client's world is the authority: a server's copy
  // of the floor on this client is not the ground the server judges by.
  if (!_root.bridge().isSimAuthority()) return false;
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const sim::HeadlessActor* self = _root.solo().hero();
  if (self == nullptr) return false;
  if (target.kind() == CreatureKind::remotePlayer) {
    return sim::NonPvpAuthority::safeGroundForbidsBlowAtPlayer(world, self->id, target.peerId());
  }
  return sim::NonPvpAuthority::safeGroundForbidsBlowAtMonster(world, self->id, target.netId());
}

bool Character::missForbiddenBySafeGround(const sim::AttackMissedEvent& miss) const {
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const sim::HeadlessActor* self = _root.solo().hero();
  if (self == nullptr) return false;
  if (miss.entityId) return sim::NonPvpAuthority::safeGroundForbidsBlowAtMonster(world, self->id, *miss.entityId);
  if (miss.targetActorId)
    return sim::NonPvpAuthority::safeGroundForbidsBlowAtPlayer(world, self->id, *miss.targetActorId);
  return false;
}

bool Character::mayTargetPlayer(const Creature& player) const {
  const sim::HeadlessActor* self = _root.solo().hero();
  if (self == nullptr || !self->pvpEnabled || player.peerId().empty()) return false;
  // Party members are never fought.
  const sim::HeadlessDungeonState& world = _root.solo().world();
  const std::vector<std::string> party = world.ports().partyMemberIdsFor(world, self->id);
  return std::find(party.begin(), party.end(), player.peerId()) == party.end();
}

std::optional<std::int64_t> Character::hotbarEntry(int slot) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || slot < 0 || slot > 9 || static_cast<std::size_t>(slot) >= a->hotbarItemIds.size()) {
    return std::nullopt;
  }
  const auto& entry = a->hotbarItemIds[static_cast<std::size_t>(slot)];
  return entry && *entry > 0 ? entry : std::nullopt;
}

bool Character::spellCoolingDown(std::int64_t spellId) const {
  if (_spellClock.isOnCooldown(spellId)) return true;
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return false;
  const auto it = a->spellCooldowns.find(spellId);
  return it != a->spellCooldowns.end() && it->second > 0;
}

std::int64_t Character::spellManaCost(std::int64_t spellId) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  const sim::SpellDef* def = sim::Spells::def(spellId);
  if (def == nullptr) return 0;
  if (a == nullptr) return def->manaCost;
  sim::SpellRulePorts rules;
  return sim::SpellPowerMana::castCostForActor(rules, spellId, def->manaCost, *a);
}

bool Character::castSpell(std::int64_t spellId) {
  namespace id = sim::spell_ids;
  constexpr std::int64_t kFinalTrapSpell = 9072;
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead()) return false;
  // Only the heals and a revive are worth asking for while stunned; nothing
  // is cast from the air.
  const bool castWhileStunned = spellId == id::lightHealing || spellId == id::friendHealing ||
                                spellId == id::breathOfForest || spellId == id::revive;
  if ((_creature->stunSeconds() > 0 && !castWhileStunned) || inFlight()) return false;
  // Spells a skill node teaches are the hero's only with the node taken.
  const auto loadout = sim::SkillTrees::loadout(
      a->hunterClassId ? std::optional<std::string_view>(*a->hunterClassId) : std::nullopt, a->skillPoints);
  sim::SpellCharacter character = spellCharacterOf(*a);
  character.loadout = loadout.get();
  if (spellId == id::denyDeath) {
    if (!sim::SpellUnlocks::isAvailableForCharacter(character, spellId)) return false;
    // Switching the ward off is free: asked for whatever mana is left, the
    // world takes none for it.
    if (!_statuses.denyDeathActive() && (spellCoolingDown(spellId) || a->mana < spellManaCost(spellId))) return false;
    return submitCast(spellId);
  }
  if (_channel.running() && spellId != kReviveSpellId) return false;
  // A press during a soul consumption lets the soul go and casts nothing:
  // the world would end the channel for the cast, but the player pressed to
  // stop, not to spend a cooldown.
  if (consumingSoul()) {
    stopConsumingSoul();
    return false;
  }
  // Refused here rather than by the world, but said the same way: a key that
  // does nothing and says nothing reads as a broken key.
  const auto refuse = [this](std::string_view reason) {
    if (auto text = refusalBannerText(RefusalFamily::spellCast, reason)) showBanner(std::move(*text));
    return false;
  };
  if (!sim::SpellUnlocks::isAvailableForCharacter(character, spellId)) return refuse("skill");
  if (sim::SpellUnlocks::isBlockedOnFloor(character, spellId)) {
    showBanner("Light spells do not work in the Night Reign darkness.");
    return false;
  }
  if (sim::Spells::def(spellId) == nullptr) return false;
  // What is on is switched off whatever its wait and cost: a buff, a haste,
  // a laid trap, a summon that stands.
  const bool switchingOff = spellSwitchedOn(spellId) || a->eotSpellId == spellId ||
                            (spellId == kFinalTrapSpell && _statuses.finalTrapActive()) ||
                            (spellId == id::conjureSummon && _activeSummonEntityId.has_value());
  if (!switchingOff && _pendingLaunch != spellId) {
    if (spellCoolingDown(spellId)) return false;
    // Perseverance and Extraction are paid while they run, not to start.
    const bool paysLater = spellId == id::perseverance || spellId == id::extraction;
    if (!paysLater && a->mana < spellManaCost(spellId)) return refuse("mana");
  }
  if (spellId == kReviveSpellId && _channel.running()) return false;
  if (const auto friendly = castFriendlySpell(spellId)) return *friendly;
  const bool atPlace = castsAtPlace(spellId);
  // Pressed again, a waiting spell is let go; another spell replaces it.
  const bool wasWaiting = _pendingLaunch == spellId;
  _pendingLaunch.reset();
  if (atPlace && wasWaiting) return true;
  if (atPlace && _target.get() == nullptr) {
    // Nothing to aim at: the spell waits for the player to tap its place.
    _pendingLaunch = spellId;
    return true;
  }
  sim::CastSpellIntent cast;
  cast.actorId = kLocalActorId;
  cast.spellId = spellId;
  if (const Creature* t = _target.get(); atPlace && t != nullptr) {
    // A spell cast at a place falls where the target stands.
    cast.centerTileX = t->tileX();
    cast.centerTileY = t->tileY();
  }
  const sim::SpellDef* def = sim::Spells::def(spellId);
  // A heal is never aimed at a monster: it lands on the hero, or on the
  // player targeted. Sent with the monster, the world drew it on the monster.
  const bool heal = def != nullptr && def->kind == sim::SpellKind::heal;
  if (const Creature* t = _target.get(); !heal && t != nullptr && t->kind() == CreatureKind::monster) {
    cast.entityId = t->netId();
  }
  if (const Creature* t = _target.get(); t != nullptr && t->kind() == CreatureKind::remotePlayer) {
    // Light Healing heals only its caster; the heals that reach a friend go
    // to a player the hero may not fight.
    const bool healsOthers = spellId == sim::spell_ids::friendHealing || spellId == sim::spell_ids::breathOfForest;
    if (!heal || (healsOthers && !mayTargetPlayer(*t))) cast.targetActorId = t->peerId();
  }
  return submitCast(cast);
}

SpellTargetPicks Character::targetPicks() const {
  return SpellTargetPicks{.ownSummonNetId = _activeSummonEntityId};
}

Creature* Character::pinnedFriendHealTarget() const {
  const std::optional<std::string>& pin = _friendHealPin.pinned();
  if (!pin) return nullptr;
  if (_root.bridge().isSubmitterActor(*pin)) return _creature.get();
  return peerCreature(*pin);
}

bool Character::pinFriendHeal(const std::string& memberActorId) {
  if (memberActorId.empty()) return false;
  const bool hero = _root.bridge().isSubmitterActor(memberActorId) || _root.bridge().isLocalActor(memberActorId);
  if (!hero && std::find(_partyMembers.begin(), _partyMembers.end(), memberActorId) == _partyMembers.end()) {
    return false;
  }
  _friendHealPin.toggle(memberActorId);
  tellFriendHealPin();
  return true;
}

Creature* Character::otherPlayerAt(Vector2 worldPoint) {
  if (!std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) return nullptr;
  Creature* picked = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (Creature* c : creaturesNearestTo(worldPoint, 2 * kTilePixels)) {
    if (c->kind() != CreatureKind::remotePlayer || c->peerId().empty()) continue;
    // A player's figure stands up out of its tile, most of it over the tile
    // above: a press on its head or shoulders is a press on the player.
    const Vector2 p = c->position();
    const bool onFigure = worldPoint.x >= p.x && worldPoint.x <= p.x + kTilePixels &&
                          worldPoint.y >= p.y - kTilePixels && worldPoint.y <= p.y + kTilePixels;
    if (!onFigure) continue;
    const double d = creatureCentre(*c).distanceTo(worldPoint);
    if (d < best) {
      best = d;
      picked = c;
    }
  }
  return picked;
}

bool Character::attackPlayer(const CreatureHandle& player) {
  Creature* c = player.get();
  if (c == nullptr || dead() || !c->alive() || c->kind() != CreatureKind::remotePlayer || !mayTargetPlayer(*c)) {
    return false;
  }
  setTarget(player);
  _cycle.reset();
  // The world hears of the target too, so a summon copying it fights the same player.
  sim::SetCombatTargetIntent intent;
  intent.actorId = kLocalActorId;
  intent.targetActorId = c->peerId();
  (void)_root.bridge().submitAndApply(intent);
  return true;
}

Creature* Character::playerFigureAt(Vector2 worldPoint, bool withHero) const {
  if (!std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) return nullptr;
  Creature* picked = nullptr;
  double best = std::numeric_limits<double>::infinity();
  const auto consider = [&](Creature* c) {
    if (c == nullptr || !SpellTargetPicks::overlaps(*c, worldPoint)) return;
    const double d = creatureCentre(*c).distanceTo(worldPoint);
    if (d < best) {
      best = d;
      picked = c;
    }
  };
  if (withHero) consider(_creature.get());
  for (Creature* c : creaturesNearestTo(worldPoint, 2 * kTilePixels)) {
    if (c->kind() == CreatureKind::remotePlayer && !c->peerId().empty() && c->floorId() == shownFloorId()) consider(c);
  }
  return picked;
}

std::optional<std::string> Character::remotePlayerAt(Vector2 worldPoint) const {
  const Creature* figure = playerFigureAt(worldPoint, false);
  if (figure == nullptr) return std::nullopt;
  return figure->peerId();
}

bool Character::pinFriendHealAt(Vector2 worldPoint) {
  Creature* picked = playerFigureAt(worldPoint, true);
  if (picked == nullptr) return false;
  const std::string id = picked == _creature.get() ? _root.bridge().actorIdForLocal() : picked->peerId();
  if (id.empty()) return false;
  _friendHealPin.toggle(id);
  tellFriendHealPin();
  return true;
}

void Character::tellFriendHealPin() {
  const std::optional<std::string>& pin = _friendHealPin.pinned();
  if (!pin) {
    showBanner("Friend Healing: no one pinned");
    return;
  }
  const Creature* who = pinnedFriendHealTarget();
  const std::string name = who == _creature.get() ? std::string("yourself")
                           : who != nullptr && !who->name().empty() ? who->name()
                                                                     : *pin;
  showBanner("Friend Healing pinned to " + name);
}

std::optional<bool> Character::castFriendlySpell(std::int64_t spellId) {
  namespace id = sim::spell_ids;
  if (spellId != id::friendHealing && spellId != id::breathOfForest && spellId != kReviveSpellId) return std::nullopt;
  // Pressed again, the waiting spell is let go.
  if (_pendingLaunch == spellId) {
    _pendingLaunch.reset();
    return true;
  }
  _pendingLaunch.reset();
  const SpellTargetPicks picks = targetPicks();
  Creature* target = _target.get();
  if (target == _creature.get()) target = nullptr;
  if (spellId == id::friendHealing && _friendHealPin.pinned()) {
    // A pinned member is healed unasked, or the press is refused: out of
    // sight, unhurt or out of reach, nobody else is healed in its place.
    Creature* pinned = pinnedFriendHealTarget();
    const sim::SpellDef* def = sim::Spells::def(spellId);
    if (pinned == nullptr || def == nullptr || !picks.isFriendHealTarget(*pinned)) return false;
    const Vector2 d = pinned->position() - _creature->position();
    if (std::max(std::abs(d.x), std::abs(d.y)) / kTilePixels > static_cast<double>(def->range)) return false;
    return castFriendlyAt(spellId, *pinned);
  }
  if (spellId == id::friendHealing && target != nullptr && picks.isFriendHealTarget(*target)) {
    return castFriendlyAt(spellId, *target);
  }
  if (spellId == id::breathOfForest) {
    // A breath with no friend chosen is the caster's own.
    return castFriendlyAt(spellId, target != nullptr && picks.isBreathTarget(*target) ? *target : *_creature);
  }
  // Nobody fitting to aim at: the spell waits for the player to point at
  // someone; a revive is always aimed so.
  _pendingLaunch = spellId;
  return true;
}

bool Character::castFriendlyAt(std::int64_t spellId, Creature& target) {
  if (spellId == kReviveSpellId) {
    if (!SpellTargetPicks::isReviveTarget(target) || target.kind() != CreatureKind::remotePlayer) return false;
    return startReviveChannel(target.peerId());
  }
  sim::CastSpellIntent cast;
  cast.actorId = kLocalActorId;
  cast.spellId = spellId;
  // The hero's own heal names nobody; a friend goes by actor id, the summon by entity id.
  if (target.kind() == CreatureKind::remotePlayer) {
    cast.targetActorId = target.peerId();
  } else if (target.kind() == CreatureKind::monster) {
    cast.entityId = target.netId();
  }
  return submitCast(cast);
}

bool Character::castFriendlyAtPoint(std::int64_t spellId, Vector2 worldPoint) {
  namespace id = sim::spell_ids;
  const std::vector<Creature*> near = creaturesNearestTo(worldPoint, 2 * kTilePixels);
  Creature* picked = spellId == kReviveSpellId
                         ? SpellTargetPicks::pickRevive(*_creature, near, worldPoint)
                         : targetPicks().pickAllyHeal(*_creature, near, worldPoint, spellId == id::friendHealing);
  if (picked == nullptr) return false;
  if (spellCoolingDown(spellId) || _root.solo().hero() == nullptr ||
      _root.solo().hero()->mana < spellManaCost(spellId)) {
    return false;
  }
  return castFriendlyAt(spellId, *picked);
}

std::vector<Creature*> Character::creaturesNearestTo(Vector2 point, double radius) const {
  // The fallen too, which the manager's own search leaves out: a revive is
  // aimed at them.
  std::vector<Creature*> near;
  for (const auto& c : _manager.creatures()) {
    if (creatureCentre(*c).distanceTo(point) <= radius) near.push_back(c.get());
  }
  std::stable_sort(near.begin(), near.end(), [point](const Creature* a, const Creature* b) {
    return creatureCentre(*a).distanceTo(point) < creatureCentre(*b).distanceTo(point);
  });
  return near;
}

bool Character::spellSwitchedOn(std::int64_t spellId) const {
  namespace id = sim::spell_ids;
  switch (spellId) {
    case id::magicShield:
      return _statuses.magicShieldActive();
    case id::stalk:
      return _statuses.stalkActive();
    case id::denyDeath:
      return _statuses.denyDeathActive();
    case id::perseverance:
      return _statuses.perseveranceActive();
    case id::stoneSkin:
      return _statuses.stoneSkinActive();
    case id::extraction:
      return _statuses.extractionActive();
    case id::doubleHit:
      return _statuses.doubleHitActive();
    default:
      return false;
  }
}

bool Character::clientSpellEngaged(std::int64_t spellId) const {
  constexpr std::int64_t kFinalTrapSpell = 9072;
  if (spellId == sim::spell_ids::extraction) return _statuses.extractionActive();
  if (spellId == kFinalTrapSpell) return _statuses.finalTrapActive();
  return false;
}

bool Character::submitCast(std::int64_t spellId) {
  sim::CastSpellIntent cast;
  cast.actorId = kLocalActorId;
  cast.spellId = spellId;
  return submitCast(cast);
}

bool Character::submitCast(const sim::CastSpellIntent& cast) {
  const std::int64_t spellId = cast.spellId;
  const auto events = _root.bridge().submitAndApply(cast);
  return std::any_of(events.begin(), events.end(), [spellId](const sim::SimEvent& e) {
    const auto* c = e.as<sim::SpellCastEvent>();
    return c != nullptr && c->spellId == spellId && c->accepted;
  });
}

void Character::bindUnlockedSpells() {
  const std::vector<std::int64_t> spells = std::exchange(_spellsToBind, {});
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return;
  sim::HotbarSlots slots = sim::HotbarAuthority::sanitize(a->hotbarItemIds);
  bool changed = false;
  for (const std::int64_t spellId : spells) {
    if (!sim::HotbarAuthority::sanitizeId(spellId)) continue;
    if (std::find(slots.begin(), slots.end(), std::optional<std::int64_t>(spellId)) != slots.end()) continue;
    const auto empty = std::find(slots.begin(), slots.end(), std::nullopt);
    // A full bar leaves the spell announced but unbound.
    if (empty == slots.end()) break;
    *empty = spellId;
    changed = true;
  }
  if (changed) (void)_root.bridge().submitAndApply(sim::SetHotbarIntent{.actorId = kLocalActorId, .slots = slots});
}

bool Character::activateHotbarSlot(int slot) {
  const sim::HeadlessActor* a = _root.solo().hero();
  const std::optional<std::int64_t> entry = hotbarEntry(slot);
  if (a == nullptr || dead() || !entry) return false;
  if (isHotbarSpellId(*entry)) return castSpell(*entry);
  // An item is used from the first bag row of its class; potions are drunk,
  // anything else is put on.
  const auto row = std::find_if(a->inventory.begin(), a->inventory.end(),
                                [&](const sim::HeadlessInventoryEntry& r) { return r.itemClassId == *entry; });
  if (row == a->inventory.end()) return false;
  std::vector<sim::SimEvent> events;
  if (sim::InventoryPotionPolicy::carryKindFor(*entry)) {
    if (arenaBlocksPotions()) {
      showBanner(kNoPotionsInTheArenaBanner);
      return false;
    }
    if (_potionCooldown.running()) return false;
    events = _root.bridge().submitAndApply(sim::UseHealingItemIntent{kLocalActorId, *entry});
    return std::any_of(events.begin(), events.end(),
                       [](const sim::SimEvent& e) { return e.is<sim::ActorHealedEvent>(); });
  }
  if (const sim::ItemData* def = sim::ItemImport::byId(*entry); def != nullptr && def->kind == sim::ItemKind::rune) {
    if (sim::RuneSpells::isMagicWallRune(*entry)) return useMagicWallRune(*entry);
    return useRuneOnTarget(*entry);
  }
  sim::EquipItemIntent equip;
  equip.actorId = kLocalActorId;
  equip.inventoryIndex = row - a->inventory.begin();
  // The slot the item is destined for is the world's to choose; the
  // intent's default slot is no gear slot, so the world refused every one.
  equip.slotIndex = sim::kQuickEquipSlot;
  equip.itemInstanceId = row->itemInstanceId;
  events = _root.bridge().submitAndApply(equip);
  return std::any_of(events.begin(), events.end(),
                     [](const sim::SimEvent& e) { return e.is<sim::EquipmentChangedEvent>(); });
}

bool Character::autoCastHotbarSlot(int slot) {
  const sim::HeadlessActor* a = _root.solo().hero();
  const std::optional<std::int64_t> entry = hotbarEntry(slot);
  if (a == nullptr || dead() || !entry || !isHotbarSpellId(*entry)) return false;
  const sim::SpellDef* def = sim::Spells::def(*entry);
  // A repeat asks only for what the world would grant, so holding a key
  // never floods it with refusals.
  if (def == nullptr || spellCoolingDown(*entry) || a->mana < def->manaCost) return false;
  if (def->needsTarget && _target.get() == nullptr) return false;
  // A held key never lets a waiting spell go or arms it again; only presses do.
  if (castsAtPlace(*entry) && (_target.get() == nullptr || _pendingLaunch)) return false;
  if (isPointTargetLaunch(*entry) && _pendingLaunch) return false;
  if (*entry == kReviveSpellId) return false;
  if (const Creature* t = _target.get();
      *entry == sim::spell_ids::friendHealing && (t == nullptr || !targetPicks().isFriendHealTarget(*t))) {
    return false;
  }
  return castSpell(*entry);
}

bool Character::isPointTargetLaunch(std::optional<std::int64_t> spellId) {
  namespace id = sim::spell_ids;
  if (!spellId) return false;
  if (sim::RuneSpells::isMagicWallRune(*spellId)) return true;
  switch (*spellId) {
    case id::wildGrowth:
    case id::magicWall:
    case id::revive:
    case id::friendHealing:
    case id::breathOfForest:
      return true;
    default:
      return false;
  }
}

bool Character::castsAtPlace(std::int64_t spellId) {
  namespace id = sim::spell_ids;
  // The ground fields: scorching earth, mana drain, frozen ground; and the
  // storms that fall on a place, hail and the thorns of nature.
  constexpr std::int64_t kScorchingEarth = 9055, kManaDrainField = 9056, kFrozenGround = 9061;
  switch (spellId) {
    case id::hailstorm:
    case id::forceOfNature:
    case id::wildGrowth:
    case id::magicWall:
    case kScorchingEarth:
    case kManaDrainField:
    case kFrozenGround:
    case id::firePillar:
      return true;
    default:
      return false;
  }
}

bool Character::tryGroundCast(Vector2 worldPoint) {
  if (!_pendingLaunch) return false;
  // The tap is the spell's, but nothing is cast from a channel or the air;
  // the spell keeps waiting.
  if (dead() || _channel.running() || inFlight()) return true;
  if (!std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) return true;
  if (sim::RuneSpells::isMagicWallRune(*_pendingLaunch)) {
    // A refused tile keeps the rune waiting for another.
    if (castMagicWallFromRune(*_pendingLaunch, worldPoint)) _pendingLaunch.reset();
    return true;
  }
  if (const std::int64_t friendly = *_pendingLaunch; friendly == sim::spell_ids::friendHealing ||
                                                     friendly == sim::spell_ids::breathOfForest ||
                                                     friendly == kReviveSpellId) {
    // Nobody fitting under the point, out of reach, or refused: the spell
    // keeps waiting for another tap.
    if (castFriendlyAtPoint(friendly, worldPoint)) _pendingLaunch.reset();
    return true;
  }
  sim::CastSpellIntent cast;
  cast.actorId = kLocalActorId;
  cast.spellId = *_pendingLaunch;
  cast.centerTileX = static_cast<std::int64_t>(std::floor(worldPoint.x / kTilePixels));
  cast.centerTileY = static_cast<std::int64_t>(std::floor(worldPoint.y / kTilePixels));
  const std::int64_t spellId = cast.spellId;
  const auto events = _root.bridge().submitAndApply(cast);
  const bool accepted = std::any_of(events.begin(), events.end(), [spellId](const sim::SimEvent& e) {
    const auto* c = e.as<sim::SpellCastEvent>();
    return c != nullptr && c->spellId == spellId && c->accepted;
  });
  // A refused place (out of range, a wall) leaves the spell waiting for another tap.
  if (accepted) _pendingLaunch.reset();
  return true;
}

bool Character::figureContains(Vector2 worldPoint) const {
  if (_creature == nullptr || !_creature->alive()) return false;
  // The figure stands a tile wide and two tall, its feet on its tile.
  const Vector2 p = _creature->position();
  const double top = _creature->feetY() - 2 * kTilePixels;
  return worldPoint.x >= p.x && worldPoint.x < p.x + kTilePixels && worldPoint.y >= top &&
         worldPoint.y < _creature->feetY();
}

bool Character::onTapOwnSprite(Vector2 worldPoint) {
  if (!isPointTargetLaunch(_pendingLaunch) || !figureContains(worldPoint)) return false;
  return tryGroundCast(worldPoint);
}

bool Character::arenaBlocksPotions() const {
  if (_root.solo().hero() == nullptr) return false;
  return inArenaMatch() || shownFloorId() == sim::WorldPorts::kArenaFloorId;
}

namespace {

bool carriesRune(const sim::HeadlessActor& a, std::int64_t runeClassId) {
  return std::any_of(a.inventory.begin(), a.inventory.end(), [&](const sim::HeadlessInventoryEntry& row) {
    return row.itemClassId == runeClassId && row.count > 0;
  });
}

}  // namespace

bool Character::useMagicWallRune(std::int64_t runeClassId) {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead() || _creature->stunSeconds() > 0 || _runeCooldown.running()) return false;
  if (!carriesRune(*a, runeClassId)) return false;
  if (_pendingLaunch == runeClassId) {
    _pendingLaunch.reset();
    return false;
  }
  _pendingLaunch = runeClassId;
  return true;
}

bool Character::castMagicWallFromRune(std::int64_t runeClassId, Vector2 worldPoint) {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead() || _creature->stunSeconds() > 0 || _runeCooldown.running()) return false;
  if (!carriesRune(*a, runeClassId)) return false;
  const std::int64_t tileX = static_cast<std::int64_t>(std::floor(worldPoint.x / kTilePixels));
  const std::int64_t tileY = static_cast<std::int64_t>(std::floor(worldPoint.y / kTilePixels));
  const sim::SpellDef* wall = sim::Spells::def(sim::spell_ids::magicWall);
  const std::int64_t range = wall != nullptr ? wall->range : 7;
  if (std::max(std::llabs(tileX - a->tileX()), std::llabs(tileY - a->tileY())) > range) return false;
  sim::UseRuneIntent use;
  use.actorId = kLocalActorId;
  use.itemClassId = runeClassId;
  use.element = "physical";
  use.centerTileX = tileX;
  use.centerTileY = tileY;
  const auto events = _root.bridge().submitAndApply(use);
  // The world behind this client answers at once; a server answers later,
  // and its word on the rune comes back with the bag.
  if (_root.bridge().isSimAuthority() && events.empty()) return false;
  _runeCooldown.start();
  const Vector2 centre((static_cast<double>(tileX) + 0.5) * kTilePixels, (static_cast<double>(tileY) + 0.5) * kTilePixels);
  _root.spellPlayback().playSpellVisual(sim::spell_ids::magicWall, _creature->position(), centre,
                                        CreatureHandle(_creature), true);
  return true;
}

bool Character::useRuneOnTarget(std::int64_t runeClassId) {
  // The wall's rune is laid on a tile, not thrown at a target: not from the bar.
  if (sim::RuneSpells::isMagicWallRune(runeClassId) || _runeCooldown.running()) return false;
  const Creature* t = target();
  if (t == nullptr || !t->alive()) {
    showBanner("No target");
    return false;
  }
  sim::UseRuneIntent use;
  use.actorId = kLocalActorId;
  use.itemClassId = runeClassId;
  if (t->kind() == CreatureKind::remotePlayer) {
    use.targetActorId = t->peerId();
  } else {
    use.entityId = t->netId();
  }
  // The wait starts once the rune is thrown: a rune the world behind this
  // client refuses (no rune left, a target gone) costs no wait. A server
  // answers later, so online the wait starts as the rune is sent.
  const auto events = _root.bridge().submitAndApply(use);
  if (_root.bridge().isSimAuthority() && events.empty()) return false;
  _runeCooldown.start();
  return true;
}

bool Character::activatePotion(sim::PotionCarryKind kind) {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead()) return false;
  const std::optional<std::int64_t> potion = effectivePotionClassId(*a, kind);
  if (!potion) return false;
  if (arenaBlocksPotions()) {
    showBanner(kNoPotionsInTheArenaBanner);
    return false;
  }
  if (_potionCooldown.running()) return false;
  const auto events = _root.bridge().submitAndApply(sim::UseHealingItemIntent{kLocalActorId, *potion});
  return std::any_of(events.begin(), events.end(),
                     [](const sim::SimEvent& e) { return e.is<sim::ActorHealedEvent>(); });
}

bool Character::lootNearby() {
  if (dead()) return false;
  return !_root.bridge().submitAndApply(sim::PickupNearbyLootIntent{kLocalActorId}).empty();
}

bool Character::lootPull() {
  if (dead()) return false;
  return !_root.bridge().submitAndApply(sim::PullLootIntent{kLocalActorId}).empty();
}

std::optional<std::int64_t> Character::heldItem(std::int64_t slot) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return std::nullopt;
  const auto it = a->equipment.find(slot);
  if (it == a->equipment.end() || it->second.itemClassId <= 0) return std::nullopt;
  return it->second.itemClassId;
}

bool Character::uniqueInSlot(std::int64_t slot) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return false;
  const auto it = a->equipment.find(slot);
  if (it == a->equipment.end() || it->second.itemClassId <= 0) return false;
  const sim::ItemBalanceEntry* def = sim::ItemBalanceData::entryFor(it->second.itemClassId);
  return def != nullptr && sim::EquippedDefense::isUniqueGear(def->unique, it->second.craft);
}

bool Character::wearsUniqueArmor() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return false;
  for (const auto& [slot, entry] : a->equipment) {
    const sim::ItemBalanceEntry* def = sim::ItemBalanceData::entryFor(entry.itemClassId);
    if (def != nullptr && sim::isBodyKind(def->kind) && sim::EquippedDefense::isUniqueGear(def->unique, entry.craft)) {
      return true;
    }
  }
  return false;
}

Character::AxeRage Character::axeRage() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || !a->hunterClassId) return {};
  const auto loadout = sim::loadoutFor(*a);
  return {.maximum = loadout->axeRageMaxBonusPercent(),
          .current = loadout->axeRageBonusPercent(static_cast<double>(a->hp), static_cast<double>(a->maxHp))};
}

ArmorLayerSet Character::armorLayers() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  return a == nullptr ? ArmorLayerSet{} : EquipmentArmorLayers::of(a->equipment);
}

bool Character::respawn() {
  if (!dead()) return false;
  const auto events = _root.bridge().submitAndApply(sim::RespawnIntent{kLocalActorId});
  return std::any_of(events.begin(), events.end(),
                     [](const sim::SimEvent& e) { return e.is<sim::ActorRevivedEvent>(); });
}

bool Character::talkToNearbyNpc() {
  if (dead()) return false;
  Creature* best = nullptr;
  std::int64_t bestDistance = INT64_MAX;
  for (const auto& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::npc || !c->alive()) continue;
    const std::int64_t d = chebyshevTiles(c->tileX(), c->tileY(), _creature->tileX(), _creature->tileY());
    if (npcWithinTalkRange(_creature->tileX(), _creature->tileY(), c->tileX(), c->tileY()) && d < bestDistance) {
      best = c.get();
      bestDistance = d;
    }
  }
  if (best == nullptr) return false;
  std::string line = greetingOf(best->npcId(), _root.solo().hero());
  best->say(line.empty() ? "Well met." : std::move(line));
  // The world decides whether the NPC talks; its acceptance opens the dialogue.
  (void)_root.npcs().talkTo(best->npcId());
  return true;
}

bool Character::onKey(const engine::KeyEvent& event) {
  using engine::KeyEventType;
  using engine::LogicalKey;
  const LogicalKey key = event.logicalKey;
  if (event.type == KeyEventType::down) _heldKeys.insert(key);
  if (event.type == KeyEventType::up) _heldKeys.erase(key);
  if (_root.textFieldFocused()) {
    // What the player types is the field's: held slots and the Q hold end
    // rather than fire on keys meant as text.
    _heldKeys.clear();
    _autoCast.endAll();
    _pullLootHold.cancel();
    return false;
  }
  // Rising again is the one thing a fallen hero can ask for.
  if (key == LogicalKey::enter && event.type == KeyEventType::down) return respawn();
  if (dead()) {
    _heldKeys.clear();
    _autoCast.endAll();
    _pullLootHold.cancel();
    return false;
  }
  if (const auto kind = potionKindForKey(key)) {
    if (event.type != KeyEventType::down) return true;
    // E talks to an NPC in range, else reads a sign beside the hero, else
    // looks into a chest beside it, before it reaches for a mana potion.
    if (key == LogicalKey::keyE && (talkToNearbyNpc() || _root.readSignBeside() || _root.openChestBeside())) {
      return true;
    }
    (void)activatePotion(*kind);
    return true;
  }
  if (const auto slot = hotbarSlotForKey(key)) {
    if (event.type == KeyEventType::down) {
      _autoCast.pressKey(*slot,
                         [this, key] { return !dead() && !_root.textFieldFocused() && _heldKeys.contains(key); });
    } else if (event.type == KeyEventType::up) {
      _autoCast.end(*slot);
    }
    return true;
  }
  if (isPullLootKey(key)) {
    // Pulled on release, so that holding the key can open the filter instead.
    if (event.type == KeyEventType::down) _pullLootHold.onPressDown();
    if (event.type == KeyEventType::repeat) _pullLootHold.onPressHeld();
    if (event.type == KeyEventType::up) _pullLootHold.onPressUp();
    return true;
  }
  if (event.type != KeyEventType::down) return false;
  if (key == LogicalKey::keyI && _openInventory) {
    _openInventory();
    return true;
  }
  if (key == LogicalKey::escape && _target.get() != nullptr) {
    // Escape first lets the target go; only an Escape with nothing to drop
    // reaches the view and opens the settings.
    _target = {};
    _cycle.reset();
    sim::SetCombatTargetIntent none;
    none.actorId = kLocalActorId;
    (void)_root.bridge().submitAndApply(none);
    return true;
  }
  if (key == LogicalKey::space) {
    // Beside the holy forge space opens it; elsewhere it cycles the target.
    if (!tryOpenHolyForgeIfNear()) (void)cycleTarget();
    return true;
  }
  if (isLootNearbyKey(key)) {
    (void)lootNearby();
    return true;
  }
  if (key == LogicalKey::keyF) {
    toggleFollowNearestPeer();
    return true;
  }
  return false;
}

void Character::chase(const Creature& target) {
  if (!_root.solo().heroReadyToStep() || _creature->moving()) return;
  // Round a wall or water by the way the map allows; straight at it when no
  // way is found (someone may stand in it).
  if (const auto step = firstStepToward(target); step && _root.step(step->first, step->second)) return;
  const int dx = signOf(target.tileX() - _creature->tileX());
  const int dy = signOf(target.tileY() - _creature->tileY());
  // Straight at it first, then along either axis when that step is refused.
  if (_root.step(dx, dy)) return;
  if (dx != 0 && dy != 0 && (_root.step(dx, 0) || _root.step(0, dy))) return;
}

std::optional<std::int64_t> Character::primaryWeapon() const {
  for (const std::int64_t slot : {kMainHandSlot, kSecondHandSlot}) {
    const std::optional<std::int64_t> item = heldItem(slot);
    if (item && sim::ItemBalanceData::kindFor(*item) == sim::ItemKind::weapon) return item;
  }
  return std::nullopt;
}

std::string Character::attackKind() const {
  const std::optional<std::int64_t> weapon = primaryWeapon();
  const sim::ItemBalanceEntry* e = weapon ? sim::ItemBalanceData::entryFor(*weapon) : nullptr;
  if (e == nullptr) return "melee";
  // A wand's element is rolled on the item or given by its class.
  if (e->manaPerShot > 0 && (e->attackElement || heldElement(*weapon))) return "wand";
  if (e->usesAmmo) {
    // A bow without arrows strikes as a club would.
    const sim::HeadlessActor* a = _root.solo().hero();
    if (a == nullptr) return "melee";
    const auto ammo = a->equipment.find(sim::kAmmoSlot);
    if (ammo != a->equipment.end() && ammo->second.itemClassId > 0 && ammo->second.count >= 1) return "ranged";
  }
  return "melee";
}

std::optional<std::string> Character::heldElement(std::int64_t itemClassId) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return std::nullopt;
  for (const std::int64_t slot : {kMainHandSlot, kSecondHandSlot}) {
    const auto it = a->equipment.find(slot);
    if (it != a->equipment.end() && it->second.itemClassId == itemClassId && it->second.attackElement) {
      return it->second.attackElement;
    }
  }
  return std::nullopt;
}

std::int64_t Character::enhanceLevel(std::int64_t slot) const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr) return 0;
  const auto it = a->equipment.find(slot);
  return it == a->equipment.end() || it->second.itemClassId <= 0 ? 0
                                                                 : std::max<std::int64_t>(0, it->second.enhanceLevel);
}

std::int64_t Character::fullSetEnhanceLevel() const {
  // Legs, chest, boots and helmet.
  std::int64_t lowest = INT64_MAX;
  for (const std::int64_t slot : {9, 2, 10, 8}) {
    if (!heldItem(slot)) return 0;
    lowest = std::min(lowest, enhanceLevel(slot));
  }
  return lowest;
}

std::optional<DamageElement> Character::wandInfusion(std::int64_t slot) const {
  const std::optional<std::int64_t> item = heldItem(slot);
  const sim::ItemBalanceEntry* e = item ? sim::ItemBalanceData::entryFor(*item) : nullptr;
  if (e == nullptr || e->manaPerShot <= 0) return std::nullopt;
  // The element rolled on the wand in that hand wins over its class's.
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a != nullptr) {
    const auto it = a->equipment.find(slot);
    if (it != a->equipment.end() && it->second.attackElement) return damageElementFromName(*it->second.attackElement);
  }
  if (e->attackElement) return damageElementFromName(*e->attackElement);
  return std::nullopt;
}

void Character::playSwingSound(const std::string& kind) const {
  const std::optional<std::int64_t> weapon = primaryWeapon();
  if (kind == "wand") {
    // The rolled element of the wand in hand wins over its class's.
    std::optional<std::string> element = weapon ? heldElement(*weapon) : std::nullopt;
    if (!element && weapon) {
      if (const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(*weapon)) element = e->attackElement;
    }
    if (element) audio::GameSfx::localWandShot(*element);
    return;
  }
  if (kind == "ranged") {
    audio::GameSfx::localAttack(sim::WeaponFamily::distance);
    return;
  }
  const auto family = weapon ? sim::weaponFamilyOfItem(*weapon) : std::nullopt;
  // A bow swung for want of arrows strikes as a club would.
  const sim::WeaponFamily swung = family.value_or(sim::WeaponFamily::bareHanded);
  audio::GameSfx::localAttack(swung == sim::WeaponFamily::distance ? sim::WeaponFamily::club : swung);
}

DamageElement Character::wandElement() const {
  const std::optional<std::int64_t> weapon = primaryWeapon();
  if (!weapon) return DamageElement::physical;
  // The rolled element of the wand in hand wins over its class's.
  if (const auto rolled = heldElement(*weapon)) return damageElementFromName(*rolled);
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(*weapon);
  return e != nullptr && e->attackElement ? damageElementFromName(*e->attackElement) : DamageElement::physical;
}

void Character::attackLoop(double dt) {
  _swingWait -= dt;
  if (_swingSeconds > 0 && dt > 0) _swingSeconds = std::max(0.0, _swingSeconds - dt);
  if (_secondBurst) {
    _secondBurst->update(dt);
    if (_secondBurst && _secondBurst->done()) _secondBurst.reset();
  }
  Creature* target = _target.get();
  if (target == nullptr) {
    _target = {};
    _retryingSwing = false;
    return;
  }
  // While a spell waits for its place the hero holds its swing; while it
  // consumes a soul too, as the world ends the channel at any blow.
  if (_pendingLaunch || consumingSoul()) return;
  const std::int64_t distance =
      chebyshevTiles(target->tileX(), target->tileY(), _creature->tileX(), _creature->tileY());
  // A player stays the target only while the hero may fight it: PvP turned
  // off, a party joined or the player gone to another floor lets it go.
  const bool lostPlayer = target->kind() == CreatureKind::remotePlayer &&
                          (!mayTargetPlayer(*target) || !target->alive() || target->floorId() != _creature->floorId());
  if (!retainsTarget(*target) || lostPlayer) {
    // The world is told too, or a summon copying the hero's target would
    // keep fighting what the hero has given up.
    _target = {};
    _cycle.reset();
    sim::SetCombatTargetIntent none;
    none.actorId = kLocalActorId;
    (void)_root.bridge().submitAndApply(none);
    return;
  }
  const std::string kind = attackKind();
  // A shooter attacks from where it stands; a fighter closes in on what it
  // was set on, and keeps after a target that steps away only when the
  // player asked it to follow.
  if (distance > sim::AttackRules::weaponReachTiles(kind)) {
    if (_closingIn || autoFollowOnAttack()) chase(*target);
    return;
  }
  // In reach with a wall between: every blow would be refused, so the hero
  // walks round to where it can strike, shooter or not.
  if (target->kind() == CreatureKind::monster && !canStrikeFromHere(*target)) {
    chase(*target);
    return;
  }
  _closingIn = false;
  if (_swingWait > 0) return;
  // Peaceful ground: the world would answer nothing, so the hero says why
  // instead of swinging at the air.
  if (blowRefusedForSafeGround(*target)) {
    showBanner(kSafeGroundBanner);
    _retryingSwing = false;
    _swingWait = kSafeGroundRetrySeconds;
    return;
  }
  const sim::HeadlessActor* a = _root.solo().hero();
  // Two one-handed blades strike a burst each: the first hand now, the
  // other a moment later, inside the window the world keeps open for it.
  const bool bursts = kind == "melee" && a != nullptr && sim::SwingGate::dualWields(*a);
  const std::int64_t targetId = target->netId();
  const Vector2 aimedAt = target->position();
  const std::vector<sim::SimEvent> events = sendAttack(*target, bursts ? std::string(kFirstHandKind) : kind);
  // Only a world this client runs answers at once; a server's answer comes
  // with a later batch, so its silence says nothing about the swing.
  const bool answersAtOnce = _root.bridge().isSimAuthority();
  const bool refused = answersAtOnce && events.empty();
  if (!_retryingSwing) {
    // Each swing the hero makes shows, landed or not; the quick retries of
    // a refused one do not lunge again.
    _swingSeconds = kSwingSeconds;
    _swingToward = aimedAt - _creature->position();
    // The hero turns to what it strikes or shoots at, south and north too;
    // a hero on the move keeps facing the way it walks.
    if (!_creature->moving()) {
      _creature->faceTowards(signOf(target->tileX() - _creature->tileX()), signOf(target->tileY() - _creature->tileY()));
    }
    playSwingSound(kind);
    // The swing came at its time and touched nothing (the target slipped
    // out of reach, the hero was held): the player sees it missed. A
    // server says so in a later batch (wired in wireRefusals).
    if (refused) showMissOver(targetId);
  }
  _retryingSwing = refused;
  if (bursts && !refused) {
    // Frames of 1/60 s add up to a hair under 0.2 s; waiting one frame more
    // would eat into the short window the world keeps for the other hand.
    _secondBurst.emplace([this, aim = _target] { strikeSecondBurst(aim); }, kSecondBurstDelaySeconds - 1e-6);
  }
  // A swing the world refused (still recovering) is tried again shortly;
  // one that went out waits the hero's whole swing interval, so a server is
  // never asked faster than the hero can swing.
  _swingWait =
      refused || a == nullptr ? kRefusedSwingRetrySeconds : sim::CombatAuthority::_meleeSwingIntervalSeconds(*a);
}

std::vector<sim::SimEvent> Character::sendAttack(const Creature& target, const std::string& kind) {
  // An attack ends the hero's stealth.
  _statuses.breakNightDashOnAttack(dead());
  _statuses.breakStalkOnAttack(dead());
  const std::int64_t targetId = target.netId();
  const Vector2 from = creatureCentre(*_creature);
  std::vector<sim::SimEvent> events;
  const bool player = target.kind() == CreatureKind::remotePlayer;
  const bool shot = kind != "melee" && kind != kFirstHandKind && kind != kSecondHandKind;
  // A shot's hit shows on the monster when the shot gets there.
  if (shot && !player) _manager.holdHits(targetId);
  if (player) {
    sim::AttackActorIntent hit;
    hit.actorId = kLocalActorId;
    hit.targetActorId = target.peerId();
    hit.attackKind = kind;
    events = _root.bridge().submitAndApply(hit);
  } else {
    sim::AttackEntityIntent hit;
    hit.actorId = kLocalActorId;
    hit.entityId = target.netId();
    hit.attackKind = kind;
    events = _root.bridge().submitAndApply(hit);
  }
  ++_attacksSent;
  _sentAttackKinds.push_back(kind);
  if (_sentAttackKinds.size() > kSentKindsKept) _sentAttackKinds.erase(_sentAttackKinds.begin());
  const std::string peer = target.peerId();
  const bool landed = std::any_of(events.begin(), events.end(), [&](const sim::SimEvent& e) {
    if (player) {
      const auto* d = e.as<sim::ActorDamagedEvent>();
      return d != nullptr && d->actorId == peer;
    }
    const auto* d = e.as<sim::EntityDamagedEvent>();
    return d != nullptr && d->entityId == targetId;
  });
  std::vector<CreatureManager::HeldHit> held = shot && !player ? _manager.takeHeldHits(targetId) : std::vector<CreatureManager::HeldHit>{};
  // The shot flies to the target, alive or not: the world has already struck
  // it, and its number and blood show where the shot lands.
  if (landed && shot) {
    if (const auto layer = _projectiles.lock()) {
      CreatureHandle aim = _manager.handle(targetId);
      const auto body = aim.lock();
      const Vector2 to = body ? creatureCentre(*body) : from;
      auto show = [manager = &_manager, targetId, hits = std::move(held)](Vector2, double) {
        for (const CreatureManager::HeldHit& h : hits) manager->presentDamage(targetId, h.amount, h.element, h.crit);
      };
      held.clear();
      if (kind == "wand") {
        layer->flyHit(ProjectileKind::magicMissile, from, to, ProjectileLayer::wandArgb(wandElement()), std::move(show),
                      aim);
      } else {
        layer->flyHit(ProjectileKind::arrow, from, to, 0xFFD8D8D0, std::move(show), aim);
      }
    }
  }
  // With no flight to carry it, a hit shows at once.
  for (const CreatureManager::HeldHit& h : held) _manager.presentDamage(targetId, h.amount, h.element, h.crit);
  return events;
}

engine::Vector2 Character::swingOffset() const {
  if (!(_swingSeconds > 0)) return Vector2(0, 0);
  const double length = _swingToward.length();
  if (!(length > 0)) return Vector2(0, 0);
  // Out and back: furthest halfway through the swing.
  const double t = 1 - _swingSeconds / kSwingSeconds;
  const double reach = kSwingLungePixels * std::sin(t * std::numbers::pi);
  return Vector2(_swingToward.x / length * reach, _swingToward.y / length * reach);
}

void Character::strikeSecondBurst(const CreatureHandle& aim) {
  // The first burst's target only: one gone, dead or out of reach since
  // gets nothing, and a hero that fell meanwhile strikes nothing.
  Creature* target = aim.get();
  if (target == nullptr || !target->alive() || dead()) return;
  const std::int64_t distance =
      chebyshevTiles(target->tileX(), target->tileY(), _creature->tileX(), _creature->tileY());
  if (distance > sim::AttackRules::weaponReachTiles("melee")) return;
  (void)sendAttack(*target, std::string(kSecondHandKind));
}

bool Character::pickupGroundLoot(const GroundItemView& item) {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead()) return false;
  if (chebyshevTiles(item.tileX, item.tileY, _creature->tileX(), _creature->tileY()) > 1) {
    showBanner(kTooFarAwayBanner);
    return false;
  }
  if (item.reservedFor && !item.reservedFor->empty() && *item.reservedFor != a->id && *item.reservedFor != a->name) {
    showBanner(kDroppedForAnotherBanner);
    return false;
  }
  if (!item.isCurrency && !isCoinItemClass(item.itemClassId)) {
    const bool full = static_cast<std::int64_t>(a->inventory.size()) >= _root.solo().world().bagCapacity(*a);
    const bool merges =
        sim::headlessStackableItem(item.itemClassId) &&
        std::any_of(a->inventory.begin(), a->inventory.end(),
                    [&](const sim::HeadlessInventoryEntry& row) { return row.itemClassId == item.itemClassId; });
    if (full && !merges) {
      showBanner(kInventoryFullBanner);
      return false;
    }
  }
  (void)_root.bridge().submitAndApply(sim::PickupLootIntent{kLocalActorId, item.tileX, item.tileY, item.lootKey});
  ++_pickupsSent;
  return true;
}

void Character::pickUpAt(std::int64_t x, std::int64_t y) {
  // Copy the items: a pickup's events change the projection.
  std::vector<GroundItemView> items;
  for (const GroundItemView* item : _loot.at(_root.floorId(), x, y)) {
    if (items.size() < kMaxPickupsPerStep) items.push_back(*item);
  }
  for (const GroundItemView& item : items) (void)pickupGroundLoot(item);
}

void Character::pickUpWhereStepsEnded() {
  if (_steps.empty()) return;
  // Every step but the newest has ended; the newest once the hero stands.
  const std::size_t ended = _creature->moving() ? _steps.size() - 1 : _steps.size();
  if (ended == 0) return;
  const std::vector<std::pair<std::int64_t, std::int64_t>> done(_steps.begin(),
                                                                _steps.begin() + static_cast<std::ptrdiff_t>(ended));
  _steps.erase(_steps.begin(), _steps.begin() + static_cast<std::ptrdiff_t>(ended));
  for (const auto& [x, y] : done) {
    if (!dead()) pickUpAt(x, y);
  }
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
  if (!_spellsToBind.empty()) bindUnlockedSpells();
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
    attackLoop(dt);
    // What a tap walked to is used once the walk has ended, arrived or not
    // (the world refuses from too far and says so).
    if (_pending && !_creature->moving() && !_root.walkingRoute() && _root.solo().heroReadyToStep()) {
      runPendingInteraction();
    }
    tickSpellChannel(dt);
    tickFollowPeer(dt);
    unstickFromRemotePlayers();
    pickUpWhereStepsEnded();
  }
}

void HeroBuffPainter::paintUnder(engine::Canvas& canvas, const HeroStatuses& s, Vector2 tile) {
  const Vector2 feet = tile + Vector2(kTileSize / 2, kTileSize - 2);
  if (s.lightRadius() > HeroStatuses::kBaseLightRadius && s.lightGlowLevel() > 0) {
    // The great light: a soft pool around the hero, wider than its own light.
    engine::Paint glow;
    glow.isAntiAlias = true;
    const engine::Color light = engine::Color::fromArgb32(s.lightColor());
    for (int ring = 3; ring >= 1; --ring) {
      glow.color = light.withAlpha(0.05 * s.lightGlowLevel());
      canvas.drawCircle(feet, s.lightRadius() * kTileSize * ring / 3, glow);
    }
  }
  if (s.bloodAuraRemainingSeconds() > 0 && s.bloodAuraRadiusTiles() > 0) {
    // The square the aura reaches, flushing at each pulse.
    const double half = (static_cast<double>(s.bloodAuraRadiusTiles()) + 0.5) * kTileSize;
    const Vector2 c = tile + Vector2(kTileSize / 2, kTileSize / 2);
    const engine::Rect square = engine::Rect::fromLTWH(c.x - half, c.y - half, half * 2, half * 2);
    engine::Paint area;
    area.isAntiAlias = false;
    const double flush = std::fmod(s.bloodAuraRemainingSeconds(), 1.0);
    area.color = engine::Color::fromArgb32(kBloodAuraArgb).withAlpha(0.08 + 0.1 * flush);
    canvas.drawRect(square, area);
    area.style = engine::PaintingStyle::stroke;
    area.strokeWidth = 1;
    area.color = engine::Color::fromArgb32(kBloodAuraArgb).withAlpha(0.6);
    canvas.drawRect(square, area);
  }
  if (s.finalTrapActive()) {
    engine::Paint trap;
    trap.isAntiAlias = true;
    trap.style = engine::PaintingStyle::stroke;
    trap.strokeWidth = 1;
    trap.color = engine::Color::fromArgb32(kFinalTrapArgb);
    canvas.drawCircle(feet, 6, trap);
    canvas.drawLine(feet + Vector2(-4, -4), feet + Vector2(4, 4), trap);
    canvas.drawLine(feet + Vector2(4, -4), feet + Vector2(-4, 4), trap);
  }
}

void HeroBuffPainter::paintOver(engine::Canvas& canvas, const HeroStatuses& s, Vector2 tile, double opacity) {
  const Vector2 body = tile + Vector2(kTileSize / 2, 0);
  engine::Paint ring;
  ring.isAntiAlias = true;
  ring.style = engine::PaintingStyle::stroke;
  if (s.magicShieldActive()) {
    ring.strokeWidth = 1.2;
    ring.color = engine::Color::fromArgb32(kMagicShieldArgb).withAlpha(0.7 * std::max(opacity, 0.3));
    canvas.drawCircle(body, 13, ring);
  }
  if (s.denyDeathActive()) {
    ring.strokeWidth = 1 + 2 * s.denyDeathClimateIntensity();
    ring.color = engine::Color::fromArgb32(kDenyDeathArgb).withAlpha(0.5 + 0.4 * s.denyDeathClimateIntensity());
    canvas.drawCircle(body, 15, ring);
  }
  if (s.hasteSpellId()) {
    // Speed lines trail the body.
    engine::Paint lines;
    lines.isAntiAlias = true;
    lines.strokeWidth = 0.8;
    lines.color = engine::Color::fromArgb32(kHasteArgb).withAlpha(0.7 * std::max(opacity, 0.3));
    for (const double y : {-6.0, 0.0, 6.0}) {
      canvas.drawLine(tile + Vector2(-5, y), tile + Vector2(-1, y), lines);
    }
  }
  if (s.shadowStepRemainingSeconds() > 0) {
    engine::Paint wisp;
    wisp.isAntiAlias = true;
    wisp.color = engine::Color::fromArgb32(kShadowStepArgb)
                     .withAlpha(0.5 * s.shadowStepRemainingSeconds() / HeroStatuses::kShadowStepSeconds);
    canvas.drawCircle(tile + Vector2(3, 12), 2.5, wisp);
    canvas.drawCircle(tile + Vector2(13, 10), 2, wisp);
  }
  if (s.perseveranceActive()) {
    engine::Paint plus;
    plus.isAntiAlias = false;
    plus.color = engine::Color::fromArgb32(kPerseveranceArgb);
    canvas.drawRect(engine::Rect::fromLTWH(tile.x + 13, tile.y - 14, 1, 3), plus);
    canvas.drawRect(engine::Rect::fromLTWH(tile.x + 12, tile.y - 13, 3, 1), plus);
  }
}

HeroSprite::HeroSprite(const Character& hero, std::shared_ptr<CharacterSheets> sheets)
    : _hero(hero), _sheets(std::move(sheets)) {
  if (_sheets) _sheets->load();
  (void)engine::Quarry::images().load(kCorpseImage);
}

void HeroSprite::setSheets(std::shared_ptr<CharacterSheets> sheets) {
  _sheets = std::move(sheets);
  if (_sheets) _sheets->load();
}

void HeroSprite::setAppearance(sim::CharacterPieceAppearance appearance) {
  _appearance = std::move(appearance);
  _loadedArmor = {};
}

void HeroSprite::followArmor() {
  if (!_appearance) return;
  ArmorLayerSet worn = _hero.armorLayers();
  if (worn == _loadedArmor) return;
  // Stored before the load so a look that cannot be made is not retried
  // every frame; the next change of armour tries again.
  _loadedArmor = std::move(worn);
  // Without armour the chosen look shows as it was made; the ragdoll body
  // appears only to carry worn pieces.
  auto sheets = _loadedArmor.isEmpty() ? CharacterSheets::forAppearance(*_appearance)
                                       : LayeredCharacterSheets::load(*_appearance, _loadedArmor);
  if (sheets) setSheets(std::move(sheets));
}

void HeroSprite::paintChannels(engine::Canvas& canvas) const {
  const Creature& c = _hero.creature();
  const Vector2 body = c.position() + Vector2(kTileSize / 2, -kTileSize / 2);
  if (const SpellChannel& channel = _hero.spellChannel(); channel.running()) {
    if (const Creature* fallen = _hero.channelTargetCreature()) {
      ReviveChannelPainter::paint(canvas, fallen->position(), channel.progress());
    }
  }
  _hero.leechSparkles().paint(canvas, body);
}

double HeroSprite::stageY() const {
  const double feet = _hero.creature().feetY();
  if (_hero.creature().alive()) return feet;
  // A fallen body lies under whoever stands on its row: first of its row.
  const std::int32_t row = ActorStage::rowOfFeet(feet);
  if (row == std::numeric_limits<std::int32_t>::max()) return feet;
  return static_cast<double>(row) * kTileSize + 1e-3;
}

std::vector<FloorReticle> Character::floorReticles() const {
  std::vector<FloorReticle> out;
  // Each reticle is a frame on its creature's tile, in the row its feet
  // stand in, so it and whatever stands before it cover the frame.
  const auto frame = [&out](const Creature& c, std::uint32_t argb) {
    engine::Paint ring;
    ring.isAntiAlias = false;
    ring.style = engine::PaintingStyle::stroke;
    ring.strokeWidth = 1.5;
    ring.color = engine::Color::fromArgb32(argb);
    out.push_back(FloorReticle{.rect = engine::Rect::fromLTWH(c.position().x + 0.75, c.position().y + 0.75, 14.5, 14.5),
                               .paintRow = ActorStage::rowOfFeet(c.feetY()),
                               .paint = ring});
  };
  if (const Creature* t = target()) frame(*t, 0xFFFF0000);
  if (const Creature* f = followPeer()) frame(*f, kFollowReticleArgb);
  return out;
}

Creature* Character::followPeer() const {
  Creature* peer = _followPeer.get();
  // A player on another floor than the one shown is not followed there.
  if (peer == nullptr || peer->floorId() != _creature->floorId()) return nullptr;
  return peer;
}

void Character::toggleFollowNearestPeer() {
  if (dead()) return;
  const Creature* nearest = nullptr;
  double best = 0;
  const Vector2 here = _creature->position();
  for (const auto& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::remotePlayer || !c->alive() || c->floorId() != _creature->floorId()) continue;
    const Vector2 d = c->position() - here;
    const double squared = d.x * d.x + d.y * d.y;
    if (nearest == nullptr || squared < best) {
      nearest = c.get();
      best = squared;
    }
  }
  if (nearest == nullptr || nearest == followPeer()) {
    clearFollowPeer();
    return;
  }
  startFollowPeer(_manager.handle(nearest->netId()));
}

void Character::startFollowPeer(CreatureHandle peer) {
  if (dead() || peer.get() == nullptr) return;
  _followPeer = std::move(peer);
  _followRepath = 0;
  pathTowardFollowPeer();
}

void Character::stopAutoActions() {
  clearFollowPeer();
  _pending.reset();
  _channel.cancel();
}

void Character::walkedByHand() {
  stopAutoActions();
  _closingIn = false;
  if (_target.get() != nullptr && autoFollowOnAttack() && _root.hooks().setAutoFollowOnAttack) {
    _root.hooks().setAutoFollowOnAttack(false);
  }
}

bool Character::autoFollowOnAttack() const {
  return _root.hooks().autoFollowOnAttack && _root.hooks().autoFollowOnAttack();
}

std::optional<std::string> Character::reviveTarget() const {
  const sim::HeadlessActor* self = _root.solo().hero();
  if (self == nullptr || dead()) return std::nullopt;
  if (const Creature* t = _target.get()) {
    // The hero itself is no one to revive while it stands.
    if (const auto id = reviveTargetActorIdFrom(*t, self->id); id && *id != self->id && reviveTargetValid(*id)) {
      return id;
    }
  }
  std::optional<std::string> best;
  std::int64_t bestDistance = INT64_MAX;
  _root.solo().world().actors.forEach([&](const std::string& id, const std::unique_ptr<sim::HeadlessActor>& a) {
    if (id == self->id || id == kLocalActorId || a == nullptr || !reviveTargetValid(id)) return;
    const std::int64_t d = chebyshevTiles(a->tileX(), a->tileY(), self->tileX(), self->tileY());
    if (d < bestDistance) {
      best = id;
      bestDistance = d;
    }
  });
  return best;
}

bool Character::reviveTargetValid(const std::string& actorId) const {
  if (actorId.empty()) return false;
  // A server's copy of another player may lag its fall or its rising: the
  // server judges, and the channel holds while the player is known.
  if (!_root.bridge().isSimAuthority()) return true;
  const sim::HeadlessActor* self = _root.solo().hero();
  const sim::HeadlessActor* a = _root.solo().world().actorState(actorId);
  if (self == nullptr || a == nullptr || a == self || a->hp > 0 || a->floorId != self->floorId) return false;
  const sim::SpellDef* def = sim::Spells::def(kReviveSpellId);
  const std::int64_t range = def != nullptr && def->range > 0 ? def->range : 7;
  return chebyshevTiles(a->tileX(), a->tileY(), self->tileX(), self->tileY()) <= range;
}

bool Character::startReviveChannel(std::string targetActorId) {
  if (dead() || inFlight() || !reviveTargetValid(targetActorId)) return false;
  const sim::SpellDef* def = sim::Spells::def(kReviveSpellId);
  const double seconds = def != nullptr ? def->buffDurationSeconds : 0;
  if (!(seconds > 0)) return false;
  _channel.start(kReviveSpellId, std::move(targetActorId), seconds);
  return _channel.running();
}

void Character::tickSpellChannel(double dt) {
  if (!_channel.running()) return;
  const std::string who = _channel.targetActorId();
  const std::int64_t spellId = _channel.spellId();
  const bool still = !dead() && !_creature->statuses().isStunned() && !_creature->moving() && !_root.walkingRoute();
  if (_channel.tick(dt, still, reviveTargetValid(who)) != SpellChannel::Step::completed) return;
  sim::CastSpellIntent cast;
  cast.actorId = kLocalActorId;
  cast.spellId = spellId;
  cast.targetActorId = who;
  (void)_root.bridge().submitAndApply(cast);
}

Creature* Character::peerCreature(const std::string& actorId) const {
  for (const auto& c : _manager.creatures()) {
    if (c->kind() == CreatureKind::remotePlayer && c->peerId() == actorId) return c.get();
  }
  return nullptr;
}

void Character::followChannelBeams() {
  const auto netIdOf = [](const Creature* c) -> std::int64_t { return c != nullptr ? c->netId() : 0; };
  const std::int64_t drained = netIdOf(lifeDrainTarget());
  if (drained != 0 && drained != _drainBeamFor) {
    _root.spellPlayback().playBodyEffect(std::make_shared<LifeDrainEffect>(
        CreatureHandle(_creature), _manager.handle(drained), [this, drained] {
          const Creature* now = lifeDrainTarget();
          return now != nullptr && now->netId() == drained;
        }));
  }
  _drainBeamFor = drained;
  const std::int64_t soul = netIdOf(consumeSoulVictim());
  if (soul != 0 && soul != _soulBeamFor) {
    _root.spellPlayback().playBodyEffect(std::make_shared<LifeDrainEffect>(
        CreatureHandle(_creature), _manager.handle(soul),
        [this, soul] {
          const Creature* now = consumeSoulVictim();
          return now != nullptr && now->netId() == soul;
        },
        true));
  }
  _soulBeamFor = soul;
  const std::int64_t fallen = _channel.spellId() == kReviveSpellId ? netIdOf(channelTargetCreature()) : 0;
  if (fallen != 0 && fallen != _reviveBeamFor) {
    _root.spellPlayback().playBodyEffect(std::make_shared<ReviveChannelEffect>(
        CreatureHandle(_creature), _manager.handle(fallen), [this, fallen] {
          const Creature* now = _channel.spellId() == kReviveSpellId ? channelTargetCreature() : nullptr;
          return now != nullptr && now->netId() == fallen && !now->alive();
        }));
  }
  _reviveBeamFor = fallen;
}

Creature* Character::lifeDrainTarget() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead() || !(a->lifeDrainChannelSeconds > 0)) return nullptr;
  if (a->lifeDrainTargetEntityId) return _manager.find(*a->lifeDrainTargetEntityId);
  return a->lifeDrainTargetActorId ? peerCreature(*a->lifeDrainTargetActorId) : nullptr;
}

std::function<std::optional<Vector2>()> Character::centreGetter() const {
  const std::weak_ptr<Creature> body = _creature;
  return [body]() -> std::optional<Vector2> {
    const std::shared_ptr<Creature> c = body.lock();
    if (c == nullptr) return std::nullopt;
    return c->position() + Vector2(kTileSize / 2, kTileSize / 2);
  };
}

DrainState Character::drainState() const {
  return DrainState{.drainingLife = !_root.bridge().isSimAuthority() || lifeDrainTarget() != nullptr,
                    .consumingSoul = consumingSoul(),
                    .bloodAuraSeconds = _statuses.bloodAuraRemainingSeconds(),
                    .extraction = _statuses.extractionActive()};
}

void Character::noteDrainHit(const std::string& sourceActorId, const std::string& element,
                             std::optional<std::int64_t> spellId, std::optional<Vector2> struck) {
  if (dead() || !_root.bridge().isLocalActor(sourceActorId)) return;
  (void)DrainPresentation::noteHit(sourceActorId, drainState(), element, spellId, struck, centreGetter());
}

Creature* Character::channelTargetCreature() const {
  return _channel.running() ? peerCreature(_channel.targetActorId()) : nullptr;
}

Creature* Character::consumeSoulVictim() const {
  const sim::HeadlessActor* a = _root.solo().hero();
  if (a == nullptr || dead() || !(a->consumeSoulChannelSeconds > 0) || !a->consumeSoulTargetEntityId) return nullptr;
  return _manager.find(*a->consumeSoulTargetEntityId);
}

bool Character::consumingSoul() const {
  if (dead()) return false;
  if (_root.bridge().isSimAuthority()) {
    const sim::HeadlessActor* a = _root.solo().hero();
    return a != nullptr && a->consumeSoulTargetEntityId.has_value();
  }
  const SoulBondLayer* bonds = _root.spellPlayback().soulBonds();
  if (bonds == nullptr) return false;
  return std::any_of(bonds->bonds().begin(), bonds->bonds().end(),
                     [this](const SoulBondLayer::Bond& b) { return _root.bridge().isLocalActor(b.casterId); });
}

void Character::stopConsumingSoul() {
  // A consume soul at no victim is the world's word for letting the soul go.
  sim::CastSpellIntent release;
  release.actorId = kLocalActorId;
  release.spellId = kConsumeSoulSpellId;
  (void)_root.bridge().submitAndApply(release);
  // Online the bond stands until the server's answer; a press before it
  // came would ask again, so the hero's bond goes at once.
  if (SoulBondLayer* bonds = _root.spellPlayback().soulBonds(); bonds != nullptr && !_root.bridge().isSimAuthority()) {
    std::vector<std::string> own;
    for (const SoulBondLayer::Bond& b : bonds->bonds()) {
      if (_root.bridge().isLocalActor(b.casterId)) own.push_back(b.casterId);
    }
    for (const std::string& id : own) bonds->ended(id);
  }
}

bool Character::tapObject(std::int64_t tileX, std::int64_t tileY) {
  if (dead() || inFlight()) return false;
  const std::int64_t floor = _root.floorId();
  const TapTarget tapped = resolveTapTarget(_root.solo().world(), floor, tileX, tileY);
  switch (tapped.kind) {
    case TapTargetKind::ground:
      return false;
    case TapTargetKind::door:
      // The walk opens the door on its way; nothing is left to do there.
      _pending.reset();
      if (!_root.walkTo(tapped.x, tapped.y, true)) (void)_root.walkTo(tapped.x, tapped.y, false);
      return true;
    case TapTargetKind::sign:
      break;
    case TapTargetKind::stash:
    case TapTargetKind::offerAltar:
    case TapTargetKind::summonAltar:
    case TapTargetKind::holyForge:
      _pending = tapped;
      _pendingFloor = floor;
      // A chest, an altar or the forge is used from beside it; walking
      // does nothing when the hero stands there already.
      (void)_root.walkTo(tapped.x, tapped.y, false);
      return true;
  }
  const std::vector<sim::MapSign>* signs = _root.solo().world().signsByFloor.get(floor);
  const auto sign = std::find_if(signs->begin(), signs->end(),
                                 [&](const sim::MapSign& s) { return s.x == tapped.x && s.y == tapped.y; });
  _pending = tapped;
  _pendingFloor = floor;
  if (sim::SignFacingRules::isPlayerAdjacent(_creature->tileX(), _creature->tileY(), tileX, tileY)) {
    runPendingInteraction();
    return true;
  }
  // Signs are read from the tile they face.
  std::int64_t frontX = tileX, frontY = tileY;
  switch (sign->facing) {
    case sim::SignFacing::north:
      --frontY;
      break;
    case sim::SignFacing::south:
      ++frontY;
      break;
    case sim::SignFacing::east:
      ++frontX;
      break;
    case sim::SignFacing::west:
      --frontX;
      break;
  }
  // With no way there the sign is still asked for; the world refuses it
  // from too far and says so.
  if (!_root.walkTo(frontX, frontY)) runPendingInteraction();
  return true;
}

void Character::runPendingInteraction() {
  if (!_pending) return;
  const TapTarget used = *_pending;
  const std::int64_t floor = _pendingFloor;
  _pending.reset();
  // The floor changed on the way: what was tapped is not here.
  if (floor != _root.floorId()) return;
  const sim::HeadlessDungeonState& world = _root.solo().world();
  switch (used.kind) {
    case TapTargetKind::sign:
      (void)_root.bridge().submitAndApply(sim::ReadSignIntent{kLocalActorId, floor, used.x, used.y});
      return;
    case TapTargetKind::stash: {
      sim::OpenStashIntent open;
      open.actorId = kLocalActorId;
      open.floorId = floor;
      open.tileX = used.x;
      open.tileY = used.y;
      (void)_root.bridge().submitAndApply(open);
      if (_panels.openStash) _panels.openStash(floor, used.x, used.y);
      return;
    }
    case TapTargetKind::offerAltar: {
      const sim::OfferAltair* altar = offerAltarAt(world, floor, used.x, used.y);
      if (altar == nullptr) return;
      // The panel asks a key-only altar at once itself, and shows its answer.
      if (_panels.openOfferAltar) {
        _panels.openOfferAltar(*altar);
        return;
      }
      // An altar that only asks to see a key takes nothing: it is asked at once.
      if (altar->isKeyOnly()) {
        (void)_root.bridge().submitAndApply(sim::OfferAltairIntent{kLocalActorId, used.x, used.y, {}});
        return;
      }
      if (const auto rows = bagRowsOffering(bagView(), altar->itemIds)) {
        // Without a panel to choose from, the bag's first rows of what the
        // altar asks are offered; the world checks the keys it also asks.
        (void)_root.bridge().submitAndApply(sim::OfferAltairIntent{kLocalActorId, used.x, used.y, *rows});
      } else {
        showBanner("Offer " + altarItemNames(altar->itemIds, altar->keyItemIds));
      }
      return;
    }
    case TapTargetKind::summonAltar: {
      const sim::SummonAltair* altar = summonAltarAt(world, floor, used.x, used.y);
      if (altar == nullptr) return;
      if (_panels.openSummonAltar) {
        _panels.openSummonAltar(*altar);
      } else if (const auto rows = bagRowsOffering(bagView(), altar->itemIds)) {
        sim::SummonAltairIntent summon;
        summon.actorId = kLocalActorId;
        summon.tileX = used.x;
        summon.tileY = used.y;
        summon.inventoryIndices = *rows;
        (void)_root.bridge().submitAndApply(summon);
      } else {
        showBanner("Offer " + altarItemNames(altar->itemIds, {}));
      }
      return;
    }
    case TapTargetKind::holyForge:
      if (!tryOpenHolyForgeIfNear() && nearHolyForge(floor, _creature->tileX(), _creature->tileY())) {
        showBanner("The Holy Forge");
      }
      return;
    case TapTargetKind::door:
    case TapTargetKind::ground:
      return;
  }
}

std::vector<HeadlessInventoryEntryView> Character::bagView() const {
  std::vector<HeadlessInventoryEntryView> bag;
  if (const sim::HeadlessActor* a = _root.solo().hero()) {
    for (const sim::HeadlessInventoryEntry& e : a->inventory) bag.push_back({e.itemClassId, e.count});
  }
  return bag;
}

bool Character::tryOpenHolyForgeIfNear() {
  if (!_panels.openHolyForge || dead()) return false;
  if (!nearHolyForge(_root.floorId(), _creature->tileX(), _creature->tileY())) return false;
  _panels.openHolyForge();
  return true;
}

void Character::setJoystickDirection(int dx, int dy) {
  if (dead() || inFlight()) {
    _root.setJoystickDirection(0, 0);
    return;
  }
  if (dx != 0 || dy != 0) walkedByHand();
  _root.setJoystickDirection(dx, dy);
}

void Character::stopHeldWalk() {
  _root.setJoystickDirection(0, 0);
}

void Character::startHop(std::optional<double> slamRadiusPixels) {
  std::function<void()> landed;
  if (slamRadiusPixels) {
    // The burst is drawn where the hero comes down, taken at landing.
    landed = [this, radius = *slamRadiusPixels] {
      flashDisc(creatureCentre(*_creature), radius, kGroundSlamBurstArgb);
      _root.impactFeedback().groundSlam();
    };
  }
  _flight.startHop(_creature->position(), std::move(landed));
}

void Character::flashDisc(Vector2 centre, double radiusPixels, std::uint32_t argb) {
  const auto layer = _projectiles.lock();
  if (!layer) return;
  // Two half-disc wedges back to back make the whole disc.
  layer->launchCone(centre, Vector2(1, 0), radiusPixels, std::numbers::pi / 2, argb);
  layer->launchCone(centre, Vector2(-1, 0), radiusPixels, std::numbers::pi / 2, argb);
}

void Character::startLeap(std::int64_t toTileX, std::int64_t toTileY, std::optional<std::int64_t> aimTileX) {
  // Off from the tile the hero stands on (a leap still in the air gives
  // the tile under its arc), not from a glide's midpoint.
  const std::int64_t fromTileX = _creature->tileX();
  const std::int64_t fromTileY = _creature->tileY();
  const Vector2 from(static_cast<double>(fromTileX) * kTileSize, static_cast<double>(fromTileY) * kTileSize);
  const Vector2 to(static_cast<double>(toTileX) * kTileSize, static_cast<double>(toTileY) * kTileSize);
  // The hero faces along x toward what it leaps at; without a target it
  // keeps the way it faced.
  if (aimTileX) {
    if (const int sx = signOf(*aimTileX - fromTileX); sx != 0) _creature->faceTowards(sx, 0);
  }
  _creature->snapTo(from);
  _flight.startLeap(from, to);
}

void Character::tickFlight(double dt) {
  if (_pullSlide) {
    if (const auto at = _pullSlide->update(dt, dead())) _creature->snapTo(*at);
    if (_pullSlide->done()) _pullSlide.reset();
  }
  if (!_flight.active()) return;
  _flight.tick(dt, dead());
  if (const auto at = _flight.position()) _creature->snapTo(*at);
}

void Character::clearFollowPeer() {
  _followPeer = {};
  _followRepath = 0;
}

void Character::pathTowardFollowPeer() {
  const Creature* peer = followPeer();
  if (peer == nullptr) return;
  _followRepath = kFollowRepathSeconds;
  // Already beside the player: the hero stays where it is.
  const std::int64_t apart = chebyshevTiles(peer->tileX(), peer->tileY(), _creature->tileX(), _creature->tileY());
  if (apart == 1) return;
  // The free neighbour of the player nearest the hero; the player's own
  // tile is never the goal.
  std::vector<std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>> goals;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::int64_t x = peer->tileX() + dx;
      const std::int64_t y = peer->tileY() + dy;
      goals.push_back({chebyshevTiles(x, y, _creature->tileX(), _creature->tileY()), {x, y}});
    }
  }
  std::stable_sort(goals.begin(), goals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [distance, tile] : goals) {
    if (_root.walkTo(tile.first, tile.second)) return;
  }
}

void Character::tickFollowPeer(double dt) {
  if (_followPeer.netId() == 0 && _followPeer.expired()) return;
  const Creature* peer = followPeer();
  if (peer == nullptr || !peer->alive()) {
    clearFollowPeer();
    return;
  }
  // A stunned follower stands; following goes on once the stun ends.
  if (_creature->statuses().isStunned()) return;
  _followRepath -= dt;
  if (_followRepath > 0 || _creature->moving() || _root.walkingRoute()) return;
  const std::int64_t adx = std::abs(peer->tileX() - _creature->tileX());
  const std::int64_t ady = std::abs(peer->tileY() - _creature->tileY());
  if (adx <= 1 && ady <= 1 && (adx != 0 || ady != 0)) return;
  if (adx == 0 && ady == 0) {
    (void)stepOffTile(peer->tileX(), peer->tileY());
    _followRepath = kFollowRepathSeconds;
    return;
  }
  pathTowardFollowPeer();
}

bool Character::stepOffTile(std::int64_t tileX, std::int64_t tileY) {
  if (!_root.solo().heroReadyToStep()) return false;
  static constexpr std::pair<int, int> kOffsets[] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                                     {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (const auto& [dx, dy] : kOffsets) {
    // The world refuses a step onto a blocked tile; the next offset is tried.
    if (tileX == _creature->tileX() && tileY == _creature->tileY() && _root.step(dx, dy)) return true;
  }
  return false;
}

void Character::unstickFromRemotePlayers() {
  if (dead() || _creature->moving() || _root.walkingRoute()) return;
  for (const auto& c : _manager.creatures()) {
    if (c->kind() != CreatureKind::remotePlayer || !c->alive() || c->floorId() != _creature->floorId()) continue;
    if (c->tileX() == _creature->tileX() && c->tileY() == _creature->tileY()) {
      (void)stepOffTile(c->tileX(), c->tileY());
      return;
    }
  }
}

std::optional<engine::Rect> HeroSprite::bodyRect() const {
  const Creature& c = _hero.creature();
  if (!c.alive()) return std::nullopt;
  return engine::Rect::fromLTWH(c.position().x, c.feetY() - 32, 16, 32);
}

bool HeroSprite::showsCorpse(std::int64_t floorId, std::int64_t hp, bool inActiveMatch) {
  return CreatureSprite::showsPlayerCorpse(floorId, hp, inActiveMatch);
}

void HeroSprite::paintBodyGlow(engine::Canvas& canvas, Vector2 topLeft, int walkFrame, int viewRow, bool mirror,
                               std::int64_t level) const {
  // The figure's own pixels are the glow's mask: every sheet of this frame,
  // laid as the body is.
  QImage body(kSheetFrameWidth, kSheetFrameHeight, QImage::Format_ARGB32_Premultiplied);
  body.fill(Qt::transparent);
  {
    QPainter painter(&body);
    const int f = pieceFrameFor(walkFrame, 9, _sheets->frameCount());
    if (mirror) {
      painter.translate(kSheetFrameWidth, 0);
      painter.scale(-1, 1);
    }
    for (const std::shared_ptr<engine::Image>& image : _sheets->images()) {
      const auto* qt = dynamic_cast<const engine::QtImage*>(image.get());
      if (qt == nullptr) continue;
      const int row = qt->height() >= kSheetFrameHeight * 3 ? viewRow : 0;
      painter.drawImage(QPoint(0, 0), qt->image(),
                        QRect(f * kSheetFrameWidth, row * kSheetFrameHeight, kSheetFrameWidth, kSheetFrameHeight));
    }
  }
  QImage glow(kSheetFrameWidth, kSheetFrameHeight, QImage::Format_ARGB32_Premultiplied);
  glow.fill(Qt::transparent);
  {
    QPainter painter(&glow);
    UpgradeGlowPainter::paintWeaponWithGlow(painter, QRectF(0, 0, kSheetFrameWidth, kSheetFrameHeight), level, body,
                                            _hero.clockSeconds(), std::nullopt, true);
  }
  const engine::QtImage glowImage(glow);
  engine::Paint plain;
  plain.isAntiAlias = false;
  canvas.drawImageRect(glowImage, engine::Rect::fromLTWH(0, 0, kSheetFrameWidth, kSheetFrameHeight),
                       engine::Rect::fromLTWH(topLeft.x, topLeft.y, kSheetFrameWidth, kSheetFrameHeight), plain);
}

void HeroSprite::render(engine::Canvas& canvas) {
  followArmor();
  const Creature& c = _hero.creature();
  const Vector2 p = c.position();
  engine::Paint paint;
  paint.isAntiAlias = false;
  if (!c.alive()) {
    if (!showsCorpse(_hero.shownFloorId(), c.hp(), _hero.inArenaMatch())) return;
    if (auto corpse = engine::Quarry::images().fromCache(kCorpseImage)) {
      canvas.drawImageRect(*corpse, corpse->getBoundingRect(), engine::Rect::fromLTWH(p.x, p.y, kTileSize, kTileSize),
                           paint);
    } else {
      paint.color = engine::Color::fromArgb32(0xFF7A1C1C);
      canvas.drawRect(engine::Rect::fromLTWH(p.x + 2, p.y + 8, 12, 5), paint);
    }
    return;
  }
  // A hop or leap raises the whole figure by its arc's height.
  engine::CanvasSave lifted(canvas);
  if (const double lift = _hero.flight().height(); lift > 0) canvas.translate(0, -lift);
  // A swing lunges the whole figure, weapons and all, toward what it strikes.
  if (const Vector2 lunge = _hero.swingOffset(); lunge.x != 0 || lunge.y != 0) canvas.translate(lunge.x, lunge.y);
  // The second hand's weapon behind the body, the main hand's in front; a
  // body seen from the back covers both.
  const SheetView view = sheetViewFor(c.directionX(), c.directionY());
  const int frame = c.walkFrame(9);
  const bool mirror = view == SheetView::side && c.faceLeft();
  const auto drawHeld = [&](std::int64_t slot) {
    const std::optional<std::int64_t> item = _hero.heldItem(slot);
    if (!item || _sheets == nullptr || !_sheets->ready()) return;
    (void)HeldItemDrawing::paint(canvas, Vector2(p.x, p.y - 16), mirror, frame,
                                 HeldItemLook{.itemClassId = *item,
                                              .unique = _hero.uniqueInSlot(slot),
                                              .enhanceLevel = _hero.root().visibleEnhanceLevel(_hero.enhanceLevel(slot)),
                                              .wandElement = _hero.wandInfusion(slot)},
                                 slot == kSecondHandSlot, _hero.clockSeconds());
  };
  const HeroStatuses& st = _hero.statuses();
  // Held weapons vanish with the body in stealth.
  const bool showHeld = c.opacity() >= 1;
  HeroBuffPainter::paintUnder(canvas, st, p);
  if (showHeld) {
    // What the gear and the temper show, under the body, in its 16 x 32 box.
    engine::CanvasSave underlay(canvas);
    canvas.translate(p.x, p.y - kTileSize);
    if (_hero.wearsUniqueArmor()) UniqueArmorAuraEffect::paint(canvas, kTileSize, 2 * kTileSize, _hero.clockSeconds());
    const Character::AxeRage rage = _hero.axeRage();
    RageAuraEffect::paint(canvas, kTileSize, 2 * kTileSize, rage.maximum, _hero.clockSeconds(), rage.current);
  }
  if (showHeld) drawHeld(kSecondHandSlot);
  if (showHeld && view == SheetView::back) drawHeld(kMainHandSlot);
  CreatureLook look;
  look.sheets = _sheets;
  if (_sheets) {
    CreatureSprite::paintCreature(
        canvas, c, look,
        st.stoneSkinActive() ? std::optional<std::uint32_t>(HeroBuffPainter::kStoneSkinTint) : std::nullopt);
  }
  // The body armour's temper glows over the whole figure, as a held
  // weapon's does over the weapon.
  if (const std::int64_t bodyLevel = _hero.root().visibleEnhanceLevel(_hero.enhanceLevel(kBodyArmourSlot));
      showHeld && sim::WeaponUpgradeGlow::showsGlow(bodyLevel) && _sheets != nullptr && _sheets->ready()) {
    paintBodyGlow(canvas, Vector2(p.x, p.y - kTileSize), frame, static_cast<int>(view), mirror, bodyLevel);
  }
  if (const std::int64_t setLevel = _hero.root().visibleEnhanceLevel(_hero.fullSetEnhanceLevel()); setLevel >= 1 && showHeld) {
    // The aura of a fully enhanced set rings the figure, over its body and
    // the armour it wears.
    QImage aura(kAuraSize, kAuraSize, QImage::Format_ARGB32_Premultiplied);
    aura.fill(Qt::transparent);
    {
      QPainter painter(&aura);
      painter.setRenderHint(QPainter::Antialiasing, true);
      UpgradeGlowPainter::paintFullSetAura(painter, QRectF((kAuraSize - 16) / 2.0, (kAuraSize - 32) / 2.0, 16, 32),
                                           setLevel, _hero.clockSeconds());
    }
    const engine::QtImage auraImage(aura);
    engine::Paint plain;
    canvas.drawImageRect(auraImage, engine::Rect::fromLTWH(0, 0, kAuraSize, kAuraSize),
                         engine::Rect::fromLTWH(p.x + 8 - kAuraSize / 2.0, p.y - kAuraSize / 2.0, kAuraSize, kAuraSize),
                         plain);
  }
  if (showHeld && view != SheetView::back) drawHeld(kMainHandSlot);
  HeroBuffPainter::paintOver(canvas, st, p, c.opacity());
  paintChannels(canvas);
  CreatureSprite::paintSplashes(canvas, c);
  if (_sheets == nullptr || !_sheets->ready()) {
    // Until the sheets are decoded the hero shows as a plain marker.
    paint.isAntiAlias = true;
    paint.color = engine::Color::fromArgb32(0xFF1B1410);
    canvas.drawCircle(p + Vector2(kTileSize / 2, kTileSize / 2), 6.5, paint);
    paint.color = engine::Color::fromArgb32(0xFFE6B450);
    canvas.drawCircle(p + Vector2(kTileSize / 2, kTileSize / 2), 5.5, paint);
  }
}

}  // namespace quill::client

