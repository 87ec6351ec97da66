#pragma once
// Spells as the others see them. The world has decided every outcome when
// the client hears of a cast; what is left is to show it and let it be
// heard. One playback serves every source: the accepted casts the world
// reports (the hero's own, a computer-driven player's, and online every
// other player's, which the server sends to those near the caster) and the
// spell-effect records peers relay for their shots. Effects are drawn over
// the actors of the shown floor and die with it.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/lighting/transient_lights.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/map_layer.h"
#include "components/game/spells/spell_hit_rules.h"
#include "engine/components/core/component.h"

namespace quill::sim {
struct SpellCastEvent;
struct EntityDamagedEvent;
struct EntityKilledEvent;
struct MonsterRangedCastEvent;
}  // namespace quill::sim

namespace quill::client {

class GameWorldSimBridge;
class FieldGlowFx;
class PlacedEffect;
class WildGrowthPatch;
struct FieldLights;
struct TileMarks;
class ProjectileLayer;
struct PeerSpellFx;
struct SpellShows;

// Bursts, auras and lightning over the actors; bounded, the oldest goes first.
class SpellFxLayer final : public engine::Component {
 public:
  static constexpr std::size_t kMaxEffects = 96;
  static constexpr double kMaxRadius = 16.0 * 12;  // twelve tiles

  enum class Kind { burst, aura, bolt, field, wave, hail, rockImpact, waveImpact };
  // What an aura on a creature shows: a plain pulsing ring (a buff), frost
  // crystals, confusion's stars, falling blood, or a blood aura's rings.
  enum class AuraLook { ring, frost, confusion, bleeding, blood };
  // How a field on the ground looks: burning, draining, frozen ground, the
  // fire pillar's ring that erupts, the vine trap's vines, a wall on one
  // tile, and wild growth's thorns, which bar the tiles they grow on.
  enum class FieldLook { scorch, drain, frost, pillar, vines, wall, growth };
  // The mark a standing wall and wild growth leave in the client's
  // obstacle grid, so that no route of the hero's runs through them.
  static constexpr std::int32_t kWallMark = -5;
  static constexpr std::int32_t kGrowthMark = -2;
  // A field lasts at most this long on the screen (its spell's duration).
  static constexpr double kMaxFieldSeconds = 30;
  // The fire pillar flares on the ground, its column bursts up this long
  // after the cast, and the whole eruption is over at kPillarSeconds.
  static constexpr double kPillarEruptSeconds = 0.3;
  static constexpr double kPillarSeconds = 0.72;
  // The vines stand ten seconds wherever they took root, as long as the
  // world keeps their thorns on the ground.
  static constexpr double kVineFieldSeconds = 10.0;
  // The frame strips the fields are drawn from, in the pack's images.
  static constexpr const char* kScorchSheet = "spells/spell_scorched_earth_animation.png";
  static constexpr const char* kDrainSheet = "spells/spell_mana_drain_effect.png";
  static constexpr const char* kFrostSheet = "spells/spell_frozen_ground_animation.png";
  static constexpr const char* kWallSheet = "spells/spell_magic_wall_animation.png";
  static constexpr const char* kPillarBurstSheet = "spells/spell_fire_pillar_burst.png";
  // Where a field's frame strip comes from (the image cache, which loads it
  // on first ask); none, or a strip not loaded yet, draws tinted tiles.
  using ImageSource = std::function<std::shared_ptr<engine::Image>(const std::string&)>;
  // A blow that follows a wave's (a scorch, a bolt from above) falls at most this late.
  static constexpr double kMaxBlowDelaySeconds = 10;
  struct Effect {
    Kind kind = Kind::burst;
    engine::Vector2 centre;
    std::vector<engine::Vector2> points;  // a bolt's hops, from its start
    CreatureHandle follow;                // an aura stays on its creature
    double radius = 0;                    // pixels
    std::uint32_t argb = 0xFFFFFFFF;
    std::uint32_t innerArgb = 0xFFFFFFFF;
    int sparks = 0;
    double seconds = 0.4;
    double delay = 0;  // waits this long (a missile's flight) before it shows
    double age = 0;
    FieldLook look = FieldLook::scorch;
    int radiusTiles = 0;    // a field covers the tiles this far from its centre's tile
    bool inward = false;    // a burst whose sparks fall in to its centre
    double hopSeconds = 0;  // a bolt's hops land one after another this far apart
    // A wave: its spokes' and centre flash's colours and how fast its front runs.
    std::uint32_t spokeArgb = 0;
    std::uint32_t flashArgb = 0;
    double speed = 0;
    std::vector<double> spokeReach;  // a wave's spokes, each cut by the first wall on it
    // A blow's look that waits on the creature it falls on: when its wait
    // ends it moves to where the creature stands then, or is dropped when
    // the creature has gone or died.
    bool onCreature = false;
    AuraLook auraLook = AuraLook::ring;
    // A death wave's strike: the seed of its pattern, from the creature
    // struck and how far the wave ran to it.
    std::int64_t seed = 0;
    // The effect that shows the record once it is due, made when its wait
    // ends; drawn and stepped by the layer, its end ends the record.
    std::shared_ptr<PlacedEffect> shownBy;
    // The field's glow in the enhanced lighting, stopped when the last copy of
    // the record goes.
    std::shared_ptr<FieldGlowFx> glow;
    // A vine field's vines, one on each tile of its square that was free
    // when it took root, with the flash of the last hit on it.
    struct Vine {
      std::int32_t x = 0;
      std::int32_t y = 0;
      double phase = 0;
      double delay = 0;
      double flash = 0;
      // How far each of the stem's 29 points leans out of the upright, and
      // which way each of its six leaves turns: fixed by the phase, worked
      // out once as the vine takes root rather than every frame.
      std::array<float, 29> lean{};
      std::array<float, 6> leafSin{};
      std::array<float, 6> leafCos{};
    };
    std::vector<Vine> vines;
    // Wild growth's thorns on the same tiles, with the pictures kept of them.
    std::shared_ptr<WildGrowthPatch> thorns;
    bool rooted = false;
    // Whose scorching, draining or frozen field this is (each caster has
    // one), and where that caster stands now (a drain's sparkles fly there).
    std::string caster;
    std::function<std::optional<engine::Vector2>()> casterCentre;
    // The field's own lights in the darkness and on the enhanced lighting's
    // grid, and the tiles it bars; each let go with the last copy.
    std::shared_ptr<FieldLights> lit;
    std::shared_ptr<TileMarks> marks;
  };
  // A radial wave's colours: the flash at its centre, its spokes, its front and the crest on it.
  struct WaveLook {
    std::uint32_t flash = 0;
    std::uint32_t spoke = 0;
    std::uint32_t front = 0;
    std::uint32_t crest = 0;
    std::uint32_t light = 0;  // the light it casts while it runs
    double speed = 160;       // pixels a second
    bool stopAtFirstHit = false;  // each spoke ends at the first creature it meets
  };
  // The wave a spell sends (inferno, flash, ice and death waves).
  [[nodiscard]] static std::optional<WaveLook> waveLookOf(std::int64_t spellId);

  // `shownFloor`: effects belong to the floor shown when they began; a
  // change of floor ends them all but the fields placed elsewhere.
  explicit SpellFxLayer(std::function<std::int64_t()> shownFloor = nullptr, std::int64_t priority = 106);

  void burst(engine::Vector2 centre, double radius, std::uint32_t argb, std::uint32_t innerArgb, double seconds,
             int sparks = 14, double delay = 0);
  // A burst whose sparks are drawn in from its rim (a pull).
  void implosion(engine::Vector2 centre, double radius, std::uint32_t argb, std::uint32_t innerArgb, double seconds,
                 int sparks);
  // A bolt whose hops land `hopSeconds` apart, then hold together for `holdSeconds`.
  void bolt(std::vector<engine::Vector2> points, std::uint32_t argb, std::uint32_t coreArgb, double hopSeconds,
            double holdSeconds);
  // A wave of 24 spokes running out to `reach` pixels at the look's speed;
  // each spoke ends at the first wall on its way.
  void wave(engine::Vector2 centre, double reach, const WaveLook& look, const MapLayer* walls = nullptr);
  // A wave over rays worked out beforehand (each cut by a wall, or by the
  // first creature it meets); whoever built them shows the blows.
  void wave(engine::Vector2 centre, const std::vector<WaveRay>& rays, const WaveLook& look);
  // How far each of a wave's spokes runs from the centre before a wall cuts it.
  [[nodiscard]] static std::vector<double> spokeReaches(engine::Vector2 centre, double reach, const MapLayer* walls);
  static constexpr int kWaveSpokes = 24;
  void aura(CreatureHandle follow, double radius, std::uint32_t argb, double seconds, double delay = 0);
  // Auras that stay while their status holds on the creature (or, for a
  // blood aura, while its time runs), after `delay`.
  void frostAura(const CreatureHandle& on, double seconds, double delay = 0);
  void confusionAura(const CreatureHandle& on, double seconds, double delay = 0);
  void bleedingAura(const CreatureHandle& on, double seconds, double delay = 0);
  void bloodAura(const CreatureHandle& on, int areaRadiusTiles, double seconds);
  // Hail over the round area of `radiusTiles` about the centre.
  void hailstorm(engine::Vector2 centre, int radiusTiles, double delay = 0);
  // Chips where a thrown rock lands.
  void rockImpact(engine::Vector2 at, double delay = 0, double spread = 1);
  // A death wave's strike on a creature, when the front has run `distance`
  // pixels to it, `delay` seconds from now, where it stands then.
  void deathWaveImpactOn(const CreatureHandle& on, double distance, double delay);
  // A burst or a bolt that falls on a creature after `delay`, where it then
  // stands (a bolt keeps its shape), and not at all when it has gone or died.
  void burstOn(const CreatureHandle& on, double radius, std::uint32_t argb, std::uint32_t innerArgb, double seconds,
               int sparks, double delay);
  void boltOn(const CreatureHandle& on, std::vector<engine::Vector2> points, std::uint32_t argb,
              std::uint32_t coreArgb, double hopSeconds, double holdSeconds, double delay);
  void bolt(std::vector<engine::Vector2> points, std::uint32_t argb, double seconds);
  // A field over the tiles within `radiusTiles` (Chebyshev) of the centre's tile.
  void field(engine::Vector2 centre, int radiusTiles, FieldLook look, double seconds, double delay = 0);
  // A scorching, draining or frozen field of `caster`'s, which takes the
  // place of the one that caster laid before, wherever it burns.
  void casterField(engine::Vector2 centre, int radiusTiles, FieldLook look, double seconds, std::string caster,
                   std::function<std::optional<engine::Vector2>()> casterCentre);
  // A creature whose top-left corner is at `position` took an earth hit:
  // the first vine under it flashes.
  void vineHit(engine::Vector2 position);
  // A damaging tick of a ground field's spell on whoever stands at `point`:
  // a small burst there (a drain's sparkles fly off to its caster in the
  // enhanced lighting). False when the tick shows nothing.
  bool tickBurst(std::int64_t damage, std::optional<std::int64_t> spellId, std::optional<engine::Vector2> point);
  // The nearest draining field whose square (and a little more) holds the point.
  [[nodiscard]] const Effect* manaDrainFieldAt(engine::Vector2 point) const;
  // The client's obstacle grid of the shown floor, read by the vines and
  // marked by walls and wild growth; none marks nothing.
  void setObstacles(std::function<std::shared_ptr<ClientObstacleGrid>()> obstacles) {
    _obstacles = std::move(obstacles);
  }
  // A short light where a spell lands, through the lights set (none shows none).
  void light(engine::Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles, double delay = 0);
  // A blast's glow on the light layer, collapsing at `collapseAt` of its time.
  void glow(engine::Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles, double collapseAt,
            double delay = 0);
  void setLights(std::shared_ptr<TransientLights> lights) { _lights = std::move(lights); }
  [[nodiscard]] const TransientLights* lights() const { return _lights.get(); }
  // The faint reticle on the tile where `caster` armed its final trap, kept
  // `seconds`; each caster has one, a new one replaces it and none (a trap
  // that ended) takes it away. The hero's own is seen plainly, another's
  // barely.
  void finalTrapMark(const std::string& caster, std::optional<engine::Vector2> at, double seconds, bool own);
  struct TrapMark {
    engine::Vector2 centre;
    double seconds = 60;
    double alpha = 0.03;
    double age = 0;
  };
  void setImages(ImageSource images) {
    _images = std::move(images);
    _sheets.clear();
  }
  // Where a lasting field goes once it is laid (the world gives it to the
  // creature manager, which keeps it with its floor and moves it when the
  // view changes floor); false when no place took it. Unset, the layer
  // keeps and draws its fields itself.
  using FieldPlacer = std::function<bool(std::shared_ptr<Effect> field)>;
  void setFieldPlacer(FieldPlacer place) { _placeField = std::move(place); }
  // A placed field's steps and picture, by the layer that laid it or took
  // it on: `shown` is whether its floor is the one shown (only there does it
  // light the ground and bar tiles).
  void stepField(Effect& e, double dt, bool shown);
  void renderField(engine::Canvas& canvas, const Effect& e) const;
  // A field whose floor is shown again: its glow and lights lit, a wall or
  // thorns barring their tiles in the shown floor's grid again.
  void relightField(Effect& e);
  // A field whose floor is no longer shown: its lights go out and what it
  // barred is free again.
  static void darkenField(Effect& e);
  void clear() {
    _effects.clear();
    _traps.clear();
    if (_lights) _lights->clear();
  }
  // The missiles and bolts that fly over the floor whose effects this layer
  // keeps while it is seen below; a child of the layer, made on first ask.
  [[nodiscard]] ProjectileLayer& flights();
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  // The fields' ground and the trap marks lie under the actors: once the map
  // holds this layer (at `priority` among its children) they are drawn there
  // and this layer draws the rest over the actors.
  [[nodiscard]] std::shared_ptr<engine::Component> ground(std::int64_t priority);
  void renderGround(engine::Canvas& canvas) const;
  ~SpellFxLayer() override;
  SpellFxLayer(const SpellFxLayer&) = delete;
  SpellFxLayer& operator=(const SpellFxLayer&) = delete;

  [[nodiscard]] const std::deque<Effect>& effects() const { return _effects; }

 private:
  // One wave whose spokes run out to the reaches given.
  void addWave(engine::Vector2 centre, std::vector<double> spokes, const WaveLook& look);
  void add(Effect effect);
  void lookedAura(const CreatureHandle& on, double radius, std::uint32_t argb, double seconds, double delay,
                  AuraLook look, int radiusTiles = 0);
  // The record's effect, made when it is due.
  static void makeLook(Effect& e);
  // A field's record, its glow lit, not yet laid.
  static Effect fieldRecord(engine::Vector2 centre, int radiusTiles, FieldLook look, double seconds, double delay);
  // A field taking root: its vines chosen, its tiles barred, its lights lit.
  void layField(Effect& e);
  void rootField(Effect& e, const std::shared_ptr<ClientObstacleGrid>& grid);
  void lightField(Effect& e);
  // A field's lights follow its time: fades, vines as they grow, the pillar's eruption.
  void stepFieldLights(Effect& e);
  void addBurst(Effect burst);
  void addBolt(std::vector<engine::Vector2> points, std::uint32_t argb, std::uint32_t coreArgb, double seconds,
               double hopSeconds);
  // The field drawn from its frame strip; false when the strip is not to be had.
  bool renderSheetField(engine::Canvas& canvas, const Effect& e) const;
  void renderTrapMarks(engine::Canvas& canvas) const;
  // The fire pillar's column, which stands over the actors.
  void renderPillarColumn(engine::Canvas& canvas, const Effect& e) const;
  // The vines of Force of Nature and Wild Growth, one on each tile of the field.
  void renderVines(engine::Canvas& canvas, const Effect& e) const;
  // A strip once it has loaded, kept so a frame asks the cache nothing.
  const engine::Image* sheet(const char* path) const;
  void renderWave(engine::Canvas& canvas, const Effect& e) const;
  std::function<std::int64_t()> _shownFloor;
  std::optional<std::int64_t> _floor;
  FieldPlacer _placeField;
  // The fields this layer placed, while they burn: a caster's new field
  // ends its last one, a hit flares a vine and a drain's sparkles find
  // their caster wherever the field is kept.
  std::vector<std::weak_ptr<Effect>> _placed;
  // Every field this layer laid that still burns, kept here or placed.
  template <typename Visit>
  void forEachField(Visit&& visit);
  template <typename Visit>
  void forEachField(Visit&& visit) const;
  std::function<std::shared_ptr<ClientObstacleGrid>()> _obstacles;
  std::deque<Effect> _effects;
  std::shared_ptr<TransientLights> _lights;
  ImageSource _images;
  std::unordered_map<std::string, TrapMark> _traps;
  std::shared_ptr<engine::Component> _ground;
  std::shared_ptr<ProjectileLayer> _flights;
  mutable std::unordered_map<std::string, std::shared_ptr<engine::Image>> _sheets;
  // Scratch for the strokes and squares an effect hands the canvas at once.
  mutable std::vector<engine::Vector2> _ends;
  mutable std::vector<engine::Vector2> _heads;
  mutable std::vector<engine::Vector2> _blade;
  mutable std::vector<engine::Rect> _rects;
  std::vector<PlacedEffect*> _looks;
};

// Consume soul as every client sees it: a bond from the caster's figure to
// its victim's while the channel holds. Where this client holds the world
// (solo) the world's own channels are read each frame; online the bond
// follows what the server says: the accepted cast begins it (on the hero's
// target for the hero's own cast), each tick's damage from the caster names
// or confirms the victim, and it ends with a refusal, another cast, the
// victim's death, the caster taking a step, or ticks that stop coming.
class ChannelGlowFx;
class EnhancedLightingLayer;

class SoulBondLayer final : public engine::Component {
 public:
  static constexpr std::size_t kMaxBonds = 32;
  // Online a bond with no tick heard for this long has ended unseen (a hit
  // the caster landed, mana run out).
  static constexpr double kQuietSeconds = 2.5;

  struct Ports {
    std::function<std::int64_t()> shownFloor;
    std::function<CreatureHandle(const std::string& actorId)> figureOf;
    std::function<CreatureHandle(std::int64_t entityId)> creatureOf;
    // True while this client runs the world (solo); the bonds are then the
    // channels the world runs, caster and victim, and the events do not
    // drive them.
    std::function<bool()> holdsWorld;
    std::function<void(std::vector<std::pair<std::string, std::int64_t>>& out)> worldChannels;
    // True when the hero draws this actor's bond itself (its own, solo).
    std::function<bool(const std::string& actorId)> drawnByHero;
    // The world's enhanced lighting, where the souls' streams glow.
    std::function<EnhancedLightingLayer*()> lighting;
  };
  struct Bond {
    std::string casterId;
    CreatureHandle caster;
    std::optional<std::int64_t> victimId;
    std::int64_t casterTileX = 0;
    std::int64_t casterTileY = 0;
    double quiet = 0;
  };

  explicit SoulBondLayer(Ports ports, std::int64_t priority = 105);
  ~SoulBondLayer() override;
  SoulBondLayer(const SoulBondLayer&) = delete;
  SoulBondLayer& operator=(const SoulBondLayer&) = delete;

  // The world accepted a cast of consume soul; the victim when known.
  void began(const std::string& casterId, std::optional<std::int64_t> victimId);
  // A tick of the channel hurt `victimId`.
  void ticked(const std::string& casterId, std::int64_t victimId);
  void ended(const std::string& casterId);
  void victimGone(std::int64_t victimId);
  void clear();

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  // The bonds held; only those with a victim shown are drawn.
  [[nodiscard]] const std::vector<Bond>& bonds() const { return _bonds; }
  [[nodiscard]] bool bonded(const std::string& casterId, std::int64_t victimId) const;

 private:
  struct Stream {
    std::string casterId;
    std::int64_t victimId = 0;
    std::shared_ptr<ChannelGlowFx> glow;
  };
  // Starts a stream for each new bond and stops those whose bond ended.
  void syncStreams();
  Bond* find(const std::string& casterId);
  Bond* start(const std::string& casterId);
  [[nodiscard]] bool followsWorld() const;
  void followWorld();

  Ports _ports;
  std::vector<Bond> _bonds;
  std::vector<Stream> _streams;
  std::vector<std::pair<std::string, std::int64_t>> _scratch;
  std::optional<std::int64_t> _floor;
  double _clock = 0;
};

// How a spell is shown when the world accepted it.
// A bond is held between caster and victim by the soul bond layer, not thrown.
enum class SpellVisual {
  none,
  missile,
  areaBall,
  chain,
  wave,
  heal,
  buff,
  groundSlam,
  leap,
  pullPush,
  groundField,
  bond
};
[[nodiscard]] SpellVisual spellVisualFor(std::int64_t spellId);
// Where in its time a blast's glow collapses after a flight of so many
// seconds: 0.9 straight away, earlier the longer it flew, never before 0.3.
[[nodiscard]] double blastGlowCollapseAt(double flightSeconds);
// How a spell's field looks on the ground.
[[nodiscard]] SpellFxLayer::FieldLook groundFieldLook(std::int64_t spellId);

class SpellPlayback {
 public:
  // Deny death coming up: its burst at the caster's centre and its glow.
  static constexpr std::uint32_t kDenyDeathBurstArgb = 0xFF8040A8;
  static constexpr std::uint32_t kDenyDeathBurstInnerArgb = 0xFFFFC8F0;
  static constexpr double kDenyDeathBurstSeconds = 0.7;
  static constexpr double kDenyDeathBurstRadius = 25.6;
  static constexpr int kDenyDeathBurstSparks = 22;
  static constexpr std::uint32_t kDenyDeathLightArgb = 0x82B45AC8;
  static constexpr double kDenyDeathLightSeconds = 0.9;
  static constexpr double kDenyDeathLightRadiusTiles = 3.2;
  struct Ports {
    std::function<std::int64_t()> shownFloor;
    std::function<bool(const std::string& actorId)> isLocalActor;
    // The figure an actor is drawn as on the shown floor (the hero for the
    // local one); an empty handle when it is not shown.
    std::function<CreatureHandle(const std::string& actorId)> figureOf;
    // Where the world holds an actor, in world pixels (its tile's corner).
    std::function<std::optional<engine::Vector2>(const std::string& actorId)> worldPositionOf;
    // Where the world holds an actor on a floor seen below; none when it
    // stands elsewhere.
    std::function<std::optional<engine::Vector2>(const std::string& actorId, std::int64_t floorId)> floorPositionOf;
    // The layer that keeps a floor's effects when that floor is seen below
    // and `at` shows through a hole of the shown floor; none otherwise.
    std::function<SpellFxLayer*(std::int64_t floorId, engine::Vector2 at)> floorBelowFx;
    // The walls of the shown floor that stop a shot; none stops nothing.
    std::function<std::optional<MapLayer>()> walls;
    // The creatures shown, whom a wave's rays and a blast's square meet;
    // none meets nobody.
    std::function<const CreatureManager*()> creatures;
    // Whether the hero's blows may fall on other players.
    std::function<bool()> pvp;
    // Where a short effect on a body is put to be drawn (the creature
    // manager's addFx); false when it was not taken. None shows none.
    std::function<bool(std::shared_ptr<engine::Component> effect)> addFx;
    // Runs the playback of a floor seen below so that what it puts through
    // addFx is that floor's (the creature manager's runFxOnFloor); none
    // runs it as it is.
    std::function<void(std::int64_t floorId, const std::function<void()>& play)> onFloor;
    // The figure an actor is drawn as on a floor seen below, while a hole
    // shows it; an empty handle otherwise.
    std::function<CreatureHandle(const std::string& actorId, std::int64_t floorId)> figureOnFloor;
  };

  SpellPlayback(ProjectileLayer& projectiles, SpellFxLayer& fx, Ports ports);

  // Plays every accepted cast the bridge applies, solo and online.
  void wire(GameWorldSimBridge& bridge);
  // The layer the consume-soul bonds are kept in; none draws none.
  void setSoulBonds(SoulBondLayer* bonds) { _bonds = bonds; }
  [[nodiscard]] SoulBondLayer* soulBonds() const { return _bonds; }
  // The hero's target when it casts consume soul online (the cast names no victim).
  void setHeroTarget(std::function<std::optional<std::int64_t>()> target) { _heroTarget = std::move(target); }
  // One accepted cast as the world reported it; false when nothing was shown.
  bool playCast(const sim::SpellCastEvent& cast);
  // A peer's effect record; its sound plays whatever the kind, its picture
  // only for the kinds the client draws, on the shown floor or, for a floor
  // seen below, where a hole shows it.
  void playPeerFx(const PeerSpellFx& fx);
  // The picture of an accepted cast from a point to a point.
  // `ownCast`: the hero cast it here, and this client shows the blows' looks
  // that only the caster's screen shows (a wave's freeze, confusion, bolts
  // and scorches, a blast's statuses) where its own rules say they fall.
  void playSpellVisual(std::int64_t spellId, engine::Vector2 from, engine::Vector2 to, const CreatureHandle& caster,
                       bool ownCast = false);
  // A wave from `centre`: its rays over the creatures shown, and the look of
  // each blow when the front reaches it. The rays it ran.
  std::vector<WaveRay> playWave(std::int64_t spellId, engine::Vector2 centre, double reach,
                                const CreatureHandle& caster, bool ownCast);
  // A monster's ranged cast as the world reports it, on the shown floor or
  // on a floor seen below where a hole shows where it lands or starts:
  // an arrow, a breath's cone, a chain's bolt, a ball that bursts over the
  // cast's radius or a missile in the spell's element. It starts at `from`
  // (where the monster is drawn) when given, else where the world says.
  // The world has struck whom it struck; this is the look alone.
  void playMonsterCast(const sim::MonsterRangedCastEvent& cast, std::optional<engine::Vector2> from = std::nullopt);
  // A short effect on a body (a heal's or potion's sparks), put where the
  // creature manager draws the combat effects.
  void playBodyEffect(std::shared_ptr<engine::Component> effect);

 private:
  // The final trap's reticle from a cast of it: placed, moved, or taken away.
  void showFinalTrap(const sim::SpellCastEvent& cast);
  // A hit the world dealt to a creature shown: a vine under it flares, a
  // ground field's tick bursts on it.
  void showFieldHit(std::int64_t damage, std::optional<std::int64_t> spellId, const std::string& element,
                    const CreatureHandle& on);
  [[nodiscard]] SpellHitScope hitScope(const CreatureHandle& caster) const;
  // The creature in scope standing on a point the world aimed at, if any.
  [[nodiscard]] CreatureHandle struckAt(engine::Vector2 point, const SpellHitScope& scope) const;
  // A chain's bolt through the links it reaches from the creature aimed at.
  void showLightningChain(std::int64_t spellId, engine::Vector2 from, engine::Vector2 to, const CreatureHandle& caster,
                          const SpellShows& show) const;
  // An arrow on each creature the volley's cone falls on.
  void showArrowVolley(std::int64_t spellId, engine::Vector2 from, engine::Vector2 to, const CreatureHandle& caster,
                       const SpellShows& show) const;
  // The frost on whom a hailstorm's square covers when it lands.
  void showHailstormFreeze(engine::Vector2 centre, int tiles, double delay, double seconds,
                           const CreatureHandle& caster, bool ownCast);
  void showAreaBallBlows(std::int64_t spellId, engine::Vector2 point, double radiusPixels, double delay,
                         const CreatureHandle& caster);
  [[nodiscard]] std::optional<MapLayer> walls() const;
  // A field spell's field (and wild growth's burst) laid at a point.
  static void showGroundField(SpellFxLayer& fx, std::int64_t spellId, engine::Vector2 at);
  // A cast on another floor: shown only where that floor is seen below.
  bool playCastBelow(const sim::SpellCastEvent& cast, std::int64_t floor);
  // Runs `play` with a playback over the effects of a floor seen below
  // where a hole shows `at` (else `alt`), all it adds counted as that
  // floor's; false when no hole of the shown floor shows either.
  bool playBelow(std::int64_t floor, engine::Vector2 at, engine::Vector2 alt,
                 const std::function<void(SpellPlayback& there)>& play);
  // The picture of a peer's record, on the floor this playback shows.
  void showPeerFx(const PeerSpellFx& fx);
  // A missile, bolt or wave of a floor seen below, flown over that floor's
  // effects where a hole of the shown floor shows its start or its end.
  bool playFlightBelow(const sim::SpellCastEvent& cast, std::int64_t floor);
  // Whether a spell's look is something thrown or sent out (a missile, a
  // ball, a bolt, a chain or a wave), which a floor seen below shows.
  [[nodiscard]] static bool flightShowsBelow(std::int64_t spellId);
  // A living creature shown standing at a point (its centre within 8 px).
  [[nodiscard]] CreatureHandle creatureAt(engine::Vector2 point) const;
  // Haste, light and the summoning burst on their caster; false for other spells.
  bool playBuffSparks(std::int64_t spellId, const CreatureHandle& caster);
  static constexpr std::int64_t kHasteSpell = 9005;
  static constexpr std::int64_t kStrongHasteSpell = 9006;
  static constexpr std::int64_t kWeakLightSpell = 9007;
  static constexpr std::int64_t kGreatLightSpell = 9047;
  ProjectileLayer& _projectiles;
  SpellFxLayer& _fx;
  Ports _ports;
  SoulBondLayer* _bonds = nullptr;
  std::function<std::optional<std::int64_t>()> _heroTarget;
};

}  // namespace quill::client
