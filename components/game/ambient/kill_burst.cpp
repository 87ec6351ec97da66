/*
 * Builds a sixteen-colour palette for a creature's look and throws a one-off spray of squares in
 * those colours. KillBurstPalettes answers from the fixed table or the kept samples, and otherwise
 * hands the picture's pixels to BurstPalette::fromRgba, which groups them, merges near colours and
 * lets allocate share out the slots. The kept samples and the record of tried looks are shared
 * statics without a lock, so calls must not overlap between threads. A KillBurst spawns its whole
 * spray in the constructor; update then ages it and detaches the component once no particle is
 * left.
 */
#include "components/game/ambient/kill_burst.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <utility>

namespace quill::client {

namespace {

constexpr double kKillPi = std::numbers::pi;

// Repeats each colour by its count. The counts should add up to 16: surplus is cut off, and slots
// left over stay 0, which is fully transparent.
BurstColours expand(std::initializer_list<std::pair<std::uint32_t, int>> counts) {
  BurstColours out{};
  std::size_t at = 0;
  for (const auto& [argb, n] : counts) {
    for (int i = 0; i < n && at < out.size(); ++i) out[at++] = argb;
  }
  return out;
}

// The looks whose colours are known ahead, worked out from each creature's
// own strip by the palette tool, so its first burst is already in its
// colours. Any other look is sampled from its own pixels.
const std::unordered_map<std::int64_t, BurstColours>& table() {
  struct Row {
    std::int64_t id;
    BurstColours colours;
  };
  static constexpr Row kRows[] = {
#include "components/game/ambient/kill_burst_table.inc"
  };
  // Built once, on the first call. If an id came twice, emplace would keep the earlier row.
  static const std::unordered_map<std::int64_t, BurstColours> kTable = [] {
    std::unordered_map<std::int64_t, BurstColours> t;
    for (const Row& row : kRows) t.emplace(row.id, row.colours);
    return t;
  }();
  return kTable;
}

// One coarse cell of similar colours. The weight ranks the cell, while the plain counts choose the
// exact colour that stands for it.
struct Bucket {
  double weight = 0;
  std::map<std::uint32_t, int> counts;
  // The most frequent exact colour; the smallest among equals.
  [[nodiscard]] std::uint32_t representative() const {
    std::uint32_t best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts) {
      if (n > most) best = rgb, most = n;  // the map runs in ascending colour
    }
    return best;
  }
};

// Ignores alpha, so a bare RGB value and its opaque ARGB form are at distance 0.
int squaredDistance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

const BurstColours BurstPalette::kFallback = expand({{0xFF8A2A2A, 4},
                                                     {0xFFB0443A, 3},
                                                     {0xFF6E6A64, 3},
                                                     {0xFF9C968C, 2},
                                                     {0xFF4A2020, 2},
                                                     {0xFFD8CFC0, 1},
                                                     {0xFF3A3632, 1}});

// Takes the first match, not the closest, so with colours listed heaviest first a shade joins the
// heavier one. A difference of 24 in a single channel gives 576 and no longer matches.
int BurstPalette::nearest(const std::vector<std::uint32_t>& colours, std::uint32_t rgb) {
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (squaredDistance(colours[i], rgb) < 576) return static_cast<int>(i);
  }
  return -1;
}

// Shares by largest remainder. Weights 3 and 1 leave 14 spare slots, shares of 10.5 and 3.5;
// rounding down gives 10 and 3, the last slot goes to the heavier on the tie, and the result is 12
// and 4. `weights` needs an entry for each colour used.
BurstColours BurstPalette::allocate(const std::vector<std::uint32_t>& colours, const std::vector<double>& weights) {
  const std::size_t n = std::min<std::size_t>(colours.size(), 8);
  if (n == 0) return kFallback;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += std::max(0.0, weights[i]);
  const int spare = 16 - static_cast<int>(n);
  // One slot each up front keeps even the lightest colour in the palette. From here slots and
  // remainders are indexed by rank in `order`, not by position in `colours`.
  std::vector<int> slots(n, 1);
  std::vector<double> remainder(n, 0);
  int given = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double share = total > 0 ? std::max(0.0, weights[order[k]]) / total * spare : 0;
    const int whole = static_cast<int>(std::floor(share));
    slots[k] += whole;
    remainder[k] = share - whole;
    given += whole;
  }
  // What rounding down left goes to the largest remainders, the heavier first among equals.
  std::vector<std::size_t> byRemainder(n);
  for (std::size_t k = 0; k < n; ++k) byRemainder[k] = k;
  std::stable_sort(byRemainder.begin(), byRemainder.end(),
                   [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
  // The index wraps for the case of no positive weight, where every share is 0 and the spare slots
  // are dealt in turn: three colours end with 6, 5 and 5.
  for (int left = spare - given, i = 0; left > 0; --left, ++i) slots[byRemainder[i % n]] += 1;
  BurstColours out{};
  std::size_t at = 0;
  for (std::size_t k = 0; k < n; ++k) {
    for (int s = 0; s < slots[k] && at < out.size(); ++s) out[at++] = colours[order[k]] | 0xFF000000u;
  }
  return out;
}

BurstColours BurstPalette::fromRgba(std::span<const std::uint8_t> pixels, int width,
                                    const std::vector<std::array<int, 4>>& rects) {
  // The division drops an incomplete last row, so the loops below never read past the bytes.
  const int height = width > 0 ? static_cast<int>(pixels.size() / (4 * static_cast<std::size_t>(width))) : 0;
  std::map<std::uint32_t, Bucket> buckets;
  for (const auto& [rx, ry, rw, rh] : rects) {
    // Both edges are clamped, so a rectangle hanging over the border counts only its inner part
    // and one wholly outside counts nothing.
    const int x0 = std::clamp(rx, 0, width);
    const int x1 = std::clamp(rx + rw, 0, width);
    const int y0 = std::clamp(ry, 0, height);
    const int y1 = std::clamp(ry + rh, 0, height);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        const std::uint32_t r = pixels[i], g = pixels[i + 1], b = pixels[i + 2], a = pixels[i + 3];
        if (a < 128) continue;
        // Five bits a channel, so shades in the same step of 8 share a cell: (200, 100, 50)
        // becomes (25, 12, 6).
        const std::uint32_t key = (r / 8) << 10 | (g / 8) << 5 | (b / 8);
        Bucket& bucket = buckets[key];
        // Dark outlines count for little: the body's colours should carry the burst.
        bucket.weight += (299 * r + 587 * g + 114 * b) / 1000 > 49 ? 1.0 : 0.25;
        bucket.counts[r << 16 | g << 8 | b] += 1;
      }
    }
  }
  if (buckets.empty()) return kFallback;
  std::vector<std::pair<std::uint32_t, const Bucket*>> ordered;
  ordered.reserve(buckets.size());
  // The pointers hold because `buckets` is not changed again. The map's ascending keys also settle
  // the order of equal weights, so the same pixels give the same palette.
  for (const auto& [key, bucket] : buckets) ordered.emplace_back(key, &bucket);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second->weight > b.second->weight; });
  std::vector<std::uint32_t> colours;
  std::vector<double> weights;
  for (const auto& [key, bucket] : ordered) {
    const std::uint32_t rgb = bucket->representative();
    // Neighbouring cells can hold nearly the same shade, so those are merged. Once eight colours
    // stand, later cells can still add weight to a near one, but a new shade is dropped. Merging
    // can upset the order, which allocate sorts afresh.
    if (const int near = nearest(colours, rgb); near >= 0) {
      weights[near] += bucket->weight;
    } else if (colours.size() < 8) {
      colours.push_back(rgb);
      weights.push_back(bucket->weight);
    }
  }
  return allocate(colours, weights);
}

std::unordered_map<std::int64_t, BurstColours>& KillBurstPalettes::sampled() {
  static std::unordered_map<std::int64_t, BurstColours> kept;
  return kept;
}

std::unordered_map<std::int64_t, bool>& KillBurstPalettes::sampling() {
  static std::unordered_map<std::int64_t, bool> tried;
  return tried;
}

// Both maps go together: with only the palettes cleared, a look already tried would get the
// fallback instead of being sampled again.
void KillBurstPalettes::forgetSampled() {
  sampled().clear();
  sampling().clear();
}

std::optional<BurstColours> KillBurstPalettes::lookup(std::int64_t spriteId) {
  if (const auto it = table().find(spriteId); it != table().end()) return it->second;
  if (const auto it = sampled().find(spriteId); it != sampled().end()) return it->second;
  return std::nullopt;
}

BurstColours KillBurstPalettes::forCreature(std::int64_t spriteId, const QImage* picture,
                                            std::optional<engine::Rect> source) {
  if (std::optional<BurstColours> known = lookup(spriteId)) return *known;
  // A missing picture does not mark the look as tried, so a later call that brings one can still
  // sample it.
  if (picture == nullptr || picture->isNull() || sampling().contains(spriteId)) return BurstPalette::kFallback;
  // Marked before the conversion, so a failure there is not repeated at each further death.
  sampling()[spriteId] = true;
  // One look's frame is at most a few thousand pixels: worked out here once,
  // it is cheaper than handing it to another thread and back.
  const QImage straight = picture->convertToFormat(QImage::Format_RGBA8888);
  if (straight.isNull()) return BurstPalette::kFallback;
  const engine::Rect r = source.value_or(engine::Rect::fromLTWH(0, 0, straight.width(), straight.height()));
  // fromRgba finds pixels by width alone, so the rows are packed here without any padding between
  // them.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(straight.width()) * straight.height() * 4);
  for (int y = 0; y < straight.height(); ++y) {
    const uchar* line = straight.constScanLine(y);
    std::copy(line, line + static_cast<std::ptrdiff_t>(straight.width()) * 4,
              bytes.begin() + static_cast<std::ptrdiff_t>(y) * straight.width() * 4);
  }
  const BurstColours colours =
      BurstPalette::fromRgba(bytes, straight.width(),
                             {{static_cast<int>(std::lround(r.left)), static_cast<int>(std::lround(r.top)),
                               static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height()))}});
  // Kept even when no pixel was opaque enough and the result is the fallback.
  sampled()[spriteId] = colours;
  return colours;
}

KillBurst::KillBurst(const engine::Rect& body, const BurstColours& colours, double groundLine,
                     std::optional<std::uint32_t> seed)
    : engine::Component(kPriority),
      _bounds(engine::Rect::fromLTRB(body.left - kCullGrowth, body.top - kCullGrowth, body.right + kCullGrowth,
                                     body.bottom + kCullGrowth)) {
  _paint.blendMode = engine::BlendMode::srcOver;
  // A given seed makes the burst repeatable; without one each burst differs.
  std::mt19937 random(seed.value_or(std::random_device{}()));
  emit(body, colours, groundLine, random);
}

// A 16 by 16 body gives 51 squares, and the upper limit is reached at an area of about 700. That
// limit of 140 plus the 8 sparks is exactly kCapacity, so the three must change together. Negative
// sides count as 0, lest two of them multiply to a positive area.
int KillBurst::pixelsFor(const engine::Rect& body) {
  const double area = std::max(0.0, body.width()) * std::max(0.0, body.height());
  return std::clamp(static_cast<int>(std::lround(area / 5)), 28, 140);
}

// The order of the random draws is part of the result: adding, removing or moving one changes what
// a fixed seed produces.
void KillBurst::emit(const engine::Rect& body, const BurstColours& colours, double g, std::mt19937& random) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const auto u = [&] { return uniform(random); };
  // The cap keeps the index at 15 should rounding ever make the draw reach 1.
  const auto pick = [&] { return colours[std::min<std::size_t>(colours.size() - 1, u() * colours.size())]; };
  const double w = body.width();
  const double h = body.height();
  const double cx = body.left + w / 2;
  const double cy = body.top + h / 2;
  // A 16 by 16 body gives 1 and a 32 by 32 one gives 2, which raises shard speed by a fifth and
  // passes the limit for big squares.
  const double s = std::sqrt(std::max(0.0, w * h)) / 16;  // the body's size in tiles
  const double q = s >= 1.5 ? 0.45 : 0.25;  // big bodies throw more big squares
  const int shards = pixelsFor(body);
  for (int i = 0; i < shards; ++i) {
    const double x = cx + (u() - 0.5) * w * 0.7;
    double y = cy + (u() - 0.5) * h * 0.7;
    // Away from the body's centre, turned by up to 0.7 radians either way.
    const double theta = std::atan2(y - cy, x - cx) + (u() - 0.5) * 1.4;
    const double v = (28 + 70 * u()) * (0.8 + 0.2 * s);
    // Each shard has its own landing line, up to 4 below the common one, so the pieces do not
    // settle in a single row.
    const double f = g + 4 * u();
    // Keeps a shard from starting beneath its own landing line, as it could when the body reaches
    // below the ground.
    y = std::min(y, f);
    const std::uint32_t colour = pick();
    const double vx = std::cos(theta) * v;
    // Y grows downwards, so the subtracted 45 to 105 is an upward kick; the outward push is
    // flattened to 0.6 of its height.
    const double vy = std::sin(theta) * v * 0.6 - (45 + 60 * u());
    const double size = u() < q ? 2 : 1;
    const double life = 0.8 + 0.6 * u();
    _particles.spawn(GlowKind::shard, GlowPalette::fire, life, x, y, size, vx, vy,
                     {.ax = 0, .ay = f, .extra = kGravity, .tint = colour});
  }
  for (int i = 0; i < kSparks; ++i) {
    // Between 18 and 162 degrees above the horizontal, so every spark starts upwards from the
    // centre.
    const double a = -(0.1 + 0.8 * u()) * kKillPi;
    const double v = 90 + 60 * u();
    const double f = g + 4 * u();
    const double y = std::min(cy, f);
    const std::uint32_t colour = lerpArgb(pick(), 0xFFFFFFFFu, 0.6);
    const double life = 0.35 + 0.25 * u();
    _particles.spawn(GlowKind::shard, GlowPalette::fire, life, cx, y, 1, std::cos(a) * v, std::sin(a) * v,
                     {.ax = 0, .ay = f, .extra = kGravity, .tint = colour});
  }
}

void KillBurst::update(double dt) {
  // No shard is culled for leaving the view: the burst runs out on its own.
  constexpr double kFar = std::numeric_limits<double>::max() / 4;
  // A quarter of the largest double keeps the rectangle's width and height finite; the full value
  // would overflow to infinity.
  _particles.update(dt, engine::Rect::fromLTRB(-kFar, -kFar, kFar, kFar));
  // Nothing is spawned after construction, so an empty field means the burst is over.
  if (_particles.count() == 0) removeFromParent();
}

void KillBurst::render(engine::Canvas& canvas) {
  // Reset before the early return, so drawnLastFrame() reports 0 rather than an older count.
  _drawn = 0;
  if (_particles.count() == 0) return;
  // The batch is reused from frame to frame and must start empty before this frame's squares are
  // collected.
  _batch.clear();
  _particles.collectSolid(_batch);
  _drawn = _batch.flushPixels(canvas, _paint, _bounds);
}

}  // namespace quill::client
