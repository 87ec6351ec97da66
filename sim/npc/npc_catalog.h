#pragma once
// Every non-player character of the game: one built-in table with its floor,
// tiles, sprite, name and the one service that talking to it opens. Only the
// tiles move without a new build, through the optional placements file.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/core/ordered_map.h"

namespace quill::sim {

// The member names travel on the wire as the capability text.
enum class NpcCapability : std::uint8_t {
  shopUlf,
  questBoard,
  salvageMachine,
  arenaMaster,
  marketplace,
  shipCaptain,
  holyForge,
  occultist,
  materialExchange,
  runeExchange,
  storyteller,
};

[[nodiscard]] std::string_view npcCapabilityName(NpcCapability capability) noexcept;

// The tiles that override an NPC's table tiles.
struct NpcTiles {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t approachX = 0;
  std::int64_t approachY = 0;
  bool operator==(const NpcTiles&) const = default;
};

struct NpcCatalogEntry {
  std::string_view id;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t approachX = 0;
  std::int64_t approachY = 0;
  std::int64_t spriteId = 0;
  std::string_view name;
  NpcCapability capability = NpcCapability::storyteller;
  double speed = 32.0;
  std::string_view title;
  std::string_view eventId;  // empty: present in every season
  bool hidden = false;
  std::optional<std::int64_t> tint;  // 0xRRGGBB, multiplied into the sprite
  // The layered look of a human NPC; none draws `spriteId`, a creature's strip.
  std::optional<CharacterPieceAppearance> appearance;

  // The placement's tiles when the placements hold this id, else the table's.
  [[nodiscard]] std::int64_t spawnTileX() const;
  [[nodiscard]] std::int64_t spawnTileY() const;
  [[nodiscard]] std::int64_t approachTileX() const;
  [[nodiscard]] std::int64_t approachTileY() const;
  // The land of its floor, or none for a floor of no land.
  [[nodiscard]] std::optional<std::string> landId() const;
  // The body piece's sprite when it has a look, else `spriteId`.
  [[nodiscard]] std::int64_t animationSpriteId() const;
  // False when hidden; else whether its seasonal event (if any) is running.
  [[nodiscard]] bool isPresent(const std::function<bool(const std::string& eventId)>& eventActive) const;
};

class NpcCatalog {
 public:
  static constexpr std::size_t kSize = 65;
  [[nodiscard]] static const std::array<NpcCatalogEntry, kSize>& all() noexcept;
  // Ids are case-sensitive.
  [[nodiscard]] static const NpcCatalogEntry* byId(std::string_view id) noexcept;
  [[nodiscard]] static std::vector<const NpcCatalogEntry*> withCapability(NpcCapability capability);
  [[nodiscard]] static std::vector<const NpcCatalogEntry*> questGivers();
};

class NpcPlacements {
 public:
  // Replaces every placement by the document's.
  static void loadFromJsonString(const std::string& text);
  // An object "npcs" of id -> {"x", "y", "approachX", "approachY"}, each a
  // whole number of at least 0; any other value drops only that id. Text
  // that is not JSON gives an empty map.
  [[nodiscard]] static OrderedMap<std::string, NpcTiles> parse(const std::string& text);
  // The placements from the file the content loader read, so every world
  // built after a load stands its NPCs on the same tiles.
  static void syncFromContent();
  [[nodiscard]] static const NpcTiles* of(std::string_view npcId);
  static void clear();
};

// Chebyshev distance of at most 3 tiles.
[[nodiscard]] bool npcWithinTalkRange(std::int64_t npcTileX, std::int64_t npcTileY, std::int64_t actorTileX,
                                      std::int64_t actorTileY) noexcept;

}  // namespace quill::sim
