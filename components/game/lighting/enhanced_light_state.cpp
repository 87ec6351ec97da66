/*
 * Holds the current light mood and turns a running clock into the pulse and halo swell that
 * drawing code reads. update does the stepping: it moves the clock, ages the marks and, for a
 * lightning mood alone, counts down to the next strike. pulseLevel and haloSwell only read the
 * clock and the strike level, so calling them changes nothing. draw steps the seed, so each call
 * to it shifts the strikes that follow.
 */
#include "components/game/lighting/enhanced_light_state.h"

#include <algorithm>
#include <cmath>

namespace quill::client {
namespace {

bool keepable(const LightMark& m) {
  return std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.radius) && m.radius > 0 &&
         std::isfinite(m.life) && m.life > 0 && std::isfinite(m.age) && m.age >= 0;
}

// The check comes before the eviction, so a refused mark never pushes out a good one. With 96
// marks and a cap of 96 the erase takes 96 - 96 + 1 = 1 from the front, the longest held, because
// marks are only appended and age keeps their order.
void addBounded(std::vector<LightMark>& list, const LightMark& mark, std::size_t cap) {
  if (!keepable(mark)) return;
  if (list.size() >= cap) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - cap + 1));
  list.push_back(mark);
}

void age(std::vector<LightMark>& list, double dt) {
  // From the end, so a removal never skips the next one.
  for (std::size_t i = list.size(); i-- > 0;) {
    list[i].age += dt;
    if (list[i].age >= list[i].life) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

EnhancedLightState::EnhancedLightState()
    : _mood(&BiomeLightMood::forFloor(std::nullopt, std::nullopt, 0, false, false, false)) {}

double EnhancedLightState::draw() {
  _seed = _seed * 6364136223846793005ULL + 1442695040888963407ULL;
  // The top 53 bits divided by 2 to the 53rd fit a double exactly, so the result never rounds up
  // to 1.
  return static_cast<double>(_seed >> 11) / 9007199254740992.0;
}

void EnhancedLightState::setMood(const BiomeLightMood& mood) {
  // Moods are told apart by address and only the pointer is kept, so the mood must outlive this
  // object.
  if (&mood == _mood) return;
  _mood = &mood;
  clearMarks();
  _strikeLevel = 0;
  _strikeCountdown = 2 + 4 * draw();
}

void EnhancedLightState::clearMarks() {
  _stains.clear();
  _flashes.clear();
}

void EnhancedLightState::addFlash(const LightFlash& flash) {
  addBounded(_flashes, flash, kMaxFlashes);
}

void EnhancedLightState::addStain(const LightStain& stain) {
  addBounded(_stains, stain, kMaxStains);
}

bool EnhancedLightState::update(double dt) {
  // A NaN let through would stay in the clock, and a mark with a NaN age would never reach its
  // life and go.
  if (!std::isfinite(dt) || dt < 0) return false;
  // Held within an hour: the flickers only care where they are in a loop.
  _clock = std::fmod(_clock + dt, 3600.0);
  age(_stains, dt);
  age(_flashes, dt);
  if (_mood->pulse != MoodPulse::lightning) {
    _strikeLevel = 0;
    return false;
  }
  // A strike fades from 1 to 0 in a sixth of a second; one that follows after 0.12 s still finds
  // 0.28 of the last.
  _strikeLevel = std::max(0.0, _strikeLevel - 6 * dt);
  _strikeCountdown -= dt;
  if (_strikeCountdown > 0) return false;
  _strikeLevel = 1;
  // A third of the strikes are followed at once by a second.
  _strikeCountdown = draw() < 0.33 ? draw() * 0.2 + 0.12 : draw() * 9 + 3;
  return true;
}

double EnhancedLightState::pulseLevel() const {
  const double a = _mood->pulseStrength;
  const double t = _clock;
  switch (_mood->pulse) {
    case MoodPulse::none:
      return 0;
    case MoodPulse::breathe:
      return a * (0.5 + 0.5 * std::sin(0.6 * t));
    case MoodPulse::lightning:
      return a * _strikeLevel;
    case MoodPulse::heat:
      return a * (0.6 + 0.4 * std::sin(1.8 * t));
    case MoodPulse::twinkle:
      return 0.5 * a * (0.5 + 0.5 * std::sin(0.9 * t));
    case MoodPulse::dread: {
      // The faster wave is scaled by u, so it dies away with the slow one: at u = 1 the level
      // moves between 0.6 and 1 times a, at u = 0 it is 0.
      const double u = 0.5 + 0.5 * std::sin(0.35 * t);
      return a * (0.6 * u + 0.4 * u * (0.5 + 0.5 * std::sin(2.3 * t + 1.7)));
    }
    case MoodPulse::caustic:
      return a;
    case MoodPulse::scorch:
      return a * (0.85 + 0.15 * std::sin(0.5 * t));
    case MoodPulse::frost:
      return a * (0.8 + 0.2 * std::sin(0.35 * t));
  }
  return 0;
}

double EnhancedLightState::haloSwell() const {
  const double t = _clock;
  switch (_mood->pulse) {
    case MoodPulse::breathe:
      return 1 + 0.06 * std::sin(0.8 * t);
    case MoodPulse::lightning:
      return 1 + 0.5 * _strikeLevel;
    case MoodPulse::heat:
    case MoodPulse::scorch:
      return 1 + 0.18 * std::sin(3.1 * t);
    default:
      return 1;
  }
}

}  // namespace quill::client
