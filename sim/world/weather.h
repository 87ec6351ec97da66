#pragma once
// Rain per land, turned on and off at random intervals by the world's step,
// and the shared day-night clock from which every reader computes the hour.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/protocol/messages_session.h"

namespace quill::sim {

inline constexpr std::array<std::string_view, 3> kRainLands = {"mainland", "vozavuzovo", "niflheim"};

class LandWeather {
 public:
  [[nodiscard]] static bool rainsIn(std::string_view landId) noexcept;
  // None below floor 100 and for lands that never rain.
  [[nodiscard]] static std::optional<std::string> rainLandOf(std::int64_t floorId);
};

class WeatherState {
 public:
  // Draws each rain land's first turn from `random`, which must outlive the state.
  explicit WeatherState(Random& random);

  [[nodiscard]] bool isRaining(std::string_view landId) const;
  [[nodiscard]] std::vector<std::string> rainingLands() const;

  // Tests look inside through these.
  // Read only: tests look at the time to the next turn through it.
  [[nodiscard]] double secondsToTurn(std::string_view landId) const;

 private:
  friend class WeatherAuthority;
  Random* _random;
  std::array<bool, kRainLands.size()> _raining{};
  std::array<double, kRainLands.size()> _toTurn{};
};

class WeatherAuthority {
 public:
  [[nodiscard]] static std::vector<LandWeatherEvent> tick(WeatherState& weather, double dt);
  [[nodiscard]] static std::optional<LandWeatherEvent> setRain(WeatherState& weather, std::string_view landId,
                                                               bool raining, std::optional<double> seconds);
};

// One world's in-world clock: a day lasts 24 real minutes from an origin in
// epoch milliseconds, read against the injected clock.
class DayNightCycle {
 public:
  static constexpr std::int64_t kDayMillis = 1'440'000;

  explicit DayNightCycle(const Clock& clock, std::int64_t originMs = 0) : _clock(&clock), _originMs(originMs) {}

  [[nodiscard]] std::int64_t originMs() const noexcept { return _originMs; }
  void setOrigin(std::int64_t originMs) noexcept { _originMs = originMs; }
  // Makes the in-world hour the given one now.
  void alignNowToHour(double hour);
  [[nodiscard]] double dayProgress() const;
  [[nodiscard]] double inWorldHour() const { return dayProgress() * 24.0; }
  [[nodiscard]] double nightFactor() const { return nightFactorAtHour(inWorldHour()); }
  [[nodiscard]] DayNightClockEvent clockEvent() const { return DayNightClockEvent{_originMs}; }

  [[nodiscard]] static double nightFactorAtHour(double hour) noexcept;
  [[nodiscard]] static double _smoothstep(double x) noexcept;

 private:
  const Clock* _clock;
  std::int64_t _originMs;
};

}  // namespace quill::sim
