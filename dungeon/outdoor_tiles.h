#pragma once
// The gids of the hand-made town and outdoor maps that carry a meaning:
// water, lava, mud, fences, ships, doors, altars, stash chests, non-PvP
// ground and the animated, light-giving land tiles. Pure tests; the
// collision rules, the map loader's water split and the client read them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dungeon/tile_matrix.h"

namespace quill::sim {

namespace WorldGids {
inline constexpr std::int32_t kDoorClosed = 6101;
inline constexpr std::int32_t kDoorOpen = 6102;
inline constexpr std::int32_t kDoorClosedSecond = 6112;
inline constexpr std::int32_t kDoorOpenSecond = 6113;
inline constexpr std::int32_t kStashChest = 6109;
inline constexpr std::int32_t kNonPvpGround = 6110;
inline constexpr std::int32_t kOfferAltar = 6114;
inline constexpr std::int32_t kOfferAltarLand = 13063;
inline constexpr std::int32_t kSummonAltar = 6115;
inline constexpr std::int32_t kSummonAltarLand = 13062;
// A chest a floor map places in its items layer (the item class of its contents' box).
inline constexpr std::int32_t kMapChest = 854;

[[nodiscard]] constexpr bool isDoorGid(std::int32_t g) noexcept {
  return g == kDoorClosed || g == kDoorOpen || g == kDoorClosedSecond || g == kDoorOpenSecond;
}
[[nodiscard]] constexpr bool isClosedDoorGid(std::int32_t g) noexcept {
  return g == kDoorClosed || g == kDoorClosedSecond;
}
[[nodiscard]] constexpr bool isOpenDoorGid(std::int32_t g) noexcept {
  return g == kDoorOpen || g == kDoorOpenSecond;
}
[[nodiscard]] constexpr bool isOfferAltarGid(std::int32_t g) noexcept {
  return g == kOfferAltar || g == kOfferAltarLand;
}
[[nodiscard]] constexpr bool isSummonAltarGid(std::int32_t g) noexcept {
  return g == kSummonAltar || g == kSummonAltarLand;
}
}  // namespace WorldGids

class VozavuzovoTiles {
 public:
  [[nodiscard]] static constexpr bool isBogWater(std::int32_t g) noexcept { return g >= 13185 && g <= 13239; }
  // The footstep family of a haunted-land gid, or none.
  [[nodiscard]] static std::optional<std::string_view> footstep(std::int32_t gid) noexcept;
};

class OutdoorTiles {
 public:
  [[nodiscard]] static constexpr bool isRedWaterGid(std::int32_t g) noexcept { return g >= 6960 && g <= 7014; }
  [[nodiscard]] static constexpr bool isWaterGid(std::int32_t g) noexcept {
    return (g >= 5800 && g <= 5854) || isRedWaterGid(g) || VozavuzovoTiles::isBogWater(g);
  }
  [[nodiscard]] static constexpr bool isDeepSeaGid(std::int32_t g) noexcept { return g >= 6680 && g <= 6734; }
  [[nodiscard]] static constexpr bool isLavaTileGid(std::int32_t g) noexcept { return g >= 6800 && g <= 6854; }
  [[nodiscard]] static constexpr bool isLavaFloorGid(std::int32_t g) noexcept { return g == 3907 || isLavaTileGid(g); }
  [[nodiscard]] static constexpr bool isLavaWallGid(std::int32_t g) noexcept { return g >= 6860 && g <= 6914; }
  [[nodiscard]] static constexpr bool isMudGid(std::int32_t g) noexcept { return g >= 5980 && g <= 6034; }
  [[nodiscard]] static constexpr bool isMudWallGid(std::int32_t g) noexcept { return g >= 6040 && g <= 6094; }
  [[nodiscard]] static constexpr bool isVolcanoAshGid(std::int32_t g) noexcept { return g >= 6160 && g <= 6214; }
  [[nodiscard]] static constexpr bool isFenceGid(std::int32_t g) noexcept { return g >= 4110 && g <= 4129; }
  [[nodiscard]] static constexpr bool isWalkableDecor(std::int32_t g) noexcept { return g >= 4130 && g <= 4183; }
  [[nodiscard]] static constexpr bool isShipGid(std::int32_t g) noexcept { return g >= 20000 && g <= 20620; }
  [[nodiscard]] static constexpr bool isHolyForgeGid(std::int32_t g) noexcept { return g >= 6930 && g <= 6945; }

  struct LightCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const LightCell&) const = default;
  };
  // At most 48 cells of lava floor in the window [startX, endX) × [startY, endY),
  // the first cell of every 4 × 4 block, thinned evenly when there are more.
  [[nodiscard]] static std::vector<LightCell> lavaLightCells(const TileMatrix* rows, std::int32_t endX,
                                                             std::int32_t endY, std::int32_t startX,
                                                             std::int32_t startY);
};

class WaterAnimation {
 public:
  [[nodiscard]] static constexpr bool isAnimated(std::int32_t g) noexcept { return g >= 5800 && g <= 5854; }
  // Four frames of 0.6 seconds, repeating.
  [[nodiscard]] static int frameAt(double seconds) noexcept;
};

class FactionTiles {
 public:
};

struct LandAnimatedTile {
  std::int32_t gid = 0;
  std::string asset;
  double frameSeconds = 0;
  std::uint32_t lightColor = 0;  // ARGB, 0 for none
  double lightRadius = 0;
};

class LandTileSets {
 public:
  [[nodiscard]] static const std::vector<LandAnimatedTile>& animatedTiles();
  [[nodiscard]] static const LandAnimatedTile* animatedTileFor(std::int32_t gid);
};

class WorldTiles {
 public:
  [[nodiscard]] static bool isOverlayDecor(std::int32_t gid);
  // 6110 on the "ground", "overlay" or "items" layer at the cell.
  [[nodiscard]] static bool layersMarkNonPvp(const TileLayers& layers, std::int32_t x, std::int32_t y);
  // The first door gid in the order obstacles, overlay, items; else 0.
  [[nodiscard]] static std::int32_t doorGidFromLayers(std::int32_t items, std::int32_t obstacles,
                                                      std::int32_t overlay) noexcept;
  // Lamps (6100, 6103, 6104) and light-giving animated land tiles, row-major.
  [[nodiscard]] static std::vector<OutdoorTiles::LightCell> overlayLightCells(const TileMatrix* overlay);
  // A street lamp of the towns' pieces: a post standing in the obstacles
  // layer with its lit head on the same tile (the lamp post, the hanging
  // lantern). It gives the light the lamp heads hung in an overlay give.
  static constexpr std::uint32_t kStreetLampLightColor = 0x58FFBE50u;
  static constexpr double kStreetLampLightRadius = 2.8;
  [[nodiscard]] static bool isStreetLamp(std::int32_t gid) noexcept;
  // The street lamps of an obstacles layer, row-major, but for those whose
  // light the overlay already gives (a light tile on the lamp's tile or on
  // the one right above it, where a generated town hangs the lamp's head),
  // which would be lit twice.
  [[nodiscard]] static std::vector<OutdoorTiles::LightCell> streetLampLightCells(const TileMatrix* obstacles,
                                                                                 const TileMatrix* overlay);
};

}  // namespace quill::sim
