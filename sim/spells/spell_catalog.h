#pragma once
// Every spell of the game by id (9001 on): the built-in definitions, with the
// numbers the spell balance file gives laid over them at start. Everything
// that casts, shows, binds, validates or plays a spell reads it here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imports/damage_element.h"

namespace quill::sim {

class SkillLoadout;

// The order matters: texts and labels are chosen by position.
enum class SpellKind { heal, attackSingle, attackArea, attackChain, channel, buff, eot };

// The fields copyWith may replace; id, kind and needsTarget never change.
struct SpellDefChanges {
  std::optional<std::string> name;
  std::optional<std::int64_t> manaCost;
  std::optional<std::string> spriteAsset;
  std::optional<double> cooldownSeconds;
  std::optional<std::int64_t> range;
  std::optional<std::int64_t> areaRadius;
  std::optional<std::int64_t> chainJumps;
  std::optional<std::int64_t> speedBonus;
  std::optional<double> buffDurationSeconds;
  std::optional<double> lightRadius;
  std::optional<std::int64_t> manaPerSecond;
  std::optional<double> manaDrainPercentPerTick;
};

struct SpellDef {
  std::int64_t id = 0;
  std::string name;
  std::int64_t manaCost = 0;
  std::string spriteAsset;
  SpellKind kind = SpellKind::buff;
  double cooldownSeconds = 0;
  std::int64_t range = 0;  // tiles, Chebyshev; 0 for spells centred on the caster
  std::int64_t areaRadius = 0;
  std::int64_t chainJumps = 0;
  bool needsTarget = false;
  std::int64_t speedBonus = 0;
  double buffDurationSeconds = 0;
  double lightRadius = 0;
  std::int64_t manaPerSecond = 0;
  double manaDrainPercentPerTick = 0;

  [[nodiscard]] SpellDef copyWith(const SpellDefChanges& changes) const;
  bool operator==(const SpellDef&) const = default;
};

// Fixed ids the rules name.
namespace spell_ids {
inline constexpr std::int64_t lightHealing = 9001, heavyMagicMissile = 9002, greatFireball = 9003, lifeDrain = 9010,
                              forceOfNature = 9011, hailstorm = 9012, magicShield = 9031, nightDash = 9032,
                              stalk = 9033, friendHealing = 9034, breathOfForest = 9035, wildGrowth = 9036,
                              revive = 9037, denyDeath = 9038, challenge = 9039, perseverance = 9040, stoneSkin = 9041,
                              extraction = 9042, bloodAura = 9045, leap = 9049, groundSlam = 9050, enemyPull = 9051,
                              enemyPush = 9052, doubleHit = 9054, conjureSummon = 9059, consumeSoul = 9060,
                              magicWall = 9062, firePillar = 9069;
}  // namespace spell_ids

class Spells {
 public:
  // Rebuilds the effective table from the built-in one and the loaded spell
  // balance. A row replaces only the numbers it names: a number the row
  // leaves out keeps its built-in value.
  static void applyBalanceImports();
  // Makes every later content boot rebuild the table from the balance it
  // loads, and applies the balance loaded so far. Each program calls
  // it once at start: without it the client shows and checks built-in costs,
  // cooldowns and reaches that the world no longer uses.
  static void installBalanceOverlay();

  // The 64 player spells in display order, from the effective table.
  [[nodiscard]] static std::vector<const SpellDef*> all();
  // The effective definition, or null for an id the catalog lacks. Pointers
  // stay valid for the process: a rebuilt table never frees the old one.
  [[nodiscard]] static const SpellDef* def(std::int64_t spellId);
  // For fixed ids only; an unknown id is a programming error (aborts).
  [[nodiscard]] static const SpellDef& spell(std::int64_t spellId);
  [[nodiscard]] static const SpellDef* builtIn(std::int64_t spellId);
  // Every catalog id, in table order (monster cones included).
  [[nodiscard]] static std::optional<DamageElement> elementForSpell(std::int64_t spellId) noexcept;
  [[nodiscard]] static bool isOffensive(const SpellDef& def) noexcept;
  // Magic Shield under the name and icon the skills give it; every other
  // definition comes back as the same object.
  [[nodiscard]] static const SpellDef& presentedFor(const SkillLoadout* loadout, const SpellDef& def);

  // A ball thrown at a spot that bursts over an area in its element: an
  // area attack with an element, but none of the waves, storms, fields,
  // cones and slams that are area attacks too.
  [[nodiscard]] static bool isAreaBall(std::int64_t spellId);
  // The look an accepted cast is shown with where no effect record of its
  // caster's comes with it ("area_ball", "heavy_missile", "buff", ...);
  // none for a spell that shows nothing of its own.
  [[nodiscard]] static std::optional<std::string_view> authoritativeSpellVfxKind(std::int64_t spellId);

  // Tests look inside through these.
  [[nodiscard]] static const std::vector<std::int64_t>& tableOrder();
};

}  // namespace quill::sim
