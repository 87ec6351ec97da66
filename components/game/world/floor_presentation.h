#pragma once
// How a floor looks, decided once per floor shown: below ground or under
// water, the night-reign floor, surface daylight, the land's rain, its night
// colour and tone, and how dark the darkness compositor makes it. The layers
// that draw these read the decision; the night overlay follows the world's
// day-night clock on the floors that have one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imports/dungeon_floors.h"

namespace quill::sim {
struct NetInstanceOpen;
}  // namespace quill::sim

namespace quill::client {

inline constexpr std::int64_t kNightReignFloorId = 104;

struct DaylightTone {
  std::uint32_t warm = 0;
  std::uint32_t cool = 0;
  double factors[4] = {1, 1, 1, 1};
};

struct FloorPresentation {
  bool belowGround = false;
  bool nightReign = false;
  bool underwater = false;
  bool surfaceDaylight = false;
  bool vozavuzovo = false;
  // A floor under a roof (the floor list's "indoor"): no critters, no rain.
  bool indoor = false;
  // The roofed parts of an open floor: its houses and halls.
  std::vector<sim::IndoorArea> indoorAreas;
  // The darkness compositor's level: 1 below ground and on the night-reign
  // floor, 0 elsewhere (under water too, which is tinted instead).
  double darkness = 0;
  // The underwater ambient tint and its alpha; none elsewhere.
  std::optional<std::uint32_t> ambientTint;
  double ambientAlpha = 0;
  std::uint32_t nightColor = 0xFF0A1833;
  DaylightTone daylight;
  // The hero's light radius is capped on the night-reign floor.
  std::optional<double> lightRadiusCap;
  bool crittersEnabled = true;
  // The land whose rain falls here, for floors under the open sky.
  std::optional<std::string> rainLandId;
  // The night overlay follows the day-night clock; elsewhere it is 0.
  bool nightOverlayFollowsClock = false;
  std::optional<std::string> dungeonClassId;
  std::optional<std::string> biomeId;

  // Whether a world point (pixels) lies under a roof: anywhere on an indoor
  // floor, else within one of its indoor areas. What lives under the open
  // sky (the critters of the sky, rain, the night's wisps) stays out of it.
  [[nodiscard]] bool underRoofAt(double worldX, double worldY) const;
};

// `floor` is the catalog's entry (null for a generated floor); `active` the
// open instance, whose floors take its class's theme.
[[nodiscard]] FloorPresentation presentFloor(std::int64_t floorId, const sim::DungeonFloor* floor,
                                             const sim::NetInstanceOpen* active);

// The night overlay's target for a night factor of the clock (0 to 1).
[[nodiscard]] double nightOverlayTarget(const FloorPresentation& p, double nightFactor);

}  // namespace quill::client
