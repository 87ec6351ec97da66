#pragma once
// Lore: readable signs, inscriptions and notes placed in the world, found by
// reaching them, and the heartborn the story hunts, whose charts the same
// file describes.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/quests/story_conditions.h"

namespace quill::sim {

struct LoreEntry {
  std::string id;
  std::string land = "mainland";
  std::int64_t floor = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string title;
  std::string text;
  std::optional<std::int64_t> consumeItemId;
  std::string consumeText;
  std::string needText;
  bool forgeHint = false;
  std::vector<StoryCondition> requires_;

  // Keys of the wrong kind read as missing.
  [[nodiscard]] static LoreEntry fromJson(const nlohmann::ordered_json& object);
  [[nodiscard]] std::string flag() const { return StoryFlagNames::lore(id); }
  [[nodiscard]] bool readableBy(const StoryContext& context) const { return StoryCondition::all(requires_, context); }
};

struct HeartbornEntry {
  std::string classId;
  std::int64_t ordinal = 0;
  std::string name;
  std::int64_t chartItemId = 0;
  std::string revealsLand;
  std::string originLand = "mainland";
  std::string slainQuestId;
  std::string banner;

  [[nodiscard]] std::string traceFlag() const { return "story.trace." + classId; }
  [[nodiscard]] std::string readFlag() const { return "story.trace_read." + classId; }
};

class HeartbornCatalog {
 public:
  static constexpr std::int64_t kDefaultTotal = 7;
  static void load(const nlohmann::ordered_json* heartborn, const nlohmann::ordered_json* total);
  static void clear();
  [[nodiscard]] static const std::vector<HeartbornEntry>& entries();
  [[nodiscard]] static std::int64_t total();
  [[nodiscard]] static const HeartbornEntry* byChartItem(std::int64_t itemClassId);
  [[nodiscard]] static bool isChartItem(std::int64_t itemClassId) { return byChartItem(itemClassId) != nullptr; }
  [[nodiscard]] static const HeartbornEntry* byClass(std::optional<std::string_view> classId);
  [[nodiscard]] static std::int64_t slainCount(const StoryContext& context);
};

class LoreCatalog {
 public:
  // Replaces the lore and the heartborn. Text that is not JSON throws
  // ContentError with both left empty.
  static void loadFromJsonString(const std::string& text);
  // The lore and heartborn records the content loader keeps.
  static void syncFromContent();
  static void clear();
  [[nodiscard]] static const LoreEntry* entry(std::string_view id);
  [[nodiscard]] static const OrderedMap<std::string, LoreEntry>& all();
};

}  // namespace quill::sim
