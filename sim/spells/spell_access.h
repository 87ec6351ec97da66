#pragma once
// Which spells a character may see and use: unlock levels, the hunter-class
// gates, spells nobody sees, Conjure Summon's condition and the light spells
// the night event blocks; plus spell runes and conjured ammunition. The class
// gate is the same for the client and the simulation's cast validation.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quill::sim {

class SkillLoadout;
struct SpellDef;

class SpellAccess {
 public:
  // The element name of a spell, or none for a spell the element table lacks.
  [[nodiscard]] static std::optional<std::string_view> elementForSpell(std::int64_t spellId) noexcept;
  // The same name, "physical" for a spell the table lacks.
  [[nodiscard]] static std::string_view elementForSpellId(std::int64_t spellId) noexcept;
  [[nodiscard]] static bool isHeavyMissileSpell(std::int64_t spellId) noexcept;
  // The class gate (class ids are hunter class names; older ids are mapped).
  [[nodiscard]] static bool spellVisibleForClassId(std::optional<std::string_view> classId, std::int64_t spellId);
  [[nodiscard]] static bool isMonsterSpell(std::int64_t spellId) noexcept;
  [[nodiscard]] static bool isAlwaysVisible(std::int64_t spellId) noexcept;
  [[nodiscard]] static bool isHidden(std::int64_t spellId) noexcept;
};

// What the access rules need to know of a character.
struct SpellCharacter {
  std::optional<std::string_view> hunterClassId;
  std::int64_t level = 1;
  // Null reads as no skills.
  const SkillLoadout* loadout = nullptr;
  bool consumeSoulFirstVictim = false;
  bool hasCapturedSummon = false;
  std::int64_t floorId = 0;
  // The client's debug switch that opens every catalog spell but the hidden
  // four. The simulation never sets it: its cast gate is the class gate.
  bool enableAllSpells = false;
};

class SpellUnlocks {
 public:
  // The balance row's level when the row names one, else the built-in table's, else 1.
  [[nodiscard]] static std::int64_t unlockLevelFor(std::int64_t spellId);
  [[nodiscard]] static bool isUnlockedAtLevel(const SpellCharacter& character, std::int64_t spellId);
  [[nodiscard]] static bool isVisibleForCharacter(const SpellCharacter& character, std::int64_t spellId);
  [[nodiscard]] static bool isAvailableForCharacter(const SpellCharacter& character, std::int64_t spellId);
  // Display order, presented forms.
  [[nodiscard]] static std::vector<const SpellDef*> visibleForCharacter(const SpellCharacter& character);
  // Before a character exists: class none's spells (or all, with the switch).
  [[nodiscard]] static std::vector<const SpellDef*> visibleFor(bool enableAllSpells = false);
  [[nodiscard]] static bool isBlockedOnFloor(const SpellCharacter& character, std::int64_t spellId) noexcept;
};

class RuneSpells {
 public:
  [[nodiscard]] static std::optional<std::int64_t> spellFor(std::int64_t itemClassId) noexcept;
  [[nodiscard]] static bool isMagicWallRune(std::int64_t itemClassId) noexcept;
  [[nodiscard]] static bool isSpellRune(std::int64_t itemClassId) noexcept;
};

struct ConjureAmmoGrant {
  std::int64_t itemClassId = 0;
  std::int64_t count = 0;
  bool operator==(const ConjureAmmoGrant&) const = default;
};

class ConjureAmmo {
 public:
  [[nodiscard]] static std::optional<ConjureAmmoGrant> grantFor(std::int64_t spellId) noexcept;
};

class NightReignSpellGate {
 public:
  static constexpr std::int64_t kNightReignFloorId = 104;
  [[nodiscard]] static bool isLightSpell(std::int64_t spellId) noexcept;
  [[nodiscard]] static bool blocksLightSpell(std::int64_t floorId, std::int64_t spellId) noexcept;
};

// Spells a skill node teaches need that node; every other spell is learned.
[[nodiscard]] bool skillSpellLearned(std::int64_t spellId, const SkillLoadout* loadout) noexcept;

}  // namespace quill::sim
