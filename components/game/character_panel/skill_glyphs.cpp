#include "components/game/character_panel/skill_glyphs.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/rendering/canvas.h"
#include "engine/rendering/paints.h"

namespace quill::client {
namespace {

using engine::Vector2;
using Shape = std::vector<Vector2>;

using engine::fillOf;
using engine::strokeOf;

// A regular star of `points` tips between two radii, first tip up.
Shape star(int points, double outer, double inner, Vector2 at = {0, 0}) {
  Shape s;
  for (int i = 0; i < points * 2; ++i) {
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / points;
    const double r = i % 2 == 0 ? outer : inner;
    s.emplace_back(at.x + r * std::cos(a), at.y + r * std::sin(a));
  }
  return s;
}

Shape ring(double r, int steps = 20, Vector2 at = {0, 0}) {
  Shape s;
  for (int i = 0; i < steps; ++i) {
    const double a = 2 * std::numbers::pi * i / steps;
    s.emplace_back(at.x + r * std::cos(a), at.y + r * std::sin(a));
  }
  return s;
}

// Each shape of a glyph, in design space.
std::vector<Shape> shapesOf(sim::SkillIcon icon) {
  using I = sim::SkillIcon;
  switch (icon) {
    case I::heart:
      return {{{0, 0.8}, {-0.8, 0}, {-0.8, -0.45}, {-0.45, -0.75}, {0, -0.4}, {0.45, -0.75}, {0.8, -0.45}, {0.8, 0}}};
    case I::blood:
      return {{{0, -0.85}, {0.55, 0.1}, {0.45, 0.55}, {0, 0.8}, {-0.45, 0.55}, {-0.55, 0.1}}};
    case I::mana:
      return {{{0, -0.85}, {0.6, 0}, {0, 0.85}, {-0.6, 0}}, ring(0.22)};
    case I::sword:
      return {{{0, -0.9}, {0.12, -0.7}, {0.12, 0.35}, {-0.12, 0.35}, {-0.12, -0.7}},
              {{-0.45, 0.35}, {0.45, 0.35}, {0.45, 0.48}, {-0.45, 0.48}},
              {{-0.08, 0.48}, {0.08, 0.48}, {0.08, 0.85}, {-0.08, 0.85}}};
    case I::dagger:
      return {{{0, -0.7}, {0.14, -0.4}, {0.1, 0.2}, {-0.1, 0.2}, {-0.14, -0.4}},
              {{-0.35, 0.2}, {0.35, 0.2}, {0.35, 0.32}, {-0.35, 0.32}},
              {{-0.07, 0.32}, {0.07, 0.32}, {0.07, 0.7}, {-0.07, 0.7}}};
    case I::axe:
      return {{{-0.06, -0.85}, {0.06, -0.85}, {0.06, 0.85}, {-0.06, 0.85}},
              {{0.06, -0.7}, {0.7, -0.85}, {0.8, -0.3}, {0.7, 0.1}, {0.06, -0.15}}};
    case I::fist:
      return {{{-0.55, -0.35}, {0.55, -0.35}, {0.6, 0.35}, {0.3, 0.7}, {-0.35, 0.7}, {-0.6, 0.35}},
              {{-0.55, -0.6}, {0.55, -0.6}, {0.55, -0.42}, {-0.55, -0.42}}};
    case I::bow:
      return {
          {{-0.3, -0.85}, {0.35, -0.4}, {0.45, 0}, {0.35, 0.4}, {-0.3, 0.85}, {0.15, 0.35}, {0.25, 0}, {0.15, -0.35}},
          {{-0.32, -0.85}, {-0.26, -0.85}, {-0.26, 0.85}, {-0.32, 0.85}}};
    case I::shield:
    case I::wall:
      return {{{-0.7, -0.75}, {0.7, -0.75}, {0.65, 0.1}, {0, 0.85}, {-0.65, 0.1}}};
    case I::thorns:
      return {star(8, 0.85, 0.35)};
    case I::boot:
    case I::speed:
      return {{{-0.35, -0.8}, {0.15, -0.8}, {0.15, 0.2}, {0.8, 0.35}, {0.8, 0.7}, {-0.35, 0.7}},
              {{-0.9, -0.3}, {-0.5, -0.3}, {-0.5, -0.18}, {-0.9, -0.18}}};
    case I::regen:
    case I::leaf:
      return {{{0, -0.85}, {0.6, -0.3}, {0.45, 0.4}, {0, 0.85}, {-0.45, 0.4}, {-0.6, -0.3}},
              {{-0.04, -0.5}, {0.04, -0.5}, {0.04, 0.85}, {-0.04, 0.85}}};
    case I::skull:
      return {
          {{-0.6, -0.2}, {-0.45, -0.7}, {0.45, -0.7}, {0.6, -0.2}, {0.4, 0.3}, {0.3, 0.75}, {-0.3, 0.75}, {-0.4, 0.3}}};
    case I::fire:
    case I::phoenix:
      return {{{0, -0.9}, {0.35, -0.35}, {0.6, 0.2}, {0.4, 0.75}, {0, 0.85}, {-0.4, 0.75}, {-0.6, 0.2}, {-0.2, -0.2}}};
    case I::ice:
      return {{{-0.06, -0.9}, {0.06, -0.9}, {0.06, 0.9}, {-0.06, 0.9}},
              {{-0.8, -0.4}, {-0.74, -0.5}, {0.8, 0.4}, {0.74, 0.5}},
              {{0.8, -0.4}, {0.74, -0.5}, {-0.8, 0.4}, {-0.74, 0.5}}};
    case I::bolt:
      return {{{0.15, -0.9}, {-0.5, 0.1}, {-0.05, 0.1}, {-0.2, 0.9}, {0.5, -0.15}, {0.05, -0.15}}};
    case I::star:
      return {star(5, 0.85, 0.38)};
    case I::eye:
      return {{{-0.85, 0}, {-0.4, -0.45}, {0.4, -0.45}, {0.85, 0}, {0.4, 0.45}, {-0.4, 0.45}}};
    case I::summon:
      return {star(6, 0.85, 0.5)};
    case I::spell:
      return {star(4, 0.9, 0.25)};
    case I::rage:
      return {{{-0.7, 0.7}, {-0.5, -0.4}, {-0.25, 0.1}, {0, -0.85}, {0.25, 0.1}, {0.5, -0.4}, {0.7, 0.7}}};
    case I::moon:
      return {
          {{0.2, -0.85}, {-0.35, -0.65}, {-0.65, 0}, {-0.35, 0.65}, {0.2, 0.85}, {-0.1, 0.4}, {-0.2, 0}, {-0.1, -0.4}}};
  }
  return {star(5, 0.85, 0.38)};
}

}  // namespace

void paintSkillGlyph(engine::Canvas& canvas, sim::SkillIcon icon, Vector2 centre, double radius, std::uint32_t argb) {
  if (!(radius > 0)) return;
  for (const Shape& shape : shapesOf(icon)) {
    Shape placed;
    placed.reserve(shape.size());
    for (const Vector2 p : shape) placed.emplace_back(centre.x + p.x * radius, centre.y + p.y * radius);
    canvas.drawPolygon(placed, fillOf(argb));
  }
  // The eye's pupil and the skull's sockets are holes of the ground colour.
  if (icon == sim::SkillIcon::eye) canvas.drawCircle(centre, radius * 0.22, fillOf(0xFF120D0A));
  if (icon == sim::SkillIcon::skull) {
    canvas.drawCircle({centre.x - radius * 0.25, centre.y - radius * 0.15}, radius * 0.15, fillOf(0xFF120D0A));
    canvas.drawCircle({centre.x + radius * 0.25, centre.y - radius * 0.15}, radius * 0.15, fillOf(0xFF120D0A));
  }
  if (icon == sim::SkillIcon::wall) {
    canvas.drawLine({centre.x - radius * 0.6, centre.y - radius * 0.2},
                    {centre.x + radius * 0.6, centre.y - radius * 0.2},
                    strokeOf(0xFF120D0A, std::max(1.0, radius * 0.08)));
  }
}

}  // namespace quill::client
