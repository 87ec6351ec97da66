/*
 * Turns game state into what the HUD shows: whether the character badge fits the top bar, fills,
 * labels, colours, chips and tooltips. The functions keep no state between calls, and text
 * measuring is passed in as callbacks. Status chips take two steps: crowdControlReadingOf copies
 * the hero's timers into a reading, and crowdControlChips turns that reading, with the rite and
 * passive lists, into chips in a fixed order.
 */
#include "components/game/hud/hud_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/core/compact_number.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/unique_procs.h"
#include "sim/items/inventory_grant.h"
#include "sim/progression/progress_curves.h"
#include "sim/spells/stalk_focus.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// The pieces that share the top bar's row: the navigation cluster, the
// right-hand buttons (with and without the connection dot) and the touch
// scheme's fold-away button; then the same for the compact bar.
constexpr double kNavWidth = 163;
constexpr double kRightWidth = 121;
constexpr double kPingWidth = 28;
constexpr double kFoldWidth = 40;
constexpr double kBadgeSideInsets = 12;
constexpr double kBadgeInnerMargins = 20;
constexpr double kCompactNavWidth = 131;
constexpr double kCompactRightWidth = 97;
constexpr double kCompactFoldWidth = 32;
constexpr double kCompactGaps = 18;
constexpr double kCompactBadgeWidth = 150;
constexpr double kCompactVitalsMin = 160;

constexpr std::int64_t kMomentumMaxStacks = 10;
constexpr std::int64_t kFinalTrapMaxCharges = 20;

std::string wholeSeconds(double seconds) {
  // Rounded up so that a timer still running does not read 0: 0.2 seconds gives "1".
  return std::to_string(static_cast<std::int64_t>(std::ceil(seconds)));
}

// Seconds rounded up: below a minute "59s", else "m:ss".
std::string minuteClock(double seconds) {
  // Rounding comes before the choice of format, so 59.2 becomes 60 and reads "1:00", not "60s".
  // Negative time reads "0s".
  const auto s = static_cast<std::int64_t>(std::ceil(std::max(0.0, seconds)));
  if (s < 60) return std::to_string(s) + "s";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return buf;
}

}  // namespace

// What is left of the row for the badge. At 600 wide, mobile and connected: 600 - 163 - 40 - 149 -
// 12 = 236. On a narrow bar the result can be negative, which the fit check below answers with
// false.
double gameTopBarCharacterBadgeSlotWidth(bool mobile, bool connected, double maxWidth) {
  return maxWidth - kNavWidth - (mobile ? kFoldWidth : 0) - (connected ? kRightWidth + kPingWidth : kRightWidth) -
         kBadgeSideInsets;
}

bool gameTopBarCharacterBadgeFitsInSlot(const std::string& className, std::int64_t level, double slotWidth,
                                        const HudTextFit& nameFit, const HudTextFit& levelFit) {
  // A slot no wider than the inner margins leaves no room for text, and an infinite or NaN width
  // is refused as well.
  if (!std::isfinite(slotWidth) || slotWidth <= kBadgeInnerMargins) return false;
  if (!nameFit || !levelFit) return false;
  const double inner = slotWidth - kBadgeInnerMargins;
  // An empty result from either callback counts as "does not fit". Both texts are tried against
  // the same inner width.
  const std::optional<double> name = nameFit(className, inner, 2);
  if (!name) return false;
  const std::optional<double> levelWidth = levelFit(std::to_string(level), inner, 1);
  if (!levelWidth) return false;
  // The wider of the two texts decides, with the margins added back: in a slot of 120 a widest
  // text of 100 just fits and one of 101 does not.
  return std::max(*name, *levelWidth) + kBadgeInnerMargins <= slotWidth;
}

bool gameTopBarPlacesCharacterOnThirdRow(const std::string& className, bool mobile, std::int64_t level, bool connected,
                                         double maxWidth, const HudTextFit& nameFit, const HudTextFit& levelFit) {
  // The plain opposite of the fit check, so absent measuring callbacks or an unusable width also
  // send the character to the third row.
  return !gameTopBarCharacterBadgeFitsInSlot(
      className, level, gameTopBarCharacterBadgeSlotWidth(mobile, connected, maxWidth), nameFit, levelFit);
}

bool gameTopBarCompactShowsCharacterBadge(bool mobile, bool connected, double maxWidth) {
  // The badge shows only if the vitals keep at least 160 beside it. Connected on desktop, the
  // other pieces take 131 + 125 + 18 + 150 = 424, so the bar must be 584 wide; on mobile the fold
  // button raises that to 616.
  const double left = maxWidth - kCompactNavWidth - (mobile ? kCompactFoldWidth : 0) -
                      (connected ? kCompactRightWidth + kPingWidth : kCompactRightWidth) - kCompactGaps -
                      kCompactBadgeWidth;
  return left >= kCompactVitalsMin;
}

std::string characterTooltip(std::int64_t unspentSkillPoints) {
  if (unspentSkillPoints < 1) return "Character (C)";
  if (unspentSkillPoints == 1) return "Character (C): 1 skill point to spend";
  return "Character (C): " + std::to_string(unspentSkillPoints) + " skill points to spend";
}

double vitalFillFraction(std::int64_t value, std::int64_t maximum) {
  // A maximum of zero or less gives an empty bar and avoids the division. Values above the
  // maximum, such as 120 of 100, are held at a full bar.
  if (maximum <= 0) return 0;
  return std::clamp(static_cast<double>(value) / static_cast<double>(maximum), 0.0, 1.0);
}

std::vector<std::string> vitalLabelCandidates(std::int64_t value, std::int64_t maximum, std::int64_t bonus) {
  ResourceLabelOptions options;
  options.bonus = std::max<std::int64_t>(0, bonus);
  return resourceLabelCandidates(value, maximum, options);
}

// Frozen is checked first, so a good ping measured earlier cannot hide a server that has stopped
// answering. A ping not yet measured counts as fair, and the limits are inclusive: 150 is good,
// 151 to 400 fair.
PingLevel pingLevelOf(bool frozen, std::optional<double> pingMs) {
  if (frozen) return PingLevel::poor;
  if (!pingMs || !std::isfinite(*pingMs)) return PingLevel::fair;
  if (*pingMs <= 150) return PingLevel::good;
  if (*pingMs <= 400) return PingLevel::fair;
  return PingLevel::poor;
}

// Colours are packed as alpha, red, green, blue from the high byte down, with alpha full. The
// return after the switch is for a value outside the enum.
std::uint32_t pingArgb(PingLevel level) {
  switch (level) {
    case PingLevel::good:
      return 0xFF4CAF50;
    case PingLevel::fair:
      return 0xFFFFC107;
    case PingLevel::poor:
      return 0xFFE53935;
  }
  return 0xFFE53935;
}

std::string pingLabel(bool frozen, std::optional<double> pingMs) {
  if (frozen) return "Frozen \u2014 no server response";
  if (!pingMs || !std::isfinite(*pingMs)) return "Measuring ping\u2026";
  return std::to_string(static_cast<std::int64_t>(std::llround(std::max(0.0, *pingMs)))) + " ms";
}

ExperienceReading experienceReadingOf(std::int64_t experience) {
  // Clamped first, so that the level, the thresholds and the fill are all worked out from the same
  // amount.
  const std::int64_t exp = sim::CharacterProgress::clampExperience(experience);
  ExperienceReading r;
  r.level = sim::CharacterProgress::levelFromExperience(exp);
  const std::int64_t low = sim::CharacterProgress::experienceForLevel(r.level);
  const std::int64_t high = sim::CharacterProgress::experienceForLevel(r.level + 1);
  r.intoLevel = std::max<std::int64_t>(0, exp - low);
  // This is the whole span of the level, not what remains of it. With thresholds at 1000 and 1500,
  // an experience of 1200 gives 200 into the level and 500 needed.
  r.neededForLevel = std::max<std::int64_t>(0, high - low);
  r.fill = std::clamp(sim::CharacterProgress::levelProgress(exp, r.level), 0.0, 1.0);
  return r;
}

std::int64_t experienceBarPercent(const ExperienceReading& r) {
  // Rounds to the nearest percent, so a fill of 0.996 already reads 100.
  return static_cast<std::int64_t>(std::lround(std::clamp(r.fill * 100, 0.0, 100.0)));
}

std::string formatStatusSeconds(double seconds) {
  return wholeSeconds(seconds) + "s";
}

std::string formatWear(std::int64_t seconds) {
  // Minutes are cut down, not rounded, and there is no hour form: 119 seconds reads "1m" and 3600
  // reads "60m".
  if (seconds < 60) return std::to_string(seconds) + "s";
  return std::to_string(seconds / 60) + "m";
}

std::vector<WornGearChip> wornGearChips(const sim::HeadlessActor& hero) {
  std::vector<WornGearChip> chips;
  if (const auto ammo = hero.equipment.find(sim::kAmmoSlot); ammo != hero.equipment.end()) {
    // The slot alone is not enough: the item must be of the ammo kind and have a positive count.
    // This chip comes ahead of the rings, and its first field, true here, tells the two apart.
    const auto kind = sim::ItemBalanceData::kindFor(ammo->second.itemClassId);
    if (kind == sim::ItemKind::ammo && ammo->second.count > 0) {
      chips.push_back({true, ammo->second.itemClassId, std::to_string(ammo->second.count)});
    }
  }
  for (const std::int64_t slot : kRingSlots) {
    const auto worn = hero.equipment.find(slot);
    if (worn == hero.equipment.end()) continue;
    const sim::ItemData* def = sim::ItemImport::byId(worn->second.itemClassId);
    if (def == nullptr || def->wearDurationSeconds <= 0) continue;
    // A ring without a stored remaining time is shown with its full wear duration.
    const double left = worn->second.wearRemainingSeconds.value_or(static_cast<double>(def->wearDurationSeconds));
    if (!std::isfinite(left) || left <= 0) continue;
    // The cap keeps the value within the range of the integer cast, which is undefined beyond it.
    // Rounding up shows "1s" for the last fraction of a second.
    const auto seconds = static_cast<std::int64_t>(std::ceil(std::min(left, 1e12)));
    chips.push_back({false, worn->second.itemClassId, formatWear(seconds)});
  }
  return chips;
}

CrowdControlReading crowdControlReadingOf(const sim::HeadlessActor& a) {
  // The momentum and final trap fields are not filled here; the caller must set them for those
  // chips to appear.
  CrowdControlReading r;
  r.stunProtectionSeconds = a.stunProtectionSeconds;
  r.stunSeconds = a.stunSeconds;
  r.slowSeconds = a.slowSeconds;
  r.snareSeconds = a.snareSeconds;
  r.shadowStepSeconds = a.shadowStepSeconds;
  r.nightDashSeconds = a.nightDashSeconds;
  r.stalk = a.stalk;
  r.stalkFocusBonus = a.stalkFocusBonus;
  r.stalkFocusLingerSeconds = a.stalkFocusLingerSeconds;
  return r;
}

StatusChipLook riteChipLook(sim::RiteStack rite) {
  switch (rite) {
    case sim::RiteStack::tempering:
      return {StatusGlyph::hammer, 0xFFFFAB91};
    case sim::RiteStack::block:
      return {StatusGlyph::blockShield, 0xFFB0BEC5};
    case sim::RiteStack::vengeance:
      return {StatusGlyph::spike, 0xFFEF9A9A};
    case sim::RiteStack::voidMark:
      return {StatusGlyph::voidRing, 0xFFB39DDB};
    case sim::RiteStack::kindle:
      return {StatusGlyph::flame, 0xFFFFB74D};
    case sim::RiteStack::frostbite:
      return {StatusGlyph::snowflake, 0xFF81D4FA};
    case sim::RiteStack::shockwave:
      return {StatusGlyph::waves, 0xFFBCAAA4};
    case sim::RiteStack::thunderclap:
      return {StatusGlyph::bolt, 0xFFFFF176};
    case sim::RiteStack::ward:
      return {StatusGlyph::ward, 0xFF80CBC4};
    case sim::RiteStack::drought:
      return {StatusGlyph::sun, 0xFFE6B980};
    case sim::RiteStack::wither:
      return {StatusGlyph::wither, 0xFFCE93D8};
  }
  return {StatusGlyph::none, 0xFFB0BEC5};
}

StatusChipLook passiveChipLook(sim::UniquePassiveCooldown passive) {
  using P = sim::UniquePassiveCooldown;
  // Passives share flame, block shield, bolt and ward glyphs with the rites, so the grey is what
  // sets a passive on cooldown apart from a rite's stack.
  constexpr std::uint32_t kGrey = 0xFF9E9E9E;
  switch (passive) {
    case P::rebirth:
      return {StatusGlyph::flame, kGrey};
    case P::lastStand:
      return {StatusGlyph::blockShield, kGrey};
    case P::staticCharge:
      return {StatusGlyph::bolt, kGrey};
    case P::spellMirror:
      return {StatusGlyph::ward, kGrey};
    case P::bulwark:
      return {StatusGlyph::shield, kGrey};
    case P::manaRebound:
      return {StatusGlyph::bubble, kGrey};
  }
  return {StatusGlyph::hourglass, kGrey};
}

std::vector<HudChip> crowdControlChips(const CrowdControlReading& r, const std::vector<RiteStackStatus>& rites,
                                       const std::vector<PassiveCooldownStatus>& passives) {
  std::vector<HudChip> chips;
  // Timers at zero or below add no chip, and these chips carry an empty tooltip. The order of the
  // calls below is the order on screen.
  const auto timed = [&chips](double seconds, StatusGlyph glyph, std::uint32_t argb) {
    if (seconds > 0) chips.push_back({glyph, argb, formatStatusSeconds(seconds), {}});
  };
  timed(r.stunProtectionSeconds, StatusGlyph::shield, 0xFF80DEEA);
  timed(r.stunSeconds, StatusGlyph::stunStar, 0xFFFFD54F);
  timed(r.slowSeconds, StatusGlyph::hourglass, 0xFF81D4FA);
  timed(r.snareSeconds, StatusGlyph::net, 0xFFA5D6A7);
  timed(r.shadowStepSeconds, StatusGlyph::chevron, 0xFFFFB74D);
  timed(r.nightDashSeconds, StatusGlyph::moon, 0xFFCE93D8);
  // Stalk is a plain flag in the reading, with no seconds to count, hence the infinity sign.
  if (r.stalk) chips.push_back({StatusGlyph::eye, 0xFF80CBC4, "\u221E", {}});
  // Tested apart from stalk, so the bonus keeps its chip when stalk is off; the label receives
  // both the flag and the linger time.
  if (r.stalkFocusBonus > 0) {
    chips.push_back({StatusGlyph::arrowUp,
                     0xFFFF8A65,
                     sim::stalkFocusHudLabel(r.stalk, r.stalkFocusBonus, r.stalkFocusLingerSeconds),
                     {}});
  }
  // Needs both a stack and time left. The percentage is already in percent, not a fraction: 3
  // stacks, 7.6 and 2.1 seconds read "3/10 stacks, +8%" and "(3s)".
  if (r.momentumStacks >= 1 && r.momentumSeconds > 0) {
    chips.push_back({StatusGlyph::doubleChevron, 0xFFFFD180,
                     sim::UniqueProcs::momentumHudLabel(r.momentumStacks, r.momentumPercent),
                     "Momentum: " + std::to_string(r.momentumStacks) + "/" + std::to_string(kMomentumMaxStacks) +
                         " stacks, +" + std::to_string(static_cast<std::int64_t>(std::lround(r.momentumPercent))) +
                         "% damage on the same target (" + wholeSeconds(r.momentumSeconds) + "s)"});
  }
  // Only the flag decides, so a trap with no charges still shows "0/20".
  if (r.finalTrap) {
    const std::string count = std::to_string(r.finalTrapCharges) + "/" + std::to_string(kFinalTrapMaxCharges);
    chips.push_back(
        {StatusGlyph::trap, 0xFFB0BEC5, count,
         "Final Trap: " + count + " charges on your most charged target (" + wholeSeconds(r.finalTrapSeconds) + "s)"});
  }
  // Rites, then passives, keep the order of their lists and are not filtered: every entry becomes
  // a chip, so ended ones must be left out by the caller.
  for (const RiteStackStatus& s : rites) {
    const StatusChipLook look = riteChipLook(s.rite);
    chips.push_back({look.glyph, look.argb, s.chip(), s.tooltip()});
  }
  for (const PassiveCooldownStatus& s : passives) {
    const StatusChipLook look = passiveChipLook(s.passive);
    chips.push_back({look.glyph, look.argb, s.clock(), s.tooltip()});
  }
  return chips;
}

std::vector<ActiveBuffHudEntry> activeBuffHudEntries(bool denyDeathActive, bool magicShieldActive,
                                                     double denyDeathImmunitySeconds) {
  std::vector<ActiveBuffHudEntry> entries;
  if (magicShieldActive) entries.push_back({ActiveBuffHudKind::magicShield, std::nullopt});
  if (denyDeathActive) {
    // Deny death gets one entry at most. While active it has no seconds; the immunity countdown
    // shows only once it is no longer active.
    entries.push_back({ActiveBuffHudKind::denyDeath, std::nullopt});
  } else if (denyDeathImmunitySeconds > 0) {
    entries.push_back({ActiveBuffHudKind::denyDeath, denyDeathImmunitySeconds});
  }
  return entries;
}

std::string fightStatusClock(double remainingSeconds) {
  return minuteClock(remainingSeconds);
}

std::string fightStatusTooltip(double remainingSeconds) {
  return "Fight status \u2014 cannot warp, change zones, or log out (" + fightStatusClock(remainingSeconds) + ")";
}

double combatStatusSweep(bool targeted, double remainingSeconds) {
  // While the hero is targeted the sweep stays full whatever time is passed in; the cooldown
  // progress counts only afterwards.
  return targeted ? 1.0 : sim::CombatStatusAuthority::cooldownProgress(remainingSeconds);
}

std::string combatStatusTooltip(bool targeted, double remainingSeconds) {
  // Reuses the text of the refused logout, so the tooltip and that message give the same reason.
  return "Combat status \u2014 " + sim::CombatStatusAuthority::logoutRejectedMessage(targeted, remainingSeconds);
}

}  // namespace quill::client
