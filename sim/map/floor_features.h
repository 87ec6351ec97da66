#pragma once
// Fixed features that the floor list gives a floor: level gates on tiles and
// teleport stones. Read by both floor catalogs; the gate and stone rules that
// act on them belong to movement and travel.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

struct LevelGate {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t requiredLevel = 0;
  std::optional<std::string> requiresFlag;

  bool operator==(const LevelGate&) const = default;
  // "x", "y", "requiredLevel" required numbers; "requiresFlag" a non-empty text or none.
  [[nodiscard]] static LevelGate fromJson(const nlohmann::ordered_json& object);
};

struct TeleportStone {
  std::string id;
  std::string name = "Warp Stone";
  std::int64_t goldPrice = 0;  // 0..999999
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;

  bool operator==(const TeleportStone&) const = default;
  // "id" a required text, "x", "y" required numbers; a blank name is "Warp Stone".
  [[nodiscard]] static TeleportStone fromJson(const nlohmann::ordered_json& object, std::int64_t floorId);
};

// The stones of every static floor, rebuilt whenever the floor list loads.
class TeleportStoneCatalog {
 public:
  // From the raw "floors" list: each floor's "teleportStones" (floor "id" a required number).
  static void loadFromFloorJsonList(const nlohmann::ordered_json& floors);
  [[nodiscard]] static const std::vector<TeleportStone>& all();
  [[nodiscard]] static const TeleportStone* byId(std::string_view id);
  static void clear();
};

}  // namespace quill::sim
