// The hero's spells: the hotbar, casts at a target, a friend or a place,
// runes, and the channels (revival, life drain, consume soul) it holds.
#include "components/game/character/character.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "audio/game_audio.h"
#include "appearance/layered_character_sheets.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/channel_beams.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/spells/spell_target_picks.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "imports/item_catalog.h"
#include "imports/item_kind.h"
#include "sim/combat/attack_rules.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/on_hit_effects.h"
#include "sim/combat/swing_gate.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/item_stacking.h"
#include "sim/map/floor_ids.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_progression.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_catalog.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"
#include "sim/world/world_ports.h"

namespace quill::client {

using engine::Vector2;

namespace {

// Why the world would refuse a spell the character may not cast, in the
// order its cast gate asks: the class, the soul a summons needs, the level,
// then the skill node.
std::string_view unavailableSpellReason(const sim::SpellCharacter& c, std::int64_t spellId) {
  if (!sim::SpellAccess::spellVisibleForClassId(c.hunterClassId, spellId)) return "class";
  if (spellId == sim::spell_ids::conjureSummon && !(c.consumeSoulFirstVictim && c.hasCapturedSummon)) return "locked";
  if (c.level < sim::SpellUnlocks::unlockLevelFor(spellId)) return "level";
  return "skill";
}

}  // namespace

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
  if (!sim::SpellUnlocks::isAvailableForCharacter(character, spellId)) {
    return refuse(unavailableSpellReason(character, spellId));
  }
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
    if (!paysLater && a->mana < spellManaCost(spellId)) {
      // The world's own refusal would have sounded it; refused here, it is said here.
      audio::GameSfx::ui("spell/out_of_mana");
      return refuse("mana");
    }
  }
  // Light Healing mends only its caster: at full health it would heal no one
  // and still spend its mana and its wait. The spellbook says why.
  if (spellId == id::lightHealing && a->hp >= a->maxHp) return false;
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

bool Character::activateHotbarSlot(int slot) {
  const sim::HeadlessActor* a = _root.solo().hero();
  const std::optional<std::int64_t> entry = hotbarEntry(slot);
  if (a == nullptr || dead() || !entry) return false;
  if (isHotbarSpellId(*entry)) {
    const bool cast = castSpell(*entry);
    // A spell still cooling down is told by ear; other refusals say their own.
    if (!cast && spellCoolingDown(*entry)) audio::GameSfx::ui("ui/not_ready");
    return cast;
  }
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
  const sim::ItemData* def = sim::ItemImport::byId(*entry);
  if (def != nullptr && def->kind == sim::ItemKind::rune) {
    if (sim::RuneSpells::isMagicWallRune(*entry)) return useMagicWallRune(*entry);
    return useRuneOnTarget(*entry);
  }
  // Put on, a gem was refused without a word. The Jewel of God is not among
  // them: its flag is read first, as the bag reads it.
  if (def != nullptr && !def->godEnhance && (def->blessedEnhance || def->enhancesWeapon)) {
    showBanner(kGemFromTheBagBanner);
    return false;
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
  if (def == nullptr || spellCoolingDown(*entry) || a->mana < spellManaCost(*entry)) return false;
  if (def->needsTarget && _target.get() == nullptr) return false;
  // A held key never lets a waiting spell go or arms it again; only presses do.
  if (castsAtPlace(*entry) && (_target.get() == nullptr || _pendingLaunch)) return false;
  // Nor is a spell that a second cast switches off ever cast again by a held
  // key: the repeat switched off what the press had just switched on. Online
  // the press is never answered at once, so the next tick sent the second
  // cast before the world's word that the spell is on had come back; and a
  // spell whose wait starts only when it ends (the Final Trap, Stalk) was
  // switched off a second after the press even in solo play.
  if (sim::SpellCastGate::secondCastSwitchesOff(*entry)) return false;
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
  // A rune that casts a spell (the wall's, laid on a tile) is not thrown at a
  // target: not from the bar.
  if (sim::RuneSpells::isSpellRune(runeClassId) || _runeCooldown.running()) return false;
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
        CreatureHandle(_creature), _manager.handle(drained),
        [this, drained] {
          const Creature* now = lifeDrainTarget();
          return now != nullptr && now->netId() == drained;
        },
        false, EffectRandom::unseeded(), enhancedChannelGlowHandOff()));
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
        true, EffectRandom::unseeded(), enhancedChannelGlowHandOff()));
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

}  // namespace quill::client
