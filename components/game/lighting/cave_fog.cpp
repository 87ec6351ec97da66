#include "components/game/lighting/cave_fog.h"

#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/light_grid.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// The fog's own colour, lit by what reaches it.
constexpr double kFogR = 154;
constexpr double kFogG = 163;
constexpr double kFogB = 174;
// How far from a hunting ground (in tiles) the fog of open land reaches: it
// thins from 14 tiles out and is gone at this.
constexpr double kGroundFogReach = 24;

double smooth(double u) {
  return u * u * (3 - 2 * u);
}

double corner(std::int64_t seed, std::int64_t i, std::int64_t j) {
  const std::uint64_t v = static_cast<std::uint64_t>(i) * 374761393ULL + static_cast<std::uint64_t>(j) * 668265263ULL +
                          static_cast<std::uint64_t>(seed) * 1442695041ULL;
  std::uint64_t h = v & 0x7FFFFFFFULL;
  h = ((h ^ (h >> 13)) * 1274126177ULL) & 0x7FFFFFFFULL;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

}  // namespace

double CaveFogField::noise(std::int64_t seed, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  const double fi = std::floor(x);
  const double fj = std::floor(y);
  const auto i = static_cast<std::int64_t>(fi);
  const auto j = static_cast<std::int64_t>(fj);
  const double sx = smooth(x - fi);
  const double sy = smooth(y - fj);
  const double a = corner(seed, i, j) + (corner(seed, i + 1, j) - corner(seed, i, j)) * sx;
  const double b = corner(seed, i, j + 1) + (corner(seed, i + 1, j + 1) - corner(seed, i, j + 1)) * sx;
  return a + (b - a) * sy;
}

double CaveFogField::smoothstep(double e0, double e1, double x) {
  const double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3 - 2 * u);
}

double CaveFogField::playerClear(double distance, double reach) {
  return 0.35 + 0.65 * smoothstep(reach, 3.5 * reach, distance);
}

double CaveFogField::density(double x, double y, double time) {
  const double tau = 0.25 * time;
  const double k = smoothstep(0.2, 0.45, noise(101, (x + 0.4 * tau) / 34, (y - 0.3 * tau) / 34));
  if (k <= 0) return 0;
  const double a = x / 9;
  const double b = y / 9;
  const double c = tau / 9;
  const double w = (noise(7, 0.7 * a - 0.5 * c, 0.7 * b + 0.8 * c) - 0.5) * 0.8;
  const double n0 = noise(0, a + c + w, b + 0.35 * c);
  const double n1 = noise(31, 2.1 * a - 1.6 * c, 2.1 * b + c);
  const double n2 = noise(57, 4.3 * a + 2.2 * c, 4.3 * b - 1.4 * c);
  return smoothstep(0.35, 0.5, 0.6 * n0 + 0.28 * n1 + 0.12 * n2) * k;
}

CaveFogLayer::CaveFogLayer(Sources sources, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)) {}

CaveFogLayer::~CaveFogLayer() = default;

bool CaveFogLayer::isActive() const {
  if (!_sources.fogEnabled || !_sources.fogEnabled() || !_sources.enhanced || !_sources.enhanced()) return false;
  if (_sources.level && _sources.level() <= 0) return false;
  if (_sources.caveFloor && _sources.caveFloor()) return true;
  return _sources.surfaceFloor && _sources.surfaceFloor() && _sources.huntingGrounds &&
         !_sources.huntingGrounds().empty();
}

void CaveFogLayer::update(double dt) {
  if (isActive() && std::isfinite(dt) && dt > 0) _time = std::fmod(_time + dt, 36000.0);
}

bool CaveFogLayer::blurLight(std::int64_t firstColumn, std::int64_t firstRow, int columns, int rows) {
  const LightGrid* grid = _sources.lightGrid ? _sources.lightGrid() : nullptr;
  const std::vector<float>* light = _sources.vertexLight ? _sources.vertexLight() : nullptr;
  if (grid == nullptr || light == nullptr) return false;
  const int gw = grid->width() + 1;
  const int gh = grid->height() + 1;
  if (gw <= 0 || gh <= 0 || light->size() < static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh) * 3)
    return false;
  // Only the corners the view samples and the three each side the passes
  // reach from are blurred: the rest of the grid is never read.
  constexpr int kReach = 3;
  const auto clampTo = [](std::int64_t v, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, hi)); };
  _blurX = clampTo(firstColumn - grid->originX - kReach, gw - 1);
  _blurY = clampTo(firstRow - grid->originY - kReach, gh - 1);
  const int x1 = clampTo(firstColumn - grid->originX + columns - 1 + kReach, gw - 1);
  const int y1 = clampTo(firstRow - grid->originY + rows - 1 + kReach, gh - 1);
  _blurW = x1 - _blurX + 1;
  _blurH = y1 - _blurY + 1;
  const int w = _blurW;
  const int h = _blurH;
  const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  _blur.resize(n);
  _spare.resize(n);
  for (int r = 0; r < h; ++r) {
    const float* from = light->data() + (static_cast<std::size_t>(_blurY + r) * gw + _blurX) * 3;
    std::copy(from, from + static_cast<std::ptrdiff_t>(w) * 3, _blur.begin() + static_cast<std::ptrdiff_t>(r) * w * 3);
  }
  // Light scatters in the fog: three passes of a quarter, a half and a
  // quarter each way, the edges holding their own.
  const auto row = static_cast<std::size_t>(w) * 3;
  for (int pass = 0; pass < 3; ++pass) {
    for (int r = 0; r < h; ++r) {
      const float* in = _blur.data() + r * row;
      float* out = _spare.data() + r * row;
      for (int c = 0; c < w; ++c) {
        const int l = c > 0 ? c - 1 : 0;
        const int rr = c + 1 < w ? c + 1 : w - 1;
        for (int k = 0; k < 3; ++k) out[c * 3 + k] = (in[l * 3 + k] + 2 * in[c * 3 + k] + in[rr * 3 + k]) / 4;
      }
    }
    for (int r = 0; r < h; ++r) {
      const float* up = _spare.data() + (r > 0 ? r - 1 : 0) * row;
      const float* mid = _spare.data() + r * row;
      const float* down = _spare.data() + (r + 1 < h ? r + 1 : h - 1) * row;
      float* out = _blur.data() + r * row;
      for (std::size_t i = 0; i < row; ++i) out[i] = (up[i] + 2 * mid[i] + down[i]) / 4;
    }
  }
  return true;
}

std::uint32_t CaveFogLayer::sampleAt(int column, int row) const {
  if (_picture == nullptr) return 0;
  const QImage& image = _picture->image();
  if (column < 0 || row < 0 || column >= image.width() || row >= image.height()) return 0;
  return image.pixel(column, row);
}

void CaveFogLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  if (view.isEmpty()) return;
  const auto c0 = static_cast<std::int64_t>(std::floor(view.left / 16));
  const auto r0 = static_cast<std::int64_t>(std::floor(view.top / 16));
  const auto c1 = static_cast<std::int64_t>(std::ceil(view.right / 16));
  const auto r1 = static_cast<std::int64_t>(std::ceil(view.bottom / 16));
  const int w = static_cast<int>(std::clamp<std::int64_t>(c1 - c0 + 1, 1, 1024));
  const int h = static_cast<int>(std::clamp<std::int64_t>(r1 - r0 + 1, 1, 1024));
  if (_picture == nullptr || _picture->width() != w || _picture->height() != h) {
    // Premultiplied, so the smoothed enlargement blends it without a
    // conversion of every pixel it reads.
    _picture = std::make_unique<engine::QtImage>(QImage(w, h, QImage::Format_ARGB32_Premultiplied));
  }
  // The picture is this layer's alone, so writing it never copies it.
  auto& image = const_cast<QImage&>(_picture->image());
  const bool cave = _sources.caveFloor && _sources.caveFloor();
  const engine::Vector2 hero = _sources.hero ? _sources.hero() : engine::Vector2(0, 0);
  const double hx = (hero.x + 8) / 16;
  const double hy = (hero.y + 8) / 16;
  // The fog thins and glows as far as the hero's own light reaches (a great
  // light clears more of it), and glows as strongly as that light cuts.
  const LightEffect* heroLight = _sources.heroLight ? _sources.heroLight() : nullptr;
  const double radius = heroLight != nullptr && std::isfinite(heroLight->radius) ? heroLight->radius : 0.0;
  const double reach = radius > 0 ? radius / 4 : 0.01;
  const double strength =
      heroLight != nullptr && std::isfinite(heroLight->intensity) ? std::max(heroLight->intensity, 0.0) : 0.0;
  const double day =
      cave ? 0.0 : 0.8 * std::clamp(_sources.surfaceDaylight ? _sources.surfaceDaylight() : 0.0, 0.0, 1.0);
  // On the surface the fog lies only within its reach of a hunting ground:
  // grounds farther from every corner of the view add nothing, and with
  // none nearer (a town's streets) the picture is clear and nothing is
  // worked out or laid.
  _nearGrounds.clear();
  if (!cave && _sources.huntingGrounds) {
    const double right = static_cast<double>(c0 + w - 1);
    const double bottom = static_cast<double>(r0 + h - 1);
    for (const auto& g : _sources.huntingGrounds()) {
      const double gx = static_cast<double>(g[0]) + 0.5;
      const double gy = static_cast<double>(g[1]) + 0.5;
      const double dx = std::max({static_cast<double>(c0) - gx, 0.0, gx - right});
      const double dy = std::max({static_cast<double>(r0) - gy, 0.0, gy - bottom});
      // A tile past the fog's reach, whatever the rounding.
      if (dx * dx + dy * dy < (kGroundFogReach + 1) * (kGroundFogReach + 1)) _nearGrounds.push_back(g);
    }
    if (_nearGrounds.empty()) {
      image.fill(Qt::transparent);
      return;
    }
  }
  const auto& grounds = _nearGrounds;
  const bool gridLit = blurLight(c0, r0, w, h);
  const LightGrid* grid = gridLit ? _sources.lightGrid() : nullptr;
  for (int j = 0; j < h; ++j) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
    const double vy = static_cast<double>(r0 + j);
    for (int i = 0; i < w; ++i) {
      const double vx = static_cast<double>(c0 + i);
      const double d = std::hypot(vx - hx, vy - hy);
      double alpha = 0;
      if (cave) {
        alpha = CaveFogField::density(vx, vy, _time) * 0.98 * CaveFogField::playerClear(d, reach);
      } else {
        double near = 0;
        for (const auto& g : grounds) {
          const double gd = std::hypot(vx - (static_cast<double>(g[0]) + 0.5), vy - (static_cast<double>(g[1]) + 0.5));
          near = std::max(near, 1 - CaveFogField::smoothstep(14, kGroundFogReach, gd));
        }
        // Out of every ground's reach the fog is clear, however thick its bank.
        if (near > 0) alpha = CaveFogField::density(vx, vy, _time) * 0.98 * CaveFogField::playerClear(d, reach) * (0.4 * near);
      }
      const double glow =
          d < 4.5 * reach ? strength * 0.75 * (1 - d / (4.5 * reach)) * (1 - d / (4.5 * reach)) : 0.0;
      const int a = std::clamp(static_cast<int>(std::lround(alpha * 255)), 0, 255);
      if (grid != nullptr) {
        // The fog takes up to three quarters of the hue of the light that
        // reaches it, and its brightness; unlit it is a dark veil.
        double rgb[3] = {0, 0, 0};
        const std::int64_t gc = c0 + i - grid->originX - _blurX;
        const std::int64_t gr = r0 + j - grid->originY - _blurY;
        if (gc >= 0 && gr >= 0 && gc < _blurW && gr < _blurH) {
          const auto v = static_cast<std::size_t>((gr * _blurW + gc) * 3);
          const double base[3] = {kFogR, kFogG, kFogB};
          const double lr = _blur[v], lg = _blur[v + 1], lb = _blur[v + 2];
          const double m = std::max({lr, lg, lb});
          if (m > 0.002) {
            const double vv = std::clamp(4 * m, 0.0, 1.0);
            const double aa = std::clamp(2.4 * m, 0.0, 1.0);
            const double l[3] = {lr, lg, lb};
            for (int k = 0; k < 3; ++k) rgb[k] = ((l[k] * 255 / m - base[k]) * 0.75 * vv + base[k]) * aa;
          }
        }
        const double base[3] = {kFogR, kFogG, kFogB};
        for (int k = 0; k < 3; ++k) rgb[k] += (day + glow) * base[k];
        const auto channel = [](double c) { return std::clamp(static_cast<int>(std::lround(c)), 0, 255); };
        line[i] = qPremultiply(qRgba(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), a));
        continue;
      }
      // Without the light grid the fog is lit by the day and the hero's glow;
      // a dim base keeps it visible as grey mist in the dark.
      const double lit = std::min(0.3 + day + glow, 1.0);
      const auto channel = [&](double c) { return std::clamp(static_cast<int>(std::lround(c * lit)), 0, 255); };
      line[i] = qPremultiply(qRgba(channel(kFogR), channel(kFogG), channel(kFogB), a));
    }
  }
  engine::Paint paint;
  paint.filterQuality = engine::FilterQuality::low;
  // The runs' edges lie on clear rows: smoothing them would change nothing
  // but keep the enlargement on the painter's slow path.
  paint.isAntiAlias = false;
  // Each pixel is a tile corner: drawn so that pixel centres sit on the
  // corners. Only the runs of rows with any fog are laid (with the clear row
  // each side the fog fades into): clear stretches cost the enlargement
  // nothing.
  const auto foggy = [&image, w](int j) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(j));
    return std::any_of(line, line + w, [](QRgb p) { return qAlpha(p) != 0; });
  };
  const auto draw = [&] {
    int j = 0;
    while (j < h) {
      if (!foggy(j)) {
        ++j;
        continue;
      }
      int last = j;
      while (last + 1 < h && foggy(last + 1)) ++last;
      const int first = std::max(j - 1, 0);
      const int end = std::min(last + 1, h - 1);
      canvas.drawImageRect(*_picture, engine::Rect::fromLTWH(0, first, w, end - first + 1),
                           engine::Rect::fromLTWH(static_cast<double>(c0) * 16 - 8,
                                                  static_cast<double>(r0 + first) * 16 - 8,
                                                  static_cast<double>(w) * 16, static_cast<double>(end - first + 1) * 16),
                           paint);
      j = last + 2;
    }
  };
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (painted == nullptr) {
    draw();
    return;
  }
  // The enlargement lays nothing where the fog is clear all round, so a
  // fog pixel reaches no further than the tile corners next to it: washes
  // that wait over the view go under those stretches alone.
  _fogPlaces.clear();
  for (int j = 0; j < h; ++j) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(j));
    for (int i = 0; i < w;) {
      if (qAlpha(line[i]) == 0) {
        ++i;
        continue;
      }
      int last = i;
      while (last + 1 < w && qAlpha(line[last + 1]) != 0) ++last;
      _fogPlaces.push_back(engine::Rect::fromLTRB(
          static_cast<double>(c0 + i) * 16 - 16, static_cast<double>(r0 + j) * 16 - 16,
          static_cast<double>(c0 + last) * 16 + 16, static_cast<double>(r0 + j) * 16 + 16));
      i = last + 1;
    }
  }
  painted->drawOverDeferredWashes(_fogPlaces, draw);
}

}  // namespace quill::client
