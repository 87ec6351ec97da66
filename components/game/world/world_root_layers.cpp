// The world root's layers of the shown floor: its light, its weather and
// ambience, the screen's overlays over it and the items lying on it.
#include "components/game/world/world_root.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "audio/game_audio.h"
#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/critter_swarm.h"
#include "components/game/ambient/foot_fx.h"
#include "components/game/ambient/haunted_layers.h"
#include "components/game/ambient/impact_feedback.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/ambient/screen_overlays.h"
#include "components/game/ambient/wisp_swarm.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/teleport_burst.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/cave_fog.h"
#include "components/game/lighting/cave_light.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/heat_haze.h"
#include "components/game/map/floor_layer.h"
#include "components/game/map/floor_nav.h"
#include "components/game/map/floor_runtime_pool.h"
#include "components/game/map/game_map.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/map_stage_layers.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/map/actor_stage.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/client_sfx_world_view.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/world/spell_playback.h"
#include "dungeon/water_depth.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"

namespace quill::client {

using engine::Vector2;

// Works in three steps: the map is brought up to the shown floor, the world manager rereads the
// items from that map, and the loot snapshots of the same floor are put on top. Only _gameMap may
// be null here; _worldManager and _solo are used unchecked, so both must be set before this is
// called.
void GameWorldRoot::reloadGroundItems() {
  // What lies in the shown floor's items layer first, then the world's loot.
  if (_gameMap != nullptr) _gameMap->syncFloor();
  _worldManager->reloadItemsFromMap();
  const std::int64_t floor = floorId();
  // Each snapshot becomes a new GroundItem that carries only its class id and is placed under its
  // lootKey. Snapshots hold tile coordinates and the world manager gets pixels, so tile 3 lands at
  // 3 * kTilePixels.
  for (const sim::GroundLootSnapshot* loot : _solo->world().groundLoot.onFloor(floor)) {
    auto item = std::make_shared<GroundItem>();
    item->classId = loot->itemClassId;
    _worldManager->putNetworkItemOnGround(loot->lootKey, item,
                                          Vector2(loot->tileX * kTilePixels, loot->tileY * kTilePixels));
  }
}

// An unset hook counts as off, so without it each effect asked about by id stays off. The hook is
// tested first because an empty one can't be called.
bool GameWorldRoot::lightingEffectOn(std::string_view id) const {
  return _hooks.lightingEffect && _hooks.lightingEffect(id);
}

// Gives 0 at a quarter of full health or more, then steps straight to about 0.35 just below it and
// climbs toward 1 as health runs out. With 10 of 100 hp the ratio is 0.1, so the result is (1 -
// 0.4) * 0.65 + 0.35 = 0.74. A missing population, a dead hero or a body without hp also gives 0.
double GameWorldRoot::lowHealthLevel() const {
  if (_population == nullptr) return 0;
  const Character& hero = _population->hero();
  const Creature& body = hero.creature();
  // The maxHp test has to come before the ratio, which would otherwise divide by zero.
  if (hero.dead() || body.maxHp() <= 0 || body.hp() <= 0) return 0;
  const double ratio = static_cast<double>(body.hp()) / static_cast<double>(body.maxHp());
  if (ratio >= 0.25) return 0;
  return (1 - ratio / 0.25) * 0.65 + 0.35;
}

// Adds three overlays to the world at successive priorities, one to three above the HUD pass, so
// their order among themselves is fixed. They hold callbacks, not values: the hero's state is read
// again at each call. The callbacks capture this, so the root must outlive any call to them.
void GameWorldRoot::buildScreenOverlays() {
  // Over the creature bars: the screen effects draw them after the grade,
  // the flashes and the heartbeat, and a hit freeze leaves them live.
  const auto visible = [this] { return camera().visibleWorldRect(); };
  // Looks the hero up at each call instead of keeping a pointer, since the population may not
  // exist yet. It returns null then, and each overlay below turns that into its own idle value: 0
  // seconds, a default look or no vignette. The overlays' lambdas copy this one, so nothing refers
  // to a local once the method has returned.
  const auto hero = [this]() -> const Character* { return _population ? &_population->hero() : nullptr; };
  this->world().add(std::make_shared<NightDashPerceptionOverlay>(
      visible,
      [hero] {
        const Character* h = hero();
        return h != nullptr ? h->statuses().nightDashRemainingSeconds() : 0.0;
      },
      ScreenFx::kHudPassPriority + 1));
  this->world().add(std::make_shared<DenyDeathClimateOverlay>(
      visible,
      [hero] {
        const Character* h = hero();
        if (h == nullptr) return DenyDeathLook{};
        return DenyDeathLook{.active = h->statuses().denyDeathActive(),
                             .flare = h->statuses().denyDeathClimateIntensity()};
      },
      ScreenFx::kHudPassPriority + 2));
  this->world().add(std::make_shared<CrowdControlVignetteOverlay>(
      visible,
      [hero]() -> std::optional<CrowdControlVignetteKind> {
        const Character* h = hero();
        if (h == nullptr) return std::nullopt;
        const Creature& c = h->creature();
        // The choice among stun, freeze and snare is left to this one function, which also gets
        // the dead flag and the hp, so the overlay itself needs no rules about the hero's state.
        return crowdControlVignetteKindFor(h->dead(), c.hp(), c.stunSeconds(), c.statuses().isFrozen(),
                                           c.statuses().snareTimer());
      },
      ScreenFx::kHudPassPriority + 3));
}

// Needs the weather effect switched on, a rain land for the shown floor and rain in that land. The
// has_value test must stay ahead of the dereference in the last term.
bool GameWorldRoot::rainShownHere() const {
  return lightingEffectOn("weather") && _presentation.rainLandId.has_value() &&
         _solo->world().weather().isRaining(*_presentation.rainLandId);
}

// Looks up a layer of the floor that _floorChange names, at each call, so layers that hold a
// callback to it follow a floor change without being rebuilt. The pointer is borrowed from the
// cached map, and it is null when that floor has no map.
const sim::TileMatrix* GameWorldRoot::floorGrid(std::string_view layer) const {
  const sim::CachedFloorMap* map = _solo->floorMap(_floorChange.floorId());
  return map != nullptr ? map->layer(layer) : nullptr;
}

// Builds the layers once and wires them with callbacks, so floor, clock and settings are read when
// a layer asks. The order matters: _enhanced comes first because most later sources use its
// level() unchecked, and _vozavuzovoFog exists before the cave fog that asks about it. _sfx,
// _mapLayer and _overlayLayer must be set already, as they are used here directly. lightFloor()
// dereferences what is made here, so it may only run afterwards.
void GameWorldRoot::buildAtmosphere() {
  // Above the darkness, so the mood's wash and the sun are not dimmed by it.
  _enhanced = std::make_shared<EnhancedLightingLayer>(
      EnhancedLightingLayer::Sources{.enabled = [this] { return _hooks.enhancedLighting && _hooks.enhancedLighting(); },
                                     .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                                     .chatLine = [this](const std::string& text) { _hudState.chat.addSystem(text); },
                                     .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                                     .obstacles = [this] { return floorGrid("obstacles"); },
                                     .sfx = _sfx,
                                     .mapLayers =
                                         [this] {
                                           // The list is built anew at each call, and its entries
                                           // can be null when the floor has no map.
                                           return std::vector<const GidRows*>{
                                               floorGrid("ground"), floorGrid("water"), floorGrid("obstacles"),
                                               floorGrid("items"), floorGrid("overlay")};
                                         },
                                     .rainShownHere = [this] { return rainShownHere(); },
                                     .snowing =
                                         [this] {
                                           // Snow is rain in this one land, so while it snows
                                           // rainShownHere() is true as well.
                                           return rainShownHere() && _presentation.rainLandId == "niflheim";
                                         },
                                     .underRoof = [this](Vector2 p) { return _presentation.underRoofAt(p.x, p.y); }},
      Sfx::kPriority + 1);
  this->world().add(_enhanced);
  // A factory, because two layers need the same readings: the one in the world above the darkness
  // and the one in the map layer on the ground. Each gets its own set of callbacks, and a change
  // made here reaches both.
  const auto daylightSources = [this] {
    return DaylightSources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                           .detail = [this] { return _enhanced->level(); },
                           .enabled = [this] { return lightingEffectOn("daylight"); },
                           .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                           .hour = [this] { return _solo->world().dayNight().inWorldHour(); },
                           .items = [this] { return floorGrid("items"); },
                           .overlay = [this] { return floorGrid("overlay"); },
                           .ground = [this] { return floorGrid("ground"); }};
  };
  _daylight = std::make_shared<DaylightLayer>(daylightSources(), Sfx::kPriority + 2);
  this->world().add(_daylight);
  // On the ground, under the actors and the darkness.
  _daylightGround = std::make_shared<DaylightGroundLayer>(daylightSources(), 10);
  _mapLayer->add(_daylightGround);
  _screenFx = std::make_shared<ScreenFx>(
      ScreenFx::Sources{.detail = [this] { return _enhanced->level(); },
                        .enabled = [this] { return _hooks.enhancedLighting && _hooks.enhancedLighting(); },
                        .gradeEnabled = [this] { return lightingEffectOn("color_grade"); },
                        .screenWindow = [this]() -> std::optional<engine::Rect> {
                          const engine::Rect window = worldWindow();
                          // Only an offset on the left or top counts as a window. One at left 120,
                          // top 0 is returned, while one that starts at 0, 0 gives nullopt
                          // whatever its size.
                          if (!(window.left > 0 || window.top > 0)) return std::nullopt;
                          return window;
                        },
                        .zoom = [this] { return camera().viewfinder().zoom(); },
                        .lowHealth = [this] { return lightingEffectOn("low_health") ? lowHealthLevel() : 0.0; }});
  camera().setPostProcess(_screenFx);
  // Passes a raw pointer, so ownership stays with _screenFx, which has to be created before this
  // line.
  _impact.attach(_screenFx.get(), [this] { return lightingEffectOn("impact"); });
  _storm = std::make_unique<StormLightning>();
  // The effect id is captured as a bare pointer and read later, when the enabled callback runs.
  // The callers pass string literals, which live as long as the program; a pointer into a
  // temporary string would dangle.
  const auto hauntSources = [this](const char* effect) {
    return HauntSources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                        .detail = [this] { return _enhanced->level(); },
                        .enabled = [this, effect] { return lightingEffectOn(effect); },
                        .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                        .ground = [this] { return floorGrid("ground"); },
                        .water = [this] { return floorGrid("water"); },
                        .items = [this] { return floorGrid("items"); },
                        .hero = [this] { return _drawn; },
                        .overlay = [this] { return floorGrid("overlay"); },
                        .sfx = _sfx,
                        .thunder =
                            [this] {
                              // Without a cue hook the thunder is silently skipped.
                              if (_hooks.playCue) _hooks.playCue("world/thunder");
                            },
                        .rainShownHere = [this] { return rainShownHere(); }};
  };
  // The haunted fog over the overlay and under the darkness, which dims it by
  // day and lets it glow at night; the set piece above the darkness.
  _vozavuzovoFog = std::make_shared<VozavuzovoFogLayer>(hauntSources("fog"), kOverlayPriority + 10);
  this->world().add(_vozavuzovoFog);
  _vozavuzovoHaunts = std::make_shared<VozavuzovoLayer>(hauntSources("haunts"), Sfx::kPriority + 3);
  this->world().add(_vozavuzovoHaunts);
  // The map overlay is optional. Its gutter callback uses _vozavuzovoHaunts unchecked, which is
  // why it is set only after that layer exists.
  if (_mapOverlay != nullptr) {
    _mapOverlay->setLightGutter(
        [this](std::int32_t x, std::int32_t y) { return _vozavuzovoHaunts->lanternGutter(x, y); });
  }
  // Takes two priorities because it shows in two places: the glyphs go into the map layer at 11,
  // between the ground daylight at 10 and the foot effects at 12, and their glow goes into the
  // world.
  _wardGlyphs = std::make_shared<WardGlyphLayer>(
      WardSources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                  .enabled = [this] { return _hooks.enhancedLighting && _hooks.enhancedLighting(); },
                  .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                  .water = [this] { return floorGrid("water"); },
                  .obstacles = [this] { return floorGrid("obstacles"); },
                  .detail = [this] { return _enhanced != nullptr ? _enhanced->level() : 3; },
                  .sfx = _sfx},
      11, Sfx::kPriority + 4);
  _mapLayer->add(_wardGlyphs);
  this->world().add(_wardGlyphs->glow());
  // Its fog is held back while the haunted fog is active, so the two don't lie over each other.
  // The hunting grounds are handed out by reference to the member vector that lightFloor() refills
  // in place; the explicit return type is needed, since the lambda would otherwise return a copy.
  _caveFog = std::make_shared<CaveFogLayer>(
      CaveFogLayer::Sources{
          .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
          .fogEnabled = [this] { return lightingEffectOn("fog") && !_vozavuzovoFog->isActive(); },
          .enhanced = [this] { return _enhanced->isEnabled(); },
          .level = [this] { return _enhanced->level(); },
          .caveFloor = [this] { return _enhanced->caveFloor(); },
          .surfaceFloor = [this] { return _enhanced->surfaceFloor(); },
          .huntingGrounds = [this]() -> const std::vector<std::array<std::int64_t, 2>>& { return _huntingGroundTiles; },
          .surfaceDaylight =
              [this] {
                // The clock counts only on floors with surface daylight; on others the strength is
                // 0 at any hour.
                return _presentation.surfaceDaylight ? Daylight::strength(_solo->world().dayNight().nightFactor())
                                                     : 0.0;
              },
          .hero = [this] { return _drawn; },
          .heroLight = [this]() -> const LightEffect* {
            return _population != nullptr ? _population->heroLight().get() : nullptr;
          },
          .lightGrid = [this] { return _enhanced->lightGrid(); },
          .vertexLight = [this] { return &_enhanced->vertexLight(); }},
      Sfx::kPriority + 5);
  this->world().add(_caveFog);
  // Shares its priority with the cave fog and is added after it. Its light readings come from the
  // enhanced layer's vertex light, so both work from the same source.
  _caveLight = std::make_shared<CaveLightLayer>(
      CaveLightLayer::Sources{.visibleWorldRect = [this] { return camera().visibleWorldRect(); },
                              .enabled = [this] { return lightingEffectOn("cave_light"); },
                              .enhanced = [this] { return _enhanced->isEnabled(); },
                              .level = [this] { return _enhanced->level(); },
                              .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
                              .ground = [this] { return floorGrid("ground"); },
                              .obstacles = [this] { return floorGrid("obstacles"); },
                              .gridLightAt = [this](double x, double y) { return _enhanced->vertexLightAt(x, y); }},
      _sfx, Sfx::kPriority + 5);
  this->world().add(_caveLight);
  _footFx = std::make_shared<FootFxLayer>(
      FootFxLayer::Sources{.visitShownBodies =
                               [this](const FootFxLayer::BodyVisitor& visit) {
                                 // The actor stage may have no child set yet, in which case there
                                 // is nobody to visit.
                                 engine::ComponentSet* actors = _actorStage->childrenOrNull();
                                 if (actors == nullptr) return;
                                 const engine::Rect view = camera().visibleWorldRect();
                                 for (std::size_t i = 0; i < actors->size(); ++i) {
                                   // Children that aren't stage actors give a null pointer here
                                   // and thus no box, so the test below drops them together with
                                   // actors that have no body rectangle. The visitor therefore
                                   // never gets a null actor, and only bodies that overlap the
                                   // camera's view reach it.
                                   const auto* actor = dynamic_cast<const StageActor*>(actors->at(i).get());
                                   const std::optional<engine::Rect> box =
                                       actor != nullptr ? actor->bodyRect() : std::nullopt;
                                   if (box && box->overlaps(view)) visit(actor, *box);
                                 }
                               },
                           .detail = [this] { return _enhanced->level(); },
                           .enabled = [this] { return lightingEffectOn("footsteps"); },
                           .ground = [this] { return floorGrid("ground"); },
                           .items = [this] { return floorGrid("items"); },
                           .water = [this] { return floorGrid("water"); }},
      12);
  _mapLayer->add(_footFx);
  // The critters walk over the ground under the actors; their flyers pass over them.
  _ambientCritters = std::make_shared<AmbientCrittersLayer>(
      AmbientCrittersLayer::Sources{
          .visibleWorldRect = [this] { return camera().visibleWorldRect(); },
          .detail = [this] { return _enhanced->level(); },
          .enabled = [this] { return lightingEffectOn("wildlife"); },
          .ground = [this] { return floorGrid("ground"); },
          .items = [this] { return floorGrid("items"); },
          .obstacles = [this] { return floorGrid("obstacles"); },
          .water = [this] { return floorGrid("water"); },
          .sound =
              [](std::string_view key, std::int64_t floor, double x, double y, double volume) {
                // The director is asked for only once the audio has booted; before that the sound
                // is dropped, not queued.
                if (!audio::GameSfx::booted()) return;
                (void)audio::GameSfx::director().play(audio::SfxCue{
                    .key = std::string(key), .at = audio::SfxPos{floor, x, y}, .gain = volume, .exact = true});
              },
          .player = [this] { return _drawn; },
          .nightFactor = [this] { return _solo->world().dayNight().nightFactor(); },
          .image =
              [](const std::string& path) -> std::shared_ptr<engine::Image> {
                engine::Images& images = engine::Quarry::images();
                // Serves a cached image first and starts a load only for a path the cache doesn't
                // know, so repeated calls don't load the same path again. The second cache lookup
                // returns an image that is available right after the load. Otherwise the result is
                // null, and the caller has to cope with that.
                if (auto image = images.fromCache(path)) return image;
                if (!images.containsKey(path)) (void)images.load(path);
                return images.fromCache(path);
              },
          .missing =
              [](const std::string& path) {
                std::fprintf(stderr, "quillmoor: critter sheet %s could not be loaded; its critters are not drawn\n",
                             path.c_str());
              }},
      _sfx, 0x43524954ULL);
  _mapLayer->add(_ambientCritters);
  _overlayLayer->add(_ambientCritters->sky());
}

// Brings the layers in line with the current floor. _presentation is worked out first, as nearly
// all later steps read it, and so do the callbacks set up in buildAtmosphere(). Then comes the
// mood, from which the hero's ground flag, the screen grade and the cave light are taken, and
// after it the water, the critters, the wisps and the night overlay.
void GameWorldRoot::lightFloor() {
  const std::int64_t floor = floorId();
  // Without an active instance a null pointer is passed, so the floor is presented from its id and
  // dungeon entry alone.
  _presentation = presentFloor(floor, sim::DungeonFloors::byId(floor), _activeInstance ? &*_activeInstance : nullptr);
  // Kept in a local before the member is cleared, because the grade and the night overlay below
  // both need to know whether this is the first floor lit. Later calls get false here.
  const bool snap = _firstLighting;
  _firstLighting = false;
  // The night reign's floor holds the hero's own light to two tiles.
  if (_population != nullptr) _population->hero().statuses().setLightRadiusCap(nightReignLightRadiusCapFor(floor));
  // Has to run before mood() and caveFloor() are read below; otherwise those would still describe
  // the floor that was shown before.
  _enhanced->setFloorMood(_presentation.biomeId, _presentation.dungeonClassId, floor, _presentation.nightReign,
                          _presentation.belowGround, _presentation.underwater);
  if (_population != nullptr) _population->hero().statuses().setBrightGround(_enhanced->mood().brightGround);
  _screenFx->setGrade(ScreenGrade::forMood(_enhanced->mood().id, floor < 0), snap);
  // Both daylight layers get the same tone, so the light above and on the ground match. Floors
  // outside the haunted land keep the default one.
  SunTone tone;
  if (_presentation.vozavuzovo) tone = SunTone{0xFFC0B890, 0xFFD4E4CC, 0.55, 0.35, 0.6, 0.9};
  _daylight->setFloor(_presentation.surfaceDaylight, tone);
  _daylightGround->setFloor(_presentation.surfaceDaylight, tone);
  // Cleared on each call, so a floor below ground ends up with an empty list and doesn't keep the
  // tiles of the last floor. It is changed in place because the cave fog reads this very vector.
  _huntingGroundTiles.clear();
  if (!_presentation.belowGround) {
    for (const HuntingGround& g : HuntingGroundCatalog::instance().onFloor(floor))
      _huntingGroundTiles.push_back({g.x, g.y});
  }
  _caveLight->setFloor(_enhanced->caveFloor(), floor, _enhanced->mood());
  _vozavuzovoFog->setFloor(_presentation.vozavuzovo, _presentation.belowGround);
  _vozavuzovoHaunts->setFloor(_presentation.vozavuzovo, _presentation.belowGround);
  _wardGlyphs->setFloor(floor);
  // Murky water of the map, except on a sea floor, whose navy shadow covers all.
  std::vector<engine::Rect> murk;
  // On a sea floor, or when the ground grid is missing or empty, the list stays empty. It is still
  // handed to _sfx below, so the regions are set for each floor.
  if (!_presentation.underwater) {
    if (const sim::TileMatrix* ground = floorGrid("ground"); ground != nullptr && !ground->empty()) {
      // Rows may differ in length, so the longest one sets the width: rows of 40, 38 and 42 tiles
      // give 42. Cells are read through gidAt instead of by direct indexing.
      std::int64_t width = 0;
      for (const sim::TileRow& row : *ground)
        width = std::max<std::int64_t>(width, static_cast<std::int64_t>(row.size()));
      for (const sim::UnderwaterMurkRect& r : sim::underwaterMurkRectsFromGrid(
               [ground](std::int64_t x, std::int64_t y) { return sim::gidAt(ground, x, y); },
               static_cast<std::int64_t>(ground->size()), width)) {
        // Turns tiles into pixels at 16 to a tile. A rectangle at x 3, y 2 that is 4 wide and 1
        // high becomes left 48, top 32, right 112, bottom 48.
        murk.push_back(engine::Rect::fromLTRB(16.0 * static_cast<double>(r.x), 16.0 * static_cast<double>(r.y),
                                              16.0 * static_cast<double>(r.x + r.width),
                                              16.0 * static_cast<double>(r.y + r.height)));
      }
    }
  }
  _sfx->setUnderwaterRegions(std::move(murk));
  _sfx->setFloorLighting(_presentation.darkness,
                         Sfx::FloorLook{.ambientTint = _presentation.ambientTint,
                                        .ambientTintAlpha = _presentation.ambientAlpha,
                                        .underwaterNavyShadow = _presentation.underwater});
  _sfx->setNightColor(_presentation.nightColor);
  _critters->setFloor(_presentation.crittersEnabled, floor, _presentation.surfaceDaylight, _presentation.belowGround);
  _ambientCritters->setFloor(_presentation.crittersEnabled, floor, _presentation.surfaceDaylight,
                             _presentation.belowGround);
  // Wisps drift over a land's open ground, but not in the haunted land. The
  // floor is set before its lairs, as setting it forgets the last floor's.
  _wisps->setFloor(NightWispsLayer::landFor(floor, _presentation.surfaceDaylight), _presentation.darkness >= 1);
  // A floor without spawn nodes gives null, and then neither the wisps nor the critters get a list
  // of lairs.
  if (const auto* nodes = _solo->world().spawnNodesByFloor.get(floor)) {
    std::vector<CritterNode> lairs;
    lairs.reserve(nodes->size());
    for (const sim::MapSpawnNode& n : *nodes) lairs.push_back({.creatureId = n.creatureId, .x = n.x, .y = n.y});
    // The wisps must be served first: the critters' call below moves the vector away, and after
    // that lairs can no longer be relied on to hold the nodes.
    _wisps->setNodes(lairs);
    _ambientCritters->setNodes(std::move(lairs));
  }
  // A floor without the clock's night has none at once; one with it starts
  // blending toward the clock, or jumps there on the first floor shown.
  if (!_presentation.nightOverlayFollowsClock) {
    // Jumps whatever snap says, so leaving a floor at night for one without the clock's night
    // doesn't carry a fading overlay along.
    _sfx->setNightOverlay(true, 0);
  } else {
    _sfx->setNightOverlay(snap, nightOverlayTarget(_presentation, _solo->world().dayNight().nightFactor()));
  }
}

}  // namespace quill::client
