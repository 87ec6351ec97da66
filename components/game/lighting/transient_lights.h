#pragma once
// Short lights that flare where a spell lands and fade out: the glow of an
// impact, a blast, a bolt from above. Each lights the darkness through the
// compositor for its few tenths of a second, its reach and its tint falling
// to nothing (the compositor cuts the darkness the same whatever the
// colour's alpha), and is let go when it has run. Bounded: the oldest goes first.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "components/game/lighting/darkness_compositor.h"

namespace quill::client {

class TransientLights {
 public:
  static constexpr std::size_t kMaxLights = 48;
  // Longest a light may last or wait (a flight's landing) and its widest reach.
  static constexpr double kMaxSeconds = 5;
  static constexpr double kMaxRadiusTiles = 12;

  struct Light {
    std::shared_ptr<LightEffect> effect;
    std::uint32_t argb = 0;
    double radiusTiles = 0;
    double seconds = 0;
    double delay = 0;
    double age = 0;
    bool shining = false;  // handed to the compositor
    // A blast's glow swells to its full reach by this share of its time and
    // then collapses to nothing; 0 for a light that only fades.
    double collapseAt = 0;
  };

  // Without a compositor (or once it is gone) the lights are kept, unseen.
  explicit TransientLights(std::weak_ptr<Sfx> compositor) : _compositor(std::move(compositor)) {}
  ~TransientLights() { clear(); }
  TransientLights(const TransientLights&) = delete;
  TransientLights& operator=(const TransientLights&) = delete;

  // A light of `argb` (its alpha the strength at the start) centred on a
  // world point, `radiusTiles` wide, for `seconds`, after `delay`. A light
  // of no time, no reach or outside the numbers is not added (false).
  bool add(engine::Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles, double delay = 0);
  // A blast's glow: from under half its reach it swells, at full strength,
  // until `collapseAt` (0.05 to 0.95) of its time, then shrinks and fades
  // out together. A quick flight leaves a late collapse, a long one an early.
  void addGlow(engine::Vector2 centre, std::uint32_t argb, double seconds, double radiusTiles, double collapseAt,
               double delay = 0);
  void update(double dt);
  void clear();
  [[nodiscard]] const std::vector<Light>& lights() const { return _lights; }
  // The darkness the lights cut, none once it is gone.
  [[nodiscard]] std::shared_ptr<Sfx> compositor() const { return _compositor.lock(); }

 private:
  void shine(Light& light);
  void letGo(Light& light);
  std::weak_ptr<Sfx> _compositor;
  std::vector<Light> _lights;
};

}  // namespace quill::client
