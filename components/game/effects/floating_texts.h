#pragma once
// The numbers and words that float over creatures: damage and heals over
// whoever took them, experience, levels and coins over the hero. They are
// plain records kept by their owner, not components: the owner advances its
// lists every frame, drops what is finished and draws the rest over itself.
// Every step is measured in seconds, so a text lives as long at 30 frames a
// second as at 144.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector2.h"
#include "sim/items/currency.h"

namespace quill::client {

// The seven damage elements in their fixed order, which indexes colours.
enum class DamageElement { physical, blood, fire, ice, lightning, earth, death };
// Exact names only; anything else (absent, empty, unknown) is physical.
[[nodiscard]] DamageElement damageElementFromName(std::string_view name);
[[nodiscard]] std::uint32_t damageElementArgb(DamageElement element);

// The optional parts of a new number.
struct DamageAnimationOptions {
  std::optional<std::uint32_t> colorOverride;
  bool crit = false;
  DamageElement element = DamageElement::physical;
  std::string prefix;
  // Words shown instead of the amount ("miss").
  std::string label;
};

// One floating number. Positions are in the owner's pixels (origin at its
// top-left, y down) and already carry the texts' common scale of 1.05.
struct DamageAnimation {
  static constexpr double kLifeSeconds = 2;
  static constexpr double kRise = 8.4;
  static constexpr double kX = 5.25;
  static constexpr double kBaseY = -4.2;
  static constexpr double kStackStep = 6.3;
  static constexpr std::uint32_t kCritArgb = 0xFFFFD54A;
  static constexpr std::uint32_t kHealArgb = 0xFF6CFF8A;
  // Damage a magic shield paid from mana, whatever its element.
  static constexpr std::uint32_t kManaPaidArgb = 0xFF2A5098;

  using Options = DamageAnimationOptions;
  [[nodiscard]] static DamageAnimation make(std::int64_t value, int stackIndex, Options options = {});
  // A heal: "+" and the amount in the heal's green.
  [[nodiscard]] static DamageAnimation heal(std::int64_t value, int stackIndex);

  std::int64_t value = 0;
  DamageElement element = DamageElement::physical;
  std::string prefix;
  std::string label;
  bool crit = false;
  std::uint32_t color = 0xFFFFFFFF;
  engine::Vector2 position;
  double startY = 0;
  bool finished = false;
  int opacity = 255;
  double elapsed = 0;

  void animateFrame(double dt);
  [[nodiscard]] std::string text() const;

  // Tests look inside through these.
  // Whether the number is a heal; tests read it to tell heals from hits.
  [[nodiscard]] bool isHeal() const { return prefix == "+"; }
};

// How many numbers of a list a new one stacks above: those not finished
// that began within the last 0.15 s.
[[nodiscard]] int damageStackIndex(const std::deque<DamageAnimation>& list);

// The numbers of one owner. A peer decides how many hits arrive, so the list
// keeps only the newest: a burst never grows it without bound.
class DamageNumbers {
 public:
  static constexpr std::size_t kMaxNumbers = 32;
  static constexpr double kStackWindowSeconds = 0.15;

  void add(DamageAnimation number);
  // Advances every number, then drops the finished ones.
  void update(double dt);
  void clear() { _numbers.clear(); }
  [[nodiscard]] int stackIndex() const { return damageStackIndex(_numbers); }
  [[nodiscard]] bool empty() const { return _numbers.empty(); }
  [[nodiscard]] std::size_t size() const { return _numbers.size(); }
  [[nodiscard]] const std::deque<DamageAnimation>& numbers() const { return _numbers; }
  std::deque<DamageAnimation> take();

 private:
  std::deque<DamageAnimation> _numbers;
};

// Numbers that outlived their owner, finishing their flight where it stood.
struct DetachedDamageHud {
  engine::Vector2 origin;  // absolute world pixels
  DamageNumbers numbers;
  // A new HUD at a copy of `origin` holding the list's numbers; the list is emptied.
  [[nodiscard]] static DetachedDamageHud takeFrom(engine::Vector2 origin, DamageNumbers& list);
};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  [[nodiscard]] bool operator==(const Rgb&) const = default;
  [[nodiscard]] std::uint32_t argb(int alpha = 255) const;
};

// The three colours of a coin or gem text: an outline behind it, a
// highlight half a pixel lower and the fill on top.
struct CurrencyPickupHudColors {
  static constexpr std::int64_t kBlessedGem = 8504;
  static constexpr std::int64_t kSoulGem = 8505;
  Rgb outline;
  Rgb highlight;
  Rgb fill;
  [[nodiscard]] bool operator==(const CurrencyPickupHudColors&) const = default;
  [[nodiscard]] static CurrencyPickupHudColors forMetal(sim::CurrencyMetal metal);
  // A gem pickup's colours, deepening over the first nine gems of one
  // pickup; none for another item or a count below one.
  [[nodiscard]] static std::optional<CurrencyPickupHudColors> forJewel(std::int64_t itemId, std::int64_t count);
};

// The hero's texts step at the rate of a 60 Hz frame, scaled by the real
// frame time, so their life and rise do not follow the frame rate.
inline constexpr double kReferenceFramesPerSecond = 60;

struct ExperienceGainAnimation {
  std::int64_t value = 0;
  engine::Vector2 position{8, -3};  // the hero's pixels
  bool finished = false;
  double opacity = 255;
  void animateFrame(double dt);
  [[nodiscard]] std::string text() const { return "+" + std::to_string(value) + " XP"; }
};

struct LevelUpAnimation {
  engine::Vector2 position{8, -7};  // the hero's pixels
  bool finished = false;
  double opacity = 255;
  void animateFrame(double dt);
};

struct GoldGainAnimation {
  std::int64_t value = 0;
  CurrencyPickupHudColors colors;
  engine::Vector2 position;  // world pixels: it stays where the pickup was
  double startY = 0;
  bool finished = false;
  double opacity = 255;
  // `at` is the hero's centre in world pixels; the text starts 3 above it.
  GoldGainAnimation(engine::Vector2 at, std::int64_t value, sim::CurrencyMetal metal);
  GoldGainAnimation(engine::Vector2 at, std::int64_t value, CurrencyPickupHudColors colors);
  // A gem pickup; none where `forJewel` has no colours for it.
  [[nodiscard]] static std::optional<GoldGainAnimation> jewel(engine::Vector2 at, std::int64_t count,
                                                              std::int64_t gemItemId);
  void animateFrame(double dt);
  [[nodiscard]] std::string text() const { return "+" + std::to_string(value); }
};

// The hero's own texts, one list each, advanced in the order experience,
// currency, level-up. Each list keeps only its newest few: a stream of
// pickups cannot grow it.
class HeroFloatingTexts {
 public:
  static constexpr std::size_t kMaxEach = 24;
  void addExperience(std::int64_t value);
  void addLevelUp();
  void addCurrency(GoldGainAnimation text);
  void update(double dt);
  void clear();
  [[nodiscard]] bool empty() const { return _experience.empty() && _currency.empty() && _levelUps.empty(); }
  [[nodiscard]] const std::deque<ExperienceGainAnimation>& experience() const { return _experience; }
  [[nodiscard]] const std::deque<GoldGainAnimation>& currency() const { return _currency; }
  [[nodiscard]] const std::deque<LevelUpAnimation>& levelUps() const { return _levelUps; }
  // Every text shown, in the order experience, currency, level-up.
  [[nodiscard]] std::vector<std::string> texts() const;

 private:
  std::deque<ExperienceGainAnimation> _experience;
  std::deque<GoldGainAnimation> _currency;
  std::deque<LevelUpAnimation> _levelUps;
};

}  // namespace quill::client
