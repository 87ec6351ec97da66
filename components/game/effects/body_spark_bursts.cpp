/*
 * Plays short bursts of sparks on a creature's tile. Constructors fill _sparks once, through
 * addRing and addRising or a loop of their own. From then on update advances the clock and passes
 * the sparks whose delay is over to the subclass's move, while render shifts the canvas to the
 * body's last known position and calls the subclass's paint. Sparks are stored in tile
 * coordinates, so the whole burst travels with the body.
 */
#include "components/game/effects/body_spark_bursts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/rendering/canvas.h"
#include "imports/item_balance.h"

namespace quill::client {
namespace {

using engine::Vector2;

// Halfway across the 16-pixel tile and slightly below its middle.
constexpr Vector2 kCentre(8, 8.8);
// Below this alpha byte a spark is not drawn at all.
constexpr double kFaintestShown = 7;

// The top byte of rgb is discarded and the alpha comes only from alphaByte, so callers can pass
// either 0xRRGGBB or a full ARGB constant.
engine::Paint sparkFill(std::uint32_t rgb, double alphaByte) {
  engine::Paint p;
  p.color = engine::Color::fromArgb32(0xFF000000 | (rgb & 0xFFFFFF)).withAlpha(std::clamp(alphaByte, 0.0, 255.0) / 255);
  return p;
}

// The fade of a potion's or heal's spark runs over the time left after its own delay.
double fadingAlpha(double elapsed, double delay, double duration, double peakByte) {
  // The delay must be shorter than the duration, or the division breaks down. With delay 0.05,
  // duration 0.75 and elapsed 0.4, k is 0.5, so 57.5% of the peak is left; the fade bottoms out at
  // 15%, not zero.
  const double k = std::clamp((elapsed - delay) / (duration - delay), 0.0, 1.0);
  return std::round((1 - 0.85 * k) * peakByte);
}

// A plus sign made of an upright and a level bar, both centred on the spark. The bars overlap in
// the middle, where the translucent paint goes down twice.
void crossSpark(engine::Canvas& canvas, const SparkBurstEffect::Spark& s, std::uint32_t rgb, double alpha,
                double length, double width) {
  const engine::Paint p = sparkFill(rgb, alpha);
  canvas.drawRect(engine::Rect::fromLTWH(s.x - width * s.size / 2, s.y - length * s.size / 2, width * s.size,
                                         length * s.size),
                  p);
  canvas.drawRect(engine::Rect::fromLTWH(s.x - length * s.size / 2, s.y - width * s.size / 2, length * s.size,
                                         width * s.size),
                  p);
}

// One positive amount is enough, whether fixed or at either end of the range; a missing bound
// counts as zero.
bool healsAny(std::int64_t fixed, const std::optional<std::int64_t>& min, const std::optional<std::int64_t>& max) {
  return fixed >= 1 || min.value_or(0) >= 1 || max.value_or(0) >= 1;
}

}  // namespace

SparkBurstEffect::SparkBurstEffect(CreatureHandle body, double duration)
    : engine::Component(kPriority), _body(std::move(body)), _duration(duration) {
  // Taken now so that a burst rendered before its first update already sits on the body.
  if (const auto b = _body.lock()) _position = b->position();
}

// The random draws follow a fixed order, so adding or moving one changes the later values for a
// given seed. Angles are spread evenly before jitter: with ten sparks, k = 3 starts at 108
// degrees. The same angle steers the sideways speed, which sends sparks outward.
void SparkBurstEffect::addRing(EffectRandom& random, const Ring& ring) {
  for (int k = 0; k < ring.count; ++k) {
    const double a = static_cast<double>(k) / ring.count * 2 * std::numbers::pi + ring.jitter * random.nextDouble();
    const double d = ring.distance + ring.distanceSpread * random.nextDouble();
    Spark s;
    s.x = kCentre.x + std::cos(a) * d;
    s.y = kCentre.y + std::sin(a) * d * ring.squash;
    const double vxr = random.nextDouble();
    const double vyr = random.nextDouble();
    s.vx = std::cos(a) * (ring.vxBase + ring.vxSpread * vxr);
    // Canvas y grows downward, so the minus sign makes sparks rise whichever side of the ring they
    // start on.
    s.vy = -(ring.vyBase + ring.vySpread * vyr);
    s.delay = ring.delaySpread * random.nextDouble();
    s.size = ring.sizeBase + ring.sizeSpread * random.nextDouble();
    s.cross = ring.crosses && k % 2 == 0;
    _sparks.push_back(s);
  }
}

void SparkBurstEffect::addRising(EffectRandom& random, const Rising& rising) {
  for (int k = 0; k < rising.count; ++k) {
    const double a = random.nextDouble() * 2 * std::numbers::pi;
    Spark s;
    // Only the cosine is used, so the sparks start along a level line at the foot, denser towards
    // its ends.
    s.x = 8 + rising.radius * std::cos(a);
    s.y = 9.8;
    s.vx = (random.nextDouble() - 0.5) * rising.vxSpread;
    s.vy = -(rising.vyBase + rising.vySpread * random.nextDouble());
    s.delay = rising.delayBase + rising.delaySpread * random.nextDouble();
    s.size = rising.sizeBase + rising.sizeSpread * random.nextDouble();
    _sparks.push_back(s);
  }
}

void SparkBurstEffect::update(double dt) {
  if (_ended) return;
  const auto body = _body.lock();
  if (body) _position = body->position();
  // Zero, negative and NaN frame times leave the clock alone, yet the end check below still runs,
  // so a burst can end on a frame with no time in it.
  if (dt > 0) _elapsed += dt;
  if (_elapsed >= _duration || creatureGone(body.get())) {
    // Set before removal, so a further update or render call on this object does nothing.
    _ended = true;
    removeFromParent();
    return;
  }
  // Written as a negation so that NaN is caught too; it would otherwise spread into the spark
  // positions.
  if (!(dt > 0)) return;
  for (Spark& s : _sparks) {
    if (_elapsed < s.delay) continue;
    // The position steps with the current speed first; move then changes the speed that the next
    // frame will use.
    s.x += s.vx * dt;
    s.y += s.vy * dt;
    move(s, dt);
  }
}

void SparkBurstEffect::render(engine::Canvas& canvas) {
  if (_ended) return;
  // Falls from 1 at the start to 0 at the end, and paint scales its glow and brightness by it.
  const double f = 1 - std::clamp(_elapsed / _duration, 0.0, 1.0);
  engine::CanvasSave save(canvas);
  canvas.translate(_position.x, _position.y);
  paint(canvas, f);
}

// ---- Potion.

PotionEffect::PotionEffect(CreatureHandle body, std::uint32_t sparkArgb, std::uint32_t highlightArgb,
                           EffectRandom random)
    : SparkBurstEffect(std::move(body), kSeconds), _spark(sparkArgb), _highlight(highlightArgb) {
  // The values fill Ring by position, and after the count they are nearly all doubles, so
  // reordering that struct's fields would still compile but change the burst. Here ten sparks
  // start from 4.2 pixels out, with crosses on the even ones.
  addRing(random, {10, 0.2, 4.2, 2.4, 0.55, 2, 3, 16, 12, 0.12, 1.05, 0.85, true});
  addRising(random, {5, 2.4, 5.5, 11, 9, 0.05, 0.18, 0.65, 0.45});
}

std::shared_ptr<PotionEffect> PotionEffect::health(CreatureHandle body) {
  return std::make_shared<PotionEffect>(std::move(body), kHealthArgb, kHealthHighlightArgb);
}

std::shared_ptr<PotionEffect> PotionEffect::mana(CreatureHandle body) {
  return std::make_shared<PotionEffect>(std::move(body), kManaArgb, kManaHighlightArgb);
}

std::shared_ptr<PotionEffect> PotionEffect::forItem(CreatureHandle body, std::int64_t itemClassId) {
  const sim::ItemBalanceEntry* e = sim::ItemBalanceData::entryFor(itemClassId);
  // Null is a valid answer for callers that go through addBoundedEffect, which takes it and
  // returns false.
  if (e == nullptr) return nullptr;
  const bool hp = healsAny(e->healHp, e->healHpMin, e->healHpMax);
  const bool mana = healsAny(e->healMana, e->healManaMin, e->healManaMax);
  // Health wins when an item restores both, and is also the result when the entry restores
  // neither. The local flag hides the function of the same name, hence the class prefix on the
  // call.
  return mana && !hp ? PotionEffect::mana(std::move(body)) : PotionEffect::health(std::move(body));
}

void PotionEffect::move(Spark& s, double dt) const {
  s.vx *= dragKept(0.3, dt);
  // Lift rather than gravity: vy becomes more negative, so sparks climb faster as they age. Only
  // the sideways speed is scaled by drag.
  s.vy -= 5.5 * dt;
}

void PotionEffect::paint(engine::Canvas& canvas, double f) const {
  // The glow shrinks from radius 7.5 to 5.25 as f runs from 1 to 0.
  canvas.drawCircle(kCentre, (0.7 + 0.3 * f) * 7.5, sparkFill(_spark, 0.28 * f * 255));
  // The peak already falls with the whole burst and fadingAlpha lowers it again over the spark's
  // own time, so the two fades multiply.
  const double peak = std::round(200 * f);
  for (const Spark& s : _sparks) {
    if (elapsed() < s.delay) continue;
    const double a = fadingAlpha(elapsed(), s.delay, kSeconds, peak);
    if (a <= kFaintestShown) continue;
    if (s.cross) {
      crossSpark(canvas, s, _spark, a, 3.1, 0.6975);
      canvas.drawCircle(Vector2(s.x, s.y), 0.35 * s.size, sparkFill(_highlight, a));
    } else {
      canvas.drawCircle(Vector2(s.x, s.y), s.size, sparkFill(_spark, a));
      canvas.drawCircle(Vector2(s.x - 0.25 * s.size, s.y - 0.25 * s.size), 0.35 * s.size, sparkFill(_highlight, 0.8 * a));
    }
  }
}

// ---- Heal.

ExuraEffect::ExuraEffect(CreatureHandle body, std::uint32_t bloomArgb, std::uint32_t sparkArgb, EffectRandom random)
    : SparkBurstEffect(std::move(body), kSeconds), _bloom(bloomArgb), _sparkColour(sparkArgb) {
  addRing(random, {10, 0.2, 4.5, 2.5, 0.55, 2, 3, 18, 14, 0.12, 1.1, 0.9, true});
  addRising(random, {6, 2.5, 6, 12, 10, 0.05, 0.2, 0.7, 0.5});
}

void ExuraEffect::move(Spark& s, double dt) const {
  // The same law as the potion's, with a slightly stronger lift.
  s.vx *= dragKept(0.3, dt);
  s.vy -= 6 * dt;
}

void ExuraEffect::paint(engine::Canvas& canvas, double f) const {
  canvas.drawCircle(kCentre, (0.7 + 0.3 * f) * 7, sparkFill(_bloom, std::round(70 * f)));
  const double peak = std::round(220 * f);
  for (const Spark& s : _sparks) {
    if (elapsed() < s.delay) continue;
    // kSeconds must match the duration given to the base constructor, since the fade is measured
    // against it.
    const double a = fadingAlpha(elapsed(), s.delay, kSeconds, peak);
    if (a <= kFaintestShown) continue;
    if (s.cross) {
      crossSpark(canvas, s, _sparkColour, a, 3.2, 0.72);
      // The glints stay pale green-white whatever the burst's colours.
      canvas.drawCircle(Vector2(s.x, s.y), 0.35 * s.size, sparkFill(0xE6FFEB, a));
    } else {
      canvas.drawCircle(Vector2(s.x, s.y), s.size, sparkFill(_sparkColour, a));
      canvas.drawCircle(Vector2(s.x - 0.25 * s.size, s.y - 0.25 * s.size), 0.35 * s.size,
                        sparkFill(0xFFFFFF, std::round(0.8 * a)));
    }
  }
}

// ---- Light.

GreatLightEffect::GreatLightEffect(CreatureHandle character, EffectRandom random)
    : SparkBurstEffect(std::move(character), kSeconds) {
  addRing(random, {14, 0.2, 3.5, 4, 0.6, 4, 6, 10, 12, 0.12, 1, 1.1, false});
}

void GreatLightEffect::move(Spark& s, double dt) const {
  s.vx *= dragKept(0.35, dt);
  s.vy -= 4 * dt;
}

void GreatLightEffect::paint(engine::Canvas& canvas, double f) const {
  canvas.drawCircle(kCentre, (0.7 + 0.3 * f) * 9, sparkFill(0xAA82FF, std::round(90 * f)));
  // Sparks share one alpha here instead of fading by their own delay, so a single test can skip
  // them all. It does so once f drops below about 0.034, roughly the last 0.03 seconds.
  const double a = std::round(220 * f);
  if (a <= kFaintestShown) return;
  for (const Spark& s : _sparks) {
    if (elapsed() < s.delay) continue;
    canvas.drawCircle(Vector2(s.x, s.y), s.size, sparkFill(0xD2B4FF, a));
    canvas.drawCircle(Vector2(s.x - 0.2 * s.size, s.y - 0.2 * s.size), 0.35 * s.size,
                      sparkFill(0xFFF5FF, std::round(0.85 * a)));
  }
}

// ---- Haste.

HasteEffect::HasteEffect(CreatureHandle character, bool strong, EffectRandom random)
    : SparkBurstEffect(std::move(character), kSeconds), _strong(strong) {
  const int n = strong ? 16 : 12;
  for (int k = 0; k < n; ++k) {
    const double a = static_cast<double>(k) / n * 2 * std::numbers::pi;
    Spark s;
    // All sparks leave from the centre, evenly spread in angle; the 8 taken from vy below tilts
    // the spray upward.
    s.x = kCentre.x;
    s.y = kCentre.y;
    s.vx = std::cos(a) * (18 + 22 * random.nextDouble());
    s.vy = std::sin(a) * (10 + 14 * random.nextDouble()) - 8;
    s.delay = 0.08 * random.nextDouble();
    s.size = 1 + 1.2 * random.nextDouble();
    _sparks.push_back(s);
  }
}

void HasteEffect::move(Spark& s, double dt) const {
  // Both speeds are scaled and there is no lift, unlike the other bursts.
  s.vx *= dragKept(0.25, dt);
  s.vy *= dragKept(0.35, dt);
}

void HasteEffect::paint(engine::Canvas& canvas, double f) const {
  canvas.drawCircle(kCentre, (0.6 + 0.4 * f) * 8, sparkFill(_strong ? 0x28C8FF : 0x5AC8FF, std::round(70 * f)));
  const double a = std::round(210 * f);
  if (a <= kFaintestShown) return;
  engine::Paint line = sparkFill(0xB4F0FF, std::round(0.45 * a));
  line.style = engine::PaintingStyle::stroke;
  line.strokeWidth = 1;
  for (const Spark& s : _sparks) {
    if (elapsed() < s.delay) continue;
    canvas.drawCircle(Vector2(s.x, s.y), s.size, sparkFill(0x8CE6FF, a));
    // A streak from the centre to the spark's present place, so it lengthens as the spark flies.
    // It is drawn at 45% of the spark's alpha.
    canvas.drawLine(kCentre, Vector2(s.x, s.y), line);
  }
}

bool addBoundedEffect(engine::Component& host, std::shared_ptr<engine::Component> effect, std::size_t most) {
  if (effect == nullptr) return false;
  const engine::ComponentSet* children = host.childrenOrNull();
  // The limit counts every child of the host, not just bursts. At the limit the new effect is
  // turned away and the ones already playing are kept.
  if (children != nullptr && children->size() >= most) return false;
  (void)host.add(std::move(effect));
  return true;
}

}  // namespace quill::client
