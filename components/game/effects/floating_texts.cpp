/*
 * Makes, moves and retires the texts that float up and fade: damage numbers over whoever was hit,
 * and experience, currency and level-up texts for the hero. A new text goes to the back of a deque
 * that is then trimmed at its front; update() advances the texts by the frame time and afterwards
 * erases those marked finished. Damage numbers follow a clock of seconds, while hero texts climb
 * until they reach a height. A number's stack index must be read from the list before the number
 * is added, or it counts itself.
 */
#include "components/game/effects/floating_texts.h"

#include <algorithm>
#include <cmath>

namespace quill::client {
namespace {

// The position of a name here is the value of its DamageElement, and the colours below are indexed
// the same way, so the enum and both arrays must change together.
constexpr std::array<std::string_view, 7> kElementNames = {"physical",  "blood", "fire", "ice",
                                                           "lightning", "earth", "death"};
// Damage-number colours in element order.
constexpr std::array<std::uint32_t, 7> kElementArgb = {0xFFD32F45, 0xFFFF1744, 0xFFFF6A20, 0xFF7AD8FF,
                                                       0xFFFFE066, 0xFFA8D060, 0xFFB0006A};

template <class List>
void keepNewest(List& list, std::size_t most) {
  while (list.size() > most) list.pop_front();
}

// Rounds to the nearest whole channel instead of cutting off: halfway from 255 to 200 is 227.5,
// which becomes 228.
Rgb lerpRgb(Rgb from, Rgb to, double t) {
  const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

struct JewelRamp {
  std::int64_t itemId;
  Rgb outlineFrom, outlineTo, highlightFrom, highlightTo, fillFrom, fillTo;
};
constexpr std::array<JewelRamp, 2> kJewelRamps = {{
    {CurrencyPickupHudColors::kBlessedGem,
     {40, 16, 64},
     {24, 8, 48},
     {230, 200, 255},
     {180, 100, 255},
     {200, 160, 255},
     {120, 40, 200}},
    {CurrencyPickupHudColors::kSoulGem,
     {64, 16, 40},
     {48, 8, 32},
     {255, 220, 235},
     {255, 140, 190},
     {255, 180, 210},
     {255, 80, 160}},
}};

// One step of a hero text: `frames` is the frame time in 60 Hz frames.
// The finishing test comes first, so a text at its end stops where it is.
bool stepHeroText(engine::Vector2& position, double& opacity, bool& finished, double frames, double risePerFrame,
                  bool done) {
  if (finished) return false;
  if (done) {
    finished = true;
    return false;
  }
  // At 30 frames a second `frames` is 2, so an experience text rises 0.1 and loses 2 of its 255
  // opacity. The floor at zero matters for a level-up, whose climb of 13 at 0.045 takes about 289
  // frames, longer than the 255 its opacity lasts.
  position.y -= risePerFrame * frames;
  opacity = std::max(0.0, opacity - frames);
  return true;
}

}  // namespace

DamageElement damageElementFromName(std::string_view name) {
  for (std::size_t i = 0; i < kElementNames.size(); ++i) {
    if (kElementNames[i] == name) return static_cast<DamageElement>(i);
  }
  return DamageElement::physical;
}

std::uint32_t damageElementArgb(DamageElement element) {
  return kElementArgb[static_cast<std::size_t>(element)];
}

DamageAnimation DamageAnimation::make(std::int64_t value, int stackIndex, Options options) {
  DamageAnimation a;
  a.value = value;
  a.element = options.element;
  a.prefix = std::move(options.prefix);
  a.label = std::move(options.label);
  a.crit = options.crit;
  // An override wins over a crit, and a crit over the element: a fire crit takes kCritArgb, a
  // plain fire hit the fire colour.
  a.color = options.colorOverride ? *options.colorOverride : (a.crit ? kCritArgb : damageElementArgb(a.element));
  // A negative index counts as 0. Index 2 starts the number at -4.2 - 12.6 = -16.8, two steps
  // above the base.
  a.position = engine::Vector2(kX, kBaseY - kStackStep * std::max(0, stackIndex));
  a.startY = a.position.y;
  return a;
}

DamageAnimation DamageAnimation::heal(std::int64_t value, int stackIndex) {
  return make(value, stackIndex, {.colorOverride = kHealArgb, .prefix = "+"});
}

void DamageAnimation::animateFrame(double dt) {
  // A NaN frame time is no time; it must not poison the position.
  if (finished || !(dt > 0)) return;
  const double left = kLifeSeconds - elapsed;
  if (left <= 0) {
    finished = true;
    return;
  }
  // Clipped to the time left, so a long frame cannot carry the number past its full rise. At 0.5 s
  // it has risen 2.1 of the 8.4 and its opacity is 191.
  elapsed += std::min(dt, left);
  position.y = startY - kRise * (elapsed / kLifeSeconds);
  opacity = static_cast<int>(std::clamp(std::lround((1 - elapsed / kLifeSeconds) * 255), 0L, 255L));
  if (elapsed >= kLifeSeconds) finished = true;
}

std::string DamageAnimation::text() const {
  if (!label.empty()) return label;
  return prefix + std::to_string(value);
}

int damageStackIndex(const std::deque<DamageAnimation>& list) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const DamageAnimation& d) {
    return !d.finished && d.elapsed <= DamageNumbers::kStackWindowSeconds;
  }));
}

void DamageNumbers::add(DamageAnimation number) {
  _numbers.push_back(std::move(number));
  keepNewest(_numbers, kMaxNumbers);
}

void DamageNumbers::update(double dt) {
  for (DamageAnimation& n : _numbers) n.animateFrame(dt);
  std::erase_if(_numbers, [](const DamageAnimation& n) { return n.finished; });
}

std::deque<DamageAnimation> DamageNumbers::take() {
  std::deque<DamageAnimation> out;
  out.swap(_numbers);
  return out;
}

DetachedDamageHud DetachedDamageHud::takeFrom(engine::Vector2 origin, DamageNumbers& list) {
  DetachedDamageHud hud{origin, {}};
  // Each number moves over with its elapsed time and start height, so its flight carries on
  // instead of starting again.
  for (DamageAnimation& n : list.take()) hud.numbers.add(std::move(n));
  return hud;
}

std::uint32_t Rgb::argb(int alpha) const {
  // Without the clamp a channel of 300 would spill into the bits of its neighbour.
  const auto byte = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return (byte(alpha) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

CurrencyPickupHudColors CurrencyPickupHudColors::forMetal(sim::CurrencyMetal metal) {
  switch (metal) {
    case sim::CurrencyMetal::gold:
      return {{32, 20, 0}, {255, 230, 120}, {255, 210, 64}};
    case sim::CurrencyMetal::platinum:
      return {{48, 56, 72}, {245, 250, 255}, {210, 228, 255}};
    case sim::CurrencyMetal::crystal:
      return {{16, 48, 72}, {160, 240, 255}, {90, 210, 255}};
  }
  return forMetal(sim::CurrencyMetal::gold);
}

std::optional<CurrencyPickupHudColors> CurrencyPickupHudColors::forJewel(std::int64_t itemId, std::int64_t count) {
  if (count < 1) return std::nullopt;
  const auto ramp =
      std::find_if(kJewelRamps.begin(), kJewelRamps.end(), [&](const JewelRamp& r) { return r.itemId == itemId; });
  if (ramp == kJewelRamps.end()) return std::nullopt;
  // One gem gives 0, five give 0.5 and nine or more give 1; five blessed gems make the fill {160,
  // 100, 228}.
  const double t = std::clamp(static_cast<double>(count - 1) / 8, 0.0, 1.0);
  return CurrencyPickupHudColors{lerpRgb(ramp->outlineFrom, ramp->outlineTo, t),
                                 lerpRgb(ramp->highlightFrom, ramp->highlightTo, t),
                                 lerpRgb(ramp->fillFrom, ramp->fillTo, t)};
}

void ExperienceGainAnimation::animateFrame(double dt) {
  if (!(dt > 0)) return;
  // The end is judged from the height before this step, so a text that crosses -14 is kept for
  // that update and finishes on the next. From -3 the climb takes about 220 frames, some 3.7 s,
  // and leaves the opacity near 35.
  stepHeroText(position, opacity, finished, dt * kReferenceFramesPerSecond, 0.05, position.y <= -14);
}

void LevelUpAnimation::animateFrame(double dt) {
  if (!(dt > 0)) return;
  stepHeroText(position, opacity, finished, dt * kReferenceFramesPerSecond, 0.045, position.y <= -20);
}

GoldGainAnimation::GoldGainAnimation(engine::Vector2 at, std::int64_t value, sim::CurrencyMetal metal)
    : GoldGainAnimation(at, value, CurrencyPickupHudColors::forMetal(metal)) {}

GoldGainAnimation::GoldGainAnimation(engine::Vector2 at, std::int64_t value, CurrencyPickupHudColors colors)
    : value(value), colors(colors), position(at.x, at.y - 3), startY(at.y - 3) {}

std::optional<GoldGainAnimation> GoldGainAnimation::jewel(engine::Vector2 at, std::int64_t count,
                                                          std::int64_t gemItemId) {
  const std::optional<CurrencyPickupHudColors> colors = CurrencyPickupHudColors::forJewel(gemItemId, count);
  if (!colors) return std::nullopt;
  return GoldGainAnimation(at, count, *colors);
}

void GoldGainAnimation::animateFrame(double dt) {
  if (!(dt > 0)) return;
  // This text lives in world pixels, where no fixed height can mark the end, so the climb is
  // measured from startY: 17 at 0.055 a frame is about 310 frames.
  stepHeroText(position, opacity, finished, dt * kReferenceFramesPerSecond, 0.055, startY - position.y >= 17);
}

void HeroFloatingTexts::addExperience(std::int64_t value) {
  if (value <= 0) return;
  _experience.push_back(ExperienceGainAnimation{.value = value});
  keepNewest(_experience, kMaxEach);
}

void HeroFloatingTexts::addLevelUp() {
  _levelUps.push_back(LevelUpAnimation{});
  keepNewest(_levelUps, kMaxEach);
}

void HeroFloatingTexts::addCurrency(GoldGainAnimation text) {
  // The constructors take any amount, so zero and negative ones are turned away here.
  if (text.value <= 0) return;
  _currency.push_back(std::move(text));
  keepNewest(_currency, kMaxEach);
}

void HeroFloatingTexts::update(double dt) {
  for (ExperienceGainAnimation& t : _experience) t.animateFrame(dt);
  for (GoldGainAnimation& t : _currency) t.animateFrame(dt);
  for (LevelUpAnimation& t : _levelUps) t.animateFrame(dt);
  std::erase_if(_experience, [](const auto& t) { return t.finished; });
  std::erase_if(_currency, [](const auto& t) { return t.finished; });
  std::erase_if(_levelUps, [](const auto& t) { return t.finished; });
}

void HeroFloatingTexts::clear() {
  _experience.clear();
  _currency.clear();
  _levelUps.clear();
}

std::vector<std::string> HeroFloatingTexts::texts() const {
  std::vector<std::string> out;
  for (const ExperienceGainAnimation& t : _experience) out.push_back(t.text());
  for (const GoldGainAnimation& t : _currency) out.push_back(t.text());
  for (std::size_t i = 0; i < _levelUps.size(); ++i) out.emplace_back("Level Up!");
  return out;
}

}  // namespace quill::client
