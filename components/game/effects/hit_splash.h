#pragma once
// The blood a hit throws over a creature: a dark flash at its centre and
// eight drops, four tears and four droplets, flying out along the diagonals,
// falling and fading in 0.42 s. A plain record its creature keeps and draws
// over its body; the layout is fixed, so every splash looks the same.
#include <array>
#include <cstdint>
#include <deque>

#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

struct BloodParticle {
  double x = 0;
  double y = 0;
  double vx = 0;
  double vy = 0;
  double size = 0;
  bool tear = false;
};

class HitSplashAnimation {
 public:
  static constexpr double kSeconds = 0.42;
  static constexpr double kFlashUntil = 0.28;
  static constexpr double kScale = 1.05;
  static constexpr double kGravity = 28;
  static constexpr double kDragX = 0.12;
  static constexpr double kDragY = 0.18;
  static constexpr std::uint32_t kFlashRgb = 0xB4141E;    // (180, 20, 30)
  static constexpr std::uint32_t kTearRgb = 0xBE121C;     // (190, 18, 28)
  static constexpr std::uint32_t kDropletRgb = 0x960C14;  // (150, 12, 20)
  static constexpr std::uint32_t kGlintRgb = 0xFF5A5A;    // (255, 90, 90)

  HitSplashAnimation();
  void update(double dt);
  // Draws in the owner's pixels (origin at its top-left); nothing once finished.
  void render(engine::Canvas& canvas) const;

  [[nodiscard]] bool finished() const { return _finished; }
  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] double progress() const;
  [[nodiscard]] const std::array<BloodParticle, 8>& particles() const { return _particles; }

  // A tear drop's outline, its point leading along `velocity` (straight up
  // when it has all but stopped), for a length scale `s` around `centre`.
  [[nodiscard]] static std::array<engine::Vector2, 16> tearOutline(engine::Vector2 centre, engine::Vector2 velocity,
                                                                   double s);
  // Where a tear's glint sits, turned with the tear.
  [[nodiscard]] static engine::Vector2 tearGlint(engine::Vector2 centre, engine::Vector2 velocity, double s);

 private:
  std::array<BloodParticle, 8> _particles{};
  double _elapsed = 0;
  bool _finished = false;
};

// A creature's splashes; a stream of hits keeps only the newest few.
class HitSplashes {
 public:
  static constexpr std::size_t kMaxSplashes = 12;
  void add() {
    _splashes.emplace_back();
    while (_splashes.size() > kMaxSplashes) _splashes.pop_front();
  }
  void update(double dt);
  void render(engine::Canvas& canvas) const;
  void clear() { _splashes.clear(); }
  [[nodiscard]] bool empty() const { return _splashes.empty(); }
  [[nodiscard]] std::size_t size() const { return _splashes.size(); }
  [[nodiscard]] const std::deque<HitSplashAnimation>& splashes() const { return _splashes; }

 private:
  std::deque<HitSplashAnimation> _splashes;
};

}  // namespace quill::client
