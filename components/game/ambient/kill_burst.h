#pragma once
// A monster that dies bursts into a spray of small squares in the colours of
// its own body: they fly out, fall, bounce on the ground line and fade. The
// colours come from a palette per look: the table's where it holds one, else
// sampled once from the look's own pixels, else blood and bone.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/game/lighting/glow_batch.h"
#include "components/game/lighting/glow_particles.h"
#include "engine/components/core/component.h"
#include "engine/math/vector2.h"
#include "engine/rendering/canvas.h"

class QImage;

namespace quill::client {

// Sixteen opaque colours, each as often as its share of the body, so a
// uniform pick is weighted by the share.
using BurstColours = std::array<std::uint32_t, 16>;

struct BurstPalette {
  // Blood reds, greys and a bone white: for a body whose colours are unknown.
  static const BurstColours kFallback;
  // Straight RGBA bytes, four per pixel, row by row, `width` pixels a row;
  // the rectangles (x, y, w, h) are the parts of the picture that count.
  [[nodiscard]] static BurstColours fromRgba(std::span<const std::uint8_t> pixels, int width,
                                             const std::vector<std::array<int, 4>>& rects);
  // The first colour within 24 (squared distance under 576) of `rgb`; -1 when none.
  [[nodiscard]] static int nearest(const std::vector<std::uint32_t>& colours, std::uint32_t rgb);
  // Shares 16 slots among up to eight colours by weight.
  [[nodiscard]] static BurstColours allocate(const std::vector<std::uint32_t>& colours,
                                             const std::vector<double>& weights);
};

class KillBurstPalettes {
 public:
  // The palette kept for a look: the table's, else one sampled earlier.
  [[nodiscard]] static std::optional<BurstColours> lookup(std::int64_t spriteId);
  // The table's palette, else the look's own colours (sampled from `picture`'s
  // `source` rectangle once per look and kept), else the fallback. A look
  // whose sampling failed keeps the fallback; it is never sampled again.
  [[nodiscard]] static BurstColours forCreature(std::int64_t spriteId, const QImage* picture,
                                                std::optional<engine::Rect> source);
  // Tests look inside through these.
  // Forgets what was sampled, so that a test samples its own pictures.
  static void forgetSampled();

 private:
  static std::unordered_map<std::int64_t, BurstColours>& sampled();
  static std::unordered_map<std::int64_t, bool>& sampling();
};

class KillBurst final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 50;
  static constexpr std::size_t kCapacity = 148;
  static constexpr int kSparks = 8;
  static constexpr double kGravity = 300;
  static constexpr double kCullGrowth = 160;

  // `body` is the creature's drawn rectangle in world pixels; `groundLine`
  // the line its pieces land on.
  KillBurst(const engine::Rect& body, const BurstColours& colours, double groundLine,
            std::optional<std::uint32_t> seed = std::nullopt);

  // How many squares a body of this size throws: its area / 5, 28 to 140.
  [[nodiscard]] static int pixelsFor(const engine::Rect& body);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] const GlowParticleField& particles() const { return _particles; }
  [[nodiscard]] const engine::Rect& bounds() const { return _bounds; }

  // Tests look inside through these.
  [[nodiscard]] std::size_t drawnLastFrame() const { return _drawn; }

 private:
  void emit(const engine::Rect& body, const BurstColours& colours, double groundLine, std::mt19937& random);

  GlowParticleField _particles{kCapacity};
  engine::Rect _bounds;
  GlowBatch _batch;
  engine::Paint _paint;
  std::size_t _drawn = 0;
};

}  // namespace quill::client
