#include "sim/forge/forge_skins.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "imports/item_balance.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"

namespace quill::sim {
namespace {

constexpr double kUnlockChance[] = {0, 0.5, 0.3, 0.15, 0.06};
constexpr std::int64_t kBonusPercent[] = {0, 5, 10, 15, 30};

// Lines whose looks the table holds exactly take its order.
const std::map<std::string, std::vector<std::int64_t>>& curatedOrders() {
  static const std::map<std::string, std::vector<std::int64_t>> rows = {
      {"light:1", {9427, 9404, 9410}},
      {"light:7", {9421, 9422, 9426, 9431, 11019}},
      {"armor:8", {9522, 9513, 9507, 9496, 9497, 9499, 9498, 9501, 9500, 11040}},
      {"heavy:2", {9537, 9536, 9530}},
      {"helmet.light:7", {12010, 12009, 12008}},
      {"helmet.heavy:4", {12044, 12046, 12045}},
      {"trousers.heavy:7", {12150, 12149, 12148}},
      {"boots.armor:7", {12228, 12230, 12229}},
  };
  return rows;
}

// Weaker first: real items before look-only ones, then by progression
// group, by the sum of their stats, by id.
bool weaker(std::int64_t a, std::int64_t b) {
  const ItemBalanceEntry* x = ItemBalanceData::entryFor(a);
  const ItemBalanceEntry* y = ItemBalanceData::entryFor(b);
  if (x == nullptr || y == nullptr) return a < b;
  if (x->unused != y->unused) return !x->unused;
  if (x->group != y->group) return x->group < y->group;
  const std::int64_t sx = x->damage + x->armor + x->regenHpPerTick + x->regenManaPerTick;
  const std::int64_t sy = y->damage + y->armor + y->regenHpPerTick + y->regenManaPerTick;
  if (sx != sy) return sx < sy;
  return a < b;
}

struct LineCache {
  std::int64_t stamp = -1;
  std::vector<ForgeSkinLine> lines;
  std::map<std::string, std::size_t> byKey;
};

LineCache& lineCache() {
  static LineCache c;
  return c;
}

bool isPieceClass(const ForgeCraftClass& c) {
  return c.key == "helmet" || c.key == "trousers" || c.key == "boots";
}

std::vector<std::int64_t> looksOfGroup(const std::vector<std::pair<std::int64_t, std::int64_t>>& map,
                                       std::int64_t group, std::optional<ArmorSubclass> subclass) {
  std::vector<std::int64_t> out;
  for (const auto& [id, g] : map) {
    if (g != group) continue;
    if (subclass) {
      const std::optional<ArmorSubclass> own = ForgeCrafting::pieceSubclassOf(id);
      if (own && *own != *subclass) continue;
    }
    out.push_back(id);
  }
  return out;
}

void build(LineCache& c) {
  c.lines.clear();
  c.byKey.clear();
  for (const ForgeCraftClass& craftClass : ForgeCraftClass::values()) {
    const auto& map = ForgeCrafting::lookGroups(craftClass);
    std::vector<std::optional<ArmorSubclass>> subclasses;
    if (isPieceClass(craftClass)) {
      subclasses = {ArmorSubclass::light, ArmorSubclass::armor, ArmorSubclass::heavy};
    } else {
      subclasses = {std::nullopt};
    }
    for (const std::optional<ArmorSubclass> subclass : subclasses) {
      for (std::int64_t group = 1; group <= 8; ++group) {
        std::vector<std::int64_t> looks = looksOfGroup(map, group, subclass);
        if (looks.empty()) continue;
        // A piece line short of three looks borrows the strongest of the
        // groups below.
        for (std::int64_t below = group - 1; subclass && looks.size() < 3 && below >= 1; --below) {
          std::vector<std::int64_t> more = looksOfGroup(map, below, subclass);
          std::sort(more.begin(), more.end(), [](std::int64_t a, std::int64_t b) { return weaker(b, a); });
          for (const std::int64_t id : more) {
            if (looks.size() >= 3) break;
            looks.push_back(id);
          }
        }
        std::sort(looks.begin(), looks.end(), weaker);
        ForgeSkinLine line{.craftClass = &craftClass, .subclass = subclass, .group = group, .itemIds = looks};
        if (const auto it = curatedOrders().find(line.key()); it != curatedOrders().end()) {
          std::vector<std::int64_t> a = it->second;
          std::vector<std::int64_t> b = looks;
          std::sort(a.begin(), a.end());
          std::sort(b.begin(), b.end());
          if (a == b) line.itemIds = it->second;
        }
        c.lines.push_back(std::move(line));
      }
    }
  }
  for (std::size_t i = 0; i < c.lines.size(); ++i) c.byKey.emplace(c.lines[i].key(), i);
}

}  // namespace

std::string ForgeSkinLine::classKey() const {
  std::string out = craftClass != nullptr ? std::string(craftClass->key) : std::string();
  if (subclass) out += "." + std::string(armorSubclassName(*subclass));
  return out;
}

std::string ForgeSkinLine::key() const {
  return classKey() + ":" + std::to_string(group);
}

std::int64_t ForgeSkinLine::rankOf(std::int64_t itemClassId) const {
  const auto it = std::find(itemIds.begin(), itemIds.end(), itemClassId);
  return it == itemIds.end() ? -1 : static_cast<std::int64_t>(it - itemIds.begin());
}

ForgeSkinRarity ForgeSkinLine::rarityAt(std::int64_t rank) const {
  return ForgeSkins::rarityFor(rank, static_cast<std::int64_t>(itemIds.size()) - 1);
}

const std::vector<ForgeSkinLine>& ForgeSkins::lines() {
  LineCache& c = lineCache();
  const auto count = static_cast<std::int64_t>(ItemBalanceData::byId().size());
  if (c.stamp != count) {
    c.stamp = count;
    build(c);
  }
  return c.lines;
}

const ForgeSkinLine* ForgeSkins::lineByKey(const std::string& key) {
  const std::vector<ForgeSkinLine>& all = lines();
  const LineCache& c = lineCache();
  const auto it = c.byKey.find(key);
  return it == c.byKey.end() ? nullptr : &all[it->second];
}

ForgeSkinRarity ForgeSkins::rarityFor(std::int64_t rank, std::int64_t highestRank) {
  if (rank < 1 || highestRank < 1) return ForgeSkinRarity::common;
  if (highestRank == 1) return ForgeSkinRarity::rare;
  const auto step =
      static_cast<std::int64_t>(std::ceil(4.0 * static_cast<double>(rank) / static_cast<double>(highestRank)));
  return static_cast<ForgeSkinRarity>(std::clamp<std::int64_t>(step, 1, 4));
}

bool ForgeSkins::isUnlocked(const std::set<std::int64_t>& unlocked, const ForgeSkinLine& line, std::int64_t lookId) {
  const std::int64_t rank = line.rankOf(lookId);
  if (rank < 0) return false;
  return rank == 0 || unlocked.contains(line.skinKeyOf(lookId));
}

std::int64_t ForgeSkins::unlockableCount() {
  std::int64_t n = 0;
  for (const ForgeSkinLine& line : lines()) n += static_cast<std::int64_t>(line.itemIds.size()) - 1;
  return n;
}

std::int64_t ForgeSkins::unlockedIn(const ForgeSkinLine& line, const std::set<std::int64_t>& unlocked) {
  std::int64_t n = 0;
  for (std::size_t i = 1; i < line.itemIds.size(); ++i) n += unlocked.contains(line.skinKeyOf(line.itemIds[i]));
  return n;
}

double ForgeSkins::chanceFor(ForgeSkinRarity rarity, double multiplier) {
  const double c = kUnlockChance[static_cast<std::size_t>(rarity)] * multiplier;
  return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : (c > 0 ? 1.0 : 0.0);
}

std::int64_t ForgeSkins::bonusPercent(ForgeSkinRarity rarity) {
  return kBonusPercent[static_cast<std::size_t>(rarity)];
}

}  // namespace quill::sim
