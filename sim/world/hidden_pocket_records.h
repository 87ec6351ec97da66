#pragma once
// Hidden pockets: rectangles of a floor a player may stay in only for the
// time an altar granted; the records and the visits the world keeps.
#include <cstdint>
#include <string>

namespace quill::sim {

struct HiddenPocket {
  std::string id;
  std::string name;  // the id when the map names none
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 1;
  std::int64_t height = 1;
  std::int64_t exitX = 0;
  std::int64_t exitY = 0;
  std::int64_t returnFloorId = 0;
  std::int64_t returnX = 0;
  std::int64_t returnY = 0;
  std::int64_t xpBonusPct = 0;         // 0..100
  std::int64_t durationSeconds = 1800;  // 60..86400
  std::int64_t maxOccupants = 8;       // 1..1000

  [[nodiscard]] bool contains(std::int64_t tileX, std::int64_t tileY) const noexcept {
    return tileX >= x && tileX < x + width && tileY >= y && tileY < y + height;
  }
};

struct HiddenPocketVisit {
  std::string pocketId;
  std::int64_t floorId = 0;
  double expiresAtSeconds = 0;  // on the world clock elapsedSeconds
  bool warningSent = false;
};

}  // namespace quill::sim
