#pragma once
// What a waygate reads of a quest master: the quest catalog's entry and the
// rank a player holds with the master. The quest rules own both and answer
// them through the world's ports.
#include <cstdint>
#include <optional>
#include <string>

namespace quill::sim {

enum class QuestMasterRank : std::uint8_t { stranger, met, trusted, sworn };

struct WaygateSpec {
  std::string name;
  std::int64_t goldCost = 0;  // charged for every leg
  std::optional<std::int64_t> hopFloorId;  // none: the waygate has no hop leg
  std::int64_t hopX = 0;
  std::int64_t hopY = 0;
  std::int64_t hopLevel = 0;
  std::optional<std::int64_t> gateFloorId;  // the gate the hop passes; none: the hop floor
};

struct WaygateMasterEntry {
  std::string npcId;
  std::string landId;
  std::string landGiverNpcId;  // beside whom the return mark answers
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t requiredLevel = 0;  // for the back leg
  std::optional<WaygateSpec> waygate;
};

}  // namespace quill::sim
