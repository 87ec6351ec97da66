#pragma once
// The monster and NPC records as far as the world's own rules read them
// (position, vitals, the current step, identity). The monster and NPC rules
// extend them with their own state.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/monsters/monster_disposition.h"

namespace quill::sim {

struct HeadlessMonsterSnapshot {
  std::int64_t entityId = 0;
  std::int64_t creatureId = 0;
  std::int64_t floorId = 0;
  double x = 0;  // world pixels
  double y = 0;
  std::int64_t hp = 1;
  std::int64_t maxHp = 1;
  bool alive = true;
  std::int64_t spriteId = 280;
  std::string name = "Monster";
  double stepCooldownSeconds = 0;
  std::optional<double> stepFromX;
  std::optional<double> stepFromY;
  double speed = 0;
  std::int64_t motionSequence = 0;
  MonsterDisposition disposition;

  [[nodiscard]] std::string occupantId() const { return "monster:" + std::to_string(entityId); }
};

struct HeadlessNpcSnapshot {
  std::string id;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;

  [[nodiscard]] std::string occupantId() const { return "npc:" + id; }
};

}  // namespace quill::sim
