/*
 * Works out how a floor looks: roof, daylight, darkness, tint, rain and biome. presentFloor
 * derives a FloorPresentation from the floor id, the optional floor data and the open instance,
 * with later fields built on flags set earlier, so the order of its assignments matters.
 * underRoofAt and nightOverlayTarget then answer from that finished value without changing it.
 */
#include "components/game/world/floor_presentation.h"

#include <algorithm>
#include <cmath>

#include "dungeon/dungeon_class.h"
#include "imports/dungeon_floors.h"
#include "sim/map/floor_ids.h"
#include "sim/world/net_instance_open.h"
#include "sim/world/weather.h"

namespace quill::client {
namespace {

bool ownsFloor(const sim::NetInstanceOpen* active, std::int64_t floorId) {
  return active != nullptr &&
         std::find(active->floorIds.begin(), active->floorIds.end(), floorId) != active->floorIds.end();
}

}  // namespace

bool FloorPresentation::underRoofAt(double worldX, double worldY) const {
  if (indoor) return true;
  if (indoorAreas.empty() || !std::isfinite(worldX) || !std::isfinite(worldY)) return false;
  // The tile of the point; a point beyond any tile a map can have is under no roof.
  constexpr double kTile = 16;
  // Keeps the casts below within range: 1e15 / 16 is 6.25e13, which fits a 64-bit integer.
  constexpr double kFar = 1e15;
  if (std::fabs(worldX) > kFar || std::fabs(worldY) > kFar) return false;
  // Floor rather than truncation, so x = -1 falls in tile -1 and not in tile 0.
  const auto tx = static_cast<std::int64_t>(std::floor(worldX / kTile));
  const auto ty = static_cast<std::int64_t>(std::floor(worldY / kTile));
  return std::any_of(indoorAreas.begin(), indoorAreas.end(),
                     [&](const sim::IndoorArea& a) { return a.contains(tx, ty); });
}

FloorPresentation presentFloor(std::int64_t floorId, const sim::DungeonFloor* floor,
                               const sim::NetInstanceOpen* active) {
  FloorPresentation p;
  const bool inInstance = ownsFloor(active, floorId);
  std::shared_ptr<const sim::DungeonClassDef> classDef;
  if (inInstance) {
    classDef = sim::DungeonClasses::byId(active->classId);
    p.dungeonClassId = active->classId;
    // An unknown class keeps its id but leaves the biome unset, so the land below may still supply
    // it.
    if (classDef != nullptr) p.biomeId = classDef->tileTheme;
  }
  const sim::Land* land = sim::Lands::landOf(floorId);
  p.vozavuzovo = land != nullptr && land->id == "vozavuzovo";
  // The dungeon class's theme wins over the land's.
  if (!p.biomeId && p.vozavuzovo) p.biomeId = "vozavuzovo";

  p.belowGround = floorId < 0;
  p.nightReign = floorId == kNightReignFloorId;
  p.underwater = (floor != nullptr && floor->underwaterLighting) ||
                 (inInstance && classDef != nullptr && classDef->usesUnderwaterFog());
  // An indoor floor can still count as surface daylight, which is why the rain test checks indoor
  // separately.
  p.surfaceDaylight = !p.belowGround && !p.underwater && !p.nightReign;
  if (p.nightReign) p.lightRadiusCap = 2.0;
  p.indoor = floor != nullptr && floor->indoor;
  if (floor != nullptr) p.indoorAreas = floor->indoorAreas;
  // Butterflies, fireflies and rain belong to the open sky.
  p.crittersEnabled = !p.nightReign && !p.underwater && !p.indoor;
  if (p.surfaceDaylight && !p.indoor && floorId > 99 && land != nullptr && sim::LandWeather::rainsIn(land->id)) {
    p.rainLandId = land->id;
  }
  if (p.vozavuzovo) {
    p.daylight = DaylightTone{0xFFC0B890, 0xFFD4E4CC, {0.55, 0.35, 0.6, 0.9}};
    p.nightColor = 0xFF07221C;
  } else {
    p.daylight = DaylightTone{0xFFFFB048, 0xFFFFF2C8, {1.0, 1.0, 1.0, 1.0}};
    p.nightColor = 0xFF0A1833;
  }
  if (p.underwater) {
    // Water overrides depth: an underwater floor -3 gets darkness 0 and the tint, where a dry one
    // gets 1.0.
    p.darkness = 0;
    p.ambientTint = 0xFF5EC4D4;
    p.ambientAlpha = 0.3;
  } else {
    p.darkness = p.belowGround || p.nightReign ? 1.0 : 0.0;
  }
  p.nightOverlayFollowsClock = floorId >= 0 && !p.nightReign && !p.underwater;
  return p;
}

double nightOverlayTarget(const FloorPresentation& p, double nightFactor) {
  // A NaN would pass through the clamp, so it is turned into no overlay here.
  if (!p.nightOverlayFollowsClock || !std::isfinite(nightFactor)) return 0;
  // Half night gives 0.46, and a factor of 1.5 is held to 0.92, so the overlay never becomes fully
  // opaque.
  return std::clamp(nightFactor, 0.0, 1.0) * 0.92;
}

}  // namespace quill::client
