#pragma once
// The classes a bot player may have, and how class names that people type
// resolve to them.
#include <array>
#include <optional>
#include <string_view>

#include "sim/progression/hunter_class.h"
#include "sim/protocol/messages_session.h"

namespace quill::sim {

struct VirtualPlayerProfile {
  // Roster order: the order of the last resolution step and of the arena's pick.
  static constexpr std::array<HunterClass, 12> kRoster = {
      HunterClass::fireMage,  HunterClass::iceMage,   HunterClass::deathMage, HunterClass::natureMage,
      HunterClass::energyMage, HunterClass::swordsman, HunterClass::axeman,   HunterClass::brawler,
      HunterClass::archer,    HunterClass::stalker,   HunterClass::necromancer, HunterClass::vampire};

  [[nodiscard]] static bool isRosterClass(HunterClass c) noexcept;
  [[nodiscard]] static std::optional<HunterClass> resolveRosterClass(std::optional<std::string_view> text);
};

// A client's spawn request with what it may not decide made safe: a roster
// class id (or "" when none resolves), clamped numbers, and a summon creature
// only when the creature catalog knows it.
[[nodiscard]] SpawnVirtualPlayerIntent sanitizeSpawnVirtualPlayerIntent(const SpawnVirtualPlayerIntent& intent);

}  // namespace quill::sim
