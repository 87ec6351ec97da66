#pragma once
// The unique passives that fire by themselves and then rest: rebirth, last
// stand, static charge, spell mirror, bulwark and mana rebound. The player's
// client is told how long each still rests; the longer ones keep their ready
// times in the character sheet across logouts and are re-armed on return.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

enum class UniquePassiveCooldown { rebirth, lastStand, staticCharge, spellMirror, bulwark, manaRebound };

struct UniquePassiveCooldownInfo {
  UniquePassiveCooldown value;
  bool persisted;
  std::string_view wireKey;
  std::string_view label;
  std::string_view effect;
};

inline constexpr std::array<UniquePassiveCooldownInfo, 6> kUniquePassiveCooldowns = {{
    {UniquePassiveCooldown::rebirth, true, "rebirth", "Rebirth", "survives a killing blow"},
    {UniquePassiveCooldown::lastStand, true, "last_stand", "Last Stand", "heals and hardens you at low HP"},
    {UniquePassiveCooldown::staticCharge, false, "static", "Static", "chains your next spell hit"},
    {UniquePassiveCooldown::spellMirror, false, "spell_mirror", "Spell Mirror", "reflects part of a spell"},
    {UniquePassiveCooldown::bulwark, false, "bulwark", "Bulwark", "shields you at low HP"},
    {UniquePassiveCooldown::manaRebound, true, "mana_rebound", "Mana Rebound",
     "pushes enemies and restores mana when Magic Shield breaks"},
}};

[[nodiscard]] const UniquePassiveCooldownInfo& passiveCooldownInfo(UniquePassiveCooldown passive) noexcept;
[[nodiscard]] std::optional<UniquePassiveCooldown> uniquePassiveCooldownFromKey(std::string_view key) noexcept;

class UniquePassiveCooldowns {
 public:
  // Records a cooldown that just started: the ready time of a persisted
  // passive is saved on the actor, and one event is queued.
  static void notePassiveCooldown(HeadlessDungeonState& world, HeadlessActor& actor, UniquePassiveCooldown passive,
                                  double seconds);
  [[nodiscard]] static double remainingFor(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                           UniquePassiveCooldown passive);
  [[nodiscard]] static double totalFor(const HeadlessActor& actor, UniquePassiveCooldown passive);
  [[nodiscard]] static std::vector<SimEvent> activeEventsFor(const HeadlessDungeonState& world,
                                                             const HeadlessActor& actor);
  // Re-arms the live clocks from the saved ready times: entries past or more
  // than an hour away are dropped, unknown keys kept.
  static void restoreSaved(HeadlessDungeonState& world, HeadlessActor& actor);
};

class PassiveCooldownSave {
 public:
  [[nodiscard]] static nlohmann::ordered_json encode(const OrderedMap<std::string, Timestamp>& readyAt);
  [[nodiscard]] static OrderedMap<std::string, Timestamp> decode(const nlohmann::ordered_json& value);
  static void mergeLater(OrderedMap<std::string, Timestamp>& into, const OrderedMap<std::string, Timestamp>& from);
};

// The rest shown to the player: seconds rounded up, "59s" below a minute,
// else minutes and two-digit seconds ("4:05").
[[nodiscard]] std::string passiveCooldownClock(double remainingSeconds);

}  // namespace quill::sim
