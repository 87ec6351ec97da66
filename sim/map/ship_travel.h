#pragma once
// Ships between the lands: the port table, each port's status for a player
// and the refusal sentences of the voyage chart.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/map/residence.h"

namespace quill::sim {

struct Land;

struct ShipPort {
  std::string landId;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::optional<std::string> unlockFlag;

  [[nodiscard]] std::int64_t floorId() const;
  [[nodiscard]] bool knownBy(const StoryFlagTest& flags) const;
};

enum class ShipDestinationStatus : std::uint8_t { available, here, notEnoughGold, unknown };

class ShipTravel {
 public:
  static constexpr std::int64_t kFare = 150;
  // In the order of the voyage chart.
  [[nodiscard]] static const std::vector<ShipPort>& ports();
  [[nodiscard]] static const ShipPort* portFor(std::string_view landId);
  [[nodiscard]] static ShipDestinationStatus statusFor(const Land* land, std::int64_t gold, const StoryFlagTest& flags,
                                                       const ShipPort& port);
  [[nodiscard]] static std::optional<std::string> rejectionFor(const Land* land, std::int64_t gold,
                                                               const StoryFlagTest& flags, const ShipPort& port,
                                                               bool inCombat);
  [[nodiscard]] static std::string rejectMessage(std::string_view reason);
  [[nodiscard]] static bool inHarbourSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y);
};

}  // namespace quill::sim
