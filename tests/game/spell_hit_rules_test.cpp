// The client's own rules for where a spell's blows fall: a wave's rays and
// the creatures on each, the square of a blast with its clear lines, the
// numbers a blow falls off by, and the looks the hero's own casts put on the
// creatures they strike when the front reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/transient_lights.h"
#include "components/game/map/map_layer.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/world/spell_playback.h"
#include "imports/spell_balance.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

using engine::Vector2;

// A floor 30 tiles square, open but for a wall down column 20.
struct Floor {
  static constexpr std::int32_t kWallGid = 6101;
  sim::TileMatrix cells = sim::TileMatrix(30, sim::TileRow(30, 0));
  MapLayer layer{&cells};
  Floor() {
    for (auto& row : cells) row[20] = kWallGid;
  }
};

// Creatures stand with their box's corner on a tile's corner; `at` names the tile.
std::shared_ptr<Creature> add(CreatureManager& m, std::int64_t netId, CreatureKind kind, int tileX, int tileY,
                              std::int64_t hp = 30) {
  return m.upsert(CreatureSnapshot{.netId = netId,
                                   .kind = kind,
                                   .x = tileX * 16.0,
                                   .y = tileY * 16.0,
                                   .hp = hp,
                                   .maxHp = 30,
                                   .alive = hp > 0});
}

// The centre of tile (10, 10), where the waves start.
const Vector2 kCentre(168, 168);

std::vector<std::int64_t> struckOn(const WaveRay& ray) {
  std::vector<std::int64_t> ids;
  for (const WaveHit& h : ray.hits) ids.push_back(h.creature.netId());
  return ids;
}

TEST(WaveRays, EachRayMeetsTheCreaturesOnItNearestFirstAndStopsAtTheFirstWall) {
  Floor floor;
  CreatureManager m;
  add(m, 1, CreatureKind::hero, 10, 10);
  add(m, 2, CreatureKind::monster, 13, 10);          // due east, three tiles
  add(m, 3, CreatureKind::monster, 16, 10);          // behind it
  add(m, 4, CreatureKind::monster, 21, 10);          // beyond the wall, within the reach
  add(m, 5, CreatureKind::npc, 10, 13);              // due south: an NPC takes no blow
  add(m, 6, CreatureKind::remotePlayer, 7, 10);      // due west: a player, only in a fight
  add(m, 7, CreatureKind::monster, 10, 6, 0);        // due north, fallen
  const SpellHitScope scope{.floorId = 0, .casterNetId = 1, .pvp = false};
  const auto rays = WaveRays::build(kCentre, 12 * 16, &floor.layer, m.creatures(), scope, false);
  ASSERT_EQ(rays.size(), static_cast<std::size_t>(WaveRays::kRays));
  EXPECT_NEAR(rays[0].reach, 320 - 168, 1e-4) << "due east runs to the wall's face";
  EXPECT_NEAR(rays[12].reach, 168, 1e-9) << "due west runs to the floor's edge";
  EXPECT_EQ(struckOn(rays[0]), (std::vector<std::int64_t>{2, 3})) << "near before far; nothing past the wall";
  EXPECT_NEAR(rays[0].hits[0].distance, 48, 1e-9);
  EXPECT_TRUE(rays[6].hits.empty()) << "the NPC is passed by";
  EXPECT_TRUE(rays[12].hits.empty()) << "a player stands outside a fight";
  EXPECT_TRUE(rays[18].hits.empty()) << "the fallen are passed by";
  EXPECT_NEAR(WaveRays::longestReach(rays), 192, 1e-9) << "south-east runs its whole reach";

  const auto fighting = WaveRays::build(kCentre, 12 * 16, &floor.layer, m.creatures(),
                                        SpellHitScope{.floorId = 0, .casterNetId = 1, .pvp = true}, false);
  EXPECT_EQ(struckOn(fighting[12]), (std::vector<std::int64_t>{6})) << "in a fight the player is struck";

  // The death wave's rays end at the first creature each meets.
  const auto death = WaveRays::build(kCentre, 12 * 16, &floor.layer, m.creatures(), scope, true);
  EXPECT_EQ(struckOn(death[0]), (std::vector<std::int64_t>{2})) << "the one behind is hidden";
  EXPECT_NEAR(death[0].reach, 48, 1e-9);
}

TEST(WaveRays, ACreatureBesideTheCentreLiesOnSeveralRaysAndAClosedRoomKeepsThemShort) {
  CreatureManager m;
  add(m, 2, CreatureKind::monster, 11, 10);
  const SpellHitScope scope{};
  const auto rays = WaveRays::build(kCentre, 112, nullptr, m.creatures(), scope, false);
  int on = 0;
  for (const WaveRay& r : rays) {
    if (r.hits.empty()) continue;
    ++on;
    EXPECT_NEAR(r.hits[0].distance, 16, 1e-9) << "every ray measures the same blow";
  }
  EXPECT_GE(on, 3) << "the box beside the centre spans several rays";

  // A room of one tile: every ray is cut at the walls round it.
  sim::TileMatrix cells(30, sim::TileRow(30, 0));
  for (int y = 9; y <= 11; ++y) {
    for (int x = 9; x <= 11; ++x) {
      if (x != 10 || y != 10) cells[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = Floor::kWallGid;
    }
  }
  MapLayer room(&cells);
  add(m, 3, CreatureKind::monster, 13, 10);
  const auto closed = WaveRays::build(kCentre, 112, &room, m.creatures(), scope, false);
  EXPECT_LE(WaveRays::longestReach(closed), 8 * std::sqrt(2.0) + 1e-4);
  for (const WaveRay& r : closed) EXPECT_TRUE(r.hits.empty()) << "the creature stands behind the room's wall";
}

TEST(SpellHitRules, TheBlastSquareIsChebyshevAndNeedsAClearLine) {
  CreatureManager m;
  const auto probe = add(m, 9, CreatureKind::monster, 0, 0);
  struct Case {
    Vector2 centre;
    double radius;
    bool inside;
  };
  const Vector2 middle = creatureCentre(*probe);
  const Case cases[] = {
      {middle + Vector2(40, 40), 3, true},     // 2.5 tiles on both axes
      {middle + Vector2(40, 40), 2, false},
      {middle, 0, true},                       // a radius of 0 keeps the exact centre
      {middle + Vector2(1, 0), 0, false},
      {middle + Vector2(48, 0), 3, true},      // the rim
      {Vector2(std::nan(""), 0), 3, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inChebyshevRadius(*probe, c.centre, c.radius), c.inside) << c.centre.x << "," << c.centre.y << " r "
                                                                       << c.radius;
  }
  EXPECT_FALSE(inChebyshevRadius(*probe, middle, std::nan("")));

  Floor floor;
  CreatureManager crowd;
  add(crowd, 1, CreatureKind::hero, 17, 10);
  const auto aimed = add(crowd, 2, CreatureKind::monster, 18, 10);
  add(crowd, 3, CreatureKind::monster, 19, 12);
  add(crowd, 4, CreatureKind::monster, 21, 10);  // behind the wall
  add(crowd, 5, CreatureKind::monster, 18, 14);  // out of the square
  const Vector2 point(18 * 16 + 8, 10 * 16 + 8);
  const auto victims = areaBallVictims(point, crowd.creatures(), CreatureHandle(aimed), 3, &floor.layer,
                                       SpellHitScope{.casterNetId = 1});
  std::vector<std::int64_t> ids;
  for (const auto& v : victims) ids.push_back(v.netId());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3})) << "the aimed-at first, never the caster, the hidden or the far";
  EXPECT_TRUE(clearSpellLine(&floor.layer, point, Vector2(19 * 16 + 8, 12 * 16 + 8)));
  EXPECT_FALSE(clearSpellLine(&floor.layer, point, Vector2(22 * 16 + 8, 10 * 16 + 8)));
}

TEST(SpellHitRules, TheNumbersFallOffAndHealAsTheBalanceSays) {
  sim::SpellBalanceData::loadFromJsonString(R"({"spells": []})");
  struct Falloff {
    std::int64_t radius;
    double distance;
    double factor;
  };
  for (const Falloff& c : {Falloff{0, 5, 1}, Falloff{3, 1.5, 0.65}, Falloff{3, 0, 1}, Falloff{3, 3, 0.3},
                           Falloff{3, 9, 0.3}, Falloff{7, 3.5, 0.65}}) {
    EXPECT_NEAR(ClientSpellFormulas::gfbFalloff(c.radius, c.distance), c.factor, 1e-12) << c.radius << " " << c.distance;
  }
  struct Blow {
    std::int64_t base;
    double pixels;
    std::int64_t damage;
  };
  for (const Blow& c : {Blow{100, 0, 100}, Blow{100, 7 * 16, 30}, Blow{100, 20 * 16, 30}, Blow{100, 56, 65},
                        Blow{1, 112, 1}, Blow{3, 112, 1}}) {
    EXPECT_EQ(ClientSpellFormulas::waveHitDamage(c.base, c.pixels), c.damage) << c.base << " at " << c.pixels;
  }
  EXPECT_EQ(ClientSpellFormulas::areaBallVictimDamage(100, 3, 0), 100);
  EXPECT_EQ(ClientSpellFormulas::areaBallVictimDamage(100, 3, 3), 30);
  EXPECT_EQ(ClientSpellFormulas::areaBallVictimDamage(2, 3, 3), 1) << "never below 1";

  EXPECT_EQ(ClientSpellFormulas::lightHealingAmount(10), 50) << "30 and 2 a level without a profile";
  EXPECT_DOUBLE_EQ(ClientSpellFormulas::breathOfForestDurationSeconds(), 10);
  EXPECT_EQ(ClientSpellFormulas::friendHealingAmount(10, 0), 150) << "three light heals";
  EXPECT_GT(ClientSpellFormulas::friendHealingAmount(10, 40), 150) << "earth skill heals more";
  EXPECT_EQ(ClientSpellFormulas::breathOfForestHealAmount(10, 0), 15 + 10) << "the global base and per level";

  sim::SpellBalanceData::loadFromJsonString(R"({"globalRules": {"gfbFalloffEdge": 0.5}, "spells": [
    {"id": 9001, "power": {"healBase": 12, "healPerLevel": 3}},
    {"id": 9035, "buffDurationSeconds": 6, "power": {"healBase": 4, "healPerLevel": 2}}]})");
  EXPECT_NEAR(ClientSpellFormulas::gfbFalloff(4, 4), 0.5, 1e-12) << "the balance's own edge";
  EXPECT_EQ(ClientSpellFormulas::lightHealingAmount(10), 42);
  EXPECT_DOUBLE_EQ(ClientSpellFormulas::breathOfForestDurationSeconds(), 6);
  EXPECT_EQ(ClientSpellFormulas::breathOfForestHealAmount(10, 0), 24);
  sim::SpellBalanceData::clear();

  struct Missile {
    std::optional<DamageElement> element;
    std::int64_t spell;
  };
  for (const Missile& c :
       {Missile{DamageElement::lightning, 9002}, Missile{DamageElement::fire, 9014}, Missile{DamageElement::ice, 9015},
        Missile{DamageElement::earth, 9016}, Missile{DamageElement::blood, 9017}, Missile{DamageElement::death, 9018},
        Missile{DamageElement::physical, 9019}, Missile{std::nullopt, 9002}}) {
    EXPECT_EQ(ClientSpellFormulas::heavyMissileSpellIdForElement(c.element), c.spell);
  }
}

// A playback over a floor and its creatures, as the world root wires it.
struct Stage {
  Floor floor;
  CreatureManager creatures;
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback{projectiles, fx,
                         SpellPlayback::Ports{.walls = [this] { return std::optional(floor.layer); },
                                              .creatures = [this]() -> const CreatureManager* { return &creatures; }}};
  CreatureHandle hero;
  Stage() { hero = CreatureHandle(add(creatures, 1, CreatureKind::hero, 10, 10)); }

  [[nodiscard]] std::vector<const SpellFxLayer::Effect*> on(std::int64_t netId, SpellFxLayer::Kind kind) const {
    std::vector<const SpellFxLayer::Effect*> out;
    for (const auto& e : fx.effects()) {
      if (e.kind == kind && e.onCreature && e.follow.netId() == netId) out.push_back(&e);
    }
    return out;
  }
};

TEST(WaveBlows, EachWaveShowsItsBlowsWhenItsFrontReachesThemAndOnlyTheCastersScreenShowsItsStatuses) {
  struct Case {
    std::int64_t spell;
    bool own;
    std::size_t auras;   // on the near monster
    std::size_t bursts;  // fireballs, scorches
    std::size_t bolts;   // from above
    std::size_t strikes;  // the death wave's shards and skull
  };
  const Case cases[] = {
      {9028, true, 1, 0, 0, 0},   // ice wave: frozen
      {9028, false, 0, 0, 0, 0},  // another's: nothing on this screen
      {9029, true, 1, 3, 3, 0},   // flash wave: dazed, three bolts that land with a burst
      {9030, true, 0, 4, 0, 0},   // inferno: goes off once, scorched three times
      {9030, false, 0, 0, 0, 0},
      {9026, true, 0, 0, 0, 1},   // death wave: its strike, on every screen
      {9026, false, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Stage s;
    add(s.creatures, 2, CreatureKind::monster, 13, 10);
    const auto rays = s.playback.playWave(c.spell, kCentre, 112, s.hero, c.own);
    ASSERT_EQ(rays.size(), static_cast<std::size_t>(WaveRays::kRays)) << c.spell;
    const double speed = SpellFxLayer::waveLookOf(c.spell)->speed;
    EXPECT_EQ(s.on(2, SpellFxLayer::Kind::aura).size(), c.auras) << c.spell << " own " << c.own;
    EXPECT_EQ(s.on(2, SpellFxLayer::Kind::burst).size(), c.bursts) << c.spell << " own " << c.own;
    EXPECT_EQ(s.on(2, SpellFxLayer::Kind::bolt).size(), c.bolts) << c.spell << " own " << c.own;
    EXPECT_EQ(s.on(2, SpellFxLayer::Kind::waveImpact).size(), c.strikes) << c.spell << " own " << c.own;
    // The first look on the monster waits for the front to run its 48 pixels.
    double first = 1e9;
    for (const auto& e : s.fx.effects()) {
      if (e.onCreature) first = std::min(first, e.delay);
    }
    if (c.auras + c.bursts + c.bolts + c.strikes > 0) {
      EXPECT_NEAR(first, 48 / speed, 1e-9) << c.spell;
    }
    EXPECT_TRUE(s.on(1, SpellFxLayer::Kind::aura).empty()) << "the caster strikes itself with nothing";
  }
}

TEST(WaveBlows, FlashBoltsComeEveryDazeAndABlowOnACreatureThatFellIsNotShown) {
  Stage s;
  const auto monster = add(s.creatures, 2, CreatureKind::monster, 13, 10);
  (void)s.playback.playWave(9029, kCentre, 112, s.hero, true);
  const double daze = sim::Spells::def(9029)->buffDurationSeconds;
  const double front = 48.0 / SpellFxLayer::waveLookOf(9029)->speed;
  std::vector<double> bolts;
  for (const auto* e : s.on(2, SpellFxLayer::Kind::bolt)) bolts.push_back(e->delay);
  ASSERT_EQ(bolts.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(bolts[static_cast<std::size_t>(k)], front + (k + 1) * daze, 1e-9);
  }
  const SpellFxLayer::Effect& bolt = *s.on(2, SpellFxLayer::Kind::bolt).front();
  EXPECT_NEAR(bolt.points.front().y, bolt.points.back().y - 128, 1e-9) << "it comes down from 128 pixels above";

  // The monster is put three tiles on before the first bolt, and falls before the second.
  (void)s.creatures.upsert(CreatureSnapshot{.netId = 2, .kind = CreatureKind::monster, .x = 16 * 16.0,
                                            .y = 10 * 16.0, .hp = 30, .maxHp = 30});
  for (int i = 0; i < 100 && !s.fx.effects().empty(); ++i) {
    s.creatures.update(0.05);
    s.fx.update(0.05);
    const auto landed = s.on(2, SpellFxLayer::Kind::bolt);
    if (!landed.empty() && landed.front()->delay <= 0) break;
  }
  const auto first = s.on(2, SpellFxLayer::Kind::bolt);
  ASSERT_FALSE(first.empty());
  ASSERT_LE(first.front()->delay, 0) << "the first bolt has come down";
  ASSERT_NEAR(creatureCentre(*monster).x, 16 * 16 + 8, 1e-9);
  EXPECT_NEAR(first.front()->points.back().x, creatureCentre(*monster).x, 1e-3) << "the bolt lands where it stands";
  s.creatures.markKilled(2);
  for (int i = 0; i < 200; ++i) s.fx.update(0.05);
  EXPECT_TRUE(s.on(2, SpellFxLayer::Kind::bolt).empty()) << "no bolt falls on the fallen";
}

TEST(AreaBallBlows, TheHerosStoneballDazesWhomItsBlastReachesAndTheWallShelters) {
  struct Case {
    std::int64_t spell;
    bool own;
    std::size_t dazed;
  };
  for (const Case& c : {Case{9025, true, 2}, Case{9025, false, 0}, Case{9003, true, 0}}) {
    Stage s;
    add(s.creatures, 2, CreatureKind::monster, 18, 10);
    add(s.creatures, 3, CreatureKind::monster, 19, 11);
    add(s.creatures, 4, CreatureKind::monster, 21, 10);  // behind the wall
    s.playback.playSpellVisual(c.spell, creatureCentre(*s.hero.get()), Vector2(18 * 16 + 8, 10 * 16 + 8), s.hero,
                               c.own);
    std::size_t dazed = 0;
    for (std::int64_t id : {2, 3, 4}) dazed += s.on(id, SpellFxLayer::Kind::aura).size();
    EXPECT_EQ(dazed, c.dazed) << c.spell << " own " << c.own;
    EXPECT_TRUE(s.on(4, SpellFxLayer::Kind::aura).empty());
    if (c.dazed > 0) {
      EXPECT_GT(s.on(2, SpellFxLayer::Kind::aura).front()->delay, 0.0) << "the daze waits for the ball to land";
    }
  }
}

TEST(HailstormBlows, AHailstormFreezesTheMonstersInItsSquareAndPlayersOnlyUnderTheCastersOwnFight) {
  struct Case {
    bool own;
    bool pvp;
    bool playerFrozen;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    Floor floor;
    CreatureManager creatures;
    ProjectileLayer projectiles;
    SpellFxLayer fx;
    SpellPlayback playback{projectiles, fx,
                           SpellPlayback::Ports{.creatures = [&]() -> const CreatureManager* { return &creatures; },
                                                .pvp = [&] { return c.pvp; }}};
    const CreatureHandle hero(add(creatures, 1, CreatureKind::hero, 2, 10));
    add(creatures, 2, CreatureKind::monster, 10, 10);
    add(creatures, 3, CreatureKind::remotePlayer, 11, 11);
    add(creatures, 4, CreatureKind::monster, 16, 10);  // outside the square
    const int tiles = static_cast<int>(sim::Spells::def(sim::spell_ids::hailstorm)->areaRadius);
    ASSERT_LT(tiles, 6);
    playback.playSpellVisual(sim::spell_ids::hailstorm, creatureCentre(*hero.get()), Vector2(168, 168), hero, c.own);
    const auto frozen = [&](std::int64_t id) {
      return std::count_if(fx.effects().begin(), fx.effects().end(), [&](const auto& e) {
        return e.kind == SpellFxLayer::Kind::aura && e.follow.netId() == id && e.argb == 0xFF9AD8FFu;
      });
    };
    EXPECT_EQ(frozen(2), 1) << "own " << c.own;
    EXPECT_EQ(frozen(3), c.playerFrozen ? 1 : 0) << "own " << c.own << " pvp " << c.pvp;
    EXPECT_EQ(frozen(4), 0);
    EXPECT_EQ(frozen(1), 0) << "never the caster";
  }
}

TEST(SpellVisuals, ADarkOrbCarriesItsOwnLightThroughTheNight) {
  // The darkness lies over the flights: without a light of its own the
  // great death ball flies unseen.
  auto compositor = std::make_shared<Sfx>();
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  fx.setLights(std::make_shared<TransientLights>(compositor));
  SpellPlayback playback{projectiles, fx, {}};
  const Vector2 from(100, 100);
  const Vector2 to(300, 100);
  playback.playSpellVisual(9024, from, to, {});
  ASSERT_EQ(projectiles.flights().size(), 1u);
  const double flight = 200.0 / projectiles.flights().back().speed;
  std::vector<const TransientLights::Light*> along;
  for (const auto& l : fx.lights()->lights()) {
    if (l.delay < flight - 1e-9) along.push_back(&l);
  }
  ASSERT_GE(along.size(), 4u) << "a glow every few hundredths of a second of its flight";
  for (const auto* l : along) {
    ASSERT_NE(l->effect, nullptr);
    EXPECT_GT(l->radiusTiles, 1.0);
    EXPECT_NEAR(l->effect->centre().y, 100, 1e-3) << "on the orb's way";
  }
  // Each glow waits until the orb gets there: later ones lie further on.
  for (std::size_t i = 1; i < along.size(); ++i) {
    EXPECT_GT(along[i]->delay, along[i - 1]->delay);
    EXPECT_GT(along[i]->effect->centre().x, along[i - 1]->effect->centre().x);
  }
  EXPECT_LT(along.back()->effect->centre().x, 300 + 1e-3);

  // A bright orb shows through the night as it is: only its landing lights.
  SpellFxLayer bright;
  bright.setLights(std::make_shared<TransientLights>(compositor));
  ProjectileLayer flights;
  SpellPlayback fireball{flights, bright, {}};
  fireball.playSpellVisual(sim::spell_ids::greatFireball, from, to, {});
  EXPECT_EQ(bright.lights()->lights().size(), 1u);
}

}  // namespace
}  // namespace quill::client
