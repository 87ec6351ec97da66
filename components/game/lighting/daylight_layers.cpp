/*
 * Turns the hour, the night factor and a wandering gust into light over a surface floor. Fixed
 * formulas give the sun's slope, height and wind; placement scans the tile tables and hashes
 * coordinates, so a tile keeps its shaft or shade whenever it is scanned again. Each layer's
 * update advances its own clock and rescans when the tile window changes, and its render draws
 * from what that update left behind. One layer draws shafts and the pollen and leaves that drift
 * from them; the other lays grass glow and canopy shade. Both stand still unless the floor is a
 * surface and daylight is above 0.01.
 */
#include "components/game/lighting/atmosphere_layers.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "components/game/lighting/atmosphere_paint.h"
#include "dungeon/editor_autotile.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"

// Daylight: the sun shafts, pollen and leaves over the surface, the grass waves and the dapples under the canopy.

namespace quill::client {
namespace {

using atmosphere_paint::fill;
using atmosphere_paint::kPi;
using atmosphere_paint::tileWindow;

// Rows may differ in length, so the column is checked against its own row. Anything outside the
// table reads 0, which the canopy, grass and tree tests all reject, so callers may ask for r + 1
// freely.
std::int32_t gidAt(const GidRows& rows, std::int64_t c, std::int64_t r) {
  if (r < 0 || c < 0 || r >= static_cast<std::int64_t>(rows.size())) return 0;
  const auto& row = rows[static_cast<std::size_t>(r)];
  return c < static_cast<std::int64_t>(row.size()) ? row[static_cast<std::size_t>(c)] : 0;
}

// True for the lowest canopy tile of a vertical stretch. On the table's last row the tile below
// reads 0, so canopy there counts as an edge too.
bool canopyEdge(const GidRows& overlay, std::int64_t c, std::int64_t r) {
  return DaylightPlacement::isCanopyGid(gidAt(overlay, c, r)) &&
         !DaylightPlacement::isCanopyGid(gidAt(overlay, c, r + 1));
}

// The motes of a batch drawn over the view: washes the canvas keeps
// waiting over it are laid under the motes alone and keep waiting over the
// rest, for the screen's own pass over every pixel, instead of being laid
// over all of it for a few hundred pixels.
void flushOverWashes(engine::Canvas& canvas, engine::RectBatch& batch, engine::BlendMode mode,
                     std::vector<engine::Rect>& places) {
  // Any other kind of canvas, and an empty batch, takes the plain flush.
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (painted == nullptr || batch.count() == 0) {
    batch.flush(canvas, mode);
    return;
  }
  // The list is scratch space cleared on each use, so one list can serve several batches in turn.
  places.clear();
  for (std::size_t i = 0; i < batch.count(); ++i) places.push_back(batch.at(i).rect);
  painted->drawOverDeferredWashes(places, [&] { batch.flush(canvas, mode); });
}

}  // namespace

// Light along a shaft: 0.7 at the top (t = 0), rising to 1 at t = 0.3, then falling evenly to 0 at
// the foot. Both branches give 1 at 0.3, so there is no step.
double SunShaft::fade(double t) {
  if (t < 0 || t > 1) return 0;
  return t < 0.3 ? 0.7 + t : (1 - t) / 0.7;
}

// Works out the axis and half-width just as drawSunShafts does for its wide cone, so motes
// brighten where a shaft is seen. Light falls evenly from the axis to nothing at the side: a point
// halfway out at t = 0.3 gets 0.5.
double SunShaft::lightAt(double px, double py, double slant, double offset) const {
  const double dy = py - top;
  // Written as !(length > 0) so that a zero or NaN length leaves before the division.
  if (dy < 0 || dy > length || !(length > 0)) return 0;
  const double t = dy / length;
  const double cx = x + offset + slant * dy;
  // The shaft widens downward, from its full width at the top to 1.4 times that at the foot.
  const double h = width * (1 + 0.4 * t) / 2;
  const double d = std::fabs(px - cx);
  if (d >= h) return 0;
  return (1 - d / h) * fade(t);
}

// Lays each shaft as two nested cones, the full width at half alpha and a core of 0.42 of the
// width at 0.8, so the middle adds up brighter than the sides. Shafts beyond the end of alphas are
// not drawn, and a missing sway counts as 0. The caller lends quad so that its storage is reused.
void drawSunShafts(engine::Canvas& canvas, const std::vector<SunShaft>& shafts, double slant,
                   const std::vector<double>* sway, std::uint32_t argb, const std::vector<double>& alphas, bool softTop,
                   std::vector<engine::Vector2>& quad) {
  quad.resize(4);
  // The two stretches of a shaft: to its brightest point, then to its foot;
  // each drawn at the mean of the fade over it.
  constexpr double kRows[3] = {0, 0.3, 1};
  for (std::size_t i = 0; i < shafts.size() && i < alphas.size(); ++i) {
    const SunShaft& sh = shafts[i];
    const double a = alphas[i];
    // The negated test drops NaN along with alphas too faint to see.
    if (!(a > 0.002)) continue;
    const double s = sway != nullptr && i < sway->size() ? (*sway)[i] : 0.0;
    for (const auto& [widthFactor, alphaFactor] : {std::pair{1.0, 0.5}, std::pair{0.42, 0.8}}) {
      for (int k = 0; k < 2; ++k) {
        const double t0 = kRows[k];
        const double t1 = kRows[k + 1];
        // A soft top starts the upper stretch from 0 instead of 0.7, so its mean falls from 0.85
        // to 0.5. The lower stretch has a mean of 0.5 either way.
        const double top = softTop && k == 0 ? 0.0 : SunShaft::fade(t0);
        const double mean = (top + SunShaft::fade(t1)) / 2;
        const auto edge = [&](double t, double side) {
          return engine::Vector2(sh.x + s + slant * t * sh.length + side * (1 + 0.4 * t) * widthFactor * sh.width / 2,
                                 sh.top + t * sh.length);
        };
        // The corners go round the outline: top left, top right, bottom right, bottom left.
        // Swapping the last two would cross the sides into a bow tie.
        quad[0] = edge(t0, -1);
        quad[1] = edge(t0, 1);
        quad[2] = edge(t1, 1);
        quad[3] = edge(t1, -1);
        canvas.drawPolygon(quad, fill(argb, a * alphaFactor * mean, engine::BlendMode::plus));
      }
    }
  }
}

std::uint32_t SunTone::shaftArgb(double elevation) const {
  return Daylight::lerpArgb(lowColor, highColor, std::clamp(elevation, 0.0, 1.0));
}

// Daylight left, the complement of the night factor: 0.25 gives 0.75. A factor that is not finite
// counts as full night, which makes both layers inactive.
double Daylight::strength(double nightFactor) {
  if (!std::isfinite(nightFactor)) return 0;
  return 1 - std::clamp(nightFactor, 0.0, 1.0);
}

// Sideways pixels per pixel of fall: -0.55 at hour 5, 0 at 12.5 and 0.55 at 20, held at the end
// values outside those hours.
double Daylight::sunSlope(double hour) {
  return (std::clamp((hour - 5) / 15, 0.0, 1.0) * 2 - 1) * 0.55;
}

// A half sine over the day: 0 up to hour 5, 1 at 12.5, and 0 again from 20 on. A NaN hour fails
// the first test and gives 0.
double Daylight::elevation(double hour) {
  if (!(hour > 5) || hour >= 20) return 0;
  return std::sin((hour - 5) * kPi / 15);
}

// Mixes the three colour channels only. The result is opaque whatever alpha a and b carry, so
// callers set their own alpha afterwards.
std::uint32_t Daylight::lerpArgb(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double ca = (a >> shift) & 0xFF;
    const double cb = (b >> shift) & 0xFF;
    const long v = std::clamp(std::lround(ca + (cb - ca) * t), 0L, 255L);
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  return out;
}

// Three sines of different periods make the wind wander without an obvious beat. Their sum spans
// at most -0.08 to 1.08, so the clamp trims only the extremes.
double Daylight::gust(double t) {
  return std::clamp(0.5 + 0.32 * std::sin(0.37 * t) + 0.18 * std::sin(0.91 * t + 1.7) + 0.08 * std::sin(2.3 * t + 0.4),
                    0.0, 1.0);
}

// A plane wave from -1 to 1, 160 pixels (ten tiles) from crest to crest. It moves along (0.8,
// 0.6), right and down, with 0.26 cycles a second, or about 42 pixels a second.
double Daylight::wave(double x, double y, double seconds) {
  return std::sin(2 * kPi * ((0.8 * x + 0.6 * y) / 160 - seconds * 2.6 / 10));
}

bool DaylightPlacement::isCanopyGid(std::int32_t gid) {
  return gid > 0 && ((gid >= 4200 && gid <= 5161) || (gid >= 5200 && gid <= 5797) || (gid >= 13072 && gid <= 13075));
}

bool DaylightPlacement::isGrassGid(std::int32_t gid) {
  if (gid < 1) return false;
  // These gids are settled before the lock is taken.
  if ((gid >= 3910 && gid <= 3969) || gid == 13000 || gid == 13001) return true;
  // Finding a gid's autotile walks every category: asked once per gid.
  static std::mutex guard;
  // Shared by all callers and kept until the program ends, so a gid's first answer stands. The
  // lock is held through the category search as well, so two threads never work out or insert the
  // same gid at once.
  static std::unordered_map<std::int32_t, bool> known;
  const std::lock_guard<std::mutex> lock(guard);
  if (const auto it = known.find(gid); it != known.end()) return it->second;
  static constexpr std::array<std::string_view, 8> kLeafy{"elvish_forest",    "whispering_pines", "petalsfall_shrine",
                                                          "scalefen_bog",     "moonshadow_glen",  "thornwild_glade",
                                                          "coilvine_jungle",  "graveyard"};
  bool grass = false;
  if (const std::optional<sim::EditorAutotileCategory> category = sim::EditorAutotileCategories::categoryForGid(gid)) {
    // A leafy category also has wall pieces, and those do not count as grass.
    grass = category->roleForGid(gid) != sim::EditorAutotileRole::wall &&
            std::find(kLeafy.begin(), kLeafy.end(), category->id) != kLeafy.end();
  }
  known.emplace(gid, grass);
  return grass;
}

bool DaylightPlacement::isStandaloneTreeGid(std::int32_t gid) {
  return gid == 3521 || gid == 3613 || gid == 7121 || gid == 7440;
}

// Mixes two coordinates and a salt into a number below 2^30. Inputs are cut to 28 bits and the
// state is masked at each step, so the products fit in 64 bits and negative inputs are well
// defined. The salt is 1 for shafts and 2 for dapples, so the two do not follow each other on a
// tile. Changing a constant moves every shaft and dapple.
std::uint32_t DaylightPlacement::hash(std::int64_t a, std::int64_t b, std::int64_t c) {
  constexpr std::uint64_t kMask = 0x3FFFFFFF;
  std::uint64_t h = (((static_cast<std::uint64_t>(a) & 0x0FFFFFFF) ^ 0x5BD1) * 65599 + 32586) & kMask;
  for (const std::int64_t v : {b, c}) {
    h = ((h ^ (h >> 13) ^ (static_cast<std::uint64_t>(v) & 0x0FFFFFFF)) * 65599 + 32586) & kMask;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 13));
}

// Shades up to two tiles below each canopy edge: the nearer with a chance of 0.7 at full strength,
// the further with 0.42 at 0.55. The bounds come last column and row first, and may lie outside
// the table, as the loops clamp them.
std::vector<Dapple> DaylightPlacement::placeDapples(std::int32_t maxCol, std::int32_t maxRow, std::int32_t minCol,
                                                    std::int32_t minRow, const GidRows* overlay) {
  std::vector<Dapple> out;
  if (overlay == nullptr || overlay->empty()) return out;
  const auto rows = static_cast<std::int64_t>(overlay->size());
  for (std::int64_t r = std::max<std::int64_t>(minRow, 0); r <= std::min<std::int64_t>(rows - 1, maxRow); ++r) {
    const auto len = static_cast<std::int64_t>((*overlay)[static_cast<std::size_t>(r)].size());
    for (std::int64_t c = std::max<std::int64_t>(minCol, 0); c <= std::min<std::int64_t>(len - 1, maxCol); ++c) {
      if (!canopyEdge(*overlay, c, r)) continue;
      for (int k = 1; k <= 2; ++k) {
        const std::int64_t rr = r + k;
        // Canopy or the table's end stops the walk down. A tile that merely lost its draw does
        // not, so the second may be shaded without the first.
        if (rr >= rows || isCanopyGid(gidAt(*overlay, c, rr))) break;
        const std::uint32_t h = hash(c, rr, 2);
        if ((h % 1000) / 1000.0 < 0.7 * (k == 1 ? 1.0 : 0.6)) {
          out.push_back({static_cast<std::int32_t>(c), static_cast<std::int32_t>(rr), k, k == 1 ? 1.0 : 0.55,
                         static_cast<int>((h >> 10) & 3)});
          // Scanning runs from the top down, so at the limit the lowest rows go without.
          if (out.size() >= kMaxDapples) return out;
        }
      }
    }
  }
  return out;
}

// Finds places under canopy edges and at the foot of lone trees, and gives about three in ten of
// them a shaft. The overlay and the items may each be null or empty, and may differ in size.
std::vector<SunShaft> DaylightPlacement::placeShafts(const GidRows* items, std::int32_t maxCol, std::int32_t maxRow,
                                                     std::int32_t minCol, std::int32_t minRow, const GidRows* overlay) {
  std::vector<SunShaft> out;
  const bool hasOverlay = overlay != nullptr && !overlay->empty();
  const bool hasItems = items != nullptr && !items->empty();
  if (!hasOverlay && !hasItems) return out;
  // All of a shaft's measures come from different parts of one hash, so a rescan builds the same
  // shaft. It starts 6 pixels below the top of its tile, up to 3 pixels off centre, and is 48 to
  // about 88 pixels long. Canopy shafts are 8 to about 19 pixels wide, lone trees' about 6 to 13.
  const auto add = [&](std::int64_t c, std::int64_t r, bool lone) {
    const std::uint32_t h = hash(c, r, 1);
    if ((h % 1000) / 1000.0 >= 0.3) return;
    const double jitter = static_cast<double>((h >> 10) % 7) - 3;
    const double e = static_cast<double>((h >> 13) % 100) / 100;
    out.push_back({.x = (static_cast<double>(c) + 0.5) * 16 + jitter,
                   .top = static_cast<double>(r + 1) * 16 - 10,
                   .width = lone ? 16 * (0.4 + 0.4 * e) : 16 * (0.5 + 0.7 * e),
                   .length = 16 * (3 + 2.5 * static_cast<double>((h >> 20) % 100) / 100),
                   .phase = static_cast<double>((h >> 3) % 1000) / 1000,
                   .lone = lone});
  };
  const std::int64_t rowCount = std::max<std::int64_t>(hasOverlay ? static_cast<std::int64_t>(overlay->size()) : 0,
                                                       hasItems ? static_cast<std::int64_t>(items->size()) : 0);
  for (std::int64_t r = std::max<std::int64_t>(minRow, 0); r <= std::min<std::int64_t>(rowCount - 1, maxRow); ++r) {
    if (hasOverlay && r < static_cast<std::int64_t>(overlay->size())) {
      const auto len = static_cast<std::int64_t>((*overlay)[static_cast<std::size_t>(r)].size());
      for (std::int64_t c = std::max<std::int64_t>(minCol, 0); c <= std::min<std::int64_t>(len - 1, maxCol); ++c) {
        if (canopyEdge(*overlay, c, r)) add(c, r, false);
      }
    }
    if (hasItems && r < static_cast<std::int64_t>(items->size())) {
      const auto len = static_cast<std::int64_t>((*items)[static_cast<std::size_t>(r)].size());
      for (std::int64_t c = std::max<std::int64_t>(minCol, 0); c <= std::min<std::int64_t>(len - 1, maxCol); ++c) {
        const std::int32_t gid = gidAt(*items, c, r);
        // Where the same tree gid is stacked in a column, only its lowest tile counts.
        if (!isStandaloneTreeGid(gid) || gidAt(*items, c, r + 1) == gid) continue;
        // A tree under canopy, or just above it, is left to the canopy's own shafts. This also
        // keeps one tile from getting two shafts.
        if (hasOverlay && (isCanopyGid(gidAt(*overlay, c, r)) || isCanopyGid(gidAt(*overlay, c, r + 1)))) continue;
        add(c, r, true);
      }
    }
  }
  // Over the limit, the shafts nearest the window's middle stay. The middle is in pixels: columns
  // 0 to 9 give (9 + 0 + 1) * 8 = 80, half of 160. The stable sort keeps scan order between equal
  // distances, so the choice is repeatable.
  if (out.size() > kMaxShafts) {
    const double cx = (maxCol + minCol + 1) * 8.0;
    const double cy = (maxRow + minRow + 1) * 8.0;
    std::stable_sort(out.begin(), out.end(), [&](const SunShaft& a, const SunShaft& b) {
      const double da = (a.x - cx) * (a.x - cx) + (a.top - cy) * (a.top - cy);
      const double db = (b.x - cx) * (b.x - cx) + (b.top - cy) * (b.top - cy);
      return da < db;
    });
    out.resize(kMaxShafts);
  }
  return out;
}

DaylightLayer::DaylightLayer(DaylightSources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {
  _quad.resize(4);
}

void DaylightLayer::setFloor(bool surface, const SunTone& tone) {
  _surface = surface;
  _tone = tone;
  reset();
}

// Emptying the window makes the next active update place shafts again even if the view has not
// moved. That is needed because the shafts themselves are cleared here. The clock runs on.
void DaylightLayer::reset() {
  _particles.clear();
  _shafts.clear();
  _window.reset();
  // The pollen owed keeps its fraction; a floor's leaves start afresh.
  _leafCarry = 0;
}

// Each source function is checked before it is called. Update and render both ask this first,
// which is why they call nightFactor without a check of their own.
bool DaylightLayer::isActive() const {
  return _sources.enabled && _sources.enabled() && _surface && _sources.nightFactor &&
         Daylight::strength(_sources.nightFactor()) > 0.01;
}

// Takes the brightest shaft rather than the sum, so crossing shafts never light a mote beyond 1.
// It reads the sway left by the last update, the same that render draws with.
double DaylightLayer::shaftLightAt(double x, double y, double slant) const {
  double best = 0;
  for (std::size_t i = 0; i < _shafts.size(); ++i) {
    best = std::max(best, _shafts[i].lightAt(x, y, slant, i < _sway.size() ? _sway[i] : 0.0));
  }
  return best;
}

// The view's size in thousands of tiles, held between 0.4 and 2.5, so pollen stays about equally
// dense: 640 by 400 pixels is 1000 tiles and gives 1.
double DaylightLayer::areaFactor(const engine::Rect& view) {
  const double area = view.width() * view.height() / 256 / 1000;
  return std::isfinite(area) ? std::clamp(area, 0.4, 2.5) : 0.4;
}

// Order matters here: shafts are placed first, then swayed, then shed motes, and the particles
// move last, so new ones are included in the same step.
void DaylightLayer::update(double dt) {
  if (!isActive()) {
    if (_particles.count() > 0 || !_shafts.empty()) reset();
    return;
  }
  // A NaN added to the clock would stay in it for good, so a bad step counts as no time at all.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  _time += dt;
  if (!_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  const std::array<std::int32_t, 4> window = tileWindow(view, 3);
  if (_window != window) {
    _window = window;
    // The window holds first column, first row, last column, last row, while the placement takes
    // the last pair first.
    _shafts = DaylightPlacement::placeShafts(_sources.items ? _sources.items() : nullptr, window[2], window[3],
                                             window[0], window[1], _sources.overlay ? _sources.overlay() : nullptr);
    // Grows once to the placement's limit, which no shaft list exceeds, so the loop below always
    // has a slot for each shaft.
    if (_sway.size() < _shafts.size()) _sway.resize(DaylightPlacement::kMaxShafts);
  }
  const double g = Daylight::gust(_time);
  for (std::size_t i = 0; i < _shafts.size(); ++i) {
    const SunShaft& sh = _shafts[i];
    // Up to 1.5 pixels to either side. The gust scales this from 0.35 in still air to 1, and the
    // phase shifts each shaft by up to 0.7 seconds so that neighbours do not move as one.
    _sway[i] = Daylight::wave(sh.x, sh.top, 0.7 * sh.phase + _time) * (0.65 * g + 0.35) * 1.5;
  }
  const int detail = _sources.detail ? _sources.detail() : 3;
  const double s = Daylight::strength(_sources.nightFactor());
  const double perSecond = detail >= 2 ? 16.0 : detail == 1 ? 8.0 : 0.0;
  emitPollen(view, dt, g, perSecond * s * areaFactor(view) * _tone.pollenScale);
  // The check for shafts also protects emitLeaf, which picks one without testing for an empty
  // list.
  if (detail > 1 && !_shafts.empty()) {
    // The rate grows with the shafts in the window and the wind: ten shafts at a gust of 0.5 and a
    // scale of 1 shed 0.12 * 10 * 0.75 = 0.9 leaves a second.
    _leafCarry += 0.12 * dt * static_cast<double>(_shafts.size()) * (1.2 * g + 0.15) * _tone.pollenScale;
    while (_leafCarry >= 1) {
      _leafCarry -= 1;
      emitLeaf(g);
    }
  }
  _particles.update(dt, view.left, view.top, view.right, view.bottom);
}

void DaylightLayer::emitPollen(const engine::Rect& view, double dt, double g, double rate) {
  _pollenCarry += rate * dt;
  const double slope = Daylight::sunSlope(_sources.hour ? _sources.hour() : 12.5);
  while (_pollenCarry >= 1) {
    _pollenCarry -= 1;
    double x = 0;
    double y = 0;
    // About 65 in 100 motes start inside a shaft and the rest anywhere in the view; with no
    // shafts, all do the latter. The empty test comes first because the other branch indexes the
    // list.
    if (_shafts.empty() || uniform() >= 0.65) {
      x = view.left + uniform() * view.width();
      y = view.top + uniform() * view.height();
    } else {
      // The min keeps the index valid should the product round up to the list's size.
      const SunShaft& sh = _shafts[std::min(_shafts.size() - 1, static_cast<std::size_t>(uniform() * _shafts.size()))];
      const double a = uniform();
      y = sh.top + a * sh.length;
      // Follows the leaning axis to the chosen height, then spreads the mote over the shaft's
      // width there. The slope is the one render uses for the same hour.
      x = sh.x + a * slope * sh.length + sh.width * (1 + 0.4 * a) / 2 * (2 * uniform() - 1);
    }
    const double u = (5 * uniform() + 2) * (g + 0.5);
    const double life = 5 + 4 * uniform();
    // The gust-driven parts of the last two arguments keep the 0.8 to 0.6 ratio of the wave's
    // direction.
    _particles.spawn(kPollenArgb, MoodParticle::spore, life, x, y, 0.5, 0.8 * u, 0.6 * u + 0.8 + 1.2 * uniform());
  }
}

// Needs at least one shaft. The leaf starts 6 pixels above a shaft's top and within 8 pixels of
// its middle.
void DaylightLayer::emitLeaf(double g) {
  const SunShaft& sh = _shafts[std::min(_shafts.size() - 1, static_cast<std::size_t>(uniform() * _shafts.size()))];
  const double a = (10 * uniform() + 6) * (g + 0.5);
  const std::uint32_t argb =
      kLeafArgb[std::min(kLeafArgb.size() - 1, static_cast<std::size_t>(uniform() * kLeafArgb.size()))];
  const double life = 2.5 + 2 * uniform();
  const double x = sh.x + (uniform() - 0.5) * 16;
  _particles.spawn(argb, MoodParticle::petal, life, x, sh.top - 6, 0.6, 0.8 * a, 0.6 * a + 5 + 6 * uniform());
}

void DaylightLayer::render(engine::Canvas& canvas) {
  if (!isActive()) return;
  const double s = Daylight::strength(_sources.nightFactor());
  const double hour = _sources.hour ? _sources.hour() : 12.5;
  const double e = Daylight::elevation(hour);
  const double slope = Daylight::sunSlope(hour);
  const std::uint32_t colour = _tone.shaftArgb(e);
  if (!_shafts.empty()) {
    const double g = Daylight::gust(_time);
    // Full daylight gives 0.26 with the sun at its highest and 0.143 with it at the horizon,
    // before the tone's scale.
    const double base = s * 0.26 * (0.45 * e + 0.55) * _tone.shaftScale;
    _alphas.resize(_shafts.size());
    for (std::size_t i = 0; i < _shafts.size(); ++i) {
      const SunShaft& sh = _shafts[i];
      // Each factor is at most 1, so they only dim the base: 0.7 to 1 by phase, 0.7 to 1 by a slow
      // flicker offset per shaft, and 0.9 to 1 by the gust.
      _alphas[i] =
          base * (0.3 * sh.phase + 0.7) * (0.15 * std::sin(0.8 * _time + 9 * sh.phase) + 0.85) * (0.1 * g + 0.9);
    }
    drawSunShafts(canvas, _shafts, slope, &_sway, colour, _alphas, false, _quad);
  }
  if (_particles.count() == 0 || !_sources.visibleWorldRect) return;
  // Motes are single pixels, drawn sharp: pollen and its glints add light,
  // leaves are laid over the world as they are.
  const engine::Rect view = _sources.visibleWorldRect();
  _glowBatch.clear();
  _leafBatch.clear();
  const std::uint32_t glintRgb = colour & 0x00FFFFFFu;
  const auto alphaByte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  for (std::size_t i = 0; i < _particles.count(); ++i) {
    const double x = _particles.x(i);
    const double y = _particles.y(i);
    if (x < view.left - 2 || x > view.right + 2 || y < view.top - 2 || y > view.bottom + 2) continue;
    const double b = _particles.brightness(i);
    if (b <= 0.01) continue;
    // Snapped to whole pixels so that a mote stays one sharp pixel as it drifts.
    const double px = std::floor(x);
    const double py = std::floor(y);
    switch (_particles.kind(i)) {
      case MoodParticle::spore: {
        const double l = shaftLightAt(x, y, slope);
        // Pollen is faint outside the shafts and bright within: at full brightness and daylight,
        // 0.14 in open air against 0.86 on a fully lit spot.
        const double v = (0.72 * l + 0.14) * b * s;
        _glowBatch.add((alphaByte(v) << 24) | (kPollenArgb & 0x00FFFFFFu), px, py, 1, 1);
        // A well-lit mote gets a small cross in the shaft's colour at 0.35 of its strength. The
        // bars overlap on the mote's own pixel, which therefore gains both.
        if (l > 0.35) {
          const std::uint32_t glint = (alphaByte(0.35 * v) << 24) | glintRgb;
          _glowBatch.add(glint, px - 1, py, 3, 1);
          _glowBatch.add(glint, px, py - 1, 1, 3);
        }
        break;
      }
      case MoodParticle::petal: {
        // The width flips between 1 and 2 pixels about every 0.45 seconds, so the leaf seems to
        // turn as it falls.
        const double w = std::sin(7 * _particles.age(i) + _particles.phase(i)) > 0 ? 2 : 1;
        _leafBatch.add((alphaByte(0.9 * b) << 24) | (_particles.argb(i) & 0x00FFFFFFu), px, py, w, 1);
        break;
      }
      default:
        break;
    }
  }
  flushOverWashes(canvas, _glowBatch, engine::BlendMode::plus, _motePlaces);
  flushOverWashes(canvas, _leafBatch, engine::BlendMode::srcOver, _motePlaces);
}

DaylightGroundLayer::DaylightGroundLayer(DaylightSources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {}

DaylightGroundLayer::~DaylightGroundLayer() = default;

// Zeroing the count hides the old floor's grass at once while the list keeps its storage. The
// empty window makes the next active update collect anew.
void DaylightGroundLayer::setFloor(bool surface, const SunTone& tone) {
  _surface = surface;
  _tone = tone;
  _window.reset();
  _grassCount = 0;
  _dapples.clear();
}

bool DaylightGroundLayer::isActive() const {
  return _sources.enabled && _sources.enabled() && _surface && _sources.nightFactor &&
         Daylight::strength(_sources.nightFactor()) > 0.01;
}

void DaylightGroundLayer::update(double dt) {
  // Unlike the shafts, the grass and shade found stay while the sun is away:
  // they depend on the window alone.
  if (!isActive()) return;
  // The clock moves only while the layer is active, so the wind picks up where it stopped.
  if (std::isfinite(dt) && dt > 0) _time += dt;
  if (!_sources.visibleWorldRect) return;
  const std::array<std::int32_t, 4> window = tileWindow(_sources.visibleWorldRect(), 2);
  if (_window == window) return;
  _window = window;
  collectGrass(window[0], window[1], window[2], window[3]);
  _dapples = DaylightPlacement::placeDapples(window[2], window[3], window[0], window[1],
                                             _sources.overlay ? _sources.overlay() : nullptr);
}

// Takes first column, first row, last column, last row, and lists the open grass tiles row by row
// from the left. renderGrass relies on that order to join neighbours into runs. The buffers only
// ever grow.
void DaylightGroundLayer::collectGrass(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  _grassCount = 0;
  _bandCol = a;
  _bandRow = b;
  // Corners outnumber tiles by one each way: 20 columns have 21 corners, hence + 2 on the
  // difference of the ends.
  _bandStride = c - a + 2;
  const auto corners = static_cast<std::size_t>(c - a + 2) * static_cast<std::size_t>(d - b + 2);
  if (_bandCache.size() < corners) _bandCache.resize(corners);
  const GidRows* ground = _sources.ground ? _sources.ground() : nullptr;
  if (ground == nullptr) return;
  const GidRows* overlay = _sources.overlay ? _sources.overlay() : nullptr;
  const auto tiles = static_cast<std::size_t>(c - a + 1) * static_cast<std::size_t>(d - b + 1);
  if (_grass.size() < 2 * tiles) _grass.resize(2 * tiles);
  const auto rows = static_cast<std::int64_t>(ground->size());
  for (std::int64_t r = std::max<std::int64_t>(b, 0); r <= std::min<std::int64_t>(rows - 1, d); ++r) {
    const auto len = static_cast<std::int64_t>((*ground)[static_cast<std::size_t>(r)].size());
    for (std::int64_t j = std::max<std::int64_t>(a, 0); j <= std::min<std::int64_t>(len - 1, c); ++j) {
      if (!DaylightPlacement::isGrassGid(gidAt(*ground, j, r))) continue;
      // Grass hidden under canopy gets no glow.
      if (overlay != nullptr && DaylightPlacement::isCanopyGid(gidAt(*overlay, j, r))) continue;
      _grass[2 * _grassCount] = static_cast<std::int32_t>(j);
      _grass[2 * _grassCount + 1] = static_cast<std::int32_t>(r);
      ++_grassCount;
    }
  }
}

// Wind bands from 0 to 1. Only the crest half of the wave counts, and cubing narrows it: a wave
// value of 0.5 leaves 0.125. A slower wave at another angle, squared, breaks the bands into
// patches, and the gust scales the whole from 0.25 to 1.
double DaylightGroundLayer::grassBandAt(double x, double y, double g) const {
  const double w1 = Daylight::wave(x, y, _time);
  if (!(w1 > 0)) return 0;
  const double w2 = std::sin(2 * kPi * ((0.624 * (x - y) + 32) / 160 - (0.45 * _time + 11) * 0.26));
  const double patch = 0.5 * w2 + 0.5;
  return w1 * w1 * w1 * patch * patch * (0.75 * g + 0.25);
}

// Builds the shade picture on first use and keeps it: four 16-pixel cells side by side, one for
// each dapple variant. If the image cannot be made, the failure is remembered and null returned
// from then on.
const QImage* DaylightGroundLayer::shadePattern() {
  if (_pattern != nullptr) return &_pattern->image();
  if (_patternFailed) return nullptr;
  QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    _patternFailed = true;
    return nullptr;
  }
  image.fill(Qt::transparent);
  struct Blob {
    double x, y, radius;
  };
  for (int cell = 0; cell < 4; ++cell) {
    // A generator of its own per cell, so every run shades alike.
    std::mt19937 random(static_cast<std::uint32_t>(cell * 101 + 17));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int count = 4 + std::uniform_int_distribution<int>(0, 2)(random);
    std::vector<Blob> blobs;
    for (int k = 0; k < count; ++k) {
      const double cx = 2 + 12 * u(random);
      const double cy = 2 + 12 * u(random);
      blobs.push_back({cx, cy, 1.8 + 2.4 * u(random)});
    }
    for (int j = 0; j < 16; ++j) {
      for (int k = 0; k < 16; ++k) {
        double value = 0;
        for (const Blob& blob : blobs) {
          const double dx = k + 0.5 - blob.x;
          // Stretching the vertical distance flattens each round blob into a wide ellipse.
          const double dy = 1.35 * (j + 0.5 - blob.y);
          const double dist = std::sqrt(dx * dx + dy * dy);
          if (dist < blob.radius) value = 1;
          else if (dist < blob.radius + 0.9) value = std::max(value, 0.5);
        }
        // Black with any alpha is already in premultiplied form, so it suits the image format as
        // it is.
        if (value > 0) image.setPixel(16 * cell + k, j, qRgba(0, 0, 0, static_cast<int>(std::lround(value * 255))));
      }
    }
  }
  _pattern = std::make_unique<engine::QtImage>(std::move(image));
  return &_pattern->image();
}

void DaylightGroundLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  const double s = Daylight::strength(_sources.nightFactor());
  const double g = Daylight::gust(_time);
  const int detail = _sources.detail ? _sources.detail() : 3;
  // Detail 0 drops the grass glow alone; the dapples are drawn at every level.
  if (detail > 0) renderGrass(canvas, s, g);
  renderDapples(canvas, _sources.visibleWorldRect(), s, g, Daylight::sunSlope(_sources.hour ? _sources.hour() : 12.5));
}

void DaylightGroundLayer::renderGrass(engine::Canvas& canvas, double s, double g) {
  const std::size_t n = std::min(_grassCount, kMaxGrassTiles);
  if (n == 0 || _bandStride <= 0) return;
  const int width = _bandStride;
  // The cache never shrinks, so this may give more rows than the window has, but never fewer.
  const auto height = static_cast<int>(_bandCache.size() / static_cast<std::size_t>(_bandStride));
  if (height <= 0) return;
  // The width must match the stride exactly, while a taller picture serves as it is.
  if (_grassGlow == nullptr || _grassGlow->width() != width || _grassGlow->height() < height) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return;
    picture.fill(Qt::transparent);
    _grassGlow = std::make_unique<engine::QtImage>(std::move(picture));
  }
  // The picture is this layer's alone, so writing it never copies it.
  auto& picture = const_cast<QImage&>(_grassGlow->image());
  // A negative value marks a corner not yet worked out this frame. grassBandAt never returns one,
  // so the test cannot mistake a real value.
  std::fill(_bandCache.begin(), _bandCache.end(), -1.0F);
  const double scale = s * 0.11 * _tone.grassScale * 255;
  // Each corner is worked out once a frame and written to its pixel; a
  // corner no lit tile touches keeps an old colour that nothing reads.
  const auto corner = [&](std::int32_t col, std::int32_t row) {
    const int i = col - _bandCol;
    const int j = row - _bandRow;
    float& v = _bandCache[static_cast<std::size_t>(j) * static_cast<std::size_t>(_bandStride) +
                          static_cast<std::size_t>(i)];
    // Up to four tiles share a corner; the first to ask computes it and writes its pixel.
    if (v < 0) {
      v = static_cast<float>(grassBandAt(col * 16.0, row * 16.0, g));
      const int a = static_cast<int>(std::clamp(std::lround(static_cast<double>(v) * scale), 0L, 255L));
      // Writing straight into the scan line skips any conversion, so the colour must be
      // premultiplied here to match the format.
      reinterpret_cast<QRgb*>(picture.scanLine(j))[i] =
          qPremultiply(qRgba((kGrassRgb >> 16) & 0xFF, (kGrassRgb >> 8) & 0xFF, kGrassRgb & 0xFF, a));
    }
    return static_cast<double>(v);
  };
  engine::Paint glow;
  glow.blendMode = engine::BlendMode::plus;
  glow.filterQuality = engine::FilterQuality::low;
  glow.isAntiAlias = false;
  // A run of lit grass tiles along a row is laid at once: its corners' pixels,
  // from the first corner's centre to the last's, smoothed over the run, so
  // each tile's light blends between its four corners and stops at its edges.
  const auto lay = [&](std::int32_t first, std::int32_t row, std::int32_t count) {
    if (count <= 0) return;
    canvas.drawImageRect(*_grassGlow,
                         engine::Rect::fromLTWH(first - _bandCol + 0.5, row - _bandRow + 0.5, count, 1),
                         engine::Rect::fromLTWH(first * 16.0, row * 16.0, count * 16.0, 16), glow);
  };
  std::int32_t runCol = 0;
  std::int32_t runRow = 0;
  std::int32_t runLength = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t col = _grass[2 * i];
    const std::int32_t row = _grass[2 * i + 1];
    // All four corners are asked for even on a tile that turns out dark, so a run's pixels are
    // written before it is laid.
    const double sum = corner(col, row) + corner(col + 1, row) + corner(col, row + 1) + corner(col + 1, row + 1);
    if (sum <= 0.01) continue;
    if (runLength > 0 && row == runRow && col == runCol + runLength) {
      ++runLength;
      continue;
    }
    // A gap, a new row or a skipped dark tile ends the run. The first call has length 0 and draws
    // nothing.
    lay(runCol, runRow, runLength);
    runCol = col;
    runRow = row;
    runLength = 1;
  }
  // The last run has no successor to trigger it, so it is laid here.
  lay(runCol, runRow, runLength);
}

void DaylightGroundLayer::renderDapples(engine::Canvas& canvas, const engine::Rect& view, double s, double g,
                                        double slope) {
  // This call also builds the pattern that the loop below dereferences.
  if (_dapples.empty() || shadePattern() == nullptr) return;
  const double base = s * 0.24 * (0.2 * g + 0.8) * _tone.dappleScale;
  engine::Paint shade;
  shade.blendMode = engine::BlendMode::multiply;
  shade.isAntiAlias = false;
  shade.filterQuality = engine::FilterQuality::none;
  for (const Dapple& d : _dapples) {
    const double x = d.col * 16.0;
    const double y = d.row * 16.0;
    // The side margin covers the shift below, which reaches at most 11 pixels: 2 * 0.55 * 8 + 2,
    // rounded.
    if (x + 16 < view.left - 16 || x > view.right + 16 || y + 16 < view.top || y > view.bottom) continue;
    const double sway = Daylight::wave(x, y, 0.175 * d.variant + _time) * (0.65 * g + 0.35);
    // Deeper shade lies further from its canopy as the sun leans.
    const double dx = std::round(d.depth * slope * 8 + 2 * sway);
    const double dy = std::round(0.8 * sway);
    const double alpha = std::clamp(base * d.strength, 0.0, 1.0);
    if (alpha <= 0) continue;
    shade.color = engine::Color::black().withAlpha(alpha);
    canvas.drawImageRect(*_pattern, engine::Rect::fromLTWH(16.0 * d.variant, 0, 16, 16),
                         engine::Rect::fromLTWH(x + dx, y + dy, 16, 16), shade);
  }
}

}  // namespace quill::client
