#pragma once
// Homes: the residence a character keeps in its story flags, the tile it
// wakes at after death or returns to, and where an instance sends its
// players and loot when it closes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

struct Land;

struct RespawnDestination {
  std::int64_t floorId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const RespawnDestination&) const = default;
};

struct RespawnDestinationHash {
  [[nodiscard]] std::size_t operator()(const RespawnDestination& d) const noexcept;
};

// Whether a story flag is set (its value is the boolean true).
using StoryFlagTest = std::function<bool(std::string_view flag)>;

struct ResidenceChanges {
  std::vector<std::string> set;
  std::vector<std::string> clear;
};

class Residence {
 public:
  static constexpr const char* kChosenFlag = "residence.chosen";
  // The lands that can be a residence, in the order their flags are read.
  [[nodiscard]] static const std::vector<std::string>& residenceLands();
  [[nodiscard]] static const Land& landOf(const StoryFlagTest& flags);
  [[nodiscard]] static std::optional<ResidenceChanges> changesFor(std::string_view landId);
  [[nodiscard]] static std::optional<std::string> townName(std::string_view landId);
  [[nodiscard]] static std::string settledMessage(std::string_view landId);
  [[nodiscard]] static bool owesStartingChoice(const StoryFlagTest& flags, std::int64_t level);
  [[nodiscard]] static std::optional<std::string> startingChoiceRejection(const StoryFlagTest& flags,
                                                                          std::string_view landId, std::int64_t level);
};

class RespawnDestinationAuthority {
 public:
  static constexpr RespawnDestination kDefaultHome{101, 101, 107};
  static constexpr RespawnDestination kVozavuzovoHome{400, 168, 117};
  static constexpr RespawnDestination kQuillWatchHarbour{100, 60, 112};

  [[nodiscard]] static RespawnDestination home(const StoryFlagTest& flags);
  [[nodiscard]] static std::optional<RespawnDestination> villageCentre(const Land& land);
  // The home destination of a land: the waygates' "out" leg and residences.
  [[nodiscard]] static RespawnDestination landHome(const Land& land);
  // A story dungeon's players return beside its giver, unless the giver is
  // Dezodu or no catalog NPC: then the fallback (their home).
  [[nodiscard]] static RespawnDestination instanceReturn(std::string_view classId, RespawnDestination fallback);
  // The village centre of the giver's land (of the city floor's land when the
  // class has no giver on a land floor), where a closing instance's loot goes.
  [[nodiscard]] static RespawnDestination instanceLootReturn(std::string_view classId, std::int64_t cityFloorId);
  // A mainland home seen from another land is its harbour: the way home
  // from abroad is the ship.
  [[nodiscard]] static RespawnDestination teleportReturn(const Land* land, RespawnDestination destination);
};

}  // namespace quill::sim
