// The flashes an accepted cast draws over the world in solo play: the
// ground slam's burst where the hero lands from its hop, the conjured
// fighter's bloom round the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/hero_flight.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/buff_marks.h"
#include "components/game/effects/combat_fx_layer.h"
#include "components/game/items/boss_chest_marker.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/lighting/transient_lights.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/spell_balance.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

class CastEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(3);
    root->population().projectiles().clear();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  void cast(std::int64_t spellId, bool accepted = true) {
    root->bridge().applyEvents(
        {sim::SpellCastEvent{.actorId = kLocalActorId, .spellId = spellId, .accepted = accepted}});
  }
  [[nodiscard]] std::vector<Projectile> discs() const {
    std::vector<Projectile> out;
    for (const Projectile& p : root->population().projectiles().flights()) {
      if (p.kind == ProjectileKind::cone) out.push_back(p);
    }
    return out;
  }
  // Two half-disc wedges back to back round one centre, of one reach and colour.
  static void expectDisc(const std::vector<Projectile>& wedges, engine::Vector2 centre, double reach,
                         std::uint32_t argb) {
    ASSERT_EQ(wedges.size(), 2u);
    for (const Projectile& p : wedges) {
      EXPECT_EQ(p.position, centre);
      EXPECT_DOUBLE_EQ(p.reach, reach);
      EXPECT_DOUBLE_EQ(p.halfAngle, std::numbers::pi / 2);
      EXPECT_EQ(p.argb, argb);
    }
    EXPECT_DOUBLE_EQ(wedges[0].direction.x, -wedges[1].direction.x) << "back to back";
  }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(CastEffects, TheGroundSlamBurstsWhereTheHeroLandsFromItsHopAtTheSpellsRadius) {
  Character& hero = root->population().hero();
  cast(kGroundSlamSpellId);
  ASSERT_TRUE(hero.inFlight());
  EXPECT_TRUE(discs().empty()) << "nothing bursts while the hero is in the air";
  for (int i = 0; i < 60 && hero.inFlight(); ++i) frames(1);
  ASSERT_FALSE(hero.inFlight());
  const sim::SpellBalanceEntry* slam = sim::SpellBalanceData::entryFor(kGroundSlamSpellId);
  const double tiles = slam != nullptr ? static_cast<double>(std::clamp<std::int64_t>(slam->areaRadius, 1, 12)) : 1;
  expectDisc(discs(), creatureCentre(hero.creature()), tiles * 16, Character::kGroundSlamBurstArgb);
  engine::RecordingCanvas canvas;
  root->population().projectiles().render(canvas);
  EXPECT_FALSE(canvas.commands().empty()) << "the burst is drawn";
  frames(30);
  EXPECT_TRUE(discs().empty()) << "and fades";

  // A refused slam neither hops nor bursts.
  cast(kGroundSlamSpellId, false);
  EXPECT_FALSE(hero.inFlight());
  frames(30);
  EXPECT_TRUE(discs().empty());
}

TEST_F(CastEffects, TheCombatEffectLayerDrawsTheBodiesEffectsOverTheSoulBondsAndTheChestMarkLiesOnTheGround) {
  CombatFxLayer& combat = root->combatFx();
  EXPECT_EQ(combat.priority(), CombatFxLayer::kPriority);
  ASSERT_EQ(combat.parent(), &root->overlayLayer());
  // Among the overlay's children: over the soul bonds, under the spells' own looks.
  const engine::ComponentSet& over = *root->overlayLayer().childrenOrNull();
  std::optional<std::size_t> bonds, fx, spells;
  for (std::size_t i = 0; i < over.size(); ++i) {
    if (over.at(i).get() == &root->soulBonds()) bonds = i;
    if (over.at(i).get() == &combat) fx = i;
    if (over.at(i).get() == &root->spellFx()) spells = i;
  }
  ASSERT_TRUE(bonds && fx && spells);
  EXPECT_LT(*bonds, *fx);
  EXPECT_LT(*fx, *spells);
  // The boss chests' mark is laid by the creature manager under the creatures.
  EXPECT_EQ(root->bossChestMarker().parent(), &root->mapLayer());
  // A heal shown on a body sparkles in the combat layer, and is drawn there.
  CreatureManager& manager = root->population().creatures();
  const std::int64_t heroId = root->population().hero().creature().netId();
  ASSERT_TRUE(burstsIn<ExuraEffect>(combat).empty());
  manager.presentHeal(heroId, 6);
  const auto sparks = burstsIn<ExuraEffect>(combat);
  ASSERT_EQ(sparks.size(), 1u);
  EXPECT_EQ(sparks[0]->bodyNetId(), heroId);
  frames(2);
  engine::RecordingCanvas canvas;
  combat.renderTree(canvas);
  EXPECT_FALSE(canvas.commands().empty()) << "the sparks are drawn from the combat layer";
}

TEST_F(CastEffects, TheConjuredFighterAppearsInAPurpleBloomRoundItsCaster) {
  Character& hero = root->population().hero();
  const auto blooms = [&] {
    std::vector<SpellFxLayer::Effect> out;
    for (const SpellFxLayer::Effect& e : root->spellFx().effects()) {
      if (e.argb == 0xFF6A1B9A) out.push_back(e);
    }
    return out;
  };
  cast(Character::kConjureFighterSpellId, false);
  EXPECT_TRUE(blooms().empty()) << "a refused conjuring shows nothing";
  EXPECT_TRUE(burstsIn<ExuraEffect>(root->combatFx()).empty());
  cast(Character::kConjureFighterSpellId);
  const std::vector<const ExuraEffect*> shown = burstsIn<ExuraEffect>(root->combatFx());
  ASSERT_EQ(shown.size(), 1u) << "the heal's burst, in purple, on the caster";
  EXPECT_EQ(shown[0]->bloomArgb(), 0xFF6A1B9Au);
  EXPECT_EQ(shown[0]->sparkArgb(), 0xFFCE93D8u) << "its sparks are pale lilac";
  EXPECT_EQ(shown[0]->bodyNetId(), hero.creature().netId());
  EXPECT_EQ(shown[0]->position(), hero.creature().position());
  EXPECT_TRUE(discs().empty()) << "no disc of the slam's kind";
  EXPECT_FALSE(hero.inFlight());
}

// Deny death comes up in its violet burst of sparks round the hero and a
// brief glow over it, in place of the plain buff's ring.
TEST_F(CastEffects, DenyDeathComesUpInItsOwnBurstAndGlow) {
  Character& hero = root->population().hero();
  const engine::Vector2 centre = creatureCentre(hero.creature());
  const std::size_t effectsBefore = root->spellFx().effects().size();
  root->bridge().applyEvents({sim::SpellCastEvent{.actorId = kLocalActorId,
                                                  .spellId = sim::spell_ids::denyDeath,
                                                  .accepted = true,
                                                  .buffKind = "deny_death",
                                                  .buffActive = true}});
  std::vector<const SpellFxLayer::Effect*> bursts;
  const auto& effects = root->spellFx().effects();
  for (std::size_t i = effectsBefore; i < effects.size(); ++i) {
    if (effects[i].kind == SpellFxLayer::Kind::burst) bursts.push_back(&effects[i]);
  }
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0]->argb, 0xFF8040A8u);
  EXPECT_EQ(bursts[0]->innerArgb, 0xFFFFC8F0u);
  EXPECT_DOUBLE_EQ(bursts[0]->seconds, 0.7);
  EXPECT_DOUBLE_EQ(bursts[0]->radius, 25.6);
  EXPECT_EQ(bursts[0]->sparks, 22);
  EXPECT_EQ(bursts[0]->centre, centre);
  for (const auto& e : effects) {
    EXPECT_FALSE(e.kind == SpellFxLayer::Kind::aura && e.follow.netId() == hero.creature().netId())
        << "no plain buff ring";
  }
  const TransientLights* lights = root->spellFx().lights();
  ASSERT_NE(lights, nullptr);
  const bool glows = std::any_of(lights->lights().begin(), lights->lights().end(), [](const auto& l) {
    return l.argb == 0x82B45AC8u && l.seconds == 0.9 && l.radiusTiles == 3.2;
  });
  EXPECT_TRUE(glows);
}

// The world's word of the hero's defensive buffs plays their marks on it:
// deny death coming up (once, not again while it holds) and saving the hero,
// perseverance's heal pulse, and each step taken under the magic shield.
TEST_F(CastEffects, TheHerosDefensiveBuffsMarkTheirMomentsFromTheWorldsEvents) {
  Character& hero = root->population().hero();
  const auto buff = [&](std::int64_t spellId, const char* kind, bool active) {
    root->bridge().applyEvents({sim::SpellCastEvent{
        .actorId = kLocalActorId, .spellId = spellId, .accepted = true, .buffKind = kind, .buffActive = active}});
  };
  EXPECT_TRUE(burstsIn<DenyDeathActivateEffect>(root->combatFx()).empty());
  buff(sim::spell_ids::denyDeath, "deny_death", true);
  ASSERT_EQ(burstsIn<DenyDeathActivateEffect>(root->combatFx()).size(), 1u);
  EXPECT_EQ(burstsIn<DenyDeathActivateEffect>(root->combatFx())[0]->position(), hero.creature().position());
  buff(sim::spell_ids::denyDeath, "deny_death", true);
  EXPECT_EQ(burstsIn<DenyDeathActivateEffect>(root->combatFx()).size(), 1u) << "already on: no second crest";

  const std::int64_t hp = hero.creature().hp();
  root->bridge().applyEvents({sim::ActorDamagedEvent{
      .actorId = kLocalActorId, .damageDealt = 0, .hp = std::max<std::int64_t>(hp, 1), .maxHp = std::max<std::int64_t>(hp, 1),
      .denyDeathProc = true}});
  EXPECT_EQ(burstsIn<DenyDeathProcEffect>(root->combatFx()).size(), 1u) << "the save flashes its cross";

  root->bridge().applyEvents({sim::ActorHealedEvent{
      .actorId = kLocalActorId, .hp = hp, .maxHp = std::max<std::int64_t>(hp, 1), .spellId = sim::spell_ids::perseverance}});
  EXPECT_TRUE(burstsIn<PerseverancePulseEffect>(root->combatFx()).empty()) << "no pulse while perseverance is off";
  buff(sim::spell_ids::perseverance, "perseverance", true);
  root->bridge().applyEvents({sim::ActorHealedEvent{
      .actorId = kLocalActorId, .hp = hp, .maxHp = std::max<std::int64_t>(hp, 1), .spellId = sim::spell_ids::perseverance}});
  ASSERT_EQ(burstsIn<PerseverancePulseEffect>(root->combatFx()).size(), 1u);
  buff(sim::spell_ids::perseverance, "perseverance", false);
  frames(1);
  EXPECT_TRUE(burstsIn<PerseverancePulseEffect>(root->combatFx()).empty()) << "the buff dropped: its pulse ends";

  const auto step = [&](std::int64_t x, std::int64_t y) {
    root->bridge().applyEvents({sim::MoveStartedEvent{
        .actorId = kLocalActorId, .floorId = hero.creature().floorId(), .toX = x, .toY = y, .dirX = 1, .speed = 64}});
  };
  step(12, 9);
  EXPECT_TRUE(burstsIn<MagicShieldFootStompEffect>(root->combatFx()).empty()) << "no stars without the shield";
  buff(sim::spell_ids::magicShield, "magic_shield", true);
  step(13, 9);
  const auto stomps = burstsIn<MagicShieldFootStompEffect>(root->combatFx());
  ASSERT_EQ(stomps.size(), 1u);
  EXPECT_EQ(stomps[0]->centre(), MagicShieldFootStompEffect::tileCentre(13, 9));
  frames(30);
  EXPECT_TRUE(burstsIn<MagicShieldFootStompEffect>(root->combatFx()).empty()) << "the stars are gone after their life";

  // Standing up from a revive where the hero lies is no heal: nothing blooms.
  const Creature& body = hero.creature();
  const std::size_t heals = burstsIn<ExuraEffect>(root->combatFx()).size();
  root->bridge().applyEvents({sim::ActorRevivedEvent{.actorId = kLocalActorId, .hp = 10, .maxHp = 10,
                                                     .floorId = body.floorId(), .tileX = body.tileX(),
                                                     .tileY = body.tileY()}});
  EXPECT_TRUE(body.alive());
  EXPECT_EQ(burstsIn<ExuraEffect>(root->combatFx()).size(), heals);
}

// Solo the bond is the world's own channel: it shows while the world holds
// it and goes when the world lets it go; the hero draws its own, now that
// the world counts how long the channel has held.
TEST_F(CastEffects, TheWorldsConsumeSoulChannelIsABondToItsVictimWhileTheWorldHoldsIt) {
  // With the enhanced lighting on, as a new player has it.
  root.reset();
  WorldRootHooks hooks;
  hooks.enhancedLighting = [] { return true; };
  root = std::make_unique<GameWorldRoot>(solo, std::move(hooks));
  frames(3);
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  hero->mana = hero->maxMana = 100000;
  sim::HeadlessMonsterSnapshot m;
  m.entityId = 900041;
  m.creatureId = m.spriteId = 1128;
  m.floorId = hero->floorId;
  m.x = hero->x;
  m.y = hero->y;
  m.hp = m.maxHp = 1'000'000;
  m.alive = true;
  m.name = "Moss Rat";
  m.targetActorId = kLocalActorId;
  (void)solo->world().spawnMonster(std::move(m));
  frames(2);
  const SoulBondLayer& bonds = root->soulBonds();
  EXPECT_TRUE(bonds.bonds().empty());

  hero->consumeSoulTargetEntityId = 900041;
  frames(3);
  ASSERT_TRUE(hero->consumeSoulTargetEntityId.has_value()) << "the world keeps the channel on its hunter";
  EXPECT_TRUE(bonds.bonded(kLocalActorId, 900041));
  ASSERT_NE(root->population().hero().consumeSoulVictim(), nullptr) << "the hero draws its own bond";
  engine::RecordingCanvas canvas;
  const_cast<SoulBondLayer&>(bonds).render(canvas);
  EXPECT_TRUE(canvas.commands().empty()) << "and the layer does not draw it twice";
  // The victim's soul streams into the caster in the death's colours: a
  // channel glow in the enhanced lighting, glowing at both ends.
  ASSERT_TRUE(root->enhancedLighting().isEnabled());
  const auto channels = [&] {
    std::vector<const ChannelGlowFx*> found;
    for (const auto& fx : root->enhancedLighting().glowFx()) {
      if (const auto* c = dynamic_cast<const ChannelGlowFx*>(fx.get()); c != nullptr && !c->done()) found.push_back(c);
    }
    return found;
  };
  ASSERT_EQ(channels().size(), 1u);
  GlowBatch stream;
  channels().front()->collectAdditive(stream, 0.5);
  // A soft glow and a core at the victim, a soft glow at the caster.
  ASSERT_EQ(stream.sprites().size(), 3u);
  EXPECT_EQ(stream.sprites()[1].cell, GlowCell::core);
  EXPECT_GT(stream.sprites()[0].opacity, 0);
  // Events do not move a bond the world holds.
  root->bridge().applyEvents({sim::SpellCastEvent{.actorId = kLocalActorId, .spellId = 9001, .accepted = true}});
  EXPECT_TRUE(bonds.bonded(kLocalActorId, 900041));

  hero->stopConsumeSoul();
  frames(1);
  EXPECT_TRUE(bonds.bonds().empty());
  EXPECT_TRUE(channels().empty()) << "the stream ends with its bond";
  EXPECT_EQ(root->population().hero().consumeSoulVictim(), nullptr);

  // A computer-driven player's channel is drawn by the layer, from its figure.
  sim::HeadlessActor other("vp-ash", hero->floorId, hero->x + 16, hero->y);
  other.name = "Ash";
  other.hp = other.maxHp = 1'000'000;
  other.mana = other.maxMana = 100000;
  sim::HeadlessActor& ash = solo->world().addActor(std::move(other));
  solo->world().monster(900041)->targetActorId = "vp-ash";
  ash.consumeSoulTargetEntityId = 900041;
  frames(2);
  ASSERT_TRUE(ash.consumeSoulTargetEntityId.has_value());
  EXPECT_TRUE(bonds.bonded("vp-ash", 900041));
  engine::RecordingCanvas drawn;
  const_cast<SoulBondLayer&>(bonds).render(drawn);
  EXPECT_TRUE(std::any_of(drawn.commands().begin(), drawn.commands().end(),
                          [](const auto& c) { return c.op == engine::RecordingCanvas::Op::drawLine; }));
}

}  // namespace
}  // namespace quill::client
