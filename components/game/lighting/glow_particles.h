#pragma once
// The colours and particles of the enhanced lighting's spell glows: a ramp
// of four stops for each damage element, from white-hot to its deep colour,
// and a fixed pool of small glowing particles (flame tongues, sparks,
// cinders, motes, wisps, smoke, frost and solid shards) that the glows throw
// and the layer steps and queues into its glow batches every frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "components/game/effects/floating_texts.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

class GlowBatch;

// Channel by channel, rounded half away from zero; t is held to 0..1 (the
// one blend the game's colours share).
[[nodiscard]] std::uint32_t lerpArgb(std::uint32_t a, std::uint32_t b, double t);

// An opaque colour and the opacity it is laid with, kept apart so a faint
// glow keeps its precision.
struct GlowColor {
  std::uint32_t argb = 0xFF000000u;
  double alpha = 0;
};

struct GlowPalette {
  std::array<std::uint32_t, 4> stops{};
  std::uint32_t smokeArgb = 0;
  // Multiplies the opacity of hot cores: below 1 where white-hot cores
  // would look wrong (blood, death and the accents).
  double coreStrength = 1;

  // Along the ramp, 0 the hottest, 1 the deepest; always opaque.
  [[nodiscard]] std::uint32_t at(double t) const;
  [[nodiscard]] GlowColor colorAt(double t, double alpha) const;
  [[nodiscard]] GlowColor coreAt(double t, double alpha) const;
  [[nodiscard]] GlowColor coreColor(double alpha) const;

  [[nodiscard]] static const GlowPalette& forElement(DamageElement element);
  static const GlowPalette physical;
  static const GlowPalette blood;
  static const GlowPalette fire;
  static const GlowPalette ice;
  static const GlowPalette lightning;
  static const GlowPalette earth;
  static const GlowPalette death;
  static const GlowPalette manaAccent;
  static const GlowPalette bloodAccent;
};

enum class GlowKind : std::uint8_t { flame, spark, quill, mote, wisp, smoke, frost, shard };

// What some kinds carry besides: a mote's target point (ax, ay) and pull, a
// shard's floor line (ay) and gravity, a spark's gravity, a shard's colour.
struct GlowParticleExtra {
  double ax = 0;
  double ay = 0;
  double extra = 0;
  std::uint32_t tint = 0;
};

class GlowParticleField {
 public:
  static constexpr std::size_t kDefaultCapacity = 768;
  // How far outside the view a particle may drift before it is dropped.
  static constexpr double kCullMargin = 64;

  explicit GlowParticleField(std::size_t capacity = kDefaultCapacity);

  // Nothing happens when the pool is full or the life is not above 0; no
  // older particle is ever replaced.
  void spawn(GlowKind kind, const GlowPalette& palette, double life, double x, double y, double size, double vx,
             double vy, const GlowParticleExtra& extra = {});

  // The presets the glows throw; their random factors come from the field.
  void mote(const GlowPalette& p, double cx, double cy, double life, double radius, double pull, double size,
            double swirl, double angle = -1, double spin = 1);
  void flame(const GlowPalette& p, double x, double y, double life, double size, double rise, double sway,
             double driftX = 0);
  void smoke(const GlowPalette& p, double x, double y, double life, double size, double rise);
  void spark(const GlowPalette& p, double x, double y, double speed, double life, double size, double gravity,
             double angle = -1, double lift = 0);
  void quill(const GlowPalette& p, double x, double y, double life = 1.1);
  void frost(const GlowPalette& p, double x, double y, double life = 1.2, double radius = 1.1);
  void wisp(const GlowPalette& p, double x, double y, double life, double size, double wander, double velX = 0,
            double velY = 0);

  void update(double dt, const engine::Rect& view);
  void clear() { _count = 0; }

  // Fade in, hold, fade out by the kind's share of the life; 0..1.
  [[nodiscard]] double envelope(std::size_t slot) const;
  // The light kinds (everything but smoke and shards): a soft halo and a
  // one-pixel core each.
  void collectAdditive(GlowBatch& batch) const;
  // Smoke, for a multiplying pass.
  void collectDark(GlowBatch& batch) const;
  // Shards, as solid squares.
  void collectSolid(GlowBatch& batch) const;

  [[nodiscard]] std::size_t count() const { return _count; }
  [[nodiscard]] std::size_t capacity() const { return _capacity; }
  [[nodiscard]] double x(std::size_t i) const { return _x[i]; }
  [[nodiscard]] double y(std::size_t i) const { return _y[i]; }
  [[nodiscard]] double vx(std::size_t i) const { return _vx[i]; }
  [[nodiscard]] double vy(std::size_t i) const { return _vy[i]; }
  [[nodiscard]] double age(std::size_t i) const { return _age[i]; }
  [[nodiscard]] double life(std::size_t i) const { return _life[i]; }
  [[nodiscard]] double size(std::size_t i) const { return _size[i]; }
  [[nodiscard]] double extra(std::size_t i) const { return _extra[i]; }
  [[nodiscard]] GlowKind kind(std::size_t i) const { return static_cast<GlowKind>(_kind[i]); }
  [[nodiscard]] const GlowPalette& palette(std::size_t i) const { return *_palette[i]; }
  // Tests look inside through these: they set a particle's age to reach a
  // case directly.
  void setAge(std::size_t i, double age) { _age[i] = age; }

 private:
  [[nodiscard]] double u() { return _uniform(_random); }
  [[nodiscard]] double jitter(double r) { return (u() - 0.5) * 2 * r; }
  void removeAt(std::size_t i);

  std::size_t _capacity;
  std::size_t _count = 0;
  std::vector<double> _x, _y, _vx, _vy, _age, _life, _size, _phase, _ax, _ay, _extra;
  std::vector<std::uint8_t> _kind;
  std::vector<std::uint32_t> _tint;
  std::vector<const GlowPalette*> _palette;
  std::mt19937 _random{std::random_device{}()};
  std::uniform_real_distribution<double> _uniform{0.0, 1.0};
};

}  // namespace quill::client
