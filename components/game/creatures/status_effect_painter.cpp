/*
 * Draws the marks of a creature's statuses in two passes, one meant to lie beneath its body and
 * one above it. paint checks the creature and picks the pass; paintUnder and paintOver then place
 * shapes relative to the tile's corner. Movement comes from the statuses' own timers, turned by
 * phase into a place within a repeating cycle, so nothing is remembered between frames.
 */
#include "components/game/creatures/status_effect_painter.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "components/game/creatures/creature.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

using engine::Color;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

Paint fill(std::uint32_t argb, double opacity) {
  Paint p;
  p.isAntiAlias = true;
  p.color = Color::fromArgb32(argb);
  // Scales the colour's own alpha, so a mark that is already translucent stays so in proportion.
  p.color = p.color.withAlpha(p.color.a * opacity);
  return p;
}

Paint stroke(std::uint32_t argb, double width, double opacity) {
  Paint p = fill(argb, opacity);
  p.style = engine::PaintingStyle::stroke;
  p.strokeWidth = width;
  return p;
}

// The fraction of a second a timer is into, 0..1, for a mark's animation.
double phase(double timer, double periodSeconds) {
  // A timer of 1.5 with a period of 1.2 gives 0.25. fmod keeps the sign, so -0.3 gives -0.25,
  // which the next line wraps to 0.75.
  const double t = std::fmod(timer, periodSeconds) / periodSeconds;
  return t < 0 ? t + 1 : t;
}

void diamond(engine::Canvas& canvas, Vector2 c, double r, const Paint& paint) {
  canvas.drawPolygon({c + Vector2(0, -r), c + Vector2(r, 0), c + Vector2(0, r), c + Vector2(-r, 0)}, paint);
}

}  // namespace

void StatusEffectPainter::paintUnder(engine::Canvas& canvas, const CreatureStatuses& s, Vector2 tile, double opacity) {
  if (opacity <= 0) return;
  if (s.isSlowed()) {
    // A cold ring at the feet that breathes slowly.
    const double breathe = 0.5 + 0.5 * std::sin(phase(s.slowTimer(), 1.2) * 2 * std::numbers::pi);
    // The radius runs between 6 and 7.
    canvas.drawCircle(tile + Vector2(8, 14), 6 + breathe, stroke(StatusMarkColors::kSlow, 1, opacity));
  }
  if (s.isSnared()) {
    // Roots curl up over the feet from both sides.
    const Paint root = stroke(StatusMarkColors::kRoot, 1.2, opacity);
    const double sway = std::sin(phase(s.snareTimer(), 0.9) * 2 * std::numbers::pi) * 0.6;
    for (const double x : {3.0, 8.0, 13.0}) {
      // Both lines of a root share the swaying joint at height 11, while foot and tip stay still;
      // the offset must match in the two calls or the root would break apart.
      canvas.drawLine(tile + Vector2(x - 2, 16), tile + Vector2(x + sway, 11), root);
      canvas.drawLine(tile + Vector2(x + sway, 11), tile + Vector2(x + 1.5, 9.5), root);
    }
  }
}

void StatusEffectPainter::paintOver(engine::Canvas& canvas, const CreatureStatuses& s, Vector2 tile, double bodyTop,
                                    double opacity) {
  if (opacity <= 0) return;
  // y grows downwards and bodyTop counts upwards from the tile's top edge, so a bodyTop of 4 puts
  // this point at y -6.
  const Vector2 head = tile + Vector2(8, -bodyTop - 2);
  if (s.isBurning()) {
    // Three tongues of flame over the lower body, each flickering apart.
    const double t = phase(s.burnTimer(), 0.45);
    for (int i = 0; i < 3; ++i) {
      // The offset sets the tongues about a third of a cycle apart, and each height swings between
      // 3 and 7.
      const double flicker = std::sin((t + i * 0.33) * 2 * std::numbers::pi);
      const double h = 5 + 2 * flicker;
      const double x = 3.5 + i * 4.5;
      const double base = 15 - bodyTop * 0.25;
      canvas.drawPolygon(
          {tile + Vector2(x - 2, base), tile + Vector2(x + 0.3 * flicker, base - h), tile + Vector2(x + 2, base)},
          fill(StatusMarkColors::kFlame, opacity));
      // Drawn after its flame so that it lies on top, at 55 percent of the height.
      canvas.drawPolygon({tile + Vector2(x - 1, base), tile + Vector2(x, base - h * 0.55), tile + Vector2(x + 1, base)},
                         fill(StatusMarkColors::kFlameCore, opacity));
    }
  }
  if (s.isBleeding()) {
    // Two drops run down the body, one after the other.
    for (int i = 0; i < 2; ++i) {
      // 0.4 is half the 0.8 period, so one drop is halfway down as the other starts.
      const double t = phase(s.bleedTimer() + i * 0.4, 0.8);
      const double x = i == 0 ? 4.5 : 11.5;
      // The bodyTop terms cancel at the end of the run: with a bodyTop of 4 a drop falls from 2 to
      // 12, and a taller body only starts it higher. It fades to 40 percent on the way.
      const double y = -bodyTop * 0.5 + 4 + t * (bodyTop * 0.5 + 8);
      canvas.drawCircle(tile + Vector2(x, y), 1.1, fill(StatusMarkColors::kBlood, opacity * (1 - 0.6 * t)));
    }
  }
  // Frozen, confused and stunned exclude each other in this order, so one of them is drawn at
  // most; flames and blood above can join any of them.
  if (s.isFrozen()) {
    // Ice crystals crust the body's edges.
    const Paint ice = fill(StatusMarkColors::kIce, opacity);
    const Paint edge = stroke(StatusMarkColors::kIceEdge, 0.6, opacity);
    // The lower two crystals stay put, while the upper two rise by half of bodyTop.
    for (const Vector2 at :
         {Vector2(1.5, 13.5), Vector2(14.5, 12), Vector2(2.5, 2 - bodyTop * 0.5), Vector2(13.5, 4 - bodyTop * 0.5)}) {
      diamond(canvas, tile + at, 2.2, ice);
      diamond(canvas, tile + at, 2.2, edge);
    }
  } else if (s.isConfused()) {
    // A swirl of three motes circles the head.
    const double a0 = phase(s.stunTimer(), 1.0) * 2 * std::numbers::pi;
    for (int i = 0; i < 3; ++i) {
      const double a = a0 + i * 2 * std::numbers::pi / 3;
      // The small vertical radius flattens the circle, so the motes seem to go round the head.
      canvas.drawCircle(head + Vector2(std::cos(a) * 5, std::sin(a) * 1.8), 1.2,
                        fill(StatusMarkColors::kConfusion, opacity));
    }
  } else if (s.isStunned()) {
    // Stars circle a stunned head.
    const double a0 = -phase(s.stunTimer(), 0.8) * 2 * std::numbers::pi;
    for (int i = 0; i < 3; ++i) {
      const double a = a0 + i * 2 * std::numbers::pi / 3;
      diamond(canvas, head + Vector2(std::cos(a) * 5.5, std::sin(a) * 2), 1.5, fill(StatusMarkColors::kStar, opacity));
    }
  }
}

void StatusEffectPainter::paint(engine::Canvas& canvas, const Creature& c, double bodyTop, bool under) {
  if (!c.alive() || !c.statuses().any()) return;
  // A creature in stealth shows its marks no more than its body.
  const double opacity = c.opacity();
  // The caller makes both calls, with `under` true before it draws the body and false after.
  // bodyTop matters only to the second.
  if (under) {
    paintUnder(canvas, c.statuses(), c.position(), opacity);
  } else {
    paintOver(canvas, c.statuses(), c.position(), bodyTop, opacity);
  }
}

}  // namespace quill::client
