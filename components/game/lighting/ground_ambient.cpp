/*
 * Turns a biome, a glow area or a tile gid into a coloured ground light and writes that light,
 * cell by cell, into the caller's three channel lists. Colours enter through scaled, which
 * stretches an ARGB value until its brightest channel equals the strength. Tile lookups read a
 * dense table built on the first byGid call, in which many gids can point to one object.
 * writeShimmer picks a hue by the cell's hashed slot and keeps it in that object, so tiles that
 * share an ambient also share the hues already made.
 */
#include "components/game/lighting/ground_ambient.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "dungeon/biome_tiles.h"
#include "dungeon/editor_autotile.h"

namespace quill::client {

std::shared_ptr<const GroundAmbient> GroundAmbient::scaled(std::string id, std::uint32_t argb, double strength) {
  auto out = std::make_shared<GroundAmbient>();
  out->biomeId = std::move(id);
  const double r = ((argb >> 16) & 0xFF) / 255.0;
  const double g = ((argb >> 8) & 0xFF) / 255.0;
  const double b = (argb & 0xFF) / 255.0;
  const double m = std::max({r, g, b});
  // Black has no hue to stretch, and dividing by its zero maximum would give NaN. It and a
  // non-finite strength leave the three channels at 0, and an object still comes back. 0xFF4080FF
  // at 0.16 gives about 0.04, 0.08 and 0.16.
  if (m > 0 && std::isfinite(strength)) {
    out->red = r / m * strength;
    out->green = g / m * strength;
    out->blue = b / m * strength;
  }
  return out;
}

int GroundAmbient::slotOf(std::int64_t column, std::int64_t row) {
  // Wrapping arithmetic, so every cell of any map has a slot.
  const auto c = static_cast<std::uint64_t>(column);
  const auto r = static_cast<std::uint64_t>(row);
  auto h = static_cast<std::int64_t>((c * 73856093ULL) ^ (r * 19349663ULL));
  h = h ^ (h >> 13);
  // The hash can be negative here, and so would be its remainder, which would index before the
  // start of the slot list; the mask keeps the result in 0..1000.
  h = h & 0x7FFFFFFF;
  return static_cast<int>(h % kShimmerSlots);
}

std::array<double, 3> GroundAmbient::shimmerAt(std::int64_t column, std::int64_t row) const {
  const double m = std::max({red, green, blue});
  if (!(m > 0)) return {0, 0, 0};
  // Stretched to the full 8 bits for the hue turn and brought back down by m after it: at a
  // strength of 0.16 the brightest channel would otherwise have only about 41 steps.
  const auto channel = [m](double v) {
    return static_cast<std::uint32_t>(std::clamp(std::round(v / m * 255), 0.0, 255.0));
  };
  const std::uint32_t argb = 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
  // Slot 0 turns the hue by -20 degrees, slot 500 by 0 and slot 1000 by +20; cell (0, 0) hashes to
  // slot 0.
  const double degrees = slotOf(column, row) / 1000.0 * 40 - 20;
  const std::uint32_t turned = hueShiftArgb(argb, degrees);
  return {((turned >> 16) & 0xFF) / 255.0 * m, ((turned >> 8) & 0xFF) / 255.0 * m, (turned & 0xFF) / 255.0 * m};
}

void GroundAmbient::writeShimmer(std::int64_t column, std::int64_t row, std::vector<float>& r, std::vector<float>& g,
                                 std::vector<float>& b, std::size_t index) const {
  if (index >= r.size() || index >= g.size() || index >= b.size()) return;
  // NaN marks a slot not made yet, since 0 is a valid channel value.
  if (_shimmer.empty()) _shimmer.assign(static_cast<std::size_t>(kShimmerSlots) * 3, NAN);
  const auto s = static_cast<std::size_t>(slotOf(column, row)) * 3;
  // The first channel stands for all three, so they must be filled together. shimmerAt takes
  // nothing but the slot from the cell, so a colour made for one cell fits any other that hashes
  // there. Kept slots do not follow later changes to red, green or blue.
  if (std::isnan(_shimmer[s])) {
    const std::array<double, 3> c = shimmerAt(column, row);
    _shimmer[s] = static_cast<float>(c[0]);
    _shimmer[s + 1] = static_cast<float>(c[1]);
    _shimmer[s + 2] = static_cast<float>(c[2]);
    ++_made;
  }
  r[index] = _shimmer[s];
  g[index] = _shimmer[s + 1];
  b[index] = _shimmer[s + 2];
}

std::shared_ptr<const GroundAmbient> BiomeGroundAmbient::ambientFor(std::string_view biomeId) {
  if (!BiomeLightMood::isBiomeMood(biomeId)) return nullptr;
  const BiomeLightMood* mood = BiomeLightMood::byId(biomeId);
  // The mask drops alpha, so opaque black counts as no light.
  if (mood == nullptr || (mood->ambientArgb & 0x00FFFFFFu) == 0) return nullptr;
  // A mood strength of 0.2 becomes 0.48, and one of 0 still gives 0.18.
  return GroundAmbient::scaled(std::string(biomeId), mood->ambientArgb, mood->ambientStrength * 1.5 + 0.18);
}

std::shared_ptr<const GroundAmbient> BiomeGroundAmbient::forArea(const GlowArea& area) {
  // The areas are constant data; one ambient each, for the program's life.
  static std::mutex guard;
  static std::map<const GlowArea*, std::shared_ptr<const GroundAmbient>> made;
  const std::lock_guard<std::mutex> lock(guard);
  // Keyed by address, so a copy of an area would get an ambient of its own. The lookup inserts a
  // null entry the first time, filled below under the same lock.
  auto& slot = made[&area];
  if (slot == nullptr) slot = GroundAmbient::scaled(std::string(area.name), area.ambientArgb, area.ambientStrength);
  return slot;
}

namespace {

// Both ends belong to the range: 7126 to 7128 is three tiles.
struct Range {
  std::int32_t first;
  std::int32_t last;
  const char* id;
  std::uint32_t argb;
  double strength;
};

// Tiles that carry their glow on every floor: no mood has these ids.
constexpr Range kFixedRanges[] = {
    {7438, 7438, "niflheim_ice", 0xFF4080FF, 0.16},       {7436, 7436, "niflheim_ice", 0xFF40C0FF, 0.2},
    {7690, 7749, "niflheim_ice", 0xFF40C0FF, 0.2},        {7510, 7569, "niflheim_ice", 0xFF40E0FF, 0.3},
    {7126, 7128, "kemet_tomb", 0xFFFFC040, 0.14},         {7250, 7309, "kemet_tomb", 0xFFFFC040, 0.24},
    {13300, 13313, "vozavuzovo_crypt", 0xFF40FFC0, 0.12}, {13315, 13315, "vozavuzovo_crypt", 0xFF40FFC0, 0.12},
    {13319, 13319, "vozavuzovo_crypt", 0xFF40FFC0, 0.12}, {13316, 13318, "vozavuzovo_crypt", 0xFF40D8FF, 0.12},
    {13314, 13314, "vozavuzovo_crypt", 0xFFFF40C8, 0.18}, {13370, 13589, "vozavuzovo_crypt", 0xFF40FFC0, 0.22},
    {13590, 13644, "vozavuzovo_crypt", 0xFF40D8FF, 0.28}, {13645, 13699, "vozavuzovo_crypt", 0xFF40D8FF, 0.14},
    {13740, 13819, "vozavuzovo_crypt", 0xFF40FFC0, 0.2},
};
// Single gids from the gap the ranges leave between 13699 and 13740.
constexpr std::int32_t kCryptDim[] = {13700, 13701, 13702, 13703, 13709, 13710, 13711,
                                      13719, 13720, 13721, 13728, 13729, 13734};
constexpr std::int32_t kCryptPink[] = {13712, 13735};

// Later puts win: themes first, then autotile categories, then the fixed colours, so a gid found
// in several sources ends with the fixed one. Reordering the blocks changes the colour of such
// tiles.
std::vector<std::shared_ptr<const GroundAmbient>> buildTable() {
  std::map<std::int32_t, std::shared_ptr<const GroundAmbient>> byGid;
  std::map<std::string, std::shared_ptr<const GroundAmbient>> byBiome;
  const auto biome = [&byBiome](const std::string& id) {
    auto it = byBiome.find(id);
    // A biome without an ambient is remembered as null, so it too is looked up once.
    if (it == byBiome.end()) it = byBiome.emplace(id, BiomeGroundAmbient::ambientFor(id)).first;
    return it->second;
  };
  const auto put = [&byGid](std::int32_t gid, const std::shared_ptr<const GroundAmbient>& a) {
    // A null never erases what an earlier source put there.
    if (a != nullptr && gid >= 0) byGid[gid] = a;
  };
  for (const sim::BiomeTileTheme& theme : sim::BiomeTiles::themes()) {
    const auto a = biome(theme.id);
    put(theme.floorGid, a);
    if (theme.altFloorGid) put(*theme.altFloorGid, a);
    put(theme.wallGid, a);
  }
  for (const sim::EditorAutotileCategory& c : sim::EditorAutotileCategories::buildAll()) {
    const auto a = biome(c.id);
    if (a == nullptr) continue;
    put(c.fillGid(), a);
    for (std::int32_t k = 0; k < 55; ++k) {
      put(sim::EditorAutotileCategories::tileBaseForIndex(c.index) + k, a);
      put(sim::EditorAutotileCategories::wallBaseForIndex(c.index) + k, a);
    }
  }
  // One object for each id, colour and strength: 7436 and 7690 to 7749 agree in all three, so they
  // share one set of shimmer slots.
  std::map<std::tuple<std::string, std::uint32_t, double>, std::shared_ptr<const GroundAmbient>> shared;
  const auto fixed = [&shared](const char* id, std::uint32_t argb, double strength) {
    auto& slot = shared[{id, argb, strength}];
    if (slot == nullptr) slot = GroundAmbient::scaled(id, argb, strength);
    return slot;
  };
  for (const Range& r : kFixedRanges) {
    const auto a = fixed(r.id, r.argb, r.strength);
    for (std::int32_t g = r.first; g <= r.last; ++g) put(g, a);
  }
  for (const std::int32_t g : kCryptDim) put(g, fixed("vozavuzovo_crypt", 0xFF40FFC0, 0.1));
  for (const std::int32_t g : kCryptPink) put(g, fixed("vozavuzovo_crypt", 0xFFFF40C8, 0.18));
  // Sized by the highest gid, with null in the holes; the fixed ranges reach 13819, so there are
  // at least 13820 entries.
  std::vector<std::shared_ptr<const GroundAmbient>> dense(byGid.empty() ? 0 : byGid.rbegin()->first + 1);
  for (const auto& [gid, a] : byGid) dense[static_cast<std::size_t>(gid)] = a;
  return dense;
}

}  // namespace

const GroundAmbient* BiomeGroundAmbient::byGid(std::int32_t gid) {
  // Built once, even if several threads make the first call, and not changed afterwards, so the
  // raw pointers handed out stay valid while the program runs.
  static const std::vector<std::shared_ptr<const GroundAmbient>> table = buildTable();
  if (gid < 0 || static_cast<std::size_t>(gid) >= table.size()) return nullptr;
  return table[static_cast<std::size_t>(gid)].get();
}

}  // namespace quill::client
