#pragma once
// The enhanced lighting's small glowing particles: a pool of fixed size in
// parallel columns, so spawning, moving and culling never allocate. The
// pool moves, ages and culls them and says how bright each is; its owner
// draws them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "components/game/lighting/light_moods.h"

namespace quill::client {

class EnhancedParticleField {
 public:
  static constexpr std::size_t kKinds = 12;
  explicit EnhancedParticleField(std::size_t capacity = 512);

  // Adds one particle; a full pool refuses it (nothing old is evicted).
  void spawn(std::uint32_t argb, MoodParticle kind, double life, double x, double y, double size, double vx,
             double vy);
  void clear();
  // Ages, steers and moves every particle once; those past their life or
  // out of the view's margin go.
  void update(double dt, double left, double top, double right, double bottom);
  // 0 to 1.
  [[nodiscard]] double brightness(std::size_t i) const;
  // Sparks flying out from a point and falling.
  void burst(int count, std::uint32_t argb, double x, double y, double speed);
  // One spark rising from a light.
  void sourceQuill(std::uint32_t argb, double x, double y);
  // One particle on a circle round the point, moving along it.
  void wisp(std::uint32_t argb, MoodParticle kind, double x, double y, double radius);
  // The mood's particles over a rectangle at `rate` a second; inside the
  // sea floor (when told where it is) half as many, of the sea's kind.
  void emitAmbient(const BiomeLightMood& mood, double dt, double rate, double left, double top, double width,
                   double height, const std::function<bool(double, double)>& underwaterAt = {});
  [[nodiscard]] std::size_t ambientAlive(MoodParticle kind) const;

  [[nodiscard]] std::size_t count() const { return _count; }
  [[nodiscard]] std::size_t capacity() const { return _capacity; }
  [[nodiscard]] double x(std::size_t i) const { return _x[i]; }
  [[nodiscard]] double y(std::size_t i) const { return _y[i]; }
  [[nodiscard]] double vx(std::size_t i) const { return _vx[i]; }
  [[nodiscard]] double vy(std::size_t i) const { return _vy[i]; }
  [[nodiscard]] double age(std::size_t i) const { return _age[i]; }
  [[nodiscard]] double life(std::size_t i) const { return _life[i]; }
  [[nodiscard]] double size(std::size_t i) const { return _size[i]; }
  [[nodiscard]] double phase(std::size_t i) const { return _phase[i]; }
  [[nodiscard]] std::uint32_t argb(std::size_t i) const { return _argb[i]; }
  [[nodiscard]] MoodParticle kind(std::size_t i) const { return static_cast<MoodParticle>(_kind[i]); }
  // For tests: the draws come from this seed from now on.
  void seed(std::uint32_t value) { _random.seed(value); }

  // Tests look inside through these.
  [[nodiscard]] double spawnCarry(MoodParticle kind) const { return _carry[static_cast<std::size_t>(kind)]; }

 private:
  double u() { return _uniform(_random); }
  void spawnAmbient(const BiomeLightMood& mood, double x, double y);
  void moveInto(std::size_t to, std::size_t from);

  std::size_t _capacity;
  std::size_t _count = 0;
  std::vector<double> _x, _y, _vx, _vy, _age, _life, _size, _phase;
  std::vector<std::uint32_t> _argb;
  std::vector<std::uint8_t> _kind;
  std::array<double, kKinds> _carry{};
  std::mt19937 _random{std::random_device{}()};
  std::uniform_real_distribution<double> _uniform{0.0, 1.0};
};

}  // namespace quill::client
