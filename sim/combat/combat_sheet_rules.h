#pragma once
// The combat sheet of an actor built from its level, combat skills, hunter
// rank and equipment, and what the actor wears turned into its defence:
// physical armour, elemental armour, and the maximum health and mana gear
// grants. The sheet intent is for the headless test harness only: the world
// simulation facade never routes it, so no client can set its own numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imports/item_kind.h"
#include "imports/weapon_family.h"
#include "sim/combat/combat_sheet_snapshot.h"
#include "sim/items/crafted_item_data.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class HeadlessEventApplier;
struct HeadlessInventoryEntry;
struct ItemBalanceEntry;

class EquippedDefense {
 public:
  [[nodiscard]] static bool isUniqueGear(bool definitionUnique, const std::optional<CraftedItemData>& craft);
  [[nodiscard]] static std::int64_t scaledArmor(const HeadlessInventoryEntry& entry, const ItemBalanceEntry& def);
  // (health bonus, mana bonus) a unique piece grants.
  [[nodiscard]] static std::pair<std::int64_t, std::int64_t> vitalBonusFor(std::int64_t armorValue, ItemKind kind,
                                                                           std::optional<ArmorSubclass> subclass,
                                                                           bool isUnique);
  [[nodiscard]] static std::int64_t maxHpBonusFromGear(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t maxManaBonusFromGear(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t physicalArmor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t lightArmorValue(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t mediumArmorValue(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t elementalResistanceArmor(const HeadlessActor& actor);
  // The armour of every worn piece, each counted once: the physical armour
  // and the light pieces' armour, whoever wears them. The gear panel shows it.
  [[nodiscard]] static std::int64_t wornArmor(const HeadlessActor& actor);

  [[nodiscard]] static std::int64_t gearMaxHp(const HeadlessDungeonState& world, const HeadlessActor& actor);
  static void applyActorMaxManaFromGear(const HeadlessDungeonState& world, HeadlessActor& actor);
  static void raiseActorMaxHpToClassCap(const HeadlessDungeonState& world, HeadlessActor& actor);
  static void refillActorVitalsToClassCap(const HeadlessDungeonState& world, HeadlessActor& actor);
};

class CombatSheetAuthority {
 public:
  [[nodiscard]] static CombatSheetSnapshot rebuild(const HeadlessDungeonState& world, const HeadlessActor& actor);
  // Rebuilds and stores the sheet and refreshes the actor's defence and
  // maximum vitals from it.
  static void applyToActor(HeadlessDungeonState& world, HeadlessActor& actor);
  static void applyToDungeon(HeadlessDungeonState& world, const std::string& actorId);
  // Writes a batch of the world's own events into its records. A quest's
  // reward experience reaches the record only here, after the sheets of the
  // batch were rebuilt, so an actor it lifts a level gets that level's sheet
  // (its life and mana maxima) and the class the level brings at once, as a
  // kill's experience gives them; the class's events are appended to `events`.
  static void applyOwnEvents(HeadlessEventApplier& applier, HeadlessDungeonState& world,
                             std::vector<SimEvent>& events);
  [[nodiscard]] static CombatStateEvent combatStateEventFor(const HeadlessDungeonState& world,
                                                            const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t ringExpMultiplierFor(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t totalDamage(const HeadlessActor& actor, std::int64_t level);
  [[nodiscard]] static std::int64_t equippedWeaponDamage(const HeadlessActor& actor);
  [[nodiscard]] static std::int64_t equippedDamageBonus(const HeadlessActor& actor);
  [[nodiscard]] static WeaponFamily equippedWeaponFamily(const HeadlessActor& actor);
};

class CombatSheetRules {
 public:
  static void setCombatSheet(HeadlessDungeonState& world, const std::string& actorId, CombatSheetSnapshot sheet);
  static void applyTestCombatSheet(HeadlessDungeonState& world, const CombatSheetIntent& intent);
};

}  // namespace quill::sim
