/*
 * Holds the table of critter kinds, finds where on a floor each can live, and decides when and
 * from which side the next one comes. CritterCensus::take narrows the table by daylight and floor
 * id, collects the cells each habitat accepts inside a window of tiles, and adds the cells round
 * matching lair nodes; has then compares the count with the kind's minimum. Two small stateful
 * helpers serve the spawning: a clock that counts the births due, and a tracker that must be shown
 * the view regularly to know which way it moves.
 */
#include "components/game/ambient/critter_swarm.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "audio/sfx_sounds.h"
#include "components/game/ambient/critter_geometry.h"
#include "dungeon/editor_autotile.h"
#include "dungeon/outdoor_tiles.h"

// What the critters are and where they live: their kinds, habitats and census, and the clocks that spawn them.

namespace quill::client {
namespace {

using sim::OutdoorTiles;

using critter_geometry::centreOf;
using critter_geometry::lengthOf;

std::int32_t cellOf(const sim::TileMatrix* grid, std::int64_t x, std::int64_t y) {
  return AmbientCrittersLayer::at(grid, x, y);
}

bool contains(const std::vector<std::string_view>& set, std::string_view v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

bool contains(const std::vector<std::int64_t>& set, std::int64_t v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

}  // namespace

double AmbientRandom::next() {
  // splitmix64: cheap, and good enough for where a frog hops.
  _state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = _state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) / 9007199254740992.0;
}

int AmbientRandom::below(int n) {
  if (n <= 1) return 0;
  // next stays below 1, so an n of 3 gives 0, 1 or 2; the min guards the upper end against
  // rounding.
  return std::min(n - 1, static_cast<int>(next() * n));
}

const WispDensity WispDensity::kDense{{4, 0.25, 25.0, 45.0}};
const WispDensity WispDensity::kSparse{{1, 50.0, 18.0, 30.0}};

const WispDensity& WispDensity::forLand(const std::optional<std::string>& land, int marshCells) {
  // Eleven marsh cells still count as sparse, twelve as dense; the named land is dense whatever
  // the count.
  return (land && *land == "vozavuzovo") || marshCells > 11 ? kDense : kSparse;
}

bool WispDensity::isMarshGid(std::int32_t gid) {
  return OutdoorTiles::isMudGid(gid) || gid == 3901 || sim::VozavuzovoTiles::isBogWater(gid) || gid == 13007;
}

// Counts how many births fall due in this step. Until a first birth the gap is 0 to half the mean,
// so a fresh floor fills early; after it, gaps run from half to one and a half times the mean.
// With a mean of 10 that is 0 to 5, then 5 to 15 seconds.
int AmbientSpawnClock::tick(int alive, AmbientRandom& random, int cap, double dt, double mean) {
  if (alive >= cap) {
    // At the cap the pending gap is thrown away, so when a place frees up a whole new gap is drawn
    // instead of a birth at once.
    _gap.reset();
    return 0;
  }
  if (!_gap) _gap = _fresh ? random.next() * mean * 0.5 : (random.next() + 0.5) * mean;
  double gap = *_gap - (std::isfinite(dt) ? dt : 0);
  int count = 0;
  // A long step can owe several births: a gap of 2 less a step of 20 is -18, and two draws of 10
  // bring it to 2 with a count of 2. The cap ends the loop early if it is reached first.
  while (gap <= 0 && alive + count < cap) {
    _fresh = false;
    ++count;
    gap += (random.next() + 0.5) * mean;
  }
  _gap = gap;
  return count;
}

void AmbientSpawnClock::reset() {
  _gap.reset();
  _fresh = true;
}

void ViewEntry::track(const engine::Rect& view, double dt) {
  const engine::Vector2 c = centreOf(view);
  const std::optional<engine::Vector2> p = _lastCenter;
  _lastCenter = c;
  // The centre is stored before this return, so the first call, or one with no time passed, still
  // gives the next call something to measure from.
  if (!p || !(dt > 0)) return;
  const double vx = (c.x - p->x) / dt;
  const double vy = (c.y - p->y) / dt;
  // Over 960 pixels a second, 60 tiles, the view is taken to have jumped and the old velocity
  // stands.
  if (lengthOf(vx, vy) > 960) return;
  // Moves part of the way toward the new reading to smooth it; a step of 0.05 s takes 0.3 of the
  // difference. The limit of 1 keeps a long step from overshooting.
  const double k = std::min(6 * dt, 1.0);
  _velocity = engine::Vector2(_velocity.x + (vx - _velocity.x) * k, _velocity.y + (vy - _velocity.y) * k);
}

// Gives a point 16 to 40 pixels outside one side of the view, at a random place along that side.
engine::Vector2 ViewEntry::spawnPoint(const engine::Rect& view) {
  const double m = (_random.next() * 1.5 + 1) * 16;
  int side = 0;  // left, right, top, bottom
  // Above 24 pixels a second, about four births in five come on the side the view moves toward,
  // where they are soon seen; the rest pick a side at random.
  if (lengthOf(_velocity.x, _velocity.y) > 24 && _random.next() < 0.8) {
    if (std::fabs(_velocity.x) >= std::fabs(_velocity.y)) {
      side = _velocity.x > 0 ? 1 : 0;
    } else {
      side = _velocity.y > 0 ? 3 : 2;
    }
  } else {
    side = _random.below(4);
  }
  const double r2 = _random.next();
  switch (side) {
    case 0:
      return {view.left - m, view.top + r2 * view.height()};
    case 1:
      return {view.right + m, view.top + r2 * view.height()};
    case 2:
      return {view.left + r2 * view.width(), view.top - m};
    default:
      return {view.left + r2 * view.width(), view.bottom + m};
  }
}

void ViewEntry::reset() {
  _lastCenter.reset();
  _velocity = engine::Vector2(0, 0);
}

int ambientWanted(int cap, int detail) {
  return detail < 1 ? (cap + 1) / 2 : cap;
}

bool CritterHabitat::isCampGround(std::int32_t gid) {
  return gid == 14200 || gid == 14201 || gid == 14216 || gid == 14217 || gid == 14234;
}

bool CritterHabitat::matches(std::int32_t ground, std::int32_t items, std::optional<std::string_view> surface,
                             bool dark, std::int32_t water) const {
  // One accepted feature is enough. The cell minimum, floor ids, sky and lairs are not tested
  // here; the census handles those.
  if (surface && (contains(surfaces, *surface) || (dark && contains(darkSurfaces, *surface)))) return true;
  if (marsh && (WispDensity::isMarshGid(ground) || WispDensity::isMarshGid(water))) return true;
  if (overWater && water != 0 && !OutdoorTiles::isRedWaterGid(water)) return true;
  if (lava && (OutdoorTiles::isLavaFloorGid(ground) || ground == 3902 || OutdoorTiles::isVolcanoAshGid(ground) ||
               OutdoorTiles::isRedWaterGid(water))) {
    return true;
  }
  if (camp && isCampGround(ground)) return true;
  return flowers && items >= 4130 && items <= 4199;
}

// The swarm identifies kinds by their address in this one static table, so callers must keep
// pointers or references to its entries and not copies. The snake has an empty sprite and a zero
// frame size because it is drawn from dots.
const std::array<CritterKind, 7>& CritterKind::all() {
  static const std::array<CritterKind, 7> kinds{{
      {.name = "snake",
       .motion = CritterMotion::burrow,
       .habitat = {.minCells = 16, .surfaces = {"sand"}},
       .density = {1, 14, 2, 3},
       .speed = 44,
       .sprite = {},
       .frameWidth = 0,
       .frameHeight = 0,
       .frames = 1,
       .variants = 1,
       .fps = 8,
       .dayOnly = true},
      {.name = "frog",
       .motion = CritterMotion::hop,
       .habitat = {.minCells = 6, .surfaces = {"water"}, .marsh = true, .lairIds = {1273, 1276, 1277, 1278, 1377}},
       .density = {2, 12, 25, 45},
       .speed = 40,
       .sprite = "critters/frog.png",
       .frameWidth = 8,
       .frameHeight = 7,
       .frames = 3,
       .variants = 1,
       .fps = 8},
      {.name = "bird",
       .motion = CritterMotion::flyBy,
       .habitat = {.minCells = 24, .surfaces = {"grass", "forest", "wood"}, .overWater = true, .camp = true,
                   .needsSky = true},
       .density = {3, 16, 25, 45},
       .speed = 78,
       .sprite = "critters/bird.png",
       .frameWidth = 13,
       .frameHeight = 8,
       .frames = 3,
       .variants = 1,
       .fps = 10,
       .dayOnly = true},
      {.name = "fox",
       .motion = CritterMotion::trot,
       .habitat = {.minCells = 30, .surfaces = {"snow"}},
       .density = {1, 28, 25, 45},
       .speed = 30,
       .sprite = "critters/fox.png",
       .frameWidth = 14,
       .frameHeight = 10,
       .frames = 5,
       .variants = 1,
       .fps = 8},
      {.name = "salamander",
       .motion = CritterMotion::scurry,
       .habitat = {.minCells = 12, .darkSurfaces = {"stone", "crunchy", "sand"}, .lava = true},
       .density = {2, 15, 25, 45},
       .speed = 58,
       .sprite = "critters/salamander.png",
       .frameWidth = 14,
       .frameHeight = 8,
       .frames = 4,
       .variants = 1,
       .fps = 14,
       .glow = 0xFFFF8A3C},
      {.name = "butterfly",
       .motion = CritterMotion::waft,
       .habitat = {.minCells = 2, .flowers = true, .needsSky = true},
       .density = {3, 9, 25, 45},
       .speed = 20,
       .sprite = "critters/butterfly.png",
       .frameWidth = 5,
       .frameHeight = 5,
       .frames = 3,
       .variants = 3,
       .fps = 12,
       .dayOnly = true},
      {.name = "cat",
       .motion = CritterMotion::trot,
       .habitat = {.minCells = 20, .surfaces = {"stone", "wood", "grass", "crunchy"}, .floorIds = {100}},
       .density = {1, 25, 25, 45},
       .speed = 24,
       .sprite = "critters/cat.png",
       .frameWidth = 14,
       .frameHeight = 9,
       .frames = 5,
       .variants = 1,
       .fps = 8},
  }};
  return kinds;
}

const CritterKind* CritterKind::byName(std::string_view name) {
  for (const CritterKind& k : all()) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

std::string_view critterCallName(CritterCall call) {
  switch (call) {
    case CritterCall::emerge:
      return "emerge";
    case CritterCall::burrow:
      return "burrow";
    case CritterCall::hop:
      return "hop";
    case CritterCall::voice:
      return "voice";
    case CritterCall::settle:
      return "settle";
    case CritterCall::steps:
      return "steps";
    case CritterCall::wings:
      return "wings";
  }
  return "";
}

std::vector<TileCell> CritterCensus::lairCells(const std::vector<std::int64_t>& lairIds, const sim::TileMatrix* grid,
                                               std::int64_t right, std::int64_t bottom, std::int64_t left,
                                               std::int64_t top, const std::vector<CritterNode>& nodes,
                                               std::int64_t radius) {
  std::vector<TileCell> out;
  if (grid == nullptr || lairIds.empty()) return out;
  std::set<std::pair<std::int64_t, std::int64_t>> taken;
  for (const CritterNode& n : nodes) {
    if (!contains(lairIds, n.creatureId)) continue;
    // A node outside the window still counts if its square reaches in: with a radius of 2, one two
    // tiles left of the edge adds cells in the first column.
    if (n.x < left - radius || n.x > right + radius || n.y < top - radius || n.y > bottom + radius) continue;
    for (std::int64_t y = n.y - radius; y <= n.y + radius; ++y) {
      for (std::int64_t x = n.x - radius; x <= n.x + radius; ++x) {
        if (x < left || x > right || y < top || y > bottom) continue;
        if (cellOf(grid, x, y) == 0) continue;
        // Squares of neighbouring lairs overlap; the set lets each cell in once.
        if (!taken.insert({x, y}).second) continue;
        out.push_back({x, y});
      }
    }
  }
  return out;
}

CritterCensus CritterCensus::take(std::int64_t floorId, const sim::TileMatrix* ground, const sim::TileMatrix* items,
                                  std::int64_t right, std::int64_t bottom, std::int64_t left, std::int64_t top,
                                  const std::vector<CritterNode>& nodes, bool daylit, bool dark,
                                  const sim::TileMatrix* water) {
  CritterCensus census;
  if (ground == nullptr || ground->empty()) return census;
  std::vector<const CritterKind*> eligible;
  for (const CritterKind& k : CritterKind::all()) {
    if (!daylit && k.habitat.needsSky) continue;
    if (!k.habitat.floorIds.empty() && !contains(k.habitat.floorIds, floorId)) continue;
    eligible.push_back(&k);
    census._cells[k.name];
  }
  if (eligible.empty()) return census;
  // The north sea's autotile: its fill tile and its 55 edge tiles.
  static const std::int32_t seaIndex = [] {
    for (const sim::EditorAutotileCategory& c : sim::EditorAutotileCategories::buildAll()) {
      if (c.id == "north_sea") return c.index;
    }
    return -1;
  }();
  // Without that category both values are -1, and the index test below skips the sea check.
  const std::int32_t seaFill = seaIndex >= 0 ? seaIndex * 128 + 9600 : -1;
  const std::int32_t seaBase = seaIndex >= 0 ? sim::EditorAutotileCategories::tileBaseForIndex(seaIndex) : -1;
  const auto rows = static_cast<std::int64_t>(ground->size());
  // Whether one of the four neighbours in the water grid is marsh. It lets a marsh kind that does
  // not fly count dry cells at the water's edge, though cells with water are barred to it.
  const auto bank = [&](std::int64_t x, std::int64_t y) {
    if (water == nullptr) return false;
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const std::int64_t nx = x + dx;
      const std::int64_t ny = y + dy;
      if (ny < 0 || ny >= static_cast<std::int64_t>(water->size())) continue;
      const auto& row = (*water)[static_cast<std::size_t>(ny)];
      if (nx < 0 || nx >= static_cast<std::int64_t>(row.size())) continue;
      if (WispDensity::isMarshGid(row[static_cast<std::size_t>(nx)])) return true;
    }
    return false;
  };
  for (std::int64_t y = std::max<std::int64_t>(top, 0); y <= std::min(rows - 1, bottom); ++y) {
    const auto& row = (*ground)[static_cast<std::size_t>(y)];
    // Rows may differ in length, so the right limit is taken per row; the window's right and
    // bottom cells are included.
    for (std::int64_t x = std::max<std::int64_t>(left, 0); x <= std::min(static_cast<std::int64_t>(row.size()) - 1, right);
         ++x) {
      const std::int32_t g = row[static_cast<std::size_t>(x)];
      const std::int32_t w = cellOf(water, x, y);
      const std::int32_t i = cellOf(items, x, y);
      // A cell with water but no ground is kept, as fliers may still use it.
      if (g == 0 && w == 0) continue;
      if (g == 3200 || g == 3906 || OutdoorTiles::isDeepSeaGid(g)) continue;
      if (seaIndex >= 0 && (g == seaFill || (g >= seaBase && g < seaBase + 55))) continue;
      const std::optional<std::string_view> surface =
          g >= 1 ? audio::FootstepSurface::forGround(g) : std::optional<std::string_view>{};
      for (const CritterKind* k : eligible) {
        if (w != 0 && !k->flies()) continue;
        if (k->habitat.matches(g, i, surface, dark, w) || (k->habitat.marsh && w == 0 && bank(x, y))) {
          census._cells[k->name].push_back({x, y});
        }
      }
    }
  }
  for (const CritterKind* k : eligible) {
    if (k->habitat.lairIds.empty()) continue;
    auto& cells = census._cells[k->name];
    std::set<std::pair<std::int64_t, std::int64_t>> present;
    // Duplicates matter here: haunts are picked at random from this list, so a cell listed twice
    // would be picked twice as often and count twice toward the minimum.
    for (const TileCell& c : cells) present.insert({c.x, c.y});
    for (const TileCell& c : lairCells(k->habitat.lairIds, ground, right, bottom, left, top, nodes, 2)) {
      if (present.contains({c.x, c.y})) continue;
      if (!k->flies() && cellOf(water, c.x, c.y) != 0) continue;
      present.insert({c.x, c.y});
      cells.push_back(c);
    }
  }
  return census;
}

const std::vector<TileCell>& CritterCensus::of(const CritterKind& kind) const {
  // A kind the census left out gets this shared empty list, so callers can take a reference
  // without a check.
  static const std::vector<TileCell> kNone;
  const auto it = _cells.find(kind.name);
  return it == _cells.end() ? kNone : it->second;
}

bool CritterCensus::has(const CritterKind& kind) const {
  return static_cast<int>(of(kind).size()) >= kind.habitat.minCells;
}

}  // namespace quill::client
