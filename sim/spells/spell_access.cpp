/*
 * Decides which spells a character sees and may use by running id tables through a class gate, a
 * level gate and a skill check. A spell's element names a combat skill, and a class that favours
 * the skill sees the spell, unless a case for that spell id decides first. SpellUnlocks puts the
 * debug switch ahead of the gates and lets a balance row's level win over the built-in one. Small
 * id maps for runes, conjured ammunition and light spells stand beside this. The code holds no
 * mutable state of its own, so its calls need no order.
 */
#include "sim/spells/spell_access.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "imports/spell_balance.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/spells/spell_catalog.h"

namespace quill::sim {

namespace {

struct ElementSpells {
  std::string_view element;
  std::array<std::int64_t, 6> spellIds;
  // How many of the six slots are in use. The physical row fills three and leaves the rest zero,
  // so a search past the count would report physical for spell id 0.
  std::size_t count;
};

// Consume Soul (9060) is left out on purpose, although the client's damage
// element table lists it as death: here it reads as physical.
constexpr std::array<ElementSpells, 7> kElementTable = {{
    {"lightning", {9002, 9008, 9009, 9021, 9029, 9065}, 6},
    {"fire", {9003, 9014, 9030, 9055, 9057, 9069}, 6},
    {"ice", {9012, 9015, 9020, 9028, 9061, 9063}, 6},
    {"earth", {9011, 9013, 9016, 9019, 9022, 9064}, 6},
    {"blood", {9010, 9017, 9023, 9043, 9044, 9066}, 6},
    {"death", {9004, 9018, 9024, 9026, 9056, 9067}, 6},
    {"physical", {9025, 9050, 9068}, 3},
}};

bool in(std::int64_t id, std::initializer_list<std::int64_t> ids) noexcept {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The list only refers to its ids: copying a row does not copy them, and they live as long as the
// static table they are written in.
struct UnlockRow {
  std::int64_t level;
  std::initializer_list<std::int64_t> ids;
};

const std::array<UnlockRow, 11>& unlockTable() {
  // Built on the first call and shared by later ones. The lookup stops at the first row holding an
  // id, so an id listed under both 5 and 10 would open at 5.
  static const std::array<UnlockRow, 11> t = {{
      {1, {9001, 9007}},
      {3, {9059, 9060}},
      {5, {9002, 9005, 9010, 9012, 9013, 9014, 9015, 9016, 9017, 9018, 9019, 9032, 9033,
           9039, 9040, 9042, 9044, 9046, 9048, 9049, 9050, 9051, 9052, 9053, 9054}},
      {8, {9028, 9030, 9055, 9061, 9069}},
      {10, {9003, 9009, 9020, 9021, 9022, 9023, 9024, 9025, 9031, 9034, 9036, 9041, 9043, 9047, 9056, 9058}},
      {15, {9004, 9006, 9008, 9035, 9062}},
      {20, {9072}},
      {25, {9037}},
      {30, {9011, 9038, 9045, 9071}},
      {50, {9026, 9029}},
      {80, {9070}},
  }};
  return t;
}

// The combat skill an element name trains.
std::string_view combatSkillForElement(std::string_view element) noexcept {
  // Physical trains earth, so in the class gate it counts for natureMage.
  if (element == "physical") return "earth";
  if (element == "fire" || element == "ice" || element == "death" || element == "earth" || element == "lightning" ||
      element == "blood") {
    return element;
  }
  // Empty means no skill; favours turns it away before comparing.
  return {};
}

bool favours(std::string_view classId, std::string_view skill) noexcept {
  if (skill.empty()) return false;
  // The vampire favours several skills, which the table below, with one skill per class, cannot
  // express.
  if (classId == "vampire") {
    return skill == "blood" || skill == "bareHanded" || skill == "dagger" || skill == "sword" ||
           skill == "axe" || skill == "club";
  }
  constexpr std::pair<std::string_view, std::string_view> kFavoured[] = {
      {"fireMage", "fire"},     {"iceMage", "ice"},       {"deathMage", "death"},   {"natureMage", "earth"},
      {"energyMage", "lightning"}, {"archer", "distance"}, {"brawler", "bareHanded"}, {"stalker", "dagger"},
      {"swordsman", "sword"},   {"axeman", "axe"},        {"necromancer", "death"},
  };
  for (const auto& [cls, s] : kFavoured) {
    // A class has one row, so the first match decides, also when the answer is no. Two classes may
    // share a skill: death stands for both deathMage and necromancer.
    if (cls == classId) return s == skill;
  }
  return false;
}

bool isPureMageId(std::string_view id) noexcept {
  return id == "fireMage" || id == "iceMage" || id == "deathMage" || id == "natureMage" || id == "energyMage";
}

bool isKnownClassOtherThanNone(std::string_view id) {
  const HunterClass c = hunterClassFromId(id);
  return c != HunterClass::none;
}

}  // namespace

std::optional<std::string_view> SpellAccess::elementForSpell(std::int64_t spellId) noexcept {
  for (const auto& row : kElementTable) {
    for (std::size_t i = 0; i < row.count; ++i) {
      if (row.spellIds[i] == spellId) return row.element;
    }
  }
  return std::nullopt;
}

std::string_view SpellAccess::elementForSpellId(std::int64_t spellId) noexcept {
  // Spell 9001 is in no row, so it reads as physical here but as none in elementForSpell. The
  // class gate uses the latter, so a missing spell is not taken for a physical one.
  return elementForSpell(spellId).value_or("physical");
}

bool SpellAccess::isHeavyMissileSpell(std::int64_t spellId) noexcept {
  return in(spellId, {9002, 9014, 9015, 9016, 9017, 9018, 9019});
}

bool SpellAccess::isMonsterSpell(std::int64_t spellId) noexcept {
  // Both ends of the range are included. These spells have elements too, so without this test the
  // class gate would show 9063 to iceMage.
  return spellId == 9057 || (spellId >= 9063 && spellId <= 9068);
}
bool SpellAccess::isAlwaysVisible(std::int64_t spellId) noexcept { return in(spellId, {9001, 9007, 9047}); }
bool SpellAccess::isHidden(std::int64_t spellId) noexcept { return in(spellId, {9039, 9041, 9019, 9025}); }

// The order of the first tests matters: monster spells are refused outright, always visible ones
// pass even without a class, and hidden ones fail whatever the class is.
bool SpellAccess::spellVisibleForClassId(std::optional<std::string_view> classId, std::int64_t spellId) {
  if (isMonsterSpell(spellId)) return false;
  if (isAlwaysVisible(spellId)) return true;
  if (isHidden(spellId)) return false;
  if (!classId || classId->empty() || *classId == "none") return false;
  // The id goes to a class and back, so that an older name compares equal to the current one
  // below. A name that maps to none keeps its text. The view taken of this string must not outlive
  // it.
  std::string canonical(*classId);
  if (const HunterClass c = hunterClassFromId(*classId); c != HunterClass::none) {
    canonical = std::string(hunterClassId(c));
  }
  const std::string_view id = canonical;
  const HunterClass cls = hunterClassFromId(id);
  switch (spellId) {
    case 9005: return isKnownClassOtherThanNone(id);
    case 9006: return isPureMageId(id) || id == "necromancer" || id == "vampire";
    case 9031: return isPureMageId(id);
    case 9032: case 9033: case 9046: case 9054: return id == "stalker";
    case 9034: case 9035: case 9036: case 9037: return id == "natureMage";
    case 9038: case 9056: case 9059: case 9060: return id == "necromancer";
    case 9040: return hunterClassCanUseGroundSlam(cls);
    case 9042: case 9043: case 9044: case 9045: return id == "vampire";
    case 9048: case 9052: case 9053: case 9058: case 9070: return id == "archer";
    case 9049: case 9050: return cls == HunterClass::brawler || cls == HunterClass::swordsman || cls == HunterClass::axeman;
    case 9051: return hunterClassCanUseEnemyPull(cls);
    case 9055: case 9069: return id == "fireMage";
    case 9061: return id == "iceMage";
    case 9062: case 9071: return id == "deathMage";
    case 9072: return id == "archer" || id == "stalker";
    // The element rule would give this death spell to the necromancer. Only that class is refused
    // here; deathMage leaves the switch and passes by the element rule.
    case 9026:
      if (id == "necromancer") return false;
      break;
    default: break;
  }
  const auto element = elementForSpell(spellId);
  // A spell with neither a case above nor an element is seen by no class.
  if (!element) return false;
  return favours(id, combatSkillForElement(*element));
}

bool skillSpellLearned(std::int64_t spellId, const SkillLoadout* loadout) noexcept {
  return SkillSpellMods::spellLearned(spellId, loadout);
}

std::int64_t SpellUnlocks::unlockLevelFor(std::int64_t spellId) {
  // A row that leaves the level out keeps the built-in one, not the reader's 1.
  if (const SpellBalanceEntry* e = SpellBalanceData::entryFor(spellId);
      e != nullptr && e->names(SpellBalanceEntry::kUnlockLevel)) {
    return e->unlockLevel;
  }
  for (const UnlockRow& row : unlockTable()) {
    if (in(spellId, row.ids)) return row.level;
  }
  return 1;
}

namespace {
bool openedByAllSpells(const SpellCharacter& c, std::int64_t spellId) {
  // This also passes over the monster spell rule, since only the catalog and the hidden ids are
  // asked.
  return c.enableAllSpells && Spells::def(spellId) != nullptr && !SpellAccess::isHidden(spellId);
}
}  // namespace

bool SpellUnlocks::isUnlockedAtLevel(const SpellCharacter& c, std::int64_t spellId) {
  if (openedByAllSpells(c, spellId)) return true;
  // With the built-in level, 9070 fails at level 79 and goes on to the skill check at 80.
  if (c.level < unlockLevelFor(spellId)) return false;
  return skillSpellLearned(spellId, c.loadout);
}

bool SpellUnlocks::isVisibleForCharacter(const SpellCharacter& c, std::int64_t spellId) {
  if (openedByAllSpells(c, spellId)) return true;
  // Both conditions must hold, and the class gate still applies after them.
  if (spellId == spell_ids::conjureSummon && !(c.consumeSoulFirstVictim && c.hasCapturedSummon)) return false;
  return SpellAccess::spellVisibleForClassId(c.hunterClassId, spellId);
}

bool SpellUnlocks::isAvailableForCharacter(const SpellCharacter& c, std::int64_t spellId) {
  // The floor is not asked here; isBlockedOnFloor is a separate question.
  return isVisibleForCharacter(c, spellId) && isUnlockedAtLevel(c, spellId);
}

std::vector<const SpellDef*> SpellUnlocks::visibleForCharacter(const SpellCharacter& c) {
  std::vector<const SpellDef*> out;
  for (const SpellDef* d : Spells::all()) {
    // Both gates are asked with the catalog id; only the pointer handed out is to the presented
    // form.
    if (isVisibleForCharacter(c, d->id) && isUnlockedAtLevel(c, d->id)) {
      out.push_back(&Spells::presentedFor(c.loadout, *d));
    }
  }
  return out;
}

std::vector<const SpellDef*> SpellUnlocks::visibleFor(bool enableAllSpells) {
  std::vector<const SpellDef*> out;
  const SpellCharacter nobody{.enableAllSpells = enableAllSpells};
  for (const SpellDef* d : Spells::all()) {
    // No level is checked: 9047 is listed although the built-in table opens it at 10.
    if (openedByAllSpells(nobody, d->id) || SpellAccess::spellVisibleForClassId("none", d->id)) out.push_back(d);
  }
  return out;
}

bool SpellUnlocks::isBlockedOnFloor(const SpellCharacter& c, std::int64_t spellId) noexcept {
  return NightReignSpellGate::blocksLightSpell(c.floorId, spellId);
}

std::optional<std::int64_t> RuneSpells::spellFor(std::int64_t itemClassId) noexcept {
  if (itemClassId == 8607) return spell_ids::magicWall;
  return std::nullopt;
}
bool RuneSpells::isMagicWallRune(std::int64_t itemClassId) noexcept {
  // An item without a spell gives an empty optional, which equals no spell id.
  return spellFor(itemClassId) == spell_ids::magicWall;
}
bool RuneSpells::isSpellRune(std::int64_t itemClassId) noexcept { return spellFor(itemClassId).has_value(); }

std::optional<ConjureAmmoGrant> ConjureAmmo::grantFor(std::int64_t spellId) noexcept {
  switch (spellId) {
    case 9053: return ConjureAmmoGrant{436, 30};
    case 9070: return ConjureAmmoGrant{9324, 30};
    // The granted item is the one RuneSpells::spellFor turns into the magic wall spell.
    case 9071: return ConjureAmmoGrant{8607, 1};
    default: return std::nullopt;
  }
}

bool NightReignSpellGate::isLightSpell(std::int64_t spellId) noexcept { return spellId == 9007 || spellId == 9047; }
bool NightReignSpellGate::blocksLightSpell(std::int64_t floorId, std::int64_t spellId) noexcept {
  return floorId == kNightReignFloorId && isLightSpell(spellId);
}

}  // namespace quill::sim
