#pragma once
// The marks of crowd control and damage over time on an actor's body: roots
// at the feet of a snared one, a cold ring under a slowed one, ice crystals
// on a frozen one, stars over a stunned head, a swirl over a confused one,
// drops of blood and licking flames. Each mark is drawn from the status's own
// timer, so it animates without a clock and stops the frame the status ends.
#include <cstdint>

#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

class Creature;
class CreatureStatuses;

struct StatusMarkColors {
  static constexpr std::uint32_t kRoot = 0xFF5A8A2E;
  static constexpr std::uint32_t kSlow = 0xA06ABEFF;
  static constexpr std::uint32_t kIce = 0xE0CFF3FF;
  static constexpr std::uint32_t kIceEdge = 0xFF4AA8E0;
  static constexpr std::uint32_t kStar = 0xFFFFE14A;
  static constexpr std::uint32_t kConfusion = 0xFFC07AFF;
  static constexpr std::uint32_t kBlood = 0xFFC0182E;
  static constexpr std::uint32_t kFlame = 0xE0FF8A2A;
  static constexpr std::uint32_t kFlameCore = 0xE0FFE066;
};

class StatusEffectPainter {
 public:
  // Under the body: the snare's roots and the slow's ring, on the feet's
  // tile whose top-left is `tile`.
  static void paintUnder(engine::Canvas& canvas, const CreatureStatuses& statuses, engine::Vector2 tile,
                         double opacity = 1);
  // Over the body, whose drawn top is `bodyTop` pixels above the tile's top
  // (16 for a humanoid): ice, flames and blood on it, stars or the swirl
  // over its head.
  static void paintOver(engine::Canvas& canvas, const CreatureStatuses& statuses, engine::Vector2 tile, double bodyTop,
                        double opacity = 1);
  // Both, for a creature as the manager holds it.
  static void paint(engine::Canvas& canvas, const Creature& creature, double bodyTop, bool under);
};

}  // namespace quill::client
