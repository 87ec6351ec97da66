#pragma once
// The quest, dialogue, lore and NPC placement documents, as the catalog
// bootstrap hands them over. The quest and story rules own the typed catalogs
// built from these files; until they install their own readers (see
// QuestImport), the documents are kept here as decoded records by id, so the
// content is checked and reachable from the first load on.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/catalog_map.h"

namespace quill::sim {

struct NpcPlacement {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::optional<std::int64_t> approachX;
  std::optional<std::int64_t> approachY;
  bool operator==(const NpcPlacement&) const = default;
};

class QuestContent {
 public:
  // Each replaces its part. Text that is not JSON throws ContentError; a
  // document of the wrong shape leaves its part empty.
  static void loadQuestsFromJsonString(const std::string& text);
  static void loadDialoguesFromJsonString(const std::string& text);
  static void loadLoreFromJsonString(const std::string& text);
  static void loadNpcPlacementsFromJsonString(const std::string& text);

  // "portalGoldCost" of the quest file; 500 when it gives none.
  [[nodiscard]] static std::int64_t portalGoldCost();
  [[nodiscard]] static const CatalogMap<std::string, nlohmann::ordered_json>& quests();
  [[nodiscard]] static const CatalogMap<std::string, nlohmann::ordered_json>& dialogues();
  [[nodiscard]] static const CatalogMap<std::string, nlohmann::ordered_json>& lore();
  [[nodiscard]] static const std::vector<nlohmann::ordered_json>& heartborn();
  [[nodiscard]] static std::int64_t heartbornTotal();
  [[nodiscard]] static const CatalogMap<std::string, NpcPlacement>& npcPlacements();
  static void clear();
  // Changes with every load and clear, so catalogs built from these records
  // know when to build again.
  [[nodiscard]] static std::uint64_t generation();
};

}  // namespace quill::sim
