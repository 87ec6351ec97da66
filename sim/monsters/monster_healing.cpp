// The heal pass: after every turn, each healer on a floor with actors counts
// its heal cooldown down and, when ready and free to act, heals itself or
// the most wounded monster near it. A monster hit during a step heals one
// step later at the earliest.
#include <algorithm>
#include <cmath>

#include "imports/creature_balance.h"
#include "imports/spell_balance.h"
#include "sim/combat/actor_vitals.h"
#include "sim/core/numbers.h"
#include "sim/monsters/monster_authority.h"

namespace quill::sim {
namespace {

// The index is the spell's position in the healer's list; the pass uses it to find the spell again
// after the random pick and to work out the next index.
struct HealCandidate {
  std::size_t index;
  HeadlessMonsterSnapshot* target;
};

// A monster with maxHp below 1 counts as full, which also keeps the division away from zero.
double ratio(const HeadlessMonsterSnapshot& m) {
  return m.maxHp < 1 ? 1.0 : static_cast<double>(m.hp) / static_cast<double>(m.maxHp);
}

HeadlessMonsterSnapshot* resolveHealTarget(HeadlessMonsterSnapshot& healer, const MonsterHealingSpell& spell,
                                           const std::vector<HeadlessMonsterSnapshot*>& monsters) {
  if (spell.spellId == 9001) {
    // The threshold is inclusive: with hpThreshold 0.5, a healer at 50 of 100 hp still heals and
    // one at 51 does not.
    if (ratio(healer) > spell.hpThreshold || healer.hp >= healer.maxHp) return nullptr;
    return &healer;
  }
  if (spell.spellId != 9034) return nullptr;
  const SpellBalanceEntry* e = SpellBalanceData::entryFor(9034);
  const std::int64_t range = e != nullptr ? e->range : 7;
  HeadlessMonsterSnapshot* best = nullptr;
  for (HeadlessMonsterSnapshot* m : monsters) {
    // The list is filtered by floor alone, so the dead have to be dropped here. The healer is
    // skipped too, as this spell only helps others.
    if (m == &healer || !m->alive || m->hp <= 0 || m->floorId != healer.floorId || m->maxHp < 1) continue;
    if (ratio(*m) > spell.hpThreshold || m->hp >= m->maxHp) continue;
    if (MonsterAiPlanner::_cheb(TileXY{m->tileX(), m->tileY()}, TileXY{healer.tileX(), healer.tileY()}) > range) {
      continue;
    }
    // The strict comparison lets the earlier monster in the list win a tie.
    if (best == nullptr || ratio(*m) < ratio(*best)) best = m;
  }
  return best;
}

double rollHealInterval(const MonsterHealingSpell& spell, Random& random) {
  const double span = spell.intervalMax - spell.intervalMin;
  // Equal or reversed bounds give intervalMin and take no random draw.
  return span > 0 ? spell.intervalMin + random.nextDouble() * span : spell.intervalMin;
}

}  // namespace

std::int64_t monsterHealAmountForSpell(std::int64_t spellId, double multiplier) {
  // Written as a negation so that a NaN multiplier also yields 0.
  if (!(multiplier > 0)) return 0;
  const SpellGlobalBalance& global = SpellBalanceData::global();
  const auto light = SpellBalanceData::resolvedPowerFor(9001);
  const std::int64_t base = light && light->healBase ? *light->healBase : global.healBase;
  const std::int64_t perLevel = light && light->healPerLevel ? *light->healPerLevel : global.healPerLevel;
  double raw = 0;
  if (spellId == 9034) {
    const auto friendProfile = SpellBalanceData::resolvedPowerFor(9034);
    const std::int64_t m = friendProfile && friendProfile->healMultiplier ? *friendProfile->healMultiplier : 3;
    // This spell scales the resolved values of spell 9001, not its own. With base 10, per level 2,
    // m 3 and multiplier 0.5, raw is 36 and the result 18.
    raw = static_cast<double>(m * (base + perLevel));
  } else {
    const auto own = SpellBalanceData::resolvedPowerFor(spellId);
    raw = static_cast<double>((own && own->healBase ? *own->healBase : global.healBase) +
                              (own && own->healPerLevel ? *own->healPerLevel : global.healPerLevel));
  }
  // A positive multiplier heals at least 1, even where rounding gives 0.
  return std::max<std::int64_t>(1, std::llround(raw * multiplier));
}

namespace {

// A fixed heal rolls between its bounds; a spell without them heals as the
// spell does at level one.
std::int64_t rollHealAmount(const MonsterHealingSpell& spell, Random& random) {
  if (!spell.healMin) return monsterHealAmountForSpell(spell.spellId, spell.healMultiplier);
  const std::int64_t lo = *spell.healMin;
  // A missing or too small upper bound collapses to lo, so the span below is never negative.
  const std::int64_t hi = std::max(lo, spell.healMax.value_or(lo));
  if (hi <= 0) return 0;
  // The extra 1 makes hi reachable: bounds 5 and 8 draw 0 to 3 and give 5 to 8. A negative lo can
  // still give a result below 1, which the heal pass skips.
  return saturatingAdd(lo, random.nextInt(saturatingAdd(saturatingSub(hi, lo), 1)));
}

}  // namespace

void MonsterAuthority::_runHealPass(MonsterTickContext& ctx) {
  HeadlessDungeonState& w = ctx.world;
  Random& random = w.lootRandom();
  // The monsters of floors that hold an actor, in monster order.
  std::vector<HeadlessMonsterSnapshot*> all;
  w.monsters.forEach([&](std::int64_t, std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (ctx.actors.floorObserved(m->floorId)) all.push_back(m.get());
  });
  for (const std::int64_t id : w.monsters.keys()) {
    HeadlessMonsterSnapshot* m = w.monster(id);
    if (m == nullptr || !m->alive || m->hp <= 0 || !ctx.actors.floorObserved(m->floorId)) continue;
    // The monster's own spells take precedence; the balance entry for its sprite is only the
    // fallback.
    std::vector<MonsterHealingSpell> spells = m->healingSpells;
    if (spells.empty()) {
      const CreatureBalanceEntry* e = CreatureBalanceData::entryFor(m->spriteId);
      if (e == nullptr || e->healingSpells.empty()) continue;
      spells = e->healingSpells;
    }
    MonsterHealRuntime* rt = w.monsterHealRuntimes.get(id);
    // The first visit seeds the runtime from the monster's stored cooldown and index. From then on
    // the runtime is what counts down, and the monster's fields are written again only when a heal
    // lands.
    if (rt == nullptr) rt = &w.monsterHealRuntimes.insert_or_assign(id, {m->healCooldown, m->healSpellIndex, false});
    // Counting down comes before the truce, stun and freeze checks, so the cooldown keeps running
    // while the healer cannot act.
    if (rt->cooldown > 0) rt->cooldown = std::max(0.0, rt->cooldown - ctx.dt);
    if (rt->cooldown > 0) continue;
    if (m->truceRemainingSeconds > 0 || m->stunRemainingSeconds > 0 || m->freezeRemainingSeconds > 0) continue;
    // A healer that is not idle and was damaged this tick waits once. The deferred flag then lets
    // it through on later ticks even if it is hit again, so constant damage cannot block healing
    // forever; the flag clears when a heal lands.
    if (!(m->aiType == MonsterAiType::idle || rt->deferred || !w.monstersDamagedThisTick.contains(id))) {
      rt->deferred = true;
      continue;
    }
    std::vector<HealCandidate> candidates;
    for (std::size_t i = 0; i < spells.size(); ++i) {
      if (HeadlessMonsterSnapshot* t = resolveHealTarget(*m, spells[i], all)) candidates.push_back({i, t});
    }
    // Each try removes its candidate, so the loop ends after one successful heal or when none are
    // left. If all fail, the cooldown stays at 0 and the healer tries again next pass.
    while (!candidates.empty()) {
      const std::size_t pick =
          candidates.size() == 1 ? 0
                                 : static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(candidates.size())));
      const HealCandidate c = candidates[pick];
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
      // Wraps at the end of the list: with two spells, index 1 leads to 0.
      rt->nextSpellIndex = static_cast<std::int64_t>((c.index + 1) % spells.size());
      const MonsterHealingSpell& spell = spells[c.index];
      const std::int64_t amount = rollHealAmount(spell, random);
      if (amount < 1) continue;
      const std::int64_t before = c.target->hp;
      // A heal that does not raise hp counts as failed and costs no cooldown.
      if (ActorVitals::healMonster(w, c.target->entityId, amount) <= before) continue;
      rt->cooldown = rollHealInterval(spell, random);
      rt->deferred = false;
      m->healCooldown = rt->cooldown;
      m->healSpellIndex = rt->nextSpellIndex;
      // Built after the heal, so the event carries the new hp.
      MonsterHealedEvent healed{c.target->entityId, c.target->hp, c.target->maxHp, m->entityId, spell.spellId,
                                std::nullopt};
      if (c.target != m) healed.targetEntityId = c.target->entityId;
      ctx.events.emplace_back(healed);
      ctx.events.emplace_back(_snapshotFor(*c.target, w.tickCount, 0));
      break;
    }
  }
}

}  // namespace quill::sim
