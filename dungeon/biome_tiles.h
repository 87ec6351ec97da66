#pragma once
// The tile vocabulary of generated dungeon floors: the biome themes that a
// dungeon class's tileTheme picks, the north-sea seabed tiles, and the two
// gid sets derived from them that the collision rules consult for every cell
// (generated tiles are not in the collision table, so these sets stand in).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::sim {

struct BiomeTileTheme {
  std::string id;
  std::int32_t floorGid = 0;
  std::optional<std::int32_t> altFloorGid;
  std::int32_t wallGid = 0;
  std::vector<std::int32_t> walkableDecor;
  std::vector<std::int32_t> blockingDecor;
  std::vector<std::int32_t> groundAdditions;                 // items layer; they block
  std::vector<std::int32_t> overlayAdditions;                // overlay layer; walked under
  std::vector<std::pair<std::int32_t, std::string>> assets;  // gid → image path, in listing order

  // The blocking decor, or the wall alone when the theme has none.
  [[nodiscard]] std::vector<std::int32_t> forestTreeTiles() const;
  [[nodiscard]] bool hasBaseGroundAdditions() const noexcept {
    return !groundAdditions.empty() || !overlayAdditions.empty();
  }
};

class BiomeTiles {
 public:
  // The 28 themes in their fixed order.
  [[nodiscard]] static const std::vector<BiomeTileTheme>& themes();
  // None for no id, for "north_sea" and for unknown ids.
  [[nodiscard]] static const BiomeTileTheme* theme(std::optional<std::string_view> id);
  // In some theme's walkable decor or overlay additions.
  [[nodiscard]] static bool isWalkableDecor(std::int32_t gid);
  // Every theme in order, each theme's assets in order; one entry per gid.
  [[nodiscard]] static std::vector<std::pair<std::int32_t, std::string>> allAssetPaths();
};

class NorthSeaTiles {
 public:
  static constexpr std::int32_t floorGid = 3200;
  static constexpr std::int32_t wallGid = 3201;
  [[nodiscard]] static const std::vector<std::pair<std::int32_t, std::string>>& assetPaths();
  [[nodiscard]] static std::vector<std::int32_t> walkableDecor();
};

// Generated ground and walkable decor; the collision rules treat them as walk.
[[nodiscard]] bool isProceduralWalkGid(std::int32_t gid);
// Generated blocking decor; the collision rules treat them as collide.
[[nodiscard]] bool isProceduralBlockingDecorGid(std::int32_t gid);

}  // namespace quill::sim
