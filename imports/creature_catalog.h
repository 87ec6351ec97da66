#pragma once
// The client's creature catalog: monsters, stationary dummies and
// non-monster characters ("class_name": "character") from
// "assets/import/creatures.json", plus the two player bodies (ids 45 and 46).
// Its load also fills the creature balance and the monster spell catalog from
// the same document and file.
//
// Monsters that move are scaled up here (hit points and damage x1.25, speed
// x1.25, experience x1.4); the balance catalog keeps the document's numbers.
// The client reader wants JSON integers where the layout says integer
// ("hp": 62.5 fails). Image decoding stays with the client: a record carries
// the animation metadata and where its frames come from, not the frames.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_map.h"
#include "imports/monster_readers.h"

namespace quill::sim {

struct AnimationMetadata {
  std::int64_t width = 16;
  std::int64_t height = 16;
  std::optional<std::string> sheet;
  std::optional<std::int64_t> bodyRow;
  std::optional<std::int64_t> startCol;
  std::optional<std::int64_t> frames;
  std::optional<std::string> asset;
  std::optional<std::int64_t> footCol;
  std::optional<std::int64_t> footRow;
  std::int64_t footRowStride = 0;
  std::int64_t footColStride = 0;
  std::optional<std::int64_t> tileCols;
  std::optional<std::int64_t> tileRows;
  std::optional<std::string> footAnchor;

  bool operator==(const AnimationMetadata&) const = default;
  [[nodiscard]] std::int64_t extraRowsAbove() const noexcept;
  [[nodiscard]] static AnimationMetadata fromJson(const nlohmann::ordered_json& object);
};

// Where a creature's frames come from, decided from its metadata.
struct AnimationSource {
  enum class Kind { anchoredTileset, tilesetStrip, imageStrip };
  Kind kind = Kind::imageStrip;
  std::string image;  // "tileset/dungeon_tileset.png" for the tileset kinds
};

// One client loot row; "chance" is required and counts are JSON integers.
struct LootEntry {
  std::int64_t itemId = 0;
  std::int64_t itemGroup = 0;
  std::int64_t uniqueGroup = 0;
  double chance = 0;
  std::int64_t minCount = 1;
  std::int64_t maxCount = 1;

  bool operator==(const LootEntry&) const = default;
  [[nodiscard]] static LootEntry fromJson(const nlohmann::ordered_json& row);
};

struct CreatureDataOptions {
  MonsterAiType aiType = MonsterAiType::melee;
  std::int64_t armor = 0;
  std::int64_t attackRangeTiles = 1;
  std::int64_t damage = 10;
  std::optional<std::string> displayName;
  std::int64_t experience = 0;
  std::int64_t hp = 50;
  std::optional<std::int64_t> kiteDistanceTiles;
  std::vector<LootEntry> loot;
  std::vector<MonsterRangedAttack> rangedAttacks;
  CreatureResistanceSheet resistances;
  double speed = 40.0;
  double spriteScale = 1.0;
};

struct CreatureData {
  std::int64_t id = 0;
  std::string className;
  std::optional<std::string> displayName;
  std::optional<AnimationMetadata> animationMetadata;
  std::vector<LootEntry> loot;
  bool lootListed = false;
  std::int64_t hp = 50;
  std::int64_t damage = 10;
  std::int64_t armor = 0;
  double speed = 40;
  std::int64_t experience = 0;
  bool isMonster = true;
  double spriteScale = 1.0;
  std::vector<MonsterRangedAttack> rangedAttacks;
  MonsterAiType aiType = MonsterAiType::melee;
  std::int64_t attackRangeTiles = 1;
  std::optional<std::int64_t> kiteDistanceTiles;
  CreatureResistanceSheet resistances;

  // The display name, else the class name's pieces capitalised ("cave_rat": "Cave Rat").
  [[nodiscard]] std::string name() const;
  // Where the frames come from; none without metadata.
  [[nodiscard]] std::optional<AnimationSource> animationSource() const;

  [[nodiscard]] static CreatureData load(std::int64_t id, std::string className,
                                         std::optional<AnimationMetadata> metadata, bool isMonster,
                                         CreatureDataOptions options = {});
  // One creature object of the document, scaled as the catalog stores it.
  [[nodiscard]] static CreatureData fromCreatureJson(const nlohmann::ordered_json& creature);
};

class CreatureImport {
 public:
  static constexpr const char* path = "assets/import/creatures.json";

  // Strict memoised load; a document whose top level is no object loads
  // nothing, raises nothing and is read again by the next call.
  static void load();
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();

  [[nodiscard]] static const CatalogMap<std::int64_t, CreatureData>& creatures();
  [[nodiscard]] static const CreatureData* byId(std::int64_t id);
  [[nodiscard]] static const CreatureData* creatureForClassName(const std::string& className);
  // The player bodies 45 and 46, replacing document creatures of those ids.
  static void registerPlayerSprites();
  static void reset();
};

}  // namespace quill::sim
