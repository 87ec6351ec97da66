#include "components/game/character_panel/character_sheet_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "client/core/compact_number.h"
#include "components/game/character_panel/skill_tree_model.h"
#include "components/game/creatures/reputation_nameplate.h"
#include "imports/item_balance.h"
#include "imports/item_display.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/core/numbers.h"
#include "sim/forge/forge_codex.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/reputation.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_log.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

constexpr std::uint32_t kPhysicalArgb = 0xFFD32F45;

struct ElementSkill {
  sim::DamageElement element;
  sim::CombatSkill skill;
};
constexpr std::array<ElementSkill, 6> kElements{{{sim::DamageElement::blood, sim::CombatSkill::blood},
                                                 {sim::DamageElement::fire, sim::CombatSkill::fire},
                                                 {sim::DamageElement::ice, sim::CombatSkill::ice},
                                                 {sim::DamageElement::lightning, sim::CombatSkill::lightning},
                                                 {sim::DamageElement::earth, sim::CombatSkill::earth},
                                                 {sim::DamageElement::death, sim::CombatSkill::death}}};
constexpr std::array kWeaponSkills{sim::CombatSkill::bareHanded, sim::CombatSkill::dagger, sim::CombatSkill::sword,
                                   sim::CombatSkill::axe,        sim::CombatSkill::club,   sim::CombatSkill::distance};

std::string capitalised(std::string_view name) {
  std::string out(name);
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

double resistanceOf(const sim::CreatureResistanceSheet& r, sim::DamageElement e) {
  switch (e) {
    case sim::DamageElement::blood:
      return r.bloodResistancePercent;
    case sim::DamageElement::fire:
      return r.fireResistancePercent;
    case sim::DamageElement::ice:
      return r.iceResistancePercent;
    case sim::DamageElement::lightning:
      return r.lightningResistancePercent;
    case sim::DamageElement::earth:
      return r.earthResistancePercent;
    case sim::DamageElement::death:
      return r.deathResistancePercent;
    case sim::DamageElement::physical:
      return r.physicalDefensePercent;
  }
  return 0;
}

}  // namespace

std::string formatSheetPercent(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<std::int64_t>(value));
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::vector<double> statTileWidths(std::size_t count, double maxWidth) {
  const std::size_t columns = std::isnan(maxWidth) || maxWidth >= 420 ? 3 : 2;
  const std::size_t rest = count % columns;
  std::vector<double> widths;
  widths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t c = rest != 0 && i >= count - rest ? rest : columns;
    widths.push_back((maxWidth - static_cast<double>(c - 1) * 8) / static_cast<double>(c));
  }
  return widths;
}

std::optional<sim::CombatSkill> weaponSkillShownFor(sim::WeaponFamily family) {
  using F = sim::WeaponFamily;
  switch (family) {
    case F::bareHanded:
      return sim::CombatSkill::bareHanded;
    case F::dagger:
      return sim::CombatSkill::dagger;
    case F::sword:
    case F::sword2h:
      return sim::CombatSkill::sword;
    case F::axe:
    case F::axe2h:
      return sim::CombatSkill::axe;
    case F::club:
    case F::staff:
      return sim::CombatSkill::club;
    case F::distance:
      return sim::CombatSkill::distance;
    case F::wand:
      return std::nullopt;
  }
  return std::nullopt;
}

double proficiencyProgress(const sim::ElementProgression& progression, sim::CombatSkill skill) {
  const std::int64_t level = std::max<std::int64_t>(progression.levelOf(skill), 0);
  const double over = static_cast<double>(std::max<std::int64_t>(level - 20, 0));
  const double step = level < 20 ? 175000.0 : 175000.0 + 1480.0 * over * over;
  return std::clamp(static_cast<double>(progression.xpIntoLevelOf(skill)) / step, 0.0, 1.0);
}

std::uint32_t elementArgb(sim::DamageElement element) {
  switch (element) {
    case sim::DamageElement::physical:
      return kPhysicalArgb;
    case sim::DamageElement::blood:
      return 0xFFFF1744;
    case sim::DamageElement::fire:
      return 0xFFFF6A20;
    case sim::DamageElement::ice:
      return 0xFF7AD8FF;
    case sim::DamageElement::lightning:
      return 0xFFFFE066;
    case sim::DamageElement::earth:
      return 0xFFA8D060;
    case sim::DamageElement::death:
      return 0xFFB0006A;
  }
  return kPhysicalArgb;
}

std::optional<OffenseCard> offenseCardOf(const sim::ElementProgression& progression, sim::WeaponFamily family,
                                         std::optional<sim::DamageElement> attackElement) {
  OffenseCard card;
  const std::optional<sim::CombatSkill> shown = weaponSkillShownFor(family);
  for (const sim::CombatSkill skill : kWeaponSkills) {
    const std::int64_t rating = sim::saturatingMul(sim::ElementProgression::levelFromXp(progression.xpOf(skill)), 5);
    if (rating <= 0 && skill != shown) continue;
    card.weaponRows.push_back(
        {std::string(sim::combatSkillLabel(skill)), rating, proficiencyProgress(progression, skill), kPhysicalArgb});
  }
  for (const ElementSkill& e : kElements) {
    const std::int64_t rating = sim::saturatingMul(progression.levelOf(e.skill), 5);
    if (rating == 0 && attackElement != e.element) continue;
    card.elementTiles.push_back({capitalised(sim::damageElementName(e.element)), rating,
                                 proficiencyProgress(progression, e.skill), elementArgb(e.element)});
  }
  if (card.weaponRows.empty() && card.elementTiles.empty()) return std::nullopt;
  return card;
}

ReputationLine reputationLineOf(const std::optional<sim::Timestamp>& lastAttackAt,
                                const std::optional<sim::Timestamp>& lastKillAt, sim::Timestamp now) {
  const sim::PlayerReputation r = sim::ReputationAuthority::statusOf(lastAttackAt, lastKillAt, now);
  const auto until = sim::ReputationAuthority::timeUntilHigherRank(lastAttackAt, lastKillAt, now);
  ReputationLine line;
  line.label = ReputationNameplate::displayName(r);
  line.argb = r == sim::PlayerReputation::hostile   ? 0xFFD98978
              : r == sim::PlayerReputation::neutral ? 0xFFE6C86A
                                                    : 0xFFDCC79F;
  line.until = ReputationNameplate::untilHigherRankText(until, r);
  return line;
}

CharacterSheet characterSheetOf(const sim::HeadlessActor& hero, sim::Timestamp now) {
  CharacterSheet s;
  const sim::HunterClass cls = sim::hunterClassFromId(hero.hunterClassId);
  s.className =
      cls == sim::HunterClass::none ? std::string("No class yet") : std::string(sim::hunterClassDisplayName(cls));
  s.level = hero.level();
  const std::int64_t base = sim::CharacterProgress::experienceForLevel(s.level);
  const std::int64_t next = sim::CharacterProgress::experienceForLevel(s.level + 1);
  const std::int64_t have = std::max<std::int64_t>(sim::saturatingSub(hero.experience, base), 0);
  s.experienceText = std::to_string(have) + " / " + std::to_string(sim::saturatingSub(next, base)) + " XP to next";
  s.experienceProgress = sim::CharacterProgress::levelProgress(hero.experience, s.level);
  s.reputation = reputationLineOf(hero.lastPlayerAttackAt, hero.lastPlayerKillAt, now);

  std::optional<sim::DamageElement> attack;
  s.offense = offenseCardOf(hero.combatSkills, sim::CombatSheetAuthority::equippedWeaponFamily(hero), attack);

  const double defense = hero.resistances.physicalDefensePercent > 0 ? hero.resistances.physicalDefensePercent
                                                                     : hero.physicalDefensePercent;
  if (defense > 0) s.physicalDefense = defense;
  for (const ElementSkill& e : kElements) {
    const double v = resistanceOf(hero.resistances, e.element);
    if (v > 0) s.elementResistances.emplace_back(e.element, v);
  }
  s.vitals.push_back({"Health", std::to_string(hero.hp) + "/" + std::to_string(hero.maxHp), "", true, false});
  s.vitals.push_back({"Mana", std::to_string(hero.mana) + "/" + std::to_string(hero.maxMana), "", true, false});
  s.vitals.push_back({"Level", std::to_string(s.level), "", false, true});
  s.vitals.push_back({"Gold", formatCompactNumber(hero.gold), formatExactCurrency(hero.gold) + " gold", false, true});
  s.vitals.push_back({"Armor", std::to_string(sim::saturatingAdd(hero.armor, hero.elementalArmor)), "", false, false});
  if (s.physicalDefense) s.vitals.push_back({"Defense", formatSheetPercent(defense) + "%", "", false, false});
  return s;
}

bool riteMatches(const RiteEntry& rite, const std::string& filter) {
  const std::string f = lower(trimmed(filter));
  if (f.empty()) return true;
  if (lower(rite.name).find(f) != std::string::npos) return true;
  if (lower(rite.description).find(f) != std::string::npos) return true;
  return std::any_of(rite.effectLines.begin(), rite.effectLines.end(),
                     [&](const std::string& line) { return lower(line).find(f) != std::string::npos; });
}

RitesView ritesViewOf(const std::vector<RiteEntry>& known, std::size_t total, const std::string& filter) {
  static constexpr std::array<const char*, 3> kHeadings{"OFFENSIVE RITES · weapons",
                                                        "DEFENSIVE RITES · armor, helmets, trousers and boots",
                                                        "UTILITY RITES · rings and necklaces"};
  RitesView v;
  v.count = "RITES YOU KNOW  " + std::to_string(known.size()) + " / " + std::to_string(total);
  if (known.empty()) {
    v.hint =
        "No rites yet. Bosses drop \"Rite: ...\" recipes and boss quests grant more. An Occultist binds the rites "
        "you know into crafted items.";
    return v;
  }
  v.hint =
      "An Occultist in any town binds these into your crafted items. Offensive rites go on weapons, Defensive rites "
      "on armor, helmets, trousers and boots, Utility rites on rings and necklaces.";
  v.showFilter = true;
  for (int c = 0; c < 3; ++c) {
    RiteGroup g{c, kHeadings[static_cast<std::size_t>(c)], {}};
    for (const RiteEntry& r : known) {
      if (r.category == c && riteMatches(r, filter)) g.rites.push_back(&r);
    }
    if (!g.rites.empty()) v.groups.push_back(std::move(g));
  }
  for (const RiteEntry& r : known) {
    if (!r.category && riteMatches(r, filter)) v.uncategorised.push_back(&r);
  }
  if (v.groups.empty() && v.uncategorised.empty()) {
    v.noMatch = "No rite you know matches \"" + trimmed(filter) + "\".";
  }
  return v;
}

namespace {
bool isRiteRecipe(std::int64_t id) {
  const sim::ItemBalanceEntry* entry = sim::ItemBalanceData::byId().get(id);
  return entry != nullptr && entry->forgeRecipe && entry->forgeRecipe->type == sim::ForgeRecipeType::passive;
}
}  // namespace

std::vector<RiteEntry> knownRitesOf(const sim::HeadlessActor& hero) {
  std::vector<RiteEntry> out;
  for (const std::int64_t id : sim::ForgeCodex::allRecipeItemIds()) {
    if (!hero.forgeCodex.contains(id) || !isRiteRecipe(id)) continue;
    RiteEntry e;
    e.id = id;
    e.name = sim::ItemDisplay::nameForId(id);
    out.push_back(std::move(e));
  }
  return out;
}

std::size_t riteRecipeCount() {
  const std::vector<std::int64_t> ids = sim::ForgeCodex::allRecipeItemIds();
  return static_cast<std::size_t>(std::count_if(ids.begin(), ids.end(), isRiteRecipe));
}

SkinsView skinsViewOf(const sim::HeadlessActor& hero) {
  SkinsView v;
  v.count = "SKINS UNLOCKED  " + std::to_string(hero.forgeSkins.size());
  // A peer decides the set's size; the tab lists a page of it.
  for (const std::int64_t id : hero.forgeSkins) {
    if (v.names.size() >= 60) break;
    v.names.push_back(sim::ItemDisplay::nameForId(id));
  }
  return v;
}

}  // namespace quill::client
