#pragma once
// The rules of the HUD's bars and chips, apart from their drawing: how the
// top bar shares its row, what each vital bar and the experience strip say,
// the connection dot's colour, and which status chips stand in which order
// with which label. Display-free, so each rule is checked on its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/status_chips.h"
#include "components/game/hud/status_glyphs.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

// ---- The top bar.

// The room the full badge gets on the second row of a tall screen: the width
// left by the navigation buttons (163), the fold-away button of the touch
// scheme (40), the right-hand buttons (121, and 28 more for the connection
// dot while connected) and the badge's two side insets (12).
[[nodiscard]] double gameTopBarCharacterBadgeSlotWidth(bool mobile, bool connected, double maxWidth);

// Lays out `text` within `maxWidth` in at most `maxLines` lines and answers
// the width it took, or none when it needs more lines.
using HudTextFit = std::function<std::optional<double>(const std::string& text, double maxWidth, int maxLines)>;

// Whether the badge's class name (two lines at most) and level (one line)
// fit the slot with the badge's inner margins of 10 on each side.
[[nodiscard]] bool gameTopBarCharacterBadgeFitsInSlot(const std::string& className, std::int64_t level,
                                                      double slotWidth, const HudTextFit& nameFit,
                                                      const HudTextFit& levelFit);
[[nodiscard]] bool gameTopBarPlacesCharacterOnThirdRow(const std::string& className, bool mobile, std::int64_t level,
                                                       bool connected, double maxWidth, const HudTextFit& nameFit,
                                                       const HudTextFit& levelFit);
// The compact bar shows its badge only while 160 are left to the vitals.
[[nodiscard]] bool gameTopBarCompactShowsCharacterBadge(bool mobile, bool connected, double maxWidth);

// "Character (C)", with the skill points left to spend when there are any.
[[nodiscard]] std::string characterTooltip(std::int64_t unspentSkillPoints);

// How full a vital bar is: 0 without a positive maximum.
[[nodiscard]] double vitalFillFraction(std::int64_t value, std::int64_t maximum);
// The bar's label candidates, longest first: "value / max", or with a shield
// "value +bonus / max", then shorter number forms.
[[nodiscard]] std::vector<std::string> vitalLabelCandidates(std::int64_t value, std::int64_t maximum,
                                                            std::int64_t bonus);

enum class PingLevel { good, fair, poor };
// Poor while the link is frozen, fair until a ping time is known, good up to
// 150 ms, fair up to 400 ms, poor above.
[[nodiscard]] PingLevel pingLevelOf(bool frozen, std::optional<double> pingMs);
[[nodiscard]] std::uint32_t pingArgb(PingLevel level);
// What the dot says under the pointer.
[[nodiscard]] std::string pingLabel(bool frozen, std::optional<double> pingMs);

// ---- The experience strip.

struct ExperienceReading {
  std::int64_t level = 1;
  // Experience above the current level's threshold, and the span to the next.
  std::int64_t intoLevel = 0;
  std::int64_t neededForLevel = 0;
  // 0 to 1 through the level.
  double fill = 0;
};
[[nodiscard]] ExperienceReading experienceReadingOf(std::int64_t experience);
// The share of the way through the level in whole percent, 0 to 100, as the
// strip's label "Lv 7  -  120/800  (15%)" shows it.
[[nodiscard]] std::int64_t experienceBarPercent(const ExperienceReading& reading);

// ---- Status chips.

// One chip: a short mark drawn in the chip's colour, the label beside it and
// what the pointer shows (English; the view translates it).
struct HudChip {
  StatusGlyph glyph = StatusGlyph::none;
  std::uint32_t argb = 0;
  std::string label;
  std::string tooltip;
  bool operator==(const HudChip&) const = default;
};

// The ceiling of the seconds and "s" (2.1 gives "3s").
[[nodiscard]] std::string formatStatusSeconds(double seconds);
// Whole seconds under a minute as "59s", else whole minutes as "60m".
[[nodiscard]] std::string formatWear(std::int64_t seconds);

// The worn gear's chips: the arrows while any are worn (their count), then
// each ring slot whose ring wears out, with the time left. A ring whose
// definition has no positive wear time, or whose time ran out, has none.
struct WornGearChip {
  bool ammo = false;
  std::int64_t itemClassId = 0;
  std::string label;
  bool operator==(const WornGearChip&) const = default;
};
inline constexpr std::int64_t kRingSlots[] = {4, 5};
[[nodiscard]] std::vector<WornGearChip> wornGearChips(const sim::HeadlessActor& hero);

// What the crowd-control chips read of the hero.
struct CrowdControlReading {
  double stunProtectionSeconds = 0;
  double stunSeconds = 0;
  double slowSeconds = 0;
  double snareSeconds = 0;
  double shadowStepSeconds = 0;
  double nightDashSeconds = 0;
  bool stalk = false;
  double stalkFocusBonus = 0;
  double stalkFocusLingerSeconds = 0;
  std::int64_t momentumStacks = 0;
  double momentumPercent = 0;
  double momentumSeconds = 0;
  bool finalTrap = false;
  std::int64_t finalTrapCharges = 0;
  double finalTrapSeconds = 0;
};
[[nodiscard]] CrowdControlReading crowdControlReadingOf(const sim::HeadlessActor& hero);

// The mark and colour of a rite's stacks, one of its own per rite; and the
// mark of a passive waiting to fire again (always grey).
struct StatusChipLook {
  StatusGlyph glyph = StatusGlyph::none;
  std::uint32_t argb = 0;
};
[[nodiscard]] StatusChipLook riteChipLook(sim::RiteStack rite);
[[nodiscard]] StatusChipLook passiveChipLook(sim::UniquePassiveCooldown passive);

// The chips in their fixed order: stun protection, stun, slow, snare, shadow
// step, night dash, stalk, stalk focus, momentum, final trap, then each rite
// stack and each passive on cooldown.
[[nodiscard]] std::vector<HudChip> crowdControlChips(const CrowdControlReading& reading,
                                                     const std::vector<RiteStackStatus>& rites,
                                                     const std::vector<PassiveCooldownStatus>& passives);

enum class ActiveBuffHudKind { magicShield, denyDeath };
struct ActiveBuffHudEntry {
  ActiveBuffHudKind kind = ActiveBuffHudKind::magicShield;
  // None shows no countdown.
  std::optional<double> seconds;
  bool operator==(const ActiveBuffHudEntry&) const = default;
};
// The magic shield first; deny death while it waits, else its short
// immunity after a denied death with the seconds left.
[[nodiscard]] std::vector<ActiveBuffHudEntry> activeBuffHudEntries(bool denyDeathActive, bool magicShieldActive,
                                                                   double denyDeathImmunitySeconds);

// "2:10" from a minute on, "45s" below; seconds rounded up.
[[nodiscard]] std::string fightStatusClock(double remainingSeconds);
[[nodiscard]] std::string fightStatusTooltip(double remainingSeconds);
// The combat icon's sweep: full while a monster targets the hero.
[[nodiscard]] double combatStatusSweep(bool targeted, double remainingSeconds);
[[nodiscard]] std::string combatStatusTooltip(bool targeted, double remainingSeconds);

}  // namespace quill::client
