/*
 * Draws and ages a curved beam between two bodies for as long as a channel lasts. Each update
 * advances the clock, asks the subclass whether the channel still holds, and either ends the beam
 * or moves its motes along. Painting reads both ends afresh, so the curve follows bodies that
 * move. The drain and the revive supply the ends and the condition; the drain may also hand its
 * look to a glow that it attaches on mounting and stops on removal.
 */
#include "components/game/effects/channel_beams.h"

#include <cmath>
#include <memory>

#include "components/game/creatures/creature.h"
#include "components/game/effects/effect_drawing.h"

namespace quill::client {

using engine::Vector2;
using namespace fxdraw;

namespace {

// A body's centre: its position plus half its tile.
Vector2 channelCentreOf(const Creature& c) {
  return c.position() + Vector2(8, 8);
}

// The figure while the manager still holds it and its death has not begun.
const Creature* standingFigure(const CreatureHandle& c) {
  // Hit points below one count as gone too, even if the death has not begun.
  const Creature* live = c.get();
  return creatureGone(live) ? nullptr : live;
}

// Points along the bowed beam: enough that the curve shows no corners over
// a screen's width, few enough for a channel a frame.
constexpr int kBeamSegments = 16;

// The stroke helper makes the colour opaque and takes alpha separately, so the alpha byte must be
// passed beside it: 0x55 is 85, giving 85 / 255, about 0.33.
double ownAlpha(std::uint32_t argb) {
  return static_cast<double>((argb >> 24) & 0xFF) / 255.0;
}

}  // namespace

ChannelBeamPalette ChannelBeamPalette::lifeDrain() {
  return {0x55C03040, 0x44FF4058, 0xEEFF6A7A, 0xCCFFE0E6, 0x55FF3048, 0x44FF7080};
}

ChannelBeamPalette ChannelBeamPalette::consumeSoul() {
  return {0x556A1B9A, 0x446A1B9A, 0xEECE93D8, 0xCCFFE0E6, 0x556A1B9A, 0x446A1B9A};
}

ChannelBeamPalette ChannelBeamPalette::revive() {
  return {0x553060A0, 0x4450A8FF, 0xEE6AB8FF, 0xCCD8F4FF, 0x5540A0FF, 0x4480D0FF};
}

ChannelBeamEffect::ChannelBeamEffect(ChannelBeamPalette palette, EffectRandom random)
    : PlacedEffect(Vector2(), 0, EffectAnchor::topLeft, kPriority), _palette(palette) {
  for (Mote& m : _motes) {
    m.progress = random.nextDouble();
    m.seed = random.nextDouble();
  }
}

// The weights sum to 1, so t = 0 gives p0 and t = 1 gives p2. At t = 0.5 they are 0.25, 0.5 and
// 0.25, so a control point 10 px above a level beam lifts its middle by 5 px.
Vector2 ChannelBeamEffect::pointOnQuad(Vector2 p0, Vector2 p1, Vector2 p2, double t) {
  const double u = 1 - t;
  return p0 * static_cast<float>(u * u) + p1 * static_cast<float>(2 * u * t) + p2 * static_cast<float>(t * t);
}

Vector2 ChannelBeamEffect::controlPoint() const {
  const Vector2 a = startPoint();
  const Vector2 b = endPoint();
  return Vector2((a.x + b.x) / 2 + 6 * std::sin(3 * _elapsed), (a.y + b.y) / 2 - 10);
}

void ChannelBeamEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  // Asked before the frame time is checked, so a frame of no time still ends a broken channel.
  if (!channelAlive()) {
    end();
    return;
  }
  // The negated test also catches NaN; an infinite step would turn the progress into NaN in fmod.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (Mote& m : _motes) {
    m.progress += moteSpeed(m.seed) * dt;
    if (m.progress >= 1) {
      // A frame longer than a crossing still leaves the mote on the beam.
      m.progress = std::fmod(m.progress, 1.0);
      // The new seed gives the next crossing its own speed, from 0.55 to 0.9 beams a second, and
      // its own pulse phase.
      m.seed = EffectRandom::unseeded().nextDouble();
    }
  }
}

void ChannelBeamEffect::paint(engine::Canvas& canvas) {
  // The channel may have dropped since the last update, and a revive whose body is gone has only a
  // default point to draw to.
  if (!channelAlive() || lookHandedOff()) return;
  const Vector2 a = startPoint();
  const Vector2 b = endPoint();
  const Vector2 c = controlPoint();
  _scratch.clear();
  for (int i = 0; i <= kBeamSegments; ++i) {
    _scratch.push_back(pointOnQuad(a, c, b, static_cast<double>(i) / kBeamSegments));
  }
  // The pairs of line ends need their own buffer, since the helper clears it while reading the
  // points from the first.
  strokePolyline(canvas, _scratch, _scratch.size(), stroke(_palette.beam, ownAlpha(_palette.beam), kBeamWidth), _ends);
  for (const Mote& m : _motes) {
    const Vector2 p = pointOnQuad(a, c, b, m.progress);
    // The sine term runs from 0.1 to 1, so the core's radius pulses between 1.51 and 2.5 px.
    const double s = 1.4 + 1.1 * (0.55 + 0.45 * std::sin(8 * (_elapsed + m.seed)));
    canvas.drawCircle(p, 1.8 * s, fillTimes(_palette.moteGlow, 1));
    canvas.drawCircle(p, s, fillTimes(_palette.moteCore, 1));
    canvas.drawCircle(p - Vector2(static_cast<float>(0.25 * s), static_cast<float>(0.25 * s)), 0.35 * s,
                      fillTimes(_palette.moteHighlight, 1));
  }
  canvas.drawCircle(a, 5 + 1.2 * std::sin(6 * _elapsed), fillTimes(_palette.startCap, 1));
  canvas.drawCircle(b, 4 + std::sin(6 * _elapsed + 1), fillTimes(_palette.endCap, 1));
}

// ---- Life drain and consume soul: from the victim into the hero.

LifeDrainEffect::LifeDrainEffect(CreatureHandle character, CreatureHandle creature, std::function<bool()> holds,
                                 bool consumeSoul, EffectRandom random, ChannelGlowHandOff handOff)
    : ChannelBeamEffect(consumeSoul ? ChannelBeamPalette::consumeSoul() : ChannelBeamPalette::lifeDrain(), random),
      _character(std::move(character)),
      _creature(std::move(creature)),
      _holds(std::move(holds)),
      _consumeSoul(consumeSoul),
      _handOff(std::move(handOff)) {
  // Set only here: a body that goes later leaves its end where it stood when the beam was made.
  if (const Creature* v = _creature.get()) _lastStart = channelCentreOf(*v);
  if (const Creature* h = _character.get()) _lastEnd = channelCentreOf(*h);
}

bool LifeDrainEffect::channelAlive() const {
  // An empty `_holds` counts as a channel that does not hold, as calling it would throw.
  return standingFigure(_character) != nullptr && standingFigure(_creature) != nullptr && _holds && _holds();
}

bool LifeDrainEffect::lookHandedOff() const {
  return _glow.carriesLook && _glow.carriesLook();
}

void LifeDrainEffect::onMount() {
  // A `stop` already held means a glow is attached, so mounting again does not make a second one.
  if (!_handOff.attach || _glow.stop) return;
  // The glow outlives nothing of the beam: it asks after the beam through a
  // weak reference and after the bodies through their handles.
  const std::weak_ptr<engine::Component> self = weak_from_this();
  const auto centreWhileHeld = [](const CreatureHandle& body) -> ChannelGlowHandOff::Point {
    return [body]() -> std::optional<Vector2> {
      const auto held = body.lock();
      if (held == nullptr) return std::nullopt;
      return channelCentreOf(*held);
    };
  };
  _glow = _handOff.attach(
      [self] {
        const auto beam = std::static_pointer_cast<const LifeDrainEffect>(self.lock());
        return beam != nullptr && beam->channelAlive();
      },
      centreWhileHeld(_creature), centreWhileHeld(_character), _consumeSoul);
}

void LifeDrainEffect::onRemove() {
  // Moved out and cleared before the call, so a removal reached again from inside `stop` finds
  // nothing to stop, and a later mount can attach anew.
  const std::function<void()> stop = std::move(_glow.stop);
  _glow = {};
  if (stop) stop();
}

Vector2 LifeDrainEffect::startPoint() const {
  const Creature* v = _creature.get();
  return v != nullptr ? channelCentreOf(*v) : _lastStart;
}

Vector2 LifeDrainEffect::endPoint() const {
  const Creature* h = _character.get();
  return h != nullptr ? channelCentreOf(*h) : _lastEnd;
}

// ---- Revive: from the hero into the fallen.

ReviveChannelEffect::ReviveChannelEffect(CreatureHandle character, CreatureHandle fallen, std::function<bool()> holds,
                                         EffectRandom random)
    : ChannelBeamEffect(ChannelBeamPalette::revive(), random),
      _character(std::move(character)),
      _fallen(std::move(fallen)),
      _holds(std::move(holds)) {}

bool ReviveChannelEffect::channelAlive() const {
  // The fallen lies dead, so it only has to be still held.
  return standingFigure(_character) != nullptr && _fallen.lock() != nullptr && _holds && _holds();
}

Vector2 ReviveChannelEffect::startPoint() const {
  const Creature* h = _character.get();
  return h != nullptr ? channelCentreOf(*h) : Vector2();
}

Vector2 ReviveChannelEffect::endPoint() const {
  const auto f = _fallen.lock();
  return f != nullptr ? channelCentreOf(*f) : Vector2();
}

}  // namespace quill::client
