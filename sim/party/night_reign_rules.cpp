/*
 * Works out when a night reign starts, where its tiers lie on the map, how large and long the
 * waves are, and which creatures and tiles a wave uses. The rules half is plain arithmetic on tier
 * and wave numbers; the roster half filters catalog entries into boss and regular ids and picks
 * spawn tiles. No state is kept between calls: the random source and the set of taken tiles come
 * from the caller and are changed in place.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "imports/creature_balance.h"
#include "sim/core/random.h"
#include "sim/party/night_reign_authority.h"

namespace quill::sim {
namespace {

// Short rows are padded with 0, and kGroupCounts tells how many entries of a row are real. Change
// both together, or 0 could be picked as a group.
constexpr std::array<std::array<std::int64_t, 3>, 4> kGroupsByTier{{{1, 2, 3}, {4, 5, 0}, {5, 6, 0}, {6, 7, 8}}};
constexpr std::array<std::size_t, 4> kGroupCounts{3, 2, 2, 3};

// Order within a row matters: bossIdsForWave cuts a run of neighbouring ids per wave, so ids
// further right come in later waves.
const std::vector<std::vector<std::int64_t>>& bossTable() {
  static const std::vector<std::vector<std::int64_t>> table{
      {1303, 1358, 1263, 1264, 1287, 1307, 1363, 1265, 1266},
      {1312, 1369, 1493, 1272, 1269},
      {1317, 1374, 1490, 1322},
      {1380, 1450, 1282, 1327},
  };
  return table;
}

constexpr std::array<std::int64_t, 5> kExcludedCreatureIds{1600, 1601, 1602, 1603, 1604};

std::int64_t clampTier(std::int64_t tierIndex) noexcept {
  return std::clamp<std::int64_t>(tierIndex, 0, 3);
}

}  // namespace

// ---------------------------------------------------------------------------
// Schedule, tiers and zones.

NightReignScheduleState NightReignRules::scheduleFor(std::int64_t nowMs, std::int64_t startsAtMs) noexcept {
  NightReignScheduleState s;
  s.startsAtMs = startsAtMs;
  s.secondsUntilStart = static_cast<double>(startsAtMs - nowMs) / 1000.0;
  // The lock window is tested first, so a time inside both windows counts as locked.
  if (s.secondsUntilStart <= lockWindowSeconds) {
    s.phase = NightReignPhase::locked;
  } else if (s.secondsUntilStart <= enlistmentWindowSeconds) {
    s.phase = NightReignPhase::enlisting;
  }
  return s;
}

NightReignScheduleState NightReignRules::scheduleAt(std::int64_t nowMs) noexcept {
  // Floor division, so a time before the epoch still finds the next start
  // strictly after it.
  std::int64_t slot = nowMs / schedulePeriodMs;
  // Division truncates toward zero, so -1 ms gives slot 0 and must step down to -1 for the next
  // start to be 0. Exactly on a start, the result is one full period later.
  if (nowMs % schedulePeriodMs < 0) --slot;
  return scheduleFor(nowMs, (slot + 1) * schedulePeriodMs);
}

// Returns null for an index outside the table, so check before use, as tierLabel does.
const NightReignTier* NightReignRules::tier(std::int64_t tierIndex) noexcept {
  if (tierIndex < 0 || tierIndex >= static_cast<std::int64_t>(tiers.size())) return nullptr;
  return &tiers[static_cast<std::size_t>(tierIndex)];
}

std::string NightReignRules::tierLabel(std::int64_t tierIndex) {
  const NightReignTier* t = tier(tierIndex);
  if (t == nullptr) return {};
  if (!t->maxLevel) return std::to_string(t->minLevel) + "+";
  return std::to_string(t->minLevel) + "\u2013" + std::to_string(*t->maxLevel);
}

// Tiers lie on a two by two grid of 100-tile squares with inclusive edges: tier 3 covers 100 to
// 199 on both axes. quadrantAt is the reverse lookup.
NightReignRect NightReignRules::zoneRect(std::int64_t tierIndex) noexcept {
  const std::int64_t minX = (tierIndex % 2) * 100;
  const std::int64_t minY = (tierIndex / 2) * 100;
  return {minX, minY, minX + 99, minY + 99};
}

NightReignRect NightReignRules::interiorRect(std::int64_t tierIndex) noexcept {
  NightReignRect r = zoneRect(tierIndex);
  r.minX += interiorMargin;
  r.minY += interiorMargin;
  r.maxX -= interiorMargin;
  r.maxY -= interiorMargin;
  return r;
}

std::optional<std::int64_t> NightReignRules::quadrantAt(std::int64_t tileX, std::int64_t tileY) noexcept {
  // The range test must come before the division: -50 / 100 truncates to 0 and would land in a
  // quarter. Tile (150, 20) gives quarter 1.
  if (tileX < 0 || tileY < 0 || tileX > 199 || tileY > 199) return std::nullopt;
  return tileX / 100 + (tileY / 100) * 2;
}

// ---------------------------------------------------------------------------
// Waves.

std::int64_t NightReignRules::regularCount(std::int64_t players, std::int64_t wave) noexcept {
  // One player gives a base of 42, and each wave after the first adds a fifth of it: wave 3 is 42
  // × 1.4 = 58.8, rounded to 59.
  const double base = static_cast<double>(std::max<std::int64_t>(players, 1) * 12 + 30);
  // std::round rounds halves away from zero.
  return static_cast<std::int64_t>(std::round(base * (static_cast<double>(wave - 1) * 0.2 + 1.0)));
}

std::int64_t NightReignRules::bossCount(std::int64_t players) noexcept {
  return std::min<std::int64_t>(std::max<std::int64_t>(players, 1) * 3, 30);
}

std::int64_t NightReignRules::waveSize(std::int64_t players, std::int64_t wave) noexcept {
  return std::min<std::int64_t>(monsterCap, regularCount(players, wave) + bossCount(players));
}

double NightReignRules::waveSeconds(std::int64_t wave) noexcept {
  static constexpr std::array<double, 5> kSeconds{60, 90, 90, 120, 150};
  // This test has to come before the lookup, as it keeps wave - 1 inside the five entries. That
  // holds while totalWaves is at most 6.
  if (wave >= totalWaves) return 600;
  if (wave < 1) return kSeconds[0];
  return kSeconds[static_cast<std::size_t>(wave - 1)];
}

std::string NightReignRules::formatCountdown(double seconds) {
  if (!std::isfinite(seconds)) return seconds > 0 ? "15m" : "0s";
  // Rounding up shows 0s only once the time has run out: 0.2 gives 1s, and 61 gives (61 + 59) / 60
  // = 2m. The 1e15 limit below keeps the integer cast in range.
  const double up = std::ceil(seconds);
  if (up <= 0) return "0s";
  const auto s = static_cast<std::int64_t>(std::min(up, 1e15));
  if (s < 60) return std::to_string(s) + "s";
  return std::to_string((s + 59) / 60) + "m";
}

std::vector<std::int64_t> NightReignRules::countdownMarks() {
  std::vector<std::int64_t> marks;
  for (std::int64_t s = 30; s >= 1; --s) marks.push_back(s);
  return marks;
}

bool NightReignRules::blocksLightSpell(std::int64_t floorId, std::int64_t spellId) noexcept {
  return floorId == eventFloorId && (spellId == 9007 || spellId == 9047);
}

std::string_view NightReignRules::phaseName(NightReignPhase phase) noexcept {
  switch (phase) {
    case NightReignPhase::enlisting:
      return "enlisting";
    case NightReignPhase::locked:
      return "locked";
    case NightReignPhase::idle:
      break;
  }
  return "idle";
}

// ---------------------------------------------------------------------------
// Roster.

bool NightReignRoster::usable(const CreatureBalanceEntry& e) noexcept {
  // forWave reads the group without a test of its own and relies on this one. In the hp test
  // below, 3001 hp with damage 10 is refused and 3000 passes; damage 0 is refused at any hp.
  if (!e.group || *e.group < 0 || e.namedBoss || e.champion || e.ai == MonsterAiType::idle) return false;
  // hp > damage × 300, without the product overflowing.
  if (e.hp <= 0 || (e.damage < std::numeric_limits<std::int64_t>::max() / 300 && e.hp > e.damage * 300)) return false;
  return std::find(kExcludedCreatureIds.begin(), kExcludedCreatureIds.end(), e.id) == kExcludedCreatureIds.end();
}

std::int64_t NightReignRoster::groupForWave(std::int64_t tierIndex, std::int64_t wave) noexcept {
  const auto t = static_cast<std::size_t>(clampTier(tierIndex));
  const auto n = static_cast<std::int64_t>(kGroupCounts[t]);
  const std::int64_t w = std::clamp<std::int64_t>(wave, 1, 6);
  // Spreads six waves evenly over the tier's groups. Three groups give indexes 0, 0, 1, 1, 2, 2;
  // two groups change at wave 4, so the padding is not reached.
  const std::int64_t index = std::clamp<std::int64_t>(((w - 1) * n) / 6, 0, n - 1);
  return kGroupsByTier[t][static_cast<std::size_t>(index)];
}

std::vector<std::int64_t> NightReignRoster::bossIdsForWave(std::int64_t tierIndex, std::int64_t wave) {
  const std::vector<std::int64_t>& row = bossTable()[static_cast<std::size_t>(clampTier(tierIndex))];
  if (row.empty()) return {};
  const auto n = static_cast<std::int64_t>(row.size());
  const std::int64_t w = std::clamp<std::int64_t>(wave, 1, 6);
  const std::int64_t start = std::min(((w - 1) * n) / 6, n - 1);
  // Slices join up: nine ids give wave 1 index 0 and wave 2 indexes 1 and 2. A row of four has
  // fewer ids than waves, so start + 1 guarantees one id, and waves 1 and 2 share index 0.
  const std::int64_t end = std::max(start + 1, (w * n) / 6);
  return {row.begin() + start, row.begin() + end};
}

NightReignWaveRoster NightReignRoster::forWave(const std::vector<const CreatureBalanceEntry*>& given,
                                               std::int64_t tierIndex, std::int64_t wave) {
  std::vector<const CreatureBalanceEntry*> entries;
  for (const CreatureBalanceEntry* e : given) {
    if (e != nullptr) entries.push_back(e);
  }
  // Sorting by id makes the roster, and so later random picks from it, independent of the order
  // the catalog came in.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
  NightReignWaveRoster roster;
  for (const std::int64_t id : bossIdsForWave(tierIndex, wave)) {
    const auto it = std::find_if(entries.begin(), entries.end(), [id](const auto* e) { return e->id == id; });
    if (it != entries.end() && (*it)->role == CreatureProgressionRole::boss && usable(**it)) {
      roster.bossIds.push_back(id);
    }
  }
  const std::int64_t target = groupForWave(tierIndex, wave);
  // A creature no file marks as a boss is a regular one: the pack names
  // only its bosses.
  const auto isRegular = [](const CreatureBalanceEntry& e) {
    return e.role != CreatureProgressionRole::boss && usable(e);
  };
  std::optional<std::int64_t> best;
  for (const CreatureBalanceEntry* e : entries) {
    if (!isRegular(*e)) continue;
    const std::int64_t g = *e->group;
    if (!best) {
      best = g;
      continue;
    }
    // With target 4 and groups 3 and 5 on offer, 5 wins the tie.
    const std::int64_t dg = std::llabs(g - target), db = std::llabs(*best - target);
    // Nearer the target first; at the same distance the larger group.
    if (dg < db || (dg == db && g > *best)) best = g;
  }
  if (!best) return roster;
  for (const CreatureBalanceEntry* e : entries) {
    if (isRegular(*e) && *e->group == *best) roster.regularIds.push_back(e->id);
  }
  return roster;
}

std::optional<TileXY> NightReignRoster::pickIn(std::int64_t minX, std::int64_t minY, std::int64_t maxX,
                                               std::int64_t maxY, const TileTest& ok, Random& random) {
  if (maxX < minX || maxY < minY) return std::nullopt;
  const std::int64_t w = maxX - minX + 1, h = maxY - minY + 1;
  for (int attempt = 0; attempt < 24; ++attempt) {
    const std::int64_t x = minX + random.nextInt(w);
    const std::int64_t y = minY + random.nextInt(h);
    if (ok(x, y)) return TileXY{x, y};
  }
  const std::int64_t cells = w * h;
  const std::int64_t start = random.nextInt(cells);
  // The random tries can all miss on a crowded area. This scan visits each cell once from a random
  // start, so no result means that no tile passed.
  for (std::int64_t k = 0; k < cells; ++k) {
    const std::int64_t i = (start + k) % cells;
    const TileXY t{minX + i % w, minY + i / w};
    if (ok(t.x, t.y)) return t;
  }
  return std::nullopt;
}

std::vector<TileXY> NightReignRoster::randomTiles(std::int64_t count, const NightReignRect& area, Random& random,
                                                  TileSet& taken, const TileTest& accept) {
  const TileTest ok = [&](std::int64_t x, std::int64_t y) { return !taken.contains({x, y}) && accept(x, y); };
  std::vector<TileXY> out;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto t = pickIn(area.minX, area.minY, area.maxX, area.maxY, ok, random);
    // The whole area was scanned in vain, so further tries would fail too; the caller gets fewer
    // tiles than asked.
    if (!t) break;
    taken.insert(*t);
    out.push_back(*t);
  }
  return out;
}

std::vector<TileXY> NightReignRoster::spreadTiles(std::int64_t count, const NightReignRect& area, Random& random,
                                                  const TileTest& accept, TileSet* given) {
  TileSet own;
  TileSet& taken = given != nullptr ? *given : own;
  if (count < 1 || area.width() < 1 || area.height() < 1) return {};
  const TileTest ok = [&](std::int64_t x, std::int64_t y) { return !taken.contains({x, y}) && accept(x, y); };
  const std::int64_t w = area.width(), h = area.height();
  // Aims for roughly square cells. An 80 by 80 area with count 42 has a root of 6.48, so 7 columns
  // and 6 rows.
  const auto cols = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(
          std::ceil(std::sqrt(static_cast<double>(w) / static_cast<double>(h) * static_cast<double>(count)))),
      1, w);
  const std::int64_t rows = std::clamp<std::int64_t>((count + cols - 1) / cols, 1, h);
  const std::int64_t cells = cols * rows;
  std::vector<TileXY> out;
  std::int64_t failed = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    // Too few cells are reused in turn; otherwise tiles spread over the grid, so ten tiles in
    // twelve cells skip cells 5 and 11.
    const std::int64_t cell = cells < count ? i % cells : (cells * i) / count;
    const std::int64_t col = cell % cols, row = cell / cols;
    // Shared integer edges leave neither gaps nor overlaps: 80 tiles in 7 columns start at 0, 11,
    // 22 and so on.
    const auto t = pickIn(area.minX + (w * col) / cols, area.minY + (h * row) / rows,
                          area.minX + (w * (col + 1)) / cols - 1, area.minY + (h * (row + 1)) / rows - 1, ok, random);
    if (!t) {
      ++failed;
      continue;
    }
    taken.insert(*t);
    out.push_back(*t);
  }
  // Tiles whose own cell was full get a second chance anywhere in the area.
  for (std::int64_t i = 0; i < failed; ++i) {
    const auto t = pickIn(area.minX, area.minY, area.maxX, area.maxY, ok, random);
    if (!t) break;
    taken.insert(*t);
    out.push_back(*t);
  }
  return out;
}

}  // namespace quill::sim
