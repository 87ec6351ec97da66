/*
 * Runs a rain countdown for each land in kRainLands and computes the hour and darkness of the
 * in-world day. A land's name is turned into an index that its rain flag and countdown share.
 * After construction only the tick and the explicit setter change them, and both report a change
 * of rain as an event. The day-night part needs no ticking, since it derives the hour from the
 * clock and an origin.
 */
#include "sim/world/weather.h"

#include <algorithm>
#include <cmath>

#include "sim/core/numbers.h"
#include "sim/map/floor_ids.h"

namespace quill::sim {
namespace {

std::optional<std::size_t> landIndex(std::string_view landId) {
  for (std::size_t i = 0; i < kRainLands.size(); ++i) {
    if (kRainLands[i] == landId) return i;
  }
  return std::nullopt;
}

// Overshoot of the countdown is dropped: every spell starts a full duration.
double nextSpell(Random& random, bool rain, std::optional<double> seconds) {
  // Given seconds are used as they are and draw no random number. Otherwise rain lasts 240 to 600
  // seconds and a dry spell 1500 to 3600.
  if (seconds) return *seconds;
  return rain ? 240.0 + 360.0 * random.nextDouble() : 1500.0 + 2100.0 * random.nextDouble();
}

}  // namespace

bool LandWeather::rainsIn(std::string_view landId) noexcept {
  return landIndex(landId).has_value();
}

std::optional<std::string> LandWeather::rainLandOf(std::int64_t floorId) {
  if (floorId < 100) return std::nullopt;
  const Land* land = Lands::landOf(floorId);
  if (land == nullptr || !rainsIn(land->id)) return std::nullopt;
  return land->id;
}

WeatherState::WeatherState(Random& random) : _random(&random) {
  // The lands start dry, and the first rain comes after 300 to 1800 seconds.
  for (double& t : _toTurn) t = 300.0 + 1500.0 * _random->nextDouble();
}

bool WeatherState::isRaining(std::string_view landId) const {
  const auto i = landIndex(landId);
  return i && _raining[*i];
}

std::vector<std::string> WeatherState::rainingLands() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kRainLands.size(); ++i) {
    if (_raining[i]) out.emplace_back(kRainLands[i]);
  }
  return out;
}

double WeatherState::secondsToTurn(std::string_view landId) const {
  const auto i = landIndex(landId);
  return i ? _toTurn[*i] : 0.0;
}

std::vector<LandWeatherEvent> WeatherAuthority::tick(WeatherState& w, double dt) {
  std::vector<LandWeatherEvent> events;
  for (std::size_t i = 0; i < kRainLands.size(); ++i) {
    // A land turns at most once per call, however large dt is.
    const double left = w._toTurn[i] - dt;
    if (left > 0) {
      w._toTurn[i] = left;
      continue;
    }
    w._raining[i] = !w._raining[i];
    w._toTurn[i] = nextSpell(*w._random, w._raining[i], std::nullopt);
    events.push_back(LandWeatherEvent{std::string(kRainLands[i]), w._raining[i]});
  }
  return events;
}

std::optional<LandWeatherEvent> WeatherAuthority::setRain(WeatherState& w, std::string_view landId, bool raining,
                                                          std::optional<double> seconds) {
  const auto i = landIndex(landId);
  if (!i) return std::nullopt;
  if (w._raining[*i] != raining) {
    w._raining[*i] = raining;
    w._toTurn[*i] = nextSpell(*w._random, raining, seconds);
    return LandWeatherEvent{std::string(landId), raining};
  }
  // The rain is already as asked, so only a given duration restarts the countdown and no event is
  // sent.
  if (seconds) w._toTurn[*i] = *seconds;
  return std::nullopt;
}

void DayNightCycle::alignNowToHour(double hour) {
  // For hour 6 the origin is set 6 / 24 * 1,440,000 = 360,000 ms before now, which reads back as a
  // day progress of 0.25.
  _originMs = _clock->nowMillis() - saturatingInt(std::round(hour / 24.0 * static_cast<double>(kDayMillis)));
}

double DayNightCycle::dayProgress() const {
  const std::int64_t elapsed = positiveMod(saturatingSub(_clock->nowMillis(), _originMs), kDayMillis);
  return static_cast<double>(elapsed) / static_cast<double>(kDayMillis);
}

double DayNightCycle::_smoothstep(double x) noexcept {
  const double t = std::clamp(x, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double DayNightCycle::nightFactorAtHour(double h) noexcept {
  // Full night runs from 20 to 5 and full day from 7 to 18, with two-hour ramps between. At 19 the
  // ramp is half way and gives 0.5; at 5.5 it gives 1 - 0.15625 = 0.84375.
  if (h >= 20 || h < 5) return 1.0;
  if (h < 7) return 1.0 - _smoothstep((h - 5) / 2);
  if (h < 18) return 0.0;
  return _smoothstep((h - 18) / 2);
}

}  // namespace quill::sim
