#pragma once
// The autotile categories that outdoor maps paint biome ground with: one per
// biome theme (three excluded) in sorted order, then "north_sea", each owning
// a block of 128 gids from 9600: one fill gid, 55 blended tiles, 55 walls.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim {

enum class EditorAutotileRole { fill, tile, wall };

[[nodiscard]] std::string toString(EditorAutotileRole role);

struct EditorAutotileCategory {
  std::string id;
  std::int32_t index = 0;

  [[nodiscard]] std::int32_t fillGid() const noexcept { return 128 * index + 9600; }
  [[nodiscard]] std::int32_t tileBase() const noexcept { return 128 * index + 9601; }
  [[nodiscard]] std::int32_t tileEndExclusive() const noexcept { return tileBase() + 55; }
  [[nodiscard]] std::int32_t wallBase() const noexcept { return 128 * index + 9656; }
  [[nodiscard]] std::int32_t wallEndExclusive() const noexcept { return wallBase() + 55; }
  [[nodiscard]] std::optional<EditorAutotileRole> roleForGid(std::int32_t gid) const noexcept;
};

class EditorAutotileCategories {
 public:
  // Built afresh on every call; callers that ask often keep the result.
  [[nodiscard]] static std::vector<EditorAutotileCategory> buildAll();
  [[nodiscard]] static std::int32_t tileBaseForIndex(std::int32_t index) noexcept { return 128 * index + 9601; }
  [[nodiscard]] static std::int32_t wallBaseForIndex(std::int32_t index) noexcept { return 128 * index + 9656; }
  [[nodiscard]] static std::optional<EditorAutotileCategory> categoryForGid(std::int32_t gid);
  [[nodiscard]] static std::string pascalCaseId(const std::string& id);
  [[nodiscard]] static std::string assetDir(const std::string& id) { return "tileset/outdoors/" + id; }
  [[nodiscard]] static std::string tileAssetFor(const std::string& id);
  [[nodiscard]] static std::string wallAssetFor(const std::string& id);
  [[nodiscard]] static std::string fillAssetFor(const std::string& id);
};

}  // namespace quill::sim
