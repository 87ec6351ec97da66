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
#include "components/game/effects/spell_effects.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/transient_lights.h"
#include "components/game/map/map_layer.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/world/spell_playback.h"
#include "imports/spell_balance.h"
#include "components/game/spells/spell_palettes.h"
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

TEST(SpellHitRules, TheCardsHealsFollowTheBalance) {
  sim::SpellBalanceData::loadFromJsonString(R"({"spells": []})");
  EXPECT_EQ(ClientSpellFormulas::lightHealingAmount(10), 50) << "30 and 2 a level without a profile";
  EXPECT_DOUBLE_EQ(ClientSpellFormulas::breathOfForestDurationSeconds(), 10);
  EXPECT_EQ(ClientSpellFormulas::friendHealingAmount(10, 0), 150) << "three light heals";
  EXPECT_GT(ClientSpellFormulas::friendHealingAmount(10, 40), 150) << "earth skill heals more";
  EXPECT_EQ(ClientSpellFormulas::breathOfForestHealAmount(10, 0), 15 + 10) << "the global base and per level";
  EXPECT_GT(ClientSpellFormulas::breathOfForestHealAmount(10, 40), 25) << "earth skill breathes more";

  sim::SpellBalanceData::loadFromJsonString(R"({"spells": [
    {"id": 9001, "power": {"healBase": 12, "healPerLevel": 3}},
    {"id": 9035, "buffDurationSeconds": 6, "power": {"healBase": 4, "healPerLevel": 2}}]})");
  EXPECT_EQ(ClientSpellFormulas::lightHealingAmount(10), 42);
  EXPECT_DOUBLE_EQ(ClientSpellFormulas::breathOfForestDurationSeconds(), 6);
  EXPECT_EQ(ClientSpellFormulas::breathOfForestHealAmount(10, 0), 24);
  sim::SpellBalanceData::clear();
}

// A playback over a floor and its creatures, as the world root wires it.
struct SpellHitStage {
  Floor floor;
  CreatureManager creatures;
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback{projectiles, fx,
                         SpellPlayback::Ports{.walls = [this] { return std::optional(floor.layer); },
                                              .creatures = [this]() -> const CreatureManager* { return &creatures; }}};
  CreatureHandle hero;
  SpellHitStage() { hero = CreatureHandle(add(creatures, 1, CreatureKind::hero, 10, 10)); }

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
    SpellHitStage s;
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
  SpellHitStage s;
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
    SpellHitStage s;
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

  // A bright orb shows through the night as it is: only its landing lights
  // (the blast's light and its glow), none along the way.
  SpellFxLayer bright;
  bright.setLights(std::make_shared<TransientLights>(compositor));
  ProjectileLayer flights;
  SpellPlayback fireball{flights, bright, {}};
  fireball.playSpellVisual(sim::spell_ids::greatFireball, from, to, {});
  ASSERT_EQ(flights.flights().size(), 1u);
  EXPECT_TRUE(bright.lights()->lights().empty()) << "every light waits for the landing";
  while (!flights.flights().empty()) flights.advance(1.0 / 120);
  EXPECT_EQ(bright.lights()->lights().size(), 2u);
  for (const auto& l : bright.lights()->lights()) {
    EXPECT_DOUBLE_EQ(l.delay, 0) << "lit as it lands";
    EXPECT_NEAR(l.effect->centre().x, 300, 1e-3);
  }
}

TEST(SpellVisuals, ABlastGlowsOnTheLightLayerAndCollapsesTheSoonerTheLongerItFlew) {
  struct Collapse {
    double flight;
    double at;
  };
  for (const Collapse& c : {Collapse{0, 0.9}, Collapse{0.1, 0.8}, Collapse{0.45, 0.45}, Collapse{0.6, 0.3},
                            Collapse{2, 0.3}, Collapse{std::nan(""), 0.9}, Collapse{-1, 0.9}}) {
    EXPECT_NEAR(blastGlowCollapseAt(c.flight), c.at, 1e-12) << c.flight;
  }
  // A glow of a second collapsing at half its time: it swells at full
  // strength, then shrinks and fades out together.
  auto compositor = std::make_shared<Sfx>();
  TransientLights lights(compositor);
  lights.addGlow(Vector2(100, 100), 0xC0FF8020, 1.0, 2.0, 0.5);
  ASSERT_EQ(lights.lights().size(), 1u);
  const auto& glow = lights.lights().front();
  struct Moment {
    double step;
    double radius;
    std::uint32_t alpha;
  };
  const Moment moments[] = {{0.25, 2.0 * 0.7, 0xC0}, {0.25, 2.0, 0xC0}, {0.25, 1.0, 0x60}, {0.2, 0.2, 0x13}};
  for (const Moment& m : moments) {
    lights.update(m.step);
    EXPECT_NEAR(glow.effect->radius, m.radius, 1e-9) << glow.age;
    EXPECT_EQ(glow.effect->baseColor >> 24, m.alpha) << glow.age;
  }
  lights.update(0.1);
  EXPECT_TRUE(lights.lights().empty()) << "gone when its time is up";
  // Outside the numbers nothing is added.
  lights.addGlow(Vector2(100, 100), 0xC0FF8020, 1.0, 2.0, std::nan(""));
  lights.addGlow(Vector2(100, 100), 0xC0FF8020, 0, 2.0, 0.5);
  EXPECT_TRUE(lights.lights().empty());

  // A heavy missile's blast glows where it lands, in its core's colour,
  // with its light and its sparks.
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  fx.setLights(std::make_shared<TransientLights>(compositor));
  SpellPlayback playback{projectiles, fx, {}};
  playback.playSpellVisual(9014, Vector2(100, 100), Vector2(128, 100), {});
  ASSERT_EQ(projectiles.flights().size(), 1u);
  // The glow collapses by how long the missile flew, however the frames fell.
  double flight = 0;
  while (!projectiles.flights().empty()) {
    projectiles.advance(1.0 / 120);
    flight += 1.0 / 120;
  }
  EXPECT_NEAR(flight, (28.0 - HeavyMissileProjectile::kArrival) / 280, 2.0 / 120);
  const auto glows = std::count_if(fx.lights()->lights().begin(), fx.lights()->lights().end(), [&](const auto& l) {
    return l.collapseAt > 0;
  });
  ASSERT_EQ(glows, 1);
  for (const auto& l : fx.lights()->lights()) {
    if (l.collapseAt <= 0) continue;
    EXPECT_NEAR(l.collapseAt, 0.9 - flight, 1e-9);
    EXPECT_EQ(l.argb & 0x00FFFFFFu, heavyMissilePalette(DamageElement::fire).core & 0x00FFFFFFu);
    EXPECT_DOUBLE_EQ(l.delay, 0);
    EXPECT_NEAR(l.effect->centre().x, 128, 1e-3) << "where it landed";
  }
  EXPECT_EQ(std::count_if(fx.effects().begin(), fx.effects().end(),
                          [](const auto& e) { return e.kind == SpellFxLayer::Kind::burst; }),
            1)
      << "the sparks stay: there is no layer the glow could stand in for them on";
}

TEST(LightningChains, EachLinkIsTheNearestUnstruckCreatureInReachWithAClearLine) {
  Floor floor;
  CreatureManager m;
  add(m, 1, CreatureKind::hero, 2, 10);
  const auto first = add(m, 2, CreatureKind::monster, 10, 10);
  add(m, 3, CreatureKind::monster, 12, 10);       // two tiles on
  add(m, 4, CreatureKind::monster, 12, 12);       // two and two from the second
  add(m, 5, CreatureKind::monster, 9, 10);        // beside the first, the nearest to it
  add(m, 6, CreatureKind::monster, 21, 10);       // behind the wall
  add(m, 7, CreatureKind::remotePlayer, 14, 12);  // a player, only in a fight
  add(m, 8, CreatureKind::npc, 11, 11);           // never
  add(m, 9, CreatureKind::monster, 11, 9, 0);     // fallen
  struct Case {
    const char* name;
    std::int64_t jumps;
    double radius;
    bool pvp;
    std::vector<std::int64_t> links;
  };
  const Case cases[] = {
      {"no jumps: the first alone", 0, 3, false, {2}},
      {"each hop the nearest not yet struck", 3, 3, false, {2, 5, 3, 4}},
      {"a player joins only in a fight", 5, 3, true, {2, 5, 3, 4, 7}},
      {"out of reach ends the chain", 5, 1, false, {2, 5}},
      {"never more than the jumps", 1, 3, false, {2, 5}},
  };
  const SpellHitScope outOfFight{.floorId = 0, .casterNetId = 1, .pvp = false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpellHitScope scope{.floorId = 0, .casterNetId = 1, .pvp = c.pvp};
    std::vector<std::int64_t> ids;
    for (const CreatureHandle& h :
         lightningChain(CreatureHandle(first), m.creatures(), c.radius, c.jumps, &floor.layer, scope)) {
      ids.push_back(h.netId());
    }
    EXPECT_EQ(ids, c.links);
  }
  // A first link out of scope makes no chain; a wall between links ends it.
  EXPECT_TRUE(lightningChain(m.handle(8), m.creatures(), 3, 3, &floor.layer, outOfFight).empty());
  add(m, 10, CreatureKind::monster, 19, 10);
  std::vector<std::int64_t> walled;
  for (const CreatureHandle& h : lightningChain(m.handle(10), m.creatures(), 3, 3, &floor.layer, outOfFight)) {
    walled.push_back(h.netId());
  }
  EXPECT_EQ(walled, (std::vector<std::int64_t>{10})) << "the creature beyond the wall is not reached";

  // The chain's blows fall off by hop to the balance's floor.
  sim::SpellBalanceData::loadFromJsonString(R"({"spells": []})");
  struct Hop {
    std::int64_t index;
    double share;
  };
  for (const Hop& h : {Hop{0, 1}, Hop{1, 0.82}, Hop{2, 0.64}, Hop{3, 0.46}, Hop{4, 0.35}, Hop{9, 0.35}, Hop{-1, 1}}) {
    EXPECT_NEAR(ClientSpellFormulas::chainFalloff(h.index), h.share, 1e-12) << h.index;
  }
  sim::SpellBalanceData::loadFromJsonString(R"({"globalRules": {"chainFalloffPerHop": 0.3, "chainFalloffMin": 0.5},
    "spells": []})");
  EXPECT_NEAR(ClientSpellFormulas::chainFalloff(1), 0.7, 1e-12);
  EXPECT_NEAR(ClientSpellFormulas::chainFalloff(3), 0.5, 1e-12);
  sim::SpellBalanceData::clear();
}

TEST(LightningChains, TheCastersChainBoltRunsThroughEveryLinkWithAFlashOnEach) {
  SpellHitStage s;
  add(s.creatures, 2, CreatureKind::monster, 14, 10);
  add(s.creatures, 3, CreatureKind::monster, 16, 10);
  add(s.creatures, 4, CreatureKind::monster, 18, 10);
  const sim::SpellDef* def = sim::Spells::def(9008);
  ASSERT_NE(def, nullptr);
  ASSERT_GE(def->chainJumps, 2);
  ASSERT_GE(def->areaRadius, 2);
  s.playback.playSpellVisual(9008, creatureCentre(*s.hero.get()), Vector2(14 * 16 + 8, 10 * 16 + 8), s.hero, true);
  const SpellFxLayer::Effect* bolt = nullptr;
  std::size_t flashes = 0;
  for (const auto& e : s.fx.effects()) {
    if (e.kind == SpellFxLayer::Kind::bolt) bolt = &e;
    if (e.kind == SpellFxLayer::Kind::burst) ++flashes;
  }
  ASSERT_NE(bolt, nullptr);
  ASSERT_EQ(bolt->points.size(), 4u) << "from the caster through the three monsters";
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_NEAR(bolt->points[i].x, (12 + 2 * i) * 16 + 8, 1e-3) << i;
  }
  EXPECT_EQ(flashes, 3u);
  // Aimed at bare ground, the bolt goes where it was aimed.
  SpellHitStage bare;
  bare.playback.playSpellVisual(9008, creatureCentre(*bare.hero.get()), Vector2(200, 168), bare.hero, true);
  ASSERT_EQ(bare.fx.effects().size(), 2u);
}

TEST(ArrowVolleys, TheConeFallsOnTheTargetFirstThenOnWhomItTouchesWithAClearLine) {
  Floor floor;
  CreatureManager m;
  const auto hero = add(m, 1, CreatureKind::hero, 10, 10);
  const auto target = add(m, 2, CreatureKind::monster, 14, 10);  // due east
  add(m, 3, CreatureKind::monster, 13, 12);                       // in the cone, off its axis
  add(m, 4, CreatureKind::monster, 6, 10);                        // behind the caster
  add(m, 5, CreatureKind::monster, 10, 15);                       // square to the side
  add(m, 6, CreatureKind::monster, 21, 10);                       // in the cone's reach, behind the wall
  add(m, 7, CreatureKind::remotePlayer, 12, 9);                   // in the cone, a player
  add(m, 8, CreatureKind::monster, 12, 11, 0);                    // fallen
  struct Case {
    const char* name;
    std::int64_t radius;
    bool pvp;
    std::vector<std::int64_t> struck;
  };
  const Case cases[] = {
      {"out of a fight", 12, false, {2, 3}},
      {"in a fight a player is struck too", 12, true, {2, 3, 7}},
      {"a short cone reaches only the near", 2, true, {2, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpellHitScope scope{.floorId = 0, .casterNetId = 1, .pvp = c.pvp};
    std::vector<std::int64_t> ids;
    for (const CreatureHandle& h :
         arrowVolleyVictims(*hero, CreatureHandle(target), m.creatures(), c.radius, &floor.layer, scope)) {
      ids.push_back(h.netId());
    }
    EXPECT_EQ(ids, c.struck);
  }
  // A target on the caster's own tile is struck first and the cone points east.
  CreatureManager close;
  const auto archer = add(close, 1, CreatureKind::hero, 10, 10);
  const auto onTop = add(close, 2, CreatureKind::monster, 10, 10);
  add(close, 3, CreatureKind::monster, 12, 10);
  add(close, 4, CreatureKind::monster, 8, 10);
  std::vector<std::int64_t> ids;
  for (const CreatureHandle& h :
       arrowVolleyVictims(*archer, CreatureHandle(onTop), close.creatures(), 5, nullptr,
                          SpellHitScope{.floorId = 0, .casterNetId = 1})) {
    ids.push_back(h.netId());
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3}));

  // The caster's volley shows an arrow on each.
  SpellHitStage s;
  add(s.creatures, 2, CreatureKind::monster, 14, 10);
  add(s.creatures, 3, CreatureKind::monster, 13, 12);
  add(s.creatures, 4, CreatureKind::monster, 6, 10);
  s.playback.playSpellVisual(9058, creatureCentre(*s.hero.get()), Vector2(14 * 16 + 8, 10 * 16 + 8), s.hero, true);
  std::vector<float> ends;
  for (const auto& f : s.projectiles.flights()) ends.push_back(f.to.x);
  EXPECT_EQ(ends, (std::vector<float>{14 * 16 + 8, 13 * 16 + 8}));
}

TEST(SpellHitRules, OrdinaryRangesAndTheWeaponSpellsTakeTheirNumbersFromTheBalanceAndTheHero) {
  sim::SpellBalanceData::loadFromJsonString(R"({"spells": [
    {"id": 9009, "power": {"flatDamageMin": 40, "flatDamageMax": 60}}]})");
  // A spell with a row rolls in its row's range; one without in the
  // global rune range with the weapon's share.
  const sim::DamageRange lightning = ClientSpellFormulas::ordinarySpellDamageRange(9009, 50, 0);
  EXPECT_EQ(lightning, (sim::DamageRange{40, 60}));
  const sim::SpellGlobalBalance& g = sim::SpellBalanceData::global();
  const sim::DamageRange rune =
      sim::SpellFormulas::runeDamageRange(50, static_cast<double>(g.runeDamageMaxY),
                                          static_cast<double>(g.runeDamageMinY), g.runeDamageMaxX, g.runeDamageMinX);
  EXPECT_EQ(ClientSpellFormulas::ordinarySpellDamageRange(9003, 50, 0), rune) << "no row: the rune curve";
  const sim::DamageRange armed = ClientSpellFormulas::ordinarySpellDamageRange(9003, 50, 100);
  EXPECT_GT(armed.min, rune.min) << "a weapon adds its share";

  // The thrown blade: a heavy magic missile's roll, stronger with the dagger.
  const sim::DamageRange missile = ClientSpellFormulas::ordinarySpellDamageRange(9002, 50, 0);
  const sim::DamageRange untrained = ClientSpellFormulas::shurikenThrowDamageRange({.level = 50});
  EXPECT_EQ(untrained, missile);
  const sim::DamageRange trained = ClientSpellFormulas::shurikenThrowDamageRange({.level = 50, .daggerSkillLevel = 20});
  EXPECT_GT(trained.min, missile.min);
  EXPECT_GT(trained.max, missile.max);
  // The heel shot needs a bow; its arrows add to it.
  struct Heel {
    std::optional<std::int64_t> bow;
    std::int64_t ammo;
    bool hits;
  };
  std::int64_t bare = 0;
  for (const Heel& h : {Heel{std::nullopt, 30, false}, Heel{0, 0, true}, Heel{40, 0, true}, Heel{40, 20, true}}) {
    const std::int64_t d =
        ClientSpellFormulas::cutAchillesHeelDamage({.level = 50, .rangedWeaponDamage = h.bow, .ammoDamage = h.ammo});
    EXPECT_EQ(d > 0, h.hits);
    EXPECT_GE(d, bare) << "more weapon never hits for less";
    bare = d;
  }
  EXPECT_EQ(ClientSpellFormulas::cutAchillesHeelDamage({.level = 50, .rangedWeaponDamage = 40, .ammoDamage = 20}),
            sim::SpellFormulas::iceArrowDamage(60, {.level = 50}));
  sim::SpellBalanceData::clear();
}

}  // namespace
}  // namespace quill::client
