/*
 * Holds the spell definitions and answers lookups about them by id: the definition itself, its
 * damage element, its visual effect kind and whether it is offensive. The hard-coded rows become
 * one base table, and each run of the balance import builds a further complete table from that
 * base and makes it the effective one. Ordinary lookups read the effective table, while the base
 * stays reachable on its own. The tables live in one process-wide object and are never changed or
 * freed while it exists, so pointers handed out earlier keep working but keep their old numbers.
 * Element, effect and display lists are fixed by id and don't depend on the import.
 */
#include "sim/spells/spell_catalog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "imports/catalog_bootstrap.h"
#include "imports/spell_balance.h"
#include "sim/progression/skill_loadout.h"
#include "sim/spells/spell_access.h"

namespace quill::sim {
namespace {

using enum SpellKind;

// clang-format off
// id, name, manaCost, spriteAsset, kind, cooldownSeconds, range, areaRadius, chainJumps, needsTarget,
// speedBonus, buffDurationSeconds, lightRadius, manaPerSecond, manaDrainPercentPerTick; in table order.
const std::vector<SpellDef>& builtInRows() {
  // Values are positional, so a dropped or swapped number silently shifts into a neighbouring
  // field where the types allow it. Row 9008, for example, reads as mana 40, cooldown 4.0, range
  // 7, area radius 4, 4 chain jumps, needs a target. Being a function-local static, the list is
  // built on the first call, whoever makes it.
  static const std::vector<SpellDef> rows = {
    {9001, "Light Healing", 20, "spells/spell_light_healing.png", heal, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9034, "Friend Healing", 80, "spells/spell_friend_healing.png", heal, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9035, "Breath of the Forest", 200, "spells/spell_breath_of_forest.png", heal, 2.0, 7, 0, 0, false, 0, 10.0, 0.0, 0, 0.0},
    {9036, "Wild Growth", 50, "spells/spell_wild_growth.png", attackArea, 80.0, 7, 1, 0, false, 0, 15.0, 0.0, 0, 0.0},
    {9062, "Magic Wall", 50, "spells/spell_magic_wall.png", attackArea, 5.0, 7, 0, 0, false, 0, 15.0, 0.0, 0, 0.0},
    {9037, "Revive", 300, "spells/spell_revive.png", heal, 30.0, 7, 0, 0, false, 0, 10.0, 0.0, 0, 0.0},
    {9038, "Deny Death", 300, "spells/spell_deny_death.png", eot, 120.0, 7, 0, 0, false, 0, 10.0, 0.0, 5, 0.0},
    {9039, "Challenge", 80, "spells/spell_challenge.png", buff, 12.0, 7, 6, 0, false, 0, 5.0, 0.0, 0, 0.0},
    {9040, "Perseverance", 0, "spells/spell_perseverance.png", eot, 15.0, 7, 0, 0, false, 0, 0.0, 0.0, 2, 0.0},
    {9041, "Stone Skin", 100, "spells/spell_stone_skin.png", eot, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9042, "Extraction", 0, "spells/spell_extraction.png", eot, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 4, 0.0},
    {9043, "Great Blood Bath", 40, "spells/spell_great_blood_bath.png", attackArea, 2.0, 7, 3, 0, false, 0, 10.0, 0.0, 0, 0.0},
    {9044, "Blood Missile", 8, "spells/spell_blood_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 10.0, 0.0, 0, 0.0},
    {9045, "Blood Aura", 300, "spells/spell_blood_aura.png", buff, 60.0, 7, 5, 0, false, 0, 20.0, 0.0, 0, 0.0},
    {9046, "Shuriken Throw", 8, "spells/spell_shuriken_throw.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9054, "Double Hit", 0, "spells/spell_double_hit.png", eot, 6.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9048, "Ice Arrow", 30, "spells/spell_ice_arrow.png", attackSingle, 12.0, 7, 0, 0, true, 0, 8.0, 0.0, 0, 0.0},
    {9058, "Rain of Arrows", 40, "spells/spell_rain_of_arrows.png", attackSingle, 8.0, 7, 7, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9049, "Leap", 50, "spells/spell_leap.png", attackSingle, 7.0, 5, 0, 0, true, 0, 3.0, 0.0, 0, 0.0},
    {9050, "Ground Slam", 100, "spells/spell_ground_slam.png", attackArea, 1.0, 0, 2, 0, false, 0, 1.0, 0.0, 0, 0.0},
    {9051, "Enemy Pull", 30, "spells/spell_enemy_pull.png", attackArea, 2.0, 0, 4, 0, false, 0, 3.0, 0.0, 0, 0.0},
    {9052, "Enemy Push", 30, "spells/spell_enemy_push.png", attackArea, 2.0, 0, 4, 0, false, 0, 1.0, 0.0, 0, 0.0},
    {9053, "Conjure Arrows", 50, "spells/spell_conjure_arrows.png", buff, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9070, "Sharp Arrow Cast", 700, "weapons/icons/arrow_air.png", buff, 20.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9072, "Final Trap", 200, "spells/spell_final_trap.png", buff, 30.0, 7, 0, 0, false, 0, 60.0, 0.0, 0, 0.0},
    {9071, "Conjure Magic Wall", 1000, "runes/rune_magic_wall.png", buff, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9059, "Conjure Summon", 5, "spells/spell_mana_drain_effect.png", buff, 60.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9002, "Heavy Magic Missile", 8, "spells/spell_heavy_magic_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9014, "Heavy Fire Missile", 8, "spells/spell_heavy_fire_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9015, "Heavy Ice Missile", 8, "spells/spell_heavy_ice_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9016, "Heavy Earth Missile", 8, "spells/spell_heavy_earth_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9017, "Heavy Blood Missile", 8, "spells/spell_heavy_blood_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9018, "Heavy Death Missile", 8, "spells/spell_heavy_death_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9019, "Heavy Stone Missile", 8, "spells/spell_heavy_stone_missile.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9003, "Great Fireball", 40, "spells/spell_great_fireball.png", attackArea, 2.0, 7, 3, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9020, "Great Iceball", 40, "spells/spell_great_iceball.png", attackArea, 2.0, 7, 3, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9021, "Great Thunderball", 40, "spells/spell_great_thunderball.png", attackArea, 4.0, 7, 3, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9022, "Great Earthball", 40, "spells/spell_great_earthball.png", attackArea, 2.0, 7, 3, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9023, "Great Bloodball", 40, "spells/spell_great_bloodball.png", attackArea, 2.0, 7, 3, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9024, "Great Deathball", 40, "spells/spell_great_deathball.png", attackArea, 2.0, 7, 3, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9025, "Great Stoneball", 40, "spells/spell_great_stoneball.png", attackArea, 2.0, 7, 3, 0, false, 0, 0.5, 0.0, 0, 0.0},
    {9004, "Sudden Death", 80, "spells/spell_sudden_death.png", attackSingle, 2.0, 7, 0, 0, true, 0, 0.0, 0.0, 0, 0.0},
    {9026, "Death Wave", 3, "spells/spell_death_wave.png", attackArea, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9028, "Ice Wave", 3, "spells/spell_ice_wave.png", attackArea, 4.0, 7, 0, 0, false, 0, 3.0, 0.0, 0, 0.0},
    {9029, "Flash Wave", 3, "spells/spell_flash_wave.png", attackArea, 26.0, 7, 0, 0, false, 0, 2.0, 0.0, 0, 0.0},
    {9030, "Inferno", 3, "spells/spell_inferno.png", attackArea, 4.0, 7, 0, 0, false, 0, 1.0, 0.0, 0, 0.0},
    {9055, "Scorching Earth", 150, "spells/spell_scorching_earth.png", attackArea, 10.0, 7, 4, 0, false, 0, 10.0, 0.0, 0, 0.0},
    {9069, "Fire Pillar", 70, "spells/spell_fire_pillar.png", attackArea, 10.0, 7, 2, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9061, "Frozen Ground", 150, "spells/spell_frozen_ground.png", attackArea, 10.0, 7, 8, 0, false, 0, 10.0, 0.0, 0, 0.0},
    {9056, "Mana Drain", 150, "spells/spell_mana_drain_icon.png", attackArea, 6.0, 7, 4, 0, false, 0, 10.0, 0.0, 0, 0.0},
    {9057, "Dragon Breath", 0, "spells/spell_inferno.png", attackArea, 0.0, 12, 12, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9063, "Ice Cone", 0, "spells/spell_inferno.png", attackArea, 0.0, 12, 12, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9064, "Earth Cone", 0, "spells/spell_inferno.png", attackArea, 0.0, 12, 12, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9065, "Lightning Cone", 0, "spells/spell_inferno.png", attackArea, 0.0, 12, 12, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9066, "Blood Cone", 0, "spells/spell_inferno.png", attackArea, 0.0, 12, 12, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9067, "Death Cone", 0, "spells/spell_inferno.png", attackArea, 0.0, 12, 12, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9068, "Physical Cone", 0, "spells/spell_inferno.png", attackArea, 0.0, 12, 12, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9031, "Magic Shield", 100, "spells/spell_magic_shield.png", eot, 2.0, 7, 0, 0, false, 0, 0.0, 0.0, 2, 0.0},
    {9032, "Night Dash", 100, "spells/spell_night_dash.png", buff, 12.0, 7, 0, 0, false, 0, 3.0, 0.0, 0, 0.0},
    {9033, "Stalk", 50, "spells/spell_stalk.png", eot, 16.0, 7, 0, 0, false, 0, 0.0, 0.0, 5, 0.0},
    {9005, "Haste", 5, "spells/spell_haste.png", eot, 5.0, 7, 0, 0, false, 30, 0.0, 0.0, 5, 0.0},
    {9006, "Strong Haste", 10, "spells/spell_strong_haste.png", eot, 1.0, 7, 0, 0, false, 50, 0.0, 0.0, 50, 0.0},
    {9007, "Weak Light", 25, "spells/spell_great_light.png", buff, 2.0, 7, 0, 0, false, 0, 180.0, 5.5, 0, 0.0},
    {9047, "Great Light", 40, "spells/spell_great_light.png", buff, 2.0, 7, 0, 0, false, 0, 300.0, 9.0, 0, 0.0},
    {9008, "Chain Lightning", 40, "spells/spell_chain_lightning.png", attackChain, 4.0, 7, 4, 4, true, 0, 0.0, 0.0, 0, 0.0},
    {9009, "Lightning", 35, "spells/spell_lightning.png", attackSingle, 12.0, 7, 0, 0, true, 0, 2.0, 0.0, 0, 0.0},
    {9010, "Life Drain", 5, "spells/spell_life_drain.png", channel, 2.0, 7, 0, 0, true, 0, 10.0, 0.0, 0, 0.0},
    {9060, "Consume Soul", 5, "spells/spell_consume_soul.png", channel, 14.0, 4, 0, 0, true, 0, 0.0, 0.0, 5, 0.0},
    {9011, "Force of Nature", 20, "spells/spell_force_of_nature.png", attackArea, 15.0, 7, 3, 0, false, 0, 0.0, 0.0, 0, 0.0},
    {9012, "Hailstorm", 25, "spells/spell_hailstorm.png", attackArea, 10.0, 7, 4, 0, false, 0, 6.0, 0.0, 0, 0.0},
    {9013, "Rock Throw", 12, "spells/spell_rock_throw.png", attackSingle, 9.0, 7, 0, 0, true, 0, 2.0, 0.0, 0, 0.0},
  };
  return rows;
}
// clang-format on

const std::vector<std::int64_t> kDisplayOrder = {
    9001, 9034, 9035, 9036, 9062, 9071, 9037, 9038, 9039, 9040, 9041, 9042, 9043, 9044, 9045, 9046,
    9054, 9048, 9058, 9049, 9050, 9051, 9052, 9053, 9070, 9072, 9059, 9007, 9047, 9005, 9006, 9032,
    9033, 9002, 9014, 9015, 9016, 9017, 9018, 9019, 9003, 9020, 9021, 9022, 9023, 9024, 9025, 9011,
    9012, 9004, 9026, 9028, 9029, 9030, 9055, 9069, 9061, 9056, 9031, 9008, 9009, 9013, 9010, 9060};

// One complete, self-contained set of definitions. Lookups return addresses inside rows, so the
// vector must not grow or be reordered after construction; the catalog holds its tables as const
// for that reason.
struct Table {
  std::vector<SpellDef> rows;  // table order
  // Maps a spell id to its position in rows.
  std::unordered_map<std::int64_t, std::size_t> index;
  // Presentation variants of the magic shield row. They keep that row's id, so find never returns
  // them; only presentedFor hands them out.
  SpellDef iceShield;
  SpellDef barkSkin;

  // Takes the rows by value, so the table owns its copy. The index has to be filled before the
  // shield lookup below.
  explicit Table(std::vector<SpellDef> r) : rows(std::move(r)) {
    // emplace leaves an existing key alone, so with a duplicate id the first row would win.
    for (std::size_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].id, i);
    // at throws std::out_of_range if the shield row is missing, so each row set must contain it.
    // Copying from this table's own row gives the variants the same balanced cost and cooldown as
    // the shield they stand for.
    const SpellDef& shield = rows[index.at(spell_ids::magicShield)];
    iceShield = shield.copyWith({.name = "Ice Shield", .spriteAsset = "spells/spell_ice_shield.png"});
    barkSkin = shield.copyWith({.name = "Tree Bark Skin", .spriteAsset = "spells/spell_tree_bark_skin.png"});
  }
  // Returns null for an unknown id. The pointer stays valid as long as the table does.
  [[nodiscard]] const SpellDef* find(std::int64_t id) const {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : &rows[it->second];
  }
};

// Owner of all tables. Member order matters: effective is initialised from builtIn, so builtIn has
// to be declared first.
struct Catalog {
  std::unique_ptr<const Table> builtIn = std::make_unique<const Table>(builtInRows());
  // Non-owning; points at builtIn until the first import, then at the newest overlay.
  const Table* effective = builtIn.get();
  // Every table ever made effective stays alive, so a definition pointer a
  // caller holds never dangles; the balance is applied a handful of times.
  std::vector<std::unique_ptr<const Table>> overlays;
};

Catalog& catalog() {
  // Built on first use, which also copies the hard-coded rows into the base table. Addresses in
  // builtInRows() therefore differ from the ones lookups return.
  static Catalog c;
  return c;
}

struct ElementIds {
  DamageElement element;
  std::vector<std::int64_t> ids;
};

// Spells grouped by damage element. An id absent here, such as 9036, has no element, which also
// keeps it from counting as an area ball. Each id should be listed once, because the lookup stops
// at the first match.
const std::vector<ElementIds>& damageElementTable() {
  static const std::vector<ElementIds> t = {
      {DamageElement::lightning, {9002, 9008, 9009, 9021, 9029, 9065}},
      {DamageElement::fire, {9003, 9014, 9030, 9055, 9057, 9069}},
      {DamageElement::ice, {9012, 9015, 9020, 9028, 9061, 9063}},
      {DamageElement::earth, {9011, 9013, 9016, 9019, 9022, 9064}},
      {DamageElement::blood, {9010, 9017, 9023, 9043, 9044, 9066}},
      {DamageElement::death, {9004, 9018, 9024, 9026, 9056, 9067, 9060}},
      {DamageElement::physical, {9025, 9050, 9068}},
  };
  return t;
}

// Merges one balance entry over a base row. A field is taken only when the entry names it, so a
// named zero does override and an unnamed field keeps the base value. An entry for 9001 that names
// just a mana cost of 25 changes 20 to 25 and leaves the cooldown at 2.0. Id, name, sprite, kind
// and target flag can't be changed this way.
SpellDef overlaid(const SpellDef& base, const SpellBalanceEntry& e) {
  using K = SpellBalanceEntry;
  SpellDef d = base;
  if (e.names(K::kManaCost)) d.manaCost = e.manaCost;
  if (e.names(K::kCooldownSeconds)) d.cooldownSeconds = e.cooldownSeconds;
  if (e.names(K::kRange)) d.range = e.range;
  if (e.names(K::kAreaRadius)) d.areaRadius = e.areaRadius;
  if (e.names(K::kChainJumps)) d.chainJumps = e.chainJumps;
  if (e.names(K::kSpeedBonus)) d.speedBonus = e.speedBonus;
  if (e.names(K::kBuffDurationSeconds)) d.buffDurationSeconds = e.buffDurationSeconds;
  if (e.names(K::kLightRadius)) d.lightRadius = e.lightRadius;
  if (e.names(K::kManaPerSecond)) d.manaPerSecond = e.manaPerSecond;
  if (e.names(K::kManaDrainPercentPerTick)) d.manaDrainPercentPerTick = e.manaDrainPercentPerTick;
  return d;
}

}  // namespace

// Returns a changed copy and leaves this definition untouched. The tests ask whether a change is
// present, not whether it is non-zero, so a value can be set to 0. Id, kind and needsTarget always
// carry over.
SpellDef SpellDef::copyWith(const SpellDefChanges& c) const {
  SpellDef d = *this;
  if (c.name) d.name = *c.name;
  if (c.manaCost) d.manaCost = *c.manaCost;
  if (c.spriteAsset) d.spriteAsset = *c.spriteAsset;
  if (c.cooldownSeconds) d.cooldownSeconds = *c.cooldownSeconds;
  if (c.range) d.range = *c.range;
  if (c.areaRadius) d.areaRadius = *c.areaRadius;
  if (c.chainJumps) d.chainJumps = *c.chainJumps;
  if (c.speedBonus) d.speedBonus = *c.speedBonus;
  if (c.buffDurationSeconds) d.buffDurationSeconds = *c.buffDurationSeconds;
  if (c.lightRadius) d.lightRadius = *c.lightRadius;
  if (c.manaPerSecond) d.manaPerSecond = *c.manaPerSecond;
  if (c.manaDrainPercentPerTick) d.manaDrainPercentPerTick = *c.manaDrainPercentPerTick;
  return d;
}

// Builds a new table and switches lookups to it. Every base row is carried over in order, with or
// without an entry, so the set of ids stays the same across imports.
void Spells::applyBalanceImports() {
  Catalog& c = catalog();
  std::vector<SpellDef> rows;
  rows.reserve(c.builtIn->rows.size());
  // Starts from the built-in rows, not the effective ones, so repeated imports don't pile up. If
  // one import raises a cost from 20 to 25 and the next has no entry for that spell, the cost
  // returns to 20.
  for (const SpellDef& base : c.builtIn->rows) {
    const SpellBalanceEntry* entry = SpellBalanceData::entryFor(base.id);
    rows.push_back(entry == nullptr ? base : overlaid(base, *entry));
  }
  // The table is stored before effective moves to it. Growing the vector moves only the owning
  // pointers, so the tables themselves, and addresses into them, stay put.
  c.overlays.push_back(std::make_unique<const Table>(std::move(rows)));
  c.effective = c.overlays.back().get();
}

// Registers the rebuild as a callback and also runs it once, so the current balance data applies
// without waiting for that callback.
void Spells::installBalanceOverlay() {
  CatalogBootstrap::setSpellTableRebuild(&Spells::applyBalanceImports);
  applyBalanceImports();
}

// Definitions in display order, taken from the table effective at the time of the call; a list
// kept across an import still shows the older numbers. The seven cone spells (9057 and 9063 to
// 9068) have rows but are left out of this order. An id added to the display order without a row
// would abort here.
std::vector<const SpellDef*> Spells::all() {
  std::vector<const SpellDef*> out;
  out.reserve(kDisplayOrder.size());
  for (const std::int64_t id : kDisplayOrder) out.push_back(&spell(id));
  return out;
}

// Ids in row order, cones included. Caching them once is enough because imports neither add,
// remove nor reorder rows.
const std::vector<std::int64_t>& Spells::tableOrder() {
  static const std::vector<std::int64_t> ids = [] {
    std::vector<std::int64_t> v;
    for (const SpellDef& d : builtInRows()) v.push_back(d.id);
    return v;
  }();
  return ids;
}

// Current definition, or null for an unknown id. Call again after an import to see new numbers.
const SpellDef* Spells::def(std::int64_t spellId) {
  return catalog().effective->find(spellId);
}

// Definition before any balance change, or null. Until the first import it is the same pointer
// that def returns.
const SpellDef* Spells::builtIn(std::int64_t spellId) {
  return catalog().builtIn->find(spellId);
}

// For ids that must exist; use def when the id may be unknown, since a miss here ends the process.
const SpellDef& Spells::spell(std::int64_t spellId) {
  const SpellDef* d = def(spellId);
  if (d == nullptr) std::abort();  // only fixed ids and display-order ids come here
  return *d;
}

// Linear search by id; empty when the spell is in no element group.
std::optional<DamageElement> Spells::elementForSpell(std::int64_t spellId) noexcept {
  for (const ElementIds& row : damageElementTable()) {
    for (const std::int64_t id : row.ids) {
      if (id == spellId) return row.element;
    }
  }
  return std::nullopt;
}

// A ball is an area attack with an element that isn't on the exclusion list. 9003 passes all three
// tests; 9036 fails for lack of an element, and 9028 because it is listed. A new elemental area
// spell therefore counts as a ball unless its id is added to the list, and the array size must
// grow with it.
bool Spells::isAreaBall(std::int64_t spellId) {
  static constexpr std::array<std::int64_t, 18> kNotBalls = {9011, 9012, 9026, 9028, 9029, 9030, 9050, 9055, 9056,
                                                             9057, 9061, 9063, 9064, 9065, 9066, 9067, 9068, 9069};
  const SpellDef* d = def(spellId);
  if (d == nullptr || d->kind != attackArea || !elementForSpell(spellId)) return false;
  return std::find(kNotBalls.begin(), kNotBalls.end(), spellId) == kNotBalls.end();
}

// Picks the effect name by id, and the order of the tests matters. Area balls are settled first,
// so a switch case for one would never be reached. 9018 is tested ahead of the general heavy
// missile check so that it gets its own name. The views point at string literals and stay valid;
// an id that matches nothing gives an empty result.
std::optional<std::string_view> Spells::authoritativeSpellVfxKind(std::int64_t spellId) {
  if (isAreaBall(spellId)) return "area_ball";
  if (spellId == 9018) return "heavy_death_missile";
  if (SpellAccess::isHeavyMissileSpell(spellId)) return "heavy_missile";
  switch (spellId) {
    case 9001:
    case 9005:
    case 9006:
    case 9031:
    case 9032:
    case 9033:
    case 9038:
    case 9039:
    case 9040:
    case 9041:
    case 9042:
    case 9045:
    case 9054:
      return "buff";
    case 9004:
      return "sudden_death";
    case 9008:
      return "chain_lightning";
    case 9009:
      return "lightning";
    case 9010:
      return "life_drain";
    case 9011:
      return "force_of_nature";
    case 9012:
      return "hailstorm";
    case 9013:
      return "rock_throw";
    case 9026:
      return "death_wave";
    case 9028:
      return "ice_wave";
    case 9029:
      return "flash_wave";
    case 9030:
      return "inferno_wave";
    case 9044:
      return "blood_missile";
    case 9046:
      return "shuriken";
    case 9048:
      return "achilles_heel";
    case 9049:
      return "leap";
    case 9050:
      return "ground_slam";
    case 9051:
      return "enemy_pull";
    case 9052:
      return "enemy_push";
    case 9058:
      return "rain_of_arrows";
    default:
      return std::nullopt;
  }
}

// Decided by kind alone, so area spells without an element, such as 9062, count as offensive too.
// Heal, buff and eot spells don't.
bool Spells::isOffensive(const SpellDef& d) noexcept {
  return d.kind == attackSingle || d.kind == attackArea || d.kind == attackChain || d.kind == channel;
}

// Swaps the magic shield for the variant the loadout selects and returns anything else unchanged.
// The result may be a reference to d itself, so d must outlive its use.
const SpellDef& Spells::presentedFor(const SkillLoadout* loadout, const SpellDef& d) {
  if (d.id != spell_ids::magicShield || loadout == nullptr) return d;
  // The variants of the table the definition came from, so the numbers agree.
  const Catalog& c = catalog();
  const Table* owner = c.effective;
  // Ownership is found by comparing addresses, since every table has a row with this id. A pointer
  // kept from before an import that cut the shield's cost from 100 to 80 thus gets a variant that
  // still costs 100.
  if (owner->find(d.id) != &d) {
    // Stays null when d is a caller's own copy or already a variant, as neither address lies in a
    // table's rows. The effective table's variants are used then.
    owner = nullptr;
    if (c.builtIn->find(d.id) == &d) owner = c.builtIn.get();
    for (const auto& t : c.overlays) {
      if (t->find(d.id) == &d) owner = t.get();
    }
  }
  // Ice shield takes precedence when both are set.
  if (loadout->iceShield()) return owner != nullptr ? owner->iceShield : c.effective->iceShield;
  if (loadout->barkSkin()) return owner != nullptr ? owner->barkSkin : c.effective->barkSkin;
  return d;
}

}  // namespace quill::sim
