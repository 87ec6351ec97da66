/*
 * Keeps a list of timed lights, oldest first, and drives each from waiting through shining to
 * removal. Adding a light hands its effect to the compositor at once, or leaves that to the update
 * that ends its delay. Later updates rewrite the colour and radius of that same shared effect, so
 * the list entry and the effect must stay paired until the light is let go.
 */
#include "components/game/lighting/transient_lights.h"

#include <algorithm>
#include <cmath>

#include "components/game/lighting/atmosphere_layers.h"

namespace quill::client {
namespace {

// A glow starts at this share of its reach.
constexpr double kGlowStartShare = 0.4;

// The colour with its alpha scaled by `strength` (0 .. 1).
std::uint32_t faded(std::uint32_t argb, double strength) {
  // Only the top byte changes: 0x80 at strength 0.5 is 128 * 0.5 = 64, so 0x40.
  const double alpha = static_cast<double>(argb >> 24) * std::clamp(strength, 0.0, 1.0);
  return (static_cast<std::uint32_t>(std::lround(alpha)) << 24) | (argb & 0x00FFFFFFu);
}

}  // namespace

bool TransientLights::add(engine::Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles,
                          double delay) {
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(seconds) || !std::isfinite(radiusTiles) ||
      !std::isfinite(delay) || !(seconds > 0) || !(radiusTiles > 0)) {
    return false;
  }
  auto effect = std::make_shared<LightEffect>();
  // The compositor centres a light 8 pixels in from its anchor's corner.
  effect->position = engine::Vector2(centre.x - 8, centre.y - 8);
  effect->radius = std::min(radiusTiles, kMaxRadiusTiles);
  effect->baseColor = argb;
  effect->hue = true;
  const double radius = effect->radius;
  _lights.push_back(Light{.effect = std::move(effect),
                          .argb = argb,
                          .radiusTiles = radius,
                          .seconds = std::min(seconds, kMaxSeconds),
                          .delay = std::clamp(delay, 0.0, kMaxSeconds)});
  if (_lights.back().delay <= 0) shine(_lights.back());
  // The newest light sits at the back and survives this trim, which addGlow relies on when it
  // takes back(). Letting go must precede the erase, since the entry holds the effect needed for
  // removal.
  while (_lights.size() > kMaxLights) {
    letGo(_lights.front());
    _lights.erase(_lights.begin());
  }
  return true;
}

void TransientLights::addGlow(engine::Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles,
                              double collapseAt, double delay) {
  if (!std::isfinite(collapseAt) || !add(centre, argb, seconds, radiusTiles, delay)) return;
  Light& glow = _lights.back();
  // The clamp keeps both divisors in update above zero, and a non-zero value is what marks the
  // light as a glow there.
  glow.collapseAt = std::clamp(collapseAt, 0.05, 0.95);
  glow.effect->radius = glow.radiusTiles * kGlowStartShare;
}

void TransientLights::update(double dt) {
  if (!std::isfinite(dt) || !(dt > 0)) return;
  for (Light& light : _lights) {
    if (light.delay > 0) {
      // Time left over from the step that ends the delay is dropped; ageing starts with the next
      // update.
      light.delay = std::max(0.0, light.delay - dt);
      if (light.delay <= 0) shine(light);
      continue;
    }
    light.age += dt;
    const double share = std::clamp(light.age / light.seconds, 0.0, 1.0);
    if (light.collapseAt > 0) {
      const double c = light.collapseAt;
      // Both branches meet at full reach. With c = 0.5, a share of 0.25 gives 0.4 + 0.6 * 0.5 =
      // 0.7, and 0.75 gives 1 - 0.5 = 0.5.
      const double reach = share < c ? kGlowStartShare + (1 - kGlowStartShare) * share / c : 1 - (share - c) / (1 - c);
      light.effect->baseColor = faded(light.argb, share < c ? 1.0 : reach);
      light.effect->radius = light.radiusTiles * std::clamp(reach, 0.0, 1.0);
      continue;
    }
    const double strength = 1 - share;
    light.effect->baseColor = faded(light.argb, strength);
    light.effect->radius = light.radiusTiles * strength;
  }
  std::erase_if(_lights, [this](Light& light) {
    // A waiting light is kept however short its run.
    if (light.delay > 0 || light.age < light.seconds) return false;
    letGo(light);
    return true;
  });
}

void TransientLights::clear() {
  for (Light& light : _lights) letGo(light);
  _lights.clear();
}

void TransientLights::shine(Light& light) {
  const std::shared_ptr<Sfx> compositor = _compositor.lock();
  if (light.shining || compositor == nullptr) return;
  compositor->addLight(light.effect);
  light.shining = true;
  // The enhanced lighting marks the ground where a spell's light lands.
  if (EnhancedLightingLayer* layer = EnhancedLightingLayer::current()) {
    // Passes the full reach, not the effect's current radius, which for a delayed glow is still
    // its small starting one.
    layer->onSpellLight(light.argb, light.radiusTiles, light.effect->centre());
  }
}

void TransientLights::letGo(Light& light) {
  if (!light.shining) return;
  const std::shared_ptr<Sfx> compositor = _compositor.lock();
  light.shining = false;
  if (compositor != nullptr) compositor->removeLightSource(light.effect);
}

}  // namespace quill::client
