/*
 * Does two separate jobs on tile grids. For a water tile it measures how far each of its 16 by 16
 * pixels lies from the nearest shore and turns that into a dithered depth band from 0 to 2. For
 * murky tiles it joins horizontal runs of equal place and length on successive rows into
 * rectangles. Band patterns are handed out as shared constant data, with one common instance for
 * tiles that are fully deep.
 */
#include "dungeon/water_depth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "dungeon/editor_autotile.h"
#include "dungeon/outdoor_tiles.h"

namespace quill::sim {
namespace {

// Holds each threshold from 0 to 15 once, read by bandAt as four rows of four.
constexpr int kDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
// 32 * sqrt(2): shore cells farther than this beyond the nearest cannot be
// the nearest for any pixel of the tile.
constexpr double kPruneSlack = 45.254833995939045;
// Equals the 18 + 70 pixels at which bandAt reaches band 2, so a shore this far off cannot alter a
// pixel. Change the two together.
constexpr double kReachPx = 88;

// The plain remainder of -1 by 4 is -1; this gives 3, so the dither runs on unbroken across zero.
std::int64_t positiveMod(std::int64_t v, std::int64_t m) noexcept {
  return ((v % m) + m) % m;
}

}  // namespace

std::shared_ptr<const TileBandPattern> WaterDepth::fullTile() {
  static const auto full = [] {
    auto p = std::make_shared<TileBandPattern>();
    p->fill(2);
    return std::shared_ptr<const TileBandPattern>(std::move(p));
  }();
  return full;
}

// The caller chooses the answer for cells off the grid or past the end of a short row. Only gids
// 5800 to 5854 count as water here; other gids, bog and red water among them, act as shore.
bool WaterDepth::_deepAt(const GroundRows& rows, std::int64_t x, std::int64_t y, bool outside) noexcept {
  if (y < 0 || y >= static_cast<std::int64_t>(rows.size())) return outside;
  const auto& row = rows[static_cast<std::size_t>(y)];
  if (x < 0 || x >= static_cast<std::int64_t>(row.size())) return outside;
  return WaterAnimation::isAnimated(row[static_cast<std::size_t>(x)]);
}

// Up to 18 pixels from shore the band is 0 and from 88 it is 2. At 35.5 pixels s is 0.5, which
// scales to 8, so the pixels with thresholds 0 to 7 get band 1 and the other half get 0.
int WaterDepth::bandAt(std::int64_t px, std::int64_t py, double d) noexcept {
  const double t = std::clamp((d - 18.0) / 70.0, 0.0, 1.0);
  const double s = 2.0 * t;
  const auto k = static_cast<int>(std::floor(s));
  if (k > 1) return 2;
  const int threshold = kDither[positiveMod(py, 4) * 4 + positiveMod(px, 4)];
  return (s - k) * 16.0 > threshold ? k + 1 : k;
}

// Null means there is nothing deeper than band 0 to show, either because the tile is not water or
// because its pixels all lie near the shore.
std::shared_ptr<const TileBandPattern> WaterDepth::tileBands(const GroundRows& rows, std::int64_t x, std::int64_t y) {
  // Outside the grid counts as not water here, so an outside tile is refused.
  if (!_deepAt(rows, x, y, false)) return nullptr;
  struct Shore {
    std::int64_t x, y;
    double h;
  };
  std::vector<Shore> shores;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::int64_t j = -reachTiles; j <= reachTiles; ++j) {
    for (std::int64_t i = -reachTiles; i <= reachTiles; ++i) {
      const std::int64_t sx = x + i, sy = y + j;
      const bool inside = sy >= 0 && sy < static_cast<std::int64_t>(rows.size()) && sx >= 0 &&
                          sx < static_cast<std::int64_t>(rows[static_cast<std::size_t>(sy)].size());
      // Cells off the grid are passed over, so the edge of the map is not a shore and open water
      // there stays deep.
      if (!inside || _deepAt(rows, sx, sy, true)) continue;
      // Measures the gap between the facing edges of the two tiles, the least distance a pixel can
      // have: 0 for a neighbour, 32 pixels for a tile three columns away.
      const double gx = static_cast<double>(std::max<std::int64_t>(std::abs(i) - 1, 0) * 16);
      const double gy = static_cast<double>(std::max<std::int64_t>(std::abs(j) - 1, 0) * 16);
      const double h = std::sqrt(gx * gx + gy * gy);
      if (h >= kReachPx) continue;
      shores.push_back({sx, sy, h});
      nearest = std::min(nearest, h);
    }
  }
  if (shores.empty()) return fullTile();
  // Needs the final nearest value, so it cannot be done while the scan is still running.
  std::erase_if(shores, [&](const Shore& s) { return s.h > nearest + kPruneSlack; });
  // A pixel's distance to a shore tile is dx^2 + dy^2, where dy depends only
  // on the shore's row: per row of shores the nearest column distance is
  // taken once, so each pixel looks at one value per row (at most 13)
  // rather than at every shore, with the same minimum.
  constexpr std::size_t kRows = 2 * reachTiles + 1;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::array<std::array<double, 16>, kRows> minDx2{};
  std::array<bool, kRows> rowUsed{};
  for (auto& row : minDx2) row.fill(kInf);
  for (const Shore& s : shores) {
    // Shifts the row offset so that the topmost row in reach has index 0 and the tile's own row
    // has index reachTiles.
    const auto j = static_cast<std::size_t>(s.y - y + reachTiles);
    rowUsed[j] = true;
    const double left = static_cast<double>(16 * s.x);
    for (std::int64_t c = 0; c < 16; ++c) {
      const double cx = static_cast<double>(16 * x + c) + 0.5;
      // Is 0 when the pixel's centre lies within the shore's columns, else the distance to its
      // nearer side. For tile 10 the last pixel centre is 175.5, and a shore at column 12 starts
      // at 192, giving 16.5.
      const double dx = std::max({left - cx, cx - (left + 16), 0.0});
      minDx2[j][static_cast<std::size_t>(c)] = std::min(minDx2[j][static_cast<std::size_t>(c)], dx * dx);
    }
  }
  auto pattern = std::make_shared<TileBandPattern>();
  bool anyAbove = false, allDeep = true;
  for (std::int64_t r = 0; r < 16; ++r) {
    const double cy = static_cast<double>(16 * y + r) + 0.5;
    std::array<double, kRows> dy2{};
    for (std::size_t j = 0; j < kRows; ++j) {
      const double top = static_cast<double>(16 * (y + static_cast<std::int64_t>(j) - reachTiles));
      const double dy = std::max({top - cy, cy - (top + 16), 0.0});
      dy2[j] = dy * dy;
    }
    for (std::int64_t c = 0; c < 16; ++c) {
      double best = kInf;
      for (std::size_t j = 0; j < kRows; ++j) {
        if (rowUsed[j]) best = std::min(best, minDx2[j][static_cast<std::size_t>(c)] + dy2[j]);
      }
      // Pixel positions are counted over the whole map, so the dither pattern meets without a seam
      // at tile borders.
      const int band = bandAt(16 * x + c, 16 * y + r, std::sqrt(best));
      (*pattern)[static_cast<std::size_t>(r * 16 + c)] = static_cast<std::uint8_t>(band);
      anyAbove = anyAbove || band > 0;
      allDeep = allDeep && band == 2;
    }
  }
  if (!anyAbove) return nullptr;
  // Swaps the new pattern for the common instance, so that deep tiles do not each keep their own
  // copy.
  if (allDeep) return fullTile();
  return pattern;
}

std::string UnderwaterMurkRect::toString() const {
  return "UnderwaterMurkRect(x: " + std::to_string(x) + ", y: " + std::to_string(y) +
         ", width: " + std::to_string(width) + ", height: " + std::to_string(height) + ")";
}

// Walls of the north_sea category are left out: only its fill and its blended tiles count as murk.
bool isUnderwaterMurkGid(std::int32_t gid) {
  if (gid == 3200 || gid == 3906 || OutdoorTiles::isDeepSeaGid(gid)) return true;
  // Looked up once: the generated north sea category of the editor.
  static const std::optional<EditorAutotileCategory> northSea = [] {
    for (const EditorAutotileCategory& c : EditorAutotileCategories::buildAll()) {
      if (c.id == "north_sea") return std::optional<EditorAutotileCategory>(c);
    }
    return std::optional<EditorAutotileCategory>();
  }();
  if (!northSea) return false;
  return gid == northSea->fillGid() || (gid >= northSea->tileBase() && gid < northSea->tileEndExclusive());
}

// Three murky cells from column 2 on rows 0 and 1, then four from column 2 on row 2, give one
// rectangle of 3 by 2 and another of 4 by 1. Rectangles come out in the order they end, not by
// position.
std::vector<UnderwaterMurkRect> underwaterMurkRectsFromGrid(
    const std::function<std::int32_t(std::int64_t x, std::int64_t y)>& cellAt, std::int64_t height,
    std::int64_t width) {
  std::vector<UnderwaterMurkRect> out;
  if (height < 1 || width < 1) return out;
  // Open rectangles by start column and run length, in insertion order.
  std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, UnderwaterMurkRect>> open;
  for (std::int64_t y = 0; y < height; ++y) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    // The loop header has no step because both paths move x on. The first cell of a run is asked
    // for twice, so cellAt must give the same answer each time.
    for (std::int64_t x = 0; x < width;) {
      if (!isUnderwaterMurkGid(cellAt(x, y))) {
        ++x;
        continue;
      }
      const std::int64_t start = x;
      while (x < width && isUnderwaterMurkGid(cellAt(x, y))) ++x;
      runs.emplace_back(start, x - start);
    }
    const auto hasRun = [&](const std::pair<std::int64_t, std::int64_t>& key) {
      return std::find(runs.begin(), runs.end(), key) != runs.end();
    };
    // Closing comes before extending. If a run vanished and came back rows later, a stale entry
    // with the same key would be found but no longer touch this row, and the new run would be
    // lost.
    for (auto it = open.begin(); it != open.end();) {
      if (hasRun(it->first)) {
        ++it;
        continue;
      }
      out.push_back(it->second);
      it = open.erase(it);
    }
    for (const auto& run : runs) {
      auto it = std::find_if(open.begin(), open.end(), [&](const auto& e) { return e.first == run; });
      if (it != open.end() && it->second.y + it->second.height == y) {
        ++it->second.height;
      } else if (it == open.end()) {
        open.emplace_back(run, UnderwaterMurkRect{run.first, y, run.second, 1});
      }
    }
  }
  // Rectangles that reach the last row were not closed by a later one and are added here.
  for (const auto& e : open) out.push_back(e.second);
  return out;
}

}  // namespace quill::sim
