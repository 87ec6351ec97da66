/*
 * Derives a map from element name to rune id out of the item balance data and answers rune
 * questions from it. The map is built on first use, kept in one process-wide cache behind a mutex,
 * and rebuilt when the data's generation changes. Lookups work on their own copy, and
 * wandElementMaterials turns the rune it finds into a cost by gear group.
 */
#include "sim/forge/elemental_runes.h"

#include <algorithm>
#include <mutex>

#include "imports/damage_element.h"
#include "imports/item_balance.h"
#include "sim/forge/elemental_shard_catalog.h"

namespace quill::sim {
namespace {

struct RuneCache {
  std::mutex lock;
  bool built = false;
  // The catalog generation the map was built from: a reload that keeps the
  // record count still rebuilds it.
  std::uint64_t generation = 0;
  std::map<std::string, std::int64_t> byElement;
};

// A function-local static is built once, on the first call, even when threads race.
RuneCache& cache() {
  static RuneCache c;
  return c;
}

std::map<std::string, std::int64_t> ensured() {
  RuneCache& c = cache();
  const std::lock_guard guard(c.lock);
  const std::uint64_t now = ItemBalanceData::generation();
  if (!c.built || c.generation != now) {
    std::map<std::string, std::int64_t> byElement;
    std::vector<std::int64_t> ids;
    for (const auto& [id, entry] : ItemBalanceData::byId()) {
      // The presence check here is what lets the second loop dereference attackElement.
      if (entry.kind == ItemKind::rune && entry.attackElement && !entry.attackElement->empty() &&
          *entry.attackElement != "physical") {
        ids.push_back(id);
      }
    }
    std::sort(ids.begin(), ids.end());
    // emplace keeps the first id per element, so the ascending sort makes the lowest one win:
    // runes 40 and 75 of one element leave 40.
    for (const std::int64_t id : ids) byElement.emplace(*ItemBalanceData::entryFor(id)->attackElement, id);
    c.byElement = std::move(byElement);
    c.generation = now;
    c.built = true;
  }
  // The copy is made before the guard releases the lock, so a later rebuild cannot disturb a
  // caller's map.
  return c.byElement;
}

}  // namespace

std::optional<std::int64_t> ElementalRunes::runeIdFor(const std::string& element) {
  const auto runes = ensured();
  const auto it = runes.find(element);
  if (it == runes.end()) return std::nullopt;
  return it->second;
}

bool ElementalRunes::isElement(const std::string& element) {
  return runeIdFor(element).has_value();
}

std::optional<std::string> ElementalRunes::elementForRune(std::int64_t itemClassId) {
  for (const auto& [element, id] : ensured()) {
    if (id == itemClassId) return element;
  }
  return std::nullopt;
}

std::vector<std::string> ElementalRunes::elements() {
  const auto runes = ensured();
  std::vector<std::string> out;
  for (const DamageElement e : {DamageElement::physical, DamageElement::blood, DamageElement::fire, DamageElement::ice,
                                DamageElement::lightning, DamageElement::earth, DamageElement::death}) {
    const std::string name(damageElementName(e));
    if (runes.contains(name)) out.push_back(name);
  }
  return out;
}

std::map<std::int64_t, std::int64_t> ElementalRunes::wandElementMaterials(std::int64_t group,
                                                                          const std::string& element) {
  std::map<std::int64_t, std::int64_t> out;
  const auto rune = runeIdFor(element);
  if (!rune) return out;
  const std::int64_t g = std::clamp<std::int64_t>(group, 1, 9);
  static constexpr std::int64_t kRunes[] = {5, 15, 50, 150, 250, 500, 500, 500, 2500};
  out[*rune] = kRunes[g - 1];
  // From group 5 on the element's crystals join the runes: tier and count by group.
  struct Crystal {
    std::int64_t tier, count;
  };
  // Indexed by g - 5: group 7 takes entry 2, one crystal of tier 1, which for fire is id 9604.
  static constexpr Crystal kCrystals[] = {{0, 1}, {0, 2}, {1, 1}, {2, 1}, {2, 2}};
  if (g >= 5) {
    const DamageElement e = damageElementFromName(element);
    if (const auto shard = ElementalShardCatalog::regularIdFor(e, kCrystals[g - 5].tier)) {
      // Adds instead of assigning, so an equal id would sum with the runes.
      out[*shard] += kCrystals[g - 5].count;
    }
  }
  return out;
}

}  // namespace quill::sim
