#include "components/game/character/hero_channels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/rendering/canvas.h"

namespace quill::client {

void SpellChannel::start(std::int64_t spellId, std::string targetActorId, double seconds) {
  _spellId = spellId;
  _seconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  _remaining = _seconds;
  _targetActorId = std::move(targetActorId);
  if (_remaining <= 0) cancel();
}

void SpellChannel::cancel() {
  _spellId = 0;
  _remaining = 0;
  _seconds = 0;
  _targetActorId.clear();
}

double SpellChannel::progress() const {
  return _seconds > 0 ? std::clamp(1.0 - _remaining / _seconds, 0.0, 1.0) : 0.0;
}

SpellChannel::Step SpellChannel::tick(double dt, bool heroCanChannel, bool targetValid) {
  if (!running()) return Step::idle;
  if (!heroCanChannel || !targetValid) {
    cancel();
    return Step::cancelled;
  }
  if (std::isfinite(dt) && dt > 0) _remaining -= dt;
  if (_remaining > 0) return Step::running;
  // Ended: idle again before the caller acts on it, so what completion
  // asks of the world can never find the channel still running.
  _remaining = 0;
  _spellId = 0;
  return Step::completed;
}

void LifeDrainBeamPainter::paint(engine::Canvas& canvas, engine::Vector2 hero, engine::Vector2 victim,
                                 double clockSeconds, bool consumeSoul) {
  const engine::Vector2 d = victim - hero;
  const double length = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(length > 0.5) || !std::isfinite(length)) return;
  const engine::Vector2 across(-d.y / length, d.x / length);
  const engine::Color color = engine::Color::fromArgb32(consumeSoul ? kConsumeSoulArgb : kLifeDrainArgb);
  engine::Paint line;
  line.isAntiAlias = true;
  line.strokeWidth = 1;
  line.color = color.withAlpha(0.55);
  // The line wavers in eight pieces; the ends stay on the two bodies.
  constexpr int kPieces = 8;
  engine::Vector2 last = hero;
  for (int i = 1; i <= kPieces; ++i) {
    const double t = static_cast<double>(i) / kPieces;
    const double sway = i == kPieces ? 0 : std::sin(t * std::numbers::pi * 3 + clockSeconds * 6) * 1.5;
    const engine::Vector2 at = hero + d * t + across * sway;
    canvas.drawLine(last, at, line);
    last = at;
  }
  // Motes run from the victim to the hero.
  engine::Paint mote;
  mote.isAntiAlias = true;
  mote.color = color.withAlpha(0.9);
  for (int m = 0; m < kMotes; ++m) {
    const double t = 1.0 - std::fmod(clockSeconds * 0.9 + static_cast<double>(m) / kMotes, 1.0);
    canvas.drawCircle(hero + d * t, 1.2, mote);
  }
}

void LeechSparkles::launch(engine::Vector2 from, bool mana) {
  if (!std::isfinite(from.x) || !std::isfinite(from.y)) return;
  // The oldest flight gives way: it is the nearest to landing anyway.
  if (_flights.size() >= kMaxFlights) _flights.erase(_flights.begin());
  _flights.push_back(Flight{.from = from, .elapsed = 0, .mana = mana});
}

int LeechSparkles::tick(double dt) {
  if (!std::isfinite(dt) || dt <= 0) return 0;
  int landed = 0;
  for (Flight& f : _flights) {
    f.elapsed += dt;
    if (f.elapsed >= kFlightSeconds) ++landed;
  }
  std::erase_if(_flights, [](const Flight& f) { return f.elapsed >= kFlightSeconds; });
  return landed;
}

void LeechSparkles::paint(engine::Canvas& canvas, engine::Vector2 hero) const {
  engine::Paint mote;
  mote.isAntiAlias = true;
  for (const Flight& f : _flights) {
    const double t = std::clamp(f.elapsed / kFlightSeconds, 0.0, 1.0);
    const engine::Vector2 d = hero - f.from;
    const engine::Color color = engine::Color::fromArgb32(f.mana ? kManaArgb : kLifeArgb);
    // The motes trail one another and rise in a low arc on the way.
    for (int m = 0; m < kMotes; ++m) {
      const double u = std::clamp(t - 0.06 * m, 0.0, 1.0);
      const double lift = std::sin(u * std::numbers::pi) * 6;
      mote.color = color.withAlpha(0.95 - 0.15 * m);
      canvas.drawCircle(f.from + d * u - engine::Vector2(0, lift), 1.4 - 0.2 * m, mote);
    }
  }
}

void ReviveChannelPainter::paint(engine::Canvas& canvas, engine::Vector2 tile, double progress) {
  const double p = std::clamp(progress, 0.0, 1.0);
  const engine::Vector2 centre = tile + engine::Vector2(8, 8);
  engine::Paint ring;
  ring.isAntiAlias = true;
  ring.style = engine::PaintingStyle::stroke;
  ring.strokeWidth = 1.2;
  ring.color = engine::Color::fromArgb32(kArgb).withAlpha(0.35 + 0.5 * p);
  // The ring closes in from wide to the body as the channel runs.
  canvas.drawCircle(centre, 14 - 7 * p, ring);
  engine::Paint spark;
  spark.isAntiAlias = true;
  spark.color = engine::Color::fromArgb32(kArgb);
  const double angle = p * std::numbers::pi * 4;
  canvas.drawCircle(centre + engine::Vector2(std::cos(angle), std::sin(angle)) * (14 - 7 * p), 1.5, spark);
}

}  // namespace quill::client
